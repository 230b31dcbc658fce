// The navigation manager as the level's store: resets, the waypoint table,
// temporary blocks, the string pool, group names; and the node search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node_search.h"
#include "engine/os/os_log_output.h"
#include "tests/nav/nav_test_support.h"

namespace {

using NavStoreTest = nav_test::NavTest;

TEST_F(NavStoreTest, ResetMakesTheVirtualWaypointsFirstUnlessKept)
{
    // A waypoint and a system for Reset to drop; afterwards neither may be counted.
    Waypoint("a", {1.0f, 0.0f, 0.0f});
    m_manager.AddSystem("ns");
    m_manager.Reset();
    EXPECT_EQ(m_manager.FindWaypoint("wp-source"), 0);
    EXPECT_EQ(m_manager.FindWaypoint("wp-dest"), 1);
    EXPECT_EQ(m_manager.WaypointCount(), 2);
    EXPECT_EQ(m_manager.SystemCount(), 0);
    // Finding by name comes before adding: the existing index 1 is answered and the count stays at
    // 2.
    EXPECT_EQ(m_manager.FindOrAddWaypoint("wp-dest"), 1);
    EXPECT_EQ(m_manager.WaypointCount(), 2);

    // Leaves the table wholly empty, without the two virtual waypoints that Reset creates.
    m_manager.ResetKeepSpecial();
    EXPECT_EQ(m_manager.WaypointCount(), 0);
    EXPECT_EQ(m_manager.FindWaypoint("wp-source"), -1);
    EXPECT_EQ(m_manager.flags, 0u);
}

TEST_F(NavStoreTest, RemovedWaypointKeepsItsIndexAndNameButIteratorsSkipIt)
{
    const int32_t a = Waypoint("a", {1.0f, 0.0f, 0.0f});
    const int32_t b = Waypoint("b", {2.0f, 0.0f, 0.0f});
    // Indices 0 and 1 belong to the virtual waypoints, so a is 2 and b is 3. Removing a keeps its
    // slot, the count stays 4, and b does not move; ids held elsewhere, as in graphs, rely on
    // that.
    m_manager.RemoveWaypoint(a);
    EXPECT_EQ(m_manager.FindWaypoint("a"), a);
    EXPECT_EQ(m_manager.WaypointCount(), 4);
    dsVECTOR<int32_t> all;
    navWAYPOINT_ITERATOR it(m_manager);
    for (it.Begin(); !it.IsEnd(); it.Advance())
        all.Push(it.Index());
    // The iterator gives 0, 1 and 3: the virtual waypoints count as live and the removed slot is
    // passed over.
    ASSERT_EQ(all.Count(), 3);
    EXPECT_EQ(all[2], b);
    dsVECTOR<int16_t> searched;
    // This collection is narrower than the iterator: it leaves out the virtual waypoints as well,
    // so b alone remains.
    m_manager.CollectWaypoints(searched, "");
    ASSERT_EQ(searched.Count(), 1);
    EXPECT_EQ(searched[0], b);
}

TEST_F(NavStoreTest, FullTableAnswersMinusOne)
{
    // Without the virtual waypoints the table starts at index 0, so the i-th name must get index
    // i.
    m_manager.ResetKeepSpecial();
    for (int32_t i = 0; i < navMAX_WAYPOINTS; ++i)
        ASSERT_EQ(m_manager.FindOrAddWaypoint(dsStrFormat("w%d", i).CStr()), i);
    dsSTRING error;
    // A full table is reported through -1 and the optional error text, and the count does not
    // move.
    EXPECT_EQ(m_manager.FindOrAddWaypoint("one more", &error), -1);
    EXPECT_TRUE(error.Contains("refused"));
    EXPECT_EQ(m_manager.WaypointCount(), navMAX_WAYPOINTS);
}

TEST_F(NavStoreTest, SystemTableHoldsSixtyFour)
{
    for (int32_t i = 0; i < navMAX_SYSTEMS; ++i)
        ASSERT_NE(m_manager.AddSystem(dsStrFormat("s%d", i).CStr()), nullptr);
    // Ids run from 0 to 63, so s64 would be the sixty-fifth system; it is refused with null and
    // the 64 present stay.
    EXPECT_EQ(m_manager.AddSystem("s64"), nullptr);
    EXPECT_EQ(m_manager.SystemCount(), navMAX_SYSTEMS);
    EXPECT_EQ(m_manager.FindSystem("s63"), 63);
}

TEST_F(NavStoreTest, TemporaryBlockClearsWithinAFrameOfItsEndAndLeavesNextUpdate)
{
    const int32_t a = Waypoint("a", {1.0f, 0.0f, 0.0f});
    m_manager.BlockWaypointTemporarily(&Node(a));
    // Null and a node that is not in the manager's table are both ignored, so the count below is 1
    // and not 3.
    m_manager.BlockWaypointTemporarily(nullptr);
    navNODE foreign{dsSTRING("x")};
    m_manager.BlockWaypointTemporarily(&foreign);
    EXPECT_EQ(m_manager.TemporaryBlockCount(), 1);
    const float frame = 0.1f;
    int32_t frames = 0;
    // The limit of 100 frames ends the loop even if the flag does not clear.
    while ((Node(a).flags & navNODE_TEMP_BLOCKED) && frames < 100) {
        m_manager.UpdateTemporaryBlocks(frame);
        ++frames;
    }
    // 5 s at 0.1 s: cleared at the 50th frame, give or take one for rounding.
    EXPECT_GE(frames, 49);
    EXPECT_LE(frames, 51);
    // The update that clears the flag keeps the entry; the one after it removes the entry. A count
    // of 1 therefore does not mean that the waypoint is still blocked.
    EXPECT_EQ(m_manager.TemporaryBlockCount(), 1);
    m_manager.UpdateTemporaryBlocks(frame);
    EXPECT_EQ(m_manager.TemporaryBlockCount(), 0);
}

TEST_F(NavStoreTest, StringPoolGivesBackOnlyTheNewestName)
{
    EXPECT_EQ(m_manager.StringPoolUsed(), navPOOL_PAGE);   // on, no page
    char* first = m_manager.AllocString("alpha");
    char* second = m_manager.AllocString("beta");
    EXPECT_STREQ(first, "alpha");
    EXPECT_EQ(m_manager.StringPoolPages(), 1);
    // Each name takes its length plus a terminator: 6 for "alpha" and 5 for "beta".
    EXPECT_EQ(m_manager.StringPoolUsed(), 11);
    // "alpha" is not the newest name, so its space is not given back; freeing "beta" next takes
    // the use from 11 down to 6.
    m_manager.FreeString(first);
    EXPECT_EQ(m_manager.StringPoolUsed(), 11);
    m_manager.FreeString(second);
    EXPECT_EQ(m_manager.StringPoolUsed(), 6);
    EXPECT_EQ(m_manager.AllocString(nullptr), nullptr);
    m_manager.FreeString(nullptr);

    // A name that does not fit the page opens a new one; one as long as a
    // page gets its own block.
    const std::string filler(8190, 'x');
    // The filler needs 8191 bytes with its terminator. After the 6 in use that does not fit the
    // current page, so a second one opens.
    m_manager.AllocString(filler.c_str());
    EXPECT_EQ(m_manager.StringPoolPages(), 2);
    const std::string huge(9000, 'y');
    char* block = m_manager.AllocString(huge.c_str());
    EXPECT_EQ(std::strlen(block), 9000u);
    // The separate block is not counted as a page, yet it goes back through the same FreeString.
    EXPECT_EQ(m_manager.StringPoolPages(), 2);
    m_manager.FreeString(block);

    // With the pool off, AllocString and FreeString keep working as a pair, and the used count
    // answers navPOOL_OFF instead of a size.
    m_manager.SetStringPool(false);
    char* own = m_manager.AllocString("gamma");
    EXPECT_STREQ(own, "gamma");
    m_manager.FreeString(own);
    EXPECT_EQ(m_manager.StringPoolUsed(), navPOOL_OFF);
}

TEST_F(NavStoreTest, ReloadOfTheSameLevelKeepsWaypointsAndSystems)
{
    // Both block flags are set so that the reload has something to clear; afterwards
    // navNODE_ACTIVE must be all that is left.
    const int32_t a = Waypoint("a", {1.0f, 0.0f, 0.0f}, navNODE_ACTIVE | navNODE_TEMP_BLOCKED | navNODE_BLOCKED);
    m_manager.AddSystem("ns");
    const dsVECTOR<uint8_t> noBlock;
    EXPECT_TRUE(m_manager.StartLevel(true, noBlock, dsSTRING()));
    // The two virtual waypoints and a.
    EXPECT_EQ(m_manager.WaypointCount(), 3);
    EXPECT_EQ(m_manager.SystemCount(), 1);
    EXPECT_EQ(Node(a).flags, uint32_t(navNODE_ACTIVE));

    // Another level drops a and the system, keeps the two virtual waypoints and switches the
    // string pool off.
    EXPECT_TRUE(m_manager.StartLevel(false, noBlock, dsSTRING()));
    EXPECT_EQ(m_manager.WaypointCount(), 2);
    EXPECT_EQ(m_manager.SystemCount(), 0);
    EXPECT_EQ(m_manager.StringPoolUsed(), navPOOL_OFF);
}

TEST_F(NavStoreTest, ObjectWithWaypointsDisabledGivesNoSystem)
{
    const dsSTRING text("Navigation\n{\n  NavSystems\n  {\n    ns\n    {\n      name = \"ns\"\n    }\n  }\n}\n");
    const dsVECTOR<uint8_t> noBlock;
    // The text does describe a system "ns", so the missing system comes from ai_waypoints_disable,
    // which is found next to another word. Being disabled is no failure: the load answers true.
    EXPECT_TRUE(m_manager.LoadObjectWaypoints(nullptr, noBlock, text, dsSTRING("x ai_waypoints_disable"), false));
    EXPECT_EQ(m_manager.SystemCount(), 0);
    EXPECT_EQ(m_manager.WaypointCount(), 2);
}

// The texts the error output received.
std::vector<std::string> gErrors;

// An edge to a waypoint the data lacks is dropped and named on the error
// output, the load goes on (a nav system left without an edge is not made);
// a sixty-fifth system is refused.
TEST_F(NavStoreTest, LoadDropsAnEdgeToAMissingWaypointAndRefusesASixtyFifthSystem)
{
    // Waypoint a has id 0 and b id 1. "ns" keeps its edge 0 -> 1 and loses 0 -> 9; the one edge of
    // "lost" starts at the missing 7, which leaves that system empty.
    const char* bad = "Navigation { WayPoints { array = [ { name = \"a\" ; pos = [0, 0, 0] },"
                      " { name = \"b\" ; pos = [1, 0, 0] } ] }"
                      " NavSystems { array = [ { name = \"ns\" ; edges = ["
                      " { from = 0 ; to = [ { id = 1 ; state = 3 }, { id = 9 ; state = 1 } ] } ] },"
                      " { name = \"lost\" ; edges = [ { from = 7 ; to = [ { id = 1 ; state = 1 } ] } ] } ] } }";
    gErrors.clear();
    // The lambda captures nothing and reaches the texts through gErrors, which outlives a test and
    // is therefore cleared first.
    const osOUTPUT_HOOK previous = osSetErrorOutputHook([](const char* text) { gErrors.emplace_back(text); });
    dsSTRING error;
    const bool loaded = m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), dsSTRING(bad), &error);
    // The earlier hook is put back before any check runs, so a failing ASSERT cannot leave this
    // one installed.
    osSetErrorOutputHook(previous);
    EXPECT_TRUE(loaded);
    // Dropped edges go to the error output only; the caller's error text is kept for a load that
    // fails.
    EXPECT_TRUE(error.IsEmpty()) << error.CStr();
    // The messages number nav systems from 1, so "ns" is 1 and "lost" is 2, while waypoints appear
    // with the ids of the data.
    EXPECT_EQ(gErrors, (std::vector<std::string>{
                           "navigation: nav system 1: the edge from 0 to 9 names waypoint 9, which the data lacks: "
                           "the edge is dropped",
                           "navigation: nav system 2: the edge from 7 to 1 names waypoint 7, which the data lacks: "
                           "the edge is dropped"}));
    ASSERT_NE(m_manager.GetSystem("ns"), nullptr);
    EXPECT_EQ(m_manager.GetSystem("ns")->NodeCount(), 2);
    EXPECT_EQ(m_manager.GetSystem("lost"), nullptr) << "no edge left";

    // Removes "ns" first, otherwise it would take one of the 64 places the next load counts on.
    m_manager.Reset();
    std::string many = "Navigation { WayPoints { array = [ { name = \"a\" ; pos = [0, 0, 0] },"
                       " { name = \"b\" ; pos = [1, 0, 0] } ] } NavSystems { array = [";
    // The <= gives 65 systems, one too many. Each carries a valid edge, since a system without one
    // would not be made and would not fill a place.
    for (int32_t i = 0; i <= navMAX_SYSTEMS; ++i)
        many += dsStrFormat("%s { name = \"s%d\" ; edges = [ { from = 0 ; to = [ { id = 1 ; state = 1 } ] } ] }",
                            i ? "," : "", int(i))
                    .CStr();
    many += " ] } }";
    error = dsSTRING();
    EXPECT_FALSE(m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), dsSTRING(many.c_str()), &error));
    EXPECT_TRUE(error.Contains("system table full")) << error.CStr();
    // The failed load is not rolled back: the 64 systems that fitted remain.
    EXPECT_EQ(m_manager.SystemCount(), navMAX_SYSTEMS);
}

