// Procedural pivot controllers: speed caps, groups and their handlers, the
// pan's wrap, the set's flags, the controller order, the approach, the
// targets and the bones they turn.
#include "engine/anim/anm_pivot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/anm_project.h"
#include "engine/obj/m3d_object.h"

namespace pivot_test {

// Builds pivot sets over a five-bone tree and checks the angles, flags and matrices that come out.
// A set gains controllers either from Load on procedural entries or from GetOrCreate on one bone,
// is stepped by UpdateAll, and turns the bones only when ApplyAll is called. Settle is the shared
// loop that steps a set until its flags report every controller at target. In the tests that use
// both, BONES is declared before the set, so the set is gone before the tree is deleted.
constexpr float kTol = 1e-3f;

// root > spine > neck > head, and "arm" beside the spine.
struct BONES {
    // Parents are made before their children, since Make links at once. Local matrices start as
    // identity, so a turn read from one later comes from ApplyAll.
    BONES()
    {
        root = Make("root", nullptr);
        spine = Make("spine", root);
        neck = Make("neck", spine);
        head = Make("head", neck);
        arm = Make("arm", root);
    }
    // Deleting the root takes every bone linked below it, so the other four pointers need no
    // delete of their own.
    ~BONES() { m3dOBJECT::DeleteTree(root); }
    // A copy would hold the same root and delete the tree twice.
    BONES(const BONES&) = delete;
    BONES& operator=(const BONES&) = delete;
    // A null parent leaves the new object unlinked, which is how the root is made.
    static m3dOBJECT* Make(const char* name, m3dOBJECT* parent)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->AllocLocalMatrix().SetIdentity();
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        return o;
    }
    m3dOBJECT* root;
    m3dOBJECT* spine;
    m3dOBJECT* neck;
    m3dOBJECT* head;
    m3dOBJECT* arm;
};

animPROC_ANIM Entry(const char* name)
{
    animPROC_ANIM entry;
    entry.name = dsSTRID(name);
    return entry;
}

// Runs updates of dt until the set reports every controller at target
// (at most n).
int Settle(animPIVOT_SET& set, const animPIVOT_LIMITS& limits, float pan, float tilt, int n = 2000)
{
    for (int i = 0; i < n; ++i) {
        // The flags are read after the update, so a set already at its target still takes one
        // round and gives 1, never 0. The default 2000 rounds of 0.05 s cover 100 s.
        set.UpdateAll(limits, 0.0f, 0.05f, pan, tilt, 0.0f, 0.0f);
        if (set.GetFlags() & animPIVOT_ALL_REACHED)
            return i + 1;
    }
    // A negative result keeps "never settled" apart from any round count, so a check for more than
    // 0 catches it.
    return -1;
}

TEST(AnmPivot, LoadCapsTheSpeedsAndSkipsMissingBones)
{
    BONES b;
    dsVECTOR<animPROC_ANIM> entries;
    animPROC_ANIM look = Entry("look");
    look.AddPivot(animPIVOT_AXIS_PAN, "neck", 0.5f, 500.0f);
    look.AddPivot(animPIVOT_AXIS_TILT, "head", 1.0f, 40.0f);
    look.AddPivot(animPIVOT_AXIS_PAN, "ghost", 1.0f, 40.0f);
    entries.Push(look);
    // Each pass loads the same entries into a new set, so only the cap differs between the two
    // results.
    for (const bool cap : {true, false}) {
        animPIVOT_SET set(b.root);
        set.Load(entries, cap);
        ASSERT_EQ(set.GetControllerCount(), 2) << "the missing bone is skipped";
        const animPIVOT_GROUP* group = set.GetGroup(set.GetGroupIndex(dsSTRID("look")));
        ASSERT_NE(group, nullptr);
        // Speed and weight are looked up in the group by controller, not on the controller itself.
        // The second argument of set.Find is the axis, 1 for pan and 0 for tilt.
        const auto* neck = group->Find(set.Find(b.neck, 1));
        ASSERT_NE(neck, nullptr);
        // With the cap, 500 comes down to 90; without it, the entry's speed is kept. The head's 40
        // lies under the cap and is the same both ways.
        EXPECT_FLOAT_EQ(neck->speed, cap ? 90.0f : 500.0f);
        EXPECT_FLOAT_EQ(neck->weight, 0.5f);
        EXPECT_FLOAT_EQ(group->Find(set.Find(b.head, 0))->speed, 40.0f);
    }
}

