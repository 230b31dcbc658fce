#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/jbm/jbm_manager.h"
#include "engine/os/os_event.h"
#include "engine/os/os_thread.h"

namespace {

// Bound on every wait of these tests: far beyond what any step takes, so a
// fault fails the test instead of hanging it.
constexpr uint32_t kBoundMs = 10000;

// A manual-reset event owned by the test.
class TEST_EVENT {
public:
    TEST_EVENT() : m_handle(osCreateEvent(true, false)) {}
    ~TEST_EVENT() { osCloseHandle(m_handle); }
    TEST_EVENT(const TEST_EVENT&) = delete;
    TEST_EVENT& operator=(const TEST_EVENT&) = delete;

    void Set() { osSetEvent(m_handle); }
    bool Wait() { return WaitFor(kBoundMs); }
    bool WaitFor(uint32_t ms) { return osWaitForObject(m_handle, ms) == osWAIT_SIGNALLED; }

private:
    osHANDLE m_handle;
};

// What the jobs of one test did, in order, from any thread.
class LOG {
public:
    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

std::string CurrentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Counts its runs and queuings per worker index and checks that each run
// happens on the thread of that index (worker threads by their name too).
class COUNTING_JOB : public jbmJOB {
public:
    explicit COUNTING_JOB(const char* name, LOG* log = nullptr, int32_t priority = 3)
        : jbmJOB(name, 0, priority), m_log(log)
    {
    }

    bool CanRunOnAnyWorker() const override { return movable; }
    void OnQueued(int index) override { m_queued[Slot(index)].fetch_add(1); }
    void Run(int index) override
    {
        if (osGetThreadIndex() != index)
            m_wrongThread.store(true);
        if (index != 0) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "JBM_THREAD_%d", index);
            if (CurrentThreadName() != expected)
                m_wrongThread.store(true);
        }
        m_runs[Slot(index)].fetch_add(1);
        if (m_log)
            m_log->Add(GetName());
    }

    int Runs(int index) const { return m_runs[Slot(index)].load(); }
    int Queued(int index) const { return m_queued[Slot(index)].load(); }
    int TotalRuns() const
    {
        int total = 0;
        for (const auto& runs : m_runs)
            total += runs.load();
        return total;
    }
    bool RanOnWrongThread() const { return m_wrongThread.load(); }

    bool movable = false;

private:
    static size_t Slot(int index) { return index >= 0 && index < 16 ? static_cast<size_t>(index) : 16; }

    LOG* m_log;
    std::array<std::atomic<int>, 17> m_runs{};
    std::array<std::atomic<int>, 17> m_queued{};
    std::atomic<bool> m_wrongThread{false};
};

// Holds its worker busy: signals `started`, then waits for `release` (or,
// when interruptible, for an interrupt).
class GATE_JOB : public jbmJOB {
public:
    explicit GATE_JOB(bool interruptible = false) : jbmJOB("gate", 0, 3), m_interruptible(interruptible) {}

    bool CanRunOnAnyWorker() const override { return movable; }
    bool CanInterrupt() const override { return m_interruptible; }
    bool IsCritical() const override { return !m_interruptible; }
    void Interrupt(int index) override
    {
        jbmJOB::Interrupt(index);
        release.Set();
    }
    void Run(int index) override
    {
        ranOn.store(index);
        runs.fetch_add(1);
        started.Set();
        if (!release.Wait())
            timedOut.store(true);
    }

    TEST_EVENT started;
    TEST_EVENT release;
    std::atomic<int> runs{0};
    std::atomic<int> ranOn{-1};
    std::atomic<bool> timedOut{false};
    bool movable = false;

private:
    bool m_interruptible;
};

// An interruptible job that logs its runs, interrupts and resumes. Its first
// run holds until it is interrupted or the test lets it go on.
class INTERRUPTIBLE_JOB : public jbmJOB {
public:
    INTERRUPTIBLE_JOB(const char* name, LOG* log, bool critical) : jbmJOB(name, 0, 3), m_log(log), m_critical(critical)
    {
    }

    bool CanInterrupt() const override { return true; }
    bool IsCritical() const override { return m_critical; }
    void Interrupt(int index) override
    {
        m_log->Add(std::string(GetName()) + " interrupt");
        jbmJOB::Interrupt(index);
        proceed.Set();
    }
    void Resume(int index) override
    {
        m_log->Add(std::string(GetName()) + " resume");
        jbmJOB::Resume(index);
    }
    void Run(int) override
    {
        int run = runs.fetch_add(1) + 1;
        m_log->Add(std::string(GetName()) + " run " + std::to_string(run) + " flag " + std::to_string(IsInterrupted()));
        if (run == 1 && holdFirstRun) {
            started.Set();
            if (!proceed.Wait())
                m_log->Add("timed out");
            m_log->Add(std::string(GetName()) + " returns flag " + std::to_string(IsInterrupted()));
        }
    }

    bool holdFirstRun = false;
    TEST_EVENT started;
    TEST_EVENT proceed;
    std::atomic<int> runs{0};

private:
    LOG* m_log;
    bool m_critical;
};

// Runs a call on a thread of its own (thread index -1) so that a call that
// should return at once can be checked with a bound.
class BACKGROUND {
public:
    explicit BACKGROUND(std::function<void()> call)
        : m_thread([this, call = std::move(call)] {
              call();
              m_done.Set();
          })
    {
    }
    ~BACKGROUND() { m_thread.join(); }

    bool Finished() { return m_done.Wait(); }

private:
    TEST_EVENT m_done;
    std::thread m_thread;
};

class JbmManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_savedIndex = osGetThreadIndex(); }
    void TearDown() override
    {
        manager.Shutdown();
        osSetThreadIndex(m_savedIndex);
    }

    // Worker `index` is busy with the gate job when this returns.
    void HoldWorker(GATE_JOB& gate, int index)
    {
        manager.AddJob(1u << index, &gate);
        ASSERT_TRUE(gate.started.Wait());
    }

    jbmMANAGER manager;

private:
    int m_savedIndex = -1;
};

TEST_F(JbmManagerTest, OneWorkerRunsJobsOfItsBitInlineAndSelectsNothingElse)
{
    manager.InitWithCount(1, 0x20000);
    ASSERT_EQ(manager.GetWorkerCount(), 1);
    EXPECT_EQ(jbmMANAGER::GetGlobal(), &manager);
    EXPECT_EQ(osGetThreadIndex(), 0);

    const uint32_t inlineMasks[] = {jbmMASK_MAIN, jbmMASK_ALL, jbmMASK_SELF, jbmMASK_SELF | jbmMASK_MAIN, 0xFFFFFFFFu};
    for (uint32_t mask : inlineMasks) {
        SCOPED_TRACE(mask);
        COUNTING_JOB job("inline");
        manager.AddJob(mask, &job);
        // Done before AddJob returned, once, on this thread as worker 0.
        EXPECT_EQ(job.Runs(0), 1);
        EXPECT_EQ(job.TotalRuns(), 1);
        EXPECT_EQ(job.Queued(0), 1);
        EXPECT_FALSE(job.RanOnWrongThread());
    }

    const uint32_t emptyMasks[] = {0u, 0x2u, jbmMASK_WORKER_THREADS, 0x80u, 0x0FFFFFFEu};
    for (uint32_t mask : emptyMasks) {
        SCOPED_TRACE(mask);
        COUNTING_JOB job("nowhere");
        manager.AddJob(mask, &job);
        EXPECT_EQ(job.TotalRuns(), 0);
        EXPECT_EQ(job.Queued(0) + job.Queued(1), 0);
    }

    BACKGROUND wait([&] { manager.WaitJobs(jbmMASK_ALL); });
    EXPECT_TRUE(wait.Finished());

    manager.Shutdown();
    EXPECT_EQ(manager.GetWorkerCount(), 0);
    EXPECT_EQ(jbmMANAGER::GetGlobal(), nullptr);
}

TEST_F(JbmManagerTest, JobQueuedOnSeveralWorkersRunsOnceOnEachWithItsIndex)
{
    manager.InitWithCount(4, 0x20000);
    ASSERT_EQ(manager.GetWorkerCount(), 4);

    COUNTING_JOB job("everywhere");
    manager.AddJob(jbmMASK_ALL, &job);
    manager.WaitJobs(jbmMASK_ALL);

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.Runs(i), 1) << "worker " << i;
        EXPECT_EQ(job.Queued(i), 1) << "worker " << i;
    }
    EXPECT_EQ(job.TotalRuns(), 4);
    EXPECT_FALSE(job.RanOnWrongThread());

    // The worker threads only: worker 0 is left out.
    COUNTING_JOB threadsOnly("threads");
    manager.AddJob(jbmMASK_WORKER_THREADS, &threadsOnly);
    manager.WaitJobs(jbmMASK_ALL);
    EXPECT_EQ(threadsOnly.Runs(0), 0);
    EXPECT_EQ(threadsOnly.TotalRuns(), 3);
    EXPECT_FALSE(threadsOnly.RanOnWrongThread());
}

TEST_F(JbmManagerTest, WorkerCountStopsShortOfTheLoadingScreenThreadIndex)
{
    manager.InitWithCount(16, 0x20000);
    ASSERT_EQ(manager.GetWorkerCount(), jbmMAX_WORKERS);
    // A second Init leaves the workers as they are.
    manager.InitWithCount(2, 0x20000);
    EXPECT_EQ(manager.GetWorkerCount(), jbmMAX_WORKERS);
    manager.AddWorkers(3, 0x20000);
    EXPECT_EQ(manager.GetWorkerCount(), jbmMAX_WORKERS);

    COUNTING_JOB job("all");
    manager.AddJob(0xFFFFu, &job);
    manager.WaitJobs(0xFFFFu);
    for (int i = 0; i < jbmMAX_WORKERS; ++i)
        EXPECT_EQ(job.Runs(i), 1) << "worker " << i;
    EXPECT_EQ(job.Runs(osLOADING_SCREEN_THREAD_INDEX), 0);
    EXPECT_EQ(job.TotalRuns(), jbmMAX_WORKERS);
    EXPECT_FALSE(job.RanOnWrongThread());

    // Processor count plus extra workers, capped the same way.
    jbmMANAGER withExtras;
    const int extraStacks[] = {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000};
    withExtras.Init(0x20000, 7, extraStacks);
    EXPECT_EQ(withExtras.GetWorkerCount(), jbmMAX_WORKERS);
    EXPECT_EQ(jbmMANAGER::GetGlobal(), &withExtras);
    withExtras.Shutdown();
    EXPECT_EQ(jbmMANAGER::GetGlobal(), nullptr);
}

TEST_F(JbmManagerTest, AddWorkersAppendsRunningWorkers)
{
    manager.InitWithCount(2, 0x20000);
    manager.AddWorkers(1, -1);
    ASSERT_EQ(manager.GetWorkerCount(), 3);

    COUNTING_JOB job("added");
    manager.AddJob(0x4u, &job);
    manager.WaitJobs(0x4u);
    EXPECT_EQ(job.Runs(2), 1);
    EXPECT_EQ(job.TotalRuns(), 1);
    EXPECT_FALSE(job.RanOnWrongThread());
}

