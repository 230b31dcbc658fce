// The AI unit's pluggable subsystems and their holder.
//
// Every subsystem is a small strategy object bound to its unit and chosen
// per unit by kind (aiSUBSYSTEM_KIND, ai_brain_desc.h); every
// implementation answers every operation, the NULL ones with false, zero or
// nothing. The holder aiSUBSYSTEMS keeps one shared pointer per subsystem
// in the order aim, approach, best (the behaviour stack), enemy, goal, isa,
// perc, vision, selectEn, snd, task (the task system, ai_task_sys.h); the
// unit keeps its body beside it.
//
// Built here: the interfaces with their NULL forms, the idle aim, the
// voice (aiVOICE), the minimal full alerts (the enabled-kinds word 0x10F),
// the goal with its navigation system, the default enemy tracker and the
// target registry.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/gs_obj_path.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_target.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiENEMY_TRK;
class aiUNIT;
class iaIACTOR;

// The base of every unit subsystem: its owning unit.
class aiUNIT_SUBSYSTEM {
public:
    explicit aiUNIT_SUBSYSTEM(aiUNIT* unit) : m_unit(unit) {}
    virtual ~aiUNIT_SUBSYSTEM() = default;
    aiUNIT_SUBSYSTEM(const aiUNIT_SUBSYSTEM&) = delete;
    aiUNIT_SUBSYSTEM& operator=(const aiUNIT_SUBSYSTEM&) = delete;
    aiUNIT* GetUnit() const { return m_unit; }
    // The kind this object implements.
    virtual int32_t GetKind() const = 0;
    virtual void Update(float dt) { (void)dt; }

private:
    aiUNIT* m_unit;
};

// --- aim -----------------------------------------------------------------------------------

// The aim: what the unit aims at, given as an object path (an instance,
// optionally one of its nodes). The base is the NULL kind: it keeps the
// target but computes no point of its own.
class aiAIM : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual void SpareHook() {}
    // Takes the path as the target and becomes active.
    virtual void SetTarget(const gsOBJ_PATH& target);
    // No longer active (the target stays as it was).
    virtual void Clear() { m_active = false; }
    // Empty while inactive; else the path's own name or description
    // ("inst", "inst/node", "pos" ...), "TRK_ERR" for a kind it cannot name.
    virtual dsSTRING GetName() const;
    virtual bool IsActive() const { return m_active; }
    // Zero while inactive; else the target's position: the centre of an
    // instance's box, or the path's position.
    virtual m3dV GetPosition() const;
    // The point the unit aims at; false when there is none.
    virtual bool ComputePoint(m3dV& out) const
    {
        (void)out;
        return false;
    }

protected:
    mutable gsOBJ_PATH m_target;
    bool m_active = false;
};

// The idle aim: the target's position while active, else 5000 ahead of the
// unit along its forward direction (raising state flag 0x100); false with
// a degenerate direction.
class aiAIM_IDLE : public aiAIM {
public:
    using aiAIM::aiAIM;
    int32_t GetKind() const override;
    bool ComputePoint(m3dV& out) const override;
};

// --- voice ---------------------------------------------------------------------------------

class aiVOICE_IF : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual void SetUp() {}
    virtual bool Accepts(const char* exclamation) const
    {
        (void)exclamation;
        return false;
    }
    virtual dsSTRID Resolve(const char* exclamation, const char* prefix, const char* postfix) const
    {
        (void)exclamation;
        (void)prefix;
        (void)postfix;
        return dsSTRID();
    }
};

