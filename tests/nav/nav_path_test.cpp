// Path points and the path point list: the edge use counter and its
// reservations, copies that never hold a use, editing ranges, the reach cap,
// paths from waypoint names, lengths and straight runs.
#include <gtest/gtest.h>

#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Builds a line of five waypoints one unit apart and a system with edges both ways between the
// first two, then edits, measures and reserves point lists over them. The use count lives in the
// edge's word while each point's flags say whether it holds one of those uses, so the tests read
// both sides after a step. PointOnEdge gives points that can reserve, Line gives points without an
// edge for the list and length tests.
class NavPath : public NavTest {
protected:
    void SetUp() override
    {
        // The base setup comes first; the manager's two virtual waypoints take ids 0 and 1, so p0
        // to p4 get 2 to 6.
        NavTest::SetUp();
        m_system = m_manager.AddSystem("ns");
        for (int i = 0; i < 5; ++i)
            m_ids[i] = Waypoint(dsStrFormat("p%d", i).CStr(), {float(i), 0.0f, 0.0f});
        // Also gives p0 and p1 the local numbers 0 and 1 that PointOnEdge uses. The pointer handed
        // back is the edge p0 -> p1; the way back is not asked for.
        m_system->AddTwoWayEdges(uint16_t(m_ids[0]), uint16_t(m_ids[1]), &m_edge, nullptr);
        m_edge->word |= 0x0A00;   // state bits the counter must leave alone
    }

    // A point arriving at p1 over the edge p0 -> p1.
    navPATH_POINT PointOnEdge() { return navPATH_POINT(Node(m_ids[1]), int16_t(m_ids[1]), 0, m_system->id, 0, 1); }

    // A list of n points at p0.., each over no edge.
    navPATH Line(int n)
    {
        navPATH path;
        for (int i = 0; i < n; ++i)
            path.AppendFromNode(Node(m_ids[i]), int16_t(m_ids[i]), 0, -1, -1, -1);
        return path;
    }

    navSYSTEM* m_system = nullptr;
    navEDGE* m_edge = nullptr;
    int32_t m_ids[5] = {};
};

TEST_F(NavPath, SixteenReservationsStopTheCounterAtFifteen)
{
    // Kept to show that neither counting up to the limit nor back down spills into the state bits.
    const uint16_t low = m_edge->word & navEDGE_STATE_MASK;
    navPATH path;
    for (int i = 0; i < 16; ++i)
        path.Append(PointOnEdge());
    path.ReserveAll();
    // Sixteen points ask for a use of the same edge, but the count stops at 15 and does not wrap
    // to 0.
    EXPECT_EQ(navEdgeUses(m_edge->word), 15);
    EXPECT_EQ(m_edge->word & navEDGE_STATE_MASK, low);
    path.ReserveAll();   // every point holds its use already
    EXPECT_EQ(navEdgeUses(m_edge->word), 15);
    path.ReleaseAll();
    // Sixteen points let go of a count that reached 15, so it must end at 0 without going below.
    EXPECT_EQ(navEdgeUses(m_edge->word), 0);
    EXPECT_EQ(m_edge->word & navEDGE_STATE_MASK, low);
}

TEST_F(NavPath, SuspendAndResumeMoveTheCountOnce)
{
    navPATH path;
    path.Append(PointOnEdge());
    path.ReserveAll();
    struct STEP {
        void (navPATH::*op)();
        int uses;
        uint8_t flags;
    };
    // One path runs through all steps in order. A held use shows as 0x2 and a suspended one as
    // 0x6; repeating a step changes nothing. The final release meets a suspended use, which is
    // already off the count, so it clears the flags and leaves 0.
    const STEP steps[] = {
        {&navPATH::SuspendAll, 0, 0x6}, {&navPATH::SuspendAll, 0, 0x6}, {&navPATH::ResumeAll, 1, 0x2},
        {&navPATH::ResumeAll, 1, 0x2},  {&navPATH::SuspendAll, 0, 0x6}, {&navPATH::ReleaseAll, 0, 0x0},
    };
    for (const STEP& s : steps) {
        (path.*s.op)();
        EXPECT_EQ(navEdgeUses(m_edge->word), s.uses);
        EXPECT_EQ(path.At(0).pointFlags, s.flags);
    }
}

