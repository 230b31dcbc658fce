// Small convex polygons.
//
// m3dPOLY and m3dPOLY2 are a count and room for m3dPOLY_MAX_POINTS points,
// three-float and two-float; only the first count points are meaningful. m3dPOLY2_SHAPE is the polygon as the
// engine's shape records carry it: the outline and two further 4-byte values
// that belong to the record's owner, kept bit for bit.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/m3d/m3d_vector.h"

inline constexpr int32_t m3dPOLY_MAX_POINTS = 20;

struct m3dPOLY {
    int32_t count;
    m3dV points[m3dPOLY_MAX_POINTS];
};

struct m3dPOLY2 {
    int32_t count;
    m3dV2 points[m3dPOLY_MAX_POINTS];
};

struct m3dPOLY2_SHAPE {
    m3dPOLY2 outline;
    uint32_t extra[2];
};

static_assert(sizeof(m3dPOLY) == 244 && std::is_trivially_copyable_v<m3dPOLY>);
static_assert(sizeof(m3dPOLY2) == 164 && std::is_trivially_copyable_v<m3dPOLY2>);
static_assert(sizeof(m3dPOLY2_SHAPE) == 172 && std::is_trivially_copyable_v<m3dPOLY2_SHAPE>);
