// A flat grid mesh for the physics layer's tests: n x n unit quads in the
// plane y = 0 over [0, n] x [0, n], two triangles each (2 n^2 faces), in
// one of the stored forms the bodies read.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"

namespace phystest {

enum FORM { PLAIN16, PLAIN32, QUANTISED };

inline void FillGrid(m3dOBJECT& object, int32_t n, FORM form)
{
    object.CreateGeometry();
    if (form == PLAIN32)
        object.SetFormatFlags(m3dFMT_FACES32);
    if (form == QUANTISED) {
        object.SetFormatFlags(m3dFMT_QUANT_POSITIONS);
        object.GetDesc()->quant.Encode(m3dV{0.0f, -1.0f, 0.0f}, m3dV{float(n), 1.0f, float(n)});
    }
    const int32_t side = n + 1;
    object.ResizePositions(side * side);
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            object.SetVertex(z * side + x, m3dV{float(x), 0.0f, float(z)});
    object.ResizeFaces(2 * n * n);
    int32_t f = 0;
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x) {
            const int32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const int32_t corners[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& t : corners) {
                for (int32_t k = 0; k < 3; ++k)
                    object.SetFaceVertexIndex(f, k, t[k]);
                ++f;
            }
        }
}

}   // namespace phystest
