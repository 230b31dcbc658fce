// The ragdoll base: the first root movement test, the collision window and
// the quality operations it submits, the recorded root velocities, and the
// ragdoll operations' checks, order and dead targets.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_cmd_ragdoll.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// A ragdoll that records the calls the base and the operations make:
// 'B' bullet quality, 'M' moving quality, 'F' + bone a filter update,
// 'I' + bone an impulse.
class LOG_RAGDOLL : public physRAGDOLL_BASE {
public:
    LOG_RAGDOLL() : physRAGDOLL_BASE(nullptr) {}
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    // Logs the call but not the value, so the joint friction case proves that the operation
    // arrives, not which friction it carries.
    void SetJointFriction(float) override { log += 'J'; }
    void SetBonesFriction(float) override {}
    // Reads a plain field, so a test can claim any bone count, even -1 or 0, without building
    // bones.
    int32_t GetBoneCount() const override { return bones; }
    bool IsActive() const override { return active; }
    void GetBoneVelocities(int32_t bone, m3dV& linear, m3dV& angular) override
    {
        // The x component depends on the bone, so a caller that read the wrong bone would show it:
        // bone 0 gives 1, bone 1 gives 2.
        linear = m3dV{1.0f + float(bone), 2.0f, 3.0f};
        angular = m3dV{4.0f, 5.0f, 6.0f};
    }
    void SetBulletQuality() override { log += 'B'; }
    void SetMovingQuality() override { log += 'M'; }
    // A char plus a std::string concatenates, so bone 2 appends "F2".
    void UpdateBoneFilter(int32_t bone) override { log += 'F' + std::to_string(bone); }
    void ImpulseAtBone(int32_t bone, const m3dV&) override { log += 'I' + std::to_string(bone); }
    void ApplyBoneForce(int32_t bone, const m3dV&, float dt) override
    {
        // Lower case letters mark the step operations, which keeps 'f' for a force apart from 'F'
        // for a filter update.
        log += 'f' + std::to_string(bone);
        // Overwritten by each call, so after several substeps it holds the last one's time step.
        lastDt = dt;
    }
    void KeyframeBone(int32_t bone, const m3dMATR&, const physKEYFRAME_SETTINGS& drive, float dt) override
    {
        log += 'k' + std::to_string(bone);
        lastDt = dt;
        lastDrive = drive;
    }
    // Pushes straight into the base's list of bone parts. The first part pushed becomes the root
    // part that RootMovedSinceCheck compares.
    void AddPart(m3dOBJECT* part) { m_boneParts.Push(part); }

    int32_t bones = 3;
    bool active = false;
    std::string log;
    float lastDt = 0.0f;
    physKEYFRAME_SETTINGS lastDrive;
};

class PhysRagdollBase : public ::testing::Test {
public:
    // gtest builds the fixture's members before SetUp and destroys them after TearDown, so
    // m_system is built before this thread index is set and outlives its reset to -1.
    void SetUp() override { osSetThreadIndex(0); }
    void TearDown() override { osSetThreadIndex(-1); }
    // Stands for the end of a step. Operations queued outside the passes reach their ragdolls
    // within these two calls, so tests check the log once before and once after.
    void PostStepWork()
    {
        m_system.RunPendingPass();
        m_system.PostStep(1.0f / 30.0f);
    }

    // gtest makes a new fixture for each test, so no queued operation carries over. The physCmd
    // and physStep functions take no system argument, yet what they queue is run by this one.
    physSYSTEM_HK m_system;
};

TEST_F(PhysRagdollBase, TheFirstRootMovementTestCountsAsAMove)
{
    LOG_RAGDOLL none;
    EXPECT_FALSE(none.RootMovedSinceCheck()) << "no root part, nothing to compare";

    LOG_RAGDOLL ragdoll;
    m3dOBJECT root;
    ragdoll.AddPart(&root);
    // The root has not moved, but there was no earlier check to compare with, so the answer is
    // true. The call also stores the position, which is why asking again gives false.
    EXPECT_TRUE(ragdoll.RootMovedSinceCheck());
    EXPECT_FALSE(ragdoll.RootMovedSinceCheck()) << "the position was stored";
}