TEST_F(JbmManagerTest, QueueRunsHigherPrioritiesFirstAndEqualOnesInArrivalOrder)
{
    struct CASE {
        const char* title;
        std::vector<std::pair<const char*, int32_t>> added;   // a name added twice is one job queued twice
        std::vector<std::string> expected;
    };
    const CASE cases[] = {
        {"3 then 5", {{"p3", 3}, {"p5", 5}}, {"p5", "p3"}},
        {"equal priorities", {{"a", 3}, {"b", 3}, {"c", 3}}, {"a", "b", "c"}},
        {"mixed", {{"a", 3}, {"b", 5}, {"c", 3}, {"d", 5}, {"e", 1}, {"f", 9}}, {"f", "b", "d", "a", "c", "e"}},
        {"queued again goes behind", {{"a", 3}, {"b", 3}, {"a", 3}}, {"a", "b", "a"}},
    };

    manager.InitWithCount(2, 0x20000);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.title);
        LOG log;
        std::map<std::string, std::unique_ptr<COUNTING_JOB>> jobs;
        GATE_JOB gate;
        HoldWorker(gate, 1);
        for (const auto& [name, priority] : c.added) {
            auto& job = jobs[name];
            if (!job)
                job = std::make_unique<COUNTING_JOB>(name, &log, priority);
            manager.AddJob(0x2u, job.get());
        }
        // The running gate stays queued until it ends.
        EXPECT_EQ(manager.GetWorker(1).GetQueueCount(), static_cast<int>(c.added.size()) + 1);
        EXPECT_FALSE(gate.IsInterrupted());
        gate.release.Set();
        manager.WaitJobs(0x2u);
        EXPECT_FALSE(gate.timedOut.load());
        EXPECT_EQ(log.Entries(), c.expected);
        EXPECT_EQ(manager.GetWorker(1).GetQueueCount(), 0);
    }
}

TEST_F(JbmManagerTest, HigherPriorityArrivalInterruptsRunningJobWhichRunsAgainAfterResume)
{
    manager.InitWithCount(2, 0x20000);
    LOG log;
    INTERRUPTIBLE_JOB low("low", &log, true);
    low.holdFirstRun = true;
    COUNTING_JOB high("high", &log, 5);

    manager.AddJob(0x2u, &low);
    ASSERT_TRUE(low.started.Wait());
    manager.AddJob(0x2u, &high);
    manager.WaitJobs(0x2u);

    const std::vector<std::string> expected = {
        "low run 1 flag 0", "low interrupt", "low returns flag 1", "high", "low resume", "low run 2 flag 0",
    };
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_FALSE(low.IsInterrupted());
}

TEST_F(JbmManagerTest, EqualOrLowerPriorityArrivalDoesNotInterrupt)
{
    manager.InitWithCount(2, 0x20000);
    LOG log;
    INTERRUPTIBLE_JOB running("running", &log, true);
    running.holdFirstRun = true;
    COUNTING_JOB equal("equal", &log, 3);
    COUNTING_JOB lower("lower", &log, 1);

    manager.AddJob(0x2u, &running);
    ASSERT_TRUE(running.started.Wait());
    manager.AddJob(0x2u, &lower);
    manager.AddJob(0x2u, &equal);
    EXPECT_FALSE(running.IsInterrupted());
    running.proceed.Set();
    manager.WaitJobs(0x2u);

    const std::vector<std::string> expected = {
        "running run 1 flag 0",
        "running returns flag 0",
        "equal",
        "lower",
    };
    EXPECT_EQ(log.Entries(), expected);
}

TEST_F(JbmManagerTest, InterruptJobsDropsInterruptibleNonCriticalJobsAfterTheyReturn)
{
    manager.InitWithCount(2, 0x20000);
    LOG log;
    GATE_JOB gate(true);
    HoldWorker(gate, 1);
    INTERRUPTIBLE_JOB optional("optional", &log, false);
    INTERRUPTIBLE_JOB critical("critical", &log, true);
    COUNTING_JOB plain("plain", &log);
    manager.AddJob(0x2u, &optional);
    manager.AddJob(0x2u, &critical);
    manager.AddJob(0x2u, &plain);

    manager.InterruptJobs(0x2u);
    manager.WaitJobs(0x2u);

    // The gate was let go by its interrupt and was not run again.
    EXPECT_EQ(gate.runs.load(), 1);
    EXPECT_FALSE(gate.timedOut.load());
    const std::vector<std::string> expected = {
        "optional interrupt",
        "optional run 1 flag 1",   // runs with its flag set, then is dropped
        "critical run 1 flag 0",
        "plain",
    };
    EXPECT_EQ(log.Entries(), expected);

    // The abort ends with the drained queue: queued again, the job resumes.
    manager.AddJob(0x2u, &optional);
    manager.WaitJobs(0x2u);
    const std::vector<std::string> after = {"optional resume", "optional run 2 flag 0"};
    std::vector<std::string> entries = log.Entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 4, entries.end()), after);
}

TEST_F(JbmManagerTest, WaitJobsReturnsAtOnceForNoWorkersOrIdleOnes)
{
    manager.InitWithCount(3, 0x20000);
    GATE_JOB gate;
    HoldWorker(gate, 1);
    COUNTING_JOB behind("behind");
    manager.AddJob(0x2u, &behind);
    {
        BACKGROUND wait([&] {
            manager.WaitJobs(0);
            manager.WaitJobs(0x4u);          // worker 2 is idle
            manager.WaitJobs(0xFFFFFF80u);   // no such workers
        });
        EXPECT_TRUE(wait.Finished());
        gate.release.Set();   // also ends a wait that wrongly blocked
    }
    // Waiting on the held worker returns once everything queued before the
    // wait is done, the job behind the gate included.
    manager.WaitJobs(0x2u);
    EXPECT_EQ(behind.Runs(1), 1);
}

