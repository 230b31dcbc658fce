// Destination expressions: parsing a five-token expression (a waypoint, a
// set, a domain, a waypoint and a nav-system change), beside the same split
// written with std::string and std::vector (separators ' ' and ',', sets to
// their ')', nav systems to their '}'); and parsing it, then turning its
// tokens into candidates and filtering them on the 64 x 64 lattice (the
// domain "g40" holds 107 of its waypoints). Both parsers are handed a list
// they filled before, as a unit's repeated commands are. "allocs/command"
// counts the engine heap's allocations per command.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_destination.h"
#include "engine/nav/nav_lattice.h"
#include "engine/nav/nav_manager.h"
#include "engine/os/os_heap.h"

namespace {

constexpr char kExpression[] = "g0, (g63,g4032) $g40 g2080 {grid}";

void BM_NavParseDestination(benchmark::State& state)
{
    dsVECTOR<dsSTRING> tokens;
    dsSTRING error;
    for (auto _ : state) {
        navParseDestination(kExpression, tokens, error);
        benchmark::DoNotOptimize(tokens.Count());
    }
    state.counters["tokens"] = double(tokens.Count());
}
BENCHMARK(BM_NavParseDestination)->Unit(benchmark::kMicrosecond);

// The plain standard-library split of the same grammar.
bool SplitStd(const std::string& text, std::vector<std::string>& tokens)
{
    tokens.clear();
    size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (c == ' ' || c == ',') {
            ++p;
            continue;
        }
        size_t end = 0;
        if (c == '(' || c == '{') {
            end = text.find(c == '(' ? ')' : '}', p);
            if (end == std::string::npos)
                return false;
            ++end;
        } else {
            end = text.find_first_of(" ),", p);
            if (end == std::string::npos)
                end = text.size();
            if (end == p)
                return false;
        }
        tokens.push_back(text.substr(p, end - p));
        p = end;
    }
    return true;
}

void BM_StdStringSplit(benchmark::State& state)
{
    const std::string text(kExpression);
    std::vector<std::string> tokens;
    for (auto _ : state) {
        SplitStd(text, tokens);
        benchmark::DoNotOptimize(tokens.size());
    }
    state.counters["tokens"] = double(tokens.size());
}
BENCHMARK(BM_StdStringSplit)->Unit(benchmark::kMicrosecond);

class BENCH_AGENT : public navDEST_AGENT {
public:
    bool UsesNavSystems() const override { return true; }
    uint32_t GetNodeMask() const override { return navDEFAULT_NODE_MASK; }
    int32_t GetOwnerId() const override { return 1; }
    void FilterByCover(float, const dsVECTOR<navCANDIDATE_COST>& candidates,
                       dsVECTOR<navCANDIDATE_COST>& kept) const override
    {
        for (const navCANDIDATE_COST& pair : candidates)
            kept.Push(pair);
    }
};

void BM_NavDestinationCandidates(benchmark::State& state)
{
    navLATTICE lattice;
    dsSTRING error;
    if (!lattice.Build(64, 64, error)) {
        state.SkipWithError(error.CStr());
        return;
    }
    navSYSTEM* system = navGetManager()->GetSystem(navLATTICE_SYSTEM);
    system->FindOrCreateNodeSet("g40");
    BENCH_AGENT agent;
    dsVECTOR<dsSTRING> tokens;
    dsVECTOR<uint16_t> candidates;
    int64_t kept = 0;
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        if (!navParseDestination(kExpression, tokens, error)) {
            state.SkipWithError(error.CStr());
            return;
        }
        for (const dsSTRING& token : tokens) {
            if (navIsSystemToken(token))
                continue;
            candidates.Clear();
            if (!navCollectDestinationToken(token, system, true, candidates, error) ||
                !navFilterDestinationNodes(agent, candidates, false, token, error)) {
                state.SkipWithError(error.CStr());
                return;
            }
            kept += candidates.Count();
        }
    }
    state.counters["allocs/command"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
    state.counters["candidates"] = double(kept) / double(state.iterations());
}
BENCHMARK(BM_NavDestinationCandidates)->Unit(benchmark::kMicrosecond);

}   // namespace
