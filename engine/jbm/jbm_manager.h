// The job manager: one worker per processor, each with its own queue.
//
// Worker 0 stands for the thread that ran Init (the main thread) and has no
// thread of its own; every other worker runs an operating-system thread
// named "JBM_THREAD_%d" that stores its worker index as the thread index
// (os/os_thread.h). AddJob queues a job on every worker of a bit mask (bit i
// = worker i; bit 28 adds the calling thread's own worker); a job added for
// the calling thread's own worker runs at once, inline, without a lock.
// WaitJobs blocks until every job queued on the mask's workers has ended.
// A thread that never set its index (-1) has no worker of its own: bit 28
// adds nothing for it and nothing runs inline on it.
//
// Each queue holds higher priorities first and, within one priority, the
// order in which the jobs reached the worker. A job arriving with a higher
// priority than an interruptible job that runs interrupts it; the
// interrupted job stays queued and runs again, resumed, when it comes first
// again.
//
// Moving work: a worker whose queue is empty looks at the other workers'
// queues and takes the job next in line (the first one not running) when
// that job answers CanRunOnAnyWorker and cannot be interrupted; it runs it
// with its own index. Every other job runs only on the worker it was queued
// on. A taken job still counts for the worker it was queued on: WaitJobs on
// that worker waits for its end. So the jobs of a queue start in the
// queue's order, wherever they run.
//
// Waiting: a worker that runs out of work stays awake for a short while
// (kIdleSpinNs in the source, about 20 microseconds, with pause
// instructions between looks), looking for its own work and work to take,
// before it sleeps on its condition; after a job that answers EndsBurst
// (jbm_job.h) it sleeps at once. AddJob wakes a worker only when it
// sleeps; a worker busy with a job that has a job to give wakes one
// sleeping worker to take it. WaitJobs looks for the end likewise (as
// long) before it sleeps, and at once while the worker queues or runs a job
// that answers RunsLong; called from a thread that is a worker of
// its own and not from within a job (the main thread, say), it meanwhile
// runs the jobs the awaited workers give up, with its own index.
//
// The worker count follows the processor count, capped at
// jbmMAX_WORKERS so that no worker takes the loading-screen thread's index
// 7 and the frame's 8-bit masks reach every worker. The process's manager
// (Get) is never destroyed, so its threads run until the process ends;
// any other manager stops its threads in Shutdown or its destructor.
//
// Callers' part: jobs for worker 0 are added only from the thread with
// index 0 (they run inline there; worker 0 has no thread to take up a
// queued job), a job never waits on its own worker, and a job that answers
// CanRunOnAnyWorker never waits for other jobs at all (jbm_job.h).
//
// Threads: Init and AddWorkers on the main thread before any job traffic;
// Shutdown on the main thread once nothing but the jobs still queued or
// running adds jobs; AddJob, WaitJobs and InterruptJobs from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/ds/ds_vector.h"
#include "engine/jbm/jbm_job.h"
#include "engine/os/os_event.h"

// Room in the worker table, and the most workers Init makes (indices 0..6).
constexpr int jbmWORKER_TABLE_SIZE = 16;
constexpr int jbmMAX_WORKERS = 7;

// Masks the frame uses.
constexpr uint32_t jbmMASK_MAIN = 0x1;              // the main thread
constexpr uint32_t jbmMASK_ALL = 0xFF;              // every worker
constexpr uint32_t jbmMASK_WORKER_THREADS = 0xFE;   // every worker but the main thread
constexpr uint32_t jbmMASK_SELF = 1u << 28;         // the calling thread's own worker

class jbmMANAGER;

class jbmWORKER {
public:
    jbmWORKER() = default;
    ~jbmWORKER();
    jbmWORKER(const jbmWORKER&) = delete;
    jbmWORKER& operator=(const jbmWORKER&) = delete;

