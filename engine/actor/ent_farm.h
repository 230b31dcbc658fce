// entFARM: the entity farm, which keeps a level's entities alive only where
// they matter.
//
// Entities whose class or placement carries farm parameters (FARM_PARAMS:
// "radCreate", "radDestroy", "isFarmPVS", "isDestroyOnFarm", "farmGroup")
// are represented by farm entries, which remember what is needed to create
// the entity again. Each frame the farm tests part of its automatic entries
// against the viewers (the game cameras' positions) and the visibility
// system, queues create and destroy operations and runs them within a
// budget: a run stops after more than 8.0 ms or more than 5 destructions,
// unless the pass is unbudgeted. Objects marked "isFarm" are not created at
// level load; they wait in the on-demand list until "Create" or
// "CreateAlways" (script methods of the farm, or the multiplayer message
// MP_FARM_CREATE) asks for them by name.
//
// The entry is the replication code's farm seed (mpactor/mp_farm_seed.h): a
// seed creates entities, and the multiplayer library links this one, so the
// farm reaches seeds through the interface entFARM_SEEDS that the
// multiplayer library registers (entFarmSetSeeds). Without one the farm
// takes nothing.
//
// What the farm reads of the systems around it (the tick counter, the
// viewers, the visibility system, the physics hold, the frame's
// render-submission job) goes through entFARM_WORLD; tests replace it
// (entFarmSetWorld).
//
// Queue: one array ordered by ascending priority. Outside full passes
// creates have priority 101 and destroys 102; a destroy is appended, a
// create is inserted by binary search at the first element of equal
// priority the search meets. A second operation for an entry already queued
// replaces the queued code when it is its opposite and is dropped
// otherwise. Operations hold their entries weakly: an entry destroyed while
// queued is skipped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_farm_params.h"
#include "engine/ps/ps_section.h"

class entENTITY;
class entity;
class fioFILE_MEM;
class objINSTANCE;
class physSTEP_HOLD;
struct entINST_PARAMS;
struct lvlTEMPLATE;

// State flags of a farm entry.
enum : uint32_t {
    entFARM_HIDDEN = 0x2,           // hidden by the visibility system
    entFARM_KEPT = 0x4,             // kept while it has no entity (the seed's "farmed out")
    entFARM_MARK_ON_DEMAND = 0x8,   // the entity it creates on demand gets entFLAG_FARM_ON_DEMAND
    entFARM_LEADER = 0x10,          // leader of its group
};

// Application state bits the farm sets while it works.
enum : uint32_t {
    entFARM_APP_PASS = 0x4000000,         // a farm pass is running
    entFARM_APP_ON_DEMAND = 0x10000000,   // an on-demand creation is running
};

// The farm's update priority, unless its class section gives one.
inline constexpr int32_t entFARM_PRIORITY = 103;
// Priorities of queued operations outside full passes.
inline constexpr int32_t entFARM_PRIORITY_CREATE = 101;
inline constexpr int32_t entFARM_PRIORITY_DESTROY = 102;
// The budget of one queue run.
inline constexpr double entFARM_BUDGET_MS = 8.0;
inline constexpr int32_t entFARM_MAX_DESTRUCTIONS = 5;
// Automatic entries tested per frame outside full passes.
inline constexpr int32_t entFARM_SWEEP = 200;

// One farmed object: the farm's view of a seed. The fields are the farm's;
// creation, destruction and the range and visibility tests are the seed's.
class entFARM_ENTRY : public dsWEAK_TARGET {
public:
    entFARM_ENTRY() = default;
    entFARM_ENTRY(const entFARM_ENTRY&) = delete;
    entFARM_ENTRY& operator=(const entFARM_ENTRY&) = delete;
    virtual ~entFARM_ENTRY() = default;

