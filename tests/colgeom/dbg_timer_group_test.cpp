// The named profiling timers.
#include "engine/colgeom/dbg_timer_group.h"

#include <gtest/gtest.h>

namespace {

TEST(DbgTimerGroup, SumsRunsPerName)
{
    dbgTIMER_GROUP group;
    group.Start("a");
    group.Stop("a");
    group.Start("a");
    group.Stop("a");
    group.Stop("b");   // never started: nothing
    EXPECT_EQ(group.Runs("a"), 2);
    EXPECT_EQ(group.Runs("b"), 0);
    EXPECT_GE(group.Seconds("a"), 0.0);
    // An unmatched Stop must not create an entry: the count stays 1 although "b" was named.
    EXPECT_EQ(group.Count(), 1);
    {
        // The timer reports when destroyed, so the scope closes before the run is read.
        dbgSCOPED_TIMER t(&group, "c");
    }
    EXPECT_EQ(group.Runs("c"), 1);
}

}   // namespace
