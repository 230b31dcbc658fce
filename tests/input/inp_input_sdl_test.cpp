// The PC device layer over the SDL backend itself, under the dummy video
// driver: pushed SDL events and an SDL virtual joystick reach the key
// tables, the way the game's window and frame reach them.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/appstate/ap_app_state.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"
#include "engine/input/inp_input_pc.h"
#include "platform/plt_input.h"
#include "platform/plt_keyboard.h"
#include "platform/plt_window.h"
#include "tests/input/inp_test_support.h"

namespace {

// SDL copies the event into its queue, so passing a local is fine. A failed assertion here returns
// only from Push: the test records the failure and goes on.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// Only the scancode is filled in; the key symbol and the repeat flag stay zero, so whatever the
// tests see must come from the scancode.
SDL_Event Key(bool down, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    return event;
}

// SetUp attaches both virtual joysticks before it creates and initialises the layer, so that they
// exist when the layer lists its devices. TearDown takes things down in reverse: the layer goes
// first, while its window and joysticks still exist.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        inpClearPresets();
        ASSERT_TRUE(pltInit(true));
        m_window = pltCreateWindow("input", 0, 0, 320, 240, WS_VISIBLE, nullptr);
        ASSERT_NE(m_window, nullptr);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // A plain joystick is the layer's; a game controller is left to the pads.
        m_stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 32, 4);
        // Attaching gives a device index, or a negative number on failure. This stick has 8 axes,
        // 32 buttons and 4 hats.
        ASSERT_GE(m_stickIndex, 0) << SDL_GetError();
        m_padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
        ASSERT_GE(m_padIndex, 0) << SDL_GetError();
        m_stick = SDL_JoystickOpen(m_stickIndex);
        ASSERT_NE(m_stick, nullptr) << SDL_GetError();
        // The layer takes over the backend, so TearDown deletes only the layer.
        m_input = new inpINPUT_PC(pltCreateSdlInputBackend());
        ASSERT_TRUE(m_input->Init());
        ASSERT_TRUE(m_input->SetWindow(m_window, true));
        // Events queued by creating the window and attaching the joysticks are used up here, so
        // they do not mix with those a test pushes.
        Drain();
    }
    void TearDown() override
    {
        delete m_input;
        SDL_JoystickClose(m_stick);
        // The later index is detached first, because SDL device indexes close up after a removal:
        // with the stick at 0 and the pad at 1, removing 0 first would make the pad 0.
        SDL_JoystickDetachVirtual(m_padIndex);
        SDL_JoystickDetachVirtual(m_stickIndex);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        pltDestroyWindow(m_window);
        Drain();
        // Some tests leave a key down (right shift, N), which must not carry over into the next
        // test. This comes after the last drain, which may still handle key events.
        pltClearKeyState();
        inpClearPresets();
    }
    // What the main loop does before each frame.
    void Drain()
    {
        pltMSG message;
        while (pltPeekMessage(message)) {
        }
    }
    // The queue is drained before Update, so that events pushed since the last frame count in this
    // one. Each call is one frame for the current and previous values.
    void Frame()
    {
        Drain();
        m_input->Update();
    }
    inpDEVICE* Device(const char* kind) const { return m_input->GetDevice(m_input->FindDeviceByKind(dsSTRID(kind))); }

    pltWINDOW* m_window = nullptr;
    int m_stickIndex = -1;
    int m_padIndex = -1;
    SDL_Joystick* m_stick = nullptr;
    inpINPUT_PC* m_input = nullptr;
};

TEST_F(SdlInput, ListsTheKeyboardTheMouseAndThePlainJoystick)
{
    // Asserted, so that a wrong count ends the test before the fixed indexes below are used.
    ASSERT_EQ(m_input->GetDeviceCount(), 4);
    EXPECT_TRUE(m_input->GetDevice(3)->GetKindId().EqualsText("gamepad_xenon"));
    EXPECT_TRUE(m_input->GetDevice(0)->GetKindId().EqualsText("keyboard"));
    EXPECT_TRUE(m_input->GetDevice(1)->GetKindId().EqualsText("mouse"));
    EXPECT_TRUE(m_input->GetDevice(2)->GetKindId().EqualsText("joystick"));
    EXPECT_EQ(inptest::Ascii(m_input->GetDevice(2)->GetName()), SDL_JoystickName(m_stick));
}

