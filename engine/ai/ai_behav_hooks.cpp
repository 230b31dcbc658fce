/*
 * Keeps one shared hook table, copied in by value.
 */
#include "engine/ai/ai_behav_hooks.h"

namespace {

bhvFAMILY_HOOKS gFamilyHooks;

}   // namespace

void bhvSetFamilyHooks(const bhvFAMILY_HOOKS& hooks) { gFamilyHooks = hooks; }

// A reference kept from here sees later replacements.
const bhvFAMILY_HOOKS& bhvGetFamilyHooks() { return gFamilyHooks; }
