// The player input's frame for two players: each reads its look deltas
// (the three game-pad curves, the horizontal acceleration) and its move
// vector from its bound context. Beside it the floor: the same three curves
// evaluated with m3dSPL_LINEAR1D alone and the same products. "allocs/frame"
// counts the engine heap's allocations per frame after a warm-up frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "engine/appstate/gs_frame_state.h"
#include "engine/input/gsi_context.h"
#include "engine/os/os_heap.h"
#include "engine/player/plr_input.h"

namespace {

constexpr int kPlayers = 2;

struct PLAYER {
    dsREF_PTR<plrINPUT_DESC> desc{new plrINPUT_DESC()};
    plrINPUT input;
    gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();

    PLAYER()
    {
        desc->accel = {0.45f, 2.0f, 1.0f, 0.9f, 0.25f};
        input.SetDesc(desc.Get());
        for (const char* name : {"look_up", "look_down", "rotate_left", "rotate_right", "move_forward", "move_backward",
                                 "move_left", "move_right"})
            context->AddCmd(dsSTRID(name));
        input.SetContext(context);
    }
    // The stick held at (x, y): x horizontal (positive to the left), y
    // vertical (positive down).
    void Hold(float x, float y)
    {
        context->GetCmd(dsSTRID("rotate_left"))->value = x > 0.0f ? x : 0.0f;
        context->GetCmd(dsSTRID("rotate_right"))->value = x < 0.0f ? -x : 0.0f;
        context->GetCmd(dsSTRID("look_down"))->value = y > 0.0f ? y : 0.0f;
        context->GetCmd(dsSTRID("look_up"))->value = y < 0.0f ? -y : 0.0f;
        context->GetCmd(dsSTRID("move_forward"))->value = 1.0f;
    }
};

void BM_InputFrame(benchmark::State& state)
{
    gsFRAME_STATE::SetFrameTime(1.0f / 60.0f);
    static PLAYER players[kPlayers];
    players[0].Hold(0.7f, 0.3f);
    players[1].Hold(-0.95f, -0.2f);
    float sum = 0.0f;
    const auto run = [&] {
        for (PLAYER& p : players) {
            p.input.ReadLook();
            const m3dV look = p.input.GetLookDelta();
            const m3dV move = p.input.GetMoveVector();
            sum += look.x + look.y + move.z;
            p.input.PostUpdate();
        }
    };
    run();
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs/frame"] = double(dsHeapGetAllocationCount() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_InputFrame);

// The same curves and products over plain values.
void BM_CurvesAlone(benchmark::State& state)
{
    const plrINPUT_DESC desc;
    struct STICK {
        float a, b;
    } sticks[kPlayers] = {{0.3f, 0.7f}, {-0.2f, -0.95f}};
    const float dt = 1.0f / 60.0f;
    float sum = 0.0f;
    for (auto _ : state) {
        for (STICK& s : sticks) {
            benchmark::DoNotOptimize(s);
            const float power = desc.powerKoef->Evaluate(std::sqrt(s.a * s.a + s.b * s.b));
            const float h = desc.sensHor->Evaluate(std::fabs(s.b));
            const float v = desc.sensVert->Evaluate(std::fabs(s.a));
            sum += dt * power * h * std::copysign(1.0f, s.b) + dt * power * v * std::copysign(1.0f, s.a);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_CurvesAlone);

}   // namespace
