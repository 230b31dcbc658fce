// The weapon's "shoot" (prepare the shot, the attack, the clip's charge)
// beside the attack alone with a ready shot context: 1,000 shots a run,
// an attack of one instant dispatcher hitting an aim point that a target
// handler gives, and an unlimited clip. "allocs/shot"
// counts the engine heap's allocations per shot.
#include <benchmark/benchmark.h>

#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int kShots = 1000;

struct SETUP {
    SETUP()
    {
        apClearState(APP_STARTING);
        dspRegisterDispatchers();
        atkRegisterAttacks();
        psLOADER loader;
        const psSECTION keys =
            loader.ParseText(dsSTRING("shooter = {\n"
                                      "attack_1 = {\ndispatcher = \"dsp_inst\"\nclip = \"clip_1\" }\n"
                                      "clip_1 = {\nammoClipMax = 30\nisUnlimitedAmmo = true } }\n"),
                             "x", "", "mem");
        desc = dsREF_PTR<wpnWEAPON_DESC>(new wpnWEAPON_DESC());
        desc->ReadParams(keys, "bench");
        weapon.SetDesc(desc.Get());
        weapon.BuildAttackList();
        // The aim, as a player's weapon state answers it: a point 20 ahead.
        weapon.Subscribe(
            wpnTargetRequestId(),
            [](void*, void* data) {
                static_cast<wpnTARGET_REQUEST*>(data)->hit.SetPoint(m3dV{0.0f, 1.0f, 20.0f});
            },
            nullptr);
        weapon.PrepareAttack(0, ready);
    }
    dsREF_PTR<wpnWEAPON_DESC> desc;
    wpnWEAPON weapon;
    atkSHOT_CONTEXT ready;
};

SETUP& Setup()
{
    static SETUP setup;
    return setup;
}

void BM_wpnWEAPON_Shoot(benchmark::State& state)
{
    SETUP& s = Setup();
    wpnCMD_DATA command;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = dsHeapGetAllocationCount();
        for (int i = 0; i < kShots; ++i)
            s.weapon.Shoot(command);
        allocations += dsHeapGetAllocationCount() - before;
    }
    state.SetItemsProcessed(state.iterations() * kShots);
    state.counters["allocs/shot"] = double(allocations) / double(state.iterations() * kShots);
}
BENCHMARK(BM_wpnWEAPON_Shoot);

void BM_atkDESC_AttackReady(benchmark::State& state)
{
    SETUP& s = Setup();
    atkDESC* attack = s.weapon.GetAttacks().GetAttack(0)->attack.Get();
    for (auto _ : state)
        for (int i = 0; i < kShots; ++i)
            attack->Attack(s.ready);
    state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_atkDESC_AttackReady);

}   // namespace
