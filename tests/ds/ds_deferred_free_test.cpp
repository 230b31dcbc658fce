/*
 * Tests dsDEFERRED_FREE, which keeps retired blocks in a queue until every registered reader
 * thread has passed, and then gives them to a free hook. Each registered thread owns one bit of a
 * 32-bit mask; Retire queues a block, and Pass records the calling thread's progress and frees
 * what nobody holds back any more. Registration belongs to the calling thread, so the tests run
 * each step on a chosen WORKER, and the checks after a step need it to be finished. The hook notes
 * each block's tag, which shows what was freed and in which order.
 */
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_deferred_free.h"
#include "engine/os/os_heap.h"
#include "tests/support/test_worker.h"

namespace {

using tvxtest::WORKER;

// Blocks carry a tag; the free hook records the tags in the order freed.
std::mutex g_freedMutex;
// Shared by the tests in this file, so it has to be cleared before a test reads it: the fixture
// does that in SetUp, and the last test, which has no fixture, does it by hand.
std::vector<int> g_freedTags;

// The tag has to be read before dsFree gives the block back. The lock covers only the vector, so
// the free itself runs outside it.
void RecordingFree(void* block)
{
    {
        std::lock_guard<std::mutex> hold(g_freedMutex);
        g_freedTags.push_back(*static_cast<int*>(block));
    }
    dsFree(block);
}

// The block belongs to the caller until Retire takes it. RecordingFree later reads the tag from
// its start and returns it with dsFree, the counterpart of the dsMalloc used here.
void* TaggedBlock(int tag)
{
    int* block = static_cast<int*>(dsMalloc(sizeof(int)));
    *block = tag;
    return block;
}

// Returns a copy made under the lock, so a test compares a list that no worker can change
// meanwhile.
std::vector<int> FreedTags()
{
    std::lock_guard<std::mutex> hold(g_freedMutex);
    return g_freedTags;
}

class DeferredFreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> hold(g_freedMutex);
        g_freedTags.clear();
    }

    // Each test gets a new fixture object and so an instance with no readers and nothing retired.
    // Workers are locals of the test body and are destroyed before it.
    dsDEFERRED_FREE df{RecordingFree};
};

}   // namespace

// Bits are handed out from the lowest: a, b and c get 0, 1 and 2, which makes the mask 0x7. When b
// detaches the mask falls to 0x5, and d then takes the free bit 1, not 3.
TEST_F(DeferredFreeTest, ThreadsTakeTheLowestClearBitAndGiveItBack)
{
    WORKER a, b, c, d;
    EXPECT_TRUE(a.Get([&] { return df.RegisterThread(); }));
    EXPECT_TRUE(b.Get([&] { return df.EnsureRegistered(); }));   // first lookup registers
    EXPECT_TRUE(c.Get([&] { return df.RegisterThread(); }));
    EXPECT_EQ(a.Get([&] { return df.GetThreadBit(); }), 0);
    EXPECT_EQ(b.Get([&] { return df.GetThreadBit(); }), 1);
    EXPECT_EQ(c.Get([&] { return df.GetThreadBit(); }), 2);
    EXPECT_EQ(df.GetReaderMask(), 0x7u);

    // Registering again keeps the bit.
    EXPECT_TRUE(b.Get([&] { return df.RegisterThread() && df.EnsureRegistered(); }));
    EXPECT_EQ(b.Get([&] { return df.GetThreadBit(); }), 1);

    b.Run([&] { df.UnregisterThread(); });
    EXPECT_EQ(b.Get([&] { return df.GetThreadBit(); }), -1);
    EXPECT_EQ(df.GetReaderMask(), 0x5u);

    EXPECT_TRUE(d.Get([&] { return df.RegisterThread(); }));
    EXPECT_EQ(d.Get([&] { return df.GetThreadBit(); }), 1);
    EXPECT_EQ(df.GetReaderMask(), 0x7u);

    for (WORKER* w : {&a, &c, &d})
        w->Run([&] { df.UnregisterThread(); });
    EXPECT_EQ(df.GetReaderMask(), 0u);
}

