// Two-bone hand IK: the solve reaches reachable targets and straightens
// toward unreachable ones, degenerate limbs stay disabled, the blends in
// and out, and the pair's bones.
#include "engine/anim/anm_hand_ik.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/m3d/m3d_quat.h"
#include "engine/obj/m3d_object.h"

namespace hand_ik_test {

constexpr float kTol = 1e-3f;

// body > UPPER (at the origin) > FORE (1 along x) > HANDL (1 along x).
struct ARM {
    explicit ARM(float foreLength = 1.0f, const char* hand = "HANDL")
    {
        body = Make("body", nullptr, 0.0f);
        upper = Make("UPPER", body, 0.0f);
        fore = Make("FORE", upper, foreLength);
        end = Make(hand, fore, 1.0f);
        body->UpdateSubtree();
    }
    ~ARM() { m3dOBJECT::DeleteTree(body); }
    ARM(const ARM&) = delete;
    ARM& operator=(const ARM&) = delete;
    static m3dOBJECT* Make(const char* name, m3dOBJECT* parent, float x)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->AllocLocalMatrix().SetTranslation(x, 0.0f, 0.0f);
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        return o;
    }
    m3dV Hand() const
    {
        const m3dMATR& w = end->GetWorld();
        return {w.m[3][0], w.m[3][1], w.m[3][2]};
    }
    m3dOBJECT* body;
    m3dOBJECT* upper;
    m3dOBJECT* fore;
    m3dOBJECT* end;
};

animLIMB_APPLY At(float x, float y, float z)
{
    animLIMB_APPLY context;
    context.target.SetTranslation(x, y, z);
    return context;
}

gsOBJ_PATH Point(float x, float y, float z)
{
    gsOBJ_PATH path;
    path.SetPosition(m3dV{x, y, z});
    return path;
}

