#include "engine/video/vid_driver.h"

#include "engine/os/os_stand_in.h"

namespace {
vidDRIVER* gDriver = nullptr;
}   // namespace

const vidMODE_INFO* vidDRIVER::GetCurrentModeInfo() const
{
    if (m_currentMode < 0 || size_t(m_currentMode) >= m_caps.modes.size())
        return nullptr;
    return &m_caps.modes[size_t(m_currentMode)];
}

TVX_STAND_IN("vidDRIVER", "the video device: a driver object with its counts, state and capabilities (fixed answers: a "
                          "usual 32-bit mode list, 512 MB, class \"UNKNOWN_2_0\", 1920 x 1080 desktop); no device");
vidDRIVER* vidGetDriver() { return gDriver; }
void vidSetDriver(vidDRIVER* driver) { gDriver = driver; }
