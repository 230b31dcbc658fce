// 100 AI units walking looped paths of 20 waypoints (a ring of radius 20)
// on kinematic bodies that step 3 m/s toward the move target the path
// behaviour sends: one frame of the units' behaviour stacks (update and
// late update in the one call the unit's frame makes, then timers) and
// bodies, beside the same walk done by a plain per-unit waypoint loop over
// std::vectors (the floor: the index, the target, the step, the reach
// test).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/nav/nav_manager.h"

namespace {

constexpr int kPathUnits = 100;
constexpr int kPathWaypoints = 20;
constexpr float kPathRadius = 20.0f;
constexpr float kPathFrame = 1.0f / 30.0f;
constexpr float kPathSpeed = 3.0f;
constexpr float kPathReach = 0.3f;

class PATH_BENCH_HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

// Steps the unit toward the last move target at kPathSpeed.
class KINEMATIC_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    void SetMoveTarget(const m3dV& point, float value) override
    {
        (void)value;
        target = point;
        moving = true;
    }
    m3dV target = {0.0f, 0.0f, 0.0f};
    bool moving = false;
};

m3dV PathBenchStep(const m3dV& from, const m3dV& to)
{
    const m3dV d = to - from;
    const float length = d.Length();
    const float step = kPathSpeed * kPathFrame;
    return length <= step ? to : from + d * (step / length);
}

struct PATH_WORLD {
    navMANAGER manager;
    PATH_BENCH_HOST host;
    std::vector<m3dV> ring;
    std::vector<std::unique_ptr<aiUNIT>> units;
    std::vector<std::unique_ptr<bhvSTACK>> stacks;
    std::vector<KINEMATIC_BODY*> bodies;
};

PATH_WORLD& PathWorld()
{
    static PATH_WORLD* world = nullptr;
    if (world)
        return *world;
    BenchStartRunTime();
    // The path behaviour is made through the families' factory table.
    bhvRegisterFamilies();
    world = new PATH_WORLD();
    world->manager.Reset();
    world->host.manager = &world->manager;
    navSetAiHost(&world->host);
    std::vector<int32_t> ids;
    for (int i = 0; i < kPathWaypoints; ++i) {
        const float a = 6.2831853f * float(i) / float(kPathWaypoints);
        const m3dV at = {kPathRadius * std::cos(a), 0.0f, kPathRadius * std::sin(a)};
        char name[16];
        std::snprintf(name, sizeof name, "p%d", i);
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(at);
        node.flags = navNODE_ACTIVE;
        ids.push_back(world->manager.AddWaypoint(node));
        m3dV centre = {0.0f, 0.0f, 0.0f};
        world->manager.GetWaypointAt(ids.back())->GetCenter(centre);
        world->ring.push_back(centre);
    }
    for (int u = 0; u < kPathUnits; ++u) {
        auto unit = std::make_unique<aiUNIT>();
        auto* body = new KINEMATIC_BODY(unit.get());
        unit->SetBody(body);
        // Not at a waypoint: every unit has a stretch to walk first.
        unit->SetPosition({0.0f, 0.0f, 0.0f});
        auto stack = std::make_unique<bhvSTACK>(unit.get());
        bhvPATH_PARAMS params;
        params.loop = true;
        for (int i = 0; i < kPathWaypoints; ++i) {
            const int32_t id = ids[size_t((i + u) % kPathWaypoints)];
            params.path.AppendFromNode(*world->manager.GetWaypointAt(id), int16_t(id), 0, -1, -1, -1);
        }
        stack->PushByParams(params, true, "walk");
        world->bodies.push_back(body);
        world->units.push_back(std::move(unit));
        world->stacks.push_back(std::move(stack));
    }
    return *world;
}

void BM_PathWalkFrame(benchmark::State& state)
{
    PATH_WORLD& world = PathWorld();
    for (const auto& stack : world.stacks) {
        if (stack->EntryCount() == 0) {
            state.SkipWithError("a unit has no path behaviour to walk");
            return;
        }
    }
    for (auto _ : state) {
        for (int u = 0; u < kPathUnits; ++u) {
            bhvSTACK& stack = *world.stacks[size_t(u)];
            stack.UpdateFrame();
            stack.TickAll(kPathFrame);
            KINEMATIC_BODY& body = *world.bodies[size_t(u)];
            aiUNIT& unit = *world.units[size_t(u)];
            if (body.moving)
                unit.SetPosition(PathBenchStep(unit.GetPosition(), body.target));
        }
        benchmark::ClobberMemory();
    }
    int walking = 0;
    for (const auto& stack : world.stacks)
        walking += stack->EntryCount() > 0 ? 1 : 0;
    state.counters["walking"] = walking;
}
BENCHMARK(BM_PathWalkFrame);

// The floor: each unit's index into its ring, stepped and advanced in reach.
void BM_PlainWaypointLoop(benchmark::State& state)
{
    PATH_WORLD& world = PathWorld();
    std::vector<m3dV> positions(kPathUnits, m3dV{0.0f, 0.0f, 0.0f});
    std::vector<int> index(kPathUnits);
    for (int u = 0; u < kPathUnits; ++u)
        index[size_t(u)] = u % kPathWaypoints;
    for (auto _ : state) {
        for (int u = 0; u < kPathUnits; ++u) {
            const m3dV& target = world.ring[size_t(index[size_t(u)])];
            m3dV& at = positions[size_t(u)];
            at = PathBenchStep(at, target);
            if ((target - at).LengthSq() <= kPathReach * kPathReach)
                index[size_t(u)] = (index[size_t(u)] + 1) % kPathWaypoints;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainWaypointLoop);

}   // namespace
