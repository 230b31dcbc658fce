/*
 * Checks that nested network start-ups share one real start and that the last matching shutdown
 * cleans up, with the SIGPIPE handler as the visible effect.
 */
#include <csignal>

#include <gtest/gtest.h>

#include "engine/os/os_net.h"

namespace {

void (*PipeHandler())(int)
{
    // With a null new action, sigaction only reads the current one.
    struct sigaction current;
    sigaction(SIGPIPE, nullptr, &current);
    return current.sa_handler;
}

}   // namespace

TEST(osNet, StartsOnceAndCleansUpOnce)
{
    // The counters may already be above zero, so the checks use differences.
    const int starts = osNetGetStartupRuns();
    const int cleanups = osNetGetCleanupRuns();
    auto before = PipeHandler();

    osNetStartup();
    osNetStartup();
    EXPECT_EQ(osNetGetStartupRuns(), starts + 1);
    EXPECT_TRUE(osNetIsStarted());
    EXPECT_EQ(PipeHandler(), SIG_IGN);   // a write to a closed socket reports EPIPE

    osNetShutdown();
    EXPECT_EQ(osNetGetCleanupRuns(), cleanups);
    osNetShutdown();
    EXPECT_EQ(osNetGetCleanupRuns(), cleanups + 1);
    EXPECT_EQ(PipeHandler(), before);

    osNetShutdown();   // unbalanced: ignored
    EXPECT_EQ(osNetGetCleanupRuns(), cleanups + 1);
    osNetStartup();
    EXPECT_EQ(osNetGetStartupRuns(), starts + 2);
    osNetShutdown();
}
