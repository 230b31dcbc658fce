// Value controllers on a small model: a body root with a wheel, a steering
// node and an arm with its wheel centre, moved by the root's placement.
#include "engine/world/ws_value_ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/appstate/lvl_timer.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

constexpr float kPi = 3.1415927f;

class WsValueCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_body = m3dOBJECT::Create();
        m_body->SetName("body");
        for (const char* name : {"wheel_fl", "steer", "arm"})
            Child(m_body, name);
        m3dOBJECT* centre = Child(m3dOBJECT::FindByName(m_body, "arm"), "arm_wheel");
        centre->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, -1.0f);
        MoveTo(0.0f, 0.0f, 0.0f);
    }
    void TearDown() override { m3dOBJECT::DeleteTree(m_body); }

    static m3dOBJECT* Child(m3dOBJECT* parent, const char* name)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        parent->AddChild(node);
        return node;
    }
    // Places the body and brings every world matrix up to date.
    void MoveTo(float x, float y, float z)
    {
        m_body->AllocLocalMatrix().SetTranslation(x, y, z);
        m_body->UpdateSubtree();
    }
    // A bound controller of the record's kind.
    std::unique_ptr<wsVALUE_CTRL> Bound(const wsVALUE_CTRL_PARAMS& params)
    {
        std::unique_ptr<wsVALUE_CTRL> ctrl = wsCreateValueCtrl(params.ctrlType);
        EXPECT_TRUE(ctrl->Bind(&params, m_body));
        return ctrl;
    }
    static wsVALUE_CTRL_PARAMS Wheel(int wrapType, float radius)
    {
        wsVALUE_CTRL_PARAMS params;
        params.ctrlObjName = "wheel_fl";
        params.ctrlType = "ROTATION";
        params.transType = wsTRANS_ROT_X;
        params.wrapType = wrapType;
        params.valueEnd = 360.0f;
        params.radius = radius;
        return params;
    }
    static wsVALUE_CTRL_PARAMS Steering(float range)
    {
        wsVALUE_CTRL_PARAMS params;
        params.ctrlObjName = "steer";
        params.refObjName = "body";
        params.ctrlType = "DIRECTION";
        params.transType = wsTRANS_ROT_Y;
        params.valueStart = -range / 2.0f;
        params.valueEnd = range / 2.0f;
        params.refAxis = m3dV{0.0f, 0.0f, 1.0f};
        return params;
    }

    m3dOBJECT* m_body = nullptr;
};

// Rolling along the roll direction (probe (0, -1, 0) x the wheel's x axis:
// +z) turns a wheel of radius 0.5 by 360 degrees per 3.1415927; backwards
// turns it back; with CYCLE the value stays in [0, 360).
TEST_F(WsValueCtrl, RotationTurnsOneRangePerCircumference)
{
    struct CASE {
        int wrapType;
        float rolled;
        float expected;
    };
    const CASE cases[] = {
        {wsWRAP_NONE, kPi, 360.0f},         {wsWRAP_NONE, kPi / 4.0f, 90.0f},    {wsWRAP_NONE, -kPi / 4.0f, -90.0f},
        {wsWRAP_CYCLE, kPi * 1.25f, 90.0f}, {wsWRAP_CYCLE, -kPi / 4.0f, 270.0f}, {wsWRAP_CLAMP, kPi * 1.25f, 360.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrapType << " rolled " << c.rolled);
        MoveTo(0.0f, 0.0f, 0.0f);
        const wsVALUE_CTRL_PARAMS params = Wheel(c.wrapType, 0.5f);
        std::unique_ptr<wsVALUE_CTRL> wheel = Bound(params);
        for (int step = 1; step <= 10; ++step) {
            MoveTo(0.0f, 0.0f, c.rolled * float(step) / 10.0f);
            wheel->Tick(0.1f);
            if (c.wrapType == wsWRAP_CYCLE) {
                EXPECT_GE(wheel->GetValue(), 0.0f);
                EXPECT_LT(wheel->GetValue(), 360.0f);
            }
        }
        EXPECT_NEAR(wheel->GetValue(), c.expected, 1e-2f);
    }
}

