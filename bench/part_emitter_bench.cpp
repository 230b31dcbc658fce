// Particle emitter records made and destroyed through the program-wide
// table (each takes a slot from the rotating search and gives it back)
// beside the same count of new and delete of a plain structure of the same
// size.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"

namespace {

struct PLAIN {
    unsigned char bytes[sizeof(partEMITTER)];
};

void BM_EmitterTableCreateDestroy(benchmark::State& state)
{
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    std::vector<partEMITTER*> records(sfxEMITTER_SLOTS);
    for (auto _ : state) {
        for (partEMITTER*& record : records)
            record = new partEMITTER();
        for (partEMITTER* record : records) {
            table.Free(record->GetSlotIndex(), record);
            record->Release();
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * sfxEMITTER_SLOTS);
}
BENCHMARK(BM_EmitterTableCreateDestroy);

void BM_PlainNewDelete(benchmark::State& state)
{
    std::vector<PLAIN*> records(sfxEMITTER_SLOTS);
    for (auto _ : state) {
        for (PLAIN*& record : records) {
            record = new PLAIN{};
            benchmark::DoNotOptimize(record);
        }
        for (PLAIN* record : records)
            delete record;
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * sfxEMITTER_SLOTS);
}
BENCHMARK(BM_PlainNewDelete);

}   // namespace