TEST(NavStoreGroupName, Table)
{
    // The group is the text before the last '|', so "a|b|c" gives "a|b", or the text before _HSM_
    // in either case. A separator at the start, or none at all, gives an empty group.
    const struct {
        const char* name;
        const char* group;
    } cases[] = {
        {"inst|wp", "inst"},    {"a|b|c", "a|b"}, {"|wp", ""},   {"door_HSM_1", "door"},
        {"door_hsm_2", "door"}, {"_HSM_x", ""},   {"plain", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navMANAGER::WaypointGroupName(navNODE{dsSTRING(c.name)}), dsSTRING(c.group)) << c.name;
}

// --- the node search ---

class NodeSearchTest : public nav_test::NavTest {
protected:
    void AddCandidates(int32_t n)
    {
        // i * 37 modulo n visits each value from 0 to n - 1 once as long as n is not a multiple of
        // 37. For n = 5 the x values are 1, 3, 5, 2, 4, so the squared distances are the squares
        // of 1 to n in mixed order.
        for (int32_t i = 0; i < n; ++i) {
            // Distances in a scrambled order.
            const float x = float((i * 37) % n) + 1.0f;
            const int32_t id = Waypoint(dsStrFormat("n%d", i).CStr(), {x, 0.0f, 0.0f});
            m_set.Add(int16_t(id));
        }
    }
    navCANDIDATE_SET m_set;
    navPOINT_DISTANCE m_distance{{0.0f, 0.0f, 0.0f}};
};

TEST_F(NodeSearchTest, CountAndCostLimits)
{
    AddCandidates(5);   // squared distances 1, 4, 9, 16, 25
    navCOST_VISITOR<navPOINT_DISTANCE> visitor(m_distance);
    dsVECTOR<navNODE_COST> out;
    // A count limit of 0 finds nothing, however generous the cost limit is.
    EXPECT_EQ(navSearchNodes(m_manager, m_set, visitor, 1000.0f, 0, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    // The cost limit is inclusive: 9 is accepted along with 1 and 4, and 16 is not.
    EXPECT_EQ(navSearchNodes(m_manager, m_set, visitor, 9.0f, 10, out), 3);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out[0].cost, 1.0f);
    EXPECT_EQ(out[2].cost, 9.0f);
    out.Clear();
    EXPECT_EQ(navSearchNodes(m_manager, m_set, visitor, 1000.0f, 2, out), 2);
}

TEST_F(NodeSearchTest, UnusableAndExcludedCandidatesAreSkipped)
{
    AddCandidates(4);
    // Each of the first three candidates is ruled out in a different way: a flag on the candidate
    // itself, a temporary block on its node and a blocking flag under the exclusion mask. The
    // fourth stays usable.
    m_set.Edit(0).flags = navCANDIDATE_EXCLUDED;
    Node(m_set.Candidates()[1].node).flags |= navNODE_TEMP_BLOCKED;
    Node(m_set.Candidates()[2].node).flags |= navNODE_BLOCKED_A;   // the default exclusion 6
    // No waypoint has this index; the search has to skip it rather than fail.
    m_set.Add(int16_t(999));
    navCOST_VISITOR<navPOINT_DISTANCE> visitor(m_distance);
    dsVECTOR<navNODE_COST> out;
    EXPECT_EQ(navSearchNodes(m_manager, m_set, visitor, 1000.0f, 10, out), 1);
    EXPECT_EQ(out[0].node, m_set.Candidates()[3].node);
    out.Clear();
    // An exclusion mask of 0 brings back the candidate with navNODE_BLOCKED_A. The temporarily
    // blocked one stays out, since that flag is tested apart from the mask.
    EXPECT_EQ(navSearchNodes(m_manager, m_set, visitor, 1000.0f, 10, out, 0), 2);
}

TEST_F(NodeSearchTest, HeapSortOrdersAsInsertionSort)
{
    for (const int32_t n : {100, 101, 400}) {
        // Waypoints and candidates both start over for each size; otherwise the nodes of the
        // previous round would mix into the results.
        m_manager.Reset();
        m_set.Clear();
        AddCandidates(n);
        navCOST_VISITOR<navPOINT_DISTANCE> visitor(m_distance);
        dsVECTOR<navNODE_COST> out;
        EXPECT_EQ(navSearchNodes(m_manager, m_set, visitor, 1e9f, n, out), n);
        // The i-th result must cost (i + 1) squared. The largest is 160000 for n = 400, which a
        // float holds exactly, so comparing for equality is sound.
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i].cost, float(i + 1) * float(i + 1)) << n << " at " << i;
    }
}

