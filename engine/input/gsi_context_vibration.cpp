/*
 * Passes start, stop, pause and update calls on to the force feedback controllers of a context's
 * devices, and turns vibration requests into presets for them. Play sorts a request into stop,
 * camera shake, endless or timed, edits or adds a preset in the shared table, and then starts it
 * by name. The edit has to come before Start, which hands the controllers only that name. The
 * enabled flag and the death mode gate Start alone, so a request can change the table while
 * nothing plays.
 */
#include "engine/input/gsi_context_vibration.h"

#include <cmath>
#include <cstring>

#include "engine/appstate/gs_frame_state.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"
#include "engine/input/inp_force_feedback.h"

namespace {

struct PRESET_NAMES {
    dsSTRID shake0{"SHAKECAMERA0"};
    dsSTRID shake1{"SHAKECAMERA1"};
    dsSTRID heavy{"heavy_default"};
    dsSTRID medium{"medium_default"};
    dsSTRID light{"light_default"};
};

// Interned on the first request.
const PRESET_NAMES& Names()
{
    static const PRESET_NAMES names;
    return names;
}

// Passes over null entries and devices without force feedback, so callers need not test for
// either.
template <class CALL>
void ForEachController(const dsVECTOR<inpDEVICE*>& devices, CALL call)
{
    for (inpDEVICE* device : devices) {
        if (inpFORCE_FEEDBACK_CTRL_BASE* controller = device ? device->GetForceFeedback() : nullptr)
            call(*controller);
    }
}

}   // namespace

bool gsiVIBRATION_REQUEST::operator==(const gsiVIBRATION_REQUEST& other) const
{
    // Names are compared by text and strengths with a tolerance, so 0.5 and 0.5000005 count as
    // equal. Requests that differ only in senderData are equal too.
    return std::strcmp(name.CStr(), other.name.CStr()) == 0 && flags == other.flags && duration == other.duration &&
           tag == other.tag && std::fabs(lowStrength - other.lowStrength) < 0.000001f &&
           std::fabs(highStrength - other.highStrength) < 0.000001f;
}

void gsiCONTEXT_VIBRATION::AddDevice(inpDEVICE* device)
{
    if (device)
        m_devices.Push(device);
}

void gsiCONTEXT_VIBRATION::Pause(bool paused)
{
    // Start does not consult the stored flag: a preset started during a pause is still handed to
    // the controllers.
    ForEachController(m_devices, [paused](inpFORCE_FEEDBACK_CTRL_BASE& c) { c.SetPaused(paused); });
    m_paused = paused;
}

void gsiCONTEXT_VIBRATION::Start(dsSTRID preset)
{
    if (!m_enabled || gsFRAME_STATE::TestMode(gsMODE_DEATH))
        return;
    ForEachController(m_devices, [preset](inpFORCE_FEEDBACK_CTRL_BASE& c) { c.Start(preset); });
}

void gsiCONTEXT_VIBRATION::Stop(dsSTRID preset)
{
    ForEachController(m_devices, [preset](inpFORCE_FEEDBACK_CTRL_BASE& c) { c.Stop(preset); });
}

void gsiCONTEXT_VIBRATION::StopAll()
{
    ForEachController(m_devices, [](inpFORCE_FEEDBACK_CTRL_BASE& c) { c.StopAll(); });
}

void gsiCONTEXT_VIBRATION::Update(float seconds)
{
    ForEachController(m_devices, [seconds](inpFORCE_FEEDBACK_CTRL_BASE& c) { c.Update(seconds); });
}

void gsiCONTEXT_VIBRATION::PlayShake(dsSTRID name, const gsiVIBRATION_REQUEST& request)
{
    inpFORCE_FEEDBACK_PRESET* preset = inpFindPreset(name);
    // The loop below writes keys 0 and 1 of both curves, so a preset without two keys in each is
    // left unchanged and not started.
    if (!preset || !preset->high || !preset->low || preset->high->GetKeyCount() < 2 || preset->low->GetKeyCount() < 2)
        return;
    for (int key = 0; key < 2; ++key) {
        preset->high->SetKey(key, 0.0f, request.highStrength);
        preset->low->SetKey(key, 0.0f, request.lowStrength);
    }
    preset->time = static_cast<float>(request.duration) * 0.001f;
    preset->isCycled = false;
    // A repeated shake restarts the running one instead of adding another.
    preset->restart = true;
    Start(name);
}

void gsiCONTEXT_VIBRATION::Play(const gsiVIBRATION_REQUEST& request)
{
    const PRESET_NAMES& names = Names();
    const dsSTRID name(request.name.CStr());
    // Tested first, so a stop request starts nothing, whatever its strengths and duration.
    if (request.flags & gsiVIBRATION_REQUEST::FLAG_STOP) {
        Stop(name);
        return;
    }
    if (name == names.shake0 || name == names.shake1) {
        PlayShake(name, request);
        return;
    }
    // The high strength alone decides, and the limits are strict: 0.8 gives heavy, 0.7 medium and
    // 0.4 light.
    const dsSTRID chosen = request.highStrength > 0.7f   ? names.heavy
                           : request.highStrength > 0.4f ? names.medium
                                                         : names.light;
    inpFORCE_FEEDBACK_PRESET* preset = inpFindPreset(chosen);
    if (!preset)
        return;
    if (request.duration < 0) {
        // The copy carries the request's name so that a later stop request with that name reaches
        // it, and the time and cycling of the chosen preset stay as they are.
        inpFORCE_FEEDBACK_PRESET copy = *preset;
        copy.name = name;
        copy.time = 1.0f;
        copy.isCycled = true;
        copy.isRunTime = true;
        // A name a request added before is updated, not added again where
        // lookups would never reach it.
        inpFORCE_FEEDBACK_PRESET* earlier = inpFindPreset(name);
        // Only an entry marked as made at run time is overwritten; another preset of that name
        // keeps its contents.
        if (earlier && earlier->isRunTime)
            *earlier = copy;
        else
            inpAddPreset(copy);
        Start(name);
        return;
    }
    // This changes the shared preset for every later use.
    preset->isCycled = false;
    // Milliseconds to seconds: a duration of 250 becomes 0.25.
    preset->time = static_cast<float>(request.duration) * 0.001f;
    Start(chosen);
}
