// The nav-system graph: sorted edges, the virtual nodes, removal that keeps
// every index, isolation, the masked iterators, the link walk, and hostile
// indices and sizes.
#include "engine/nav/nav_graph.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

#include "engine/nav/nav_waypoint_path.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// A graph of n real nodes with ids 100, 101, ...
navGRAPH Graph(int n)
{
    // Node i has index i and id 100 + i, so a mix-up of index and id shows at once. The virtual
    // start and end follow at indices n and n + 1.
    navGRAPH graph;
    for (int i = 0; i < n; ++i)
        graph.AddNode(uint16_t(100 + i));
    return graph;
}

// SetCurrent starts the iterator over at the given node, so one iterator can serve several calls.
// The order of the result is the iterator's own and is part of what the tests check.
std::vector<int> Targets(navEDGE_ITERATOR& it, int node)
{
    std::vector<int> out;
    for (it.SetCurrent(node); !it.IsEnd(); it.Advance())
        out.push_back(navKeyTo(it.Key()));
    return out;
}

TEST(NavGraph, AnEdgeAddedTwiceIsOneEdge)
{
    navGRAPH graph = Graph(4);
    navEDGE* first = graph.AddEdge(0, 2, 0x80);
    ASSERT_NE(first, nullptr);
    navEDGE_DATA data;
    data.lenMul = 3.0f;
    // The edge gets a copy of its own, because data is a local. Adding the same edge again later
    // must keep that copy.
    first->data = navCopyEdgeData(&data);
    graph.AddEdge(0, 3, 0);
    graph.AddEdge(0, 1, 0);
    navEDGE* again = graph.AddEdge(0, 2, 0x104);   // only the low byte counts
    // Compared with a fresh lookup and not with first: the edges are kept sorted, so adding 0 -> 1
    // in between may have moved this one.
    EXPECT_EQ(again, graph.FindEdge(0, 2));
    // 0x80 from the first call, 0x04 from the low byte of 0x104, and the bit 0x1 that AddEdge sets
    // itself to mark the edge open.
    EXPECT_EQ(again->word, 0x85);
    ASSERT_NE(again->data, nullptr);
    EXPECT_EQ(again->data->lenMul, 3.0f);
    // The targets were added in the order 2, 3, 1 and come back sorted.
    navEDGE_ITERATOR it(&graph, 0, false);
    EXPECT_EQ(Targets(it, 0), (std::vector<int>{1, 2, 3}));
    // A copy of the graph owns copies of the data.
    navGRAPH copy = graph;
    EXPECT_NE(copy.FindEdge(0, 2)->data, again->data);
    EXPECT_EQ(copy.FindEdge(0, 2)->data->lenMul, 3.0f);
}

// The virtual nodes appear with the first real node. NodeCount includes them, so it goes from 0
// straight to 3, and their entries hold the fixed ids 0 and 1.
TEST(NavGraph, AnEmptyGraphHasNoVirtualNodes)
{
    navGRAPH graph;
    EXPECT_EQ(graph.StartIndex(), -1);
    EXPECT_EQ(graph.EndIndex(), -1);
    EXPECT_EQ(graph.NodeCount(), 0);
    EXPECT_EQ(graph.FindEdge(0, 0), nullptr);
    EXPECT_EQ(graph.FindById(100), -1);
    navGRAPH one = Graph(1);
    EXPECT_EQ(one.StartIndex(), 1);
    EXPECT_EQ(one.EndIndex(), 2);
    EXPECT_EQ(one.NodeCount(), 3);
    EXPECT_EQ(one.EntryAt(1)->nodeId, 0);
    EXPECT_EQ(one.EntryAt(2)->nodeId, 1);
}

