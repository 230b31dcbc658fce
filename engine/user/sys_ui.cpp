/*
 * Answers every request for a platform overlay with false, whatever its arguments, and keeps the
 * pointer sysGetUI returns.
 */
#include "engine/user/sys_ui.h"

namespace {

sysUI* gUI = nullptr;

}   // namespace

bool sysUI::HasSystemUI(dsSTRID) const { return false; }

bool sysUI::StartSystemUI(dsSTRID, const dsVECTOR_PARAM_LIST::REF&, bool) { return false; }

bool sysUI::PlatformHookA() { return false; }

bool sysUI::PlatformHookB() { return false; }

sysUI* sysGetUI() { return gUI; }

void sysSetUI(sysUI* ui) { gUI = ui; }
