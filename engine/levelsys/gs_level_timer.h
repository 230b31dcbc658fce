// The level timer: the actor "lvl_timer" that counts the seconds of play
// since the current level started.
//
// Its class "lvl_timer" is a class of the actor registry (derived from
// "iactor") whose objects are gsLEVEL_TIMER; the timer's own message
// handling keeps the count before the actor's usual handling, which follows
// unchanged for every message. The level control's start-up makes it; the
// actor manager owns it from then on.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"

class gsLEVEL_TIMER : public iaIACTOR {
public:
    // Start (1), level started (1012) and level ended (1013): the total
    // back to 0; the update (1000): the frame time added. Then the actor's
    // usual handling.
    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // Seconds since the level started (0 from its end until the next update).
    float GetTotal() const { return m_total; }

private:
    float m_total = 0.0f;
};

// Registers the class "lvl_timer" in the actor registry (once); false
// without the registry.
bool gsRegisterLevelTimer();
// A new started level timer named "lvl_timer" with update priority 10; null
// (nothing else done) when the class is unknown.
gsLEVEL_TIMER* gsLevelTimerCreate();
