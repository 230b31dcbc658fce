// Speed of the frame's draw-item feed beside the standard library: 100,000
// draw items built into four job threads' slots of list 0 (25,000 each,
// keys from a fixed random sequence), each thread's order sorted by state
// (vidSortThreadOrder: the heap sort for more than 100 items) and the four
// merged into one array (vidMergeList); beside std::sort of four vectors of
// the same items by the same order and std::merge of the four. Items are
// draw items per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/draw/vid_dip_list.h"
#include "engine/m3d/m3d_rand.h"

namespace {

constexpr int kThreads = 4;
constexpr int kItems = 100000;

struct KEYS {
    std::vector<vidDIP> items;

    KEYS()
    {
        m3dRAND r{55};
        items.resize(kItems);
        for (vidDIP& d : items) {
            d.InitFull();
            d.group = uint16_t(0x14 + (r.NextRaw() & 3) * 4);
            d.kind = uint8_t(r.NextRaw() & 31);
            d.state1 = int32_t(r.NextRaw() & 255);
            d.state2 = int32_t(r.NextRaw() & 63);
            d.stateA = uint16_t(r.NextRaw());
            d.sortValue = float(r.NextRaw() & 4095);
        }
    }
};

const KEYS& Keys()
{
    static const KEYS keys;
    return keys;
}

void BM_DipListsBuildSortMerge(benchmark::State& state)
{
    const KEYS& keys = Keys();
    vidInitDrawLists(kThreads);
    vidDIP_LIST& list = vidGetDipList(0);
    for (auto _ : state) {
        vidSwapClearDrawLists();
        for (int i = 0; i < kItems; ++i)
            *vidAppendDip(0, i % kThreads) = keys.items[size_t(i)];
        for (int t = 0; t < kThreads; ++t)
            vidSortThreadOrder(list, t, vidDipOrderState);
        vidMergeList(list, vidDipOrderState);
        benchmark::DoNotOptimize(list.merged.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    vidFreeDrawLists();
}
BENCHMARK(BM_DipListsBuildSortMerge)->Unit(benchmark::kMillisecond);

void BM_StdSortMerge(benchmark::State& state)
{
    const KEYS& keys = Keys();
    auto less = [](const vidDIP& a, const vidDIP& b) { return vidDipOrderState(a, b) < 0; };
    std::vector<vidDIP> parts[kThreads];
    std::vector<vidDIP> half[2];
    std::vector<vidDIP> merged;
    for (auto _ : state) {
        for (std::vector<vidDIP>& p : parts)
            p.clear();
        for (int i = 0; i < kItems; ++i)
            parts[i % kThreads].push_back(keys.items[size_t(i)]);
        for (std::vector<vidDIP>& p : parts)
            std::sort(p.begin(), p.end(), less);
        for (int h = 0; h < 2; ++h) {
            half[h].resize(parts[2 * h].size() + parts[2 * h + 1].size());
            std::merge(parts[2 * h].begin(), parts[2 * h].end(), parts[2 * h + 1].begin(), parts[2 * h + 1].end(),
                       half[h].begin(), less);
        }
        merged.resize(kItems);
        std::merge(half[0].begin(), half[0].end(), half[1].begin(), half[1].end(), merged.begin(), less);
        benchmark::DoNotOptimize(merged.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StdSortMerge)->Unit(benchmark::kMillisecond);

}   // namespace