TEST_F(JbmManagerTest, SelfBitAddsTheCallingThreadsOwnWorker)
{
    manager.InitWithCount(3, 0x20000);

    // From the main thread: its own worker 0, inline.
    COUNTING_JOB fromMain("main");
    manager.AddJob(jbmMASK_SELF, &fromMain);
    EXPECT_EQ(fromMain.Runs(0), 1);
    EXPECT_EQ(fromMain.TotalRuns(), 1);

    // From a worker thread: inline on that thread; with forceQueue, queued
    // behind the running job instead.
    struct ADDING_JOB : jbmJOB {
        ADDING_JOB(jbmMANAGER& m, bool f) : jbmJOB("adding"), manager(m), force(f), inner("inner") {}
        void Run(int index) override
        {
            manager.AddJob(jbmMASK_SELF, &inner, force);
            innerRunsAtReturn.store(inner.Runs(index));
        }
        jbmMANAGER& manager;
        bool force;
        COUNTING_JOB inner;
        std::atomic<int> innerRunsAtReturn{-1};
    };
    ADDING_JOB direct(manager, false);
    ADDING_JOB forced(manager, true);
    manager.AddJob(0x4u, &direct);
    manager.AddJob(0x4u, &forced);
    manager.WaitJobs(0x4u);
    EXPECT_EQ(direct.innerRunsAtReturn.load(), 1);
    EXPECT_EQ(direct.inner.Runs(2), 1);
    EXPECT_EQ(direct.inner.TotalRuns(), 1);
    EXPECT_EQ(forced.innerRunsAtReturn.load(), 0);
    EXPECT_EQ(forced.inner.Runs(2), 1);
    EXPECT_EQ(forced.inner.TotalRuns(), 1);
    EXPECT_FALSE(direct.inner.RanOnWrongThread());
    EXPECT_FALSE(forced.inner.RanOnWrongThread());

    // From a thread that never set its index: no worker of its own, and
    // nothing runs inline on it.
    COUNTING_JOB fromStranger("stranger");
    {
        BACKGROUND stranger([&] {
            manager.AddJob(jbmMASK_SELF, &fromStranger);
            manager.AddJob(jbmMASK_SELF | 0x2u, &fromStranger);
            manager.WaitJobs(0x2u);
        });
        ASSERT_TRUE(stranger.Finished());
    }
    EXPECT_EQ(fromStranger.Runs(1), 1);
    EXPECT_EQ(fromStranger.TotalRuns(), 1);
    EXPECT_EQ(fromStranger.Queued(1), 1);
    EXPECT_FALSE(fromStranger.RanOnWrongThread());
}

TEST_F(JbmManagerTest, SyncJobWaitEndsWithItsRun)
{
    manager.InitWithCount(2, 0x20000);
    struct SYNC : jbmSYNC_JOB {
        SYNC() : jbmSYNC_JOB("sync") {}
        void Run(int) override { runs.fetch_add(1); }
        std::atomic<int> runs{0};
    };
    SYNC job;

    // Never queued: no event, nothing to wait for.
    EXPECT_EQ(job.GetWorkerIndex(), -1);
    {
        BACKGROUND wait([&] { job.Wait(); });
        EXPECT_TRUE(wait.Finished());
    }

    GATE_JOB gate;
    HoldWorker(gate, 1);
    manager.AddJob(0x2u, &job);
    EXPECT_EQ(job.GetWorkerIndex(), 1);
    {
        BACKGROUND wait([&] { job.Wait(); });
        gate.release.Set();
        ASSERT_TRUE(wait.Finished());
        EXPECT_EQ(job.runs.load(), 1);
        EXPECT_EQ(job.GetWorkerIndex(), -1);
    }
    // Done: waits return at once until it is queued again.
    {
        BACKGROUND wait([&] { job.Wait(); });
        EXPECT_TRUE(wait.Finished());
    }

    // Inline on the main thread: done by the time AddJob returns.
    manager.AddJob(jbmMASK_MAIN, &job);
    EXPECT_EQ(job.runs.load(), 2);
    EXPECT_EQ(job.GetWorkerIndex(), -1);
    job.Wait();
    manager.WaitJobs(jbmMASK_ALL);
}

TEST_F(JbmManagerTest, ShutdownRunsQueuedJobsThenLeavesAFreshManager)
{
    manager.InitWithCount(3, 0x20000);
    std::vector<std::unique_ptr<COUNTING_JOB>> jobs;
    for (int i = 0; i < 20; ++i) {
        jobs.push_back(std::make_unique<COUNTING_JOB>("queued"));
        manager.AddJob(0x6u, jobs.back().get());
    }
    manager.Shutdown();
    EXPECT_EQ(manager.GetWorkerCount(), 0);
    EXPECT_FALSE(manager.GetWorker(1).IsInitialised());
    for (const auto& job : jobs) {
        EXPECT_EQ(job->Runs(1), 1);
        EXPECT_EQ(job->Runs(2), 1);
    }

    // Jobs added to a fresh manager go nowhere; a new Init works again.
    COUNTING_JOB nowhere("nowhere");
    manager.AddJob(jbmMASK_ALL, &nowhere);
    EXPECT_EQ(nowhere.TotalRuns(), 0);
    manager.InitWithCount(2, 0x20000);
    COUNTING_JOB again("again");
    manager.AddJob(0x2u, &again);
    manager.WaitJobs(0x2u);
    EXPECT_EQ(again.Runs(1), 1);
}

