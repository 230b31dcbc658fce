// The physics operation registry: 100,000 small operations submitted from
// 1 or 4 job threads into their queues, then applied by the main thread's
// post-step pass; beside the same work as std::function objects pushed
// into one std::vector under one std::mutex and then called.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_op_registry.h"

namespace {

constexpr int kOperations = 100000;

// Adds its value to a total, as a small operation would set a field.
class ADD_OP : public physCMD {
public:
    ADD_OP(int64_t* total, int64_t value) : physCMD(physCMD_NO_TARGET, nullptr), m_total(total), m_value(value) {}
    void Apply() override { *m_total += m_value; }

private:
    int64_t* m_total;
    int64_t m_value;
};

template <class SUBMIT>
void RunThreads(int threads, SUBMIT submit)
{
    std::vector<std::thread> running;
    running.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t)
        running.emplace_back([t, threads, &submit] {
            osSetThreadIndex(t + 1);
            for (int i = t; i < kOperations; i += threads)
                submit(i);
        });
    for (std::thread& thread : running)
        thread.join();
}

void BM_physOP_REGISTRY(benchmark::State& state)
{
    const int threads = int(state.range(0));
    physOP_REGISTRY registry;
    int64_t total = 0;
    osSetThreadIndex(0);
    for (auto _ : state) {
        RunThreads(threads, [&](int i) { registry.Submit(new ADD_OP(&total, i), false); });
        registry.PostStepPass();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}
BENCHMARK(BM_physOP_REGISTRY)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_std_function_mutex(benchmark::State& state)
{
    const int threads = int(state.range(0));
    std::vector<std::function<void()>> queue;
    std::mutex lock;
    int64_t total = 0;
    for (auto _ : state) {
        RunThreads(threads, [&](int i) {
            std::lock_guard<std::mutex> hold(lock);
            queue.emplace_back([&total, i] { total += i; });
        });
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> hold(lock);
            taken.swap(queue);
        }
        for (std::function<void()>& op : taken)
            op();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}
BENCHMARK(BM_std_function_mutex)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}   // namespace
