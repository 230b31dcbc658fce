// The navigation manager: the level's store of waypoints and nav systems.
//
// It keeps the waypoint table (navNODE records addressed by their global
// 16-bit id, never moved while a level runs: a removed waypoint keeps its
// slot with flag 0x4000), a case-sensitive name index over it, and up to 64
// nav systems in place. After Reset the two virtual waypoints "wp-source"
// and "wp-dest" hold ids 0 and 1; path searches stand their start and end
// there. Ids are 15 bits: the table holds at most navMAX_WAYPOINTS records.
//
// The AI owns the manager and answers for it through navAI_HOST, which
// engine/ai implements (navSetAiHost), so navigation never links the AI:
// every lookup of "the current manager" (navGetManager, navGetNodeById,
// navGetSystemById) goes through the host. The penalty map (the AI's danger
// map) hears of the nodes that link operations add through navPENALTY_MAP.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/nav/nav_name_index.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_transition.h"

// The most nav systems of a level.
inline constexpr int32_t navMAX_SYSTEMS = 64;
// The most waypoints (ids 0 .. 32767).
inline constexpr int32_t navMAX_WAYPOINTS = 32768;
// The names of the two virtual waypoints.
inline constexpr char navWP_SOURCE[] = "wp-source";
inline constexpr char navWP_DEST[] = "wp-dest";
// The manager's flag: Reset makes no virtual waypoints (ResetKeepSpecial).
inline constexpr uint32_t navMANAGER_NO_VIRTUAL = 0x10;
// The string pool's page size, and its two states besides a used count.
inline constexpr int32_t navPOOL_PAGE = 8192;
inline constexpr int32_t navPOOL_OFF = -1;
// How long BlockWaypointTemporarily blocks a waypoint, in seconds.
inline constexpr float navTEMP_BLOCK_TIME = 5.0f;

class objINSTANCE;
class psSECTION;

// The work budget of the manager's maintenance: a budgeted loop stops once
// the work counter passes it.
inline constexpr int32_t navWORK_BUDGET = 110;

// Update flags of the maintenance cycle.
enum : uint32_t {
    navUPDATE_FULL = 0x1,        // this update runs every phase without limits
    navUPDATE_FLUSHED = 0x2,     // a flush just ran
    navUPDATE_FULL_NEXT = 0x4,   // the next update is a full pass
};

// Nodes to be linked pairwise: the waypoints of one link group name.
struct navLINK_GROUP {
    dsSTRING name;
    dsVECTOR<uint16_t> ids;
};

// A measured obstacle waiting to be applied (or applied and kept, so that
// its marks can be taken back). The instance is compared only while the
// entity lives.
struct navBLOCKER {
    m3dOBOX box;
    objINSTANCE* instance = nullptr;
    dsWEAK_REF<entENTITY> entity;
};

// The penalty a node counts with when the penalty map has no entry for it
// (or there is no map).
inline constexpr float navDEFAULT_PENALTY = 888.0f;

// The penalty map: told of the nodes a link operation added to a nav system
// whose notifyPenalties byte is set (local index -1: the node was there);
// asked for a node's penalty when a query prices its candidates.
class navPENALTY_MAP {
public:
    virtual ~navPENALTY_MAP() = default;
    virtual void ReportLink(int16_t system, int16_t localA, int16_t localB, uint16_t idA, uint16_t idB) = 0;
    // The node's penalty; navDEFAULT_PENALTY without an entry for it.
    virtual float GetNodePenalty(navNODE* node) = 0;
};

class navMANAGER {
public:
    // Reset's state without the virtual waypoints until Reset runs.
    navMANAGER();
    virtual ~navMANAGER();
    navMANAGER(const navMANAGER&) = delete;
    navMANAGER& operator=(const navMANAGER&) = delete;

    // Clears the waypoints, the name index, every nav system and the
    // transitions; then, with withoutVirtual false, "wp-source" and "wp-dest" take ids 0 and 1.
    // The manager's flag navMANAGER_NO_VIRTUAL has the same effect.
    void Reset(bool withoutVirtual = false);
    // Reset without the virtual waypoints (the game's release of its
    // managers at shut-down).
    void ResetKeepSpecial();
    // A reload of the same level: every waypoint keeps its record, with the
    // run-time flags 0x180F cleared and its shape's run-time state reset;
    // every nav system drops its node sets and the obstacle bits of its
    // links.
    void SoftReset();
    // A level start: SoftReset for a reload of the same level (everything
    // loaded stays); otherwise Reset, the scene's waypoints (as
    // LoadSceneWaypoints), and the string pool off. False with the reason
    // when the scene's data was bad.
    bool StartLevel(bool sameLevel, const dsVECTOR<uint8_t>& block, const dsSTRING& text, dsSTRING* error = nullptr);
    uint32_t flags = 0;

