// The PC device layer over the fake platform backend: the devices made at
// Init, binding them to the window, acquisition and what a lost focus or a
// pulled-out device does to their keys.
#include "engine/input/inp_input_pc.h"

#include <gtest/gtest.h>

#include "engine/input/inp_device_joy.h"
#include "tests/input/inp_test_support.h"

namespace {

using inptest::FakeInput;

TEST_F(FakeInput, InitMakesOneDevicePerListedDeviceInOrderUnderItsName)
{
    m_fake->AddKeyboard("Keyboard");
    m_fake->AddMouse("Mouse");
    m_fake->AddJoystick("Flight stick");
    m_fake->AddJoystick("");
    // Devices are listed once, at Init, so they have to be in the fake before this call.
    Start();
    // The pad comes last, plugged in or not.
    ASSERT_EQ(m_input->GetDeviceCount(), 5);
    // The order is that of the listing, and a joystick with an empty name still gets its device.
    const char* kinds[] = {"keyboard", "mouse", "joystick", "joystick", "gamepad_xenon"};
    const char* names[] = {"Keyboard", "Mouse", "Flight stick", "", "X360 controller for Windows"};
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(m_input->GetDevice(i)->GetKindId().EqualsText(kinds[i])) << i;
        EXPECT_EQ(inptest::Ascii(m_input->GetDevice(i)->GetName()), names[i]) << i;
    }
    // Two joysticks are present, at 2 and 3, and the first is given.
    EXPECT_EQ(m_input->FindDeviceByKind(dsSTRID("joystick")), 2);
    EXPECT_EQ(m_input->GetWindow(), inptest::FakeWindow());
}

TEST_F(FakeInput, WithoutAJoystickFindDeviceByKindGivesMinusOne)
{
    m_fake->AddKeyboard();
    m_fake->AddMouse();
    Start();
    EXPECT_EQ(m_input->FindDeviceByKind(dsSTRID("joystick")), -1);
}

TEST_F(FakeInput, ADeviceThatCannotBeOpenedIsLeftOutAndAFailedListingFailsInit)
{
    const int32_t keyboard = m_fake->AddKeyboard();
    m_fake->AddMouse();
    // Takes the id of the device whose opening is to fail.
    m_fake->refuseCreate = keyboard;
    Start(false);
    // The mouse and the pad remain, and the mouse moves up to index 0: a refused device leaves no
    // gap.
    ASSERT_EQ(m_input->GetDeviceCount(), 2);
    EXPECT_TRUE(m_input->GetDevice(0)->GetKindId().EqualsText("mouse"));
    EXPECT_TRUE(m_input->GetDevice(1)->GetKindId().EqualsText("gamepad_xenon"));

    // Without a backend Init reports failure instead of using the null pointer.
    inpINPUT_PC refused(nullptr);
    EXPECT_FALSE(refused.Init());
    pltINPUT_FAKE* failing = new pltINPUT_FAKE;
    failing->AddKeyboard();
    // A keyboard is present, yet the count below is 0: a failed listing makes no devices at all,
    // not even the pad.
    failing->failListing = true;
    inpINPUT_PC unlisted(failing);
    EXPECT_FALSE(unlisted.Init());
    EXPECT_EQ(unlisted.GetDeviceCount(), 0);
    unlisted.Update();   // an empty layer does nothing
}

TEST_F(FakeInput, SetWindowRefusedByOneDeviceLeavesEveryDeviceReleased)
{
    const int32_t keyboard = m_fake->AddKeyboard();
    const int32_t mouse = m_fake->AddMouse();
    const int32_t joystick = m_fake->AddJoystick("Stick");
    Start();
    EXPECT_TRUE(m_fake->IsAcquired(keyboard) && m_fake->IsAcquired(mouse) && m_fake->IsAcquired(joystick));
    // Each device class keeps its own cooperative level.
    EXPECT_EQ(m_fake->GetLevel(keyboard), pltINPUT_NONEXCLUSIVE | pltINPUT_FOREGROUND | pltINPUT_NO_SYSTEM_KEY);
    EXPECT_EQ(m_fake->GetLevel(mouse), pltINPUT_EXCLUSIVE | pltINPUT_FOREGROUND);
    EXPECT_EQ(m_fake->GetLevel(joystick), pltINPUT_EXCLUSIVE | pltINPUT_BACKGROUND);

    // The address serves only as a window handle different from the first; there is no window
    // behind it.
    int other = 0;
    pltWINDOW* otherWindow = reinterpret_cast<pltWINDOW*>(&other);
    // The mouse sits between the other two, so the keyboard has already been bound to the new
    // window when the refusal comes. It must be released again rather than left acquired on its
    // own.
    m_fake->refuseLevel = mouse;
    EXPECT_FALSE(m_input->SetWindow(otherWindow, false));
    EXPECT_FALSE(m_fake->IsAcquired(keyboard) || m_fake->IsAcquired(mouse) || m_fake->IsAcquired(joystick));
    // A failed binding does not replace the recorded window.
    EXPECT_EQ(m_input->GetWindow(), inptest::FakeWindow());

    m_fake->refuseLevel = 0;
    // Trying again succeeds, so the failure left the devices usable. Passing false makes the mouse
    // nonexclusive, while the first binding had it exclusive.
    EXPECT_TRUE(m_input->SetWindow(otherWindow, false));
    EXPECT_EQ(m_fake->GetLevel(mouse), pltINPUT_NONEXCLUSIVE | pltINPUT_FOREGROUND);
    EXPECT_TRUE(m_fake->IsAcquired(keyboard) && m_fake->IsAcquired(mouse) && m_fake->IsAcquired(joystick));
    EXPECT_EQ(m_input->GetWindow(), otherWindow);
}

