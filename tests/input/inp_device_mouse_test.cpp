// The PC mouse over the fake platform backend: motion and wheel keys and
// their scale, buttons, key kinds and names.
#include "engine/input/inp_device_mouse.h"

#include <gtest/gtest.h>

#include "engine/input/inp_force_feedback.h"
#include "tests/input/inp_test_support.h"

namespace {

// Feeds motion, wheel notches and button changes to a fake mouse and reads them back as device
// keys. Motion is relative: Update turns what came in since the last read into values on keys 32
// to 37, one key per direction, and a quiet Update brings them back to 0. Buttons hold their state
// instead. Losing focus makes the read fail, and the old values then stay.
class Mouse : public inptest::FakeInput {
protected:
    void SetUp() override
    {
        FakeInput::SetUp();
        m_fake->AddMouse();
        Start();
        m_mouse = Device("mouse");
        ASSERT_NE(m_mouse, nullptr);
    }
    inpDEVICE* m_mouse = nullptr;
};

// 40 counts give about 2.01 (2.005 gain times 1/39.9); a wheel notch of
// 120 about 12.06.
TEST_F(Mouse, MotionAndWheelGoToTheirHalfAxisKeys)
{
    // Positive y is backwards: 40 goes to key 34 and -40 to key 35. Values aren't capped at 1.
    struct CASE {
        int x, y, notches;
        int key;
        float value;
    };
    for (const CASE& c : {CASE{40, 0, 0, 32, 2.01f}, CASE{-40, 0, 0, 33, 2.01f}, CASE{0, 40, 0, 34, 2.01f},
                          CASE{0, -40, 0, 35, 2.01f}, CASE{0, 0, 1, 36, 12.06f}, CASE{0, 0, -1, 37, 12.06f}}) {
        m_fake->MouseMove(c.x, c.y);
        m_fake->MouseWheel(c.notches);
        m_input->Update();
        for (int key = 32; key <= 37; key++)
            EXPECT_NEAR(m_mouse->GetValue(key), key == c.key ? c.value : 0.0f, 0.005f) << c.key << " " << key;
    }
    // No motion since the last read reads 0.
    m_input->Update();
    for (int key = 32; key <= 37; key++)
        EXPECT_EQ(m_mouse->GetValue(key), 0.0f) << key;
}

TEST_F(Mouse, ButtonsAreKeysZeroToFourAndATapCountsOnce)
{
    for (int button = 0; button < 5; button++) {
        m_fake->MouseButton(button, true);
        m_input->Update();
        for (int key = 0; key < 8; key++)
            EXPECT_EQ(m_mouse->GetValue(key), key == button ? 1.0f : 0.0f) << button << " " << key;
        // The release waits for the next pass, whose Update reads it along with the new press, so
        // one key is down at a time. The Update after the loop takes in the last release.
        m_fake->MouseButton(button, false);
    }
    m_input->Update();
    m_fake->MouseButton(1, true);
    m_fake->MouseButton(1, false);
    m_input->Update();
    EXPECT_EQ(m_mouse->GetValue(1), 1.0f);
    m_input->Update();
    EXPECT_EQ(m_mouse->GetValue(1), 0.0f);
}

TEST_F(Mouse, MotionKeysAreOfTheirOwnKindAndNeverDown)
{
    m_fake->MouseMove(400, 0);
    m_fake->MouseWheel(1);
    m_input->Update();
    EXPECT_GT(m_mouse->GetValue(32), 0.5f);
    // 400 counts give key 32 a value of about 20, yet it isn't down. Wheel key 36 has the same
    // kind, 2, and does count as down.
    EXPECT_FALSE(m_mouse->IsKeyDown(32));
    EXPECT_TRUE(m_mouse->IsKeyDown(36));
    for (int key : {0, 7, 31, 38, 339})
        EXPECT_EQ(m_mouse->GetKeyKind(key), 0) << key;
    for (int key = 32; key <= 37; key++)
        EXPECT_EQ(m_mouse->GetKeyKind(key), 2) << key;
    // Its force feedback controller exists and does nothing.
    ASSERT_NE(m_mouse->GetForceFeedback(), nullptr);
    m_mouse->GetForceFeedback()->Start(dsSTRID("heavy_default"));
    m_mouse->GetForceFeedback()->Update(0.1f);
}

TEST_F(Mouse, KeyNames)
{
    // Buttons 0 to 2 have short names of their own; for keys 3 and 7 the number shown is one
    // higher than the key. Key 8 has no name but still reports success.
    struct CASE {
        int key;
        const char* name;
    };
    for (const CASE& c :
         {CASE{0, "LMB"}, CASE{1, "RMB"}, CASE{2, "MMB"}, CASE{3, "Mouse btn 4"}, CASE{7, "Mouse btn 8"},
          CASE{32, "MS Right"}, CASE{33, "MS Left"}, CASE{34, "MS Back"}, CASE{35, "MS Forw"}, CASE{36, "Wheel Up"},
          CASE{37, "Wheel Down"}, CASE{8, ""}, CASE{38, ""}, CASE{339, ""}}) {
        bool named = false;
        EXPECT_EQ(inptest::KeyName(*m_mouse, c.key, &named), c.name) << c.key;
        EXPECT_TRUE(named) << c.key;
    }
    // Without the axes' names only the direction is left.
    m_fake->namesUnavailable = true;
    // The "MS" names go as well: key 32 becomes "(Forw)" and key 35 "(Back)", with no leading
    // space. Wheel Up doesn't depend on the platform's names.
    EXPECT_EQ(inptest::KeyName(*m_mouse, 32), "(Forw)");
    EXPECT_EQ(inptest::KeyName(*m_mouse, 35), "(Back)");
    EXPECT_EQ(inptest::KeyName(*m_mouse, 36), "Wheel Up");
}

TEST_F(Mouse, AFailedReadKeepsTheLastReadsMotion)
{
    m_fake->MouseMove(40, 0);
    m_fake->MouseButton(0, true);
    m_input->Update();
    m_fake->Focus(false);
    // Released after focus is lost, so the failed read misses it and key 0 stays at 1 until focus
    // returns.
    m_fake->MouseButton(0, false);
    m_input->Update();
    EXPECT_NEAR(m_mouse->GetValue(32), 2.01f, 0.005f);
    EXPECT_EQ(m_mouse->GetValue(0), 1.0f);
    // Back in focus: the motion since the new acquisition, none yet.
    m_fake->Focus(true);
    m_input->Update();
    EXPECT_EQ(m_mouse->GetValue(32), 0.0f);
    EXPECT_EQ(m_mouse->GetValue(0), 0.0f);
}

}   // namespace
