// The state machine's run time beside Boost.MSM, and a cached route table
// beside the computed one.
//
// A ring of 40 states: state i links to its two neighbours by "inst" and
// sends the event "bench__next" to state i + 1 (the last to the first).
// 10,000 events go through the machine, each a goal change and one step;
// Boost.MSM's back end makes the same moves over a transition table of 40
// rows (fsm_machine_bench_msm.cpp, compiled as C++17: the library's 1.74
// headers do not compile as C++20). Both run their events one by one
// through a call the optimiser cannot see into.
//
// Below them, the same description's route tables: fsmDESC::ComputeRoutes
// (every pair of states searched over the ring's links) beside
// fsmTRANS_CACHE::Apply copying the tables a level's package would carry.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_trans_cache.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

#if TVX_BENCH_MSM
#include "bench/fsm_machine_bench_msm.h"
#endif

namespace {

constexpr int kStates = 40;
constexpr int kEvents = 10000;

std::string StateName(int i)
{
    std::string name = std::to_string(i % kStates);
    name.insert(name.begin(), 's');
    return name;
}

std::string RingText()
{
    std::string text = "ring { states {\n";
    for (int i = 0; i < kStates; ++i) {
        text += StateName(i) + " { type = \"base\"; onEvent { bench__next = \"" + StateName(i + 1) +
                "\" } links = [ { type = \"inst\"; state = \"" + StateName(i + 1) +
                "\" }, { type = \"inst\"; state = \"" + StateName(i + kStates - 1) + "\" } ] }\n";
    }
    return text + "} }";
}

// The loader, a factory and the ring's description, for the program's life.
struct RING {
    RING()
    {
        psLoaderCreate();
        factory = fsmMakeCommonFactory("bench");
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(RingText().c_str()), "root", "", "ring.ps");
        psDataToSection(root.GetValueAt(0), section);
        ref = fsmLibrary().ParseDesc(section, fsmDESC_REF(), "fsm_ring", factory);
    }
    fsmSTATE_FACTORY* factory = nullptr;
    psSECTION section;
    fsmDESC_REF ref;
};

RING& Ring()
{
    static RING ring;
    return ring;
}

void BM_FsmMachineEvents(benchmark::State& state)
{
    dsSHARED_PTR<fsmMACHINE> machine = Ring().ref.Instantiate();
    if (!machine) {
        state.SkipWithError("the ring did not build");
        return;
    }
    const fsmEVENT_ID next(dsSTRID("bench__next"));
    machine->GoToState(0);
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i)
            machine->HandleEvent(next, nullptr);
        benchmark::DoNotOptimize(machine->GetCurrent());
    }
    if (machine->GetCurrent() != 0)
        state.SkipWithError("the machine did not go round the ring");
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_FsmMachineEvents);

#if TVX_BENCH_MSM
void BM_MsmMachineEvents(benchmark::State& state)
{
    benchBOOST_RING ring;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i)
            ring.Next();
        benchmark::DoNotOptimize(ring.Current());
    }
    if (ring.Current() != 0)
        state.SkipWithError("the machine did not go round the ring");
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_MsmMachineEvents);
#endif

void BM_FsmComputeRoutes(benchmark::State& state)
{
    fsmDESC desc = *Ring().ref.description;
    const dsSTRID name("fsm_ring");
    for (auto _ : state) {
        desc.ComputeRoutes(name);
        benchmark::DoNotOptimize(desc.GetState(0).routes.data());
    }
    if (desc.GetRoute(0, kStates / 2).type != fsmROUTE_INST)
        state.SkipWithError("no route across the ring");
}
BENCHMARK(BM_FsmComputeRoutes);

void BM_FsmCachedRoutesApply(benchmark::State& state)
{
    const fsmDESC& desc = *Ring().ref.description;
    std::vector<uint8_t> block;
    fsmAppendRouteBlock(desc.GetStates().data(), desc.StateCount(), block);
    fsmTRANS_CACHE cache;
    fioFILE_MEM file;
    const dsSTRID name("fsm_ring");
    if (!file.OpenBuffer(block.data(), int32_t(block.size()), fioFLAG_READ) || !cache.ReadBlock(name, file)) {
        state.SkipWithError("the block was not read");
        return;
    }
    std::vector<fsmSTATE_ENTRY> states = desc.GetStates();
    for (auto _ : state) {
        cache.Apply(name, states.data(), int(states.size()));
        benchmark::DoNotOptimize(states[0].routes.data());
    }
}
BENCHMARK(BM_FsmCachedRoutesApply);

}   // namespace
