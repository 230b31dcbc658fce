// The grass patches' table behind a lock, so that a render job never reads
// a half-set patch.
#include "engine/env/services/grs_system.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/os/os_lock.h"

namespace {

struct GRS_PATCH {
    std::vector<float> rows;   // four floats a row
    int32_t type = 0;
};

osCRITICAL_SECTION gPatchLock;
std::unordered_map<const m3dOBJECT*, GRS_PATCH> gPatches;

}   // namespace

const float* grsSYSTEM::GetPatchConstants(const m3dOBJECT* instance, int32_t& count)
{
    count = 0;
    const float* rows = nullptr;
    gPatchLock.Enter();
    const auto found = gPatches.find(instance);
    if (found != gPatches.end() && !found->second.rows.empty()) {
        rows = found->second.rows.data();
        count = int32_t(found->second.rows.size() / 4);
    }
    gPatchLock.Leave();
    return rows;
}

int32_t grsSYSTEM::GetTypeValue(const m3dOBJECT* instance)
{
    gPatchLock.Enter();
    const auto found = gPatches.find(instance);
    const int32_t type = found != gPatches.end() ? found->second.type : 0;
    gPatchLock.Leave();
    return type;
}

bool grsSYSTEM::SetPatch(const m3dOBJECT* instance, const float* rows, int32_t count, int32_t type)
{
    if (!instance)
        return false;
    GRS_PATCH patch;
    if (rows && count > 0)
        patch.rows.assign(rows, rows + 4 * size_t(count));
    patch.type = type;
    gPatchLock.Enter();
    gPatches[instance] = std::move(patch);
    gPatchLock.Leave();
    return true;
}

void grsSYSTEM::ClearPatches()
{
    gPatchLock.Enter();
    gPatches.clear();
    gPatchLock.Leave();
}
