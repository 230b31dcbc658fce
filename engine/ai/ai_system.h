// aiSYSTEM: the AI system actor, one for the run, and what the danger map,
// the proximity queries and the CACHE8 actor read of it.
//
// The system owns the danger map and (when the AI has one) the navigation
// manager, whose link notices it routes to the map; it is the host that
// navigation asks for the manager (navAI_HOST). It keeps the unit entry
// list (one entry per awake AI unit, owned by the unit, from its start to
// its death or removal: RegisterUnit, UnregisterUnit), the per-player
// entry list (the participant objects of its trackers, in player order),
// the participant trackers, the table of navigation systems in use, the
// danger objects it was told of, the strike locks (ai_strike_locks.h: its
// sparse tables emptied at level end), a flag word (aiSYS_PLAYERS_STALE: the
// per-player list is out of date) and three countdown timers.
//
// As the AI manager it owns the navigation manager (made with it), the
// behaviour descriptors ("behav.ps", LoadData), the target registry with
// its agents (one per registered unit), the working-unit list, and its
// manager flags (aiMGR_*). The game AI derives its manager class from it
// and makes the one instance, named "AI" (aiStartup installs it); the
// virtual hooks below (Prepare, TeamTest, PositionTransform, the
// navigation filters, CreateBehaviour, GravityAt, ReachAcrossFloor,
// OnPlayerHit, DebugPause) are the game AI's; their defaults are the engine's own answers. A level start
// (Reset) resets or soft-resets the navigation manager and loads the
// scene's waypoints; LevelEnd clears the per-level data.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_danger_map.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_exclamations.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_nav_blockers.h"
#include "engine/ai/ai_nav_hooks.h"
#include "engine/ai/ai_queries.h"
#include "engine/ai/ai_search_points.h"
#include "engine/ai/ai_strike_locks.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_target_candidates.h"
#include "engine/ai/ai_time_slice.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node_search.h"
#include "engine/ps/ps_section.h"

class aiSQUAD;
struct dmgSIMPLE_DAMAGE;
class entENTITY;
struct entNOTICE;
struct gsPLAYER;

// The system's flag word.
inline constexpr uint32_t aiSYS_PLAYERS_STALE = 0x8;
inline constexpr uint32_t aiSYS_NO_WEAPON_SETUP = 0x10;   // units prepare no weapons
// The penalty levels of a domain's area (NavSysPenalizeByDomain).
inline constexpr int32_t aiNAV_PENALTY_MIN = 1;
inline constexpr int32_t aiNAV_PENALTY_MAX = 10;
// The manager flags (aiSYSTEM::GetManagerFlags).
enum : uint32_t {
    aiMGR_CREATED = 0x1,
    aiMGR_RUNNING = 0x2,      // a level runs: set by Reset, cleared by LevelEnd
    aiMGR_JUST_RESET = 0x4,   // until the first Update after Reset
    aiMGR_RESET = 0x8,        // set by Reset, cleared by ForceActive
    aiMGR_LEVEL_END = 0x10,   // while LevelEnd runs
    aiMGR_UPDATED = 0x700,    // set by every Update
    aiMGR_FORCED = 0x1000,    // ForceActive; cleared with the per-level data
    // Set by an Update in which some unit perceives the first player.
    aiMGR_PLAYER_PERCEIVED = 0x10000,
};
// The radius of NearestNavNode.
inline constexpr float aiNEAREST_NODE_RADIUS = 100.0f;
// ManyUnitsMatching: more than this many.
inline constexpr int32_t aiMANY_UNITS = 3;
// The domain name that lets the manager choose (SetUnitDomain).
inline constexpr char aiAUTO_DOMAIN[] = "AUTO";
// The name of the manager actor.
inline constexpr char aiMANAGER_NAME[] = "AI";
// The messages of an object's movement (its physics part's motion
// detector): it started moving, it came to rest.
inline constexpr int32_t aiMSG_OBJECT_MOVING = 1026;
inline constexpr int32_t aiMSG_OBJECT_AT_REST = 1027;
// WarnUnitsOfMovingObject: the least speed, the seconds of motion the box
// is swept over, the margin around it.
inline constexpr float aiWARN_MIN_SPEED = 3.0f;
inline constexpr float aiWARN_SWEEP_TIME = 3.0f;
inline constexpr float aiWARN_MARGIN = 1.0f;
// The number of countdown timers.
inline constexpr int32_t aiSYS_TIMER_COUNT = 3;

