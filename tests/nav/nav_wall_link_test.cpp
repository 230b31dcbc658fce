// Wall links: the test, the cached sub-path and its build over the wall's
// members, link renewal, the manager's moved hideout list, and the enabled
// bits of node sets.
#include "engine/nav/nav_wall_link.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"

namespace {

// Adds to the shared navigation fixture the two kinds of node the wall tests need, compounds with
// members and directed spots, and turns a path into plain ids for comparison.
class NavWallLink : public nav_test::NavTest {
protected:
    // A compound node over the member ids (none: an empty compound).
    int32_t Wall(const char* name, std::initializer_list<int32_t> members, const m3dV& at = {0, 0, 0})
    {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(at);
        node.flags = navNODE_ACTIVE;
        // The conversion comes first because members are added to the compound shape. GetShape is
        // called again after it, since a conversion returns the shape to use and may have replaced
        // the old one.
        node.ConvertShape(navShapeUpgradeToCompound);
        for (int32_t id : members)
            node.GetShape()->AddMember(uint16_t(id));
        return m_manager.AddWaypoint(node);
    }
    // Converts the node in place, after the manager has given it an id. The directed shape is what
    // makes it a hideout waypoint; the same node left plain is not one.
    int32_t Spot(const char* name, const m3dV& at)
    {
        const int32_t id = Waypoint(name, at);
        Node(id).ConvertShape(navShapeUpgradeToDir);
        return id;
    }
    static std::vector<int32_t> Ids(const navPATH& path)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < path.Count(); ++i)
            ids.push_back(path.NodeIdAt(i));
        return ids;
    }
};

TEST_F(NavWallLink, OnlyACompoundWithMembersIsAWallLink)
{
    const int32_t spot = Spot("spot", {1, 0, 0});
    const int32_t plain = Waypoint("plain", {2, 0, 0});
    const int32_t wall = Wall("wall", {spot});
    // Has the compound kind but no members, so it is neither a wall link nor a hideout waypoint:
    // the kind alone does not decide.
    const int32_t bare = Wall("bare", {});
    EXPECT_TRUE(navIsWallLink(&Node(wall)));
    EXPECT_FALSE(navIsWallLink(&Node(bare)));
    EXPECT_FALSE(navIsWallLink(&Node(spot)));
    EXPECT_FALSE(navIsWallLink(nullptr));
    EXPECT_TRUE(navIsHideoutWaypoint(&Node(wall)));
    EXPECT_TRUE(navIsHideoutWaypoint(&Node(spot)));
    EXPECT_FALSE(navIsHideoutWaypoint(&Node(plain)));
    EXPECT_FALSE(navIsHideoutWaypoint(&Node(bare)));

    // The sub-path is cached on the wall link, made once; a copy has none.
    EXPECT_EQ(navWallSubPath(&Node(wall), false), nullptr);
    navWALL_SUB_PATH* sub = navWallSubPath(&Node(wall), true);
    ASSERT_NE(sub, nullptr);
    // The building tests below rely on these defaults, four steps and a reach of 10, wherever they
    // do not set their own.
    EXPECT_EQ(sub->stepLimit, 4);
    EXPECT_FLOAT_EQ(sub->reach, 10.0f);
    // The same pointer shows that asking to create a second time returns the cached sub-path
    // instead of replacing it.
    EXPECT_EQ(navWallSubPath(&Node(wall), true), sub);
    // Asking to create does not help a node that is no wall link: the answer is still null, so
    // callers must check it.
    EXPECT_EQ(navWallSubPath(&Node(spot), true), nullptr);
    navNODE copy(Node(wall));
    EXPECT_EQ(navWallSubPath(&copy, false), nullptr);
}

