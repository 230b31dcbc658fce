// The PC keyboard over the fake platform backend: key codes, taps between
// two updates, virtual keys and key names.
#include "engine/input/inp_device_kbd.h"

#include <gtest/gtest.h>

#include "tests/input/inp_test_support.h"

namespace {

// Presses fake keys and checks what the keyboard device reports for them: values, virtual keys and
// names. The key number is the scan code itself. Key changes wait until Update reads them, which
// sets the current values and keeps the former ones as previous values. The fixture adds the
// keyboard before Start and fetches its device after it.
class Keyboard : public inptest::FakeInput {
protected:
    void SetUp() override
    {
        FakeInput::SetUp();
        m_fake->AddKeyboard();
        Start();
        m_keyboard = Device("keyboard");
        ASSERT_NE(m_keyboard, nullptr);
    }
    inpDEVICE* m_keyboard = nullptr;
};

TEST_F(Keyboard, KeysAreScanCodesAndBothShiftsAreDistinct)
{
    m_fake->Key(57, true);   // Space
    m_fake->Key(54, true);   // right Shift
    m_input->Update();
    EXPECT_EQ(m_keyboard->GetValue(57), 1.0f);
    EXPECT_EQ(m_keyboard->GetValue(54), 1.0f);
    EXPECT_EQ(m_keyboard->GetValue(42), 0.0f);
    EXPECT_TRUE(m_keyboard->IsKeyDown(57));
    EXPECT_EQ(m_keyboard->GetKeyKind(57), 0);

    m_fake->Key(54, false);
    m_fake->Key(42, true);
    m_input->Update();
    EXPECT_EQ(m_keyboard->GetValue(54), 0.0f);
    // The previous value is the one from the update before, so 0 now and 1 then marks a release.
    EXPECT_EQ(m_keyboard->GetPrevValue(54), 1.0f);
    EXPECT_EQ(m_keyboard->GetValue(42), 1.0f);
}

TEST_F(Keyboard, AKeyTappedBetweenTwoUpdatesReadsOneForExactlyOneFrame)
{
    m_fake->Key(30, true);
    m_fake->Key(30, false);
    m_input->Update();
    EXPECT_EQ(m_keyboard->GetValue(30), 1.0f);
    m_input->Update();
    EXPECT_EQ(m_keyboard->GetValue(30), 0.0f);
    EXPECT_EQ(m_keyboard->GetPrevValue(30), 1.0f);

    // The buffer holds 30 changes between two updates: of 20 taps (40
    // changes) the first 15 count.
    for (int key = 1; key <= 20; key++) {
        m_fake->Key(key, true);
        m_fake->Key(key, false);
    }
    // Each tap is two changes, so 30 changes end exactly after key 15's release. Keys 16 to 20
    // lose press and release together and read 0.
    m_input->Update();
    for (int key = 1; key <= 20; key++)
        EXPECT_EQ(m_keyboard->GetValue(key), key <= 15 ? 1.0f : 0.0f) << key;
}

TEST_F(Keyboard, VirtualKeysFollowTheUsLayout)
{
    // -1 means no virtual key. Left and right can share one: both Shifts, 42 and 54, give 0x10, so
    // the scan code is needed to tell them apart.
    struct CASE {
        int key, virtualKey;
    };
    for (const CASE& c :
         {CASE{57, 0x20},   CASE{42, 0x10},   CASE{54, 0x10},   CASE{0x1D, 0x11}, CASE{0x9D, 0x11}, CASE{0x38, 0x12},
          CASE{0xB8, 0x12}, CASE{0x1E, 'A'},  CASE{0x0B, '0'},  CASE{0x02, '1'},  CASE{0x01, 0x1B}, CASE{0x35, 0x2F},
          CASE{0x37, 0x6A}, CASE{0x57, 0x7A}, CASE{0x66, 0x7E}, CASE{0xB7, 0x2C}, CASE{0xC5, 0x13}, CASE{0xD3, 0x2E},
          CASE{0xDD, 0x5D}, CASE{0x70, 0x15}, CASE{0x47, -1},   CASE{0x52, -1},   CASE{0x9C, -1},   CASE{0x00, -1},
          CASE{254, -1},    CASE{255, -1},    CASE{300, -1}})
        EXPECT_EQ(m_keyboard->GetVirtualKey(c.key), c.virtualKey) << c.key;
}

TEST_F(Keyboard, NamesAreThePlatformsInUpperCaseAndAMissingNameIsEmptyButTrue)
{
    m_fake->SetKeyName(57, "Space");
    m_fake->SetKeyName(42, "Left Shift");
    bool named = false;
    EXPECT_EQ(inptest::KeyName(*m_keyboard, 57, &named), "SPACE");
    EXPECT_TRUE(named);
    EXPECT_EQ(inptest::KeyName(*m_keyboard, 42), "LEFT SHIFT");
    // Reset first, so that a true can only come from the next call.
    named = false;
    EXPECT_EQ(inptest::KeyName(*m_keyboard, 99, &named), "");
    EXPECT_TRUE(named);
    EXPECT_EQ(inptest::KeyName(*m_keyboard, 300, &named), "");
    EXPECT_TRUE(named);
    // 300 is a key without a name and still succeeds; 340 is past the keys and reports false.
    EXPECT_EQ(inptest::KeyName(*m_keyboard, 340, &named), "");
    EXPECT_FALSE(named);
    m_keyboard->GetKeyName(57, nullptr);   // no buffer: nothing is written
    // A name longer than the buffer is cut to its 63 characters.
    m_fake->SetKeyName(58, std::string(100, 'k').c_str());
    // The last place in the buffer is for the terminator, hence inpKEY_NAME_MAX - 1.
    EXPECT_EQ(inptest::KeyName(*m_keyboard, 58), std::string(inpKEY_NAME_MAX - 1, 'K'));
}

}   // namespace
