// The engine's physics system: the one object through which the engine
// reaches physics, on the root interface (phys_interface.h).
//
// The object publishes itself: its constructor makes it the global physics
// system (physGetSystem) and the global interface, and its destructor
// clears both when it is still the current one. The application creates
// the game's subclass at start-up; the kit-based system (phys_system_hk.h)
// implements the operations on the physics kit, the layers above replace
// some of the rest.
//
// The base part owns the mode flags of direct access (the busy flag a
// physMEQ_LOCK takes, the in-callback flag of the system's own passes),
// the stepping flags, the world-ready flag, the preloaded ragdoll names
// and the physics data loading of templates (OnTemplateLoaded: a
// template's "hkxData" block goes to the destruction asset library under
// the template's name plus ".hkx"). While it exists it is the object
// library's shape kit (objSetShapeKit), its physics-side query world, and
// it installs the scene's release of a removed instance's physics data and
// the templates' exact collision test. It is the ragdoll description
// registry (phys_ragdoll_registry.h).
//
// Main thread only, except AttachThread and DetachThread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_phys_hold.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/phys/phys_pair_watch.h"
#include "engine/phys/phys_ragdoll_registry.h"
#include "engine/physkit/phys_interface.h"
#include "engine/physkit/phys_query_world.h"

class cdtFILTER;
class fioFILE;
class m3dOBJECT;
class objINSTANCE;
class osCRITICAL_SECTION;
class physRAGDOLL;
class physDESTRUCTIBLE;
class physSHAPE;
class physRIGID_OBJECT;
struct physBODY_DESC;
class physCONSTRAINT;
struct physCOLLISION_EVENT;
class physCOLLISION_EVENTS;
class physBODY_LINK;
class physBODY;
struct physHOLD_GROUP;

// The flag byte of the physics system.
enum : uint8_t {
    physSYSTEM_TEARING_DOWN = 0x1,   // shutting down: removed instances release nothing
};

// The physics code's listener of one break of a breakable body; the physics
// system is told of it after the owner entity's "BREAK_HAPPENED" event.
class physBREAK_LISTENER;

// Work the physics system runs for one body in its next post-step pass.
class physBODY_CALLBACK {
public:
    virtual ~physBODY_CALLBACK() = default;
    virtual void Run(physBODY& body) = 0;
};

class physSYSTEM : public physINTERFACE, public physSHAPE_KIT, public physRAGDOLL_REGISTRY, public physSTEP_HOLD {
public:
    physSYSTEM();
    physSYSTEM(const physSYSTEM&) = delete;
    physSYSTEM& operator=(const physSYSTEM&) = delete;
    ~physSYSTEM() override;