TEST_F(PhysRagdollBase, TheCollisionWindowSubmitsEachQualityChangeOnce)
{
    // Held to the end of the test, so the log can be read right after each call without
    // PostStepWork.
    physMEQ_LOCK lock;   // operations apply at once
    LOG_RAGDOLL r;
    EXPECT_FALSE(r.IsCollisionWindowOpen());
    // Time does not add up on a closed window: after 5 units the timer still holds WINDOW_CLOSED,
    // and no quality change is submitted.
    r.AdvanceCollisionWindow(5.0f);
    EXPECT_EQ(r.log, "") << "a closed window stays closed";
    EXPECT_FLOAT_EQ(r.GetWindowTimer(), physRAGDOLL_BASE::WINDOW_CLOSED);

    r.StartCollisionWindow();
    EXPECT_EQ(r.log, "B");
    EXPECT_TRUE(r.IsCollisionWindowOpen());
    // Puts the timer at 4, so that the 0 read after the second start proves a restart and not an
    // untouched timer.
    r.AdvanceCollisionWindow(4.0f);
    r.StartCollisionWindow();
    EXPECT_EQ(r.log, "B") << "a start while open only restarts the timer";
    EXPECT_FLOAT_EQ(r.GetWindowTimer(), 0.0f);

    // The limit is exclusive: 0 + 10 does not close the window, and the further 0.01 does.
    r.AdvanceCollisionWindow(10.0f);
    EXPECT_TRUE(r.IsCollisionWindowOpen()) << "exactly 10 is still open";
    EXPECT_EQ(r.log, "B");
    r.AdvanceCollisionWindow(0.01f);
    EXPECT_FALSE(r.IsCollisionWindowOpen());
    EXPECT_EQ(r.log, "BM") << "moving quality in the frame that closes it";
    // The window closed in the call before, so a further advance must not submit the moving
    // quality a second time.
    r.AdvanceCollisionWindow(1.0f);
    EXPECT_EQ(r.log, "BM");
}

TEST_F(PhysRagdollBase, RootVelocitiesAreRecordedOnlyWhileActive)
{
    LOG_RAGDOLL r;
    r.active = true;
    // Copies bone 0's velocities into the base. GetRootVelocities then returns that copy, so a
    // change to the ragdoll shows only after the next refresh.
    r.RefreshRootVelocities();
    EXPECT_TRUE(r.IsSimulated());
    m3dV linear, angular;
    r.GetRootVelocities(linear, &angular);
    EXPECT_FLOAT_EQ(linear.x, 1.0f) << "bone 0's";
    EXPECT_FLOAT_EQ(angular.z, 6.0f);

    r.active = false;
    // A refresh while inactive writes zeros over the recorded values instead of keeping the last
    // motion.
    r.RefreshRootVelocities();
    EXPECT_FALSE(r.IsSimulated());
    r.GetRootVelocities(linear, &angular);
    EXPECT_FLOAT_EQ(linear.x, 0.0f);
    EXPECT_FLOAT_EQ(linear.y, 0.0f);
    EXPECT_FLOAT_EQ(angular.z, 0.0f);
    // The angular output is optional; null must be accepted.
    r.GetRootVelocities(linear, nullptr);
}

TEST_F(PhysRagdollBase, DefaultsAreHarmless)
{
    LOG_RAGDOLL r;
    EXPECT_EQ(r.GetFlags(), physRAGDOLL_TOUCHES_OBJECTS);
    EXPECT_FLOAT_EQ(r.GetTotalMass(), 100.0f);
    EXPECT_EQ(r.CreateMultiplayerObject(), nullptr);
    // The qualified name bypasses the override, which would answer 3, and reaches the base's own
    // -1.
    EXPECT_EQ(r.physRAGDOLL_BASE::GetBoneCount(), -1);
    EXPECT_EQ(r.FindBone("ROOT"), -1);
    EXPECT_FALSE(r.IsInWorld());
    // The result pointer is null here, so the base must answer false without writing a hit.
    EXPECT_FALSE(r.RayCast(m3dV{0, 0, 0}, m3dV{1, 0, 0}, nullptr, true));
    m3dMATR m;
    EXPECT_FALSE(r.GetBoneObjectMatrix(0, m));
    // Starts away from the origin, so that an untouched output could not pass for the expected
    // zero.
    m3dV centre{7.0f, 7.0f, 7.0f};
    r.GetBoundsCenter(centre);
    EXPECT_FLOAT_EQ(centre.x, 0.0f) << "no bounds: the centre of an empty box at the origin";
}

