// Texture lookup by name: the texture manager's GetTexture over 3,072
// registered names beside std::unordered_map with lower-cased std::string
// keys, the structure a user would otherwise pick for a case-insensitive
// name table. Both answer the same queries: every name once, a third of
// them in capitals, in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

constexpr int kNames = 3072;

// Names as artists write them, and the queries (some in capitals).
struct NAMES {
    std::vector<std::string> stored;
    std::vector<std::string> queries;
    NAMES()
    {
        const char* const suffixes[] = {"diff", "nm", "det", "lmdif", "ref"};
        for (int i = 0; i < kNames; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "level_%02d_prop_%04d_%s", i % 17, i, suffixes[i % 5]);
            stored.push_back(name);
        }
        queries = stored;
        for (size_t i = 0; i < queries.size(); i += 3)
            std::transform(queries[i].begin(), queries[i].end(), queries[i].begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
        std::shuffle(queries.begin(), queries.end(), std::mt19937(7));
    }
};

const NAMES& Names()
{
    static const NAMES names;
    return names;
}

void BM_txmMANAGER_GetTexture(benchmark::State& state)
{
    txmMANAGER manager;
    for (const std::string& name : Names().stored)
        manager.GetTexture(name.c_str(), 0);
    const std::vector<std::string>& queries = Names().queries;
    size_t i = 0;
    for (auto _ : state) {
        txmTEXTURE* texture = manager.GetTexture(queries[i].c_str(), 0, true);
        benchmark::DoNotOptimize(texture);
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_unordered_map_LowerCaseKeys(benchmark::State& state)
{
    std::unordered_map<std::string, int> table;
    for (size_t k = 0; k < Names().stored.size(); ++k)
        table.emplace(Names().stored[k], int(k));
    const std::vector<std::string>& queries = Names().queries;
    size_t i = 0;
    std::string key;
    for (auto _ : state) {
        key.assign(queries[i]);
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        auto found = table.find(key);
        benchmark::DoNotOptimize(found);
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}   // namespace

BENCHMARK(BM_txmMANAGER_GetTexture);
BENCHMARK(BM_unordered_map_LowerCaseKeys);
