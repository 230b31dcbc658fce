// The AI unit (class "ai_brain"): an entity with its pluggable subsystems
// (ai_subsystems.h) chosen from its class description (aiBRAIN_DESC,
// ai_brain_desc.h), its state (aiSTATE: state, condition and switch
// flags, position and forward direction), its timers, its entry in the AI
// system's unit list, its death-handler slot and removal record (the
// retired objects its frame destroys), the end report that raises its last
// script events and the notice of a player's push.
//
// Lifecycle: the class factory makes it; InitSubsystems (CreateBody, then
// CreateSubsystems, which only fills empty slots) runs before the first
// update; Init (message 1) binds it to its instance (OnInstanceReady) and
// applies the class's abilities; level start acquires its own target
// record and starts the holder; Update runs the body, the state, the
// pending death, the holder's frame and the end of the frame
// (FinishFrame); Term (message 2) runs OnTerminate.
//
// Every script-visible command first asks IsBlocked with its own text and
// does nothing when it answers true.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_aim.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_move_blocking.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_null_dest.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_strike_choice.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;
class aiGROUP;
class navNODE_SET;
class cdtFILTER;
class aiBRAIN_DESC;
class aiDEATH_HANDLER_BASE;
class propGAME_INFO_IFACE;
class sslCLASS_REF;
struct aiDEATH_RECORD;
struct dmgDAMAGE;

// The AI data's flag word: set by the behaviour modifier key "isMeleeUnit".
inline constexpr uint32_t aiDATA_MELEE_UNIT = 0x1000000;

// Where a dead entry stands for the proximity queries.
inline constexpr float aiDEAD_ENTRY_COORD = 888.888f;

// The unit's entry in the AI system's unit list.
class aiUNIT_ENTRY {
public:
    aiUNIT_ENTRY(aiUNIT* unit, uint32_t team);
    // The unit still exists and is not dead.
    bool IsAlive() const;
    // The unit's position; (888.888, 888.888, 888.888) when not alive.
    m3dV GetPosition() const;
    uint32_t GetTeam() const { return m_team; }
    void SetTeam(uint32_t team) { m_team = team; }
    aiUNIT* GetUnit() const { return m_unit.Get(); }

private:
    dsWEAK_REF<aiUNIT> m_unit;
    uint32_t m_team;
};

// A player's entry in the AI system's per-player list.
class aiPLAYER_ENTRY {
public:
    virtual ~aiPLAYER_ENTRY() = default;
    virtual m3dV GetPosition() const = 0;
};

// The unit's movement component.
class aiMOVEMENT {
public:
    virtual ~aiMOVEMENT() = default;
    // Stops the component at the unit's death.
    virtual void Release() { m_released = true; }
    bool IsReleased() const { return m_released; }
    // An object blocks the unit's shots: the movement may walk round it
    // (told first by notice 18 when `notice`).
    virtual void OnShotBlocked(iaIACTOR* blocker, bool notice)
    {
        m_blocker = dsWEAK_REF<iaIACTOR>(blocker);
        m_notices += notice ? 1 : 0;
    }
    iaIACTOR* GetShotBlocker() const { return m_blocker.Get(); }
    int32_t CountBlockNotices() const { return m_notices; }
    // Way-blocking detection: the body controller runs UpdateBlocked each
    // frame, then the blocker search and the goal line test (Step).
    void Step(aiUNIT& unit, float dt)
    {
        blocking.FindBlocker(unit);
        blocking.LineTest(unit, dt);
    }
    aiMOVE_BLOCKING blocking;

private:
    bool m_released = false;
    dsWEAK_REF<iaIACTOR> m_blocker;
    int32_t m_notices = 0;
};

// The AI data of a unit.
struct aiDATA {
    uint32_t flags = 0;
    aiUNIT_ENTRY* entry = nullptr;   // its own entry in the AI system's list; not owned
    int32_t navDomain = -1;          // its navigation domain (aiSYSTEM::SetUnitDomain)
    bool navDomainFixed = false;     // "AUTO" keeps the domain
    // Counted among its team's active units (aiSYSTEM::ActivateUnit), under
    // the team it had then, until its deactivation.
    bool active = false;
    dsSTRID activeTeam;
};

// An alert waiting to be raised.
struct aiPENDING_ALERT {
    float delay = -1.0f;   // above 1e-6 while pending; -1 while none waits
    dsSTRING kind;
    m3dV point = {0.0f, 0.0f, 0.0f};
};

// The removal record inside a unit: two lists of objects it owns.
class aiREMOVAL_RECORD {
public:
    using ITEM = aiRETIRED;
    explicit aiREMOVAL_RECORD(aiUNIT* owner);
    ~aiREMOVAL_RECORD();
    aiREMOVAL_RECORD(const aiREMOVAL_RECORD&) = delete;
    aiREMOVAL_RECORD& operator=(const aiREMOVAL_RECORD&) = delete;
    // Destroys every object of both lists; the counts become 0.
    void Clear();

    aiUNIT* GetOwner() const { return m_owner; }
    dsVECTOR<ITEM*> listA;   // owned
    dsVECTOR<ITEM*> listB;   // owned

private:
    aiUNIT* m_owner;
};

// One pending timer of a unit: for the unit's script when it names a
// function, else for the behaviour that set it.
struct aiUNIT_TIMER {
    int32_t id = -1;
    int32_t owner = -1;   // the behaviour id current when it was added
    dsSTRID function;     // the script function it calls; null for a behaviour's
    int32_t spare0 = 0;
    float timeLeft = 0.0f;
    bool repeat = false;
    float period = 0.0f;
    int32_t spare1 = 0;
};
// A fired timer: its id, owner behaviour and script function.
struct aiFIRED_TIMER {
    int32_t id;
    int32_t owner;
    dsSTRID function;
};

// The flag word's bit of a unit whose script was told "OnEnterHO()" and not
// yet "OnLeaveHO()".
inline constexpr uint32_t aiFLAG2_IN_HO = 0x10000;
// The state word's bit of a unit looking at a point of interest.
inline constexpr uint32_t aiSTATE_INTEREST = 0x8000000;

