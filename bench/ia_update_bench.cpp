// The actor manager's update pass: 10,000 started actors with empty
// property containers while a level runs (message 1000 through the pre-,
// default and post-handler of each, with the after-update step), beside a
// plain std::vector of 10,000 objects getting one virtual Update call each.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/app/ap_app_state.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kActors = 10000;

struct ACTORS {
    ACTORS()
    {
        sslGetSystem()->Init();
        iaMANAGER::Get().Init();
        iaRegisterActorClasses();
        for (int i = 0; i < kActors; ++i) {
            iaIACTOR* actor = iaCreateActorByClass("iactor");
            iaMANAGER::Get().StartObject(actor, 0);
        }
        iaMANAGER::Get().Flush();
        apSetState(APP_LEVEL_RUNNING);
    }
};

void BM_ActorUpdatePass(benchmark::State& state)
{
    static ACTORS actors;
    for (auto _ : state)
        iaMANAGER::Get().UpdateAll(nullptr);
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_ActorUpdatePass)->Unit(benchmark::kMicrosecond);

struct OBJECT {
    virtual ~OBJECT() = default;
    virtual void Update() { ++updates; }
    int updates = 0;
};

void BM_VectorVirtualUpdate(benchmark::State& state)
{
    std::vector<std::unique_ptr<OBJECT>> objects;
    for (int i = 0; i < kActors; ++i)
        objects.push_back(std::make_unique<OBJECT>());
    for (auto _ : state) {
        for (const std::unique_ptr<OBJECT>& object : objects)
            object->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_VectorVirtualUpdate)->Unit(benchmark::kMicrosecond);

}   // namespace