    uint32_t GetStateFlags() const { return m_stateFlags; }
    void SetStateFlags(uint32_t bits) { m_stateFlags |= bits; }
    void ClearStateFlags(uint32_t bits) { m_stateFlags &= ~bits; }
    bool IsKept() const { return (m_stateFlags & entFARM_KEPT) != 0; }
    bool IsHidden() const { return (m_stateFlags & entFARM_HIDDEN) != 0; }
    const FARM_PARAMS& GetParams() const { return m_params; }
    uint32_t GetParamFlags() const { return m_params.flags; }
    bool HasRadius() const { return (m_params.flags & FARM_DISTANCE) != 0; }
    bool IsPvs() const { return (m_params.flags & FARM_PVS) != 0; }
    dsSTRID GetGroup() const { return m_params.farmGroup; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    int32_t GetNetId() const { return m_netId; }
    void SetNetId(int32_t id) { m_netId = id; }
    bool IsExcluded() const { return m_excluded; }
    void SetExcluded(bool excluded) { m_excluded = excluded; }

    // The position the farm measures from (the placement's).
    virtual m3dV GetPosition() const = 0;
    // The name the entry creates its entity under.
    virtual dsSTRING GetCreationName() const = 0;
    // The entity the entry refers to; null when none or when it died.
    virtual entENTITY* GetEntity() const = 0;
    // Creates the entity (the kept state restored into it); the existing one
    // while it lives; null when nothing could be created.
    virtual entENTITY* CreateEntity() = 0;
    // Saves the entity's state and queues its termination; nothing without
    // an entity.
    virtual void DestroyEntity() = 0;
    virtual void MarkInRange() {}
    virtual void MarkOutOfRange() {}
    // A viewer lies within the create radius.
    virtual bool IsInCreateRange() = 0;
    // Every viewer lies beyond the destroy radius (at once when hidden while
    // visibility domains are active; never without a radius).
    virtual bool IsOutOfDestroyRange() = 0;
    // The visibility system's test at the position; sets or clears
    // entFARM_HIDDEN.
    virtual bool IsVisible() = 0;
    // For "isFarmPVS": the entity's instance is culled; sets or clears
    // entFARM_HIDDEN.
    virtual bool IsHiddenInstance() = 0;
    // The entity exists, is not on-demand made, is farmable and not flagged
    // away from farming.
    virtual bool IsEntityAlive() const = 0;
    // Computes the placement sample at the position when the instance
    // parameters carry an empty one; nothing here.
    virtual void SamplePlacement() {}

protected:
    uint32_t m_stateFlags = 0;
    FARM_PARAMS m_params;
    int32_t m_priority = 0;
    int32_t m_netId = -1;
    bool m_excluded = false;
};

// A placed object the level loader offers the farm.
struct entFARM_LEVEL_OBJECT {
    dsSTRING className;
    dsSTRING templateName;
    psSECTION section;                        // the object's own; null: the template's
    const entINST_PARAMS* params = nullptr;   // matrix, name and parameters
};

// The replication code's side of the farm: it makes the entries.
class entFARM_SEEDS {
public:
    virtual ~entFARM_SEEDS() = default;
    // An entry for a level object, farmed out and waiting for creation;
    // `mode` is entFarmMode's. Null when the object cannot be made.
    virtual entFARM_ENTRY* MakeFromObject(const entFARM_LEVEL_OBJECT& object, const FARM_PARAMS& params, int mode,
                                          bool onDemand) = 0;
    // An entry bound to an entity that exists already.
    virtual entFARM_ENTRY* MakeForEntity(entENTITY* entity, const FARM_PARAMS& params, int32_t netId) = 0;
    // Gives a network id back to the network manager (-1: nothing).
    virtual void ReleaseNetId(int32_t id) = 0;
    // Whether an entry is creating an entity right now.
    virtual bool IsCreating() const = 0;
    // May replace the class description used for a level object.
    virtual entity* HookDescription(entity* desc, const entFARM_LEVEL_OBJECT& object)
    {
        (void)object;
        return desc;
    }
};
// Registers the seeds (null unregisters); the caller keeps ownership.
void entFarmSetSeeds(entFARM_SEEDS* seeds);
entFARM_SEEDS* entFarmGetSeeds();

// The visibility system as the farm asks it. The visibility system
// (env/vis_system.h, above this library) installs itself when start-up
// makes it and takes itself out when it goes.
class entFARM_VISIBILITY {
public:
    virtual ~entFARM_VISIBILITY() = default;
    // What is visible changed this frame.
    virtual bool HasChanged() const = 0;
    // The level's visibility domains; 0 for a level without any.
    virtual int32_t GetActiveDomainCount() const = 0;
    virtual bool IsVisible(const m3dV& point) const = 0;
};
// Null: no visibility system. The caller keeps ownership.
void entFarmSetVisibility(entFARM_VISIBILITY* visibility);
entFARM_VISIBILITY* entFarmGetVisibility();

// What the farm reads of the systems around it. The defaults: the
// high-resolution tick counter (os_clock.h), the game cameras' positions
// (m3d/gs_camera_list.h) as viewers, the visibility system once start-up
// made it (entFarmSetVisibility; before that every point is visible and
// nothing changes), the physics system's hold (obj/obj_phys_hold.h) and the
// frame's render-submission job (obj/rnd_submit_job.h).
class entFARM_WORLD {
public:
    virtual ~entFARM_WORLD() = default;
    virtual uint64_t GetTicks();
    virtual int64_t GetTickFrequency();
    virtual int32_t GetViewerCount();
    // False outside 0..count-1.
    virtual bool GetViewer(int32_t index, m3dV& out);
    virtual bool HasVisibilitySystem();
    // The visibility system's "changed this frame" flag.
    virtual bool VisibilityChanged();
    virtual int32_t GetActiveVisibilityDomains();
    virtual bool IsPointVisible(const m3dV& point);
    // Holds the physics system for a pass when it exists and is neither
    // stepping (or stepping on threads) nor held; true when held.
    virtual bool HoldPhysics();
    // Releases the hold HoldPhysics took; nothing without one.
    virtual void ReleasePhysics();
    // Waits without time-out for the frame's render-submission job.
    virtual void WaitRenderSubmission();

private:
    // The physics system's hold HoldPhysics took.
    physSTEP_HOLD* m_heldPhysics = nullptr;
};
// The world in use; null restores the defaults. The caller keeps ownership.
void entFarmSetWorld(entFARM_WORLD* world);
entFARM_WORLD& entFarmWorld();

// One queued operation.
enum entFARM_OP_CODE : int8_t {
    entFARM_OP_DESTROY_GROUP = -2,
    entFARM_OP_DESTROY = -1,
    entFARM_OP_CREATE = 1,
    entFARM_OP_CREATE_GROUP = 2,
};
struct entFARM_OP {
    int8_t code = 0;
    dsWEAK_REF<entFARM_ENTRY> entry;
    int32_t priority = 0;
};
// "CREATE", "DESTROY", "CREATE_GROUP", "DESTROY_GROUP"; "UNKNOWN" for any
// other code.
const char* entFarmOpName(int code);

struct entFARM_GROUP {
    dsSTRID id;
    entFARM_ENTRY* leader = nullptr;
    std::vector<entFARM_ENTRY*> members;
};

// The farm's class description: the actor's with the two script methods.
class entFARM_DESC : public iactor {
public:
    entFARM_DESC();
    bool RegisterScriptMethods() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();

