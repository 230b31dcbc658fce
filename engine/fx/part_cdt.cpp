#include "engine/fx/part_cdt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/os/os_thread.h"

namespace {

constexpr uint32_t kMaskFourWorkers = 0x8;
constexpr uint32_t kMaskEightWorkers = 0x20;
constexpr int32_t kLayoutFourWorkers = 3;
constexpr int32_t kLayoutEightWorkers = 5;

struct CDT_STATE {
    std::atomic<int32_t> frame{0};
    std::atomic<int32_t> issued{0};
    std::vector<partCDT_QUERY> lists[partCDT_THREADS];
    std::atomic<int32_t> runIndex[partCDT_THREADS] = {};
    std::vector<cdtRESULT> results;
    int32_t resultCount = 0;
    float timings[partCDT_THREADS] = {};
};

CDT_STATE& State()
{
    static CDT_STATE state;
    return state;
}

int32_t CallingList() { return std::clamp(osGetThreadIndex(), 0, partCDT_THREADS - 1); }

}   // namespace

int32_t partGetFrameCounter() { return State().frame.load(std::memory_order_relaxed); }

void partCdtBeginFrame()
{
    CDT_STATE& state = State();
    state.frame.fetch_add(1, std::memory_order_relaxed);
    state.issued.store(0, std::memory_order_relaxed);
    for (int32_t i = 0; i < partCDT_THREADS; ++i) {
        state.runIndex[i].store(0, std::memory_order_relaxed);
        state.lists[i].clear();
    }
}

uint16_t partCdtQueue(const m3dV& from, const m3dV& to)
{
    CDT_STATE& state = State();
    const int32_t k = state.issued.fetch_add(1, std::memory_order_relaxed);
    if (k >= partMAX_CDT_QUERIES)
        return 0;
    state.lists[CallingList()].push_back(partCDT_QUERY{from, to, uint16_t(k)});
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
    return thread >= 0 && thread < partCDT_THREADS ? int32_t(State().lists[thread].size()) : 0;
}

void partCdtPrepareResults()
{
    CDT_STATE& state = State();
    const int32_t count = std::min(state.issued.load(std::memory_order_relaxed), partMAX_CDT_QUERIES);
    state.issued.store(count, std::memory_order_relaxed);
    if (int32_t(state.results.size()) < count)
        state.results.resize(size_t(count));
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
    for (int32_t list = 0; list < partCDT_THREADS && !IsInterrupted(); ++list) {
        const std::vector<partCDT_QUERY>& queries = state.lists[list];
        const int32_t count = int32_t(queries.size());
        for (int32_t i = state.runIndex[list].fetch_add(1, std::memory_order_relaxed); i < count;
             i = state.runIndex[list].fetch_add(1, std::memory_order_relaxed)) {
            if (IsInterrupted())
                break;
            const partCDT_QUERY& query = queries[size_t(i)];
            if (query.resultIndex < state.resultCount)
                cdtWORLD::CastSegment(query.from, query.to, &filter, &state.results[query.resultIndex]);
        }
    }
    if (threadIndex >= 0 && threadIndex < partCDT_THREADS)
        state.timings[threadIndex] =
            std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

float partCDT_JOB::GetTiming(int32_t thread) const
{
    return thread >= 0 && thread < partCDT_THREADS ? State().timings[thread] : 0.0f;
}

partCDT_JOB& partGetCdtJob()
{
    static partCDT_JOB job;
    return job;
}

void partLaunchCollisionJob(int32_t layout)
{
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
