#include "render/gsr_renderer.h"

namespace {
gsrRENDERER* gRenderer = nullptr;
} // namespace

gsrRENDERER* gsrGetRenderer() { return gRenderer; }
void gsrSetRenderer(gsrRENDERER* renderer) { gRenderer = renderer; }
