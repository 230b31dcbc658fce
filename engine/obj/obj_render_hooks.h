// What the object model keeps and calls of the render side, which links
// above it (engine/draw: the render drivers, the video layer's render data,
// material setup and switching).
//
// An object's geometry holder keeps two records of the render side: its
// render data (m3dOBJ_GEOM::ord), whose base rendORD is declared here so
// that the holder can destroy it and clones can copy it, and its texture
// usage list (m3dOBJ_GEOM::texUsage, engine/draw/vid_tex_usage.h), which the
// holder drops through a release the render side installs. A new instance
// created with parameters takes the material set they name through a
// second hook (vidApplyMaterialSet, engine/draw/vid_mtl_switch.h).
//
// The render side installs each hook where it first makes what the hook acts
// on: the release when it makes a usage list (vidTEX_USAGE_LIST::Create),
// the material set when it makes render data (vidORD::Create; an object
// without render data has no variants to choose from). Until then the calls
// below do nothing, which is what they would do anyway. The hooks are read
// and written atomically (any thread).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class dsREF_COUNT;
class m3dOBJECT;
class objINSTANCE;
class vidTEX_USAGE_LIST;

// A buffer shared by render orders: freed with its last reference.
struct rendSHARED_BUFFER {
    int32_t refCount = 1;
    uint8_t* data = nullptr;   // new[]
};

// Base of the video layer's render order: it holds a counted object and a
// shared buffer, and releases both when destroyed. An object's record hangs
// on its geometry holder (m3dOBJ_GEOM::ord), which destroys it with Destroy.
class rendORD {
public:
    rendORD() = default;
    virtual ~rendORD();
    rendORD(const rendORD&) = delete;
    rendORD& operator=(const rendORD&) = delete;

    // Copies this record into the object's own record (made when it has
    // none).
    virtual void CloneInto(m3dOBJECT* object) = 0;
    // Destroys the record and gives its storage back where it came from.
    virtual void Destroy() = 0;
    // The bytes the record takes in memory.
    virtual uint32_t GetMemSize() const = 0;

    const dsREF_COUNT* object = nullptr;   // one reference held
    rendSHARED_BUFFER* buffer = nullptr;   // one reference held
    int32_t word = 0;
};

// Drops one reference of a geometry holder's texture usage list; nothing
// for null or while no release is installed.
void objReleaseTextureUsage(vidTEX_USAGE_LIST* list);
using objTEXTURE_USAGE_RELEASE = void (*)(vidTEX_USAGE_LIST* list);
void objSetTextureUsageRelease(objTEXTURE_USAGE_RELEASE release);

// Lets the instance's object tree show the material variants that the
// parameter text names; nothing while no hook is installed.
void objApplyMaterialSet(objINSTANCE* instance, const dsSTRING& paramText);
using objMATERIAL_SET_HOOK = void (*)(objINSTANCE* instance, const dsSTRING& paramText);
void objSetMaterialSetHook(objMATERIAL_SET_HOOK hook);