TEST_F(FakeInput, ALostFocusKeepsTheKeysAsTheyWereUntilTheDeviceIsAcquiredAgain)
{
    const int32_t keyboard = m_fake->AddKeyboard();
    const int32_t joystick = m_fake->AddJoystick("Stick");
    Start();
    inpDEVICE* keys = Device("keyboard");
    inpDEVICE* stick = Device("joystick");
    m_fake->Key(30, true);
    m_input->Update();
    ASSERT_EQ(keys->GetValue(30), 1.0f);

    // The keyboard was bound for the foreground only and loses its acquisition; the joystick keeps
    // its own.
    m_fake->Focus(false);
    EXPECT_FALSE(m_fake->IsAcquired(keyboard));
    EXPECT_TRUE(m_fake->IsAcquired(joystick));   // read in the background
    m_fake->Key(30, false);
    m_fake->Key(31, true);
    m_fake->JoystickButton(joystick, 2, true);
    m_input->SetAcquired(true);   // refused while the window is in the background
    m_input->Update();
    // The release of 30 and the press of 31 are not seen yet, so a key held when the focus goes
    // stays down for the game.
    EXPECT_EQ(keys->GetValue(30), 1.0f);
    EXPECT_EQ(keys->GetValue(31), 0.0f);
    EXPECT_EQ(stick->GetValue(2), 1.0f);

    // Back in the foreground, the lost keyboard acquires itself at its read.
    m_fake->Focus(true);
    // This one update both acquires the keyboard and reads it, so what changed in the meantime
    // shows at once.
    m_input->Update();
    EXPECT_TRUE(m_fake->IsAcquired(keyboard));
    EXPECT_EQ(keys->GetValue(30), 0.0f);
    EXPECT_EQ(keys->GetValue(31), 1.0f);
}

TEST_F(FakeInput, DevicesAttachedLaterAreNotPickedUpAndOnePulledOutKeepsItsValues)
{
    m_fake->AddKeyboard();
    const int32_t joystick = m_fake->AddJoystick("Stick");
    Start();
    m_fake->AddJoystick("Late stick");
    m_fake->JoystickAxis(joystick, 0, pltJOY_AXIS_MAX);
    m_input->Update();
    // The keyboard, the first stick and the pad; the late stick would need a new Init.
    EXPECT_EQ(m_input->GetDeviceCount(), 3);
    inpDEVICE* stick = Device("joystick");
    EXPECT_NEAR(stick->GetValue(32), 1.0f, 1e-5f);

    m_fake->Detach(joystick);
    // The read fails, but the update still copies the current values to the previous table. Both
    // then hold 1 and no release is reported, whereas an unplugged pad falls to 0.
    m_input->Update();
    EXPECT_NEAR(stick->GetValue(32), 1.0f, 1e-5f);
    EXPECT_NEAR(stick->GetPrevValue(32), 1.0f, 1e-5f);
}

TEST_F(FakeInput, ShutDownClosesThePlatformDevicesAndFlushDropsBufferedPresses)
{
    const int32_t keyboard = m_fake->AddKeyboard();
    const int32_t mouse = m_fake->AddMouse();
    Start();
    EXPECT_EQ(m_fake->OpenCount(keyboard), 1);
    // Both the press and the release are waiting in the buffer, since no update runs between them
    // and the flush.
    m_fake->Key(20, true);
    m_fake->Key(20, false);
    m_input->FlushBuffers();
    m_input->Update();
    EXPECT_EQ(Device("keyboard")->GetValue(20), 0.0f);

    m_input->ShutDown();
    EXPECT_EQ(m_input->GetDeviceCount(), 0);
    // Read after the shut-down, so the backend has to outlive the closing of its devices.
    EXPECT_EQ(m_fake->OpenCount(keyboard), 0);
    EXPECT_EQ(m_fake->OpenCount(mouse), 0);
}

}   // namespace