// Follows the players of one kind: gives the participant object of a player
// it accepts, and advances each frame.
class aiPARTICIPANT_TRACKER {
public:
    virtual ~aiPARTICIPANT_TRACKER() = default;
    // The participant of the player in slot `index`; null when not accepted.
    virtual aiPLAYER_ENTRY* Accept(int32_t index, const gsPLAYER& player) = 0;
    virtual void Update(float dt) { (void)dt; }
};

class aiSYSTEM : public iaIACTOR, public navAI_HOST {
public:
    // Makes the navigation manager; the working-unit list has room for 4.
    aiSYSTEM();
    ~aiSYSTEM() override;

    // --- the AI manager (ai_system_manager.cpp) ---
    // Prepare, "behav.ps" from the game package as the behaviour
    // descriptors (a missing file leaves them as they were), and
    // "default_teams.ps"; once one of the files was read, later calls do
    // nothing. False when Prepare fails.
    bool LoadData();
    bool IsDataLoaded() const { return m_dataLoaded; }
    const psSECTION& GetBehaviourDescriptors() const { return m_behav; }
    // The game AI's preparation of its own data; whether it succeeded.
    virtual bool Prepare() { return true; }
    // Whether an actor of the team passes the filter (the game AI's team
    // test); the base: the same team.
    virtual bool TeamTest(const dsSTRID& team, const dsSTRID& filter) const { return team == filter; }
    // The offset vector of the domain choice for a position; the base: the
    // position itself.
    virtual m3dV PositionTransform(const m3dV& position) const { return position; }
    // A navigation request's waypoint filter for the unit (ai_nav_hooks.h);
    // the base: the engine's choice.
    virtual std::unique_ptr<aiNAV_WP_FILTER> MakeNavWaypointFilter(aiUNIT& unit)
    {
        (void)unit;
        return std::make_unique<aiNAV_WP_FILTER>();
    }
    // The unit is to plan its moves anew (its gravity changed under a walk
    // it planned): the base drops its navigation agent's move target, so
    // the next move is planned from where the unit now is.
    virtual void ReplanUnit(aiUNIT& unit);
    // The behaviour the unit's stack makes for a requested kind (the stack's
    // CreateByKind, after a tool's or test's factory): `kind` may be changed
    // to the kind made. The base: the kind's registered class
    // (bhvCreateBuiltIn), the kind unchanged; null for a kind without one.
    virtual bhvBASE* CreateBehaviour(int32_t& kind, aiUNIT* unit);
    // The gravity the behaviours plan with at a point; the base: the
    // motion constants' gravity.
    virtual m3dV GravityAt(const m3dV& point) const
    {
        (void)point;
        return MotionConstants().gravity;
    }
    // Whether the unit's waypoint-reach test measures across its floor
    // (`surface`, as the caller asks) or by the straight distance; the base:
    // as asked.
    virtual bool ReachAcrossFloor(const aiUNIT& unit, bool surface) const
    {
        (void)unit;
        return surface;
    }
    // A player character took a hit that did not kill it (its health
    // property tells); the base does nothing.
    virtual void OnPlayerHit(iaIACTOR* player, const dmgSIMPLE_DAMAGE& hit)
    {
        (void)player;
        (void)hit;
    }
    // The smart-link filter for the unit; the base gives no sub-path.
    virtual std::unique_ptr<aiSMART_LINK_FILTER> MakeSmartLinkFilter(aiUNIT& unit)
    {
        (void)unit;
        return std::make_unique<aiSMART_LINK_FILTER>();
    }
    // The debug pause (on or off) for the units; the base pauses nothing.
    virtual void DebugPause(bool paused) { (void)paused; }
    // The navigation systems (indices) of the hideout regions a waypoint
    // lies in, `out` emptied first; whether it found any. The base knows
    // no regions.
    virtual bool HideoutNavSystems(const navNODE& waypoint, dsVECTOR<int32_t>& out)
    {
        (void)waypoint;
        out.Clear();
        return false;
    }