// The program-wide test parameter store ("TestParam2AI", "TestParamFromAI"):
// at most 10 lists; a store past its slots keeps what it holds.
inline constexpr int32_t aiTEST_PARAM_SLOTS = 10;
void aiTestParamToAi(const dsVECTOR_PARAM_LIST::REF& params);
// The first list stored; a new empty list while none is.
dsVECTOR_PARAM_LIST::REF aiTestParamFromAi();
int32_t aiTestParamCount();
// Empties the store (tests).
void aiTestParamClear();

// The unit table's state query, timer, interest, queue, test parameter and
// avoidance functions (ai_unit_queries_script.cpp); false when one does not
// bind.
bool aiRegisterUnitQueryScript(const sslCLASS_REF& unitClass);

// The chunk of a unit saved dead (no payload): it loads back as a ragdoll.
inline constexpr uint16_t aiCHUNK_DEAD = 290;
// The chunk of a unit saved walking a path (bhvSavePathWalk).
inline constexpr uint16_t aiCHUNK_WALK = 291;

// The requirement bits of IsBlocked.
enum : uint32_t {
    aiNEED_IDLE_STACK = 0x1,      // the behaviour stack must not be unwinding
    aiNEED_NAV_SYSTEM = 0x2,      // a navigation system when the class uses one
    aiNEED_HIDEOUTS = 0x4,        // the class uses hideouts
    aiNEED_SMART_OBJECTS = 0x8,   // the class uses smart objects
    aiNEED_ALLOW_DEAD = 0x10,     // passes while dead when condition bit 12 is set
};

class aiUNIT : public entENTITY {
public:
    aiUNIT();
    ~aiUNIT() override;

    // Installs the death handler in the slot while it holds the shared
    // do-nothing one.
    void SetUp();

    // The class description; null for a unit made without one.
    aiBRAIN_DESC* GetBrainDesc() const;

    bool IsDead() const { return (m_state.conditionFlags & (aiFLAG_DEAD | aiFLAG_DEAD_ALT)) != 0; }
    // Raises the script event "OnAlert" with the kind's name ("SEE",
    // "HEAR", "DAMAGE", "PHYS_OBJ", "INTEROP", "SCRIPT"); true, nothing
    // raised, when blocked or the alerts are suppressed; false for another
    // kind.
    virtual bool OnAlert(const char* kind);
    // The holder's count-down of the pending alert: once run out, OnAlert
    // with its kind and the battle set.
    void UpdatePendingAlert(float dt);
    // "idle", "default"/"battle", "disabled"/"disable" (looked up, never
    // interned): the perception and subsystem sets; other ids nothing.
    // Behind the script's "SetSenses(id: string)".
    virtual void SetSenses(const char* id);
    // The one-time finishing: marks aiFLAG_FINISHED and says so on the
    // debug output; nothing when set.
    virtual void Finish();
    // The removal: the manager's notice, iaMSG_TERM queued for the unit,
    // aiFLAG_HIDE_REMOVAL cleared, aiFLAG_DEAD and aiFLAG_REMOVED set, then
    // aiRunRemoval on the removal record.
    virtual void Remove();
    // The unit's command entry ("REMOVE" from the removal).
    virtual void Command(const char* command);
    // Raises a script event of the unit's script object (nothing without
    // one): an event of the unit table (ai_unit_script.h) by the member
    // index its description keeps, any other name by name. Handlers run at
    // once; an unhandled event does nothing.
    virtual void RaiseScriptEvent(const char* name, int count, dsDATA* arguments);
    // Offers an event text ("OnGrapPrePush()") to the open behaviours'
    // named handlers, top first; whether one handled it. A derived unit
    // fires its own events this way before its script hears them.
    virtual bool OfferEventToBehaviours(const char* text);
    // The unit-table event (aiEVENT_...), through RaiseScriptEvent.
    void RaiseEvent(int32_t event, int count, dsDATA* arguments);
    // The same with one text: nothing for an empty text or "no script".
    void RaiseEventWithName(int32_t event, const char* name);
    // Calls a unit function (aiFUNC_...) through the unit's script object by
    // its member index, so a script class's own function of that name runs
    // in the native's place. False when there is no script object or index,
    // or the call fails.
    virtual bool CallScriptFunc(int32_t function, dsDATA* arguments, int count, dsDATA* result);
    // The same for a function answering a bool: false when the call fails.
    bool CallScriptBool(int32_t function);
    // A player's character pushed the unit's character at the contact
    // point (character collision's pushing): kept for the behaviours.
    virtual void OnPushedByPlayer(const m3dV& contact);
    // A health property routed a hit the unit dealt to `victim` (the unit
    // sent or fired it), which was alive before it; `victimDead`: the hit
    // killed it. The perception counts the damage dealt (DamageDealt), which
    // its script hears as "OnEnemyDamaged".
    virtual void OnHitReport(iaIACTOR* victim, const dmgDAMAGE& damage, bool victimDead);
    // Player pushes since the unit began, and the contact of the last.
    int32_t GetPlayerPushCount() const { return m_playerPushes; }
    const m3dV& GetLastPlayerPush() const { return m_lastPlayerPush; }

    // --- actor operations ---
    // The entity's Init; false without an instance or when OnInstanceReady
    // fails; then the class's abilities.
    bool Init(intptr_t data) override;
    // While not locked: body and state; the entity's update; then the
    // holder's start while it waits, else the pending death, the body's
    // steps around the holder's frame, and FinishFrame.
    void Update() override;
    // The script event "OnDestroy()", OnTerminate, then the entity's Term.
    void Term() override;
    // After the entity's state: a unit dead and not finished writes the
    // empty chunk aiCHUNK_DEAD, a living unit walking a path its walk
    // (aiCHUNK_WALK); the chunk list ends with the end marker.
    void SaveState(fioFILE* file) override;
    // After the entity's state: aiCHUNK_DEAD marks the ragdoll pending, so
    // a unit saved dead becomes a ragdoll on its first frame; aiCHUNK_WALK
    // pushes its walk again (bhvLoadPathWalk).
    void LoadState(fioFILE* file) override;
    // The ragdoll check of the frame: with aiFLAG_RAGDOLL_PENDING it is
    // cleared and the unit's health property (its fireable property's
    // script object) gets the event "RAGDOLL", else the unit's own script.
    void CheckRagdoll();