    // --- the operations, in slot order after the root interface's ten -----
    // (the destructor is slot 0). Their defaults here are the interface's
    // own: nothing, 0 or null where they answer; the kit-based system and
    // the layers above replace them. SlotN: an operation no layer has named
    // yet, by its slot.
    // Releases name (a counted string); 0.
    virtual int Slot10(dsSTRING name, void* a, void* b, void* c, void* d, void* e, void* f);
    virtual int Slot11(void* a, void* b, void* c, void* d, void* e);
    // The weight class of a body link's owner; 0.
    virtual int GetWeightClass(const physBODY_LINK* link);
    // Whether the link's weight class is at least minimum; 0.
    virtual int IsWeightClassAtLeast(const physBODY_LINK* link, int minimum, int unclassified);
    // The gravity acting on an object: (0, GetGravityY(), 0) for any object.
    virtual m3dV GetGravity(const void* object);
    // The vertical component of the world's gravity; 0 without a world.
    virtual float GetGravityY();
    virtual void Slot16(void* a);
    virtual physRAGDOLL* CreateRagdoll(const char* name, objINSTANCE* owner);
    virtual void ReleaseRagdoll(physRAGDOLL* ragdoll);
    // An object event of the physics operations and destructibles; nothing.
    virtual void OnObjectEvent(void* object, int event);
    // Turns the collision of the instance a record holds on or off; nothing.
    // The record is the body link (physBODY_LINK) of one of its rigid bodies.
    virtual void SetInstanceCollisionMode(void* record, bool enable);
    // Asked when a kit thread's stack area runs out (the engine goes on the
    // same way whatever it answers): whether the game reads its data from
    // archives; false.
    virtual bool UsesDataArchives();
    // A breakable body of an entity broke (after its physics property
    // raised "BREAK_HAPPENED"); nothing.
    virtual void OnBodyBreak(const physBODY* body);
    // Hands the level's name to the collision statistics (cdt_stat.h);
    // called as the world is made. Nothing here.
    virtual void BindLevelName();
    // Sets the world's layer matrix (EnableLayerCollisions,
    // DisableLayerCollisions) once the world's filter exists; nothing here.
    virtual void SetupCollisionLayers();
    // A job thread's kit memory comes and goes; nothing here.
    virtual void AttachThread(int threadIndex);
    virtual void DetachThread(int threadIndex);
    // 1: no destruction world to make.
    virtual int CreateDestructionWorld();
    virtual void DestroyDestructionWorld();
    virtual physDESTRUCTIBLE* CreateBreakable(objINSTANCE* instance, uint32_t descFlags);
    // bounds: level minimum x, y, z, maximum x, y, z (null: none).
    virtual void CreateWorld(const float* bounds);
    virtual void InitKit();
    virtual void ShutdownKit();
    // The base part: empties the preloaded ragdoll names, the refresh list
    // and the hold groups.
    virtual void DestroyWorld();
    virtual void BeforeCreateWorld();
    virtual void AfterCreateWorld();
    virtual void Step(float frameTime);
    virtual void PostStep(float frameTime);
    virtual void PostStepSync(float frameTime);
    virtual void FrameSync();
    virtual physSHAPE* CreateCylinderShape(float radius, float height);
    virtual physSHAPE* CreateCapsuleShape(const m3dV& a, const m3dV& b, float radius);
    virtual physSHAPE* CreateSphereShape(float radius);
    virtual physRIGID_OBJECT* CreateRigidBody(const physBODY_DESC* desc, physSHAPE* shape, objINSTANCE* instance);
    virtual void RemoveObject(physRIGID_OBJECT* object);
    virtual void AddToWorld(physRIGID_OBJECT* object);
    virtual void RemoveFromWorld(physRIGID_OBJECT* object);
    virtual physCONSTRAINT* CreateConstraint(const void* desc, physRIGID_OBJECT* const* bodies, const m3dV* pivot);
    virtual void DestroyConstraint(physCONSTRAINT* constraint);
    virtual void EnableLayerCollisions(uint32_t layersA, uint32_t layersB);
    virtual void DisableLayerCollisions(uint32_t layersA, uint32_t layersB);
    // A destructible instance's pieces are about to take a hit, asked from
    // inside the step before the hit is applied; pieceData is the damage
    // record (a dmgDAMAGE, engine/damage) the pieces take. Nothing here.
    virtual void OnDestructiblePiece(objINSTANCE* instance, const void* pieceData);
    // Whether a body the world takes out may stay asleep (else it is woken
    // first); false here.
    virtual bool SkipWakeOnRemove(const physBODY* body);
    // One pending collision event, delivered once per frame; nothing.
    virtual void DispatchCollisionEvent(physCOLLISION_EVENT* event);
    virtual void Slot51(void* a);
    // A ragdoll entered the world (its bones and joints in, its step
    // actions made, before its waiting bones are pinned); nothing here, the
    // game's layer replaces it.
    virtual void OnRagdollAdded(physRAGDOLL* ragdoll);
    // The pair rules' last word on two body links: true (the default) lets
    // them collide. The rules ask it only of a system that said, with
    // UseLinkRule, that it answers otherwise.
    virtual bool CanLinksCollide(const physBODY_LINK* a, const physBODY_LINK* b);
    bool HasLinkRule() const { return m_linkRule; }
    // Called by the visual effect objects with one of their objects.
    virtual void Slot54(void* a);
    virtual void Slot55(void* a, void* b, void* c);
    virtual void Slot56(void* a, void* b);
    // Writes the world's bodies and constraints to the file, in our asset
    // format (as text when binary is 0); true once written. The base writes
    // nothing and answers false.
    virtual bool SaveSnapshot(const char* fileName, int binary);
    // A splash at the position (lava); nothing.
    virtual void SpawnSplash(const m3dV& position);
    virtual void DrawDebugLine(const m3dV& start, const m3dV& end, uint32_t colour);
    virtual void CreateWorldFromBounds(const float* bounds);

