// Strike filters: aiCONDITION::Evaluate of 1,000 filters (the texts a
// weapon's strikes carry, a handful of tags each) against one situation's
// tag set, beside the same texts built into trees of std::function closures
// over the same tag set. Neither form allocates while evaluating.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ai/ai_cond_program.h"
#include "engine/ds/tok_tokenize.h"

namespace {

// Both benchmarks fill a vector with kFilters filters by cycling through kTexts, build them all
// before the timed loop and then count how many hold for the one tag set from SituationTags. On
// one side aiCONDITION parses the text; on the other CLOSURE_PARSER tokenizes it and turns it into
// nested NODE closures. Expression calls Term, Term calls Factor, and Factor returns to Expression
// for a bracketed part, all advancing one token index. Filter i has the same text on both sides.
constexpr int kFilters = 1000;

const char* const kTexts[] = {
    "single | mini",
    "queue & !melee",
    "grenade",
    "(single | queue) & !covered",
    "melee | blind & covered",
    "!(hi_grav | low_grav) & mini",
    "turret",
    "manip | grenade & !blind",
};

aiSTRIKE_TAGS SituationTags()
{
    aiSTRIKE_SITUATION situation;
    situation.shotMode = aiTRI_FORBIDDEN;
    situation.BuildTags();
    return situation.tags;
}

using NODE = std::function<bool(const aiSTRIKE_TAGS&)>;

// The same grammar built into closures (the texts are well formed).
class CLOSURE_PARSER {
public:
    explicit CLOSURE_PARSER(const char* text) { tokTokenize(text, m_tokens); }

    // '|' binds loosest: in "melee | blind & covered" the first Term takes melee alone, and the
    // recursion takes blind & covered as one operand. Call it from outside once per parser, since
    // m_at is not rewound.
    NODE Expression()
    {
        NODE left = Term();
        if (!Is('|'))
            return left;
        ++m_at;
        NODE right = Expression();
        // The operands are captured by value, so the tree owns its children and outlives the
        // temporary parser that built it.
        return [left, right](const aiSTRIKE_TAGS& t) { return left(t) || right(t); };
    }

private:
    NODE Term()
    {
        NODE left = Factor();
        if (!Is('&'))
            return left;
        ++m_at;
        NODE right = Term();
        return [left, right](const aiSTRIKE_TAGS& t) { return left(t) && right(t); };
    }

    NODE Factor()
    {
        const tokTOKEN& token = m_tokens[m_at++];
        if (token.kind == tokKIND_IDENT) {
            const dsSTRID name = token.text;
            return [name](const aiSTRIKE_TAGS& t) { return t.Has(name); };
        }
        if (token.text.GetStr()[0] == '!') {
            NODE inner = Factor();
            return [inner](const aiSTRIKE_TAGS& t) { return !inner(t); };
        }
        NODE inner = Expression();
        // Steps over the closing bracket where Expression stopped; otherwise Term would meet it
        // and miss the "& mini" after "(hi_grav | low_grav)".
        ++m_at;
        return inner;
    }

    bool Is(char symbol) const
    {
        // The count is tested first, so at the end of the text the answer is false and no token is
        // read.
        return m_at < m_tokens.Count() && m_tokens[m_at].kind == tokKIND_OPERATOR &&
               m_tokens[m_at].text.GetStr()[0] == symbol;
    }

    dsVECTOR<tokTOKEN> m_tokens;
    int32_t m_at = 0;
};

void BM_StrikeFilters(benchmark::State& state)
{
    const aiSTRIKE_TAGS tags = SituationTags();
    std::vector<aiCONDITION> filters(kFilters);
    for (int i = 0; i < kFilters; ++i)
        filters[size_t(i)].Parse(kTexts[i % (sizeof(kTexts) / sizeof(kTexts[0]))]);
    for (auto _ : state) {
        int held = 0;
        for (const aiCONDITION& filter : filters)
            held += filter.Evaluate(tags) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kFilters);
}
BENCHMARK(BM_StrikeFilters);

void BM_StrikeFiltersClosureTree(benchmark::State& state)
{
    const aiSTRIKE_TAGS tags = SituationTags();
    std::vector<NODE> filters;
    for (int i = 0; i < kFilters; ++i)
        filters.push_back(CLOSURE_PARSER(kTexts[i % (sizeof(kTexts) / sizeof(kTexts[0]))]).Expression());
    for (auto _ : state) {
        int held = 0;
        for (const NODE& filter : filters)
            held += filter(tags) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kFilters);
}
BENCHMARK(BM_StrikeFiltersClosureTree);

}   // namespace
