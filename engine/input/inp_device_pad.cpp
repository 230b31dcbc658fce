/*
 * Polls the pad through the borrowed backend, rebuilds its keys from zero on each active update,
 * and sends motor speeds back. Poll keeps the connection flag that SetVibration later tests, so
 * rumble depends on the outcome of the last poll. Sticks and triggers pass through the base's dead
 * zone before being merged into the table, and the stick pairs are split last. The motor values
 * outlive a disconnection, while the pad state is reset by it.
 */
#include "engine/input/inp_device_pad.h"

#include <algorithm>
#include <cmath>

#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/input/inp_force_feedback.h"

namespace {

constexpr float kStickDeadZone = 0.29f;
constexpr float kTriggerDeadZone = 30.0f / 255.0f;
constexpr uint32_t kResendMs = 50;

// Keys 0-13 from the platform's buttons.
constexpr pltPAD_BUTTON kButtons[] = {
    pltPAD_START,         pltPAD_BACK,           pltPAD_DPAD_UP, pltPAD_DPAD_DOWN, pltPAD_DPAD_LEFT, pltPAD_DPAD_RIGHT,
    pltPAD_LEFT_STICK,    pltPAD_RIGHT_STICK,    pltPAD_A,       pltPAD_B,         pltPAD_X,         pltPAD_Y,
    pltPAD_LEFT_SHOULDER, pltPAD_RIGHT_SHOULDER,
};

const char16_t* const kButtonNames[] = {
    u"START",    u"BACK",     u"DPAD_UP",  u"DPAD_DOWN", u"DPAD_LEFT", u"DPAD_RIGHT", u"THUMB_LEFT",   u"THUMB_RIGHT",
    u"A_BUTTON", u"B_BUTTON", u"X_BUTTON", u"Y_BUTTON",  u"LB",        u"RB",         u"TRIGGER_LEFT", u"TRIGGER_RIGHT",
};

// Keys 32-39; the names are the pad's own, whatever direction they say.
const char16_t* const kAxisNames[] = {
    u"AXIS_LEFT_FORW",  u"AXIS_LEFT_BACKW",  u"AXIS_LEFT_LEFT",  u"AXIS_LEFT_RIGHT",
    u"AXIS_RIGHT_FORW", u"AXIS_RIGHT_BACKW", u"AXIS_RIGHT_LEFT", u"AXIS_RIGHT_RIGHT",
};

constexpr int kFirstAxisKey = 32;

float Stick(int32_t raw)
{
    // The half unit makes the range symmetric: -32768 gives exactly -1 and 32767 exactly 1. A
    // centred 0 gives a tiny value that the dead zone removes.
    return inpDEVICE::ApplyDeadZone((static_cast<float>(raw) + 0.5f) / 32767.5f, kStickDeadZone);
}

// The platform's triggers read 0..32767; the pad's dead zone is of 0..255.
float Trigger(int32_t raw)
{
    // A half-pulled 16384 becomes 127, and the dead zone then gives (127 - 30) / (255 - 30), about
    // 0.43.
    const int32_t byte = std::clamp(raw, 0, 32767) * 255 / 32767;
    return inpDEVICE::ApplyDeadZone(static_cast<float>(byte) / 255.0f, kTriggerDeadZone);
}

// Clamped before scaling so that the result fits 16 bits; 0.5 rounds to 32768.
uint16_t Speed(float value) { return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f)); }

uint32_t Milliseconds() { return gsFRAME_STATE::GetClock().getMilliseconds(); }

}   // namespace

bool inpDEVICE_GAMEPAD_XENON::Init()
{
    CreateForceFeedback();
    m_state = pltPAD_STATE{};
    m_connected = false;
    m_low = 0.0f;
    m_high = 0.0f;
    m_changeTime = 0;
    // Kind and name are set here and not in the constructor, so the device cannot be found by kind
    // before Init.
    SetKindId(dsSTRID(inpGAMEPAD_KIND));
    SetNameUtf8(inpGAMEPAD_NAME);
    return true;
}

bool inpDEVICE_GAMEPAD_XENON::CreateForceFeedback() { return AdoptForceFeedback(new inpFORCE_FEEDBACK_CTRL); }

void inpDEVICE_GAMEPAD_XENON::Poll()
{
    m_connected = m_backend && m_backend->ReadPad(m_state);
    // Zeroed on failure so that Update goes on with a pad at rest instead of the last buttons
    // held.
    if (!m_connected)
        m_state = pltPAD_STATE{};
}

void inpDEVICE_GAMEPAD_XENON::Update()
{
    if (!apTestState(APP_ACTIVE)) {
        // Poll is skipped here, so IsConnected keeps the answer of the last active update.
        Clear();
        return;
    }
    // MergeValue only replaces a value by one of larger magnitude; without this reset a released
    // trigger or stick would keep its highest reading.
    for (int key = 0; key < inpKEY_COUNT; ++key)
        SetValue(key, 0.0f);
    Poll();
    // The platform's sticks are positive down; the pad's up.
    const int32_t sticks[2][2] = {{m_state.leftX, -static_cast<int32_t>(m_state.leftY) - 1},
                                  {m_state.rightX, -static_cast<int32_t>(m_state.rightY) - 1}};
    for (int stick = 0; stick < 2; ++stick) {
        const float x = Stick(sticks[stick][0]);
        const float y = Stick(sticks[stick][1]);
        MergeValue(kFirstAxisKey + stick * 4, x);
        MergeValue(kFirstAxisKey + stick * 4 + 2, y);
        // Measured after each axis's own dead zone: 0.8 on both axes gives about 1.13, limited to
        // 1.
        MergeValue(16 + stick, std::min(1.0f, std::sqrt(x * x + y * y)));
    }
    MergeValue(14, Trigger(m_state.leftTrigger));
    MergeValue(15, Trigger(m_state.rightTrigger));
    for (int key = 0; key < static_cast<int>(std::size(kButtons)); ++key)
        MergeValue(key, m_state.buttons[kButtons[key]] ? 1.0f : 0.0f);
    // Four pairs hold the sticks; the fifth, keys 40 and 41, is 0 from the reset above.
    SplitAxes(kFirstAxisKey, 5);
}

void inpDEVICE_GAMEPAD_XENON::SetVibration(float low, float high, bool force)
{
    bool changed = false;
    // Compared with the last value accepted, so tiny steps are ignored singly but count once their
    // sum reaches the threshold.
    if (std::fabs(low - m_low) >= 0.000001f) {
        m_low = low;
        changed = true;
    }
    if (std::fabs(high - m_high) >= 0.000001f) {
        m_high = high;
        changed = true;
    }
    const uint32_t now = Milliseconds();
    if (changed)
        m_changeTime = now;
    // Unsigned differences stay right across the clock's wrap.
    if (!changed && !force && now - m_changeTime >= kResendMs)
        return;
    // The new values are already stored by now, so a forced call after the pad returns sends the
    // latest ones.
    if (m_connected && m_backend)
        m_backend->SetPadRumble(Speed(m_low), Speed(m_high));
}

bool inpDEVICE_GAMEPAD_XENON::GetKeyName(int key, char16_t* text) const
{
    const char16_t* name = nullptr;
    if (key >= 0 && key < static_cast<int>(std::size(kButtonNames)))
        name = kButtonNames[key];
    else if (key >= kFirstAxisKey && key < kFirstAxisKey + static_cast<int>(std::size(kAxisNames)))
        name = kAxisNames[key - kFirstAxisKey];
    WriteKeyName(name, text);
    // False for any key without a name, keys 16 and 17 included, though they carry values.
    return name != nullptr;
}
