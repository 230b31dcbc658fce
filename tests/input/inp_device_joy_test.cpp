// A PC joystick over the fake platform backend: axes as half-axis pairs
// with their dead zone, hats, buttons, key kinds and names.
#include "engine/input/inp_device_joy.h"

#include <gtest/gtest.h>

#include "tests/input/inp_test_support.h"

namespace {

// Drives a fake joystick and reads the device keys it turns into. A test writes raw axis, hat or
// button state into the fake, calls Update on the input layer, then reads values by key number.
// Buttons start at key 0, keys 32 to 47 are axis halves, two per axis, and 48 to 63 are hat
// directions, four per hat. The fixture attaches the stick before Start and looks its device up
// afterwards.
class Joystick : public inptest::FakeInput {
protected:
    void SetUp() override
    {
        FakeInput::SetUp();
        m_id = m_fake->AddJoystick("Stick");
        Start();
        m_stick = Device("joystick");
        ASSERT_NE(m_stick, nullptr);
    }
    int32_t m_id = 0;
    inpDEVICE* m_stick = nullptr;
};

TEST_F(Joystick, EveryAxisSplitsIntoItsEvenAndOddKeyPastTheDeadZone)
{
    // Raw travel runs to 10000 and the dead zone is a quarter of it, 2500. What lies past it is
    // stretched over 0 to 1: (6250 - 2500) / (10000 - 2500) = 0.5. The edge itself, 2500, still
    // reads 0.
    struct CASE {
        int32_t raw;
        float positive, negative;
    };
    for (int axis = 0; axis < pltJOY_AXES; axis++) {
        for (const CASE& c :
             {CASE{-10000, 0.0f, 1.0f}, CASE{10000, 1.0f, 0.0f}, CASE{2500, 0.0f, 0.0f}, CASE{-2000, 0.0f, 0.0f},
              CASE{6250, 0.5f, 0.0f}, CASE{-6250, 0.0f, 0.5f}, CASE{0, 0.0f, 0.0f}}) {
            m_fake->JoystickAxis(m_id, axis, c.raw);
            m_input->Update();
            EXPECT_NEAR(m_stick->GetValue(32 + 2 * axis), c.positive, 1e-5f) << axis << " " << c.raw;
            EXPECT_NEAR(m_stick->GetValue(33 + 2 * axis), c.negative, 1e-5f) << axis << " " << c.raw;
        }
    }
    EXPECT_FLOAT_EQ(static_cast<inpDEVICE_JOY_PC*>(m_stick)->GetDeadZone(), 0.25f);
}

TEST_F(Joystick, HatsGiveForwardBackRightLeftAndCentredGivesZero)
{
    // Hat values are hundredths of a degree clockwise from forward. At 4500, or 45 degrees,
    // forward and right both read 0.7071, the cosine and the sine. 0xFFFFFFFF counts as centred
    // too.
    struct CASE {
        int hat;
        uint32_t value;
        float forward, back, right, left;
    };
    for (const CASE& c : {CASE{0, 0, 1, 0, 0, 0}, CASE{0, 9000, 0, 0, 1, 0}, CASE{0, 18000, 0, 1, 0, 0},
                          CASE{0, 27000, 0, 0, 0, 1}, CASE{0, 4500, 0.7071f, 0, 0.7071f, 0}, CASE{3, 9000, 0, 0, 1, 0},
                          CASE{0, pltJOY_HAT_CENTRED, 0, 0, 0, 0}, CASE{0, 0xFFFFFFFFu, 0, 0, 0, 0}}) {
        m_fake->JoystickHat(m_id, c.hat, c.value);
        m_input->Update();
        const int first = 48 + 4 * c.hat;
        EXPECT_NEAR(m_stick->GetValue(first), c.forward, 1e-4f) << c.hat << " " << c.value;
        EXPECT_NEAR(m_stick->GetValue(first + 1), c.back, 1e-4f) << c.hat << " " << c.value;
        EXPECT_NEAR(m_stick->GetValue(first + 2), c.right, 1e-4f) << c.hat << " " << c.value;
        EXPECT_NEAR(m_stick->GetValue(first + 3), c.left, 1e-4f) << c.hat << " " << c.value;
        m_fake->JoystickHat(m_id, c.hat, pltJOY_HAT_CENTRED);
    }
    // A hat released to the centre reads 0 on its four keys at the next update.
    m_fake->JoystickHat(m_id, 1, 9000);
    m_input->Update();
    m_fake->JoystickHat(m_id, 1, pltJOY_HAT_CENTRED);
    m_input->Update();
    for (int key = 52; key < 56; key++)
        EXPECT_EQ(m_stick->GetValue(key), 0.0f) << key;
}

TEST_F(Joystick, ButtonsKeyKindsAndAFailedReadKeepingEveryKey)
{
    m_fake->JoystickButton(m_id, 0, true);
    m_fake->JoystickButton(m_id, 31, true);
    m_fake->JoystickAxis(m_id, 1, -10000);
    m_input->Update();
    EXPECT_EQ(m_stick->GetValue(0), 1.0f);
    EXPECT_EQ(m_stick->GetValue(31), 1.0f);
    EXPECT_EQ(m_stick->GetValue(1), 0.0f);
    for (int key : {0, 31, 64, 339})
        EXPECT_EQ(m_stick->GetKeyKind(key), 0) << key;
    for (int key = 32; key <= 63; key++)
        EXPECT_EQ(m_stick->GetKeyKind(key), 1) << key;

    // Pulled out: both halves of an axis keep their last values.
    m_fake->Detach(m_id);
    m_input->Update();
    EXPECT_EQ(m_stick->GetValue(0), 1.0f);
    // Axis 1 was pushed fully negative, so its odd key, 33 + 2 * 1 = 35, holds the 1.
    EXPECT_NEAR(m_stick->GetValue(35), 1.0f, 1e-5f);
}

TEST_F(Joystick, NamesJoinThePartsNameAndTheDirection)
{
    // The direction word goes with the key, not with the sign: the even half is "Forw" on axis 0
    // but "Back" on axes 1 and 6. Keys 64 and 339 stand for no part, yet the call reports success
    // with an empty name.
    struct CASE {
        int key;
        const char* name;
    };
    for (const CASE& c :
         {CASE{3, "Button 3"}, CASE{32, "Axis 0 (Forw)"}, CASE{33, "Axis 0 (Back)"}, CASE{34, "Axis 1 (Back)"},
          CASE{35, "Axis 1 (Forw)"}, CASE{41, "Axis 4 (Backw)"}, CASE{44, "Axis 6 (Back)"}, CASE{47, "Axis 7 (Forw)"},
          CASE{50, "Hat 0 (Right)"}, CASE{63, "Hat 3 (Left)"}, CASE{64, ""}, CASE{339, ""}}) {
        bool named = false;
        EXPECT_EQ(inptest::KeyName(*m_stick, c.key, &named), c.name) << c.key;
        EXPECT_TRUE(named) << c.key;
    }
    m_fake->namesUnavailable = true;
    // The joining space stays when the part's name is missing; a button has no direction, so
    // nothing is left.
    EXPECT_EQ(inptest::KeyName(*m_stick, 32), " (Forw)");
    EXPECT_EQ(inptest::KeyName(*m_stick, 3), "");
}

TEST(JoystickParts, PartsAJoystickLacksHaveNoNameAndTheDeadZoneIsAFraction)
{
    pltINPUT_FAKE* backend = new pltINPUT_FAKE;
    backend->AddJoystick("Two axes", 2, 0, 4);
    inpINPUT_PC layer(backend);
    ASSERT_TRUE(layer.Init());
    inpDEVICE_JOY_PC* stick = static_cast<inpDEVICE_JOY_PC*>(layer.GetDevice(0));
    // This stick has 2 axes, no hats and 4 buttons, so keys 4, 36 and 48 are its first missing
    // button, axis and hat.
    EXPECT_EQ(inptest::KeyName(*stick, 4), "");
    EXPECT_EQ(inptest::KeyName(*stick, 36), " (Forw)");
    EXPECT_EQ(inptest::KeyName(*stick, 48), " (Forw)");
    for (float fraction : {-1.0f, 0.0f, 0.5f, 2.0f}) {
        stick->SetDeadZone(fraction);
        EXPECT_FLOAT_EQ(stick->GetDeadZone(), fraction < 0 ? 0.0f : fraction > 1 ? 1.0f : fraction);
    }
    // A dead zone of the whole travel reads 0 everywhere.
    ASSERT_TRUE(layer.SetWindow(inptest::FakeWindow(), true));
    backend->JoystickAxis(1, 0, 10000);
    layer.Update();
    // The loop left the dead zone at 1, clamped from 2. Full travel then just reaches the zone's
    // edge, where the stretch would come to 0 / 0, so the key must read 0.
    EXPECT_EQ(stick->GetValue(32), 0.0f);
    inpClearPresets();
}

}   // namespace
