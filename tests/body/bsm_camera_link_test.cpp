// The body's answers to the player camera: the animation its first layer
// plays (presets, locator flags, "cam_cut" slots, "cam_blend"), the camera
// locator node posed and placed, the root motion as a velocity, and the
// camera controller's state answer read through the installed link.
#include "engine/body/bsm_camera_link.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_prop.h"
#include "engine/cover/ho_interaction.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/player/plr_cam_body.h"
#include "engine/player/plr_cam_state_info.h"
#include "engine/player/plr_camera_controller.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace bsm_camera_link_test {

constexpr float kTol = 1e-4f;

// A set that hosts the body's animation part and answers the templates the
// test gives.
class CAM_PROPS_SET final : public animPART_HOST_SET {
public:
    using animPART_HOST_SET::animPART_HOST_SET;
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        const auto found = props.find(key.index);
        return found == props.end() ? nullptr : &found->second;
    }
    animSEQ_PROPS& Template(const objBODY_KEY& key)
    {
        animSEQ_PROPS& record = props[key.index];
        record.registry = &animTPL_FLAGS::Get();
        return record;
    }
    std::map<int32_t, animSEQ_PROPS> props;
};

// A body owned by an actor, animating the skeleton ROOT - hips - CAMERA
// (rest offsets 0, 1 and 2 up the chain) with one main layer.
class BsmCameraLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        bfsmRegisterPartKinds();
        m_set = new CAM_PROPS_SET(m_skeleton.instance);
        anmAttachBodySet(m_skeleton.instance, m_set);
        const std::string text = "LayerList = [ { Name = base; Type = MainMultiStitch } ]";
        psPARSER parser;
        psSECTION file;
        parser.Parse(text.data(), text.data() + text.size(), file);
        animLAYER_DESC_LIST layers;
        layers.Push(animReadLayerDesc(file.GetArray("LayerList").GetSection(0)));
        m_set->InitFromLayers(layers);
        m_a = m_set->FindKeyByName("a");
        m_b = m_set->FindKeyByName("b");
        for (const objBODY_KEY& key : {m_a, m_b})
            m_set->GetRange(key)->duration = 1.0f;

        m_desc.parts.Set(dsSTRID("anim"), dsSTRID("main_anim"), dsSTRID("anim_simple"));
        m_body = std::make_unique<bfsmBODY>(m_desc, &m_owner);
        m_body->SetInstance(m_skeleton.instance);
        auto* part = dynamic_cast<bfsmANIM_SIMPLE*>(m_body->GetPart(bfsmPART_ANIM, 0));
        ASSERT_NE(part, nullptr);
        part->Attach(m_set);
    }
    void TearDown() override
    {
        m_body.reset();
        anmAttachBodySet(m_skeleton.instance, nullptr);
    }
    void Play(const objBODY_KEY& key, float dt)
    {
        m_set->Apply(animCMD_PLAY(0, key, animPLAYBACK_CYCLE, 0.0f));
        uint32_t out = 0;
        m_set->Update(dt, 1.0f, 0, out);
    }

    anim_test::SKELETON_FIXTURE m_skeleton{{{"ROOT", -1}, {"hips", 0}, {"CAMERA", 1}}};
    CAM_PROPS_SET* m_set = nullptr;
    propBODY_FSM_DESC m_desc;
    iaIACTOR m_owner;
    std::unique_ptr<bfsmBODY> m_body;
    objBODY_KEY m_a, m_b;
};

