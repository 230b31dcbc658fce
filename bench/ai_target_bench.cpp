// What a strike hits and who is aimed at.
//
// Target chain: one unit's search over 500 registered targets (400 of an
// enemy team, 100 of a friendly one) as the selector makes it: collect the
// enemy teams' targets (one pass with the target mask), filter by attacker
// room, score and sort, over the shared candidate list,
// beside the same chain over a std::vector with std::remove_if and
// std::sort. "allocs/search" counts the engine heap's allocations.
//
// Material lookups: 10,000 hits on 200 textures, each answered by the
// material database's texture map, beside a std::unordered_map from the
// texture to its material.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_target_candidates.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_heap.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_material_db.h"

namespace {

constexpr int kTargets = 500;
constexpr int kHits = 10000;
constexpr int kTextures = 200;

struct WORLD {
    aiSYSTEM system;
    aiUNIT* unit = nullptr;
};

WORLD& World()
{
    static WORLD* world = nullptr;
    if (world)
        return *world;
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    propRegisterSyncable();
    propRegisterGameInfo();
    aiRegisterUnitClasses();
    for (const char* team : {"GUARDS", "RAIDERS", "TRADERS"})
        gsTEAMS::Get().AddTeam(dsSTRID(team));
    gsTEAMS::Get().SetRelation(dsSTRID("GUARDS"), dsSTRID("RAIDERS"), gsTEAM_ENEMY);
    gsTEAMS::Get().SetRelation(dsSTRID("GUARDS"), dsSTRID("TRADERS"), gsTEAM_FRIEND);
    world = new WORLD();
    aiSetSystem(&world->system);
    const aiBENCH_SCENE made = aiBenchScene();
    for (int i = 0; i < kTargets; ++i) {
        const m3dV at{float(i % 25) * 2.0f, 0.0f, 10.0f + float(i / 25) * 2.0f};
        entENTITY* target =
            aiBenchPlace<entENTITY>(*made.scene, made.solid, "entity", at, i % 5 ? "RAIDERS" : "TRADERS");
        world->system.AddEnemy(target);
    }
    world->unit = aiBenchPlace<aiUNIT>(*made.scene, made.solid, "ai_brain", {25.0f, 0.0f, 0.0f}, "GUARDS");
    world->unit->InitSubsystems();
    world->unit->GetState().position = {25.0f, 0.0f, 0.0f};
    world->system.GetTargets().Acquire(world->unit);
    return *world;
}

void SearchCounters(benchmark::State& state, int64_t before, int64_t kept)
{
    state.counters["allocs/search"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
    state.counters["kept"] = double(kept);
}

void BM_TargetChain(benchmark::State& state)
{
    WORLD& world = World();
    aiTARGET_CANDIDATES& list = world.system.GetCandidates();
    const aiUNIT& unit = *world.unit;
    aiCollectTargetCandidates(list, unit);   // sizes the list
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        aiCollectEnemyCandidates(list, unit);
        aiFilterCandidatesByAttackerRoom(list, unit);
        aiScoreTargetCandidates(list, unit);
        aiSortTargetCandidates(list);
        benchmark::DoNotOptimize(list[0].score);
    }
    SearchCounters(state, before, list.Count());
}
BENCHMARK(BM_TargetChain)->Unit(benchmark::kMicrosecond);

// The same tests as the list's filters: the team relations cached per
// search, the registry walked in order.
void BM_TargetChainStdVector(benchmark::State& state)
{
    WORLD& world = World();
    const aiUNIT& unit = *world.unit;
    const aiUNIT_TARGET_PREDICATE predicate(unit);
    const gsTEAMS& teams = gsTEAMS::Get();
    std::vector<aiTARGET_CANDIDATE> list;
    std::vector<std::pair<dsSTRID, bool>> known;
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        list.clear();
        for (const aiTARGET_REGISTRY::ENTRY& entry : world.system.GetTargets().GetEntries()) {
            aiTARGET* target = entry.record.Get();
            if (!target || target->IsDead() || !predicate.Accept(*target))
                continue;
            aiTARGET_CANDIDATE candidate;
            candidate.player = target->IsPlayerTarget();
            candidate.target = target;
            list.push_back(candidate);
        }
        const dsSTRID own = aiGetObjectTeam(&unit);
        known.clear();
        auto enemy = [&](const aiTARGET_CANDIDATE& entry) {
            const dsSTRID team = entry.target->GetObjectTeam();
            for (const auto& [id, isEnemy] : known)
                if (id == team)
                    return isEnemy;
            const bool isEnemy =
                teams.GetRelation(own, teams.IsKnownTeam(team) ? team : gsTeamNeutralId()) == gsTEAM_ENEMY;
            known.emplace_back(team, isEnemy);
            return isEnemy;
        };
        list.erase(std::remove_if(list.begin(), list.end(), [&](const aiTARGET_CANDIDATE& e) { return !enemy(e); }),
                   list.end());
        if (list.size() > 1)
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const aiTARGET_CANDIDATE& e) { return !e.target->CanAcceptAttacker(&unit); }),
                       list.end());
        for (aiTARGET_CANDIDATE& entry : list)
            aiScoreTargetCandidate(entry, unit);
        std::sort(list.begin(), list.end(),
                  [](const aiTARGET_CANDIDATE& a, const aiTARGET_CANDIDATE& b) { return a.score < b.score; });
        benchmark::DoNotOptimize(list[0].score);
    }
    SearchCounters(state, before, int64_t(list.size()));
}
BENCHMARK(BM_TargetChainStdVector)->Unit(benchmark::kMicrosecond);

// --- material lookups ----------------------------------------------------------------------

// Texture identities only: the database keys its map by the texture's
// address and never reads it.
const txmTEXTURE* Texture(int i) { return reinterpret_cast<const txmTEXTURE*>(uintptr_t(0x10000) + uintptr_t(i) * 64); }

const char* const kMaterialNames[] = {"metal", "wood", "stone", "glass", "water", "flesh", "sand", "ice"};

std::vector<int> HitTextures()
{
    // Spread over every texture in no order the map could favour.
    std::vector<int> hits(kHits);
    for (int i = 0; i < kHits; ++i)
        hits[size_t(i)] = int((uint32_t(i) * 2654435761u >> 8) % kTextures);
    return hits;
}

void BM_MaterialLookup(benchmark::State& state)
{
    BenchStartRunTime();
    wsMATERIAL_DB db;
    for (int i = 0; i < kTextures; ++i) {
        psSECTION section;
        section.Create();
        section.SetValue("game_material", dsDATA::FromString(dsSTRING(kMaterialNames[i % 8])));
        db.RegisterTexture(section, Texture(i));
    }
    const std::vector<int> hits = HitTextures();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int hit : hits)
            sum += db.GetTextureMaterial(Texture(hit));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_MaterialLookup)->Unit(benchmark::kMicrosecond);

void BM_MaterialLookupUnorderedMap(benchmark::State& state)
{
    std::unordered_map<const txmTEXTURE*, int32_t> map;
    for (int i = 0; i < kTextures; ++i)
        map.emplace(Texture(i), 5 + i % 8);
    const std::vector<int> hits = HitTextures();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int hit : hits) {
            const auto found = map.find(Texture(hit));
            sum += found == map.end() ? 0 : found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_MaterialLookupUnorderedMap)->Unit(benchmark::kMicrosecond);

}   // namespace
