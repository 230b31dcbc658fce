// Enemy choice: 100 AI units each run one update of the full enemy selector
// among 40 enemy candidates (entities of an enemy team in view), their
// fire-line queries answered by the query service (their probes' deferred
// collision queries run once a frame), beside the 16.6 ms of a frame at
// 60 Hz. "allocs/frame" counts the engine heap's allocations in a
// frame after the first (the units still choosing their enemies in the
// frames measured first).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_box.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kUnits = 100;
constexpr int kCandidates = 40;
constexpr float kDt = 1.0f / 60.0f;

struct WORLD {
    cdtDELAY_WORLD collision{nullptr};
    aiSYSTEM system;
    std::vector<aiUNIT*> units;
    aiSTRIKE_DESC strike;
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
    bhvRegisterFamilies();
    gsTEAMS::Get().AddTeam(dsSTRID("GUARDS"));
    gsTEAMS::Get().AddTeam(dsSTRID("RAIDERS"));
    gsTEAMS::Get().SetRelation(dsSTRID("GUARDS"), dsSTRID("RAIDERS"), gsTEAM_ENEMY);
    world = new WORLD();
    cdtSetWorld(&world->collision);
    aiSetSystem(&world->system);
    const aiBENCH_SCENE made = aiBenchScene();
    objSCENE* scene = made.scene;
    objTEMPLATE* solid = made.solid;
    for (int i = 0; i < kCandidates; ++i) {
        entENTITY* raider = aiBenchPlace<entENTITY>(
            *scene, solid, "entity", {float(i % 8) * 3.0f, 0.0f, 20.0f + float(i / 8) * 3.0f}, "RAIDERS");
        world->system.AddEnemy(raider);
    }
    for (int i = 0; i < kUnits; ++i) {
        auto* unit =
            aiBenchPlace<aiUNIT>(*scene, solid, "ai_brain", {float(i % 10) * 2.0f, 0.0f, float(i / 10)}, "GUARDS");
        unit->InitSubsystems();
        unit->GetSubsystems().vision.Reset(aiMakeVision(unit, aiKIND_BATTLE, false));
        aiSTATE& state = unit->GetState();
        state.position = {float(i % 10) * 2.0f, 0.0f, float(i / 10)};
        state.angleSeeStraight = state.angleSeeSide = 180.0f;
        state.radSeeStraight = state.radSeeSide = 100.0f;
        unit->GetWeaponUser().AddSlot(0, std::make_shared<const aiSTRIKE_DESC>(world->strike), unit);
        world->system.GetTargets().Acquire(unit);
        world->units.push_back(unit);
    }
    return *world;
}

void Frame(WORLD& world)
{
    world.system.GetQueries().Update(kDt);
    for (aiUNIT* unit : world.units)
        unit->GetSubsystems().selectEn->Update(kDt);
    world.collision.RunDeferred();
    world.collision.CollectDeferred();
}

void BM_SelectorFrame(benchmark::State& state)
{
    WORLD& world = World();
    // The first frame sizes what the selectors keep.
    Frame(world);
    const int64_t before = dsHeapGetAllocationCount();
    int64_t frames = 0;
    for (auto _ : state) {
        Frame(world);
        ++frames;
    }
    state.counters["allocs/frame"] = double(dsHeapGetAllocationCount() - before) / double(frames);
    state.counters["ms_per_frame"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectorFrame)->Unit(benchmark::kMicrosecond);

}   // namespace
