/*
 * Checks the recursive lock, the spin lock and the interlocked helpers by their visible results.
 * The threaded counting cases let workers bump a plain int that nothing but the lock protects, so
 * a failure to exclude can show as a total below threads times rounds. The other cases follow the
 * recursion count, the owner mark and the values the calls hand back.
 */
#include <cstring>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "engine/os/os_lock.h"
#include "engine/os/os_thread.h"

TEST(osCRITICAL_SECTION, ZeroFilledLockWorksFromFirstEnter)
{
    alignas(osCRITICAL_SECTION) unsigned char storage[sizeof(osCRITICAL_SECTION)];
    // No constructor runs on this storage, so all-zero bytes have to count as a free lock by
    // themselves.
    std::memset(storage, 0, sizeof storage);
    auto* cs = reinterpret_cast<osCRITICAL_SECTION*>(storage);
    cs->Enter();
    EXPECT_EQ(cs->GetRecursionCount(), 1);
    cs->Enter();   // the same thread does not block
    EXPECT_EQ(cs->GetRecursionCount(), 2);
    cs->Leave();
    cs->Leave();
    EXPECT_EQ(cs->GetRecursionCount(), 0);
    cs->Term();
}

TEST(osCRITICAL_SECTION, OwnerMarkTurnsEnterAndLeaveOff)
{
    osCRITICAL_SECTION cs;
    cs.Enter();   // held by this thread
    // The mark makes Enter and Leave do nothing, for the other thread too, so the count stays at
    // 1. It has to be cleared before this thread's own Leave, or that call would not release the
    // lock.
    cs.SetOwner(1);
    bool entered = false;
    std::thread other([&] {
        cs.Enter();
        entered = true;
        cs.Leave();
    });
    other.join();   // does not block while the owner mark is set
    EXPECT_TRUE(entered);
    EXPECT_EQ(cs.GetRecursionCount(), 1);
    cs.ClearOwner();
    cs.Leave();
    EXPECT_EQ(cs.GetRecursionCount(), 0);

    osSetThreadIndex(3);
    EXPECT_EQ(cs.BindToThisThread(), 3);
    EXPECT_EQ(cs.GetOwner(), 3);
    cs.ClearOwner();
    osSetThreadIndex(-1);
}

TEST(osCRITICAL_SECTION, GuardSerialisesThreads)
{
    osCRITICAL_SECTION cs;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            dsLOCK_GUARD guard(&cs);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
}

TEST(osSPIN_LOCK, HoldSerialisesThreadsThatWaitForIt)
{
    osSPIN_LOCK lock;
    int counter = 0;
    // A held lock makes every thread wait on it from the start.
    lock.Lock();
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            osSPIN_HOLD hold(lock);
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work), c(work);
    std::this_thread::yield();
    lock.Unlock();
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

TEST(osInterlocked, ResultsFollowTheWin32Convention)
{
    int32_t w = 5;
    EXPECT_EQ(osInterlockedIncrement(&w), 6);
    EXPECT_EQ(osInterlockedDecrement(&w), 5);
    // ExchangeAdd, Sub and Exchange return the value from before the call: w goes from 5 to 15,
    // then 12, then 100.
    EXPECT_EQ(osInterlockedExchangeAdd(&w, 10), 5);
    EXPECT_EQ(osInterlockedSub(&w, 3), 15);
    EXPECT_EQ(osInterlockedExchange(&w, 100), 12);
    EXPECT_EQ(osInterlockedCompareExchange(&w, 7, 99), 100);   // no match: unchanged
    EXPECT_EQ(w, 100);
    EXPECT_EQ(osInterlockedCompareExchange(&w, 7, 100), 100);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(osInterlockedCompareExchange(&w, 0, 0), 7);   // the atomic-load idiom

    int64_t c = 1;
    EXPECT_EQ(osCounterPostIncrement(&c), 1);
    EXPECT_EQ(osCounterPostDecrement(&c), 2);
    // The sum does not fit in 32 bits, so a truncated add would fail here.
    EXPECT_EQ(osCounterAdd(&c, 1LL << 40), 1);
    EXPECT_EQ(c, (1LL << 40) + 1);
}