// Sets its event when the thread that first ran a THREAD_END_WATCH_JOB
// ends (the event is shared: the thread may end after the test let go).
struct THREAD_END_SIGNAL {
    std::shared_ptr<TEST_EVENT> ended;
    ~THREAD_END_SIGNAL()
    {
        if (ended)
            ended->Set();
    }
};
thread_local THREAD_END_SIGNAL gThreadEnd;

class THREAD_END_WATCH_JOB : public jbmJOB {
public:
    explicit THREAD_END_WATCH_JOB(std::shared_ptr<TEST_EVENT> ended) : jbmJOB("watch"), m_ended(std::move(ended)) {}
    void Run(int) override { gThreadEnd.ended = m_ended; }

private:
    std::shared_ptr<TEST_EVENT> m_ended;
};

// Counts its run, then makes a call.
class CALLING_JOB : public COUNTING_JOB {
public:
    CALLING_JOB(const char* name, std::function<void()> call, LOG* log = nullptr, int32_t priority = 3)
        : COUNTING_JOB(name, log, priority), m_call(std::move(call))
    {
    }
    void Run(int index) override
    {
        COUNTING_JOB::Run(index);
        m_call();
    }

private:
    std::function<void()> m_call;
};

// Runs `before`, then adds the next job to the mask's workers.
struct ADDING_JOB : CALLING_JOB {
    ADDING_JOB(jbmMANAGER* manager, uint32_t mask, jbmJOB* next, std::function<void()> before = {})
        : CALLING_JOB("adding", [manager, mask, next, before = std::move(before)] {
              if (before)
                  before();
              manager->AddJob(mask, next);
          })
    {
    }
};

// A job still running when Shutdown starts adds one to an idle worker only
// after giving that worker's thread time to end: no worker ends while a job
// can still give it work, and the added job runs on its own worker's thread.
TEST_F(JbmManagerTest, ShutdownRunsJobsThatRunningJobsAddOnTheirOwnWorkers)
{
    manager.InitWithCount(3, 0x20000);
    auto workerEnded = std::make_shared<TEST_EVENT>();
    THREAD_END_WATCH_JOB watch(workerEnded);
    manager.AddJob(0x2u, &watch);
    manager.WaitJobs(0x2u);

    COUNTING_JOB added("added");
    std::atomic<bool> endedFirst{false};
    ADDING_JOB adding(&manager, 0x2u, &added, [&] { endedFirst.store(workerEnded->WaitFor(50)); });
    manager.AddJob(0x4u, &adding);
    manager.Shutdown();
    EXPECT_FALSE(endedFirst.load());
    EXPECT_EQ(adding.Runs(2), 1);
    EXPECT_EQ(added.Runs(1), 1);
    EXPECT_EQ(added.TotalRuns(), 1);
    EXPECT_FALSE(added.RanOnWrongThread());
    EXPECT_TRUE(workerEnded->Wait());
}

// A chain of jobs, each adding the next to another worker, started just
// before Shutdown, runs to its end: Shutdown returns only once no worker
// has work left, however the work moves between them.
TEST_F(JbmManagerTest, ShutdownRunsAChainOfJobsHoppingBetweenWorkersToItsEnd)
{
    constexpr int kWorkers = 4;
    constexpr int kHops = 300;
    manager.InitWithCount(kWorkers, 0x20000);
    auto workerOf = [](int hop) { return 1 + hop % (kWorkers - 1); };
    COUNTING_JOB last("last");
    std::vector<std::unique_ptr<ADDING_JOB>> hops(kHops);
    for (int hop = kHops - 1; hop >= 0; --hop) {
        jbmJOB* next = hop + 1 < kHops ? static_cast<jbmJOB*>(hops[size_t(hop) + 1].get()) : &last;
        hops[size_t(hop)] = std::make_unique<ADDING_JOB>(&manager, 1u << workerOf(hop + 1), next);
    }
    manager.AddJob(1u << workerOf(0), hops[0].get());
    manager.Shutdown();
    for (int hop = 0; hop < kHops; ++hop) {
        SCOPED_TRACE(hop);
        ASSERT_EQ(hops[size_t(hop)]->Runs(workerOf(hop)), 1);
        ASSERT_EQ(hops[size_t(hop)]->TotalRuns(), 1);
    }
    EXPECT_EQ(last.Runs(workerOf(kHops)), 1);
}

