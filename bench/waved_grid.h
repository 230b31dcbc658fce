// The mesh the shape benchmarks query: a grid of side x side unit squares
// (2 side² triangles, 32-bit faces, fronts upward), its heights gently
// waved so a tree over it has depth in every axis. The caller deletes it
// (m3dOBJECT::DeleteTree).
#pragma once

#include <cstdint>

#include "engine/obj/m3d_object.h"

inline m3dOBJECT* WavedGrid(int32_t squares)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    o->SetFormatFlags(m3dFMT_FACES32);
    const int32_t side = squares + 1;
    o->ResizePositions(side * side);
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            o->SetVertex(z * side + x, m3dV{float(x), float((x * 7 + z * 13) % 5) * 0.1f, float(z)});
    o->ResizeFaces(2 * squares * squares);
    int32_t f = 0;
    for (int32_t z = 0; z < squares; ++z)
        for (int32_t x = 0; x < squares; ++x) {
            const int32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const int32_t t[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& tri : t) {
                for (int32_t k = 0; k < 3; ++k)
                    o->SetFaceVertexIndex(f, k, tri[k]);
                ++f;
            }
        }
    return o;
}