// The voice ("snd" FULL).
class aiVOICE : public aiVOICE_IF {
public:
    enum : uint32_t { HAS_VOICE = 0x1, PITCH_FOLLOWS_SPEED = 0x2 };
    using aiVOICE_IF::aiVOICE_IF;
    int32_t GetKind() const override;
    // With pitch following speed: the unit's sound "rpc" gets the parameter
    // "speed" from the class's "pitchVelCurve" at the unit's speed.
    void Update(float dt) override;
    // The voice name from the class; "mute" or empty clears the voice.
    void SetUp() override;
    // False without a voice; true while the unit lives; once dead, whether
    // the exclamation system accepts the name for the dead.
    bool Accepts(const char* exclamation) const override;
    // prefix + voice + "_" + exclamation + postfix among the existing ids
    // (never interned); the null id when there is none.
    dsSTRID Resolve(const char* exclamation, const char* prefix, const char* postfix) const override;
    uint32_t GetFlags() const { return m_flags; }
    dsSTRID GetVoice() const { return m_voice; }

private:
    uint32_t m_flags = HAS_VOICE;
    dsSTRID m_voice;
};

// --- alerts, goal, enemy and the rest --------------------------------------------------------

// The alert kinds: kind codes and enable bits.
enum : uint32_t {
    aiALERT_SEE = 0x1,
    aiALERT_HEAR = 0x2,
    aiALERT_DAMAGE = 0x4,
    aiALERT_PHYS_OBJ = 0x8,
    aiALERT_INTEROP = 0x100,
    aiALERT_SCRIPT = 0x10000,   // always accepted
    aiALERT_ALL = aiALERT_SEE | aiALERT_HEAR | aiALERT_DAMAGE | aiALERT_PHYS_OBJ | aiALERT_INTEROP,
};
// The name of a kind ("SEE", "HEAR", "DAMAGE", "PHYS_OBJ", "INTEROP",
// "SCRIPT"); null for others.
const char* aiAlertKindName(uint32_t kind);

// What an alert says.
struct aiALERT {
    uint32_t kind = 0;
    m3dV point = {0.0f, 0.0f, 0.0f};
    dsSTRING text;   // diagnostics
    bool notifyTeam = false;
    bool randomDelay = false;
};

// A noise: its loudness class (0 walk, 1 run, 2 shot), where, and three
// texts for the diagnostics.
struct aiNOISE {
    int32_t loudness = 0;
    m3dV position = {0.0f, 0.0f, 0.0f};
    dsSTRING texts[3];
};

// The alerts ("isa"): the NULL form is alerted, suppressed and disabled
// and ignores every event.
class aiISA : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual void OnNoise(const aiNOISE& noise) { (void)noise; }
    // Damage from the attacker (null without one).
    virtual void OnDamage(const iaIACTOR* attacker) { (void)attacker; }
    virtual void OnInterop(const m3dV& point) { (void)point; }
    virtual void OnPhysObject(const m3dV& point) { (void)point; }
    virtual void OnScript() {}
    // An alert of a kind beyond the engine's own (a game's kind) at the
    // point; the engine's alerts ignore it.
    virtual void OnFurtherKind(uint32_t kind, const m3dV& point)
    {
        (void)kind;
        (void)point;
    }
    virtual bool IsAlerted() const { return true; }
    virtual void SetEnabled(uint32_t kind, bool on)
    {
        (void)kind;
        (void)on;
    }
    void Disable(uint32_t kind) { SetEnabled(kind, false); }
    virtual bool IsEnabled(uint32_t kind) const
    {
        (void)kind;
        return false;
    }
    // Only "viewPercAlert" (the state's threshold, on within 0..100).
    virtual bool SetParam(const char* name, float value);
    virtual bool IsSuppressed() const { return true; }
    virtual void Describe(dsSTRING& text) const { text += "ISA: ZERO"; }
    virtual bool Raise(const aiALERT& alert)
    {
        (void)alert;
        return false;
    }
    // The enabled kinds' bits.
    virtual uint32_t GetEnabledKinds() const { return 0; }
};

