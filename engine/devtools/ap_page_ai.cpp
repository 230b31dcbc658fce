/*
 * Registers the dialog template, a single static notice, whenever a page object is constructed.
 */
#include "engine/devtools/ap_page_ai.h"

#include "platform/plt_controls.h"

namespace {
constexpr int kNotice = 1000;
}   // namespace

apPAGE_AI::apPAGE_AI() : apOPTIONS_PAGE(kResourceId)
{
    pltRegisterDialogTemplate(kResourceId, {{kNotice, pltCONTROL_KIND::STATIC, "Not Used Anymore. See the console."}});
}
