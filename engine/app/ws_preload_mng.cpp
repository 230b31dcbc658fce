#include "engine/app/ws_preload_mng.h"

#include <cstdio>
#include <vector>

#include "engine/app/ws_scene_animbin.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/fsm/fsm_trans_cache.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_preload_hooks.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/render/gsr_named_blob.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/world/ws_level_objects.h"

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
    kKindSceneSlo = 28,
};

// Loads the stream (a block's header and data) into the named-block table
// under `blockName`; false when it does not load.
bool StoreNamedBlock(const char* blockName, fioFILE& stream) { return gsrGetNamedBlobTable().Store(stream, blockName); }

// The level's static shadow cache, unless the same level is loading again
// (its cache is still there) or no shadow-map system exists.
bool ReadShadowCache(fioFILE& stream)
{
    gsSHADOW_MAP_SYSTEM* shadows = gsGetShadowMapSystem();
    if (apTestState2(APP_SAME_LEVEL) || !shadows)
        return true;
    if (objSCENE* scene = objGetScene())
        scene->RebuildObjectTable();
    shadows->ReadStaticCache(stream);
    return true;
}

// An "fsm_" entry of the "SceneAnimbin" block: the route tables of the
// state machine of that name, for the route cache; `context` counts the
// machines stored. The diagnostic output names what the cache took.
bool ReadRouteBlock(const char* name, fioFILE& stream, void* context)
{
    const dsSTRID machine(name);
    if (!fsmTransCache().ReadBlock(machine, stream))
        return false;
    ++*static_cast<int*>(context);
    if (osDebugOutputOn()) {
        const std::vector<fsmTRANS_ENTRY>* entries = fsmTransCache().Find(machine);
        size_t routes = 0;
        for (const fsmTRANS_ENTRY& entry : *entries)
            routes += entry.items.size();
        char line[160];
        std::snprintf(line, sizeof line, "route cache: %s: %d states, %d routes\n", name, int(entries->size()),
                      int(routes));
        osDebugPrint(line);
    }
    return true;
}

// The "SceneAnimbin" block; while the descriptions take their routes from
// the cache, the diagnostic output says how many machines' tables the level
// brought (where a headless run shows it, beside the cache's own lines).
bool ReadAnimbin(fioFILE& stream)
{
    int tables = 0;
    if (!wsReadSceneAnimbin(stream, &ReadRouteBlock, &tables))
        return false;
    if (apUsesRouteCache()) {
        char line[160];
        std::snprintf(line, sizeof line, "level %s: %d state-machine route tables from the package\n",
                      gsCurrentLevelName(), tables);
        osDebugPrint(line);
    }
    return true;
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
    case kKindSceneAnimbin: return ReadAnimbin(stream);
    case kKindSceneRain: return StoreNamedBlock("rain", stream);
    case kKindSceneCdt: {
        const gsPRELOAD_PHYSICS_HOOKS& physics = gsGetPreloadPhysicsHooks();
        if (physics.readCollisionData)
            physics.readCollisionData(stream);
        return true;
    }
    case kKindSceneSm: return ReadShadowCache(stream);
    case kKindSceneSlo:
        if (wsLEVEL_OBJECTS* restorer = wsGetLevelObjects())
            restorer->AcceptStream(stream);
        return true;
    default:   // 29-31: the visibility and animation owners are not built yet
        return true;
    }
}
