/*
 * Keeps one table of physics operations, all unset until the setter copies one in.
 */
#include "engine/level/gs_preload_hooks.h"

namespace {
gsPRELOAD_PHYSICS_HOOKS gPhysicsHooks;
}   // namespace

void gsSetPreloadPhysicsHooks(const gsPRELOAD_PHYSICS_HOOKS& hooks) { gPhysicsHooks = hooks; }

const gsPRELOAD_PHYSICS_HOOKS& gsGetPreloadPhysicsHooks() { return gPhysicsHooks; }
