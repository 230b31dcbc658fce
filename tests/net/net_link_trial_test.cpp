/*
 * Runs the simulated link trial with chosen loss, reorder, seed and rate settings and checks the
 * totals it returns. One test balances delivered and lost datagrams against those sent and repeats
 * each run; the other compares the final rate under two maximum rates.
 */
#include <gtest/gtest.h>

#include "engine/net/net_link_trial.h"

namespace {

TEST(NetLinkTrial, EveryDatagramEndsDeliveredOrLostInOrderAndASeedRepeats)
{
    struct CASE {
        int loss;
        int reorder;
        uint32_t seed;
    };
    // The first case is the control: only there must the loss count be exactly zero. The others
    // need just one lost datagram, because the exact number depends on the seed.
    for (const CASE& c : {CASE{0, 0, 1}, CASE{20, 10, 1}, CASE{20, 10, 2}, CASE{50, 30, 3}}) {
        net::LINK_TRIAL_SETTINGS settings;
        settings.datagrams = 500;
        settings.lossPercent = c.loss;
        settings.reorderPercent = c.reorder;
        settings.seed = c.seed;
        const net::LINK_TRIAL_RESULT first = net::RunLinkTrial(settings);
        EXPECT_TRUE(first.finished) << c.loss;
        EXPECT_EQ(first.sent, 500);
        EXPECT_EQ(first.delivered + first.lost, 500) << c.loss;
        EXPECT_EQ(first.outOfOrder, 0) << c.loss;
        EXPECT_GE(first.finalRate, 2235);
        EXPECT_LE(first.finalRate, 25000);
        EXPECT_GT(first.voiceFrames, 0);
        if (c.loss == 0 && c.reorder == 0) {
            EXPECT_EQ(first.lost, 0);
        } else {
            EXPECT_GT(first.lost, 0);
        }
        // A second run with unchanged settings must give the same figures, so a run may depend on
        // nothing but its settings.
        const net::LINK_TRIAL_RESULT again = net::RunLinkTrial(settings);
        EXPECT_EQ(again.delivered, first.delivered);
        EXPECT_EQ(again.finalRate, first.finalRate);
        EXPECT_EQ(again.elapsedMs, first.elapsedMs);
    }
}

// Without loss the rate climbs while the member keeps up, and stops at the
// maximum; a raised maximum lets it go further.
TEST(NetLinkTrial, ACleanLinkProbesUpToTheMaximum)
{
    net::LINK_TRIAL_SETTINGS settings;
    settings.datagrams = 2000;
    const net::LINK_TRIAL_RESULT standard = net::RunLinkTrial(settings);
    EXPECT_GT(standard.reports, 3);
    EXPECT_GT(standard.finalRate, 12000);
    // Only the maximum changes, so both runs send 2000 datagrams. The comparison allows equality.
    settings.maxRate = 60000;
    const net::LINK_TRIAL_RESULT raised = net::RunLinkTrial(settings);
    EXPECT_GE(raised.finalRate, standard.finalRate);
}

}   // namespace
