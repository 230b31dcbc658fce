// The broad-phase pair test of 2000 bodies as the kit world's pair cache
// makes it before it adds a pair (Bullet's group and mask test, the engine
// pair decision, the layer matrix: the pair table's decision read from the
// two proxies) beside the test Bullet's own pair cache makes without a
// filter callback (its group and mask test in line), and that test
// through Bullet's filter callback (what any filter costs in Bullet's own
// cache, which asks it through a virtual call). The
// bodies are spheres in a grid close enough for each to overlap its
// neighbours, in 200 objects of 10 bodies with body sets, 20 hinges
// between them; each run tests every overlapping pair of the grid once.
// The world's layer matrix is the one the shared world's physics system
// sets up (wsPHYS_SYSTEM::SetupCollisionLayers).
// Each variant's loop over the pairs is a function of its own, so that an
// instruction count of it is one look: callgrind with --toggle-collect on
// the benchmark, the KeptPairs function's cost over its calls over the
// "pairs" counter.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_pair_rules.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world.h"
#include "engine/world/ws_phys_system.h"

namespace {

constexpr int kBodies = 2000;
constexpr int kPerObject = 10;
constexpr int kHinges = 20;

// The shared world's physics system, setting the layers of the grid's world.
class LAYER_SOURCE final : public wsPHYS_SYSTEM {
public:
    explicit LAYER_SOURCE(physKIT_WORLD& world) : m_world(world) {}
    void EnableLayerCollisions(uint32_t a, uint32_t b) override { m_world.GetPairFilter().GetLayers().Enable(a, b); }
    void DisableLayerCollisions(uint32_t a, uint32_t b) override { m_world.GetPairFilter().GetLayers().Disable(a, b); }

private:
    physKIT_WORLD& m_world;
};

struct GRID {
    GRID()
    {
        osSetThreadIndex(0);
        system.SetupCollisionLayers();
        btDiscreteDynamicsWorld* bullet = world.GetBulletWorld();
        for (int i = 0; i < kBodies / kPerObject; ++i) {
            objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
            physRB_PARAMS params;
            params.Set(physRB_NO_SELF_COLLISIONS, (i % 2) != 0);
            physAttachBodySet(instance, new physBODY_SET(instance, params));
            instances.push_back(instance);
        }
        for (int i = 0; i < kBodies; ++i) {
            links.push_back(std::make_unique<physBODY_LINK>(instances[size_t(i / kPerObject)]));
            auto body = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &shape, btVector3(1, 1, 1)));
            btTransform at;
            at.setIdentity();
            at.setOrigin(btVector3(btScalar(i % 20) * 0.9f, btScalar((i / 20) % 10) * 0.9f, btScalar(i / 200) * 0.9f));
            body->setWorldTransform(at);
            // Bullet's bounds of a moving body also cover this one.
            body->setInterpolationWorldTransform(at);
            body->setUserPointer(links.back().get());
            bullet->addRigidBody(body.get());
            bodies.push_back(std::move(body));
        }
        for (int i = 0; i < kHinges; ++i) {
            hinges.push_back(std::make_unique<btHingeConstraint>(*bodies[size_t(i * 2)], *bodies[size_t(i * 2 + 1)],
                                                                 btVector3(0, 0, 0), btVector3(0, 0, 0),
                                                                 btVector3(0, 1, 0), btVector3(0, 1, 0)));
            bullet->addConstraint(hinges.back().get());
        }
        // The candidate pairs: every two bodies whose broad-phase bounds
        // overlap, in the broad phase's order (the lower proxy id first).
        for (size_t i = 0; i < bodies.size(); ++i) {
            btBroadphaseProxy* a = bodies[i]->getBroadphaseHandle();
            for (size_t j = i + 1; j < bodies.size(); ++j) {
                btBroadphaseProxy* b = bodies[j]->getBroadphaseHandle();
                if (TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax))
                    pairs.emplace_back(a, b);
            }
        }
        // The world's filter has seen every pair once, as after a first
        // step: what it keeps of each body is filled.
        for (const auto& pair : pairs)
            Cache().needsBroadphaseCollision(pair.first, pair.second);
    }
    const physPAIR_CACHE& Cache() const
    {
        return *static_cast<const physPAIR_CACHE*>(world.GetBulletWorld()->getPairCache());
    }
    ~GRID()
    {
        for (auto& hinge : hinges)
            world.GetBulletWorld()->removeConstraint(hinge.get());
        for (auto& body : bodies)
            world.GetBulletWorld()->removeRigidBody(body.get());
        for (objINSTANCE* instance : instances)
            physAttachBodySet(instance, nullptr);
    }

    // First, as the global physics system; it reaches the world only from
    // the constructor's body on.
    LAYER_SOURCE system{world};
    objSCENE scene;
    physKIT_WORLD world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    btSphereShape shape{0.5f};
    std::vector<objINSTANCE*> instances;
    std::vector<std::unique_ptr<physBODY_LINK>> links;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> pairs;
};

