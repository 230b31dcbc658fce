// Small meshes for the decal tests: one node per mesh, every triangle with
// corners of its own, one material part with a base layer over all faces.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_layer.h"

using DecalTriangle = std::array<m3dV, 3>;

inline std::unique_ptr<m3dOBJECT> DecalMesh(const std::vector<DecalTriangle>& triangles, const char* properties = "")
{
    auto node = std::make_unique<m3dOBJECT>();
    node->CreateGeometry();
    const int32_t count = int32_t(triangles.size());
    node->ResizePositions(count * 3);
    node->ResizeFaces(count);
    for (int32_t f = 0; f < count; ++f)
        for (int k = 0; k < 3; ++k) {
            node->SetVertex(f * 3 + k, triangles[size_t(f)][size_t(k)]);
            node->SetFaceVertexIndex(f, k, f * 3 + k);
        }
    auto* parts = new m3dGEOM_PARTS();
    parts->Resize(1);
    parts->items[0]->layers.AddNew(vidMTL_BASE, nullptr, -1, nullptr, -1);
    parts->items[0]->firstFace = 0;
    parts->items[0]->faceCount = uint16_t(count);
    node->SetParts(parts);
    node->properties = properties;
    return node;
}

// A quad (two triangles) of corners a, b, c, d in order.
inline void DecalQuad(std::vector<DecalTriangle>& out, const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d)
{
    out.push_back({a, b, c});
    out.push_back({a, c, d});
}

// The unit normal the object library gives face f.
inline m3dV DecalFaceNormal(const m3dOBJECT& object, int32_t face)
{
    m3dV corners[3], normal;
    object.GetFaceVerts(face, corners, normal, true);
    return normal;
}
