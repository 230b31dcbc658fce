// The Direct3D vertex-format descriptor: a descriptor with its device
// vertex declaration, made once on demand and released with the device's
// resources.
//
// Declarations are created under the video lock (then the shader cache's
// lock once it has one); the running device driver (d3dGetDeviceDriver)
// must be open.
#pragma once

#include <cstdint>

#include "engine/video/vid_fvf_descr.h"
#include "platform/d3d9/d3d9_types.h"

class d3d9VERTEX_DECLARATION;

class d3dFVF_DESCR : public vidFVF_DESCR {
public:
    ~d3dFVF_DESCR() override;
    // False when the device driver is not open or the device refuses;
    // true when the declaration exists afterwards (made once).
    bool CreateDeclaration() override;
    // Releases the declaration and clears the pointer.
    void ReleaseDeclaration() override;

    // Null until created.
    d3d9VERTEX_DECLARATION* declaration = nullptr;
};

// The declaration elements of a laid-out format, one per present element in
// element order, then the end element; the count written, end included
// (at most vidFVF_ELEMENT_COUNT + 1).
int32_t d3dFvfDeclarationElements(const vidFVF_DESCR& descr, D3DVERTEXELEMENT9* out);

// A new d3dFVF_DESCR (the factory of the buffer manager's format table).
vidFVF_DESCR* d3dCreateFvfDescr();
