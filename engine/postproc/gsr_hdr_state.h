// The values the high-dynamic-range stage of the scene pipeline publishes
// for the render passes that upload constants from them: the adapted scene
// luminance of each camera slot, the bloom scale, and the stereo-eye vector
// of the eye being drawn.
//
// The pipeline writes them on the render thread before the draws that read
// them (the stereo-eye vector before each eye of a camera); the passes read
// them on the same thread. Tests set them with gsrSetHdrState.
#pragma once

#include <cstdint>

// The camera slots of the stage (split-screen views 0 and 1).
inline constexpr int32_t gsrHDR_CAMERA_SLOTS = 2;

struct gsrHDR_STATE {
    // The adapted ("eye") luminance of each camera slot.
    float cameraLuminance[gsrHDR_CAMERA_SLOTS] = {};
    float bloomScale = 0.0f;
    // x the eye's horizontal shift (negative for the first eye), y the
    // convergence, z the driver's further stereo value; (0, 1, 1) while
    // stereoscopic output is off, which it always is on this platform.
    float stereoEye[4] = {0.0f, 1.0f, 1.0f, 0.0f};
};

const gsrHDR_STATE& gsrGetHdrState();
void gsrSetHdrState(const gsrHDR_STATE& state);
