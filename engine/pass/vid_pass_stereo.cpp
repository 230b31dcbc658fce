/*
 * Checks the driver's vendor on each call and, on a match, binds the stereo texture and then loads
 * the stereo constants; otherwise the device is left untouched.
 */
#include "engine/pass/vid_pass_stereo.h"

#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"

namespace {

constexpr uint8_t kStereoVendor = 1;

}   // namespace

bool vidPassStereoVendor()
{
    const vidDRIVER* driver = vidGetDriver();
    return driver && driver->GetPlatformCaps().vendor == kStereoVendor;
}

void vidPassLoadStereo(vidDRIVER_INTERFACE& driver, uint32_t sampler, uint32_t reg)
{
    if (!vidPassStereoVendor())
        return;
    driver.BindStereoTexture(sampler);
    driver.SetStereoConstants(reg);
}
