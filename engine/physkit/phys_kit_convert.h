// Vectors between the engine's form and Bullet's, for this folder's
// sources (Bullet's types stay out of the headers other folders include).
#pragma once

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <cmath>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_vector.h"

inline btVector3 physToKit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

inline m3dV physFromKit(const btVector3& v) { return m3dV{float(v.x()), float(v.y()), float(v.z())}; }

inline bool physIsFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Our matrices take a row vector on the left: row i is axis i and row 3 the
// position; Bullet's basis has the axes as columns.
inline btTransform physToKit(const m3dMATR& m)
{
    const btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                            m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

// An oriented box in Bullet's terms: the frame at its centre, its axes as
// the basis's columns; half gets its half sizes.
inline btTransform physToKit(const m3dOBOX& box, btVector3& half)
{
    half = btVector3(box.size[0] * 0.5f, box.size[1] * 0.5f, box.size[2] * 0.5f);
    m3dV centre = box.corner;
    for (int a = 0; a < 3; ++a)
        centre = centre + box.axis[a] * (box.size[a] * 0.5f);
    const btMatrix3x3 basis(box.axis[0].x, box.axis[1].x, box.axis[2].x, box.axis[0].y, box.axis[1].y, box.axis[2].y,
                            box.axis[0].z, box.axis[1].z, box.axis[2].z);
    return btTransform(basis, physToKit(centre));
}

inline void physFromKit(const btTransform& t, m3dMATR& out)
{
    const btMatrix3x3& basis = t.getBasis();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = float(basis[j][i]);
        out.m[i][3] = 0.0f;
        out.m[3][i] = float(t.getOrigin()[i]);
    }
    out.m[3][3] = 1.0f;
}
