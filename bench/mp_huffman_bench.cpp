// Statistics-driven packing: the same 10,000 of the demo's records
// (mp_stat_sample.h: client references, online states, host requests,
// migration states and domain messages, drawn as the demo's statistics
// were) packed with the packers a packer file builds from those
// statistics (Huffman, structure and range packers), beside zlib
// (compress2, level 6) and zstd (level 3) compressing each record's
// default-packer bytes on its own, as one datagram would carry it; then
// the same for blocks of 1,000 records. The counter "bytes_per_record" is
// what each sends for a record. The records' values are drawn before the
// timing, so ours is timed packing only, as the peers compressing only.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_sample.h"
#include "engine/mp/mp_type_id_external.h"

namespace {

constexpr int kHuffmanBenchRecords = 10000;
constexpr int kHuffmanBenchBlock = 1000;
constexpr uint32_t kHuffmanBenchSeed = 21;

// Each record as the default packers write it: the peers' input.
std::vector<std::vector<uint8_t>> gPlainRecords;

// Once: the demo's statistics collected, the default-form records kept,
// then the packer file built from the statistics and read back.
void HuffmanBenchSetUp()
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        dsSTATISTICS_REGISTRY::Instance().DestroyAll();
        dsSTATISTICS_REGISTRY::Instance().RegisterAll();
        mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
        registry.Init();
        mp::CollectDemoRecordStatistics(20000, 376);
        registry.ReleaseKeyedPackers();
        mp::DEMO_RECORDS records(kHuffmanBenchSeed);
        ds::BIT_STREAM stream(4096u);
        for (int i = 0; i < kHuffmanBenchRecords; ++i) {
            stream.Rewind();
            records.WriteNext(stream);
            gPlainRecords.emplace_back(stream.GetData(), stream.GetData() + stream.GetByteSize());
        }
        mp::PACKER_FILE_WRITER writer;
        mp::AddPackersChosenFromStatistics(writer);
        const std::vector<unsigned char> file = writer.Finish();
        registry.ReleaseKeyedPackers();
        mp::ReadPackerFile(file.data(), int32_t(file.size()), registry);
        return true;
    }();
    (void)ready;
}

void BM_HuffmanRecords(benchmark::State& state)
{
    HuffmanBenchSetUp();
    ds::BIT_STREAM stream(4096u);
    uint64_t bytes = 0;
    mp::DEMO_RECORDS records(kHuffmanBenchSeed);
    records.Prepare(kHuffmanBenchRecords);
    for (auto _ : state) {
        records.Restart();
        bytes = 0;
        for (int i = 0; i < kHuffmanBenchRecords; ++i) {
            stream.Rewind();
            records.WriteNext(stream);
            bytes += stream.GetByteSize();
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.counters["bytes_per_record"] = double(bytes) / kHuffmanBenchRecords;
}
BENCHMARK(BM_HuffmanRecords);

// zlib at level 6 over each input on its own, as one datagram would carry it.
void HuffmanBenchZlib(benchmark::State& state, const std::vector<std::vector<uint8_t>>& inputs)
{
    size_t largest = 0;
    for (const std::vector<uint8_t>& input : inputs)
        largest = std::max(largest, input.size());
    std::vector<uint8_t> out(compressBound(uLong(largest)));
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::vector<uint8_t>& input : inputs) {
            uLongf size = uLongf(out.size());
            compress2(out.data(), &size, input.data(), uLong(input.size()), 6);
            bytes += size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_record"] = double(bytes) / kHuffmanBenchRecords;
}

// zstd at level 3 over each input on its own, one context reused.
void HuffmanBenchZstd(benchmark::State& state, const std::vector<std::vector<uint8_t>>& inputs)
{
    size_t largest = 0;
    for (const std::vector<uint8_t>& input : inputs)
        largest = std::max(largest, input.size());
    std::vector<uint8_t> out(ZSTD_compressBound(largest));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::vector<uint8_t>& input : inputs)
            bytes += ZSTD_compressCCtx(context, out.data(), out.size(), input.data(), input.size(), 3);
        benchmark::DoNotOptimize(out.data());
    }
    ZSTD_freeCCtx(context);
    state.counters["bytes_per_record"] = double(bytes) / kHuffmanBenchRecords;
}

void BM_ZlibRecords(benchmark::State& state)
{
    HuffmanBenchSetUp();
    HuffmanBenchZlib(state, gPlainRecords);
}
BENCHMARK(BM_ZlibRecords);

void BM_ZstdRecords(benchmark::State& state)
{
    HuffmanBenchSetUp();
    HuffmanBenchZstd(state, gPlainRecords);
}
BENCHMARK(BM_ZstdRecords);

// Blocks of 1,000 records: ours in one stream, the peers over the
// records' default-form bytes joined.
void BM_HuffmanBlocks(benchmark::State& state)
{
    HuffmanBenchSetUp();
    ds::BIT_STREAM stream(1u << 16);
    uint64_t bytes = 0;
    mp::DEMO_RECORDS records(kHuffmanBenchSeed);
    records.Prepare(kHuffmanBenchRecords);
    for (auto _ : state) {
        records.Restart();
        bytes = 0;
        for (int b = 0; b < kHuffmanBenchRecords / kHuffmanBenchBlock; ++b) {
            stream.Rewind();
            for (int i = 0; i < kHuffmanBenchBlock; ++i)
                records.WriteNext(stream);
            bytes += stream.GetByteSize();
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.counters["bytes_per_record"] = double(bytes) / kHuffmanBenchRecords;
}
BENCHMARK(BM_HuffmanBlocks);

std::vector<std::vector<uint8_t>> HuffmanBenchJoinedBlocks()
{
    std::vector<std::vector<uint8_t>> blocks(kHuffmanBenchRecords / kHuffmanBenchBlock);
    for (int i = 0; i < kHuffmanBenchRecords; ++i) {
        const std::vector<uint8_t>& record = gPlainRecords[size_t(i)];
        std::vector<uint8_t>& block = blocks[size_t(i / kHuffmanBenchBlock)];
        block.insert(block.end(), record.begin(), record.end());
    }
    return blocks;
}

void BM_ZlibBlocks(benchmark::State& state)
{
    HuffmanBenchSetUp();
    HuffmanBenchZlib(state, HuffmanBenchJoinedBlocks());
}
BENCHMARK(BM_ZlibBlocks);

void BM_ZstdBlocks(benchmark::State& state)
{
    HuffmanBenchSetUp();
    HuffmanBenchZstd(state, HuffmanBenchJoinedBlocks());
}
BENCHMARK(BM_ZstdBlocks);

}   // namespace