TEST_F(PhysRagdollBase, OperationsCheckTheirBonesAndApplyInOrder)
{
    struct CASE {
        const char* what;
        int32_t bones;
        // A plain function pointer is enough because the lambdas capture nothing; each gets its
        // ragdoll as the argument.
        void (*post)(LOG_RAGDOLL& r);
        const char* log;
    };
    const CASE cases[] = {
        {"an impulse for bone = bone count is not submitted", 3,
         [](LOG_RAGDOLL& r) {
             // With 3 bones the valid indices are 0 to 2. Bones 3 and -1 are dropped and bone 2
             // goes through, so "I2" is the whole log.
             physCmdRagdollImpulse(&r, 3, m3dV{0, 1, 0});
             physCmdRagdollImpulse(&r, -1, m3dV{0, 1, 0});
             physCmdRagdollImpulse(&r, 2, m3dV{0, 1, 0});
         },
         "I2"},
        {"filters of bone count -1 touch nothing", -1, [](LOG_RAGDOLL& r) { physCmdRagdollUpdateFilters(&r); }, ""},
        {"filters of bone count 0 touch nothing", 0, [](LOG_RAGDOLL& r) { physCmdRagdollUpdateFilters(&r); }, ""},
        {"filters of every bone", 3, [](LOG_RAGDOLL& r) { physCmdRagdollUpdateFilters(&r); }, "F0F1F2"},
        {"two quality operations of one frame apply in order", 3,
         [](LOG_RAGDOLL& r) {
             // The order matters to the result: the last operation decides the quality the ragdoll
             // ends with, so "MB" would be a failure.
             physCmdRagdollQuality(&r, true);
             physCmdRagdollQuality(&r, false);
         },
         "BM"},
        {"joint friction", 3, [](LOG_RAGDOLL& r) { physCmdRagdollJointFriction(&r, 0.5f); }, "J"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A new ragdoll for each case gives an empty log. It lives until after PostStepWork, so
        // its operations still find their target.
        LOG_RAGDOLL r;
        // Set before posting, so that the same count holds when the operation is submitted and
        // when it is applied.
        r.bones = c.bones;
        c.post(r);
        EXPECT_EQ(r.log, "") << "queued outside the passes";
        PostStepWork();
        EXPECT_EQ(r.log, c.log);
    }
}

TEST_F(PhysRagdollBase, AnOperationOfADeadRagdollIsDeletedUnapplied)
{
    // On the heap, so that it can be destroyed while two operations that name it are still queued.
    auto* r = new LOG_RAGDOLL;
    physCmdRagdollMark(r);
    physCmdRagdollQuality(r, true);
    delete r;
    // There is no log left to read. The check is that the pass gets through both operations
    // without calling into the destroyed ragdoll.
    PostStepWork();

    LOG_RAGDOLL live;
    // Shows that the queue still works after the dead operations, and that a mark is deferred: it
    // is unset after posting and set after the pass.
    physCmdRagdollMark(&live);
    EXPECT_FALSE(live.IsMarked());
    PostStepWork();
    EXPECT_TRUE(live.IsMarked());
}

TEST_F(PhysRagdollBase, StepOperationsRunInEverySubstepOfOneStepOnly)
{
    physOP_REGISTRY& ops = m_system.GetOperations();
    LOG_RAGDOLL r;
    // Destroyed below with its keyframe still waiting, to show that a step operation outlives its
    // target without being run on it.
    auto* dead = new LOG_RAGDOLL;
    m3dMATR target;
    target.SetIdentity();
    // The floats after the flags alternate between position and velocity, linear before angular.
    // The later checks read the second, 4, as the linear velocity and the fourth, 2, as the
    // angular one.
    const physKEYFRAME_SETTINGS drive{0u, 5.0f, 4.0f, 3.0f, 2.0f};
    physStepForce(&r, 1, m3dV{0.0f, 1.0f, 0.0f});
    physStepKeyframe(dead, 0, target, drive);
    physStepForce(nullptr, 0, m3dV{0.0f, 1.0f, 0.0f});
    delete dead;
    // Three were submitted, but the null target was refused. The dead ragdoll's operation still
    // counts, so two remain. The argument true selects those waiting for the next step, false
    // those of the current one.
    EXPECT_EQ(ops.CountRagdollSteps(true), 2) << "outside the passes they wait for the next step";
    EXPECT_EQ(ops.CountSteps(true), 0) << "not among the body step operations";
    ops.PromoteSteps();
    EXPECT_EQ(ops.CountRagdollSteps(false), 2);
    // The force runs once in each substep with that substep's time, hence "f1f1" and a last time
    // step of 0.125. The dead ragdoll's keyframe is passed over.
    ops.SubstepPass(0.25f);
    ops.SubstepPass(0.125f);
    EXPECT_EQ(r.log, "f1f1");
    EXPECT_FLOAT_EQ(r.lastDt, 0.125f);
    ops.EndOfStepPass();
    EXPECT_EQ(ops.CountRagdollSteps(false), 0) << "deleted with the step, the dead ragdoll's too";
    ops.SubstepPass(0.25f);
    EXPECT_EQ(r.log, "f1f1");

    {
        // With the lock held the operation joins the current step directly, so no PromoteSteps is
        // needed before SubstepPass. The inner braces release the lock, so the force posted
        // further down waits again.
        physMEQ_LOCK lock;   // straight into the coming step
        physStepKeyframe(&r, 2, target, drive);
    }
    EXPECT_EQ(ops.CountRagdollSteps(false), 1);
    ops.SubstepPass(0.5f);
    EXPECT_EQ(r.log, "f1f1k2");
    EXPECT_FLOAT_EQ(r.lastDrive.linearVelocity, 4.0f);
    EXPECT_FLOAT_EQ(r.lastDrive.angularVelocity, 2.0f);

    // There has been no EndOfStepPass, so the keyframe is still in the current step while this
    // force waits for the next. ClearAll therefore has both lists to empty.
    physStepForce(&r, 0, m3dV{0.0f, 1.0f, 0.0f});
    ops.ClearAll();
    EXPECT_EQ(ops.CountRagdollSteps(false) + ops.CountRagdollSteps(true), 0);
    ops.SubstepPass(0.5f);
    EXPECT_EQ(r.log, "f1f1k2") << "cleared unexecuted";
}

// A ragdoll with the given parents, bone i of mass i + 1.
class TREE_RAGDOLL final : public physRAGDOLL_BASE {
public:
    explicit TREE_RAGDOLL(std::vector<int32_t> parents) : physRAGDOLL_BASE(nullptr), m_parents(std::move(parents)) {}
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return int32_t(m_parents.size()); }
    // Answers -1 for a bone out of range, so a walk up the parents can step on a bad index without
    // reading past the vector.
    int32_t GetParent(int32_t bone) const override
    {
        return bone >= 0 && bone < GetBoneCount() ? m_parents[size_t(bone)] : -1;
    }
    // Unequal masses let a sum tell which bones went into it.
    float GetBoneMass(int32_t bone) const override { return float(bone + 1); }

private:
    std::vector<int32_t> m_parents;
};

