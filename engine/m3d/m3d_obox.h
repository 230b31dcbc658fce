// Oriented boxes.
//
// m3dOBOX is a corner and three axes with a size along each: the box is the
// set corner + u axis[0] + v axis[1] + w axis[2] with 0 <= u <= size[0],
// 0 <= v <= size[1], 0 <= w <= size[2]. The axes are expected unit length,
// mutually perpendicular and right-handed; sizes are not negative. Fifteen
// floats in this order, as instance data and files keep them.
#pragma once

#include <type_traits>

#include "engine/m3d/m3d_vector.h"

struct m3dOBOX {
    m3dV corner;
    m3dV axis[3];
    float size[3];

    // corner + the half sizes along the axes.
    void GetCenter(m3dV& out) const;

    // Separating-axis test: the three axes of each box, then (unless a pair
    // of axes is parallel within 1e-6, which counts as overlapping) the nine
    // cross products. Touching boxes intersect.
    bool Intersects(const m3dOBOX& other) const;
};

static_assert(sizeof(m3dOBOX) == 60 && std::is_trivially_copyable_v<m3dOBOX>, "m3dOBOX is stored as fifteen floats");
