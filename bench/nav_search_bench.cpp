// Node search and waypoint lookup of the navigation manager.
//
// BM_NavNearest8: the 8 nearest of 30,000 waypoints (random points in a
// 200 x 200 x 20 box) to a query point by the node search over every
// waypoint within its cost limit of 15 units (the set unchanged between
// queries, so the search knows by the set's change count that it may walk
// the set's k-d tree); beside nanoflann's k-d tree (Debian's
// libnanoflann-dev) asked for the 8 nearest of the same centres (the tree
// built once, outside the timing). Queries cycle through 256 points;
// "allocs/query" counts the engine heap's allocations per query after a
// warm-up (the candidate set and the result keep their storage);
// "answers hash" hashes the ids found for every query point, the same
// through the tree as through the full pass of a set searched once.
// BM_NavFindWaypoint: FindWaypoint of names of a 30,000-waypoint table,
// beside std::unordered_map<std::string, int> over the same names.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node_search.h"
#include "engine/os/os_heap.h"

#if TVX_BENCH_NANOFLANN
#include <nanoflann.hpp>
#endif

namespace {

constexpr int32_t kNodes = 30000;
constexpr int32_t kQueries = 256;
constexpr int32_t kNearest = 8;
constexpr float kLimit = 15.0f;

struct WORLD {
    navMANAGER manager;
    std::vector<m3dV> centres;   // of waypoints 2 .. (the virtual ones first)
    std::vector<m3dV> queries;
    std::vector<std::string> names;
    navCANDIDATE_SET set;

    WORLD()
    {
        manager.Reset();
        m3dRAND rand;
        rand.state = 7;
        for (int32_t i = 0; i < kNodes; ++i) {
            const m3dV at{rand.NextFloat() * 200.0f, rand.NextFloat() * 20.0f, rand.NextFloat() * 200.0f};
            names.push_back("wp_" + std::to_string(i));
            navNODE node{dsSTRING(names.back().c_str())};
            node.SetMatrixAtCenter(at);
            const int32_t id = manager.AddWaypoint(node);
            m3dV centre;
            manager.GetWaypointAt(id)->GetCenter(centre);
            centres.push_back(centre);
            set.Add(int16_t(id));
        }
        for (int32_t i = 0; i < kQueries; ++i)
            queries.push_back(m3dV{rand.NextFloat() * 200.0f, rand.NextFloat() * 20.0f, rand.NextFloat() * 200.0f});
    }
};

WORLD& World()
{
    static WORLD world;
    return world;
}

void BM_NavNearest8(benchmark::State& state)
{
    WORLD& world = World();
    dsVECTOR<navNODE_COST> found;
    navPOINT_DISTANCE distance{world.queries[0]};
    navCOST_VISITOR<navPOINT_DISTANCE> visitor(distance);
    navSearchNodes(world.manager, world.set, visitor, kLimit * kLimit, kNearest, found);
    const int64_t before = dsHeapGetAllocationCount();
    int32_t i = 0;
    for (auto _ : state) {
        distance.point = world.queries[size_t(i++ % kQueries)];
        found.Clear();
        navSearchNodes(world.manager, world.set, visitor, kLimit * kLimit, kNearest, found);
        benchmark::DoNotOptimize(found.Data());
    }
    state.counters["allocs/query"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
    uint32_t hash = 2166136261u;
    for (const m3dV& query : world.queries) {
        distance.point = query;
        found.Clear();
        navSearchNodes(world.manager, world.set, visitor, kLimit * kLimit, kNearest, found);
        for (const navNODE_COST& f : found)
            hash = (hash ^ uint32_t(f.node)) * 16777619u;
    }
    state.counters["answers hash"] = double(hash);
}
BENCHMARK(BM_NavNearest8)->Unit(benchmark::kMicrosecond);

void BM_NavFindWaypoint(benchmark::State& state)
{
    WORLD& world = World();
    int32_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += world.manager.FindWaypoint(world.names[size_t(i++ % kNodes)].c_str());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NavFindWaypoint);

void BM_UnorderedMapFind(benchmark::State& state)
{
    WORLD& world = World();
    std::unordered_map<std::string, int> map;
    for (int32_t n = 0; n < kNodes; ++n)
        map.emplace(world.names[size_t(n)], n + 2);
    int32_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        // A name arrives as text, as FindWaypoint's does.
        const auto it = map.find(std::string(world.names[size_t(i++ % kNodes)].c_str()));
        sum += it == map.end() ? -1 : it->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_UnorderedMapFind);

#if TVX_BENCH_NANOFLANN
struct CLOUD {
    const std::vector<m3dV>* points;
    size_t kdtree_get_point_count() const { return points->size(); }
    float kdtree_get_pt(size_t i, size_t axis) const
    {
        const m3dV& p = (*points)[i];
        return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    }
    template <class BOX>
    bool kdtree_get_bbox(BOX&) const
    {
        return false;
    }
};

void BM_nanoflann_Nearest8(benchmark::State& state)
{
    WORLD& world = World();
    const CLOUD cloud{&world.centres};
    using TREE = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CLOUD>, CLOUD, 3>;
    TREE tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    uint32_t indices[kNearest];
    float distances[kNearest];
    int32_t i = 0;
    for (auto _ : state) {
        const m3dV& q = world.queries[size_t(i++ % kQueries)];
        const float query[3] = {q.x, q.y, q.z};
        benchmark::DoNotOptimize(tree.knnSearch(query, kNearest, indices, distances));
    }
}
BENCHMARK(BM_nanoflann_Nearest8)->Unit(benchmark::kMicrosecond);
#endif

}   // namespace
