// The relay's admission: a host and joiners that link without a slot, the
// host's slots and declarations, the members met through announcements,
// the host's check that every member reaches every other, withdrawals
// under the generation bit, and quiet links.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/mp/net_relay.h"
#include "engine/mp/net_relay_records.h"
#include "tests/net/net_relay_test_net.h"

namespace {

using namespace net;
using namespace relaytest;

using LINES = std::vector<std::string>;

RELAY_NET_SETTINGS AdmissionSettings()
{
    RELAY_NET_SETTINGS settings;
    settings.admission = true;
    return settings;
}

int32_t IndexOfStation(const RELAY& relay, int machine)
{
    for (int32_t i = 1; i < relay.GetClientCount(); ++i)
        if ((relay.GetClient(i)->flags & RELAY_CLIENT_IN_USE) && relay.GetClient(i)->stationId[0] == machine + 1)
            return i;
    return -1;
}

// Every machine sends `count` numbered messages; each must run everywhere
// exactly once and in order.
void ExpectExactlyOnceInOrder(RELAY_TEST_NET& net, int count, int limit = 5000)
{
    for (auto& relay : net.relays)
        RelayDrain(*relay);
    for (int n = 0; n < count; ++n) {
        for (auto& relay : net.relays)
            relay->Send(0, RelayTestType(0), RelayNumber(uint16_t(n)));
        if (n % 20 == 0)
            net.Step();
    }
    EXPECT_LT(net.Settle(limit), limit);
    const int members = int(net.relays.size());
    for (size_t r = 0; r < net.relays.size(); ++r) {
        std::map<int, int> next;
        int gaps = 0;
        int received = 0;
        for (const auto& [slot, n] : RelayDrain(*net.relays[r])) {
            gaps += n != next[slot] ? 1 : 0;
            next[slot] = n + 1;
            ++received;
        }
        EXPECT_EQ(received, members * count) << "relay " << r;
        EXPECT_EQ(gaps, 0) << "relay " << r;
    }
}

TEST(RelayAdmission, AJoinerWaitsUntilItReachesEveryMember)
{
    RELAY_TEST_NET net(3, AdmissionSettings());
    RELAY& host = *net.relays[0];
    EXPECT_EQ(host.GetHostSlot(), 0);
    EXPECT_EQ(net.relays[1]->GetHostSlot(), -1) << "a joiner knows no host yet";
    net.Link(0, 1);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[1]->IsSlotJoined(1) == 1; }));
    EXPECT_EQ(RelayStatusLines(*net.relays[1]), (LINES{"1 1", "3 0"})) << "joined as slot 1; the host is slot 0";
    EXPECT_EQ(RelayStatusLines(host), (LINES{"3 1"}));
    EXPECT_EQ(net.relays[1]->GetHostSlot(), 0);

    // C reaches the host only: B is no member both link to, so C waits.
    net.Block(1, 2);
    net.Link(0, 2);
    for (int frame = 0; frame < 60; ++frame)
        net.Step();
    EXPECT_EQ(host.IsSlotJoined(2), -1);
    EXPECT_EQ(net.relays[2]->IsSlotJoined(2), -1);
    EXPECT_TRUE(RelayStatusLines(*net.relays[2]).empty());
    // C met B through the host's announcement; once that link is up C is in.
    net.Link(1, 2);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[2]->IsSlotJoined(2) == 1; }));
    net.Settle();
    EXPECT_EQ(RelayStatusLines(*net.relays[2]), (LINES{"1 2", "3 0", "3 1"}));
    EXPECT_EQ(RelayStatusLines(host), (LINES{"3 2"}));
    EXPECT_EQ(RelayStatusLines(*net.relays[1]), (LINES{"3 2"}));
    EXPECT_EQ(host.GetHistoryRevision(), 3) << "the host's own join, then B's and C's";
    ExpectExactlyOnceInOrder(net, 100);
}

