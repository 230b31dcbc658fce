// The behaviour stack's frame: 200 units' stacks each pushing a behaviour,
// updating it (it finishes in its first update) and popping it a frame,
// over one behaviour that stays, beside the same on a std::vector of
// std::unique_ptr per unit with a virtual update. The stack also starts,
// activates, ends and disposes of each behaviour as a unit's stack does.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"

namespace {

constexpr int kUnits = 200;

// Finishes in its first update, unless it is the one that stays.
class QUICK : public bhvBASE {
public:
    using bhvBASE::bhvBASE;
    void Update() override
    {
        if (!stays)
            Finish();
    }
    bool stays = false;
};

bhvBASE* MakeQuick(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return bhvMake<QUICK>(unit);
}

void BM_BhvStackFrame(benchmark::State& state)
{
    bhvSetGameFactory(&MakeQuick);
    std::vector<std::unique_ptr<bhvSTACK>> stacks;
    bhvPARAMS params;
    params.kind = bhvSTAY_KIND;
    for (int i = 0; i < kUnits; ++i) {
        stacks.push_back(std::make_unique<bhvSTACK>(nullptr));
        stacks.back()->PushByParams(params, true, "stays");
        static_cast<QUICK*>(stacks.back()->Entry(0))->stays = true;
        stacks.back()->Settle();
    }
    for (auto _ : state) {
        for (auto& stack : stacks) {
            params.kind = bhvSNS_KIND;
            stack->PushByParams(params, true, "quick");
            stack->Update();
            stack->UpdateLate();
        }
        benchmark::DoNotOptimize(stacks.front()->Top());
    }
    bhvSetGameFactory(nullptr);
}
BENCHMARK(BM_BhvStackFrame);

struct PLAIN {
    virtual ~PLAIN() = default;
    virtual void Update() {}
    bool finished = false;
};

struct PLAIN_QUICK : PLAIN {
    void Update() override { finished = true; }
};

void BM_VectorOfUniquePtrFrame(benchmark::State& state)
{
    std::vector<std::vector<std::unique_ptr<PLAIN>>> units(kUnits);
    for (auto& unit : units)
        unit.push_back(std::make_unique<PLAIN>());
    for (auto _ : state) {
        for (auto& unit : units) {
            unit.push_back(std::make_unique<PLAIN_QUICK>());
            unit.back()->Update();
            if (unit.back()->finished)
                unit.pop_back();
        }
        benchmark::DoNotOptimize(units.front().back().get());
    }
}
BENCHMARK(BM_VectorOfUniquePtrFrame);

}   // namespace
