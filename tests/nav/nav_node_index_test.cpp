// The point search's index over a candidate set and the waypoint name index:
// searches repeated over an unchanged set answer what the full pass answers
// (equal costs included), and what changes between searches (a moved node,
// excluded or blocked candidates, another candidate list, nodes on object
// shapes) is seen by the next search; names stay found through growth and
// removals. The path search keeps the centres of table waypoints between
// searches: a waypoint moved or given another shape in between is priced
// where it is now.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_lattice.h"
#include "engine/nav/nav_name_index.h"
#include "engine/nav/nav_node_search.h"
#include "engine/nav/nav_shape.h"
#include "tests/nav/nav_test_support.h"

namespace {

class NavNodeIndex : public nav_test::NavTest {
protected:
    // What the full pass hands out: the curve visitor without a curve
    // prices by squared distance too, but never through the index.
    std::vector<std::pair<int16_t, float>> Expected(const m3dV& point, float maxCost, int32_t maxCount)
    {
        navCANDIDATE_SET plain;
        plain.Assign(m_set.Candidates());
        const navPOINT_DISTANCE_CURVE cost{point, nullptr};
        navCOST_VISITOR<navPOINT_DISTANCE_CURVE> visitor(cost);
        dsVECTOR<navNODE_COST> found;
        navSearchNodes(m_manager, plain, visitor, maxCost, maxCount, found);
        return Pairs(found);
    }
    std::vector<std::pair<int16_t, float>> Search(const m3dV& point, float maxCost, int32_t maxCount)
    {
        const navPOINT_DISTANCE cost{point};
        navCOST_VISITOR<navPOINT_DISTANCE> visitor(cost);
        dsVECTOR<navNODE_COST> found;
        navSearchNodes(m_manager, m_set, visitor, maxCost, maxCount, found);
        return Pairs(found);
    }
    static std::vector<std::pair<int16_t, float>> Pairs(const dsVECTOR<navNODE_COST>& found)
    {
        std::vector<std::pair<int16_t, float>> out;
        for (const navNODE_COST& f : found)
            out.emplace_back(f.node, f.cost);
        return out;
    }
    void AddAll()
    {
        for (int32_t id = 0; id < m_manager.WaypointCount(); ++id)
            m_set.Add(int16_t(id));
    }

    navCANDIDATE_SET m_set;
};

TEST_F(NavNodeIndex, RepeatedSearchesAnswerAsTheFullPass)
{
    m3dRAND rand;
    rand.state = 11;
    for (int32_t i = 0; i < 3000; ++i)
        Waypoint(("r" + std::to_string(i)).c_str(),
                 {rand.NextFloat() * 100.0f, rand.NextFloat() * 10.0f, rand.NextFloat() * 100.0f});
    // A lattice of equal distances around (50, 0, 50).
    for (int32_t x = 0; x < 5; ++x)
        for (int32_t z = 0; z < 5; ++z)
            Waypoint(("t" + std::to_string(x * 5 + z)).c_str(), {48.0f + float(x), 0.0f, 48.0f + float(z)});
    AddAll();
    struct CASE {
        m3dV point;
        float maxCost;
        int32_t maxCount;
    };
    const CASE cases[] = {
        {{50.0f, 0.0f, 50.0f}, 225.0f, 8}, {{50.0f, 0.0f, 50.0f}, 1.0f, 64},   {{10.0f, 5.0f, 90.0f}, 225.0f, 1},
        {{-50.0f, 0.0f, -50.0f}, 1e9f, 3}, {{-50.0f, 0.0f, -50.0f}, 10.0f, 8}, {{99.0f, 9.0f, 1.0f}, 4.0f, 20},
        {{50.0f, 0.0f, 50.0f}, 0.0f, 8},   {{30.0f, 2.0f, 70.0f}, 1e30f, 64},
    };
    for (const CASE& c : cases) {
        const auto expected = Expected(c.point, c.maxCost, c.maxCount);
        for (int32_t round = 0; round < 3; ++round)
            EXPECT_EQ(Search(c.point, c.maxCost, c.maxCount), expected)
                << "at " << c.point.x << ", " << c.point.z << " cost " << c.maxCost << " count " << c.maxCount
                << " round " << round;
    }
}

TEST_F(NavNodeIndex, ChangesBetweenSearchesAreSeen)
{
    for (int32_t i = 0; i < 200; ++i)
        Waypoint(("w" + std::to_string(i)).c_str(), {float(i % 20) * 10.0f, 0.0f, float(i / 20) * 10.0f});
    AddAll();
    const m3dV query{101.0f, 0.0f, 101.0f};
    Search(query, 400.0f, 4);
    Search(query, 400.0f, 4);   // the index is made here
    const int16_t nearest = Search(query, 400.0f, 4).front().first;

    // A far node moved next to the point.
    const int32_t far = m_manager.FindWaypoint("w0");
    Node(far).SetMatrixAtCenter({101.0f, 0.0f, 101.5f});
    EXPECT_EQ(Search(query, 400.0f, 4), Expected(query, 400.0f, 4));
    EXPECT_EQ(Search(query, 400.0f, 4).front().first, far);

    // Excluded and blocked candidates drop out at once.
    for (int32_t i = 0; i < m_set.Candidates().Count(); ++i)
        if (m_set.Candidates()[i].node == far)
            m_set.Edit(i).flags |= navCANDIDATE_EXCLUDED;
    EXPECT_EQ(Search(query, 400.0f, 4).front().first, nearest);
    Node(nearest).flags |= navNODE_BLOCKED;
    EXPECT_EQ(Search(query, 400.0f, 4), Expected(query, 400.0f, 4));
    EXPECT_NE(Search(query, 400.0f, 4).front().first, nearest);

    // Another candidate list: only what it names.
    m_set.Clear();
    m_set.Add(int16_t(m_manager.FindWaypoint("w199")));
    for (int32_t round = 0; round < 3; ++round) {
        const auto found = Search(query, 1e9f, 4);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, m_manager.FindWaypoint("w199"));
    }

