// The particles' world collisions, answered one frame late.
//
// During the particle update every colliding particle reads the answer to
// the question it queued in the previous frame (partCdtGetResult) and
// queues this frame's (partCdtQueue): a segment from its old position to
// its new one, at most partMAX_CDT_QUERIES a frame, appended to the list of
// the calling job thread. After the update partLaunchCollisionJob sizes and
// clears the result array and hands the job "part_cdt" to the job manager,
// whose workers run the segment queries of every list through the
// collision world; the next frame's update reads them. BeginFrame (the
// "part_update_prepare" job) advances the particle frame counter and
// empties the lists.
//
// Threads: queueing and reading are safe from every job thread during the
// update; BeginFrame, the launch and the result access for tests run when
// no update and no "part_cdt" run is in flight.
#pragma once

#include <cstdint>

#include "engine/jbm/jbm_job.h"
#include "engine/m3d/m3d_vector.h"

struct cdtRESULT;

struct partCDT_QUERY {
    m3dV from{0.0f, 0.0f, 0.0f};
    m3dV to{0.0f, 0.0f, 0.0f};
    uint16_t resultIndex = 0;
};

inline constexpr int32_t partMAX_CDT_QUERIES = 2048;

// The frame counter the records store as their last update frame.
int32_t partGetFrameCounter();
// Advances the frame counter, sets the issued count to 0 and empties the
// lists.
void partCdtBeginFrame();
// One query list per job thread index (part_threads.h): grown to `threads`
// lists; their storage freed.
void partCdtSizeLists(int32_t threads);
void partCdtFreeLists();
// The list the calling thread queues on while it runs the particle update
// (its update thread index); -1 after the run: the thread index's list
// again (list 0 for a thread without an index).
void partCdtSetQueueList(int32_t thread);
// Queues the segment on the calling thread's list; the particle's query
// index (the result slot + 1), or 0 when this frame's queries are used up
// or the thread has no list.
uint16_t partCdtQueue(const m3dV& from, const m3dV& to);
// The answer to query index q (1-based) of the last launch; null for 0 or
// an index past the results of that frame.
const cdtRESULT* partCdtGetResult(uint16_t q);
// The queries issued this frame (past the limit included) and queued on
// list `thread` (0 out of range).
int32_t partCdtIssuedCount();
int32_t partCdtQueuedCount(int32_t thread);
// Clamps the issued count to the limit, grows the result array to it and
// clears every result. partLaunchCollisionJob does it first.
void partCdtPrepareResults();
// The result slot i of the last preparation, for tests that answer by
// hand; null out of range.
cdtRESULT* partCdtResultSlot(int32_t i);

// "part_cdt": each run takes queries from every list through the list's
// shared run index and answers them into their result slots; an
// interrupted run stops early (the rest stay empty: no hit).
class partCDT_JOB final : public jbmJOB {
public:
    partCDT_JOB();
    void Run(int threadIndex) override;
    bool CanInterrupt() const override { return true; }
    bool IsCritical() const override { return false; }
    // Milliseconds of the last run on that thread index (0 out of range).
    float GetTiming(int32_t thread) const;
};

partCDT_JOB& partGetCdtJob();

// Prepares the results, then queues "part_cdt" on thread mask 8 for the
// four-worker graph, 32 for the eight-worker one, 1 otherwise (the main
// thread, also when the mask names no worker that runs); run at once when
// the job manager has no workers.
void partLaunchCollisionJob(int32_t layout);