TEST(NavGraph, IndicesOutOfRangeNameNoEdge)
{
    navGRAPH graph = Graph(3);
    // With three real nodes the valid indices end at 4, the virtual end, so 5 is the first one
    // outside. 0x8000 and 40000 do not fit a signed 16-bit index and would turn negative if cut
    // down before the range check.
    for (int32_t bad : {-1, 5, 0x8000, 40000}) {
        EXPECT_EQ(graph.AddEdge(0, bad, 0), nullptr) << bad;
        EXPECT_EQ(graph.AddEdge(bad, 0, 0), nullptr) << bad;
        EXPECT_EQ(graph.FindEdge(bad, 1), nullptr) << bad;
        graph.RemoveEdge(bad, 1);
        graph.RemoveNode(bad);
        EXPECT_FALSE(graph.IsClosed(bad));
        EXPECT_EQ(graph.GetPrev(bad), -1);
    }
    // Dropping the high bit would leave 100 and find node 0, so the id has to be compared whole.
    EXPECT_EQ(graph.FindById(0x8000 | 100), -1);
    // The source is the low half of the key, read as a signed 16-bit number; the high half must
    // not leak into it.
    EXPECT_EQ(navKeyFrom(0xFFFF8000u), int16_t(0x8000));
}

// Removal marks the entry and drops the edges into it, but the entry keeps its place. RealCount
// therefore stays 4, and indices held elsewhere still name the same nodes.
TEST(NavGraph, RemovingANodeKeepsEveryOtherIndex)
{
    navGRAPH graph = Graph(4);
    graph.AddEdge(0, 1, 0);
    graph.AddEdge(1, 2, 0);
    graph.AddEdge(2, 1, 0);
    graph.AddEdge(3, 1, 0);
    graph.RemoveNode(1);
    EXPECT_TRUE(graph.IsRemoved(1));
    EXPECT_EQ(graph.RealCount(), 4);
    EXPECT_EQ(graph.FindById(102), 2);
    EXPECT_EQ(graph.FindById(103), 3);
    EXPECT_EQ(graph.FindById(101), -1);
    EXPECT_EQ(graph.FindEdge(0, 1), nullptr);
    EXPECT_EQ(graph.FindEdge(2, 1), nullptr);
    EXPECT_EQ(graph.FindEdge(3, 1), nullptr);
    // The second form makes a new entry; the first revives the old one.
    bool added = false;
    EXPECT_EQ(graph.FindOrAddByIdNew(101, &added), 4);
    EXPECT_TRUE(added);
    // Both entries for id 101 are now marked removed. The lookup by id must bring back the older
    // one at index 1 and add nothing.
    graph.RemoveNode(4);
    graph.AddEdge(1, 2, 0);   // an edge the revival must drop
    EXPECT_EQ(graph.FindOrAddById(101, &added), 1);
    EXPECT_FALSE(added);
    EXPECT_FALSE(graph.IsRemoved(1));
    EXPECT_EQ(graph.FindEdge(1, 2), nullptr);
}

TEST(NavGraph, IsolationCountsEdgesTowardsTheNodeButNotVirtualOnes)
{
    navGRAPH graph = Graph(4);
    graph.AddEdge(1, 0, 0);                    // 0 has an edge towards it only
    graph.AddEdge(2, graph.EndIndex(), 0);     // 2 leads only to a virtual node
    graph.AddEdge(graph.StartIndex(), 3, 0);   // 3 is reached only from one
    EXPECT_FALSE(graph.IsIsolated(0));
    EXPECT_FALSE(graph.IsIsolated(1));
    EXPECT_TRUE(graph.IsIsolated(2));
    EXPECT_TRUE(graph.IsIsolated(3));
    // Returns how many nodes it removed. The edge 1 -> 0 keeps both of its ends, while a link with
    // a virtual node saves neither 2 nor 3.
    EXPECT_EQ(graph.RemoveIsolated(), 2);
    EXPECT_TRUE(graph.IsRemoved(2));
    EXPECT_TRUE(graph.IsRemoved(3));
}

