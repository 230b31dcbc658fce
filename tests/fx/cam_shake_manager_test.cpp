// The camera shake manager: presets started by name and by numbers, stopped
// with a fade-out, the shake matrices and the clamp of their translation,
// the mode shake, a library reload, and what reaches the owner's pad.
#include "engine/fx/cam_shake_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/input/gsi_context_vibration.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"
#include "engine/input/inp_force_feedback.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A force-feedback controller that records what it is asked.
struct SHAKE_PAD_RECORDER final : inpFORCE_FEEDBACK_CTRL_BASE {
    bool SetDevice(inpDEVICE*) override { return true; }
    // Each request becomes one line in the order it arrives, so tests can compare the whole list.
    // Update records nothing, which keeps the frames themselves out of it.
    void Start(dsSTRID preset) override { calls.push_back(std::string("start ") + preset.GetStr()); }
    void Stop(dsSTRID preset) override { calls.push_back(std::string("stop ") + preset.GetStr()); }
    void StopAll() override { calls.push_back("stop all"); }
    void Update(float) override {}
    std::vector<std::string> calls;
};

// An input device whose force feedback is the recorder. The raw pointer is kept only so that tests
// can read the calls; this struct does not delete it.
struct SHAKE_PAD final : inpDEVICE {
    SHAKE_PAD()
    {
        recorder = new SHAKE_PAD_RECORDER;
        AdoptForceFeedback(recorder);
    }
    SHAKE_PAD_RECORDER* recorder;
};

struct SHAKE_OWNER : iaIACTOR {};

gsiCONTEXT_VIBRATION* gShakePad = nullptr;
// Gives the same pad whichever owner asks, so a test without pad calls shows that the manager did
// not ask for one or did not use it.
gsiCONTEXT_VIBRATION* ShakePadOf(iaIACTOR*) { return gShakePad; }

// Both keys start at value 0, so any other value found later was written by the manager. Every
// call makes a new curve.
dsREF_COUNT_PTR<m3dSPL_LINEAR1D> ShakeCurve()
{
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve;
    curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    curve->SetKeyCount(2);
    curve->SetKey(0, 0.0f, 0.0f);
    curve->SetKey(1, 1.0f, 0.0f);
    return curve;
}

float ShakeKeyValue(const m3dSPL_LINEAR1D& curve, int key)
{
    float value = 0.0f;
    curve.GetKeyValue(key, &value);
    return value;
}

// Steady components hold their channels at their scales: the signal is its
// offset 1, the modulation the constant 1.
const char* const kShakes = R"(shakes {
  east { components = [ { signal { amplitude = 0; offset = 1 } influence { trans = [0.18, 0.24, 0]; vibr = [0.7, 0.9] } } ] }
  west { components = [ { signal { amplitude = 0; offset = 1 } influence { trans = [0.03, 0.04, 0]; vibr = [0.7, 0.9] } } ] }
  turn { components = [ { signal { amplitude = 0; offset = 1 } influence { rot = [0, 0, 90] } } ] }
  nod { components = [ { signal { amplitude = 0; offset = 1 } influence { rot = [0, 0, 90]; shake_player = true } } ] }
  rumble { nameFFPreset = "medium_default"
           components = [ { signal { period = 0.1; chaos = 1 } influence { trans = [0.05, 0.05, 0.05]; rot = [1, 1, 1] } } ] }
  stays { isAutoStop = false
          components = [ { signal { amplitude = 0; offset = 1 } influence { trans = [0.01, 0, 0] } } ] }
})";

