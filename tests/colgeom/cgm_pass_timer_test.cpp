// The named pass timers and their registry's report.
#include "engine/colgeom/cgm_pass_timer.h"

#include <gtest/gtest.h>

#include <string>

TEST(PassTimer, RunsSumAndTheReportLeavesOutTimersThatDidNotRun)
{
    // The registry is declared before the timers that take it, so it is built first and, as locals
    // are destroyed in reverse order, outlives them.
    cgmPASS_TIMER_REGISTRY registry;
    cgmPASS_TIMER a("a", registry), idle("idle", registry);
    a.Start();
    a.Stop();
    {
        // Leaving the block ends this run, which is the second one counted after the explicit
        // Start and Stop.
        cgmSCOPED_PASS_TIMER scope(&a);
    }
    EXPECT_EQ(a.runs, 2);
    // The total covers both runs and last only the latest; equality is allowed because a run can
    // be too short to measure.
    EXPECT_GE(a.total, a.last);
    dsVECTOR<dsSTRING> lines;
    cgmReportPassTimers(registry, lines);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_NE(std::string(lines[0].CStr()).find("a: "), std::string::npos);

    cgmResetPassTimers(registry);
    EXPECT_EQ(a.runs, 0);
    EXPECT_EQ(a.total, 0.0f);
    lines.Clear();
    cgmReportPassTimers(registry, lines);
    EXPECT_TRUE(lines.IsEmpty());
}

TEST(PassTimer, TheReportLineRightAlignsTheNameAndGivesSecondsAndMinutes)
{
    cgmPASS_TIMER_REGISTRY registry;
    cgmPASS_TIMER total("Total", registry);
    // Fields are set directly to make the text exact: 90500 ms / 1000 = 90.500 sec, and 90.5 / 60
    // = 1.508, printed as 1.51. Without a nonzero run count the timer would be left out.
    total.total = 90500.0f;
    total.runs = 1;
    dsVECTOR<dsSTRING> lines;
    cgmReportPassTimers(registry, lines);
    ASSERT_EQ(lines.Count(), 1);
    // 27 spaces and the 5 letters of the name fill a 32-character column.
    EXPECT_EQ(std::string(lines[0].CStr()), std::string(27, ' ') + "Total:     90.500 sec (1.51 min)");
}

TEST(PassTimer, OfTwoTimersWithOneNameOnlyTheFirstIsRegisteredAndReported)
{
    cgmPASS_TIMER_REGISTRY registry;
    cgmPASS_TIMER first("pass", registry), second("pass", registry);
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(cgmFindPassTimer(registry, "pass"), &first);
    EXPECT_EQ(cgmFindPassTimer(registry, "other"), nullptr);
    // The unregistered one still measures.
    second.Start();
    second.Stop();
    EXPECT_EQ(second.runs, 1);
    dsVECTOR<dsSTRING> lines;
    cgmReportPassTimers(registry, lines);
    EXPECT_TRUE(lines.IsEmpty());
}
