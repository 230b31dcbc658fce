// What the post-processing effects draw with: the view of the frame pass
// (camera slot, frame size, the camera's matrices), the constant registers
// their passes read, and small helpers that bind sources and constants and
// draw a render-driver pass over a screen quad into a target.
//
// Constant registers of the post-processing passes, four floats each:
// - vertex 22: the quad, in pixels of the bound target (x0, y0, x1, y1);
// - vertex 23: a second texture-coordinate rectangle (u0, v0, u1, v1);
// - vertex 24: the first texture coordinates' offset (u, v), and for the
//   sprite quads their rotation (cos, sin) in z and w;
// - vertex 25: the sprite quads' depth and vertex colour (depth, red, green,
//   blue, the colour 0-1);
// - vertex 26-29: a matrix (motion blur's previous view-projection,
//   transposed), vertex 30-31 two of its rows;
// - pixel 44-47: the pass's own values (amounts, tints, distances), as each
//   effect lists them.
//
// Render thread, inside the frame pass (under the store's lock).
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"

class txmTEXTURE;
class vidDRIVER;
class m3dCAMERA;

inline constexpr uint32_t gsrPP_VS_QUAD = 22;
inline constexpr uint32_t gsrPP_VS_TEXCOORD2 = 23;
inline constexpr uint32_t gsrPP_VS_OFFSET = 24;
inline constexpr uint32_t gsrPP_VS_SPRITE = 25;
inline constexpr uint32_t gsrPP_VS_MATRIX = 26;
inline constexpr uint32_t gsrPP_VS_ROWS = 30;
inline constexpr uint32_t gsrPP_PS_PARAMS = 44;

// A camera slot as an index of the effects' two-slot arrays.
inline int32_t gsrPpSlot(int32_t slot) { return slot == 1 ? 1 : 0; }

// The view one frame pass draws.
struct gsrPP_VIEW {
    int32_t slot = 0;
    int32_t width = 0;   // the frame, in pixels
    int32_t height = 0;
    // The view's camera (null when the render driver has none); its
    // matrices below, identities without one.
    const m3dCAMERA* camera = nullptr;
    m3dMATR view;
    m3dMATR projection;
    m3dMATR viewProjection;
    gsrPP_VIEW()
    {
        view.SetIdentity();
        projection.SetIdentity();
        viewProjection.SetIdentity();
    }
};

// The slot's view from the renderer's current camera and the driver's mode.
gsrPP_VIEW gsrPpCurrentView(vidDRIVER& driver, int32_t slot);

// One register of four floats.
void gsrPpConstant(vidDRIVER& driver, bool vertex, uint32_t reg, float x, float y = 0.0f, float z = 0.0f,
                   float w = 0.0f);
void gsrPpConstants(vidDRIVER& driver, bool vertex, uint32_t reg, const float* values, uint32_t count);
// A source on a sampler (null clears it); flags as the driver interface's
// SetTexture takes them.
void gsrPpTexture(vidDRIVER& driver, uint32_t sampler, txmTEXTURE* texture, uint32_t flags = 0);
// The flag for point filters, for a source read texel for texel (a
// filtered read at a texel's centre gives the texel itself, at several
// times a point read's cost on a software rasteriser).
constexpr uint32_t gsrPP_POINT_SAMPLING = 4;
// The quad register for a w x h quad at the top left.
void gsrPpQuad(vidDRIVER& driver, int32_t w, int32_t h);
// Draws a pass into a target (nothing without one) and reports the step
// with the target.
void gsrPpDrawInto(vidDRIVER& driver, const char* step, int32_t slot, txmTEXTURE* target, int32_t pass, int32_t mode);
// Draws a pass into the bound target and reports the step with it.
void gsrPpDrawBound(vidDRIVER& driver, const char* step, int32_t slot, int32_t pass, int32_t mode);
// A pooled target by kind and label, reported as a step with its label;
// null when the pool has none free.
txmTEXTURE* gsrPpAcquire(uint32_t kind, const char* label, int32_t slot);
void gsrPpRelease(txmTEXTURE* target);