    // --- spawn domain ---
    // The spawn domain that made the unit and the index of its area there.
    void SetSpawnDomain(iaIACTOR* domain) { m_spawnDomain.Set(domain); }
    iaIACTOR* GetSpawnDomain() const { return m_spawnDomain.Get(); }
    void SetSpawnArea(int32_t area) { m_spawnArea = area; }
    int32_t GetSpawnArea() const { return m_spawnArea; }
    // The domain's name; empty without one (or once it is gone).
    dsSTRING GetSpawnDomName() const;
    dsSTRING GetNameSpawnedFrom() const { return GetSpawnDomName(); }
    // The name of the unit's area in its domain; empty without a domain or
    // with an index outside its areas.
    dsSTRING GetSpawnDomArea() const;
    // With a spawn domain: whether the object is it; else the entity's
    // creation marker.
    bool IsSpawnedFrom(const void* native) const override;
    // The unit made an agent of the target registry (EnsureAgent), the
    // body's level start, one state refresh and the holder's start.
    void OnLevelStarted() override;
    // The AI manager's level end for a registered unit: the holder's level
    // end (the unit leaves the AI system until the next level's start).
    void OnAiLevelEnd() { m_subsystems.OnLevelEnded(); }

    // --- subsystems ---
    // CreateBody, then CreateSubsystems.
    void InitSubsystems();
    // The class's body kind when there is no body yet (NULL: the null body,
    // FULL: the full one), with a cover part when the class uses hideouts,
    // jumps over them or rolls between them.
    virtual void CreateBody();
    // For snd, task, goal, best, perc, isa, aim, approach, vision, selectEn
    // in this order, only where the slot is empty: the class's kind; then
    // the default enemy tracker when there is none.
    virtual void CreateSubsystems();
    // The idle aim and vision and the full alerts, whatever was there.
    void UseIdleSubsystems();
    // The full alerts a unit of this class gets (the idle senses, a class
    // whose "isa" is FULL): aiISA_FULL here; a game unit may give its own.
    virtual aiISA* MakeFullAlerts();
    // The frame's think: the holder's frame (aiSUBSYSTEMS::FrameUpdate).
    virtual void Think(float dt);
    // The frame's timer step after the think: the weapon user, then the
    // unit's own timers, each due one dispatched.
    virtual void UpdateTimers(float dt);
    // Unless the alerts are suppressed: the null alerts, the battle vision
    // and the battle aim.
    void UseBattleSubsystems();
    void SetAlertsSuppressed(bool suppressed) { m_alertsSuppressed = suppressed; }
    // Names, state flags and position from the instance; the enemy tracker.
    virtual bool OnInstanceReady();
    // The class's ability switches into the state.
    void ApplyAbilities();
    // The holder's clear; the suspend command; condition bits 0 and 2 set,
    // bit 9 cleared; FinishFrame.
    virtual void OnTerminate();
    // The end of the unit's frame: "REMOVE" for a unit that stands nowhere,
    // then the retired objects are destroyed.
    void FinishFrame();

    // --- commands and questions ---
    // Whether a command with the text (diagnostics only) and the
    // requirement bits (aiNEED_...) must do nothing.
    bool IsBlocked(const char* text, uint32_t requirements) const;
    // --- behaviour stack (ai_unit_script.cpp) ---
    // Guarded ("SetBHV(NAME)", aiNEED_IDLE_STACK): the stack's SetBHV, then
    // the enemy-sighting's pending-reaction bit cleared.
    virtual void SetBHV(const char* name);
    // Guarded as SetBHV: the stack's PushBHV (a push by descriptor name).
    virtual void PushBHV(const char* name);
    // Guarded ("PushSHOOT(\"NAME\")", aiNEED_IDLE_STACK): a background SHOOT
    // named `name` pushed over the current behaviours; the stack's answer,
    // false when blocked.
    virtual bool PushSHOOT(const char* name);
    // The top behaviour's name; empty for none or "no script".
    virtual dsSTRING GetBHV() const;
    // The tag of the first major behaviour from the top (the bottom one when
    // all are background); empty without one.
    virtual dsSTRING GetMajorBHVType() const;
    // False: the default behaviour comes from the stack. A script class may
    // define "SetBHVOnEmptyStack() : bool" in its place.
    virtual bool SetBHVOnEmptyStack() { return false; }
    // Guarded ("CallBhvFuncOnce()"): the pair offered to every open entry.
    virtual void CallBhvFuncOnce(const char* prefix, const char* function);
    // The stack's CancelByNameAndAbove / FailByNameAndAbove (not guarded);
    // false when no entry has the name.
    virtual bool CancelBHVByNameAndStackAbove(const char* name);
    virtual bool FailBHVByNameAndStackAbove(const char* name);
    // The guard only: exclamations play through the exclamation system.
    virtual void Exclaim();
    // Once per unit: the unit throws away every weapon it carries (the
    // weapon list's service); nothing more once it has, and nothing while
    // the AI system forbids throwing (aiSYSTEM::noThrowing).
    virtual void ThrowWeaponsAndItems();
    // The behaviour stack's answer, else empty.
    virtual dsSTRING GetParam(const char* name) const;
    // A behaviour modifier or switch by name (the script's "SetPar"): the
    // body controller's switches first (aiBODY::SetSwitch), then the
    // behaviour components (aiSUBSYSTEMS::SetModifier). Whether one took it.
    virtual bool SetPar(const char* name, float value);
    // The distance to the nearest player's entity; 2,000,000 without one.
    virtual float DistToNearestPlayer() const;

