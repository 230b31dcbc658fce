// A lightmapped floor for the light-sample tests: one triangle in the xz
// plane facing +y, tangent +x, with a "base_layer" of source "vert" whose
// byte sets 0 (colour, alpha the encoding's scale) and 1 (tangent-space
// light direction, alpha the sky share) hold the same word at every corner.
// The triangle covers the square [-side, side] on x and z. Without `lit`
// the triangle's material has a plain base layer only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_layer.h"

struct fxLIT_FLOOR {
    m3dOBJECT node;

    fxLIT_FLOOR(uint32_t colour, uint32_t direction, bool lit = true, float side = 4.0f)
    {
        node.CreateGeometry();
        node.ResizePositions(3);
        node.ResizeNormals(3);
        node.ResizeVec4Set(0, 3);
        node.ResizeIntSet(0, 3);
        node.ResizeIntSet(1, 3);
        node.ResizeFaces(1);
        const m3dV corners[3] = {{-side, 0, -side}, {-side, 0, 3 * side}, {3 * side, 0, -side}};
        const float tangent[4] = {1, 0, 0, 1};
        for (int32_t k = 0; k < 3; ++k) {
            node.SetVertex(k, corners[k]);
            node.SetNormal(k, {0, 1, 0});
            node.SetVec4(0, k, tangent);
            node.SetIntSetValue(0, k, colour);
            node.SetIntSetValue(1, k, direction);
            node.SetFaceVertexIndex(0, k, k);
        }
        m3dGEOM_PARTS* table = node.NewParts();
        table->Resize(1);
        table->items[0]->firstFace = 0;
        table->items[0]->faceCount = 1;
        vidMTL_LAYERS& layers = table->items[0]->layers;
        layers.AddNew(vidMTL_BASE, nullptr, -1, nullptr, -1);
        if (!lit)
            return;
        layers.AddNew(vidMTL_BASE_LAYER, nullptr, -1, nullptr, -1);
        vidMTL_LAYER& layer = layers[1];
        layer.SetSource(1);
        layer.SetMaxIntensity(2.5f);
        layer.setB0 = 0;
        layer.setB1 = 1;
        layer.setC0 = 0;
    }
};

// Colour word 0xFF808080 (alpha 1: scale 0.5) decodes to this per channel.
inline constexpr float fxLIT_FLOOR_GREY = 128.0f / 255.0f * 0.5f;

// Whether two ARGB words differ by at most one step in each channel (the
// decoded light goes through a bilinear mix before it is encoded again).
inline bool fxColourWordsNear(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int da = int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu);
        if (da > 1 || da < -1)
            return false;
    }
    return true;
}
