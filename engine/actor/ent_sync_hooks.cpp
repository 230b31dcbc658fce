/*
 * Keeps one hook table for the whole program, created empty on first use.
 */
#include "engine/actor/ent_sync_hooks.h"

namespace {

entSYNC_HOOKS& EntSyncHooksStore()
{
    static entSYNC_HOOKS hooks;
    return hooks;
}

}   // namespace

void entSetSyncHooks(const entSYNC_HOOKS& hooks) { EntSyncHooksStore() = hooks; }

const entSYNC_HOOKS& entGetSyncHooks() { return EntSyncHooksStore(); }
