// The search's open set (cheapest first, equal costs in the order the nodes
// entered it), the order of expansion it gives the search, and the query's
// storage kept from one run to the next.
#include "engine/nav/nav_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// The open set as a map scanned whole: entries in the order their nodes
// first entered, the first strictly cheapest taken.
class SCANNED_SET {
public:
    void Insert(int32_t node, float cost)
    {
        for (auto& e : m_entries)
            if (e.first == node) {
                e.second = cost;
                return;
            }
        m_entries.emplace_back(node, cost);
    }
    std::pair<int32_t, float> Take()
    {
        size_t best = 0;
        for (size_t i = 1; i < m_entries.size(); ++i)
            if (m_entries[i].second < m_entries[best].second)
                best = i;
        const auto taken = m_entries[best];
        m_entries.erase(m_entries.begin() + long(best));
        return taken;
    }
    bool IsEmpty() const { return m_entries.empty(); }

private:
    std::vector<std::pair<int32_t, float>> m_entries;
};

TEST(NavOpenSet, TakesWhatAWholeScanTakes)
{
    // Costs from a few values, so that ties are common; nodes re-inserted
    // at lower and higher costs; negative costs and -0.0 among them.
    const float costs[] = {3.0f, 1.0f, 1.0f, -2.0f, 0.0f, -0.0f, 7.5f, 3.0f};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        navOPEN_SET open;
        SCANNED_SET model;
        open.Reset(64);
        uint32_t state = seed;
        auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        std::vector<bool> taken(64, false);
        for (int32_t step = 0; step < 400; ++step) {
            if (next() % 3 != 0 || open.IsEmpty()) {
                const int32_t node = int32_t(next() % 64);
                if (taken[size_t(node)])
                    continue;
                const float cost = costs[next() % 8];
                open.Insert(node, cost);
                model.Insert(node, cost);
                continue;
            }
            const auto want = model.Take();
            ASSERT_EQ(open.TopNode(), want.first) << "seed " << seed << " step " << step;
            ASSERT_EQ(open.TopCost(), want.second);
            taken[size_t(want.first)] = true;
            open.Pop();
        }
        while (!model.IsEmpty()) {
            ASSERT_EQ(open.TopNode(), model.Take().first) << "seed " << seed;
            open.Pop();
        }
        EXPECT_TRUE(open.IsEmpty());
    }
}

TEST(NavOpenSet, ResetEmptiesItAndOutOfRangeNodesAreIgnored)
{
    navOPEN_SET open;
    open.Reset(4);
    open.Insert(2, 5.0f);
    open.Insert(-1, 0.0f);
    open.Insert(4, 0.0f);
    EXPECT_EQ(open.Count(), 1);
    open.Reset(8);
    EXPECT_TRUE(open.IsEmpty());
    open.Insert(2, 1.0f);
    open.Insert(7, 1.0f);
    EXPECT_EQ(open.TopNode(), 2);
}

// A goal over a table of edge prices that records the order of expansion.
class TABLE_GOAL : public navGOAL {
public:
    float EdgeCost(int32_t from, int32_t to, float cost) const override
    {
        const auto it = prices.find({from, to});
        return it == prices.end() ? cost : it->second;
    }
    bool IsGoal(int32_t node, float cost) const override
    {
        (void)cost;
        expanded.push_back(node);
        return false;
    }

    std::map<std::pair<int32_t, int32_t>, float> prices;
    mutable std::vector<int32_t> expanded;
};

class NavSearch : public NavTest {
protected:
    // Waypoints 0 .. n-1 in a system, their locals in that order.
    void Nodes(int n)
    {
        m_system = m_manager.AddSystem("s");
        for (int i = 0; i < n; ++i)
            m_ids.push_back(Waypoint(dsStrFormat("n%d", i).CStr(), {float(i), 0.0f, 0.0f}));
        for (int i = 0; i < n; ++i)
            m_system->AddNode(uint16_t(m_ids[size_t(i)]));
    }
    void Edge(int from, int to, float price)
    {
        navGRAPH& graph = m_system->Graph();
        const int32_t a = graph.FindById(m_ids[size_t(from)]), b = graph.FindById(m_ids[size_t(to)]);
        graph.AddEdge(a, b, 0);
        m_goal.prices[{a, b}] = price;
    }
    int32_t Local(int i) const { return m_system->Graph().FindById(m_ids[size_t(i)]); }

    navSYSTEM* m_system = nullptr;
    std::vector<int32_t> m_ids;
    TABLE_GOAL m_goal;
};

TEST_F(NavSearch, EqualCostsAreExpandedInTheOrderTheyWereOpened)
{
    // From 0: to 1 at 10, 2 at 6 and 3 at 4, opened in that order. 3 is
    // expanded first and lowers 1 to 6: 1 and 2 tie, and 1, opened
    // before 2, goes first although its cost fell after 2 was opened.
    Nodes(4);
    Edge(0, 1, 10.0f);
    Edge(0, 2, 6.0f);
    Edge(0, 3, 4.0f);
    Edge(3, 1, 2.0f);
    EXPECT_EQ(navSearch(m_system->Graph(), Local(0), m_goal), -1);
    EXPECT_EQ(m_goal.expanded, (std::vector<int32_t>{Local(0), Local(3), Local(1), Local(2)}));
    EXPECT_EQ(m_system->Graph().GetPrev(Local(1)), Local(3));
    EXPECT_FLOAT_EQ(m_system->Graph().GetCost(Local(1)), 6.0f);
}

TEST_F(NavSearch, ARunOverAShorterPathLeavesNoPointOfTheLongerOne)
{
    Nodes(6);
    for (int i = 0; i + 1 < 6; ++i)
        m_system->AddTwoWayEdges(uint16_t(m_ids[size_t(i)]), uint16_t(m_ids[size_t(i + 1)]), nullptr, nullptr);
    navQUERY query;
    navPATH path;
    struct CASE {
        int target;
        bool found;
    };
    for (const CASE& c : {CASE{5, true}, CASE{2, true}, CASE{4, true}, CASE{-1, false}, CASE{3, true}}) {
        query.startNodeId = int16_t(m_ids[0]);
        query.targetNodeId = int16_t(c.target < 0 ? 0x7000 : Local(c.target));
        ASSERT_EQ(query.FindPath(*m_system, path), c.found) << c.target;
        if (!c.found) {
            EXPECT_TRUE(path.IsEmpty());
            continue;
        }
        // Every node but the start, then the end node's point made the
        // target's own.
        ASSERT_EQ(path.Count(), c.target + 1) << c.target;
        for (int i = 0; i < c.target; ++i)
            EXPECT_EQ(path.NodeIdAt(i), m_ids[size_t(i + 1)]) << c.target;
        EXPECT_EQ(path.LastNodeId(), m_ids[size_t(c.target)]);
        EXPECT_FLOAT_EQ(query.GetPathCost(), float(c.target));
    }
}

}   // namespace
