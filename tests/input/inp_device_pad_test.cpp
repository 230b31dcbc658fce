// The game pad over the fake backend: sticks, triggers and buttons in its
// keys with their dead zones, plugging and unplugging, the inactive
// application, and what reaches the motors.
#include "engine/input/inp_device_pad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/input/inp_input_pc.h"
#include "tests/input/inp_test_support.h"

namespace {

// It has static storage so that the captureless clock lambda in SetUp can read it while the tests
// move time by assigning to it.
uint32_t gMilliseconds = 0;

// Runs the real gamepad device over the fake backend with a clock the test sets by hand. A test
// writes the raw state through Pad(), lets m_input->Update() read it, and checks keys on m_pad or
// motor commands in Sent().
class PadTest : public inptest::FakeInput {
protected:
    void SetUp() override
    {
        FakeInput::SetUp();
        // The pad is read only while APP_ACTIVE is set; without it every key would stay 0.
        apSetState(APP_ACTIVE);
        // Starts from the clock in use and replaces only the millisecond reading. The struct is a
        // member because SetClock gets its address, which has to stay valid until TearDown.
        m_clock = gsFRAME_STATE::GetClock();
        m_clock.getMilliseconds = [] { return gMilliseconds; };
        gsFRAME_STATE::SetClock(&m_clock);
        // Each test starts from the same time, whatever an earlier one left behind, such as 0x10
        // after the wrap case.
        gMilliseconds = 1000;
        Start();
        m_pad = static_cast<inpDEVICE_GAMEPAD_XENON*>(Device(inpGAMEPAD_KIND));
        ASSERT_NE(m_pad, nullptr);
    }
    void TearDown() override
    {
        // The pointer to m_clock has to go before the fixture holding it is destroyed.
        gsFRAME_STATE::SetClock(nullptr);
        apClearState(APP_ACTIVE);
        FakeInput::TearDown();
    }
    // Returns a reference, so whatever is assigned here is what the next Update reads.
    pltPAD_STATE& Pad() { return m_fake->Pad(); }
    std::vector<std::pair<uint16_t, uint16_t>>& Sent() { return m_fake->rumble; }