    // A level start: LoadData, the per-level data cleared; the navigation manager
    // soft-reset for a reload of the same level (sameLevel), else reset with
    // the scene's waypoints (the current scene's, when there is one); the
    // manager flags RUNNING, JUST_RESET and RESET; the "ai: level start"
    // line on the debug output.
    // After the scene's waypoints, every started entity's navigation (its
    // template's, LoadEntityNavigation) is merged in.
    void StartLevel(bool sameLevel);
    // The actor messages aiStartup makes the system a listener of:
    //   iaMSG_STARTED (while a level runs): the entity merges in the
    //     navigation its template carries and, when it blocks the way (a
    //     physics blocker or a declared obstacle), waits to be measured as
    //     the navigation manager's obstacle; a physics blocker is watched
    //     for its movement (below);
    //   iaMSG_REMOVING: the removed object's obstacle marks are taken back
    //     and the danger map forgets it;
    //   entMSG_NOTICE (the entity's record, by its tag and size): the alerts
    //     of every registered unit but the sender hear the notice as a
    //     noise: the loudness class is the first word of the sender's sound
    //     record (-1 by default, which no unit hears), the texts its name,
    //     class and the notice's text;
    //   aiMSG_OBJECT_MOVING, aiMSG_OBJECT_AT_REST (sent by the entity): a
    //     moving obstacle's marks are taken back; at rest it is measured
    //     again where it stands.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Every started entity's navigation merged in (StartLevel's step).
    void MergeStartedEntitiesNavigation();
    // The navigation the entity's template carries merged in.
    void MergeNavigationOf(entENTITY* entity);
    // A moving object warns the units in its way: nothing below a speed of
    // aiWARN_MIN_SPEED; otherwise the box swept along the (unit) direction
    // by aiWARN_SWEEP_TIME x speed and widened by aiWARN_MARGIN on every
    // side; every registered unit the AI runs, other than the object, whose
    // position lies in it hears the object's position (its perception's
    // flying-object dodge). The units warned.
    int32_t WarnUnitsOfMovingObject(const iaIACTOR* object, const m3dV& position, const m3dV& direction, float speed,
                                    const m3dBOX& box);
    // The watched objects (the physics blockers, "notifyAIonMovement": the
    // level start's entities and those started while it runs) that move
    // at least at aiWARN_MIN_SPEED warn the units in their way; gone ones
    // leave the watch. Run by Update.
    void WarnOfMovingObjects();
    // Watches the entity when it is a physics blocker (once).
    void WatchMovement(entENTITY* entity);
    // entMSG_NOTICE's noise to the alerts (see DefaultMessage).
    void HearNotice(const entNOTICE& notice, const iaOBJECT* sender);
    int32_t WatchedCount() const { return m_movingWatch.Count(); }
    // The level's end: every agent's level end, the per-level data cleared,
    // the navigation manager reset without the virtual waypoints.
    void EndLevel();
    uint32_t GetManagerFlags() const { return m_managerFlags; }
    bool IsJustReset() const { return (m_managerFlags & aiMGR_JUST_RESET) != 0; }
    bool IsPlayerPerceived() const { return (m_managerFlags & aiMGR_PLAYER_PERCEIVED) != 0; }
    // Sets FORCED, clears RESET.
    void ForceActive();
    // A full navigation pass now (navMANAGER::Flush), as when play starts
    // at a checkpoint; nothing without a navigation manager.
    void ForceUpdate();
    // Whether the unit runs its AI: only while FORCED or a level runs, and
    // for a unit that is not dead.
    bool IsAiActive(const aiUNIT* unit) const;

