// The bleeding timer "bleeding_timer" (body registry "human"): a downed
// player bleeds out unless revived in time. It is the machine's countdown
// "timer" (engine/fsm/fsm_timer.h: its keys "timeActive",
// "isStartOnActivate", "eventFinish", "nameTag", its commands and its
// finish events unchanged) that also tells the HUD every whole second it
// counts down.
//
// The HUD hears the engine event "asBleedingTimeLeft" (registered by name
// on first use) with two ints, in this order: "bleedingTimeLeft", the
// seconds left rounded up, and "player_id", the index in the player list
// (online/gs_player_list.h) of the entity the machine runs for ("ent_hld"):
// 0 for the first listed player, 1 for the second; 0 as well when no entity
// was handed over, it is gone or it is not listed.
//
// Activation (Enter) starts the timer as the timer does and takes the time
// left truncated, plus one, as the last second reported; each step of a
// running timer then reports the ceiling of the time left whenever it falls
// below the last one reported. So 5.0 s reports 5 on the first step, then
// 4, 3, 2, 1 and 0 on the step the time runs out; 4.5 s first reports 4. A
// timer that does not run reports nothing. A timer that a command gives
// more time (restart, start, set) counts from that time again.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/fsm/fsm_timer.h"

class entENTITY;
class fsmSTATE_FACTORY;

class qteBLEEDING_TIMER_DESC : public fsmTIMER_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    // The timer's table and "ent_hld".
    static const fsmEVENT_MAP* ClassEventMap();
};

class qteBLEEDING_TIMER : public fsmTIMER {
public:
    void Enter() override;
    void Update(float dt) override;

    // "ent_hld": the player the seconds are reported for.
    void OnEntityHolder(entENTITY* entity);

    int32_t LastReported() const { return m_lastReported; }
    // The "player_id" reported now.
    int32_t PlayerId() const;

private:
    void Report(int32_t seconds) const;

    int32_t m_lastReported = 0;
    float m_lastRemaining = 0.0f;
    dsWEAK_REF<entENTITY> m_player;
};

// Enters "bleeding_timer" in the registry.
void qteAddBleedingTimerKind(fsmSTATE_FACTORY& registry);
