// The vibration of input contexts: requests turned into presets of the
// table, the gates on starting, and the input system pausing and resuming
// every context's vibration.
#include "engine/input/gsi_context_vibration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"
#include "engine/input/inp_force_feedback.h"
#include "tests/input/gsi_test_support.h"

namespace {

// A controller that records the calls it gets.
struct RECORDER final : inpFORCE_FEEDBACK_CTRL_BASE {
    bool SetDevice(inpDEVICE*) override { return true; }
    // Starts and stops go into one list as text, so a single comparison checks names, order and
    // the absence of further calls.
    void Start(dsSTRID preset) override { calls.push_back(std::string("start ") + preset.GetStr()); }
    void Stop(dsSTRID preset) override { calls.push_back(std::string("stop ") + preset.GetStr()); }
    void StopAll() override { calls.push_back("stop all"); }
    void Update(float elapsed) override { updated += elapsed; }
    // The parameter hides the member of the same name, so `this->` is needed for the assignment to
    // reach the member.
    void SetPaused(bool paused) override { this->paused = paused; }
    std::vector<std::string> calls;
    float updated = 0.0f;
    bool paused = false;
};

struct PAD final : inpDEVICE {
    PAD()
    {
        // The controller is handed to the base device; `recorder` stays as a plain pointer through
        // which tests read what was recorded.
        recorder = new RECORDER;
        AdoptForceFeedback(recorder);
    }
    RECORDER* recorder;
};

// Builds a flat curve of value 0.5 with its keys spread evenly from 0 to 1: three keys lie at 0,
// 0.5 and 1. With one key the divisor is 1 instead of 0, which puts that key at 0.
dsREF_COUNT_PTR<m3dSPL_LINEAR1D> Curve(int keys)
{
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve;
    curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    curve->SetKeyCount(keys);
    for (int k = 0; k < keys; ++k)
        curve->SetKey(k, static_cast<float>(k) / static_cast<float>(keys > 1 ? keys - 1 : 1), 0.5f);
    return curve;
}

class VibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Frame state and preset table are global, so they are cleared before each test as well as
        // after it; otherwise presets added by one test would upset the counts in the next.
        gsFRAME_STATE::ResetState();
        inpClearPresets();
        for (const char* name : {"heavy_default", "medium_default", "light_default", "SHAKECAMERA0"}) {
            inpFORCE_FEEDBACK_PRESET preset;
            preset.name = dsSTRID(name);
            preset.high = Curve(3);
            preset.low = Curve(3);
            preset.time = 0.5f;
            // Only the shake preset starts cycled, and all start with a time of 0.5, so tests can
            // tell that Play really rewrote these fields.
            preset.isCycled = std::string(name) == "SHAKECAMERA0";
            inpAddPreset(preset);
        }
        m_vibration.AddDevice(&m_pad);
        m_vibration.AddDevice(&m_silent);
        // Nothing starts while vibration is disabled, so the tests need this unless they test the
        // gate itself.
        m_vibration.Enable(true);
    }
    void TearDown() override
    {
        inpClearPresets();
        gsFRAME_STATE::ResetState();
    }

    // The low strength is half the high one, so the two can be told apart in the results. The
    // duration is in milliseconds, with -1 for endless.
    static gsiVIBRATION_REQUEST Request(const char* name, float high, int32_t duration, int32_t flags = 0)
    {
        gsiVIBRATION_REQUEST request;
        request.name = name;
        request.highStrength = high;
        request.lowStrength = high / 2.0f;
        request.duration = duration;
        request.flags = flags;
        return request;
    }
    std::vector<std::string>& Calls() { return m_pad.recorder->calls; }

    PAD m_pad;
    // A device without a controller is passed over.
    inpDEVICE m_silent;
    // Declared after the devices, and so destroyed before them: the devices it was given outlive
    // it.
    gsiCONTEXT_VIBRATION m_vibration;
};

