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
    m_stop = false;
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

// The worker thread: sleeps until its queue holds a job, then runs the queue
// front to back until it is empty. A job that returns with its interrupted
// flag set (and no worker-wide abort) stays queued and runs again, resumed,
// when it comes first again. Ends after draining once Stop has asked it to.
void jbmWORKER::Loop()
{
    osSetThreadIndex(m_index);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.IsEmpty(); });
        while (!m_queue.IsEmpty()) {
            jbmJOB* job = m_queue[0];
            m_current = job;
            if (!m_abort && job->IsInterrupted())
                job->Resume(m_index);
            lock.unlock();

            job->OnBegin(m_index);
            job->Run(m_index);
            job->OnEnd(m_index);

            lock.lock();
            if (m_abort || !job->IsInterrupted()) {
                int32_t position = m_queue.FindFrom(job);
                if (position >= 0)
                    m_queue.Erase(position);
            }
            m_current = nullptr;
        }
        m_abort = false;
        m_idle.notify_all();
        if (m_stop)
            return;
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
}

void jbmWORKER::Enqueue(jbmJOB* job, bool force)
{
    job->SetEnqueueTime(osGetTicks());
    job->OnQueued(m_index);

    if (!force && m_index == osGetThreadIndex()) {
        // The calling thread's own worker: a direct call.
        job->OnBegin(m_index);
        job->Run(m_index);
        job->OnEnd(m_index);
        return;
    }

    bool wasEmpty;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_current && m_current->CanInterrupt() && m_current->GetPriority() < job->GetPriority())
            m_current->Interrupt(m_index);
        wasEmpty = m_queue.IsEmpty();
        Insert(job);
    }
    // Only a queue that was empty needs its worker woken: a worker with jobs
    // queued runs until its queue is empty, and takes this one on the way.
    if (wasEmpty)
        m_wake.notify_one();
}

void jbmWORKER::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_idle.wait(lock, [this] { return m_queue.IsEmpty(); });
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

int jbmWORKER::GetQueueCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.Count();
}

void jbmWORKER::Stop()
{
    if (m_thread) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        osWaitForObject(m_thread, osINFINITE);
        osCloseHandle(m_thread);
        m_thread = nullptr;
    }
    m_ready = false;
    m_queue.Clear();
    m_queue.ShrinkToFit();
    m_current = nullptr;
    m_abort = false;
    m_stop = false;
    m_index = -1;
    m_priorityLevel = 0;
    m_manager = nullptr;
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
    if (m_workerCount > 0)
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
        m_workerCount = i + 1;
    }
}

void jbmMANAGER::AddWorkers(int count, int stackSize)
{
    int total = std::min(m_workerCount + std::max(count, 0), jbmMAX_WORKERS);
    while (m_workerCount < total && m_workers[m_workerCount].Init(this, m_workerCount, 3, stackSize))
        ++m_workerCount;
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

void jbmMANAGER::Shutdown()
{
    for (int i = jbmWORKER_TABLE_SIZE - 1; i >= 0; --i)
        m_workers[i].Stop();
    m_workerCount = 0;
    jbmMANAGER* self = this;
    gGlobalManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
