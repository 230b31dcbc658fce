// Collision queries over a scene of 1500 instances of 10 templates of 1,000
// to 5,000 triangles each: rays through the collision world's front (the
// instances only) beside Bullet's collision world ray test over the same
// meshes placed as collision objects in a dynamic-tree broadphase, on the
// same rays; sphere sweeps beside Bullet's convex sweep; box collection
// beside Bullet's broadphase box query; the nearest point within a sphere.
// One and two threads.
#include <benchmark/benchmark.h>

#include "bench/cdt_bench_scene.h"

namespace {

using namespace cdtbench;

// Times one query per iteration and then reports the rate along with a hit share or an average
// number of objects found, so that matching engine and Bullet runs can be compared on results as
// well as speed. Each benchmark steps through the shared query array from a start set by its
// thread index, and wraps at the end. A pair is comparable only while both sides keep the same
// start, the same query data and the same radius or box, so change these in both together.
void BM_CastRay(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    // Thread 0 starts at query 0 and thread 1 at 977, taken modulo kQueries, so two threads do not
    // begin on the same rays.
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        cdtRESULT result;
        hits += cdtWORLD::CastRay(r.from, r.dir, r.length, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
// UseRealTime bases the rate on wall time, which lets the two-thread run show its throughput.
BENCHMARK(BM_CastRay)->Threads(1)->Threads(2)->UseRealTime();

void BM_BulletRayTest(benchmark::State& state)
{
    SETUP& s = Setup();
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        // Bullet takes two end points where CastRay takes a direction and a length: from (0, 0, 0)
        // along (0, 0, 1) for 50 ends at (0, 0, 50).
        const btVector3 from = Bt(r.from), to = Bt(r.from + r.dir * r.length);
        // The callback keeps the closest hit fraction found so far, so each ray needs a new one; a
        // reused one would shorten later rays to an earlier hit.
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        s.BulletWorld(state.thread_index()).world->rayTest(from, to, callback);
        hits += callback.hasHit() ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletRayTest)->Threads(1)->Threads(2)->UseRealTime();

// Used by both sweeps, so they move the same sphere.
constexpr float kSweepRadius = 0.3f;

void BM_CastSphere(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        cdtSWEEP_RESULT result;
        hits += cdtWORLD::CastSphere(r.from, r.from + r.dir * r.length, kSweepRadius, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_CastSphere)->Threads(1)->Threads(2)->UseRealTime();

void BM_BulletConvexSweep(benchmark::State& state)
{
    SETUP& s = Setup();
    // Made once before the loop, so its construction is not timed.
    btSphereShape sphere(kSweepRadius);
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        btTransform from, to;
        // A default btTransform is uninitialised and setOrigin writes only the translation, so the
        // rotation has to be set here.
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(Bt(r.from));
        to.setOrigin(Bt(r.from + r.dir * r.length));
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
        s.BulletWorld(state.thread_index()).world->convexSweepTest(&sphere, from, to, callback);
        hits += callback.hasHit() ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletConvexSweep)->Threads(1)->Threads(2)->UseRealTime();

void BM_CollectInBox(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(0, ~0u, ~uint64_t(0));
    // The size must match the limit of 150 passed to CollectInBox below.
    objINSTANCE* found[150];
    size_t q = size_t(state.thread_index()) * 977;
    int64_t total = 0;
    for (auto _ : state) {
        const m3dV c = s.queries[q++ % kQueries].from;
        // The box is 30 x 20 x 30 and follows the query only in x and z: c.x = 40 gives 25 to 55,
        // while y stays at -5 to 15.
        const m3dBOX box = {{c.x - 15, -5, c.z - 15}, {c.x + 15, 15, c.z + 15}};
        total += cdtWORLD::CollectInBox(box, &filter, found, 150);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_CollectInBox)->Threads(1)->Threads(2)->UseRealTime();

// Bullet's broadphase box query over the same placements: the collision
// objects whose broadphase boxes overlap the box, collected into an array
// as the collection above does.
void BM_BulletAabbTest(benchmark::State& state)
{
    SETUP& s = Setup();
    struct COLLECT final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override
        {
            // Proxies past the 150th are neither stored nor counted, which keeps the array in
            // bounds and caps the count as in the collection run.
            if (count < 150)
                found[count++] = static_cast<btCollisionObject*>(proxy->m_clientObject);
            return true;
        }
        // Left uninitialised; only the first count entries hold results.
        btCollisionObject* found[150];
        int count = 0;
    };
    size_t q = size_t(state.thread_index()) * 977;
    int64_t total = 0;
    for (auto _ : state) {
        const m3dV c = s.queries[q++ % kQueries].from;
        COLLECT collect;
        s.BulletWorld(state.thread_index())
            .broadphase.aabbTest(btVector3(c.x - 15, -5, c.z - 15), btVector3(c.x + 15, 15, c.z + 15), collect);
        benchmark::DoNotOptimize(collect.found[0]);
        total += collect.count;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_BulletAabbTest)->Threads(1)->Threads(2)->UseRealTime();

void BM_ClosestPointInSphere(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        // Both reads of q must name the same query, so the increment waits until the next line.
        // Height is fixed at 1, so the sphere of radius 1.5 spans y from -0.5 to 2.5.
        const m3dV c = {s.queries[q % kQueries].from.x, 1.0f, s.queries[q % kQueries].from.z};
        ++q;
        cdtRESULT result;
        hits += s.scene.ClosestPointInSphereClear(c, 1.5f, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_ClosestPointInSphere)->Threads(1)->Threads(2)->UseRealTime();

}   // namespace

BENCHMARK_MAIN();
