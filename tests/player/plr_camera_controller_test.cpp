// The camera controller: its registration, its answer to the camera's state
// request over a fake body, and the camera direction it tells the user
// interface.
#include "engine/player/plr_camera_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dmg_type.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_cam_body.h"
#include "engine/player/plr_cam_state_info.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_actions.h"
#include "engine/player/plr_camera_operators.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/so_registration.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The shakes a camera runs that were not stopped (a stopped one fades out
// until the camera's next update finds it finished).
std::vector<const camSHAKE_PRESET*> Running(plrCAMERA_BASE& camera)
{
    // The pointers lead into the manager's own presets, so they hold only until its list changes;
    // tests call this again after each start or stop. The order is the manager's, with a later
    // shake behind an earlier one.
    std::vector<const camSHAKE_PRESET*> out;
    const camSHAKE_MANAGER& shakes = camera.GetShakeManager();
    for (int32_t i = 0; i < shakes.GetPresetCount(); ++i)
        if (!shakes.GetPreset(i).IsStopped())
            out.push_back(&shakes.GetPreset(i));
    return out;
}
int32_t RunningShakes(plrCAMERA_BASE& camera) { return int32_t(Running(camera).size()); }

// A body whose answers the test sets; it records the locator times asked.
class FAKE_BODY : public plrCAM_BODY {
public:
    bool GetWorldMatrix(m3dMATR& out) override
    {
        out = world;
        return true;
    }
    bool GetAnimation(plrCAM_ANIMATION& out) override
    {
        // The animation is copied out even when the answer is false, so the caller has to go by
        // the return value and not by the content.
        out = anim;
        return hasAnim;
    }
    bool GetLocator(float time, m3dMATR& out) override
    {
        locatorTimes.push_back(time);
        out.SetIdentity();
        // The time asked for is written into the x of the position, so a test can read from the
        // resulting matrix which moment of the animation was used.
        out.m[3][0] = time;
        return true;
    }
    bool GetInterest(m3dMATR& out, bool& turnedView) override
    {
        out = interest;
        turnedView = turned;
        return hasInterest;
    }
    bool GetJumpFrame(m3dV& position, m3dV& forward, m3dV& up) override
    {
        position = {1.0f, 2.0f, 3.0f};
        // Forward and up are given lengths 2 and 3 on purpose of the check that the controller
        // normalises them: unit vectors would pass either way.
        forward = {0.0f, 0.0f, 2.0f};
        up = {0.0f, 3.0f, 0.0f};
        return hasJump;
    }

    m3dMATR world;
    plrCAM_ANIMATION anim;
    bool hasAnim = false;
    m3dMATR interest;
    bool hasInterest = false;
    bool turned = false;
    bool hasJump = false;
    std::vector<float> locatorTimes;
};

struct DIRECTION_EVENT {
    float direction;
    int32_t playerId;
};
// The subscriber is a plain function, so the received events are kept at file level. SetUp clears
// them, and tests use the size as the number of sends so far.
std::vector<DIRECTION_EVENT> gDirections;

void OnDirection(const dsEVENT* event)
{
    const dsDATA* direction = event->FindParam(dsSTRID("direction"));
    const dsDATA* player = event->FindParam(dsSTRID("player_id"));
    // A missing parameter fails the test and leaves the function here, before the null pointer
    // would be read.
    ASSERT_NE(direction, nullptr);
    ASSERT_NE(player, nullptr);
    gDirections.push_back({direction->AsFloat(), player->AsInt()});
}

// Fixture with one render camera, a camera description and a fake body. Controller() joins them on
// a new entity; a test then changes the body, the flags or the view and either lets Update() run
// the whole frame or asks AnswerStateInfo() for the answer alone.
class PlrCameraController : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(
            dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("uiSetCameraDirection"), OnDirection, 0));
        gDirections.clear();
        gsClearCameras();
        // The first render camera. Tests turn it with Look(), and the controller reads its
        // direction from there.
        m_view = gsGetCamera(gsAddCamera());
        // Time stands still unless a test sets a frame length, so shakes and blends do not move on
        // between updates.
        gsFRAME_STATE::SetFrameTime(0.0f);
        m_desc = new plrCAMERA_DESC();
        // The field of view tells the modes apart: 60 means "default" and 40 means "close". Among
        // the shakes only b stops on its own, which the test of the animation's shakes depends on.
        m_desc->ReadParams(
            psLOADER::Get()
                ->ParseText(
                    dsSTRING("c {\n modes { default { fov { value = 60 } } close { fov { value = 40 } } }\n"
                             " shakes { a { isAutoStop = false; components = [ { signal { period = 0.1; chaos = 0.5 }\n"
                             " influence { trans = [0.01, 0.01, 0.01] } } ] }\n"
                             " b { isAutoStop = true; components = [ { } ] }\n"
                             " c { isAutoStop = false; components = [ { } ] } }\n}\n"),
                    "x", "", "mem")
                .GetSectionDef("c"),
            "test");
    }
    void TearDown() override
    {
        // The controllers are released while their entities, cameras and registered descriptions
        // still exist.
        m_controllers.clear();
        gsGetPlayerList().Clear();
        gsClearCameras();
        dsEVENT_MGR::Destroy();
        gsFRAME_STATE::SetFrameTime(0.0f);
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        osSetThreadIndex(-1);
    }

    // A started entity with a camera and an attached controller reading the
    // fake body.
    plrCTRL_CAMERA* Controller(const char* name = "player_1")
    {
        entENTITY* owner = StartEntity("entity", name);
        auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        EXPECT_NE(camera, nullptr);
        camera->SetDesc(m_desc.Get());
        owner->GetContainer()->AppendPlain(camera);
        camera->Attach(owner, propCREATE_CONTEXT());
        EXPECT_TRUE(camera->Init());
        camera->OnLevelStart();
        dsREF_PTR<ctrlBASE> base(ctrlCreateController("ctrl_plr_camera"));
        auto* controller = dynamic_cast<plrCTRL_CAMERA*>(base.Get());
        EXPECT_NE(controller, nullptr);
        // The actor and the body are set before Attach(), through which the controller finds the
        // camera of its actor.
        controller->SetActor(owner);
        controller->SetBody(&m_body);
        EXPECT_TRUE(controller->Attach(nullptr));
        EXPECT_EQ(controller->GetCamera(), camera);
        // The list keeps the controller alive behind the raw pointer returned. Several can exist
        // at once, one for each entity, all reading the same fake body.
        m_controllers.push_back(base);
        return controller;
    }
    static void SetFlag(plrCTRL_CAMERA* controller, const char* name, bool on)
    {
        const fsmNAME_ID flag(name);
        if (on)
            controller->GetContext().GetEffectiveFlags().Set(flag.GetIndex());
        else
            controller->GetContext().GetEffectiveFlags().Clear(flag.GetIndex());
    }
    // The render camera looks along yaw degrees about the world's up.
    static void Look(m3dCAMERA* view, float yaw)
    {
        const float r = yaw * 3.14159265358979f / 180.0f;
        const m3dV z = {std::sin(r), 0.0f, std::cos(r)};
        const m3dV y = {0.0f, 1.0f, 0.0f};
        // The side axis is up x forward, which keeps the frame orthonormal. Yaw 0 looks along +z
        // with the side on +x; yaw 90 looks along +x with the side on -z.
        view->SetAxes({0.0f, 0.0f, 0.0f}, y, m3dV::Cross(y, z), z);
    }

    // Controllers hold the address of this body, so it has to live as long as they do; as a member
    // of the fixture it does, since TearDown releases them first.
    FAKE_BODY m_body;
    m3dCAMERA* m_view = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_desc;
    std::vector<dsREF_PTR<ctrlBASE>> m_controllers;
};

