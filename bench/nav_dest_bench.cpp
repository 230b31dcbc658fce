// Destination expressions: parsing a five-token expression (a waypoint, a
// set, a domain, a waypoint and a nav-system change), beside the same split
// written with std::string and std::vector (separators ' ' and ',', sets to
// their ')', nav systems to their '}'); and parsing it, then turning its
// tokens into candidates and filtering them on the 64 x 64 lattice (the
// domain "g40" holds 107 of its waypoints). Both parsers are handed a list
// they filled before, as a unit's repeated commands are. "allocs/command"
// counts the engine heap's allocations per command. Last, a unit's whole
// command on the lattice: parsing, resolving and building the compound path
// of the expression (BuildCompoundPath), beside the plain searches of the
// same legs (one navQUERY per leg, from its start to its end node).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ai/ai_nav_agent.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_destination.h"
#include "engine/nav/nav_lattice.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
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

// The lattice, its domain and an agent standing on g0 in it; false after
// telling the state why not.
bool NavDestBenchScene(benchmark::State& state, navLATTICE& lattice, aiNAV_AGENT& agent)
{
    dsSTRING error;
    if (!lattice.Build(64, 64, error)) {
        state.SkipWithError(error.CStr());
        return false;
    }
    navMANAGER* nav = navGetManager();
    navSYSTEM* system = nav->GetSystem(navLATTICE_SYSTEM);
    system->FindOrCreateNodeSet("g40");
    agent.SetSystem(system->id);
    nav->GetWaypoint("g0")->GetCenter(agent.position);
    return true;
}

void BM_NavCompoundPath(benchmark::State& state)
{
    navLATTICE lattice;
    aiNAV_AGENT agent(nullptr);
    if (!NavDestBenchScene(state, lattice, agent))
        return;
    navPATH path;
    dsSTRING error;
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        if (!agent.BuildCompoundPath(kExpression, path, false, error)) {
            state.SkipWithError(error.CStr());
            return;
        }
        benchmark::DoNotOptimize(path.Count());
    }
    state.counters["allocs/command"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
    state.counters["points"] = double(path.Count());
}
BENCHMARK(BM_NavCompoundPath)->Unit(benchmark::kMicrosecond);

// The same legs searched one by one: from each leg's start (the unit, then
// the last goal reached) to the node where the compound path ends it.
void BM_NavPlainLegs(benchmark::State& state)
{
    navLATTICE lattice;
    aiNAV_AGENT agent(nullptr);
    if (!NavDestBenchScene(state, lattice, agent))
        return;
    navPATH path;
    dsSTRING error;
    if (!agent.BuildCompoundPath(kExpression, path, false, error)) {
        state.SkipWithError(error.CStr());
        return;
    }
    std::vector<int32_t> goals;
    for (int32_t i = 0; i < path.Count(); ++i)
        if (path.IsPassed(i) && (goals.empty() || goals.back() != path.NodeIdAt(i)))
            goals.push_back(path.NodeIdAt(i));
    navSYSTEM& system = *agent.System();
    m3dMATR start;
    start.SetTranslation(agent.position.x, agent.position.y, agent.position.z);
    navQUERY query;
    navPATH leg;
    int64_t points = 0;
    for (auto _ : state) {
        points = 0;
        int32_t from = -1;
        for (const int32_t goal : goals) {
            query.startNodeId = int16_t(from);
            query.startMatrixSource = from < 0 ? &start : nullptr;
            query.targetIds.Clear();
            query.targetIds.Push(uint16_t(goal));
            if (from != goal && !query.FindPath(system, leg)) {
                state.SkipWithError(query.GetError().CStr());
                return;
            }
            points += leg.Count();
            from = goal;
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_NavPlainLegs)->Unit(benchmark::kMicrosecond);

}   // namespace