    // A node on an object shape is priced where it is now.
    m_set.Clear();
    AddAll();
    const int32_t bound = m_manager.FindWaypoint("w150");
    Node(bound).ConvertShape(navShapeToObject);
    ASSERT_TRUE(Node(bound).GetShape()->IsObjectBound());
    Node(bound).flags |= navNODE_ACTIVE;
    Search(query, 400.0f, 4);
    Search(query, 400.0f, 4);
    const uint64_t stamp = navPlacementStamp();
    Node(bound).SetMatrixAtCenter({101.0f, 0.0f, 100.9f});
    EXPECT_EQ(navPlacementStamp(), stamp);   // the index stands; the node is priced where it is
    EXPECT_EQ(Search(query, 400.0f, 4), Expected(query, 400.0f, 4));
    EXPECT_EQ(Search(query, 400.0f, 4).front().first, bound);
}

TEST_F(NavNodeIndex, EveryWaypointAsCandidatesIsAChangeOnlyWhenTheTableChanged)
{
    for (int32_t i = 0; i < 5; ++i)
        Waypoint(("u" + std::to_string(i)).c_str(), {float(i), 0.0f, 0.0f});
    auto ids = [this] {
        std::vector<int16_t> out;
        for (const navSEARCH_CANDIDATE& c : m_set.Candidates())
            out.push_back(c.node);
        return out;
    };
    const int16_t first = int16_t(m_manager.FindWaypoint("u0"));
    m_set.UseWaypoints(m_manager);
    ASSERT_EQ(m_set.Candidates().Count(), 5);
    EXPECT_EQ(m_set.Candidates()[0].node, first);   // the two virtual waypoints are not searched
    uint64_t changes = m_set.Changes();
    m_set.UseWaypoints(m_manager);
    EXPECT_EQ(m_set.Changes(), changes);

    // A candidate's flags, a new waypoint, a deleted one and a shorter
    // list each count as a change, and the list is every waypoint again.
    const char* const cases[] = {"flags", "new waypoint", "deleted", "shorter list"};
    for (int32_t k = 0; k < 4; ++k) {
        switch (k) {
        case 0: m_set.Edit(2).flags = navCANDIDATE_EXCLUDED; break;
        case 1: Waypoint("u5", {5.0f, 0.0f, 0.0f}); break;
        case 2: m_manager.RemoveWaypoint(m_manager.FindWaypoint("u1")); break;
        default: m_set.Clear(); break;
        }
        changes = m_set.Changes();
        m_set.UseWaypoints(m_manager);
        EXPECT_GT(m_set.Changes(), changes) << cases[k];
        navSEARCH_WAYPOINT_ITERATOR it(m_manager);
        std::vector<int16_t> every;
        for (it.Begin(); !it.IsEnd(); it.Advance())
            every.push_back(int16_t(it.Index()));
        EXPECT_EQ(ids(), every) << cases[k];
        for (const navSEARCH_CANDIDATE& e : m_set.Candidates())
            EXPECT_EQ(e.flags, 0) << cases[k];
    }
}