// Lends the manager a library, a camera, an owner and a recording pad. The translation of east has
// the length 0.3 and that of west 0.05; both ask for the same vibration, 0.7 and 0.9.
class CamShakeManager : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // A fixed seed makes shakes with chaos, such as rumble, run the same way each time.
        m3dSharedRand().state = 7u;
        gsFRAME_STATE::ResetState();
        inpClearPresets();
        for (const char* name : {"SHAKECAMERA0", "SHAKECAMERA1", "heavy_default", "medium_default", "light_default",
                                 "PlayerJumpLanding"}) {
            inpFORCE_FEEDBACK_PRESET preset;
            preset.name = dsSTRID(name);
            // Each preset gets curves of its own. With shared ones, strengths written for one
            // preset would show up in the others, and the checks for untouched curves would mean
            // nothing.
            preset.high = ShakeCurve();
            preset.low = ShakeCurve();
            preset.time = 0.5f;
            inpAddPreset(preset);
        }
        m_vibration.AddDevice(&m_pad);
        m_vibration.Enable(true);
        gShakePad = &m_vibration;
        // Pad and hook must be in place before a test starts a shake, because a preset's force
        // feedback is requested at the start and not at the next update.
        m_previousHook = camSetShakePadHook(&ShakePadOf);
        m_owner = new SHAKE_OWNER;
        Reload(kShakes);
    }
    void TearDown() override
    {
        // The list must let go of the owner before it is deleted. Tests that never added it pass
        // through here as well.
        gsGetPlayerList().RemoveEntity(m_owner);
        delete m_owner;
        camSetShakePadHook(m_previousHook);
        gShakePad = nullptr;
        inpClearPresets();
        IaActorTest::TearDown();
    }
    void Reload(const char* text)
    {
        psLOADER loader;
        m_library.Load(loader.ParseText(dsSTRING(text), "camera", "", "mem").GetSectionDef("shakes"));
    }
    bool Start(const char* name, const char* label = "", float scale = 1.0f)
    {
        return m_shakes.StartPreset(dsSTRID(name), m_library, camSHAKE_TIME_LIMITS(), dsSTRID(label), scale);
    }
    // The owner in the target is separate from the one given to SetOwner, so a test can leave out
    // either.
    void Frame(float dt = 0.1f, bool withOwner = true)
    {
        camSHAKE_TARGET target;
        target.camera = &m_camera;
        target.owner = withOwner ? m_owner : nullptr;
        m_shakes.Update(dt, target, m_library);
    }
    // The translation sits in the fourth row of the matrix.
    m3dV Position(const m3dMATR& m) const { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
    std::vector<std::string>& Calls() { return m_pad.recorder->calls; }

    camSHAKE_MANAGER m_shakes;
    camSHAKE_LIBRARY m_library;
    m3dCAMERA m_camera;
    SHAKE_OWNER* m_owner = nullptr;
    SHAKE_PAD m_pad;
    gsiCONTEXT_VIBRATION m_vibration;
    camSHAKE_PAD_HOOK m_previousHook = nullptr;
};

TEST_F(CamShakeManager, TheCameraTranslationIsClampedToItsLengthAlongItsDirection)
{
    struct CASE {
        std::vector<const char*> presets;
        m3dV expected;
    };
    // The numbers at the right are the lengths before the clamp to 0.2. Four wests just reach it
    // and stay as they are. east with two wests sums to (0.24, 0.32), length 0.4, and is halved;
    // east alone, 0.3, is scaled by two thirds. The direction is the same in each case.
    const CASE cases[] = {
        {{"west"}, {0.03f, 0.04f, 0.0f}},                           // 0.05
        {{"west", "west", "west", "west"}, {0.12f, 0.16f, 0.0f}},   // 0.2
        {{"east", "west", "west"}, {0.12f, 0.16f, 0.0f}},           // 0.4
        {{"east"}, {0.12f, 0.16f, 0.0f}},                           // 0.3
    };
    for (const CASE& c : cases) {
        // Empties the list at once, so no shake of the previous case adds to this sum.
        m_shakes.StopAll();
        for (const char* name : c.presets)
            ASSERT_TRUE(Start(name));
        Frame();
        const m3dV p = Position(m_shakes.GetCameraShake());
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.presets.size();
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.presets.size();
        EXPECT_NEAR(p.z, 0.0f, 1e-6f);
        // The small margin allows for rounding when a vector is scaled down to the limit.
        EXPECT_LE(std::sqrt(p.LengthSq()), camSHAKE_MAX_TRANSLATION + 1e-6f);
    }
}