// Pass returns how many blocks that very call freed. The last reader to pass does the freeing,
// whichever thread retired the block: block 1 goes in b's call and block 2 in a's.
TEST_F(DeferredFreeTest, BlockIsFreedOnlyAfterEveryOtherReaderPassed)
{
    WORKER a, b;
    a.Run([&] { df.RegisterThread(); });
    b.Run([&] { df.RegisterThread(); });

    a.Run([&] { df.Retire(TaggedBlock(1)); });
    EXPECT_EQ(a.Get([&] { return df.Pass(); }), 0);   // b has not passed yet
    EXPECT_EQ(df.GetPendingCount(), 1);
    EXPECT_EQ(b.Get([&] { return df.Pass(); }), 1);   // a passed already
    EXPECT_EQ(FreedTags(), std::vector<int>({1}));

    // The same with the other reader passing first.
    b.Run([&] { df.Retire(TaggedBlock(2)); });
    EXPECT_EQ(b.Get([&] { return df.Pass(); }), 0);   // a has not passed since
    EXPECT_EQ(df.GetPendingCount(), 1);
    EXPECT_EQ(a.Get([&] { return df.Pass(); }), 1);
    EXPECT_EQ(FreedTags(), std::vector<int>({1, 2}));
    EXPECT_EQ(df.GetPendingCount(), 0);
    EXPECT_EQ(df.GetFreedCount(), 2);

    a.Run([&] { df.UnregisterThread(); });
    b.Run([&] { df.UnregisterThread(); });
}

// Block 2 is retired by a and block 3 by b, so the order checked is that of the Retire calls
// across threads, not the order within one thread.
TEST_F(DeferredFreeTest, BlocksAreFreedStrictlyInRetirementOrder)
{
    WORKER a, b;
    a.Run([&] { df.RegisterThread(); });
    b.Run([&] { df.RegisterThread(); });

    a.Run([&] { df.Retire(TaggedBlock(1)); });
    b.Run([&] { df.Pass(); });   // b passes 1
    a.Run([&] { df.Pass(); });   // frees 1; a passes nothing else
    a.Run([&] { df.Retire(TaggedBlock(2)); });
    b.Run([&] {
        df.Retire(TaggedBlock(3));
        df.Pass();   // b passes 2 and 3
    });
    // 2 and 3 both wait for a; one pass of a frees both, in order.
    EXPECT_EQ(a.Get([&] { return df.Pass(); }), 2);
    EXPECT_EQ(FreedTags(), std::vector<int>({1, 2, 3}));

    a.Run([&] { df.UnregisterThread(); });
    b.Run([&] { df.UnregisterThread(); });
}

// Retiring needs no registration but passing does. The outsider's block joins the same queue, its
// own Pass returns 0, and no block waits for it.
TEST_F(DeferredFreeTest, UnregisteredThreadHoldsNothingBackAndFreesNothing)
{
    WORKER a, b, outsider;
    a.Run([&] { df.RegisterThread(); });
    b.Run([&] { df.RegisterThread(); });

    a.Run([&] { df.Retire(TaggedBlock(1)); });
    // A thread that never registered may retire, but its pass does nothing.
    outsider.Run([&] { df.Retire(TaggedBlock(2)); });
    EXPECT_EQ(outsider.Get([&] { return df.Pass(); }), 0);
    EXPECT_EQ(df.GetPendingCount(), 2);

    // Once b detaches, a alone decides.
    b.Run([&] { df.UnregisterThread(); });
    // Block 1 was waiting for b as well. Detaching has to remove b from that wait, or both blocks
    // would stay pending after this pass.
    EXPECT_EQ(a.Get([&] { return df.Pass(); }), 2);
    EXPECT_EQ(FreedTags(), std::vector<int>({1, 2}));

    a.Run([&] { df.UnregisterThread(); });
}

// Retire makes a pass for its caller each time the interval is reached. The first Run stops one
// block short and frees nothing; one more Retire triggers the pass without an explicit call, and
// it frees the block just retired along with the rest.
TEST_F(DeferredFreeTest, EveryHundredthRetirePassesForTheRetiringThread)
{
    WORKER a;
    a.Run([&] {
        df.RegisterThread();
        for (int i = 0; i < dsDEFERRED_FREE_PASS_INTERVAL - 1; ++i)
            df.Retire(TaggedBlock(i));
    });
    EXPECT_EQ(df.GetPendingCount(), dsDEFERRED_FREE_PASS_INTERVAL - 1);   // the list grew past its first size
    EXPECT_TRUE(FreedTags().empty());

    a.Run([&] { df.Retire(TaggedBlock(dsDEFERRED_FREE_PASS_INTERVAL - 1)); });
    EXPECT_EQ(df.GetPendingCount(), 0);   // a is the only reader
    std::vector<int> freed = FreedTags();
    ASSERT_EQ(freed.size(), size_t(dsDEFERRED_FREE_PASS_INTERVAL));
    // Tags were given out in retirement order, so position i must hold tag i. The size check above
    // is an ASSERT because this loop indexes the vector.
    for (int i = 0; i < dsDEFERRED_FREE_PASS_INTERVAL; ++i)
        EXPECT_EQ(freed[i], i);

    a.Run([&] { df.UnregisterThread(); });
}

