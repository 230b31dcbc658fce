// The shader cache's pair table beside the structure a user would otherwise
// pick: a std::unordered_map keyed by (pass, selector, mask) under a
// std::mutex. Both hold 8,192 pairs (32 selectors x 256 masks over 8
// defines, spread over 4 passes) and answer them in a shuffled order:
//   - FindOrAddPair: filling an empty table, and the hit path over a full
//     one on 1 and 4 threads;
//   - GetPair: the hit path (both shaders realised), on 1 and 4 threads;
//     the map's answer is the stored pair of shader objects.
// Also NextFrame with a full slot table: 512 least recently used slots
// evicted per frame (the refill is not timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/video/vid_sdr_cache.h"

namespace {

constexpr int32_t kPairs = 8192;

struct KEY {
    uint32_t mask[vid_sdrc::SDR_MASK_WORDS];
    int32_t pass;
    uint8_t selector;
    bool operator==(const KEY& o) const
    {
        return pass == o.pass && selector == o.selector && std::memcmp(mask, o.mask, sizeof mask) == 0;
    }
};

struct KEY_HASH {
    size_t operator()(const KEY& key) const
    {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        for (uint32_t word : key.mask)
            mix(word);
        mix(uint64_t(key.pass));
        mix(key.selector);
        return size_t(h);
    }
};

// The keys in a shuffled order: masks over defines 4-11.
const std::vector<KEY>& Keys()
{
    static const std::vector<KEY> keys = [] {
        std::vector<KEY> out;
        for (int32_t i = 0; i < kPairs; ++i) {
            KEY key{};
            key.mask[0] = uint32_t(i & 0xFF) << 4;
            key.pass = (i >> 8) & 3;
            key.selector = uint8_t(i >> 10);
            out.push_back(key);
        }
        std::shuffle(out.begin(), out.end(), std::mt19937(11));
        return out;
    }();
    return keys;
}

// A compiler whose blobs are four bytes and whose shader objects are
// fixed addresses: the benchmark measures the cache, not a device.
class BENCH_COMPILER final : public vid_sdrc::SDR_COMPILER {
public:
    bool Compile(int32_t, int32_t, const uint32_t*, dsVECTOR<uint8_t>& bytecode, const char*,
                 vid_sdrc::INCLUDE_LIST*) override
    {
        bytecode.Clear();
        for (uint8_t b : {1, 2, 3, 4})
            bytecode.Push(b);
        return true;
    }
    bool CreateShader(int32_t kind, int32_t, const uint32_t*, const dsVECTOR<uint8_t>&, void*& shader) override
    {
        shader = &m_objects[kind];
        return true;
    }
    bool ReleaseShader(int32_t, void*) override { return true; }

private:
    char m_objects[2] = {};
};

vid_sdrCACHE* NewCache()
{
    auto* cache = new vid_sdrCACHE;
    cache->Init("bench_local", "bench_src", "bench_prebuild", new BENCH_COMPILER);
    return cache;
}

// A cache holding every key, each pair realised. No pass is registered, so
// masks keep all their bits: the 1,024 (pass, mask) combinations take one
// vertex and one pixel slot each, the whole slot table.
vid_sdrCACHE& FullCache()
{
    static vid_sdrCACHE* cache = [] {
        vid_sdrCACHE* c = NewCache();
        for (const KEY& key : Keys()) {
            void* shaders[2];
            c->GetPair(c->FindOrAddPair(key.mask, key.pass, key.selector), &shaders[0], &shaders[1]);
        }
        return c;
    }();
    return *cache;
}

struct MAP_PAIR {
    void* shaders[2];
};
struct LOCKED_MAP {
    std::mutex mutex;
    std::unordered_map<KEY, int32_t, KEY_HASH> numbers;
    std::vector<MAP_PAIR> pairs;

