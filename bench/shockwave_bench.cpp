// The shock wave's victims: one wave (radius 2, reach 10, facing +z) among
// 1,000 damage receivers on a 10 x 5 x 20 lattice two units apart, its
// reach ray and its one collection along the cylinder, with the checks
// against the holder, the origin plane and the reach
// (droSFX_SHOCKWAVE::CollectVictims).
//
// Beside it, Bullet's btCollisionWorld: a ray for the reach, then
// convexSweepTest of a cylinder of the same radius along the same segment
// over boxes of the same size at the same places, every object it meets
// listed once. One iteration is one wave.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dmg_damage.h"
#include "engine/fx/sfx_registration.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_shockwave_hg.h"

namespace {

constexpr int kShockBodies = 1000;
constexpr float kShockRadius = 2.0f;
constexpr float kShockReach = 10.0f;

// A body that takes damage itself.
class SHOCK_BENCH_BODY final : public entENTITY, public dmgRECEIVER {
public:
    uint32_t GetHealthState() const override { return 0; }
    void TakeDamage(const dmgDAMAGE&) override {}
};

std::vector<m3dV> ShockBenchPlaces()
{
    std::vector<m3dV> places;
    for (int i = 0; i < kShockBodies; ++i)
        places.push_back({-9.0f + float(i % 10) * 2.0f, float(i / 10 % 5), float(i / 50) * 2.0f});
    return places;
}

struct SHOCK_WORLD {
    droSFX_SHOCKWAVE* wave = nullptr;
    // Bullet's side.
    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btCylinderShapeZ cylinder{btVector3(kShockRadius, kShockRadius, 0.05f)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

SHOCK_WORLD& ShockWorld()
{
    static SHOCK_WORLD* made = nullptr;
    if (made)
        return *made;
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    sfxRegisterEntity();
    if (!wpnRegisterWeapon() || !droRegisterShockwave())
        std::abort();
    made = new SHOCK_WORLD();
    const aiBENCH_SCENE scene = aiBenchScene();
    scene.solid->bounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const std::vector<m3dV> places = ShockBenchPlaces();
    for (const m3dV& at : places) {
        auto* body = new SHOCK_BENCH_BODY();
        objINSTANCE* instance = scene.scene->CreateInstance(scene.solid, nullptr);
        instance->Show();
        instance->SetGroups(1);
        body->SetInstance(instance);
        iaMANAGER::Get().StartObject(body, 0);
        instance->SetPosition(at);
    }
    // The gun nobody holds, at the origin facing +z, spawns the wave there.
    auto* gun = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    gun->SetInstance(scene.scene->CreateInstance(scene.scene->AllocTemplate(), nullptr));
    iaMANAGER::Get().StartObject(gun, 0);
    auto* weapon = new wpnWEAPON();
    gun->GetContainer()->AppendPlain(weapon);
    weapon->Attach(gun, propCREATE_CONTEXT());
    scene.scene->RefreshInstanceGrid();
    made->wave = dynamic_cast<droSFX_SHOCKWAVE*>(iaCreateActorByClass(droSFX_SHOCKWAVE_CLASS));
    if (!made->wave)
        std::abort();
    made->wave->SetInstance(scene.scene->CreateInstance(scene.scene->AllocTemplate(), nullptr));
    if (!iaMANAGER::Get().StartObject(made->wave, reinterpret_cast<intptr_t>(gun)))
        std::abort();

    made->dispatcher = std::make_unique<btCollisionDispatcher>(&made->configuration);
    made->world = std::make_unique<btCollisionWorld>(made->dispatcher.get(), &made->broadphase, &made->configuration);
    for (const m3dV& at : places) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&made->box);
        btTransform place;
        place.setIdentity();
        place.setOrigin(btVector3(at.x, at.y, at.z));
        object->setWorldTransform(place);
        made->world->addCollisionObject(object.get());
        made->objects.push_back(std::move(object));
    }
    made->world->updateAabbs();
    return *made;
}

void BM_ShockwaveCollect1000(benchmark::State& state)
{
    SHOCK_WORLD& world = ShockWorld();
    int64_t found = 0;
    for (auto _ : state) {
        found = world.wave->CollectVictims();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(found);
}
BENCHMARK(BM_ShockwaveCollect1000);

// Every object the sweep meets, once.
struct SHOCK_SWEEP_HITS final : btCollisionWorld::ConvexResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
    {
        found.insert(result.m_hitCollisionObject);
        return m_closestHitFraction;
    }
    std::unordered_set<const btCollisionObject*> found;
};

void BM_BulletCylinderSweep1000(benchmark::State& state)
{
    SHOCK_WORLD& world = ShockWorld();
    const btVector3 start(0.0f, kShockRadius, 0.0f);
    int64_t found = 0;
    for (auto _ : state) {
        btCollisionWorld::ClosestRayResultCallback ray(start, start + btVector3(0.0f, 0.0f, kShockReach));
        world.world->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        const float reach = ray.hasHit() ? kShockReach * ray.m_closestHitFraction : kShockReach;
        btTransform from;
        from.setIdentity();
        from.setOrigin(start);
        btTransform to = from;
        to.setOrigin(start + btVector3(0.0f, 0.0f, reach));
        SHOCK_SWEEP_HITS hits;
        world.world->convexSweepTest(&world.cylinder, from, to, hits);
        found = static_cast<int64_t>(hits.found.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(found);
}
BENCHMARK(BM_BulletCylinderSweep1000);

}   // namespace
