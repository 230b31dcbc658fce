// The depth of field of the game cameras: presets by level set, the focus
// move, the dynamic near and far, the cinematic transitions and the
// scripted override.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/fx/cam_dof.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"

namespace {

// The set "harbour" has no "zoom", so a lookup there has to fall back to "default". "zoom" leaves
// out near and max_far, and its isDynamic lets the focus target be moved, which the "ingame"
// presets do not allow. The tests below rely on these numbers, for example on ingame's focus 5 and
// far 50.
constexpr const char* kDofPresets = "dofParams {\n"
                                    "  default {\n"
                                    "    ingame { near = 1\n focus = 5\n far = 50\n max_far = 60 }\n"
                                    "    zoom { far = 80\n focus = 20\n isDynamic = true }\n"
                                    "  }\n"
                                    "  harbour { ingame { near = 2\n focus = 9\n far = 90 } }\n"
                                    "}\n";

// The post-processing store and the object behind gsGetDof() are shared by the process, so both
// are reset before and after a test. gsGetDof() gets the address of m_presets and reads through
// it: a test that calls m_presets.Read again has the new presets in use without another
// SetPresets.
class CamDof : public testing::Test {
protected:
    void SetUp() override
    {
        gsrGetPostProc().Reset();
        gsGetDof().Reset();
        m_presets.Read(m_loader.ParseText(dsSTRING(kDofPresets), "x", "", "mem").GetSectionDef("dofParams"));
        gsGetDof().SetPresets(&m_presets);
    }
    // gtest calls TearDown before it destroys the fixture, so these resets run while m_presets
    // still exists.
    void TearDown() override
    {
        gsGetDof().Reset();
        gsrGetPostProc().Reset();
        gsClearCameras();
    }
    // Copies out the record held for the slot. If there is none, the test is marked failed but
    // goes on, and the caller compares against a default-built record.
    static gsrPP_DOF_PARAMS Sent(int32_t slot)
    {
        gsrPP_DOF_PARAMS sent;
        EXPECT_TRUE(gsrGetPostProc().GetRecord(slot, sent));
        return sent;
    }
    // True while a sent record waits for the store's own update. The tests here do not run that
    // update, so one that wants to see a new send resets the store first.
    static bool Pending(int32_t slot) { return gsrGetPostProc().GetFlags(PP_DOF, slot) & gsrPP_STATE_PENDING; }
    psLOADER m_loader;
    gsDOF_PRESETS m_presets;
};

TEST_F(CamDof, PresetsComeFromTheLevelsSetElseFromDefault)
{
    EXPECT_EQ(m_presets.SetCount(), 2);
    const gsDOF_SETTINGS& zoom = m_presets.Find("harbour", dsSTRID("zoom"));
    EXPECT_TRUE(zoom.flags & gsDOF_SETTINGS::FLAG_LOADED) << "found only in default";
    EXPECT_TRUE(zoom.flags & gsDOF_SETTINGS::FLAG_DYNAMIC);
    EXPECT_FLOAT_EQ(zoom.distNear, 0.0f) << "a missing key is 0, not the record's default";
    EXPECT_FLOAT_EQ(m_presets.Find("harbour", dsSTRID("ingame")).distFocus, 9.0f);
    EXPECT_FLOAT_EQ(m_presets.Find("elsewhere", dsSTRID("ingame")).distFocus, 5.0f);
    EXPECT_FALSE(m_presets.Find("harbour", dsSTRID("missing")).flags & gsDOF_SETTINGS::FLAG_LOADED);

    // Both states exist before the level starts, so OnLevelStarted has to put harbour's "ingame"
    // on the two of them: focus 9 and far 90 in place of the default set's 5 and 50.
    gsGetDof().RebuildDofStates(2);
    gsGetDof().OnLevelStarted("harbour");
    for (int32_t camera : {0, 1}) {
        EXPECT_FLOAT_EQ(gsGetDof().GetState(camera).target, 9.0f) << camera;
        EXPECT_FLOAT_EQ(gsGetDof().GetState(camera).distFar, 90.0f) << camera;
    }
    EXPECT_FLOAT_EQ(gsGetDof().GetSavedFar(), 90.0f);
    EXPECT_FLOAT_EQ(gsGetDof().GetCinDof().blendFactor, 0.8f);
    EXPECT_TRUE(gsGetDof().GetFlags() & gsDOF::FLAG_PRESET);

    // An unknown preset changes nothing.
    gsGetDof().SetDofPreset(dsSTRID("missing"), 0);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).target, 9.0f);
}