TEST_F(BsmCameraLink, TheAnimationCarriesItsTemplatePresetsCutSlotsAndTheBlendEvent)
{
    plrCAM_ANIMATION anim;
    EXPECT_FALSE(bsmCameraAnimation(*m_body, anim)) << "nothing plays";

    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    animSEQ_PROPS& props = m_set->Template(m_a);
    props.SetString(schema.cameraPreset, dsSTRID("X"));
    props.SetString(schema.shakePreset, dsSTRID("S"));
    props.SetBool(schema.useCameraLoc, true);
    // Frames 0-30 in 1 s: the tag "cam_cut" at frames 15 and 24, another between.
    m3dANIM_RANGE* range = m_set->GetRange(m_a);
    range->SetEvent(0, 15, "&cam_cut");
    range->SetEvent(1, 20, "step, &foot");
    range->SetEvent(2, 24, "sound, &cam_cut");
    Play(m_a, 0.25f);
    m_set->AddEvent(dsSTRID("cam_blend"));

    ASSERT_TRUE(bsmCameraAnimation(*m_body, anim));
    EXPECT_NE(anim.id, 0u);
    EXPECT_NEAR(anim.time, 0.25f, kTol);
    EXPECT_NEAR(anim.endTime, 1.0f, kTol);
    EXPECT_EQ(anim.cameraPreset, dsSTRID("X"));
    EXPECT_EQ(anim.shakePreset, dsSTRID("S"));
    EXPECT_TRUE(anim.useCameraLoc);
    EXPECT_FALSE(anim.locatorAsRoot);
    EXPECT_TRUE(anim.camBlendActive);
    ASSERT_EQ(anim.cutCount, 2);
    EXPECT_NEAR(anim.cutTimes[0], 0.5f, kTol);
    EXPECT_NEAR(anim.cutTimes[1], 0.8f, kTol);
    const uint32_t idOfA = anim.id;

    // Another animation without a template: another identity, no presets,
    // no flags; the new frame's events have no "cam_blend".
    Play(m_b, 0.1f);
    ASSERT_TRUE(bsmCameraAnimation(*m_body, anim));
    EXPECT_NE(anim.id, idOfA);
    EXPECT_FALSE(anim.cameraPreset.IsValid() && !anim.cameraPreset.IsEmpty());
    EXPECT_FALSE(anim.useCameraLoc);
    EXPECT_FALSE(anim.camBlendActive);
    EXPECT_EQ(anim.cutCount, 0);
    // The same animation again keeps its identity.
    Play(m_a, 0.1f);
    ASSERT_TRUE(bsmCameraAnimation(*m_body, anim));
    EXPECT_EQ(anim.id, idOfA);
}

TEST_F(BsmCameraLink, TheLocatorIsTheCameraNodeTimesTheScaledInstance)
{
    m3dMATR locator;
    EXPECT_FALSE(bsmCameraLocator(*m_body, 0.0f, locator)) << "nothing plays";
    Play(m_a, 0.0f);
    m3dMATR placed;
    placed.SetIdentity();
    placed.SetTranslation(5.0f, 0.0f, 2.0f);
    m_skeleton.instance->SetMatrix(placed);
    m_skeleton.instance->SetScale(2.0f, 2.0f, 2.0f, false);
    // Frame 0: no turn; the node sits 0 + 1 + 2 up the chain, scaled by 2.
    ASSERT_TRUE(bsmCameraLocator(*m_body, 0.0f, locator));
    EXPECT_NEAR(locator.m[3][0], 5.0f, kTol);
    EXPECT_NEAR(locator.m[3][1], 6.0f, kTol);
    EXPECT_NEAR(locator.m[3][2], 2.0f, kTol);
    // Later times pose the node elsewhere: each bone moves along x with the frame.
    ASSERT_TRUE(bsmCameraLocator(*m_body, 0.5f, locator));
    EXPECT_GT(locator.m[3][0], 5.0f + 1.0f);
}

TEST_F(BsmCameraLink, WithoutALocatorNodeThereIsNoLocator)
{
    anim_test::SKELETON_FIXTURE other({{"ROOT", -1}, {"hips", 0}});
    auto* set = new CAM_PROPS_SET(other.instance);
    anmAttachBodySet(other.instance, set);
    set->InitFromLayers({});
    bfsmBODY body(m_desc, nullptr);
    body.SetInstance(other.instance);
    dynamic_cast<bfsmANIM_SIMPLE*>(body.GetPart(bfsmPART_ANIM, 0))->Attach(set);
    set->Apply(animCMD_PLAY(0, set->FindKeyByName("a"), animPLAYBACK_CYCLE, 0.0f));
    uint32_t out = 0;
    set->Update(0.1f, 1.0f, 0, out);
    plrCAM_ANIMATION anim;
    EXPECT_TRUE(bsmCameraAnimation(body, anim));
    m3dMATR locator;
    EXPECT_FALSE(bsmCameraLocator(body, 0.1f, locator));
}

