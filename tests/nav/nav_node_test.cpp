// Navigation nodes: reach radius, copy rules, compound activity (with member
// lists that loop), claims, parameters of the wrong kinds, and ids that name
// no node; the centre after each way a node can move.
#include <gtest/gtest.h>

#include <utility>

#include "engine/nav/nav_node.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Checks nodes first on their own, built on the stack and read straight back, then inside a
// manager's waypoint table. The table tests add a waypoint with Waypoint, keep the id it returns
// and reach the stored node again through Node(id), so a flag or shape changed there is seen by a
// compound that holds just the id. Steps inside a test build on one another: a claim, flag or name
// set by one line is what the next lines read, so their order matters.
TEST(NavNode, ReachRadiusFallsBackToPointThree)
{
    struct CASE {
        float distReach;
        float radius;
        bool set;
    };
    // Zero counts as unset just like -1: both answer false and still hand out 0.3, while 1.25
    // comes back as it is.
    for (const CASE& c : {CASE{-1.0f, 0.3f, false}, CASE{0.0f, 0.3f, false}, CASE{1.25f, 1.25f, true}}) {
        navNODE node;
        node.distReach = c.distReach;
        // Starts at a value no case expects, so the fallback must really be written even when the
        // call answers false.
        float radius = 0.0f;
        EXPECT_EQ(node.GetReachRadius(radius), c.set) << c.distReach;
        EXPECT_FLOAT_EQ(radius, c.radius);
        EXPECT_EQ(node.HasNoReachRadius(), !c.set);
    }
}