TEST(AnmHandIk, TheSolveReachesOrStraightensTowardTheTarget)
{
    struct CASE {
        m3dV target;
        m3dV hand;   // where the hand ends
    } cases[] = {
        {{1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}},
        {{0.0f, 1.5f, 0.0f}, {0.0f, 1.5f, 0.0f}},
        {{1.2f, 0.0f, 0.9f}, {1.2f, 0.0f, 0.9f}},
        {{0.0f, 5.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},   // out of reach: straight toward it
        {{3.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        ARM arm;
        animLIMB_CHAIN chain{arm.end, arm.upper, arm.fore};
        animLIMB_APPLY context = At(c.target.x, c.target.y, c.target.z);
        ASSERT_TRUE(animSolveTwoBone(context, nullptr, chain));
        const m3dV hand = arm.Hand();
        EXPECT_NEAR(hand.x, c.hand.x, kTol) << c.target.x << " " << c.target.y << " " << c.target.z;
        EXPECT_NEAR(hand.y, c.hand.y, kTol) << c.target.x << " " << c.target.y << " " << c.target.z;
        EXPECT_NEAR(hand.z, c.hand.z, kTol) << c.target.x << " " << c.target.y << " " << c.target.z;
    }
}

// Under a turned and scaled body the turns go through the parent's frame
// (uniform scale) or through the general node turn (any other): either
// way the hand reaches the target, from a straight or a bent elbow.
TEST(AnmHandIk, TheSolveReachesUnderATurnedOrScaledBody)
{
    struct CASE {
        const char* what;
        float turnZ, sx, sy, sz;   // the body's turn (degrees) and scale
        float elbow;               // the elbow's bend at the start (degrees)
        m3dV target;
    } cases[] = {
        {"plain, bent", 0.0f, 1.0f, 1.0f, 1.0f, 40.0f, {1.0f, 1.0f, 0.3f}},
        {"turned", 30.0f, 1.0f, 1.0f, 1.0f, 0.0f, {0.5f, 1.2f, -0.4f}},
        {"turned and scaled", 30.0f, 2.0f, 2.0f, 2.0f, 25.0f, {1.5f, 2.5f, 0.5f}},
        {"scaled unevenly", 0.0f, 1.0f, 2.0f, 1.0f, 10.0f, {1.0f, 0.8f, 0.2f}},
    };
    for (const CASE& c : cases) {
        ARM arm;
        m3dQUAT turn;
        turn.SetRotationZDeg(c.turnZ);
        m3dMATR body;
        turn.ToMatrix(body);
        const float scale[3] = {c.sx, c.sy, c.sz};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                body.m[r][k] *= scale[r];
        arm.body->AllocLocalMatrix() = body;
        m3dQUAT bend;
        bend.SetRotationZDeg(c.elbow);
        m3dMATR elbow;
        bend.ToMatrix(elbow);
        elbow.SetTranslation(1.0f, 0.0f, 0.0f);
        arm.fore->AllocLocalMatrix() = elbow;
        arm.body->UpdateSubtree();
        animLIMB_CHAIN chain{arm.end, arm.upper, arm.fore};
        animLIMB_APPLY context = At(c.target.x, c.target.y, c.target.z);
        ASSERT_TRUE(animSolveTwoBone(context, nullptr, chain)) << c.what;
        const m3dV hand = arm.Hand();
        EXPECT_NEAR((hand - c.target).Length(), 0.0f, kTol) << c.what;
    }
}

TEST(AnmHandIk, ADegenerateLimbStaysDisabledAndUntouched)
{
    ARM arm(0.0f);   // a forearm of length 0
    animLIMB_IK limb(arm.body, "HANDL", 0.2f);
    limb.SetTargetRef(Point(1.0f, 1.0f, 0.0f), nullptr);
    ASSERT_TRUE(limb.GetFlags() & animLIMB_ENABLED);
    const m3dMATR before = arm.fore->GetLocal();
    animLIMB_APPLY context = At(1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(limb.StartBlendIn(nullptr, true));
    limb.Apply(context);
    EXPECT_EQ(limb.GetFlags(), 0u) << "disabled";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::isfinite(arm.fore->GetLocal().m[r][c]));
            EXPECT_EQ(arm.fore->GetLocal().m[r][c], before.m[r][c]);
        }
    // A target that is no finite point is refused too.
    ARM other;
    animLIMB_CHAIN chain{other.end, other.upper, other.fore};
    animLIMB_APPLY bad = At(NAN, 0.0f, 0.0f);
    EXPECT_FALSE(animSolveTwoBone(bad, nullptr, chain));
    EXPECT_FALSE(animSolveTwoBone(bad, nullptr, animLIMB_CHAIN{}));
}

TEST(AnmHandIk, BlendsInOverTheDurationAndOutFromWhereTheyAre)
{
    ARM arm;
    animLIMB_IK limb(arm.body, "HANDL", 0.2f);
    EXPECT_FALSE(limb.StartBlendIn(nullptr, false)) << "no target: disabled";
    limb.SetTargetRef(Point(1.0f, 1.0f, 0.0f), nullptr);

    // An instant blend-in applies fully on the next frame.
    ASSERT_TRUE(limb.StartBlendIn(nullptr, true));
    animLIMB_APPLY instant = At(1.0f, 1.0f, 0.0f);
    instant.weight = 1.0f;
    limb.Apply(instant);
    EXPECT_NEAR(arm.Hand().y, 1.0f, kTol);
    limb.StartBlendOut(nullptr, true);
    EXPECT_EQ(limb.GetFlags(), animLIMB_ENABLED);

    // An ordinary one reaches weight 1 after 0.2 s.
    limb.StartBlendIn(nullptr, false);
    float weights[4];
    for (float& w : weights) {
        animLIMB_APPLY context = At(1.0f, 1.0f, 0.0f);
        context.dt = 0.05f;
        limb.Apply(context);
        w = context.weight;
    }
    EXPECT_NEAR(weights[0], 0.25f, kTol);
    EXPECT_NEAR(weights[3], 1.0f, kTol);
    EXPECT_EQ(limb.GetFlags(), animLIMB_ENABLED | animLIMB_ACTIVE) << "the blend-in ended";
    EXPECT_NEAR(arm.Hand().y, 1.0f, kTol);

    // A blend-out halfway through a blend-in continues from its time.
    limb.StartBlendOut(nullptr, true);
    limb.StartBlendIn(nullptr, false);
    for (int i = 0; i < 2; ++i) {
        animLIMB_APPLY context = At(1.0f, 1.0f, 0.0f);
        context.dt = 0.05f;
        limb.Apply(context);
    }
    EXPECT_NEAR(limb.GetBlendTime(), 0.1f, kTol);
    limb.StartBlendOut(nullptr, false);
    EXPECT_NEAR(limb.GetBlendTime(), 0.1f, kTol);
    animLIMB_APPLY context = At(1.0f, 1.0f, 0.0f);
    context.dt = 0.05f;
    limb.Apply(context);
    EXPECT_NEAR(context.weight, 0.25f, kTol);
    context.dt = 0.1f;
    limb.Apply(context);
    EXPECT_EQ(limb.GetFlags(), animLIMB_ENABLED) << "the blend-out ended";

    limb.ClearTarget(nullptr);
    EXPECT_EQ(limb.GetFlags(), 0u);
}

// A blend-in moves the hand from where it was: each frame's point lies
// between the last frame's and the target by the blend's part, and becomes
// the point the next frame starts from.
TEST(AnmHandIk, ABlendInMovesTheHandFromItsStartPoint)
{
    ARM arm;   // the hand rests at (2, 0, 0)
    animLIMB_IK limb(arm.body, "HANDL", 0.2f);
    limb.SetTargetRef(Point(1.0f, 1.0f, 0.0f), nullptr);
    ASSERT_TRUE(limb.StartBlendIn(nullptr, false));
    const struct {
        float x, y;
    } expected[] = {
        {1.75f, 0.25f},         // a quarter of the way from (2, 0)
        {1.375f, 0.625f},       // half of the way from there
        {1.09375f, 0.90625f},   // three quarters of the way from there
    };
    for (const auto& hand : expected) {
        animLIMB_APPLY context = At(1.0f, 1.0f, 0.0f);
        context.dt = 0.05f;
        limb.Apply(context);
        EXPECT_NEAR(arm.Hand().x, hand.x, kTol);
        EXPECT_NEAR(arm.Hand().y, hand.y, kTol);
    }
}

TEST(AnmHandIk, ThePairFindsItsBonesAndBuildsWithoutThem)
{
    ARM arm(1.0f, "HANDR");
    animHAND_IK_PAIR pair(arm.body);
    EXPECT_EQ(pair.left.GetChain().end, nullptr) << "no HANDL: a limb of null bones";
    EXPECT_EQ(pair.right.GetChain().end, arm.end);
    EXPECT_EQ(pair.right.GetChain().middle, arm.fore);
    EXPECT_EQ(pair.right.GetChain().root, arm.upper);
    EXPECT_FLOAT_EQ(pair.right.GetBlendDuration(), 0.2f);
    pair.SetRightTarget(gsOBJ_PATH(), nullptr);
    EXPECT_EQ(pair.right.GetFlags(), 0u) << "an empty reference changes nothing";
    pair.SetRightTarget(Point(1.0f, 1.0f, 0.0f), nullptr);
    EXPECT_EQ(pair.right.GetFlags(), animLIMB_ENABLED);
    pair.left.SetTargetRef(Point(0.0f, 1.0f, 0.0f), nullptr);
    m3dMATR left, right;
    left.SetTranslation(0.0f, 1.0f, 0.0f);
    right.SetTranslation(1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        pair.Update(left, right, nullptr, true, 0.05f);
    EXPECT_NEAR(arm.Hand().y, 1.0f, kTol);
    EXPECT_EQ(pair.left.GetFlags(), 0u) << "the limb of missing bones cannot solve";
}

}   // namespace hand_ik_test
