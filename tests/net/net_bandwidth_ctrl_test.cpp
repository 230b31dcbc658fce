/*
 * Drives the bandwidth controller with a clock moved by hand, so that each tick length and each
 * resulting rate is exact. Ticks set the average tick and drain the byte buckets, sent bytes fill
 * them, and PickNext grants a datagram only when both the global and the entry's bucket are low
 * enough. Reports of rate and latency go in through Adapt, which moves an entry between probing,
 * holding and backing off. Most tests put an entry into a known state first and then check the
 * rate and state that one report gives.
 */
#include <gtest/gtest.h>

#include "engine/net/net_bandwidth_ctrl.h"
#include "engine/net/net_clock.h"

namespace {

// Milliseconds, shared by all tests here. SetUp sets it back, and it must be set before the
// controller is reset and given its entry, so that no time from an earlier test is left in them.
uint32_t gRateTestNow = 0;
uint32_t RateTestClock(void* /*context*/) { return gRateTestNow; }

class NetBandwidthCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRateTestNow = 100000;
        m_ctrl.Reset();
        m_entry = m_ctrl.AddEntry(3);
    }
    void TickAfter(uint32_t ms)
    {
        gRateTestNow += ms;
        m_ctrl.Tick();
    }
    net::RATE_ENTRY& Entry() { return m_ctrl.GetEntry(m_entry); }
    // The entry probing with a known best latency.
    void Probing(int rate, int best)
    {
        // Puts the state back by hand, so one entry can serve a whole table of cases. The last
        // reported rate is cleared too, so that an earlier case's report cannot influence the
        // next. A best latency of 0 means none is known.
        Entry().state = net::RATE_PROBING;
        Entry().rate = rate;
        Entry().bestLatency = best;
        Entry().bestKnown = best > 0 ? 1 : 0;
        Entry().lastReportedRate = 0;
    }

    // Declared before the controller, so the test clock is in place when the controller is built
    // and stays until it is destroyed.
    net::SCOPED_CLOCK m_clock{&RateTestClock, nullptr};
    net::BANDWIDTH_CTRL m_ctrl;
    int m_entry = -1;
};

TEST_F(NetBandwidthCtrl, OneEntryAtTheStartRateWithTicksOf33Ms)
{
    int bytes = 0;
    int32_t value = 0;
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), -1) << "no allowance before the first tick";
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), -1);
    for (int i = 0; i < 5; ++i) {
        TickAfter(33);
    }
    EXPECT_EQ(m_ctrl.GetAverageTick(), 33);
    EXPECT_EQ(m_ctrl.GetTotalRate(), 12000);
    // 12000 bytes a second over a tick of 33 ms is 396 bytes.
    EXPECT_EQ(m_ctrl.GetTickBudget(), 396);
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), m_entry);
    EXPECT_EQ(bytes, 792);   // 2 ticks a datagram at 20 a second
    EXPECT_EQ(value, 3);
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), -1) << "already served this tick";

    // The 1000 bytes drain by 396 a tick: 604, then 208, then nothing left. 604 is over the tick
    // budget of 396. 208 is under it but still above half a tick, 198, so the entry has to wait
    // for the third tick.
    m_ctrl.AccountSent(m_entry, 1000);
    EXPECT_EQ(m_ctrl.GetGlobalBucket(), 1000);
    TickAfter(33);
    EXPECT_EQ(m_ctrl.GetGlobalBucket(), 1000 - 33 * 12000 / 1000);
    EXPECT_EQ(Entry().usedBytes, 1000 - 396);
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), -1) << "the global bucket is over the tick budget";
    TickAfter(33);
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), -1) << "the entry's bucket holds more than half a tick";
    TickAfter(33);
    EXPECT_EQ(m_ctrl.PickNext(bytes, value), m_entry);
    EXPECT_EQ(bytes, 792);
}

TEST_F(NetBandwidthCtrl, LongGapsAreNotAveragedIn)
{
    for (int i = 0; i < 4; ++i) {
        TickAfter(40);
    }
    EXPECT_EQ(m_ctrl.GetAverageTick(), 40);
    // Gaps of 80 ms, twice the average, are flagged as long and kept out of the average, so a
    // stall does not raise the tick budget.
    for (int i = 0; i < 4; ++i) {
        TickAfter(80);
        EXPECT_TRUE(m_ctrl.IsLongGap());
        EXPECT_EQ(m_ctrl.GetAverageTick(), 40);
    }
    TickAfter(20);
    EXPECT_FALSE(m_ctrl.IsLongGap());
    // The average covers four ticks: the new 20 and the last three of 40 give 35. Had the long
    // gaps gone in, it would be (20 + 80 + 80 + 80) / 4 = 65.
    EXPECT_EQ(m_ctrl.GetAverageTick(), (20 + 40 + 40 + 40) / 4);
}