// 0.7 still gives the medium default and 0.71 the heavy one, so the upper limit belongs to medium.
// At the lower end 0.5 is medium and 0.4 is light.
TEST_F(VibrationTest, TheHighStrengthChoosesTheDefaultAndTheDurationItsTime)
{
    struct CASE {
        float high;
        const char* preset;
    };
    for (const CASE& c : {CASE{0.7f, "medium_default"}, CASE{0.71f, "heavy_default"}, CASE{0.4f, "light_default"},
                          CASE{0.5f, "medium_default"}}) {
        Calls().clear();
        m_vibration.Play(Request("hit", c.high, 250));
        EXPECT_EQ(Calls(), std::vector<std::string>{std::string("start ") + c.preset}) << c.high;
        const inpFORCE_FEEDBACK_PRESET* preset = inpFindPreset(dsSTRID(c.preset));
        ASSERT_NE(preset, nullptr);
        // The timed request is written into the shared default itself: 250 ms replaces its 0.5
        // with 0.25, and the next user of that default finds the new time.
        EXPECT_NEAR(preset->time, 0.25f, 1e-6f);
        EXPECT_FALSE(preset->isCycled);
    }
    // No preset of an unknown name was added.
    EXPECT_EQ(inpGetPresetTable().Count(), 4);
}

TEST_F(VibrationTest, AnEndlessRequestAddsACycledCopyOnceAndAStopRequestStopsIt)
{
    // The strength of 0.9 selects the heavy default as the source. As the request is endless, a
    // preset is added under the request's own name, raising the count from 4 to 5.
    m_vibration.Play(Request("engine_hum", 0.9f, -1));
    ASSERT_EQ(inpGetPresetTable().Count(), 5);
    const inpFORCE_FEEDBACK_PRESET* hum = inpFindPreset(dsSTRID("engine_hum"));
    ASSERT_NE(hum, nullptr);
    EXPECT_TRUE(hum->isCycled);
    EXPECT_NEAR(hum->time, 1.0f, 1e-6f);
    // The copy shares the curve object of its default, so editing the keys of one would change the
    // other.
    EXPECT_EQ(hum->high.Get(), inpFindPreset(dsSTRID("heavy_default"))->high.Get());
    // Again with another strength: the same preset, updated from the other
    // default.
    m_vibration.Play(Request("engine_hum", 0.1f, -1));
    ASSERT_EQ(inpGetPresetTable().Count(), 5);
    EXPECT_EQ(inpFindPreset(dsSTRID("engine_hum"))->high.Get(), inpFindPreset(dsSTRID("light_default"))->high.Get());
    // A stop request goes by name alone; its strength and duration of zero do not matter.
    m_vibration.Play(Request("engine_hum", 0.0f, 0, gsiVIBRATION_REQUEST::FLAG_STOP));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start engine_hum", "start engine_hum", "stop engine_hum"}));
}

