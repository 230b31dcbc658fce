// The relay's topology and routing: a lost link is routed through a
// neighbour, the neighbour forwards and acknowledges, and the route ends
// when the link returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/net_relay.h"
#include "tests/net/net_relay_test_net.h"

namespace {

using namespace net;
using namespace relaytest;

using EVENTS = std::vector<std::pair<int, int>>;

// Numbers per origin slot must run 0, 1, 2 ... without a gap or a repeat.
struct RELAY_ORDER_CHECK {
    std::map<int, int> next;
    int count = 0;
    int faults = 0;
    void Take(RELAY& relay)
    {
        for (const auto& [slot, n] : RelayDrain(relay)) {
            if (n != next[slot])
                ++faults;
            next[slot] = n + 1;
            ++count;
        }
    }
};

TEST(RelayRouting, ALostLinkIsRoutedThroughANeighbourUntilItReturns)
{
    RELAY_TEST_NET net(3);
    net.Settle();
    for (auto& relay : net.relays)
        RelayDrain(*relay);
    // Each side knows whom the others link to.
    EXPECT_EQ(net.relays[0]->GetClient(1)->links, 0x5u) << "B links to A (0 here) and C (2)";

    net.Cut(0, 2);
    RELAY& a = *net.relays[0];
    RELAY& b = *net.relays[1];
    RELAY& c = *net.relays[2];
    ASSERT_NE(a.GetClient(2)->flags & RELAY_CLIENT_IN_USE, 0u) << "C stays while B links to it";
    EXPECT_EQ(a.GetClient(2)->flags & RELAY_CLIENT_LINKED, 0u);
    for (uint16_t n = 0; n < 5; ++n)
        a.Send(0, RelayTestType(0), RelayNumber(n));
    a.Send(1u << 2, RelayTestType(2), RelayNumber(5));
    for (uint16_t n = 0; n < 3; ++n)
        c.Send(0, RelayTestType(0), RelayNumber(n));
    ASSERT_LT(net.Settle(), 2000);
    EXPECT_EQ(a.GetClient(2)->routeVia, 1) << "A reaches C through B";
    EXPECT_EQ(c.GetClient(1)->routeVia, 2) << "C reaches A through B";
    // At B: A is client 1 and C client 2.
    EXPECT_EQ(b.GetClient(1)->routeTargets, 1u << 2) << "B forwards A's messages to C";
    EXPECT_EQ(b.GetClient(2)->routeTargets, 1u << 1);
    EXPECT_EQ(RelayDrain(c), (EVENTS{{2, 0}, {2, 1}, {2, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}))
        << "the kind 2 message reaches its only recipient through the router";
    EXPECT_EQ(RelayDrain(b), (EVENTS{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(RelayDrain(a), (EVENTS{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(a.GetKeptCount(), 0) << "B's receipts acknowledge for C";
    EXPECT_EQ(c.GetKeptCount(), 0);

    // The link returns: the route ends and A's messages go directly again.
    const auto [cAtA, aAtC] = net.Relink(0, 2);
    EXPECT_EQ(cAtA, 2) << "the held record takes its link back";
    EXPECT_EQ(aAtC, 1);
    for (uint16_t n = 6; n < 9; ++n)
        a.Send(0, RelayTestType(0), RelayNumber(n));
    ASSERT_LT(net.Settle(), 2000);
    EXPECT_EQ(a.GetClient(2)->routeVia, -1);
    EXPECT_EQ(b.GetClient(1)->routeTargets, 0u) << "\"StopRouting\" reached B";
    EXPECT_EQ(b.GetClient(1)->routedVia, 0u);
    EXPECT_EQ(RelayDrain(c), (EVENTS{{0, 6}, {0, 7}, {0, 8}}));
    EXPECT_EQ(a.GetKeptCount(), 0);
    EXPECT_EQ(a.GetDropCounts().Total() + b.GetDropCounts().Total() + c.GetDropCounts().Total(), 0u);
}

TEST(RelayRouting, AStreamStartThatNeverReachedItsClientDirectlyArrivesThroughTheRouter)
{
    RELAY_TEST_NET net(3);
    RELAY& a = *net.relays[0];
    RELAY& c = *net.relays[2];
    // A links to B, then to C: B's run from A starts before C's
    // "InitStreaming", so B holds it. Everything A sends C is lost, that
    // message included; then the A-C link goes and B forwards A's stream.
    net.Mute(0, 2);
    for (int frame = 0; frame < 10; ++frame)
        net.Step();
    // B holds C's "InitStreaming" whole, with its mask (C is client 2 at
    // B): a placeholder forwarded later would run as nothing at C.
    RELAY& b = *net.relays[1];
    const auto held = std::find_if(b.GetClient(1)->queue.begin(), b.GetClient(1)->queue.end(),
                                   [](const RELAY_QUEUE_ENTRY& e) { return e.recipients == (1u << 2); });
    ASSERT_NE(held, b.GetClient(1)->queue.end());
    EXPECT_EQ(held->messageId, RELAY_INIT_STREAMING);
    net.Cut(0, 2);
    net.Mute(0, 2, false);
    for (uint16_t n = 0; n < 3; ++n)
        a.Send(0, RelayTestType(0), RelayNumber(n));
    ASSERT_LT(net.Settle(), 2000);
    EXPECT_EQ(a.GetClient(2)->routeVia, 1) << "A reaches C through B";
    EXPECT_EQ(RelayDrain(c), (EVENTS{{0, 0}, {0, 1}, {0, 2}})) << "C started A's run from the forwarded message";
    EXPECT_NE(c.GetClient(1)->flags & RELAY_CLIENT_EXEC_BASE, 0u);
    EXPECT_EQ(a.GetKeptCount(), 0);
}

TEST(RelayRouting, AForwardedKind2MessageCarriesItsMaskAndRunsOnlyAtItsRecipients)
{
    // Four machines, A's links to C and D lost: B forwards A's messages to
    // both, and only the recipients named by the mask run it.
    RELAY_TEST_NET net(4);
    net.Settle();
    for (auto& relay : net.relays)
        RelayDrain(*relay);
    net.Cut(0, 2);
    net.Cut(0, 3);
    RELAY& a = *net.relays[0];
    a.Send(1u << 2, RelayTestType(2), RelayNumber(7));
    a.Send((1u << 1) | (1u << 3), RelayTestType(2), RelayNumber(8));
    ASSERT_LT(net.Settle(), 2000);
    EXPECT_EQ(a.GetClient(2)->routeVia, 1);
    EXPECT_EQ(a.GetClient(3)->routeVia, 1);
    EXPECT_EQ(RelayDrain(a), EVENTS{});
    EXPECT_EQ(RelayDrain(*net.relays[1]), (EVENTS{{0, 8}}));
    EXPECT_EQ(RelayDrain(*net.relays[2]), (EVENTS{{0, 7}})) << "forwarded, run by its recipient";
    EXPECT_EQ(RelayDrain(*net.relays[3]), (EVENTS{{0, 8}})) << "forwarded, not run by another";
    for (auto& relay : net.relays) {
        EXPECT_EQ(relay->GetDropCounts().Total(), 0u);
        EXPECT_EQ(relay->GetDropCounts().unknownType, 0u);
    }
    EXPECT_EQ(a.GetKeptCount(), 0);
}

// A's datagrams to B written by hand, in the relay's wire form.
struct RELAY_DATAGRAM_FROM_A {
    NET_STREAM stream{-1};
    void Id(int32_t id)
    {
        mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(mp::PackerKey("relayMessageId", "net_relay"), stream, MESSAGE_ID(id));
    }
    void Block(uint16_t execId)
    {
        Id(RELAY_SET_EXEC_BLOCK);
        stream.Write(execId, 16);
    }
    template <typename RECORD>
    RECORD* Own(int32_t id, dsDATA& payload)
    {
        Id(id);
        return RelayMakeRecord<RECORD>(payload);
    }
    void Payload(const dsDATA& payload) { payload.GetType()->WriteBits(payload.Word(), &stream, nullptr); }
    void DeliverTo(RELAY& relay)
    {
        Id(RELAY_END_MESSAGE);
        NET_STREAM reader(stream.GetData(), stream.GetByteSize());
        relay.Receive(0, reader);
        relay.Update();
        stream.ResetForWrite(512);
    }
};

const RELAY_QUEUE_ENTRY* RelayEntry(const RELAY& relay, int32_t origin, uint16_t execId)
{
    for (const RELAY_QUEUE_ENTRY& entry : relay.GetClient(origin)->queue)
        if (entry.execId == execId)
            return &entry;
    return nullptr;
}

TEST(RelayRouting, APlaceholderForwardedBeforeItsPayloadCameGoesAgainWithIt)
{
    // B held only A's placeholder for a message of A's own and had
    // forwarded it to C, which A then routed through B; the payload
    // reaching B afterwards must go on to C, not stay held back as sent,
    // whether or not C has reported the placeholder's datagram yet.
    for (const bool reportedFirst : {false, true}) {
        SCOPED_TRACE(reportedFirst ? "C reported the placeholder" : "the placeholder not reported yet");
        RELAY_TEST_NET net(3);
        net.Settle();
        RELAY& b = *net.relays[1];
        int32_t aAtB = -1;
        int32_t cAtB = -1;
        int32_t cAtA = -1;
        for (int32_t i = 1; i < b.GetClientCount(); ++i) {
            aAtB = b.GetClient(i)->connection == 0 ? i : aAtB;
            cAtB = b.GetClient(i)->connection == 2 ? i : cAtB;
        }
        for (int32_t i = 1; i < net.relays[0]->GetClientCount(); ++i)
            cAtA = net.relays[0]->GetClient(i)->slot == 2 ? i : cAtA;
        ASSERT_GT(aAtB, 0);
        ASSERT_GT(cAtB, 0);
        ASSERT_GT(cAtA, 0);
        const uint64_t cBit = uint64_t(1) << cAtB;
        const uint16_t held = uint16_t(b.GetClient(aAtB)->lastExecuted + 1);
        RELAY_DATAGRAM_FROM_A datagram;
        datagram.Block(held);
        datagram.Id(RELAY_EMPTY_MESSAGE);
        dsDATA route;
        SET_ROUTE_PATH* path = datagram.Own<SET_ROUTE_PATH>(RELAY_START_ROUTING, route);
        path->idxClient = cAtA;
        path->startingExecId = held;
        datagram.Payload(route);
        datagram.DeliverTo(b);
        const auto sendToC = [&] {
            net.transports[1]->round = {2};
            ASSERT_EQ(b.OpenNextDatagram(), 2);
            b.FlushDatagram();
        };
        sendToC();
        const RELAY_QUEUE_ENTRY* entry = RelayEntry(b, aAtB, held);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->sent & cBit) << "the placeholder went on to C";
        EXPECT_FALSE(entry->sentWithPayload & cBit);
        if (reportedFirst) {
            b.OnDelivered(2, uint8_t(net.transports[1]->sequences[2] - 1));
            ASSERT_TRUE(RelayEntry(b, aAtB, held)->acknowledged & cBit);
        }

        // The message itself ("MigrateAbort", to everyone) under the same exec id.
        datagram.Block(held);
        dsDATA abort;
        datagram.Own<EMPTY_DATA>(RELAY_MIGRATE_ABORT, abort);
        datagram.Payload(abort);
        datagram.DeliverTo(b);
        entry = RelayEntry(b, aAtB, held);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->messageId, RELAY_MIGRATE_ABORT);
        sendToC();
        entry = RelayEntry(b, aAtB, held);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->sentWithPayload & cBit) << "C got the payload";
        if (!reportedFirst) {
            // The placeholder's datagram reported delivered late marks nothing.
            b.OnDelivered(2, uint8_t(net.transports[1]->sequences[2] - 2));
            EXPECT_FALSE(RelayEntry(b, aAtB, held)->acknowledged & cBit);
        }
        b.OnDelivered(2, uint8_t(net.transports[1]->sequences[2] - 1));
        EXPECT_TRUE(RelayEntry(b, aAtB, held)->acknowledged & cBit);
    }
}

TEST(RelayRouting, AClientNobodyLinksToIsReleased)
{
    struct CASE {
        const char* name;
        int members;
        bool departed;
        bool kept;   // A still holds C afterwards
    };
    const CASE cases[] = {
        {"lost, a neighbour links to it", 3, false, true},
        {"departed, a neighbour links to it", 3, true, false},
        {"lost, no neighbour", 2, false, false},
    };
    for (const CASE& k : cases) {
        RELAY_TEST_NET net(k.members);
        net.Settle();
        const int other = k.members - 1;
        const int32_t slotBefore = net.relays[0]->IsSlotJoined(other);
        net.relays[0]->DetachLink(other, k.departed);
        net.relays[size_t(other)]->DetachLink(0, k.departed);
        net.Cut(0, other);
        net.Settle();
        const RELAY_CLIENT* held = net.relays[0]->GetClient(other);
        EXPECT_EQ(slotBefore, 1) << k.name;
        EXPECT_EQ(held && (held->flags & RELAY_CLIENT_IN_USE) != 0, k.kept) << k.name;
        EXPECT_EQ(net.relays[0]->IsSlotJoined(other), k.kept ? 1 : -1) << k.name;
        EXPECT_EQ(net.relays[0]->GetKeptCount(), 0) << k.name << ": nothing waits for a released client";
    }
}

TEST(RelayRouting, RoutedMessagesArriveOnceInOrderUnderLoss)
{
    RELAY_NET_SETTINGS settings;
    settings.lossPercent = 20;
    settings.reorderPercent = 10;
    settings.duplicatePercent = 5;
    settings.seed = 5;
    RELAY_TEST_NET net(3, settings);
    net.Settle();
    for (auto& relay : net.relays)
        RelayDrain(*relay);
    std::vector<RELAY_ORDER_CHECK> checks(3);
    const int kMessages = 600;
    for (int n = 0; n < kMessages; ++n) {
        for (auto& relay : net.relays)
            relay->Send(0, RelayTestType(0), RelayNumber(uint16_t(n)));
        if (n % 20 == 0)
            net.Step();
        // The A-C link goes a third of the way in and returns at two thirds.
        if (n == kMessages / 3)
            net.Cut(0, 2);
        if (n == 2 * kMessages / 3) {
            EXPECT_EQ(net.relays[0]->GetClient(2)->routeVia, 1) << "routed through B meanwhile";
            EXPECT_GT(checks[2].next[0], kMessages / 3 + 20) << "C heard from A through B";
            net.Relink(0, 2);
        }
        for (size_t r = 0; r < 3; ++r)
            checks[r].Take(*net.relays[r]);
    }
    EXPECT_LT(net.Settle(5000), 5000);
    for (size_t r = 0; r < 3; ++r) {
        checks[r].Take(*net.relays[r]);
        EXPECT_EQ(checks[r].count, 3 * kMessages) << "relay " << r;
        EXPECT_EQ(checks[r].faults, 0) << "relay " << r;
        EXPECT_EQ(net.relays[r]->GetKeptCount(), 0) << "relay " << r;
    }
}

}   // namespace