TEST(AnmPivot, GroupsDriveTheirControllersAndOffDrivesAll)
{
    BONES b;
    dsVECTOR<animPROC_ANIM> entries;
    animPROC_ANIM look = Entry("look");
    look.AddPivot(animPIVOT_AXIS_PAN, "neck", 0.5f, 90.0f);
    animPROC_ANIM aim = Entry("aim");
    aim.AddPivot(animPIVOT_AXIS_TILT, "spine", 1.0f, 90.0f);
    entries.Push(look);
    entries.Push(aim);
    animPIVOT_SET set(b.root);
    set.Load(entries, true);
    ASSERT_EQ(set.GetControllerCount(), 2);
    animPIVOT_CTRL* neck = set.Find(b.neck, 1);
    animPIVOT_CTRL* spine = set.Find(b.spine, 0);
    const animPIVOT_LIMITS limits;

    // "OFF" (the start): both follow the full target.
    EXPECT_EQ(set.GetCurrentGroupIndex(), set.GetGroupIndex(dsSTRID("OFF")));
    EXPECT_GT(Settle(set, limits, 40.0f, 30.0f), 0);
    EXPECT_NEAR(neck->GetAngle(), 40.0f, kTol);
    EXPECT_NEAR(spine->GetAngle(), 30.0f, kTol);

    // "look": the neck at half the target, the spine (not listed) back to
    // 0 at 90 degrees a second.
    set.SelectGroup(dsSTRID("look"));
    // A single step of 0.1 s is taken before settling, so the speed of the return shows: 90 * 0.1
    // = 9 degrees, from 30 to 21.
    set.UpdateAll(limits, 0.0f, 0.1f, 40.0f, 30.0f, 0.0f, 0.0f);
    EXPECT_NEAR(spine->GetAngle(), 30.0f - 9.0f, kTol);
    EXPECT_GT(Settle(set, limits, 40.0f, 30.0f), 0);
    // Half of the 40 degree target is 20. The spine ends at 0 although the tilt target is still
    // 30, because "look" does not list it.
    EXPECT_NEAR(neck->GetAngle(), 20.0f, kTol);
    EXPECT_NEAR(spine->GetAngle(), 0.0f, kTol);

    // An unknown id changes nothing; the null id goes back to "OFF".
    set.SelectGroup(dsSTRID("nothing"));
    EXPECT_EQ(set.GetCurrentGroupIndex(), set.GetGroupIndex(dsSTRID("look")));
    set.SelectGroup(dsSTRID());
    EXPECT_EQ(set.GetCurrentGroupIndex(), set.GetGroupIndex(dsSTRID("OFF")));
    // AddGroup keeps the first handler of an id.
    const animPIVOT_GROUP* first = set.GetGroup(set.GetGroupIndex(dsSTRID("look")));
    set.AddGroup(dsSTRID("look"));
    EXPECT_EQ(set.GetGroup(set.GetGroupIndex(dsSTRID("look"))), first);
    // "OFF", "look" and "aim"; the repeated AddGroup added none.
    EXPECT_EQ(set.GetGroupCount(), 3);
}

