/*
 * Mixes the running presets into two motor strengths. Start and Stop edit a list of names with
 * elapsed times; Update looks each name up in the preset table again, adds its curves at the
 * current phase and passes the sums to Send. Because the list holds names and not pointers, the
 * table may change between updates, and an edited preset is heard from the next one on.
 */
#include "engine/input/inp_force_feedback.h"

#include <cmath>

#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"

namespace {

// Below this a preset's time counts as none: phase 0, and a one-shot ends.
constexpr float kFfMinTime = 1e-6f;

float PresetPhase(const inpFORCE_FEEDBACK_PRESET& preset, float elapsed)
{
    const float time = preset.time;
    // The negated comparison also catches a NaN time, which a plain "less than" would let through
    // to the division.
    if (!(time >= kFfMinTime))
        return 0.0f;
    if (!preset.isCycled)
        return elapsed / time;
    // Elapsed 2.5 with a time of 2: floor(1.25) is 1, 2.5 - 2 leaves 0.5, and the phase is 0.25.
    return (elapsed - std::floor(elapsed / time) * time) / time;
}

float CurveAt(const dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& curve, float phase)
{
    return curve ? curve->Evaluate(phase) : 0.0f;
}

}   // namespace

bool inpFORCE_FEEDBACK_CTRL::SetDevice(inpDEVICE* device)
{
    m_device = device;
    return true;
}

void inpFORCE_FEEDBACK_CTRL::Start(dsSTRID preset)
{
    const inpFORCE_FEEDBACK_PRESET* found = inpFindPreset(preset);
    if (!found)
        return;
    if (found->restart) {
        for (int i = 0; i < m_active.Count(); i++) {
            if (m_active[i].name == preset) {
                m_active[i].elapsed = 0.0f;
                return;
            }
        }
    }
    m_active.Push(ACTIVE{preset, 0.0f});
}

void inpFORCE_FEEDBACK_CTRL::Stop(dsSTRID preset)
{
    for (int i = 0; i < m_active.Count(); i++) {
        if (m_active[i].name == preset) {
            m_active.Erase(i);
            return;
        }
    }
}

void inpFORCE_FEEDBACK_CTRL::StopAll()
{
    m_active.Clear();
    Send(0.0f, 0.0f, true);
}

void inpFORCE_FEEDBACK_CTRL::Update(float elapsed)
{
    if (m_paused) {
        Send(0.0f, 0.0f, false);
        return;
    }
    float low = 0.0f;
    float high = 0.0f;
    // Runs from the end, so erasing an entry does not shift those still to be visited.
    for (int i = m_active.Count() - 1; i >= 0; i--) {
        const inpFORCE_FEEDBACK_PRESET* preset = inpFindPreset(m_active[i].name);
        if (!preset)
            continue;
        // Taken before the time advances, so a new instance is first evaluated at phase 0 even
        // when the frame is long.
        const float phase = PresetPhase(*preset, m_active[i].elapsed);
        high += CurveAt(preset->high, phase);
        low += CurveAt(preset->low, phase);
        m_active[i].elapsed += elapsed;
        if (!preset->isCycled && (m_active[i].elapsed > preset->time || !(preset->time >= kFfMinTime)))
            m_active.Erase(i);
    }
    Send(low, high, false);
}

void inpFORCE_FEEDBACK_CTRL::SetPaused(bool paused)
{
    if (paused)
        Send(0.0f, 0.0f, true);
    m_paused = paused;
}

void inpFORCE_FEEDBACK_CTRL::Send(float low, float high, bool force)
{
    if (m_device)
        m_device->SetVibration(low, high, force);
}
