// The player's sound effects: the stun (a muffled, ringing mix), the death
// muting, the low-health level and pitch, and one listener position per
// local player.
//
// The calls keep their values in one process-wide record that the driver
// reads when it mixes (sndGetPlayerEffects); tests read it too.
// sndSetLowHealthLevel maps a health from [40, 0] to a volume of
// [1.0, 0.3], clamped.
//
// Main thread only.
#pragma once

#include <cstdint>

struct sndPLAYER_EFFECTS {
    float stunIntensity = 0.0f;
    int32_t stunCount = 0;   // stuns started since the last reset of the record
    bool deathMuted = false;
    float lowHealthVolume = 1.0f;
    float lowHealthPitch = 0.0f;
    float listener[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

// Starts the stun effect with the intensity (not finite: 0).
void sndStunEffect(float intensity);
// Ends the stun effect and lifts the death muting.
void sndStunReset();
// Mutes the world for a dead player.
void sndDeathMute();
// The low-health volume from a health (see the top; not finite: 1.0).
void sndSetLowHealthLevel(float health);
// The low-health pitch offset (not finite: 0).
void sndSetLowHealthPitch(float pitch);
// The listener of local player 0 or 1; another index is ignored.
void sndSetListenerPos(int32_t player, float x, float y, float z);

const sndPLAYER_EFFECTS& sndGetPlayerEffects();
// Back to a new record (tests, level end).
void sndResetPlayerEffects();
