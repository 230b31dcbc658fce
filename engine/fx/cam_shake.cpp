/*
 * Computes camera shake offsets in layers: an oscillator gives a sine, a modulated oscillator
 * multiplies two of them, a component runs eight such channels under an envelope, and a preset
 * sums its components. Update advances times and signals; Evaluate, PlayerRotation and Vibration
 * only read that state, so they show the result of the last Update. AimDelta also writes, since it
 * remembers the aim it last reported, and a second call between updates gives zero.
 */
#include "engine/fx/cam_shake.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_rand.h"

namespace {

constexpr float kShakeTiny = 1e-6f;
constexpr float kShakeTwoPi = 6.2831855f;

}   // namespace

camSHAKE_OSC::camSHAKE_OSC(const camSHAKE_SIGNAL& from)
    : signal(from), currentPeriod(from.period), currentAmplitude(from.amplitude), output(from.offset)
{
    // The range is 50 full turns. Without chaos the phase stays 0 and nothing is drawn from the
    // shared generator.
    if (signal.chaos != 0.0f)
        phase = m3dSharedRand().NextFloatRange(0.0f, 314.15927f);
}

void camSHAKE_OSC::Step(float dt)
{
    // A signal without amplitude is constant at its offset, so a modulation of amplitude 0 and
    // offset 1 passes the base signal through unchanged.
    if (std::fabs(signal.amplitude) < kShakeTiny || std::fabs(dt) < kShakeTiny) {
        output = signal.offset;
        return;
    }
    float newPeriod = 0.0f;
    if (std::fabs(signal.period) >= kShakeTiny) {
        // The square root keeps the random walk's spread over time about the same at different
        // frame rates. With chaos 0.1, period 0.5 and dt 0.02 the spread is 0.05, and the limits
        // below are about 0.417 and 0.55.
        const float spread = 5.0f * signal.chaos * signal.period * std::sqrt(dt / signal.period);
        newPeriod = currentPeriod + m3dSharedRand().NextFloatRange(-spread, spread);
        newPeriod = std::min(newPeriod, signal.period * (1.0f + signal.chaos));
        newPeriod = std::max(newPeriod, signal.period / (1.0f + 2.0f * signal.chaos));
    }
    currentPeriod = newPeriod;
    // Uses the phase before this step's advance, at another rate than the main sine, so the swing
    // does not repeat with each wave. Amplitude 2 with chaos 0.25 stays within 1.5 to 2.5.
    currentAmplitude = signal.amplitude * (1.0f + signal.chaos * std::sin(phase * 1.2764567f + 33.36654f));
    if (std::fabs(newPeriod) >= kShakeTiny)
        phase += dt / newPeriod * kShakeTwoPi;
    else if (std::fabs(signal.chaos) < kShakeTiny)
        // A square wave: the sign flips every step.
        phase = output - signal.offset < 0.0f ? 1.5707964f : 4.712389f;
    else
        phase += m3dSharedRand().NextFloatRange(0.0f, kShakeTwoPi);
    // In the square wave case the sine is 1 or -1. With a positive amplitude the first step,
    // coming from the offset itself, goes to offset minus amplitude.
    output = std::sin(phase) * currentAmplitude + signal.offset;
}

camSHAKE_MOD_OSC::camSHAKE_MOD_OSC(const camSHAKE_SIGNAL& signal, const camSHAKE_SIGNAL& modulating, float channelScale)
    : base(signal), modulation(modulating), scale(channelScale)
{
}

void camSHAKE_MOD_OSC::Step(float dt)
{
    // Both oscillators may draw from the shared generator, so swapping these steps would change
    // the shake a given random state produces.
    base.Step(dt);
    modulation.Step(dt);
    product = modulation.output * base.output;
}

camSHAKE_COMPONENT::camSHAKE_COMPONENT(const camSHAKE_COMPONENT_DESC& desc, float time) : m_desc(desc), m_time(time)
{
    // The order is fixed: Evaluate reads channels 0 to 2 as translation and 3 to 5 as rotation,
    // AimDelta 6 and 7 as the aim.
    const float scales[CHANNELS] = {desc.trans.x, desc.trans.y, desc.trans.z, desc.rot.x,
                                    desc.rot.y,   desc.rot.z,   desc.rec.u,   desc.rec.v};
    for (int i = 0; i < CHANNELS; ++i)
        m_channels[i] = camSHAKE_MOD_OSC(desc.signal, desc.modulation, scales[i]);
}

