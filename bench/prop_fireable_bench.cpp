// The health property taking hits: 1,000 hits a frame spread over 100
// receivers, each through TakeDamage (the level gate, the sensitivity
// scaling, the recent hits, the route, the compact copy, the health and its
// notices) with one Update per receiver a frame, beside a plain loop that
// subtracts the same amounts from 100 floats (the floor). "allocs/hit"
// counts the engine heap's allocations per hit after a warm-up frame;
// "damage/frame", the health all receivers lost over the frames run divided
// by their number, is 3,997 (the sum of the frame's amounts) whenever every
// hit counts once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/os/os_heap.h"

namespace {

constexpr int kReceivers = 100;
constexpr int kHits = 1000;
constexpr float kBaseHealth = 1.0e7f;

struct RIG {
    RIG()
    {
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        desc = new propFIREABLE_DESC;
        // Health and its losses stay whole numbers of a float.
        desc->baseHealth = kBaseHealth;
        for (int i = 0; i < kReceivers; ++i) {
            // Made as the property registry makes them.
            receivers.emplace_back(propMakeFireable<propFIREABLE>());
            receivers.back()->SetDesc(desc);
            receivers.back()->Init();
        }
        for (int i = 0; i < kHits; ++i)
            hits.emplace_back(dmgREGISTRY::Get().DefaultType(), 1.0f + float(i % 7));
        apSetState(APP_LEVEL_RUNNING);
    }

    propFIREABLE_DESC* desc = nullptr;
    std::vector<std::unique_ptr<propFIREABLE>> receivers;
    std::vector<dmgDAMAGE> hits;
    float clock = 0.0f;
    int64_t frames = 0;
};

RIG& Rig()
{
    static RIG* rig = new RIG;
    return *rig;
}

void BM_FireableHits(benchmark::State& state)
{
    RIG& rig = Rig();
    const auto frame = [&rig] {
        for (int i = 0; i < kHits; ++i)
            rig.receivers[size_t(i % kReceivers)]->TakeDamage(rig.hits[size_t(i)]);
        // Each frame half a second on: the recent hits are pruned as they go.
        rig.clock += 0.6f;
        gsFRAME_STATE::SetGameTime(rig.clock);
        for (const auto& receiver : rig.receivers)
            receiver->Update();
        ++rig.frames;
    };
    frame();
    frame();
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state)
        frame();
    state.counters["allocs/hit"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations() * kHits);
    double lost = 0.0;
    for (const auto& receiver : rig.receivers)
        lost += double(kBaseHealth - receiver->GetHealthAbs());
    state.counters["damage/frame"] = lost / double(rig.frames);
    state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_FireableHits);

void BM_PlainHealthLoop(benchmark::State& state)
{
    RIG& rig = Rig();
    std::vector<float> health(kReceivers, kBaseHealth);
    for (auto _ : state) {
        for (int i = 0; i < kHits; ++i)
            health[size_t(i % kReceivers)] -= rig.hits[size_t(i)].amount;
        benchmark::DoNotOptimize(health.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_PlainHealthLoop);

}   // namespace
