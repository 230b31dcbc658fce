// The player's and the flying bodies' animation parts: the weapon holder's
// speed and limit, its return, the turn rate and the engine node's turn.
#include "engine/body/bsm_anim_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/obj/m3d_object.h"

namespace anim_player_test {

constexpr float kTol = 0.05f;
constexpr float kRad = 3.14159265f / 180.0f;

float AngleOf(const m3dQUAT& q)
{
    float degrees = 0.0f;
    m3dV axis;
    q.GetAxisAngleDeg(degrees, axis);
    return degrees > 180.0f ? 360.0f - degrees : degrees;
}

// A root with one child node at (0, 0, 0), both at rest.
struct NODE_FIXTURE {
    NODE_FIXTURE()
    {
        root = m3dOBJECT::Create();
        node = m3dOBJECT::Create();
        m3dOBJECT::LinkToParent(node, root);
        root->AllocLocalMatrix().SetIdentity();
        root->UpdateWorldMatrix();
        Rest();
    }
    ~NODE_FIXTURE() { m3dOBJECT::DeleteTree(root); }
    // The animation's pose of a new frame.
    void Rest() { node->AllocLocalMatrix().SetIdentity(); }
    m3dV Row(int r) const { return {node->GetWorld().m[r][0], node->GetWorld().m[r][1], node->GetWorld().m[r][2]}; }

    m3dOBJECT* root;
    m3dOBJECT* node;
};

class AnimPlayer : public ::testing::Test {
protected:
    propBODY_FSM_DESC m_desc;
    bfsmBODY m_body{m_desc, nullptr};
    NODE_FIXTURE m_nodes;
};

TEST_F(AnimPlayer, HolderSpeedFollowsItsTimer)
{
    EXPECT_NEAR(bfsmANIM_PLAYER_TP::HolderSpeed(1.5f), 10.0f, 1e-4f);
    EXPECT_NEAR(bfsmANIM_PLAYER_TP::HolderSpeed(0.0f), 170.0f, 1e-4f);
    EXPECT_NEAR(bfsmANIM_PLAYER_TP::HolderSpeed(0.3f), 138.0f, 1e-4f);
    EXPECT_NEAR(bfsmANIM_PLAYER_TP::HolderSpeed(5.0f), 10.0f, 1e-4f);
}

TEST_F(AnimPlayer, HolderTurnsFasterTheLongerItIsActiveAndReturnsSlowly)
{
    bfsmANIM_PLAYER_TP part(m_body);
    part.BindHolder(m_nodes.node);
    part.GetControl().vector = {100.0f, 0.0f, 0.0f};   // 90 degrees off the holder's forward
    // A normal start: inactive, the timer full.
    part.AdvanceHolder(false, 0.1f);
    part.UpdateAim(0.1f);
    EXPECT_NEAR(part.holderTimer, 1.5f, 1e-6f);
    EXPECT_FALSE(part.HasWeaponHolder());
    // Right after activation it turns at about 10 degrees a second.
    part.AdvanceHolder(true, 0.001f);
    EXPECT_TRUE(part.HasWeaponHolder());
    m_nodes.Rest();
    part.UpdateAim(0.1f);
    EXPECT_NEAR(AngleOf(part.holderRotation), 1.0f, kTol);
    // After 1.5 s at 170, never beyond the 15 degree limit.
    for (int frame = 0; frame < 16; ++frame)
        part.AdvanceHolder(true, 0.1f);
    EXPECT_EQ(part.holderTimer, 0.0f);
    m_nodes.Rest();
    part.UpdateAim(0.05f);
    EXPECT_NEAR(AngleOf(part.holderRotation), 9.5f, kTol);
    for (int frame = 0; frame < 10; ++frame) {
        m_nodes.Rest();
        part.UpdateAim(0.05f);
    }
    EXPECT_NEAR(AngleOf(part.holderRotation), 15.0f, kTol);
    EXPECT_NEAR(m3dV::AngleDeg(m_nodes.Row(2), {0.0f, 0.0f, 1.0f}), 15.0f, kTol);
    // The template lets go: back to rest at 10, or 138 with control flag bit 0.
    for (const bool quick : {false, true}) {
        part.holderRotation.SetRotationYDeg(15.0f);
        part.GetControl().flags = quick ? 1u : 0u;
        part.AdvanceHolder(false, 0.1f);
        m_nodes.Rest();
        part.UpdateAim(0.05f);
        EXPECT_NEAR(AngleOf(part.holderRotation), quick ? 15.0f - 6.9f : 14.5f, kTol) << quick;
    }
}

TEST_F(AnimPlayer, TurnRateCountersTheBodysTurnWithinTen)
{
    bfsmANIM_PLAYER_TP part(m_body);
    struct CASE {
        float turn;   // degrees about up this frame
        float yaw;    // the aim's yaw offset
        bool clamped;
        float rate;
    } cases[] = {{30.0f, 5.0f, true, 10.0f},
                 {-30.0f, -5.0f, true, -10.0f},
                 {30.0f, -5.0f, true, 0.0f},
                 {4.0f, 5.0f, true, 4.0f},
                 {30.0f, 5.0f, false, 0.0f}};
    for (const CASE& c : cases) {
        part.previousForward = {0.0f, 0.0f, 1.0f};
        m3dMATR& aim = part.aimMatrices[1];
        aim.SetIdentity();
        aim.m[2][0] = std::sin(c.turn * kRad);
        aim.m[2][2] = std::cos(c.turn * kRad);
        part.SetAimYaw(c.yaw, c.clamped);
        EXPECT_NEAR(part.GetTurnRate(), c.rate, kTol) << c.turn << " " << c.yaw;
        EXPECT_NEAR(part.previousForward.x, std::sin(c.turn * kRad), 1e-5f);
    }
}

TEST_F(AnimPlayer, EngineNodeCorrectsByAtMostSeventyFiveDegrees)
{
    bfsmANIM_FLY part(m_body);
    part.BindEngine(m_nodes.node);
    part.direction = {1.0f, 0.0f, 0.0f};
    part.TurnEngine(1.0f);
    EXPECT_NEAR(m3dV::AngleDeg(m_nodes.Row(1), {0.0f, 1.0f, 0.0f}), 75.0f, kTol);
    // Next frame: 4 x 0.1 of the 15 degrees left.
    m_nodes.Rest();
    part.TurnEngine(0.1f);
    EXPECT_NEAR(m3dV::AngleDeg(m_nodes.Row(1), {0.0f, 1.0f, 0.0f}), 81.0f, kTol);
}

TEST_F(AnimPlayer, KindsAreRegistered)
{
    bfsmRegisterPartKinds();
    for (const char* name : {"anim_player_tp", "anim_fly"})
        EXPECT_NE(bfsmPartKinds().anim.Find(dsSTRID(name)), nullptr) << name;
    // A body without a model: no nodes, the steps do nothing.
    bfsmANIM_FLY fly(m_body);
    fly.TurnEngine(0.1f);
    EXPECT_NEAR(AngleOf(fly.engineRotation), 0.0f, 1e-4f);
}

}   // namespace anim_player_test