TEST_F(NetBandwidthCtrl, ReportsMoveTheRate)
{
    struct CASE {
        const char* name;
        int rate;
        int best;   // 0: none known
        int reportedRate;
        int reportedLatency;
        int expectRate;
        int expectState;
    };
    // Probing takes the report times 1.55: 12000 gives 18600, 500 gives 775 and is lifted to the
    // minimum 2235, and 20000 gives 31000 and is cut to the maximum 25000. A latency of 100 is 67
    // % over a best of 60, so the report is halved, but only 43 % over 70, so nine tenths of it is
    // kept.
    const CASE cases[] = {
        {"probing up by 55 %", 12000, 0, 12000, 50, 18600, net::RATE_PROBING},
        {"a low report probes from the minimum", 2235, 0, 500, 50, 2235, net::RATE_PROBING},
        {"probing reaches the maximum and holds", 20000, 0, 20000, 50, 25000, net::RATE_HOLDING},
        {"latency above 200 backs off despite a high rate", 12000, 0, 30000, 201, 15000, net::RATE_BACKING_OFF},
        {"30 % over the best: half of the report", 12000, 60, 10000, 100, 5000, net::RATE_BACKING_OFF},
        {"less than 50 % over the best: nine tenths", 12000, 70, 10000, 100, 9000, net::RATE_BACKING_OFF},
        {"a cut never goes below the minimum", 12000, 60, 1000, 300, 2235, net::RATE_BACKING_OFF},
    };
    for (const CASE& c : cases) {
        Probing(c.rate, c.best);
        m_ctrl.Adapt(c.reportedRate, m_entry, c.reportedLatency);
        EXPECT_EQ(Entry().rate, c.expectRate) << c.name;
        EXPECT_EQ(Entry().state, c.expectState) << c.name;
    }
}

TEST_F(NetBandwidthCtrl, TheFirstReportStartsProbingAndRecoveryReturnsToTheBackoffRate)
{
    EXPECT_EQ(Entry().state, net::RATE_NEW);
    // The first report only moves the entry from new to probing; the rate does not climb before
    // the second.
    m_ctrl.Adapt(12000, m_entry, 40);
    EXPECT_EQ(Entry().state, net::RATE_PROBING);
    EXPECT_EQ(Entry().rate, 12000);
    m_ctrl.Adapt(12000, m_entry, 40);
    EXPECT_EQ(Entry().rate, 18600);
    EXPECT_EQ(Entry().bestLatency, 40);
    m_ctrl.Adapt(11000, m_entry, 90);   // 90 > 70 and over 130 % of 40
    EXPECT_EQ(Entry().state, net::RATE_BACKING_OFF);
    EXPECT_EQ(Entry().rate, 5500);
    EXPECT_EQ(Entry().backoffRate, 11000);
    EXPECT_TRUE(Entry().lowReport);
    m_ctrl.Adapt(6000, m_entry, 100);   // latency still high: wait
    EXPECT_EQ(Entry().state, net::RATE_BACKING_OFF);
    // 45 is within 130 % of the old best 40, that is 52, so the entry recovers. It returns to the
    // 11000 reported when it backed off, not to the 6000 reported now, and 45 replaces 40 as the
    // best latency.
    m_ctrl.Adapt(6000, m_entry, 45);
    EXPECT_EQ(Entry().state, net::RATE_PROBING);
    EXPECT_EQ(Entry().rate, 11000);
    EXPECT_EQ(Entry().bestLatency, 45);
}

TEST_F(NetBandwidthCtrl, WhileAWorldIsSynchronisedOnlyLatencyAbove250BacksOff)
{
    m_ctrl.SetStrictLatency(false);
    Probing(12000, 60);
    // 240 is four times the best and above 200, so it would back off under the strict rule. With
    // that switched off the limit is 250.
    m_ctrl.Adapt(12000, m_entry, 240);
    EXPECT_EQ(Entry().state, net::RATE_PROBING);
    m_ctrl.Adapt(12000, m_entry, 251);
    EXPECT_EQ(Entry().state, net::RATE_BACKING_OFF);
}

TEST_F(NetBandwidthCtrl, HoldAllKeepsTheStartRateUntilAReprobe)
{
    m_ctrl.Adapt(12000, m_entry, 40);
    m_ctrl.Adapt(12000, m_entry, 40);
    // Longer than a hold lasts. If the hold were counted from an earlier moment than HoldAll, the
    // tick 33 ms later would already end it.
    gRateTestNow += 70000;
    m_ctrl.HoldAll();
    EXPECT_EQ(Entry().rate, 12000);
    EXPECT_EQ(Entry().state, net::RATE_HOLDING);
    TickAfter(33);
    EXPECT_EQ(Entry().state, net::RATE_HOLDING) << "the hold lasts from HoldAll on";
    gRateTestNow += 60000;
    m_ctrl.Tick();
    EXPECT_EQ(Entry().state, net::RATE_PROBING);
    // A member joining re-probes every holding entry at once.
    m_ctrl.HoldAll();
    const int second = m_ctrl.AddEntry(4);
    EXPECT_EQ(Entry().state, net::RATE_PROBING);
    EXPECT_EQ(m_ctrl.GetEntry(second).state, net::RATE_NEW);
    m_ctrl.RemoveEntry(m_entry);
    // The index of a removed entry is handed out again, so an index kept after RemoveEntry may
    // come to mean another member.
    EXPECT_EQ(m_ctrl.AddEntry(5), m_entry) << "a free entry is reused";
}

