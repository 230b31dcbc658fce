// The level's static collision: rays and sphere casts against a
// 200,000-triangle level of three objects in three groups through
// physSTATIC_COLLISION (group choice, filters, object ids) beside Bullet's
// collision world ray and convex-sweep tests over its own trees of the
// same meshes; and a build that reads the cache file beside a fresh build
// of the trees. Each query iteration runs 1,024 queries spread over the
// level.
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/phys_level_bench.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_static_collision.h"

namespace {

constexpr int32_t kSide = 183;   // 3 x 2 x 183 x 183 = 200,934 triangles
constexpr int kQueries = 1024;

struct FIXTURE {
    FIXTURE()
    {
        physUseEngineHeap();
        const uint32_t flags[3] = {0x04, 0x08, 0x01};
        for (int g = 0; g < 3; ++g) {
            objects[g] = PhysBenchGrid(kSide, float(g * kSide), flags[g]);
            world.AddObject(objects[g]);
        }
        level = std::make_unique<cdtLEVEL_DATA>(world);
        cachePath = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_phys_static.cdt";
        std::remove(cachePath.c_str());
        collision.SetCachePath(cachePath);
        collision.Build(level.get(), builder);
        // Bullet's world over the same meshes.
        bullet.Add(objects);
        points = PhysBenchPoints(kQueries, float(3 * kSide - 2), float(kSide - 2));
    }
    m3dOBJECT* objects[3] = {};
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> level;
    std::string cachePath;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    PHYS_BENCH_BULLET<3> bullet;
    std::vector<m3dV> points;
};

FIXTURE& Fixture()
{
    static FIXTURE* fixture = new FIXTURE();
    return *fixture;
}

// Groups 0 and 1: every object's type bit.
cdtFILTER& Filter()
{
    static cdtFILTER filter(0, 0, 0x0D);
    return filter;
}

void BM_StaticRayCast(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int hits = 0;
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtRESULT hit;
            hits += f.collision.RayCast(p + m3dV{0, 5, 0}, m3dV{0, -1, 0}, 10.0f, &Filter(), &hit);
        }
    if (hits != int(state.iterations()) * kQueries)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_StaticRayCast);

void BM_BulletWorldRayTest(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int hits = 0;
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            const btVector3 from = PhysBenchKit(p + m3dV{0, 5, 0}), to = PhysBenchKit(p - m3dV{0, 5, 0});
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            f.bullet.world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    if (hits != int(state.iterations()) * kQueries)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletWorldRayTest);

void BM_StaticSphereCast(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtSWEEP_RESULT hit;
            benchmark::DoNotOptimize(
                f.collision.SphereCast(p + m3dV{0, 3, 0}, 0.5f, p + m3dV{1, -1, 0}, &Filter(), &hit));
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_StaticSphereCast);

void BM_BulletWorldConvexSweep(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    btSphereShape sphere(0.5f);
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
            from.setOrigin(PhysBenchKit(p + m3dV{0, 3, 0}));
            to.setOrigin(PhysBenchKit(p + m3dV{1, -1, 0}));
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            f.bullet.world.convexSweepTest(&sphere, from, to, callback);
            benchmark::DoNotOptimize(callback.m_closestHitFraction);
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletWorldConvexSweep);

// A build that reads every tree from the cache file.
void BM_StaticBuildFromCache(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state) {
        physSTATIC_COLLISION collision;
        collision.SetCachePath(f.cachePath);
        collision.Build(f.level.get(), f.builder);
        if (!collision.UsedCache())
            state.SkipWithError("the cache was not used");
        f.builder.ReleasePageBuffers();
    }
}
BENCHMARK(BM_StaticBuildFromCache)->Unit(benchmark::kMillisecond);

// A build of every tree (no cache file).
void BM_StaticBuildFresh(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state) {
        physSTATIC_COLLISION collision;
        collision.Build(f.level.get(), f.builder);
        benchmark::DoNotOptimize(collision.GetGroup(0));
    }
}
BENCHMARK(BM_StaticBuildFresh)->Unit(benchmark::kMillisecond);

}   // namespace