TEST_F(SdlInput, PushedKeyEventsReachTheKeyboardsTable)
{
    inpDEVICE* keyboard = Device("keyboard");
    ASSERT_NE(keyboard, nullptr);
    Push(Key(true, SDL_SCANCODE_SPACE));
    Push(Key(true, SDL_SCANCODE_RSHIFT));
    Frame();
    // The table is indexed by PC scan codes, not SDL's: space is 57 here but 44 as
    // SDL_SCANCODE_SPACE.
    EXPECT_EQ(keyboard->GetValue(57), 1.0f);
    EXPECT_EQ(keyboard->GetValue(54), 1.0f);
    // Left shift must stay up: the two shift keys are told apart.
    EXPECT_EQ(keyboard->GetValue(42), 0.0f);
    EXPECT_EQ(inptest::KeyName(*keyboard, 57), "SPACE");
    EXPECT_EQ(inptest::KeyName(*keyboard, 42), "LEFT SHIFT");

    Push(Key(false, SDL_SCANCODE_SPACE));
    Frame();
    EXPECT_EQ(keyboard->GetValue(57), 0.0f);
    EXPECT_EQ(keyboard->GetPrevValue(57), 1.0f);
    EXPECT_EQ(m_input->FindJustReleasedKey().key, 57);

    // A tap between two frames reads 1 for one frame; auto-repeat is no press.
    Push(Key(true, SDL_SCANCODE_A));
    Push(Key(false, SDL_SCANCODE_A));
    Frame();
    EXPECT_EQ(keyboard->GetValue(0x1E), 1.0f);
    // A is up by now, so a repeat wrongly taken for a press would show as 1 after the next frame.
    SDL_Event repeat = Key(true, SDL_SCANCODE_A);
    repeat.key.repeat = 1;
    Push(repeat);
    Frame();
    EXPECT_EQ(keyboard->GetValue(0x1E), 0.0f);
}

