// Force feedback controllers playing presets of the table: phases of
// one-shot and cycled presets, restarting, stopping, pausing, and preset
// times too small to divide by.
#include "engine/input/inp_force_feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"

namespace {

struct SENT {
    float low, high;
    bool force;
};

// A device that records what its controller sends to the motors.
struct MOTORS final : inpDEVICE {
    void SetVibration(float low, float high, bool force) override { sent.push_back(SENT{low, high, force}); }
    std::vector<SENT> sent;
};

// A curve of two keys from (0, a) to (1, b).
dsREF_COUNT_PTR<m3dSPL_LINEAR1D> Line(float a, float b)
{
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve;
    curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    curve->SetKeyCount(2);
    curve->SetKey(0, 0.0f, a);
    curve->SetKey(1, 1.0f, b);
    return curve;
}

// Presets whose high motor reads the phase and whose low motor reads twice
// the phase, so that what is sent shows the phase and how many play.
class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        inpClearPresets();
        ASSERT_TRUE(m_controller.SetDevice(&m_motors));
    }
    void TearDown() override { inpClearPresets(); }
    void Add(const char* name, float time, bool cycled = false, bool restart = false)
    {
        inpFORCE_FEEDBACK_PRESET preset;
        preset.name = dsSTRID(name);
        preset.high = Line(0.0f, 1.0f);
        preset.low = Line(0.0f, 2.0f);
        preset.time = time;
        preset.isCycled = cycled;
        preset.restart = restart;
        inpAddPreset(preset);
    }
    const SENT& Last() const { return m_motors.sent.back(); }

    MOTORS m_motors;
    inpFORCE_FEEDBACK_CTRL m_controller;
};

TEST_F(Controller, AOneShotIsEvaluatedAtEachPhaseBeforeItAdvancesThenRemoved)
{
    Add("shot", 0.5f);
    m_controller.Start(dsSTRID("shot"));
    for (float phase : {0.0f, 0.4f, 0.8f}) {
        m_controller.Update(0.2f);
        EXPECT_NEAR(Last().high, phase, 1e-5f);
        EXPECT_NEAR(Last().low, 2 * phase, 1e-5f);
        EXPECT_FALSE(Last().force);
    }
    EXPECT_EQ(m_controller.GetActiveCount(), 0);   // 0.6 s after the third update
    m_controller.Update(0.2f);
    EXPECT_EQ(Last().high, 0.0f);
    EXPECT_EQ(Last().low, 0.0f);
}

TEST_F(Controller, ACycledPresetWrapsItsPhaseAndPlaysOn)
{
    Add("hum", 1.0f, true);
    m_controller.Start(dsSTRID("hum"));
    for (int i = 0; i < 9; i++)
        m_controller.Update(0.25f);
    m_controller.Update(0.25f);   // evaluated at 2.25 s
    EXPECT_NEAR(Last().high, 0.25f, 1e-5f);
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
}

TEST_F(Controller, ARestartablePresetRestartsAndAnyOtherPlaysTwice)
{
    Add("again", 1.0f, false, true);
    Add("file", 1.0f);
    m_controller.Start(dsSTRID("again"));
    m_controller.Update(0.5f);
    m_controller.Start(dsSTRID("again"));
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
    m_controller.Update(0.1f);
    EXPECT_NEAR(Last().high, 0.0f, 1e-6f);   // back at the start

    m_controller.StopAll();
    m_controller.Start(dsSTRID("file"));
    m_controller.Update(0.5f);
    m_controller.Start(dsSTRID("file"));
    EXPECT_EQ(m_controller.GetActiveCount(), 2);
    m_controller.Update(0.1f);
    EXPECT_NEAR(Last().high, 0.5f + 0.0f, 1e-5f);   // the two add up

    m_controller.Start(dsSTRID("unknown"));   // not in the table: nothing
    m_controller.Stop(dsSTRID("unknown"));
    EXPECT_EQ(m_controller.GetActiveCount(), 2);
}

