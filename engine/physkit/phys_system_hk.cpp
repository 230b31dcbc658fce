/*
 * Runs the engine's physics on Bullet: it starts and stops the kit, makes and takes down the
 * level's world, steps it by the frame time and writes snapshots of it. Level loading drives it
 * through LevelHook, where InitKit must come before CreateWorld, which ends in
 * CreateWorldFromBounds. DestroyWorld and ShutdownKit lead into each other, so either one takes
 * down both world and kit. Two members serve as state marks: m_staticCollision is set while the
 * kit is started, m_world while a world exists. Step advances the world in substeps, and
 * PostStepSync brings ragdolls and body mirrors up to date.
 */
#include "engine/physkit/phys_system_hk.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/col/cdt_level_data.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_preload_hooks.h"
#include "engine/level/gs_sync_pos_table.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/cdt_stat.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_asset_text.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_breakable_graphics.h"
#include "engine/physkit/phys_breakage.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_kit_memory.h"
#include "engine/physkit/phys_obox_cast.h"
#include "engine/physkit/phys_pair_rules.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/physkit/phys_world_parts.h"

namespace {

// The broad phase reaches at least this far from the origin on every axis.
constexpr float kBroadPhaseHalf = 500.0f;

// This thread's kit memory (AttachThread).
thread_local physTHREAD_MEMORY* gThreadMemory = nullptr;

// The level points the system acts at.
constexpr gsLEVEL_HOOK kLevelPoints[] = {
    gsLEVEL_HOOK_PHYSICS_ENTER,         gsLEVEL_HOOK_PHYSICS_LEAVE,  gsLEVEL_HOOK_PHYSICS_WORLD_CREATE,
    gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE, gsLEVEL_HOOK_PHYSICS_BOUNDS, gsLEVEL_HOOK_PHYSICS_LEVEL_RELEASE,
};

// Level bounds fit for the kit: non-finite ones become +-500, an inverted
// axis is swapped; either is logged.
void SanitiseBounds(const float* bounds, m3dV& minimum, m3dV& maximum)
{
    // Both results hold the +-500 box from the start, so either early return leaves a whole box:
    // for null bounds, which are not logged, and for one bad value among the six, which throws out
    // the other five as well.
    minimum = m3dV{-kBroadPhaseHalf, -kBroadPhaseHalf, -kBroadPhaseHalf};
    maximum = m3dV{kBroadPhaseHalf, kBroadPhaseHalf, kBroadPhaseHalf};
    if (!bounds)
        return;
    // This test has to come before the swap below: a NaN compares false with everything, so the
    // swap test would let it pass into the broad phase.
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(bounds[i])) {
            osLogOutput("physics: level bounds are not finite; the world takes +-500\n");
            return;
        }
    }
    minimum = m3dV{bounds[0], bounds[1], bounds[2]};
    maximum = m3dV{bounds[3], bounds[4], bounds[5]};
    float* low[3] = {&minimum.x, &minimum.y, &minimum.z};
    float* high[3] = {&maximum.x, &maximum.y, &maximum.z};
    // Each axis is judged alone: y from 40 to -10 becomes -10 to 40 while x and z stay as given.
    for (int axis = 0; axis < 3; ++axis) {
        if (*low[axis] > *high[axis]) {
            osLogOutput("physics: level bounds of axis %d are inverted; minimum and maximum swapped\n", axis);
            std::swap(*low[axis], *high[axis]);
        }
    }
}

