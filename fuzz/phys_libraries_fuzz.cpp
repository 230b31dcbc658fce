// Fuzz target for the physics libraries' readers; the first byte picks one,
// the rest is the file:
//   even: the destruction asset library reads the bytes as an asset under a
//         name; a second load of that name answers the asset it holds, and
//         a refused name stays unheld;
//   odd:  the ragdoll description registry loads a ragdoll file of the
//         bytes (a file in the working directory while it is read), read as a physics asset
//         whose first ragdoll's bones, with their parents as the asset
//         reader lets them through, are the template: every bone gets its
//         speed limits, the chain starts are bones, and a second request
//         shares the description.
// Nothing may touch memory outside the buffer, leak or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/phys/phys_ragdoll_registry.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_destr_library.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// The file the registry reads: in the working directory (no configured
// folder).
constexpr char kRagdollFile[] = "phys_libraries_fuzz_ragdoll.hkx";

// A registry whose templates are the first ragdoll of an asset: the bones'
// parents as read.
class ASSET_REGISTRY final : public physRAGDOLL_REGISTRY {
public:
    const physRAGDOLL_TEMPLATE* LoadRagdollTemplate(const char*, const void* data, int32_t size) override
    {
        physASSET asset;
        if (size <= 0 || !physReadAsset(static_cast<const uint8_t*>(data), size_t(size), asset, nullptr) ||
            asset.ragdolls.empty())
            return nullptr;
        m_parents.clear();
        for (const physASSET_BONE& bone : asset.ragdolls[0].bones)
            m_parents.push_back(bone.parent);
        return reinterpret_cast<const physRAGDOLL_TEMPLATE*>(&m_parents);
    }
    int32_t GetBoneCount(const physRAGDOLL_TEMPLATE*) const override { return int32_t(m_parents.size()); }
    int32_t GetParentBone(const physRAGDOLL_TEMPLATE*, int32_t bone) const override
    {
        return bone >= 0 && bone < int32_t(m_parents.size()) ? m_parents[size_t(bone)] : -1;
    }

private:
    std::vector<int32_t> m_parents;
};

void Destruction(const uint8_t* data, size_t size)
{
    physDESTR_LIBRARY library;
    physDESTR_ASSET* asset = library.LoadFromMemory("fuzz.hkx", int32_t(size), data);
    tvxfuzz::Check(library.LoadFromMemory("fuzz.hkx", int32_t(size), data) == asset);
    tvxfuzz::Check(library.GetAssetCount() == (asset ? 1 : 0));
    tvxfuzz::Check(library.LoadFromMemory("none.hkx", 0, nullptr) == nullptr);
}

void Ragdolls(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(kRagdollFile, "wb");
    if (!file)
        return;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return;
    ASSET_REGISTRY registry;
    const physRAGDOLL_DESC* desc = registry.GetRagdollDesc(kRagdollFile);
    std::remove(kRagdollFile);
    if (desc) {
        const size_t bones = size_t(registry.GetBoneCount(desc->kit));
        tvxfuzz::Check(desc->maxLinearSpeed.size() == bones && desc->maxAngularSpeed.size() == bones);
        for (size_t i = 0; i < bones; ++i)
            tvxfuzz::Check(desc->maxLinearSpeed[i] > 0.0f && desc->maxLinearSpeed[i] <= 50.0f);
        for (int32_t start : desc->chainStarts)
            tvxfuzz::Check(start >= 0 && size_t(start) < bones);
        tvxfuzz::Check(registry.GetRagdollDesc(kRagdollFile) == desc);
    }
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        Destruction(data + 1, size - 1);
    else
        Ragdolls(data + 1, size - 1);
    return 0;
}