TEST(NodeSearchCurves, SquaredCurveAndDirection)
{
    m3dSPL_LINEAR1D curve;
    m3dSplineFromText("0;0|4;50|5;100", curve);
    m3dSPL_LINEAR1D squared;
    // The source curve is keyed by distance, the new one by squared distance, so the key at 4 is
    // looked up at 16. The checks below use the keys 4 and 5, not values between them.
    navSquaredDistanceCurve(curve, squared);
    const navPOINT_DISTANCE_CURVE byDistance{{0.0f, 0.0f, 0.0f}, &squared};
    EXPECT_NEAR(byDistance({4.0f, 0.0f, 0.0f}), 50.0f, 1e-3f);
    EXPECT_NEAR(byDistance({0.0f, 0.0f, 5.0f}), 100.0f, 1e-3f);

    m3dSPL_LINEAR1D angles;
    m3dSplineFromText("0;0|180;1", angles);
    // The curve is read with the angle in degrees between the given direction and the way to the
    // point: 0 straight ahead, 90 to the side, which gives 0.5, and 180 behind. The point's
    // distance plays no part.
    const navDIRECTION_CURVE byDirection{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, &angles};
    EXPECT_NEAR(byDirection({3.0f, 0.0f, 0.0f}), 0.0f, 1e-3f);
    EXPECT_NEAR(byDirection({0.0f, 2.0f, 0.0f}), 0.5f, 1e-3f);
    EXPECT_NEAR(byDirection({-1.0f, 0.0f, 0.0f}), 1.0f, 1e-3f);
}