// One line on the diagnostic output: the groups' member counts and where their
// trees came from.
void LogStaticGroups(const physSTATIC_COLLISION& collision)
{
    // A group that does not exist keeps its 0. The message prints three counts, so GROUP_COUNT
    // must not fall below 3.
    int32_t members[physSTATIC_COLLISION::GROUP_COUNT] = {};
    for (int32_t g = 0; g < physSTATIC_COLLISION::GROUP_COUNT; ++g)
        if (const physSTATIC_GROUP* group = collision.GetGroup(g))
            members[g] = int32_t(group->members.size());
    const char* path = collision.GetCachePath().c_str();
    const char* how = collision.UsedCache()    ? "read from the cache"
                      : collision.WroteCache() ? "built, written to the cache"
                                               : "built, no cache";
    char line[osMAX_PATH + 128];
    // Without a cache path the word "file" ends the sentence, as in "their trees built, no cache
    // file". A line too long for the buffer is cut by snprintf.
    snprintf(line, sizeof line, "physics: static groups of %d, %d and %d objects, their trees %s %s\n", members[0],
             members[1], members[2], how, *path ? path : "file");
    osDebugPrint(line);
}

// The island activation listener: Bullet tells no one when a body wakes or
// falls asleep, so after each substep every body of a physics object is
// compared with its island mark (body flag 0x400000), and a change goes
// through physMarkBodyAwake, which tells the owner's body set. Ragdoll bones
// keep no mark and are passed by.
void NoteIslandChanges(btDiscreteDynamicsWorld& world)
{
    btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        // The user pointer is read as a physBODY_LINK without a check, so whatever is put into
        // this Bullet world must carry either such a link or null. Only a link of kind 0 has its
        // back pointer taken as a physBODY.
        const auto* link = static_cast<const physBODY_LINK*>(objects[i]->getUserPointer());
        if (link && link->kind == 0 && link->back)
            physMarkBodyAwake(*static_cast<physBODY*>(link->back), objects[i]->isActive());
    }
}

// A "Ragdolls" block of a preload list names a ragdoll the physics data
// manager keeps.
void RegisterPreloadedRagdoll(const char* name)
{
    // The preload hooks are plain functions without a context, so the system is looked up at each
    // call; with none the name is dropped.
    if (physSYSTEM* system = physGetSystem())
        system->AddPreloadedName(dsSTRING(name ? name : ""));
}

// An "Hkx" block of a preload list is a physics asset for the library.
void LoadPreloadedAsset(const char* name, fioFILE& stream)
{
    if (physSYSTEM* system = physGetSystem())
        system->LoadAssetBlock(name, stream);
}

}   // namespace

physSYSTEM_HK::physSYSTEM_HK()
{
    // The destructor walks the same table, so every point added here is removed again. A new case
    // in LevelHook is reached only if its point is in kLevelPoints too.
    for (gsLEVEL_HOOK point : kLevelPoints)
        gsAddLevelHook(point, LevelHook, this);
    // The level collision data of the preload lists has no reader yet and
    // stays unset: accepted unread.
    gsPRELOAD_PHYSICS_HOOKS hooks = gsGetPreloadPhysicsHooks();
    // Only these two entries of the current hooks are replaced; the others go back as they were
    // read.
    hooks.registerRagdoll = &RegisterPreloadedRagdoll;
    hooks.loadAsset = &LoadPreloadedAsset;
    gsSetPreloadPhysicsHooks(hooks);
}

physSYSTEM_HK::~physSYSTEM_HK()
{
    for (gsLEVEL_HOOK point : kLevelPoints)
        gsRemoveLevelHook(point, LevelHook, this);
    gsPRELOAD_PHYSICS_HOOKS hooks = gsGetPreloadPhysicsHooks();
    // An entry is cleared only while it still holds this system's function, so a hook somebody
    // else has set since stays in place.
    if (hooks.registerRagdoll == &RegisterPreloadedRagdoll)
        hooks.registerRagdoll = nullptr;
    if (hooks.loadAsset == &LoadPreloadedAsset)
        hooks.loadAsset = nullptr;
    gsSetPreloadPhysicsHooks(hooks);
    // Virtual calls from a destructor reach this class's versions, not those of the game's
    // subclass, which is gone by now. DestroyWorld shuts the kit down as well, hence the else.
    if (m_world)
        DestroyWorld();
    else if (IsKitStarted())
        ShutdownKit();
    m_destrLibrary.reset();
    // Frees the kit memory of the thread that runs the destructor, if it has any; the index is not
    // used.
    DetachThread(-1);
}

