// The values the high-dynamic-range stage of the scene pipeline publishes
// for the render passes that upload constants from them; so far the
// stereo-eye vector of the eye being drawn, which the UI pass loads.
//
// The pipeline writes them on the render thread before the draws that read
// them (the stereo-eye vector before each eye of a camera); the passes read
// them on the same thread. Tests set them with gsrSetHdrState.
#pragma once

struct gsrHDR_STATE {
    // x the eye's horizontal shift (negative for the first eye), y the
    // convergence, z the driver's further stereo value; (0, 1, 1) while
    // stereoscopic output is off, which it always is on this platform.
    float stereoEye[4] = {0.0f, 1.0f, 1.0f, 0.0f};
};

const gsrHDR_STATE& gsrGetHdrState();
void gsrSetHdrState(const gsrHDR_STATE& state);
