// A held weapon's AI usable runtime: what the unit's strikes drive.
//
// wpnAI_MACHINES is the weapon's state machine as a strike sees it
// (aiSTRIKE_MACHINES, engine/ai/ai_strike.h): one machine, the weapon's own
// ("fsm" property wpnWEAPON), running while it is not idle; its state flags
// are its current state's context's effective flags with those the weapon reports; events
// go to the weapon's active state (propFSM::SendEvent), the timer events as
// "timer__set" with a TIMER_PARAM, the straight ones wrapped in
// "fsm__straight_event". The machine's parameters (the multi-strike ones)
// are kept here, with the machines as their "usable": the conditions and
// actions of the weapon's states (a "wpn_strike" state's, which asks for
// them) read and set them and send their events through the machines.
//
// wpnAI_RUNTIME couples the machines with the AI runtime (aiWPN_RUNTIME)
// of the weapon's usage description ("ai_wpn_usable" of the weapon's
// entity): made for a unit, it takes the unit as its user (the unit's
// weapon user lists it); destroyed, it leaves the unit's weapon user. While
// it lives it answers the weapon's target request ("weapon__request_tgt")
// with the point its user aims at, once the unit has aimed: the shots a
// strike fires go where the unit's aim put them; and it answers the
// weapon's parameter request ("weapon__request_params") with its machines'
// parameters. The AI weapon handler holds
// one per weapon it holds.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_strike.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_elements.h"

class aiUNIT;
class aiWPN_USABLE_DESC;
class fsmMACHINE;
class wpnWEAPON;
struct STRID_FLAGS;

// The weapon's usage description: the "ai_wpn_usable" property of the
// weapon's entity; null without one.
const aiWPN_USABLE_DESC* wpnAiUsageOf(const wpnWEAPON& weapon);

class wpnAI_MACHINES : public aiSTRIKE_MACHINES, public fsmEVENT_SINK {
public:
    explicit wpnAI_MACHINES(wpnWEAPON* weapon) : m_weapon(weapon) { m_params.SetUsable(this); }
    wpnAI_MACHINES(const wpnAI_MACHINES&) = delete;
    wpnAI_MACHINES& operator=(const wpnAI_MACHINES&) = delete;

    int32_t Count() const override;
    bool IsRunning(int32_t machine) const override;
    bool HasFlag(int32_t machine, dsSTRID flag) const override;
    bool Holds(int32_t machine, const fsmFLAG_EXPRESSION& condition) const override;
    // What the dispatcher of the weapon's first attack reports: its speed
    // when it has one and the shots do not hit at once.
    float ProjectileSpeed() const override;
    void FireEvent(dsSTRID event) override;
    void SetIntParam(dsSTRID name, int32_t value) override;
    void SetFloatParam(dsSTRID name, float value) override;
    void SetTimer(dsSTRID timer, float time, bool straight) override;
    // The stop: a running multi-strike repeats no more ("multistrike_count"
    // 0) and the machine goes back to its rest state ("UNDEF"); whether it
    // still runs (a machine without a rest state runs on to its end).
    bool Stop() override;

    // To the weapon's active state.
    void SendEvent(dsSTRID eventId, void* data) override;

    // A parameter's value; false when it was never set.
    bool GetIntParam(dsSTRID name, int32_t& value) const;
    bool GetFloatParam(dsSTRID name, float& value) const;
    fsmPARAMS& GetParams() { return m_params; }

private:
    fsmMACHINE* Machine() const;
    bool FlagsOf(int32_t machine, STRID_FLAGS& flags) const;

    dsWEAK_REF<wpnWEAPON> m_weapon;
    fsmPARAMS m_params;
};

class wpnAI_RUNTIME {
public:
    // The weapon's machines and its runtime (the usage description, the
    // weapon's entity as the usable object), with the unit as its user.
    wpnAI_RUNTIME(wpnWEAPON* weapon, aiUNIT* unit);
    ~wpnAI_RUNTIME();
    wpnAI_RUNTIME(const wpnAI_RUNTIME&) = delete;
    wpnAI_RUNTIME& operator=(const wpnAI_RUNTIME&) = delete;

    aiWPN_RUNTIME& GetRuntime() { return m_runtime; }
    wpnAI_MACHINES& GetMachines() { return m_machines; }

private:
    static void OnTargetRequest(void* self, void* data);
    static void OnParamsRequest(void* self, void* data);

    dsWEAK_REF<wpnWEAPON> m_weapon;
    wpnAI_MACHINES m_machines;   // before the runtime, which points at it
    aiWPN_RUNTIME m_runtime;
};
