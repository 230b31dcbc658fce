// Constraints between rigid bodies and between a body and the world: the
// kinds hold their bodies, breakable ones break and leave the world, the
// limited hinge's spring, handles, and the descriptions that make nothing.
#include "engine/physkit/phys_constraints.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace {

// Gives each test a fresh world of 200 units a side and one sphere shape that all its bodies
// share, so constraint counts start at zero. Body puts a sphere into the world, Make joins one or
// two of them through CreateConstraint, and Steps advances the simulation. A test then looks at
// the same constraint from two sides: the handle it holds, and the count of constraints in the
// Bullet world. The two can part, because the handle belongs to the test while the constraint sits
// in the world.
class Constraints : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_TRUE(m_system.HasWorld());
        m_shape.reset(m_system.CreateSphereShape(0.5f));
    }
    // A dynamic sphere of the mass at the position, in the world.
    std::unique_ptr<physRIGID_OBJECT> Body(const btVector3& position, float mass = 20.0f)
    {
        physBODY_DESC desc;
        desc.mass = mass;
        std::unique_ptr<physRIGID_OBJECT> body(m_system.CreateRigidBody(&desc, m_shape.get(), nullptr));
        EXPECT_NE(body, nullptr);
        // The body is placed before it enters the world, so its first appearance there is at the
        // test's position and not at the origin.
        body->GetKitBody()->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), position));
        m_system.AddToWorld(body.get());
        return body;
    }
    // Pivots are in world coordinates, and the axis is the world's z for each kind. Either body
    // may be null, which stands for the world. The caller owns the returned handle, which is null
    // when nothing was made.
    std::unique_ptr<physCONSTRAINT> Make(int32_t kind, physRIGID_OBJECT* a, physRIGID_OBJECT* b, const m3dV& pivot,
                                         uint32_t flags = 0, const m3dV* pivotOverride = nullptr)
    {
        physCONSTRAINT_DESC desc;
        desc.kind = kind;
        desc.flags = flags;
        desc.pivot = pivot;
        desc.axis = {0, 0, 1};
        physRIGID_OBJECT* bodies[2] = {a, b};
        return std::unique_ptr<physCONSTRAINT>(m_system.CreateConstraint(&desc, bodies, pivotOverride));
    }
    // Counts every constraint of the Bullet world, ragdoll joints included, so tests with ragdolls
    // compare against a baseline instead of zero.
    int InWorld() const { return m_system.GetKitWorld()->GetBulletWorld()->getNumConstraints(); }
    // Each call passes 1/30 of a second; Steps(30) is one second of simulated time.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_system.Step(1.0f / 30.0f);
    }

    // Declared before the shape, so it is destroyed after it: the shape goes while the system that
    // made it still exists. Bodies are locals of the tests and go before both.
    physSYSTEM_HK m_system;
    std::unique_ptr<physSHAPE> m_shape;
};