// Moving across the roll direction, or a wheel of radius 0, turns nothing.
TEST_F(WsValueCtrl, RotationKeepsItsValueWithoutARoll)
{
    const wsVALUE_CTRL_PARAMS wheelParams = Wheel(wsWRAP_NONE, 0.5f);
    const wsVALUE_CTRL_PARAMS flatParams = Wheel(wsWRAP_NONE, 0.0f);
    std::unique_ptr<wsVALUE_CTRL> wheel = Bound(wheelParams);
    std::unique_ptr<wsVALUE_CTRL> flat = Bound(flatParams);
    MoveTo(2.0f, 0.0f, 0.0f);
    wheel->Tick(0.1f);
    EXPECT_FLOAT_EQ(wheel->GetValue(), 0.0f);
    MoveTo(2.0f, 0.0f, 3.0f);
    flat->Tick(0.1f);
    EXPECT_FLOAT_EQ(flat->GetValue(), 0.0f);
    EXPECT_TRUE(std::isfinite(flat->GetCtrlNode()->GetLocal().m[1][1]));
}

// The wheel's node turns about its own x axis by the value, before its
// bound local matrix.
TEST_F(WsValueCtrl, RotationTurnsTheNodeAboutItsAxis)
{
    m3dOBJECT* node = m3dOBJECT::FindByName(m_body, "wheel_fl");
    node->AllocLocalMatrix().SetTranslation(1.0f, 0.0f, 0.0f);
    m_body->UpdateSubtree();
    const wsVALUE_CTRL_PARAMS params = Wheel(wsWRAP_NONE, 0.5f);
    std::unique_ptr<wsVALUE_CTRL> wheel = Bound(params);
    MoveTo(0.0f, 0.0f, kPi / 4.0f);
    wheel->Tick(0.1f);
    const m3dMATR& local = node->GetLocal();
    EXPECT_NEAR(local.m[1][1], 0.0f, 1e-4f);   // y turned onto +-z
    EXPECT_NEAR(std::fabs(local.m[1][2]), 1.0f, 1e-4f);
    EXPECT_NEAR(local.m[3][0], 1.0f, 1e-5f);   // the position stays
}

// A probe waits for 0.15 of movement; each moves the target at most
// 0.02 x range (1.8 for -45..45) towards the direction of travel.
TEST_F(WsValueCtrl, DirectionProbesAfterItsDistanceAndStepsItsLimit)
{
    const wsVALUE_CTRL_PARAMS params = Steering(90.0f);
    std::unique_ptr<wsVALUE_CTRL> steer = Bound(params);
    MoveTo(0.1f, 0.0f, 0.0f);   // sideways, but not far enough
    steer->Tick(1.0f);
    EXPECT_FLOAT_EQ(steer->GetValue(), 0.0f);
    float x = 0.1f;
    for (int probe = 1; probe <= 3; ++probe) {
        x += 0.2f;
        MoveTo(x, 0.0f, 0.0f);
        steer->Tick(1.0f);
        EXPECT_NEAR(steer->GetValue(), 1.8f * float(probe), 1e-4f) << "probe " << probe;
        EXPECT_TRUE(steer->IsUnchanged());
    }
}

// Driving backwards steers as driving forwards: the angle is folded into
// [-90, 90] (a wide range shows it unlimited).
TEST_F(WsValueCtrl, DirectionSteersTheSameWayBackwards)
{
    const float expected = std::atan(0.5f) * 57.295776f;
    for (const float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        MoveTo(0.0f, 0.0f, 0.0f);
        const wsVALUE_CTRL_PARAMS params = Steering(4000.0f);
        std::unique_ptr<wsVALUE_CTRL> steer = Bound(params);
        MoveTo(sign * 0.1f, 0.0f, sign * 0.2f);
        steer->Tick(100.0f);
        EXPECT_NEAR(steer->GetValue(), expected, 1e-3f);
    }
}

