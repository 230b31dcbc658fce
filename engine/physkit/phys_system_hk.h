// The kit-based physics system: the physics system's operations on the
// physics kit (Bullet). It starts and stops the kit (InitKit, ShutdownKit),
// builds the kit world of a level from the level's bounds (CreateWorld) and
// destroys it (DestroyWorld, which ends with ShutdownKit), and steps it
// with our own fixed substeps of 1/30 s (Step). After each substep the
// bodies of physics objects that woke or fell asleep are marked and their
// body sets told (Bullet has no island listener of its own).
//
// States: no kit -> kit started (InitKit) -> world exists (CreateWorld) ->
// no kit (DestroyWorld). The level loader drives them through the level
// hooks the system adds while it exists: the busy mark around a load, the
// kit's start before the level is read, the world from the scene's bounds,
// the kit's stop when a load fails, the world's end when a level goes.
//
// Job threads attach their kit memory when they start and detach it when
// they end (AttachThread, DetachThread; under the system's mutex). The job
// "physStepDelta" exists but is never queued: the world steps on the main
// thread.
//
// Main thread only, except AttachThread and DetachThread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/jbm/jbm_job.h"
#include "engine/physkit/phys_breakable_graphics.h"
#include "engine/physkit/phys_system.h"

class physKIT_WORLD;
class physPOOL_MEMORY;
class physTHREAD_MEMORY;
class physSTATIC_COLLISION;
class cdtLEVEL_DATA;
class physDESTR_LIBRARY;
class physDESTRUCTION_WORLD;
class physCONSTRAINT_SET;
struct physBREAKABLE_DESC;
struct physSHAPE_BUILDER;
class physRAGDOLL_LIBRARY;
class physBATCH_RAY;
class physBATCH_CAST;
class physBATCH_BOX;
struct physCONSTRAINT_DESC;
struct physBODY_PAIR;
class physWORLD_LISTENER;

// The nominal substep: a frame advances the world by at most two.
constexpr float physNOMINAL_SUBSTEP = 1.0f / 30.0f;

class physSYSTEM_HK : public physSYSTEM {
public:
    physSYSTEM_HK();
    ~physSYSTEM_HK() override;

