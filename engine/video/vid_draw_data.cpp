/*
 * Interns pass records and render-state blocks, so that equal ones share an index. Both lookups
 * scan their table and append on a miss; entries are not removed singly, so an index holds until
 * ClearDrawData empties everything. Pass records are raw pointers that their pass creates,
 * compares and destroys, while blocks are stored by value. The generation counter is atomic, but
 * the tables rely on the caller's lock.
 */
#include "engine/video/vid_draw_data.h"

#include <atomic>

#include "engine/ds/ds_vector.h"
#include "engine/video/vid_pass.h"

namespace {

struct vidDRAW_DATA_TABLES {
    dsVECTOR<void*> passData[vidPASS_COUNT];
    dsVECTOR<vidRENDER_STATE> stateBlocks;
    uint32_t passDataBytes = 0;
    uint32_t stateBlockBytes = 0;
    // The block FindOrAddStateBlock found or added last: the entries of an
    // object's parts mostly ask for the same state again.
    int32_t lastStateBlock = -1;
};

vidDRAW_DATA_TABLES& DrawDataTables()
{
    static vidDRAW_DATA_TABLES tables;
    return tables;
}

bool IsDrawDataPass(int32_t pass) { return pass >= 0 && pass < vidPASS_COUNT; }

}   // namespace

int32_t FindOrAddPassData(const void* data, int32_t pass)
{
    // The range test comes first because pass also indexes the passData array below.
    vidPASS* owner = IsDrawDataPass(pass) ? vidGetPass(pass) : nullptr;
    if (!owner || !data)
        return -1;
    vidDRAW_DATA_TABLES& tables = DrawDataTables();
    dsVECTOR<void*>& pool = tables.passData[pass];
    for (int32_t i = 0; i < pool.Count(); ++i) {
        // Non-zero means equal here, the reverse of memcmp.
        if (owner->CompareParams(pool[i], data) != 0)
            return i;
    }
    // Tested after the search, so a full pool still answers for records it holds. The last index
    // handed out is 65534.
    if (pool.Count() >= vidDRAW_DATA_MAX_ITEMS)
        return -1;
    void* item = owner->CreateParams();
    if (!item)
        return -1;
    owner->CopyParams(item, data);
    tables.passDataBytes += owner->GetParamsSize();
    return pool.Push(item);
}

void* GetPassData(int32_t pass, int32_t index)
{
    if (!IsDrawDataPass(pass))
        return nullptr;
    dsVECTOR<void*>& pool = DrawDataTables().passData[pass];
    return index >= 0 && index < pool.Count() ? pool[index] : nullptr;
}

int32_t GetPassDataCount(int32_t pass) { return IsDrawDataPass(pass) ? DrawDataTables().passData[pass].Count() : 0; }

uint32_t GetPassDataBytes() { return DrawDataTables().passDataBytes; }

int32_t FindOrAddStateBlock(const vidRENDER_STATE& block)
{
    vidDRAW_DATA_TABLES& tables = DrawDataTables();
    const int32_t last = tables.lastStateBlock;
    // Answers a repeated request with one comparison. A block is appended only when no stored one
    // equals it, so the full scan would find the same index.
    if (last >= 0 && last < tables.stateBlocks.Count() && tables.stateBlocks[last] == block)
        return last;
    for (int32_t i = 0; i < tables.stateBlocks.Count(); ++i) {
        if (tables.stateBlocks[i] == block)
            return tables.lastStateBlock = i;
    }
    if (tables.stateBlocks.Count() >= vidDRAW_DATA_MAX_ITEMS)
        return -1;
    tables.stateBlockBytes += sizeof(vidRENDER_STATE);
    return tables.lastStateBlock = tables.stateBlocks.Push(block);
}

const vidRENDER_STATE* GetStateBlock(int32_t index)
{
    const dsVECTOR<vidRENDER_STATE>& blocks = DrawDataTables().stateBlocks;
    return index >= 0 && index < blocks.Count() ? &blocks[index] : nullptr;
}

int32_t GetStateBlockCount() { return DrawDataTables().stateBlocks.Count(); }

uint32_t GetStateBlockBytes() { return DrawDataTables().stateBlockBytes; }

namespace {
// Starts at 1 and goes up by one, so 0 is not answered until the 32-bit counter wraps.
std::atomic<uint32_t> gRecordGeneration{1};
}

uint32_t vidGetRecordGeneration() { return gRecordGeneration.load(std::memory_order_acquire); }

void vidNewRecordGeneration() { gRecordGeneration.fetch_add(1, std::memory_order_acq_rel); }

void ClearDrawData()
{
    // The number changes before any record is destroyed, so entries kept under the old one already
    // count as stale.
    vidNewRecordGeneration();
    vidDRAW_DATA_TABLES& tables = DrawDataTables();
    for (int32_t pass = 0; pass < vidPASS_COUNT; ++pass) {
        dsVECTOR<void*>& pool = tables.passData[pass];
        // A pass that left its slot can no longer free its items.
        if (vidPASS* owner = vidGetPass(pass)) {
            for (void* item : pool)
                owner->DestroyParams(item);
        }
        // Drops the pointers just destroyed; otherwise the next FindOrAddPassData would compare
        // against freed records.
        pool = dsVECTOR<void*>();
    }
    tables.stateBlocks = dsVECTOR<vidRENDER_STATE>();
    tables.lastStateBlock = -1;
    tables.passDataBytes = 0;
    tables.stateBlockBytes = 0;
}
