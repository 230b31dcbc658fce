// The AI unit and what hangs off it: its entry in the AI system's unit list,
// its exchangeable AI systems (behaviour stack, strategy), its movement
// component, its death-handler slot and removal record, and the end report
// that raises its last script events.
//
// The least the danger map, the spawn domains and the death handler need of
// the AI units (the perception, groups, behaviours and navigation come with
// the AI subsystem and complete these classes in place):
//   - aiUNIT: an actor with a position, a second point (the far end of its
//     line of fire), its AI flag words, its AI data (flags, its own unit
//     entry), a pending alert, its cached AI property (the side name) and
//     its components;
//   - aiUNIT_ENTRY: the unit's entry in the AI system's unit list (team,
//     alive test, position);
//   - aiBEHAVIOUR_STACK, aiSTRATEGY, aiSYSTEMS, aiMOVEMENT, aiMANAGER: the
//     operations the death handler calls, in their least form.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;
class aiDEATH_HANDLER_BASE;
struct aiDEATH_RECORD;

// The unit's AI flag word.
enum : uint32_t {
    aiFLAG_DEAD = 0x1,
    aiFLAG_DEAD_ALT = 0x2,
    aiFLAG_REMOVED = 0x4,
    aiFLAG_END_REPORTED = 0x8,
    aiFLAG_HIDE_REMOVAL = 0x200,
    aiFLAG_NO_DEATH_BEHAVIOUR = 0x2000,
    aiFLAG_NO_FINISH = 0x4000,
    aiFLAG_FINISHED = 0x8000,
    aiFLAG_KILLED_BY_PLAYER = 0x10000,
};

// The unit's second flag word, as the reduced per-frame step uses it.
enum : uint32_t {
    aiFLAG2_ACTIVE = 0x80,             // cleared by the reduced step
    aiFLAG2_STACK_STEPPED = 0x20000,   // the behaviour stack stepped this frame
    aiFLAG2_STACK_HELD = 0x40000,      // the behaviour stack takes no step
};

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

// A behaviour of the stack, as far as the death handler reaches it.
class aiBEHAVIOUR {
public:
    enum : uint32_t { kFinished = 0x4 };
    virtual ~aiBEHAVIOUR() = default;
    // Its owner is dying.
    virtual void OnOwnerDying() {}
    // One step of its frame.
    virtual void Step() {}
    uint32_t flags = 0;
};

// What a behaviour is set from; the death handler passes the death record.
struct aiBEHAVIOUR_PARAMS {
    const aiDEATH_RECORD* death = nullptr;
};

// The unit's behaviour stack: the top behaviour is the one that runs.
class aiBEHAVIOUR_STACK {
public:
    aiBEHAVIOUR_STACK() = default;
    // Deletes its behaviours.
    virtual ~aiBEHAVIOUR_STACK();
    aiBEHAVIOUR_STACK(const aiBEHAVIOUR_STACK&) = delete;
    aiBEHAVIOUR_STACK& operator=(const aiBEHAVIOUR_STACK&) = delete;

    // The top behaviour, unless it has finished, is told.
    virtual void OnOwnerDying();
    // Nothing in the full stack.
    virtual void OnOwnerDead(aiUNIT* unit) { (void)unit; }
    // Sets the behaviour the record describes (the AI subsystem builds the
    // behaviours; here the record is kept).
    virtual void SetByParams(const aiBEHAVIOUR_PARAMS& params, int32_t mode);
    // The stack's per-frame step: the top behaviour's step.
    virtual void Step();

    // The stack owns its behaviours; the last pushed is the top.
    void Push(std::unique_ptr<aiBEHAVIOUR> behaviour);
    aiBEHAVIOUR* Top() const;
    int32_t GetSetCount() const { return m_setCount; }
    const aiDEATH_RECORD* GetLastDeath() const { return m_lastDeath; }

private:
    dsVECTOR<aiBEHAVIOUR*> m_behaviours;   // owned
    int32_t m_setCount = 0;
    const aiDEATH_RECORD* m_lastDeath = nullptr;
};

// A strategy of the unit; the empty one is "not selected".
class aiSTRATEGY {
public:
    explicit aiSTRATEGY(const char* name = "not selected", bool keeps = false) : m_name(name), m_keeps(keeps) {}
    virtual ~aiSTRATEGY() = default;
    // True when the strategy stays (the argument is unused by the callers here).
    virtual bool Keeps(const void* unused) const
    {
        (void)unused;
        return m_keeps;
    }
    const dsSTRING& GetName() const { return m_name; }

private:
    dsSTRING m_name;
    bool m_keeps;
};

