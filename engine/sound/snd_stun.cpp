/*
 * Computes how far the listener's sound is muffled and writes it to the two mute controls. Start,
 * BeginDeath and SetHealth record the causes; Update advances the private clock m_now, derives the
 * stun and death factors from the time elapsed since their start stamps, and caches them.
 * ApplyControls sends the product of the cached factors, so a change reaches the sound system at
 * the next Update or Stop. The stun sound is held by one reference, which DropSound gives back.
 */
#include "engine/sound/snd_stun.h"

#include <cmath>

#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_system.h"

namespace {

// Examples: 0 dB gives 1.0, -20 dB gives 0.1.
float DbToGain(float db) { return std::pow(10.0f, db * 0.05f); }

void ReadFloat(const psSECTION& section, const char* key, float& value)
{
    // Reads into a copy, so a failed or non-finite read cannot disturb the caller's value.
    float read = value;
    if (section.GetFloat(key, read) && std::isfinite(read))
        value = read;
}

sndLOCAL_PLAYERS_FUNC gLocalPlayers = nullptr;

}   // namespace

void sndSetLocalPlayersFunc(sndLOCAL_PLAYERS_FUNC func) { gLocalPlayers = func; }

// ---- settings

void sndSTUN_SETTINGS::ReadParams(const psSECTION& section, sndSTUN_PARAMS& params)
{
    if (section.IsNull())
        return;
    ReadFloat(section, "damageAmount", params.damageAmount);
    ReadFloat(section, "growTime", params.growTime);
    ReadFloat(section, "volumeMinDb", params.volumeMinDb);
    ReadFloat(section, "keepTime", params.keepTime);
    ReadFloat(section, "volumeKeepDb", params.volumeKeepDb);
    ReadFloat(section, "restoreTime", params.restoreTime);
    ReadFloat(section, "stunSoundDb", params.stunSoundDb);
}

void sndSTUN_SETTINGS::Read(const psSECTION& section)
{
    if (section.IsNull())
        return;
    dsSTRING name;
    // A present but empty "sound" clears the id, while a missing key keeps the earlier one.
    if (section.GetString("sound", name))
        sound = name.IsEmpty() ? dsSTRID() : dsSTRID(name);
    ReadFloat(section, "deathMuteTime", deathMuteTime);
    ReadFloat(section, "deathMuteLevelDb", deathMuteLevelDb);
    psSECTION sub;
    if (section.ReadSection("minParams", sub))
        ReadParams(sub, minParams);
    psSECTION subMax;
    if (section.ReadSection("maxParams", subMax))
        ReadParams(subMax, maxParams);
}

sndSTUN_PARAMS sndInterpolateStun(const sndSTUN_PARAMS& min, const sndSTUN_PARAMS& max, float amount)
{
    const float c = min.damageAmount;
    const float d = max.damageAmount;
    // Maps the strength range c..d onto a..b. With strengths 10 and 50 and grow times 0.2 and 1.0,
    // an amount of 30 gives 0.6.
    auto lerp = [&](float a, float b) { return m3dRemapClamped(a, b, c, d, amount); };
    sndSTUN_PARAMS p;
    p.damageAmount = amount;
    p.growTime = lerp(min.growTime, max.growTime);
    p.volumeMinDb = lerp(min.volumeMinDb, max.volumeMinDb);
    p.keepTime = lerp(min.keepTime, max.keepTime);
    p.volumeKeepDb = lerp(min.volumeKeepDb, max.volumeKeepDb);
    p.restoreTime = lerp(min.restoreTime, max.restoreTime);
    p.stunSoundDb = lerp(min.stunSoundDb, max.stunSoundDb);
    return p;
}

// ---- the record

sndSTUN_STATE::~sndSTUN_STATE() { DropSound(); }

// Clearing the pointer after the release lets this run repeatedly, as Reset does through Stop,
// without giving the reference back twice.
void sndSTUN_STATE::DropSound()
{
    if (!m_sound)
        return;
    m_sound->Stop(true);
    m_sound->ReleaseBufferRef();
    m_sound = nullptr;
}

void sndSTUN_STATE::Reset()
{
    DropSound();
    m_now = 0.0f;
    m_start = 0.0f;
    m_params = sndSTUN_PARAMS();
    m_active = false;
    m_deathStart = 0.0f;
    m_dying = false;
    m_damageFactor = 1.0f;
    m_deathFactor = 1.0f;
    m_healthFactor = 1.0f;
    m_mutePitch = 0.0f;
    // Comes last because Stop sends the cached factors to the controls, which must already be back
    // at 1.0.
    Stop();
}

void sndSTUN_STATE::Start(const sndSTUN_SETTINGS& settings, float amount)
{
    if (!std::isfinite(amount) || amount < settings.minParams.damageAmount)
        return;
    sndSTUN_PARAMS p = sndInterpolateStun(settings.minParams, settings.maxParams, amount);
    const float current = DamageFactor();
    // Compares the new stun's lowest gain with the present one: at a current 0.3, a new minimum of
    // 0.5 is ignored and the running stun goes on.
    if (DbToGain(p.volumeMinDb) > current)
        return;
    // Already muffled, so growing from 1.0 again would make the sound jump louder first; a zero
    // grow time begins at the minimum level.
    if (std::fabs(current - 1.0f) >= 1e-6f)
        p.growTime = 0.0f;
    // Drops the previous stun's sound before m_sound is overwritten below. It also clears
    // m_active, so the new state is set after it.
    Stop();
    m_start = m_now;
    m_active = true;
    m_params = p;
    snd::SYSTEM* system = snd::GetSystem();
    // The muffling is already running at this point; without a system or a sound id it simply has
    // no stun sound.
    if (!system || !settings.sound.IsValid())
        return;
    snd::PLAY_PARAMS play;
    m_sound = system->GetBuffer(settings.sound, &play);
    if (m_sound) {
        m_sound->SetVolume(DbToGain(p.stunSoundDb));
        m_sound->Play();
    }
}

