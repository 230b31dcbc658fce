// The grass patches' table. The patches lie in the order they were first
// set, found through a small open-addressed index keyed by the instance:
// patches drawn in the order they were made are read one after another. No
// lock: the table changes only between frames, while no render job reads
// it, and the render jobs only read.
#include "engine/env/services/grs_system.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

struct GRS_PATCH {
    const m3dOBJECT* instance = nullptr;
    int32_t type = 0;
    std::vector<float> rows;   // four floats a row; a move keeps the buffer
};

constexpr size_t kGrsFirstSlots = 64;

std::vector<GRS_PATCH> gPatches;
// A power of two of slots, each 0 (free) or a position in gPatches plus
// one; at most half of them used, so that every probe meets a free slot.
std::vector<uint32_t> gSlots;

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

const float* grsSYSTEM::GetPatchConstants(const m3dOBJECT* instance, int32_t& count)
{
    count = 0;
    const float* rows = nullptr;
    if (const GRS_PATCH* patch = GrsFind(instance); patch && !patch->rows.empty()) {
        rows = patch->rows.data();
        count = int32_t(patch->rows.size() / 4);
    }
    return rows;
}

int32_t grsSYSTEM::GetTypeValue(const m3dOBJECT* instance)
{
    const GRS_PATCH* patch = GrsFind(instance);
    const int32_t type = patch ? patch->type : 0;
    return type;
}

bool grsSYSTEM::SetPatch(const m3dOBJECT* instance, const float* rows, int32_t count, int32_t type)
{
    if (!instance)
        return false;
    std::vector<float> copy;
    if (rows && count > 0)
        copy.assign(rows, rows + 4 * size_t(count));
    GrsReserveOne();
    uint32_t& slot = GrsSlot(gSlots, instance);
    if (!slot) {
        gPatches.push_back(GRS_PATCH{instance, 0, {}});
        slot = uint32_t(gPatches.size());
    }
    GRS_PATCH& patch = gPatches[slot - 1];
    patch.type = type;
    patch.rows = std::move(copy);
    return true;
}

void grsSYSTEM::ClearPatches()
{
    gPatches.clear();
    gSlots.clear();
}
