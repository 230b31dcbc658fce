// The update scheduler's frame for one client: N update objects with random
// priorities and last-send stamps; collect, build the client's queue and
// send from its front with a no-op SendUpdate, 14 bytes a send, until no
// more than 50 of 1,400 bytes are left. Beside it: std::stable_sort of the
// same N precomputed keys (what ordering alone costs), and the plain form a
// user would write: the keys from the same virtual calls into a
// std::priority_queue, popped while the allowance lasts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mp/mp_update_scheduler.h"

namespace {

// Each benchmark builds its own BENCH_WORLD before its timed loop, so set-up cost stays out of the
// figures. The world's constructor resets the shared clock gBenchNow and hands BenchClock to the
// scheduler, and its destructor takes it back, so two worlds must not be alive at once. The two
// frame benchmarks advance the clock by 16 each pass, while the sorting one leaves it still.
constexpr uint32_t kAllowance = 1400;
constexpr uint32_t kSendBytes = 14;

uint32_t gBenchNow = 0;
uint32_t BenchClock() { return gBenchNow; }

class BENCH_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    BENCH_IFACE() : mpSTATIC_SYNC_INTERFACE("benchSCHED") {}
    void RegisterMessages() override {}
};
BENCH_IFACE gBenchIface;

class BENCH_OBJECT final : public mpUPDATE_OBJECT {
public:
    BENCH_OBJECT(float priority, int32_t netId) : m_priority(priority) { m_record.netId = netId; }
    void SendUpdate(int32_t) override {}
    float GetPriority(int32_t) override { return m_priority; }
    mpSYNC_RECORD* GetSyncRecord() override { return &m_record; }
    mpSYNC_INTERFACE* GetInterface() override { return &gBenchIface; }

private:
    // Fixed for the object's life, so between frames only the time since its last send can change
    // its place in the order.
    float m_priority;
    mpSYNC_RECORD m_record;
};

// N objects in the ring and a running world with client 1 synchronised.
struct BENCH_WORLD {
    explicit BENCH_WORLD(int64_t count)
    {
        // The fixed seed gives equal counts the same priorities and ages, so the three benchmarks
        // order the same data.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> priority(0.1f, 3.0f);
        std::uniform_int_distribution<uint32_t> age(0, 20000);
        gBenchNow = 1000000;
        for (int64_t i = 0; i < count; ++i) {
            objects.push_back(std::make_unique<BENCH_OBJECT>(priority(random), int32_t(0x10000 + i)));
            objects.back()->SetLastSendTime(gBenchNow - age(random));
        }
        machine.GetNetwork().Start(0, 0, mpClientBit(0) | mpClientBit(1));
        machine.GetNetwork().Begin();
        mpUPDATE_SCHEDULER::Instance().SetClock(&BenchClock);
    }
    ~BENCH_WORLD()
    {
        // Runs before the members are destroyed, so the hook is cleared and the network stopped
        // while the machine still exists.
        mpUPDATE_SCHEDULER::Instance().SetClock(nullptr);
        machine.GetNetwork().Stop();
    }
    mpMACHINE machine;
    // Member order matters: the scope is entered before the constructor body runs, and the
    // objects, declared last, are destroyed before the scope and the machine.
    mpMACHINE_SCOPE scope{machine};
    std::vector<std::unique_ptr<BENCH_OBJECT>> objects;
};

void BM_SchedulerFrame(benchmark::State& state)
{
    BENCH_WORLD world(state.range(0));
    mpUPDATE_SCHEDULER& scheduler = mpUPDATE_SCHEDULER::Instance();
    uint32_t sent = 0;
    for (auto _ : state) {
        gBenchNow += 16;
        scheduler.CollectNow(true);
        scheduler.BuildQueue(1);
        uint32_t left = kAllowance;
        // The allowance is tested first, so no send is tried once it is spent. With 50 as the
        // limit, 96 sends leave 56, the 97th leaves 42 and the loop ends; left cannot wrap below
        // zero.
        while (left > mpUPDATE_MIN_BUDGET && scheduler.SendNext()) {
            left -= kSendBytes;
            ++sent;
        }
    }
    // kAvgIterations divides the total by the iterations, so the counter reads as sends per frame.
    state.counters["sent"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SchedulerFrame)->Arg(1000)->Arg(10000);

struct BENCH_KEYED {
    mpUPDATE_OBJECT* object;
    float key;
};

void BM_StableSortKeys(benchmark::State& state)
{
    BENCH_WORLD world(state.range(0));
    std::vector<BENCH_KEYED> keys;
    // An age of 5,000 and a priority of 2 give a key of 10.
    for (const auto& object : world.objects)
        keys.push_back({object.get(), float(gBenchNow - object->GetLastSendTime()) * 0.001f * object->GetPriority(1)});
    std::vector<BENCH_KEYED> work;
    work.reserve(keys.size());
    for (auto _ : state) {
        // Refilled on each pass, or every sort after the first would get input already in order.
        work.assign(keys.begin(), keys.end());
        std::stable_sort(work.begin(), work.end(),
                         [](const BENCH_KEYED& a, const BENCH_KEYED& b) { return a.key > b.key; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StableSortKeys)->Arg(1000)->Arg(10000);

void BM_PlainPriorityQueue(benchmark::State& state)
{
    BENCH_WORLD world(state.range(0));
    // std::priority_queue keeps its greatest element on top, so "less" here yields the largest key
    // first, as the sort's "greater" does.
    auto lower = [](const BENCH_KEYED& a, const BENCH_KEYED& b) { return a.key < b.key; };
    uint32_t sent = 0;
    for (auto _ : state) {
        gBenchNow += 16;
        std::vector<BENCH_KEYED> keys;
        for (const auto& object : world.objects) {
            if (!mpIsNodeScheduled(*object))
                continue;
            const float priority = object->GetPriority(1);
            // A priority of zero stays in, with a key of zero; only negative ones drop out.
            if (priority < 0.0f || object->GetSyncRecord()->netId == mpENTITY_ID_NONE)
                continue;
            keys.push_back({object.get(), float(gBenchNow - object->GetLastSendTime()) * 0.001f * priority});
        }
        // Takes over the vector's storage and heapifies it in linear time; after that only the
        // objects sent cost a logarithmic pop.
        std::priority_queue<BENCH_KEYED, std::vector<BENCH_KEYED>, decltype(lower)> queue(lower, std::move(keys));
        uint32_t left = kAllowance;
        while (left > mpUPDATE_MIN_BUDGET && !queue.empty()) {
            mpUPDATE_OBJECT* object = queue.top().object;
            queue.pop();
            object->SendUpdate(1);
            // The restamped object starts the next frame with an age of 16, so others overtake it.
            object->SetLastSendTime(gBenchNow);
            left -= kSendBytes;
            ++sent;
        }
    }
    state.counters["sent"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainPriorityQueue)->Arg(1000)->Arg(10000);

}   // namespace
