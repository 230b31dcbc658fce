// Strike choice: one unit's ChooseStrike over 50 strike slots (gathering,
// the gravity, situation, side, enemy, angle and movement filters, the
// weights and the least one), beside the same weighted draw by
// std::discrete_distribution over 50 weights computed beforehand.
// "allocs/choice" counts the engine heap's allocations a choice.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_strike_choice.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kStrikes = 50;

struct WORLD {
    iaIACTOR weapon;
    aiUNIT unit;
    aiCHOICE_REQUEST request;
};

// Built on the first call and never freed: the benchmark library may call a benchmark function
// several times while it settles on an iteration count, and each call gets the same filled world.
WORLD& World()
{
    static WORLD* world = nullptr;
    if (world)
        return *world;
    BenchStartRunTime();
    world = new WORLD();
    for (int i = 0; i < kStrikes; ++i) {
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        // Odd i takes the first text and even i the second. As the slot argument is i % 4, strikes
        // 0, 2, 4 go to 0 and 2 with "single & !melee", and strikes 1, 3, 5 to 1 and 3 with
        // "single | queue".
        strike->filter.Parse(i % 2 ? "single | queue" : "single & !melee");
        strike->distMaxUsing = 40.0f;
        world->unit.GetWeaponUser().AddSlot(i % 4, strike, &world->weapon);
    }
    world->unit.GetWeaponUser().SetUserEnable(true);
    world->unit.GetState().motionFlags |= aiMOTION_MOVING;
    world->unit.GetState().enemy.distance = 20.0f;
    world->unit.GetState().enemy.side = dsSTRID("front");
    world->request.targetKind = 1;
    world->request.tags.Add(dsSTRID("single"));
    return *world;
}

void BM_ChooseStrike(benchmark::State& state)
{
    WORLD& world = World();
    // Read after World() returns, so building the strikes stays out of the figure.
    const int64_t before = dsHeapGetAllocationCount();
    int64_t choices = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(aiChooseStrike(world.unit, world.request));
        ++choices;
    }
    state.counters["allocs/choice"] = double(dsHeapGetAllocationCount() - before) / double(choices);
}
BENCHMARK(BM_ChooseStrike);

void BM_DiscreteDistributionDraw(benchmark::State& state)
{
    // The fixed seed gives the same weights on every run; the draws then continue the same
    // sequence.
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> uniform(1.0f, 10.0f);
    std::vector<float> weights(kStrikes);
    for (float& weight : weights)
        weight = uniform(generator);
    for (auto _ : state) {
        // Constructed inside the loop because the constructor turns the weights into cumulative
        // probabilities, a cost each choice with fresh weights would pay.
        std::discrete_distribution<int> draw(weights.begin(), weights.end());
        benchmark::DoNotOptimize(draw(generator));
    }
}
BENCHMARK(BM_DiscreteDistributionDraw);

}   // namespace