    int GetCreateIndex() const { return m_createIndex; }
    int GetCreateAlwaysIndex() const { return m_createAlwaysIndex; }

private:
    bool m_nativesBound = false;
    int m_createIndex = -1;
    int m_createAlwaysIndex = -1;
};

class entFARM : public iaIACTOR {
public:
    // Update priority 103.
    entFARM();
    ~entFARM() override;

    // "Create": creates the on-demand entry's entity, clears its farm flag
    // and removes the entry. The entry's index, or negative (no entry, or
    // its entity lives) with nothing changed.
    int32_t Create(const char* name);
    // "CreateAlways": the same, the entry kept for later creations.
    int32_t CreateAlways(const char* name);

    // The frame's work (also the level system's forced pass, which makes the
    // pass unbudgeted first).
    void Update() override;
    void RunForcedPass();
    bool LevelStart() override;
    void LevelEnd() override;
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

    // Entries and the queue.
    void AddEntry(entFARM_ENTRY* entry);
    // Removes automatic entry i; releases its network id when asked.
    void RemoveAutoEntry(int32_t index, bool releaseId);
    void AddOnDemandEntry(entFARM_ENTRY* entry) { m_onDemand.push_back(entry); }
    // Removes every on-demand entry with that network id (ids not
    // released).
    void RemoveOnDemandByNetId(int32_t id);
    void Queue(int8_t code, entFARM_ENTRY* entry, int32_t priority);
    // Runs the queue within the budget; the number of operations run.
    int32_t RunQueue();

    const std::vector<entFARM_ENTRY*>& GetAutoEntries() const { return m_auto; }
    const std::vector<entFARM_ENTRY*>& GetOnDemandEntries() const { return m_onDemand; }
    const std::vector<entFARM_GROUP>& GetGroups() const { return m_groups; }
    const std::vector<entFARM_OP>& GetQueue() const { return m_queue; }
    const entFARM_GROUP* FindGroup(dsSTRID id) const;
    int32_t GetCursor() const { return m_cursor; }

