// Bit-stream throughput, as a multiplayer packet sees it: a mix of raw
// fields of 1 to 32 bits, ranged integers and quantised floats, written into
// one growable stream and read back from its bytes. The figure to watch is
// bytes_per_second (MB/s of packed stream).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/ds/ds_bit_stream.h"

namespace {

constexpr int kFields = 4096;   // fields per packet-sized batch

enum class KIND : uint8_t { RAW, RANGED, QUANTIZED };

struct FIELD {
    KIND kind;
    uint32_t bits;    // RAW: 1-32
    uint32_t max;     // RANGED: the largest value
    uint32_t value;   // RAW and RANGED
    float real;       // QUANTIZED, within [-100, 100]
};

// A fixed, varied set of fields from a small linear congruential generator,
// so every run measures the same stream.
std::vector<FIELD> MakeFields()
{
    std::vector<FIELD> fields;
    fields.reserve(kFields);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int i = 0; i < kFields; ++i) {
        FIELD f{};
        switch (next() % 3) {
        case 0:
            f.kind = KIND::RAW;
            f.bits = 1 + next() % 32;
            f.value = f.bits == 32 ? next() : next() & ((1u << f.bits) - 1);
            break;
        case 1:
            f.kind = KIND::RANGED;
            f.max = next() % 100000;
            f.value = next() % (f.max + 1);
            break;
        default:
            f.kind = KIND::QUANTIZED;
            f.real = float(int32_t(next() % 20001) - 10000) / 100.0f;
            break;
        }
        fields.push_back(f);
    }
    return fields;
}

void WriteFields(ds::BIT_STREAM& stream, const std::vector<FIELD>& fields)
{
    for (const FIELD& f : fields) {
        switch (f.kind) {
        case KIND::RAW: stream.Write(f.value, f.bits); break;
        case KIND::RANGED: stream.WriteRanged(f.value, f.max); break;
        case KIND::QUANTIZED: stream.WriteQuantized(f.real, -100.0f, 100.0f); break;
        }
    }
}

void BM_BitStreamWrite(benchmark::State& state)
{
    const std::vector<FIELD> fields = MakeFields();
    ds::BIT_STREAM stream(64 * 1024);
    for (auto _ : state) {
        stream.ResetForWrite(64 * 1024);
        WriteFields(stream, fields);
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.GetByteSize());
}
BENCHMARK(BM_BitStreamWrite);

void BM_BitStreamRead(benchmark::State& state)
{
    const std::vector<FIELD> fields = MakeFields();
    ds::BIT_STREAM written(64 * 1024);
    WriteFields(written, fields);
    const uint32_t bytes = written.GetByteSize();
    uint64_t sum = 0;
    for (auto _ : state) {
        ds::BIT_STREAM reader(written.GetData(), bytes);
        for (const FIELD& f : fields) {
            uint32_t value = 0;
            float real = 0.0f;
            switch (f.kind) {
            case KIND::RAW: reader.Read(value, f.bits); break;
            case KIND::RANGED: reader.ReadRanged(value, f.max); break;
            case KIND::QUANTIZED:
                reader.ReadQuantized(real, -100.0f, 100.0f);
                value = uint32_t(int32_t(real));
                break;
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_BitStreamRead);

}   // namespace