    // The live behaviours no unit's stack holds (a diagnostic).
    int32_t UnaccountedBehaviours() const;
    // Over the agents: the unit of that object id (null when none); the
    // units of the team.
    aiUNIT* FindUnitById(int32_t id) const;
    int32_t CountUnitsOfTeam(const dsSTRID& team) const;
    // Over the agents: the units not out of action that came from the
    // object (their spawn domain).
    int32_t CountUnitsAttachedTo(const iaIACTOR* object) const;
    // Over the agents and the player targets: those whose team passes the
    // team test with the filter; "many" is more than aiMANY_UNITS.
    int32_t CountUnitsMatching(const dsSTRID& filter) const;
    bool ManyUnitsMatching(const dsSTRID& filter) const { return CountUnitsMatching(filter) > aiMANY_UNITS; }
    // The per-frame unit list: no duplicates; removal moves the last unit
    // into the gap; null is ignored.
    void AddWorkingUnit(aiUNIT* unit);
    void RemoveWorkingUnit(aiUNIT* unit);
    aiUNIT* FindWorkingUnitByName(const char* name) const;
    int32_t WorkingUnitCount() const { return m_workingUnits.Count(); }
    // The first usable waypoint within aiNEAREST_NODE_RADIUS of the point
    // (the node search); -1 when none.
    int32_t NearestNavNode(const m3dV& point);
    // The navigation domain of the unit: "AUTO" lets the manager choose by
    // the unit's position (nothing for a dead unit or one whose domain is
    // fixed; answers 0); any other name is looked up among the navigation
    // domains. The domain's index among them; -1 when none.
    int32_t SetUnitDomain(aiUNIT* unit, const char* name);
    // The domain choice for a position: the domains that contain it; of
    // several, the one with the nearest usable waypoint inside it, the
    // earlier on ties. Its index; -1 when none.
    int32_t ChooseDomain(const m3dV& position);
    // The entity of the level's object of that name when it carries a smart
    // object; null otherwise (and for group objects, whose members are not
    // looked at yet).
    iaIACTOR* FindSmartObject(const char* name) const;
    // The motion constants of the behaviours: gravity (0, -9.8, 0), then 1.5
    // and 0.5.
    struct MOTION_CONSTANTS {
        m3dV gravity = {0.0f, -9.8f, 0.0f};
        float first = 1.5f;
        float second = 0.5f;
    };
    virtual const MOTION_CONSTANTS& MotionConstants() const;
    // Makes the unit an agent of the target registry unless it is one.
    void EnsureAgent(aiUNIT* unit);
    // A unit is out (dead or removed): its leave step (UnregisterUnit),
    // said on the debug output; while a level runs, an agent unit loses its
    // agent slot and leaves the working units.
    virtual void UnitRemoved(iaIACTOR* object);
    // "[none]" for an empty list, else each name after "\r\n\t".
    static dsSTRING DumpNameList(const dsVECTOR<dsSTRING>& names);

    // The debug pause first: the frame's "pause" mode (gsMODE_PAUSE)
    // turning on or off calls DebugPause with it. Then the query service's,
    // the exclamation system's and the danger map's Update with the frame
    // time, then the navigation manager's maintenance step.
    void Update() override;
    // Whether the last Update saw the frame paused.
    bool DebugPaused() const { return m_debugPaused; }
    // The exclamation system's level start.
    void OnLevelStarted() override;
    // StartLevel: a reload when the level has the name of the one started
    // last and has not ended since.
    bool LevelStart() override;
    // EndLevel; the next LevelStart is no reload.
    void LevelEnd() override;
    // The actor's own suspension, then the groups' scripts held or released
    // with it.
    void OnSuspendChanged(bool suspended) override;

