// The material variant cache beside the structure a user would otherwise
// pick: a std::map keyed by the tuple (name, text, type) of std::strings.
// Both hold 200 distinct material inputs as a level's objects bring them:
// base texture names of 12-24 characters sharing folder-like prefixes,
// material texts of one to three property blocks (many empty), and types
// 0-2. Lookups run over all 200 in a shuffled order, hits only (the
// object setup looks up once per render order; misses build variants,
// which costs far more than any lookup).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/video/vid_mtl_variant.h"

namespace {

constexpr int kMtlInputs = 200;

struct MTL_INPUT {
    std::string name;
    std::string text;
    int32_t type;
};

std::vector<MTL_INPUT> MakeMtlInputs()
{
    std::mt19937 random(72);
    const char* folders[] = {"env_rock_", "env_wood_", "chr_", "veh_car_", "wpn_"};
    const char* texts[] = {"", "vid.mtl\nmaterial_name\nwet\n\n",
                           "vid.sdr.glt\ncolor\n0.5 0.5 0.5 1\n\nvid.mtl\nmaterial_name\nwet\n\n",
                           "vid.mtl_add\nglobal_mtl_name\nsnow, dust\n\n",
                           "vid.sdr.shd\nbias\n2\n\nvid.sdr.glt\nspecular\n0.25\n\nvid.mtl\nmaterial_name\nbase\n\n"};
    std::vector<MTL_INPUT> inputs;
    for (int i = 0; inputs.size() < size_t(kMtlInputs); ++i) {
        MTL_INPUT input;
        input.name = std::string(folders[random() % 5]) + "surface_" + std::to_string(i / 2);
        input.text = texts[random() % 5];
        input.type = int32_t(random() % 3);
        const bool seen = std::any_of(inputs.begin(), inputs.end(), [&](const MTL_INPUT& o) {
            return o.name == input.name && o.text == input.text && o.type == input.type;
        });
        if (!seen)
            inputs.push_back(input);
    }
    return inputs;
}

std::vector<int> ShuffledOrder()
{
    std::vector<int> order(kMtlInputs);
    for (int i = 0; i < kMtlInputs; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

void BM_VariantCacheFind(benchmark::State& state)
{
    const std::vector<MTL_INPUT> inputs = MakeMtlInputs();
    vidMTL_VARIANT_CACHE cache;
    std::vector<dsSTRING> names, texts;
    for (const MTL_INPUT& input : inputs) {
        vidMTL_VARIANT_CACHE::ENTRY entry;
        entry.name = input.name.c_str();
        entry.text = input.text.c_str();
        entry.type = input.type;
        cache.FindOrInsert(entry);
        // The caller's own strings, as an object's setup makes them.
        names.push_back(dsSTRING(input.name.c_str()));
        texts.push_back(dsSTRING(input.text.c_str()));
    }
    const std::vector<int> order = ShuffledOrder();
    for (auto _ : state) {
        for (int i : order)
            benchmark::DoNotOptimize(cache.Find(names[i], texts[i], inputs[i].type));
    }
    state.SetItemsProcessed(state.iterations() * kMtlInputs);
}
BENCHMARK(BM_VariantCacheFind);

void BM_StdMapFind(benchmark::State& state)
{
    const std::vector<MTL_INPUT> inputs = MakeMtlInputs();
    std::map<std::tuple<std::string, std::string, int32_t>, int> map;
    for (int i = 0; i < kMtlInputs; ++i)
        map.emplace(std::make_tuple(inputs[i].name, inputs[i].text, inputs[i].type), i);
    std::vector<std::tuple<std::string, std::string, int32_t>> keys;
    for (const MTL_INPUT& input : inputs)
        keys.emplace_back(input.name, input.text, input.type);
    const std::vector<int> order = ShuffledOrder();
    for (auto _ : state) {
        for (int i : order)
            benchmark::DoNotOptimize(map.find(keys[i]));
    }
    state.SetItemsProcessed(state.iterations() * kMtlInputs);
}
BENCHMARK(BM_StdMapFind);

}   // namespace
