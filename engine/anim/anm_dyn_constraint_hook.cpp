#include "engine/anim/anm_dyn_constraint_hook.h"

namespace {
animDYN_CONSTRAINT_HOOK* s_dynConstraintHook = nullptr;
}

void animSetDynConstraintHook(animDYN_CONSTRAINT_HOOK* hook) { s_dynConstraintHook = hook; }

animDYN_CONSTRAINT_HOOK* animGetDynConstraintHook() { return s_dynConstraintHook; }
