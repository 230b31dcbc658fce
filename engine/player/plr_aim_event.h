// aimEVENT_PARAM: the record of the "aiming__set" notification on an
// entity's handler map: where and along what the entity aims. The player
// camera builds it from its aim point and sets the second flag; other
// senders fill the direction they know and leave both flags 0. Receivers
// take the aim matrix from it.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

struct aimEVENT_PARAM {
    // The point, no direction, the identity matrix, both flags 0.
    explicit aimEVENT_PARAM(const m3dV& point) : aimPoint(point) { aimMatrix.SetIdentity(); }

    m3dV aimPoint;
    m3dV aimDirection = {0.0f, 0.0f, 0.0f};
    m3dMATR aimMatrix;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
};