TEST_F(CamDof, DynamicNearAndFarFollowTheFocus)
{
    // Replaces the fixture's presets in place. The text keeps an "ingame" entry because a rebuilt
    // state starts on that preset before the loop selects another.
    m_presets.Read(m_loader
                       .ParseText(dsSTRING("dofParams { default {\n"
                                           "  ingame { far = 100 }\n"
                                           "  far30 { focus = 30\n far = 100\n max_far = 50\n isDynamic = true\n"
                                           "          isDynFar = true }\n"
                                           "  far20 { focus = 20\n far = 100\n max_far = 50\n isDynamic = true\n"
                                           "          isDynFar = true }\n"
                                           "  near8 { focus = 8\n far = 100\n isDynamic = true\n isDynNear = true }\n"
                                           "} }\n"),
                                  "x", "", "mem")
                       .GetSectionDef("dofParams"));
    struct CASE {
        const char* preset;
        float focus, distNear, distFar;
    };
    // The expected far is twice the focus, held to max_far: focus 30 gives 60, cut to 50, while
    // focus 20 gives 40. The expected near is half the focus, 8 giving 4, and far stays at 100
    // there because that preset has no isDynFar.
    for (const CASE& c :
         {CASE{"far30", 30.0f, 0.0f, 50.0f}, CASE{"far20", 20.0f, 0.0f, 40.0f}, CASE{"near8", 8.0f, 4.0f, 100.0f}}) {
        gsGetDof().RebuildDofStates(1);
        gsGetDof().SetDofPreset(dsSTRID(c.preset), 0);
        // 300 steps of 0.1 s let the moving distances settle, so the checks compare end values and
        // not a point on the way.
        for (int i = 0; i < 300; ++i)
            gsGetDof().UpdateDof(0.1f);
        const gsrPP_DOF_PARAMS sent = Sent(0);
        EXPECT_NEAR(sent.distFocus, c.focus, 0.001f) << c.preset;
        EXPECT_NEAR(sent.distNear, c.distNear, 0.001f) << c.preset;
        EXPECT_NEAR(sent.distFar, c.distFar, 0.001f) << c.preset;
    }
}

TEST_F(CamDof, TheFocusStartsGentlyAtTheDefaultSpeedAndNeverPassesTheTarget)
{
    // Drives a bare state without gsDOF, so the test itself sets the fields a move starts from:
    // the current focus, the previous one it left and the target.
    gsDOF_STATE state;
    state.distNear = 0.0f;
    state.distFar = 100.0f;
    state.distFocus = 0.0f;
    state.previous = 0.0f;
    state.target = 10.0f;
    // Speeds 0 and 0: the factor is 10, so the first 0.01 s moves 10 x 0.01 x 10.
    state.ApproachFocus(0.01f);
    EXPECT_NEAR(state.distFocus, 1.0f, 1e-5f);
    for (int i = 0; i < 100; ++i) {
        state.ApproachFocus(0.1f);
        ASSERT_LE(state.distFocus, 10.0f);
    }
    EXPECT_FLOAT_EQ(state.distFocus, 10.0f);
    // A target beyond far is limited to far.
    state.target = 500.0f;
    // A target written straight into the field does not restart the move, as SetDofFocusTarget
    // does. The start value and the timer are therefore set by hand before stepping on towards
    // 500, which ends at the far distance of 100.
    state.previous = state.distFocus;
    state.timer = 0.0f;
    for (int i = 0; i < 100; ++i)
        state.ApproachFocus(0.1f);
    EXPECT_FLOAT_EQ(state.distFocus, 100.0f);
}

