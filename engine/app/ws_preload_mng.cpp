#include "engine/app/ws_preload_mng.h"

#include "engine/app/ws_scene_animbin.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/level/gs_preload_hooks.h"
#include "engine/render/gsr_named_blob.h"

namespace {

// The game's block kinds, from 22 on.
constexpr int kFirstGameKind = 22;
const char* const kGameKindNames[] = {
    "SceneGrs",       // 22
    "SceneScr",       // 23
    "SceneAnimbin",   // 24
    "SceneRain",      // 25
    "SceneCDT",       // 26
    "SceneSM",        // 27
    "SceneSLO",       // 28
    "SceneVis",       // 29
    "AnimStream",     // 30
    "AnimBank",       // 31
};

constexpr int kGameKindCount = int(sizeof(kGameKindNames) / sizeof(kGameKindNames[0]));

enum {
    kKindSceneGrs = 22,
    kKindSceneScr = 23,
    kKindSceneAnimbin = 24,
    kKindSceneRain = 25,
    kKindSceneCdt = 26,
    kKindSceneSm = 27,
};

// Stores the stream's bytes from its position to its end in the named-block
// table under `blockName`; false when the stream does not give them all.
bool StoreNamedBlock(const char* blockName, fioFILE& stream)
{
    dsVECTOR<uint8_t> bytes;
    bytes.Resize(stream.GetBytesLeft());
    if (stream.Read(bytes.Data(), bytes.Count()) != bytes.Count())
        return false;
    return gsrGetNamedBlobTable().Add(blockName, bytes.Data(), bytes.Count()) != nullptr;
}

}   // namespace

const char* wsPRELOAD_MNG::GetKindName(int kind) const
{
    if (kind >= kFirstGameKind && kind < kFirstGameKind + kGameKindCount)
        return kGameKindNames[kind - kFirstGameKind];
    return gsPRELOAD_MNG::GetKindName(kind);
}

bool wsPRELOAD_MNG::ProcessBlock(const char* name, int kind, fioFILE& stream)
{
    if (kind < kFirstGameKind || kind >= kFirstGameKind + kGameKindCount)
        return gsPRELOAD_MNG::ProcessBlock(name, kind, stream);
    switch (kind) {
    case kKindSceneGrs: return StoreNamedBlock("grs", stream);
    case kKindSceneScr: return name && fioSYSTEM::Get().AddRecord(name, &stream, 0) >= 0;
    case kKindSceneAnimbin:
        // The state-machine animation store is not built yet: the reading
        // stops at the first of its entries.
        return wsReadSceneAnimbin(stream, nullptr, nullptr);
    case kKindSceneRain: return StoreNamedBlock("rain", stream);
    case kKindSceneCdt: {
        const gsPRELOAD_PHYSICS_HOOKS& physics = gsGetPreloadPhysicsHooks();
        if (physics.readCollisionData)
            physics.readCollisionData(stream);
        return true;
    }
    case kKindSceneSm:   // the shadow-map system's static cache reader is not wired yet
    default:             // 28-31: the level-data, visibility and animation owners are not built yet
        return true;
    }
}
