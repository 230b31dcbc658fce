/*
 * Keeps the installed service pointer in one plain global, without locking.
 */
#include "platform/plt_content_packs.h"

namespace {
pltCONTENT_PACKS* gService = nullptr;
}   // namespace

pltCONTENT_PACKS* pltGetContentPacks() { return gService; }
void pltSetContentPacks(pltCONTENT_PACKS* service) { gService = service; }
