/*
 * Runs the physics work of a frame from three actors, created and started by physInitEngineSystem.
 * The first steps the world, the second runs the collision world's deferred jobs and syncs the
 * physics system, and the third runs the post-step work and then the deferred jobs again. Their
 * order in a frame rests on the priorities 5, 100 and 101 in their class descriptions, not on
 * calls between them.
 */
#include "engine/physactor/phys_eng_sys.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_world.h"
#include "engine/physactor/phys_body_set_host.h"
#include "engine/physactor/phys_frame.h"
#include "engine/physactor/phys_mp_ragdoll.h"
#include "engine/physkit/phys_system.h"

namespace {

// The job delay manager's pending work: the collision world's deferred
// jobs.
void RunDelayedWork()
{
    if (cdtWORLD* world = cdtGetWorld())
        world->RunDeferred();
}

// The weak reference lets StartInstance tell a living actor from one destroyed since, which it
// then makes anew.
struct ENGINE_ACTOR {
    const char* className;
    const char* instanceName;
    dsWEAK_REF<iaIACTOR> instance;
};

// physInitEngineSystem registers the classes by row index, so moving a row would pair a class name
// with the wrong actor type and priority.
ENGINE_ACTOR gActors[] = {
    {"phys_eng_sys", "physEng", {}},
    {"phys_eng_sys_mt_wait", "physEngMT", {}},
    {"phys_eng_sys_mt_sync", "physEngMT2", {}},
};

template <int32_t PRIORITY, class ACTOR>
void RegisterEngineClass(BRAND_KIND* brand, const char* name)
{
    // Each instantiation has its own static mask, so the three classes do not share one, and it
    // outlives the call that registers it.
    static dsCLASS_MASK mask;
    // A name that already has a description is left alone, so a repeated start-up does not
    // register it twice.
    if (!brand->FindDesc(name))
        iaRegisterActorClass<physENG_SYS_DESC<PRIORITY>, ACTOR>(brand, name, mask);
}

bool StartInstance(ENGINE_ACTOR& row)
{
    if (row.instance.Get())
        return true;
    iaIACTOR* actor = iaCreateActorByClass(row.className);
    if (!actor)
        return false;
    actor->SetName(dsSTRING(row.instanceName));
    // Until the start succeeds the actor belongs to this function, which deletes it on failure.
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        delete actor;
        return false;
    }
    row.instance.Set(actor);
    return true;
}

}   // namespace

physENG_SYS::physENG_SYS() { iaMANAGER::Get().AddListener(iaMSG_REMOVING, this); }

physENG_SYS::~physENG_SYS() { iaMANAGER::Get().RemoveListener(this, 0); }

void physENG_SYS::Update()
{
    physStepOnce(gsFRAME_STATE::GetFrameTime());
    iaIACTOR::Update();
}

void physENG_SYS_MT_WAIT::Update()
{
    RunDelayedWork();
    physSYSTEM* physics = physGetSystem();
    if (!physics)
        return;
    // The lock covers FrameSync alone; the deferred jobs above run before it is taken.
    physMEQ_LOCK lock;
    physics->FrameSync();
}

void physENG_SYS_MT_SYNC::Update()
{
    physPostStepFrame();
    RunDelayedWork();
}

bool physInitEngineSystem()
{
    // Both hooks go in before the registry is looked up, so they are installed even when there are
    // no actor classes.
    physInstallBodySetHost();
    physInstallRagdollMp();
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    RegisterEngineClass<5, physENG_SYS>(brand, gActors[0].className);
    RegisterEngineClass<100, physENG_SYS_MT_WAIT>(brand, gActors[1].className);
    RegisterEngineClass<101, physENG_SYS_MT_SYNC>(brand, gActors[2].className);
    for (ENGINE_ACTOR& row : gActors)
        if (!StartInstance(row))
            return false;
    return true;
}
