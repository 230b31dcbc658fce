/*
 * Forwards two start-up calls to the current UI manager. Without one, the thread start answers
 * false, while the show does nothing and still answers true.
 */
#include "engine/ui/ui_startup.h"

#include "engine/ui/ui_manager.h"

bool uiStartLoadingThread()
{
    ui_new::UI_MANAGER* manager = ui_new::UI_GetManager();
    return manager && manager->StartLoadingThread();
}

bool uiShowLoadingScreen()
{
    if (ui_new::UI_MANAGER* manager = ui_new::UI_GetManager())
        manager->ShowLoadingScreen(true);
    return true;
}
