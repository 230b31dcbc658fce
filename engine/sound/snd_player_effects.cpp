#include "engine/sound/snd_player_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/os/os_stand_in.h"

namespace {
sndPLAYER_EFFECTS gEffects;

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }
}   // namespace

TVX_STAND_IN("sndPlayerEffects", "the player's stun, death muting, low-health level and pitch and listener "
                                 "positions are kept for the driver, which does not mix them in yet");

void sndStunEffect(float intensity)
{
    gEffects.stunIntensity = Finite(intensity, 0.0f);
    ++gEffects.stunCount;
}

void sndStunReset()
{
    gEffects.stunIntensity = 0.0f;
    gEffects.deathMuted = false;
}

void sndDeathMute() { gEffects.deathMuted = true; }

void sndSetLowHealthLevel(float health)
{
    if (!std::isfinite(health)) {
        gEffects.lowHealthVolume = 1.0f;
        return;
    }
    // 40 and above: full volume; 0 and below: 0.3.
    const float t = std::clamp(health / 40.0f, 0.0f, 1.0f);
    gEffects.lowHealthVolume = 0.3f + 0.7f * t;
}

void sndSetLowHealthPitch(float pitch) { gEffects.lowHealthPitch = Finite(pitch, 0.0f); }

void sndSetListenerPos(int32_t player, float x, float y, float z)
{
    if (player < 0 || player > 1)
        return;
    gEffects.listener[player][0] = x;
    gEffects.listener[player][1] = y;
    gEffects.listener[player][2] = z;
}

const sndPLAYER_EFFECTS& sndGetPlayerEffects() { return gEffects; }

void sndResetPlayerEffects() { gEffects = sndPLAYER_EFFECTS(); }