TEST(AnmPivot, PanWrapsThroughTheBack)
{
    BONES b;
    animPIVOT_SET set(b.root);
    animPIVOT_CTRL* pan = set.GetOrCreate(b.neck, 1);
    // From 170 to -170 it is 20 degrees through the back and 340 through the front.
    pan->SetAngle(170.0f);
    const animPIVOT_LIMITS limits;
    float previous = 170.0f;
    float travelled = 0.0f;
    // The flags are tested before the first update, so the loop runs only if a new set starts
    // without the reached flag. The 200 rounds bound a pan that never arrives.
    for (int i = 0; i < 200 && !(set.GetFlags() & animPIVOT_ALL_REACHED); ++i) {
        set.UpdateAll(limits, 0.0f, 0.02f, -170.0f, 0.0f, 0.0f, 0.0f);
        // A step over the seam, such as 179 to -179, reads as -358; adding 360 gives the 2 degrees
        // really travelled.
        float step = pan->GetAngle() - previous;
        if (step < -180.0f)
            step += 360.0f;
        travelled += std::fabs(step);
        EXPECT_TRUE(pan->GetAngle() >= 170.0f - kTol || pan->GetAngle() <= -170.0f + kTol)
            << "never through the front: " << pan->GetAngle();
        previous = pan->GetAngle();
    }
    EXPECT_NEAR(pan->GetAngle(), -170.0f, 0.01f);
    // 10 degrees up to 180 and 10 more down to -170. A way through the front would add up to 340.
    EXPECT_NEAR(travelled, 20.0f, 0.1f);
    // The limits hold the angle.
    animPIVOT_LIMITS narrow;
    // The bounds are given the wrong way round and still mean -30 to 30, so a target of 80 is held
    // at 30.
    narrow.panMin = 30.0f;
    narrow.panMax = -30.0f;   // either order
    Settle(set, narrow, 80.0f, 0.0f);
    EXPECT_NEAR(pan->GetAngle(), 30.0f, kTol);
}

