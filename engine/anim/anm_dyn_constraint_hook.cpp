/*
 * Holds one hook pointer, null until set; setting another replaces it without deleting it.
 */
#include "engine/anim/anm_dyn_constraint_hook.h"

namespace {
animDYN_CONSTRAINT_HOOK* gDynConstraintHook = nullptr;
}

void animSetDynConstraintHook(animDYN_CONSTRAINT_HOOK* hook) { gDynConstraintHook = hook; }

animDYN_CONSTRAINT_HOOK* animGetDynConstraintHook() { return gDynConstraintHook; }
