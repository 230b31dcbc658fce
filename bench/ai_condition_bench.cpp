// A condition over side tags: aiCONDITION::Evaluate of
// "front | back | left & !up" against sets of 12 tags (eight sets in turn,
// so the answer changes), beside muparser (Debian's libmuparser-dev)
// evaluating "front || back || left && !up" over 0/1 variables set from the
// same sets. "allocs/eval" counts the engine heap's allocations (every
// operator new goes there) per evaluation. Without muparser the program has
// no peer run.
#include <benchmark/benchmark.h>

#include <array>

#include "engine/ai/ai_cond_program.h"
#include "engine/os/os_heap.h"

#if TVX_BENCH_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr int kSets = 8;
const char* const kSides[] = {"front", "back", "left", "up"};

// Set s holds side i when bit i of s's pattern is set, beside eight other tags.
struct SETS {
    std::array<aiSTRIKE_TAGS, kSets> tags;
    std::array<std::array<double, 4>, kSets> values{};
    SETS()
    {
        const int patterns[kSets] = {0x1, 0x2, 0x4, 0xC, 0x8, 0x5, 0x0, 0x6};
        const char* const others[] = {"single",  "queue",  "mini",    "grenade",  "melee", "blind",
                                      "covered", "turret", "hi_grav", "low_grav", "manip", "right"};
        for (int s = 0; s < kSets; ++s) {
            for (int i = 0; i < 4; ++i)
                if (patterns[s] & (1 << i)) {
                    tags[size_t(s)].Add(dsSTRID(kSides[i]));
                    values[size_t(s)][size_t(i)] = 1.0;
                }
            for (const char* other : others)
                if (tags[size_t(s)].Count() < 12)
                    tags[size_t(s)].Add(dsSTRID(other));
        }
    }
};

void BM_ConditionEvaluate(benchmark::State& state)
{
    const SETS sets;
    aiCONDITION condition;
    condition.Parse("front | back | left & !up");
    int s = 0, yes = 0;
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        yes += condition.Evaluate(sets.tags[size_t(s)]) ? 1 : 0;
        s = (s + 1) & (kSets - 1);
    }
    benchmark::DoNotOptimize(yes);
    state.counters["allocs/eval"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
}
BENCHMARK(BM_ConditionEvaluate);

#if TVX_BENCH_MUPARSER
double Not(double v) { return v == 0.0 ? 1.0 : 0.0; }

void BM_MuparserEval(benchmark::State& state)
{
    const SETS sets;
    std::array<double, 4> vars{};
    mu::Parser parser;
    for (int i = 0; i < 4; ++i)
        parser.DefineVar(kSides[i], &vars[size_t(i)]);
    parser.DefineInfixOprt("!", &Not);
    parser.SetExpr("front || back || left && !up");
    parser.Eval();   // compiled on the first evaluation
    int s = 0, yes = 0;
    for (auto _ : state) {
        vars = sets.values[size_t(s)];
        yes += parser.Eval() != 0.0 ? 1 : 0;
        s = (s + 1) & (kSets - 1);
    }
    benchmark::DoNotOptimize(yes);
}
BENCHMARK(BM_MuparserEval);
#endif

}   // namespace
