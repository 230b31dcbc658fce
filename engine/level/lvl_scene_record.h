// lvlSCENE_RECORD: the loaded level's scene as the scene light manager
// reads it at level load: the scene's bounds, its light descriptions, one
// scene value and the scene's objects.
//
// The least of it (the level code completes it in place). Header only: the
// object library reads it without linking the level code. The light
// manager's scene lights point into lights, so the record outlives them.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_light.h"

class m3dOBJECT;

struct lvlSCENE_RECORD {
    const m3dBOX* bounds = nullptr;   // null: the level has none
    dsVECTOR<objLIGHT_DESC> lights;
    uint32_t value = 0;
    dsVECTOR<m3dOBJECT*> objects;
};
