// The actor manager's update pass: 10,000 started actors while a level runs
// (message 1000: the steps of the pre-, default and post-handler of each,
// with the after-update step), beside a plain std::vector of 10,000 heap
// objects of the actor's size getting one virtual Update call each.
//
// Two kinds of actors: idle ones (empty property containers, nothing
// pending: the pass leaves them out until something wakes them), and busy
// ones, whose class has its own Update changing two fields, as the vector's
// objects do, so that every pass runs every step of every actor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kActors = 10000;

class BUSY_ACTOR final : public iaIACTOR {
public:
    // Its update reads and writes its own fields too.
    BUSY_ACTOR() { SetUpdateFootprint(static_cast<int32_t>(sizeof(BUSY_ACTOR))); }

    void Update() override
    {
        ++m_updates;
        m_time += 0.016f;
    }

private:
    int32_t m_updates = 0;
    float m_time = 0.0f;
};

enum class KIND { NONE, IDLE, BUSY };

// The manager holds kActors started actors of the kind, made in creation
// order, while a level runs.
void Populate(KIND kind)
{
    static KIND current = KIND::NONE;
    if (current == kind)
        return;
    if (current == KIND::NONE) {
        sslGetSystem()->Init();
        iaMANAGER::Get().Init();
        iaRegisterActorClasses();
    }
    apClearState(APP_LEVEL_RUNNING);
    iaMANAGER::Get().RemoveAll();
    current = kind;
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand->FindDesc("iactor");
    brand->ParseDescTree(entry);
    iactor* desc = dynamic_cast<iactor*>(entry->prototype.Get());
    for (int i = 0; i < kActors; ++i) {
        iaIACTOR* actor = kind == KIND::IDLE ? iaCreateActorByClass("iactor") : new BUSY_ACTOR;
        if (kind == KIND::BUSY) {
            actor->SetClassDesc(desc);
            actor->SetUpdatePriority(desc->GetPriority());
        }
        iaMANAGER::Get().StartObject(actor, 0);
    }
    iaMANAGER::Get().Flush();
    apSetState(APP_LEVEL_RUNNING);
    // The first pass finds out which actors are idle.
    iaMANAGER::Get().UpdateAll(nullptr);
}

void BM_ActorUpdatePass(benchmark::State& state)
{
    Populate(KIND::IDLE);
    for (auto _ : state)
        iaMANAGER::Get().UpdateAll(nullptr);
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_ActorUpdatePass)->Unit(benchmark::kMicrosecond);

void BM_BusyActorUpdatePass(benchmark::State& state)
{
    Populate(KIND::BUSY);
    for (auto _ : state)
        iaMANAGER::Get().UpdateAll(nullptr);
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_BusyActorUpdatePass)->Unit(benchmark::kMicrosecond);

// The objects a user would otherwise keep: one heap allocation each, made
// in creation order, of the actor's size, each updating its own state in
// one virtual Update. Two classes are made so that the compiler cannot know
// which Update a pointer reaches and turn the call into a direct one; which
// one fills the vector is picked at run time (always the first).
class UPDATABLE {
public:
    virtual ~UPDATABLE() = default;
    virtual void Update() = 0;
};

template <int kStep>
class PLAIN_OBJECT final : public UPDATABLE {
public:
    void Update() override
    {
        ++m_updates;
        m_time += 0.016f * kStep;
    }

private:
    int32_t m_updates = 0;
    float m_time = 0.0f;
    char m_rest[sizeof(iaIACTOR) - sizeof(UPDATABLE) - 2 * sizeof(int32_t)] = {};
};
static_assert(sizeof(PLAIN_OBJECT<1>) == sizeof(iaIACTOR));

void BM_VectorVirtualUpdate(benchmark::State& state)
{
    int kind = 1;
    benchmark::DoNotOptimize(kind);
    std::vector<std::unique_ptr<UPDATABLE>> objects;
    for (int i = 0; i < kActors; ++i) {
        if (kind == 1)
            objects.push_back(std::make_unique<PLAIN_OBJECT<1>>());
        else
            objects.push_back(std::make_unique<PLAIN_OBJECT<2>>());
    }
    for (auto _ : state) {
        for (const std::unique_ptr<UPDATABLE>& object : objects)
            object->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_VectorVirtualUpdate)->Unit(benchmark::kMicrosecond);

}   // namespace
