// The game debug actor "dro_game_debug_actor" (an actor class under
// "iactor"): one instance, made at start-up, that gives testers four input
// actions and starts a level's path hint.
//
// Each frame, after its properties, it reads the first user's debug
// context ("input_ctx_debug"; the always-active "common" context when that
// user has none) for the commands that went down this frame:
// - "set_magnet_plane": a ray of 500 from camera 0 along its view
//   (nothing ignored); on a hit, the gravity manager's default gravity
//   pulls onto the surface hit (along minus its normal). No hit, no camera
//   or no gravity manager: nothing changes;
// - "switch_zero_gravity": the gravity manager's mode goes to 0 when it
//   is weightless, else back to the weightless mode it had before (1 the
//   first time), so two presses restore it;
// - "dbg_grappler_upgrade": the first player's gravity-link equipment
//   selects its next upgrade, the last wrapping to the first;
// and "dbg_stop_time" (in either context: the always-active one too, so
// it works while the user's contexts are off): the frame's mode bit
// 2 (the objects it suspends stop, the game clock with them) is asked set
// when it is clear and cleared when it is set. This actor is never
// suspended by it.
//
// At the level start, after its properties hear it, the scene instance
// "path_hint" (when there is one) is enabled and its entity shown.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"

inline constexpr const char dbgGAME_DEBUG_ACTOR_CLASS[] = "dro_game_debug_actor";
// How far "set_magnet_plane" looks.
inline constexpr float dbgMAGNET_RAY_LENGTH = 500.0f;
// The frame mode bit "dbg_stop_time" switches.
inline constexpr uint32_t dbgSTOP_TIME_MODE = 0x2;

class dbgGAME_DEBUG_ACTOR : public iaIACTOR {
public:
    void Update() override;
    void OnLevelStarted() override;

    // The actions, as the input calls them.
    static bool SetMagnetPlane();
    void SwitchZeroGravity();
    static bool GrapplerUpgrade();
    static void StopTime();

private:
    int32_t m_weightlessMode = 1;   // the mode "switch_zero_gravity" goes back to
};

// Registers the class, makes, names and starts the one instance (once);
// false when the actor registry is missing or the start is refused.
bool dbgRegisterGameDebugActor();
// Removes the instance from the actor manager.
void dbgRemoveGameDebugActor();
// The instance; null when none runs.
dbgGAME_DEBUG_ACTOR* dbgGetGameDebugActor();

// The game's registration step: dbgRegisterGameDebugActor.
bool droRegisterDebugActor();