TEST(RelayAdmission, AnnouncedStationsAreLinkedDirectlyUnderLoss)
{
    RELAY_NET_SETTINGS settings = AdmissionSettings();
    settings.lossPercent = 20;
    settings.reorderPercent = 10;
    settings.duplicatePercent = 5;
    settings.seed = 5;
    RELAY_TEST_NET net(4, settings);
    for (int joiner = 1; joiner < 4; ++joiner)
        net.Link(0, joiner);
    // Each joiner hears of the others through the host and links to them.
    ASSERT_TRUE(net.StepUntil(
        [&] {
            for (int m = 1; m < 4; ++m)
                if (net.relays[size_t(m)]->GetHostSlot() != 0)
                    return false;
            return true;
        },
        2000));
    net.Settle();
    for (int a = 1; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_TRUE(net.IsLinked(a, b)) << a << "-" << b;
    // Slots 0-3 are taken, and every member agrees on them.
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(net.relays[size_t(m)]->IsSlotJoined(s), 1) << "machine " << m << " slot " << s;
    ExpectExactlyOnceInOrder(net, 300, 8000);
}

TEST(RelayAdmission, AMemberThatCannotReachAnotherIsExcommunicated)
{
    RELAY_TEST_NET net(4, AdmissionSettings());
    for (int joiner = 1; joiner < 4; ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Settle();
    for (auto& relay : net.relays)
        RelayStatusLines(*relay);
    // B keeps only C; D loses B and C: B and D reach each other through
    // nobody, and B, the first of the two, goes.
    const int32_t revision = net.relays[0]->GetHistoryRevision();
    net.Cut(0, 1);
    net.Cut(1, 3);
    net.Cut(2, 3);
    net.Settle();
    // B's last path to the host closes with the reason.
    const LINES b = RelayStatusLines(*net.relays[1]);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), "5 -1 INCONSISTENT_TOPOLOGY");
    EXPECT_FALSE(net.relays[1]->IsRunning());
    EXPECT_EQ(RelayStatusLines(*net.relays[0]), (LINES{"4 1 INCONSISTENT_TOPOLOGY"}));
    EXPECT_EQ(net.relays[0]->GetHistoryRevision(), revision + 1) << "the leave is logged";
    for (int m = 2; m < 4; ++m) {
        EXPECT_EQ(net.relays[size_t(m)]->IsSlotJoined(1), -1) << m;
        RelayStatusLines(*net.relays[size_t(m)]);
    }
    // The rest of the session carries on through the host.
    net.relays[3]->Send(0, RelayTestType(0), RelayNumber(7));
    net.Settle();
    EXPECT_EQ(RelayDrain(*net.relays[2]), (std::vector<std::pair<int, int>>{{3, 7}}));
}

TEST(RelayAdmission, OnlyTheHostDeclaresMembersAndSlots)
{
    RELAY_TEST_NET net(3, AdmissionSettings());
    for (int joiner = 1; joiner < 3; ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Settle();
    for (auto& relay : net.relays)
        RelayStatusLines(*relay);
    RELAY& b = *net.relays[1];
    RELAY& c = *net.relays[2];
    const int32_t cOnB = IndexOfStation(b, 2);
    ASSERT_GT(cOnB, 0);
    struct CASE {
        const char* name;
        int sender;
        int32_t messageId;
        int32_t slot;
    };
    const CASE cases[] = {
        {"a member declares a join", 1, RELAY_HOST_CLIENT_JOINED, 9},
        {"the host declares slot 32", 0, RELAY_HOST_CLIENT_JOINED, 32},
        {"a joined member is offered a slot again", 1, RELAY_HOST_JOIN_NETWORK, 5},
        {"the host offers a slot again", 0, RELAY_HOST_JOIN_NETWORK, 6},
    };
    for (const CASE& k : cases) {
        const uint32_t before = c.GetDropCounts().badControl;
        dsDATA payload;
        if (k.messageId == RELAY_HOST_CLIENT_JOINED) {
            CLIENT_JOIN_DECLARATION* declaration = RelayMakeRecord<CLIENT_JOIN_DECLARATION>(payload);
            declaration->idxClient = k.sender == 1 ? cOnB : IndexOfStation(*net.relays[0], 1);
            declaration->clientId = k.slot;
        } else {
            CLIENT_JOIN_NETWORK* network = RelayMakeRecord<CLIENT_JOIN_NETWORK>(payload);
            network->clientId = k.slot;
        }
        net.relays[size_t(k.sender)]->Send(1u << 2, k.messageId, payload);
        net.Settle();
        EXPECT_EQ(c.GetDropCounts().badControl, before + 1) << k.name;
        EXPECT_EQ(c.IsSlotJoined(2), 1) << k.name;
        EXPECT_EQ(c.GetHostSlot(), 0) << k.name;
        if (k.slot < kRelayMaxSlots) {
            EXPECT_EQ(c.IsSlotJoined(k.slot), -1) << k.name;
        }
        EXPECT_TRUE(RelayStatusLines(c).empty()) << k.name;
    }
}

TEST(RelayAdmission, AReturningStationFlipsItsGeneration)
{
    RELAY_TEST_NET net(3, AdmissionSettings());
    for (int joiner = 1; joiner < 3; ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Settle();
    RELAY& host = *net.relays[0];
    RELAY& c = *net.relays[2];
    const int32_t bOnHost = IndexOfStation(host, 1);
    ASSERT_GT(bOnHost, 0);
    const bool first = host.GetClient(bOnHost)->gen;
    // B leaves everybody; the host withdraws it from C.
    net.Close(1, 0, "DISCONNECTED");
    net.Close(1, 2, "DISCONNECTED");
    net.Settle();
    EXPECT_EQ(host.IsSlotJoined(1), -1);
    EXPECT_EQ(IndexOfStation(c, 1), -1) << "C forgets B once nobody announces or links it";
    // B comes back as a new joiner: announced anew under the other bit.
    net.relays[1]->StartJoin();
    net.Link(0, 1);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[1]->GetHostSlot() == 0; }));
    net.Settle();
    const int32_t again = IndexOfStation(host, 1);
    ASSERT_GT(again, 0);
    EXPECT_NE(host.GetClient(again)->gen, first);
    const int32_t bOnC = IndexOfStation(c, 1);
    ASSERT_GT(bOnC, 0);
    const RELAY_CLIENT* seen = c.GetClient(bOnC);
    const int32_t hostOnC = IndexOfStation(c, 0);
    EXPECT_TRUE(seen->referencedBy & (uint64_t(1) << hostOnC));
    EXPECT_EQ((seen->referencedGen & (uint64_t(1) << hostOnC)) != 0, host.GetClient(again)->gen);
    ExpectExactlyOnceInOrder(net, 50);
}

