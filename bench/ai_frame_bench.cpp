// The AI units' frame step: 200 units of a class with its default
// subsystems on headless instances, each frame every unit's Update (the
// body frame, its components in order, the behaviour stack, the task
// system and a repeating unit timer), beside the same 200 units with their
// AI switched off (locked: the entity's own update alone, the floor).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/appstate/gs_frame_state.h"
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

struct WORLD {
    aiSYSTEM system;
    std::vector<aiUNIT*> units;
};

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
    iaGetActorBrand()->DeriveDesc("bench_unit", "ai_brain", loader.ParseText(dsSTRING(""), "bench", "", "mem"));
    world = new WORLD();
    aiSetSystem(&world->system);
    const aiBENCH_SCENE made = aiBenchScene();
    objSCENE* scene = made.scene;
    objTEMPLATE* solid = made.solid;
    for (int i = 0; i < kUnits; ++i) {
        auto* unit = dynamic_cast<aiUNIT*>(iaCreateActorByClass("bench_unit"));
        const m3dV at = {float(i % 20) * 5.0f, 0.0f, float(i / 20) * 5.0f};
        objINSTANCE* instance = scene->CreateInstance(solid, nullptr);
        instance->Show();
        instance->SetPosition(at);
        unit->SetInstance(instance);
        iaMANAGER::Get().StartObject(unit, 0);
        unit->InitSubsystems();
        unit->SetPosition(at);
        unit->GetState().flags &= ~aiFLAG2_NOT_STARTED;
        unit->AddTimer(0.5f, true);
        world->units.push_back(unit);
    }
    gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    return *world;
}

void Frame(WORLD& world)
{
    for (aiUNIT* unit : world.units)
        unit->Update();
    benchmark::ClobberMemory();
}

void BM_AiFrame(benchmark::State& state)
{
    WORLD& world = World();
    for (auto _ : state)
        Frame(world);
    state.counters["units"] = kUnits;
    state.counters["ms_per_frame"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AiFrame);

// The floor: the same units locked, so each update is the entity's alone.
void BM_AiOffFrame(benchmark::State& state)
{
    WORLD& world = World();
    std::vector<int32_t> locks;
    for (aiUNIT* unit : world.units) {
        locks.push_back(unit->GetLockCount());
        unit->SetLockCount(locks.back() + 1);
    }
    for (auto _ : state)
        Frame(world);
    for (size_t i = 0; i < world.units.size(); ++i)
        world.units[i]->SetLockCount(locks[i]);
    state.counters["units"] = kUnits;
}
BENCHMARK(BM_AiOffFrame);

}   // namespace
