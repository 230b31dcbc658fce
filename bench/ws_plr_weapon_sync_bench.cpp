// The buckshot message of the player weapon's synchronisation: one record
// (dispatcher name, origin, direction, spread, seed, a count of 255
// pellets) written in its wire form and read back, beside the floor: the
// same fields as raw 32-bit words through the bit stream's Write and a
// std::memcpy of the record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/player/ws_plr_weapon_sync.h"

namespace {

MP_BUCKSHOT_REC Record()
{
    MP_BUCKSHOT_REC record;
    record.dspName = dsSTRID("shotgun_pellets");
    record.origin = {12.5f, 1.75f, -40.25f};
    record.direction = {0.3f, -0.1f, 0.95f};
    record.spread = 7.5f;
    record.seed = 7;
    record.count = 255;
    return record;
}

void BM_BuckshotWire(benchmark::State& state)
{
    const MP_BUCKSHOT_REC record = Record();
    const m3dBOX box = wsBuckshotBox();
    ds::BIT_STREAM stream(64);
    for (auto _ : state) {
        stream.ResetForWrite(64);
        record.Write(stream, box);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        MP_BUCKSHOT_REC read;
        benchmark::DoNotOptimize(read.Read(reader, box));
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuckshotWire);

// The floor: the fields as raw words (the name as its length and bytes),
// then the record copied out whole.
void BM_RawFields(benchmark::State& state)
{
    const MP_BUCKSHOT_REC record = Record();
    const char* name = record.dspName.GetStr();
    const uint32_t length = uint32_t(std::strlen(name));
    ds::BIT_STREAM stream(64);
    for (auto _ : state) {
        stream.ResetForWrite(64);
        stream.Write(length, 16);
        for (uint32_t i = 0; i < length; ++i)
            stream.Write(uint8_t(name[i]), 8);
        for (const float* f : {&record.origin.x, &record.origin.y, &record.origin.z, &record.direction.x,
                               &record.direction.y, &record.direction.z, &record.spread}) {
            uint32_t word;
            std::memcpy(&word, f, 4);
            stream.Write(word, 32);
        }
        stream.Write(record.seed, 8);
        stream.Write(record.count, 8);
        MP_BUCKSHOT_REC read;
        std::memcpy(static_cast<void*>(&read), &record, sizeof read);
        benchmark::DoNotOptimize(stream.GetData());
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawFields);

}   // namespace