// Members 6 apart along x: hops of at most 10 from the member nearest the
// entry to the one nearest the exit, at most `limit` steps.
TEST_F(NavWallLink, TheSubPathChainsTheMembersFromEntryToExit)
{
    const int32_t m0 = Spot("m0", {0, 0, 0});
    const int32_t m1 = Spot("m1", {6, 0, 0});
    const int32_t m2 = Spot("m2", {12, 0, 0});
    const int32_t m3 = Spot("m3", {18, 0, 0});
    // Lies 42 beyond m3, over four times the reach, so no chain can get to it although it is a
    // member.
    const int32_t far = Spot("far", {60, 0, 0});
    const int32_t wall = Wall("wall", {m0, m1, m2, m3, far});
    struct CASE {
        const char* what;
        m3dV entry, exit;
        int32_t limit;
        uint32_t blockM1;
        std::vector<int32_t> steps;   // empty: no sub-path
    };
    // In the first case the entry is nearest m0 and the exit nearest m3. From m0 only m1 is within
    // 10, as m2 is 12 away, so all four members are needed. A limit of 3 therefore fails outright
    // instead of giving a shortened path, and blocking m1 leaves a gap of 12 that no hop can
    // cross.
    const CASE cases[] = {
        {"across", {-1, 0, 0}, {19, 0, 0}, 4, 0, {m0, m1, m2, m3}},
        {"backwards", {19, 0, 0}, {-1, 0, 0}, 4, 0, {m3, m2, m1, m0}},
        {"one hop within reach", {5, 0, 0}, {13, 0, 0}, 4, 0, {m1, m2}},
        {"enter and leave at one member", {12, 1, 0}, {12, -1, 0}, 4, 0, {m2}},
        {"past the step limit", {-1, 0, 0}, {19, 0, 0}, 3, 0, {}},
        {"a blocked member breaks the chain", {-1, 0, 0}, {19, 0, 0}, 4, navNODE_BLOCKED, {}},
        {"a member out of reach", {-1, 0, 0}, {61, 0, 0}, 4, 0, {}},
    };
    for (const CASE& c : cases) {
        // Assigned anew for each case, so a block set by one case does not carry over to the next.
        Node(m1).flags = navNODE_ACTIVE | c.blockM1;
        navWALL_SUB_PATH sub;
        sub.stepLimit = c.limit;
        const bool built = navBuildWallSubPath(Node(wall), c.entry, c.exit, sub);
        // Result and path must agree: a failed build returns false and leaves the path empty, with
        // no half-built chain.
        EXPECT_EQ(built, !c.steps.empty()) << c.what;
        EXPECT_EQ(Ids(sub.path), c.steps) << c.what;
    }
    // Not a wall link: nothing, and a stale sub-path is cleared.
    navWALL_SUB_PATH sub;
    // Fills the sub-path first, so that the clearing can be seen. It succeeds because the last
    // case left m1 unblocked.
    ASSERT_TRUE(navBuildWallSubPath(Node(wall), {-1, 0, 0}, {19, 0, 0}, sub));
    EXPECT_FALSE(navBuildWallSubPath(Node(m0), {-1, 0, 0}, {19, 0, 0}, sub));
    EXPECT_TRUE(sub.path.IsEmpty());
}

// The reach decides the hops: a member off the line is taken when the exit
// lies beyond reach, and left out once it is within reach.
TEST_F(NavWallLink, TheReachDecidesTheHops)
{
    // a and z are 11 apart, just over the default reach of 10. By way of b the hops are about 7.2
    // and 6.4, so the first build goes round through it.
    const int32_t a = Spot("a", {0, 0, 0});
    const int32_t b = Spot("b", {6, 0, 4});
    const int32_t z = Spot("z", {11, 0, 0});
    const int32_t wall = Wall("wall", {a, b, z});
    navWALL_SUB_PATH sub;
    ASSERT_TRUE(navBuildWallSubPath(Node(wall), {0, 0, 0}, {11, 0, 0}, sub));
    EXPECT_EQ(Ids(sub.path), (std::vector<int32_t>{a, b, z}));
    // Now equal to the distance from a to z, which still counts as within reach, so b is skipped.
    sub.reach = 11.0f;
    ASSERT_TRUE(navBuildWallSubPath(Node(wall), {0, 0, 0}, {11, 0, 0}, sub));
    EXPECT_EQ(Ids(sub.path), (std::vector<int32_t>{a, z}));
}

TEST_F(NavWallLink, RenewingMakesPlainAndObjectLinksCoverLinks)
{
    struct CASE {
        navSHAPE* (*convert)(navSHAPE*, navNODE&);
        bool renewed;
        int32_t kind;
    };
    // The plain and object shapes become directed object shapes and report true. The other three
    // keep their kind and report false.
    for (const CASE& c : {CASE{&navShapeToFixed, true, navSHAPE_KIND_OBJECT_DIR},
                          CASE{&navShapeToObject, true, navSHAPE_KIND_OBJECT_DIR},
                          CASE{&navShapeToFixedValue, false, navSHAPE_KIND_FIXED_VALUE},
                          CASE{&navShapeToObjectDir, false, navSHAPE_KIND_OBJECT_DIR},
                          CASE{&navShapeToCompound, false, navSHAPE_KIND_COMPOUND}}) {
        // The name is built from the count before the node is added, and the check below rebuilds
        // it from the id. That works only while a new id equals the old count.
        const int32_t id = Waypoint(dsStrFormat("renewed%d", m_manager.WaypointCount()).CStr(), {3, 0, 1});
        ASSERT_GE(id, 0);
        Node(id).ConvertShape(c.convert);
        // A stale flag is put right either way.
        Node(id).flags ^= navNODE_OBJECT_BOUND;
        // The result tells only whether the shape was renewed. The flipped flag is corrected in
        // the false cases too, so false does not mean that the node was left untouched.
        EXPECT_EQ(navRenewLink(Node(id)), c.renewed) << c.kind;
        EXPECT_EQ(Node(id).GetShape()->GetKind(), c.kind);
        EXPECT_EQ((Node(id).flags & navNODE_OBJECT_BOUND) != 0, Node(id).GetShape()->IsObjectBound()) << c.kind;
        EXPECT_EQ(std::string(Node(id).GetName().CStr()), dsStrFormat("renewed%d", id).CStr());
        m3dV centre;
        Node(id).GetCenter(centre);
        EXPECT_TRUE(nav_test::SameV(centre, m3dV{3, 0, 1})) << c.kind;
    }
}

