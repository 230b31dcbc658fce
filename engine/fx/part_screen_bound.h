// The screen rectangle a view's particles were drawn over, so that the
// renderer merges the particle buffer over that rectangle only and leaves
// the rest of the image alone (a buffer left clear merges unchanged).
//
// Each drawn quad adds its four corners as the particle vertex stage builds
// them (part_draw_vertex.h: the emitter's drawing and placement rows, the
// size, ratio, angle and, with a size curve, its largest key), projected
// through the view's camera onto its viewport. A corner on or before the
// near plane, or a quad drawn without a camera, makes the view's bound the
// whole screen (unknown). The distortion particles, drawn into their own
// map, add nothing.
//
// Render thread (the particle drawing's).
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class m3dCAMERA;

struct partSCREEN_BOUND {
    // Pixels of the camera's viewport as placed on the screen (its x and
    // y included): left and top of the first pixels reached, right and
    // bottom past the last; left > right while nothing was added.
    float left = 1.0f;
    float top = 1.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // The quads' area is not known: take the whole screen.
    bool whole = false;

    bool IsEmpty() const { return !whole && !(right > left && bottom > top); }
    // Grows the rectangle by the quad's corners seen through the camera
    // (null: whole).
    void AddQuad(const m3dCAMERA* camera, const m3dV corners[4]);
};

// Every view's bound emptied (the particle system's frame start and the
// end of each view's particle drawing).
void partResetScreenBounds();
// The view's bound (a view out of range: whole); AddToScreenBound grows it.
const partSCREEN_BOUND& partGetScreenBound(int32_t view);
void partAddToScreenBound(int32_t view, const m3dCAMERA* camera, const m3dV corners[4]);