TEST_F(PlrCameraController, TheClassDerivesFromThePlainControllerAndStartsAtTheDefaultMode)
{
    const BRAND_ENTRY* entry = ctrlGetControllerBrand()->FindDesc("ctrl_plr_camera");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "ctrl_plain");
    // The class mask must contain the parent's as well, so that a test for the plain controller
    // also accepts this one.
    EXPECT_TRUE(plrCTRL_CAMERA_DESC::s_classMask.Includes(ctrlGetPlainMask()));
    EXPECT_TRUE(plrRegisterCamera()) << "a second registration keeps the class";
    plrCTRL_CAMERA* controller = Controller();
    EXPECT_EQ(controller->GetCamera()->GetStateInfo().requestedMode, dsSTRID("default"));
    const auto* desc = dynamic_cast<const plrCTRL_CAMERA_DESC*>(controller->GetDesc());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->aimingTime, 0.5f);
    EXPECT_EQ(desc->aimingSpeed, 20.0f);

    // The user too close raises "hide_user" in the controller's flags.
    const fsmNAME_ID hideUser("hide_user");
    // The camera raises the flag and the controller carries it into its context on the next
    // update. It has to be carried both ways: without the second half the user would stay hidden
    // after the camera moved off.
    controller->GetCamera()->SetFlags(plrCAM_USER_CLOSE);
    controller->Update();
    EXPECT_TRUE(controller->GetContext().GetEffectiveFlags().Test(hideUser.GetIndex()));
    controller->GetCamera()->ClearFlags(plrCAM_USER_CLOSE);
    controller->Update();
    EXPECT_FALSE(controller->GetContext().GetEffectiveFlags().Test(hideUser.GetIndex()));

    // Detached, the camera asks nobody.
    plrCAMERA_BASE* camera = controller->GetCamera();
    controller->Detach();
    EXPECT_EQ(controller->GetCamera(), nullptr);
    // The body now asks for "close", but the detached controller no longer passes this on, so the
    // camera falls back to the default mode with its 60.
    m_body.hasAnim = true;
    m_body.anim.cameraPreset = dsSTRID("close");
    camera->SelectMode();
    EXPECT_EQ(camera->GetMode().fov.values[0], 60.0f) << "the default mode";
    // The actor and the body survive the detaching, so attaching again is enough for the same
    // request to reach the camera.
    EXPECT_TRUE(controller->Attach(nullptr));
    camera->SelectMode();
    EXPECT_EQ(camera->GetModeName(), dsSTRID("close"));
    EXPECT_EQ(camera->GetMode().fov.values[0], 40.0f);
}

TEST_F(PlrCameraController, TheRequestedModeIsTheAnimationsPresetOrTheOverride)
{
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    struct CASE {
        const char* preset;   // null: no animation
        const char* override;
        bool force;
        const char* requested;
        float fov;   // of the mode the selection applied
    };
    // An animation's preset wins unless the override is forced; an empty preset or no animation
    // lets the override through. The requested name is kept as it is even if no such mode exists,
    // and the camera then applies the default mode: "nowhere" stays in the request while the field
    // of view is 60.
    const CASE cases[] = {
        {"close", "default", false, "close", 40.0f},
        {"close", "default", true, "default", 60.0f},
        {"", "close", false, "close", 40.0f},
        {nullptr, "close", false, "close", 40.0f},
        {"", "", false, "", 60.0f},                 // no name: "default"
        {"nowhere", "", false, "nowhere", 60.0f},   // an unknown mode falls back
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        m_body.hasAnim = c.preset != nullptr;
        m_body.anim.cameraPreset = dsSTRID(c.preset ? c.preset : "");
        // The shake gets the same names as the mode, so one table checks that both follow the same
        // rule.
        m_body.anim.shakePreset = dsSTRID(c.preset ? c.preset : "");
        controller->SetModeOverride(dsSTRID(c.override), c.force);
        controller->SetShakeOverride(dsSTRID(c.override), c.force);
        // The update makes the camera ask for the state and select its mode, so the request and
        // the applied field of view can both be checked after it.
        controller->Update();
        EXPECT_EQ(camera->GetStateInfo().requestedMode, dsSTRID(c.requested));
        EXPECT_EQ(camera->GetStateInfo().animShake, dsSTRID(c.requested));
        EXPECT_EQ(camera->GetMode().fov.values[0], c.fov);
    }
}

// The owner's body answers through the installed link, asked by the
// controller's actor; without a link only the instance is seen.
class OWNER_LINK : public plrCAM_BODY_LINK {
public:
    bool GetAnimation(iaIACTOR* owner, plrCAM_ANIMATION& out) override
    {
        asked = owner;
        out = anim;
        return true;
    }
    bool GetLocator(iaIACTOR*, float time, m3dMATR& out) override
    {
        out.SetIdentity();
        // The time goes into y here, where the fake body uses x, so the matrix shows that the
        // answer came through the link.
        out.m[3][1] = time;
        return true;
    }
    bool GetInterest(iaIACTOR*, m3dMATR& out, bool& turned) override
    {
        out.SetIdentity();
        turned = false;
        return true;
    }
    bool GetRootVelocity(iaIACTOR*, m3dV&) override { return false; }
    plrCAM_ANIMATION anim;
    iaIACTOR* asked = nullptr;
};