TEST_F(DeferredFreeTest, ThirtyThirdReaderIsRefusedUntilABitFrees)
{
    // Held by pointer, so that growing the vector does not move a WORKER.
    std::vector<std::unique_ptr<WORKER>> readers;
    for (int i = 0; i < dsDEFERRED_FREE_MAX_READERS; ++i) {
        readers.push_back(std::make_unique<WORKER>());
        EXPECT_TRUE(readers.back()->Get([&] { return df.RegisterThread(); }));
    }
    EXPECT_EQ(df.GetReaderMask(), 0xFFFFFFFFu);

    WORKER extra;
    EXPECT_FALSE(extra.Get([&] { return df.RegisterThread(); }));
    EXPECT_FALSE(extra.Get([&] { return df.EnsureRegistered(); }));
    EXPECT_EQ(extra.Get([&] { return df.GetThreadBit(); }), -1);

    // The workers registered one after another, so worker 5 holds bit 5, and extra must end up
    // with exactly that bit.
    readers[5]->Run([&] { df.UnregisterThread(); });
    EXPECT_TRUE(extra.Get([&] { return df.EnsureRegistered(); }));
    EXPECT_EQ(extra.Get([&] { return df.GetThreadBit(); }), 5);

    extra.Run([&] { df.UnregisterThread(); });
    for (auto& r : readers)
        r->Run([&] { df.UnregisterThread(); });
}

// Registration counts per instance as well as per thread: bit 0 in second gives the thread no bit
// in first.
TEST(DeferredFree, InstancesKeepSeparateThreadBits)
{
    dsDEFERRED_FREE first, second;
    WORKER a;
    a.Run([&] { second.RegisterThread(); });
    EXPECT_EQ(a.Get([&] { return first.GetThreadBit(); }), -1);
    EXPECT_EQ(a.Get([&] { return second.GetThreadBit(); }), 0);
    EXPECT_EQ(first.GetReaderMask(), 0u);

    // A thread that registered with an instance that is gone must not look
    // registered with a later instance that reuses its thread-local word.
    auto gone = std::make_unique<dsDEFERRED_FREE>();
    a.Run([&] { gone->RegisterThread(); });
    gone.reset();
    // The order matters: later has to be built after gone is destroyed, or it could not take over
    // the thread-local word that the worker has already filled in.
    dsDEFERRED_FREE later;
    EXPECT_EQ(a.Get([&] { return later.GetThreadBit(); }), -1);
    EXPECT_TRUE(a.Get([&] { return later.EnsureRegistered(); }));

    a.Run([&] {
        second.UnregisterThread();
        later.UnregisterThread();
    });
}

// A pass by a alone is not enough while b is registered, so both blocks are still queued when df
// goes out of scope. Its destructor then gives 7 and 8 to the hook in retirement order.
TEST(DeferredFree, DestructionFreesWhatIsStillRetired)
{
    {
        std::lock_guard<std::mutex> hold(g_freedMutex);
        g_freedTags.clear();
    }
    {
        dsDEFERRED_FREE df(RecordingFree);
        // Declared after df, so both workers are destroyed before it.
        WORKER a, b;
        a.Run([&] { df.RegisterThread(); });
        b.Run([&] { df.RegisterThread(); });
        a.Run([&] {
            df.Retire(TaggedBlock(7));
            df.Retire(TaggedBlock(8));
            df.Pass();
        });
        EXPECT_TRUE(FreedTags().empty());
        // b ends without detaching: its bit stays set and holds both blocks.
    }
    EXPECT_EQ(FreedTags(), std::vector<int>({7, 8}));
}