    // Stores the index and, for an index other than 0, starts the worker's
    // thread (stackSize -1 or 0: the default stack). priorityLevel is
    // recorded only: thread priorities stay unchanged. False, leaving a
    // fresh record, when the thread cannot be made (a worker without its
    // thread would hold its jobs forever).
    bool Init(jbmMANAGER* manager, int index, int priorityLevel, int stackSize);
    // Queues the job (or runs it at once when the worker is the calling
    // thread's and force is false).
    void Enqueue(jbmJOB* job, bool force);
    // Waits without time-out until every job queued here has ended (those
    // another worker took included); a caller with a worker of its own, not
    // inside a job, runs the jobs this worker gives up meanwhile.
    void WaitIdle();
    // Sets the abort flag and interrupts every queued interruptible job
    // that is not critical.
    void InterruptAll();

    bool IsInitialised() const { return m_ready; }
    int GetIndex() const { return m_index; }
    // Jobs queued here that have not ended, the running ones and those
    // another worker took included (tests, statistics).
    int GetQueueCount();
    // Whether the worker thread sleeps on its condition, and how many
    // times it looked for work before it slept (tests, statistics).
    bool IsSleeping() const { return m_sleeping.load(std::memory_order_acquire); }
    int64_t GetLookCount() const { return m_looks.load(std::memory_order_relaxed); }
    // How many waits for this worker's jobs looked for their end (tests,
    // statistics).
    int64_t GetWaitLookCount() const { return m_waitLooks.load(std::memory_order_relaxed); }

private:
    friend class jbmMANAGER;
    static void ThreadMain(void* argument);   // argument: the worker record
    void Loop();
    // Runs the queue front to back until it is empty; called and returns
    // with the lock held. True when it ran a job and the last one answered
    // EndsBurst.
    bool DrainQueue(std::unique_lock<std::mutex>& lock);
    // Stays awake for a short while, running jobs taken from other workers;
    // true as soon as the own queue holds a job or a stop was asked for,
    // false once the time ran out idle.
    bool SpinForWork();
    // Sleeps on m_wake; called and returns with the lock held.
    void Sleep(std::unique_lock<std::mutex>& lock);
    // Wakes the worker, when it sleeps, to look for work to take; false
    // when it was awake or already asked.
    bool AskToLook();
    void Insert(jbmJOB* job);
    // Removes and returns the job next in line (the first not running) when
    // another worker may run it (null when there is none or the lock is
    // busy); the job stays pending here until RunGivenJob ends it.
    jbmJOB* GiveJob();
    // Runs the job GiveJob gives, when this worker offers one, on the
    // calling thread with `index`, and ends it here; false when none was
    // given.
    bool RunGivenJob(int index);
    // `count` pending jobs have ended (or were dropped), `longs` of them
    // answering RunsLong; wakes the waits when none is left. Caller holds
    // the lock.
    void JobsEnded(int32_t count, int32_t longs);
    // The queue position of the job next in line when another worker may
    // run it, else -1; caller holds the lock.
    int32_t OfferedPosition() const;
    void PublishCounts();
    // Asks the worker thread to end once its queue has drained.
    void RequestStop();
    // Waits for the thread asked to end and closes its handle.
    void Join();
    // Leaves a fresh record.
    void Reset();
    // RequestStop, Join and Reset (Init failure, destructor).
    void Stop();

    jbmMANAGER* m_manager = nullptr;
    int m_index = -1;
    osHANDLE m_thread = nullptr;
    bool m_ready = false;
    int m_priorityLevel = 0;
    // The worker's own lock and its two conditions: a job queued on an
    // empty queue while the worker sleeps (m_wake) and the last pending job
    // ended (m_idle, which WaitIdle sleeps on).
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Under m_lock: the queue, sorted, where the running job stays until it
    // ends; the running job's position in the queue (-1: none); the abort
    // flag; whether another worker asked this one, asleep, to look for work
    // to take.
    dsVECTOR<jbmJOB*> m_queue;
    int32_t m_running = -1;
    bool m_abort = false;
    bool m_lookAround = false;
    // Written under m_lock, read without it by the waits and by workers
    // looking for work: the stop request; whether the worker sleeps on
    // m_wake; the queue's length; whether the job next in line may be taken
    // (GiveJob would give it); the jobs queued here that have not ended
    // yet, wherever they run.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sleeping{false};
    std::atomic<int32_t> m_queued{0};
    std::atomic<bool> m_offer{false};
    std::atomic<int32_t> m_pending{0};
    // Written by the worker thread only: the looks for work (SpinForWork).
    std::atomic<int64_t> m_looks{0};
    // The pending jobs that answer RunsLong (changed under m_lock, read
    // without it by the waits), and the waits that looked for the end.
    std::atomic<int32_t> m_longPending{0};
    std::atomic<int64_t> m_waitLooks{0};
};