    // --- state queries by name (ai_unit_queries.cpp) ---
    // The scripts' "GetFloat": "HEALTH" (0 dead, else the hit points of the
    // health property x 0.01; 0 without one), "DIST_TO_PLAYER"
    // (DistToNearestPlayer), "DIST_TO_ENEMY" (the enemy geometry's
    // distance), "DIST_TO_RETICLE" (the reticle miss the enemy tracker
    // measures, 0 to 15), "TIME_STUCK_WAIT", "TIME_ENEMY_INVISIBLE" (the
    // tracker's unseen time while enemy flag 0x40 holds), "TIME_ENEMY_IN_HO"
    // (the tracker's time in cover), "TIME_IN_HO" (its own target record's;
    // 0 unregistered), "PERCENT_ENEMY_VISIBLE" (100 while the enemy is
    // known, else 0), "ENEMY_TYPE" (0 no enemy; a given enemy 0.5 of the
    // neutral or the unit's own team, else 3; otherwise 2 a player, 1 an AI
    // unit or a fake, -1 another), "ENEMY_DAMEGED_ACCUM" (spelt so: the
    // perception's damage to enemies not yet reported); 0 for any other
    // name.
    virtual float GetFloat(const char* desc) const;
    // "ENEMY_VISIBLE", "IS_ENEMY_IN_HO", "IS_AIMED", "IS_STUCK", "IS_IDLE"
    // (no enemy), "IS_WAR" (the battle switch), "IS_PEACE" (its negation),
    // "IS_FORCE_PEACE", "IS_FORCE_WAR", "IS_IN_PATH" (a path behaviour on the
    // stack), "IS_IN_HO", "ABILITY_HO", "ABILITY_MELEE",
    // "ABILITY_MELEE_MINIGAME", "HAS_SQUAD", "IS_SQUAD_LEADER", "IS_AIMABLE",
    // "IS_SHOOTING", "IS_SENSES_DISABLED", "IS_BLEEDING", "DIE_REMOVE",
    // "IS_UNCONTROLLED" (the body's flag "uncontrolled"); false otherwise.
    virtual bool GetBool(const char* desc) const;
    // "SQUAD_MEMBERS": the member count of its group (0 without); 0 for any
    // other name.
    virtual int32_t GetInt(const char* desc) const;
    // The behaviour stack's description for the name ("BHV_STACK_TOP",
    // "BHV_STACK_FULL"); empty for others.
    virtual dsSTRING GetString(const char* desc) const;
    // Changes nothing: scripts may answer the call themselves.
    virtual void SetFloat(const char* desc, float value);
    bool IsLive() const { return !IsDead(); }
    // The nearest unit of the same voice team within the distance that the
    // exclamation system does not list (a later one wins a tie); null.
    virtual aiUNIT* FindVoiceTeamMate(float distance) const;
    // "AUTO": automatic choice (nothing for a class without "useNS", nor
    // for one without "abilRelocalize" that has a system); a name of the AI
    // system's navigation table with a system: that system; other names:
    // nothing. Guarded.
    virtual void SetNavSys(const char* name);
    // The current navigation system's name; empty without one.
    virtual dsSTRING GetNavSys() const;
    // The enabled bits of a waypoint set the unit is about to choose from
    // (navNODE_SET, engine/nav/nav_system.h): the game's units switch them
    // by gravity; the engine's change nothing.
    virtual void EnableWaypointsForGravity(navNODE_SET* set) { (void)set; }
    virtual void DisableAllWaypoints(navNODE_SET* set) { (void)set; }

    // --- smart objects and turrets (ai_unit_smart.cpp) ---
    // Guarded ("UseSmartIdleInstant(\"OBJ\", \"NAME\")", bit 1): the smart
    // idle behaviour set at the nearest entry the body accepts (squared
    // distance below 2,000,000; the first on ties), under the name (none
    // when empty). False, nothing changed, without one.
    virtual bool UseSmartIdleInstant(const char* smtObjName, const char* bhvName);
    // The body attached to the entry (the first for an empty name) without
    // a behaviour; true, doing nothing, while the unit is being removed.
    virtual bool AttachBodyToSmtObj(const char* smtObjName, const char* entryPointName);
    // At death, with death smart objects enabled and a distance not
    // negative: the SMART behaviour "AnimDeathSmt" at the nearest entry of
    // the AI system's death smart objects within the distance; then the
    // shooting word's aiFLAG_NO_DEATH_BEHAVIOUR, the body's reset and
    // "OnSmtDeath". Whether a behaviour was set.
    virtual bool UseDeathSmartObject();
    // The turret behaviour at the nearest entry the body accepts, the unit
    // moved there at once; pushed as a major behaviour or set, under
    // bhvName + "_TUR" ("@via_UseTurret@" without a name); with a name its
    // "OnBhvEnd" and "OnBhvEndSuccess" at once. Whether it was placed.
    virtual bool UseTurretInstant(const char* smtObjName, const char* bhvName, bool checkAngles, bool doPushBHV);
    // Guarded ("FindBestTurret(\"%f\")", bits 3): the instance name of the
    // nearest free turret offering an entry (and, with the angle check,
    // reaching the unit's aim point while it has an enemy); empty when
    // blocked, for a radius below 1e-6 or without one. The radius only has
    // to be positive.
    virtual dsSTRING FindBestTurret(float radius, bool isCheckAngles);

