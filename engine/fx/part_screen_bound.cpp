/*
 * Gathers for each view the rectangle around the projected corners of its quads. A bound only
 * grows and, once whole, stays whole until partResetScreenBounds, so the reset must come before a
 * new set of quads is added.
 */
#include "engine/fx/part_screen_bound.h"

#include <algorithm>

#include "engine/fx/part_draw_lists.h"
#include "engine/m3d/m3d_camera.h"

namespace {

partSCREEN_BOUND gPartScreenBounds[partDRAW_VIEWS];

}   // namespace

void partSCREEN_BOUND::AddQuad(const m3dCAMERA* camera, const m3dV corners[4])
{
    if (whole)
        return;
    if (!camera) {
        whole = true;
        return;
    }
    const float nearDistance = camera->GetNear();
    for (int32_t i = 0; i < 4; ++i) {
        m3dV p;
        camera->TransformPoint(corners[i], p);
        // On or before the near plane the corner has no pixel: the GPU
        // clips the quad there, so its area on the screen is not bounded
        // by the corners' pixels.
        if (!(p.z > nearDistance) || !(nearDistance > 0.0f)) {
            whole = true;
            return;
        }
        // Scales the corner onto the near plane: x = 2 at depth 4 with a near distance of 0.5
        // becomes 0.25.
        const float sx = camera->ViewToScreenX(p.x * nearDistance / p.z);
        const float sy = camera->ViewToScreenY(p.y * nearDistance / p.z);
        // Only NaN differs from itself. std::min and std::max would ignore it or keep it,
        // depending on which corner came first.
        if (!(sx == sx) || !(sy == sy)) {
            whole = true;
            return;
        }
        // The first corner replaces the starting 1 and 0, which would otherwise stretch the
        // rectangle to the screen's origin.
        if (left > right) {
            left = right = sx;
            top = bottom = sy;
            continue;
        }
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }
}

void partResetScreenBounds()
{
    for (partSCREEN_BOUND& bound : gPartScreenBounds)
        bound = partSCREEN_BOUND{};
}

const partSCREEN_BOUND& partGetScreenBound(int32_t view)
{
    static const partSCREEN_BOUND kWhole = [] {
        partSCREEN_BOUND b;
        b.whole = true;
        return b;
    }();
    return view >= 0 && view < partDRAW_VIEWS ? gPartScreenBounds[view] : kWhole;
}

void partAddToScreenBound(int32_t view, const m3dCAMERA* camera, const m3dV corners[4])
{
    // Nothing is lost for a view out of range, as partGetScreenBound answers whole for it.
    if (view >= 0 && view < partDRAW_VIEWS)
        gPartScreenBounds[view].AddQuad(camera, corners);
}
