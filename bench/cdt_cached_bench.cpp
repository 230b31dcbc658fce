// A frame of 1,000 cached "shoot_ray" records over the collision scene of
// the query benchmarks (bench/cdt_bench_scene.h): each record hands out its
// kept answer and queues its refresh, which the collision world's deferred
// jobs run off the caller's frame (outside the timing), beside the same
// 1,000 rays cast directly through Bullet's btCollisionWorld::rayTest.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/cdt_bench_scene.h"
#include "engine/col/cdt_delay.h"
#include "engine/fx/cdt_cached_queries.h"

namespace {

using namespace cdtbench;

constexpr int kRecords = 1000;

void BM_CachedShootRayFrame(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtDELAY_WORLD world(nullptr);
    cdtSetWorld(&world);
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    std::vector<cdtQUERY_REC> records(kRecords);
    std::vector<cdtSEGMENT_REQUEST> requests(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const QUERY& r = s.queries[size_t(i)];
        requests[size_t(i)].from = r.from;
        requests[size_t(i)].to = r.from + r.dir * r.length;
        requests[size_t(i)].filter = dsWEAK_REF<cdtFILTER>(&filter);
    }
    entNAME_REF_EX out;
    int64_t hits = 0;
    // The first frame answers every record at once.
    for (int i = 0; i < kRecords; ++i)
        cdtCachedShootRay(&records[size_t(i)], requests[size_t(i)], 0, out);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i)
            hits += cdtCachedShootRay(&records[size_t(i)], requests[size_t(i)], i, out) ? 1 : 0;
        state.PauseTiming();
        world.RunDeferred();
        world.CollectDeferred();
        state.ResumeTiming();
    }
    world.RunDeferred();
    world.CollectDeferred();
    cdtSetWorld(nullptr);
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kRecords);
}
BENCHMARK(BM_CachedShootRayFrame)->Unit(benchmark::kMicrosecond);

void BM_BulletRayFrame(benchmark::State& state)
{
    SETUP& s = Setup();
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            const QUERY& r = s.queries[size_t(i)];
            const btVector3 from = Bt(r.from), to = Bt(r.from + r.dir * r.length);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            s.BulletWorld(0).world->rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kRecords);
}
BENCHMARK(BM_BulletRayFrame)->Unit(benchmark::kMicrosecond);

}   // namespace
