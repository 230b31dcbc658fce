// The body states' per-frame update: 100 walking characters' floor states.
//
// Each character has its own body record and a floor state walking towards
// a target far ahead, bound to one animation set that holds the walk set's
// names; one benchmark iteration is one frame (1/30 s) of all 100. The
// floor state measures the heading, keeps its direction class, chooses the
// walk animation and raises its properties. No library does this work: the
// figure stands alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_floor.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int kCharacters = 100;
constexpr float kFrame = 1.0f / 30.0f;

struct CHARACTER {
    bfsmBODY_DATA data;
    bfsmFLOOR floor;
};

void BM_FloorWalkUpdate(benchmark::State& state)
{
    objBODY_SET set;
    for (const char* name : {"WALK", "BACK_WALK", "STRAFE_WALK_LEFT", "STRAFE_WALK_RIGHT", "STOP_WALK"})
        set.AddSequence(name, 0.0f, 10.0f);
    bfsmFLOOR_MAIN_DESC desc;
    ctrlCONTEXT context;
    std::vector<std::unique_ptr<CHARACTER>> characters;
    for (int i = 0; i < kCharacters; ++i) {
        auto character = std::make_unique<CHARACTER>();
        character->floor.SetDescription(&desc);
        character->floor.SetContext(&context);
        character->floor.SetBodyData(&character->data);
        character->data.states.tool = dsSTRID("ASSAULT_RIFLE");
        character->data.move.position = m3dV{float(i), 0.0f, 0.0f};
        character->data.states.moveTarget = m3dV{float(i) + 0.5f * float(i % 7), 0.0f, 1.0e6f};
        character->floor.BindAnimations(set);
        character->floor.Enter();
        character->floor.SetMoveMode(bfsmFLOOR_WALK);
        characters.push_back(std::move(character));
    }
    for (auto _ : state) {
        for (auto& character : characters) {
            character->floor.Update(kFrame);
            character->floor.Poll();
        }
        context.GetPendingFlags().ClearAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_FloorWalkUpdate)->Unit(benchmark::kMicrosecond);

}   // namespace
