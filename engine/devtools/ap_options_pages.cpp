// The pages of the developer options window, in tab order. Each page's
// module supplies its page object (or its template page's procedure) and
// registers its dialog template; this list puts them in their tabs.
#include "engine/devtools/ap_mem_browser.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/devtools/ap_page_ai.h"
#include "engine/devtools/ap_page_load_save.h"
#include "engine/devtools/ap_page_log.h"
#include "engine/devtools/ap_page_mp.h"
#include "engine/devtools/ap_page_scale.h"
#include "engine/devtools/ap_page_sound.h"
#include "engine/devtools/ap_page_video.h"

#include "platform/plt_controls.h"

namespace {

// The "Anim" page: a dialog whose controls have no behaviour.
constexpr int kAnimPageResource = 125;

intptr_t AnimPageProc(pltDIALOG*, uint32_t, uintptr_t, intptr_t) { return 0; }

}   // namespace

void apAddOptionsPages(apOPTIONS_WINDOW& window)
{
    window.AddObjectPage(apPAGE_KIND_LOAD_SAVE, "Load/Save", new apPAGE_LOAD_SAVE);
    window.AddObjectPage(apPAGE_KIND_VIDEO, "Video", new apPAGE_VIDEO);
    window.AddObjectPage(apPAGE_KIND_SOUND, "Sound", new apPAGE_SOUND);
    window.AddObjectPage(apPAGE_KIND_SCALE, "Scale", new apPAGE_SCALE);
    window.AddObjectPage(apPAGE_KIND_AI, "AI", new apPAGE_AI);
    window.AddObjectPage(apPAGE_KIND_LOG, "Log", new apPAGE_LOG(window.GetLogStore()));
    window.AddObjectPage(apPAGE_KIND_MP, "MP", new apPAGE_MP);
    pltRegisterDialogTemplate(kAnimPageResource, {});
    window.AddTemplatePage(apPAGE_KIND_ANIM, kAnimPageResource, "Anim", &AnimPageProc);
    apAddMemBrowserPage(window);
}