TEST(NavGraph, TheMaskedIteratorSkipsBlockingWordsAndClosedCells)
{
    navGRAPH graph = Graph(6);
    const uint16_t words[] = {0x0, 0x1, 0x4, 0x8, 0x81, 0x3};
    // The word is assigned, not or-ed, because AddEdge sets the bit 0x1 itself and two of the rows
    // need it clear.
    for (int t = 0; t < 6; ++t)
        graph.AddEdge(0, t, 0)->word = words[t];
    // The default mask holds 0x4 and 0x8, so targets 2 and 3 fall out here, while the plain
    // iterator below returns them.
    navEDGE_ITERATOR masked(&graph, navDEFAULT_EDGE_MASK);
    EXPECT_EQ(Targets(masked, 0), (std::vector<int>{0, 1, 4, 5}));   // bit 0x1 clear still passes
    navEDGE_ITERATOR plain(&graph, navDEFAULT_EDGE_MASK, false);
    EXPECT_EQ(Targets(plain, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Targets(masked, 1), (std::vector<int>{}));   // no edges
    const int32_t start = graph.StartIndex();
    graph.AddEdge(start, 2, 0);
    // Open but blocked: the plain iterator reports this cell, the masked one skips it.
    graph.AddEdge(start, 4, 0)->word = 0x5;
    graph.AddEdge(start, 5, 0);
    graph.RemoveEdge(start, 5);   // the cell keeps its word without bit 0x1
    EXPECT_EQ(Targets(masked, start), (std::vector<int>{2}));
    // In the row of a virtual node even the plain iterator passes over a closed cell, which is why
    // 5 is missing. Among real edges the word 0x0 was still reported.
    EXPECT_EQ(Targets(plain, start), (std::vector<int>{2, 4}));
    // An index outside the graph gives an empty walk.
    EXPECT_EQ(Targets(masked, 99), (std::vector<int>{}));
    dsVECTOR<int16_t> neighbours;
    // Stricter than the masked iterator above: target 0, whose word lacks the bit 0x1, is left out
    // here.
    EXPECT_EQ(graph.NeighbourList(0, neighbours), 3);   // the open ones the mask passes
    EXPECT_EQ(neighbours[0], 1);
    EXPECT_EQ(neighbours[1], 4);
    EXPECT_EQ(neighbours[2], 5);
}

// The revision moves with every write that may reach the real edges and
// with nothing else, so that a search's copy of them stays good across
// queries (each of which links the virtual nodes anew).
TEST(NavGraph, TheRevisionMovesWithTheRealEdgesOnly)
{
    struct CASE {
        const char* name;
        void (*step)(navGRAPH& graph);
        bool moves;
    };
    // The const forms of FindEdge and EntryAt are reads. The other forms return something the
    // caller may write through, so asking for a real edge or entry already moves the revision,
    // even if nothing is written. The same call for a virtual entry does not.
    const CASE cases[] = {
        {"reads",
         [](navGRAPH& g) {
             (void)std::as_const(g).FindEdge(0, 1);
             (void)std::as_const(g).EntryAt(0);
         },
         false},
        {"virtual links",
         [](navGRAPH& g) {
             g.AddEdge(g.StartIndex(), 0, 0);
             g.AddEdge(1, g.EndIndex(), 0);
         },
         false},
        {"virtual reset",
         [](navGRAPH& g) {
             g.AddEdge(1, g.EndIndex(), 0);
             g.ResetVirtual();
         },
         false},
        {"a virtual entry written", [](navGRAPH& g) { g.EntryAt(g.EndIndex())->flags |= navENTRY_END_PLACED; }, false},
        {"an edge added", [](navGRAPH& g) { g.AddEdge(2, 0, 0); }, true},
        {"an edge removed", [](navGRAPH& g) { g.RemoveEdge(0, 1); }, true},
        {"bits set", [](navGRAPH& g) { g.SetEdgeBits(0, 1, navEDGE_BLOCKED); }, true},
        {"a writable edge", [](navGRAPH& g) { (void)g.FindEdge(0, 1); }, true},
        {"a writable entry", [](navGRAPH& g) { (void)g.EntryAt(0); }, true},
        {"use counts", [](navGRAPH& g) { g.SetUseCountAll(0, 3); }, true},
        {"a node detached", [](navGRAPH& g) { g.DetachNode(1); }, true},
        {"a node added", [](navGRAPH& g) { g.AddNode(200); }, true},
    };
    for (const CASE& c : cases) {
        navGRAPH graph = Graph(3);
        graph.AddEdge(0, 1, 0);
        const uint64_t before = graph.Revision();
        // Taken before the step: a copy starts at the revision of its source, and later writes to
        // the source must not reach it.
        const navGRAPH copy = graph;
        EXPECT_EQ(copy.Revision(), before) << c.name;
        c.step(graph);
        EXPECT_EQ(graph.Revision() != before, c.moves) << c.name;
        EXPECT_EQ(copy.Revision(), before) << c.name;
    }
}

TEST(NavGraph, AddingANodeDropsTheLinksOfTheVirtualNodes)
{
    // The old virtual start becomes the new real node: no edge may survive
    // into it.
    navGRAPH graph = Graph(2);
    graph.AddEdge(0, graph.StartIndex(), 0);
    graph.AddEdge(graph.EndIndex(), 1, 0);
    graph.AddEdge(0, 1, 0);
    // With two real nodes the start was index 2 and the end 3. The new node takes 2, and the
    // virtual nodes move on to 3 and 4, so a surviving 0 -> 2 would now be a real edge.
    graph.AddNode(200);
    EXPECT_EQ(graph.FindEdge(0, 2), nullptr);
    EXPECT_EQ(graph.FindEdge(graph.EndIndex(), 1), nullptr);
    EXPECT_NE(graph.FindEdge(0, 1), nullptr);
    EXPECT_EQ(graph.EntryAt(2)->nodeId, 200);
}

// The virtual nodes' cells set between searches, far apart in both rows
// and one with edge data, are all empty after a reset or a detach, again
// and again.
TEST(NavGraph, ResetAndDetachEmptyEveryCellOfTheVirtualNodes)
{
    navGRAPH graph = Graph(50);
    const int32_t start = graph.StartIndex(), end = graph.EndIndex();
    struct CASE {
        int32_t from, to;
    };
    const CASE cells[] = {{start, 3}, {start, 47}, {end, 0}, {end, 49}, {start, 20}};
    // An ASSERT that fails inside a lambda leaves only the lambda, so the test itself carries on
    // after it.
    auto set = [&] {
        for (const CASE& c : cells)
            ASSERT_NE(graph.AddEdge(c.from, c.to, 0x1), nullptr) << c.from << " " << c.to;
        navEDGE_DATA data;
        graph.FindEdge(start, 47)->data = navCopyEdgeData(&data);
    };
    // Checks twice: through NeighbourList, which reports open cells only, and cell by cell,
    // because a closed cell could still hold stray bits or edge data. A cell may be missing or
    // present, but if present it must be blank.
    auto empty = [&](const char* after) {
        for (int32_t v : {start, end}) {
            dsVECTOR<int16_t> out;
            EXPECT_EQ(graph.NeighbourList(v, out), 0) << after << " " << v;
            for (int32_t t = 0; t < 50; ++t) {
                const navEDGE* cell = graph.FindEdge(v, t);
                ASSERT_TRUE(!cell || (!cell->word && !cell->data)) << after << " " << v << " " << t;
            }
        }
    };
    // Several rounds show that cells emptied once can be set again and are found again by the next
    // reset.
    for (int round = 0; round < 3; ++round) {
        set();
        graph.ResetVirtual();
        empty("reset");
    }
    set();
    // Detaching empties the rows one node at a time, without ResetVirtual. The reset further down
    // then has to find cells set after that detach.
    graph.DetachNode(start);
    graph.DetachNode(end);
    empty("detach");
    set();
    graph.ResetVirtual();
    empty("detach, then reset");
}

// The mark needs an edge back and no data on the edge itself. So 1 -> 2 is marked although its way
// back carries data, and 2 -> 1 is not.
TEST(NavGraph, RefreshDropsSelfEdgesAndMarksPlainTwoWayLinks)
{
    navGRAPH graph = Graph(3);
    graph.AddEdge(0, 0, 0);
    graph.AddEdge(0, 1, 0);
    graph.AddEdge(1, 0, 0);
    graph.AddEdge(1, 2, 0);
    navEDGE_DATA data;
    graph.AddEdge(2, 1, 0)->data = navCopyEdgeData(&data);
    navRefreshLinks(graph);
    EXPECT_EQ(graph.FindEdge(0, 0), nullptr);
    EXPECT_TRUE(graph.EdgeHasBits(0, 1, navEDGE_TWO_WAY));
    EXPECT_TRUE(graph.EdgeHasBits(1, 0, navEDGE_TWO_WAY));
    EXPECT_TRUE(graph.EdgeHasBits(1, 2, navEDGE_TWO_WAY));
    EXPECT_FALSE(graph.EdgeHasBits(2, 1, navEDGE_TWO_WAY));   // it has data
    graph.FindEdge(0, 1)->word |= 0x80 | 0xC | 0x7000;
    graph.ClearAllLinkBits();
    // Before the call the word is 0x708F. Only the open bit 0x1 and the two-way bit 0x2 remain.
    EXPECT_EQ(graph.FindEdge(0, 1)->word, 0x3);
}

// The virtual end sits one past the start, so 32766 real nodes put it at 32767, the largest signed
// 16-bit index. One more node would push it out of range, so AddNode answers -1.
TEST(NavGraph, AGraphHoldsAtMost32766RealNodes)
{
    navGRAPH graph;
    for (int32_t i = 0; i < navMAX_GRAPH_NODES; ++i)
        ASSERT_EQ(graph.AddNode(uint16_t(i)), i);
    EXPECT_EQ(graph.AddNode(1), -1);
    EXPECT_EQ(graph.EndIndex(), 32767);
    EXPECT_NE(graph.AddEdge(graph.StartIndex(), 32765, 0), nullptr);
    EXPECT_NE(graph.AddEdge(32765, graph.EndIndex(), 0), nullptr);
    EXPECT_TRUE(graph.IsVirtual(graph.EndIndex()));
}

// Nodes 0..4 and edges 0->1, 0->2, 1->3, 2->4, 3->0, and edges into both
// virtual nodes.
navGRAPH LinkGraph()
{
    // The start is index 5 and the end 6. By source and then target the links take the positions 0
    // to 6: 0 -> 1, 0 -> 2, 1 -> 3, 1 -> start, 2 -> 4, 3 -> 0, 4 -> end. The iterator tests count
    // on this order.
    navGRAPH graph = Graph(5);
    const int links[][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 0}};
    for (const auto& l : links)
        graph.AddEdge(l[0], l[1], 0);
    graph.AddEdge(1, graph.StartIndex(), 0);
    graph.AddEdge(4, graph.EndIndex(), 0);
    return graph;
}

