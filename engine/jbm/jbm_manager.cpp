#include "engine/jbm/jbm_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

#include "engine/os/os_clock.h"
#include "engine/os/os_thread.h"

namespace {

std::atomic<jbmMANAGER*> gGlobalManager{nullptr};

constexpr uint32_t jbmSELF_BIT = 28;
constexpr int jbmQUEUE_RESERVE = 16;

// How long a worker that ran out of work, and a WaitJobs caller, keep
// looking before they sleep. Work that follows within this time is taken up
// without a wake-up through the kernel, which costs tens of microseconds on
// a busy or virtualised machine. A worker's spin is short: work queued
// back to back (jobs of ten microseconds added one by one) reaches it
// within that, while a worker that ran out of work in a frame mostly waits
// for the next frame, and every worker's spin then burns processor time
// for nothing. A WaitJobs caller (the main thread, on the frame's path)
// looks as long: in a frame most waits find the jobs ended at once, and
// most of the others wait for the render job, hundreds of microseconds or
// more, so a longer spin mostly ran out and slept anyway.
constexpr uint64_t kIdleSpinNs = 20000;
constexpr uint64_t kWaitSpinNs = 20000;
// Pause instructions between two looks.
constexpr int kPausesPerLook = 16;

// The bit of the calling thread's own worker, or 0 for a thread that has
// none (index never set, or beyond the table).
uint32_t OwnWorkerBit()
{
    int index = osGetThreadIndex();
    if (index < 0 || index >= jbmWORKER_TABLE_SIZE)
        return 0;
    return 1u << index;
}

// Whether bit `index` (taken modulo 32) is in the mask.
bool MaskHas(uint32_t mask, int index) { return (mask >> (static_cast<uint32_t>(index) & 31u)) & 1u; }

// Tells the processor that this thread waits in a loop.
void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void Pause()
{
    for (int i = 0; i < kPausesPerLook; ++i)
        CpuRelax();
}

// Whether a worker other than the one the job was queued on may run it.
bool CanMove(const jbmJOB* job) { return job->CanRunOnAnyWorker() && !job->CanInterrupt(); }

// Jobs the calling thread is inside of: a thread that waits from within a
// job never runs another job meanwhile.
thread_local int gRunDepth = 0;

void RunJob(jbmJOB* job, int index)
{
    ++gRunDepth;
    job->OnBegin(index);
    job->Run(index);
    job->OnEnd(index);
    --gRunDepth;
}

}   // namespace

// ---------------------------------------------------------------------------
// jbmWORKER

jbmWORKER::~jbmWORKER() { Stop(); }

bool jbmWORKER::Init(jbmMANAGER* manager, int index, int priorityLevel, int stackSize)
{
    m_manager = manager;
    m_index = index;
    m_priorityLevel = priorityLevel;
    m_abort = false;
    m_stop.store(false, std::memory_order_relaxed);
    m_queue.Reserve(jbmQUEUE_RESERVE);
    if (index != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "JBM_THREAD_%d", index);
        m_thread = osCreateThread(&jbmWORKER::ThreadMain, this, name, stackSize);
        if (!m_thread) {
            Stop();
            return false;
        }
    }
    m_ready = true;
    return true;
}

void jbmWORKER::ThreadMain(void* argument) { static_cast<jbmWORKER*>(argument)->Loop(); }

// The worker thread: runs its queue until it is empty, then looks for work
// for a while (taking jobs other workers give up) and sleeps once it found
// none; after a job that ends a burst it sleeps at once (Sleep returns at
// once when work came meanwhile). Ends after draining once Stop has asked
// it to.
void jbmWORKER::Loop()
{
    osSetThreadIndex(m_index);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        const bool burstEnded = DrainQueue(lock);
        m_abort = false;
        if (m_stop.load(std::memory_order_relaxed))
            return;
        if (burstEnded) {
            Sleep(lock);
            continue;
        }
        lock.unlock();
        m_looks.fetch_add(1, std::memory_order_relaxed);
        bool found = SpinForWork();
        lock.lock();
        if (!found)
            Sleep(lock);
    }
}

