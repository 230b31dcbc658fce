#include "engine/env/grass/grs_level.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/env/grass/grs_block.h"
#include "engine/env/grass/grs_types.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/os/os_crash.h"

namespace {

dsIMMORTAL<grsBATCH_LIST> gBatches;

void StartLevel(void*, const gsLEVEL_HOOK_ARGS&) { grsPrepareLevelGrass(); }

void EndLevel(void*, const gsLEVEL_HOOK_ARGS&)
{
    grsReleaseBlock();
    gBatches.object.Clear();
    grsResetLevel();
}

}   // namespace

bool grsPrepareLevelGrass()
{
    grsBATCH_LIST& batches = gBatches.object;
    const bool read = grsPrepareBatches(batches, grsDEFAULT_VERSION);
    if (osDebugOutputOn()) {
        const dsSTRING line =
            read ? dsStrFormat("grass: read %d batches from the level's \"grs\" block\n", batches.Count())
                 : dsStrFormat("grass: generated %d instances in %d batches\n", grsCountInstances(batches),
                               batches.Count());
        osDebugPrint(line.CStr());
    }
    return read;
}

bool grsStartLevelGrass()
{
    // Once: a second start replaces the first's hooks.
    gsRemoveLevelHook(gsLEVEL_HOOK_ANIM_COLLISION, StartLevel, nullptr);
    gsRemoveLevelHook(gsLEVEL_HOOK_VISIBILITY_RELEASE, EndLevel, nullptr);
    return gsAddLevelHook(gsLEVEL_HOOK_ANIM_COLLISION, StartLevel, nullptr) &&
           gsAddLevelHook(gsLEVEL_HOOK_VISIBILITY_RELEASE, EndLevel, nullptr);
}

void grsStopLevelGrass()
{
    gsRemoveLevelHook(gsLEVEL_HOOK_ANIM_COLLISION, StartLevel, nullptr);
    gsRemoveLevelHook(gsLEVEL_HOOK_VISIBILITY_RELEASE, EndLevel, nullptr);
    EndLevel(nullptr, gsLEVEL_HOOK_ARGS());
}

const grsBATCH_LIST& grsGetLevelBatches() { return gBatches.object; }

int32_t grsCountInstances(const grsBATCH_LIST& batches)
{
    int32_t n = 0;
    for (const grsBATCH& batch : batches)
        n += batch.packed.Count() > 0 ? batch.packed.Count() : batch.count;
    return n;
}