    aiDANGER_MAP& GetDangerMap() { return m_dangerMap; }

    // The behaviour id counter, one for the run: each call answers the next
    // id, 0 again after 0xFFFFFF. Set sets the id the next call answers.
    static int32_t NextBehaviourId();
    static void SetNextBehaviourId(int32_t id);
    // The behaviours made and not yet disposed of.
    static void CountLiveBehaviours(int32_t delta) { s_liveBehaviours += delta; }
    static int32_t LiveBehaviours() { return s_liveBehaviours; }
    // The navigation manager, or null.
    navMANAGER* GetNavManager() const override { return m_navManager.get(); }
    // The cover angle limits: the corner angle for the sided side, the
    // middle angle for the rest.
    void GetCoverAngleLimits(float& sideLimit, float& otherLimit) const override
    {
        sideLimit = m_hoMaxAngleCorner;
        otherLimit = m_hoMaxAngleMiddle;
    }
    // An instance whose body set's rigid-body description says
    // "notifyAIonMovement" (its flag 0x400): the level start's obstacle scan
    // takes it.
    bool IsPhysicsBlocker(objINSTANCE* instance) const override;
    // An obstacle's box: its instance's oriented box, for a physics blocker
    // or an instance a script declared ("NavBlockObj"); false for any other
    // (a character's box never blocks the waypoints under it).
    bool GetBlockerBox(objINSTANCE* instance, m3dOBOX& out) const override;
    // Every entity of the actor manager (the first obstacle scan).
    void CollectObstacleCandidates(dsVECTOR<entENTITY*>& out) const override;
    // An instance whose description text holds "ai_waypoints_disable"
    // keeps its blocking when it is unblocked.
    bool KeepsBlocking(const objINSTANCE* instance) const override;
    // The main body's world matrix of the entity's body set; false without
    // one, or for a body not yet in a physics world (the instance's own
    // matrix stands then).
    bool GetBodyMatrix(entENTITY* entity, m3dMATR& out) const override;
    // Takes the manager (null drops it) and flushes its maintenance; its link
    // notices reach the danger map.
    void SetNavManager(std::unique_ptr<navMANAGER> manager);
    // The node of the id; null without a manager, for a negative id or one
    // not below the node count.
    navNODE* GetNavNode(int32_t id) const;

    // A removed object: the danger map is told.
    void OnObjectRemoved(iaOBJECT* object);
    // An object source for the entity, then its record in the danger list;
    // nothing for null.
    virtual void AddDangerObject(entENTITY* entity, int32_t kind);
    // The reset at the end of a level: the danger map, the systems in use
    // and the queries are cleared.
    void Reset();
    // A unit's activation (its start, once the unit wakes): its danger
    // sources; its team counts one more active unit. Nothing for null or a
    // unit active already, so a unit counts once.
    void ActivateUnit(aiUNIT* unit);
    // The unit's team count drops by one (the team it was counted under);
    // nothing for a unit not active.
    void DeactivateUnit(aiUNIT* unit);
    // The unit's registration at its start: its own entry (aiUNIT::
    // GetOwnEntry, with its team's key) joins the unit entries, the unit
    // the unit list (the group manager's) and the target registry's agents,
    // and the debug output says so. False for null or a unit already listed
    // in the unit entries.
    bool RegisterUnit(aiUNIT* unit);
    // The unit's leave step: every entry of the unit out of the unit
    // entries, the unit out of the unit list, deactivated. Nothing for a
    // unit not registered but its deactivation. Whether an entry went.
    // With ownEntryOnly only the unit's own entry is looked for, by address,
    // and no other entry is read (a unit's destructor: entries others put
    // in the list may be gone by then).
    bool UnregisterUnit(aiUNIT* unit, bool ownEntryOnly = false);
    // Whether an entry of the unit is in the unit entries.
    bool IsUnitRegistered(const aiUNIT* unit) const;
    // The unit's team changed: its entry takes the new team's key and an
    // active unit moves to the new team's count.
    void UnitTeamChanged(aiUNIT* unit);
    // A navigation system comes into use (registered with the danger map
    // unless already in use) or leaves it.
    void UseNavSystem(int16_t index);
    void ReleaseNavSystem(int16_t index);
    // The units counted in the nav system at the table index (their
    // navigation agents' SetSystem); 0 outside the table.
    int32_t NavSystemUsers(int32_t index) const;
    // Adds delta to that count, not below 0; nothing outside the table.
    void AddNavSystemUsers(int32_t index, int32_t delta);