// The unit's holder of exchangeable AI systems.
class aiSYSTEMS {
public:
    explicit aiSYSTEMS(aiUNIT* owner);
    // Unless the current strategy keeps itself, it becomes the empty one.
    void DropStrategy();
    // The reduced per-frame step of a dead unit or one whose AI is not
    // running (ai_death.cpp).
    void UpdateDead();
    // The per-frame step: the reduced one while the unit is dead or its AI
    // does not run; the full AI steps come with the AI subsystem.
    void Update();

    void SetStrategy(std::unique_ptr<aiSTRATEGY> strategy) { m_strategy = std::move(strategy); }
    aiSTRATEGY* GetStrategy() const { return m_strategy.get(); }
    // The holder always has a stack: null is ignored.
    void SetBehaviourStack(std::unique_ptr<aiBEHAVIOUR_STACK> stack)
    {
        if (stack)
            m_stack = std::move(stack);
    }
    aiBEHAVIOUR_STACK& GetBehaviourStack() { return *m_stack; }

private:
    aiUNIT* m_owner;
    std::unique_ptr<aiSTRATEGY> m_strategy;
    std::unique_ptr<aiBEHAVIOUR_STACK> m_stack;
};

// The unit's movement component.
class aiMOVEMENT {
public:
    virtual ~aiMOVEMENT() = default;
    // Stops the component at the unit's death.
    virtual void Release() { m_released = true; }
    bool IsReleased() const { return m_released; }

private:
    bool m_released = false;
};

// The AI manager: told when a unit is dead or removed. May be absent.
class aiMANAGER {
public:
    virtual ~aiMANAGER() = default;
    virtual void OnUnitOut(aiUNIT* unit) { (void)unit; }
};
aiMANAGER* aiGetManager();
void aiSetManager(aiMANAGER* manager);

// The unit's cached AI property: its side.
struct aiCACHED_PROP {
    dsSTRID side;
};

// The AI data of a unit.
struct aiDATA {
    uint32_t flags = 0;
    aiUNIT_ENTRY* entry = nullptr;   // its own entry in the AI system's list; not owned
};

// An alert waiting to be raised.
struct aiPENDING_ALERT {
    float delay = -1.0f;   // above 1e-6 while pending
    dsSTRING kind;
};

// The removal record inside a unit: two lists of objects it owns.
class aiREMOVAL_RECORD {
public:
    class ITEM {
    public:
        virtual ~ITEM() = default;
    };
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

class aiUNIT : public iaIACTOR {
public:
    aiUNIT();
    ~aiUNIT() override;

    // Installs the death handler in the slot while it holds the shared
    // do-nothing one.
    void SetUp();

    bool IsDead() const { return (aiFlags & (aiFLAG_DEAD | aiFLAG_DEAD_ALT)) != 0; }
    // Raises an alert of the kind ("HEAR", "DAMAGE", "PHYS_OBJ", "SCRIPT",
    // "INTEROP"); the perception comes with the AI subsystem.
    virtual void OnAlert(const char* kind);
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

    const m3dV& GetPosition() const { return m_position; }
    void SetPosition(const m3dV& position) { m_position = position; }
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
    // Whether the unit sides with the players; false for plain units.
    virtual bool IsAlly() const { return false; }
    const m3dV& GetSecondPoint() const { return m_secondPoint; }
    void SetSecondPoint(const m3dV& point) { m_secondPoint = point; }
    const aiCACHED_PROP& GetCachedProp() const { return m_cachedProp; }
    aiCACHED_PROP& GetCachedProp() { return m_cachedProp; }
    aiDATA& GetAiData() { return m_aiData; }
    const aiDATA& GetAiData() const { return m_aiData; }
    aiSYSTEMS& GetSystems() { return m_systems; }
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

    uint32_t aiFlags = 0;
    uint32_t aiFlags2 = 0;
    aiPENDING_ALERT pendingAlert;

private:
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    float m_aimHeightLow = 0.9f;
    float m_aimHeightHigh = 1.7f;
    m3dV m_secondPoint = {0.0f, 0.0f, 0.0f};
    aiCACHED_PROP m_cachedProp;
    aiDATA m_aiData;
    aiSYSTEMS m_systems;
    std::unique_ptr<aiMOVEMENT> m_movement;
    aiREMOVAL_RECORD m_removal;
    aiDEATH_HANDLER_BASE* m_deathHandler;   // owned unless it is the shared one
    dsSTRING m_lastCommand;
    bool m_aiRunning = true;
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