TEST_F(NodeSearchTest, Filters)
{
    const int32_t a = Waypoint("a", {1.0f, 0.0f, 0.0f}, navNODE_ACTIVE | navNODE_TRANSITION);
    const int32_t b = Waypoint("b", {2.0f, 0.0f, 0.0f});
    const navFLAG_FILTER transitions(navNODE_TRANSITION);
    // With a flag mask of 0 the predicate alone decides.
    const navFLAG_FILTER named(0, [](const navNODE& node) { return node.GetName() == dsSTRING("b"); });
    navANY_FILTER any;
    // Without filters nothing is accepted, so an empty list does not mean "let everything
    // through".
    EXPECT_FALSE(any.Accept(Node(a)));
    // The list holds pointers, so the filters must live as long as it is used. Node a then passes
    // by its flag and b by its name.
    any.filters.Push(&transitions);
    any.filters.Push(&named);
    EXPECT_TRUE(any.Accept(Node(a)));
    EXPECT_TRUE(any.Accept(Node(b)));
    const navGRAPH_FLAG_FILTER inGraph(m_manager, navNODE_TRANSITION);
    // The flag is set on a, but a belongs to no nav system yet; the same node passes once it has
    // been added to one.
    EXPECT_FALSE(inGraph.Accept(Node(a)));
    m_manager.AddSystem("ns")->AddNode(uint16_t(a));
    EXPECT_TRUE(inGraph.Accept(Node(a)));
}

}   // namespace