TEST_F(BsmCameraLink, TheRootVelocityIsTheAnimationsRootSpeedInTheWorld)
{
    EXPECT_EQ(bsmRootVelocity(*m_body).LengthSq(), 0.0f) << "nothing plays";
    // The clip's root moves 2 along x a frame: 60 a second.
    objTRACK& root = m_skeleton.tpl->anim->rootMotion;
    root.posSpline = m3dSplCreate(2, 2);
    const float k0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float k1[4] = {60.0f, 120.0f, 0.0f, 0.0f};
    root.posSpline->SetKeyRaw(0, k0);
    root.posSpline->SetKeyRaw(1, k1);
    root.flags = objTRACK_POS;
    m_set->GetRange(m_a)->flags |= m3dRANGE_ROOT_MOTION;
    Play(m_a, 0.0f);
    // The instance turned a quarter about its up axis: x becomes -z.
    m3dMATR turned;
    turned.SetIdentity();
    turned.m[0][0] = 0.0f;
    turned.m[0][2] = -1.0f;
    turned.m[2][0] = 1.0f;
    turned.m[2][2] = 0.0f;
    m_skeleton.instance->SetMatrix(turned);

    struct CASE {
        float rootScale;
        bool rootOff;
        float expectedZ;
    };
    for (const CASE& c : {CASE{1.0f, false, -60.0f}, CASE{0.5f, false, -30.0f}, CASE{1.0f, true, 0.0f}}) {
        m_body->state.move.rootScale = c.rootScale;
        m_body->state.move.motionFlags = c.rootOff ? uint8_t(bfsmMOVE_ROOT_OFF) : uint8_t(0);
        const m3dV velocity = bsmRootVelocity(*m_body);
        EXPECT_NEAR(velocity.x, 0.0f, 1e-3f) << c.rootScale << " " << c.rootOff;
        EXPECT_NEAR(velocity.z, c.expectedZ, 1e-3f) << c.rootScale << " " << c.rootOff;
    }
    m_body->state.move.motionFlags = 0;
    m_body->state.move.rootScale = 1.0f;

    // Through the link, by the owning actor; an actor without a body has none.
    bsmInstallCameraBodyLink();
    ASSERT_NE(plrGetCamBodyLink(), nullptr);
    EXPECT_NEAR(plrBodyRootVelocity(&m_owner).z, -60.0f, 1e-3f);
    iaIACTOR stranger;
    EXPECT_EQ(plrBodyRootVelocity(&stranger).LengthSq(), 0.0f);
    EXPECT_EQ(plrBodyRootVelocity(nullptr).LengthSq(), 0.0f);
    plrSetCamBodyLink(nullptr);
}