    // --- movement commands (ai_unit_commands_move.cpp) ---
    // Each is guarded (its call text, the bits noted) and answers false
    // when blocked. With the task system's forced-retry bit in the aim word
    // (aiTASK_CALL_FORCED_RETRY) the walking forms run their instant ones;
    // with its linking bit every request made carries the link, so the task
    // system follows the behaviours. An empty behaviour name places an
    // unnamed behaviour, which reports nothing to scripts.
    //
    // Bits 3: the waypoint's path set (or pushed as a major behaviour)
    // under the name; a unit already within the waypoint's reach hears
    // "OnBhvEnd" and "OnBhvEndSuccess" at once (true). In a nav system the
    // path is planned there from the unit (none found: false).
    virtual bool MoveToPoint(const char* wpName, const char* bhvName, const char* type, bool doPushBHV);
    // The unit put on the waypoint at once (into its nav system); success
    // is told to the task system and the script (no events without a
    // name); an unknown waypoint tells a failure ("OnBhvEnd",
    // "OnBhvEndFailed" even with an empty name) and answers false.
    virtual bool MoveToPointInstant(const char* wpName, const char* bhvName);
    // Bits 7: the waypoint must hold a hideout the unit may occupy; it is
    // reserved, the cover behaviour placed under bhvName + "@via_MoveToHO@"
    // (set, or pushed as a major behaviour) and the path to it pushed over
    // it as a major behaviour under bhvName. True only when both were
    // taken; a failure releases the reservation.
    virtual bool MoveToHO(const char* hoName, const char* bhvName, const char* type, bool doPushBHV);
    // The unit put on the hideout's waypoint at once, the cover behaviour
    // placed as above; the end told at once.
    virtual bool MoveToHOInstant(const char* hoName, const char* bhvName, bool doPushBHV);
    // "WlnJumpToHO(hoName)": the unit, weightless, jumps to the named wall
    // hideout through the installed sender (ai_wall_jump.h); false without
    // a name or a sender, or when the sender refuses.
    bool WlnJumpToHO(const char* hoName);
    // Bits 3, only for classes that use nav systems: already in the named
    // system, the end at once (true); else a path planned into it (to its
    // nearest usable waypoint) set or pushed under the name.
    virtual bool MoveToNavSys(const char* nsName, const char* bhvName, const char* type, bool doPushBHV);
    // The unit put on the system's entry waypoint "{NAME}" at once, into
    // that system; the end told at once.
    virtual bool MoveToNavSysInstant(const char* nsName, const char* bhvName);
    // Bits 3: "OBJECT", "OBJECT:ENTRY" or "OBJECT:GROUP:ENTRY"
    // (aiSplitSmartName); the major smart-object request for the object
    // (the entry when one was named and one matches, else false), the
    // invitation ("AI", "PLAYER", "AI&PLAYER") and the move type, set or
    // pushed under the name.
    virtual bool UseSmartObject(const char* smtObjName, const char* bhvName, const char* invite, bool doPushBHV,
                                const char* typeSpeed);
    // Bits 0x11 (passes while dead with aiFLAG_ALLOWED_DEAD): the first
    // matching entry, else the nearest the body accepts; none: the failure
    // told at once (false). In instant mode the unit is put there; the
    // smart-object behaviour set or pushed under the name, then the body
    // placed anew.
    virtual bool UseSmartObjectInstant(const char* smtObjName, const char* bhvName, bool doPushBHV);
    // Bits 3: a turret (the object's entity has the turret property) with
    // an entry the body accepts; the turret behaviour placed under
    // bhvName + "_TUR" ("@via_UseTurret@" without a name) and the path to
    // the entry pushed over it (not major) under bhvName.
    virtual bool UseTurret(const char* smtObjName, const char* bhvName, bool checkAngles, bool doPushBHV);

    // --- movement queries (ai_unit_commands_query.cpp) ---
    // Guarded ("IsObjectReachable()", no bits): within a waypoint's
    // default reach of the point 0.75 ahead of the object (an object path,
    // else a waypoint), or nothing in the way of a sphere swept there at
    // waist height; false for an unknown name.
    virtual bool IsObjectReachable(const char* objName);
    // The distance to the centre of the object's box; 2,000,000 without an
    // entity with an instance.
    virtual float GetDistToObj(iaIACTOR* object) const;
    // The distance to the waypoint while the unit is in a nav system;
    // 2,000,000 when blocked, out of one, or for an unknown waypoint.
    virtual float GetDistToWP(const char* nameWP);
    // The nearest waypoint named in the list (split at the separator, which
    // must be one character; empty names skipped); empty for none, out of
    // a nav system or with another separator.
    virtual dsSTRING GetClosestPoint(const char* namesWPList, const char* separator);
    // The remaining length of the unit's path behaviour; -1 without one.
    virtual float GetPathRemain() const;
    // The first player's distance to the end of that path; -1 without a
    // path or a player.
    virtual float GetDistPlayerToPathEnd() const;
    // The stack's CancelMovement.
    virtual void CancelMovement();
    // Whether a waypoint of the unit's nav system holds a hideout (false
    // out of one).
    virtual bool HasHOInNavSys();
    // The stuck mark dropped and the movement's blocked time reset.
    virtual void ForgetStuck();
    // The navigation agent's move mode of the name forced on every walk
    // (false, nothing changed, for a name it does not have); EndForceSpeed
    // goes back to the agent's default mode.
    virtual bool SetForceSpeed(const char* speedName);
    virtual void EndForceSpeed();
    // Guarded ("Transport()", no bits): the unit put on the waypoint of the
    // name (its centre frame), else on the object path's placement: the
    // frame whole with useOrient, else upright heading the frame's forward
    // on the ground; it faces that way, its body is reset there and its
    // movement cancelled. A name that resolves to nothing
    // changes nothing.
    void Transport(const char* name, bool useOrient) override;
    // The entity's transports, each a teleport of the unit (NoteTeleport).
    void TransportPosDir(const m3dV& position, const m3dV& direction) override;
    void TransportToEntity(entENTITY* target, const char* objectName, bool useOrient) override;
    // The unit was put somewhere at once (a transport, an instant move, the
    // teleport behind the player): the jump is no motion. Its velocity is
    // zero, and the next frame measures none over the jump, so neither its
    // way-blocking detection nor the units that aim at it take the jump for
    // speed.
    void NoteTeleport();
    // Guarded ("TryTeleportBehindPlr()", no bits; ai_unit_teleport.cpp):
    // false while a player stands within minDistFeature of the unit or has
    // it within fovAngle degrees of its view. Else the first player's
    // system nsName (empty: the first whose bounds hold the player) is
    // searched from distOffset behind the player, within maxDistOffset,
    // for a waypoint outside that view cone; the unit stands on it facing
    // the player, takes the system and its movement is cancelled. False,
    // nothing changed, when there is no such player, system or waypoint.
    virtual bool TryTeleportBehindPlr(float minDistFeature, float fovAngle, float distOffset, float maxDistOffset,
                                      const char* nsName);

