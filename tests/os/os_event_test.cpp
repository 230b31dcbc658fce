#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "engine/os/os_event.h"
#include "engine/os/os_thread.h"

namespace {

// Every blocking wait in these tests is bounded, so a fault fails the test
// instead of hanging it.
constexpr uint32_t kEventWaitBound = 5000;

// Closes the events a test made, whatever way it leaves.
struct Events {
    osHANDLE h[3] = {};
    Events(bool manualReset, bool s0, bool s1, bool s2)
    {
        h[0] = osCreateEvent(manualReset, s0);
        h[1] = osCreateEvent(manualReset, s1);
        h[2] = osCreateEvent(manualReset, s2);
    }
    ~Events()
    {
        for (osHANDLE e : h)
            osCloseHandle(e);
    }
};

}   // namespace

TEST(osWaitForAny, ReturnsTheIndexOfTheSignalledHandleOrTimeOut)
{
    Events e(true, false, false, true);
    EXPECT_EQ(osWaitForAny(3, e.h, 0), 2);
    EXPECT_EQ(osWaitForAny(3, e.h, kEventWaitBound), 2);

    osResetEvent(e.h[2]);
    EXPECT_EQ(osWaitForAny(3, e.h, 0), osWAIT_TIMEOUT);
    EXPECT_EQ(osWaitForAny(3, e.h, 20), osWAIT_TIMEOUT);   // a real (short) blocking wait

    osSetEvent(e.h[1]);
    osSetEvent(e.h[2]);
    EXPECT_EQ(osWaitForAny(3, e.h, 0), 1);   // the lowest signalled index wins
}

TEST(osWaitForAny, TakesOnlyTheAutoResetEventItReturns)
{
    Events e(false, false, true, true);
    EXPECT_EQ(osWaitForAny(3, e.h, 0), 1);
    EXPECT_EQ(osWaitForAny(3, e.h, 0), 2);   // 1 was reset, 2 still set
    EXPECT_EQ(osWaitForAny(3, e.h, 0), osWAIT_TIMEOUT);
}

TEST(osWaitForAll, SignalledOnlyWhenEveryHandleIs)
{
    Events manual(true, true, true, true);
    EXPECT_EQ(osWaitForAll(3, manual.h, 0), 0);
    EXPECT_EQ(osWaitForAll(3, manual.h, kEventWaitBound), 0);
    osResetEvent(manual.h[1]);
    EXPECT_EQ(osWaitForAll(3, manual.h, 0), osWAIT_TIMEOUT);
    EXPECT_EQ(osWaitForAll(3, manual.h, 20), osWAIT_TIMEOUT);
}

TEST(osWaitForAll, TakesAutoResetEventsOnlyWhenAllAreSignalled)
{
    Events e(false, true, false, true);
    EXPECT_EQ(osWaitForAll(3, e.h, 0), osWAIT_TIMEOUT);
    // The failed wait took nothing: 0 and 2 are still signalled.
    EXPECT_EQ(osWaitForObject(e.h[0], 0), 0);
    EXPECT_EQ(osWaitForObject(e.h[2], 0), 0);

    osSetEvent(e.h[0]);
    osSetEvent(e.h[1]);
    osSetEvent(e.h[2]);
    EXPECT_EQ(osWaitForAll(3, e.h, 0), 0);
    for (osHANDLE h : e.h)
        EXPECT_EQ(osWaitForObject(h, 0), osWAIT_TIMEOUT);
}

TEST(osWaitForAll, BlockedWaitIsReleasedWhenTheLastHandleIsSet)
{
    Events e(false, false, false, false);
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = osWaitForAll(3, e.h, kEventWaitBound); });
    osSetEvent(e.h[2]);
    osSetEvent(e.h[0]);
    osSetEvent(e.h[1]);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    for (osHANDLE h : e.h)
        EXPECT_EQ(osWaitForObject(h, 0), osWAIT_TIMEOUT);
}

