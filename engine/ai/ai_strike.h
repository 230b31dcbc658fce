// Strikes at run time: the AI usable runtime of a weapon (aiWPN_RUNTIME:
// its user, the strike running, the active strike states its state
// machines see), the launch of a strike in the weapon's state machines with
// its timers and multi-strike counters, the strike state queries, the
// unit's strike events, and the clip and reload operations.
//
// The weapon's state machines are reached through aiSTRIKE_MACHINES, which
// the weapon's usable gives (the AI links no weapon item); the clips through
// the object services (ai_services.h).
//
// LaunchStrike: strike running; the strike's state index (when resolved)
// joins the active states (sorted, no duplicates); with "multiStrikeCount"
// above 0 the parameters "multistrike_count", "multistrike_time" (a draw of
// timeShooting of its own) and "multistrike_pausetime"; the strike's
// eventCtrl fired; a draw of timeShooting above 1e-6 sets the unnamed timer;
// a draw of timeReadyNext above 1e-6 sets the timer "pause" through the
// machines' straight event.
//
// Clips: the fill of a clip is 100 when unlimited, else trunc(ammo x 100 /
// capacity + 0.5); a capacity of 0 counts as full (the fill would divide by
// zero). A weapon without AI usage or without a clip is full.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
class sslCLASS_REF;
class aiWPN_RUNTIME;
class aiWPN_USABLE_DESC;
class fsmFLAG_EXPRESSION;
class iaIACTOR;
struct aiSTRIKE_DESC;

// The weapon's running state machines as a strike drives them.
class aiSTRIKE_MACHINES {
public:
    virtual ~aiSTRIKE_MACHINES() = default;
    virtual int32_t Count() const = 0;
    virtual bool IsRunning(int32_t machine) const = 0;
    // Whether the machine's current state flags hold the flag, or satisfy
    // the expression.
    virtual bool HasFlag(int32_t machine, dsSTRID flag) const = 0;
    virtual bool Holds(int32_t machine, const fsmFLAG_EXPRESSION& condition) const = 0;
    // Whether the weapon item reports itself available.
    virtual bool IsAvailable() const { return true; }
    // The launch speed of the weapon's shots (its first attack's); 0 when
    // unknown or when they hit at once.
    virtual float ProjectileSpeed() const { return 0.0f; }
    virtual void FireEvent(dsSTRID event) = 0;
    // Creates the parameter when missing.
    virtual void SetIntParam(dsSTRID name, int32_t value) = 0;
    virtual void SetFloatParam(dsSTRID name, float value) = 0;
    // The timer event (group "timer", event "set") with the time for the
    // named timer (the null id: the unnamed one); straight: carried by the
    // machines' straight event.
    virtual void SetTimer(dsSTRID timer, float time, bool straight) = 0;
    // Asks every machine to stop; whether one has not finished.
    virtual bool Stop() { return false; }
};

// What the AI reads of a weapon's clip.
struct aiCLIP_STATE {
    bool hasUsage = false;   // the weapon has an "ai_wpn_usable" description
    bool hasClip = false;    // a current clip
    bool unlimited = false;
    float ammo = 0.0f;
    float capacity = 0.0f;
    int32_t clipCount = 0;
};

// The clip's fill in percent (see the top).
int32_t aiClipFill(const aiCLIP_STATE& clip);
// True without AI usage or clip; else the fill above the percent.
bool aiClipAbove(const iaIACTOR* weapon, int32_t percent);
// A weapon given, and not aiClipAbove.
bool aiNeedsReload(const iaIACTOR* weapon, int32_t percent);
// The weapon item gets "reload" once for each of its clips; nothing for
// null, a weapon without AI usage or without clips.
void aiRefillClips(iaIACTOR* weapon);
// aiRefillClips when the weapon needs a reload.
void aiReloadIfLow(iaIACTOR* weapon, int32_t percent);
// With "abilReload": the reload event on the weapon's machines, the refill
// and the unit's "OnReload"; otherwise the refill alone.
void aiReloadWeapon(aiUNIT& unit, iaIACTOR* weapon, aiWPN_RUNTIME* runtime);