    // --- dangers (ai_unit_avoid.cpp; the work is the families' hook) ---
    // Guarded ("AvoidGrenade('REACTIONS', DELAY)", aiNEED_IDLE_STACK): the
    // grenade of the unit's danger marked handled and the grenade avoidance
    // ("@Gren_Avoid@", falling down preset, ai_bhv_avoid.h) pushed; false
    // without the AI system or a listed grenade for the danger, else true.
    virtual bool AvoidGrenade(const char* reactions, float delayToStart);
    // Guarded ("AvoidBonfire('REACTIONS', DELAY)", aiNEED_IDLE_STACK), for
    // the listed fire of the unit's danger: with "Wait" (unless the danger
    // flag is set, which makes it "RollAway") the wait "@Fire_Wait@" until
    // the unit's danger kind is 0, the danger taken up; else (or when the
    // wait is refused) the bonfire avoidance "@Bonfire_Avoid@". The delay
    // is not used. False as AvoidGrenade.
    virtual bool AvoidBonfire(const char* reactions, float delayToStart);
    // Units do not avoid timed bombs: the command pushes nothing and
    // answers true, so a script that asks goes on as after an avoidance.
    virtual bool AvoidTimedBomb(const char* reactions, float delayToStart);

    // --- groups (ai_group_unit.cpp) ---
    // Guarded ("JoinGroup(\"TYPE\", \"NAME\")", bits 3): out of its
    // group, then into a group of the type (joined when one accepts, else
    // made; an empty name makes "Auto_TYPE_N"). False when refused.
    virtual bool JoinGroup(const char* typeName, const char* name);
    virtual void LeaveGroup();
    virtual bool HaveGroup() const;
    // The group's script object; null without a group.
    virtual sslOBJ_REF GetGroup() const;

    // --- aim ---
    // The object path of the text ("instance" or "instance/node"); when it
    // resolves the aim takes it, the unit keeps the text as its aim name and
    // the enemy selector becomes the null one. Nothing when it does not.
    virtual void SetAim(const char* name);
    // The aim no longer active; the aim name emptied; the class's enemy
    // selector back.
    virtual void EndAim();
    // The aim's name (aiAIM::GetName).
    virtual dsSTRING GetAim() const;
    // The points the aim chose this frame; the first aim point received is
    // kept for the fixed-point aim.
    void SetAimPoints(const m3dV& look, const m3dV& aim)
    {
        if (!m_hasAimPoints)
            m_firstAimPoint = aim;
        m_hasAimPoints = true;
        m_lookPoint = look;
        m_aimPoint = aim;
    }
    // Stores the point and the value as the unit's look target, pending:
    // while its top behaviour may move, the navigation agent hands it to
    // the stack, and a walking unit looks there.
    void SetLookTarget(const m3dV& point, int32_t value)
    {
        m_state.lookTarget = point;
        m_state.lookTargetValue = value;
        m_state.lookTargetPending = true;
    }
    bool HasAimPoints() const { return m_hasAimPoints; }
    const m3dV& GetLookPoint() const { return m_lookPoint; }
    const m3dV& GetAimPoint() const { return m_aimPoint; }
    const m3dV& GetFirstAimPoint() const { return m_firstAimPoint; }
    const dsSTRING& GetAimName() const { return m_aimName; }

    // --- enemy ---
    // "player" (the first player) or an object's name: a given tracker for
    // it (the enemy given by script, aiENEMY_GIVEN); false, nothing changed,
    // when the name resolves to nothing. Guarded.
    virtual bool SetEnemy(const char* name);
    // No enemy, not given by script; the class's selector back.
    virtual void EndEnemy();
    // Not given by script (the enemy stays); the class's selector back.
    virtual void EndEnemySoft();
    virtual iaIACTOR* GetEnemy() const;
    // "PLAYER", "BRAIN" or "FAKE" asks the tracker; other names false.
    virtual bool IsEnemyType(const char* type) const;
    virtual void LockEnemy(float time);
    virtual void SpareEnemy(float time);
    // The distance the enemy has moved since the tracker last stored its
    // position, and the store (ai_unit_script.cpp).
    virtual void EnemyResetMovementDist();
    virtual float EnemyGetMovementDist() const;
    // The danger of the player's reticle to the unit (0 to 100): 0 without
    // an enemy; else aiReticleDanger of the reticle miss and the enemy's
    // two reticle tests (ai_unit_script.h).
    virtual float CalcReticleDanger() const;
    // The script event "OnEnemySeen" (guarded).
    virtual void OnEnemySeen();
    // A sniper vision (or back to a battle one); nothing for a class whose
    // vision kind is NULL.
    virtual void SetSniperVision(bool enable);
    // The vision's view-up curve ("DIST;RATE|..."); a text that does not
    // read keeps the curve.
    virtual void SetViewUpCurve(const char* curve);
    // The approach watch enabled, then the named one selected (guarded).
    virtual void SetApproach(const char* name);
    virtual void EndApproach();
    // The enemy selector of the class's kind: the null one for NULL; else a
    // full one unless a full one is there.
    void UseClassSelector();

    // --- weapons ---
    // The weapon user: one slot per strike of the unit's weapons.
    aiWEAPON_USER& GetWeaponUser() { return m_weaponUser; }
    const aiWEAPON_USER& GetWeaponUser() const { return m_weaponUser; }
    // The weapon user's path planner (ai_strike_choice.h).
    aiPATH_CHECKS& GetPathChecks() { return *m_pathChecks; }
    // At most once (aiFLAG2_WEAPONS_PREPARED): unless the AI system's
    // aiSYS_NO_WEAPON_SETUP is set, the weapon list's set-up for an AI owner
    // (aiOBJECT_SERVICES::prepareWeapons); whether it ran and found a list.
    virtual bool PrepareWeapons();