class jbmMANAGER {
public:
    jbmMANAGER() = default;
    ~jbmMANAGER();   // Shutdown
    jbmMANAGER(const jbmMANAGER&) = delete;
    jbmMANAGER& operator=(const jbmMANAGER&) = delete;

    // The process's manager (built on first use, never destroyed); Init
    // makes a manager the global one, null before.
    static jbmMANAGER& Get();
    static jbmMANAGER* GetGlobal();

    // Worker count = processors + extraCount, capped at jbmMAX_WORKERS, and
    // stopping at the first worker that cannot be made. Processor workers
    // get the given stack size; extra worker i gets priority level
    // max(1, processors + 2 - i) and its entry of extraStackSizes (null:
    // default stacks). The calling thread becomes worker 0 and stores thread
    // index 0. A second Init does nothing.
    void Init(int stackSize, int extraCount = 0, const int* extraStackSizes = nullptr);
    // As Init with the processor count given (tests).
    void InitWithCount(int processorCount, int stackSize);
    // Appends and initialises `count` workers, within jbmMAX_WORKERS.
    void AddWorkers(int count, int stackSize);

    // Queues the job on every initialised worker of the mask, highest index
    // first; on the calling thread's own worker it runs at once unless
    // forceQueue is set.
    void AddJob(uint32_t mask, jbmJOB* job, bool forceQueue = false);
    // Waits, highest index first, until every initialised worker of the mask
    // has emptied its queue (all jobs queued before the call are done).
    void WaitJobs(uint32_t mask);
    // Interrupts the queued interruptible, non-critical jobs of the mask's
    // workers; those are dropped after they return instead of kept.
    void InterruptJobs(uint32_t mask);

    int GetWorkerCount() const { return m_workerCount.load(std::memory_order_acquire); }
    jbmWORKER& GetWorker(int index) { return m_workers[index]; }

    // Lets the workers run until no job is queued or running on any of
    // them, the jobs that running jobs add on the way included (each runs
    // on its own worker, as ever); then ends the worker threads and destroys
    // the records, leaving a fresh manager. Jobs force-queued on worker 0
    // that no thread took are dropped unrun (worker 0 has no thread). Clears
    // the global pointer when it names this manager (tests; the process's
    // manager is never shut down).
    void Shutdown();

private:
    friend class jbmWORKER;
    void InitWorkers(int processorCount, int stackSize, int extraCount, const int* extraStackSizes);
    // Runs, on the calling thread as worker `thief`, one job another
    // worker's queue gives up; false when none did.
    bool RunTakenJob(int thief);
    // Whether a worker other than `except` offers a job to take.
    bool HasOffer(int except);
    // Wakes one sleeping worker thread, other than `offering`, to take the
    // job that worker offers.
    void WakeThief(int offering);
    // When no job is queued or running on any worker, asks every worker
    // thread to end, drops the jobs queued on a worker without a thread
    // (no thread can take one afterwards) and answers true; false, changing
    // nothing, otherwise.
    bool StopWhenIdle();

    // Read by the worker threads while they look for work: grows only after
    // the new record is ready.
    std::atomic<int> m_workerCount{0};
    // Worker threads asleep or about to sleep.
    std::atomic<int> m_sleepers{0};
    jbmWORKER m_workers[jbmWORKER_TABLE_SIZE];
};
