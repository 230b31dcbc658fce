// The transition table: compiling a layer's description beside reading the
// same table from its cache, and the run-time query beside a hash map.
//
// The layer has 300 sequences; 280 of them in 40 groups of 7, 20 alone.
// The description has 500 rules: one base rule from any sequence to any
// (wait), every group within itself, each group to the next, and 419
// sequence pairs, every third with an intermediate. Compiling it
// (animTranCompileAll) stands beside reading its ".abd" form from memory
// (animTranCacheReadFile). The query asks 4096 fixed pseudo-random pairs
// of animTRANSITION_SET::Find (the stored cell) and of Get (copied into the
// caller's record); the peer finds the same pairs' decoded cells in a
// std::unordered_map keyed by the pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_tran_cache.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int kSequences = 300;
constexpr int kGroups = 40;
constexpr int kGroupSize = 7;
constexpr int kRules = 500;
constexpr int kQueries = 4096;

// "PREFIX" followed by the number.
std::string Numbered(const char* prefix, int i)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%s%d", prefix, i);
    return text;
}

std::string Name(int i) { return Numbered("s", i); }

std::string DescriptionText()
{
    std::string groups;
    for (int g = 0; g < kGroups; ++g) {
        groups += Numbered("g", g) + " = [";
        for (int m = 0; m < kGroupSize; ++m)
            groups += (m ? ", " : "") + Name(g * kGroupSize + m);
        groups += "]; ";
    }
    std::vector<std::string> rules;
    rules.push_back("{ from = \"~ANY~\"; to = \"~ANY~\"; tran = wait }");
    for (int g = 0; g < kGroups; ++g)
        rules.push_back("{ from = \"" + Numbered("g", g) + "::\"; coef = 0.1 }");
    for (int g = 0; g < kGroups; ++g)
        rules.push_back("{ from = \"" + Numbered("g", g) + "::\"; to = \"" + Numbered("g", (g + 1) % kGroups) +
                        "::\"; tran = proportional; blend = dual }");
    for (int i = 0; int(rules.size()) < kRules; ++i) {
        const int from = (i * 37 + 11) % kSequences;
        const int to = (i * 53 + 7) % kSequences;
        std::string rule = "{ from = " + Name(from) + "; to = " + Name(to) + "; coef = 0.2";
        if (i % 3 == 0)
            rule += "; next = " + Name((i * 17 + 5) % kSequences);
        rules.push_back(rule + " }");
    }
    std::string text = "layer { groups { " + groups + "}; transitions = [";
    for (size_t i = 0; i < rules.size(); ++i)
        text += (i ? ",\n" : "\n") + rules[i];
    return text + "] }";
}

struct LAYER {
    LAYER()
    {
        for (int i = 0; i < kSequences; ++i) {
            animSEQ_TABLE_ENTRY& e = sequences.entries.PushDefault();
            e.name = dsSTRING(Name(i).c_str());
            e.slot = i;
        }
        counts.Push(kSequences);
        loader.table = &set;
        loader.sequences = &sequences;
        loader.layers = &counts;
        const std::string text = DescriptionText();
        psPARSER parser;
        psSECTION section;
        parser.Parse(text.data(), text.data() + text.size(), section);
        animTranReadDescList(list, section, &sequences);
    }

    animSEQ_TABLE sequences;
    dsVECTOR<int32_t> counts;
    animTRANSITION_SET set;
    animTRAN_LOADER loader;
    animTRAN_DESC_LIST list;
};

LAYER& Layer()
{
    static LAYER layer;
    return layer;
}

void BM_CompileLayer(benchmark::State& state)
{
    LAYER& layer = Layer();
    for (auto _ : state) {
        const bool ok = animTranCompileAll(layer.loader, layer.list);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError(layer.loader.error.CStr());
    }
}
BENCHMARK(BM_CompileLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCache(benchmark::State& state)
{
    LAYER& layer = Layer();
    animTranCompileAll(layer.loader, layer.list);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    animTranCacheWriteFile(out, 0, layer.set);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    const dsVECTOR<int32_t> expected = animTranExpectedSizes(layer.loader);
    for (auto _ : state) {
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        animTRANSITION_SET set;
        const bool ok = animTranCacheReadFile(in, 0, &expected, set);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadCache)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::pair<int32_t, int32_t>> Queries()
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    uint32_t x = 12345;
    for (int i = 0; i < kQueries; ++i) {
        x = x * 1664525u + 1013904223u;
        const int32_t a = int32_t((x >> 8) % (kSequences + 1));
        x = x * 1664525u + 1013904223u;
        pairs.emplace_back(a, int32_t((x >> 8) % (kSequences + 1)));
    }
    return pairs;
}

void BM_QueryTable(benchmark::State& state)
{
    LAYER& layer = Layer();
    animTranCompileAll(layer.loader, layer.list);
    const std::vector<std::pair<int32_t, int32_t>> pairs = Queries();
    for (const auto& [a, b] : pairs)
        if (!layer.set.Find(a, b, 0)) {
            state.SkipWithError("a pair outside the table");
            return;
        }
    // The stored cell, as the peer hands out its stored record.
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const auto& [a, b] : pairs) {
            const animTRANSITION_CELL* cell = layer.set.Find(a, b, 0);
            sum += cell->GetResolvedTarget() + cell->GetTran();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
    // The same for every row: the answers agree.
    state.counters["checksum"] = double(sum);
}
BENCHMARK(BM_QueryTable)->UseRealTime();

void BM_QueryTableInto(benchmark::State& state)
{
    LAYER& layer = Layer();
    animTranCompileAll(layer.loader, layer.list);
    const std::vector<std::pair<int32_t, int32_t>> pairs = Queries();
    // The answer copied into a caller's record, as the layers ask: one
    // record for every query, so the lookup is measured, not the record's
    // construction.
    animTRANSITION t;
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const auto& [a, b] : pairs) {
            layer.set.Get(a, b, t, 0);
            sum += t.target + t.tran;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
    // The same for every row: the answers agree.
    state.counters["checksum"] = double(sum);
}
BENCHMARK(BM_QueryTableInto)->UseRealTime();

void BM_QueryUnorderedMap(benchmark::State& state)
{
    LAYER& layer = Layer();
    animTranCompileAll(layer.loader, layer.list);
    const animTRANSITION_TABLE& table = layer.set.tables[0];
    const int32_t n = table.GetStateCount();
    std::unordered_map<uint32_t, animTRANSITION> cells;
    for (int32_t b = 0; b < n; ++b)
        for (int32_t a = 0; a < n; ++a) {
            animTRANSITION t;
            layer.set.Get(a, b, t, 0);
            cells[uint32_t(a) << 16 | uint32_t(b)] = t;
        }
    const std::vector<std::pair<int32_t, int32_t>> pairs = Queries();
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const auto& [a, b] : pairs) {
            const animTRANSITION& t = cells.find(uint32_t(a) << 16 | uint32_t(b))->second;
            sum += t.target + t.tran;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
    // The same for every row: the answers agree.
    state.counters["checksum"] = double(sum);
}
BENCHMARK(BM_QueryUnorderedMap)->UseRealTime();

}   // namespace