    // The strike commands (each does nothing on a blocked unit but
    // ShootNow): the first strike of the name becomes the selected one;
    // enabled or disabled by script; locked for the time (option bit 17
    // while the lock is set; a time below -1e-6 unlocks); the current
    // strike dropped.
    virtual void ShootNow(const char* type);
    virtual void EnableStrike(const char* type);
    virtual void DisableStrike(const char* type);
    virtual void LockStrike(const char* type, float time);
    virtual void CancelCurStrike();
    // The four contour-shooting distances (quarters 12-3, 3-6, 6-9, 9-12).
    virtual void SetContourShootingDist(float d12to3, float d3to6, float d6to9, float d9to12);

    // --- timers ---
    // A new timer of the current behaviour; its id (the last id plus one,
    // 0 after wrapping). -1 for a negative or non-finite time.
    virtual int32_t AddTimer(float time, bool repeat);
    // A timer that calls the unit's script function by name when it runs
    // out; its id as AddTimer's (-1 also for an empty name).
    int32_t AddScriptTimer(float time, bool repeat, const char* function);
    // Each due timer to its target: the script function of a script timer
    // (without arguments), else the behaviour of the id through the stack,
    // which drops the timer of a behaviour that has ended.
    void DispatchTimers(dsVECTOR<aiFIRED_TIMER>& fired);
    // Removes the first timer of the id; whether one was.
    virtual bool RemoveTimer(int32_t id);
    // Removes every timer of the behaviour.
    void RemoveTimersOf(int32_t behaviour);
    // Counts every timer down by dt.
    void AdvanceTimers(float dt);
    // From the last timer to the first, each run out fires: appended to
    // out, reset to its period when it repeats, removed otherwise.
    void CollectFiredTimers(dsVECTOR<aiFIRED_TIMER>& out);
    const dsVECTOR<aiUNIT_TIMER>& GetTimers() const { return m_timers; }

    // --- script timers, queue, hideout notices, interest (ai_unit_queue.cpp) ---
    // The scripts' "SetTimer": a timer of the behaviour whose hook runs (the
    // stack's hook caller), else of the script (owner bhvNO_ID), whose
    // member "OnTimer(timerID)" then receives it; a duration of 0 or less
    // fires at the next tick. Its id; -1 for a time that is not a number.
    virtual int32_t SetTimer(float duration, bool isCycle);
    // Removes the first timer of the id; nothing for an unknown id.
    virtual void KillTimer(int32_t id);
    // A fired timer of the script when the unit has no script object;
    // nothing here.
    virtual void OnTimer(int32_t id) { (void)id; }
    // The queue of parameter lists ("QOT_..."): emptied (room for 10 kept),
    // appended at the back, its front (a new empty list while it is empty),
    // the front removed (nothing while empty), its size.
    void QueueReset();
    void QueuePut(const dsVECTOR_PARAM_LIST::REF& params);
    dsVECTOR_PARAM_LIST::REF QueueFront() const;
    void QueueClearFront();
    int32_t QueueSize() const { return m_queue.Count(); }
    // Guarded ("OnEnterHO()", "OnLeaveHO()", 0): "OnEnterHO()" raised and
    // the in-hideout flag (aiFLAG2_IN_HO) set while it is clear;
    // "OnLeaveHO()" raised and the flag cleared while it is set. So the two
    // alternate.
    virtual void NotifyEnterHO();
    virtual void NotifyLeaveHO();
    // "OnTowerMan()" unless the unit is being removed.
    virtual void NotifyTowerMan();
    // Guarded ("SetInterest()", 0): the body looks at the object path's
    // position (aiBODY::LookAt) with the mode as its channel, switching
    // idling off when disableIdling; the interest bit (aiSTATE_INTEREST),
    // idling off by interest, set when the body took the look and switched
    // idling off. Nothing for a path that does not resolve.
    virtual void SetInterest(const char* point, const char* mode, bool disableIdling);
    // Guarded ("EndInterest()", 0): the body stops looking (aiBODY::EndLookAt);
    // the interest bit cleared when the body took it.
    virtual void EndInterest();