TEST_F(CamDof, TheFocusTargetMovesOnlyOnADynamicStateAndBySteps)
{
    gsGetDof().RebuildDofStates(1);
    gsGetDof().SetDofFocusTarget(30.0f, 0);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).target, 5.0f) << "ingame is static";
    // "zoom" is dynamic and brings its own focus of 20, the value the first case below is measured
    // against.
    gsGetDof().SetDofPreset(dsSTRID("zoom"), 0);
    struct CASE {
        float distance, target;
        bool restarted;
    };
    // The cases build on each other, since the target left by one is the start of the next. From
    // 20, a request for 20.05 is too small a step and is ignored, while 20.5 is taken and restarts
    // the move.
    for (const CASE& c : {CASE{20.05f, 20.0f, false}, CASE{20.5f, 20.5f, true}, CASE{5.0f, 5.0f, true},
                          CASE{7.0f, 7.0f, true}, CASE{3.0f, 3.0f, true}}) {
        // Moves the timer off zero first. Otherwise a timer of 0 after the call would not tell a
        // restarted move from one left alone.
        gsGetDof().UpdateDof(0.25f);
        gsGetDof().SetDofFocusTarget(c.distance, 0);
        EXPECT_FLOAT_EQ(gsGetDof().GetState(0).target, c.target) << c.distance;
        EXPECT_EQ(gsGetDof().GetState(0).timer == 0.0f, c.restarted) << c.distance;
    }
    gsGetDof().SetDofFocusTarget(1.0f, 3);   // a camera outside the states
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).target, 3.0f);
}

TEST_F(CamDof, ACinematicTransitionRunsOnBothSlotsAndEndsOnItsValues)
{
    gsGetDof().RebuildDofStates(1);
    gsGetDof().StartCinDof(10.0f, 20.0f, 60.0f, 0.0f);
    EXPECT_FALSE(gsGetDof().GetCinDof().focusCurve) << "disabled: nothing starts";
    gsGetDof().EnableCinDof();
    gsGetDof().StartCinDof(10.0f, 20.0f, 60.0f, 0.0f);
    // This form of the call takes no focus range, so 1.5 is filled in for it. Its last argument, a
    // time of 0, puts the values in place without a transition.
    EXPECT_FLOAT_EQ(gsGetDof().GetCinDof().rangeFocus, 1.5f);
    EXPECT_FALSE(gsGetDof().GetFlags() & gsDOF::FLAG_PRESET);
    // Clears the flags raised so far, so that a pending record in either slot can come only from
    // the update below.
    gsrGetPostProc().Reset();
    gsGetDof().UpdateDof(0.03f);
    for (int32_t slot : {0, 1}) {
        ASSERT_TRUE(Pending(slot));
        const gsrPP_DOF_PARAMS sent = Sent(slot);
        EXPECT_FLOAT_EQ(sent.distNear, 10.0f) << slot;
        EXPECT_FLOAT_EQ(sent.distFocus, 20.0f) << slot;
        EXPECT_FLOAT_EQ(sent.distFar, 60.0f) << slot;
        EXPECT_FLOAT_EQ(sent.rangeFocus, 1.5f) << slot;
    }

    // Over a time: halfway there after half of it, from the last values.
    gsGetDof().StartCinDofRange(0.0f, 40.0f, 4.0f, 100.0f, 2.0f);
    gsGetDof().UpdateDof(1.0f);
    // The focus goes from 20 to 40 in 2 s, so after 1 s it stands at 30.
    EXPECT_NEAR(Sent(1).distFocus, 30.0f, 1e-4f);
    // Halfway from 1.5 to 2 is 1.75: the range ends at half of the 4 passed in.
    EXPECT_NEAR(Sent(1).rangeFocus, 1.75f, 1e-4f);

    // Radius and blend at once without a time, their curves dropped.
    gsGetDof().SetupCinDofParams(2.0f, 0.4f, 0.0f);
    EXPECT_FALSE(gsGetDof().GetCinDof().radiusCurve);
    gsGetDof().UpdateDof(0.1f);
    EXPECT_FLOAT_EQ(Sent(0).radius, 2.0f);
    EXPECT_FLOAT_EQ(Sent(0).blendFactor, 0.4f);

    // Without a camera nothing is followed.
    EXPECT_FALSE(gsGetDof().StartCinDofByObj("crate", -1.0f, 1.0f, 0.0f));

    gsGetDof().StopCinDof();
    EXPECT_FALSE(gsGetDof().GetFlags() & gsDOF::FLAG_CINEMATIC);
    EXPECT_FALSE(gsrGetPostProc().IsActive(PP_DOF, 0));
}

