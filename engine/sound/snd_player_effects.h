// The player's sound effects: the stun, the death muting, the low-health
// level and pitch, and one listener position per local player.
//
// The stun, death and health calls act on the listener's muffling record
// (snd_stun.h: sndGetListenerStun with sndGetListenerStunSettings), which
// the music system advances each frame. sndSetListenerPos places the
// listener of a local player for the frame through the hook the sound front
// end installs (gsSOUND_MGR::SetListenerPosition).
//
// The calls also keep what they were last given in one process-wide record
// (sndGetPlayerEffects), which tests and the developer pages read.
//
// Main thread only.
#pragma once

#include <cstdint>

struct sndPLAYER_EFFECTS {
    float stunIntensity = 0.0f;
    int32_t stunCount = 0;   // stuns asked for since the last reset of the record
    bool deathMuted = false;
    float lowHealthVolume = 1.0f;
    float lowHealthPitch = 0.0f;
    float listener[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

// Starts a stun of the strength (not finite: 0) with the listener's stun
// settings.
void sndStunEffect(float intensity);
// The shared reset: no stun, no death fade, every level back to 1.0.
void sndStunReset();
// Starts the death fade with the settings' time and level.
void sndDeathMute();
// The low-health level from a health: [40, 0] to [1.0, 0.3], clamped (not
// finite: 1.0).
void sndSetLowHealthLevel(float health);
// The pitch "stun_mute" gets (not finite: 0).
void sndSetLowHealthPitch(float pitch);
// The listener of local player 0 or 1 for this frame; another index is
// ignored.
void sndSetListenerPos(int32_t player, float x, float y, float z);

// Where sndSetListenerPos places a listener (the front end installs it).
using sndLISTENER_POS_HOOK = void (*)(int32_t index, const float* position);
void sndSetListenerPosHook(sndLISTENER_POS_HOOK hook);

const sndPLAYER_EFFECTS& sndGetPlayerEffects();
// Back to a new record (tests, level end).
void sndResetPlayerEffects();
