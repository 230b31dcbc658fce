/*
 * Drives values from a clock that Advance moves and the GetValue overrides read. The spline kinds
 * see the time through GetPhase, as a clamped share of the cycle, while the noise kinds use the
 * raw time. Constants ignore the clock.
 */
#include "engine/m3d/m3d_value_ctrl.h"

#include <cstring>

#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"

namespace {

constexpr float kPi = 3.14159265f;
// The most value floats a spline kind evaluates to (a triangle set's key).
constexpr int kMaxSplineValues = 16;

}   // namespace

// --- the clock ---------------------------------------------------------------------

void m3dVALUE_CTRL::Advance(float dt)
{
    if (!IsRunning())
        return;
    // With duration 2, a step from 1.9 to 2.2 wraps to 0.2, and a one-shot clock rests there; when
    // held it stays at 2.2, which GetPhase clamps to 1. One call takes off at most one duration.
    m_time += m_speed * dt;
    if (m_time > m_duration) {
        if (!(m_flags & m3dVALUE_CTRL_HOLD))
            m_time -= m_duration;
        if (m_flags & m3dVALUE_CTRL_ONE_SHOT)
            SetRunning(false);
    }
}

void m3dVALUE_CTRL::SetRunning(bool running)
{
    if (running)
        m_flags |= m3dVALUE_CTRL_RUNNING;
    else
        m_flags &= ~uint32_t(m3dVALUE_CTRL_RUNNING);
}

void m3dVALUE_CTRL::GetValue(float*) const {}

void m3dVALUE_CTRL::SetValue(const float*) {}

float m3dVALUE_CTRL::GetMax() const { return 0.0f; }

float m3dVALUE_CTRL::GetPhase() const
{
    // A cycle too short to map onto reads as its start.
    if (!(m_duration >= 1e-6f))
        return 0.0f;
    return m3dRemapClamped(0.0f, 1.0f, 0.0f, m_duration, m_time);
}

// --- constants ---------------------------------------------------------------------

void m3dVALUE_CTRL_CONST_COLOR::GetValue(float* out) const { std::memcpy(out, m_value, sizeof(m_value)); }

void m3dVALUE_CTRL_CONST_COLOR::SetValue(const float* in) { std::memcpy(m_value, in, sizeof(m_value)); }

// --- splines -----------------------------------------------------------------------

m3dVALUE_CTRL_SPLINE_BASE::~m3dVALUE_CTRL_SPLINE_BASE() { delete m_spline; }

void m3dVALUE_CTRL_SPLINE_BASE::SetSpline(m3dSPL* spline)
{
    // Setting the spline already held must not delete it, since the pointer is kept.
    if (spline == m_spline)
        return;
    delete m_spline;
    m_spline = spline;
}

void m3dVALUE_CTRL_SPLINE_BASE::GetValue(float* out) const
{
    if (!m_spline) {
        std::memcpy(out, m_value, sizeof(float) * size_t(m_valueCount));
        return;
    }
    // The spline writes its own value count: a buffer wide enough for any
    // kind, so a spline of more floats than the controller gives cannot
    // write past the caller's output.
    float value[kMaxSplineValues] = {};
    // A spline with more floats than the buffer holds is not evaluated, so zeros go out.
    if (m_spline->GetValueCount() <= kMaxSplineValues)
        m_spline->Evaluate(GetPhase(), value, nullptr);
    std::memcpy(out, value, sizeof(float) * size_t(m_valueCount));
}

void m3dVALUE_CTRL_SPLINE_BASE::SetValue(const float* in)
{
    std::memcpy(m_value, in, sizeof(float) * size_t(m_valueCount));
}

float m3dVALUE_CTRL_SPLINE::GetMax() const
{
    float best = -2000000.0f;
    const m3dSPL* spline = GetSpline();
    if (!spline || spline->GetValueCount() < 1 || spline->GetValueCount() > kMaxSplineValues)
        return best;
    // Looks at the keys alone, not at the curve between them. The value count check above keeps
    // GetKeyValue within the buffer.
    for (int i = 0; i < spline->GetKeyCount(); ++i) {
        float value[kMaxSplineValues];
        spline->GetKeyValue(i, value);
        m3dRaiseTo(best, value[0]);
    }
    return best;
}

// --- noise -------------------------------------------------------------------------

float m3dValueCtrlNoise(const m3dNOISE* noise, float frequency, float time)
{
    if (!noise)
        return 0.0f;
    // Time moves the sample point along x only, so the frequency sets how fast the noise changes.
    const m3dV point = {frequency * time + kPi, kPi * 0.5f, kPi * 0.5f};
    return noise->Evaluate(point);
}

m3dVALUE_CTRL_NOISE::m3dVALUE_CTRL_NOISE() : m_noise(m3dGlobalNoise())
{
    // Held, because a wrap would move the sample point back and make the value jump. The noise
    // pointer is read once, at construction; one that was null then stays null until SetNoise.
    m_flags = m3dVALUE_CTRL_RUNNING | m3dVALUE_CTRL_HOLD;
}

void m3dVALUE_CTRL_NOISE::GetValue(float* out) const
{
    const float n = m3dValueCtrlNoise(m_noise, m_frequency, m_time);
    // Maps n from [-1, 1] onto the limits: with limits 2 and 6, n = 0.5 gives 2 + 1.5 * 4 * 0.5 =
    // 5.
    out[0] = m_minimum + (n + 1.0f) * (m_maximum - m_minimum) * 0.5f;
}

m3dVALUE_CTRL_NOISE_COLOR::m3dVALUE_CTRL_NOISE_COLOR() : m_noise(m3dGlobalNoise())
{
    m_flags = m3dVALUE_CTRL_RUNNING | m3dVALUE_CTRL_HOLD;
}

void m3dVALUE_CTRL_NOISE_COLOR::SetColor(float r, float g, float b, float alpha)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_alpha = alpha;
}

void m3dVALUE_CTRL_NOISE_COLOR::GetValue(float* out) const
{
    const float n = m3dValueCtrlNoise(m_noise, m_frequency, m_time);
    // One noise sample scales all three channels, so their proportions hold while the brightness
    // flickers; alpha stays steady.
    const float c = m_low + (n + 1.0f) * (m_high - m_low) * 0.5f;
    out[0] = c * m_color[0];
    out[1] = c * m_color[1];
    out[2] = c * m_color[2];
    out[3] = m_alpha;
}

void m3dVALUE_CTRL_NOISE_COLOR::SetValue(const float* in) { std::memcpy(m_value, in, sizeof(m_value)); }