TEST_F(CamShakeManager, RotationsGoToTheCameraOrThePlayerShake)
{
    ASSERT_TRUE(Start("turn"));
    Frame();
    // A turn of 90 degrees about z carries x onto y.
    const m3dMATR& camera = m_shakes.GetCameraShake();
    EXPECT_NEAR(camera.m[0][1], 1.0f, 1e-5f);
    // An unturned matrix has 1 here, where a 90 degree turn would have 0.
    EXPECT_NEAR(m_shakes.GetPlayerShake().m[0][0], 1.0f, 1e-6f);
    m_shakes.StopAll();
    ASSERT_TRUE(Start("nod"));
    Frame();
    EXPECT_NEAR(m_shakes.GetPlayerShake().m[0][1], 1.0f, 1e-5f);
    EXPECT_NEAR(m_shakes.GetCameraShake().m[0][0], 1.0f, 1e-6f) << "only the player turns";

    // The camera is placed by the shake in its own frame.
    m_shakes.StopAll();
    ASSERT_TRUE(Start("west"));
    Frame();
    // The shake (0.03, 0.04, 0) is applied along these axes and not the world's: x goes from 1 to
    // 0.97, y from 2 to 2.04.
    m_camera.SetAxes({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    m_shakes.ApplyToCamera(m_camera);
    const m3dV placed = m_camera.GetPosition();
    EXPECT_NEAR(placed.x, 1.0f - 0.03f, 1e-5f) << "along the camera's own x, which points to world -x";
    EXPECT_NEAR(placed.y, 2.04f, 1e-5f);
    EXPECT_NEAR(placed.z, 3.0f, 1e-5f);
}

TEST_F(CamShakeManager, TheVibrationIsSummedClampedAndSentToALocalPlayersPad)
{
    // Being in the player list is what leads to the preset name with a digit; the next test leaves
    // this out.
    ASSERT_GE(gsGetPlayerList().AddEntity(m_owner, sslOBJ_REF(), true), 0);
    m_shakes.SetOwner(m_owner);
    ASSERT_TRUE(Start("west"));
    ASSERT_TRUE(Start("west"));
    Frame();
    // (1.4, 1.8) clamped: both keys of the shake preset's curves.
    const inpFORCE_FEEDBACK_PRESET* shake = inpFindPreset(dsSTRID("SHAKECAMERA0"));
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(ShakeKeyValue(*shake->low, 0), 1.0f);
    EXPECT_EQ(ShakeKeyValue(*shake->high, 1), 1.0f);
    // SetUp gave this preset a time of 0.5, so the 1 shows that the manager writes the time as
    // well as the curves.
    EXPECT_NEAR(shake->time, 1.0f, 1e-6f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start SHAKECAMERA0", "start PlayerJumpLanding"}));
}

TEST_F(CamShakeManager, AnOwnerThatIsNoLocalPlayerVibratesUnderTheNameWithoutADigit)
{
    // The owner is set but not added to the player list.
    m_shakes.SetOwner(m_owner);
    ASSERT_TRUE(Start("east"));
    Frame();
    // No preset of that name: the pad picks the default of the strength.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start heavy_default", "start PlayerJumpLanding"}));
    // The curves of the numbered preset must still hold the zeros from SetUp.
    EXPECT_EQ(ShakeKeyValue(*inpFindPreset(dsSTRID("SHAKECAMERA0"))->high, 0), 0.0f);
}

TEST_F(CamShakeManager, ADeadOrMissingOwnerGetsNoForceFeedbackButTheCameraShakes)
{
    auto* doomed = new SHAKE_OWNER;
    m_shakes.SetOwner(doomed);
    // The owner dies while the manager still has it set; the manager must then answer null and not
    // a dangling pointer.
    delete doomed;
    EXPECT_EQ(m_shakes.GetOwner(), nullptr);
    ASSERT_TRUE(Start("rumble"));
    Frame(0.1f, false);
    // rumble names a force-feedback preset, so with an owner both its start and this stop would
    // have reached the pad.
    m_shakes.Stop(dsSTRID("rumble"));
    Frame(0.1f, false);
    EXPECT_TRUE(Calls().empty());

    ASSERT_TRUE(Start("west"));
    Frame(0.1f, false);
    EXPECT_NEAR(Position(m_shakes.GetCameraShake()).x, 0.03f, 1e-6f);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CamShakeManager, APresetsForceFeedbackStartsWithItAndStopsWhenItIsStopped)
{
    m_shakes.SetOwner(m_owner);
    ASSERT_TRUE(Start("rumble", "hit"));
    // No frame has run yet: the request comes from StartPreset itself.
    EXPECT_EQ(Calls(), std::vector<std::string>{"start medium_default"});
    Calls().clear();
    m_shakes.Stop(dsSTRID("hit"));
    EXPECT_EQ(Calls(), std::vector<std::string>{"stop medium_default"});
    // Stop only marks the preset as released; it stays in the list until an update finds it
    // finished.
    ASSERT_EQ(m_shakes.GetPresetCount(), 1);
    EXPECT_TRUE(m_shakes.GetPreset(0).IsStopped());
    Calls().clear();
    Frame(0.1f, false);
    EXPECT_EQ(m_shakes.GetPresetCount(), 0) << "no fade time: finished on the next update";
    // The calls were cleared before the frame, so this is a second stop, sent when the finished
    // preset is removed.
    EXPECT_EQ(Calls(), std::vector<std::string>{"stop medium_default"});
}

TEST_F(CamShakeManager, AnUnknownPresetAnswersFalseAndChangesNothing)
{
    m_shakes.SetOwner(m_owner);
    EXPECT_FALSE(Start("nothing", "label"));
    EXPECT_EQ(m_shakes.GetPresetCount(), 0);
    EXPECT_TRUE(Calls().empty());
    Frame(0.1f, false);
    // With no presets running, an update leaves the camera shake at identity.
    EXPECT_TRUE(m_shakes.GetCameraShake().IsIdentity());
}

TEST_F(CamShakeManager, StopByTheEmptyTextReleasesTheUnlabelledPresets)
{
    camSHAKE_TIME_LIMITS limits;
    limits.reduceTime = 1.0f;
    // Limits filled in by hand must also drop the default mark, as a read from a section does.
    limits.isDefault = false;
    // Started first and without a label, so it is preset 0; west and east follow as 1 and 2.
    m_shakes.StartSimple(1.0f, limits, true, dsSTRID());
    ASSERT_TRUE(Start("west", "kept"));
    ASSERT_TRUE(Start("east", "gone"));
    m_shakes.Stop(dsSTRID("gone"));
    // Removing east leaves the other two in their order, which the indexes below rely on.
    Frame();
    ASSERT_EQ(m_shakes.GetPresetCount(), 2) << "the released east has no fade: it finished";
    EXPECT_FALSE(m_shakes.GetPreset(0).IsStopped());
    m_shakes.Stop(dsSTRID(""));
    EXPECT_TRUE(m_shakes.GetPreset(0).IsStopped()) << "the simple shake had no label";
    EXPECT_FALSE(m_shakes.GetPreset(1).IsStopped());
    // Half of the reduce time of 1 has passed after this frame; the next 0.5 completes it and the
    // preset is removed.
    Frame(0.5f);
    ASSERT_EQ(m_shakes.GetPresetCount(), 2) << "fading over its reduce time";
    Frame(0.5f);
    ASSERT_EQ(m_shakes.GetPresetCount(), 1);
    EXPECT_EQ(m_shakes.GetPreset(0).GetLabel(), dsSTRID("kept"));
}

TEST_F(CamShakeManager, TheModeShakeStartsOncePerPairAndStopsWhenItsPresetAutoStops)
{
    const camSHAKE_TIME_LIMITS none;
    // Lists only the presets still running, since released ones may stay in the list until the
    // next update.
    const auto labels = [this] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < m_shakes.GetPresetCount(); ++i)
            if (!m_shakes.GetPreset(i).IsStopped())
                out.push_back(m_shakes.GetPreset(i).GetLabel().GetStr());
        return out;
    };
    m_shakes.SetModeShake(dsSTRID("walk"), dsSTRID("stays"), m_library, none, 1.0f);
    // The same mode and preset as before, so this call must not start a second shake.
    m_shakes.SetModeShake(dsSTRID("walk"), dsSTRID("stays"), m_library, none, 1.0f);
    EXPECT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_walk"}) << "started once";
    // stays does not stop on its own: it runs on beside the next mode's.
    m_shakes.SetModeShake(dsSTRID("run"), dsSTRID("west"), m_library, none, 2.0f);
    EXPECT_EQ(labels(), (std::vector<std::string>{"cammode_shake_label_walk", "cammode_shake_label_run"}));
    EXPECT_EQ(m_shakes.GetPreset(1).GetScale(), 2.0f);
    // west does.
    m_shakes.SetModeShake(dsSTRID("still"), dsSTRID(), m_library, none, 1.0f);
    EXPECT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_walk"});
    // After StopAll the same pair starts again.
    m_shakes.SetModeShake(dsSTRID("run"), dsSTRID("west"), m_library, none, 1.0f);
    // StopAll must also forget the current mode and preset. If it did not, the call below would
    // take the pair for one already started and nothing would shake.
    m_shakes.StopAll();
    EXPECT_EQ(m_shakes.GetPresetCount(), 0);
    m_shakes.SetModeShake(dsSTRID("run"), dsSTRID("west"), m_library, none, 1.0f);
    EXPECT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_run"});
}

TEST_F(CamShakeManager, AReloadFadesOutVanishedPresetsAndRebuildsTheOthersAtTheirTime)
{
    ASSERT_TRUE(Start("west"));
    ASSERT_TRUE(Start("turn"));
    // Brings the components to time 0.5, the time the rebuilt ones are checked against.
    Frame(0.5f);
    Reload(R"(shakes {
  west { components = [ { signal { amplitude = 0; offset = 1 } influence { trans = [0.01, 0, 0] } },
                        { signal { amplitude = 0; offset = 1 } influence { trans = [0, 0.01, 0] } } ] }
})");
    camSHAKE_TARGET target;
    target.camera = &m_camera;
    // A step of 0 lets the update notice the new library without moving time on, so the components
    // must be at exactly 0.5.
    m_shakes.Update(0.0f, target, m_library);
    ASSERT_EQ(m_shakes.GetPresetCount(), 1) << "turn vanished; released without a fade it finished";
    const camSHAKE_PRESET& west = m_shakes.GetPreset(0);
    EXPECT_FALSE(west.IsStopped());
    ASSERT_EQ(west.GetComponents().Count(), 2);
    for (const camSHAKE_COMPONENT& component : west.GetComponents())
        EXPECT_EQ(component.GetTime(), 0.5f);
    Frame();
    // The y part comes from the second component, which only the reloaded preset has; the old west
    // would give 0.04.
    EXPECT_NEAR(Position(m_shakes.GetCameraShake()).y, 0.01f, 1e-6f);
}

