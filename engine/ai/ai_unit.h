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
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_null_dest.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_strike_choice.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;
class aiGROUP;
class aiBRAIN_DESC;
class aiDEATH_HANDLER_BASE;
class propGAME_INFO;
struct aiDEATH_RECORD;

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

// The chunk of a unit saved dead (no payload): it loads back as a ragdoll.
inline constexpr uint16_t aiCHUNK_DEAD = 290;

// The requirement bits of IsBlocked.
enum : uint32_t {
    aiNEED_IDLE_STACK = 0x1,      // the behaviour stack must not be busy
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
    void SetSenses(const char* id);
    // The one-time finishing: marks aiFLAG_FINISHED; nothing when set.
    virtual void Finish();
    // The removal: the manager's notice, iaMSG_TERM queued for the unit,
    // aiFLAG_HIDE_REMOVAL cleared, aiFLAG_DEAD and aiFLAG_REMOVED set, then
    // aiRunRemoval on the removal record.
    virtual void Remove();
    // The unit's command entry ("REMOVE" from the removal).
    virtual void Command(const char* command);
    // Raises a script event of the unit's script object by name (nothing
    // without one).
    virtual void RaiseScriptEvent(const char* name, int count, dsDATA* arguments);
    // A player's character pushed the unit's character at the contact
    // point (character collision's pushing): kept for the behaviours.
    virtual void OnPushedByPlayer(const m3dV& contact);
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
    // empty chunk aiCHUNK_DEAD; the chunk list ends with the end marker.
    void SaveState(fioFILE* file) override;
    // After the entity's state: aiCHUNK_DEAD marks the ragdoll pending, so
    // a unit saved dead becomes a ragdoll on its first frame.
    void LoadState(fioFILE* file) override;
    // The ragdoll check of the frame: with aiFLAG_RAGDOLL_PENDING it is
    // cleared and the unit's health property (its fireable property's
    // script object) gets the event "RAGDOLL", else the unit's own script.
    void CheckRagdoll();

    // --- spawn domain ---
    // The spawn domain that made the unit and the index of its area there.
    void SetSpawnDomain(iaIACTOR* domain) { m_spawnDomain.Set(domain); }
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
    // The own target record, the body's level start, one state refresh and
    // the holder's start.
    void OnLevelStarted() override;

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
    // Pushes the named behaviour with the shoot request; false when blocked
    // or refused.
    virtual bool PushShootBehaviour(const char* behaviour);
    // The guard only: exclamations play through the exclamation system.
    virtual void Exclaim();
    // The behaviour stack's answer, else empty.
    virtual dsSTRING GetParam(const char* name) const;
    // A behaviour modifier or switch by name (the script's "SetPar"): the
    // body controller's switches first (aiBODY::SetSwitch), then the
    // behaviour components (aiSUBSYSTEMS::SetModifier). Whether one took it.
    virtual bool SetPar(const char* name, float value);
    // The distance to the nearest player's entity; 2,000,000 without one.
    virtual float DistToNearestPlayer() const;
    // The nearest unit of the same voice team within the distance that the
    // exclamation system does not list (a later one wins a tie); null.
    virtual aiUNIT* FindVoiceTeamMate(float distance) const;
    // "AUTO": automatic choice; a name of the AI system's navigation table
    // with a system: that system; other names: nothing. Guarded.
    virtual void SetNavSys(const char* name);
    // The current navigation system's name; empty without one.
    virtual dsSTRING GetNavSys() const;

    // --- dangers (ai_bhv_avoid_commands.cpp) ---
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
    // The unit's game-information property (its team, engine/actor/
    // prop_game_info.h): the first of its property tree, searched once and
    // kept; null while it has none (the search is repeated on the next call).
    propGAME_INFO* GetCachedProp();
    aiDATA& GetAiData() { return m_aiData; }
    const aiDATA& GetAiData() const { return m_aiData; }
    aiSTATE& GetState() { return m_state; }
    const aiSTATE& GetState() const { return m_state; }
    aiSUBSYSTEMS& GetSubsystems() { return m_subsystems; }
    const aiSUBSYSTEMS& GetSubsystems() const { return m_subsystems; }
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
    aiSTATE m_state;
    m3dV m_secondPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_lookPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_aimPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_firstAimPoint = {0.0f, 0.0f, 0.0f};
    bool m_hasAimPoints = false;
    float m_aimHeightLow = 0.9f;
    float m_aimHeightHigh = 1.7f;
    propGAME_INFO* m_gameInfo = nullptr;   // owned by the property tree
    aiDATA m_aiData;
    dsSHARED_PTR<aiBODY> m_body;
    aiSUBSYSTEMS m_subsystems;
    dsVECTOR<aiUNIT_TIMER> m_timers;
    dsWEAK_REF<iaIACTOR> m_spawnDomain;
    int32_t m_spawnArea = -1;
    int32_t m_lastTimerId = -1;
    dsSTRING m_instNames[3];
    std::unique_ptr<aiMOVEMENT> m_movement;
    aiREMOVAL_RECORD m_removal;
    aiDEATH_HANDLER_BASE* m_deathHandler;   // owned unless it is the shared one
    dsSTRING m_lastCommand;
    dsSTRING m_aimName;
    aiWEAPON_USER m_weaponUser;
    aiUNIT_WEAPON_HOST m_weaponHost{*this};
    std::unique_ptr<aiPATH_CHECKS> m_pathChecks;
    bool m_aiRunning = true;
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
// script object, then "OnComplete()" in every case, and answers true; later
// calls answer false.
bool aiReportEnd(aiUNIT& unit, const char* name, const sslOBJ_REF* shooter);
