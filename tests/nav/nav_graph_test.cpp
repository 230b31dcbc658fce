// The navigation graph's link walk: skipping reserved targets, the end
// test and the iterator's teardown.
#include "engine/nav/nav_graph.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "engine/os/os_heap.h"

namespace {

// Nodes 0..4 and links 0->1, 0->2, 1->3, 2->4, 3->0.
navGRAPH Graph()
{
    navGRAPH graph;
    for (int i = 0; i < 5; ++i) {
        navNODE node;
        node.centre = m3dV{float(i), 0.0f, 0.0f};
        graph.AddNode(node);
    }
    const uint16_t links[][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 0}};
    for (const auto& l : links)
        graph.AddLink(l[0], l[1]);
    return graph;
}

std::vector<int> Targets(navLINK_ITER& it)
{
    std::vector<int> out;
    for (int guard = 0; !it.IsEnd() && guard < 100; ++guard) {
        out.push_back(it.GetLink().target);
        it.Next(7);
    }
    return out;
}

TEST(NavLinkIter, WalksPassOverLinksIntoReservedNodes)
{
    navGRAPH graph = Graph();
    struct CASE {
        uint16_t reserved;
        int32_t start;
        std::vector<int> targets;
    };
    const CASE cases[] = {
        {0, 0, {1, 2, 3, 4, 0}},   // c = 0: only links without a target would be passed over
        {3, 0, {1, 2, 0}},         // targets 3 and 4 reserved
        {1, 0, {3, 4, 0}},         // targets 1 and 2
        {3, 3, {0}},               // from link 3
        {3, 9, {}},                // past the end
    };
    for (const CASE& c : cases) {
        graph.reservedNode = c.reserved;
        navLINK_ITER it(&graph, c.start);
        EXPECT_EQ(Targets(it), c.targets) << c.reserved << " " << c.start;
    }
    graph.reservedNode = 0;
    navLINK_ITER it(&graph, 0);
    EXPECT_EQ(it.GetLink().source, 0);
    EXPECT_EQ(it.GetLink().sourceNode, graph.GetNode(0));
    EXPECT_EQ(it.GetLink().targetNode, graph.GetNode(1));
    it.Start(4);
    EXPECT_EQ(it.GetLink().source, 3);
    EXPECT_EQ(it.GetLink().target, 0);
}

TEST(NavLinkIter, IsEndAnswersTheCursorWithoutSteppingOrResolving)
{
    navGRAPH graph = Graph();
    navLINK_ITER it(&graph, 4);
    ASSERT_EQ(it.IsEnd(), 0);
    const navLINK_RECORD before = it.GetLink();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(it.IsEnd(), 0);
        EXPECT_EQ(it.GetCursor().GetPosition(), 4);
    }
    it.Next(0);
    EXPECT_EQ(it.IsEnd(), it.GetCursor().IsEnd());
    EXPECT_NE(it.IsEnd(), 0);
    EXPECT_EQ(it.GetCursor().GetPosition(), 5);
    // At the end the record still holds the last link: nothing resolved.
    EXPECT_EQ(it.GetLink().key, before.key);
    EXPECT_EQ(it.GetLink().targetNode, before.targetNode);
    // A graph without links is at its end at once.
    navGRAPH empty;
    navLINK_ITER none(&empty, 0);
    EXPECT_NE(none.IsEnd(), 0);
    EXPECT_EQ(none.GetLink().target, -1);
}

TEST(NavLinkIter, TeardownFreesNothingAndLeavesTheGraph)
{
    navGRAPH graph = Graph();
    graph.reservedNode = 3;
    alignas(navLINK_ITER) unsigned char storage[sizeof(navLINK_ITER)];
    auto* it = new (storage) navLINK_ITER(&graph, 0);
    it->Next(0);
    const int64_t heap = dsHeapGetBytesInUse();
    it->~navLINK_ITER();
    EXPECT_EQ(dsHeapGetBytesInUse(), heap);
    EXPECT_EQ(graph.GetLinkCount(), 5);
    EXPECT_EQ(graph.GetNodeCount(), 5);
    EXPECT_EQ(graph.reservedNode, 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(graph.GetNode(i)->centre.x, float(i));
    // A new walk over the graph finds what the first did.
    navLINK_ITER again(&graph, 0);
    EXPECT_EQ(Targets(again), (std::vector<int>{1, 2, 0}));
}

}   // namespace