TEST_F(PlrCameraController, WithoutABodySetTheOwnersBodyAnswersThroughTheLink)
{
    plrCTRL_CAMERA* controller = Controller();
    controller->SetBody(nullptr);
    wsCAM_STATE_INFO info;
    controller->AnswerStateInfo(info);
    // With neither a body nor a link there is no animation to ask, so the mode's name stays empty
    // and neither the interest nor the locator is reported.
    EXPECT_EQ(info.requestedMode, dsSTRID());
    EXPECT_EQ(info.flags & (wsCAM_STATE_INTEREST | wsCAM_STATE_LOCATOR), 0);

    OWNER_LINK link;
    link.anim.id = 7;
    link.anim.time = 1.5f;
    link.anim.endTime = 3.0f;
    link.anim.cameraPreset = dsSTRID("close");
    link.anim.useCameraLoc = true;
    plrSetCamBodyLink(&link);
    controller->AnswerStateInfo(info);
    // The link is a local object, so it is taken out again right after the one answer that needs
    // it.
    plrSetCamBodyLink(nullptr);
    EXPECT_EQ(link.asked, controller->GetActor());
    EXPECT_EQ(info.requestedMode, dsSTRID("close"));
    EXPECT_NE(info.flags & wsCAM_STATE_INTEREST, 0);
    EXPECT_NE(info.flags & wsCAM_STATE_LOCATOR, 0);
    EXPECT_EQ(info.locatorTransform.m[3][1], 1.5f);
}

TEST_F(PlrCameraController, TheStateFlagsFollowTheBodysInterestJumpAndLocator)
{
    plrCTRL_CAMERA* controller = Controller();
    wsCAM_STATE_INFO info;
    // All bits are set beforehand, so what is left after the answer shows exactly which bits the
    // controller keeps and which it works out anew.
    info.flags = 0xFF;
    m_body.world.SetIdentity();
    m_body.world.m[3][1] = 7.0f;

    // Nothing: only the kept bits stay; no blend factor.
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.flags, wsCAM_STATE_ANIM_BLEND | wsCAM_STATE_CAM_BLEND | 0x80);
    // -1 stands for "no blend", because 0 is a real factor: the value at the moment a blend
    // starts.
    EXPECT_EQ(info.blendFactor, -1.0f);
    EXPECT_EQ(info.bodyTransform.m[3][1], 7.0f);

    // An interest turned round: same place and up, forward and side negated.
    m_body.hasInterest = true;
    m_body.interest.SetIdentity();
    m_body.interest.m[3][0] = 5.0f;
    m_body.turned = true;
    info.flags = 0;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.flags, wsCAM_STATE_INTEREST);
    // Negating forward and side together is a half turn about the up axis, so the frame keeps its
    // handedness. From the identity the diagonal becomes -1, 1, -1, and the position at x = 5 is
    // untouched.
    EXPECT_EQ(info.interestTransform.m[0][0], -1.0f);
    EXPECT_EQ(info.interestTransform.m[1][1], 1.0f);
    EXPECT_EQ(info.interestTransform.m[2][2], -1.0f);
    EXPECT_EQ(info.interestTransform.m[3][0], 5.0f);

    // A zero-gravity jump: its frame (forward negated, both normalised).
    m_body.hasInterest = false;
    SetFlag(controller, "wln_jump", true);
    // The same info is used again with the interest bit still set from the last answer; the exact
    // comparison shows that the bit is dropped once the body has no interest.
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.flags, wsCAM_STATE_ZERO_G_JUMP);
    // The flag alone marks the jump. The interest bit comes on top only when the body can also
    // give the jump's frame.
    m_body.hasJump = true;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.flags, wsCAM_STATE_INTEREST | wsCAM_STATE_ZERO_G_JUMP);
    // The body's forward (0, 0, 2) becomes (0, 0, -1) and its up (0, 3, 0) becomes (0, 1, 0),
    // while the position is taken over as it is.
    EXPECT_NEAR(info.interestTransform.m[2][2], -1.0f, 1e-6f);
    EXPECT_NEAR(info.interestTransform.m[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(info.interestTransform.m[3][2], 3.0f);
    // The jump is over before the locator is tested, so its frame does not colour the answers that
    // follow.
    SetFlag(controller, "wln_jump", false);

    // The locator, as the animation's root or not.
    m_body.hasAnim = true;
    m_body.anim.useCameraLoc = true;
    m_body.anim.locatorAsRoot = true;
    m_body.anim.time = 1.0f;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.flags & (wsCAM_STATE_LOCATOR | wsCAM_STATE_LOCATOR_ROOT),
              wsCAM_STATE_LOCATOR | wsCAM_STATE_LOCATOR_ROOT);
    // The fake body writes the time asked for into x, so 1 means the locator was taken at the
    // animation's present time.
    EXPECT_EQ(info.locatorTransform.m[3][0], 1.0f);
    m_body.anim.locatorAsRoot = false;
    controller->AnswerStateInfo(info);
    // The root bit set by the previous answer has to disappear although the info is the same
    // object.
    EXPECT_EQ(info.flags & (wsCAM_STATE_LOCATOR | wsCAM_STATE_LOCATOR_ROOT), wsCAM_STATE_LOCATOR);
    m_body.anim.useCameraLoc = false;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.flags & wsCAM_STATE_LOCATOR, 0);
    EXPECT_EQ(info.blendFactor, -1.0f);
}

TEST_F(PlrCameraController, ACutAheadTakesTheLocatorAtTheCutAndABlendRunsToTheEnd)
{
    plrCTRL_CAMERA* controller = Controller();
    wsCAM_STATE_INFO info;
    m_body.hasAnim = true;
    m_body.anim.id = 11;
    m_body.anim.useCameraLoc = true;
    m_body.anim.endTime = 4.0f;
    m_body.anim.cutCount = 2;
    m_body.anim.cutTimes[0] = 0.2f;
    m_body.anim.cutTimes[1] = 2.0f;
    struct CASE {
        float time;
        float locatorAt;
    };
    // A cut shortly ahead pulls the locator to the cut: at 1.5 the cut at 2 is 0.5 away and is
    // used. At 0.9 it is 1.1 away, too far, so the present time stays. At 2.5 both cuts lie
    // behind, and at 0.1 the first cut at 0.2 applies.
    for (const CASE& c : {CASE{1.5f, 2.0f}, CASE{2.0f, 2.0f}, CASE{0.9f, 0.9f}, CASE{2.5f, 2.5f}, CASE{0.1f, 0.2f}}) {
        SCOPED_TRACE(c.time);
        // The record is emptied for each case, so the size of one also proves that an answer asks
        // for the locator a single time.
        m_body.locatorTimes.clear();
        m_body.anim.time = c.time;
        controller->AnswerStateInfo(info);
        ASSERT_EQ(m_body.locatorTimes.size(), 1u);
        EXPECT_EQ(m_body.locatorTimes[0], c.locatorAt);
    }

    // "cam_blend" at 2 of 4: the factor is 0.5 at 3, 1 at the end.
    EXPECT_EQ(info.flags & wsCAM_STATE_ANIM_BLEND, 0);
    m_body.anim.time = 2.0f;
    // The marker is seen at time 2 of an animation that ends at 4, so the factor is (time - 2) /
    // (4 - 2): 0 now and 0.5 at 3. At 5 it would be 1.5 and is held at 1.
    m_body.anim.camBlendActive = true;
    controller->AnswerStateInfo(info);
    EXPECT_TRUE(info.flags & wsCAM_STATE_CAM_BLEND);
    EXPECT_EQ(info.blendFactor, 0.0f);
    // The marker is active for one answer only. Its start and its animation are remembered in the
    // info, so the blend goes on only if the same info object is passed each time.
    m_body.anim.camBlendActive = false;
    m_body.anim.time = 3.0f;
    controller->AnswerStateInfo(info);
    EXPECT_NEAR(info.blendFactor, 0.5f, 1e-6f);
    EXPECT_TRUE(info.flags & wsCAM_STATE_ANIM_BLEND);
    m_body.anim.time = 5.0f;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.blendFactor, 1.0f);

    // Another animation: the marker stays, but does not apply.
    m_body.anim.id = 12;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.blendFactor, -1.0f);
    EXPECT_EQ(info.flags & wsCAM_STATE_ANIM_BLEND, 0);
    // The remembered animation is still 11. The factor is withheld because the id now playing
    // differs, not because the marker was erased.
    EXPECT_EQ(info.camBlendAnim, 11u);
}