// Uses plain TEST, without the fixture: the split into halves needs no physics system. Half 0 is
// the root with all that does not hang from bone 1; half 1 is bone 1 with its descendants.
TEST(PhysRagdollHalves, TheSecondBoneAndItsBranchAreTheUpperHalf)
{
    struct CASE {
        std::vector<int32_t> parents;
        int32_t upperBone;
        float lower, upper;
    };
    // In the third row the masses are 1 to 5: bones 1, 2 and 3 give 2 + 3 + 4 = 9 above, the root
    // and bone 4 give 1 + 5 below. Bones whose parents loop or lie out of range do not lead to
    // bone 1, so they count below, and the walk must still end.
    const CASE cases[] = {
        {{-1}, -1, 1.0f, 0.0f},                         // one bone: no upper half
        {{-1, 0}, 1, 1.0f, 2.0f},                       // root and one more
        {{-1, 0, 1, 1, 0}, 1, 1.0f + 5.0f, 9.0f},       // legs at the root, arms and head at bone 1
        {{-1, 0, 3, 2}, 1, 1.0f + 3.0f + 4.0f, 2.0f},   // bones 2 and 3 each other's parent
        {{-1, 0, 7}, 1, 1.0f + 3.0f, 2.0f},             // a parent out of range
    };
    for (const CASE& c : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the row's
        // index.
        SCOPED_TRACE(int(&c - cases));
        TREE_RAGDOLL r(c.parents);
        EXPECT_EQ(r.GetHalfBone(0), 0);
        EXPECT_EQ(r.GetHalfBone(1), c.upperBone);
        EXPECT_FLOAT_EQ(r.GetHalfMass(0), c.lower);
        EXPECT_FLOAT_EQ(r.GetHalfMass(1), c.upper);
        // Only halves 0 and 1 exist. Any other index gives bone -1 and mass 0, as does half 0 of a
        // ragdoll without bones.
        EXPECT_EQ(r.GetHalfBone(2), -1);
        EXPECT_EQ(r.GetHalfMass(-1), 0.0f);
    }
    TREE_RAGDOLL none({});
    EXPECT_EQ(none.GetHalfBone(0), -1);
    EXPECT_EQ(none.GetHalfMass(0), 0.0f);
}

