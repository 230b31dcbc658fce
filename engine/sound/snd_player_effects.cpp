/*
 * Each call writes its value to the process-wide record gEffects and passes the request to the
 * shared listener stun state. Listener positions are recorded the same way, then go to
 * gListenerHook. The two stores are separate, so resetting one leaves the other as it was.
 */
#include "engine/sound/snd_player_effects.h"

#include <cmath>

#include "engine/sound/snd_stun.h"

namespace {
sndPLAYER_EFFECTS gEffects;
sndLISTENER_POS_HOOK gListenerHook = nullptr;

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }
}   // namespace

void sndStunEffect(float intensity)
{
    gEffects.stunIntensity = Finite(intensity, 0.0f);
    ++gEffects.stunCount;
    sndGetListenerStun().Start(sndGetListenerStunSettings(), gEffects.stunIntensity);
}

// The stun count, the low-health pitch and the listener positions stay in the record.
void sndStunReset()
{
    gEffects.stunIntensity = 0.0f;
    gEffects.deathMuted = false;
    gEffects.lowHealthVolume = 1.0f;
    sndGetListenerStun().Reset();
}

void sndDeathMute()
{
    gEffects.deathMuted = true;
    const sndSTUN_SETTINGS& settings = sndGetListenerStunSettings();
    sndGetListenerStun().BeginDeath(settings.deathMuteTime, settings.deathMuteLevelDb);
}

void sndSetLowHealthLevel(float health)
{
    sndSTUN_STATE& stun = sndGetListenerStun();
    stun.SetHealth(health);
    // Read back after SetHealth, so the record holds the factor the stun state worked out, not the
    // raw health.
    gEffects.lowHealthVolume = stun.GetHealthFactor();
}

void sndSetLowHealthPitch(float pitch)
{
    gEffects.lowHealthPitch = Finite(pitch, 0.0f);
    sndGetListenerStun().SetMutePitch(gEffects.lowHealthPitch);
}

void sndSetListenerPos(int32_t player, float x, float y, float z)
{
    if (player < 0 || player > 1)
        return;
    const float at[3] = {x, y, z};
    for (int k = 0; k < 3; ++k)
        gEffects.listener[player][k] = at[k];
    if (gListenerHook)
        gListenerHook(player, at);
}

void sndSetListenerPosHook(sndLISTENER_POS_HOOK hook) { gListenerHook = hook; }

const sndPLAYER_EFFECTS& sndGetPlayerEffects() { return gEffects; }

// Only the record starts over; the listener's stun state and the installed hook are untouched.
void sndResetPlayerEffects() { gEffects = sndPLAYER_EFFECTS(); }
