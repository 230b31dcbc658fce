// A weightless unit's path turned into jumps: a path of 200 waypoints
// through a room of walls (every second waypoint a wall node with four
// hideouts round it, 600 waypoints in all) rebuilt into its jumps, each
// wall's hideout chosen by the facing ranking, plus the neighbour order of
// every wall between the hideouts before and after it (droBuildZeroJumps and
// droHoOrderedNeighbours, game/cover dro_ho_zero_graph.h). Beside it the
// search that finds that path in the first place: the Boost Graph Library's
// astar_search over the same waypoints and links with straight-line
// lengths and heuristic, stopped once the goal is taken. The rebuild should
// cost no more than finding the path. "jumps" counts the jumps of one
// rebuild, "points" the Boost path's waypoints.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/cover/dro_ho_zero_graph.h"

#if TVX_BENCH_BOOST_GRAPH
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#endif

namespace {

constexpr int32_t kZeroBenchPath = 200;
constexpr int32_t kZeroBenchSpots = 4;

// The room: path waypoint i at (i, 0, 0), alternately a floor hideout and
// a wall node whose four hideouts lie round it on two wall surfaces.
struct ZERO_BENCH_ROOM {
    droHO_ZERO_GRAPH graph;
    std::vector<int32_t> path;
};

ZERO_BENCH_ROOM MakeZeroBenchRoom()
{
    ZERO_BENCH_ROOM room;
    auto add = [&](m3dV at, int32_t surface) {
        droHO_WAYPOINT waypoint;
        waypoint.name = "wp" + std::to_string(room.graph.Count());
        waypoint.point = at;
        waypoint.surface = surface;
        room.graph.waypoints.push_back(waypoint);
        return room.graph.Count() - 1;
    };
    for (int32_t i = 0; i < kZeroBenchPath; ++i) {
        const float x = float(i);
        const int32_t node = add({x, 0.0f, 0.0f}, i);
        if (!room.path.empty()) {
            const int32_t before = room.path.back();
            room.graph.waypoints[size_t(node)].links.push_back(before);
            room.graph.waypoints[size_t(before)].links.push_back(node);
        }
        room.path.push_back(node);
        if (i % 2 == 0)
            continue;
        room.graph.waypoints[size_t(node)].wall = true;
        for (int32_t s = 0; s < kZeroBenchSpots; ++s) {
            const float side = s < 2 ? 1.0f : -1.0f;
            const int32_t spot = add({x + 0.3f * float(s % 2), 2.0f * side, 0.5f}, 100000 + i * 2 + (s < 2 ? 0 : 1));
            droHO_WAYPOINT& waypoint = room.graph.waypoints[size_t(spot)];
            waypoint.normal = {0.0f, -side, 0.0f};
            waypoint.facing = {1.0f, 0.0f, 0.0f};
            waypoint.flags = droHO_WALL_HIDEOUT;
            waypoint.links.push_back(node);
            room.graph.waypoints[size_t(node)].links.push_back(spot);
        }
    }
    return room;
}

void BM_ZeroPathRebuild(benchmark::State& state)
{
    const ZERO_BENCH_ROOM room = MakeZeroBenchRoom();
    droHO_RANK_CONTEXT context;
    context.enemyLost = false;
    context.enemy = {100.0f, 5.0f, 3.0f};
    context.aim = context.enemy;
    std::vector<droZERO_JUMP> jumps;
    std::vector<int32_t> order;
    for (auto _ : state) {
        droBuildZeroJumps(room.graph, context, room.path, droWALL_JUMP_RULES(), jumps);
        for (size_t i = 1; i + 1 < room.path.size(); i += 2) {
            const int32_t wall = room.path[i];
            droHoOrderedNeighbours(room.graph, context, wall, room.path[i - 1], room.path[i + 1], order);
        }
        benchmark::DoNotOptimize(jumps.data());
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["jumps"] = double(jumps.size());
}
BENCHMARK(BM_ZeroPathRebuild)->Unit(benchmark::kMicrosecond);

#if TVX_BENCH_BOOST_GRAPH
using ZERO_BENCH_GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                               boost::property<boost::edge_weight_t, float>>;

struct ZERO_BENCH_GOAL {};

struct ZERO_BENCH_VISITOR : boost::default_astar_visitor {
    size_t goal = 0;
    void examine_vertex(size_t node, const ZERO_BENCH_GRAPH&) const
    {
        if (node == goal)
            throw ZERO_BENCH_GOAL{};
    }
};

struct ZERO_BENCH_HEURISTIC : boost::astar_heuristic<ZERO_BENCH_GRAPH, float> {
    const droHO_ZERO_GRAPH* graph = nullptr;
    m3dV goal = {0.0f, 0.0f, 0.0f};
    float operator()(size_t node) const { return (graph->waypoints[node].point - goal).Length(); }
};

void BM_BoostAStarZeroRoom(benchmark::State& state)
{
    const ZERO_BENCH_ROOM room = MakeZeroBenchRoom();
    const size_t nodes = size_t(room.graph.Count());
    ZERO_BENCH_GRAPH graph(nodes);
    for (size_t i = 0; i < nodes; ++i)
        for (int32_t link : room.graph.waypoints[i].links)
            boost::add_edge(i, size_t(link),
                            (room.graph.waypoints[i].point - room.graph.waypoints[size_t(link)].point).Length(), graph);
    const size_t start = size_t(room.path.front());
    ZERO_BENCH_VISITOR visitor;
    visitor.goal = size_t(room.path.back());
    ZERO_BENCH_HEURISTIC heuristic;
    heuristic.graph = &room.graph;
    heuristic.goal = room.graph.waypoints[visitor.goal].point;
    std::vector<float> distance(nodes);
    std::vector<float> estimate(nodes);
    std::vector<size_t> predecessor(nodes);
    std::vector<boost::default_color_type> colour(nodes);
    for (auto _ : state) {
        try {
            boost::astar_search(graph, start, heuristic,
                                boost::visitor(visitor)
                                    .predecessor_map(predecessor.data())
                                    .distance_map(distance.data())
                                    .rank_map(estimate.data())
                                    .color_map(colour.data()));
        } catch (const ZERO_BENCH_GOAL&) {
        }
        benchmark::DoNotOptimize(distance[visitor.goal]);
    }
    size_t points = 1;
    for (size_t at = visitor.goal; at != start && points <= nodes; at = predecessor[at])
        ++points;
    state.counters["points"] = double(points);
}
BENCHMARK(BM_BoostAStarZeroRoom)->Unit(benchmark::kMicrosecond);
#endif

}   // namespace
