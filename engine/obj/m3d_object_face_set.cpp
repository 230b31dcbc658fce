// The faces of a node as a triangle set in world space.
#include <algorithm>
#include <climits>

#include "engine/m3d/m3d_spline_samplers.h"
#include "engine/obj/m3d_object.h"

m3dSPL* m3dOBJECT::FacesToSpline() const
{
    const int32_t faces = std::max<int32_t>(faceCount, 0);
    // A key is ten floats; the key buffer's size is an int.
    if (faces >= INT_MAX / 40)
        return nullptr;
    m3dSPL_TRIANGLES* set = new m3dSPL_TRIANGLES();
    set->SetKeyCountZeroed(faces + 1);
    for (int32_t f = 0; f < faces; ++f) {
        m3dV corners[3], normal;
        if (GetFaceVerts(f, corners, normal, true))
            set->SetTriangleKey(f, corners[0], corners[1], corners[2]);
    }
    set->BuildAreaWeights();
    return set;
}
