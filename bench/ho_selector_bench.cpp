// The finishing-move victim selector over 64 candidates round the player,
// its cheap tests first and one line-of-sight query (a ray through Bullet's
// collision world) for the first that passes them, beside the same choice
// made by casting each candidate's ray through btCollisionWorld::rayTest
// first and testing the rest after. A level of about 1,000 crates; either every
// candidate stands behind the player (none in front: no ray for ours) or
// the last one stands in front.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_sensors.h"
#include "game/cover/dro_fatality_selector.h"

namespace {

constexpr int kCandidates = 64;
// The level: crates on a grid round the player, clear of the lines of sight
// (a level holds hundreds of collision objects; boxes are the cheapest to
// cast at).
constexpr int kCratesPerSide = 32;
constexpr float kCrateSpacing = 4.0f;

// Bullet's world of crates away from the lines of sight.
struct CRATES {
    CRATES() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration)
    {
        for (int i = 0; i < kCratesPerSide * kCratesPerSide; ++i) {
            const float x = (float(i % kCratesPerSide) - kCratesPerSide / 2) * kCrateSpacing + 0.5f * kCrateSpacing;
            const float z = (float(i / kCratesPerSide) - kCratesPerSide / 2) * kCrateSpacing + 0.5f * kCrateSpacing;
            // None within the 12 round the player, where the candidates are.
            if (std::fabs(x) < 12.0f && std::fabs(z) < 12.0f)
                continue;
            auto object = std::make_unique<btCollisionObject>();
            btTransform transform;
            transform.setIdentity();
            transform.setOrigin(btVector3(x, 0.5f, z));
            object->setWorldTransform(transform);
            object->setCollisionShape(&box);
            world.addCollisionObject(object.get());
            objects.push_back(std::move(object));
        }
        world.updateAabbs();
    }
    ~CRATES()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    bool Clear(const m3dV& a, const m3dV& b)
    {
        const btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        world.rayTest(from, to, result);
        return !result.hasHit();
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

// A candidate is an entity of the bench's own kind: the world reads its
// fields straight from it.
struct CANDIDATE : entENTITY {
    m3dV position;
    dsSTRID team{"red"};
    float health = 10.0f;
};

// The world of the selector: the owner at the origin facing +z.
class WORLD : public droVICTIM_WORLD {
public:
    WORLD(bool oneInFront)
    {
        for (int i = 0; i < kCandidates; ++i) {
            auto candidate = std::make_unique<CANDIDATE>();
            const float a = float(i) * 0.05f;
            // Behind the player, 2 to 6 away; the last one 2 ahead.
            candidate->position = {std::sin(a) * 3.0f, 0.0f, -2.0f - float(i % 5)};
            if (oneInFront && i == kCandidates - 1)
                candidate->position = {0.0f, 0.0f, 2.0f};
            candidates.push_back(std::move(candidate));
        }
    }
    const CANDIDATE* Of(const entENTITY& entity) const
    {
        return &entity == owner ? nullptr : static_cast<const CANDIDATE*>(&entity);
    }
    bool Frame(const entENTITY& entity, m3dV& position, m3dV& up, m3dV& forward) override
    {
        up = {0.0f, 1.0f, 0.0f};
        forward = {0.0f, 0.0f, 1.0f};
        const CANDIDATE* c = Of(entity);
        position = c ? c->position : m3dV{0.0f, 0.0f, 0.0f};
        return true;
    }
    m3dV LookDirection(const useUSER&) override { return {0.0f, 0.0f, 1.0f}; }
    bool HasFlag(const useUSER&, const char*) override { return false; }
    bool IsMultiplayer() override { return false; }
    bool IsHost() override { return true; }
    bool MpOption(const char*, dsSTRING&) override { return false; }
    void Candidates(const entENTITY&, bool, std::vector<entENTITY*>& out) override
    {
        for (auto& c : candidates)
            out.push_back(c.get());
    }
    bool IsOfClass(const entENTITY&, dsSTRID) override { return true; }
    const STRID_FLAGS* UseFlags(const entENTITY&) override { return &flags; }
    bool Team(const entENTITY& entity, dsSTRID& team) override
    {
        const CANDIDATE* c = Of(entity);
        team = c ? c->team : blue;
        return true;
    }
    int32_t Relation(dsSTRID a, dsSTRID b) override { return a == b ? 2 : 1; }
    bool Fireable(const entENTITY& entity, bool& dying, float& health) override
    {
        const CANDIDATE* c = Of(entity);
        dying = false;
        health = c ? c->health : 0.0f;
        return true;
    }
    bool IsAiLike(const entENTITY&) override { return false; }
    bool HeldBy(const entENTITY&, const entENTITY&, uint8_t&) override { return false; }
    bool LineClear(const m3dV& a, const m3dV& b, const entENTITY&, const entENTITY&) override
    {
        return crates.Clear(a, b);
    }

    CRATES crates;
    STRID_FLAGS flags;
    dsSTRID blue{"blue"};
    std::vector<std::unique_ptr<CANDIDATE>> candidates;
    const entENTITY* owner = nullptr;
};

droSMT_FATALITY_VICTIM_SELECTOR MakeSelector()
{
    droSMT_FATALITY_VICTIM_SELECTOR selector;
    selector.nameFatalitySensor = dsSTRID("victim");
    selector.distGlobalCheck = 10.0f;
    selector.radiusActive = 1.5f;
    selector.heightActive = 2.0f;
    selector.offsetForwActive = 2.0f;
    return selector;
}

// The same choice, each candidate's ray cast first.
entENTITY* RayFirst(WORLD& world, const droSMT_FATALITY_VICTIM_SELECTOR& s, const m3dV& eye)
{
    const m3dV zoneStart{0.0f, 0.0f, s.offsetForwActive};
    for (auto& c : world.candidates) {
        if (!world.crates.Clear(eye, c->position + m3dV{0.0f, s.offsetUpVictim, 0.0f}))
            continue;
        const m3dV d = c->position - zoneStart;
        const float along = std::fmax(0.0f, std::fmin(s.heightActive, d.y));
        const m3dV off{d.x, d.y - along, d.z};
        if (c->position.Length() > s.distGlobalCheck || c->team == world.blue ||
            off.LengthSq() > s.radiusActive * s.radiusActive)
            continue;
        return c.get();
    }
    return nullptr;
}

void RunOurs(benchmark::State& state, bool oneInFront)
{
    (void)useSensorKey();
    WORLD world(oneInFront);
    entENTITY owner;
    world.owner = &owner;
    ctrlCONTEXT context;
    useUSER user;
    user.owner = &owner;
    user.context = &context;
    droSMT_FATALITY_VICTIM_SELECTOR selector = MakeSelector();
    for (auto _ : state)
        benchmark::DoNotOptimize(selector.Select(user, world));
    state.SetItemsProcessed(state.iterations() * kCandidates);
}

void RunRayFirst(benchmark::State& state, bool oneInFront)
{
    WORLD world(oneInFront);
    droSMT_FATALITY_VICTIM_SELECTOR selector = MakeSelector();
    const m3dV eye{0.0f, 1.3f, 0.0f};
    for (auto _ : state)
        benchmark::DoNotOptimize(RayFirst(world, selector, eye));
    state.SetItemsProcessed(state.iterations() * kCandidates);
}

void BM_droFatalitySelector_NoneInFront(benchmark::State& state) { RunOurs(state, false); }
void BM_bullet_RayTestEach_NoneInFront(benchmark::State& state) { RunRayFirst(state, false); }
void BM_droFatalitySelector_OneInFront(benchmark::State& state) { RunOurs(state, true); }
void BM_bullet_RayTestEach_OneInFront(benchmark::State& state) { RunRayFirst(state, true); }

BENCHMARK(BM_droFatalitySelector_NoneInFront);
BENCHMARK(BM_bullet_RayTestEach_NoneInFront);
BENCHMARK(BM_droFatalitySelector_OneInFront);
BENCHMARK(BM_bullet_RayTestEach_OneInFront);

}   // namespace