    // The number of players in the player list (present slots).
    static int32_t CountPlayers();
    // False when the player list holds no player; otherwise the per-player
    // list becomes, per player in index order, the participant of the first
    // tracker that accepts it (none for a player none accepts). True.
    bool RebuildPlayerEntries();
    void UpdateTrackers(float dt);

    // The target registry: the records of what the AI aims at, each unit's
    // own among them.
    aiTARGET_REGISTRY& GetTargets() { return m_targets; }
    // The time slicing of optimisable units and the players' pressure,
    // both run by Update (ai_time_slice.h).
    aiTIME_SLICER& GetTimeSlicer() { return m_timeSlicer; }
    aiPRESSURE& GetPressure() { return m_pressure; }
    const aiTARGET_REGISTRY& GetTargets() const { return m_targets; }
    // The deferred query service; cleared by Reset.
    aiQUERIES& GetQueries() { return m_queries; }
    // The groups: updated each frame, the dummy groups made at a level
    // start, all destroyed by Reset.
    aiGRP_MANAGER& GetGroups() { return m_groups; }
    // The points units searching for a lost enemy share (ai_search_points.h).
    aiSEARCH_POINTS& GetSearchPoints() { return m_searchPoints; }
    // The live squads (ai_squad.h): added once, removed, found by name
    // (case-sensitive; null when none).
    void AddSquad(aiSQUAD* squad);
    void RemoveSquad(aiSQUAD* squad);
    aiSQUAD* FindSquad(const char* name) const;
    aiBLOCKERS& GetBlockers() { return m_blockers; }
    // The exclamation system, made and loaded ("bass.cls") with the system;
    // a replacement takes its place (null keeps the one held).
    aiEXCLAMATIONS& GetExclamations() { return *m_exclamations; }
    // The globally disabled strikes and the shared sparse tables.
    aiSTRIKE_LOCKS& GetStrikeLocks() { return m_strikeLocks; }
    void SetExclamations(std::unique_ptr<aiEXCLAMATIONS> exclamations);
    // The units listed as speaking besides those the exclamation system
    // holds a line for.
    void SetSpeaking(aiUNIT* unit, bool speaking);
    bool IsExclaiming(const aiUNIT* unit) const;