// A followed object sets the focus from camera 0 (at the origin) every
// frame, near and far at their offsets from it.
TEST_F(CamDof, TheFocusFollowsTheNamedObject)
{
    objSCENE scene;
    // The followed object is looked up by name in the scene set here, so this comes before
    // StartCinDofByObj.
    objSetScene(&scene);
    objINSTANCE* rock = scene.CreateInstance(nullptr, nullptr);
    rock->SetName("rock");
    m3dMATR place;
    place.SetTranslation(0.0f, 0.0f, 5.0f);
    rock->SetMatrix(place);
    gsAddCamera();
    gsGetDof().RebuildDofStates(1);
    gsGetDof().EnableCinDof();
    EXPECT_FALSE(gsGetDof().StartCinDofByObj("nothing", -1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(gsGetDof().GetCinDof().focusCurve);
    // The offsets -1 and 2 are added to the measured distance. With the rock at 8 that gives near
    // 7 and far 10.
    ASSERT_TRUE(gsGetDof().StartCinDofByObj("rock", -1.0f, 2.0f, 0.0f));
    gsGetDof().UpdateDof(0.1f);
    EXPECT_NEAR(Sent(0).distFocus, 5.0f, 1e-4f);
    // The object is moved without starting the transition again; the next update has to measure
    // the distance anew.
    place.SetTranslation(0.0f, 0.0f, 8.0f);
    rock->SetMatrix(place);
    gsGetDof().UpdateDof(0.1f);
    EXPECT_NEAR(Sent(1).distFocus, 8.0f, 1e-4f);
    EXPECT_NEAR(Sent(1).distNear, 7.0f, 1e-4f);
    EXPECT_NEAR(Sent(1).distFar, 10.0f, 1e-4f);
    gsGetDof().StopCinDof();
    // Clears the scene pointer while the local scene still exists.
    objSetScene(nullptr);
}

// An object with geometry is focused at the centre of its box, not at its
// pivot: a crate standing on the floor 4 ahead of the camera, its box
// 1 high and lifted 2.5 above the pivot, is focused 5 away.
TEST_F(CamDof, TheFocusSitsOnTheCentreOfTheFollowedObjectsBox)
{
    objSCENE scene;
    objSetScene(&scene);
    objTEMPLATE* tpl = scene.AllocTemplate();
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("crate_mesh");
    root->CreateGeometry();
    root->ResizePositions(2);
    // Two opposite corners are enough to span the box. Its centre is (0, 3, 0) from the pivot, so
    // with the crate at z = 4 the distance is the root of 9 + 16, which is 5. Focusing on the
    // pivot would give 4.
    root->SetVertex(0, {-0.5f, 2.5f, -0.5f});
    root->SetVertex(1, {0.5f, 3.5f, 0.5f});
    // Runs after the vertices are set, because the box is computed from them.
    root->ComputeLocalBox(nullptr);
    tpl->AdoptRoot(root);
    objINSTANCE* crate = scene.CreateInstance(tpl, nullptr);
    crate->SetName("crate");
    crate->SetPosition({0.0f, 0.0f, 4.0f});
    gsAddCamera();
    gsGetDof().RebuildDofStates(1);
    gsGetDof().EnableCinDof();
    ASSERT_TRUE(gsGetDof().StartCinDofByObj("crate", -1.0f, 1.0f, 0.0f));
    // The focus is already measured by the start call, before the first UpdateDof.
    EXPECT_NEAR(gsGetDof().GetCinDof().distFocus, 5.0f, 1e-4f);
    crate->SetPosition({0.0f, 0.0f, 12.0f});
    gsGetDof().UpdateDof(0.1f);
    EXPECT_NEAR(Sent(0).distFocus, std::sqrt(3.0f * 3.0f + 12.0f * 12.0f), 1e-3f) << "the box moves with it";
    EXPECT_NEAR(Sent(0).distFar, std::sqrt(3.0f * 3.0f + 12.0f * 12.0f) + 1.0f, 1e-3f);
    gsGetDof().StopCinDof();
    objSetScene(nullptr);
}

TEST_F(CamDof, ForceDisableStopsBothRegimesAndItsReleaseLetsThePresetsWin)
{
    gsGetDof().RebuildDofStates(2);
    gsGetDof().ForceDisableDof(true);
    EXPECT_EQ(gsGetDof().GetFlags() & (gsDOF::FLAG_CINEMATIC | gsDOF::FLAG_PRESET), 0u);
    for (int32_t slot : {0, 1})
        EXPECT_TRUE(gsrGetPostProc().GetFlags(PP_DOF, slot) & gsrPP_STATE_STOPPING) << slot;
    // Drops the stop flags checked above, so the next check sees nothing but what UpdateDof sends.
    gsrGetPostProc().Reset();
    gsGetDof().UpdateDof(0.1f);
    EXPECT_FALSE(Pending(0)) << "off: nothing is sent";

    gsGetDof().ForceDisableDof(false);
    EXPECT_EQ(gsGetDof().GetFlags() & (gsDOF::FLAG_CINEMATIC | gsDOF::FLAG_PRESET),
              gsDOF::FLAG_CINEMATIC | gsDOF::FLAG_PRESET);
    // Both regimes are now switched on, yet the record sent carries far 50 from the default
    // "ingame": the preset regime goes first.
    gsGetDof().EnableCinDof();
    gsGetDof().UpdateDof(0.1f);
    EXPECT_FLOAT_EQ(Sent(0).distFar, 50.0f) << "the preset regime is sent";
}

TEST_F(CamDof, AScriptedSetupIsRestoredByAPresetWithoutName)
{
    gsGetDof().RebuildDofStates(2);
    // Writes near, focus, far and blend to both cameras' states and also keeps them as an
    // override, which a later preset does not erase.
    gsGetDof().SetupDof(-100.0f, 6.0f, 30.0f, 0.7f);
    for (int32_t camera : {0, 1}) {
        const gsDOF_STATE& state = gsGetDof().GetState(camera);
        EXPECT_FLOAT_EQ(state.distNear, -100.0f);
        EXPECT_FLOAT_EQ(state.target, 6.0f);
        EXPECT_TRUE(state.flags & gsDOF_SETTINGS::FLAG_SCRIPTED);
        EXPECT_FLOAT_EQ(gsGetDof().GetOverride(camera).distFar, 30.0f);
    }
    gsGetDof().SetDofPreset(dsSTRID("zoom"), 1);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(1).distFar, 80.0f);
    // An empty name is not looked up as a preset; it brings back camera 1's override, far 30 in
    // place of zoom's 80.
    gsGetDof().SetDofPreset(dsSTRID(), 1);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(1).distFar, 30.0f);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(1).distNear, -100.0f);
    EXPECT_FALSE(gsGetDof().GetState(1).name.IsValid() && !gsGetDof().GetState(1).name.IsEmpty());

    gsGetDof().SetupDofRadius(3.0f);
    gsGetDof().SetupDofFocusRange(2.0f);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).radius, 3.0f);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).rangeFocus, 2.0f);
}

}   // namespace