    // --- the engine's further operations ----------------------------------
    // Whether the world steps on the job threads; false.
    virtual bool IsMultiThreaded() const;
    // Whether a step is running now: the in-step flag.
    virtual bool IsStepping() const;
    // The break notification: told of every break after its owner raised
    // "BREAK_HAPPENED", also when the owner has no physics property. The
    // listener may be null. Nothing here.
    virtual void NotifyBreak(physBREAK_LISTENER* listener);
    // Releases the physics data of an instance the scene removes (asked
    // only while the system is not tearing down): its body set is deleted
    // and its ragdoll no longer named by it (the ragdoll stays its
    // owner's), so that neither table keeps the instance's address.
    virtual void ReleaseInstanceData(objINSTANCE* instance);

    // Physics data loading: the template's "hkxData" block, under the
    // template's name plus ".hkx", to the destruction asset library; nothing
    // without blocks or without the library.
    void OnTemplateLoaded(objTEMPLATE* tpl) final;
    // A preload list's "Hkx" block: the rest of the stream (name, with
    // ".hkx" added when it lacks it) to the destruction asset library, the
    // kit started first so that the library exists. A block that cannot be
    // read, or no library, is one line on the diagnostic output; bytes the
    // library refuses are logged there.
    void LoadAssetBlock(const char* name, fioFILE& stream);

    // --- direct access ---------------------------------------------------
    // Physics objects may be touched directly while either flag is set.
    bool MayTouchDirectly() const { return m_busy.load() != 0 || m_inCallback.load() != 0; }
    int GetBusy() const { return m_busy.load(); }
    int GetInCallback() const { return m_inCallback.load(); }
    // For callers that hold the busy flag across calls.
    void SetBusy(int value) { m_busy.store(value); }
    // The entity farm's hold is the busy flag (through physSTEP_HOLD,
    // which the system installs while it exists).
    void Hold() { SetBusy(1); }
    void Release() { SetBusy(0); }
    bool IsHeld() const { return m_busy.load() != 0; }
    bool HoldIfIdle() final;
    void ReleaseHold() final { Release(); }
    // The system owns the callback: its next post-step pass runs it for the
    // body (unless the body is gone) and deletes it. A callback registered
    // during a pass waits for the next one. Nothing for a null body (the
    // callback is deleted) or callback.
    void RegisterBodyCallback(physBODY* body, physBODY_CALLBACK* callback);
    int32_t CountBodyCallbacks() const { return static_cast<int32_t>(m_bodyCallbacks.size()); }
    // While set, the hits a destructible receives are dropped.
    void SetHitsDropped(bool dropped) { m_hitsDropped = dropped; }
    bool AreHitsDropped() const { return m_hitsDropped; }

    // --- stepping state ---------------------------------------------------
    int GetStepCounter() const { return m_stepCounter; }
    bool IsWorldReadyFlagSet() const { return m_worldReady != 0; }
    int GetSteppingFlag() const { return m_stepping; }
    int GetPostStepPendingFlag() const { return m_postStepPending; }
    // The frame's post-step work marks itself run; the frame's
    // post-processing clears both flags.
    void SetPostStepPending(int value) { m_postStepPending = value; }
    void ClearSteppingFlags()
    {
        m_stepping = 0;
        m_postStepPending = 0;
    }

    // --- collision events (phys_world_listener.h) -----------------------
    // The pending events the world listener records in each step.
    physCOLLISION_EVENTS& GetCollisionEvents() { return *m_collisionEvents; }
    // Hands every pending event to DispatchCollisionEvent, then frees them all.
    void DeliverCollisionEvents();
    // Frees every pending event undelivered.
    void DiscardCollisionEvents();
    // Frees the link's pending events and every one naming it; a body
    // calls it as it goes.
    void RemoveCollisionEvents(const physBODY_LINK* link);

    // --- physics operations -----------------------------------------------
    physOP_REGISTRY& GetOperations() { return m_operations; }
    // The pass the frame runs after the step: the end of the step's pass,
    // then the step operations submitted since wait for the next step.
    void RunPendingPass();
    // The pass the frame runs last: the final lists.
    void RunFinalPass() { m_operations.FinalPass(); }