TEST_F(PlrCameraController, TheDirectionIsSentOnAFlaggedScreenOnceItMovedAThousandthOfADegree)
{
    plrCTRL_CAMERA* controller = Controller();
    Look(m_view, 0.0f);
    controller->Update();
    EXPECT_TRUE(gDirections.empty()) << "no screen that shows it";

    SetFlag(controller, "scoped_zoom", true);
    controller->Update();
    ASSERT_EQ(gDirections.size(), 1u);
    // The absolute value is compared because the sign is not the point here: a view along +z
    // stands for a direction of 90 in size.
    EXPECT_NEAR(std::fabs(gDirections[0].direction), 90.0f, 1e-3f);
    EXPECT_EQ(gDirections[0].playerId, -1) << "no local player";
    controller->Update();
    EXPECT_EQ(gDirections.size(), 1u) << "a still view sends nothing more";

    // Turns below the step add up against the last sent value: 0.0006
    // degrees a frame is sent every second frame (an exact 0.0005 would
    // sit on the step within the float precision of the angle).
    float yaw = 0.0f;
    // Against the last sent value frame 1 is 0.0006 off and silent, frame 2 is 0.0012 off and
    // sent, and the count starts again from there. The totals are 1, 2, 2 and 3. Comparing with
    // the previous frame instead would let a slow turn go unsent for good.
    for (int frame = 1; frame <= 4; ++frame) {
        yaw += 0.0006f;
        Look(m_view, yaw);
        controller->Update();
        EXPECT_EQ(gDirections.size(), 1u + size_t(frame / 2)) << frame;
    }

    // Off the screens: nothing, and the last sent value stays.
    SetFlag(controller, "scoped_zoom", false);
    // The view turns by 30 degrees while no screen shows it. Had the last value followed silently,
    // the screen opened below would see no change and get no event.
    const float last = controller->GetLastDirection();
    Look(m_view, 30.0f);
    controller->Update();
    EXPECT_EQ(gDirections.size(), 3u);
    EXPECT_EQ(controller->GetLastDirection(), last);
    SetFlag(controller, "ally_bleeding", true);
    controller->Update();
    ASSERT_EQ(gDirections.size(), 4u);
    // The first update on the new screen sends at once, as the view is far from the last sent
    // value: 90 - 30 leaves 60. A different flag is used to show that more than one screen counts.
    EXPECT_NEAR(std::fabs(gDirections[3].direction), 60.0f, 1e-2f);

    // No render camera: nothing.
    gsClearCameras();
    Look(m_view = gsGetCamera(gsAddCamera()), 0.0f);
    gsClearCameras();
    controller->Update();
    EXPECT_EQ(gDirections.size(), 4u);
}

void ExpectNearAim(const m3dV& got, const m3dV& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// A weapon whose shooting state answers the target request with a point.
void AnswerAimTarget(void* point, void* data)
{
    // The first argument is the pointer given at the subscription, here the target point, and the
    // second is the request to be filled in. Their types must match what the subscriber and the
    // sender passed, as nothing checks the casts.
    static_cast<wpnTARGET_REQUEST*>(data)->hit.SetPoint(*static_cast<m3dV*>(point));
}

TEST_F(PlrCameraController, TheAimAssistedModeTakesTheWeaponsTargetPoint)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterListClasses());
    plrCTRL_CAMERA* controller = Controller();
    iaIACTOR* owner = controller->GetActor();
    dsREF_PTR<wpnLIST_DESC> listDesc(new wpnLIST_DESC());
    auto* list = new wpnLIST();
    list->SetDesc(listDesc.Get());
    owner->GetContainer()->AppendPlain(list);
    list->Attach(owner, propCREATE_CONTEXT());
    WPN_SLOT_DESC hand;
    hand.name = dsSTRID("right_hand");
    hand.isActive = true;
    // The slots are written into the description before the list is told to reset its own from it,
    // so that slot 0 exists when the weapon is put there.
    listDesc->GetParams().slots = {hand};
    list->ResetSlots();

    // No weapon: the point stays, valid for the frame.
    controller->RequestAimPoint();
    EXPECT_TRUE(controller->IsAimPointValid());
    ExpectNearAim(controller->GetAimPoint(), {0.0f, 0.0f, 0.0f});

    wpnWEAPON weapon;
    m3dV target = {1.0f, 2.0f, 30.0f};
    // The weapon keeps the address of the target, so the point has to live as long as the weapon
    // can be asked.
    weapon.Subscribe(wpnTargetRequestId(), &AnswerAimTarget, &target);
    list->SetSlotWeapon(0, &weapon);
    // Only while the flag is set does the frame ask; the mark lasts the frame.
    controller->Update();
    ExpectNearAim(controller->GetAimPoint(), {0.0f, 0.0f, 0.0f});
    SetFlag(controller, "set_aim_assisted_mode", true);
    controller->Update();
    ExpectNearAim(controller->GetAimPoint(), target);
    // The point itself remains readable after the update, but the mark that it is fresh is gone,
    // so users of the point outside the frame must look at the mark.
    EXPECT_FALSE(controller->IsAimPointValid());
    // The weapon is a local object while the list lives on with its owner until TearDown, so the
    // slot is emptied before the weapon goes out of scope.
    list->SetSlotWeapon(0, nullptr);
}

