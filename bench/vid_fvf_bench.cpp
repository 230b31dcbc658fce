// Vertex-format lookup: vidFVF_TABLE::GetFormat on a full table of 256
// formats, with the requests a render-record build makes (runs of one
// format, two formats in turn: found in the front list), beside a plain scan
// of the 256 descriptors' keys, which is what the lookup would be without
// its front list. A third figure shows GetFormat when every request misses
// the front list (16 formats in turn) and falls to the table scan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/video/vid_fvf_descr.h"

namespace {

constexpr int kFormats = vidFVF_TABLE::SIZE;

// Distinct formats: the layout bits of a skinned or static part with one
// to three texture sets, told apart by the bits above the layout.
uint64_t FormatOf(int i)
{
    const uint64_t base = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0) | (i % 2 ? vidFVF_WEIGHTS_4 : 0);
    return base | (i % 3 ? vidFvfTexture(1) : 0) | (uint64_t(i) << 56);
}

// The requests: formats far into the table, in runs of 1 to 4 of one
// format, two formats in turn.
std::vector<uint64_t> FrontRequests()
{
    std::vector<uint64_t> requests;
    for (int i = 0; i < 1024; ++i)
        for (int run = 0; run <= i % 4; ++run)
            requests.push_back(FormatOf(i % 2 ? 200 : 131));
    return requests;
}

std::vector<uint64_t> RotatingRequests()
{
    std::vector<uint64_t> requests;
    for (int i = 0; i < 1024; ++i)
        requests.push_back(FormatOf(100 + (i * 7) % 16 * 9));
    return requests;
}

void FillTable(vidFVF_TABLE& table)
{
    for (int i = 0; i < kFormats; ++i)
        table.GetFormat(FormatOf(i));
}

void BM_GetFormat_FrontListHits(benchmark::State& state)
{
    vidFVF_TABLE table;
    FillTable(table);
    const std::vector<uint64_t> requests = FrontRequests();
    for (auto _ : state)
        for (const uint64_t format : requests)
            benchmark::DoNotOptimize(table.GetFormat(format));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(requests.size()));
}
BENCHMARK(BM_GetFormat_FrontListHits);

// The same requests answered by scanning the 256 keys in table order.
void BM_Scan256_SameRequests(benchmark::State& state)
{
    struct KEY {
        uint64_t format, own, shared, instance;
    };
    std::vector<KEY> keys;
    for (int i = 0; i < kFormats; ++i)
        keys.push_back({FormatOf(i), 0, FormatOf(i), 0});
    const std::vector<uint64_t> requests = FrontRequests();
    for (auto _ : state)
        for (const uint64_t format : requests) {
            const KEY* found = nullptr;
            for (const KEY& key : keys)
                if (key.format == format && key.own == 0 && key.shared == format && key.instance == 0) {
                    found = &key;
                    break;
                }
            benchmark::DoNotOptimize(found);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(requests.size()));
}
BENCHMARK(BM_Scan256_SameRequests);

void BM_GetFormat_FrontListMisses(benchmark::State& state)
{
    vidFVF_TABLE table;
    FillTable(table);
    const std::vector<uint64_t> requests = RotatingRequests();
    for (auto _ : state)
        for (const uint64_t format : requests)
            benchmark::DoNotOptimize(table.GetFormat(format));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(requests.size()));
}
BENCHMARK(BM_GetFormat_FrontListMisses);

}   // namespace
