/*
 * Turns mouse motion, wheel and buttons into key values, with buttons taken from the current state
 * and then from buffered presses. Motion is kept signed in three members between updates and
 * written to the even motion keys each time, after which SplitAxes gives each direction its own
 * key. Since the members change only on a successful read, a failed one repeats the last motion.
 */
#include "engine/input/inp_device_mouse.h"

#include "engine/input/inp_force_feedback.h"

namespace {

constexpr float kMouseMotionScale = 0.025062656f;
// Twice the motion scale. With the gain of 2.005 one wheel unit reads about 0.1005, so a notch of
// 120 units reads about 12.06.
constexpr float kMouseWheelScale = 0.050125312f;
constexpr int kMouseMotionKey = 32;

}   // namespace

inpDEVICE_MOUSE_PC::inpDEVICE_MOUSE_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc)
    : inpDEVICE_PC(backend, desc)
{
    SetKindId(dsSTRID("mouse"));
}

bool inpDEVICE_MOUSE_PC::Init()
{
    if (!CreateDevice(inpDEVICE_BUFFER_SIZE))
        return false;
    // The result is ignored: a mouse whose controller is not kept still counts as opened.
    CreateForceFeedback();
    return true;
}

void inpDEVICE_MOUSE_PC::Update()
{
    pltINPUT_DEVICE* device = GetPlatformDevice();
    if (!device)
        return;
    pltMOUSE_STATE state;
    if (ReadAcquiring([&] { return device->ReadMouse(state); }) == pltINPUT_OK) {
        m_motionX = float(state.x) * m_gain * kMouseMotionScale;
        m_motionY = float(state.y) * m_gain * kMouseMotionScale;
        m_motionWheel = float(state.z) * m_gain * kMouseWheelScale;
        for (int button = 0; button < pltMOUSE_BUTTONS; button++)
            SetValue(button, state.buttons[button] ? 1.0f : 0.0f);
    }
    // Presses since the last update count even when already released.
    pltINPUT_EVENT events[inpDEVICE_BUFFER_SIZE];
    int count = 0;
    if (device->ReadEvents(events, inpDEVICE_BUFFER_SIZE, count) == pltINPUT_OK) {
        for (int i = 0; i < count; i++) {
            // Only presses of button keys are taken; other buffered events, such as motion, must
            // not overwrite keys with 1.
            if (events[i].down && events[i].key < pltMOUSE_BUTTONS)
                SetValue(events[i].key, 1.0f);
        }
    }
    // Stored even after a failed read, because the split below needs the signed value again. A
    // motion of -2 goes to key 32, then becomes 2 on key 33 and 0 on key 32; splitting that result
    // a second time would clear key 33.
    SetValue(kMouseMotionKey, m_motionX);
    SetValue(kMouseMotionKey + 2, m_motionY);
    SetValue(kMouseMotionKey + 4, m_motionWheel);
    SplitAxes(kMouseMotionKey, 3);
}

int inpDEVICE_MOUSE_PC::GetKeyKind(int key) const
{
    return key >= kMouseMotionKey && key <= kMouseMotionKey + 5 ? 2 : 0;
}

// AdoptForceFeedback takes ownership of the new controller and deletes it if it refuses the
// device.
bool inpDEVICE_MOUSE_PC::CreateForceFeedback() { return AdoptForceFeedback(new inpFORCE_FEEDBACK_IMMERSION); }

bool inpDEVICE_MOUSE_PC::GetKeyName(int key, char16_t* text) const
{
    static const char16_t* const kButtons[pltMOUSE_BUTTONS] = {
        u"LMB", u"RMB", u"MMB", u"Mouse btn 4", u"Mouse btn 5", u"Mouse btn 6", u"Mouse btn 7", u"Mouse btn 8"};
    static const char16_t* const kMotion[4] = {u"MS Right", u"MS Left", u"MS Back", u"MS Forw"};
    if (!IsKey(key)) {
        WriteKeyName(nullptr, text);
        return false;
    }
    const char16_t* name = nullptr;
    if (key < pltMOUSE_BUTTONS) {
        name = kButtons[key];
    } else if (key >= kMouseMotionKey && key < kMouseMotionKey + 4) {
        // The axis must be there to be named; a mouse that does not name it
        // gives the direction alone.
        char16_t axis[inpKEY_NAME_MAX];
        // Only whether the axis has a name counts; the text in the local buffer is dropped. Keys
        // 32 and 33 ask for axis 0, 34 and 35 for axis 1.
        const bool named = GetObjectName(pltINPUT_AXIS, key < kMouseMotionKey + 2 ? 0 : 1, axis);
        name = named ? kMotion[key - kMouseMotionKey] : (key % 2 == 0 ? u"(Forw)" : u"(Back)");
    } else if (key == kMouseMotionKey + 4) {
        name = u"Wheel Up";
    } else if (key == kMouseMotionKey + 5) {
        name = u"Wheel Down";
    }
    WriteKeyName(name, text);
    return true;
}

bool inpDEVICE_MOUSE_PC::IsKeyDown(int key) const
{
    // The wheel keys 36 and 37 are not held back: one notch reads about 12, above the base's 0.5,
    // and counts as down.
    if (key >= kMouseMotionKey && key < kMouseMotionKey + 4)
        return false;
    return inpDEVICE::IsKeyDown(key);
}
