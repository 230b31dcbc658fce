/*
 * Keeps one list of function and context pairs per hook point and calls a point's list in order.
 * Adding and removing both search with FindHook, so a pair occurs at most once per point, while
 * the same function may be added again with another context. The step observer is a single pointer
 * apart from the lists, and setting it replaces the previous one.
 */
#include "engine/level/gs_level_hooks.h"

#include "engine/ds/ds_vector.h"

namespace {
struct HOOK {
    gsLEVEL_HOOK_FUNC function;
    void* context;
};

dsVECTOR<HOOK> gHooks[gsLEVEL_HOOK_COUNT];
gsLEVEL_STEP_OBSERVER gStepObserver = nullptr;

int FindHook(const dsVECTOR<HOOK>& hooks, gsLEVEL_HOOK_FUNC function, void* context)
{
    for (int i = 0; i < hooks.Count(); ++i)
        if (hooks[i].function == function && hooks[i].context == context)
            return i;
    return -1;
}
}   // namespace

bool gsAddLevelHook(gsLEVEL_HOOK point, gsLEVEL_HOOK_FUNC function, void* context)
{
    // The range test comes first because point indexes gHooks in the last condition.
    if (point >= gsLEVEL_HOOK_COUNT || !function || FindHook(gHooks[point], function, context) >= 0)
        return false;
    gHooks[point].Push(HOOK{function, context});
    return true;
}

void gsRemoveLevelHook(gsLEVEL_HOOK point, gsLEVEL_HOOK_FUNC function, void* context)
{
    if (point >= gsLEVEL_HOOK_COUNT)
        return;
    const int index = FindHook(gHooks[point], function, context);
    if (index >= 0)
        gHooks[point].Erase(index);
}

void gsClearLevelHooks()
{
    for (dsVECTOR<HOOK>& hooks : gHooks)
        hooks.Clear();
}

void gsRunLevelHooks(const gsLEVEL_HOOK_ARGS& args)
{
    if (args.point >= gsLEVEL_HOOK_COUNT)
        return;
    // A copy: a function may add or remove hooks of its own point.
    const dsVECTOR<HOOK> hooks = gHooks[args.point];
    // Changes made during the run count from the next one: a hook removed by an earlier function
    // is still called here, so its context must stay valid until the loop ends.
    for (const HOOK& hook : hooks)
        hook.function(hook.context, args);
}

void gsRunLevelHooks(gsLEVEL_HOOK point)
{
    // The other arguments keep their defaults; a point whose functions need the instance or the
    // unload details must use the overload above.
    gsLEVEL_HOOK_ARGS args;
    args.point = point;
    gsRunLevelHooks(args);
}

void gsSetLevelStepObserver(gsLEVEL_STEP_OBSERVER observer) { gStepObserver = observer; }

void gsReportLevelStep(bool unload, int step)
{
    if (gStepObserver)
        gStepObserver(unload, step);
}
