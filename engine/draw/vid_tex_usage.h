// Texture usage lists of scene geometry, and the small services on the
// material variants of a render order that the material setup calls.
//
// A usage list names every texture an object's geometry can draw with:
// each entry holds the two texel-density values of the UV set the texture
// is sampled through and the set of geometry parts (render orders) that use
// it. The list hangs on the node's geometry holder (m3dOBJ_GEOM::texUsage);
// a node that borrows its geometry record from a source node (a keep-shared
// clone: an instance's copy of a template object) shares the source's list,
// so a list is built once by the first object that refreshes it.
//
// Lists are reference counted and not locked: they are built on the loading
// thread or on the main thread between frames, like the material setup.
//
// The other services of this group live where the tree already had them:
// the layer split is vidMTL_LAYER_REFS::Collect (vid_mtl_layer.h) and the
// pass lookup by name is vidFindPassByName (engine/video/vid_mtl_lib.h).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class txmTEXTURE;

// One entry: the texel values (rows 0 and 1 of the UV set), the texture (not
// counted: the layers and pass data that name it hold it) and one bit per
// geometry part that uses it (parts above 63 share bit 63).
struct vidTEX_USAGE {
    float value1 = 0.0f;
    float value2 = 0.0f;
    txmTEXTURE* texture = nullptr;
    uint64_t orders = 0;
};

class vidTEX_USAGE_LIST {
public:
    // A new empty list holding one reference.
    static vidTEX_USAGE_LIST* Create();
    vidTEX_USAGE_LIST(const vidTEX_USAGE_LIST&) = delete;
    vidTEX_USAGE_LIST& operator=(const vidTEX_USAGE_LIST&) = delete;

    void AddRef() { ++m_refs; }
    // Drops one reference; the last one destroys the list.
    void Release();
    int32_t GetRefCount() const { return m_refs; }

    // Sets the part's bit in the entry with the same two values and texture,
    // or appends a new entry holding only that bit.
    void AddTextureUsage(float value1, float value2, txmTEXTURE* texture, int32_t order);
    // Sorts the entries (by texture, then the two values, then the part
    // bits), drops entries equal to their predecessor and trims the storage
    // to the count.
    void FinishTextureUsage();

    int32_t Count() const { return m_entries.Count(); }
    const vidTEX_USAGE& operator[](int32_t i) const { return m_entries[i]; }

    // How much of the textures is needed, rated by the object library; 0
    // whenever the list is (re)attached.
    float rating = 0.0f;

private:
    vidTEX_USAGE_LIST() = default;
    ~vidTEX_USAGE_LIST() = default;

    dsVECTOR<vidTEX_USAGE> m_entries;
    int32_t m_refs = 1;
};

// Rebuilds the usage list of the object's geometry after its material
// variants changed: the layers' own textures and the textures of every pass
// of every variant, each with the texel values of its UV set (disabled
// layers, and layers whose UV set has a zero value, add nothing). A shared
// list that already has entries is left as it is. Nothing without geometry.
void vidMtlRefreshTextureUsage(m3dOBJECT* object);

// The refresh of an object whose parts (layers and densities), variant
// tables and pass data are as they were at its last refresh (the material
// setup's memo knows, vid_mtl_setup_memo.h): the list the refresh would
// build holds what the list holds, so the list stays and only its rating is
// reset, as an attach does. An object without a list, one whose densities
// the refresh would compute, or one whose borrowed list is not its source's
// current built one is refreshed in full.
void vidMtlKeepTextureUsage(m3dOBJECT* object);
// The usage list of the object's geometry; null when it has none.
vidTEX_USAGE_LIST* vidGetTextureUsage(const m3dOBJECT* object);

// Appends to target's variant table of geometry part `order` every variant
// of source's table of that part whose 64-bit key target lacks, in source
// order. Nothing when either has no render data or no such part.
void vidMtlMergeVariants(int32_t order, const m3dOBJECT* source, m3dOBJECT* target);