    int32_t FindOrAdd(const KEY& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto [it, added] = numbers.try_emplace(key, int32_t(numbers.size()));
        if (added)
            pairs.push_back({{&pairs, &numbers}});
        return it->second;
    }
    MAP_PAIR Get(const KEY& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = numbers.find(key);
        return it == numbers.end() ? MAP_PAIR{} : pairs[size_t(it->second)];
    }
};

LOCKED_MAP& FullMap()
{
    static LOCKED_MAP* map = [] {
        auto* m = new LOCKED_MAP;
        for (const KEY& key : Keys())
            m->FindOrAdd(key);
        return m;
    }();
    return *map;
}

// Each thread starts at its own place in the shuffled keys.
size_t StartOf(const benchmark::State& state) { return size_t(state.thread_index()) * (kPairs / 4); }

void BM_SdrCache_FindOrAddPair_Fill(benchmark::State& state)
{
    std::unique_ptr<vid_sdrCACHE> cache(NewCache());
    for (auto _ : state) {
        for (const KEY& key : Keys())
            benchmark::DoNotOptimize(cache->FindOrAddPair(key.mask, key.pass, key.selector));
        state.PauseTiming();
        cache->FlushAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_SdrCache_FindOrAddPair_Fill);

void BM_Map_FindOrAdd_Fill(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<LOCKED_MAP>();
        state.ResumeTiming();
        for (const KEY& key : Keys())
            benchmark::DoNotOptimize(map->FindOrAdd(key));
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Map_FindOrAdd_Fill);

void BM_SdrCache_FindOrAddPair_Hit(benchmark::State& state)
{
    vid_sdrCACHE& cache = FullCache();
    const std::vector<KEY>& keys = Keys();
    size_t i = StartOf(state);
    for (auto _ : state) {
        const KEY& key = keys[i];
        benchmark::DoNotOptimize(cache.FindOrAddPair(key.mask, key.pass, key.selector));
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SdrCache_FindOrAddPair_Hit)->Threads(1)->Threads(4)->UseRealTime();

void BM_Map_FindOrAdd_Hit(benchmark::State& state)
{
    LOCKED_MAP& map = FullMap();
    const std::vector<KEY>& keys = Keys();
    size_t i = StartOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.FindOrAdd(keys[i]));
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Map_FindOrAdd_Hit)->Threads(1)->Threads(4)->UseRealTime();

void BM_SdrCache_GetPair_Hit(benchmark::State& state)
{
    vid_sdrCACHE& cache = FullCache();
    size_t i = StartOf(state);
    for (auto _ : state) {
        void* shaders[2];
        cache.GetPair(int32_t(i), &shaders[0], &shaders[1]);
        benchmark::DoNotOptimize(shaders);
        i = i + 1 == size_t(kPairs) ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SdrCache_GetPair_Hit)->Threads(1)->Threads(4)->UseRealTime();

void BM_Map_Get_Hit(benchmark::State& state)
{
    LOCKED_MAP& map = FullMap();
    const std::vector<KEY>& keys = Keys();
    size_t i = StartOf(state);
    for (auto _ : state) {
        MAP_PAIR pair = map.Get(keys[i]);
        benchmark::DoNotOptimize(pair);
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Map_Get_Hit)->Threads(1)->Threads(4)->UseRealTime();

// 1,024 pairs of distinct whole masks fill all 2,048 slots; each frame
// evicts the 512 least recently used and the refill realises them again.
void BM_SdrCache_NextFrame_Evict512(benchmark::State& state)
{
    std::unique_ptr<vid_sdrCACHE> cache(NewCache());
    constexpr int32_t kFullPairs = vid_sdrCACHE::MAX_SLOTS / 2;
    for (int32_t i = 0; i < kFullPairs; ++i) {
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS] = {uint32_t(i)};
        cache->FindOrAddPair(mask, 0, 0);
    }
    auto refill = [&] {
        for (int32_t i = 0; i < kFullPairs; ++i) {
            void* shaders[2];
            cache->GetPair(i, &shaders[0], &shaders[1]);
        }
    };
    refill();
    for (auto _ : state) {
        cache->NextFrame();
        state.PauseTiming();
        if (cache->GetFreeSlotCount() != vid_sdrCACHE::MIN_FREE_SLOTS)
            state.SkipWithError("the frame did not evict down to 512 free slots");
        refill();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * vid_sdrCACHE::MIN_FREE_SLOTS);
}
BENCHMARK(BM_SdrCache_NextFrame_Evict512);

}   // namespace