    // The bodies whose mirrors PostStepSync refreshes, sorted by address,
    // each once. A body with a kit body lists itself and unlists itself
    // when it goes; the base part of DestroyWorld empties the list.
    void ListForRefresh(physBODY* body);
    void UnlistForRefresh(const physBODY* body);
    const std::vector<physBODY*>& GetRefreshList() const { return m_refreshList; }
    // Refreshes the mirror of every listed body from its proxy.
    void RefreshMirrors();
    // The ragdolls in a world, sorted by address, each once: a ragdoll
    // lists itself as it enters the world and unlists itself as it leaves
    // or goes (phys_ragdoll.cpp); the base part of DestroyWorld empties the
    // list.
    void ListRagdoll(physRAGDOLL* ragdoll);
    void UnlistRagdoll(const physRAGDOLL* ragdoll);
    const std::vector<physRAGDOLL*>& GetRagdolls() const { return m_ragdollList; }

    // Hold groups (phys_hold_groups.h). Adding: the first group that shares
    // a body with the new one is dropped without restoring; each body gets
    // gravity factor 0, the thrown mark and a filter update; the start is
    // the first body's centre of mass. Null bodies are left out; none at
    // all holds nothing.
    void AddHoldGroup(const std::vector<physBODY*>& bodies, float radius, float restoreValue);
    // Every substep, the groups from the last to the first: a group whose
    // first body died goes unrestored; one whose time passed 5 s or whose
    // first body left the radius restores its living bodies and goes; the
    // rest hold the first body weightless again.
    void TickHoldGroups(float dt);
    int32_t CountHoldGroups() const { return int32_t(m_holdGroups.size()); }

    // The preloaded ragdoll names: one entry per name ignoring case, sorted
    // that way. The name's reference is the set's from now on.
    void AddPreloadedName(dsSTRING name);
    const std::vector<dsSTRING>& GetPreloadedNames() const { return m_preloadedNames; }

    uint8_t GetFlags() const { return m_flags; }
    void SetFlagsOn(uint8_t bits) { m_flags = uint8_t(m_flags | bits); }
    void SetFlagsOff(uint8_t bits) { m_flags = uint8_t(m_flags & ~bits); }

    // The world's coming and going as the template shapes see it: created
    // sets the world-ready flag and builds the shapes of every registered
    // template; destroyed releases them with physSYSTEM_TEARING_DOWN set
    // meanwhile (they stay registered) and clears the world-ready flag.
    void OnWorldCreated();
    void OnWorldDestroyed();

    // The shape kit: mesh bodies (mesh shapes, phys_shape.h), the sphere cast
    // against an oriented box (phys_obox_cast.h), the two flags.
    physCOLLISION_BODY* CreateBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                   bool& usedCache) override;
    bool SphereCastOBox(const m3dV& origin, float radius, const m3dV& direction, float length, const m3dOBOX& box,
                        m3dV& hitPoint) override;
    bool IsWorldReady() const override { return m_worldReady != 0; }
    bool IsTearingDown() const override { return (m_flags & physSYSTEM_TEARING_DOWN) != 0; }

    // The physics-side world it installs for the scene's queries.
    physQUERY_WORLD& GetQueryWorld() { return m_queryWorld; }
    // The level's box of synchronised positions; false without one.
    bool GetLevelSyncBox(m3dBOX& out) const;

    // The kinematic proxy bodies characters push through the world (the
    // animated ragdoll part's capsules), sorted by address, each once.
    // Whoever adds a body removes it before deleting it.
    void AddProxyBody(physBODY* body);
    void RemoveProxyBody(physBODY* body);
    const std::vector<physBODY*>& GetProxyBodies() const { return m_proxyBodies; }

    // The scene's instances that the sphere overlaps (their bounds, not
    // refreshed, within radius of centre), accepted by the filter, in the
    // scene grid's order: at most capacity, and never more than
    // kMaxOverlaps. 0 without a scene.
    static constexpr int32_t kMaxOverlaps = 10;
    int32_t CollectOverlapping(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out,
                               int32_t capacity);
    // Pushes the body away from `from` at speed: its velocity along the
    // direction from `from` to its position is raised to speed when it is
    // slower (a faster body keeps its velocity), and the body is woken.
    // Nothing for a speed at or below 0, a body animation drives or
    // without inverse mass (fixed, keyframed), or one at `from`.
    void PushBody(physBODY& body, const m3dV& from, float speed);
    // Wakes every body of the instance's body set; nothing without one.
    void WakeBodies(const objINSTANCE* instance);

