/*
 * Keeps the one table of grass types that callers of grsGetTypeTable share, and resets it as a
 * whole.
 */
#include "game/env/grs_types.h"

#include "engine/ds/ds_data.h"
#include "engine/os/os_stand_in.h"
#include "game/env/grs_data.h"

namespace {

dsIMMORTAL<grsTYPE_TABLE> gTypes;

}   // namespace

grsTYPE_TABLE& grsGetTypeTable() { return gTypes.object; }

void grsClearTypeTable()
{
    // Types and count go together: a count left above 0 would promise slots that no type holds.
    gTypes.object.types.Clear();
    gTypes.object.usedCount = 0;
}

TVX_STAND_IN("grsTYPE::LoadModel", "loads the grass type's model and appends its mesh items to the grass model items");
int32_t grsTYPE::LoadModel() { return 0; }

TVX_STAND_IN("grsGenerate", "places grass instances from the level's grass domains and groups them into blocks");
int32_t grsGenerate(grsBLOCK_LIST& blocks)
{
    blocks.Truncate(0);
    return 0;
}