TEST_F(NavPath, ACopyNeverHoldsAUse)
{
    navPATH path;
    path.Append(PointOnEdge());
    path.ReserveAll();
    ASSERT_EQ(navEdgeUses(m_edge->word), 1);
    navPATH other;
    other.AppendAll(path);
    EXPECT_EQ(other.At(0).pointFlags & (navPOINT_HOLDS_USE | navPOINT_USE_SUSPENDED), 0);
    EXPECT_EQ(navEdgeUses(m_edge->word), 1);
    // The copied point holds nothing, so releasing it must not take away the use of the original.
    other.ReleaseAll();
    EXPECT_EQ(navEdgeUses(m_edge->word), 1);
    // Removing the holder gives its use back.
    path.RemoveFirst();
    EXPECT_EQ(navEdgeUses(m_edge->word), 0);
}

TEST_F(NavPath, RangesOutsideTheListChangeNothing)
{
    const navPATH other = Line(2);
    struct CASE {
        int32_t first, last;
        bool replaced;
        std::vector<int> ids;
    };
    // Both ends are inclusive: replacing 1 to 3 in 2, 3, 4, 5, 6 by 2, 3 leaves 2, 2, 3, 6. A
    // reversed range, a negative start or an end past index 4 is refused as a whole, not clipped.
    const CASE cases[] = {
        {2, 1, false, {2, 3, 4, 5, 6}}, {-1, 2, false, {2, 3, 4, 5, 6}},  {3, 5, false, {2, 3, 4, 5, 6}},
        {1, 3, true, {2, 2, 3, 6}},     {4, 4, true, {2, 3, 4, 5, 2, 3}},
    };
    for (const CASE& c : cases) {
        navPATH path = Line(5);
        EXPECT_EQ(path.ReplaceRange(c.first, c.last, other), c.replaced) << c.first << " " << c.last;
        std::vector<int> ids;
        for (int i = 0; i < path.Count(); ++i)
            ids.push_back(path.NodeIdAt(i));
        EXPECT_EQ(ids, c.ids) << c.first << " " << c.last;
    }
    navPATH path = Line(3);
    // One of three points is replaced by all three: 2, 3, 4, 3, 4. Reading the source while the
    // list is being changed would give other ids.
    EXPECT_TRUE(path.ReplaceRange(0, 0, path));   // the list itself as the source
    EXPECT_EQ(path.Count(), 5);
    path.Reverse();
    EXPECT_EQ(path.NodeIdAt(0), 4);
    EXPECT_EQ(path.LastNodeId(), 2);
    // Here a count past the end is cut to what is there: the last two of five points go.
    path.RemoveAt(3, 100);
    EXPECT_EQ(path.Count(), 3);
}

TEST_F(NavPath, GetPointCapsTheReachRadius)
{
    struct CASE {
        float cap;
        float reach;
        float expect;
    };
    // An unset reach counts as 0.3 against the cap: 0.2 is lower and is written, 0.5 is not and
    // leaves -1. A cap of -1 limits nothing.
    for (const CASE& c : {CASE{0.2f, -1.0f, 0.2f}, CASE{0.5f, -1.0f, -1.0f}, CASE{-1.0f, -1.0f, -1.0f},
                          CASE{1.0f, 2.0f, 1.0f}, CASE{3.0f, 2.0f, 2.0f}}) {
        navPATH path = Line(1);
        path.At(0).node.distReach = c.reach;
        path.radiusCap = c.cap;
        navNODE out;
        path.GetPoint(0, out);
        EXPECT_EQ(out.distReach, c.expect) << c.cap << " " << c.reach;
    }
    navPATH path = Line(1);
    navNODE out;
    // A leftover value, to show that an index past the end resets the node instead of leaving it
    // as it was.
    out.distReach = 9.0f;
    path.GetPoint(5, out);
    EXPECT_EQ(out.distReach, -1.0f);
    EXPECT_EQ(path.NodeIdAt(5), -1);
    EXPECT_EQ(navPATH().LastNodeId(), -1);
}

TEST_F(NavPath, VirtualIdsAreStoredAsNone)
{
    navPATH path;
    path.AppendFromNode(Node(0), 0, 0, -1, -1, -1);
    path.AppendFromNode(Node(1), 1, 0, -1, -1, -1);
    // 4 is the id of p2, an ordinary waypoint, and is stored unchanged.
    path.AppendFromNode(Node(m_ids[2]), 4, 0, -1, -1, -1);
    EXPECT_EQ(path.NodeIdAt(0), -1);
    EXPECT_EQ(path.NodeIdAt(1), -1);
    EXPECT_EQ(path.NodeIdAt(2), 4);
}