// Sleeps until the own queue holds a job, a stop is asked for, or another
// worker asks this one to look for work to take. Whoever offers work after
// the count of sleepers went up wakes a sleeper; offers made before are
// seen by the look here, so no offer is left with every thief asleep.
void jbmWORKER::Sleep(std::unique_lock<std::mutex>& lock)
{
    m_sleeping.store(true, std::memory_order_relaxed);
    m_manager->m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (!m_manager->HasOffer(m_index)) {
        m_wake.wait(lock,
                    [this] { return m_stop.load(std::memory_order_relaxed) || !m_queue.IsEmpty() || m_lookAround; });
    }
    m_lookAround = false;
    m_manager->m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    m_sleeping.store(false, std::memory_order_relaxed);
}

bool jbmWORKER::AskToLook()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_sleeping.load(std::memory_order_relaxed) || m_lookAround)
        return false;
    m_lookAround = true;
    m_wake.notify_one();
    return true;
}

// A job that returns with its interrupted flag set (and no worker-wide
// abort) stays queued and runs again, resumed, when it comes first again.
bool jbmWORKER::DrainQueue(std::unique_lock<std::mutex>& lock)
{
    bool burstEnded = false;
    while (!m_queue.IsEmpty()) {
        jbmJOB* job = m_queue[0];
        m_running = 0;
        if (!m_abort && job->IsInterrupted())
            job->Resume(m_index);
        PublishCounts();
        // The job behind the one starting is offered to the others: a busy
        // worker gets a sleeping one to take it.
        bool share = m_offer.load(std::memory_order_relaxed);
        lock.unlock();
        if (share)
            m_manager->WakeThief(m_index);

        RunJob(job, m_index);
        // Read before the job ends: its owner may let it go once it has.
        burstEnded = job->EndsBurst();

        const bool runsLong = job->RunsLong();

        lock.lock();
        if (m_abort || !job->IsInterrupted()) {
            m_queue.Erase(m_running);
            JobsEnded(1, runsLong ? 1 : 0);
        }
        m_running = -1;
        PublishCounts();
    }
    return burstEnded;
}

bool jbmWORKER::SpinForWork()
{
    uint64_t start = osGetTicks();
    for (;;) {
        if (m_queued.load(std::memory_order_acquire) > 0 || m_stop.load(std::memory_order_relaxed))
            return true;
        if (m_manager->RunTakenJob(m_index)) {
            start = osGetTicks();
            continue;
        }
        if (osGetTicks() - start >= kIdleSpinNs)
            return false;
        Pause();
    }
}

// Places the job after every queued job of its priority or higher, so the
// queue runs higher priorities first and one priority in the order the jobs
// arrived here. Caller holds the lock.
void jbmWORKER::Insert(jbmJOB* job)
{
    int32_t priority = job->GetPriority();
    int32_t low = 0;
    int32_t high = m_queue.Count();
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (m_queue[middle]->GetPriority() >= priority)
            low = middle + 1;
        else
            high = middle;
    }
    m_queue.Insert(low, job);
    if (m_running >= low)
        ++m_running;
    if (job->RunsLong())
        m_longPending.fetch_add(1, std::memory_order_relaxed);
    m_pending.fetch_add(1, std::memory_order_relaxed);
    PublishCounts();
}

int32_t jbmWORKER::OfferedPosition() const
{
    // Next in line: the first job, or the second while the first runs.
    int32_t next = m_running == 0 ? 1 : 0;
    return next < m_queue.Count() && CanMove(m_queue[next]) ? next : -1;
}

void jbmWORKER::PublishCounts()
{
    m_queued.store(m_queue.Count(), std::memory_order_release);
    m_offer.store(OfferedPosition() >= 0, std::memory_order_seq_cst);
}