// Writes a link as source times ten plus target, so 13 is 1 -> 3 and 0 -> 1 is just 1. The guard
// ends the loop after 100 steps if the iterator never reports its end.
std::vector<int> Walk(navLINK_ITER& it)
{
    std::vector<int> out;
    for (int guard = 0; !it.IsEnd() && guard < 100; ++guard) {
        out.push_back(it.GetLink().source * 10 + it.GetLink().target);
        it.Next(7);
    }
    return out;
}

TEST(NavLinkIter, WalksEveryLinkButThoseIntoTheVirtualNodes)
{
    navGRAPH graph = LinkGraph();
    struct CASE {
        int32_t start;
        std::vector<int> links;
    };
    const CASE cases[] = {
        {0, {1, 2, 13, 24, 30}},
        {2, {13, 24, 30}},   // position 2 is 1 -> 3 (1 -> start follows it)
        {3, {24, 30}},       // from 1 -> start, passed over
        {9, {}},
    };
    for (const CASE& c : cases) {
        navLINK_ITER it(&graph, c.start);
        EXPECT_EQ(Walk(it), c.links) << c.start;
    }
    // Takes out both 0 -> 2 and 2 -> 4, so the walk must step over the gaps they leave.
    graph.RemoveNode(2);
    navLINK_ITER it(&graph, 0);
    EXPECT_EQ(Walk(it), (std::vector<int>{1, 13, 30}));
    navGRAPH empty;
    navLINK_ITER none(&empty, 0);
    EXPECT_NE(none.IsEnd(), 0);
}

