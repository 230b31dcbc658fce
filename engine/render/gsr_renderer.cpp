#include "engine/render/gsr_renderer.h"

#include "engine/os/os_stand_in.h"

namespace {
gsrRENDERER* gRenderer = nullptr;
}   // namespace

TVX_STAND_IN("gsrRENDERER",
             "the renderer: the video flag word and the prepared- and rendered-frame counts; renders nothing");
gsrRENDERER* gsrGetRenderer() { return gRenderer; }
void gsrSetRenderer(gsrRENDERER* renderer) { gRenderer = renderer; }

void gsrRENDERER::ReleasePreparedFrame()
{
    int32_t count = m_preparedFrames.load(std::memory_order_relaxed);
    while (count > 0 && !m_preparedFrames.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
}
