// Per-thread candidate lists: each thread makes its own, once.

#include "engine/col/cdt_query_buffers.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Takes the calling thread's candidate list through its life: absent, made empty at full capacity,
// kept with its entry by a second ensure call, then freed. A worker thread does the same in
// between, and neither thread sees the other's list.
TEST(CdtQueryBuffers, EachThreadHasItsOwnListOfFourThousandEntries)
{
    // An earlier user of this thread may have left a list behind; the null check needs a clean
    // start.
    cdtFreeThreadCandidates();
    EXPECT_EQ(cdtGetThreadCandidates(), nullptr);
    ASSERT_TRUE(cdtEnsureThreadCandidates());
    cdtCANDIDATE_LIST* mine = cdtGetThreadCandidates();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->capacity, cdtTHREAD_CANDIDATES);
    EXPECT_EQ(mine->count, 0);
    mine->items[mine->count++] = 7;
    // A second call keeps the list and what it holds.
    ASSERT_TRUE(cdtEnsureThreadCandidates());
    EXPECT_EQ(cdtGetThreadCandidates(), mine);
    EXPECT_EQ(mine->count, 1);

    cdtCANDIDATE_LIST* other = nullptr;
    bool otherStartedEmpty = false;
    std::thread worker([&] {
        otherStartedEmpty = cdtGetThreadCandidates() == nullptr;
        cdtEnsureThreadCandidates();
        other = cdtGetThreadCandidates();
        if (other)
            other->items[other->count++] = 9;
    });
    worker.join();
    EXPECT_TRUE(otherStartedEmpty);
    // The worker has ended, so its pointer is only compared, never followed.
    EXPECT_NE(other, mine);
    EXPECT_EQ(mine->count, 1);
    EXPECT_EQ(mine->items[0], 7);

    cdtFreeThreadCandidates();
    EXPECT_EQ(cdtGetThreadCandidates(), nullptr);
}

}   // namespace
