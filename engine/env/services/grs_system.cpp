// The grass patches' table. The patches lie in the order they were first
// set, found through a small open-addressed index keyed by the object:
// patches drawn in the order they were made are read one after another. No
// lock: the table changes only between frames, while no render job reads
// it, and the render jobs only read.
#include "engine/env/services/grs_system.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

struct GRS_PATCH {
    const m3dOBJECT* instance = nullptr;
    int32_t instanceCount = 0;
    std::vector<float> rows;   // four floats a row; a move keeps the buffer
};

constexpr size_t kGrsFirstSlots = 64;

std::vector<GRS_PATCH> gPatches;
// A power of two of slots, each 0 (free) or a position in gPatches plus
// one; at most half of them used, so that every probe meets a free slot.
std::vector<uint32_t> gSlots;
std::vector<m3dOBJECT*> gDrawList;
grsSYSTEM::CUT gGrsCut = nullptr;

size_t GrsFirstSlot(const m3dOBJECT* instance, size_t mask)
{
    const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(instance)) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & mask;
}

// The slot of the instance, or the free slot where it would go.
uint32_t& GrsSlot(std::vector<uint32_t>& slots, const m3dOBJECT* instance)
{
    const size_t mask = slots.size() - 1;
    size_t i = GrsFirstSlot(instance, mask);
    while (slots[i] && gPatches[slots[i] - 1].instance != instance)
        i = (i + 1) & mask;
    return slots[i];
}

// The patch of the instance; null for none.
const GRS_PATCH* GrsFind(const m3dOBJECT* instance)
{
    if (!instance || gSlots.empty())
        return nullptr;
    const uint32_t slot = GrsSlot(gSlots, instance);
    return slot ? &gPatches[slot - 1] : nullptr;
}

// Slots for one more patch.
void GrsReserveOne()
{
    if (2 * (gPatches.size() + 1) <= gSlots.size())
        return;
    std::vector<uint32_t> grown(gSlots.empty() ? kGrsFirstSlots : 2 * gSlots.size());
    for (size_t i = 0; i < gPatches.size(); ++i)
        GrsSlot(grown, gPatches[i].instance) = uint32_t(i + 1);
    gSlots.swap(grown);
}

}   // namespace

const float* grsSYSTEM::GetPatchConstants(const m3dOBJECT* instance, int32_t& count, int32_t* instanceCount)
{
    count = 0;
    const float* rows = nullptr;
    const GRS_PATCH* patch = GrsFind(instance);
    if (patch && !patch->rows.empty()) {
        rows = patch->rows.data();
        count = int32_t(patch->rows.size() / 4);
    }
    if (instanceCount)
        *instanceCount = patch ? patch->instanceCount : 0;
    return rows;
}

int32_t grsSYSTEM::GetInstanceCount(const m3dOBJECT* instance)
{
    const GRS_PATCH* patch = GrsFind(instance);
    return patch ? patch->instanceCount : 0;
}

bool grsSYSTEM::SetPatch(const m3dOBJECT* instance, const float* rows, int32_t count, int32_t instanceCount)
{
    if (!instance)
        return false;
    GrsReserveOne();
    uint32_t& slot = GrsSlot(gSlots, instance);
    if (!slot) {
        gPatches.push_back(GRS_PATCH{instance, 0, {}});
        slot = uint32_t(gPatches.size());
    }
    GRS_PATCH& patch = gPatches[slot - 1];
    patch.instanceCount = instanceCount;
    // Set again every frame: the rows keep their buffer.
    if (rows && count > 0)
        patch.rows.assign(rows, rows + 4 * size_t(count));
    else
        patch.rows.clear();
    return true;
}

void grsSYSTEM::RemovePatch(const m3dOBJECT* instance)
{
    if (!instance || gSlots.empty())
        return;
    const uint32_t slot = GrsSlot(gSlots, instance);
    if (!slot)
        return;
    // The last patch moves into the removed one's place, and the index is
    // rebuilt: removals come a few a frame, when batches leave the view.
    const size_t at = slot - 1;
    if (at + 1 != gPatches.size())
        gPatches[at] = std::move(gPatches.back());
    gPatches.pop_back();
    std::fill(gSlots.begin(), gSlots.end(), 0u);
    for (size_t i = 0; i < gPatches.size(); ++i)
        GrsSlot(gSlots, gPatches[i].instance) = uint32_t(i + 1);
}

void grsSYSTEM::ClearPatches()
{
    gPatches.clear();
    gSlots.clear();
    gDrawList.clear();
}

void grsSYSTEM::SetDrawList(m3dOBJECT* const* objects, int32_t count)
{
    gDrawList.assign(objects, objects + (objects && count > 0 ? count : 0));
}

m3dOBJECT* const* grsSYSTEM::GetDrawList(int32_t& count)
{
    count = int32_t(gDrawList.size());
    return gDrawList.data();
}

void grsSYSTEM::SetCut(CUT cut) { gGrsCut = cut; }

bool grsSYSTEM::Cut(float x, float y, float z, float radius, bool all)
{
    return gGrsCut && gGrsCut(x, y, z, radius, all);
}