TEST_F(VibrationTest, ARepeatedShakeRestartsWithTheNewStrengths)
{
    // This name has a preset of its own, so it is played directly instead of choosing a default by
    // strength.
    m_vibration.Play(Request("SHAKECAMERA0", 0.3f, 400));
    m_vibration.Play(Request("SHAKECAMERA0", 0.8f, 600));
    const inpFORCE_FEEDBACK_PRESET* shake = inpFindPreset(dsSTRID("SHAKECAMERA0"));
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(shake->restart);
    EXPECT_FALSE(shake->isCycled);
    EXPECT_NEAR(shake->time, 0.6f, 1e-6f);
    // The strengths go into the first two curve keys: 0.8 for high and its half, 0.4, for low. The
    // values of the first request, 0.3 and 0.15, are gone.
    for (int key = 0; key < 2; ++key) {
        float high = 0.0f;
        float low = 0.0f;
        shake->high->GetKeyValue(key, &high);
        shake->low->GetKeyValue(key, &low);
        EXPECT_NEAR(high, 0.8f, 1e-6f);
        EXPECT_NEAR(low, 0.4f, 1e-6f);
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start SHAKECAMERA0", "start SHAKECAMERA0"}));
    // A shake preset of fewer than two keys is left alone.
    inpFindPreset(dsSTRID("SHAKECAMERA0"))->high = Curve(1);
    // The list still holds the two earlier starts, so the request was dropped before it reached a
    // controller.
    m_vibration.Play(Request("SHAKECAMERA0", 0.1f, 100));
    EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(VibrationTest, DisabledOrDeadNothingStartsButStopsGoThrough)
{
    // Pass 0 disables vibration in a normal mode; pass 1 enables it but sets the death mode. Each
    // gate is thus tested alone.
    for (int gate = 0; gate < 2; ++gate) {
        Calls().clear();
        m_vibration.Enable(gate != 0);
        gsFRAME_STATE::SetCurrentMode(gate != 0 ? uint32_t(gsMODE_DEATH) : 0u);
        m_vibration.Start(dsSTRID("heavy_default"));
        m_vibration.Play(Request("loop", 0.9f, -1));
        m_vibration.Play(Request("loop", 0.9f, 0, gsiVIBRATION_REQUEST::FLAG_STOP));
        m_vibration.Stop(dsSTRID("heavy_default"));
        m_vibration.StopAll();
        // Neither the direct Start nor the endless Play shows up, while all three kinds of stop
        // do. Stops must pass the gates, or an effect begun earlier could not be ended.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"stop loop", "stop heavy_default", "stop all"})) << gate;
        // The request still added its preset.
        EXPECT_NE(inpFindPreset(dsSTRID("loop")), nullptr);
    }
}

TEST_F(VibrationTest, PauseAndUpdateReachEveryController)
{
    m_vibration.Pause(true);
    EXPECT_TRUE(m_vibration.IsPaused());
    EXPECT_TRUE(m_pad.recorder->paused);
    m_vibration.Update(0.25f);
    EXPECT_NEAR(m_pad.recorder->updated, 0.25f, 1e-6f);
}

class ContextVibrationTest : public inptest::InputSystemTest {};

TEST_F(ContextVibrationTest, OnlyTheGameContextVibratesAndSuspendingPausesIt)
{
    AddClasses({{"inp_device_keyboard",
                 inptest::KeyboardClass("inp_device_keyboard", "inp_device_base",
                                        "ui = { layouts = { default = { ok = \"{ 0x39 }\"\n} } }\n"
                                        "game = { layouts = { default = { jump = \"{ 0x39 }\"\n} } }")}});
    Start();
    const char* user = "inp_device_keyboard = { contexts = { game = { layout = \"default\" }\n"
                       "ui = { layout = \"default\" } } }";
    const gsiCONTEXT::REF game = UserContext("game", user);
    const gsiCONTEXT::REF ui = UserContext("ui", user);
    // Both contexts have the keyboard in their layouts, yet only "game" hands its device to the
    // vibration.
    EXPECT_EQ(game->GetVibration().GetDevices().Count(), 1);
    EXPECT_EQ(ui->GetVibration().GetDevices().Count(), 0);

    PAD pad;
    game->GetVibration().AddDevice(&pad);
    // The frame time reaches the vibration, the context active or not.
    gsFRAME_STATE::SetFrameTime(0.05f);
    Frame();
    EXPECT_NEAR(pad.recorder->updated, 0.05f, 1e-6f);

    struct CASE {
        uint32_t newMode;
        bool paused;
    };
    // The expected values alternate, so every message has to change the state and a handler that
    // ignores one fails. 0x80 alone does not pause but 0x20 with it does, so one pausing bit is
    // enough. The last case leaves the system paused for the level start below.
    for (const CASE& c :
         {CASE{0x04, true}, CASE{0x01, false}, CASE{0x20 | 0x80, true}, CASE{0x80, false}, CASE{0x02, true}}) {
        // The message carries the address of this local as an integer, so the data is valid only
        // during the call.
        iaMODE_CHANGE_DATA change{{iaMSG_DATA_TAG, 0, sizeof(iaMODE_CHANGE_DATA)}, 0, c.newMode};
        m_system->DefaultMessage(iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&change), nullptr);
        EXPECT_EQ(pad.recorder->paused, c.paused) << c.newMode;
        EXPECT_EQ(game->GetVibration().IsPaused(), c.paused) << c.newMode;
        // The pause flag is set even in a context without vibration devices, so all contexts
        // report the same state.
        EXPECT_EQ(ui->GetVibration().IsPaused(), c.paused) << c.newMode;
    }
    // A level start resumes vibration by itself, without a mode change before it.
    m_system->DefaultMessage(iaMSG_LEVEL_STARTED, 0, nullptr);
    EXPECT_FALSE(pad.recorder->paused);
    // The contexts may outlive the pad.
    game->GetVibration().ClearDevices();
    gsFRAME_STATE::ResetState();
}

}   // namespace