TEST_F(Controller, StopRemovesTheOldestInstanceOnlyAndStopAllSendsZeroForced)
{
    Add("file", 1.0f);
    m_controller.Start(dsSTRID("file"));
    m_controller.Update(0.5f);
    m_controller.Start(dsSTRID("file"));
    m_controller.Stop(dsSTRID("file"));
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
    m_controller.Update(0.1f);
    EXPECT_NEAR(Last().high, 0.0f, 1e-6f);   // the newer instance, at its start

    m_motors.sent.clear();
    m_controller.StopAll();
    EXPECT_EQ(m_controller.GetActiveCount(), 0);
    m_controller.StopAll();
    ASSERT_EQ(m_motors.sent.size(), 2u);
    EXPECT_EQ(Last().low, 0.0f);
    EXPECT_EQ(Last().high, 0.0f);
    EXPECT_TRUE(Last().force);
}

TEST_F(Controller, APausedControllerSendsZeroUnforcedAndStartsWaitForTheEndOfThePause)
{
    Add("shot", 1.0f);
    m_controller.SetPaused(true);
    ASSERT_EQ(m_motors.sent.size(), 1u);
    EXPECT_TRUE(Last().force);
    m_controller.Start(dsSTRID("shot"));
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
    for (int i = 0; i < 3; i++) {
        m_controller.Update(0.4f);
        EXPECT_EQ(Last().low, 0.0f);
        EXPECT_EQ(Last().high, 0.0f);
        EXPECT_FALSE(Last().force);
    }
    m_controller.SetPaused(false);
    EXPECT_FALSE(m_controller.IsPaused());
    m_controller.Update(0.4f);
    EXPECT_NEAR(Last().high, 0.0f, 1e-6f);   // nothing advanced while paused
    m_controller.Update(0.4f);
    EXPECT_NEAR(Last().high, 0.4f, 1e-5f);
}

// A time too small to divide by gives phase 0, never a NaN: a one-shot ends
// after its first update, a cycled preset plays its start until stopped.
TEST_F(Controller, PresetTimesBelowAMillionthGivePhaseZero)
{
    Add("zero", 0.0f);
    Add("tiny", 1e-9f);
    Add("negative", -1.0f);
    Add("zero_cycle", 0.0f, true);
    for (const char* name : {"zero", "tiny", "negative", "zero_cycle"})
        m_controller.Start(dsSTRID(name));
    m_controller.Update(0.0f);
    EXPECT_TRUE(std::isfinite(Last().low) && std::isfinite(Last().high));
    EXPECT_EQ(Last().high, 0.0f);
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
    m_controller.Update(0.5f);
    EXPECT_EQ(Last().high, 0.0f);
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
}

TEST_F(Controller, AnInstanceWhosePresetLeftTheTableIsPassedOverAndKept)
{
    Add("gone", 1.0f);
    m_controller.Start(dsSTRID("gone"));
    inpClearPresets();
    m_controller.Update(5.0f);
    EXPECT_EQ(Last().high, 0.0f);
    EXPECT_EQ(m_controller.GetActiveCount(), 1);
    Add("gone", 1.0f);   // back in the table: it goes on from where it was
    m_controller.Update(0.1f);
    EXPECT_NEAR(Last().high, 0.0f, 1e-6f);
    m_controller.Update(0.1f);
    EXPECT_NEAR(Last().high, 0.1f, 1e-5f);
}

TEST(ForceFeedbackImmersion, DoesNothing)
{
    MOTORS pad;
    inpFORCE_FEEDBACK_IMMERSION immersion;
    EXPECT_TRUE(immersion.SetDevice(&pad));
    immersion.Start(dsSTRID("heavy_default"));
    immersion.Update(0.1f);
    immersion.StopAll();
    immersion.SetPaused(true);
    EXPECT_TRUE(pad.sent.empty());
}

}   // namespace