    // --- waypoints ---
    int32_t WaypointCount() const { return m_waypoints.Count(); }
    // The id of the name, -1 when absent (null counts as empty).
    int32_t FindWaypoint(const char* name);
    navNODE* GetWaypoint(const char* name) { return GetWaypointAt(FindWaypoint(name)); }
    // Null for a negative id, one with the top bit set or past the count.
    navNODE* GetWaypointAt(int32_t id)
    {
        return id < 0 || (id & 0x8000) || id >= m_waypoints.Count() ? nullptr : &m_waypoints[id];
    }
    navNODE* GetNodeById(int32_t id) { return GetWaypointAt(id); }
    // The id of a record of this table; -1 for null or a node elsewhere.
    int32_t GetNodeId(const navNODE* node) const;
    // The id of the name, made at the origin when missing; -1 with the
    // reason in `error` (when given) once the table holds 32,768 records;
    // the first such refusal after a reset is logged.
    int32_t FindOrAddWaypoint(const char* name, dsSTRING* error = nullptr);
    // Appends a copy of the node under its own name; its id, or -1 (with
    // the reason) for a full table or a name already taken.
    int32_t AddWaypoint(const navNODE& node, dsSTRING* error = nullptr);
    // After a node's shape took a new name: the index follows it.
    void OnWaypointRenamed(navNODE* node, const dsSTRING& oldName);
    // Enters the node's current name with its id.
    void RegisterName(navNODE* node);
    // Flag 0x4000, a fixed shape, out of every nav system; the name index
    // keeps the name. Nothing for an invalid id.
    void RemoveWaypoint(int32_t id);
    // TEMP_BLOCKED on the node for navTEMP_BLOCK_TIME; null or a node of
    // another table is ignored.
    void BlockWaypointTemporarily(navNODE* node);
    // Drops the entries whose id is no longer valid (those lifted before),
    // then counts the others down; one that runs out (m3dCountDown) clears
    // TEMP_BLOCKED and is dropped on the next call.
    void UpdateTemporaryBlocks(float dt);
    int32_t TemporaryBlockCount() const { return m_tempBlocks.Count(); }
    // The group of a node's name: the text before its last "|" (not at
    // position 0), else before its last "_HSM_" (any case, not at 0); else
    // empty.
    static dsSTRING WaypointGroupName(const navNODE& node);
    // Appends the id of every waypoint the search iterator accepts whose name
    // starts with the prefix (every one for an empty prefix).
    void CollectWaypoints(dsVECTOR<int16_t>& out, const char* namePrefix);

    // --- the string pool ---
    // A copy of the text (null for null): in the last pool page while the
    // pool is on (a new page when it does not fit; a text of 8,191 bytes or
    // more gets a heap block), else in a heap block.
    char* AllocString(const char* text);
    // A heap block is freed; a pooled text gives its bytes back only when it
    // is the newest of the last page. Null is ignored.
    void FreeString(char* text);
    // On (8,192 used: no open page) or off (navPOOL_OFF).
    void SetStringPool(bool on);
    int32_t StringPoolUsed() const { return m_poolUsed; }
    int32_t StringPoolPages() const { return m_poolPages.Count(); }

    // A link touched a node outside every nav system: dynamic links changed;
    // a transition node's links must be made again (its 0x200 cleared), any
    // other node makes the next transition pass look at every one.
    void NoteUnsystemedLink(uint16_t id);

