/*
 * Fetches the level's grass batches and passes on whether they were read or generated; the
 * instance count is taken only for the generated case's debug line.
 */
#include "engine/env/grass/grs_level.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/env/grass/grs_block.h"
#include "engine/os/os_crash.h"

bool grsPrepareLevelGrass(grsBATCH_LIST& batches, int32_t version)
{
    const bool read = grsPrepareBatches(batches, version);
    if (osDebugOutputOn()) {
        const dsSTRING line =
            read ? dsStrFormat("grass: read %d batches from the level's \"grs\" block\n", batches.Count())
                 : dsStrFormat("grass: generated %d instances in %d batches\n", grsCountInstances(batches),
                               batches.Count());
        osDebugPrint(line.CStr());
    }
    return read;
}

int32_t grsCountInstances(const grsBATCH_LIST& batches)
{
    int32_t n = 0;
    // The two numbers are never summed: 40 packed with count 12 adds 40, an empty packed stream
    // adds 12.
    for (const grsBATCH& batch : batches)
        n += batch.packed.Count() > 0 ? batch.packed.Count() : batch.count;
    return n;
}