TEST_F(PlrCameraController, TheSecondLocalPlayerSendsItsOwnId)
{
    plrCTRL_CAMERA* first = Controller("player_1");
    plrCTRL_CAMERA* second = Controller("player_2");
    gsPLAYER_LIST& players = gsGetPlayerList();
    // The order of adding decides the ids: the first entity becomes player 0 and the second player
    // 1.
    players.AddEntity(first->GetActor(), sslOBJ_REF(), true);
    players.AddEntity(second->GetActor(), sslOBJ_REF(), true);
    // The second player's view is turned by 45 degrees and the first one's by none. The expected
    // 45 = 90 - 45 can then come only from the second camera; the first would give 90.
    Look(gsGetCamera(gsAddCamera()), 45.0f);
    Look(m_view, 0.0f);
    // The flag is set for the second controller alone, so updating both gives a single event.
    SetFlag(second, "objective_screen_active", true);
    first->Update();
    second->Update();
    ASSERT_EQ(gDirections.size(), 1u);
    EXPECT_EQ(gDirections[0].playerId, 1);
    EXPECT_NEAR(std::fabs(gDirections[0].direction), 45.0f, 1e-3f);
}

TEST_F(PlrCameraController, TheAnimationsShakeStartsOncePerNameAndTheLastStopsOnlyWhenItStopsOnItsOwn)
{
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    const camSHAKE_MANAGER& effects = camera->GetShakeManager();
    // The labels are read from the manager at each call and leave out stopped shakes, which may
    // still be in the list while they fade.
    const auto labels = [&] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < effects.GetPresetCount(); ++i)
            if (!effects.GetPreset(i).IsStopped())
                out.push_back(effects.GetPreset(i).GetLabel().GetStr());
        return out;
    };
    m_body.hasAnim = true;
    m_body.anim.shakePreset = dsSTRID("a");
    // The animation names the same shake on each frame. Without remembering the last name the
    // controller would start it three times over.
    for (int frame = 0; frame < 3; ++frame)
        controller->Update();
    EXPECT_EQ(labels(), std::vector<std::string>{"shake_by_anim_a"}) << "started once";

    // a does not stop on its own: it keeps running beside b.
    m_body.anim.shakePreset = dsSTRID("b");
    controller->Update();
    EXPECT_EQ(labels(), (std::vector<std::string>{"shake_by_anim_a", "shake_by_anim_b"}));
    // b does: it ends when c starts.
    m_body.anim.shakePreset = dsSTRID("c");
    controller->Update();
    EXPECT_EQ(labels(), (std::vector<std::string>{"shake_by_anim_a", "shake_by_anim_c"}));
    // An unknown preset starts nothing; no name either.
    m_body.anim.shakePreset = dsSTRID("unknown");
    controller->Update();
    m_body.anim.shakePreset = dsSTRID("");
    controller->Update();
    EXPECT_EQ(labels(), (std::vector<std::string>{"shake_by_anim_a", "shake_by_anim_c"}));
    // The remembered name follows the animation even when no shake starts. The empty name is kept
    // too, so that naming a shake again later counts as a change.
    EXPECT_EQ(camera->GetLastAnimationShake(), dsSTRID(""));
}

TEST_F(PlrCameraController, TheModesShakeRunsUnderItsModesLabelAndChangesWithTheMode)
{
    // The description is replaced before Controller() is called, because the camera takes it when
    // it is made.
    m_desc = new plrCAMERA_DESC();
    m_desc->ReadParams(
        psLOADER::Get()
            ->ParseText(
                dsSTRING("c {\n modes {\n default { shake { name = \"hum\" } }\n"
                         " close { shake { name = \"quake\"; scale = 2\n"
                         " time_limits { keepTime = 3 } } }\n"
                         " still { }\n }\n"
                         " shakes { hum { isAutoStop = true; time_limits { keepTime = 7 }; components = [ { } ] }\n"
                         " quake { isAutoStop = false; components = [ { } ] } }\n}\n"),
                "x", "", "mem")
            .GetSectionDef("c"),
        "test");
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    const camSHAKE_MANAGER& effects = camera->GetShakeManager();
    const auto labels = [&] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < effects.GetPresetCount(); ++i)
            if (!effects.GetPreset(i).IsStopped())
                out.push_back(effects.GetPreset(i).GetLabel().GetStr());
        return out;
    };
    // Forcing the override lets the test choose the mode by itself, whatever the animation asks
    // for.
    controller->SetModeOverride(dsSTRID("default"), true);
    for (int frame = 0; frame < 3; ++frame)
        controller->Update();
    ASSERT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_default"}) << "started once";
    // The default mode gives no limits of its own for "hum", so the 7 of the preset stays.
    EXPECT_EQ(Running(*camera)[0]->GetLimits().keepTime, 7.0f) << "the preset's own limits";

    // hum stops on its own: it ends when the mode changes; quake takes the
    // mode's limits and scale.
    controller->SetModeOverride(dsSTRID("close"), true);
    controller->Update();
    ASSERT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_close"});
    // The limit of 3 comes from the mode's "time_limits", as the preset for "quake" has none, and
    // the scale of 2 from the mode as well.
    EXPECT_EQ(Running(*camera)[0]->GetLimits().keepTime, 3.0f);
    EXPECT_EQ(Running(*camera)[0]->GetScale(), 2.0f);
    // quake does not: it keeps running into a mode without a shake.
    controller->SetModeOverride(dsSTRID("still"), true);
    controller->Update();
    // The label still names the mode that started the shake, not the present one.
    EXPECT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_close"});

    // Stopping everything forgets the mode's shake: it starts again.
    controller->SetModeOverride(dsSTRID("default"), true);
    controller->Update();
    // The mode does not change between the two updates, so the second one starts the shake only if
    // stopping everything also forgot that it had been started. "quake", still running from
    // before, ends here too.
    camera->GetShakeManager().StopAll();
    controller->Update();
    EXPECT_EQ(labels(), std::vector<std::string>{"cammode_shake_label_default"});
}