    // --- operations behind the global AI script functions ---
    void SetHOMaxAngleCorner(float angle) { m_hoMaxAngleCorner = angle; }
    void SetHOMaxAngleMiddle(float angle) { m_hoMaxAngleMiddle = angle; }
    float GetHOMaxAngleCorner() const { return m_hoMaxAngleCorner; }
    float GetHOMaxAngleMiddle() const { return m_hoMaxAngleMiddle; }
    void SetPlayerAttackers(int32_t maxMelee, int32_t maxRanged)
    {
        m_maxMeleeAttackers = maxMelee;
        m_maxRangedAttackers = maxRanged;
    }
    int32_t GetMaxMeleeAttackers() const { return m_maxMeleeAttackers; }
    int32_t GetMaxRangedAttackers() const { return m_maxRangedAttackers; }
    // Appended unless listed; null is ignored.
    void RegisterDeathSmtObject(iaIACTOR* object);
    // The first matching entry goes; the order stays.
    void UnregisterDeathSmtObject(iaIACTOR* object);
    int32_t CountDeathSmtObjects() const { return m_deathSmtObjects.Count(); }
    const dsVECTOR<dsWEAK_REF<iaIACTOR>>& GetDeathSmtObjects() const { return m_deathSmtObjects; }
    // Acquires the object's target record unless it is an AI unit or a
    // player; always false (what scripts see).
    bool AddEnemy(iaIACTOR* object);
    // Removes such an object's record; units and players are left alone.
    void RemoveEnemy(iaIACTOR* object);
    // The index of a flag name; -1 when unknown. The second form registers
    // an unknown name.
    int32_t FindFlagName(const char* name) const;
    int32_t RegisterFlagName(const char* name);
    // The task flags every unit's task system waits on (ai_task_sys.cpp):
    // SetFlag answers whether the flag was new, ClearFlag whether it was held.
    bool SetFlag(dsSTRID flag);
    bool ClearFlag(dsSTRID flag);
    bool IsFlag(dsSTRID flag) const;

    // --- navigation-system commands (ai_nav_commands.cpp) ---
    // Over the navigation manager (GetNavManager): systems by
    // navMANAGER::FindSystem, waypoints by navMANAGER::FindWaypoint. Each
    // does nothing and answers false when its system, waypoint, instance or
    // domain is missing (or there is no manager). The links: both directions
    // or one (navLinkByName), through the smart object when one is named;
    // scripts see no answer of these four.
    bool NavLink(const char* sys, const char* wpA, const char* wpB, const char* smtObjName);
    bool NavLinkSingle(const char* sys, const char* wpA, const char* wpB, const char* smtObjName);
    bool NavUnLink(const char* sys, const char* wpA, const char* wpB);
    bool NavUnLinkSingle(const char* sys, const char* wpA, const char* wpB);
    // The scene instance of the name blocks navigation (with the object
    // part's name) or stops blocking by the kinds 4 and 8 (placed objects)
    // or 6 and 12 (physical ones).
    bool NavBlockObj(const char* instName, const char* objName);
    bool NavUnBlockObj(const char* instName, const char* objName);
    bool NavUnBlockPhysObj(const char* instName, const char* objName);
    // The waypoint's disabled bit (navNODE_BLOCKED); its links and other
    // flags stay.
    bool NavDisableWP(const char* wpName);
    bool NavEnableWP(const char* wpName);
    // Enables the waypoint, drops its links in every system that holds it
    // (it stays in them) and queues it for the manager's automatic linking.
    bool NavForceAutolinkWP(const char* wpName);
    // Moves the waypoint into the system (it leaves the others); refused
    // for a static system. Or takes it out of a system that holds it.
    bool NavRelinkWPToNS(const char* wpName, const char* sysName);
    bool NavRemoveWPFromNS(const char* wpName, const char* sysName);
    bool NavSysMarkStatic(const char* nsName, bool isStatic);
    // Gives the system's area of the domain (its node set of that name) the
    // level clamped to 1..10.
    bool NavSysPenalizeByDomain(const char* sys, const char* dom, int32_t level);
    // Deletes the system (navSYSTEM::Delete: it keeps its slot as
    // "[DELETED]", without nodes); its danger-map entries go and every unit
    // on it goes back to the automatic choice.
    bool NavSysRemove(const char* nsName);

    dsVECTOR<aiUNIT_ENTRY*>& GetUnitEntries() { return m_unitEntries; }
    const dsVECTOR<aiUNIT_ENTRY*>& GetUnitEntries() const { return m_unitEntries; }
    dsVECTOR<aiPLAYER_ENTRY*>& GetPlayerEntries() { return m_playerEntries; }
    // Trackers are not owned.
    dsVECTOR<aiPARTICIPANT_TRACKER*>& GetTrackers() { return m_trackers; }
    const dsVECTOR<int16_t>& GetNavSystemsInUse() const { return m_navInUse; }