    gsFRAME_CLOCK m_clock{};
    inpDEVICE_GAMEPAD_XENON* m_pad = nullptr;
};

TEST_F(PadTest, SticksGiveHalfAxesPastTheDeadZone)
{
    m_fake->AttachPad(true);
    struct CASE {
        int16_t leftX;
        float key32, key33;
    };
    // 9500 is about 0.29 of full range and still inside the dead zone. Each direction has its own
    // key holding a positive magnitude, so full left gives 0 in key 32 and 1 in key 33.
    for (const CASE& c : {CASE{9500, 0.0f, 0.0f}, CASE{32767, 1.0f, 0.0f}, CASE{-32768, 0.0f, 1.0f}}) {
        Pad().leftX = c.leftX;
        m_input->Update();
        EXPECT_NEAR(m_pad->GetValue(32), c.key32, 1e-5f) << c.leftX;
        EXPECT_NEAR(m_pad->GetValue(33), c.key33, 1e-5f) << c.leftX;
    }
    // The platform's down is the pad's negative Y.
    Pad().leftX = 0;
    Pad().leftY = 32767;
    m_input->Update();
    EXPECT_NEAR(m_pad->GetValue(35), 1.0f, 1e-5f);
    EXPECT_EQ(m_pad->GetValue(34), 0.0f);
    // Fully diagonal: the deflection is at most 1.
    Pad() = pltPAD_STATE{};
    // Each axis alone is at full range, so the raw vector is about 1.41 long and keys 16 and 17
    // must still read 1. The half axis in key 38 is not scaled down by the diagonal: it reads 1,
    // not 0.71.
    Pad().leftX = Pad().rightX = 32767;
    Pad().leftY = Pad().rightY = -32768;
    m_input->Update();
    EXPECT_NEAR(m_pad->GetValue(16), 1.0f, 1e-6f);
    EXPECT_NEAR(m_pad->GetValue(17), 1.0f, 1e-6f);
    EXPECT_NEAR(m_pad->GetValue(38), 1.0f, 1e-5f);
}

TEST_F(PadTest, TriggersAndButtonsAndUnplugging)
{
    m_fake->AttachPad(true);
    struct CASE {
        int raw255;
        float value;
        float tolerance;
    };
    // The range past the dead zone of 30 is stretched to 0..1: 142 gives (142 - 30) / (255 - 30) =
    // 0.498. The conversion to the platform's range rounds up, so 30 becomes 3855 instead of 3854.
    for (const CASE& c : {CASE{30, 0.0f, 1e-6f}, CASE{255, 1.0f, 1e-6f}, CASE{142, 0.498f, 0.001f}}) {
        // The platform's triggers span 0..32767.
        Pad().leftTrigger = static_cast<int16_t>((c.raw255 * 32767 + 254) / 255);
        m_input->Update();
        EXPECT_NEAR(m_pad->GetValue(14), c.value, c.tolerance) << c.raw255;
    }
    struct BUTTON {
        pltPAD_BUTTON button;
        int key;
    };
    for (const BUTTON& b :
         {BUTTON{pltPAD_START, 0}, BUTTON{pltPAD_BACK, 1}, BUTTON{pltPAD_DPAD_RIGHT, 5}, BUTTON{pltPAD_RIGHT_STICK, 7},
          BUTTON{pltPAD_A, 8}, BUTTON{pltPAD_Y, 11}, BUTTON{pltPAD_RIGHT_SHOULDER, 13}}) {
        Pad() = pltPAD_STATE{};
        Pad().buttons[b.button] = 1;
        m_input->Update();
        // Checks all fourteen button keys, so a button that also sets a wrong key fails.
        for (int key = 0; key < 14; ++key)
            EXPECT_EQ(m_pad->GetValue(key), key == b.key ? 1.0f : 0.0f) << b.key << " " << key;
    }
    // A held and the pad pulled out: a release is seen.
    Pad() = pltPAD_STATE{};
    Pad().buttons[pltPAD_A] = 1;
    m_input->Update();
    m_fake->AttachPad(false);
    // The update still moves the old value to the previous table, so key 8 goes from 1 to 0 as if
    // A had been let go.
    m_input->Update();
    EXPECT_FALSE(m_pad->IsConnected());
    EXPECT_EQ(m_pad->GetValue(8), 0.0f);
    EXPECT_EQ(m_pad->GetPrevValue(8), 1.0f);
    // Back again, read again.
    m_fake->AttachPad(true);
    // The fake's A button was never cleared, so the key is down again without a new press.
    m_input->Update();
    EXPECT_EQ(m_pad->GetValue(8), 1.0f);

    // Inactive: nothing read, everything 0.
    apClearState(APP_ACTIVE);
    m_input->Update();
    EXPECT_EQ(m_pad->GetValue(8), 0.0f);
    // Unlike unplugging, going inactive clears the previous value too, so no release is seen.
    EXPECT_EQ(m_pad->GetPrevValue(8), 0.0f);
}

TEST_F(PadTest, RumbleIsSentWhileChangingOrForcedAndOnlyWhilePluggedIn)
{
    m_fake->AttachPad(true);
    m_input->Update();
    // Strengths are clamped to 0..1 before they are scaled to 16 bits: 1.5 gives 65535 and -0.2
    // gives 0.
    m_pad->SetVibration(1.5f, -0.2f, false);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], std::make_pair(uint16_t{65535}, uint16_t{0}));
    // Repeated within 50 ms, then only when forced.
    gMilliseconds += 30;
    m_pad->SetVibration(1.5f, -0.2f, false);
    EXPECT_EQ(Sent().size(), 2u);
    // Now 100 ms after the values last changed, so the same values are not sent again unless
    // forced.
    gMilliseconds += 70;
    m_pad->SetVibration(1.5f, -0.2f, false);
    EXPECT_EQ(Sent().size(), 2u);
    m_pad->SetVibration(1.5f, -0.2f, true);
    EXPECT_EQ(Sent().size(), 3u);
    // Across the clock's wrap.
    gMilliseconds = 0xFFFFFFF0u;
    m_pad->SetVibration(0.5f, 0.5f, false);
    // The unsigned difference 0x10 - 0xFFFFFFF0 is 32 ms, still within the 50, so the repeat is
    // sent. Comparing the two times directly would see the clock run backwards.
    gMilliseconds = 0x10;
    m_pad->SetVibration(0.5f, 0.5f, false);
    EXPECT_EQ(Sent().size(), 5u);
    // Half strength is 32767.5 and rounds up.
    EXPECT_EQ(Sent().back(), std::make_pair(uint16_t{32768}, uint16_t{32768}));
    // Pulled out: nothing sent, the values kept.
    m_fake->AttachPad(false);
    m_input->Update();
    // Forcing overrides the time limit but not the missing pad.
    m_pad->SetVibration(0.25f, 0.0f, true);
    EXPECT_EQ(Sent().size(), 5u);
}

TEST_F(PadTest, KeyNames)
{
    char16_t text[inpKEY_NAME_MAX];
    struct CASE {
        int key;
        const char* name;
    };
    for (const CASE& c : {CASE{0, "START"}, CASE{15, "TRIGGER_RIGHT"}, CASE{32, "AXIS_LEFT_FORW"},
                          CASE{39, "AXIS_RIGHT_RIGHT"}, CASE{16, nullptr}, CASE{40, nullptr}, CASE{400, nullptr}}) {
        // A key without a name must still leave an empty, terminated string, because the loop
        // below reads the buffer either way. Key 16 holds a value but has no name; 40 and 400 have
        // none either.
        EXPECT_EQ(m_pad->GetKeyName(c.key, text), c.name != nullptr) << c.key;
        std::string ascii;
        for (const char16_t* p = text; *p; ++p)
            ascii += static_cast<char>(*p);
        EXPECT_EQ(ascii, c.name ? c.name : "") << c.key;
    }
}

}   // namespace