int physSYSTEM_HK::SweepSphereBox(const m3dV& start, float radius, const m3dV& direction, float length,
                                  const m3dOBOX& box, m3dV& hitPoint)
{
    return physSphereCastOBox(start, radius, direction, length, box, hitPoint) ? 1 : 0;
}

float physSYSTEM_HK::GetGravityY() { return m_world ? m_world->GetGravityY() : 0.0f; }

// Gives the calling thread its own kit memory out of the shared pool. It must run on the thread
// concerned, since the pointer is thread-local, and after InitKit, since without a pool it does
// nothing. A second call on the same thread changes nothing.
void physSYSTEM_HK::AttachThread(int threadIndex)
{
    (void)threadIndex;
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (gThreadMemory || !m_pool)
        return;
    gThreadMemory = new physTHREAD_MEMORY(m_pool);
    gThreadMemory->SetStackArea(physJOB_STACK_SIZE);
}

void physSYSTEM_HK::DetachThread(int threadIndex)
{
    (void)threadIndex;
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (!gThreadMemory)
        return;
    physTHREAD_MEMORY* memory = gThreadMemory;
    // Cleared before the memory is freed, so that GetThreadMemory no longer hands it out on this
    // thread and a later AttachThread can make a new one.
    gThreadMemory = nullptr;
    memory->FreeStackArea();
    delete memory;
}

physTHREAD_MEMORY* physSYSTEM_HK::GetThreadMemory() { return gThreadMemory; }

void physSYSTEM_HK::CreateWorld(const float* bounds) { CreateWorldFromBounds(bounds); }

void physSYSTEM_HK::InitKit()
{
    // Tested apart from the kit mark below, so the library is made even when the rest of the kit
    // is already there.
    if (!m_destrLibrary)
        m_destrLibrary = std::make_unique<physDESTR_LIBRARY>();
    if (m_staticCollision)
        return;
    m_staticCollision = std::make_unique<physSTATIC_COLLISION>();
    GetQueryWorld().SetStaticCollision(m_staticCollision.get());
    m_shapeBuilder = std::make_unique<physSHAPE_BUILDER>();
    physUseEngineHeap();
    m_pool = std::make_shared<physPOOL_MEMORY>();
    m_mainMemory = std::make_unique<physTHREAD_MEMORY>(m_pool);
    m_mainMemory->SetStackArea(physMAIN_STACK_SIZE);
    ReportProgress();
    ReportProgress();
    // The three batch objects hold a plain pointer to the static collision, which is why
    // ShutdownKit releases them before it.
    if (!m_batchRay)
        m_batchRay = std::make_unique<physBATCH_RAY>(m_staticCollision.get());
    ReportProgress();
    if (!m_batchCast)
        m_batchCast = std::make_unique<physBATCH_CAST>(m_staticCollision.get());
    ReportProgress();
    if (!m_batchBox)
        m_batchBox = std::make_unique<physBATCH_BOX>(m_staticCollision.get());
    ReportProgress();
}

