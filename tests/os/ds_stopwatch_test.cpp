/*
 * Feeds both stopwatches chosen clock readings, so that limits, restarts and wrap-around give
 * exact results without waiting.
 */
#include <gtest/gtest.h>

#include "engine/os/ds_stopwatch.h"

TEST(dsStopwatch, HasElapsedRestartsOnlyWhenPast)
{
    dsSTOPWATCH w(false);
    w.RestartAt(1000);
    EXPECT_FALSE(w.HasElapsedAt(1050, 100, true));
    EXPECT_EQ(w.GetStart(), 1000u);
    // The interval is stored even when the limit is not passed: 1050 - 1000.
    EXPECT_EQ(w.GetLastInterval(), 50);
    EXPECT_FALSE(w.HasElapsedAt(1100, 100, true));   // exactly the limit is not past it
    EXPECT_TRUE(w.HasElapsedAt(1150, 100, true));
    EXPECT_EQ(w.GetStart(), 1150u);
    EXPECT_TRUE(w.HasElapsedAt(1300, 100, false));
    EXPECT_EQ(w.GetStart(), 1150u);

    w.RestartAt(0xFFFFFFF0u);   // across the clock's wrap
    // The difference is taken modulo 2^32: 0x10 - 0xFFFFFFF0 gives 0x20.
    EXPECT_EQ(w.GetElapsedAt(0x10), 0x20);

    dsSTOPWATCH fresh;
    EXPECT_GE(fresh.GetElapsed(), 0);
}

TEST(dsStopwatch, HighResolutionInMilliseconds)
{
    dsSTOPWATCH_HR w(false);
    w.RestartAt(1000000);
    const int64_t perSecond = 1000000000;
    EXPECT_FALSE(w.HasElapsedAt(1000000 + 50000000, perSecond, 100.0f, true));
    EXPECT_FLOAT_EQ(w.GetLastInterval(), 50.0f);
    EXPECT_EQ(w.GetStart(), 1000000u);
    // 150500000 ticks at 1000000000 per second are 150.5 ms, past the 100 ms limit, so the start
    // moves to this reading.
    EXPECT_TRUE(w.HasElapsedAt(1000000 + 150500000, perSecond, 100.0f, true));
    EXPECT_FLOAT_EQ(w.GetLastInterval(), 150.5f);
    EXPECT_EQ(w.GetStart(), 151500000u);
    EXPECT_FALSE(w.HasElapsedAt(0, 0, 1.0f, true));   // no frequency: never elapsed
}
