// The post-processing frame pass of one camera view, at the end of the
// view's pipeline: the scene and half normals taken from the pool, the
// scene shrunk to half and quarter size, high dynamic range tone-mapping
// the scene into the next frame buffer, the blur of the quarter image for
// depth of field, the motion blur into the half normals, the depth-of-field
// composite into the other frame buffer (without it the tone-mapped frame
// stays where it is, uncopied) and the overlays of the active kinds; then
// every target is given back. The tone-mapped frame is shrunk again, and the quarter image
// blurred, only for a step that reads them this frame (depth of field, the
// scope distortion, the motion blur, the overlays that sample them); its
// quarter image straight from it (4 x 4 texels to one) where nothing reads
// its half image (the motion blur and the colour separation do). Where
// the tone map is the plain one without a bloom, the composite reads the
// scene and tone-maps it itself, and the quarter image is made from the
// scene with each tap tone-mapped: no tone-mapped copy is written.
//
// A target the pool cannot give is skipped with every draw that needs it;
// the frame still completes with what could be drawn. Each step reports
// itself with its target through the renderer's step trace ("pp_..." names).
//
// Render thread, under the store's lock (gsrPOSTPROC::RenderCamera).
#pragma once

#include <cstdint>

#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_pp_dof.h"

class txmTEXTURE;
class vidDRIVER;
struct gsrPP_VIEW;

// The radii of the depth-of-field blur of the quarter image: the first
// pass's r1 and the second's r2, from the slot's depth-of-field radius, the
// blur amount b and the vignette's visibility a (0 without its blur pair).
struct gsrPP_BLUR_RADII {
    float first = 0.0f;
    float second = 0.0f;
};
gsrPP_BLUR_RADII gsrPpBlurRadii(float dofRadius, float blur, float vignette);

// The blur amount of the slot: 0 unless the blur is active, then its
// current value (half of it unless the record asks for the strong blur).
float gsrPpBlurAmount(gsrPOSTPROC& store, int32_t slot);

class gsrPP_FRAME final : public gsrPP_FRAME_PASS {
public:
    void RenderCamera(gsrPOSTPROC& store, int32_t slot) override;
    // The radii of the last frame's depth-of-field blur.
    const gsrPP_BLUR_RADII& GetLastRadii() const { return m_radii; }

private:
    // The frame whose depth-of-field composite tone-maps the scene itself
    // (gsrHDR::ToneMapFolds, nothing reading a half-size image): the
    // measurement without the final pass, the quarter image tone-mapped
    // from the scene, its blur, the composite from the scene into the other
    // frame buffer (the back buffer where allowed), the overlays; the half
    // normals (taken by the caller) given back with the rest. False, and
    // nothing drawn or taken, where a target it needs cannot be had or the
    // frame is not four times the quarter image's size each way.
    bool RenderFoldedToneMap(vidDRIVER& driver, gsrPOSTPROC& store, const gsrPP_VIEW& view, txmTEXTURE* normals,
                             float blurAmount, const gsrPP_DOF::PAIR* fade, const gsrPP_DOF::PAIR* vignetteBlur,
                             float visibility);
    // Step 13: the overlays of the active kinds, in their order.
    static void DrawOverlays(vidDRIVER& driver, gsrPOSTPROC& store, const gsrPP_VIEW& view, txmTEXTURE* output,
                             txmTEXTURE* half, txmTEXTURE* quarter, txmTEXTURE* dofBlur);
    gsrPP_BLUR_RADII m_radii;
};