    // --- navigation data (nav_manager_io.cpp) ---
    // The level's navigation, replacing what the data does not name: the
    // block when it is not empty, else the text parsed as "scene
    // waypoints". False with the reason (the block's fault with its offset,
    // or the parse error) when the data was bad; what was read before stays.
    // Waypoints flagged for a link group or outside every nav system are
    // then queued for autolinking and put in their link groups.
    bool LoadSceneWaypoints(const dsVECTOR<uint8_t>& block, const dsSTRING& text, dsSTRING* error = nullptr);
    // An object's navigation merged in as "INSTANCE|NAME" waypoints bound
    // to it (its nav systems are ignored); nothing when its description
    // text holds "ai_waypoints_disable". As LoadSceneWaypoints otherwise.
    bool LoadObjectWaypoints(entENTITY* owner, const dsVECTOR<uint8_t>& block, const dsSTRING& text,
                             const dsSTRING& description, bool autolink, dsSTRING* error = nullptr);
    // The navigation an entity's template carries (its block, chunk 789,
    // else its text, chunk 779) merged in through LoadObjectWaypoints, its
    // waypoints queued for autolinking; the instance's own description
    // text may hold "ai_waypoints_disable". True when there is nothing to
    // load (no instance, no template, no navigation).
    bool LoadEntityNavigation(entENTITY* entity, dsSTRING* error = nullptr);
    // The current navigation as a block, or as "Navigation" of `root`.
    void SaveWaypointsBlock(dsVECTOR<uint8_t>& out);
    void SaveWaypointsText(psSECTION& root);
    // A parameter-script file: false when it does not save or load (an
    // empty name never loads).
    bool SaveWaypointsFile(const char* fileName);
    bool LoadWaypointsFile(const char* fileName);

    // --- maintenance (nav_upkeep.cpp) ---
    // Once per AI frame: the initial obstacle scan once, then the first
    // phase with work (removed and pending obstacles, measured obstacles,
    // autolinking and link groups, transition links), within the budget.
    void Update();
    // A full pass now (level start, script requests); the update after next
    // is full too.
    void Flush();
    // No maintenance work is left.
    bool IsIdle() const;

    // Autolinking: ids waiting in order, never twice; compound and
    // unsystemed nodes go first. Unusable (mask 6) or invalid ids are not
    // queued.
    void QueueAutolink(int32_t id);
    // Links queued nodes; limited, it stops after the node that passed the
    // budget. Whether the budget was passed.
    bool ProcessAutolinkQueue(bool limited);
    void AutolinkNode(int32_t id);
    void LinkNodeIntoSystem(navSYSTEM& system, int32_t id, navNODE& node, const m3dV& position);
    // The cores of "NavRelinkWPToNS" and "NavRemoveWPFromNS"; false with the
    // reason.
    bool RelinkNodeToSystem(navNODE& node, navSYSTEM& system, int32_t id, dsSTRING* error = nullptr);
    bool RemoveNodeFromSystem(navSYSTEM& system, int32_t id, dsSTRING* error = nullptr);
    const dsVECTOR<uint16_t>& GetAutolinkQueue() const { return m_autolinkQueue; }

    // Moved hideout waypoints (nav_wall_link.h): the id added once, only a
    // hideout waypoint's; a wall link or a node with the top flag bit goes
    // to the front. Whether it was added.
    bool AddMovedHideout(int32_t id);
    const dsVECTOR<uint16_t>& GetMovedHideouts() const { return m_movedHideouts; }

    // Link groups: an active node with flag 0x40000000 and a link group
    // name joins the group of that name.
    void AddToLinkGroup(const navNODE& node, int32_t id);
    const dsVECTOR<navLINK_GROUP>& GetLinkGroups() const { return m_linkGroups; }

    // Obstacles: an entity whose instance the AI calls a blocker (or that
    // has a blocker box) waits to be measured, once; removing an instance
    // drops it from the waiting list and schedules taking its marks back
    // (so do obstacles whose entity ended).
    void AddBlocker(entENTITY* entity);
    void RemoveBlocker(objINSTANCE* instance);
    int32_t PendingBlockerCount() const { return m_pendingBlockers.Count(); }
    // Whether the entity waits to be measured.
    bool IsPendingBlocker(const entENTITY* entity) const;
    const dsVECTOR<navBLOCKER>& GetBlockerRecords() const { return m_blockerRecords; }
    const dsVECTOR<navBLOCKER>& GetAppliedBlockers() const { return m_appliedBlockers; }
    // The nodes bound to the instance are queued for autolinking and offered
    // to their link groups.
    void QueueEntityNodes(const objINSTANCE* instance);

    // Transition links between nav systems from the nodes with flag 0x100:
    // all of them (level set-up), or those that changed.
    void BuildTransitionLinks();
    void UpdateTransitionLinks();

