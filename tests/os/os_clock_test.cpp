#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "engine/os/os_clock.h"

// The frequency is queried on the first call and then once per 1001 calls.
// Other tests of this program may have called it before, so the test first
// finds the query, then counts from there.
TEST(osGetTickFrequency, QueriesOncePerThousandAndOneCalls)
{
    const int before = osGetTickFrequencyQueryCount();
    int callsToQuery = 0;
    while (osGetTickFrequencyQueryCount() == before && callsToQuery <= 1001) {
        EXPECT_EQ(osGetTickFrequency(), 1000000000);
        ++callsToQuery;
    }
    ASSERT_LE(callsToQuery, 1001);
    if (before == 0) {
        EXPECT_EQ(callsToQuery, 1);   // a fresh process: the very first call queries
    }

    const int queried = osGetTickFrequencyQueryCount();
    for (int call = 2; call <= 1001; ++call) {
        EXPECT_EQ(osGetTickFrequency(), 1000000000);
        ASSERT_EQ(osGetTickFrequencyQueryCount(), queried) << "call " << call << " should use the cache";
    }
    EXPECT_EQ(osGetTickFrequency(), 1000000000);
    EXPECT_EQ(osGetTickFrequencyQueryCount(), queried + 1);   // call 1002 queries again
}

// Ticks are nanoseconds of the monotonic clock: they never go back, and a
// reading lies between two readings of the standard steady clock.
TEST(osGetTicks, MonotonicNanoseconds)
{
    uint64_t previous = osGetTicks();
    for (int i = 0; i < 10000; ++i) {
        uint64_t now = osGetTicks();
        ASSERT_GE(now, previous);
        previous = now;
    }

    using std::chrono::duration_cast;
    using std::chrono::nanoseconds;
    auto since = [](std::chrono::steady_clock::time_point t) {
        return static_cast<uint64_t>(duration_cast<nanoseconds>(t.time_since_epoch()).count());
    };
    uint64_t low = since(std::chrono::steady_clock::now());
    uint64_t ticks = osGetTicks();
    uint64_t high = since(std::chrono::steady_clock::now());
    EXPECT_LE(low, ticks);
    EXPECT_LE(ticks, high);
}

TEST(osGetLocalTime, FillsWhatIsAskedAndSkipsNulls)
{
    osGetLocalTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // The reading lies between two readings of the C library's local time.
    auto local = [] {
        time_t now = time(nullptr);
        tm t{};
        localtime_r(&now, &t);
        return t;
    };
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    tm before = local();
    osGetLocalTime(&year, &month, &day, &hour, &minute, &second);
    tm after = local();
    auto matches = [&](const tm& t) {
        return year == t.tm_year + 1900 && month == t.tm_mon + 1 && day == t.tm_mday && hour == t.tm_hour &&
               minute == t.tm_min && second == t.tm_sec;
    };
    EXPECT_TRUE(matches(before) || matches(after));

    int onlyMonth = -1;
    osGetLocalTime(nullptr, &onlyMonth, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GE(onlyMonth, 1);
    EXPECT_LE(onlyMonth, 12);
}
