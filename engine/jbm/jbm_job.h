// Jobs of the job manager.
//
// A job is a long-lived object with a name, a priority and a Run operation
// taking the index of the worker that runs it. Adding a job to the job
// manager (jbm_manager.h) queues the same object on every worker of a mask;
// each of them runs it once with its own index, so Run must tolerate
// concurrent calls and tells the workers apart by the index.
//
// A job is bound to the workers it was queued on unless it answers
// CanRunOnAnyWorker: such a job, once it is next in line on a worker that is
// busy or not running, may be taken by an idle worker and run there with
// that worker's index (see jbm_manager.h).
//
// jbmSYNC_JOB adds a completion event that Wait blocks on.
//
// The enqueue time, the interrupted flag and the sync job's worker index and
// event are written by one thread and read by others: they are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/os/os_event.h"

class jbmJOB {
public:
    // name: a constant text, neither copied nor freed. mode: a word the
    // manager never reads (render-order jobs carry 2). A higher priority
    // runs earlier.
    explicit jbmJOB(const char* name, uint32_t mode = 0, int32_t priority = 3);
    virtual ~jbmJOB() = default;
    jbmJOB(const jbmJOB&) = delete;
    jbmJOB& operator=(const jbmJOB&) = delete;

    // Whether the job may be interrupted while it runs (base: false).
    virtual bool CanInterrupt() const { return false; }
    // Whether the job keeps running through a worker-wide interrupt (base: true).
    virtual bool IsCritical() const { return true; }
    // Whether another worker may run the job in place of the worker it was
    // queued on, with its own index (base: false). A job that says so does
    // the same work on any worker, keeps no order against the other jobs of
    // the queue it came from beyond starting after those ahead of it, and
    // gives the same answer while it is queued. Queued on several workers at
    // once, it may run twice with one index and not with another, so its
    // work does not depend on the index. It never waits for other jobs while
    // it runs (WaitJobs, a sync job's Wait, an event another job sets): the
    // thread that took it runs nothing else meanwhile, and it still counts
    // for the worker it came from, so the wait could be for itself or for
    // jobs only that thread would run, and never end. Interruptible jobs are
    // never moved.
    virtual bool CanRunOnAnyWorker() const { return false; }
    // Whether the worker thread that ran the job, finding its queue empty
    // after it, sleeps at once instead of first looking for work a while
    // (base: false): for the last job of a sequence after which no work
    // comes soon (a frame's last job on a worker), where the look would
    // only burn processor time. Work queued meanwhile still runs at once.
    virtual bool EndsBurst() const { return false; }
    // Whether the job mostly runs far longer than a wait looks for its end
    // (hundreds of microseconds or more; base: false): WaitJobs on a
    // worker that queues or runs such a job sleeps at once instead of
    // looking first. Gives the same answer while the job is queued.
    virtual bool RunsLong() const { return false; }
    // Sets the interrupted flag; a long job polls it and returns early.
    virtual void Interrupt(int threadIndex);
    // Clears the interrupted flag.
    virtual void Resume(int threadIndex);
    // The job's work.
    virtual void Run(int threadIndex) = 0;
    virtual void OnBegin(int threadIndex) { (void)threadIndex; }
    virtual void OnEnd(int threadIndex) { (void)threadIndex; }
    // Called with the worker's index each time the job is queued.
    virtual void OnQueued(int threadIndex) { (void)threadIndex; }

    const char* GetName() const { return m_name; }
    uint32_t GetMode() const { return m_mode; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    uint64_t GetEnqueueTime() const { return m_enqueueTime.load(std::memory_order_relaxed); }
    void SetEnqueueTime(uint64_t ticks) { m_enqueueTime.store(ticks, std::memory_order_relaxed); }
    bool IsInterrupted() const { return m_interrupted.load(std::memory_order_acquire) != 0; }

private:
    const char* m_name;
    uint32_t m_mode;
    std::atomic<uint64_t> m_enqueueTime{0};
    int32_t m_priority;
    std::atomic<uint8_t> m_interrupted{0};
};

// A job whose end can be waited for.
class jbmSYNC_JOB : public jbmJOB {
public:
    explicit jbmSYNC_JOB(const char* name, uint32_t mode = 0);
    ~jbmSYNC_JOB() override;

    // Creates the completion event (manual reset, not signalled) or resets
    // it, and records the worker index.
    void OnQueued(int threadIndex) override;
    // Sets the worker index back to -1, then signals the completion event.
    void OnEnd(int threadIndex) override;

    // Waits without time-out for the end of the last queued run; returns at
    // once when the job was never queued.
    void Wait();

    // The worker the job was last queued on; -1 before and after each run.
    int32_t GetWorkerIndex() const { return m_workerIndex.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_workerIndex{-1};
    std::atomic<osHANDLE> m_event{nullptr};
};
