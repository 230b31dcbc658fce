// One instant shot through its attack (the spread cone, the aim ray cast
// again, the damage list queued at the hit, the end effect queued) beside
// the bare collision ray the attack casts, on the same rays over a scene of
// 200 meshes of 1,800 triangles.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/cdt_bench_scene.h"
#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/fx/ee_base.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"

namespace {

constexpr int kInstances = 200;
constexpr float kArea = 200.0f;
// The shot index wraps at this count, so a run of more than 4096 iterations fires the same rays
// again in the same order.
constexpr int kShots = 4096;
constexpr int kSide = 30;

// The scene, rays and attack that both benchmarks share. The constructor places the meshes,
// publishes the scene through objSetScene, draws the shots and creates the attack last, since its
// text refers to a dispatcher by name.
struct SETUP {
    SETUP()
    {
        const m3dBOX bounds = {{-10, -10, -10}, {kArea + 10, 30, kArea + 10}};
        scene.SetBounds(&bounds);
        // The fixed seed repeats the scene and rays on each run. Meshes and shots draw from this
        // one generator, so adding, removing or reordering a draw changes everything after it.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(0.0f, kArea - 10.0f), yaw(0.0f, 360.0f);
        objTEMPLATE* tpl = scene.AllocTemplate();
        // Of the aim ray's collision types.
        m3dOBJECT* mesh = cdtbench::WavedGrid(kSide, atkDESC::AIM_RAY_TYPES);
        tpl->AdoptRoot(mesh);
        m3dBOX box;
        mesh->GetLocalBox(box);
        tpl->bounds = box;
        psLOADER loader;
        // The template has its tree, bounds and script before BuildCollisionShapes is called on
        // it.
        tpl->script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
        tpl->BuildCollisionShapes(true);
        scene.BuildInstanceGrid();
        for (int i = 0; i < kInstances; ++i) {
            objINSTANCE* inst = scene.CreateInstance(tpl, nullptr);
            m3dMATR m;
            m.SetRotationYDeg(yaw(rng));
            m.m[3][0] = pos(rng);
            m.m[3][1] = 0.0f;
            m.m[3][2] = pos(rng);
            inst->SetMatrix(m);
            inst->Show();
            inst->SetGroups(1);
        }
        // The grid was built while it had no instances; this refresh follows once all of them are
        // placed and shown.
        scene.RefreshInstanceGrid();
        objSetScene(&scene);
        std::uniform_real_distribution<float> offset(-4.0f, 4.0f);
        for (int q = 0; q < kShots; ++q) {
            atkSHOT_CONTEXT shot;
            shot.origin = {pos(rng), 12.0f, pos(rng)};
            // Each ray drops 14 units, from y 12 to y -2, and drifts at most 4 along x and z. With
            // offsets 4 and 0 the distance is sqrt(196 + 16), about 14.6.
            m3dV to = {shot.origin.x + offset(rng), -2.0f, shot.origin.z + offset(rng)};
            shot.direction = to - shot.origin;
            shot.direction.Normalize();
            shot.aimResult.SetPoint(to);
            shots.push_back(shot);
        }
        // The attack: an instant dispatcher with one point damage and an end
        // effect, 2 degrees of spread.
        apClearState(APP_STARTING);
        dspRegisterDispatchers();
        atkRegisterAttacks();
        const psSECTION gun =
            loader.ParseText(dsSTRING("damage = [ {\ndispatcher = \"dmg_point\"\namount = 5 } ]\n"), "x", "", "mem");
        // Must come before the lookup of "bench_gun" below, whose result is used without a check,
        // and before the attack that names it.
        dspGetDispatcherRegistry()->DeriveDesc("bench_gun", "dsp_inst", gun);
        // An end effect that makes nothing, for every surface.
        dsREF_PTR<eeBASE> effect(new eeBASE());
        effect->typeId = dsSTRID("default");
        dspFindDispatcher("bench_gun")->endEffects.Insert(effect);
        const psSECTION section =
            loader.ParseText(dsSTRING("dispatcher = \"bench_gun\"\nspreadAngle = 2\n"), "x", "", "mem");
        attack = atkCreateAttack("atk_base", section, nullptr);
    }
    // The body runs before the members are destroyed, so the global scene pointer is reset while
    // the scene still exists.
    ~SETUP() { objSetScene(nullptr); }

    // Declared first, so it is constructed before the scene and destroyed after it.
    physSYSTEM system;
    objSCENE scene;
    std::vector<atkSHOT_CONTEXT> shots;
    dsREF_PTR<atkDESC> attack;
};

// Built on the first call, which both benchmarks make before their timed loop, so the setup cost
// stays out of the results.
SETUP& Setup()
{
    static SETUP setup;
    return setup;
}

// What the shots leave queued is emptied outside the timing.
void Drain()
{
    dmgREGISTRY::Get().Clear();
    if (dspEFFECT_QUEUE* queue = dspEFFECT_QUEUE::Instance())
        queue->Clear();
}

void BM_atkDESC_Attack(benchmark::State& state)
{
    SETUP& s = Setup();
    size_t q = 0;
    for (auto _ : state) {
        s.attack->Attack(s.shots[q++ % kShots]);
        // q is already advanced here, so the first drain follows shot 256. Draining in batches
        // bounds the queues without paying for a timer pause on each shot.
        if (q % 256 == 0) {
            state.PauseTiming();
            Drain();
            state.ResumeTiming();
        }
    }
    // Empties what was queued since the last full batch of 256.
    Drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_atkDESC_Attack);

void BM_cdtWORLD_CastRay(benchmark::State& state)
{
    SETUP& s = Setup();
    // Uses the same collision types as the meshes were made with.
    cdtFILTER filter(0, 0xFFFFFFFFu, atkDESC::AIM_RAY_TYPES, nullptr);
    size_t q = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const atkSHOT_CONTEXT& shot = s.shots[q++ % kShots];
        cdtRESULT result;
        result.Clear();
        hits += cdtWORLD::CastRay(shot.origin, shot.direction, atkDESC::AIM_RAY_LENGTH, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    // The share of casts that hit: 1.0 means every ray found a mesh, and a low value means the row
    // mostly times misses.
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_cdtWORLD_CastRay);

}   // namespace