    // The target candidate list every enemy selector collects into.
    aiTARGET_CANDIDATES& GetCandidates() { return m_candidates; }
    // The registry's enemies of each team, that collection starts from.
    aiTEAM_ENEMY_LISTS& GetTeamEnemies() { return m_teamEnemies; }

    uint32_t flags = 0;
    float timers[aiSYS_TIMER_COUNT] = {0.0f, 0.0f, 0.0f};
    // Enemy trackers lead their shots at moving targets.
    bool leadSwitch = true;
    // No unit throws its weapons away (aiUNIT::ThrowWeaponsAndItems).
    bool noThrowing = false;
    // The visions decay at fixed times (2.5 s falling from a player, else 0.5 s).
    bool fixedDecay = false;
    // How long a player stays known to a unit after it lost sight of it.
    float playerVisibilityGrace = 0.0f;
    // The reference value a unit's burst counter is weighed by where a
    // behaviour limits bursts (the game's zero-gravity shooting: fire is
    // held once the weighed value reaches 20).
    float burstReference = 25.0f;
    aiDANGER_LIST dangers;   // grenades, fires and bombs the units are told of (ai_danger_list.h)

private:
    void ClearLevelData();

    psSECTION m_behav;
    bool m_dataLoaded = false;
    bool m_levelStarted = false;
    bool m_debugPaused = false;
    dsSTRING m_lastLevel;
    uint32_t m_managerFlags = aiMGR_CREATED;
    dsVECTOR<dsWEAK_REF<aiUNIT>> m_workingUnits;
    navCANDIDATE_SET m_nearestSearch;
    aiDANGER_MAP m_dangerMap;
    std::unique_ptr<navMANAGER> m_navManager;
    dsVECTOR<aiUNIT_ENTRY*> m_unitEntries;       // not owned
    dsVECTOR<aiPLAYER_ENTRY*> m_playerEntries;   // not owned
    dsVECTOR<aiPARTICIPANT_TRACKER*> m_trackers;
    dsVECTOR<int16_t> m_navInUse;
    int32_t m_navUsers[navMAX_SYSTEMS] = {};
    dsVECTOR<dsWEAK_REF<entENTITY>> m_dangerObjects;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_movingWatch;   // WarnOfMovingObjects
    aiTARGET_REGISTRY m_targets;
    aiTIME_SLICER m_timeSlicer;
    aiPRESSURE m_pressure;
    aiTARGET_CANDIDATES m_candidates;
    aiTEAM_ENEMY_LISTS m_teamEnemies;
    aiQUERIES m_queries;
    std::unique_ptr<aiEXCLAMATIONS> m_exclamations;
    aiSTRIKE_LOCKS m_strikeLocks;
    aiGRP_MANAGER m_groups;
    aiSEARCH_POINTS m_searchPoints;
    dsVECTOR<dsWEAK_REF<aiSQUAD>> m_squads;
    bool FindSquadEntry(const aiSQUAD* squad) const;
    aiBLOCKERS m_blockers;
    bool m_blockersBusy = false;
    dsVECTOR<dsWEAK_REF<aiUNIT>> m_speaking;
    dsVECTOR<dsWEAK_REF<iaIACTOR>> m_deathSmtObjects;
    dsVECTOR<dsSTRING> m_flagNames;
    dsVECTOR<dsSTRID> m_taskFlags;   // sorted by text
    float m_hoMaxAngleCorner = 0.0f;
    float m_hoMaxAngleMiddle = 0.0f;
    int32_t m_maxMeleeAttackers = 888;
    int32_t m_maxRangedAttackers = 888;
    static int32_t s_nextBehaviourId;
    static int32_t s_liveBehaviours;
};

// The AI system actor of the run; null when none is set. Setting it makes
// it navigation's host.
aiSYSTEM* aiGetSystem();
void aiSetSystem(aiSYSTEM* system);