void camSHAKE_COMPONENT::Update(float dt)
{
    m_time += dt;
    m_channels[0].Step(dt);
    for (int i = 1; i < CHANNELS; ++i) {
        // Copies the product before scaling, so each channel still applies its own scale: a
        // product of 0.5 with scales 2 and 4 gives 1 and 2.
        if (m_desc.cophasal)
            m_channels[i].product = m_channels[0].product;
        else
            m_channels[i].Step(dt);
    }
}

void camSHAKE_COMPONENT::Evaluate(m3dV& translation, m3dV& rotation) const
{
    const float e = Envelope();
    translation = m3dV{m_channels[0].Value(), m_channels[1].Value(), m_channels[2].Value()} * e;
    rotation = m3dV{m_channels[3].Value(), m_channels[4].Value(), m_channels[5].Value()} * e;
}

m3dV2 camSHAKE_COMPONENT::Vibration() const
{
    const float e = Envelope();
    return {m_desc.vibr.u * e, m_desc.vibr.v * e};
}

// The last aim starts at zero, so the first call returns the whole aim and the deltas add up to
// the current one.
m3dV2 camSHAKE_COMPONENT::AimDelta()
{
    const float e = Envelope();
    const m3dV2 aim = {m_channels[6].Value() * e, m_channels[7].Value() * e};
    const m3dV2 delta = {aim.u - m_lastAim.u, aim.v - m_lastAim.v};
    m_lastAim = aim;
    return delta;
}

camSHAKE_PRESET::camSHAKE_PRESET(const camSHAKE_PRESET_DESC& desc, const camSHAKE_TIME_LIMITS& limitsOverride,
                                 dsSTRID label, float scale, dsSTRID ffPreset)
    : m_name(desc.name), m_limits(limitsOverride.isDefault ? desc.limits : limitsOverride), m_label(label),
      m_scale(scale), m_ffPreset(ffPreset)
{
    RebuildComponents(desc);
}

// The new components take over the preset's time, so their envelopes carry on from there, but
// their oscillators and last aim start afresh.
void camSHAKE_PRESET::RebuildComponents(const camSHAKE_PRESET_DESC& desc)
{
    m_components.Clear();
    m_components.Reserve(desc.components.Count());
    for (const camSHAKE_COMPONENT_DESC& component : desc.components)
        m_components.Push(camSHAKE_COMPONENT(component, m_time));
}

void camSHAKE_PRESET::Update(float dt)
{
    // Advances even when stopped, because the released envelope needs the time to run on in order
    // to fade out.
    m_time += dt;
    if (m_stopped)
        return;
    for (camSHAKE_COMPONENT& component : m_components)
        component.Update(dt);
}

void camSHAKE_PRESET::Evaluate(m3dV& translation, m3dV& rotation) const
{
    translation = rotation = {0.0f, 0.0f, 0.0f};
    // A player-shaking component still adds its translation here; only its rotation is left to
    // PlayerRotation.
    for (const camSHAKE_COMPONENT& component : m_components) {
        m3dV t;
        m3dV r;
        component.Evaluate(t, r);
        translation += t;
        if (!component.ShakesPlayer())
            rotation += r;
    }
    const float factor = Envelope() * m_scale;
    translation = translation * factor;
    rotation = rotation * factor;
}

m3dV camSHAKE_PRESET::PlayerRotation() const
{
    m3dV rotation = {0.0f, 0.0f, 0.0f};
    for (const camSHAKE_COMPONENT& component : m_components)
        if (component.ShakesPlayer()) {
            m3dV t;
            m3dV r;
            component.Evaluate(t, r);
            rotation += r;
        }
    return rotation * (Envelope() * m_scale);
}

m3dV2 camSHAKE_PRESET::Vibration() const
{
    m3dV2 sum = {0.0f, 0.0f};
    for (const camSHAKE_COMPONENT& component : m_components) {
        const m3dV2 v = component.Vibration();
        sum = {sum.u + v.u, sum.v + v.v};
    }
    return {sum.u * m_scale, sum.v * m_scale};
}

m3dV2 camSHAKE_PRESET::AimDelta()
{
    m3dV2 sum = {0.0f, 0.0f};
    for (camSHAKE_COMPONENT& component : m_components) {
        const m3dV2 d = component.AimDelta();
        sum = {sum.u + d.u, sum.v + d.v};
    }
    return {sum.u * m_scale, sum.v * m_scale};
}

bool camSHAKE_PRESET::IsFinished() const
{
    // After Release the components' times stand still, so those not yet expired never will be, and
    // the preset's own limits must end it.
    if (m_limits.IsExpired(m_time))
        return true;
    for (const camSHAKE_COMPONENT& component : m_components)
        if (!component.IsExpired())
            return false;
    return true;
}

void camSHAKE_PRESET::Release()
{
    m_limits.Release(m_time);
    m_label = dsSTRID();
    m_stopped = true;
}