    // The scoring curves of the neighbour searches (keys: distances).
    m3dSPL_LINEAR1D searchCurve;
    m3dSPL_LINEAR1D secondSearchCurve;
    m3dSPL_LINEAR1D searchCurveSpecial;
    int32_t workCounter = 0;
    // The most work any one budgeted loop reached (a test hook).
    int32_t peakWork = 0;
    uint8_t dynamicLinksChanged = 0;
    uint8_t transitionsDirty = 0;
    uint8_t initialScanDone = 0;
    uint32_t updateFlags = 0;

    // --- nav systems ---
    int32_t SystemCount() const { return m_systemCount; }
    // Exact, case-sensitive; -1 when none.
    int32_t FindSystem(const char* name) const;
    navSYSTEM* GetSystem(const char* name) { return GetSystemAt(FindSystem(name)); }
    // Null unless 0 <= index < 64 and index < count.
    navSYSTEM* GetSystemAt(int32_t index);
    // A new system of that name; null when 64 exist.
    navSYSTEM* AddSystem(const char* name);

    // The transitions between the nav systems; emptied by Reset.
    navTRANSITION_GRAPH& GetTransitions() { return m_transitions; }

    navPENALTY_MAP* GetPenaltyMap() const { return m_penaltyMap; }
    void SetPenaltyMap(navPENALTY_MAP* map) { m_penaltyMap = map; }

private:
    struct TEMP_BLOCK {
        int16_t id = -1;
        float secondsLeft = 0.0f;
    };
    void FreePool();

    dsVECTOR<navNODE> m_waypoints;
    // Names refused since the last reset for a full table (only the first
    // is logged).
    int32_t m_refusedWaypoints = 0;
    dsVECTOR<TEMP_BLOCK> m_tempBlocks;
    dsVECTOR<char*> m_poolPages;   // owned, navPOOL_PAGE bytes each
    int32_t m_poolUsed = navPOOL_OFF;
    navNAME_INDEX m_names;
    navSYSTEM m_systems[navMAX_SYSTEMS];
    int32_t m_systemCount = 0;
    navTRANSITION_GRAPH m_transitions;
    navPENALTY_MAP* m_penaltyMap = nullptr;

    bool IsFullMode() const;
    bool BlockerWorkSkipped() const;
    bool StepBlockers();
    bool ApplyBlockers();
    bool AutolinkStep();
    void ProcessLinkGroups();
    void LinkGroup(navLINK_GROUP& group);
    void AddWork(int32_t units);
    void TransitionPass(bool all);

    dsVECTOR<uint16_t> m_autolinkQueue;
    dsVECTOR<uint16_t> m_movedHideouts;
    dsVECTOR<navLINK_GROUP> m_linkGroups;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_pendingBlockers;
    dsVECTOR<navBLOCKER> m_blockerRecords;
    dsVECTOR<navBLOCKER> m_appliedBlockers;
    dsVECTOR<navBLOCKER> m_removedBlockers;   // applied, to be taken back
};

// Walks the waypoint table from the first accepted record on: the
// all-waypoints iterator accepts every record that is not DELETED.
class navWAYPOINT_ITERATOR {
public:
    explicit navWAYPOINT_ITERATOR(navMANAGER& manager) : m_manager(manager) {}
    virtual ~navWAYPOINT_ITERATOR() = default;
    // To the first accepted record (call once after construction).
    void Begin()
    {
        m_index = -1;
        Advance();
    }
    void Advance()
    {
        while (++m_index < m_manager.WaypointCount())
            if (Accept(m_index))
                return;
    }
    bool IsEnd() const { return m_index >= m_manager.WaypointCount(); }
    int32_t Index() const { return m_index; }
    navNODE* Node() const { return m_manager.GetWaypointAt(m_index); }

protected:
    virtual bool Accept(int32_t index) const
    {
        const navNODE* node = m_manager.GetWaypointAt(index);
        return node && !(node->flags & navNODE_DELETED);
    }
    navMANAGER& m_manager;

private:
    int32_t m_index = -1;
};

// The iterator of searches: the virtual waypoints (ids 0 and 1) are skipped.
class navSEARCH_WAYPOINT_ITERATOR final : public navWAYPOINT_ITERATOR {
public:
    using navWAYPOINT_ITERATOR::navWAYPOINT_ITERATOR;

protected:
    bool Accept(int32_t index) const override { return index > 1 && navWAYPOINT_ITERATOR::Accept(index); }
};