    bool IsDisabled() const { return m_disabled; }
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    void RequestFullPass() { m_fullPassRequested = true; }
    bool IsUnbudgeted() const { return m_unbudgeted; }
    void SetUnbudgeted(bool on) { m_unbudgeted = on; }
    bool CreatedLastPass() const { return m_createdLastPass; }
    // Counts of the last pass.
    int32_t GetLastCreations() const { return m_lastCreations; }
    int32_t GetLastDestructions() const { return m_lastDestructions; }

    // The entity an entry is creating now.
    void SetCurrentCreation(const dsSTRING& name, const dsSTRING& className, const dsSTRING& templateName);
    void ClearCurrentCreation();
    bool IsCurrentCreation(entENTITY* entity) const;

    // The index of the on-demand entry of that name; -1 when none.
    int32_t FindOnDemand(const char* name) const;
    // Creates the on-demand entry's entity (see entFarmCreateOnDemand).
    int32_t CreateOnDemand(const char* name);
    entFARM_ENTRY* DestroyOnDemand(const char* name);

private:
    void RunPass();
    void FullPass();
    void Sweep();
    void UpdateEntry(entFARM_ENTRY* entry, bool create, bool destroy, int32_t priority);
    void RemoveFromGroup(entFARM_ENTRY* entry);
    void ClearQueue();
    void ReleaseEntries();
    void RunGroup(entFARM_ENTRY* entry, bool create);

    int32_t m_visibilityChangeFrame = -2;
    bool m_levelJustStarted = false;
    bool m_unbudgeted = false;
    bool m_unbudgetedAfterNext = false;
    bool m_forceOnFullPass = false;
    bool m_createdLastPass = false;
    std::vector<entFARM_ENTRY*> m_auto;
    std::vector<entFARM_ENTRY*> m_onDemand;
    dsSTRING m_currentName;
    dsSTRING m_currentClass;
    dsSTRING m_currentTemplate;
    bool m_disabled = false;
    bool m_fullPassRequested = false;
    std::vector<entFARM_GROUP> m_groups;

    std::vector<entFARM_OP> m_queue;
    int32_t m_cursor = 0;
    int32_t m_passCount = 0;
    bool m_inFullPass = false;
    m3dV m_reference{0.0f, 0.0f, 0.0f};
    int32_t m_creations = 0;
    int32_t m_destructions = 0;
    int32_t m_lastCreations = 0;
    int32_t m_lastDestructions = 0;
};

// Registers the class "farm" (parent "iactor"), builds the farm through its
// class entry, names it "farm", starts it with data 0 and creates the
// memory file entries save their entities' state into. False without the
// actor registry or when the start is refused.
bool entFarmRegister();
// The farm; null before entFarmRegister and after entFarmRelease.
entFARM* entFarmGet();
// The memory file of saved entity state; null without a farm.
fioFILE_MEM* entFarmStateFile();
// Deletes the memory file (at exit). The farm itself belongs to the actor
// manager, which destroys it with its entries.
void entFarmRelease();

// Asked by the level loader for every placed object before it creates it:
// true when the farm took it (the loader must not create it now). A class
// with a handler in the class handler registry is left to its handler.
bool entFarmAdmitLevelObject(const entFARM_LEVEL_OBJECT& object, const lvlTEMPLATE* tpl);
// Puts an entity that exists under farm control (an entity calls it when
// a level starts). True when an entry now holds it.
bool entFarmRegisterEntity(objINSTANCE* instance, const FARM_PARAMS& params, entity* desc, int32_t netId);
// The object's multiplayer farming mode: 0 not synchronised, 1 synchronised,
// 2 network-managed.
int entFarmMode(const entFARM_LEVEL_OBJECT& object);
// The automatic entry whose entity's instance has that name, else whose
// creation name is that name; null when none.
entFARM_ENTRY* entFarmFindByName(const char* name);
// In the automatic, then the on-demand list; -1 gives null.
entFARM_ENTRY* entFarmFindByNetId(int32_t id);
// Creates (or destroys) the entity of an on-demand entry without changing
// the list: the index, or -1 when there is no entry or its entity lives.
int32_t entFarmCreateOnDemand(const char* name);
entFARM_ENTRY* entFarmDestroyOnDemand(const char* name);
// Removes the automatic entry with that id (its id not released), else
// every on-demand entry with it; false only for -1.
bool entFarmRemoveByNetId(int32_t id);
void entFarmSetCurrentCreation(const dsSTRING& name, const dsSTRING& className, const dsSTRING& templateName);
void entFarmClearCurrentCreation();
// Called once the static scene is built: every entry computes its
// placement sample.
void entFarmSamplePlacements();
