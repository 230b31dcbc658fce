// The gravity property's hold record (MP_GRAVOBJ_HOLD_DATA): 100,000
// updates of different hold targets, each written in its quantised wire
// form (body index, position over the hold box, rotation as a polar vector
// and w, strength) and read back; beside a plain peer that copies the same
// nine raw words (index, position, rotation, strength) out and back with
// memcpy. One iteration handles 1,000 updates, so the time is the time per
// 1,000; the "bytes" counter is the bytes one update puts on the wire.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/gravity/dro_prop_gravity_mp.h"

namespace {

constexpr int kUpdates = 100000;
constexpr int kPerIteration = 1000;
// The quantised record: 32 + 3 x 16 + 3 x 16 + 16 + 16 bits.
constexpr int kHoldBytes = 20;

const std::vector<MP_GRAVOBJ_HOLD_DATA>& Updates()
{
    static const std::vector<MP_GRAVOBJ_HOLD_DATA> updates = [] {
        std::vector<MP_GRAVOBJ_HOLD_DATA> out(kUpdates);
        for (int i = 0; i < kUpdates; ++i) {
            MP_GRAVOBJ_HOLD_DATA& hold = out[size_t(i)];
            hold.objId = i % 7;
            hold.position = {float(i % 900) - 450.0f, float(i % 37) * 0.5f, float(i % 613) - 300.0f};
            hold.rotation.SetAxisAngleDeg(float(i % 360), m3dV{0.0f, 1.0f, 0.0f});
            hold.strength = float(i % 200) * 0.01f;
        }
        return out;
    }();
    return updates;
}

void BM_HoldRecordQuantized(benchmark::State& state)
{
    const std::vector<MP_GRAVOBJ_HOLD_DATA>& updates = Updates();
    size_t first = 0;
    uint32_t written = 0;
    bool read = true;
    for (auto _ : state) {
        for (size_t i = first; i < first + kPerIteration; ++i) {
            uint8_t bytes[kHoldBytes + 4];
            ds::BIT_STREAM writer(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
            updates[i].Write(writer);
            written = writer.GetByteSize();
            ds::BIT_STREAM reader(bytes, written);
            MP_GRAVOBJ_HOLD_DATA back;
            read &= back.Read(reader);
            benchmark::DoNotOptimize(back);
        }
        first = (first + kPerIteration) % kUpdates;
    }
    if (!read)
        state.SkipWithError("a hold record did not read back");
    state.counters["bytes"] = written;
}
BENCHMARK(BM_HoldRecordQuantized);

void BM_HoldRawMemcpy(benchmark::State& state)
{
    const std::vector<MP_GRAVOBJ_HOLD_DATA>& updates = Updates();
    size_t first = 0;
    for (auto _ : state) {
        for (size_t i = first; i < first + kPerIteration; ++i) {
            const MP_GRAVOBJ_HOLD_DATA& hold = updates[i];
            uint8_t bytes[36];
            std::memcpy(bytes, &hold.objId, 4);
            std::memcpy(bytes + 4, &hold.position, 12);
            std::memcpy(bytes + 16, &hold.rotation, 16);
            std::memcpy(bytes + 32, &hold.strength, 4);
            benchmark::ClobberMemory();
            MP_GRAVOBJ_HOLD_DATA back;
            std::memcpy(&back.objId, bytes, 4);
            std::memcpy(&back.position, bytes + 4, 12);
            std::memcpy(&back.rotation, bytes + 16, 16);
            std::memcpy(&back.strength, bytes + 32, 4);
            benchmark::DoNotOptimize(back);
        }
        first = (first + kPerIteration) % kUpdates;
    }
    state.counters["bytes"] = 36;
}
BENCHMARK(BM_HoldRawMemcpy);

}   // namespace