    // The sphere cast against an oriented box (phys_obox_cast.h).
    int SweepSphereBox(const m3dV& start, float radius, const m3dV& direction, float length, const m3dOBOX& box,
                       m3dV& hitPoint) override;
    // The query batches (phys_query_batches.h), against the static
    // collision; without the kit a queue zeroes the record (a null one is
    // left alone) and answers 0, a flush does nothing.
    int QueueRayTest(int32_t objectCount, objINSTANCE* const* objects, const m3dV& start, const m3dV& end,
                     cdtFILTER* filter, cdtRESULT* hit, int ignoreStatics) override;
    void FlushRayTests() override;
    int QueueLinearCast(int32_t ignored0, int32_t ignored1, const m3dV& start, const m3dV& end, float radius,
                        int32_t ignored2, cdtRESULT* hit, int32_t ignored3) override;
    void FlushLinearCasts() override;
    int QueueBoxQuery(const float* box, cdtRESULT* caller) override;
    void FlushBoxQueries() override;
    // The batches while the kit runs (null otherwise).
    physBATCH_RAY* GetRayBatch() const { return m_batchRay.get(); }
    physBATCH_CAST* GetCastBatch() const { return m_batchCast.get(); }
    physBATCH_BOX* GetBoxBatch() const { return m_batchBox.get(); }
    float GetGravityY() override;
    void AttachThread(int threadIndex) override;
    void DetachThread(int threadIndex) override;
    void CreateWorld(const float* bounds) override;
    void InitKit() override;
    void ShutdownKit() override;
    void DestroyWorld() override;
    void Step(float frameTime) override;
    void PostStepSync(float frameTime) override;
    // Writes what the world holds (physKIT_WORLD::GatherAsset) to the file
    // as a physics asset, in its binary form or (binary 0) its text form;
    // without a world or a name, or when the file cannot be written, logs
    // and writes nothing.
    bool SaveSnapshot(const char* fileName, int binary) override;
    // Rigid bodies (phys_rigid_object_create.cpp): primitive shapes (the
    // caller owns them), bodies made from a description (null without a
    // world or a primitive shape; the caller owns them), world membership.
    physSHAPE* CreateCylinderShape(float radius, float height) override;
    physSHAPE* CreateCapsuleShape(const m3dV& a, const m3dV& b, float radius) override;
    physSHAPE* CreateSphereShape(float radius) override;
    // A box of these half extents (each above 0, else null).
    physSHAPE* CreateBoxShape(const m3dV& halfExtents);
    physRIGID_OBJECT* CreateRigidBody(const physBODY_DESC* desc, physSHAPE* shape, objINSTANCE* instance) override;
    void RemoveObject(physRIGID_OBJECT* object) override;
    void AddToWorld(physRIGID_OBJECT* object) override;
    void RemoveFromWorld(physRIGID_OBJECT* object) override;
    void CreateWorldFromBounds(const float* bounds) override;
    // The world's layer matrix (phys_pair_rules.h); nothing without a world.
    void EnableLayerCollisions(uint32_t layersA, uint32_t layersB) override;
    void DisableLayerCollisions(uint32_t layersA, uint32_t layersB) override;
    // Constraints (phys_constraints.h): desc is a physCONSTRAINT_DESC,
    // bodies the two rigid bodies of pair kind 3 (either may be null: the
    // world). Null without a world. Destroying needs a world too.
    physCONSTRAINT* CreateConstraint(const void* desc, physRIGID_OBJECT* const* bodies, const m3dV* pivot) override;
    physCONSTRAINT* CreatePairConstraint(const physCONSTRAINT_DESC& desc, const physBODY_PAIR& pair, const m3dV* pivot);
    void DestroyConstraint(physCONSTRAINT* constraint) override;
    // Breakables (phys_destructible_create.cpp): the destruction world of
    // the kit world (0 when made; 1 without a world); a breakable object
    // of an instance from its template's physics asset (null without a
    // destruction world, an asset, or a node for each piece; nothing is
    // left behind). CreateBreakable takes the description's flag word
    // alone, CreateBreakableFrom the description's values.
    int CreateDestructionWorld() override;
    void DestroyDestructionWorld() override;
    physDESTRUCTIBLE* CreateBreakable(objINSTANCE* instance, uint32_t descFlags) override;
    // A new ragdoll of the template of that name (ignoring case) for the
    // world, the caller's to delete; the owner points at it. A template
    // the library does not hold is loaded through the ragdoll registry,
    // and the ragdoll keeps the registry's description of the name. Null
    // without a world or such a template (phys_ragdoll.cpp).
    physRAGDOLL* CreateRagdoll(const char* name, objINSTANCE* owner) override;
    // The ragdoll's owner points at no ragdoll any more (when it still
    // pointed at this one); the ragdoll itself stays.
    void ReleaseRagdoll(physRAGDOLL* ragdoll) override;
    // The ragdoll registry's loads go to the template library: the asset's
    // first ragdoll, held under the requested name; a template the library
    // already holds under that name is kept and answers. Null without a
    // world (phys_ragdoll.cpp).
    const physRAGDOLL_TEMPLATE* LoadRagdollTemplate(const char* name, const void* data, int32_t size) override;
    int32_t GetBoneCount(const physRAGDOLL_TEMPLATE* kit) const override;
    int32_t GetParentBone(const physRAGDOLL_TEMPLATE* kit, int32_t bone) const override;
    physDESTRUCTIBLE* CreateBreakableFrom(objINSTANCE* instance, const physBREAKABLE_DESC& desc);
    physDESTRUCTION_WORLD* GetDestructionWorld() const { return m_destructionWorld.get(); }
    // The graphics system of breakable pieces.
    physGFX_SYSTEM* GetGraphicsSystem() { return &m_graphicsSystem; }
    physCONSTRAINT_SET* GetConstraintSet() const;
    // The live breakable objects, sorted by address.
    const std::vector<physDESTRUCTIBLE*>& GetBreakables() const { return m_breakables; }
    void ForgetBreakable(physDESTRUCTIBLE* breakable);

