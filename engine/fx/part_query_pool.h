// The pooled occlusion queries of the particle drawing: one free list for
// each job thread index. A query is taken from the first list that holds
// one (threads in index order), else made by the video driver under its
// device lock; it is returned to the list of the thread that returns it.
// partReleaseQueryObjects hands every pooled query back to the driver (the
// driver must be the one that made them).
//
// Threads: each list is guarded by its own lock, so any thread may take and
// return; the release runs when no drawing does.
#pragma once

#include <cstdint>

class vidOCCLUSION_QUERY;

inline constexpr int32_t partQUERY_POOLS = 8;

// A pooled query, or a new one; null when there is none and no driver makes
// one.
vidOCCLUSION_QUERY* partTakeQueryObject();
// Onto the calling thread's list (thread index 0-7; any other, list 0);
// nothing for null.
void partReturnQueryObject(vidOCCLUSION_QUERY* query);
// Destroys every pooled query through the video driver and empties the
// lists; without a driver the lists are only emptied.
void partReleaseQueryObjects();
// The queries pooled on list `thread` (0 out of range).
int32_t partCountPooledQueries(int32_t thread);