TEST_F(PlrCameraController, TheDamageShakeScalesWithTheAmountUpToTheTypesScale)
{
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    dmgTYPE type;
    type.shakeType = dsSTRID("a");
    type.shakeScale = 2.0f;
    struct CASE {
        float amount;
        float scale;
    };
    // The scale is the amount over 100, held between 0 and 1, times the type's 2: 50 gives 0.5 * 2
    // = 1, and 150 is held at 1 and gives 2. A negative amount and one that is not a number both
    // end at 0, so neither can turn the shake round or spread into the camera.
    for (const CASE& c : {CASE{50.0f, 1.0f}, CASE{150.0f, 2.0f}, CASE{-5.0f, 0.0f}, CASE{0.0f, 0.0f},
                          CASE{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        SCOPED_TRACE(c.amount);
        // The shakes of the case before are stopped first, as the count below expects just the new
        // one.
        camera->GetShakeManager().StopAll();
        // The start succeeds even when the scale comes out as 0: the shake is then in the list but
        // moves nothing.
        ASSERT_TRUE(camera->StartDamageShake(c.amount, &type));
        ASSERT_EQ(RunningShakes(*camera), 1);
        EXPECT_EQ(Running(*camera)[0]->GetLabel(), dsSTRID(""));
        EXPECT_FLOAT_EQ(Running(*camera)[0]->GetScale(), c.scale);
    }
    // No type, or a type whose shake is not in the table: nothing.
    camera->GetShakeManager().StopAll();
    EXPECT_FALSE(camera->StartDamageShake(50.0f, nullptr));
    type.shakeType = dsSTRID("nowhere");
    EXPECT_FALSE(camera->StartDamageShake(50.0f, &type));
    EXPECT_EQ(RunningShakes(*camera), 0);
}

TEST_F(PlrCameraController, APlayersUseProcessorRunsTheControllerOfItsUsableEveryFrame)
{
    ASSERT_TRUE(usableRegister());
    // The camera and its controller come from class text here, not from the fixture's
    // Controller(): the use processor finds the controller among those of the usable and runs it.
    Derive("walker", "entity",
           "properties {\n plr_camera {\n modes { default { shake { name = \"hum\" } } }\n"
           " shakes { hum { isAutoStop = true; components = [ { } ] } }\n }\n"
           " use_processor {\n isPlayer = true\n properties { usable { controllers {\n"
           "  camera { type = \"ctrl_plr_camera\" } } } }\n }\n}\n");
    entENTITY* walker = StartEntity("walker", "walker");
    ASSERT_NE(walker, nullptr);
    walker->LevelStart();
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(walker->GetContainer()));
    usePROCESSOR* processor = useFindProcessor(walker);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(processor, nullptr);
    // The camera holds the address of the processor's flags, not a copy, so a flag set there is
    // seen by the camera without being passed on.
    EXPECT_EQ(camera->GetControllerFlags(), &processor->GetContext().GetEffectiveFlags());
    for (int frame = 0; frame < 2; ++frame) {
        // PreUpdate() comes before Update() in each frame, as the processor expects. Two frames
        // are run so that a shake started again on the second would show up as a count of two.
        processor->PreUpdate();
        processor->Update();
    }
    // The controller ran the mode selection: the mode's shake runs once.
    ASSERT_EQ(RunningShakes(*camera), 1);
    EXPECT_EQ(Running(*camera)[0]->GetLabel(), dsSTRID("cammode_shake_label_default"));
}

std::string gResultMessage;
// The hook is a plain function, so the last message is kept at file level; each failed parse
// overwrites it.
void KeepMessage(int, const char* message) { gResultMessage = message; }

TEST_F(PlrCameraController, TheShakeActionsCompileTheirArgumentsAndShakeALocalPlayersCamera)
{
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    iaIACTOR* player = controller->GetActor();
    smlREGISTRY& registry = smlGetRegistry();
    smlACTION* shake = registry.GetAction(registry.FindAction(dsSTRID("ShakeCamera")));
    smlACTION* stop = registry.GetAction(registry.FindAction(dsSTRID("StopShakeCamera")));
    ASSERT_NE(shake, nullptr);
    ASSERT_NE(stop, nullptr);
    // The hook is global. The former one is kept and put back after the syntax checks, so later
    // messages do not end up here.
    const sslRESULT_MESSAGE_HOOK previous = sslSetResultMessageHook(&KeepMessage);
    const auto compile = [](smlACTION* action, std::vector<const char*> texts, dsVECTOR<int32_t>& code) {
        dsVECTOR<dsSTRING> args;
        for (const char* t : texts)
            args.Push(dsSTRING(t));
        // The code is emptied before parsing, since the same vector serves one action after
        // another and the runs below use all that is in it.
        code.Clear();
        sslRESULT result;
        action->Parse(result, nullptr, args, code);
        return result.code;
    };
    dsVECTOR<int32_t> code;
    gResultMessage.clear();
    // Four arguments are too many and none is too few; the cases further down pass with one and
    // with three.
    EXPECT_EQ(compile(shake, {"a", "l", "1", "x"}, code), sslST_SYNTAX);
    EXPECT_EQ(gResultMessage, "Wrong parameters count for action ShakeCamera");
    EXPECT_EQ(compile(shake, {}, code), sslST_SYNTAX);
    EXPECT_EQ(compile(stop, {"a", "b"}, code), sslST_SYNTAX);
    EXPECT_EQ(gResultMessage, "Wrong parameters count for action StopShakeCamera");
    sslSetResultMessageHook(previous);

    // Not a local player: no camera, nothing.
    EXPECT_EQ(compile(shake, {"a"}, code), sslST_OK);
    // The code is compiled once and run both before and after the player is listed. The camera is
    // looked up when the action runs, so the same code does nothing now and shakes the camera
    // later.
    shake->Run(player, code.Count(), code.Data());
    EXPECT_EQ(RunningShakes(*camera), 0);
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    EXPECT_EQ(plrFindActionCamera(player), camera);

    // One argument: label "" and scale 1; three: the label and the scale.
    shake->Run(player, code.Count(), code.Data());
    ASSERT_EQ(RunningShakes(*camera), 1);
    EXPECT_EQ(Running(*camera)[0]->GetLabel(), dsSTRID(""));
    EXPECT_EQ(Running(*camera)[0]->GetScale(), 1.0f);
    EXPECT_EQ(compile(shake, {"c", "hit", "2.5"}, code), sslST_OK);
    shake->Run(player, code.Count(), code.Data());
    ASSERT_EQ(RunningShakes(*camera), 2);
    EXPECT_EQ(Running(*camera)[1]->GetLabel(), dsSTRID("hit"));
    EXPECT_EQ(Running(*camera)[1]->GetScale(), 2.5f);
    EXPECT_EQ(compile(shake, {"unknown"}, code), sslST_OK);
    // An unknown preset gets through the parser and is noticed only when the action runs, where it
    // is quietly ignored.
    shake->Run(player, code.Count(), code.Data());
    EXPECT_EQ(RunningShakes(*camera), 2) << "no such preset";

    // Stop by label, then by preset name.
    EXPECT_EQ(compile(stop, {"hit"}, code), sslST_OK);
    stop->Run(player, code.Count(), code.Data());
    ASSERT_EQ(RunningShakes(*camera), 1);
    EXPECT_EQ(compile(stop, {"a"}, code), sslST_OK);
    // The shake of preset a was started with an empty label, so "a" can match only by the preset's
    // name. The stop above matched "hit" by its label, although that preset is called c.
    stop->Run(player, code.Count(), code.Data());
    EXPECT_EQ(RunningShakes(*camera), 0);

    // An actor that is no player reaches the camera of its weapon's holder.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterWeapon());
    entENTITY* gun = StartEntity("entity", "gun");
    // Three steps lead to the camera: the gun first has no weapon property, then a weapon without
    // a holder, both giving null, and then a holder who is a local player.
    EXPECT_EQ(plrFindActionCamera(gun), nullptr);
    auto* weapon = new wpnWEAPON();
    dsREF_PTR<wpnWEAPON_DESC> weaponDesc(new wpnWEAPON_DESC());
    weapon->SetDesc(weaponDesc.Get());
    gun->GetContainer()->AppendPlain(weapon);
    EXPECT_EQ(plrFindActionCamera(gun), nullptr) << "held by nobody";
    weapon->SetHolder(player);
    EXPECT_EQ(compile(shake, {"a"}, code), sslST_OK);
    shake->Run(gun, code.Count(), code.Data());
    EXPECT_EQ(RunningShakes(*camera), 1);

    // A second registration is refused and keeps the first handlers.
    EXPECT_FALSE(plrRegisterCameraActions());
    // The registry must still give back the same action object, as code holding a pointer to it
    // would otherwise work with a replaced handler.
    EXPECT_EQ(registry.GetAction(registry.FindAction(dsSTRID("ShakeCamera"))), shake);
}

// The operations, run in the camera controller's context with the user.
TEST_F(PlrCameraController, TheOperationsSetTheOverridesTheModeThePitchReturnAndHideTheUserByLayers)
{
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    auto* user = static_cast<entENTITY*>(controller->GetActor());
    ctrlCONTEXT& context = controller->GetContext();
    // Compiles one operation from text and runs it in the controller's context. The result is
    // false both when nothing was created and when the operation refuses; the null check is needed
    // because a failed EXPECT does not leave the lambda.
    const auto run = [&](const char* text) {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        dsREF_PTR<ctrlDESC> op = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        EXPECT_NE(op.Get(), nullptr) << text;
        return op.Get() && op->Execute(context);
    };
    for (const char* name :
         {"cam_mode_set", "cam_shake_set", "ext_cam_mode", "set_cam_sensitivity", "hide_user", "cam_reset_angle_x"})
        EXPECT_NE(ctrlGetTriggerBrand()->FindDesc(name), nullptr) << name;

    // The overrides reach the state answer; an animation preset wins
    // unless the override is forced.
    m_body.hasAnim = true;
    m_body.anim.cameraPreset = dsSTRID("default");
    // This override is not forced, so the animation's "default" is still the mode requested; the
    // same name succeeds further down once "overrideAnim" is set.
    EXPECT_TRUE(run("cam_mode_set { name = \"close\" }\n"));
    EXPECT_TRUE(run("cam_shake_set { name = \"quake\"; overrideAnim = true }\n"));
    wsCAM_STATE_INFO info;
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.requestedMode, dsSTRID("default"));
    EXPECT_EQ(info.animShake, dsSTRID("quake"));
    EXPECT_TRUE(run("cam_mode_set { name = \"close\"; overrideAnim = true }\n"));
    controller->AnswerStateInfo(info);
    EXPECT_EQ(info.requestedMode, dsSTRID("close"));

    EXPECT_TRUE(run("ext_cam_mode { name = \"close\" }\n"));
    EXPECT_EQ(camera->GetExternalMode(), dsSTRID("close"));
    EXPECT_TRUE(run("cam_reset_angle_x {}\n"));
    EXPECT_TRUE(camera->GetFlags() & plrCAM_PITCH_RETURN);
    EXPECT_FALSE(run("set_cam_sensitivity { sensitivity = 0.5 }\n")) << "no player input";

    // Two layers hide the user; it shows only when both are cleared.
    const auto hidden = [&] { return (user->GetInstance()->GetFlags() & 0x80u) != 0; };
    EXPECT_FALSE(run("hide_user { layer = 1; isHide = true }\n")) << "no user yet";
    EXPECT_FALSE(hidden());
    // The operation takes the user from this key of the context. Before it is set, the call above
    // is refused and the instance stays visible.
    context.SetValue(gCtrlKeyEntUser, user);
    EXPECT_TRUE(run("hide_user { layer = 1; isHide = true }\n"));
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(run("hide_user { layer = 2; isHide = true }\n"));
    // "isHide" is left out and counts as false, so this clears layer 1. Layer 2 still holds, and
    // the user stays hidden until that one is cleared too.
    EXPECT_TRUE(run("hide_user { layer = 1 }\n"));
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(run("hide_user { layer = 2 }\n"));
    EXPECT_FALSE(hidden());

    // Without the camera controller or a camera: nothing, false.
    controller->Detach();
    ctrlCONTEXT bare;
    EXPECT_EQ(plrContextCamera(bare), nullptr);
    const psSECTION root =
        psLOADER::Get()->ParseText(dsSTRING("cam_mode_set {}\ncam_reset_angle_x {}\n"), "root", "", "test.ps");
    for (int i = 0; i < 2; ++i) {
        psSECTION section;
        ASSERT_TRUE(psDataToSection(root.GetValueAt(i), section));
        dsREF_PTR<ctrlDESC> op = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        ASSERT_NE(op.Get(), nullptr);
        // Both operations need a camera from the context. An empty one has none, so they report
        // false and touch nothing.
        EXPECT_FALSE(op->Execute(bare));
    }
}