using PAIRS = std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>>;

// The pairs the kit world's pair cache keeps, its test in line (the cache
// is final).
[[gnu::noinline]] int CacheKeptPairs(const physPAIR_CACHE& cache, const PAIRS& pairs)
{
    int kept = 0;
    for (const auto& pair : pairs)
        kept += cache.needsBroadphaseCollision(pair.first, pair.second) ? 1 : 0;
    return kept;
}

// The pairs an overlap filter callback keeps.
[[gnu::noinline]] int FilterKeptPairs(const btOverlapFilterCallback* filter, const PAIRS& pairs)
{
    int kept = 0;
    for (const auto& pair : pairs)
        kept += filter->needBroadphaseCollision(pair.first, pair.second) ? 1 : 0;
    return kept;
}

// The pairs Bullet's group and mask test keeps, inlined into the loop (as
// the pair cache tests them without a filter callback).
[[gnu::noinline]] int GroupMaskKeptPairs(const PAIRS& pairs)
{
    int kept = 0;
    for (const auto& pair : pairs) {
        const btBroadphaseProxy* a = pair.first;
        const btBroadphaseProxy* b = pair.second;
        kept += ((a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
                 (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0)
                    ? 1
                    : 0;
    }
    return kept;
}

void BM_physPAIR_FILTER_Pairs(benchmark::State& state)
{
    GRID grid;
    for (auto _ : state)
        benchmark::DoNotOptimize(CacheKeptPairs(grid.Cache(), grid.pairs));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.pairs.size()));
    state.counters["pairs"] = double(grid.pairs.size());
}
BENCHMARK(BM_physPAIR_FILTER_Pairs);

void BM_bullet_GroupMaskPairs(benchmark::State& state)
{
    GRID grid;
    for (auto _ : state)
        benchmark::DoNotOptimize(GroupMaskKeptPairs(grid.pairs));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.pairs.size()));
    state.counters["pairs"] = double(grid.pairs.size());
}
BENCHMARK(BM_bullet_GroupMaskPairs);

// Bullet's group and mask test as an overlap filter callback, a call of
// its own (never inlined into the loop, as the engine's lies in another
// file).
struct GROUP_MASK_CALLBACK final : public btOverlapFilterCallback {
    [[gnu::noinline]] bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        return (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
               (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
    }
};

void BM_bullet_GroupMaskCallback(benchmark::State& state)
{
    GRID grid;
    GROUP_MASK_CALLBACK callback;
    const btOverlapFilterCallback* filter = &callback;
    // Called as the pair cache calls it, through the interface: the
    // compiler may not see which callback it is.
    asm volatile("" : "+r"(filter));
    for (auto _ : state)
        benchmark::DoNotOptimize(FilterKeptPairs(filter, grid.pairs));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.pairs.size()));
    state.counters["pairs"] = double(grid.pairs.size());
}
BENCHMARK(BM_bullet_GroupMaskCallback);

}   // namespace