// A movable job queued on the main thread's worker (which has no thread)
// is taken by a worker thread that just ran out of work, or dropped unrun
// by Shutdown; it is never taken once the threads were asked to end, where
// the job it adds to another worker would be lost. The two race at every
// round (a worker thread ends its job just as Shutdown finds everything
// idle), so many rounds are run.
TEST_F(JbmManagerTest, ShutdownNeverLetsAThreadTakeAJobItDrops)
{
    int lost = 0;
    int ran = 0;
    for (int round = 0; round < 8000; ++round) {
        manager.InitWithCount(3, 0x20000);
        COUNTING_JOB busy("busy");
        COUNTING_JOB added("added");
        ADDING_JOB taken(&manager, 0x4u, &added);
        taken.movable = true;
        manager.AddJob(0x2u, &busy);
        manager.AddJob(0x1u, &taken, true);
        manager.Shutdown();
        ASSERT_LE(taken.TotalRuns(), 1) << "round " << round;
        ran += taken.TotalRuns();
        if (added.TotalRuns() != taken.TotalRuns())
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << ran << " taken jobs";
}

// Movable jobs: an idle worker takes them from a busy worker's queue.

// A movable gate: once it runs on some worker, holds it until released.
GATE_JOB* MovableGate(GATE_JOB& gate)
{
    gate.movable = true;
    return &gate;
}

TEST_F(JbmManagerTest, MovableJobBehindABusyWorkerRunsOnAnIdleOneAndCountsForItsOwnUntilItEnds)
{
    manager.InitWithCount(3, 0x20000);
    GATE_JOB held;
    HoldWorker(held, 1);

    // Worker 1 cannot start it; worker 2 takes it and runs it as worker 2.
    GATE_JOB moved;
    manager.AddJob(0x2u, MovableGate(moved));
    ASSERT_TRUE(moved.started.Wait());
    EXPECT_EQ(moved.ranOn.load(), 2);
    EXPECT_EQ(held.runs.load(), 1);
    // Still pending on worker 1, the worker it was queued on; worker 2's
    // own queue is empty.
    EXPECT_EQ(manager.GetWorker(1).GetQueueCount(), 2);
    EXPECT_EQ(manager.GetWorker(2).GetQueueCount(), 0);
    {
        BACKGROUND wait([&] { manager.WaitJobs(0x4u); });
        EXPECT_TRUE(wait.Finished());
    }

    // Worker 1 drains its own queue; a wait on it still waits for the job
    // that runs elsewhere.
    held.release.Set();
    std::atomic<bool> movedRunningAtReturn{true};
    {
        BACKGROUND wait([&] {
            manager.WaitJobs(0x2u);
            movedRunningAtReturn.store(manager.GetWorker(1).GetQueueCount() != 0 || moved.runs.load() != 1);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        moved.release.Set();
        ASSERT_TRUE(wait.Finished());
    }
    EXPECT_FALSE(movedRunningAtReturn.load());
    EXPECT_FALSE(held.timedOut.load());
    EXPECT_FALSE(moved.timedOut.load());
}

TEST_F(JbmManagerTest, OnlyTheNextMovableJobIsTakenAndOtherJobsStayOnTheirWorker)
{
    // An interruptible job is never moved, whatever it answers.
    struct INTERRUPTIBLE_MOVABLE : COUNTING_JOB {
        INTERRUPTIBLE_MOVABLE(const char* name, LOG* log) : COUNTING_JOB(name, log) { movable = true; }
        bool CanInterrupt() const override { return true; }
    };
    struct CASE {
        const char* title;
        bool interruptible;
    };
    const CASE cases[] = {{"bound job", false}, {"interruptible movable job", true}};

    manager.InitWithCount(3, 0x20000);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.title);
        LOG log;
        GATE_JOB held;
        HoldWorker(held, 1);
        COUNTING_JOB bound("stays", &log);
        INTERRUPTIBLE_MOVABLE interruptible("stays", &log);
        COUNTING_JOB& first = c.interruptible ? interruptible : bound;
        COUNTING_JOB behind("behind", &log);
        behind.movable = true;
        manager.AddJob(0x2u, &first);
        manager.AddJob(0x2u, &behind);

        // Worker 2 keeps looking for work meanwhile: the job next in line
        // stays, and the movable one behind it waits until that one starts
        // (after which it may run on either worker).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(first.TotalRuns(), 0);
        EXPECT_EQ(behind.TotalRuns(), 0);

        held.release.Set();
        manager.WaitJobs(0x2u);
        EXPECT_EQ(first.Runs(1), 1);
        EXPECT_EQ(first.TotalRuns(), 1);
        EXPECT_EQ(behind.TotalRuns(), 1);
        EXPECT_FALSE(first.RanOnWrongThread());
        EXPECT_FALSE(behind.RanOnWrongThread());
    }
}

TEST_F(JbmManagerTest, TakenJobsStartInTheirQueuesOrder)
{
    manager.InitWithCount(3, 0x20000);
    GATE_JOB held;
    HoldWorker(held, 1);
    // Worker 2 is busy with a job it took, while the queue fills.
    GATE_JOB thiefBusy;
    manager.AddJob(0x2u, MovableGate(thiefBusy));
    ASSERT_TRUE(thiefBusy.started.Wait());
    ASSERT_EQ(thiefBusy.ranOn.load(), 2) << "held on " << held.ranOn.load() << " runs " << held.runs.load()
                                         << " timed out " << held.timedOut.load();

    LOG log;
    std::atomic<int> left{4};
    TEST_EVENT done;
    auto countDown = [&] {
        if (left.fetch_sub(1) == 1)
            done.Set();
    };
    CALLING_JOB a("a", countDown, &log, 3);
    CALLING_JOB b("b", countDown, &log, 5);
    CALLING_JOB c("c", countDown, &log, 3);
    CALLING_JOB d("d", countDown, &log, 9);
    for (CALLING_JOB* job : {&a, &b, &c, &d}) {
        job->movable = true;
        manager.AddJob(0x2u, job);
    }

    // The one thief takes them one by one: higher priorities first, equal
    // ones in arrival order, as worker 1 would have run them.
    thiefBusy.release.Set();
    ASSERT_TRUE(done.Wait());
    const std::vector<std::string> expected = {"d", "b", "a", "c"};
    EXPECT_EQ(log.Entries(), expected);
    for (CALLING_JOB* job : {&a, &b, &c, &d}) {
        EXPECT_EQ(job->Runs(2), 1);
        EXPECT_FALSE(job->RanOnWrongThread());
    }
    held.release.Set();
    manager.WaitJobs(jbmMASK_ALL);
    EXPECT_EQ(held.runs.load(), 1);
}

// A movable job that releases the gate when it runs.
struct RELEASING_JOB : CALLING_JOB {
    explicit RELEASING_JOB(GATE_JOB* gate) : CALLING_JOB("releasing", [gate] { gate->release.Set(); })
    {
        movable = true;
    }
};

TEST_F(JbmManagerTest, WaitJobsOnTheMainThreadRunsJobsTheAwaitedWorkerGivesUpButNotFromWithinAJob)
{
    // One worker thread, held: only the waiting main thread can run the job
    // that lets it go.
    manager.InitWithCount(2, 0x20000);
    {
        GATE_JOB held;
        HoldWorker(held, 1);
        RELEASING_JOB releasing(&held);
        manager.AddJob(0x2u, &releasing);
        manager.WaitJobs(0x2u);
        EXPECT_EQ(releasing.Runs(0), 1);
        EXPECT_EQ(releasing.TotalRuns(), 1);
        EXPECT_FALSE(releasing.RanOnWrongThread());
        EXPECT_FALSE(held.timedOut.load());
    }

    // The same wait made by a job running on the main thread runs nothing
    // in between: the job waits for worker 1, which runs it once let go.
    {
        GATE_JOB held;
        HoldWorker(held, 1);
        RELEASING_JOB releasing(&held);
        manager.AddJob(0x2u, &releasing);
        struct WAITING_JOB : jbmJOB {
            explicit WAITING_JOB(jbmMANAGER& m) : jbmJOB("waiting"), manager(m) {}
            void Run(int) override { manager.WaitJobs(0x2u); }
            jbmMANAGER& manager;
        };
        WAITING_JOB waiting(manager);
        BACKGROUND letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held.release.Set();
        });
        manager.AddJob(jbmMASK_MAIN, &waiting);
        EXPECT_EQ(releasing.Runs(1), 1);
        EXPECT_EQ(releasing.TotalRuns(), 1);
        EXPECT_FALSE(releasing.RanOnWrongThread());
        EXPECT_TRUE(letGo.Finished());
    }
}