void jbmWORKER::JobsEnded(int32_t count, int32_t longs)
{
    if (longs > 0)
        m_longPending.fetch_sub(longs, std::memory_order_relaxed);
    if (m_pending.fetch_sub(count, std::memory_order_acq_rel) == count)
        m_idle.notify_all();
}

void jbmWORKER::Enqueue(jbmJOB* job, bool force)
{
    job->SetEnqueueTime(osGetTicks());
    job->OnQueued(m_index);

    if (!force && m_index == osGetThreadIndex()) {
        // The calling thread's own worker: a direct call.
        RunJob(job, m_index);
        return;
    }

    bool wake;
    bool share;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        jbmJOB* current = m_running >= 0 ? m_queue[m_running] : nullptr;
        if (current && current->CanInterrupt() && current->GetPriority() < job->GetPriority())
            current->Interrupt(m_index);
        Insert(job);
        // A worker that sleeps has an empty queue; one that is awake takes
        // this job on its way. A job offered by a worker busy with another
        // one is for a sleeping worker to take.
        wake = m_sleeping.load(std::memory_order_relaxed);
        share = !wake && m_running >= 0 && m_offer.load(std::memory_order_relaxed);
    }
    if (wake)
        m_wake.notify_one();
    else if (share)
        m_manager->WakeThief(m_index);
}

jbmJOB* jbmWORKER::GiveJob()
{
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return nullptr;
    int32_t next = OfferedPosition();
    if (next < 0)
        return nullptr;
    jbmJOB* job = m_queue[next];
    m_queue.Erase(next);
    if (m_running > next)
        --m_running;
    PublishCounts();
    return job;
}

bool jbmWORKER::RunGivenJob(int index)
{
    if (!m_offer.load(std::memory_order_acquire))
        return false;
    jbmJOB* job = GiveJob();
    if (!job)
        return false;
    const bool runsLong = job->RunsLong();
    RunJob(job, index);
    std::lock_guard<std::mutex> guard(m_lock);
    JobsEnded(1, runsLong ? 1 : 0);
    return true;
}

// A caller that is a worker of its own (the main thread as worker 0, say)
// and is not inside a job runs the jobs this worker gives up while it
// waits, with its own index.
void jbmWORKER::WaitIdle()
{
    int helper = osGetThreadIndex();
    if (gRunDepth != 0 || helper < 0 || helper == m_index || !m_manager || helper >= m_manager->GetWorkerCount())
        helper = -1;
    uint64_t start = osGetTicks();
    bool looked = false;
    while (m_pending.load(std::memory_order_acquire) != 0) {
        if (helper >= 0 && RunGivenJob(helper)) {
            start = osGetTicks();
            continue;
        }
        // A long job ahead: the look would run out anyway.
        if (m_longPending.load(std::memory_order_acquire) > 0 || osGetTicks() - start >= kWaitSpinNs) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_idle.wait(lock, [this] { return m_pending.load(std::memory_order_relaxed) == 0; });
            return;
        }
        if (!looked) {
            looked = true;
            m_waitLooks.fetch_add(1, std::memory_order_relaxed);
        }
        Pause();
    }
}

void jbmWORKER::InterruptAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.IsEmpty())
        return;
    m_abort = true;
    for (jbmJOB* job : m_queue) {
        if (job->CanInterrupt() && !job->IsCritical())
            job->Interrupt(m_index);
    }
}

int jbmWORKER::GetQueueCount() { return m_pending.load(std::memory_order_acquire); }

void jbmWORKER::RequestStop()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_one();
}

void jbmWORKER::Join()
{
    if (!m_thread)
        return;
    osWaitForObject(m_thread, osINFINITE);
    osCloseHandle(m_thread);
    m_thread = nullptr;
}

