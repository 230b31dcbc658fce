// The danger list's update: 20 dangers (8 grenades, 8 fires, 4 bombs) and
// 200 AI units with their perception, each danger's position refreshed and
// every unit in range told (the units are busy with a special action, so
// each notice is refused and every update does the whole work again),
// beside a brute-force double loop over std::vectors doing the same
// distance tests against the same squared ranges (the floor).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kUnits = 200;
constexpr int kGrenades = 8;
constexpr int kFires = 8;
constexpr int kBombs = 4;

struct WORLD {
    aiSYSTEM system;
    std::vector<aiUNIT*> units;
    std::vector<entENTITY*> dangers;
};

objINSTANCE* NewInstance(objSCENE& scene, objTEMPLATE* solid, const m3dV& at)
{
    objINSTANCE* instance = scene.CreateInstance(solid, nullptr);
    instance->Show();
    instance->SetPosition(at);
    return instance;
}

WORLD& World()
{
    static WORLD* world = nullptr;
    if (world)
        return *world;
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    aiRegisterUnitClasses();
    bhvRegisterFamilies();
    psLOADER loader;
    iaGetActorBrand()->DeriveDesc(
        "bench_guard", "ai_brain",
        loader.ParseText(dsSTRING("subsystems { perc = \"FULL\" }\nabilities { abilGrenadeAvoidance = 1 }\n"
                                  "perception { grAvoidRadius = [4]\n radAvoidBonfire = 3\n radAvoidBomb = 5 }\n"),
                         "bench", "", "mem"));
    world = new WORLD();
    aiSetSystem(&world->system);
    const aiBENCH_SCENE made = aiBenchScene();
    objSCENE* scene = made.scene;
    objTEMPLATE* solid = made.solid;
    // The units on a 20 x 10 grid 5 apart (a level's squads), the dangers
    // spread over it: a few units stand in range of each.
    for (int i = 0; i < kUnits; ++i) {
        auto* unit = dynamic_cast<aiUNIT*>(iaCreateActorByClass("bench_guard"));
        const m3dV at = {float(i % 20) * 5.0f, 0.0f, float(i / 20) * 5.0f};
        unit->SetInstance(NewInstance(*scene, solid, at));
        iaMANAGER::Get().StartObject(unit, 0);
        unit->InitSubsystems();
        unit->SetPosition(at);
        unit->GetState().actionFlags = 1;   // busy: every notice is refused
        world->system.GetTargets().Acquire(unit);
        world->units.push_back(unit);
    }
    aiDANGER_LIST& list = world->system.dangers;
    for (int i = 0; i < kGrenades + kFires + kBombs; ++i) {
        auto* object = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        object->SetInstance(
            NewInstance(*scene, solid, {float(i % 5) * 22.0f + 1.0f, 0.0f, float(i / 5) * 12.0f + 1.0f}));
        iaMANAGER::Get().StartObject(object, 0);
        if (i < kGrenades)
            list.AddGrenade(nullptr, object, {}, {});
        else if (i < kGrenades + kFires)
            list.AddFire(object, false);
        else
            list.AddBomb(object, 5.0f);
        world->dangers.push_back(object);
    }
    return *world;
}

void BM_DangerListUpdate(benchmark::State& state)
{
    WORLD& world = World();
    aiDANGER_LIST& list = world.system.dangers;
    for (auto _ : state) {
        list.Update();
        benchmark::ClobberMemory();
    }
    state.counters["units"] = kUnits;
}
BENCHMARK(BM_DangerListUpdate);

// The floor: the same positions and squared ranges in plain vectors, every
// danger against every unit.
void BM_BruteForceDistanceLoop(benchmark::State& state)
{
    WORLD& world = World();
    struct DANGER {
        m3dV position;
        int kind;
    };
    std::vector<DANGER> dangers;
    const aiDANGER_LIST& list = world.system.dangers;
    for (const aiGRENADE_DANGER& d : list.GetGrenades())
        dangers.push_back({d.position, 0});
    for (const aiFIRE_DANGER& d : list.GetFires())
        dangers.push_back({d.position, 1});
    for (const aiBOMB_DANGER& d : list.GetBombs())
        dangers.push_back({d.position, 2});
    std::vector<m3dV> positions;
    for (const aiUNIT* unit : world.units)
        positions.push_back(unit->GetPosition());
    const float rangeSq[3] = {16.0f, 9.0f, 25.0f};
    for (auto _ : state) {
        int hits = 0;
        for (const DANGER& d : dangers)
            for (const m3dV& p : positions)
                hits += (p - d.position).LengthSq() <= rangeSq[d.kind] ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_BruteForceDistanceLoop);

}   // namespace