    // The current world time (the kit world's simulation time); 0 without
    // a world.
    double GetWorldTime() const;
    // The substeps the last Step computed.
    int GetLastSubstepCount() const { return m_lastSubsteps; }
    bool HasWorld() const { return m_world != nullptr; }
    bool IsKitStarted() const { return m_staticCollision != nullptr; }
    const physKIT_WORLD* GetKitWorld() const { return m_world.get(); }
    const physPOOL_MEMORY* GetPoolMemory() const { return m_pool.get(); }
    physTHREAD_MEMORY* GetMainThreadMemory() const { return m_mainMemory.get(); }
    const physRAGDOLL_LIBRARY* GetRagdollLibrary() const { return m_ragdolls.get(); }
    // The template library while the world exists.
    physRAGDOLL_LIBRARY* GetRagdollLibrary() { return m_ragdolls.get(); }
    const physSHAPE_BUILDER* GetShapeBuilder() const { return m_shapeBuilder.get(); }
    // The level's static collision while the kit runs; its groups while a
    // world of a level with static objects exists.
    physSTATIC_COLLISION* GetStaticCollision() const { return m_staticCollision.get(); }
    // The level's fixed bodies while the world exists.
    int32_t CountLevelBodies() const { return int32_t(m_levelBodies.size()); }
    // This thread's kit memory when it is attached; null otherwise.
    static physTHREAD_MEMORY* GetThreadMemory();
    // Made at start-up, never queued.
    const jbmJOB& GetStepDeltaJob() const { return m_stepDeltaJob; }

private:
    // The multi-threaded step of one job thread; the world always steps on
    // the main thread, so it is never submitted.
    class STEP_DELTA_JOB : public jbmJOB {
    public:
        STEP_DELTA_JOB() : jbmJOB("physStepDelta") {}
        void Run(int threadIndex) override { (void)threadIndex; }
    };

    // The world's listener (phys_world_listener.h), recording into the
    // system's pending collision events while the world exists.
    std::unique_ptr<physWORLD_LISTENER> m_listener;
    std::unique_ptr<physKIT_WORLD> m_world;
    std::unique_ptr<physSTATIC_COLLISION> m_staticCollision;
    // The level's collision data the static groups were built from.
    std::unique_ptr<cdtLEVEL_DATA> m_levelData;
    // The level's fixed bodies, one per built static group, on layer 31:
    // the first bodies of the world (phys_rigid_object_create.cpp).
    std::vector<std::unique_ptr<physRIGID_OBJECT>> m_levelBodies;
    void AddLevelBodies();
    std::unique_ptr<physSHAPE_BUILDER> m_shapeBuilder;
    std::unique_ptr<physRAGDOLL_LIBRARY> m_ragdolls;
    // The graphics of breakable pieces, kept until the system goes (nodes
    // park there).
    physGFX_SYSTEM m_graphicsSystem;
    std::unique_ptr<physDESTR_LIBRARY> m_destrLibrary;
    std::unique_ptr<physDESTRUCTION_WORLD> m_destructionWorld;
    std::vector<physDESTRUCTIBLE*> m_breakables;
    std::unique_ptr<physBATCH_RAY> m_batchRay;
    std::unique_ptr<physBATCH_CAST> m_batchCast;
    std::unique_ptr<physBATCH_BOX> m_batchBox;
    std::shared_ptr<physPOOL_MEMORY> m_pool;
    std::unique_ptr<physTHREAD_MEMORY> m_mainMemory;
    std::mutex m_threadLock;
    STEP_DELTA_JOB m_stepDeltaJob;
    int m_lastSubsteps = 0;
    // The busy mark a level load took (the level hooks).
    int m_loadHoldsBusy = 0;

    static void LevelHook(void* context, const struct gsLEVEL_HOOK_ARGS& args);
};