// Evaluates the curve at the current clock without changing state. With growTime 1 and a minimum
// gain of 0.1, t = 0.5 gives 0.55.
float sndSTUN_STATE::DamageFactor() const
{
    if (!m_active)
        return 1.0f;
    const float t = m_now - m_start;
    const float g = m_params.growTime;
    const float k = m_params.keepTime;
    const float r = m_params.restoreTime;
    const float minV = DbToGain(m_params.volumeMinDb);
    const float keepV = DbToGain(m_params.volumeKeepDb);
    // Tested first, so a stun whose phases are all zero long gives 1.0, and the restore below
    // always has a length above zero when the times are not negative.
    if (t >= g + k + r)
        return 1.0f;
    if (t < g)
        return m3dRemapClamped(1.0f, minV, 0.0f, g, t);
    if (t < g + k)
        return m3dRemapClamped(minV, keepV, g, g + k, t);
    // Gain change per second in the keep phase: from 0.1 to 0.5 over 2 s is 0.2. It becomes the
    // restore's starting slope, so the curve has no kink; a zero keep time would divide by zero,
    // hence slope 0.
    const float s = k != 0.0f ? (keepV - minV) / k : 0.0f;
    m3dSPL_HERMIT restore;
    restore.SetKeyCount(2);
    restore.SetKey(0, g + k, keepV, s, s);
    restore.SetKey(1, g + k + r, 1.0f, 0.0f, 0.0f);
    return restore.Evaluate(t);
}

float sndSTUN_STATE::DeathFactor() const
{
    if (!m_dying)
        return 1.0f;
    return m3dRemapClamped(1.0f, DbToGain(m_deathMuteLevelDb), 0.0f, m_deathMuteTime, m_now - m_deathStart);
}

void sndSTUN_STATE::BeginDeath(float deathMuteTime, float deathMuteLevelDb)
{
    // With no function installed the count is taken as one, and the fade starts.
    if (gLocalPlayers && gLocalPlayers() > 1)
        return;
    // Calling again while dying restarts the fade from the current time. Only Reset ends the dying
    // state.
    m_deathStart = m_now;
    m_dying = true;
    m_deathMuteTime = std::isfinite(deathMuteTime) ? deathMuteTime : 2.0f;
    m_deathMuteLevelDb = std::isfinite(deathMuteLevelDb) ? deathMuteLevelDb : -10.0f;
}

float sndSTUN_STATE::GetMuteVolume(bool full) const
{
    // Uses the cached factors: health 0.65 and death 0.5 without a stun give 0.325.
    return full ? 1.0f : m_healthFactor * m_deathFactor * m_damageFactor;
}

void sndSTUN_STATE::SetHealth(float health)
{
    // The input range runs downward from 40 to 0, so health 20 gives 0.65.
    m_healthFactor = std::isfinite(health) ? m3dRemapClamped(1.0f, 0.3f, 40.0f, 0.0f, health) : 1.0f;
}

void sndSTUN_STATE::SetMutePitch(float pitch) { m_mutePitch = std::isfinite(pitch) ? pitch : 0.0f; }

void sndSTUN_STATE::ApplyControls() const
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return;
    static const dsSTRID stun(sndSTUN_CONTROL);
    static const dsSTRID mute(sndSTUN_MUTE_CONTROL);
    // The "stun" control stays neutral; the muffling goes through the mute control alone.
    system->SetCategoryVolume(stun, 1.0f);
    system->SetCategoryVolume(mute, GetMuteVolume(false));
    system->SetCategoryPitch(stun, 0.0f);
    system->SetCategoryPitch(mute, m_mutePitch);
}

void sndSTUN_STATE::Stop()
{
    DropSound();
    // Uses the factors from the last Update, so when Start calls Stop in the middle of a stun, the
    // volume does not leap to 1.0 in between.
    ApplyControls();
    m_active = false;
}

void sndSTUN_STATE::Update(float frameTime)
{
    // A bad or negative frame time leaves the clock where it is, so the phases never run
    // backwards.
    if (std::isfinite(frameTime) && frameTime > 0.0f)
        m_now += frameTime;
    // Both factors must be refreshed before ApplyControls, which reads only the cached values.
    m_damageFactor = DamageFactor();
    m_deathFactor = DeathFactor();
    ApplyControls();
    if (!m_active)
        return;
    if (m_dying && m_sound)
        m_sound->SetVolume(m_deathFactor);
    // The same end time as in DamageFactor, so the cached stun factor is already 1.0 when Stop
    // sends the controls.
    if (m_now - m_start >= m_params.growTime + m_params.keepTime + m_params.restoreTime)
        Stop();
}

// ---- the listener's record

namespace {
sndSTUN_SETTINGS gListenerSettings;
}   // namespace

sndSTUN_STATE& sndGetListenerStun()
{
    // Never destroyed: a stun sound must not be stopped after the sound
    // system went at exit; the holders reset the record before that.
    static sndSTUN_STATE& state = *new sndSTUN_STATE;
    return state;
}

const sndSTUN_SETTINGS& sndGetListenerStunSettings() { return gListenerSettings; }
void sndSetListenerStunSettings(const sndSTUN_SETTINGS& settings) { gListenerSettings = settings; }
