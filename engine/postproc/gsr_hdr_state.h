// The values the high-dynamic-range stage of the scene pipeline publishes
// for the render passes that upload constants from them: the adapted scene
// luminance of each camera view, the bloom scale of the bloom steps, the
// stereo-eye vector of the eye being drawn and each camera's highlight shift.
//
// The pipeline writes them on the render thread before the draws that read
// them (the stereo-eye vector before each eye of a camera); the passes read
// them on the same thread. Tests set them with gsrSetHdrState.
#pragma once

#include <cstdint>

// One adapted luminance per view record of the render driver (its views,
// indexed as vidREND_DRIVER::currentCamera).
inline constexpr int32_t gsrHDR_CAMERA_COUNT = 50;

// The adapted luminance a camera starts with (and one never measured keeps).
inline constexpr float gsrHDR_START_LUMINANCE = 1.0f;

struct gsrHDR_STATE {
    // The adapted ("eye") luminance of each camera view, on the HDR stage's
    // scale (100 the brightest a pixel carries).
    float cameraLuminance[gsrHDR_CAMERA_COUNT];
    // The bloom steps' scale; the effect passes multiply their bloom
    // intensity by it when asked to.
    float bloomScale = 1.0f;
    // x the eye's horizontal shift (negative for the first eye), y the
    // convergence, z the driver's further stereo value; (0, 1, 1) while
    // stereoscopic output is off, which it always is on this platform.
    float stereoEye[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    // Per camera view: how far a camera effect shifts item highlights
    // towards red (0 none, 1 fully); 0 while no effect sets it.
    float cameraHighlightShift[gsrHDR_CAMERA_COUNT] = {};

    gsrHDR_STATE()
    {
        for (float& l : cameraLuminance)
            l = gsrHDR_START_LUMINANCE;
    }
};

const gsrHDR_STATE& gsrGetHdrState();
void gsrSetHdrState(const gsrHDR_STATE& state);

// The adapted luminance of a camera view; the start value for an index
// outside 0 to gsrHDR_CAMERA_COUNT - 1.
float gsrGetCameraLuminance(int32_t camera);
// The highlight shift of a camera view; 0 for an index outside 0 to
// gsrHDR_CAMERA_COUNT - 1.
float gsrGetCameraHighlightShift(int32_t camera);
