#include "engine/video/vid_draw_data.h"

#include "engine/ds/ds_vector.h"
#include "engine/video/vid_pass.h"

namespace {

struct vidDRAW_DATA_TABLES {
    dsVECTOR<void*> passData[vidPASS_COUNT];
    dsVECTOR<vidMTL_STATE> stateBlocks;
    uint32_t passDataBytes = 0;
    uint32_t stateBlockBytes = 0;
};

vidDRAW_DATA_TABLES& DrawDataTables()
{
    static vidDRAW_DATA_TABLES tables;
    return tables;
}

bool IsDrawDataPass(int32_t pass) { return pass >= 0 && pass < vidPASS_COUNT; }

} // namespace

int32_t FindOrAddPassData(const void* data, int32_t pass)
{
    vidPASS* owner = IsDrawDataPass(pass) ? vidGetPass(pass) : nullptr;
    if (!owner || !data)
        return -1;
    vidDRAW_DATA_TABLES& tables = DrawDataTables();
    dsVECTOR<void*>& pool = tables.passData[pass];
    for (int32_t i = 0; i < pool.Count(); ++i) {
        if (owner->CompareMaterialData(pool[i], data))
            return i;
    }
    if (pool.Count() >= vidDRAW_DATA_MAX_ITEMS)
        return -1;
    void* item = owner->NewMaterialData();
    if (!item)
        return -1;
    owner->CopyMaterialData(item, data);
    tables.passDataBytes += owner->GetMaterialDataSize();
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

bool vidStateBlocksEqual(const vidMTL_STATE& a, const vidMTL_STATE& b)
{
    return a.blendMode == b.blendMode && a.alphaMode == b.alphaMode && a.cullIndex == b.cullIndex &&
           a.colorWrite == b.colorWrite && a.red == b.red && a.green == b.green && a.blue == b.blue &&
           a.alpha == b.alpha && a.depthWrite == b.depthWrite && a.depthTest == b.depthTest &&
           a.depthFunc == b.depthFunc && a.depthBias == b.depthBias && a.slopeScale == b.slopeScale &&
           a.reserved[0] == b.reserved[0] && a.reserved[1] == b.reserved[1] && a.alphaTest == b.alphaTest &&
           a.alphaRef == b.alphaRef && a.srgb == b.srgb;
}

int32_t FindOrAddStateBlock(const vidMTL_STATE& block)
{
    vidDRAW_DATA_TABLES& tables = DrawDataTables();
    for (int32_t i = 0; i < tables.stateBlocks.Count(); ++i) {
        if (vidStateBlocksEqual(tables.stateBlocks[i], block))
            return i;
    }
    if (tables.stateBlocks.Count() >= vidDRAW_DATA_MAX_ITEMS)
        return -1;
    tables.stateBlockBytes += sizeof(vidMTL_STATE);
    return tables.stateBlocks.Push(block);
}

const vidMTL_STATE* GetStateBlock(int32_t index)
{
    const dsVECTOR<vidMTL_STATE>& blocks = DrawDataTables().stateBlocks;
    return index >= 0 && index < blocks.Count() ? &blocks[index] : nullptr;
}

int32_t GetStateBlockCount() { return DrawDataTables().stateBlocks.Count(); }

uint32_t GetStateBlockBytes() { return DrawDataTables().stateBlockBytes; }

void ClearDrawData()
{
    vidDRAW_DATA_TABLES& tables = DrawDataTables();
    for (int32_t pass = 0; pass < vidPASS_COUNT; ++pass) {
        dsVECTOR<void*>& pool = tables.passData[pass];
        // A pass that left its slot can no longer free its items.
        if (vidPASS* owner = vidGetPass(pass)) {
            for (void* item : pool)
                owner->FreeMaterialData(item);
        }
        pool = dsVECTOR<void*>();
    }
    tables.stateBlocks = dsVECTOR<vidMTL_STATE>();
    tables.passDataBytes = 0;
    tables.stateBlockBytes = 0;
}