// The kit world with its pair filter, world border, world listener and
// constraint listener; the post-collide and post-simulation listeners do
// nothing in any callback, so none is added.
void physSYSTEM_HK::CreateWorldFromBounds(const float* bounds)
{
    if (!m_staticCollision) {
        osLogOutput("physics: a world needs the kit started first\n");
        return;
    }
    if (m_world) {
        osLogOutput("physics: the world exists already\n");
        return;
    }
    // Held to the end of the method, so that MayTouchDirectly answers true while the world is
    // filled. If the level load already holds the busy flag, the lock takes nothing and gives
    // nothing back.
    physMEQ_LOCK lock;
    m_stepping = 0;
    m_postStepPending = 0;
    ClearOperations();
    m_stepCounter = 0;
    m_inStep = 0;
    gsGetSyncPosTable().Clear();
    BeforeCreateWorld();

    m_ragdolls = std::make_unique<physRAGDOLL_LIBRARY>();
    m3dV levelMin;
    m3dV levelMax;
    SanitiseBounds(bounds, levelMin, levelMax);
    // The level box can only widen the broad phase: a level from -800 to 200 on x gives -800 to
    // 500.
    const m3dV broadMin{std::min(levelMin.x, -kBroadPhaseHalf), std::min(levelMin.y, -kBroadPhaseHalf),
                        std::min(levelMin.z, -kBroadPhaseHalf)};
    const m3dV broadMax{std::max(levelMax.x, kBroadPhaseHalf), std::max(levelMax.y, kBroadPhaseHalf),
                        std::max(levelMax.z, kBroadPhaseHalf)};
    m_world = std::make_unique<physKIT_WORLD>(broadMin, broadMax);
    m_listener = std::make_unique<physWORLD_LISTENER>(GetCollisionEvents());
    m_world->SetWorldListener(m_listener.get());
    m_world->GetConstraints().SetListener(physEngineConstraintListener());
    // The game's layer matrix on the world's filter, and the level the
    // collision statistics count for.
    SetupCollisionLayers();
    BindLevelName();

    ReportProgress();
    // The level's static collision objects become the static groups, their
    // trees cached beside the level file.
    if (const lvlSTATIC_WORLD* level = lvlGetStaticWorld()) {
        // Synchronised positions are written in the broad phase's box.
        const m3dBOX box{broadMin, broadMax};
        // Without static level collision no box is set, and GetLevelSyncBox answers false.
        SetLevelSyncBox(&box);
        m_levelData = std::make_unique<cdtLEVEL_DATA>(*level);
        m_staticCollision->SetCachePath(physStaticCachePath(level->GetFilePath()));
        m_staticCollision->Build(m_levelData.get(), *m_shapeBuilder);
        LogStaticGroups(*m_staticCollision);
        // The level's collision statistics count the build; written when
        // the world goes.
        cdtSTAT& stat = cdtGetStat();
        stat.Load();
        stat.CountBuild(m_levelData->GetObjectCount(), m_staticCollision->UsedCache());
        AddLevelBodies();
    }
    // The templates build their physics shapes; the world is ready for them.
    OnWorldCreated();
    m_shapeBuilder->flags |= physSHAPE_BUILDER_WORLD;
    ReportProgress();
    ReportProgress();
    ReportProgress();
    ReportProgress();
    m_worldReady = 1;
    // Names registered before this point are copied into the library and loaded. Later ones miss
    // this world, and since DestroyWorld empties the names, each world needs them registered
    // afresh.
    for (const dsSTRING& name : GetPreloadedNames())
        m_ragdolls->loaded.emplace_back(name.CStr());
    m_ragdolls->LoadFiles();
    AfterCreateWorld();
    CreateDestructionWorld();
}

void physSYSTEM_HK::EnableLayerCollisions(uint32_t layersA, uint32_t layersB)
{
    // Without a world the call is lost, not kept for later. The place to set up layers is
    // SetupCollisionLayers, which runs once the world and its filter exist.
    if (m_world)
        m_world->GetPairFilter().GetLayers().Enable(layersA, layersB);
}

void physSYSTEM_HK::DisableLayerCollisions(uint32_t layersA, uint32_t layersB)
{
    if (m_world)
        m_world->GetPairFilter().GetLayers().Disable(layersA, layersB);
}

// Takes down the world and then the kit, so InitKit must run again before the next world. Once the
// kit is down a further call returns at once, without the base part.
void physSYSTEM_HK::DestroyWorld()
{
    if (!m_staticCollision)
        return;
    // Pending events name the links of bodies that are about to go, so they are dropped first,
    // undelivered.
    DiscardCollisionEvents();
    m_stepping = 0;
    m_postStepPending = 0;
    ClearOperations();
    gsGetSyncPosTable().Clear();
    // The level's bodies go while the world they were added to still exists.
    m_levelBodies.clear();
    SetLevelSyncBox(nullptr);
    if (m_world) {
        DestroyDestructionWorld();
        m_world.reset();
    }
    // The world was given this listener as a plain pointer, so the listener has to outlive it.
    m_listener.reset();
    m_staticCollision->Clear();
    // The level data also tells whether statistics were loaded for this level, so the save comes
    // before its reset; a world made without a static level saves nothing.
    if (m_levelData)
        cdtGetStat().Save();
    m_levelData.reset();
    // The descriptions' templates are the library's.
    ForgetRagdollDescs();
    m_ragdolls.reset();
    // m_world is null by now, so this call releases the kit instead of coming back here.
    ShutdownKit();
    physSYSTEM::DestroyWorld();
}