// The full alerts: SEE, HEAR, DAMAGE, PHYS_OBJ and INTEROP on at the
// start (0x10F). The first alert is kept (its point and kind in the unit's
// pending alert, raised after 0.5 s), the team mates are told; later ones
// are ignored.
class aiISA_FULL : public aiISA {
public:
    using aiISA::aiISA;
    int32_t GetKind() const override;
    // The SEE check: with an enemy, the visibility level above
    // "viewPercAlert" (while that is on), else the enemy-known bit.
    void Update(float dt) override;
    // Within the hearing radius of the loudness class (walk, run, shot;
    // none for others), strictly.
    void OnNoise(const aiNOISE& noise) override;
    // From an attacker whose team is the unit's enemy.
    void OnDamage(const iaIACTOR* attacker) override;
    void OnInterop(const m3dV& point) override;
    // A landing within 4 (inclusive).
    void OnPhysObject(const m3dV& point) override;
    void OnScript() override;
    bool IsAlerted() const override { return (m_flags & ALERTED) != 0; }
    void SetEnabled(uint32_t kind, bool on) override;
    bool IsEnabled(uint32_t kind) const override;
    // "enableAlert_SEE" ... "enableAlert_INTEROP", "enableAllAlerts" (on
    // above 0.5) and "viewPercAlert".
    bool SetParam(const char* name, float value) override;
    bool IsSuppressed() const override { return false; }
    void Describe(dsSTRING& text) const override;
    // Ignored once alerted; else the unit's pending alert gets the point,
    // the kind (its name; the record's text for a kind beyond the engine's)
    // and 0.5 s (plus the random delay), and with notifyTeam each
    // unit of the same team hears INTEROP. True.
    bool Raise(const aiALERT& alert) override;
    uint32_t GetEnabledKinds() const override { return m_flags & aiALERT_ALL; }

private:
    enum : uint32_t { ALERTED = 0x10000000 };
    uint32_t m_flags = aiALERT_ALL;
};

// The goal: the unit's navigation system. The NULL form (the goal shell)
// has none and takes none.
class aiGOAL : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    // The current navigation system's table index; -1 when none.
    virtual int32_t NavSys() const { return -1; }
    virtual void SetNavSys(int32_t index) { (void)index; }
    // The unit chooses its system itself (none until a choice is made).
    virtual void SetAutoNavSys() {}
    virtual bool IsAutoNavSys() const { return false; }
};

class aiGOAL_FULL : public aiGOAL {
public:
    using aiGOAL::aiGOAL;
    int32_t GetKind() const override;
    int32_t NavSys() const override { return m_navSys; }
    void SetNavSys(int32_t index) override
    {
        m_navSys = index;
        m_auto = false;
    }
    void SetAutoNavSys() override
    {
        m_navSys = -1;
        m_auto = true;
    }
    bool IsAutoNavSys() const override { return m_auto; }

private:
    int32_t m_navSys = -1;
    bool m_auto = true;
};

// --- holder --------------------------------------------------------------------------------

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

// The unit's holder of subsystems: its behaviour components. It owns each
// through a shared pointer and runs them in a fixed order each frame:
// Update (the pending alert, the subsystems from snd to the enemy tracker,
// the enemy controller, the aim, which so takes the enemy points of the
// same frame, the behaviour stack's Update), UpdateLate (the
// stack's late step) and Timers (the navigation agent's tick, the enemy
// tracker's tick, the stack's TickAll, the task system's Tick). A unit that has not started stays
// dormant (aiFLAG2_NOT_STARTED) until WakeUp lets it go.
class aiSUBSYSTEMS {
public:
    explicit aiSUBSYSTEMS(aiUNIT* owner);
    ~aiSUBSYSTEMS();
    aiSUBSYSTEMS(const aiSUBSYSTEMS&) = delete;
    aiSUBSYSTEMS& operator=(const aiSUBSYSTEMS&) = delete;

