// Packed structures: looking up and interning records that are already
// interned, as the packers do for every record they pack, on one thread and
// on four at once (lookups take no lock). Records have four fields (int,
// float, string, byte), a few thousand of them as after a packer file loads.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_packed_structure.h"

namespace {

constexpr int kRecords = 4096;

template <class T>
dsDATA Make(T v)
{
    dsDATA d;
    d.AssignTyped(&ds_data::dsDATA_TYPE_IMPL<T>::Instance(), &v);
    return d;
}

const std::vector<mpPACKED_STRUCTURE_RECORD>& Records()
{
    static const std::vector<mpPACKED_STRUCTURE_RECORD> records = [] {
        dsDataRuntimeInit();
        std::vector<mpPACKED_STRUCTURE_RECORD> made(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            mpPACKED_STRUCTURE_RECORD& r = made[size_t(i)];
            r.AddField(Make<int32_t>(i * 7));
            r.AddField(Make<float>(float(i) * 0.25f));
            r.AddField(dsDATA(dsStrFormat("unit_%d", i % 97)));
            r.AddField(Make<uint8_t>(uint8_t(i % 3)));
            mpPACKED_STRUCTURE_REGISTRY::Instance().Intern(r);
        }
        return made;
    }();
    return records;
}

void BM_PackedStructureFind(benchmark::State& state)
{
    const std::vector<mpPACKED_STRUCTURE_RECORD>& records = Records();
    mpPACKED_STRUCTURE_REGISTRY& registry = mpPACKED_STRUCTURE_REGISTRY::Instance();
    size_t i = size_t(state.thread_index()) * 613;
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.Find(records[i % kRecords]));
        i += 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PackedStructureFind)->Threads(1)->Threads(4)->UseRealTime();

void BM_PackedStructureInternExisting(benchmark::State& state)
{
    const std::vector<mpPACKED_STRUCTURE_RECORD>& records = Records();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mpMakePackedStructure(&records[i % kRecords], false));
        i += 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PackedStructureInternExisting);

}   // namespace