TEST(osEvent, ManualResetStaysSignalledUntilReset)
{
    osHANDLE h = osCreateEvent(true, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(osWaitForObject(h, 0), osWAIT_TIMEOUT);
    EXPECT_TRUE(osSetEvent(h));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(osWaitForObject(h, kEventWaitBound), 0);
    EXPECT_TRUE(osResetEvent(h));
    EXPECT_EQ(osWaitForObject(h, 0), osWAIT_TIMEOUT);
    EXPECT_TRUE(osCloseHandle(h));
}

// Two threads wait on one auto-reset event; each set releases exactly one.
TEST(osEvent, AutoResetReleasesOneWaiterPerSet)
{
    osHANDLE event = osCreateEvent(false, false);
    osHANDLE released = osCreateEvent(false, false);   // a waiter got through
    std::atomic<int> results[2] = {-2, -2};
    std::atomic<int> releasedCount{0};
    auto wait = [&](int slot) {
        results[slot] = osWaitForObject(event, kEventWaitBound);
        ++releasedCount;
        osSetEvent(released);
    };
    std::thread a(wait, 0), b(wait, 1);

    EXPECT_TRUE(osSetEvent(event));
    ASSERT_EQ(osWaitForObject(released, kEventWaitBound), 0);
    // The first release took the event: a poll finds it reset.
    EXPECT_EQ(osWaitForObject(event, 0), osWAIT_TIMEOUT);

    EXPECT_TRUE(osSetEvent(event));
    ASSERT_EQ(osWaitForObject(released, kEventWaitBound), 0);
    a.join();
    b.join();
    EXPECT_EQ(results[0].load(), 0);
    EXPECT_EQ(results[1].load(), 0);
    EXPECT_EQ(releasedCount.load(), 2);
    // Two sets, two waiters released: nothing is left over.
    EXPECT_EQ(osWaitForObject(event, 0), osWAIT_TIMEOUT);
    osCloseHandle(event);
    osCloseHandle(released);
}

// A wait without time-out is released by a set. The waiter runs on a
// detached thread whose end is awaited with a bound, so a fault fails the
// test instead of hanging it.
TEST(osEvent, InfiniteWaitIsReleasedBySet)
{
    osHANDLE event = osCreateEvent(false, false);
    osHANDLE waiter =
        osCreateThread([](void* e) { osWaitForObject(static_cast<osHANDLE>(e), osINFINITE); }, event, "infinite", -1);
    ASSERT_NE(waiter, nullptr);
    EXPECT_TRUE(osSetEvent(event));
    EXPECT_EQ(osWaitForObject(waiter, kEventWaitBound), 0);
    osCloseThread(waiter);
    osCloseHandle(event);
}

TEST(osEvent, InvalidArgumentsFail)
{
    osHANDLE h = osCreateEvent(true, true);
    osHANDLE withNull[2] = {h, nullptr};
    osHANDLE many[osMAXIMUM_WAIT_OBJECTS + 1];
    for (osHANDLE& m : many)
        m = h;

    EXPECT_EQ(osWaitForObject(nullptr, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAny(2, withNull, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAll(2, withNull, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAny(0, many, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAll(-1, many, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAny(1, nullptr, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAny(osMAXIMUM_WAIT_OBJECTS + 1, many, 0), osWAIT_FAILED);
    EXPECT_EQ(osWaitForAny(osMAXIMUM_WAIT_OBJECTS, many, 0), 0);
    EXPECT_EQ(osWaitForAll(osMAXIMUM_WAIT_OBJECTS, many, 0), 0);

    EXPECT_FALSE(osSetEvent(nullptr));
    EXPECT_FALSE(osResetEvent(nullptr));
    EXPECT_FALSE(osCloseHandle(nullptr));
    osCloseHandle(h);
}

TEST(osEVENT, CloseClosesOnlyWhatCreateMade)
{
    osEVENT never;
    EXPECT_FALSE(never.Close());

    osEVENT e;
    ASSERT_TRUE(e.Create(false, true));
    EXPECT_TRUE(e.created);
    EXPECT_EQ(osWaitForObject(e.handle, 0), 0);
    EXPECT_EQ(osWaitForObject(e.handle, 0), osWAIT_TIMEOUT);   // auto reset
    EXPECT_TRUE(e.Close());
    EXPECT_EQ(e.handle, nullptr);
    EXPECT_FALSE(e.created);
    EXPECT_FALSE(e.Close());
}
