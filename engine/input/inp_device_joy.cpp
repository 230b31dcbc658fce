/*
 * Turns one platform joystick read into key values and builds key names from the same key layout.
 * Update takes a whole state, applies the dead zone to the axes, resolves each hat angle into two
 * signed components, and leaves SplitAxes to spread the signs over key pairs. The signed values
 * are stored in the even keys first, so the split has to come last. The dead zone and gain are
 * held here and applied on each update.
 */
#include "engine/input/inp_device_joy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kJoyAxisKey = 32;
constexpr int kJoyHatKey = 48;
constexpr int kJoyLastKey = 63;
// The default gain of 4 cancels the 0.25, leaving 1e-4 for each axis unit: 5000 units out of
// DeadZoned read 0.5.
constexpr float kJoyAxisScale = 1e-4f * 0.25f;
constexpr float kJoyHatScale = 0.25f;
constexpr float kJoyRadiansPerDegree = 0.01745328f;

// The axis past the dead zone (in axis units), spread over the travel left.
int32_t DeadZoned(int32_t value, int32_t deadZone)
{
    // Leaves before the division below, whose divisor would be 0 for a dead zone of the full
    // travel.
    if (deadZone >= pltJOY_AXIS_MAX)
        return 0;
    const int32_t magnitude = std::min(std::abs(value), pltJOY_AXIS_MAX);
    if (magnitude <= deadZone)
        return 0;
    // With a dead zone of a quarter of the travel, a stick at 5/8 gives (0.625 - 0.25) / 0.75,
    // half the axis range. The product is taken in 64 bits so that it cannot overflow.
    const int32_t spread = int32_t(int64_t(magnitude - deadZone) * pltJOY_AXIS_MAX / (pltJOY_AXIS_MAX - deadZone));
    return value < 0 ? -spread : spread;
}

// Each key's direction suffix; the first of a pair is the even key.
const char16_t* const kJoyAxisSuffixes[pltJOY_AXES][2] = {
    {u" (Forw)", u" (Back)"},  {u" (Back)", u" (Forw)"},  {u" (Forw)", u" (Back)"}, {u" (Forw)", u" (Back)"},
    {u" (Forw)", u" (Backw)"}, {u" (Forw)", u" (Backw)"}, {u" (Back)", u" (Forw)"}, {u" (Back)", u" (Forw)"}};
const char16_t* const kJoyHatSuffixes[4] = {u" (Forw)", u" (Back)", u" (Right)", u" (Left)"};

}   // namespace

inpDEVICE_JOY_PC::inpDEVICE_JOY_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc)
    : inpDEVICE_PC(backend, desc)
{
    SetKindId(dsSTRID("joystick"));
}

bool inpDEVICE_JOY_PC::Init()
{
    if (!CreateDevice(0))
        return false;
    SetDeadZone(m_deadZone);
    return true;
}

// Only the fraction is stored; Update converts it to axis units, so a change takes effect at the
// next update.
void inpDEVICE_JOY_PC::SetDeadZone(float fraction) { m_deadZone = std::clamp(fraction, 0.0f, 1.0f); }

void inpDEVICE_JOY_PC::Update()
{
    pltINPUT_DEVICE* device = GetPlatformDevice();
    if (!device)
        return;
    device->Poll();
    pltJOYSTICK_STATE state;
    // Leaving here also skips SplitAxes. Run again on pairs already split, it would find 0 in the
    // even key and wipe the negative half kept in the odd one.
    if (ReadAcquiring([&] { return device->ReadJoystick(state); }) != pltINPUT_OK)
        return;
    const int32_t deadZone = int32_t(m_deadZone * float(pltJOY_AXIS_MAX));
    for (int axis = 0; axis < pltJOY_AXES; axis++)
        SetValue(kJoyAxisKey + 2 * axis, float(DeadZoned(state.axes[axis], deadZone)) * m_gain * kJoyAxisScale);
    for (int hat = 0; hat < pltJOY_HATS; hat++) {
        const int first = kJoyHatKey + 4 * hat;
        const uint32_t value = state.hats[hat];
        if (value == UINT32_MAX || value == pltJOY_HAT_CENTRED) {
            for (int key = first; key < first + 4; key++)
                SetValue(key, 0.0f);
            continue;
        }
        // The hat value is in hundredths of a degree, clockwise from forward. 22500 is 225
        // degrees: cosine and sine are both about -0.71, which the split turns into 0.71 on the
        // back and left keys.
        const float angle = float(value) * 0.01f * kJoyRadiansPerDegree;
        SetValue(first, std::cos(angle) * m_gain * kJoyHatScale);
        SetValue(first + 2, std::sin(angle) * m_gain * kJoyHatScale);
    }
    for (int button = 0; button < pltJOY_BUTTONS; button++)
        SetValue(button, state.buttons[button] ? 1.0f : 0.0f);
    // Sixteen pairs, keys 32-63: eight for the axes and eight for the hats' forward/back and
    // right/left.
    SplitAxes(kJoyAxisKey, (kJoyLastKey + 1 - kJoyAxisKey) / 2);
}

bool inpDEVICE_JOY_PC::SetCooperativeLevel(pltWINDOW* window, bool)
{
    return SetLevel(window, pltINPUT_EXCLUSIVE | pltINPUT_BACKGROUND);
}

int inpDEVICE_JOY_PC::GetKeyKind(int key) const { return key >= kJoyAxisKey && key <= kJoyLastKey ? 1 : 0; }

bool inpDEVICE_JOY_PC::GetKeyName(int key, char16_t* text) const
{
    if (!IsKey(key)) {
        WriteKeyName(nullptr, text);
        return false;
    }
    if (key > kJoyLastKey) {
        WriteKeyName(nullptr, text);
        return true;
    }
    pltINPUT_OBJECT object = pltINPUT_BUTTON;
    int index = key;
    const char16_t* suffix = u"";
    if (key >= kJoyHatKey) {
        object = pltINPUT_HAT;
        index = (key - kJoyHatKey) / 4;
        // Key 55 is 7 past the first hat key, so it is hat 1 with suffix 3, left.
        suffix = kJoyHatSuffixes[(key - kJoyHatKey) % 4];
    } else if (key >= kJoyAxisKey) {
        object = pltINPUT_AXIS;
        index = (key - kJoyAxisKey) / 2;
        suffix = kJoyAxisSuffixes[index][key % 2];
    }
    char16_t name[inpKEY_NAME_MAX];
    // The result is not looked at: the loop below needs terminated text in the buffer even when
    // the platform has no name.
    GetObjectName(object, index, name);
    int length = 0;
    while (name[length])
        length++;
    for (int i = 0; suffix[i] && length < inpKEY_NAME_MAX - 1; i++)
        name[length++] = suffix[i];
    name[length] = 0;
    WriteKeyName(name, text);
    return true;
}