TEST_F(NavWallLink, MovedHideoutsAreListedOnceWallLinksFirst)
{
    const int32_t plain = Waypoint("plain", {0, 0, 0});
    const int32_t s1 = Spot("s1", {1, 0, 0});
    const int32_t s2 = Spot("s2", {2, 0, 0});
    const int32_t wall = Wall("wall", {s1});
    const int32_t loose = Spot("loose", {3, 0, 0});
    Node(loose).flags |= navNODE_UNSYSTEMED;

    // A plain waypoint is no hideout and -1 is no waypoint; both are refused and leave the list
    // empty.
    EXPECT_FALSE(m_manager.AddMovedHideout(plain));
    EXPECT_FALSE(m_manager.AddMovedHideout(-1));
    // Into an empty list a wall link goes at the end, like any other.
    EXPECT_TRUE(m_manager.AddMovedHideout(s1));
    EXPECT_TRUE(m_manager.AddMovedHideout(s2));
    // The list grows from s1, s2 to wall, s1, s2 and then, with the unsystemed node, to loose,
    // wall, s1, s2. The repeated s2 is refused and does not move.
    EXPECT_TRUE(m_manager.AddMovedHideout(wall));
    EXPECT_TRUE(m_manager.AddMovedHideout(loose));
    EXPECT_FALSE(m_manager.AddMovedHideout(s2));
    std::vector<int32_t> listed;
    for (const uint16_t id : m_manager.GetMovedHideouts())
        listed.push_back(id);
    EXPECT_EQ(listed, (std::vector<int32_t>{loose, wall, s1, s2}));

    m_manager.SoftReset();
    EXPECT_TRUE(m_manager.GetMovedHideouts().IsEmpty());
    // A soft reset empties the list but keeps the waypoints: the wall's old id is still valid and
    // can be listed again.
    EXPECT_TRUE(m_manager.AddMovedHideout(wall));
    EXPECT_EQ(m_manager.GetMovedHideouts().Count(), 1);
    m_manager.Reset();
    EXPECT_TRUE(m_manager.GetMovedHideouts().IsEmpty());
}

TEST_F(NavWallLink, NodeSetEntriesCarryEnabledBits)
{
    navSYSTEM system;
    // The set holds the system's local indices as returned by AddNode, not waypoint ids.
    const int32_t a = system.AddNode(uint16_t(Waypoint("a", {0, 0, 0})));
    const int32_t b = system.AddNode(uint16_t(Waypoint("b", {1, 0, 0})));
    const int32_t c = system.AddNode(uint16_t(Waypoint("c", {2, 0, 0})));
    navNODE_SET set(dsSTRING("front"), &system);
    set.Add(a);
    set.Add(b);
    set.Add(c);
    EXPECT_EQ(set.EnabledCount(), 3);
    // Takes a position in the set, not a node: position 1 is b. A position past the end, such as
    // 7, reads as disabled.
    set.SetEnabledAt(1, false);
    EXPECT_FALSE(set.IsEnabledAt(1));
    EXPECT_FALSE(set.IsEnabledAt(7));
    // Removing an entry keeps the bits with their entries.
    set.Remove(a);
    // With a gone, b moves from position 1 to 0 and c from 2 to 1. If the bits stayed behind, c
    // would now read as disabled in place of b.
    EXPECT_FALSE(set.IsEnabledAt(0));
    EXPECT_TRUE(set.IsEnabledAt(1));
    EXPECT_EQ(set.Add(b), 0);   // present: its bit unchanged
    EXPECT_FALSE(set.IsEnabledAt(0));
    navNODE_SET copy(dsSTRING(), nullptr);
    // Assign takes the enabled bits along with the entries, even into a set made without a name or
    // a system.
    copy.Assign(set);
    EXPECT_FALSE(copy.IsEnabledAt(0));
    EXPECT_TRUE(copy.IsEnabledAt(1));
    set.SetAllEnabled(true);
    EXPECT_EQ(set.EnabledCount(), 2);
    set.SetAllEnabled(false);
    EXPECT_EQ(set.EnabledCount(), 0);
}

}   // namespace
