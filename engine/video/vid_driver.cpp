#include "engine/video/vid_driver.h"

namespace {
vidDRIVER* gDriver = nullptr;
}   // namespace

const vidMODE_INFO* vidDRIVER::GetCurrentModeInfo() const
{
    if (m_currentMode < 0 || size_t(m_currentMode) >= m_caps.modes.size())
        return nullptr;
    return &m_caps.modes[size_t(m_currentMode)];
}

vidDRIVER* vidGetDriver() { return gDriver; }
void vidSetDriver(vidDRIVER* driver) { gDriver = driver; }