TEST_F(JbmManagerTest, MixedJobsOverBusyWorkersRunOnceEachAndWaitJobsCoversThemAll)
{
    // Some jobs take a little while, so that queues back up and idle
    // workers (and the waiting main thread) take the movable ones.
    struct MIXED_JOB : COUNTING_JOB {
        MIXED_JOB() : COUNTING_JOB("mixed") {}
        void Run(int index) override
        {
            COUNTING_JOB::Run(index);
            for (int i = 0; i < spin; ++i)
                sink.fetch_add(1, std::memory_order_relaxed);
        }
        int spin = 0;
        std::atomic<int> sink{0};
    };
    constexpr int kWorkers = 5;
    constexpr int kJobs = 300;
    constexpr int kRounds = 20;
    manager.InitWithCount(kWorkers, 0x20000);
    std::vector<std::unique_ptr<MIXED_JOB>> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.push_back(std::make_unique<MIXED_JOB>());
        jobs.back()->movable = i % 3 != 0;
        jobs.back()->spin = i % 7 == 0 ? 2000 : 0;
    }
    // Most jobs go to worker 1, the rest spread over the others.
    auto workerOf = [](int i) { return i % 2 == 0 ? 1 : 1 + i % (kWorkers - 1); };

    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kJobs; ++i)
            manager.AddJob(1u << workerOf(i), jobs[i].get());
        manager.WaitJobs(jbmMASK_ALL);
        for (int i = 0; i < kJobs; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(jobs[i]->TotalRuns(), round);
            if (!jobs[i]->movable) {
                ASSERT_EQ(jobs[i]->Runs(workerOf(i)), round);
            }
        }
        for (int w = 0; w < kWorkers; ++w)
            ASSERT_EQ(manager.GetWorker(w).GetQueueCount(), 0) << "worker " << w;
    }

    // Shutdown with movable work still queued runs all of it once more.
    for (int i = 0; i < kJobs; ++i)
        manager.AddJob(1u << workerOf(i), jobs[i].get());
    manager.Shutdown();
    for (const auto& job : jobs) {
        EXPECT_EQ(job->TotalRuns(), kRounds + 1);
        EXPECT_FALSE(job->RanOnWrongThread());
    }
}

// Waits about `ns` nanoseconds, spinning (finer than a sleep).
void SpinFor(int64_t ns)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Jobs arrive at random moments of a worker's idle time, up to well past the
// time it keeps looking for work: while it runs, while it looks, as it falls
// asleep and once it sleeps. Each reaches its worker and runs there.
TEST_F(JbmManagerTest, JobsArrivingAsTheirWorkerFallsAsleepRunEveryTime)
{
    manager.InitWithCount(3, 0x20000);
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        SpinFor(int64_t(rng() % 120000));
        TEST_EVENT done;
        CALLING_JOB job("signal", [&] { done.Set(); });
        const int worker = 1 + round % 2;
        manager.AddJob(1u << worker, &job);
        ASSERT_TRUE(done.Wait());
        manager.WaitJobs(1u << worker);
        EXPECT_EQ(job.Runs(worker), 1);
    }
}

// A worker busy with a job that only the movable job queued behind it lets
// go: the other worker thread, looking for work or asleep by then, is woken
// to take it, whether it arrives before the busy worker starts the first job
// or after. (A thread without a worker of its own waits, so that nothing
// else takes the job.)
TEST_F(JbmManagerTest, ASleepingWorkerIsWokenToTakeTheJobBehindABusyOne)
{
    manager.InitWithCount(3, 0x20000);
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        SpinFor(int64_t(rng() % 120000));
        GATE_JOB held;
        RELEASING_JOB releasing(&held);
        manager.AddJob(0x2u, &held);
        SpinFor(int64_t(rng() % 3 == 0 ? rng() % 20000 : 0));
        manager.AddJob(0x2u, &releasing);
        BACKGROUND wait([&] { manager.WaitJobs(0x2u); });
        ASSERT_TRUE(wait.Finished());
        ASSERT_FALSE(held.timedOut.load());
        EXPECT_EQ(releasing.Runs(2), 1);
        EXPECT_EQ(releasing.TotalRuns(), 1);
    }
}

