/*
 * Keeps a device's key values for the current and previous frame, with per-key flags, a name and
 * an owned force feedback controller. BeginFrame must run before new values are merged, since it
 * saves the old ones for HasChanged and GetLiveKeys. The list of live keys is cached, so code that
 * changes the values has to reset m_liveKnown.
 */
#include "engine/input/inp_device.h"

#include <cmath>
#include <cstring>

#include "engine/input/inp_force_feedback.h"
#include "engine/os/os_file.h"

inpDEVICE::inpDEVICE()
{
    memset(m_values, 0, sizeof m_values);
    memset(m_flags, 0, sizeof m_flags);
    memset(m_prevValues, 0, sizeof m_prevValues);
}

inpDEVICE::~inpDEVICE()
{
    delete m_forceFeedback;
    m_name.Release();
}

bool inpDEVICE::Init()
{
    CreateForceFeedback();
    return true;
}

void inpDEVICE::Clear()
{
    memset(m_values, 0, sizeof m_values);
    memset(m_prevValues, 0, sizeof m_prevValues);
    memset(m_flags, 0, sizeof m_flags);
    m_liveKnown = false;
}

const dsVECTOR<uint16_t>& inpDEVICE::GetLiveKeys() const
{
    if (m_liveKnown)
        return m_liveKeys;
    m_liveKeys.Clear();
    // The previous value counts too, so a key that has just dropped to zero is still listed for
    // that frame.
    for (int key = 0; key < inpKEY_COUNT; ++key)
        if (std::fabs(m_values[key]) >= inpLIVE_KEY_VALUE || std::fabs(m_prevValues[key]) >= inpLIVE_KEY_VALUE)
            m_liveKeys.Push(uint16_t(key));
    m_liveKnown = true;
    return m_liveKeys;
}

void inpDEVICE::ClearBlocks()
{
    for (uint8_t& flags : m_flags)
        flags &= uint8_t(~inpKEY_BLOCKED);
}

bool inpDEVICE::GetKeyName(int, char16_t* text) const
{
    WriteKeyName(nullptr, text);
    return false;
}

bool inpDEVICE::IsKeyDown(int key) const { return RawValue(key) > 0.5f; }

void inpDEVICE::BlockKey(int key)
{
    if (IsKey(key))
        m_flags[key] |= inpKEY_BLOCKED;
}

bool inpDEVICE::HasChanged(int key) const { return IsKey(key) && std::fabs(m_prevValues[key] - m_values[key]) > 1e-6f; }

float inpDEVICE::ApplyDeadZone(float v, float d)
{
    // Written as a negation so that a NaN zone also gives 0; a zone of 1 would divide by zero
    // below.
    if (!(d < 1.0f))
        return 0.0f;
    // Rescales the rest to start from 0: with a zone of 0.2, 0.6 becomes 0.5 and 1.0 stays 1.0.
    if (v > d)
        return (v - d) / (1.0f - d);
    if (v < -d)
        return (v + d) / (1.0f - d);
    return 0.0f;
}

void inpDEVICE::MergeValue(int key, float v)
{
    // The larger magnitude wins and keeps its sign: -0.8 replaces 0.5, while an equal one changes
    // nothing.
    if (IsKey(key) && std::fabs(v) > std::fabs(m_values[key]))
        m_values[key] = v;
    m_liveKnown = false;
}

void inpDEVICE::SplitAxes(int firstKey, int pairs)
{
    m_liveKnown = false;
    for (int i = 0; i < pairs; i++) {
        const int key = firstKey + 2 * i;
        if (!IsKey(key) || !IsKey(key + 1))
            return;
        const float v = m_values[key];
        // A value of -0.4 becomes 0 here and 0.4 on the next key. Split once per fill: a second
        // pass would read the 0 and wipe that 0.4.
        if (v < 0.0f) {
            m_values[key + 1] = -v;
            m_values[key] = 0.0f;
        } else {
            m_values[key + 1] = 0.0f;
        }
    }
}

void inpDEVICE::BeginFrame()
{
    memcpy(m_prevValues, m_values, sizeof m_values);
    memset(m_flags, 0, sizeof m_flags);
    m_liveKnown = false;
}

void inpDEVICE::SetNameUtf8(const char* text)
{
    char16_t wide[256];
    if (text && *text && osUtf8ToWide(text, wide, int(sizeof wide / sizeof wide[0])))
        m_name = dsWSTRING(wide);
    else
        m_name.Release();
}

bool inpDEVICE::AdoptForceFeedback(inpFORCE_FEEDBACK_CTRL_BASE* controller)
{
    // Ownership passes in with the call, and a controller that refuses the device is deleted. The
    // old one goes first, so it must not be passed in again.
    delete m_forceFeedback;
    m_forceFeedback = nullptr;
    if (!controller)
        return false;
    if (!controller->SetDevice(this)) {
        delete controller;
        return false;
    }
    m_forceFeedback = controller;
    return true;
}

void inpDEVICE::WriteKeyName(const char16_t* text, char16_t* out)
{
    if (!out)
        return;
    int length = 0;
    if (text) {
        // Longer names are cut to leave room for the terminator.
        while (length < inpKEY_NAME_MAX - 1 && text[length])
            length++;
        memcpy(out, text, size_t(length) * sizeof(char16_t));
    }
    out[length] = 0;
}