TEST(NavSearchCentres, AWaypointMovedBetweenSearchesIsPricedWhereItIs)
{
    // A 3 x 1 lattice: 0 - 1 - 2 along x, each one apart.
    navLATTICE lattice;
    dsSTRING error;
    ASSERT_TRUE(lattice.Build(3, 1, error)) << error.CStr();
    navMANAGER& manager = *lattice.GetNavManager();
    navPATH path;
    float cost = 0.0f;
    ASSERT_TRUE(lattice.FindPath(0, 2, path, cost));
    EXPECT_FLOAT_EQ(cost, 2.0f);
    const uint64_t stamp = navPlacementStamp();
    ASSERT_TRUE(lattice.FindPath(0, 2, path, cost));
    EXPECT_EQ(navPlacementStamp(), stamp);   // a search moves no table waypoint

    navNODE& middle = *manager.GetWaypointAt(navLATTICE::WaypointId(1));
    middle.SetMatrixAtCenter({1.0f, 0.0f, 3.0f});   // 0 -> (1, 3) -> 2: twice the square root of 10
    ASSERT_TRUE(lattice.FindPath(0, 2, path, cost));
    EXPECT_NEAR(cost, 2.0f * std::sqrt(10.0f), 1e-5f);

    // Given an object shape the waypoint is no longer kept: it is priced
    // where it is at each search.
    middle.ConvertShape(navShapeToObject);
    middle.flags |= navNODE_ACTIVE;
    ASSERT_TRUE(lattice.FindPath(0, 2, path, cost));
    middle.SetMatrixAtCenter({1.0f, 0.0f, 4.0f});
    ASSERT_TRUE(lattice.FindPath(0, 2, path, cost));
    EXPECT_NEAR(cost, 2.0f * std::sqrt(17.0f), 1e-5f);
}

TEST(NavNameIndex, NamesStayFoundThroughGrowthAndRemovals)
{
    navNAME_INDEX index;
    EXPECT_EQ(index.Find("a", 1), nullptr);
    std::vector<dsSTRING> names;
    for (int32_t i = 0; i < 5000; ++i)
        names.push_back(dsSTRING(("name_" + std::to_string(i * 7919 % 10007)).c_str()));
    names.push_back(dsSTRING(""));
    names.push_back(dsSTRING("a name longer than sixteen bytes"));
    for (size_t i = 0; i < names.size(); ++i)
        index.Set(names[i], int16_t(i));
    EXPECT_EQ(index.Count(), int32_t(names.size()));
    index.Set(names[3], int16_t(30000));   // a name already there takes the new id
    EXPECT_EQ(index.Count(), int32_t(names.size()));
    ASSERT_NE(index.Find(names[3]), nullptr);
    EXPECT_EQ(*index.Find(names[3]), 30000);
    index.Set(names[3], int16_t(3));
    for (size_t i = 0; i < names.size(); i += 2)
        index.Remove(names[i]);
    index.Remove(dsSTRING("never added"));
    for (size_t i = 0; i < names.size(); ++i) {
        const int16_t* id = index.Find(names[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(id, nullptr) << names[i].CStr();
        } else {
            ASSERT_NE(id, nullptr) << names[i].CStr();
            EXPECT_EQ(*id, int16_t(i));
        }
    }
    // Removing most names packs the text pool: the rest stay found.
    for (size_t i = 1; i + 10 < names.size(); i += 2)
        index.Remove(names[i]);
    for (size_t i = names.size() - 10; i < names.size(); ++i)
        if (i % 2 == 1) {
            ASSERT_NE(index.Find(names[i]), nullptr) << names[i].CStr();
            EXPECT_EQ(*index.Find(names[i]), int16_t(i));
        }
    EXPECT_EQ(index.Find(names[1]), nullptr);
    index.Set(names[1], int16_t(1));
    ASSERT_NE(index.Find(names[1]), nullptr);
    // Names differing only in case or by a last byte are other names.
    EXPECT_EQ(index.Find("NAME_7919", 9), nullptr);
    EXPECT_EQ(index.Find("name_791", 8), nullptr);
    index.Clear();
    EXPECT_EQ(index.Count(), 0);
    EXPECT_EQ(index.Find(names[1]), nullptr);
    index.Set(names[2], int16_t(2));
    ASSERT_NE(index.Find(names[2]), nullptr);
    EXPECT_EQ(*index.Find(names[2]), 2);
}

}   // namespace
