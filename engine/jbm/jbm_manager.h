// The job manager: one worker per processor, each with its own queue.
//
// Worker 0 stands for the thread that ran Init (the main thread) and has no
// thread of its own; every other worker runs an operating-system thread
// named "JBM_THREAD_%d" that stores its worker index as the thread index
// (os/os_thread.h). AddJob queues a job on every worker of a bit mask (bit i
// = worker i; bit 28 adds the calling thread's own worker); a job added for
// the calling thread's own worker runs at once, inline, without a lock.
// WaitJobs blocks until every worker of the mask has emptied its queue.
// A thread that never set its index (-1) has no worker of its own: bit 28
// adds nothing for it and nothing runs inline on it.
//
// Each queue holds higher priorities first and, within one priority, the
// order in which the jobs reached the worker. A job arriving with a higher
// priority than an interruptible job that runs interrupts it; the
// interrupted job stays queued and runs again, resumed, when it comes first
// again.
//
// The worker count follows the processor count, capped at
// jbmMAX_WORKERS so that no worker takes the loading-screen thread's index
// 7 and the frame's 8-bit masks reach every worker. The process's manager
// (Get) is never destroyed, so its threads run until the process ends;
// any other manager stops its threads in Shutdown or its destructor.
//
// Callers' part: jobs for worker 0 are added only from the thread with
// index 0 (they run inline there; worker 0 has no thread to take up a
// queued job), and a job never waits on its own worker.
//
// Threads: Init, AddWorkers and Shutdown on the main thread before or after
// any job traffic; AddJob, WaitJobs and InterruptJobs from any thread.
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
    // Waits without time-out until the queue is empty.
    void WaitIdle();
    // Sets the abort flag and interrupts every queued interruptible job
    // that is not critical.
    void InterruptAll();

    bool IsInitialised() const { return m_ready; }
    int GetIndex() const { return m_index; }
    // Queued jobs, the running one included (tests, statistics).
    int GetQueueCount();

private:
    friend class jbmMANAGER;
    static void ThreadMain(void* argument);   // argument: the worker record
    void Loop();
    void Insert(jbmJOB* job);
    // Asks the worker thread to end once its queue has drained, waits for
    // it, closes the handles and leaves a fresh record (Shutdown).
    void Stop();

    jbmMANAGER* m_manager = nullptr;
    int m_index = -1;
    osHANDLE m_thread = nullptr;
    bool m_ready = false;
    int m_priorityLevel = 0;
    // The worker's own lock and its two conditions: a job queued on an
    // empty queue (m_wake, which the worker thread sleeps on) and the queue
    // emptied (m_idle, which WaitIdle sleeps on). Neither is signalled
    // while the queue holds jobs: the worker runs until it is empty.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Under m_lock: the queue, sorted, where the running job stays until it
    // ends; the running job; the abort and stop flags.
    dsVECTOR<jbmJOB*> m_queue;
    jbmJOB* m_current = nullptr;
    bool m_abort = false;
    bool m_stop = false;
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

    int GetWorkerCount() const { return m_workerCount; }
    jbmWORKER& GetWorker(int index) { return m_workers[index]; }

    // Lets every worker drain its queue, ends the worker threads and
    // destroys the records, leaving a fresh manager; clears the global
    // pointer when it names this manager (tests; the process's manager is
    // never shut down).
    void Shutdown();

private:
    void InitWorkers(int processorCount, int stackSize, int extraCount, const int* extraStackSizes);

    int m_workerCount = 0;
    jbmWORKER m_workers[jbmWORKER_TABLE_SIZE];
};