TEST_F(CamShakeManager, TheAimDeltaAddsToTheAimAngles)
{
    Reload(R"(shakes {
  kick { components = [ { signal { amplitude = 0; offset = 1 } influence { rec = [2, -3] } } ] }
})");
    ASSERT_TRUE(m_shakes.StartPreset(dsSTRID("kick"), m_library, camSHAKE_TIME_LIMITS(), dsSTRID(), 0.5f));
    // The target has neither camera nor owner; the aim must be worked out all the same.
    m_shakes.Update(0.1f, camSHAKE_TARGET(), m_library);
    m3dV2 angles = {10.0f, 20.0f};
    m_shakes.AddAimDelta(angles);
    // rec = [2, -3] is kept as (-2, 3) and halved by the scale to (-1, 1.5), so 10 becomes 9 and
    // 20 becomes 21.5.
    EXPECT_NEAR(angles.u, 9.0f, 1e-6f) << "the key's -a, times the scale";
    EXPECT_NEAR(angles.v, 21.5f, 1e-6f);
    m_shakes.Update(0.1f, camSHAKE_TARGET(), m_library);
    // The delta is the change since the last update and not the whole offset; otherwise a steady
    // component would push the aim further each frame.
    EXPECT_NEAR(m_shakes.GetAimDelta().u, 0.0f, 1e-6f) << "a steady aim moves it once";
    EXPECT_TRUE(m_shakes.GetCameraShake().IsIdentity()) << "no camera: the matrices keep their values";
}

TEST_F(CamShakeManager, TheDebugToggleStartsAndReleasesItsShake)
{
    m_shakes.ToggleDebugShake(dsSTRID("west"), m_library);
    ASSERT_EQ(m_shakes.GetPresetCount(), 1);
    EXPECT_EQ(m_shakes.GetPreset(0).GetLabel(), dsSTRID("dbgShakeTestLabel"));
    // The same call again finds the shake running and releases it instead of starting another.
    m_shakes.ToggleDebugShake(dsSTRID("west"), m_library);
    EXPECT_TRUE(m_shakes.GetPreset(0).IsStopped());
    // The released preset is still listed because no update has run since.
    EXPECT_EQ(m_shakes.GetPresetCount(), 1) << "nothing new";
}

}   // namespace
