/*
 * Both functions forward to the UI manager; without one, a set is dropped and a get returns 0.
 */
#include "engine/ui/ui_loading_progress.h"

#include "engine/ui/ui_manager.h"

void uiSetLoadingProgress(float progress)
{
    if (ui_new::UI_MANAGER* manager = ui_new::UI_GetManager())
        manager->SetLoadingProgress(progress);
}

float uiGetLoadingProgress()
{
    const ui_new::UI_MANAGER* manager = ui_new::UI_GetManager();
    return manager ? manager->GetLastProgress() : 0.0f;
}
