/*
 * Carries particle collision segments from the update to a job, and the answers back, through one
 * shared state object. A frame has a fixed order: partCdtBeginFrame empties the lists, the update
 * queues segments and reads the previous answers, then partLaunchCollisionJob prepares the result
 * slots and starts the job. Each query carries its own slot number, so runs can take queries in
 * any order without sharing a slot. The atomics use relaxed order and do not publish the vectors'
 * contents: that depends on the phases not overlapping.
 */
#include "engine/fx/part_cdt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/part_threads.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/os/os_thread.h"

namespace {

constexpr uint32_t kMaskFourWorkers = 0x8;
constexpr uint32_t kMaskEightWorkers = 0x20;
constexpr int32_t kLayoutFourWorkers = 3;
constexpr int32_t kLayoutEightWorkers = 5;

// One job thread's queries, the shared index the job's runs take them by
// and the last run's time on that thread index, on cache lines of their own.
struct alignas(64) THREAD_LIST {
    std::vector<partCDT_QUERY> queries;
    std::atomic<int32_t> runIndex{0};
    float timing = 0.0f;
};

struct CDT_STATE {
    CDT_STATE()
    {
        for (int32_t i = 0; i < partMIN_THREAD_TABLES; ++i)
            lists.push_back(std::make_unique<THREAD_LIST>());
    }
    std::atomic<int32_t> frame{0};
    std::atomic<int32_t> issued{0};
    // Held by pointer because the atomic member makes THREAD_LIST neither copyable nor movable;
    // growing the vector also leaves the lists at their addresses.
    std::vector<std::unique_ptr<THREAD_LIST>> lists;
    std::vector<cdtRESULT> results;
    int32_t resultCount = 0;
};

CDT_STATE& State()
{
    static CDT_STATE state;
    return state;
}

// The list the particle update on this thread queues on (set for the
// update's run); -1 outside it.
thread_local int32_t gQueueList = -1;

int32_t ListCount() { return int32_t(State().lists.size()); }

// The calling thread's list: the update's, else the thread index's (a
// thread without one, a test's or a tool's, uses list 0); -1 when the index
// has no list (its queries are not asked).
int32_t CallingList()
{
    const int32_t index = gQueueList >= 0 ? gQueueList : std::max(osGetThreadIndex(), 0);
    return index < ListCount() ? index : -1;
}

}   // namespace

int32_t partGetFrameCounter() { return State().frame.load(std::memory_order_relaxed); }

void partCdtBeginFrame()
{
    CDT_STATE& state = State();
    state.frame.fetch_add(1, std::memory_order_relaxed);
    state.issued.store(0, std::memory_order_relaxed);
    for (const std::unique_ptr<THREAD_LIST>& list : state.lists) {
        list->runIndex.store(0, std::memory_order_relaxed);
        list->queries.clear();
    }
}

void partCdtSizeLists(int32_t threads)
{
    CDT_STATE& state = State();
    while (int32_t(state.lists.size()) < threads)
        state.lists.push_back(std::make_unique<THREAD_LIST>());
}

void partCdtFreeLists()
{
    // The lists themselves stay and only their query storage goes, so list indices remain valid
    // and the next push_back allocates again.
    for (const std::unique_ptr<THREAD_LIST>& list : State().lists)
        std::vector<partCDT_QUERY>().swap(list->queries);
}

void partCdtSetQueueList(int32_t thread) { gQueueList = thread; }

uint16_t partCdtQueue(const m3dV& from, const m3dV& to)
{
    CDT_STATE& state = State();
    const int32_t list = CallingList();
    if (list < 0)
        return 0;
    // The list is checked first so that a thread without one uses up no number. The counter keeps
    // rising past the limit until partCdtPrepareResults clamps it. Number 0 is returned as 1,
    // because a query index of 0 means no query.
    const int32_t k = state.issued.fetch_add(1, std::memory_order_relaxed);
    if (k >= partMAX_CDT_QUERIES)
        return 0;
    state.lists[size_t(list)]->queries.push_back(partCDT_QUERY{from, to, uint16_t(k)});
    return uint16_t(k + 1);
}