    // Unless the current strategy keeps itself, it becomes the empty one.
    void DropStrategy();
    // The reduced per-frame step of a dead unit or one whose AI is not
    // running (ai_death.cpp).
    void UpdateDead();
    // The per-frame step: the reduced one while the unit is dead or its AI
    // does not run (which steps the stack unless aiFLAG2_STACK_HELD; a held
    // stack takes its UpdateLate alone while the aim word has
    // aiAIMWORD_LATE_WHILE_DEAD); otherwise Update, then Timers.
    void FrameUpdate(float dt);
    // The subsystems' steps, then the stack's frame (UpdateFrame: its Update
    // and UpdateLate). With the aim word's aiAIMWORD_SIMPLE only the stack's
    // UpdateB runs, then its UpdateC (UpdateLate once the bit is gone).
    void Update(float dt);
    void Timers(float dt);
    // The stack cleared at once (ForcedClear), the navigation system back to
    // the automatic choice, the enemy cleared.
    void Reset();
    // Unless the enemy tracker is already the no-enemy one: a fresh one.
    void ClearEnemy();
    // How long the unit was hurt for (an alert record's time): the stack's
    // open behaviours hear it.
    void NoticeWounded(float time);
    // The frames a started unit stays dormant before it wakes.
    void SetWakeUpCountdown(int32_t frames) { m_wakeUpCountdown = frames < 0 ? 0 : frames; }
    int32_t GetWakeUpCountdown() const { return m_wakeUpCountdown; }
    // The level started for the unit: a unit that is not dormant starts
    // (JoinSystem); a dormant one wakes at once without a countdown.
    void OnLevelStarted();
    // The level ended (the AI manager's level end): the unit leaves the AI
    // system (aiSYSTEM::UnregisterUnit: its entries, the unit list, its
    // team's count), so the next level's start lets it join afresh; a
    // dormant one waits for that start to wake.
    void OnLevelEnded();
    // One update of a dormant unit: a dead unit is let go at once; else it
    // stays dormant while its countdown runs (one frame per call) or its
    // level has not started. Waking clears aiFLAG2_NOT_STARTED, starts the
    // unit (JoinSystem) and resets the behaviour stack (its "OnCreate()").
    // Whether the unit is awake.
    bool WakeUp();
    // The unit's start: unless it is dead, it registers with the AI system
    // and is activated there (aiSYSTEM::RegisterUnit, ActivateUnit: its
    // entry, the unit list, an agent, its danger sources, its team's count).
    // Once: a second call changes nothing.
    void JoinSystem();
    // The wake-up's team relations: aiENEMY_NOTICE_WATCH (the enemy tracker
    // watches the other targets near the unit) is set while another living
    // unit of the AI system's list stands neutral to the unit's team (a team
    // the table does not know counts as "NEUTRAL"), cleared otherwise.
    void RefreshTeamRelations();
    // A behaviour modifier (ai_modifiers.h): the AI state record's table,
    // then the alerts, the perception, the vision and the unit's weapon
    // user, each asked whatever the earlier ones answered. Whether any took
    // the name. "isMeleeUnit" also keeps the AI data's aiDATA_MELEE_UNIT in
    // step, which the danger map and the target records read.
    bool SetModifier(const char* name, float value);
    // A none tracker when no tracker is there.
    void EnsureEnemyTracker();
    // Releases every subsystem.
    void Clear();

    void SetStrategy(std::unique_ptr<aiSTRATEGY> strategy) { m_strategy = std::move(strategy); }
    aiSTRATEGY* GetStrategy() const { return m_strategy.get(); }

    dsSHARED_PTR<aiAIM> aim;
    dsSHARED_PTR<aiUNIT_SUBSYSTEM> approach;
    dsSHARED_PTR<base_stack> best;
    dsSHARED_PTR<aiENEMY_TRK> enemy;   // ai_enemy_trk.h
    dsSHARED_PTR<aiGOAL> goal;
    dsSHARED_PTR<aiISA> isa;
    dsSHARED_PTR<aiUNIT_SUBSYSTEM> perc;
    dsSHARED_PTR<aiUNIT_SUBSYSTEM> vision;
    dsSHARED_PTR<aiUNIT_SUBSYSTEM> selectEn;
    dsSHARED_PTR<aiVOICE_IF> snd;
    dsSHARED_PTR<aiUNIT_SUBSYSTEM> task;

private:
    aiUNIT* m_owner;
    std::unique_ptr<aiSTRATEGY> m_strategy;
    int32_t m_wakeUpCountdown = 0;
    bool m_levelStarted = false;
};
