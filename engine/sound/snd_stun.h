// The stun, death and low-health muffling of the listener's character.
//
// All three act on two volume controls of the sound system: "stun" (held at
// volume 1.0, pitch 0) and "stun_mute", whose volume is the product of the
// three factors below and whose pitch is the record's mute pitch.
//
// - A stun (Start) lowers the sound along three phases: a linear grow from
//   1.0 to the minimum level over growTime, a linear move to the keep level
//   over keepTime, and a Hermite restore to 1.0 over restoreTime (leaving
//   the keep level with the slope of the keep phase, arriving flat). The
//   strength picks the parameters between the settings' minParams and
//   maxParams (sndInterpolateStun); a stun weaker than minParams does
//   nothing, one milder than the muffling under way is ignored, and one that
//   starts while another still muffles skips its grow phase. A stun sound
//   plays at stunSoundDb.
// - Dying (BeginDeath) fades linearly to the death level over the death
//   time.
// - Low health (SetHealth) gives 1.0 at health 40 and above, 0.3 at 0 and
//   below, linear between.
//
// Levels in dB become gains as 10^(dB * 0.05). The music system holds the
// listener's record (sndGetListenerStun) and runs its Update each frame; the
// player's health code reaches it through snd_player_effects.h.
//
// Main thread only (the sound thread).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class psSECTION;
namespace snd {
class BUFFER;
}

// The volume controls the muffling drives.
inline constexpr const char* sndSTUN_CONTROL = "stun";
inline constexpr const char* sndSTUN_MUTE_CONTROL = "stun_mute";

struct sndSTUN_PARAMS {
    float damageAmount = 0.0f;
    float growTime = 0.0f;       // s
    float volumeMinDb = 0.0f;    // dB
    float keepTime = 0.0f;       // s
    float volumeKeepDb = 0.0f;   // dB
    float restoreTime = 0.0f;    // s
    float stunSoundDb = 0.0f;    // dB
};

struct sndSTUN_SETTINGS {
    sndSTUN_PARAMS minParams;
    sndSTUN_PARAMS maxParams;
    float deathMuteTime = 2.0f;        // s
    float deathMuteLevelDb = -10.0f;   // dB
    dsSTRID sound;                     // the stun sound; none when null

    // "sound", "deathMuteTime", "deathMuteLevelDb", then the sub-sections
    // "minParams" and "maxParams". A missing key, or a value of a wrong kind
    // or not finite, keeps what the record holds.
    void Read(const psSECTION& section);
    // The seven keys of a parameter set, each defaulting to params' value.
    static void ReadParams(const psSECTION& section, sndSTUN_PARAMS& params);
};

// The parameters for a stun of `amount`: each value from min's to max's as
// amount goes from min.damageAmount to max.damageAmount (held at the ends);
// damageAmount := amount.
sndSTUN_PARAMS sndInterpolateStun(const sndSTUN_PARAMS& min, const sndSTUN_PARAMS& max, float amount);

// The number of local players, which BeginDeath asks (one when not set).
using sndLOCAL_PLAYERS_FUNC = int32_t (*)();
void sndSetLocalPlayersFunc(sndLOCAL_PLAYERS_FUNC func);

class sndSTUN_STATE {
public:
    sndSTUN_STATE() = default;
    sndSTUN_STATE(const sndSTUN_STATE&) = delete;
    sndSTUN_STATE& operator=(const sndSTUN_STATE&) = delete;
    ~sndSTUN_STATE();

    // Every field to its start value, then Stop.
    void Reset();
    // A stun of the strength (not finite: none).
    void Start(const sndSTUN_SETTINGS& settings, float amount);
    // The stun sound stopped at once and released, the controls set, no
    // stun running.
    void Stop();
    // Advances the clock by the frame time (s; below 0 or not finite: 0),
    // sets the controls, and stops the stun once its phases have passed.
    void Update(float frameTime);
    // The stun's factor now (1 when none runs) and the death fade's (1 when
    // not dying).
    float DamageFactor() const;
    float DeathFactor() const;
    // Starts the death fade while at most one local player plays.
    void BeginDeath(float deathMuteTime, float deathMuteLevelDb);
    // 1.0 when full, else health × death × damage factors.
    float GetMuteVolume(bool full) const;
    float GetMutePitch(bool zero) const { return zero ? 0.0f : m_mutePitch; }
    // The low-health factor from a health (not finite: 1.0).
    void SetHealth(float health);
    void SetMutePitch(float pitch);

    bool IsActive() const { return m_active; }
    bool IsDying() const { return m_dying; }
    float GetHealthFactor() const { return m_healthFactor; }
    const sndSTUN_PARAMS& GetParams() const { return m_params; }
    snd::BUFFER* GetStunSound() const { return m_sound; }

private:
    void ApplyControls() const;
    void DropSound();

    float m_now = 0.0f;
    float m_start = 0.0f;
    sndSTUN_PARAMS m_params;
    snd::BUFFER* m_sound = nullptr;   // one reference held
    bool m_active = false;
    float m_deathStart = 0.0f;
    bool m_dying = false;   // the clock may read 0 when dying starts
    float m_deathMuteTime = 2.0f;
    float m_deathMuteLevelDb = -10.0f;
    float m_damageFactor = 1.0f;
    float m_deathFactor = 1.0f;
    float m_healthFactor = 1.0f;
    float m_mutePitch = 0.0f;
};

// The listener's record, which the music system updates each frame, and the
// settings the player's stuns use (the music system's class settings once
// it started; the defaults before).
sndSTUN_STATE& sndGetListenerStun();
const sndSTUN_SETTINGS& sndGetListenerStunSettings();
void sndSetListenerStunSettings(const sndSTUN_SETTINGS& settings);