// The controller's state answer over the real body (no body set: the
// owner's, through the link).
TEST_F(BsmCameraLink, TheCameraControllerAnswersFromTheOwnersBody)
{
    bsmInstallCameraBodyLink();
    plrCTRL_CAMERA controller;
    controller.SetActor(&m_owner);
    wsCAM_STATE_INFO info;
    info.Reset();

    // Nothing plays: no preset, no locator, no blend.
    controller.AnswerStateInfo(info);
    EXPECT_FALSE(info.requestedMode.IsValid() && !info.requestedMode.IsEmpty());
    EXPECT_EQ(info.flags & (wsCAM_STATE_LOCATOR | wsCAM_STATE_INTEREST), 0);
    EXPECT_EQ(info.blendFactor, -1.0f);

    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    animSEQ_PROPS& props = m_set->Template(m_a);
    props.SetString(schema.cameraPreset, dsSTRID("X"));
    props.SetBool(schema.useCameraLoc, true);
    props.SetBool(schema.useCameraLocAsRoot, true);
    m_set->GetRange(m_a)->SetEvent(0, 15, "&cam_cut");   // 0.5 s
    // "cam_blend" raised at 0.25 of an animation that ends at 1.
    Play(m_a, 0.25f);
    m_set->AddEvent(dsSTRID("cam_blend"));
    controller.SetModeOverride(dsSTRID("Y"), false);
    controller.AnswerStateInfo(info);
    EXPECT_EQ(info.requestedMode, dsSTRID("X"));
    EXPECT_NE(info.flags & wsCAM_STATE_LOCATOR, 0);
    EXPECT_NE(info.flags & wsCAM_STATE_LOCATOR_ROOT, 0);
    EXPECT_NE(info.flags & wsCAM_STATE_CAM_BLEND, 0);
    EXPECT_NEAR(info.blendFactor, 0.0f, kTol);
    // The cut 0.25 ahead: the locator at the cut's pose, not at now's.
    m3dMATR atCut;
    ASSERT_TRUE(bsmCameraLocator(*m_body, 0.5f, atCut));
    EXPECT_NEAR(info.locatorTransform.m[3][0], atCut.m[3][0], kTol);
    EXPECT_NEAR(info.locatorTransform.m[3][1], atCut.m[3][1], kTol);

    // Later in the same animation, past the cut: the blend factor runs on.
    uint32_t out = 0;
    m_set->Update(0.375f, 1.0f, 0, out);
    controller.AnswerStateInfo(info);
    EXPECT_NEAR(info.blendFactor, 0.5f, 1e-3f);
    m3dMATR now;
    ASSERT_TRUE(bsmCameraLocator(*m_body, 0.625f, now));
    EXPECT_NEAR(info.locatorTransform.m[3][0], now.m[3][0], kTol);

    // The override forced wins over the preset.
    controller.SetModeOverride(dsSTRID("Y"), true);
    controller.AnswerStateInfo(info);
    EXPECT_EQ(info.requestedMode, dsSTRID("Y"));
    plrSetCamBodyLink(nullptr);
}

// An interaction with a frame of its own; valid or not as the test says.
class FRAMED_INTERACTION final : public hoINTERACTION {
public:
    bool IsValid() const override { return valid; }
    bool GetMatrix(m3dMATR& out) const override
    {
        if (!framed)
            return false;
        out = frame;
        return true;
    }
    bool valid = true;
    bool framed = true;
    m3dMATR frame;
};

// The interest is the frame of the interaction the body's mover holds,
// while it is valid and has one; the camera controller takes it as its
// interest transform.
TEST_F(BsmCameraLink, TheInterestIsTheHeldInteractionsFrame)
{
    auto held = std::make_shared<FRAMED_INTERACTION>();
    held->frame.SetRotationZDeg(90.0f);   // a wall: its up along -x
    held->frame.m[3][0] = 4.0f;
    held->frame.m[3][2] = -1.0f;
    m3dMATR kept;
    kept.SetIdentity();
    struct CASE {
        bool holds, valid, framed, answers;
    } const cases[] = {
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
        {true, true, true, true},
    };
    for (const CASE& c : cases) {
        held->valid = c.valid;
        held->framed = c.framed;
        m_body->GetMover().interaction = c.holds ? held : nullptr;
        m3dMATR out = kept;
        EXPECT_EQ(bsmCameraInterest(*m_body, out), c.answers) << c.holds << c.valid << c.framed;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.m[r][k], (c.answers ? held->frame : kept).m[r][k], kTol) << r << k;
    }

    bsmInstallCameraBodyLink();
    plrCTRL_CAMERA controller;
    controller.SetActor(&m_owner);
    wsCAM_STATE_INFO info;
    info.Reset();
    controller.AnswerStateInfo(info);
    EXPECT_NE(info.flags & wsCAM_STATE_INTEREST, 0);
    EXPECT_NEAR(info.interestTransform.m[1][0], held->frame.m[1][0], kTol);
    EXPECT_NEAR(info.interestTransform.m[3][0], 4.0f, kTol);
    m_body->GetMover().interaction = nullptr;
    controller.AnswerStateInfo(info);
    EXPECT_EQ(info.flags & wsCAM_STATE_INTEREST, 0) << "let go";
    plrSetCamBodyLink(nullptr);
}

}   // namespace bsm_camera_link_test
