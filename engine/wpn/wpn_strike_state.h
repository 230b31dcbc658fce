// The state kind "wpn_strike": a state of a weapon's own state machine that
// a strike's event enters, fires the weapon, and repeats while the strike
// asks for more.
//
//   <state> {
//     type = "wpn_strike"
//     attack = 0                                        the attack the shot names
//     actions { start { type = "multistrike_start" } }  run at each start
//     repeat { more { type = "multistrike_condition" } }  start over while all hold
//     eventFinish = "done"                              fired to the machine at the end
//   }
//
// A start runs the actions (fsm/fsm_elements.h) in order, then sends the
// weapon the command "shoot" (as "wpn_shoot" does). The state then waits
// out its shot time, then its pause: "timer__set" without a tag sets the
// shot time, with the tag "multistrike_pause" the pause (both 0 at entry,
// never below 0). When both are over it starts over while it has repeat
// conditions and every one holds; otherwise it fires eventFinish to its
// machine and is finished. Events it does not know go by the machine's
// event table as usual.
//
// The elements see the parameters the weapon's driver answers to the
// weapon's notice "weapon__request_params" (a wpnPARAMS_REQUEST; the AI
// runtime of a unit's weapon answers its strike parameters). Without an
// answer no action runs and the state never repeats. The weapon is the one
// of the entity (the "ent_hld" event) whose machine holds the state.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_elements.h"
#include "engine/fsm/fsm_state.h"

class entENTITY;
class fsmSTATE_FACTORY;
class wpnWEAPON;
struct TIMER_PARAM;

// The record of "weapon__request_params": the answer's parameters.
struct wpnPARAMS_REQUEST {
    fsmPARAMS* params = nullptr;
};
dsSTRID wpnParamsRequestId();

class wpnSTRIKE_STATE_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    // The keys over the inherited ones; listed actions and conditions
    // replace the inherited lists.
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    int32_t attack = 0;
    fsmACTION_LIST actions;
    fsmCONDITION_LIST repeat;
    dsSTRID eventFinish;
};

class wpnSTRIKE_STATE : public fsmSTATE_BASE {
public:
    void Enter() override;
    void Update(float dt) override;
    bool IsFinished() override { return m_finished; }

    void OnEntityHolder(entENTITY* entity);
    void OnTimerSet(TIMER_PARAM* param);

    float GetShotTime() const { return m_shot; }
    float GetPauseTime() const { return m_pause; }
    // The starts since the state was entered.
    int32_t GetStarts() const { return m_starts; }

private:
    const wpnSTRIKE_STATE_DESC* Desc() const { return static_cast<const wpnSTRIKE_STATE_DESC*>(GetDescription()); }
    fsmPARAMS* Params() const;
    void Start();

    dsWEAK_REF<wpnWEAPON> m_weapon;
    float m_shot = 0.0f;
    float m_pause = 0.0f;
    int32_t m_starts = 0;
    bool m_finished = false;
};

// Enters the kind "wpn_strike" in `factory` (nothing when it has it).
void wpnAddStrikeStateKind(fsmSTATE_FACTORY& factory);