TEST_F(NetBandwidthCtrl, ARaisedMaximumLetsTheRateClimbFurther)
{
    m_ctrl.SetMaxRate(100000);
    const int entry = m_ctrl.AddEntry(8);
    m_ctrl.GetEntry(entry).state = net::RATE_PROBING;
    // The same report of 20000 stopped at 25000 and held under the default maximum; here the full
    // 31000 is reached and probing goes on.
    m_ctrl.Adapt(20000, entry, 40);
    EXPECT_EQ(m_ctrl.GetEntry(entry).rate, 31000);
    EXPECT_EQ(m_ctrl.GetEntry(entry).state, net::RATE_PROBING);
}

TEST_F(NetBandwidthCtrl, AReportAtTheFieldsMaximumIsNotReadAsALoss)
{
    // The member's report carries its incoming rate in 16 bits: 65,535 means
    // "at least that", so this side sending more is no sign of congestion,
    // and the rate climbs on from what was sent.
    struct CASE {
        const char* name;
        int sendRate;   // bytes per second sent for 4 s before the report (0: none)
        int reportedRate;
        int reportedLatency;
        int expectState;
        int expectRate;
        bool expectLowReport;
    };
    // 150000 sent times 1.55 is 232500, and 900000 times 1.55 passes the maximum, so it holds at
    // 1000000. A report of 60000 is a real loss and keeps nine tenths, 54000. 65535 gives 58981 at
    // nine tenths and 101579 at 1.55, both rounded down.
    const CASE cases[] = {
        // Probing goes on from what this side measured sending, not from
        // the report's ceiling (which held a raised maximum at 101,579).
        {"saturated while sending more probes on from the sent rate", 150000, net::kRateReportMax, 40,
         net::RATE_PROBING, 232500, false},
        {"saturated near the maximum holds there", 900000, net::kRateReportMax, 40, net::RATE_HOLDING, 1000000, false},
        {"a lower report while sending more still backs off", 150000, 60000, 40, net::RATE_BACKING_OFF, 54000, true},
        {"saturated with a high latency backs off from 65,535", 150000, net::kRateReportMax, 201, net::RATE_BACKING_OFF,
         58981, false},
        {"saturated with nothing measured probes from 65,535", 0, net::kRateReportMax, 40, net::RATE_PROBING, 101579,
         false},
    };
    for (const CASE& c : cases) {
        // Each case starts from a reset controller, so bytes counted as sent in one case cannot
        // pass for the measured rate of the next.
        m_ctrl.Reset();
        m_ctrl.SetMaxRate(1000000);
        const int entry = m_ctrl.AddEntry(8);
        if (c.sendRate > 0) {
            // 205 steps of 20 ms, each sending a fiftieth of a second's bytes: 150000 a second is
            // 3000 a step. No Tick is called, so the sent rate is measured from AccountSent alone.
            for (int ms = 0; ms < 4100; ms += 20) {
                gRateTestNow += 20;
                m_ctrl.AccountSent(entry, c.sendRate / 50);
            }
        }
        net::RATE_ENTRY& e = m_ctrl.GetEntry(entry);
        e.state = net::RATE_PROBING;
        e.rate = c.sendRate > 0 ? c.sendRate : 50000;
        // High enough that a latency of 40 is never a reason to back off. 201 is over the fixed
        // limit of 200 but only 34 % over this best, hence nine tenths and not half.
        e.bestLatency = 150;
        e.bestKnown = 1;
        e.lastReportedRate = 0;
        m_ctrl.Adapt(c.reportedRate, entry, c.reportedLatency);
        EXPECT_EQ(e.state, c.expectState) << c.name;
        EXPECT_EQ(e.rate, c.expectRate) << c.name;
        EXPECT_EQ(e.lowReport != 0, c.expectLowReport) << c.name;
    }
}

TEST(NetRateTable, PacketsPerSecondAndFramesPerDatagram)
{
    // The pairs give the first and last rate of each step, so a limit moved by one fails: 1649
    // still gives 5 and 1650 gives 6.
    const int table[][2] = {{0, 5},     {1649, 5},  {1650, 6},  {1799, 6},  {1800, 7},  {1999, 7},
                            {2000, 8},  {2599, 8},  {2600, 10}, {4099, 10}, {4100, 12}, {4999, 12},
                            {5000, 15}, {6199, 15}, {6200, 20}, {25000, 20}};
    for (const auto& row : table) {
        EXPECT_EQ(net::PacketsPerSecond(row[0]), row[1]) << row[0];
    }
    // 20 datagrams a second are 50 ms apart, and 50 / 33 is rounded up to 2 ticks. A rate of 1000
    // allows 5 a second, so 200 / 33 gives 7. A tick length of zero answers 0 instead of dividing
    // by it.
    EXPECT_EQ(net::FramesPerDatagram(12000, 33), 2);
    EXPECT_EQ(net::FramesPerDatagram(1000, 33), 7);   // 200 ms
    EXPECT_EQ(net::FramesPerDatagram(12000, 0), 0);
}

}   // namespace
