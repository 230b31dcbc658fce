// Body reads through the mirror beside the same fields read from the
// Bullet bodies directly, and the mirror refresh after a step of 1000
// bodies of which half sleep. Both reads deliver the whole velocity and
// the whole matrix (kept from the optimiser), not only the values summed.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_system.h"

namespace {

constexpr int kBodies = 1000;

// Pairs a physBODY with a Bullet rigid body of its own through a proxy, so the same state can be
// read by either route. The shape is borrowed and must outlive the body.
class BENCH_BODY : public physBODY {
public:
    explicit BENCH_BODY(btCollisionShape* shape) : physBODY(nullptr)
    {
        btVector3 inertia(0, 0, 0);
        // Bullet takes the inertia as a constructor argument; for mass 1 and the 0.5 radius sphere
        // used here it is 0.4 * 1 * 0.25 = 0.1 on each axis.
        shape->calculateLocalInertia(1.0f, inertia);
        kit = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, shape, inertia));
        SetProxy(new physBODY_PROXY(this, kit.get(), nullptr));
    }
    // Detaches the proxy while kit is still alive, since members are destroyed only after this
    // body has run and the proxy was given kit's raw pointer.
    ~BENCH_BODY() override { SetProxy(nullptr); }
    std::unique_ptr<btRigidBody> kit;
};

// 1000 bodies, mirrored once; every second one asleep.
struct BODIES {
    BODIES()
    {
        osSetThreadIndex(0);
        for (int i = 0; i < kBodies; ++i) {
            bodies.push_back(std::make_unique<BENCH_BODY>(&shape));
            bodies.back()->kit->setLinearVelocity(btVector3(btScalar(i), 0, 0));
        }
        // This refresh runs while all bodies are awake, so those put to sleep below have already
        // been mirrored with their velocities.
        system.RefreshMirrors();
        for (int i = 0; i < kBodies; i += 2)
            bodies[size_t(i)]->kit->setActivationState(ISLAND_SLEEPING);
        system.RefreshMirrors();
    }
    physSYSTEM system;
    btSphereShape shape{0.5f};
    // Declared last so that the bodies are destroyed first, before the shape and system.
    std::vector<std::unique_ptr<BENCH_BODY>> bodies;
};

void BM_physBODY_MirrorReads(benchmark::State& state)
{
    BODIES all;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& body : all.bodies) {
            m3dV v;
            m3dMATR m;
            body->GetLinearVelocity(v);
            body->GetTransform(m);
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(m);
            // Row 3 of the matrix holds the translation, so this matches m[12] (3 * 4 + 0) in the
            // direct read.
            sum += v.x + m.m[3][0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_physBODY_MirrorReads);

void BM_bullet_DirectReads(benchmark::State& state)
{
    BODIES all;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& body : all.bodies) {
            const btVector3& v = body->kit->getLinearVelocity();
            const btTransform& t = body->kit->getWorldTransform();
            // Copies all components out of the reference, as the mirror read does.
            btVector3 velocity = v;
            btScalar m[16];
            t.getOpenGLMatrix(m);
            benchmark::DoNotOptimize(velocity);
            benchmark::DoNotOptimize(m);
            sum += float(velocity.x()) + float(m[12]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_bullet_DirectReads);

void BM_physSYSTEM_RefreshMirrors(benchmark::State& state)
{
    BODIES all;
    for (auto _ : state)
        all.system.RefreshMirrors();
    // Sleeping bodies count as items too, so the rate averages both halves.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_physSYSTEM_RefreshMirrors);

}   // namespace