// Four bones one above the other from the root at `root`; records the
// drives and dampings the steering gives each bone.
class STEER_RAGDOLL final : public physRAGDOLL_BASE {
public:
    STEER_RAGDOLL() : physRAGDOLL_BASE(nullptr) {}
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return 4; }
    void GetBoneTransform(int32_t bone, m3dMATR& out) override
    {
        out.SetIdentity();
        out.m[3][0] = root.x;
        out.m[3][1] = root.y + float(bone);
        out.m[3][2] = root.z;
    }
    void KeyframeBone(int32_t bone, const m3dMATR& target, const physKEYFRAME_SETTINGS& d, float) override
    {
        goals[bone] = m3dV{target.m[3][0], target.m[3][1], target.m[3][2]};
        driven[bone] = true;
        // One drive is kept for all bones, the one from the last call.
        drive = d;
    }
    void SetBoneLinearDamping(int32_t bone, float d) override { linear[bone] = d; }
    void SetBoneAngularDamping(int32_t bone, float d) override { angular[bone] = d; }

    m3dV root{0.0f, 0.0f, 0.0f};
    // These arrays start as false and zero, which lets a test read "not touched" from them.
    bool driven[4] = {};
    m3dV goals[4] = {};
    float linear[4] = {};
    float angular[4] = {};
    physKEYFRAME_SETTINGS drive;
};

TEST_F(PhysRagdollBase, SteeringDrivesTheWholeRagdollFromAfarAndOnlyTwoBonesNearTheTarget)
{
    m3dMATR target;
    target.SetIdentity();
    // The root stands at the origin, so it is 10 from the target and counts as far.
    target.m[3][0] = 10.0f;
    STEER_RAGDOLL far;
    far.SteerTo(target, 2.0f, 0.1f);
    for (int32_t bone = 0; bone < 4; ++bone) {
        SCOPED_TRACE(bone);
        EXPECT_TRUE(far.driven[bone]);
        // Each bone's goal is the target plus its offset from the root: bone 3 goes to (10, 3, 0).
        EXPECT_NEAR(far.goals[bone].x, 10.0f, 1e-5f);
        EXPECT_NEAR(far.goals[bone].y, float(bone), 1e-5f) << "the pose about the root is kept";
        EXPECT_FLOAT_EQ(far.linear[bone], 5.0f);
        EXPECT_FLOAT_EQ(far.angular[bone], 5.0f);
    }
    EXPECT_FLOAT_EQ(far.drive.linearPosition, 8.0f);
    EXPECT_FLOAT_EQ(far.drive.linearVelocity, 5.0f);
    EXPECT_FLOAT_EQ(far.drive.angularPosition, 0.5f);
    EXPECT_FLOAT_EQ(far.drive.angularVelocity, 0.5f);

    STEER_RAGDOLL near;
    // Only 0.5 from the target. Bones 0 and 1 are still driven; bones 2 and 3 get a lower linear
    // damping but the same angular damping.
    near.root = m3dV{9.5f, 0.0f, 0.0f};
    near.SteerTo(target, 2.0f, 0.1f);
    const bool drivenNear[4] = {true, true, false, false};
    const float linearNear[4] = {5.0f, 5.0f, 1.0f, 1.0f};
    for (int32_t bone = 0; bone < 4; ++bone) {
        SCOPED_TRACE(bone);
        EXPECT_EQ(near.driven[bone], drivenNear[bone]);
        EXPECT_FLOAT_EQ(near.linear[bone], linearNear[bone]);
        EXPECT_FLOAT_EQ(near.angular[bone], 5.0f);
    }

    STEER_RAGDOLL bad;
    // A NaN argument and an infinite target are both refused before any bone is driven or damped,
    // so the recorder keeps its initial values.
    bad.SteerTo(target, std::nanf(""), 0.1f);
    target.m[3][1] = std::numeric_limits<float>::infinity();
    bad.SteerTo(target, 1.0f, 0.1f);
    EXPECT_FALSE(bad.driven[0]);
    EXPECT_EQ(bad.linear[0], 0.0f);
}

TEST_F(PhysRagdollBase, ASteeringStepOperationSteersInEachSubstep)
{
    physOP_REGISTRY& ops = m_system.GetOperations();
    STEER_RAGDOLL r;
    m3dMATR target;
    target.SetIdentity();
    target.m[3][0] = 10.0f;
    physStepSteer(&r, target, 1.0f);
    physStepSteer(nullptr, target, 1.0f);
    // The null target was refused, so one operation waits.
    EXPECT_EQ(ops.CountRagdollSteps(true), 1);
    ops.PromoteSteps();
    ops.SubstepPass(0.25f);
    // Bone 3 is driven only when steering from afar, so this shows the operation took the
    // whole-ragdoll path for a target 10 away.
    EXPECT_TRUE(r.driven[3]);
    ops.EndOfStepPass();
    EXPECT_EQ(ops.CountRagdollSteps(false), 0);
}

}   // namespace
