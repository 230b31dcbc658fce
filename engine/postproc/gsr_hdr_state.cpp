/*
 * Holds one process-wide set of HDR values, replaced as a whole by the setter and read through
 * bounds-checked getters.
 */
#include "engine/postproc/gsr_hdr_state.h"

namespace {

gsrHDR_STATE gHdrState;

}   // namespace

const gsrHDR_STATE& gsrGetHdrState() { return gHdrState; }

// To change one value, start from a copy of the current state, or the others are overwritten.
void gsrSetHdrState(const gsrHDR_STATE& state) { gHdrState = state; }

float gsrGetCameraLuminance(int32_t camera)
{
    if (camera < 0 || camera >= gsrHDR_CAMERA_COUNT)
        return gsrHDR_START_LUMINANCE;
    return gHdrState.cameraLuminance[camera];
}

float gsrGetCameraHighlightShift(int32_t camera)
{
    if (camera < 0 || camera >= gsrHDR_CAMERA_COUNT)
        return 0.0f;
    return gHdrState.cameraHighlightShift[camera];
}
