#include "engine/mpactor/mp_farm_world.h"

#include <deque>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"

namespace {

struct FARM_WORLD {
    mpENTITY_MAP* network = nullptr;
    // Node-stable: the manager keeps pointers to them.
    std::deque<mpSYNC_RECORD> records;
};

FARM_WORLD& FarmWorld()
{
    static FARM_WORLD world;
    return world;
}

// The entity's network identity when it is network-managed and has no
// record yet; null otherwise.
propSYNCABLE_ENTITY* FarmWorldManaged(entENTITY* entity)
{
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(entity);
    if (!identity || !identity->IsMPManaged() || identity->GetSyncRecord().GetNetId() != mpENTITY_ID_NONE)
        return nullptr;
    return identity;
}

void FarmWorldOnStart(void*, const gsLEVEL_HOOK_ARGS&) { mpFarmWorldStart(objGetScene()); }
void FarmWorldOnEnd(void*, const gsLEVEL_HOOK_ARGS&) { mpFarmWorldEnd(); }

}   // namespace

int32_t mpFarmWorldStart(objSCENE* scene)
{
    if (!scene)
        return -1;
    mpFarmWorldEnd();
    FARM_WORLD& world = FarmWorld();
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    world.network = &network;
    // Creation order: the scene's list holds its instances newest first, so
    // it is walked backwards. Slots are no such order once a level was
    // played: a freed slot is the next one taken, so a restart would take
    // the slots the previous run freed in the order it freed them.
    std::vector<const objINSTANCE*> created;
    created.reserve(size_t(scene->GetInstanceCount()));
    for (const objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance))
        created.push_back(instance);
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        const objINSTANCE* instance = *it;
        entENTITY* entity = instance->GetEntity();
        if (!entity)
            continue;
        // A network-managed entity's own record is its farm record, so its
        // updates and messages go under the level's id on every machine.
        if (propSYNCABLE_ENTITY* managed = FarmWorldManaged(entity)) {
            propSYNCABLE_ENTITY::SYNC_RECORD& own = managed->GetSyncRecord();
            own.entity = entity;
            own.Register(instance->GetName().CStr());
            continue;
        }
        world.records.emplace_back();
        if (network.RegisterNewEntity(instance->GetName().CStr(), &world.records.back(), true) == mpENTITY_ID_NONE)
            world.records.pop_back();
    }
    const int32_t count = network.StartWorld();
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: world ids: %d shared entities, checksum 0x%08X\n", count,
                                 unsigned(network.GetStaticChecksum()))
                         .CStr());
    return count;
}

void mpFarmWorldEnd()
{
    FARM_WORLD& world = FarmWorld();
    if (!world.network)
        return;
    for (mpSYNC_RECORD& record : world.records)
        if (record.netId != mpENTITY_ID_NONE && world.network->FindByUid(record.netId) == &record)
            world.network->Release(record.netId);
    world.records.clear();
    world.network->EndWorld();
    world.network = nullptr;
}

bool mpFarmWorldInstall()
{
    gsAddLevelHook(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE, &FarmWorldOnStart, nullptr);
    gsAddLevelHook(gsLEVEL_HOOK_VISIBILITY_RELEASE, &FarmWorldOnEnd, nullptr);
    return true;
}