// The unit's strike events, each refused (nothing) while the unit is
// blocked: "OnMeleeStrike" (a melee strike) then "OnStrikeStart" with the
// name; "OnStrikeEnd" with the name; "OnReload".
void aiStrikeStarted(aiUNIT& unit, dsSTRID strike, bool melee);
void aiStrikeEnded(aiUNIT& unit, dsSTRID strike);
void aiReloaded(aiUNIT& unit);
// Whether the top behaviour of the unit's stack, a shooting behaviour,
// has its shoot request accepted by the weapon user; false with an empty
// stack or a behaviour that does not shoot.
bool aiHasAnyAvailableStrike(aiUNIT& unit);
// Starts the strike of the name for debugging: the weapon user's first
// slot of the name becomes the current strike, the runtime of its weapon
// launches it and "OnStrikeStart" (after "OnMeleeStrike" for a strike whose
// filter holds for "melee") is raised. False without such a slot.
bool aiDebugStrike(aiUNIT& unit, dsSTRID name);

// The strike part of an AI unit class's script table. Events:
// "OnStrikeStart(strike_name : string)", "OnMeleeStrike(strike_name :
// string)", "OnStrikeEnd(strike_name : string)", "OnReload()". Functions,
// each doing nothing on a unit IsBlocked refuses with its text:
// Its strike events are rows of the unit table (ai_unit_script.h).
// "DbgStrike(type : string)" (aiDebugStrike), "SetWpn(type : string)" (the
// blocked check only: it selects nothing), "DropWeapon()" (nothing: an AI
// unit keeps its weapons), "AIGetCurWeaponClassName() : string" (the empty
// text: a unit names no weapon class), "HasAnyAvailableStrike() : bool"
// (aiHasAnyAvailableStrike, not gated). False when one is refused.
bool aiRegisterUnitStrikeScript(const sslCLASS_REF& cls);

// The AI usable runtime of one weapon.
class aiWPN_RUNTIME {
public:
    // The description, the weapon's machines and the weapon itself (the
    // usable object of its strike slots), each possibly null.
    aiWPN_RUNTIME(const aiWPN_USABLE_DESC* desc, aiSTRIKE_MACHINES* machines, iaIACTOR* weapon = nullptr)
        : m_desc(desc), m_machines(machines), m_weapon(weapon)
    {
    }
    // Leaves its user's weapon user.
    ~aiWPN_RUNTIME();
    aiWPN_RUNTIME(const aiWPN_RUNTIME&) = delete;
    aiWPN_RUNTIME& operator=(const aiWPN_RUNTIME&) = delete;

    // A non-null user must be an AI unit (false, nothing changed). The same
    // user, or null after the user is gone: true; null with no user ever
    // set: false. Otherwise the user changes (the new unit's weapon user is
    // told of the runtime, or the previous one of its leaving): true.
    bool SetUser(iaIACTOR* user);
    aiUNIT* GetUser() const { return m_user.Get(); }

    // See the top.
    void LaunchStrike(const aiSTRIKE_DESC& strike);
    // The strike's state leaves the active states; no strike runs.
    void EndStrike(const aiSTRIKE_DESC& strike);
    // 0 none of the machines runs; 2 the first running one has the flag
    // "pause"; 1 otherwise.
    int32_t StrikeState() const;
    // False without a live user or while the weapon is unavailable; true
    // without a condition; else whether it holds on every machine.
    bool StrikeConditionHolds(const aiSTRIKE_DESC& strike) const;
    // Stops the machines; true while one runs, else whether a strike runs.
    bool StopRequest();
    // The description's eventReload on the machines.
    void FireReloadEvent();

    bool IsStrikeRunning() const { return m_running; }
    const dsVECTOR<int32_t>& GetActiveStates() const { return m_active; }
    aiSTRIKE_MACHINES* GetMachines() const { return m_machines; }
    const aiWPN_USABLE_DESC* GetDesc() const { return m_desc; }
    iaIACTOR* GetWeapon() const { return m_weapon.Get(); }

private:
    const aiWPN_USABLE_DESC* m_desc;
    aiSTRIKE_MACHINES* m_machines;
    dsWEAK_REF<iaIACTOR> m_weapon;
    dsWEAK_REF<aiUNIT> m_user;
    bool m_userEverSet = false;
    bool m_running = false;
    dsVECTOR<int32_t> m_active;
};