// The pivot is the body's own centre, so gravity has no lever arm to turn it with and any kind
// should keep the centre in place, leaving a small tolerance for solver drift.
TEST_F(Constraints, EachKindHoldsABodyToTheWorldUnderGravity)
{
    const struct {
        const char* name;
        int32_t kind;
    } cases[] = {
        {"ball and socket", physCONSTRAINT_BALL},
        {"hinge", physCONSTRAINT_HINGE},
        {"limited hinge", physCONSTRAINT_LIMITED_HINGE},
        {"weld", physCONSTRAINT_WELD},
        {"generic", physCONSTRAINT_GENERIC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = Body(btVector3(1, 5, 0));
        auto handle = Make(c.kind, body.get(), nullptr, {1, 5, 0});
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(handle->GetInstance(), nullptr);
        // The missing second body is the world's fixed body.
        EXPECT_EQ(&handle->GetInstance()->getRigidBodyB(), &btTypedConstraint::getFixedBody());
        EXPECT_EQ(&handle->GetInstance()->getRigidBodyA(), body->GetKitBody());
        // Exactly one on every pass: deleting the previous case's body must have cleared its
        // constraint.
        EXPECT_EQ(InWorld(), 1);
        Steps(30);
        const btVector3 at = body->GetKitBody()->getCenterOfMassPosition();
        EXPECT_LT((at - btVector3(1, 5, 0)).length(), 0.05f);
        // The body goes before the handle on purpose. The handle has to notice that its constraint
        // is gone instead of keeping a dangling pointer.
        body.reset();
        // Deleting the body took its constraint out of the world.
        EXPECT_EQ(InWorld(), 0);
        EXPECT_TRUE(handle->IsEmpty());
        // A constraint left behind would still refer to the deleted body, and this step would run
        // into it.
        Steps(1);
    }
}

TEST_F(Constraints, AMissingFirstBodyIsTheWorldAndTheBallPivotOverrideIsOnTheFirstBody)
{
    auto body = Body(btVector3(0, 5, 0));
    // The order of the bodies is kept: a null first body puts the fixed body at A and the real one
    // at B, the mirror of the previous test.
    auto toWorld = Make(physCONSTRAINT_HINGE, nullptr, body.get(), {0, 5, 0});
    ASSERT_NE(toWorld, nullptr);
    EXPECT_EQ(&toWorld->GetInstance()->getRigidBodyA(), &btTypedConstraint::getFixedBody());
    // The hinge is taken out explicitly so that the ball below is the sole constraint on the upper
    // body.
    m_system.DestroyConstraint(toWorld.get());

    // A second body hangs 2 below the first: its pivot is the description's,
    // the first body's the override.
    auto lower = Body(btVector3(0, 3, 0));
    const m3dV override{0, 4, 0};
    auto hang = Make(physCONSTRAINT_BALL, body.get(), lower.get(), {0, 4, 0}, 0, &override);
    ASSERT_NE(hang, nullptr);
    // The cast is unchecked and relies on the ball kind being built as a point-to-point
    // constraint.
    auto* ball = static_cast<btPoint2PointConstraint*>(hang->GetInstance());
    // Pivots are stored relative to each body's centre: world (0, 4, 0) is (0, -1, 0) from the
    // first body at height 5, and (0, 1, 0) from the lower one at height 3.
    EXPECT_LT((ball->getPivotInA() - btVector3(0, -1, 0)).length(), 1e-5f);
    EXPECT_LT((ball->getPivotInB() - btVector3(0, 1, 0)).length(), 1e-5f);
}

// The constraint has to cancel the whole impulse within one step, so the impulse given to the body
// is roughly what the solver compares with the threshold: 20000 stays under 50000, 80000 goes over
// it. The third case applies the same 80000 without the flag, to show that the flag and not the
// pull decides.
TEST_F(Constraints, ABreakableConstraintBreaksPastItsImpulseAndLeavesTheWorld)
{
    const struct {
        const char* name;
        uint32_t flags;
        float impulse;
        bool breaks;
    } cases[] = {
        {"breakable, pulled below the threshold", physCONSTRAINT_BREAKABLE, 20000.0f, false},
        {"breakable, pulled past the threshold", physCONSTRAINT_BREAKABLE, 80000.0f, true},
        {"not breakable, pulled past the threshold", 0, 80000.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = Body(btVector3(0, 5, 0), 100.0f);
        auto handle = Make(physCONSTRAINT_BALL, body.get(), nullptr, {0, 5, 0}, c.flags);
        ASSERT_NE(handle, nullptr);
        // SIMD_INFINITY is Bullet's largest finite float, not a true infinity, so the difference
        // taken here is 0 and not NaN.
        EXPECT_NEAR(handle->GetInstance()->getBreakingImpulseThreshold(),
                    (c.flags & physCONSTRAINT_BREAKABLE) ? 50000.0f : SIMD_INFINITY, 1.0f);
        body->GetKitBody()->applyCentralImpulse(btVector3(c.impulse, 0, 0));
        Steps(1);
        EXPECT_EQ(handle->IsEmpty(), c.breaks);
        EXPECT_EQ(InWorld(), c.breaks ? 0 : 1);
        // In the broken case the handle is already empty and this must do nothing; in the other
        // two it removes the constraint, so the next case starts from zero.
        m_system.DestroyConstraint(handle.get());
        EXPECT_EQ(InWorld(), 0);
    }
}

// Bullet marks a broken constraint by disabling it. Being disabled therefore cannot by itself
// count as broken: one that was switched off has to stay in the world with its handle intact.
TEST_F(Constraints, ASwitchedOffBreakableConstraintStays)
{
    auto body = Body(btVector3(0, 5, 0));
    auto handle = Make(physCONSTRAINT_BALL, body.get(), nullptr, {0, 5, 0}, physCONSTRAINT_BREAKABLE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(body->SetConstraintsActive(false), 1);
    Steps(2);
    EXPECT_FALSE(handle->IsEmpty());
    EXPECT_EQ(InWorld(), 1);
}

// The breakable flag is passed although this kind does not take it: the threshold must stay at
// SIMD_INFINITY.
TEST_F(Constraints, TheLimitedHingeReturnsAHandleAndItsSpringTurnsTheBodyBack)
{
    // Heavy enough that the spring's strength turns it smoothly.
    auto a = Body(btVector3(0, 5, 0), 1000.0f);
    auto handle = Make(physCONSTRAINT_LIMITED_HINGE, a.get(), nullptr, {0, 5, 0}, physCONSTRAINT_BREAKABLE);
    ASSERT_NE(handle, nullptr);
    auto* hinge = static_cast<btHingeConstraint*>(handle->GetInstance());
    EXPECT_EQ(hinge->getBreakingImpulseThreshold(), SIMD_INFINITY);
    // Making the limited hinge leaves its body with full linear damping.
    EXPECT_NEAR(a->GetKitBody()->getLinearDamping(), 1.0f, 1e-6f);

    // Turned 0.3 about the hinge axis away from its rest angle, A turns back.
    btTransform turned(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(0, 5, 0));
    // Turned in place about the hinge's own axis, so the pivot still fits and just the angle is
    // off.
    a->GetKitBody()->setCenterOfMassTransform(turned);
    // The sign depends on how the hinge frames are set up, hence the absolute values. From about
    // 0.3 the angle must fall below about 0.29 in three steps.
    const float start = hinge->getHingeAngle();
    EXPECT_NEAR(std::fabs(start), 0.3f, 1e-3f);
    Steps(3);
    EXPECT_LT(std::fabs(hinge->getHingeAngle()), std::fabs(start) - 0.01f);

    // Once A is deleted the hinge and its spring are gone; steps go on.
    a.reset();
    EXPECT_TRUE(handle->IsEmpty());
    EXPECT_EQ(InWorld(), 0);
    // A spring that outlived the hinge would act on the deleted body here.
    Steps(2);
}

// DestroyConstraint empties the handle and takes the constraint out; deleting a handle does
// neither to the world. The count goes 2, 1 after the first destroy, and stays 1 through the
// repeated call, the null call and the deletion of the second handle.
TEST_F(Constraints, DestroyingAHandleTwiceRemovesItsConstraintOnce)
{
    auto a = Body(btVector3(0, 5, 0));
    auto b = Body(btVector3(3, 5, 0));
    auto first = Make(physCONSTRAINT_BALL, a.get(), nullptr, {0, 5, 0});
    auto second = Make(physCONSTRAINT_WELD, b.get(), a.get(), {3, 5, 0});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(InWorld(), 2);
    m_system.DestroyConstraint(first.get());
    EXPECT_TRUE(first->IsEmpty());
    m_system.DestroyConstraint(first.get());
    m_system.DestroyConstraint(nullptr);
    EXPECT_EQ(InWorld(), 1);
    EXPECT_FALSE(second->IsEmpty());
    // A handle deleted by its caller leaves its constraint in the world.
    second.reset();
    EXPECT_EQ(InWorld(), 1);
    Steps(1);
}

// Nothing holds the pair to the world, so both bodies may fall; what is compared is A's pose seen
// from B. The centres are about 1.41 apart, more than two radii of 0.5, so contact does not
// disturb the result.
TEST_F(Constraints, TheWeldKeepsTheRelativePose)
{
    auto a = Body(btVector3(0, 5, 0));
    auto b = Body(btVector3(1, 6, 0));
    // B is turned before the weld is made, so the pose to keep has a rotation and an offset; a
    // weld that pulled the bodies to a common orientation would fail.
    b->GetKitBody()->setCenterOfMassTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(1, 6, 0)));
    const btTransform before = b->GetKitBody()->getWorldTransform().inverse() * a->GetKitBody()->getWorldTransform();
    auto handle = Make(physCONSTRAINT_WELD, a.get(), b.get(), {0, 5, 0});
    ASSERT_NE(handle, nullptr);
    Steps(20);
    const btTransform after = b->GetKitBody()->getWorldTransform().inverse() * a->GetKitBody()->getWorldTransform();
    EXPECT_LT((after.getOrigin() - before.getOrigin()).length(), 0.02f);
    EXPECT_LT(after.getRotation().angleShortestPath(before.getRotation()), 0.02f);

    physFixedJointData data;
    // The joint data built from the two current poses must put its frame in B at A's place seen
    // from B, the same quantity as computed above.
    data.SetFromTransforms(a->GetKitBody()->getWorldTransform(), b->GetKitBody()->getWorldTransform());
    EXPECT_LT((data.GetFrameInB().getOrigin() - after.getOrigin()).length(), 1e-4f);
}

// Each row spoils one thing in a description that would otherwise work, so a null result can be
// put down to that one thing.
TEST_F(Constraints, DescriptionsThatMakeNothing)
{
    auto body = Body(btVector3(0, 5, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        int32_t kind;
        int32_t pairKind;
        bool withBody;
        m3dV pivot;
        m3dV axis;
    } cases[] = {
        {"kind 0", 0, physPAIR_BODIES, true, {0, 5, 0}, {0, 0, 1}},
        {"kind 6", 6, physPAIR_BODIES, true, {0, 5, 0}, {0, 0, 1}},
        {"pair kind 0", physCONSTRAINT_BALL, 0, true, {0, 5, 0}, {0, 0, 1}},
        {"pair kind 4", physCONSTRAINT_BALL, 4, true, {0, 5, 0}, {0, 0, 1}},
        {"ragdoll bones: no ragdolls", physCONSTRAINT_BALL, physPAIR_BONES, true, {0, 5, 0}, {0, 0, 1}},
        {"no body", physCONSTRAINT_BALL, physPAIR_BODIES, false, {0, 5, 0}, {0, 0, 1}},
        {"a hinge without an axis", physCONSTRAINT_HINGE, physPAIR_BODIES, true, {0, 5, 0}, {0, 0, 0}},
        {"a non-finite pivot", physCONSTRAINT_WELD, physPAIR_BODIES, true, {nan, 5, 0}, {0, 0, 1}},
        {"a non-finite axis", physCONSTRAINT_HINGE, physPAIR_BODIES, true, {0, 5, 0}, {0, nan, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        physCONSTRAINT_DESC desc;
        desc.kind = c.kind;
        desc.pivot = c.pivot;
        desc.axis = c.axis;
        physBODY_PAIR pair;
        pair.kind = c.pairKind;
        // The pair's second body is left unset throughout, so the row without a body has neither
        // side, while the others have the one body that is enough.
        pair.first = c.withBody ? body.get() : nullptr;
        std::unique_ptr<physCONSTRAINT> handle(m_system.CreatePairConstraint(desc, pair, nullptr));
        EXPECT_EQ(handle, nullptr);
        // Refusing must also leave nothing half-made in the world.
        EXPECT_EQ(InWorld(), 0);
    }
    EXPECT_EQ(m_system.CreateConstraint(nullptr, nullptr, nullptr), nullptr);
    physCONSTRAINT_DESC ball;
    ball.kind = physCONSTRAINT_BALL;
    // Here the array itself is missing, which is a different input from an array of null bodies.
    EXPECT_EQ(m_system.CreateConstraint(&ball, nullptr, nullptr), nullptr);

    // Without a world: nothing made, nothing destroyed.
    physRIGID_OBJECT* bodies[2] = {body.get(), nullptr};
    auto kept = std::unique_ptr<physCONSTRAINT>(m_system.CreateConstraint(&ball, bodies, nullptr));
    ASSERT_NE(kept, nullptr);
    // The body is still alive when the world goes, yet the handle must already be empty;
    // destroying it afterwards, with no world, has to do nothing.
    m_system.DestroyWorld();
    EXPECT_TRUE(kept->IsEmpty());
    EXPECT_EQ(m_system.CreateConstraint(&ball, bodies, nullptr), nullptr);
    m_system.DestroyConstraint(kept.get());
}

TEST_F(Constraints, BonePairsJoinTheBonesOfTheirExactNamesAndGoWithTheirRagdoll)
{
    physRAGDOLL_LIBRARY* library = m_system.GetRagdollLibrary();
    std::vector<uint8_t> bytes;
    // The template is written out and loaded back from bytes, so the ragdolls come from an asset
    // that went through the library's own loading.
    physWriteAsset(phystest::Template(phystest::kFiveBones), bytes);
    library->Add(library->LoadTemplate("", bytes.data(), int32_t(bytes.size())));
    std::unique_ptr<physRAGDOLL> left(m_system.CreateRagdoll("Dummy", nullptr));
    // Both ragdolls come from one template, so a bone name exists in each and one name can pick a
    // bone on both sides.
    std::unique_ptr<physRAGDOLL> right(m_system.CreateRagdoll("Dummy", nullptr));
    ASSERT_TRUE(left && right);
    left->AddToWorld();
    right->AddToWorld();
    auto body = Body(btVector3(3, 5, 0));
    const btRigidBody* fixed = &btTypedConstraint::getFixedBody();
    const btRigidBody* kit = body->GetKitBody();
    // The ragdolls' own joints are constraints of the same world, so the counts below are relative
    // to this number.
    const int joints = InWorld();
    // An unknown bone counts as a missing side. With two ragdolls both sides go missing and
    // nothing is made; with a ragdoll and a body, the fixed body takes the bone's place and the
    // constraint still exists.
    const struct {
        const char* name;
        int32_t pairKind;
        const char* bone;
        physRAGDOLL* first;
        physRAGDOLL* second;
        physRIGID_OBJECT* other;
        const btRigidBody* a;   // null: nothing made
        const btRigidBody* b;
    } cases[] = {
        {"two bones by name", physPAIR_BONES, "SPINE", left.get(), right.get(), nullptr, left->GetKitBody(1),
         right->GetKitBody(1)},
        {"no name: the first bones", physPAIR_BONES, "", left.get(), right.get(), nullptr, left->GetKitBody(0),
         right->GetKitBody(0)},
        {"a null name too", physPAIR_BONES, nullptr, left.get(), right.get(), nullptr, left->GetKitBody(0),
         right->GetKitBody(0)},
        {"a bone and the world", physPAIR_BONES, "HEAD", left.get(), nullptr, nullptr, left->GetKitBody(2), fixed},
        {"two unknown bones: nothing", physPAIR_BONES, "NOBODY", left.get(), right.get(), nullptr, nullptr, nullptr},
        {"a bone and a body", physPAIR_BONE_BODY, "HEAD", left.get(), nullptr, body.get(), left->GetKitBody(2), kit},
        {"kind 2 takes no second ragdoll", physPAIR_BONE_BODY, "HEAD", left.get(), right.get(), nullptr,
         left->GetKitBody(2), fixed},
        {"an unknown bone: the world and the body", physPAIR_BONE_BODY, "NOBODY", left.get(), nullptr, body.get(),
         fixed, kit},
        {"names are exact", physPAIR_BONE_BODY, "head", left.get(), nullptr, body.get(), fixed, kit},
        {"no ragdoll, no body: nothing", physPAIR_BONE_BODY, "HEAD", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        physCONSTRAINT_DESC desc;
        desc.kind = physCONSTRAINT_BALL;
        desc.pivot = {0, 4, 0};
        physBODY_PAIR pair;
        pair.kind = c.pairKind;
        pair.firstRagdoll = c.first;
        pair.secondRagdoll = c.second;
        pair.second = c.other;
        pair.bone = c.bone;
        std::unique_ptr<physCONSTRAINT> handle(m_system.CreatePairConstraint(desc, pair, nullptr));
        if (!c.a) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(InWorld(), joints);
            continue;
        }
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(&handle->GetInstance()->getRigidBodyA(), c.a);
        EXPECT_EQ(&handle->GetInstance()->getRigidBodyB(), c.b);
        EXPECT_EQ(InWorld(), joints + 1);
        // Needed on each pass: letting the handle go would leave the constraint in the world, and
        // the next row would count one too many.
        m_system.DestroyConstraint(handle.get());
    }

    // A ragdoll that goes takes the constraints on its bones with it.
    physCONSTRAINT_DESC desc;
    desc.kind = physCONSTRAINT_BALL;
    desc.pivot = {0, 4, 0};
    physBODY_PAIR pair;
    pair.kind = physPAIR_BONE_BODY;
    pair.firstRagdoll = left.get();
    pair.second = body.get();
    pair.bone = "SPINE";
    std::unique_ptr<physCONSTRAINT> hanging(m_system.CreatePairConstraint(desc, pair, nullptr));
    ASSERT_NE(hanging, nullptr);
    Steps(2);
    // With n joints in each ragdoll the world holds 2n + 1 constraints before this line. The
    // ragdoll takes its n joints and the hanging constraint, which leaves n, half of the baseline.
    left.reset();
    EXPECT_TRUE(hanging->IsEmpty());
    EXPECT_EQ(InWorld(), joints / 2) << "only the other ragdoll's joints stay";
    Steps(2);
}

}   // namespace
