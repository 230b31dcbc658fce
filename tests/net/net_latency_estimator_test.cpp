#include <gtest/gtest.h>

#include "engine/net/net_clock.h"
#include "engine/net/net_latency_estimator.h"

namespace {

uint32_t gLatencyTestNow = 0;
uint32_t LatencyTestClock(void* /*context*/) { return gLatencyTestNow; }

class NetLatencyEstimator : public ::testing::Test {
protected:
    void SetUp() override { gLatencyTestNow = 1000; }
    int At(uint32_t now, uint16_t stamp)
    {
        gLatencyTestNow = now;
        return m_estimator.Estimate(stamp);
    }

    net::SCOPED_CLOCK m_clock{&LatencyTestClock, nullptr};
    net::LATENCY_ESTIMATOR m_estimator;
};

// Our clock runs 40 ms ahead of the peer's and a datagram travels at least
// 20 ms: our smallest difference is 60, the peer's -20.
TEST_F(NetLatencyEstimator, FixedStampsGiveTheExcessOverTheMinimumPlusHalfTheRoundTrip)
{
    struct STEP {
        uint32_t now;
        uint16_t stamp;
        int16_t echo;   // 0: none arrives before this sample
        int result;
        uint16_t minimum;
        bool report;
    };
    const STEP steps[] = {
        {1000, 940, 0, 0, 60, true},        // first: assumed zero round trip
        {1100, 1030, 0, 10, 60, false},     // the echo is late: excess only
        {1200, 1140, -20, 20, 60, false},   // echo arrives: (60 - 20) / 2
        {1300, 1230, 0, 30, 60, false},
        {1400, 1345, 0, 17, 55, true},   // a new minimum, reported again: (55 - 20) / 2
        {1500, 1500, 0, 0, 0, true},     // result never below 0
    };
    for (const STEP& step : steps) {
        if (step.echo != 0) {
            m_estimator.SetEchoed(step.echo);
        }
        EXPECT_EQ(At(step.now, step.stamp), step.result) << step.now;
        EXPECT_EQ(m_estimator.GetMinimum(), step.minimum) << step.now;
        uint16_t minimum = 0;
        EXPECT_EQ(m_estimator.TakeReport(minimum), step.report) << step.now;
        if (step.report) {
            EXPECT_EQ(minimum, step.minimum);
        }
    }
    EXPECT_EQ(m_estimator.GetTotalSamples(), 6u);
    EXPECT_EQ(m_estimator.GetTotalResults(), 0 + 10 + 20 + 30 + 17 + 0);
}

TEST_F(NetLatencyEstimator, DifferencesWrapAtSixteenBits)
{
    EXPECT_EQ(At(0x10005, 0xFFF0), 0);   // difference 21 across the wrap
    EXPECT_EQ(m_estimator.GetMinimum(), 21);
    EXPECT_EQ(At(0x20010, 0x0000), 0);   // 16, a new minimum; (16 - 21) / 2 is below 0
    EXPECT_EQ(m_estimator.GetMinimum(), 16);
}

TEST_F(NetLatencyEstimator, DriftRaisesTheMinimumAfterAWindowWithoutIt)
{
    uint32_t now = 10000;
    uint16_t minimum = 0;
    // 257 samples at difference 50 fill the first window, which holds the
    // minimum itself.
    for (int i = 0; i < 257; ++i) {
        At(now, uint16_t(now - 50));
        now += 10;
    }
    EXPECT_EQ(m_estimator.GetWindowCount(), 0u) << "the window restarts on its 257th sample";
    m_estimator.TakeReport(minimum);
    // The clocks drift: every later difference is 70.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(At(now, uint16_t(now - 70)), 20) << i;
        now += 10;
    }
    EXPECT_EQ(m_estimator.GetMinimum(), 50);
    EXPECT_FALSE(m_estimator.HasReport());
    // The 257th of the window raises the minimum: (70 - 50) / 2 with the
    // first sample's assumed echo.
    EXPECT_EQ(At(now, uint16_t(now - 70)), 10);
    EXPECT_EQ(m_estimator.GetMinimum(), 70);
    ASSERT_TRUE(m_estimator.TakeReport(minimum));
    EXPECT_EQ(minimum, 70);
}

TEST_F(NetLatencyEstimator, PeriodAverageCoversOneSecond)
{
    EXPECT_EQ(m_estimator.GetPeriodAverage(), -1);
    At(100, 40);    // minimum 60: result 0
    At(600, 520);   // 20
    EXPECT_EQ(m_estimator.GetPeriodAverage(), -1);
    At(1101, 1011);   // 30; more than 1000 past the period's start (0)
    EXPECT_EQ(m_estimator.GetPeriodAverage(), (0 + 20 + 30) / 3);
    At(1500, 1400);   // 40, a new period
    EXPECT_EQ(m_estimator.GetPeriodAverage(), 16);
}

}   // namespace