TEST(NavLinkIter, IsEndAnswersTheCursorWithoutSteppingOrResolving)
{
    navGRAPH graph = LinkGraph();
    // Position 4 is 2 -> 4, a real link, so the iterator has nothing to pass over before it can
    // answer.
    navLINK_ITER it(&graph, 4);
    ASSERT_EQ(it.IsEnd(), 0);
    const navLINK_RECORD before = it.GetLink();
    const int32_t position = it.GetCursor().GetPosition();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(it.IsEnd(), 0);
    EXPECT_EQ(it.GetCursor().GetPosition(), position);
    EXPECT_EQ(it.GetLink().key, before.key);
    EXPECT_EQ(it.GetLink().graph, &graph);
}

TEST(NavLinkIter, TeardownFreesNothingAndLeavesTheGraph)
{
    navGRAPH graph = LinkGraph();
    // Building the iterator in a local buffer lets the test run its destructor by hand, with no
    // delete involved. The graph must still give the full walk afterwards.
    alignas(navLINK_ITER) unsigned char storage[sizeof(navLINK_ITER)];
    auto* it = new (storage) navLINK_ITER(&graph, 0);
    it->Next(0);
    it->~navLINK_ITER();
    navLINK_ITER again(&graph, 0);
    EXPECT_EQ(Walk(again), (std::vector<int>{1, 2, 13, 24, 30}));
}