TEST(NavNode, CopiesResetTheCachedIndexAndOnlyAssignmentKeepsTheOffset)
{
    navNODE node{dsSTRING("a")};
    node.offset = {1.0f, 2.0f, 3.0f};
    node.cachedIndex = 5;
    node.flags = 0x30;
    node.distNodes = 4.0f;

    const navNODE copy(node);
    EXPECT_TRUE(nav_test::SameV(copy.offset, m3dV{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(copy.cachedIndex, -1);
    EXPECT_EQ(copy.flags, 0x30u);
    EXPECT_EQ(copy.distNodes, 4.0f);

    navNODE assigned;
    // A value unlike both -1 and the source's 5: the check below fails if assignment keeps the
    // target's index or takes the source's.
    assigned.cachedIndex = 9;
    assigned = node;
    EXPECT_TRUE(nav_test::SameV(assigned.offset, m3dV{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(assigned.cachedIndex, -1);
    // Each copy owns a shape of its own with the same name.
    EXPECT_NE(assigned.GetShape(), node.GetShape());
    EXPECT_EQ(assigned.GetName(), dsSTRING("a"));
    // Assigning a node to itself: since a node owns its shape, freeing the target's shape before
    // reading the source would lose the name.
    const navNODE& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.GetName(), dsSTRING("a"));
}

TEST(NavNode, CentreIsHalfAUnitUpTheShape)
{
    navNODE node;
    node.SetMatrixAtCenter({4.0f, 1.0f, -2.0f});
    m3dV c, p;
    node.GetCenter(c);
    node.GetWorldPosition(p);
    EXPECT_TRUE(nav_test::SameV(c, m3dV{4.0f, 1.0f, -2.0f}));
    // The position lies half a unit below the centre: 1 - 0.5 = 0.5.
    EXPECT_TRUE(nav_test::SameV(p, m3dV{4.0f, 0.5f, -2.0f}));
    node.offset = {0.0f, 0.0f, 1.0f};
    // The offset moves the raised point from z -2 to -1. Its height of 1.75 shows that the 0.5 is
    // not simply added to the centre's 1 or to the position's 0.5.
    node.GetRaisedPoint(0.5f, p);
    EXPECT_TRUE(nav_test::SameV(p, m3dV{4.0f, 1.75f, -1.0f}));
    // Height and offset do not count: from (4, -2) to (7, 2) in x and z the legs are 3 and 4, so
    // the distance is 5.
    EXPECT_FLOAT_EQ(node.HorizontalDistanceTo({7.0f, 100.0f, 2.0f}), 5.0f);
}

// The centre read back after each way a node's matrix or shape can change
// (fixed, value and object kinds) matches the one the shape's matrix gives
// then, and each change moves it, so a stale centre would show. SetHeading
// turns about the local axis the centre lies on, so it cannot move it.
TEST(NavNode, CentreFollowsEveryChangeOfMatrixOrShape)
{
    // Matrices and source nodes shared by the cases. The changes are plain function pointers,
    // which cannot capture, so they get these as an argument.
    struct GIVEN {
        m3dMATR moved, scaled;
        navNODE other{dsSTRING("other")}, otherValue{dsSTRING("value")};
    } g;
    // A tilted, placed matrix: each change below moves the centre off it.
    m3dMATR tilted;
    // Rows 0 and 1 are perpendicular and of length 1 (0.36 + 0.64), row 3 is the position. The
    // centre is half of row 1 added to row 3: (0.3, 0.4, 0) + (1, 2, 3) = (1.3, 2.4, 3).
    tilted.SetIdentity();
    tilted.m[1][0] = 0.6f;
    tilted.m[1][1] = 0.8f;
    tilted.m[0][0] = 0.8f;
    tilted.m[0][1] = -0.6f;
    tilted.m[3][0] = 1.0f;
    tilted.m[3][1] = 2.0f;
    tilted.m[3][2] = 3.0f;
    g.moved = tilted;
    // Same tilt at another place, (-5, 2, 7), which shifts the centre by (-6, 0, 4).
    g.moved.m[3][0] = -5.0f;
    g.moved.m[3][2] = 7.0f;
    g.scaled = tilted;
    for (int c = 0; c < 3; ++c)
        g.scaled.m[1][c] *= 4.0f;
    // Without another x, a Repair that brought the stretched row 1 back to unit length would put
    // the centre where it started, and the check that each change moves it would fail.
    g.scaled.m[3][0] = 4.0f;
    g.other.GetShape()->SetMatrix(g.moved);
    // Another shape kind than the target's, so assigning this node has to change the kind and not
    // just the contents.
    g.otherValue.ConvertShape(navShapeAddValue);
    g.otherValue.GetShape()->SetMatrix(g.moved);

    struct CASE {
        const char* what;
        void (*change)(navNODE& n, const GIVEN& g);
    };
    const CASE cases[] = {
        {"SetMatrixAtCenter",
         [](navNODE& n, const GIVEN&) {
             n.SetMatrixAtCenter({9.0f, 1.0f, 2.0f});
         }},
        {"SetCenterMatrix", [](navNODE& n, const GIVEN& g) { n.SetCenterMatrix(g.moved); }},
        {"shape SetMatrix", [](navNODE& n, const GIVEN& g) { n.GetShape()->SetMatrix(g.moved); }},
        {"shape SetFixedMatrix", [](navNODE& n, const GIVEN& g) { n.GetShape()->SetFixedMatrix(g.moved); }},
        {"shape CombineMatrix", [](navNODE& n, const GIVEN& g) { n.GetShape()->CombineMatrix(g.moved, 2); }},
        {"shape Repair",
         [](navNODE& n, const GIVEN& g) {
             n.GetShape()->SetMatrix(g.scaled);
             m3dV before, after;
             // Reading the centre between the two calls gives a stale value the chance to exist
             // before Repair changes the matrix.
             n.GetCenter(before);
             n.GetShape()->Repair();
             n.GetCenter(after);
             EXPECT_FALSE(nav_test::SameV(before, after));
         }},
        {"shape assigned",
         [](navNODE& n, const GIVEN& g) {
             *static_cast<navSHAPE_FIXED*>(n.GetShape()) = *static_cast<const navSHAPE_FIXED*>(g.other.GetShape());
         }},
        {"node assigned in place", [](navNODE& n, const GIVEN& g) { n = g.other; }},
        {"node assigned another kind", [](navNODE& n, const GIVEN& g) { n = g.otherValue; }},
        {"SetShape", [](navNODE& n, const GIVEN& g) { n.SetShape(new navSHAPE_FIXED(g.moved, dsSTRING("set"))); }},
        {"to a value kind, then moved",
         [](navNODE& n, const GIVEN& g) {
             n.ConvertShape(navShapeAddValue);
             n.GetShape()->SetMatrix(g.moved);
         }},
        {"bound to an object, then moved",
         [](navNODE& n, const GIVEN& g) {
             n.ConvertShape(navShapeBindToObject);
             n.GetShape()->SetFixedMatrix(g.moved);
         }},
        {"bound, moved, made fixed again",
         [](navNODE& n, const GIVEN& g) {
             // The move happens while the node is bound, so the way back to a fixed shape must end
             // with a centre that fits the matrix set in between.
             n.ConvertShape(navShapeBindToObject);
             n.GetShape()->SetFixedMatrix(g.moved);
             n.ConvertShape(navShapeToFixed);
         }},
    };
    for (const CASE& c : cases) {
        // A fresh node for each case, so no change builds on the one before.
        navNODE node{dsSTRING("n")};
        node.GetShape()->SetMatrix(tilted);
        m3dV start;
        // Has to be read before the change: it is the value a stale centre would still show, and
        // the one the result must differ from.
        node.GetCenter(start);
        c.change(node, g);
        m3dMATR m;
        node.GetShape()->GetMatrix(m);
        m3dV want, got;
        // The expected centre is worked out from the shape's present matrix, without going through
        // GetCenter.
        m.TransformPointTo(m3dV{0.0f, 0.5f, 0.0f}, want);
        node.GetCenter(got);
        EXPECT_NEAR(got.x, want.x, 1e-5f) << c.what;
        EXPECT_NEAR(got.y, want.y, 1e-5f) << c.what;
        EXPECT_NEAR(got.z, want.z, 1e-5f) << c.what;
        // A squared length, so the centre must have moved by more than 0.001. A change that did
        // nothing would otherwise pass the comparisons above.
        EXPECT_GT((got - start).LengthSq(), 1e-6f) << c.what;
        // Copies and moves of the node carry the same centre.
        const navNODE copy(node);
        // The move is made from a second copy, which leaves the node itself untouched.
        navNODE source(node);
        const navNODE taken(std::move(source));
        m3dV fromCopy, fromTaken;
        copy.GetCenter(fromCopy);
        taken.GetCenter(fromTaken);
        EXPECT_TRUE(nav_test::SameV(fromCopy, got)) << c.what;
        EXPECT_TRUE(nav_test::SameV(fromTaken, got)) << c.what;
    }
}

// Adds a builder for group nodes. Members are stored as ids and not checked against the table
// here, so a test may name an id that does not exist yet or never will.
class NavCompound : public NavTest {
protected:
    // A compound node over the given member ids; its id.
    int32_t Compound(std::initializer_list<int32_t> members)
    {
        // The count grows with each waypoint added, which keeps the names of several groups in one
        // test apart. The table refuses a name it already has.
        navNODE node{dsStrFormat("group%d", m_manager.WaypointCount())};
        // The shape must be a compound before members are added to it.
        node.ConvertShape(navShapeUpgradeToCompound);
        for (int32_t id : members)
            node.GetShape()->AddMember(uint16_t(id));
        return m_manager.AddWaypoint(node);
    }
};

TEST_F(NavCompound, OneActiveMemberMakesItActive)
{
    const int32_t a = Waypoint("a", {0, 0, 0}, navNODE_BLOCKED_B);
    const int32_t b = Waypoint("b", {1, 0, 0}, navNODE_BLOCKED_B | navNODE_ACTIVE);
    // 30000 names no waypoint here; such a member must not disturb the answers about the other
    // two.
    const int32_t group = Compound({a, b, 30000});
    EXPECT_TRUE(Node(group).IsCompound());
    EXPECT_NE(Node(group).flags & navNODE_OBJECT_BOUND, 0u);
    EXPECT_FALSE(Node(group).IsActive());   // 0x4 blocks members
    EXPECT_TRUE(Node(group).AllMembersBlocked(0));
    // Replaces all flags, which clears the block. The group was built earlier, so its answer has
    // to come from the members as they are at the call.
    Node(b).flags = navNODE_ACTIVE;
    EXPECT_TRUE(Node(group).IsActive());
    EXPECT_FALSE(Node(group).AllMembersBlocked(0));
    EXPECT_TRUE(Node(group).IsMember(b));
    // The id is compared whole: with the top bit set it is not taken for b.
    EXPECT_FALSE(Node(group).IsMember(b | 0x8000));
    // Membership does not depend on activity: a is still blocked and not active.
    EXPECT_TRUE(Node(group).IsMemberNode(&Node(a)));
}

TEST_F(NavCompound, MemberListsThatLoopEndWithoutAnswer)
{
    // The group lists itself (its own id is the next one) and a group that
    // lists it back.
    const int32_t self = m_manager.WaypointCount();
    // At this moment self + 1 names nothing yet; the next group added takes that id and closes the
    // second loop.
    const int32_t group = Compound({self, self + 1});
    const int32_t other = Compound({group});
    // The loops exist only if the predicted id was right, so this must hold before the answers
    // mean anything.
    ASSERT_EQ(group, self);
    EXPECT_FALSE(Node(group).IsActive());
    EXPECT_FALSE(Node(other).IsUsableBy(1, 6));
    EXPECT_EQ(Node(group).ClaimFor(1), 0);
    // The predicate accepts any node, so false shows that no member's answer was counted before
    // the walk ended.
    EXPECT_FALSE(Node(group).AnyMemberPasses([](const navNODE&) { return true; }));
}

TEST_F(NavCompound, ClaimsOfMembersGoThroughTheCompound)
{
    const int32_t a = Waypoint("a", {0, 0, 0});
    Node(a).ConvertShape(navShapeUpgradeToDir);
    const int32_t group = Compound({a});
    // The group hands the claim on to its member and returns the claimer's id.
    EXPECT_EQ(Node(group).ClaimFor(3), 3);
    EXPECT_TRUE(Node(a).IsClaimedBy(3));
    EXPECT_TRUE(Node(group).IsActiveAndClaimed());
    EXPECT_FALSE(Node(group).IsClaimedBy(3));   // a compound is never claimed itself
    // -1 means that no owner is left.
    EXPECT_EQ(Node(group).ReleaseFrom(3), -1);
    EXPECT_FALSE(Node(group).IsActiveAndClaimed());
}

TEST_F(NavTest, AClaimedNodeIsUsableByItsOwnerOnly)
{
    const int32_t id = Waypoint("spot", {0, 0, 0});
    navNODE& node = Node(id);
    node.ConvertShape(navShapeUpgradeToDir);
    EXPECT_TRUE(node.IsUsableBy(7, 6));
    EXPECT_TRUE(node.IsUsableBy(8, 6));
    EXPECT_EQ(node.ClaimFor(7), 7);
    struct CASE {
        int32_t id;
        bool usable;
    };
    // -1 is also what an unclaimed shape reports as its owner, yet asking with it does not open a
    // claimed node.
    for (const CASE& c : {CASE{7, true}, CASE{8, false}, CASE{-1, false}})
        EXPECT_EQ(node.IsUsableBy(c.id, 6), c.usable) << c.id;
    // The answer is the id that holds the node after the call, so a caller knows it got the claim
    // by comparing with its own id.
    EXPECT_EQ(node.ClaimFor(8), 7);   // changes nothing
    EXPECT_EQ(node.GetShape()->GetOwnerId(), 7);
    // A release by someone else leaves the claim in place and answers with the holder.
    EXPECT_EQ(node.ReleaseFrom(8), 7);
    EXPECT_EQ(node.ReleaseFrom(7), -1);
    EXPECT_EQ(node.GetShape()->GetOwnerId(), -1);
    EXPECT_TRUE(node.IsUsableBy(8, 6));
    // Inactive or blocked nodes are usable by nobody.
    node.flags = 0;
    EXPECT_FALSE(node.IsUsableBy(8, 6));
    // The calls above pass 6 as the second argument; with 0 a temporary block still refuses.
    node.flags = navNODE_ACTIVE | navNODE_TEMP_BLOCKED;
    EXPECT_FALSE(node.IsUsableBy(8, 0));
}

// The loader ends with this function, so the section is used after it is gone.
psSECTION Parse(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "x", "", "");
}

TEST(NavNode, ReadParamsKeepsTheDefaultsForMissingKeysAndWrongKinds)
{
    struct CASE {
        const char* text;
        float distReach;
        float distNodes;
        uint32_t flags;
    };
    // Without a WP section, or with a WP that is a number, the distances take their defaults and
    // the flags are cleared. With a section the 0x40 already set stays: a plain yes adds 0x20 to
    // make 0x60, while a quoted "yes" is the wrong kind and adds nothing.
    const CASE cases[] = {
        {"", -1.0f, 10.0f, 0},
        {"WP {\n distReach = 2.5\n distNodes = 4\n isReport = yes\n}\n", 2.5f, 4.0f, 0x60},
        {"WP {\n distReach = \"far\"\n distNodes { a = 1 }\n isReport = \"yes\"\n}\n", -1.0f, 10.0f, 0x40},
        {"WP = 3", -1.0f, 10.0f, 0},
    };
    for (const CASE& c : cases) {
        navNODE node;
        // This and the flags below differ from the defaults, so falling back is told apart from
        // leaving the node alone.
        node.distNodes = 7.0f;
        node.flags = 0x40;
        EXPECT_TRUE(node.ReadParams(Parse(c.text)));
        EXPECT_EQ(node.distReach, c.distReach) << c.text;
        EXPECT_EQ(node.distNodes, c.distNodes) << c.text;
        EXPECT_EQ(node.flags, c.flags) << c.text;
    }
}

TEST_F(NavTest, IdsWithTheTopBitOrPastTheCountNameNoNode)
{
    EXPECT_EQ(m_manager.WaypointCount(), 2);   // the two virtual waypoints
    EXPECT_EQ(m_manager.FindWaypoint(navWP_SOURCE), 0);
    EXPECT_EQ(m_manager.FindWaypoint(navWP_DEST), 1);
    // 2 is the first id past the table. 0x8000 and 0x8001 would become the valid ids 0 and 1 if
    // the top bit were dropped.
    for (int32_t id : {-1, 2, 0x8000, 0x8001, 0xFFFF, 70000})
        EXPECT_EQ(navGetNodeById(id), nullptr) << id;
    EXPECT_NE(navGetNodeById(1), nullptr);
    // Both lookups go through the host: without one even id 0 and a known name find nothing.
    navSetAiHost(nullptr);
    EXPECT_EQ(navGetNodeById(0), nullptr);
    EXPECT_EQ(aiFindWaypointByName(navWP_SOURCE), -1);
}

TEST_F(NavTest, TheWaypointTableRefusesIdsPast32767WithTheReason)
{
    // With true the table starts without the virtual waypoints, so w0 gets id 0 and the loop can
    // fill every id.
    m_manager.Reset(true);
    for (int32_t i = 0; i < navMAX_WAYPOINTS; ++i)
        ASSERT_EQ(m_manager.FindOrAddWaypoint(dsStrFormat("w%d", i).CStr()), i);
    // Filled beforehand, so the comparison shows that the reason replaces old text and is not
    // added to it.
    dsSTRING error("unknown error");
    EXPECT_EQ(m_manager.FindOrAddWaypoint("one more", &error), -1);
    EXPECT_EQ(error, dsSTRING("waypoint \"one more\" refused: the table holds 32768 waypoints (ids 0 to 32767)"));
    EXPECT_EQ(m_manager.FindOrAddWaypoint("w32767"), 32767);   // existing names still answer
    dsSTRING twice;
    // A plain Reset brings the virtual waypoints back, which is why the destination's name is
    // taken.
    m_manager.Reset();
    EXPECT_EQ(m_manager.AddWaypoint(navNODE(dsSTRING(navWP_DEST)), &twice), -1);
    EXPECT_EQ(twice, dsSTRING("waypoint \"wp-dest\" exists already"));
}

TEST_F(NavTest, RenamingAndRemovingKeepTheNameIndexInStep)
{
    const int32_t id = Waypoint("old", {0, 0, 0});
    // Renaming through the node itself must reach the manager's index: the old name goes and the
    // new one leads to the same id.
    Node(id).SetName("new");
    EXPECT_EQ(m_manager.FindWaypoint("old"), -1);
    EXPECT_EQ(m_manager.FindWaypoint("new"), id);
    // Gives the removal something to undo: afterwards the shape is fixed again and the object flag
    // is gone.
    Node(id).ConvertShape(navShapeToObjectDir);
    m_manager.RemoveWaypoint(id);
    // The slot stays in the table, marked as deleted, so the id still reaches the node.
    EXPECT_NE(Node(id).flags & navNODE_DELETED, 0u);
    EXPECT_EQ(Node(id).GetShape()->GetKind(), navSHAPE_KIND_FIXED);
    EXPECT_EQ(Node(id).flags & navNODE_OBJECT_BOUND, 0u);
    EXPECT_EQ(m_manager.FindWaypoint("new"), id);   // the index keeps the name
    // With the top bit set the id names no node, even though its low bits do.
    m_manager.RemoveWaypoint(0x8000 | id);          // nothing
    m_manager.RemoveWaypoint(-3);
}

}   // namespace
