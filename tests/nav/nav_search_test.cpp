// The search's open set (cheapest first, equal costs in the order the nodes
// entered it), the order of expansion it gives the search, and the query's
// storage kept from one run to the next.
#include "engine/nav/nav_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/nav/nav_lattice.h"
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
    int32_t Count() const { return int32_t(m_entries.size()); }

private:
    std::vector<std::pair<int32_t, float>> m_entries;
};

// Random inserts, re-inserts and takes against the scanned model. Costs
// come from a few steps above the last cost taken, so that ties are common;
// `back` is the chance in 1,000 that a cost goes below it (the order then
// holds only through a re-sort of everything open).
struct OPEN_SET_CASE {
    const char* name;
    int32_t nodes;
    uint32_t back;
};

TEST(NavOpenSet, TakesWhatAWholeScanTakes)
{
    const float steps[] = {0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 2.0f, 7.5f, 1e-7f};
    const float below[] = {-2.0f, -0.0f, 0.0f, -1.0f};
    const OPEN_SET_CASE cases[] = {
        {"never below the last taken", 64, 0},
        {"never below, many nodes", 2000, 0},
        {"now and then below", 64, 5},
        {"often below, negative costs and -0.0", 64, 300},
    };
    for (const OPEN_SET_CASE& c : cases) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            navOPEN_SET open;
            SCANNED_SET model;
            open.Reset(c.nodes);
            uint32_t state = seed;
            auto next = [&state]() {
                state = state * 1664525u + 1013904223u;
                return state >> 8;
            };
            std::vector<bool> taken(size_t(c.nodes), false);
            float floor = 0.0f;
            for (int32_t step = 0; step < 4 * c.nodes + 200; ++step) {
                if (next() % 3 != 0 || open.IsEmpty()) {
                    const int32_t node = int32_t(next() % uint32_t(c.nodes));
                    if (taken[size_t(node)])
                        continue;
                    const float cost = next() % 1000 < c.back ? floor + below[next() % 4] : floor + steps[next() % 8];
                    open.Insert(node, cost);
                    model.Insert(node, cost);
                    continue;
                }
                const auto want = model.Take();
                ASSERT_EQ(open.TopNode(), want.first) << c.name << ", seed " << seed << " step " << step;
                ASSERT_EQ(open.TopCost(), want.second);
                floor = want.second;
                taken[size_t(want.first)] = true;
                open.Pop();
                ASSERT_EQ(open.Count(), model.Count());
            }
            while (!model.IsEmpty()) {
                ASSERT_EQ(open.TopNode(), model.Take().first) << c.name << ", seed " << seed;
                open.Pop();
            }
            EXPECT_TRUE(open.IsEmpty());
            // Emptied, the set starts over for the next search.
            open.Reset(c.nodes);
            open.Insert(1, 3.0f);
            open.Insert(0, 3.0f);
            EXPECT_EQ(open.TopNode(), 1) << c.name;
        }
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