// What navigation asks of the AI. The AI system implements it.
class navAI_HOST {
public:
    virtual ~navAI_HOST() = default;
    // The level's navigation manager, or null.
    virtual navMANAGER* GetNavManager() const = 0;
    // The points whose proximity adds to a candidate's penalty (none: null).
    virtual const dsVECTOR<m3dV>* GetPenaltyPoints() const { return nullptr; }
    // The two cover angle limits in degrees, read afresh at every cover
    // test: sideLimit bounds the side a sided cover node turns its cover to,
    // otherLimit the other side and both sides of a node without side bits.
    virtual void GetCoverAngleLimits(float& sideLimit, float& otherLimit) const
    {
        sideLimit = 0.0f;
        otherLimit = 0.0f;
    }
    // Obstacle work is suspended (the AI's global state bit 0x4); a full
    // pass runs every phase without limits.
    virtual bool IsBlockerWorkSuspended() const { return false; }
    // The instance's physics body makes it a blocker (its rigid-body
    // description's flag 0x400, "notifyAIonMovement").
    virtual bool IsPhysicsBlocker(objINSTANCE* instance) const
    {
        (void)instance;
        return false;
    }
    // The instance's blocker box (the manager inflates it by 0.05); false
    // when it has none.
    virtual bool GetBlockerBox(objINSTANCE* instance, m3dOBOX& out) const
    {
        (void)instance;
        (void)out;
        return false;
    }
    // Registers the entity with the AI's obstacles; false: try again later.
    virtual bool RegisterObstacle(entENTITY* entity)
    {
        (void)entity;
        return true;
    }
    // The instance keeps its blocking when unblocked ("ai_waypoints_disable").
    virtual bool KeepsBlocking(const objINSTANCE* instance) const
    {
        (void)instance;
        return false;
    }
    // The world matrix of the entity's physics body; false when it has none
    // (its instance's matrix stands then).
    virtual bool GetBodyMatrix(entENTITY* entity, m3dMATR& out) const
    {
        (void)entity;
        (void)out;
        return false;
    }
    // Every entity the initial obstacle scan offers to AddBlocker.
    virtual void CollectObstacleCandidates(dsVECTOR<entENTITY*>& out) const { (void)out; }
    // The nav systems of a compound or unsystemed node (those of the
    // navigation domains around it); false when none.
    virtual bool GetNodeSystems(const navNODE& node, dsVECTOR<navSYSTEM*>& out)
    {
        (void)node;
        (void)out;
        return false;
    }
    // The link objects of link groups: whether the service exists, and the
    // flags of the node's link object (-1: none).
    virtual bool HasLinkObjects() const { return false; }
    virtual int32_t LinkObjectFlags(navNODE& node)
    {
        (void)node;
        return -1;
    }
};

// Two nodes of link groups face each other: reference points (centre plus
// plane direction) within 2.0, opposite directions, in line (0.98).
bool navNodesFace(const navNODE& a, const navNODE& b);
// The contact test of autolinking: both active, of different non-empty link
// groups, reference points 1.3 to 6.2 apart, side bits clear or different,
// directions alike (0.95) and across the line between them (0.5).
bool navIsContactAccepted(const navNODE& a, const navNODE& b);

// The host navigation asks (null: none, and every lookup answers none).
void navSetAiHost(navAI_HOST* host);
navAI_HOST* navGetAiHost();
// The host's manager, or null.
navMANAGER* navGetManager();
// The nav system of that id; null without a manager, for an id above 63 or
// not below the system count.
navSYSTEM* navGetSystemById(int32_t id);
// The manager's penalty map; may be null.
navPENALTY_MAP* navGetPenaltyMap();

// The waypoint-name functions over the current manager.
int32_t aiFindWaypointByName(const char* name);
int32_t aiFindOrCreateWaypoint(const char* name);
void aiRemoveWaypoint(int32_t id);
navSYSTEM* aiFindNavSystemByName(const char* name);

// The link operation of the four script functions: the nav system by name,
// then navSYSTEM::Link. False (the reason in `error` when given) for an
// unknown system or when the link changed nothing.
bool navLinkByName(const char* system, const char* wpA, const char* wpB, bool doLink, bool twoWay,
                   const char* smtObjName, dsSTRING* error = nullptr);
