// The smart-object manager's frame: 2,000 smart-object properties listed by
// weak reference, a fifth of them destroyed and made again each frame, and
// the walk updating every live one's smart object and dropping the dead
// entries. Beside it the same frame over the same properties kept by
// std::shared_ptr and listed in a std::vector of std::weak_ptr (libstdc++),
// the dead ones dropped with std::erase_if before the updates. Both keep
// their smart objects in a pool, so that each frame's cost is the list's,
// the properties' and the updates', not the smart objects' construction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/smart/smt_desc.h"
#include "engine/smart/smt_mng.h"
#include "engine/smart/so_smart_prop.h"

namespace {

constexpr int kProperties = 2000;
constexpr int kRemovedEvery = 5;
constexpr float kFrameTime = 1.0f / 60.0f;

// The pooled smart objects of either side, each kept active (its update
// counts the time down).
std::vector<dsSHARED_PTR<smtOBJ>>& Pool()
{
    static std::vector<dsSHARED_PTR<smtOBJ>> pool = [] {
        std::vector<dsSHARED_PTR<smtOBJ>> objects;
        const smtDESC_REF desc(new smtDESC_SINGLE());
        for (int i = 0; i < kProperties; ++i) {
            objects.push_back(desc->CreateSmt(desc));
            objects.back()->KeepActive(1e9f);
        }
        return objects;
    }();
    return pool;
}

void BM_SmtMngWalk(benchmark::State& state)
{
    std::vector<dsSHARED_PTR<smtOBJ>>& pool = Pool();
    smtMNG manager;
    std::vector<propSMT*> properties(kProperties);
    for (int i = 0; i < kProperties; ++i) {
        properties[i] = new propSMT();
        properties[i]->SetSmt(pool[i]);
    }
    for (auto _ : state) {
        for (int i = 0; i < kProperties; i += kRemovedEvery) {
            properties[i]->SetSmt({});
            delete properties[i];
        }
        manager.Walk(kFrameTime);
        for (int i = 0; i < kProperties; i += kRemovedEvery) {
            properties[i] = new propSMT();
            properties[i]->SetSmt(pool[i]);
        }
    }
    benchmark::DoNotOptimize(manager.Count());
    for (propSMT* property : properties) {
        property->SetSmt({});
        delete property;
    }
    state.SetItemsProcessed(state.iterations() * kProperties);
}
BENCHMARK(BM_SmtMngWalk);

// The same properties under std::shared_ptr (no manager is live, so none
// lists itself), listed by std::weak_ptr.
std::shared_ptr<propSMT> NewPeerProperty(const dsSHARED_PTR<smtOBJ>& smt)
{
    auto property = std::make_shared<propSMT>();
    property->SetSmt(smt);
    return property;
}

void BM_WeakPtrVectorWalk(benchmark::State& state)
{
    std::vector<dsSHARED_PTR<smtOBJ>>& pool = Pool();
    std::vector<std::shared_ptr<propSMT>> properties(kProperties);
    std::vector<std::weak_ptr<propSMT>> list;
    for (int i = 0; i < kProperties; ++i) {
        properties[i] = NewPeerProperty(pool[i]);
        list.push_back(properties[i]);
    }
    for (auto _ : state) {
        for (int i = 0; i < kProperties; i += kRemovedEvery) {
            properties[i]->SetSmt({});
            properties[i].reset();
        }
        std::erase_if(list, [](const std::weak_ptr<propSMT>& entry) { return entry.expired(); });
        for (const std::weak_ptr<propSMT>& entry : list)
            if (const std::shared_ptr<propSMT> property = entry.lock())
                if (const dsSHARED_PTR<smtOBJ> smt = property->GetSmt())
                    smt->Update(kFrameTime);
        for (int i = 0; i < kProperties; i += kRemovedEvery) {
            properties[i] = NewPeerProperty(pool[i]);
            list.push_back(properties[i]);
        }
    }
    benchmark::DoNotOptimize(list.size());
    for (std::shared_ptr<propSMT>& property : properties)
        property->SetSmt({});
    state.SetItemsProcessed(state.iterations() * kProperties);
}
BENCHMARK(BM_WeakPtrVectorWalk);

}   // namespace
