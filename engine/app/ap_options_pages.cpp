// The pages of the developer options window, in tab order. Each page's
// module supplies its page object (or its template page's procedure) and
// registers its dialog template; this list puts them in their tabs.
#include "app/ap_options_window.h"

#include "platform/plt_controls.h"

namespace {

// The "Anim" page: a dialog whose controls have no behaviour.
constexpr int kAnimPageResource = 125;

intptr_t AnimPageProc(pltDIALOG*, uint32_t, uintptr_t, intptr_t) { return 0; }

} // namespace

void apAddOptionsPages(apOPTIONS_WINDOW& window)
{
    pltRegisterDialogTemplate(kAnimPageResource, {});
    window.AddTemplatePage(apPAGE_KIND_ANIM, kAnimPageResource, "Anim", &AnimPageProc);
}
