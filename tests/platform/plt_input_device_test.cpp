// What every input backend's device keeps the same way (plt_input_device.h),
// through the fake backend: acquisition and the focus, the buffer of
// changes, and motion gathered only while acquired.
#include "platform/plt_input_device.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/plt_input_fake.h"

namespace {

// Gives a non-null window pointer made from the address of a static int. No pltWINDOW lives there,
// so it must not be dereferenced.
pltWINDOW* Window()
{
    static int window;
    return reinterpret_cast<pltWINDOW*>(&window);
}

class InputDevice : public ::testing::Test {
protected:
    // Finds the device with this id in the backend's list and creates it. The caller owns the
    // result; an id that is not listed gives null.
    std::unique_ptr<pltINPUT_DEVICE> Open(int32_t id, int bufferSize)
    {
        pltINPUT_DEVICE_DESC desc[pltINPUT_MAX_DEVICES];
        const int count = m_fake.ListDevices(desc, pltINPUT_MAX_DEVICES);
        for (int i = 0; i < count; i++) {
            if (desc[i].id == id)
                return std::unique_ptr<pltINPUT_DEVICE>(m_fake.CreateDevice(desc[i], bufferSize));
        }
        return nullptr;
    }
    // A test's local devices are destroyed before this member, so the backend outlives them.
    pltINPUT_FAKE m_fake;
};

// Tells three refusals apart: not acquired before Acquire or after Unacquire, lost when the focus
// took the device away, and failed when the call cannot work at all. The focus coming back is not
// enough; the device has to be acquired again.
TEST_F(InputDevice, AForegroundDeviceIsLostWithTheFocusAndRefusedUntilItReturns)
{
    auto keyboard = Open(m_fake.AddKeyboard(), 4);
    ASSERT_TRUE(keyboard);
    pltKEYBOARD_STATE state;
    EXPECT_EQ(keyboard->ReadKeyboard(state), pltINPUT_NOT_ACQUIRED);
    ASSERT_TRUE(keyboard->SetCooperativeLevel(Window(), pltINPUT_NONEXCLUSIVE | pltINPUT_FOREGROUND));
    EXPECT_FALSE(keyboard->SetCooperativeLevel(nullptr, pltINPUT_NONEXCLUSIVE | pltINPUT_FOREGROUND));
    ASSERT_EQ(keyboard->Acquire(), pltINPUT_OK);
    // The level can be changed only while the device is not acquired.
    EXPECT_FALSE(keyboard->SetCooperativeLevel(Window(), pltINPUT_EXCLUSIVE | pltINPUT_FOREGROUND));   // acquired
    EXPECT_EQ(keyboard->ReadKeyboard(state), pltINPUT_OK);

    m_fake.Focus(false);
    EXPECT_EQ(keyboard->ReadKeyboard(state), pltINPUT_LOST);
    EXPECT_EQ(keyboard->Acquire(), pltINPUT_NOT_ACQUIRED);
    // The refused Acquire does not clear the lost state.
    EXPECT_EQ(keyboard->ReadKeyboard(state), pltINPUT_LOST);
    m_fake.Focus(true);
    EXPECT_EQ(keyboard->Acquire(), pltINPUT_OK);
    EXPECT_EQ(keyboard->ReadKeyboard(state), pltINPUT_OK);
    keyboard->Unacquire();
    EXPECT_EQ(keyboard->ReadKeyboard(state), pltINPUT_NOT_ACQUIRED);

    // A background device keeps its acquisition.
    const int32_t id = m_fake.AddJoystick("Stick");
    auto joystick = Open(id, 0);
    ASSERT_TRUE(joystick->SetCooperativeLevel(Window(), pltINPUT_EXCLUSIVE | pltINPUT_BACKGROUND));
    ASSERT_EQ(joystick->Acquire(), pltINPUT_OK);
    m_fake.Focus(false);
    pltJOYSTICK_STATE stick;
    EXPECT_EQ(joystick->ReadJoystick(stick), pltINPUT_OK);
    EXPECT_EQ(joystick->ReadKeyboard(state), pltINPUT_FAILED);   // not its kind
    // A detached device reports failure rather than loss, since acquiring it again cannot help.
    m_fake.Detach(id);
    EXPECT_EQ(joystick->ReadJoystick(stick), pltINPUT_FAILED);
    EXPECT_EQ(joystick->Acquire(), pltINPUT_FAILED);
}

// A full buffer drops the newest changes and keeps the oldest. With room for three, keys 2 to 6
// leave 2, 3 and 4; after two are read, 4 remains and 7 joins it.
TEST_F(InputDevice, ChangesAreBufferedOnlyWhileAcquiredUpToTheBuffersSize)
{
    auto keyboard = Open(m_fake.AddKeyboard(), 3);
    m_fake.Key(1, true);   // before the acquisition: not buffered
    ASSERT_EQ(keyboard->Acquire(), pltINPUT_OK);
    for (int code = 2; code <= 6; code++)
        m_fake.Key(code, true);
    pltINPUT_EVENT events[8];
    // Starts at a value no read gives, so a count left unwritten would show.
    int count = -1;
    ASSERT_EQ(keyboard->ReadEvents(events, 2, count), pltINPUT_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(events[0].key, 2);
    EXPECT_EQ(events[1].key, 3);
    EXPECT_TRUE(events[1].down);
    m_fake.Key(7, false);   // room again for one
    ASSERT_EQ(keyboard->ReadEvents(events, 8, count), pltINPUT_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(events[0].key, 4);
    EXPECT_EQ(events[1].key, 7);
    EXPECT_FALSE(events[1].down);

    m_fake.Key(8, true);
    keyboard->Flush();
    EXPECT_EQ(keyboard->ReadEvents(events, 8, count), pltINPUT_OK);
    EXPECT_EQ(count, 0);
    // A null array is accepted and reports no events.
    EXPECT_EQ(keyboard->ReadEvents(nullptr, 8, count), pltINPUT_OK);
    EXPECT_EQ(count, 0);

    // The state follows the keys whether acquired or not.
    pltKEYBOARD_STATE state;
    ASSERT_EQ(keyboard->ReadKeyboard(state), pltINPUT_OK);
    // Key 1 went down before the acquisition, so it never entered the buffer, yet the state shows
    // it.
    EXPECT_EQ(state.down[1], 1);
    EXPECT_EQ(state.down[7], 0);

    // Without a buffer nothing is kept; an unacquired read takes nothing.
    auto bare = Open(m_fake.AddKeyboard("Second"), 0);
    ASSERT_EQ(bare->Acquire(), pltINPUT_OK);
    m_fake.Key(9, true);
    EXPECT_EQ(bare->ReadEvents(events, 8, count), pltINPUT_OK);
    EXPECT_EQ(count, 0);
    keyboard->Unacquire();
    EXPECT_EQ(keyboard->ReadEvents(events, 8, count), pltINPUT_NOT_ACQUIRED);
    // The count is set to 0 even when the read is refused.
    EXPECT_EQ(count, 0);
}

// The two moves add up to 3 + 2 = 5 and -4 + 1 = -3, and the wheel counts in units of
// pltWHEEL_NOTCH. The read takes the sums away, so a second read straight after it gives 0.
TEST_F(InputDevice, MotionAddsUpWhileAcquiredAndRestartsAtEachRead)
{
    auto mouse = Open(m_fake.AddMouse(), 4);
    m_fake.MouseMove(100, 100);   // not acquired: dropped
    ASSERT_EQ(mouse->Acquire(), pltINPUT_OK);
    m_fake.MouseMove(3, -4);
    m_fake.MouseMove(2, 1);
    m_fake.MouseWheel(-2);
    pltMOUSE_STATE state;
    ASSERT_EQ(mouse->ReadMouse(state), pltINPUT_OK);
    EXPECT_EQ(state.x, 5);
    EXPECT_EQ(state.y, -3);
    EXPECT_EQ(state.z, -2 * pltWHEEL_NOTCH);
    ASSERT_EQ(mouse->ReadMouse(state), pltINPUT_OK);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.z, 0);
    // Sums past 32 bits are held at its range.
    for (int i = 0; i < 4; i++)
        m_fake.MouseMove(INT32_MAX, INT32_MIN);
    // Four times the largest step would wrap in 32 bits; the sums stop at the ends of the range
    // instead.
    ASSERT_EQ(mouse->ReadMouse(state), pltINPUT_OK);
    EXPECT_EQ(state.x, INT32_MAX);
    EXPECT_EQ(state.y, INT32_MIN);
}

}   // namespace