const cdtRESULT* partCdtGetResult(uint16_t q)
{
    const CDT_STATE& state = State();
    if (q == 0 || int32_t(q) - 1 >= state.resultCount)
        return nullptr;
    return &state.results[size_t(q) - 1];
}

int32_t partCdtIssuedCount() { return State().issued.load(std::memory_order_relaxed); }

int32_t partCdtQueuedCount(int32_t thread)
{
    return thread >= 0 && thread < ListCount() ? int32_t(State().lists[size_t(thread)]->queries.size()) : 0;
}

void partCdtPrepareResults()
{
    CDT_STATE& state = State();
    const int32_t count = std::min(state.issued.load(std::memory_order_relaxed), partMAX_CDT_QUERIES);
    state.issued.store(count, std::memory_order_relaxed);
    if (int32_t(state.results.size()) < count)
        state.results.resize(size_t(count));
    // A hit left over from an earlier launch would be read as a new answer if an interrupted run
    // never reached that slot's query.
    for (cdtRESULT& result : state.results)
        result.Clear();
    state.resultCount = count;
}

cdtRESULT* partCdtResultSlot(int32_t i)
{
    CDT_STATE& state = State();
    return i >= 0 && i < state.resultCount ? &state.results[size_t(i)] : nullptr;
}

partCDT_JOB::partCDT_JOB() : jbmJOB("part_cdt", 1) {}

void partCDT_JOB::Run(int threadIndex)
{
    const auto start = std::chrono::steady_clock::now();
    CDT_STATE& state = State();
    cdtFILTER filter;
    // Each run walks all the lists, so queries queued by a thread that takes no part in the job
    // are answered too. fetch_add gives an index to one run only; a run that finds a list used up
    // gets an index of count or more and moves on.
    for (size_t list = 0; list < state.lists.size() && !IsInterrupted(); ++list) {
        THREAD_LIST& thread = *state.lists[list];
        const std::vector<partCDT_QUERY>& queries = thread.queries;
        const int32_t count = int32_t(queries.size());
        for (int32_t i = thread.runIndex.fetch_add(1, std::memory_order_relaxed); i < count;
             i = thread.runIndex.fetch_add(1, std::memory_order_relaxed)) {
            if (IsInterrupted())
                break;
            const partCDT_QUERY& query = queries[size_t(i)];
            if (query.resultIndex < state.resultCount)
                cdtWORLD::CastSegment(query.from, query.to, &filter, &state.results[query.resultIndex]);
        }
    }
    if (threadIndex >= 0 && threadIndex < ListCount())
        state.lists[size_t(threadIndex)]->timing =
            std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

float partCDT_JOB::GetTiming(int32_t thread) const
{
    return thread >= 0 && thread < ListCount() ? State().lists[size_t(thread)]->timing : 0.0f;
}

partCDT_JOB& partGetCdtJob()
{
    static partCDT_JOB job;
    return job;
}

void partLaunchCollisionJob(int32_t layout)
{
    // The slots must exist before a run writes to them, and the array must not be resized while
    // one does.
    partCdtPrepareResults();
    jbmMANAGER& manager = jbmMANAGER::Get();
    // Without job threads (a tool) the queries are answered at once.
    if (manager.GetWorkerCount() == 0) {
        partGetCdtJob().Run(0);
        return;
    }
    uint32_t mask = jbmMASK_MAIN;
    if (layout == kLayoutFourWorkers)
        mask = kMaskFourWorkers;
    else if (layout == kLayoutEightWorkers)
        mask = kMaskEightWorkers;
    // A mask past the running workers would leave the job unrun.
    if (mask >= (1u << manager.GetWorkerCount()))
        mask = jbmMASK_MAIN;
    manager.AddJob(mask, &partGetCdtJob());
}