    const m3dV& GetPosition() const { return m_state.position; }
    void SetPosition(const m3dV& position) { m_state.position = position; }
    const m3dV& GetDirection() const { return m_state.forward; }
    float GetSpeed() const { return m_state.velocity.Length(); }
    const m3dV& GetSecondPoint() const { return m_secondPoint; }
    void SetSecondPoint(const m3dV& point) { m_secondPoint = point; }
    // The heights above its feet at which a shooter aims: the low and high
    // ends of its aim segment.
    void GetAimHeights(float& low, float& high) const
    {
        low = m_aimHeightLow;
        high = m_aimHeightHigh;
    }
    void SetAimHeights(float low, float high)
    {
        m_aimHeightLow = low;
        m_aimHeightHigh = high;
    }
    // The damage by distance its hits deal ("DIST;FACTOR|..."); a text that
    // does not read keeps the curve. Empty: every distance deals in full.
    void SetDamageCurve(const char* curve);
    // The factor at the distance; 1 without a curve.
    float DamageFactorAt(float distance) const;
    // Whether the unit sides with the players; false for plain units.
    virtual bool IsAlly() const { return false; }
    // The filter the unit's sight tests sweep with, its own instance
    // ignored; null: the navigation agent's (every instance but its own).
    virtual const cdtFILTER* GetSightFilter() const { return nullptr; }
    // The unit's game-information property (its team, engine/actor/
    // prop_game_info.h): the first of its property tree, searched once and
    // kept; null while it has none (the search is repeated on the next call).
    propGAME_INFO_IFACE* GetCachedProp();
    aiDATA& GetAiData() { return m_aiData; }
    const aiDATA& GetAiData() const { return m_aiData; }
    // The unit's own entry for the AI system's unit entries, made on first
    // use and kept for the unit's life (the system's list only points at it).
    aiUNIT_ENTRY& GetOwnEntry();
    bool HasOwnEntry(const aiUNIT_ENTRY* entry) const { return entry && entry == m_ownEntry.get(); }
    aiSTATE& GetState() { return m_state; }
    const aiSTATE& GetState() const { return m_state; }
    aiSUBSYSTEMS& GetSubsystems() { return m_subsystems; }
    const aiSUBSYSTEMS& GetSubsystems() const { return m_subsystems; }
    // Asks for the cache lines a walking unit's frame reads of the unit
    // (from its navigation agent's pointer to the blocker's id in its
    // state, which lie together), so that they come while the caller
    // fetches the frame's behaviour. Changes nothing.
    void PrefetchFrame() const
    {
        const char* from = reinterpret_cast<const char*>(&navAgent);
        const char* to = reinterpret_cast<const char*>(&m_state.blockerId);
        for (const char* at = from; at < to; at += 64)
            __builtin_prefetch(at);
        __builtin_prefetch(to);
    }
    aiBODY* GetBody() const { return m_body.Get(); }
    // Takes the body (null keeps the one held).
    void SetBody(aiBODY* body)
    {
        if (body)
            m_body.Reset(body);
    }
    const dsSTRING& GetInstanceName(int32_t i) const { return m_instNames[i < 0 || i > 2 ? 0 : i]; }
    aiMOVEMENT& GetMovement() { return *m_movement; }
    // The unit always has a movement component: null is ignored.
    void SetMovement(std::unique_ptr<aiMOVEMENT> movement)
    {
        if (movement)
            m_movement = std::move(movement);
    }
    aiREMOVAL_RECORD& GetRemovalRecord() { return m_removal; }
    aiDEATH_HANDLER_BASE* GetDeathHandler() const { return m_deathHandler; }
    const dsSTRING& GetLastCommand() const { return m_lastCommand; }
    bool IsAiRunning() const { return m_aiRunning; }
    void SetAiRunning(bool running) { m_aiRunning = running; }

    aiPENDING_ALERT pendingAlert;
    std::unique_ptr<aiHO_AGENT> hoAgent = std::make_unique<aiHO_AGENT>(this);   // the hideout agent (ai_ho_agent.h)
    std::unique_ptr<aiNAV_AGENT> navAgent = std::make_unique<aiNAV_AGENT>(this);
    // The unit's path destination: the null one (named "disabled", at the
    // unit) until a move gives it a real one.
    std::unique_ptr<navPATH_DEST> destination = std::make_unique<aiOWNER_DEST>(this);

private:
    // What a walking unit's frame reads and writes (its body and movement,
    // its aim points, the head of its state) lies together after the
    // agents, so that the frame touches few cache lines.
    dsSHARED_PTR<aiBODY> m_body;
    std::unique_ptr<aiMOVEMENT> m_movement;
    m3dV m_lookPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_aimPoint = {0.0f, 0.0f, 0.0f};
    bool m_hasAimPoints = false;
    aiSTATE m_state;
    m3dV m_firstAimPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_secondPoint = {0.0f, 0.0f, 0.0f};
    float m_aimHeightLow = 0.9f;
    float m_aimHeightHigh = 1.7f;
    propGAME_INFO_IFACE* m_gameInfo = nullptr;   // owned by the property tree
    aiDATA m_aiData;
    std::unique_ptr<aiUNIT_ENTRY> m_ownEntry;
    aiSUBSYSTEMS m_subsystems;
    dsVECTOR<aiUNIT_TIMER> m_timers;
    dsVECTOR<dsVECTOR_PARAM_LIST::REF> m_queue;
    dsWEAK_REF<iaIACTOR> m_spawnDomain;
    int32_t m_spawnArea = -1;
    int32_t m_lastTimerId = -1;
    dsSTRING m_instNames[3];
    aiREMOVAL_RECORD m_removal;
    aiDEATH_HANDLER_BASE* m_deathHandler;   // owned unless it is the shared one
    dsSTRING m_lastCommand;
    dsSTRING m_aimName;
    // The last name GetBHV answered: asked again for the same top it is
    // shared, not copied.
    mutable dsSTRING m_topBhvName;
    aiWEAPON_USER m_weaponUser;
    bool m_thrownAway = false;   // ThrowWeaponsAndItems ran
    aiUNIT_WEAPON_HOST m_weaponHost{*this};
    std::unique_ptr<aiPATH_CHECKS> m_pathChecks;
    bool m_aiRunning = true;
    bool m_teleported = false;   // NoteTeleport since the last measured frame
    bool m_alertsSuppressed = false;
    aiCURVE m_damageCurve;
    int32_t m_playerPushes = 0;
    m3dV m_lastPlayerPush = {0.0f, 0.0f, 0.0f};
};

// Whether the object is an AI unit.
bool aiIsBrain(const iaOBJECT* object);
// The object is an AI unit that sides with the players (aiUNIT::IsAlly).
bool aiIsAlly(const iaOBJECT* object);
// Installs character collision's pushed notice: an AI unit pushed by a
// player is told (OnPushedByPlayer); other objects are not.
void aiInstallPushedNotice();
// Installs the AI's answers to the actors' unit questions (aiIsBrain,
// aiIsDeadUnit of engine/actor/ai_unit_query.h), so the actor side (domains,
// character collision's push fill) knows the AI units.
void aiInstallUnitQuery();

// The unit's end: only its first report does anything (aiFLAG_END_REPORTED,
// set here). With aiFLAG_KILLED_BY_PLAYER it raises
// "OnKilledByPlayer(name, objShooter)" with the name and the shooter's
// script object, then "OnComplete()", then "OnDeathDetailed(dmg,
// objShooter, player_id)" with the killing damage's value (the death
// record's compact damage; an empty value when null) and the player's id;
// without it "OnComplete()" alone. True for the first report, false later.
bool aiReportEnd(aiUNIT& unit, const char* name, const sslOBJ_REF* shooter, int32_t playerId = -1,
                 const dsDATA* damage = nullptr);
