// Path search: one corner-to-corner query on lattices of 64 x 64 and
// 180 x 180 waypoints one apart (navLATTICE, each linked both ways to its
// right and lower neighbours), beside the Boost Graph Library's
// dijkstra_shortest_paths over the same graph as an adjacency list with the
// same unit edge lengths (Boost's search has no goal: it settles every
// node). "allocs/search" counts the engine heap's
// allocations per search after a warm-up search (the path's points, the
// query's open set and its scratch are reused); "path hash" hashes the
// path's waypoint ids (its low 32 bits), so that a faster search is seen to
// choose the same of the many equal paths. BM_NavWaypointPath: the
// waypoint path search (by links) corner to corner on a 100 x 100 grid
// graph linked both ways to its right and lower neighbours, beside Boost's
// Dijkstra on the same grid (BM_BoostDijkstra/100). BM_BoostAStar: Boost's
// astar_search on the lattice's graph with the engine search's heuristic
// (none: it expands by cost alone) and an exit once the goal is taken, the
// fair peer of BM_NavLatticeSearch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/nav/nav_lattice.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_search.h"
#include "engine/nav/nav_waypoint_path.h"
#include "engine/os/os_heap.h"

#if TVX_BENCH_BOOST_GRAPH
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

namespace {

void BM_NavLatticeSearch(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    navLATTICE lattice;
    dsSTRING error;
    if (!lattice.Build(side, side, error)) {
        state.SkipWithError(error.CStr());
        return;
    }
    const int32_t last = side * side - 1;
    navPATH path;
    float cost = 0.0f;
    if (!lattice.FindPath(0, last, path, cost)) {
        state.SkipWithError("no path across the lattice");
        return;
    }
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        lattice.FindPath(0, last, path, cost);
        benchmark::DoNotOptimize(cost);
    }
    state.counters["allocs/search"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
    state.counters["points"] = double(path.Count());
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < path.Count(); ++i)
        hash = (hash ^ uint32_t(path.NodeIdAt(i))) * 16777619u;
    state.counters["path hash"] = double(hash);
}
BENCHMARK(BM_NavLatticeSearch)->Arg(64)->Arg(180)->Unit(benchmark::kMicrosecond);

class BENCH_HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

void BM_NavWaypointPath(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const int32_t count = side * side;
    navMANAGER manager;
    manager.Reset(true);
    BENCH_HOST host;
    host.manager = &manager;
    navSetAiHost(&host);
    navGRAPH graph;
    for (int32_t i = 0; i < count; ++i) {
        navNODE node{dsStrFormat("w%d", i)};
        node.flags = navNODE_ACTIVE;
        graph.AddNode(uint16_t(manager.AddWaypoint(node)));
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t right = (i % side) + 1 < side ? i + 1 : -1;
        const int32_t down = i + side < count ? i + side : -1;
        for (int32_t to : {right, down}) {
            if (to < 0)
                continue;
            graph.AddEdge(i, to, 0);
            graph.AddEdge(to, i, 0);
        }
    }
    navRefreshLinks(graph);
    dsVECTOR<uint16_t> destinations;
    destinations.Push(uint16_t(count - 1));
    navPATH path;
    for (auto _ : state) {
        const bool found = navFindWaypointPath(graph, 0, destinations, path);
        benchmark::DoNotOptimize(found);
    }
    state.counters["points"] = double(path.Count());
    navSetAiHost(nullptr);
}
BENCHMARK(BM_NavWaypointPath)->Arg(100)->Unit(benchmark::kMicrosecond);

#if TVX_BENCH_BOOST_GRAPH
using BOOST_GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                          boost::property<boost::edge_weight_t, float>>;

// The lattice's graph: each node linked both ways to its right and lower
// neighbours, edges one long.
BOOST_GRAPH BoostLattice(int32_t side)
{
    const int32_t count = side * side;
    BOOST_GRAPH graph(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t right = (i % side) + 1 < side ? i + 1 : -1;
        const int32_t down = i + side < count ? i + side : -1;
        for (int32_t to : {right, down}) {
            if (to < 0)
                continue;
            boost::add_edge(size_t(i), size_t(to), 1.0f, graph);
            boost::add_edge(size_t(to), size_t(i), 1.0f, graph);
        }
    }
    return graph;
}

void BM_BoostDijkstra(benchmark::State& state)
{
    const size_t nodes = static_cast<size_t>(state.range(0) * state.range(0));
    const BOOST_GRAPH graph = BoostLattice(int32_t(state.range(0)));
    std::vector<float> distance(nodes);
    std::vector<size_t> predecessor(nodes);
    for (auto _ : state) {
        boost::dijkstra_shortest_paths(graph, 0,
                                       boost::predecessor_map(predecessor.data()).distance_map(distance.data()));
        benchmark::DoNotOptimize(distance[nodes - 1]);
    }
}
BENCHMARK(BM_BoostDijkstra)->Arg(64)->Arg(100)->Arg(180)->Unit(benchmark::kMicrosecond);

// The engine search's heuristic: none.
struct ZERO_HEURISTIC : boost::astar_heuristic<BOOST_GRAPH, float> {
    float operator()(size_t) const { return 0.0f; }
};

// Thrown when the goal is taken from the open set: Boost's way out of a
// search (its visitors return nothing).
struct GOAL_TAKEN {};

struct GOAL_VISITOR : boost::default_astar_visitor {
    size_t goal = 0;
    void examine_vertex(size_t node, const BOOST_GRAPH&) const
    {
        if (node == goal)
            throw GOAL_TAKEN{};
    }
};

void BM_BoostAStar(benchmark::State& state)
{
    const size_t nodes = static_cast<size_t>(state.range(0) * state.range(0));
    const BOOST_GRAPH graph = BoostLattice(int32_t(state.range(0)));
    std::vector<float> distance(nodes);
    std::vector<float> estimate(nodes);
    std::vector<size_t> predecessor(nodes);
    std::vector<boost::default_color_type> colour(nodes);
    GOAL_VISITOR visitor;
    visitor.goal = nodes - 1;
    size_t points = 0;
    for (auto _ : state) {
        try {
            // Every node's state set first, as the engine's search does.
            boost::astar_search(graph, 0, ZERO_HEURISTIC{},
                                boost::visitor(visitor)
                                    .predecessor_map(predecessor.data())
                                    .distance_map(distance.data())
                                    .rank_map(estimate.data())
                                    .color_map(colour.data())
                                    .distance_inf(navUNREACHABLE));
        } catch (const GOAL_TAKEN&) {
        }
        benchmark::DoNotOptimize(distance[nodes - 1]);
    }
    for (size_t at = nodes - 1; at != 0 && points <= nodes; at = predecessor[at])
        ++points;
    state.counters["points"] = double(points + 1);
}
BENCHMARK(BM_BoostAStar)->Arg(64)->Arg(180)->Unit(benchmark::kMicrosecond);
#endif

}   // namespace
