// Cost per job of the job manager: add, run and wait, for empty jobs and for
// jobs of about 10 microseconds, spread round-robin over every worker (the
// share of worker 0 runs inline on the calling thread). Beside it, the same
// jobs through a plain pool of std::threads sharing one queue under a mutex
// and a condition variable, whose calling thread runs the same share inline.
// Like the pool's, the jobs may run on any thread: they say so
// (CanRunOnAnyWorker), so an idle worker, or the waiting caller, takes the
// next job of a busy worker's queue.
//
// Each iteration adds a batch of jobs and waits for all of them; the
// "per_job" counter is the wall time of one job's share of that. The
// Loaded pair runs the same beside a busy background load: one spinning
// thread per processor for as long as the benchmark runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/jbm/jbm_manager.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_thread.h"

namespace {

constexpr int kBatch = 256;

// Busy for about `spinNs` nanoseconds (0: returns at once).
class WORK_JOB : public jbmJOB {
public:
    WORK_JOB() : jbmJOB("bench_work") {}
    bool CanRunOnAnyWorker() const override { return true; }
    void Run(int) override
    {
        if (spinNs == 0)
            return;
        uint64_t start = osGetTicks();
        while (osGetTicks() - start < spinNs) {
        }
    }
    uint64_t spinNs = 0;
};

int WorkerCount() { return std::min(osGetProcessorCount(), jbmMAX_WORKERS); }

jbmMANAGER& BenchManager()
{
    static jbmMANAGER manager;
    if (manager.GetWorkerCount() == 0)
        manager.InitWithCount(WorkerCount(), 0x20000);
    return manager;
}

// The baseline: threads taking jobs from one shared queue.
class PLAIN_POOL {
public:
    explicit PLAIN_POOL(int threadCount)
    {
        for (int i = 0; i < threadCount; ++i)
            m_threads.emplace_back([this, i] { Loop(i + 1); });
    }
    ~PLAIN_POOL()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void Submit(jbmJOB* job)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_queue.push_back(job);
            ++m_pending;
        }
        m_wake.notify_one();
    }

    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void Loop(int index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            jbmJOB* job = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            job->Run(index);
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<jbmJOB*> m_queue;
    int m_pending = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

PLAIN_POOL& BenchPool()
{
    static PLAIN_POOL pool(std::max(WorkerCount() - 1, 1));
    return pool;
}

std::vector<WORK_JOB>& Jobs(uint64_t spinNs)
{
    static std::vector<WORK_JOB> jobs(kBatch);
    for (WORK_JOB& job : jobs)
        job.spinNs = spinNs;
    return jobs;
}

void SetCounters(benchmark::State& state, int workers)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["workers"] = workers;
    state.counters["per_job"] =
        benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_JobManager(benchmark::State& state)
{
    jbmMANAGER& manager = BenchManager();
    int workers = manager.GetWorkerCount();
    std::vector<WORK_JOB>& jobs = Jobs(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            manager.AddJob(1u << (i % workers), &jobs[i]);
        manager.WaitJobs(jbmMASK_ALL);
    }
    SetCounters(state, workers);
}

void BM_PlainThreadPool(benchmark::State& state)
{
    PLAIN_POOL& pool = BenchPool();
    int workers = WorkerCount();
    std::vector<WORK_JOB>& jobs = Jobs(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            if (i % workers == 0)
                jobs[i].Run(0);   // the calling thread's share, as worker 0
            else
                pool.Submit(&jobs[i]);
        }
        pool.WaitAll();
    }
    SetCounters(state, workers);
}

// One spinning thread per processor while it lives.
class BUSY_LOAD {
public:
    BUSY_LOAD()
    {
        for (int i = 0; i < osGetProcessorCount(); ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BUSY_LOAD()
    {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BUSY_LOAD(const BUSY_LOAD&) = delete;
    BUSY_LOAD& operator=(const BUSY_LOAD&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_JobManagerLoaded(benchmark::State& state)
{
    BenchManager();
    const BUSY_LOAD load;
    BM_JobManager(state);
}

void BM_PlainThreadPoolLoaded(benchmark::State& state)
{
    BenchPool();
    const BUSY_LOAD load;
    BM_PlainThreadPool(state);
}

}   // namespace

// Argument: the job's busy time in nanoseconds (0: an empty job).
BENCHMARK(BM_JobManager)->Arg(0)->Arg(10000)->UseRealTime();
BENCHMARK(BM_PlainThreadPool)->Arg(0)->Arg(10000)->UseRealTime();
BENCHMARK(BM_JobManagerLoaded)->Arg(0)->Arg(10000)->UseRealTime();
BENCHMARK(BM_PlainThreadPoolLoaded)->Arg(0)->Arg(10000)->UseRealTime();