// Without ground under it the arm's circle reaches three radii below the
// wheel centre once the pivot moved.
TEST_F(WsValueCtrl, HeightReachesTheProbeEndWithoutGround)
{
    wsVALUE_CTRL_PARAMS params;
    params.ctrlObjName = "arm";
    params.refObjName = "arm_wheel";
    params.ctrlType = "HEIGHT";
    params.transType = wsTRANS_ROT_X;
    params.valueEnd = 90.0f;
    params.radius = 0.5f;
    std::unique_ptr<wsVALUE_CTRL> arm = Bound(params);
    arm->Tick(1.0f);   // the first tick measures the pivot's offset from the centre
    EXPECT_FLOAT_EQ(arm->GetValue(), 0.0f);
    MoveTo(0.05f, 0.0f, 0.0f);
    arm->Tick(1.0f);
    EXPECT_NEAR(arm->GetValue(), std::atan(-2.0f / 3.0f) * 57.295776f, 1e-3f);
}

// Over ground, the arm swings its wheel's circle (radius 0.5 around the
// centre 1 ahead of the pivot) down to the ground its ray finds, up to
// three radii below the centre: touching ground keeps it level, lower
// ground swings it down, ground beyond the ray's end is not found. Each
// tick is a second of level time, past the ground ray's refresh interval.
class WsValueCtrlOverGround : public phystest::CurrentSceneFixture {
protected:
    static float Clock() { return gNow; }
    void Tick(wsVALUE_CTRL& ctrl)
    {
        gNow += 1.0f;
        ctrl.Tick(1.0f);
    }

    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        gNow = 0.0f;
        lvlTIMER::SetSource(&Clock);
        m_body = m3dOBJECT::Create();
        m_body->SetName("body");
        m3dOBJECT* arm = m3dOBJECT::Create();
        arm->SetName("arm");
        m_body->AddChild(arm);
        m3dOBJECT* centre = m3dOBJECT::Create();
        centre->SetName("arm_wheel");
        centre->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, -1.0f);
        arm->AddChild(centre);
        m_body->UpdateSubtree();
    }
    void TearDown() override
    {
        lvlTIMER::SetSource(nullptr);
        m3dOBJECT::DeleteTree(m_body);
        CurrentSceneFixture::TearDown();
    }

    static inline float gNow = 0.0f;
    m3dOBJECT* m_body = nullptr;
};

TEST_F(WsValueCtrlOverGround, HeightSwingsTheWheelDownToTheGround)
{
    struct CASE {
        float groundY;
        float drop;   // how far below the centre the circle is made to reach
    };
    const CASE cases[] = {
        {-0.5f, 0.5f},   // the circle's lowest point on the ground: level
        {-1.2f, 1.2f},   // lower ground: down
        {-0.3f, 0.3f},   // higher ground: up
        {-3.0f, 1.5f},   // beyond the ray: its end
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "ground at " << c.groundY);
        m_world.groundY = c.groundY;
        wsVALUE_CTRL_PARAMS params;
        params.ctrlObjName = "arm";
        params.refObjName = "arm_wheel";
        params.ctrlType = "HEIGHT";
        params.transType = wsTRANS_ROT_X;
        params.valueEnd = 90.0f;
        params.radius = 0.5f;
        // The arm as the last case left it is turned: level again.
        m_body->AllocLocalMatrix().SetIdentity();
        m3dOBJECT::FindByName(m_body, "arm")->AllocLocalMatrix().SetIdentity();
        m_body->UpdateSubtree();
        std::unique_ptr<wsVALUE_CTRL> arm = wsCreateValueCtrl(params.ctrlType);
        ASSERT_TRUE(arm->Bind(&params, m_body));
        Tick(*arm);
        m_body->AllocLocalMatrix().SetTranslation(0.05f, 0.0f, 0.0f);
        m_body->UpdateSubtree();
        Tick(*arm);
        EXPECT_NEAR(arm->GetValue(), std::atan((0.5f - c.drop) / c.drop) * 57.295776f, 1e-3f);
    }
}

