// CACHE8: the AI's support actor, created and started beside the AI system
// actor. Its update keeps the AI system's per-player entry list in step
// with the player list (a change of the number of players marks the list
// stale at that update, the next update rebuilds it), advances the
// participant trackers and counts the system's three timers down, each by
// the frame time.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"

// The class name it is registered under, on "iactor".
inline constexpr const char* aiCACHE8_CLASS = "CACHE8";
// Its update priority unless its class section gives one.
inline constexpr int32_t aiCACHE8_PRIORITY = 40;

class CACHE8 : public iaIACTOR {
public:
    // Does not run the actor object's own update.
    void Update() override;
};

// Registers "CACHE8" on "iactor" in the actor registry; false without it.
bool aiRegisterCache8();
