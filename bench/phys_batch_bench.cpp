// The ray batch: 100 rays queued and flushed per iteration against a
// 100,000-triangle level of two objects in static groups 0 and 1 (the
// batch's lock, its lists, the level filter and the closest-hit choice),
// beside 100 one-by-one Bullet collision world ray tests over Bullet's own
// trees of the same meshes. The batch holds 50 queries: an iteration
// flushes after each 50.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/phys_level_bench.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_query_batches.h"
#include "engine/physkit/phys_static_collision.h"

namespace {

constexpr int32_t kSide = 158;   // 2 x 2 x 158 x 158 = 99,856 triangles
constexpr int kRays = 100;

struct FIXTURE {
    FIXTURE()
    {
        physUseEngineHeap();
        const uint32_t flags[2] = {0x04, 0x08};
        for (int g = 0; g < 2; ++g) {
            objects[g] = PhysBenchGrid(kSide, float(g * kSide), flags[g]);
            world.AddObject(objects[g]);
        }
        level = std::make_unique<cdtLEVEL_DATA>(world);
        collision.Build(level.get(), builder);
        rays = std::make_unique<physBATCH_RAY>(&collision);
        bullet.Add(objects);
        points = PhysBenchPoints(kRays, float(2 * kSide - 2), float(kSide - 2));
    }
    m3dOBJECT* objects[2] = {};
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> level;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    std::unique_ptr<physBATCH_RAY> rays;
    PHYS_BENCH_BULLET<2> bullet;
    std::vector<m3dV> points;
};

FIXTURE& Fixture()
{
    static FIXTURE* fixture = new FIXTURE();
    return *fixture;
}

void BM_physBATCH_RAY_QueueFlush(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    std::vector<cdtRESULT> hits(kRays);
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const m3dV& p = f.points[size_t(i)];
            f.rays->Queue(0, nullptr, p + m3dV{0, 5, 0}, p - m3dV{0, 5, 0}, nullptr, &hits[size_t(i)], false);
            if ((i + 1) % physBATCH_RAY::MAX_GROUPS == 0)
                f.rays->Flush();
        }
        f.rays->Flush();
        for (const cdtRESULT& hit : hits)
            found += hit.IsHit() ? 1 : 0;
    }
    if (found != int64_t(state.iterations()) * kRays)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_physBATCH_RAY_QueueFlush);

void BM_BulletWorldRayTests(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int64_t found = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i) {
            const m3dV& p = f.points[size_t(i)];
            const btVector3 from = PhysBenchKit(p + m3dV{0, 5, 0}), to = PhysBenchKit(p - m3dV{0, 5, 0});
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            f.bullet.world.rayTest(from, to, callback);
            found += callback.hasHit() ? 1 : 0;
        }
    if (found != int64_t(state.iterations()) * kRays)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BulletWorldRayTests);

}   // namespace