void physSYSTEM_HK::ShutdownKit()
{
    // With a world the path is ShutdownKit, DestroyWorld, ShutdownKit: the inner call finds no
    // world and does the release below, and the outer one has nothing left to do.
    if (m_world) {
        // The world goes first: DestroyWorld ends here again.
        DestroyWorld();
        return;
    }
    m_destrLibrary.reset();
    m_batchBox.reset();
    m_batchCast.reset();
    m_batchRay.reset();
    if (m_shapeBuilder) {
        // The releasing mark stands only while OnWorldDestroyed lets the templates' shapes go.
        // That has to happen while the shape builder still exists.
        m_shapeBuilder->flags |= physSHAPE_BUILDER_RELEASING;
        OnWorldDestroyed();
        m_shapeBuilder->flags &= ~unsigned(physSHAPE_BUILDER_RELEASING | physSHAPE_BUILDER_WORLD);
        m_shapeBuilder->ReleasePageBuffers();
    }
    m_worldReady = 0;
    // The reverse of InitKit: stack area, then the thread memory made from the pool, then the
    // pool.
    if (m_mainMemory)
        m_mainMemory->FreeStackArea();
    m_mainMemory.reset();
    m_pool.reset();
    // The query world is detached first, so that it does not keep a pointer to the deleted static
    // collision.
    GetQueryWorld().SetStaticCollision(nullptr);
    m_staticCollision.reset();
    m_shapeBuilder.reset();
}

void physSYSTEM_HK::Step(float frameTime)
{
    // The start-of-step pass runs even without a world; the end-of-step pass does not.
    RunStartOfStepPass();
    m_lastSubsteps = 0;
    if (!m_world)
        return;
    ++m_stepCounter;
    m_inStep = 1;
    m_stepping = 1;
    m_postStepPending = 0;
    // A frame advances the world by at most two nominal substeps; the rest
    // of a longer frame is dropped.
    float clamped = std::isfinite(frameTime) ? std::max(frameTime, 0.0f) : 0.0f;
    // A frame time that is negative, infinite or not a number has become 0 above, so the marker
    // never lies before the current time.
    clamped = std::min(clamped, 2.0f * physNOMINAL_SUBSTEP);
    const double t0 = m_world->GetCurrentTime();
    m_world->SetFrameMarker(t0 + double(clamped));
    m_world->AdvanceTime();
    const double t1 = m_world->GetCurrentTime();
    // The subtraction is done in double and only the small difference is narrowed; two large world
    // times narrowed first would lose the fraction.
    float remainder = clamped - float(t1 - t0);
    while (!m_world->IsAtMarker()) {
        // The first substep has the nominal length however short the frame; a later one takes the
        // whole remainder if that is longer. With 1.5 nominal lengths left, the first leaves 0.5,
        // and a second, should the marker not be reached, is nominal again and leaves -0.5. The
        // marker, not the remainder, ends the loop.
        float length = physNOMINAL_SUBSTEP;
        if (m_lastSubsteps > 0 && remainder > physNOMINAL_SUBSTEP)
            length = remainder;
        remainder -= length;
        // Hold groups and substep operations act before the kit step, so their changes count in
        // this substep; wake changes and contact breaks are read from its result.
        TickHoldGroups(length);
        RunSubstepPass(length);
        m_world->StepDeltaTime(length);
        NoteIslandChanges(*m_world->GetBulletWorld());
        physBreakOnContacts(*this);
        ++m_lastSubsteps;
    }
    physUpdateBreakableGraphics(*this);
    RunEndOfStepPass();
    m_inStep = 0;
}

