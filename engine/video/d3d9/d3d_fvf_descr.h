// The Direct3D vertex-format descriptor: a descriptor with its device
// vertex declaration (the vertex formats create and release it).
#pragma once

#include "engine/video/vid_fvf_descr.h"

class d3d9VERTEX_DECLARATION;

class d3dFVF_DESCR : public vidFVF_DESCR {
public:
    d3d9VERTEX_DECLARATION* declaration = nullptr;
};