TEST_F(PlrCameraController, AScriptShakesTheCameraAndPutsItOnATrackThatTheViewFollows)
{
    plrCTRL_CAMERA* controller = Controller();
    plrCAMERA_BASE* camera = controller->GetCamera();
    entENTITY* owner = dynamic_cast<entENTITY*>(controller->GetActor());
    objINSTANCE* track = NewInstance("trk_pos");
    track->SetPosition({4.0f, 2.0f, 0.0f});
    NewInstance("trk_look")->SetPosition({4.0f, 2.0f, 10.0f});
    // The camera's script class with its two native lists, and a script
    // object over the owner's properties.
    const sslCLASS_REF cls = sslGetSystem()->CreateClass(sslCLASS_REF());
    ASSERT_EQ(m_desc->RegisterNatives(cls), 1);
    // The script object is created over the owner's properties, which is how the calls below reach
    // the camera that belongs to them.
    const sslOBJ_REF script = sslGetSystem()->CreateObject(cls, "player_script", owner->GetContainer());
    ASSERT_FALSE(script.IsNull());
    dsDATA shake[1] = {dsDATA::FromString(dsSTRING("a"))};
    dsDATA tracks[2] = {dsDATA::FromString(dsSTRING("trk_pos")), dsDATA::FromString(dsSTRING("trk_look"))};
    dsDATA result;
    script.CallFuncByName(dsSTRID("StartShakeCamera"), shake, 1, &result);
    script.CallFuncByName(dsSTRID("StartCamera"), tracks, 2, &result);

    gsFRAME_STATE::SetFrameTime(0.1f);
    // The position track moves from frame to frame while the look track stays at x = 4, so the
    // view has to shift and turn at the same time.
    for (float x : {4.0f, 5.0f, 6.0f}) {
        SCOPED_TRACE(x);
        track->SetPosition({x, 2.0f, 0.0f});
        // The controller runs before the camera's own two steps, so the camera updates with the
        // state of the present frame.
        controller->Update();
        camera->PreUpdate();
        camera->Update();
        m3dV position;
        m3dV forward;
        m_view->GetAxes(&position, nullptr, nullptr, &forward);
        EXPECT_NEAR(position.x, x, 0.05f) << "the shake moves the view a little";
        EXPECT_NEAR(position.y, 2.0f, 0.05f);
        // Toward the look track.
        const float length = std::sqrt((4.0f - x) * (4.0f - x) + 100.0f);
        EXPECT_NEAR(forward.x, (4.0f - x) / length, 1e-3f);
        EXPECT_NEAR(forward.z, 10.0f / length, 1e-3f);
    }
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_TRACK);
    ASSERT_EQ(RunningShakes(*camera), 1);
    EXPECT_EQ(Running(*camera)[0]->GetName(), dsSTRID("a"));
}