TEST(AnmPivot, TheFlagsTellAllAtZeroAndAllReached)
{
    BONES b;
    animPIVOT_SET set(b.root);
    set.GetOrCreate(b.neck, 1);
    set.GetOrCreate(b.head, 0);
    const animPIVOT_LIMITS limits;
    // Both targets are 0 and no controller has moved, so one state satisfies both flags.
    set.UpdateAll(limits, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(set.GetFlags() & (animPIVOT_ALL_ZERO | animPIVOT_ALL_REACHED),
              animPIVOT_ALL_ZERO | animPIVOT_ALL_REACHED);
    // One short step leaves the set under way: no longer all at zero, and not yet all at target.
    set.UpdateAll(limits, 0.0f, 0.05f, 30.0f, 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(set.GetFlags() & (animPIVOT_ALL_ZERO | animPIVOT_ALL_REACHED), 0u);
    ASSERT_GT(Settle(set, limits, 30.0f, 10.0f), 0);
    EXPECT_EQ(set.GetFlags() & (animPIVOT_ALL_ZERO | animPIVOT_ALL_REACHED), animPIVOT_ALL_REACHED);
    EXPECT_NEAR(set.Find(b.head, 0)->GetAngle(), 10.0f, kTol);
    // Constant speed: 90 degrees a second exactly.
    set.SetConstantSpeed(true);
    // Only the pan target changes. At 90 degrees a second for 0.1 s the neck goes from 30 to 21.
    set.UpdateAll(limits, 0.0f, 0.1f, 0.0f, 10.0f, 0.0f, 0.0f);
    EXPECT_NEAR(set.Find(b.neck, 1)->GetAngle(), 21.0f, kTol);
}

TEST(AnmPivot, ControllersKeepTiltFirstAndAncestorsFirst)
{
    BONES b;
    animPIVOT_SET set(b.root);
    // The order of creation is deliberately not the expected one, so the positions checked below
    // come from sorting on insertion.
    set.GetOrCreate(b.head, 1);
    set.GetOrCreate(b.spine, 1);
    set.GetOrCreate(b.neck, 0);
    set.GetOrCreate(b.neck, 1);
    EXPECT_EQ(set.GetOrCreate(b.neck, 1), set.Find(b.neck, 1)) << "found, not made again";
    // The axis is 0 or 1; another value gives null and adds no controller, as the count of 4
    // confirms.
    EXPECT_EQ(set.GetOrCreate(b.neck, 2), nullptr);
    ASSERT_EQ(set.GetControllerCount(), 4);
    EXPECT_EQ(set.GetController(0)->GetBone(), b.neck);
    EXPECT_EQ(set.GetController(0)->GetKind(), 0);
    EXPECT_EQ(set.GetController(1)->GetBone(), b.spine);
    EXPECT_EQ(set.GetController(2)->GetBone(), b.neck);
    EXPECT_EQ(set.GetController(3)->GetBone(), b.head);
    // Values carry the axis in their component.
    animPIVOT_CTRL* tilt = set.Find(b.neck, 0);
    // A tilt controller takes the y component, so 7 is added and the 5 in x is ignored.
    tilt->AddInput(m3dV{5.0f, 7.0f, 0.0f});
    EXPECT_FLOAT_EQ(tilt->GetAngle(), 7.0f);
    EXPECT_FLOAT_EQ(tilt->GetValue().y, 7.0f);
    EXPECT_FLOAT_EQ(set.Find(b.head, 1)->MakeValue(3.0f).x, 3.0f);
}

TEST(AnmPivot, TheApproachNeverOvershoots)
{
    struct CASE {
        float target, current, speed, dt;
    } cases[] = {{10, 0, 90, 0.05f}, {10, 0, 500, 1.0f}, {-5, 5, 1500, 0.1f}, {1, 0, 0, 0.5f}, {0, 0, 90, 0.1f}};
    for (const CASE& c : cases) {
        // animApproach moves its second argument in place, so a copy is passed and the case keeps
        // the start value.
        float current = c.current;
        const bool reached = animApproach(c.target, current, c.speed, c.dt);
        EXPECT_LE(std::fabs(c.target - current), std::fabs(c.target - c.current) + kTol);
        EXPECT_TRUE((current - c.current) * (c.target - c.current) >= 0.0f) << "toward the target";
        // The result must agree with the distance left. A speed of 0 therefore gives false while
        // the target is 1 away, and a start on the target gives true.
        EXPECT_EQ(reached, std::fabs(c.target - current) < 1e-6f);
    }
    float at = 0.0f;
    EXPECT_TRUE(animApproach(0.0f, at, 90.0f, 0.1f));
}

TEST(AnmPivot, TargetsAndTheBonesTurn)
{
    BONES b;
    animPIVOT_SET set(b.root);
    const m3dV origin{0.0f, 0.0f, 0.0f};
    const m3dV forward{0.0f, 0.0f, 1.0f};
    const m3dV up{0.0f, 1.0f, 0.0f};
    // One unit to the side and one ahead make 45 degrees. The sign is not fixed here, hence the
    // absolute value; the mirrored point below must give the opposite one.
    animPanTiltTargets(set, origin, forward, origin, up, m3dV{1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(std::fabs(set.panTarget), 45.0f, kTol);
    EXPECT_NEAR(set.tiltTarget, 0.0f, kTol);
    const float side = set.panTarget;
    animPanTiltTargets(set, origin, forward, origin, up, m3dV{-1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(set.panTarget, -side, kTol) << "the other side, the other sign";
    // One up and one ahead: 45 degrees of tilt and no pan. The pan target is replaced on each
    // call, not added to.
    animPanTiltTargets(set, origin, forward, origin, up, m3dV{0.0f, 1.0f, 1.0f});
    EXPECT_NEAR(set.tiltTarget, 45.0f, kTol);
    EXPECT_NEAR(set.panTarget, 0.0f, kTol);
    animPanTiltTargets(set, origin, m3dV{0, 0, 0}, origin, up, m3dV{0.0f, 1.0f, 1.0f});
    EXPECT_NEAR(set.tiltTarget, 45.0f, kTol) << "a zero direction changes nothing";

    // A pan turns its bone about the up direction.
    animPIVOT_CTRL* pan = set.GetOrCreate(b.neck, 1);
    pan->SetAngle(90.0f);
    b.root->UpdateSubtree();
    animPIVOT_APPLY context;
    set.ApplyAll(context);
    // Row 0 of the matrix is the bone's x axis. A quarter turn about y takes (1, 0, 0) to (0, 0,
    // 1) or (0, 0, -1), and either sign passes.
    EXPECT_NEAR(std::fabs(b.neck->GetLocal().m[0][2]), 1.0f, kTol) << "the x axis turned onto z";
    // A bone flagged to be left is not turned.
    b.head->flags |= 0x2000;
    // The head gets a controller at 90 degrees like the neck, so only the flag can keep m[0][0] at
    // 1; a turn would make it 0.
    set.GetOrCreate(b.head, 1)->SetAngle(90.0f);
    b.root->UpdateSubtree();
    set.ApplyAll(context);
    EXPECT_NEAR(b.head->GetLocal().m[0][0], 1.0f, kTol);
}

}   // namespace pivot_test
