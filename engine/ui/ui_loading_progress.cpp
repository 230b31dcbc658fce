#include "engine/ui/ui_loading_progress.h"

#include "engine/ui/ui_loading_screen.h"

namespace {
float gProgress = 0.0f;
}   // namespace

void uiSetLoadingProgress(float progress)
{
    if (uiIsLoadingScreenActive() && progress > gProgress)
        gProgress = progress;
}

float uiGetLoadingProgress() { return gProgress; }
void uiResetLoadingProgress() { gProgress = 0.0f; }