protected:
    // The operation registry's passes that Step drives: the start of the
    // step, each substep with its length, the end of the step, and its
    // clearing at world creation and destruction.
    virtual void RunStartOfStepPass();
    virtual void RunSubstepPass(float length);
    virtual void RunEndOfStepPass();
    virtual void ClearOperations();

    // A system whose CanLinksCollide may answer false says so (the pair
    // filter's table keeps it with each body).
    void UseLinkRule(bool used)
    {
        m_linkRule = used;
        physPairRulesChanged();
    }
    // Set while the system runs its own operation passes.
    void SetInCallback(int value) { m_inCallback.store(value); }
    // The level's broad-phase box while a world made with the level's
    // static collision exists (physSyncBox); null: none.
    void SetLevelSyncBox(const m3dBOX* box);

    int m_stepping = 0;
    int m_postStepPending = 0;
    int m_stepCounter = 0;
    int m_inStep = 0;
    int m_worldReady = 0;

private:
    physQUERY_WORLD m_queryWorld;
    std::vector<physBODY*> m_proxyBodies;
    physOP_REGISTRY m_operations;
    std::unique_ptr<physCOLLISION_EVENTS> m_collisionEvents;
    // Atomic: job threads test them.
    std::atomic<int> m_busy{0};
    std::atomic<int> m_inCallback{0};
    bool m_hitsDropped = false;
    bool m_linkRule = false;
    std::vector<dsSTRING> m_preloadedNames;
    std::vector<physBODY*> m_refreshList;
    std::vector<physRAGDOLL*> m_ragdollList;
    struct BODY_CALLBACK {
        dsWEAK_REF<physBODY> body;
        std::unique_ptr<physBODY_CALLBACK> callback;
    };
    std::vector<BODY_CALLBACK> m_bodyCallbacks;
    std::vector<std::unique_ptr<physHOLD_GROUP>> m_holdGroups;
    uint8_t m_flags = 0;
    bool m_hasLevelSyncBox = false;
    m3dBOX m_levelSyncBox{};
};

// The physics system; null when none exists.
physSYSTEM* physGetSystem();

// Places a render object at a body's transform: the node's world matrix
// becomes the matrix with its axis rows scaled by the owning instance's
// scale (unscaled without one), and its descendants' world matrices follow
// from their parents, parents first, but for the subtrees of nodes marked
// m3dOBJ_INDEPENDENT. A null node does nothing. Main thread.
void physPlaceObject(m3dOBJECT* node, const m3dMATR& matrix);

// The switch into direct access: takes the busy flag when a physics system
// exists and neither flag is set, and gives it back when it took it. It
// never waits; a nested guard takes and releases nothing.
class physMEQ_LOCK {
public:
    physMEQ_LOCK();
    ~physMEQ_LOCK();
    physMEQ_LOCK(const physMEQ_LOCK&) = delete;
    physMEQ_LOCK& operator=(const physMEQ_LOCK&) = delete;
    bool IsTaken() const { return m_taken != 0; }

private:
    int m_taken = 0;
};

// The one global recursive physics critical section: the guard's, and the
// step callbacks' for the whole of each callback.
osCRITICAL_SECTION& physGetCriticalSection();

// The physics critical section: entered (one global recursive section) only
// when neither mode flag is set, so code inside a physics pass never takes
// it; left when entered.
class physCRITICAL_GUARD {
public:
    physCRITICAL_GUARD();
    virtual ~physCRITICAL_GUARD();
    physCRITICAL_GUARD(const physCRITICAL_GUARD&) = delete;
    physCRITICAL_GUARD& operator=(const physCRITICAL_GUARD&) = delete;
    bool IsTaken() const { return m_taken; }

private:
    bool m_taken = false;
};