TEST_F(SdlInput, MouseMotionWheelAndButtonsReachTheMousesTable)
{
    inpDEVICE* mouse = Device("mouse");
    ASSERT_NE(mouse, nullptr);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 25;
    Push(motion);
    // Both motions fall into one frame and count together: 25 + 15 = 40.
    motion.motion.xrel = 15;
    Push(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    Push(wheel);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    Push(button);
    Frame();
    EXPECT_NEAR(mouse->GetValue(32), 2.01f, 0.005f);
    // Key 32 is the move to the right; its opposite half stays at zero.
    EXPECT_EQ(mouse->GetValue(33), 0.0f);
    EXPECT_NEAR(mouse->GetValue(36), 12.06f, 0.01f);
    // The right button is key 1 in the table, though SDL numbers it 3.
    EXPECT_EQ(mouse->GetValue(1), 1.0f);
    EXPECT_EQ(inptest::KeyName(*mouse, 32), "MS Right");
}

TEST_F(SdlInput, TheVirtualJoysticksAxesHatsAndButtonsReachItsTable)
{
    inpDEVICE* joystick = Device("joystick");
    ASSERT_NE(joystick, nullptr);
    // These calls push no event: SDL takes the new values up at its next joystick update, so they
    // show only after Frame.
    SDL_JoystickSetVirtualAxis(m_stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(m_stick, 1, 32767);
    SDL_JoystickSetVirtualAxis(m_stick, 2, 8000);   // inside the dead zone
    SDL_JoystickSetVirtualHat(m_stick, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(m_stick, 3, 1);
    Frame();
    // An axis has two keys, one for each direction: axis n uses 32 + 2n and 33 + 2n. Axis 0 at its
    // minimum therefore gives 0 on key 32 and 1 on key 33, and axis 1 at its maximum gives 1 on
    // key 34.
    EXPECT_EQ(joystick->GetValue(32), 0.0f);
    EXPECT_NEAR(joystick->GetValue(33), 1.0f, 1e-4f);
    EXPECT_NEAR(joystick->GetValue(34), 1.0f, 1e-4f);
    // 8000 of 32767 is about 0.24 of the full travel, and neither half of axis 2 may report it.
    EXPECT_EQ(joystick->GetValue(36), 0.0f);
    EXPECT_EQ(joystick->GetValue(37), 0.0f);
    EXPECT_NEAR(joystick->GetValue(50), 1.0f, 1e-4f);
    EXPECT_EQ(joystick->GetValue(3), 1.0f);
    EXPECT_EQ(inptest::KeyName(*joystick, 32), "X Axis (Forw)");
    EXPECT_EQ(inptest::KeyName(*joystick, 3), "Button 3");
    EXPECT_EQ(inptest::KeyName(*joystick, 50), "Hat Switch (Right)");

    SDL_JoystickSetVirtualHat(m_stick, 0, SDL_HAT_CENTERED);
    Frame();
    // The first hat has keys 48 to 51, one for each direction; centred, it must release them all.
    for (int key = 48; key < 52; key++)
        EXPECT_EQ(joystick->GetValue(key), 0.0f) << key;
}

// The virtual game controller is the pad: SDL's mapping of it reaches the
// pad's keys, and it vibrates.
TEST_F(SdlInput, TheVirtualGameControllerIsThePad)
{
    inpDEVICE* pad = Device("gamepad_xenon");
    ASSERT_NE(pad, nullptr);
    // The setters need an open joystick, and SetUp opens only the plain one. SDL counts opens, so
    // closing this handle later does not close one held elsewhere.
    SDL_Joystick* controller = SDL_JoystickOpen(m_padIndex);
    ASSERT_NE(controller, nullptr) << SDL_GetError();
    apSetState(APP_ACTIVE);
    // SDL maps a virtual joystick of the game controller type by itself, in the order of its
    // controller enums, so these constants serve as raw button and axis numbers.
    SDL_JoystickSetVirtualButton(controller, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    Frame();
    EXPECT_EQ(pad->GetValue(8), 1.0f);
    EXPECT_NEAR(pad->GetValue(32), 1.0f, 1e-4f);
    // SDL's up is negative, the pad's positive.
    EXPECT_NEAR(pad->GetValue(34), 1.0f, 1e-4f);
    EXPECT_NEAR(pad->GetValue(15), 1.0f, 1e-4f);
    // No result is checked, only that the calls can be made; the second ends the vibration.
    pad->SetVibration(0.5f, 0.5f, true);
    pad->SetVibration(0.0f, 0.0f, true);
    // TearDown does not reset the application state, so the test clears what it set.
    apClearState(APP_ACTIVE);
    SDL_JoystickClose(controller);
}

TEST_F(SdlInput, KeysPressedWhileTheWindowLacksTheFocusAreNotSeen)
{
    inpDEVICE* keyboard = Device("keyboard");
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    // The event carries the SDL id of the fixture's window, which ties the focus change to that
    // window.
    focus.window.windowID = SDL_GetWindowID(pltGetSdlWindow(m_window));
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);
    Push(Key(true, SDL_SCANCODE_B));
    // B is also released before the focus returns, so it is not held later. With the focus, such a
    // tap would have read 1 for this frame.
    Push(Key(false, SDL_SCANCODE_B));
    Frame();
    EXPECT_EQ(keyboard->GetValue(0x30), 0.0f);

    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(focus);
    Push(Key(true, SDL_SCANCODE_N));
    Frame();   // the lost keyboard acquires itself at its read
    EXPECT_EQ(keyboard->GetValue(0x31), 1.0f);
}

}   // namespace