// Headless, as in the game: a second entity's compiled script shakes the
// camera of a player whose use processor runs the camera controller, and
// puts the camera on a track; each frame the processor runs the controller
// and the camera follows the track.
TEST_F(PlrCameraController, AnotherEntitysScriptShakesAPlayersCameraAndPutsItOnATrack)
{
    ASSERT_TRUE(usableRegister());
    Derive("walker", "entity",
           "properties {\n plr_camera {\n shakes { a { isAutoStop = false; components = [ { } ] } }\n }\n"
           " use_processor {\n isPlayer = true\n properties { usable { controllers {\n"
           "  camera { type = \"ctrl_plr_camera\" } } } }\n }\n}\n");
    entENTITY* walker = StartEntity("walker", "walker");
    ASSERT_NE(walker, nullptr);
    walker->LevelStart();
    entENTITY* director = StartEntity("entity", "director");
    ASSERT_NE(director, nullptr);
    // The script below is called on this object, so the director must have one; it needs no camera
    // of its own.
    ASSERT_FALSE(director->GetSslObj().IsNull());
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(walker->GetContainer()));
    usePROCESSOR* processor = useFindProcessor(walker);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(processor, nullptr);
    objINSTANCE* track = NewInstance("trk_pos");
    track->SetPosition({4.0f, 2.0f, 0.0f});
    NewInstance("trk_look")->SetPosition({4.0f, 2.0f, 10.0f});

    sslSTANDALONE_FUNC code;
    // The script names the player as "$walker", so the entity must already have been started under
    // that name when the code runs.
    ASSERT_EQ(sslGetSystem()
                  ->CompileFunction("$walker.StartShakeCamera(\"a\")\n$walker.StartCamera(\"trk_pos\", \"trk_look\")\n",
                                    code, "test")
                  .code,
              0);
    director->GetSslObj().CallStandalone(code);

    gsFRAME_STATE::SetFrameTime(0.1f);
    for (float x : {4.0f, 5.0f}) {
        SCOPED_TRACE(x);
        track->SetPosition({x, 2.0f, 0.0f});
        processor->PreUpdate();
        // The processor stands in for the direct controller update: it runs the controller listed
        // under the usable before the camera takes its steps.
        processor->Update();
        camera->PreUpdate();
        camera->Update();
        m3dV position;
        m3dV forward;
        m_view->GetAxes(&position, nullptr, nullptr, &forward);
        EXPECT_NEAR(position.x, x, 0.05f);
        EXPECT_NEAR(position.y, 2.0f, 0.05f);
        const float length = std::sqrt((4.0f - x) * (4.0f - x) + 100.0f);
        EXPECT_NEAR(forward.z, 10.0f / length, 1e-3f);
    }
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_TRACK);
    ASSERT_EQ(RunningShakes(*camera), 1);
    EXPECT_EQ(Running(*camera)[0]->GetName(), dsSTRID("a"));
}

TEST_F(PlrCameraController, TheWorldTurnsToAnObjectOnlyInZeroGravity)
{
    ASSERT_TRUE(usableRegister());
    Derive("walker", "entity",
           "properties {\n plr_camera { }\n"
           " use_processor {\n isPlayer = true\n properties { usable { controllers {\n"
           "  camera { type = \"ctrl_plr_camera\" } } } }\n }\n}\n");
    entENTITY* walker = StartEntity("walker", "walker");
    ASSERT_NE(walker, nullptr);
    walker->LevelStart();
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(walker->GetContainer()));
    usePROCESSOR* processor = useFindProcessor(walker);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(processor, nullptr);
    m3dQUAT tilt;
    // A quarter turn about x lays the up axis along z, so a camera that took over the object's up
    // can be told from one that kept the world's.
    tilt.SetRotationXDeg(90.0f);
    m3dMATR matrix;
    tilt.ToMatrix(matrix);
    NewInstance("wall")->SetMatrix(matrix);

    EXPECT_FALSE(camera->SetWorldByObj("wall", 2.0f)) << "on foot";
    // The refused call must leave the timer alone as well, or aim assistance would be held back
    // although nothing had turned.
    EXPECT_EQ(camera->GetAimPauseTimer(), 0.0f);
    const fsmNAME_ID zeroGravity("wln");
    // The flag is set in the processor's context, where the camera reads it through the address it
    // was given.
    processor->GetContext().GetEffectiveFlags().Set(zeroGravity.GetIndex());
    EXPECT_TRUE(camera->SetWorldByObj("wall", 2.0f));
    // The pause is 3 although 2 was passed, so it does not simply repeat the second argument.
    EXPECT_EQ(camera->GetAimPauseTimer(), 3.0f);
    m3dV up = camera->GetTargetUp();
    EXPECT_NEAR(std::fabs(up.z), 1.0f, 1e-4f);
    processor->GetContext().GetEffectiveFlags().Clear(zeroGravity.GetIndex());
}

}   // namespace