TEST_F(NavPath, BlockedPointsFollowTheirNodeAndEdge)
{
    navPATH path;
    path.Append(PointOnEdge());
    EXPECT_FALSE(path.IsBlockedAt(0));
    // The bit is set after the point was made: the state is looked up on the edge at each call.
    m_edge->word |= 0x4;
    EXPECT_TRUE(path.IsBlockedAt(0));
    m_edge->word &= ~0x4;
    // An edge that is not open blocks as well, without any blocking bit set.
    m_edge->word &= ~navEDGE_OPEN;
    EXPECT_TRUE(path.IsBlockedAt(0));
    m_edge->word |= navEDGE_OPEN;
    Node(m_ids[1]).flags |= navNODE_BLOCKED_A;
    EXPECT_TRUE(path.IsBlockedAt(0));
    // The waypoint is still blocked, but an empty mask makes the point ignore its flags; the edge
    // is open again by now.
    path.At(0).nodeMask = 0;
    EXPECT_FALSE(path.IsBlockedAt(0));
    // A point naming a system or local past the table has no edge.
    path.At(0).nsId = 63;
    EXPECT_EQ(path.At(0).EdgeOf(), nullptr);
    // Back to a valid system, so the next lookup can fail only because of the local number.
    path.At(0).nsId = 0;
    path.At(0).edgeTo = 200;
    EXPECT_EQ(path.At(0).EdgeOf(), nullptr);
}

TEST_F(NavPath, APathFromNamesSkipsUnknownNames)
{
    // Puts p3 into the system without an edge. Being known there is enough to get a local number
    // in the path.
    const int32_t p3Local = m_system->AddNode(uint16_t(m_ids[3]));
    psLOADER loader;
    const psSECTION section = loader.ParseText(dsSTRING("path = [\"p0\", \"nowhere\", \"p3\", \"p4\"]\n"), "x", "", "");
    navPATH path;
    ASSERT_TRUE(path.BuildFromSection(section, *m_system));
    ASSERT_EQ(path.Count(), 3);
    // The first point has no name before it, so there is nothing to come from.
    EXPECT_EQ(path.At(0).edgeFrom, -1);
    EXPECT_EQ(path.At(0).edgeTo, 0);
    EXPECT_EQ(path.At(1).nodeId, m_ids[3]);
    EXPECT_EQ(path.At(1).edgeFrom, 0);   // linked from p0, the name before
    EXPECT_EQ(path.At(1).edgeTo, p3Local);
    EXPECT_EQ(path.At(2).edgeTo, -1);   // p4 is not in the system
    EXPECT_EQ(path.At(2).edgeFrom, p3Local);
    // A section without a path fails and also empties the list of the three points built before.
    EXPECT_FALSE(path.BuildFromSection(psSECTION(), *m_system));
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(NavPath, StraightRunsEndAtSharpTurns)
{
    // p0..p2 on a line, then a turn of 90 degrees.
    Node(m_ids[3]).SetMatrixAtCenter({2.0f, 0.0f, 1.0f});
    // Built after p3 was moved, so the points are (0, 0), (1, 0), (2, 0) and (2, 1) in x and z.
    navPATH path = Line(4);
    EXPECT_NEAR(path.Length(0, nullptr), 3.0f, 1e-5f);
    const m3dV end = {2.0f, 0.0f, 5.0f};
    // From p2 it is 1 to p3 and 4 more to the end point.
    EXPECT_NEAR(path.Length(2, &end), 5.0f, 1e-5f);
    EXPECT_EQ(path.Length(3, nullptr), 0.0f);
    int32_t last = 0;
    // The run covers p0 to p2 and stops where the path turns; the index of that last point comes
    // back in last.
    EXPECT_NEAR(path.StraightRun(0, last, nullptr, nullptr), 2.0f, 1e-5f);
    EXPECT_EQ(last, 2);
    const m3dV start = {-1.0f, 0.0f, 0.0f};
    // The start point lies on the same line one unit before p0 and adds its distance: 1 + 2 = 3.
    EXPECT_NEAR(path.StraightRun(0, last, &start, nullptr), 3.0f, 1e-5f);
    // An index past the list gives no length, and last is overwritten with -1.
    EXPECT_EQ(path.StraightRun(9, last, nullptr, nullptr), 0.0f);
    EXPECT_EQ(last, -1);
}

}   // namespace
