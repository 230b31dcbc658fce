// The cover benchmarks' geometry: an object of quads wound outward, each
// quad two triangles, carrying the cover geometry block (and any keys after
// it) in its property text.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"

namespace hobench {

inline m3dOBJECT* QuadObject(const m3dV (*quads)[4], int32_t quadCount, const char* properties, int16_t index)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    object->ResizePositions(quadCount * 4);
    object->ResizeFaces(quadCount * 2);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t q = 0; q < quadCount; ++q) {
        for (int32_t k = 0; k < 4; ++k)
            object->SetVertex(q * 4 + k, quads[q][k]);
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t k = 0; k < 3; ++k)
                object->SetFaceVertexIndex(q * 2 + f, k, q * 4 + faces[f][k]);
    }
    object->properties = dsSTRING(properties);
    object->nodeIndex = index;
    return object;
}

}   // namespace hobench