TEST(RelayAdmission, AQuietLinkIsReportedTimedOutAndStillCarries)
{
    RELAY_TEST_NET net(3);
    net.Settle();
    RELAY& a = *net.relays[0];
    // Nothing from C reaches A for 20 seconds.
    net.Mute(2, 0);
    for (uint32_t waited = 0; waited <= kRelayLinkQuietMs; waited += RELAY_TEST_NET::kStepMs)
        net.Step();
    net.Step();
    EXPECT_TRUE(a.GetClient(2)->flags & RELAY_CLIENT_TIMED_OUT);
    EXPECT_TRUE(a.GetClient(2)->flags & RELAY_CLIENT_LINKED) << "a timed-out link is not routed around";
    EXPECT_EQ(a.GetClient(2)->routeVia, -1);
    net.Settle(100);
    EXPECT_TRUE(net.relays[1]->GetClient(1)->timedOutLinks & (uint64_t(1) << 2)) << "B learns A's link to C is quiet";
    net.Mute(2, 0, false);
    net.Settle();
    EXPECT_FALSE(a.GetClient(2)->flags & RELAY_CLIENT_TIMED_OUT);
    EXPECT_FALSE(net.relays[1]->GetClient(1)->timedOutLinks & (uint64_t(1) << 2));
}

TEST(RelayAdmission, ALinkWhoseTransportHearsItIsNotQuietWithoutRelayDatagrams)
{
    // An idle relay's datagram may carry no bits, which the transport does
    // not hand on: its keep-alives keep the link alive.
    struct CASE {
        const char* what;
        int transportQuiet;   // -1: the transport keeps no time
        bool muted;           // no relay datagram from C reaches A
        bool timedOut;
    };
    const CASE cases[] = {
        {"the transport hears C", 0, true, false},
        {"nobody hears C", -1, true, true},
        {"the transport lost track, relay datagrams arrive", 30000, false, false},
        {"neither hears C", 30000, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RELAY_TEST_NET net(3);
        net.Settle();
        RELAY& a = *net.relays[0];
        net.transports[0]->quiet[2] = c.transportQuiet;
        net.Mute(2, 0, c.muted);
        for (uint32_t waited = 0; waited <= kRelayLinkQuietMs + 1000; waited += RELAY_TEST_NET::kStepMs)
            net.Step();
        EXPECT_EQ((a.GetClient(2)->flags & RELAY_CLIENT_TIMED_OUT) != 0, c.timedOut);
        const int32_t quiet = a.GetSlotQuietTime(2);
        if (c.timedOut)
            EXPECT_GT(quiet, int32_t(kRelayLinkQuietMs));
        else
            EXPECT_LT(quiet, 1000);
        EXPECT_EQ(a.GetSlotQuietTime(0), -1) << "the local slot";
        EXPECT_EQ(a.GetSlotQuietTime(7), -1) << "a free slot";
    }
}

}   // namespace
