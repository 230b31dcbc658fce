// The stereo step of the screen passes that reconstruct positions from the
// depth buffer (the shadow-map mask and the light buffer): on hardware of
// vendor 1 ("NV", the driver's platform record) the stereo texture goes to
// a sampler and the stereo vector to a pixel register, so that the shader
// can undo the eye offset. The vector stays zero while stereoscopic output
// is off, which it always is on this platform.
#pragma once

#include <cstdint>

class vidDRIVER_INTERFACE;

// Whether the running driver's platform record names vendor 1 (false
// without a driver).
bool vidPassStereoVendor();

// The stereo texture to `sampler` and the stereo vector to pixel register
// `reg`, when vidPassStereoVendor; nothing otherwise.
void vidPassLoadStereo(vidDRIVER_INTERFACE& driver, uint32_t sampler, uint32_t reg);