void physSYSTEM_HK::PostStepSync(float)
{
    // The flag lets the code called here touch physics objects directly. It is set to 0
    // afterwards, not to its former value, so this must not run inside another pass.
    SetInCallback(1);
    // The loop walks the live list, so a ragdoll's PostStepSync must not list or unlist ragdolls.
    for (physRAGDOLL* ragdoll : GetRagdolls())
        ragdoll->PostStepSync();
    RefreshMirrors();
    SetInCallback(0);
}

bool physSYSTEM_HK::SaveSnapshot(const char* fileName, int binary)
{
    if (!fileName || !*fileName) {
        osLogOutput("physics: a snapshot needs a file name\n");
        return false;
    }
    if (!m_world) {
        osLogOutput("physics: no world to write a snapshot of to %s\n", fileName);
        return false;
    }
    physASSET asset;
    m_world->GatherAsset(asset);
    std::vector<uint8_t> bytes;
    std::string text;
    std::string problem;
    if (binary) {
        physWriteAsset(asset, bytes);
    } else if (!physAssetToText(asset, text, &problem)) {
        osLogOutput("physics: no snapshot written to %s: %s\n", fileName, problem.c_str());
        return false;
    }
    // The file is first touched here, so a failed conversion to text leaves an existing file as it
    // was.
    const void* data = binary ? static_cast<const void*>(bytes.data()) : text.data();
    const size_t size = binary ? bytes.size() : text.size();
    // The size is tested before the cast, which would otherwise turn a larger size into a wrong
    // length.
    if (size > size_t(INT32_MAX) || !osWriteWholeFile(fileName, data, int32_t(size))) {
        osLogOutput("physics: the snapshot could not be written to %s\n", fileName);
        return false;
    }
    return true;
}

double physSYSTEM_HK::GetWorldTime() const { return m_world ? m_world->GetCurrentTime() : 0.0; }

void physSYSTEM_HK::LevelHook(void* context, const gsLEVEL_HOOK_ARGS& args)
{
    // The context must be the physSYSTEM_HK pointer itself, as the constructor passes it. The
    // class has several bases, so a pointer to one of them, passed through void, could come back
    // as a wrong address.
    auto* system = static_cast<physSYSTEM_HK*>(context);
    switch (args.point) {
    case gsLEVEL_HOOK_PHYSICS_ENTER:
        // The load takes the busy flag only when neither flag is set, and remembers that it did.
        // If a caller already held it, the leave point finds m_loadHoldsBusy at 0 and leaves that
        // hold alone.
        if (!system->MayTouchDirectly()) {
            system->SetBusy(1);
            system->m_loadHoldsBusy = 1;
        }
        break;
    case gsLEVEL_HOOK_PHYSICS_LEAVE:
        if (system->m_loadHoldsBusy)
            system->SetBusy(0);
        system->m_loadHoldsBusy = 0;
        break;
    case gsLEVEL_HOOK_PHYSICS_WORLD_CREATE: system->InitKit(); break;
    case gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE: system->ShutdownKit(); break;
    case gsLEVEL_HOOK_PHYSICS_BOUNDS: {
        // CreateWorldFromBounds calls BeforeCreateWorld again, so a replacement of it must bear
        // two calls for one world.
        system->BeforeCreateWorld();
        const objSCENE* scene = objGetScene();
        const m3dBOX* box = scene ? scene->GetBounds() : nullptr;
        if (box) {
            const float bounds[6] = {box->min.x, box->min.y, box->min.z, box->max.x, box->max.y, box->max.z};
            system->CreateWorld(bounds);
        } else {
            system->CreateWorld(nullptr);
        }
        break;
    }
    case gsLEVEL_HOOK_PHYSICS_LEVEL_RELEASE: {
        physMEQ_LOCK lock;
        system->BeforeCreateWorld();
        system->DestroyWorld();
        break;
    }
    default: break;
    }
}