void jbmWORKER::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ready = false;
    m_queue.Clear();
    m_queue.ShrinkToFit();
    m_running = -1;
    m_abort = false;
    m_sleeping.store(false, std::memory_order_relaxed);
    m_lookAround = false;
    m_stop.store(false, std::memory_order_relaxed);
    m_pending.store(0, std::memory_order_relaxed);
    m_longPending.store(0, std::memory_order_relaxed);
    PublishCounts();
    m_index = -1;
    m_priorityLevel = 0;
    m_manager = nullptr;
}

void jbmWORKER::Stop()
{
    RequestStop();
    Join();
    Reset();
}

// ---------------------------------------------------------------------------
// jbmMANAGER

jbmMANAGER::~jbmMANAGER() { Shutdown(); }

jbmMANAGER& jbmMANAGER::Get()
{
    // Built in place and never destroyed: the worker threads live until the
    // process ends and must not meet a destroyed record on the way out.
    alignas(jbmMANAGER) static unsigned char storage[sizeof(jbmMANAGER)];
    static jbmMANAGER* manager = new (storage) jbmMANAGER();
    return *manager;
}

jbmMANAGER* jbmMANAGER::GetGlobal() { return gGlobalManager.load(std::memory_order_acquire); }

void jbmMANAGER::Init(int stackSize, int extraCount, const int* extraStackSizes)
{
    InitWorkers(osGetProcessorCount(), stackSize, extraCount, extraStackSizes);
}

void jbmMANAGER::InitWithCount(int processorCount, int stackSize)
{
    InitWorkers(processorCount, stackSize, 0, nullptr);
}

// Worker i < processorCount gets priority level 3 and stackSize; extra
// worker i gets max(1, processorCount + 2 - i) and extraStackSizes[i -
// processorCount] (the default stack when no sizes are given). The total is
// capped at jbmMAX_WORKERS.
void jbmMANAGER::InitWorkers(int processorCount, int stackSize, int extraCount, const int* extraStackSizes)
{
    if (GetWorkerCount() > 0)
        return;
    gGlobalManager.store(this, std::memory_order_release);
    osSetThreadIndex(0);

    processorCount = std::max(processorCount, 1);
    extraCount = std::max(extraCount, 0);
    int count = std::min(processorCount + extraCount, jbmMAX_WORKERS);
    for (int i = 0; i < count; ++i) {
        bool made;
        if (i < processorCount) {
            made = m_workers[i].Init(this, i, 3, stackSize);
        } else {
            int extraStack = extraStackSizes ? extraStackSizes[i - processorCount] : -1;
            made = m_workers[i].Init(this, i, std::max(1, processorCount + 2 - i), extraStack);
        }
        if (!made)
            break;
        m_workerCount.store(i + 1, std::memory_order_release);
    }
}

void jbmMANAGER::AddWorkers(int count, int stackSize)
{
    int next = GetWorkerCount();
    int total = std::min(next + std::max(count, 0), jbmMAX_WORKERS);
    while (next < total && m_workers[next].Init(this, next, 3, stackSize)) {
        ++next;
        m_workerCount.store(next, std::memory_order_release);
    }
}

void jbmMANAGER::AddJob(uint32_t mask, jbmJOB* job, bool forceQueue)
{
    if (!job)
        return;
    if ((mask >> jbmSELF_BIT) & 1u)
        mask |= OwnWorkerBit();
    for (int i = jbmWORKER_TABLE_SIZE - 1; i >= 0; --i) {
        if (MaskHas(mask, i) && m_workers[i].IsInitialised())
            m_workers[i].Enqueue(job, forceQueue);
    }
}

void jbmMANAGER::WaitJobs(uint32_t mask)
{
    for (int i = jbmWORKER_TABLE_SIZE - 1; i >= 0; --i) {
        if (MaskHas(mask, i) && m_workers[i].IsInitialised())
            m_workers[i].WaitIdle();
    }
}

void jbmMANAGER::InterruptJobs(uint32_t mask)
{
    for (int i = jbmWORKER_TABLE_SIZE - 1; i >= 0; --i) {
        if (MaskHas(mask, i) && m_workers[i].IsInitialised())
            m_workers[i].InterruptAll();
    }
}