// A query keeps what it learnt of the graph from one search to the next:
// each write to the edges, through any door the graph offers, and a moved
// waypoint are seen by the next search of the same query.
TEST_F(NavSearch, TheNextSearchSeesEveryWriteToTheGraph)
{
    struct CASE {
        const char* name;
        void (*write)(navGRAPH& graph, navMANAGER& manager, int32_t a, int32_t b, int32_t idB);
        bool found;
        float cost;
    };
    const CASE cases[] = {
        {"nothing written", [](navGRAPH&, navMANAGER&, int32_t, int32_t, int32_t) {}, true, 3.0f},
        {"an edge removed", [](navGRAPH& g, navMANAGER&, int32_t a, int32_t b, int32_t) { g.RemoveEdge(a, b); }, false,
         0.0f},
        {"an edge's bits set",
         [](navGRAPH& g, navMANAGER&, int32_t a, int32_t b, int32_t) { g.SetEdgeBits(a, b, navEDGE_BLOCKED); }, false,
         0.0f},
        {"a word written through FindEdge",
         [](navGRAPH& g, navMANAGER&, int32_t a, int32_t b, int32_t) { g.FindEdge(a, b)->word |= 0x8; }, false, 0.0f},
        {"a list emptied through EntryAt",
         [](navGRAPH& g, navMANAGER&, int32_t a, int32_t, int32_t) { g.EntryAt(a)->edges.Clear(); }, false, 0.0f},
        {"a waypoint moved",
         [](navGRAPH&, navMANAGER& m, int32_t, int32_t, int32_t id) {
             m.GetWaypointAt(id)->SetMatrixAtCenter({2.0f, 0.0f, 3.0f});
         },
         true, 1.0f + 2.0f * std::sqrt(10.0f)},
    };
    Nodes(4);
    navGRAPH& graph = m_system->Graph();
    for (int i = 0; i + 1 < 4; ++i)
        m_system->AddTwoWayEdges(uint16_t(m_ids[size_t(i)]), uint16_t(m_ids[size_t(i + 1)]), nullptr, nullptr);
    const navGRAPH pristine = graph;
    const navNODE moved = Node(m_ids[2]);
    for (const CASE& c : cases) {
        graph = pristine;
        Node(m_ids[2]) = moved;
        navQUERY query;
        navPATH path;
        for (int round = 0; round < 2; ++round) {
            query.startNodeId = int16_t(m_ids[0]);
            query.targetNodeId = int16_t(Local(3));
            ASSERT_TRUE(query.FindPath(*m_system, path)) << c.name;
            EXPECT_FLOAT_EQ(query.GetPathCost(), 3.0f) << c.name;
        }
        c.write(graph, m_manager, Local(1), Local(2), m_ids[2]);
        query.startNodeId = int16_t(m_ids[0]);
        query.targetNodeId = int16_t(Local(3));
        ASSERT_EQ(query.FindPath(*m_system, path), c.found) << c.name;
        if (c.found) {
            EXPECT_NEAR(query.GetPathCost(), c.cost, 1e-5f) << c.name;
        }
    }
}

// Every path of a lattice with ties everywhere (unit edges), uneven costs
// (moved waypoints) and holes (blocked waypoints), hashed: the search's
// choice among equal paths and its answers are as they have always been.
TEST(NavLatticePaths, EveryPathIsTheOneAlwaysChosen)
{
    constexpr int32_t side = 24;
    navLATTICE lattice;
    dsSTRING error;
    ASSERT_TRUE(lattice.Build(side, side, error)) << error.CStr();
    navMANAGER& manager = *lattice.GetNavManager();
    for (int32_t i = 7; i < side * side; i += 29) {
        navNODE& node = *manager.GetWaypointAt(navLATTICE::WaypointId(i));
        node.SetMatrixAtCenter({float(i % side) + 0.3f, 0.0f, float(i / side) + 0.1f * float(i % 5)});
    }
    for (int32_t i = 50; i < side * side; i += 37)
        ASSERT_TRUE(lattice.Block(i));
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](int64_t v) {
        for (int k = 0; k < 8; ++k) {
            hash = (hash ^ uint64_t(v >> (8 * k) & 0xFF)) * 1099511628211ull;
        }
    };
    int32_t found = 0;
    navPATH path;
    for (const int32_t from : {0, side - 1, side * side / 2 + 5, side * side - 1}) {
        for (int32_t to = 0; to < side * side; ++to) {
            float cost = 0.0f;
            const bool ok = lattice.FindPath(from, to, path, cost);
            found += ok ? 1 : 0;
            mix(ok);
            mix(path.Count());
            for (int32_t k = 0; k < path.Count(); ++k)
                mix(path.NodeIdAt(k));
            mix(ok ? std::llround(double(cost) * 1000.0) : 0);
        }
    }
    EXPECT_EQ(found, 2244);
    EXPECT_EQ(hash, 5279913255409132060ull);
}

}   // namespace
