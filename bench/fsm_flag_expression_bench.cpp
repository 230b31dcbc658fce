// Flag expressions: fsmFLAG_EXPRESSION::Evaluate of a 6-name condition
// (its truth table) and the same program run operation by operation (what a
// condition of more than six names takes), beside the same text compiled
// into a tree of std::function closures (what a quick hand-rolled
// interpreter would build), with a hand-written std::bitset<512> test of
// the same condition as the floor no general form can beat.
//
// Each case evaluates the condition against 256 flag sets in turn, every
// one with a pseudo-random choice of the six flags (and a few unrelated
// flags) set, so that no branch settles on one answer.
//
// The same program measures the controllers' other per-frame read: a
// controller-context lookup through a chain of three contexts (below).
#include <benchmark/benchmark.h>

#include <bitset>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/ds/tok_tokenize.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/fsm/fsm_names.h"

namespace {

constexpr const char kText[] = "bn_a & !bn_b | (bn_c & bn_d) | !bn_e & bn_f";
constexpr int kSets = 256;

struct FLAG_SETS {
    FLAG_SETS()
    {
        const char* names[6] = {"bn_a", "bn_b", "bn_c", "bn_d", "bn_e", "bn_f"};
        for (int i = 0; i < 6; ++i)
            index[i] = fsmNAME_ID(names[i]).index;
        uint32_t x = 12345;
        for (int s = 0; s < kSets; ++s) {
            for (int i = 0; i < 6; ++i) {
                x = x * 214013u + 2531011u;
                if (x >> 16 & 1) {
                    sets[s].Set(index[i]);
                    bits[s].set(index[i]);
                }
            }
            x = x * 214013u + 2531011u;
            sets[s].Set(200 + (x >> 16) % 300);   // an unrelated flag
        }
    }

    uint16_t index[6];
    STRID_FLAGS sets[kSets];
    std::bitset<512> bits[kSets];
};

const FLAG_SETS& Sets()
{
    static const FLAG_SETS sets;
    return sets;
}

// --- the closure tree: the same grammar, built into std::function nodes ----------------------

using NODE = std::function<bool(const STRID_FLAGS&)>;

class CLOSURE_PARSER {
public:
    explicit CLOSURE_PARSER(const char* text) { tokTokenize(text, m_tokens); }

    NODE Expression()
    {
        NODE left = Term();
        if (!Is('|'))
            return left;
        ++m_at;
        NODE right = Expression();
        return [left, right](const STRID_FLAGS& f) { return left(f) || right(f); };
    }

private:
    NODE Term()
    {
        NODE left = Factor();
        if (!Is('&'))
            return left;
        ++m_at;
        NODE right = Term();
        return [left, right](const STRID_FLAGS& f) { return left(f) && right(f); };
    }

    NODE Factor()
    {
        const tokTOKEN& token = m_tokens[m_at++];
        if (token.kind == tokKIND_IDENT) {
            uint16_t index = fsmNAME_ID(token.text).index;
            return [index](const STRID_FLAGS& f) { return f.Test(index); };
        }
        if (token.text.GetStr()[0] == '!') {
            NODE inner = Factor();
            return [inner](const STRID_FLAGS& f) { return !inner(f); };
        }
        NODE inner = Expression();   // "(": the text is known to be well formed
        ++m_at;
        return inner;
    }

    bool Is(char symbol) const
    {
        return m_at < m_tokens.Count() && m_tokens[m_at].kind == tokKIND_OPERATOR &&
               m_tokens[m_at].text.GetStr()[0] == symbol;
    }

    dsVECTOR<tokTOKEN> m_tokens;
    int32_t m_at = 0;
};

void BM_FlagExpressionEvaluate(benchmark::State& state)
{
    const FLAG_SETS& sets = Sets();
    fsmFLAG_EXPRESSION expression;
    if (!expression.Compile(kText)) {
        state.SkipWithError("the condition does not compile");
        return;
    }
    int s = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(expression.Evaluate(sets.sets[s]));
        s = (s + 1) & (kSets - 1);
    }
}
BENCHMARK(BM_FlagExpressionEvaluate);

void BM_FlagExpressionRunProgram(benchmark::State& state)
{
    const FLAG_SETS& sets = Sets();
    fsmFLAG_EXPRESSION expression;
    if (!expression.Compile(kText)) {
        state.SkipWithError("the condition does not compile");
        return;
    }
    int s = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(expression.RunProgram(sets.sets[s]));
        s = (s + 1) & (kSets - 1);
    }
}
BENCHMARK(BM_FlagExpressionRunProgram);

void BM_FlagExpressionClosureTree(benchmark::State& state)
{
    const FLAG_SETS& sets = Sets();
    NODE tree = CLOSURE_PARSER(kText).Expression();
    int s = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree(sets.sets[s]));
        s = (s + 1) & (kSets - 1);
    }
}
BENCHMARK(BM_FlagExpressionClosureTree);

void BM_FlagExpressionHandWrittenBitset(benchmark::State& state)
{
    const FLAG_SETS& sets = Sets();
    const uint16_t* i = sets.index;
    int s = 0;
    for (auto _ : state) {
        const std::bitset<512>& b = sets.bits[s];
        benchmark::DoNotOptimize((b[i[0]] && !b[i[1]]) || (b[i[2]] && b[i[3]]) || (!b[i[4]] && b[i[5]]));
        s = (s + 1) & (kSets - 1);
    }
}
BENCHMARK(BM_FlagExpressionHandWrittenBitset);

// --- controller contexts ----------------------------------------------------------------------
//
// ctrlCONTEXT::Lookup of a value only the root of a three-context chain
// holds (every step reads one slot and moves to the parent), beside the
// flattened leaf that copied it (one slot) and a chain of three
// std::unordered_map tables keyed by the slot number, what a blackboard
// without dense key indices would use.

struct CONTEXT_CHAIN {
    CONTEXT_CHAIN()
    {
        middle.SetParent(&root);
        leaf.SetParent(&middle);
        flatLeaf.SetParent(&middle);
        root.SetValue(gCtrlKeyCamera, &value);
        flatLeaf.SetFlattened(true);
    }
    int value = 1;
    ctrlCONTEXT root;
    ctrlCONTEXT middle;
    ctrlCONTEXT leaf;
    ctrlCONTEXT flatLeaf;
};

struct MAP_CHAIN {
    using TABLE = std::unordered_map<int, void*>;
    MAP_CHAIN() { tables[0][gCtrlKeyCamera.index] = &value; }
    void* Lookup(int key) const
    {
        for (int level = 2; level >= 0; --level) {
            const auto it = tables[level].find(key);
            if (it != tables[level].end() && it->second)
                return it->second;
        }
        return nullptr;
    }
    int value = 1;
    TABLE tables[3];   // root first; the leaf asks from the last
};

void BM_CtrlContextLookupThreeLevels(benchmark::State& state)
{
    const CONTEXT_CHAIN chain;
    const int key = gCtrlKeyCamera.index;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.leaf.Lookup(key));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CtrlContextLookupThreeLevels);

void BM_CtrlContextLookupFlattened(benchmark::State& state)
{
    const CONTEXT_CHAIN chain;
    const int key = gCtrlKeyCamera.index;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.flatLeaf.Lookup(key));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CtrlContextLookupFlattened);

void BM_UnorderedMapChainThreeLevels(benchmark::State& state)
{
    const MAP_CHAIN chain;
    const int key = gCtrlKeyCamera.index;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.Lookup(key));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UnorderedMapChainThreeLevels);

}   // namespace
