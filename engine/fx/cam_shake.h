// Running camera shakes: oscillators, the running components and the
// running presets built from the descriptions of cam_shake_desc.h.
//
// An oscillator's phase starts at a random point (when its signal has
// chaos) and advances by its period, which wanders within
// [period / (1 + 2 chaos), period (1 + chaos)]; its amplitude swings by
// chaos too. A period of 0 gives a square wave (its sign flips every step)
// or, with chaos, a phase that jumps at random. The random numbers come from
// the process-wide generator (m3dSharedRand), so a fixed state gives a
// fixed shake.
//
// A component's channels are its signal times its modulation, each times
// its scale (translation x, y, z; rotation x, y, z; the two aim angles),
// all under its envelope. A preset adds up its components under its own
// envelope and scale; its vibration and aim delta take its scale but not
// its envelope. Releasing a preset fades its envelope out and freezes its
// signals.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/cam_shake_desc.h"
#include "engine/m3d/m3d_vector.h"

struct camSHAKE_OSC {
    camSHAKE_SIGNAL signal;
    float phase = 0.0f;
    float currentPeriod = 0.0f;
    float currentAmplitude = 0.0f;
    // Before the first step: the offset.
    float output = 0.0f;

    camSHAKE_OSC() = default;
    // Draws the start phase for a signal with chaos.
    explicit camSHAKE_OSC(const camSHAKE_SIGNAL& from);
    void Step(float dt);
};

struct camSHAKE_MOD_OSC {
    camSHAKE_OSC base;
    camSHAKE_OSC modulation;
    float scale = 0.0f;
    // modulation output times base output, after the last step.
    float product = 0.0f;

    camSHAKE_MOD_OSC() = default;
    camSHAKE_MOD_OSC(const camSHAKE_SIGNAL& signal, const camSHAKE_SIGNAL& modulating, float channelScale);
    void Step(float dt);
    float Value() const { return product * scale; }
};

class camSHAKE_COMPONENT {
public:
    static constexpr int CHANNELS = 8;

    camSHAKE_COMPONENT() = default;
    explicit camSHAKE_COMPONENT(const camSHAKE_COMPONENT_DESC& desc, float time = 0.0f);
    void Update(float dt);
    // Translation and rotation (degrees) under the component's envelope.
    void Evaluate(m3dV& translation, m3dV& rotation) const;
    m3dV2 Vibration() const;
    // The aim angles' change since the last call.
    m3dV2 AimDelta();
    bool IsExpired() const { return m_desc.limits.IsExpired(m_time); }
    bool ShakesPlayer() const { return m_desc.shakePlayer; }
    float GetTime() const { return m_time; }
    const camSHAKE_MOD_OSC& GetChannel(int i) const { return m_channels[i]; }

private:
    float Envelope() const { return m_desc.limits.Envelope(m_time); }

    camSHAKE_COMPONENT_DESC m_desc;
    camSHAKE_MOD_OSC m_channels[CHANNELS];
    float m_time = 0.0f;
    m3dV2 m_lastAim = {0.0f, 0.0f};
};

class camSHAKE_PRESET {
public:
    camSHAKE_PRESET() = default;
    // The description's components at time 0; the limits override, or the
    // description's limits when the override is default.
    camSHAKE_PRESET(const camSHAKE_PRESET_DESC& desc, const camSHAKE_TIME_LIMITS& limitsOverride, dsSTRID label,
                    float scale, dsSTRID ffPreset);
    // The components built anew from the description, at the preset's time.
    void RebuildComponents(const camSHAKE_PRESET_DESC& desc);
    // Advances the time; a stopped preset's components stay as they are.
    void Update(float dt);
    // The sum of the components, rotation without the player-shaking ones,
    // times the preset's envelope and scale.
    void Evaluate(m3dV& translation, m3dV& rotation) const;
    // The rotation of the player-shaking components, the same way.
    m3dV PlayerRotation() const;
    m3dV2 Vibration() const;
    m3dV2 AimDelta();
    // Its limits expired, or every component's (at once without any).
    bool IsFinished() const;
    // Fades out from now: the limits released at its time, the label
    // emptied, stopped.
    void Release();

    dsSTRID GetName() const { return m_name; }
    dsSTRID GetLabel() const { return m_label; }
    dsSTRID GetFFPreset() const { return m_ffPreset; }
    float GetTime() const { return m_time; }
    float GetScale() const { return m_scale; }
    bool IsStopped() const { return m_stopped; }
    const camSHAKE_TIME_LIMITS& GetLimits() const { return m_limits; }
    const dsVECTOR<camSHAKE_COMPONENT>& GetComponents() const { return m_components; }

private:
    float Envelope() const { return m_limits.Envelope(m_time); }

    dsSTRID m_name;
    dsVECTOR<camSHAKE_COMPONENT> m_components;
    camSHAKE_TIME_LIMITS m_limits;
    float m_time = 0.0f;
    dsSTRID m_label;
    float m_scale = 1.0f;
    bool m_stopped = false;
    dsSTRID m_ffPreset;
};