// A plain controller leaves its node at the local matrix of binding; a
// missing controlled node makes ticks do nothing.
TEST_F(WsValueCtrl, PlainAndUnboundControllersLeaveTheirNodes)
{
    m3dOBJECT* node = m3dOBJECT::FindByName(m_body, "wheel_fl");
    node->AllocLocalMatrix().SetTranslation(1.0f, 2.0f, 3.0f);
    m_body->UpdateSubtree();
    const m3dMATR bound = node->GetLocal();
    wsVALUE_CTRL_PARAMS plain = Wheel(wsWRAP_NONE, 0.5f);
    plain.ctrlType = "rotation";   // not the exact text: a plain controller
    wsVALUE_CTRL_PARAMS missing = Wheel(wsWRAP_NONE, 0.5f);
    missing.ctrlObjName = "wheel_x";
    std::unique_ptr<wsVALUE_CTRL> still = Bound(plain);
    std::unique_ptr<wsVALUE_CTRL> unbound = Bound(missing);
    EXPECT_EQ(unbound->GetCtrlNode(), nullptr);
    MoveTo(0.0f, 0.0f, 2.0f);
    still->Tick(0.1f);
    unbound->Tick(0.1f);
    EXPECT_TRUE(node->GetLocal().IsEqual(bound, 1e-6f, 1e-6f));
    EXPECT_FLOAT_EQ(still->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(unbound->GetValue(), 0.0f);
    EXPECT_FALSE(unbound->IsUnchanged());
}

// DIRECTION and HEIGHT need their reference node: binding refuses a record
// naming a missing one, and the controller then never touches its node.
TEST_F(WsValueCtrl, ReferenceKindsRefuseAMissingReferenceNode)
{
    for (const char* kind : {"DIRECTION", "HEIGHT"}) {
        SCOPED_TRACE(kind);
        wsVALUE_CTRL_PARAMS params = Steering(90.0f);
        params.ctrlType = kind;
        params.refObjName = "no_such_node";
        std::unique_ptr<wsVALUE_CTRL> ctrl = wsCreateValueCtrl(params.ctrlType);
        EXPECT_FALSE(ctrl->Bind(&params, m_body));
        EXPECT_EQ(ctrl->GetCtrlNode(), nullptr);
        MoveTo(1.0f, 0.0f, 1.0f);
        ctrl->Tick(1.0f);
        EXPECT_FLOAT_EQ(ctrl->GetValue(), 0.0f);
    }
}

// The record's keys: enumeration texts compare exactly, unknown ones give 0.
TEST(WsValueCtrlParams, ReadsItsKeys)
{
    psLOADER loader;
    const psSECTION section = loader.ParseText(dsSTRING("ctrlObjName = \"wheel_fl\"\n"
                                                        "transType = \"ROT_Z\"\n"
                                                        "wrapType = \"cycle\"\n"
                                                        "valueStart = -10\n"
                                                        "valueEnd = 350\n"
                                                        "ctrlType = \"ROTATION\"\n"
                                                        "refObjName = \"hub\"\n"
                                                        "refAxisX = 1\n"
                                                        "refAxisZ = -1\n"
                                                        "radius = 0.25\n"),
                                               "ctrl", "", "mem");
    wsVALUE_CTRL_PARAMS params;
    params.Read(section);
    EXPECT_EQ(params.ctrlObjName, "wheel_fl");
    EXPECT_EQ(params.transType, wsTRANS_ROT_Z);
    EXPECT_EQ(params.wrapType, wsWRAP_NONE);
    EXPECT_FLOAT_EQ(params.Range(), 360.0f);
    EXPECT_EQ(params.ctrlType, "ROTATION");
    EXPECT_EQ(params.refObjName, "hub");
    EXPECT_FLOAT_EQ(params.refAxis.x, 1.0f);
    EXPECT_FLOAT_EQ(params.refAxis.y, 0.0f);
    EXPECT_FLOAT_EQ(params.refAxis.z, -1.0f);
    EXPECT_FLOAT_EQ(params.radius, 0.25f);
}

}   // namespace