// Looks at the other workers from the thief's next one on, so that thieves
// spread over the busy queues.
bool jbmMANAGER::RunTakenJob(int thief)
{
    int count = GetWorkerCount();
    for (int step = 1; step < count; ++step) {
        if (m_workers[(thief + step) % count].RunGivenJob(thief))
            return true;
    }
    return false;
}

bool jbmMANAGER::HasOffer(int except)
{
    int count = GetWorkerCount();
    for (int i = 0; i < count; ++i) {
        if (i != except && m_workers[i].m_offer.load(std::memory_order_seq_cst))
            return true;
    }
    return false;
}

void jbmMANAGER::WakeThief(int offering)
{
    if (m_sleepers.load(std::memory_order_seq_cst) == 0)
        return;
    int count = GetWorkerCount();
    for (int step = 1; step < count; ++step) {
        jbmWORKER& worker = m_workers[(offering + step) % count];
        if (worker.m_sleeping.load(std::memory_order_relaxed) && worker.AskToLook())
            return;
    }
}

// Whether no job of any worker is queued or running, taken ones included:
// then nothing is left that could add a job. The workers' locks are all
// held at once, so the counts are read at one moment (a job could otherwise
// add one to a worker already looked at and end before its own worker is
// looked at). A worker without a thread never runs its own queue: only its
// jobs another thread took count there. When all are idle, every worker
// thread is asked to end, and the jobs a worker without a thread still
// queues are dropped, while the locks are still held.
bool jbmMANAGER::StopWhenIdle()
{
    const int count = GetWorkerCount();
    std::unique_lock<std::mutex> locks[jbmWORKER_TABLE_SIZE];
    bool idle = true;
    for (int i = 0; i < count && idle; ++i) {
        jbmWORKER& worker = m_workers[i];
        locks[i] = std::unique_lock<std::mutex>(worker.m_lock);
        int32_t running = worker.m_pending.load(std::memory_order_relaxed);
        if (!worker.m_thread)
            running -= worker.m_queue.Count();
        idle = running == 0;
    }
    if (!idle)
        return false;
    for (int i = 0; i < count; ++i) {
        jbmWORKER& worker = m_workers[i];
        if (worker.m_thread) {
            worker.m_stop.store(true, std::memory_order_relaxed);
            continue;
        }
        // The jobs queued on a worker without a thread that no thread took
        // are dropped here, under the locks: a worker thread still looking
        // for work could otherwise take one after the others were asked to
        // end, and a job it added to a worker whose thread had ended would
        // never run.
        const int32_t dropped = worker.m_queue.Count();
        if (dropped == 0)
            continue;
        int32_t longs = 0;
        for (const jbmJOB* job : worker.m_queue)
            longs += job->RunsLong() ? 1 : 0;
        worker.m_queue.Clear();
        worker.PublishCounts();
        worker.JobsEnded(dropped, longs);
    }
    for (int i = count - 1; i >= 0; --i)
        locks[i].unlock();
    for (int i = 0; i < count; ++i)
        m_workers[i].m_wake.notify_one();
    return true;
}

// The workers keep running until no job is left anywhere: a job that runs
// while Shutdown waits may add another to any worker, which then still runs
// on its own worker. Every thread is asked to end before the first is
// waited for, so a worker still draining never looks at a record already
// made fresh.
void jbmMANAGER::Shutdown()
{
    uint32_t threads = 0;
    for (int i = 1; i < GetWorkerCount(); ++i)
        threads |= 1u << i;
    while (!StopWhenIdle()) {
        WaitJobs(threads);
        Pause();
    }
    for (int i = jbmWORKER_TABLE_SIZE - 1; i >= 0; --i)
        m_workers[i].Join();
    m_workerCount.store(0, std::memory_order_release);
    for (int i = jbmWORKER_TABLE_SIZE - 1; i >= 0; --i)
        m_workers[i].Reset();
    jbmMANAGER* self = this;
    gGlobalManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