// A job that ends a burst on its worker.
class LAST_JOB final : public COUNTING_JOB {
public:
    LAST_JOB() : COUNTING_JOB("last") {}
    bool EndsBurst() const override { return true; }
};

// Waits, bounded, until the worker thread sleeps.
bool FallsAsleep(const jbmWORKER& worker)
{
    for (int i = 0; i < 1000000 && !worker.IsSleeping(); ++i)
        std::this_thread::yield();
    return worker.IsSleeping();
}

// A job added on several workers while they sleep (all of them woken with
// one call) runs exactly once on each worker of its mask, and only there,
// and WaitJobs returns only after the last run ended. On the calling
// thread's own worker it runs after the others were woken: its inline run
// waits for the other runs to start.
TEST_F(JbmManagerTest, AJobAddedOnSleepingWorkersWakesEachOfItsMaskAndTheWaitCoversEveryRun)
{
    manager.InitWithCount(jbmMAX_WORKERS, 0x20000);
    const int count = manager.GetWorkerCount();
    ASSERT_EQ(count, jbmMAX_WORKERS);
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        for (int i = 1; i < count; ++i)
            ASSERT_TRUE(FallsAsleep(manager.GetWorker(i)));
        const uint32_t mask = uint32_t(rng()) & ((1u << count) - 1u);
        const int others = __builtin_popcount(mask & ~1u);
        std::atomic<int> started{0};
        std::atomic<int> ended{0};
        std::atomic<bool> inlineSawAll{true};
        const int64_t spin = rng() % 2 == 0 ? 30000 : 0;
        CALLING_JOB job("sleepers", [&] {
            if (osGetThreadIndex() == 0) {
                for (int i = 0; i < 100000000 && started.load() < others; ++i)
                    std::this_thread::yield();
                inlineSawAll.store(started.load() == others);
            } else {
                started.fetch_add(1);
                SpinFor(spin);
            }
            ended.fetch_add(1);
        });
        manager.AddJob(mask, &job);
        BACKGROUND wait([&] { manager.WaitJobs(mask); });
        ASSERT_TRUE(wait.Finished());
        EXPECT_EQ(ended.load(), __builtin_popcount(mask));
        EXPECT_TRUE(inlineSawAll.load());
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(job.Runs(i), (mask >> i) & 1u) << "worker " << i;
        EXPECT_FALSE(job.RanOnWrongThread());
    }
}

// After a job that ends a burst the worker sleeps without looking for work
// first, and work queued behind such a job still runs; after any other job
// it looks for work before it sleeps.
TEST_F(JbmManagerTest, AfterAJobThatEndsABurstItsWorkerSleepsWithoutLookingForWork)
{
    manager.InitWithCount(2, 0x20000);
    jbmWORKER& worker = manager.GetWorker(1);
    ASSERT_TRUE(FallsAsleep(worker));
    const int64_t looks = worker.GetLookCount();
    LAST_JOB last;
    for (int round = 0; round < 20; ++round) {
        manager.AddJob(0x2u, &last);
        manager.WaitJobs(0x2u);
        ASSERT_TRUE(FallsAsleep(worker)) << round;
    }
    EXPECT_EQ(last.Runs(1), 20);
    EXPECT_EQ(worker.GetLookCount(), looks);

    // A job queued while the last one runs runs next, and the look follows it.
    GATE_JOB gate;
    COUNTING_JOB after("after");
    HoldWorker(gate, 1);
    manager.AddJob(0x2u, &last);
    manager.AddJob(0x2u, &after);
    gate.release.Set();
    manager.WaitJobs(0x2u);
    ASSERT_TRUE(FallsAsleep(worker));
    EXPECT_EQ(after.Runs(1), 1);
    EXPECT_EQ(worker.GetLookCount(), looks + 1);
}

// A gate job that says it runs long.
class LONG_GATE_JOB final : public GATE_JOB {
public:
    bool RunsLong() const override { return true; }
};

// A wait for a worker that queues or runs a long job sleeps without looking
// for the end first (whether it begins before the job ends or after); a
// wait for an ordinary job looks first. Either ends with the job.
TEST_F(JbmManagerTest, AWaitForALongJobSleepsWithoutLookingForItsEnd)
{
    manager.InitWithCount(2, 0x20000);
    jbmWORKER& worker = manager.GetWorker(1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        LONG_GATE_JOB gate;
        COUNTING_JOB behind("behind");
        HoldWorker(gate, 1);
        manager.AddJob(0x2u, &behind);
        const int64_t looks = worker.GetWaitLookCount();
        BACKGROUND release([&] {
            for (int i = 0; i < round * 50; ++i)
                std::this_thread::yield();
            gate.release.Set();
        });
        manager.WaitJobs(0x2u);
        EXPECT_EQ(behind.Runs(1), 1);
        EXPECT_EQ(worker.GetWaitLookCount(), looks);
        ASSERT_TRUE(release.Finished());
    }
    // An ordinary job: the wait looks (the release waits for the look).
    GATE_JOB gate;
    HoldWorker(gate, 1);
    const int64_t looks = worker.GetWaitLookCount();
    BACKGROUND release([&] {
        for (int i = 0; i < 10000000 && worker.GetWaitLookCount() == looks; ++i)
            std::this_thread::yield();
        gate.release.Set();
    });
    manager.WaitJobs(0x2u);
    ASSERT_TRUE(release.Finished());
    EXPECT_EQ(worker.GetWaitLookCount(), looks + 1);
    EXPECT_FALSE(gate.timedOut.load());
}

}   // namespace