TEST_F(NavTest, NamesAreFoundWithoutRegardToCase)
{
    navGRAPH graph;
    const int32_t a = Waypoint("Door_A", {0, 0, 0});
    const int32_t b = Waypoint("door_b", {3, 0, 4});
    graph.AddNode(uint16_t(a));
    graph.AddNode(uint16_t(b));
    // The answer is the index in the graph, not the waypoint's id. The whole name has to match, so
    // "door" finds neither node.
    EXPECT_EQ(graph.FindByName("DOOR_B"), 1);
    EXPECT_EQ(graph.FindByName("door"), -1);
    EXPECT_EQ(graph.FindByName(nullptr), -1);
    // The cost is the distance between the two waypoints, here sqrt(9 + 16) = 5, and it can be
    // asked for before the edge exists.
    EXPECT_FLOAT_EQ(graph.EdgeCost(navEdgeKey(0, 1)), 5.0f);
    EXPECT_TRUE(graph.SetEdgeBitsByName("door_a", "Door_B", 0x4) == false);   // no edge yet
    graph.AddEdgeByName(Node(a), Node(b));
    graph.AddEdge(0, 1, 0);
    EXPECT_TRUE(graph.SetEdgeBitsByName("door_b", "door_a", 0x4));   // the edge from a to b
    EXPECT_TRUE(graph.EdgeHasBits(0, 1, 0x4));
    EXPECT_FALSE(graph.SetEdgeBitsByNamePaired("door_a", "door_b", 0x8));   // b -> a is missing
    navGRAPH byName;
    EXPECT_EQ(byName.FindOrAddByName(Node(b)), 0);
    EXPECT_EQ(byName.IdAt(0), b);
    // The node's id is looked up by its name, so a node whose name belongs to no waypoint cannot
    // be added.
    EXPECT_EQ(byName.FindOrAddByName(navNODE(dsSTRING("nobody"))), -1);
}

TEST_F(NavTest, PrepareClosesUnusableNodes)
{
    navGRAPH graph;
    for (uint32_t flags : {uint32_t(navNODE_ACTIVE), uint32_t(navNODE_BLOCKED_A), uint32_t(navNODE_TEMP_BLOCKED)})
        graph.AddNode(uint16_t(Waypoint(dsStrFormat("n%u", flags).CStr(), {0, 0, 0}, flags)));
    graph.Close(0);
    // Prepare works out the closed state anew from each node's flags, so it also reopens node 0,
    // which was closed by hand just before.
    graph.Prepare(navDEFAULT_NODE_MASK, -1);
    EXPECT_FALSE(graph.IsClosed(0));
    EXPECT_TRUE(graph.IsClosed(1));
    EXPECT_TRUE(graph.IsClosed(2));
    EXPECT_FALSE(graph.IsClosed(graph.StartIndex()));
    // An empty mask bars nothing by itself, so the navNODE_BLOCKED_A node opens again. The
    // temporarily blocked one stays closed whichever of the two masks is used.
    graph.Prepare(0, -1);
    EXPECT_FALSE(graph.IsClosed(1));
    EXPECT_TRUE(graph.IsClosed(2));
}

}   // namespace
