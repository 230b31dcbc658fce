/*
 * Drives the communication manager through link set-up and closing, send scheduling, data
 * delivery, session closing and address resolving, over an in-memory network with a simulated
 * clock. Most tests join stations first, then call the manager directly and step the network until
 * a flag, state or logged message appears. Sending follows a fixed pattern: NextSend or BeginSend
 * opens a datagram for a connection, data may be appended, and EndSend finishes it. Time moves
 * only with the steps, so the timing limits are checked against simulated time.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/net/net_comm_test_support.h"

namespace {

using commtest::NETWORK;
using commtest::STATION;

// Two connections to one silent address share a link but expect different attempts, 255 and 7. The
// link is tried three times, and then each waiting connection hears of the failure once.
TEST(NetCommMgr, AnUnreachableAddressGetsThreeAttemptsAndOneFailurePerWaitingConnection)
{
    NETWORK network;
    STATION& a = network.Add(7401);
    const net::NET_ADDRESS nowhere = net::NET_ADDRESS::FromIpPort(net::IP_PORT(0x7F000001u, 7999));
    const int first = a.Comm().Connect(a.row, nowhere, 255);
    const int second = a.Comm().Connect(a.row, nowhere, 7);
    EXPECT_EQ(a.Comm().Connect(a.row, nowhere, 255), first);   // same address and attempt: same connection
    EXPECT_NE(second, first);
    const int link = a.Peer(first).link;
    ASSERT_GE(link, 0);
    EXPECT_EQ(a.Peer(second).link, link);

    std::vector<uint32_t> attempts;
    bool connecting = false;
    // An attempt is counted where LINK_CONNECTING goes from clear to set between two steps, so one
    // that lasts many steps counts once. The two simulated minutes leave room for a fourth attempt
    // to show itself.
    for (uint32_t t = 0; t < 120000; t += commtest::kStepMs) {
        network.Step();
        const bool now = (a.Comm().GetLink(link)->flags & net::LINK_CONNECTING) != 0;
        if (now && !connecting) {
            attempts.push_back(network.Now());
        }
        connecting = now;
    }
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_GT(attempts[1] - attempts[0], 10000u);
    EXPECT_GT(attempts[2] - attempts[1], 10000u);
    for (const int c : {first, second}) {
        ASSERT_EQ(a.Count(net::COMM_CONNECT_FAILED, c), 1) << c;
        for (const net::COMM_MESSAGE_REF& m : a.log) {
            if (m->connection == c) {
                // This text has no length byte in front; the 17 characters compared are exactly
                // CONNECTION_FAILED, and whatever follows is left open.
                EXPECT_EQ(commtest::MessageText(*m).substr(0, 17), "CONNECTION_FAILED");
            }
        }
        // With the flag clear, the connection no longer asks for its link to be opened.
        EXPECT_FALSE(a.Peer(c).flags & net::PEER_NEED_CONNECT);
    }
}

// Runs the same timeline twice. Without a new Connect the idle link closes; with one at about four
// seconds the link is kept, and the new connection joins over it.
TEST(NetCommMgr, ALinkWithoutConnectionsClosesAfterFiveSecondsUnlessAConnectComes)
{
    for (const bool reconnect : {false, true}) {
        NETWORK network;
        STATION& a = network.Add(7411);
        STATION& b = network.Add(7412);
        int ab = -1;
        int ba = -1;
        ASSERT_TRUE(commtest::Join(network, a, b, ab, ba));
        const int link = a.Peer(ab).link;
        a.Comm().Disconnect(ab, "bye");
        // The LEAVE is acknowledged and the connection deleted.
        ASSERT_TRUE(network.RunUntil(5000, [&]() { return !(a.Peer(ab).flags & net::PEER_IN_USE); }));
        // The five seconds are measured from the step that first shows the connection gone.
        const uint32_t deleted = network.Now();
        EXPECT_TRUE(a.Comm().GetLink(link)->flags & net::LINK_CONNECTED);
        network.Run(4000);
        int again = -1;
        if (reconnect) {
            again = a.Comm().Connect(a.row, b.Address(), 255);
        }
        // Waits round up to whole 33 ms steps: 4000 ms takes 122 steps and 900 ms takes 28, which
        // makes 4950 ms since the deletion, just short of the 5000 ms limit.
        network.Run(900);
        EXPECT_TRUE(a.Comm().GetLink(link)->flags & net::LINK_CONNECTED) << reconnect;
        // After 4950 ms this asks for 5300 - 4950 + 1000 = 1350 ms, which ends well past the
        // limit. The subtraction is unsigned, so the waits above must stay within what it allows
        // or it wraps to a huge run.
        network.Run(uint32_t(5000 + 300) - (network.Now() - deleted) + 1000);
        if (reconnect) {
            EXPECT_TRUE(a.Comm().GetLink(link)->flags & net::LINK_CONNECTED);
            EXPECT_EQ(a.Peer(again).link, link);
            EXPECT_EQ(a.Peer(again).state, net::PEER_JOINED);
        } else {
            EXPECT_EQ(a.Comm().GetLink(link)->flags, 0u);
        }
    }
}

// Three stations: a joined with b and c.
struct COMM_TRIO {
    // Members are initialised in the order they are declared, so the network has to come before
    // the stations made from it.
    NETWORK network;
    STATION& a = network.Add(7421);
    STATION& b = network.Add(7422);
    STATION& c = network.Add(7423);
    int ab = -1;
    int ba = -1;
    int ac = -1;
    int ca = -1;
    // Must stay last: Join writes the four indices, and an index declared below this would be set
    // back to -1 afterwards. If the first join fails, the second is not tried.
    bool joined = commtest::Join(network, a, b, ab, ba) && commtest::Join(network, a, c, ac, ca);
};

// Looks at NextSend in two modes: with no row selected, where each connection is held to an
// interval, and with a's row selected, where the bandwidth control decides who goes first and how
// much fits.
TEST(NetCommMgr, TheCurrentSessionIsServedInTheBandwidthOrderAndOtherRowsAtMostEveryHundredMs)
{
    COMM_TRIO trio;
    ASSERT_TRUE(trio.joined);
    net::COMM_MGR& comm = trio.a.Comm();

    // b and c answer with data of their own, so that a's window moves.
    auto answer = [&]() {
        for (STATION* s : {&trio.b, &trio.c}) {
            uint8_t sequence = 0;
            int c = -1;
            // NextSend is asked until it answers below zero, and each connection it offers is
            // closed with EndSend before the next call.
            while ((c = s->Comm().NextSend(s->row, sequence)) >= 0) {
                s->Comm().EndSend(c);
            }
        }
    };
    // No row selected: each connection at most once per 100 ms.
    std::vector<std::vector<uint32_t>> offered(size_t(comm.GetConnectionCount()));
    for (int tick = 0; tick < 40; ++tick) {
        trio.network.Step();
        answer();
        uint8_t sequence = 0;
        int c = -1;
        while ((c = comm.NextSend(trio.a.row, sequence)) >= 0) {
            offered[size_t(c)].push_back(trio.network.Now());
            comm.EndSend(c);
        }
    }
    for (const int c : {trio.ab, trio.ac}) {
        // Steps are 33 ms, so a gap above 100 ms takes at least four of them, 132 ms. Forty ticks
        // thus allow about ten offers, and five is a loose lower bound that keeps the gap check
        // from passing on empty lists.
        ASSERT_GE(offered[size_t(c)].size(), 5u) << c;
        for (size_t i = 1; i < offered[size_t(c)].size(); ++i) {
            EXPECT_GT(offered[size_t(c)][i] - offered[size_t(c)][i - 1], 100u);
        }
    }

    // Selected: fresh entries at the start rate; each tick serves the
    // connections in the order the bandwidth control picks them.
    EXPECT_EQ(comm.SelectSession(trio.a.row), 2);
    for (const int c : {trio.ab, trio.ac}) {
        const int entry = trio.a.Peer(c).rateEntry;
        ASSERT_GE(entry, 0);
        EXPECT_EQ(comm.GetBandwidth().GetEntry(entry).rate, net::kRateStart);
        // The entry carries the connection index, which is how a pick of the bandwidth control
        // leads back to a connection.
        EXPECT_EQ(comm.GetBandwidth().GetEntry(entry).value, c);
    }
    std::set<int> served;
    int compared = 0;
    for (int tick = 0; tick < 30; ++tick) {
        trio.network.Step();
        answer();
        // PickNext is called on a copy, so the prediction leaves the manager's own bandwidth state
        // untouched.
        net::BANDWIDTH_CTRL predicted = comm.GetBandwidth();
        int allowance = 0;
        int32_t expected = -1;
        predicted.PickNext(allowance, expected);
        // A full window passes its connection over (an acknowledgement goes).
        const bool room = expected >= 0 && comm.GetLink(trio.a.Peer(expected).link)->stream.HasRoom();
        uint8_t sequence = 0;
        std::vector<int> order;
        int c = -1;
        while ((c = comm.NextSend(trio.a.row, sequence)) >= 0) {
            // Only the first connection of a tick is compared, because the copy was asked for a
            // single pick.
            if (order.empty() && room) {
                ++compared;
                EXPECT_EQ(c, expected);
                // A pending rate report (latency and rate, 16 bits each)
                // goes first in the allowance.
                const net::COMM_LINK* link = comm.GetLink(trio.a.Peer(c).link);
                // The report is two 16-bit values, hence the 4 bytes taken off the allowance when
                // one is pending.
                EXPECT_EQ(link->stream.Room(), allowance - net::kStreamOverhead - (link->reportPending ? 4 : 0));
            } else if (order.empty()) {
                EXPECT_NE(c, expected);
            }
            order.push_back(c);
            served.insert(c);
            comm.EndSend(c);
        }
        // With two connections, a tick may serve each of them once at most.
        EXPECT_LE(order.size(), 2u);
        EXPECT_TRUE(order.size() < 2 || order[0] != order[1]);
    }
    EXPECT_EQ(served, (std::set<int>{trio.ab, trio.ac}));
    // Keeps the comparison above from passing without being reached: more than 10 of the 30 ticks
    // must have had a pick with room in its window.
    EXPECT_GT(compared, 10);

    // None selected leaves no entries; selecting again makes fresh ones.
    EXPECT_EQ(comm.SelectSession(-1), 0);
    EXPECT_EQ(trio.a.Peer(trio.ab).rateEntry, -1);
    EXPECT_EQ(trio.a.Peer(trio.ac).rateEntry, -1);
    EXPECT_EQ(comm.GetBandwidth().GetEntryCount(), 0);
    EXPECT_EQ(comm.SelectSession(trio.a.row), 2);
    EXPECT_EQ(comm.GetBandwidth().GetEntry(trio.a.Peer(trio.ab).rateEntry).rate, net::kRateStart);
}

// Follows one datagram with voice and data from a to b, then checks that the delivery message at a
// carries the sequence and tag it was sent with.
TEST(NetCommMgr, DataReachesTheMemberAndItsFateComesBack)
{
    NETWORK network;
    STATION& a = network.Add(7431);
    STATION& b = network.Add(7432);
    int ab = -1;
    int ba = -1;
    ASSERT_TRUE(commtest::Join(network, a, b, ab, ba));
    EXPECT_GE(a.Comm().QuietTime(ab), 0);
    ASSERT_NE(a.Comm().GetVoiceDriver(ab), nullptr);
    const uint8_t frame[3] = {9, 8, 7};
    EXPECT_EQ(a.Comm().GetVoiceDriver(ab)->PushVoice(frame, 3), 1);

    // The tag is set before the datagram is begun, and COMM_DELIVERED must bring the same 42 back.
    a.Comm().SetTag(ab, 42);
    uint8_t sequence = 0;
    ASSERT_TRUE(a.Comm().BeginSend(a.row, ab, sequence));
    // No row is selected in this test, so the budget for other rows sets the size and not a
    // bandwidth entry.
    EXPECT_EQ(a.Comm().DatagramRoom(ab), net::kCommOtherRowBudget - net::kStreamOverhead - 5);
    net::NET_STREAM payload(-1);
    payload.WriteBits("PAYLOAD", 7 * 8);
    a.Comm().AppendData(ab, payload);
    a.Comm().EndSend(ab);
    ASSERT_TRUE(network.RunUntil(2000, [&]() { return a.Count(net::COMM_DELIVERED, ab) > 0; }));

    ASSERT_EQ(b.Count(net::COMM_DATA, ba), 1);
    for (const net::COMM_MESSAGE_REF& m : b.log) {
        if (m->kind == net::COMM_DATA) {
            EXPECT_EQ(commtest::MessageText(*m), "PAYLOAD");
        }
    }
    for (const net::COMM_MESSAGE_REF& m : a.log) {
        if (m->kind == net::COMM_DELIVERED) {
            EXPECT_EQ(m->sequence, sequence);
            EXPECT_EQ(m->tag, 42);
        }
    }
    // PopVoice gets no buffer size, so the buffer is made for the largest frame.
    uint8_t heard[net::kVoiceMaxFrame];
    EXPECT_EQ(b.Comm().GetVoiceDriver(ba)->PopVoice(heard), 3);
    EXPECT_EQ(heard[0], 9);
    // Indices that name no connection are answered with -1 or a null driver.
    EXPECT_EQ(a.Comm().QuietTime(-1), -1);
    EXPECT_EQ(a.Comm().GetVoiceDriver(999), nullptr);
}

// Fills a's send window by beginning and ending datagrams without a step in between. The BeginSend
// that finds the window full returns false, yet still leaves an acknowledgement-only datagram as
// the last one on the wire.
TEST(NetCommMgr, AFullWindowSendsAnAcknowledgementOnlyDatagramAndBeginSendAnswersFalse)
{
    NETWORK network;
    STATION& a = network.Add(7441);
    STATION& b = network.Add(7442);
    int ab = -1;
    int ba = -1;
    ASSERT_TRUE(commtest::Join(network, a, b, ab, ba));
    net::MEM_PHYSICAL* wire = a.transport->GetInner();
    // Nothing is acknowledged while b does not run.
    uint8_t sequence = 0;
    int begun = 0;
    while (a.Comm().BeginSend(a.row, ab, sequence)) {
        a.Comm().EndSend(ab);
        // Ends the loop should BeginSend never answer false.
        ASSERT_LT(++begun, 20);
    }
    EXPECT_LE(begun, net::kStreamWindow);
    ASSERT_FALSE(wire->GetSent().empty());
    const std::vector<uint8_t>& last = wire->GetSent().back().bytes;
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last[2] & 1, 1);   // acknowledgement only
    EXPECT_TRUE(a.Comm().GetLink(a.Peer(ab).link)->stream.IsStalled());
}

// Closing a session is not immediate: the connection goes to PEER_LEAVING at once, but the row
// stays in use until its last connection is gone.
TEST(NetCommMgr, ClosingTheSessionSendsLeavesAndFreesTheRowWithItsLastConnection)
{
    NETWORK network;
    STATION& a = network.Add(7451);
    STATION& b = network.Add(7452);
    int ab = -1;
    int ba = -1;
    ASSERT_TRUE(commtest::Join(network, a, b, ab, ba));
    a.Comm().CloseSession(a.row);
    EXPECT_EQ(a.Peer(ab).state, net::PEER_LEAVING);
    ASSERT_TRUE(network.RunUntil(3000, [&]() { return !a.Comm().GetSession(a.row)->inUse; }));
    ASSERT_EQ(b.Count(net::COMM_CLOSED, ba), 1);
    for (const net::COMM_MESSAGE_REF& m : b.log) {
        if (m->kind == net::COMM_CLOSED) {
            // The first byte is the length, 0x11 = 17, the number of characters in
            // SESSION_DESTROYED. The escape ends before the S because S is not a hexadecimal
            // digit.
            EXPECT_EQ(commtest::MessageText(*m), std::string("\x11SESSION_DESTROYED"));
        }
    }
    // A new row takes the freed one.
    EXPECT_EQ(a.Comm().OpenSession(-1, 1, nullptr, 0, 77), a.row);
}

}   // namespace

namespace {

TEST(NetStationContext, ATransportThatDoesNotBindLeavesNoManagerAndSaysWhy)
{
    net::MEM_NETWORK network;
    const net::IP_PORT local(0x7F000001u, 7461);
    net::STATION_CONTEXT first(network.CreateStation(local), local);
    ASSERT_TRUE(first.IsOpen());
    EXPECT_EQ(first.GetOpenResult(), 0);
    EXPECT_EQ(first.GetStation().name, dsSTRING("localhost"));
    net::NET_ADDRESS own;
    first.GetCommMgr()->GetLocalAddress(own);
    EXPECT_EQ(own, net::NET_ADDRESS::FromIpPort(local));

    // The first context is still alive and holds the same address, so this one cannot bind.
    // Callers have to test IsOpen or the pointer before they use the manager.
    net::STATION_CONTEXT second(network.CreateStation(local), local);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_GT(second.GetOpenResult(), 0);
    EXPECT_EQ(second.GetCommMgr(), nullptr);
}

}   // namespace

namespace {

// Answers later: the test reports the result through the transport.
class COMM_LATE_RESOLVER : public net::RESOLVE_IFACE {
public:
    // Returns 0 without an address, which leaves the connection in PEER_RESOLVING. The transport
    // and the index are kept because the answer has to be given to that transport under that
    // index.
    int Resolve(const net::NET_ADDRESS& /*address*/, net::PHYSICAL& transport, int index) override
    {
        waiting = &transport;
        entry = index;
        return 0;
    }
    net::PHYSICAL* waiting = nullptr;
    int entry = -1;
};

// Addresses of kind 2 name a member and not an endpoint. The test covers such an address with no
// resolver, then one whose answer comes late, where the link may open only after the answer.
TEST(NetCommMgr, AMemberAddressIsResolvedBeforeItsLinkOpensAndAnUnknownOneGetsNoLink)
{
    NETWORK network;
    STATION& a = network.Add(7471);
    STATION& b = network.Add(7472);
    net::NET_ADDRESS member;
    member.kind = 2;
    member.a = 1;
    member.b = 2;
    member.c = 3;
    // No resolver: nothing to reach, no link and no message; still wanted.
    const int lost = a.Comm().Connect(a.row, member, 255);
    EXPECT_EQ(a.Peer(lost).link, -1);
    EXPECT_TRUE(a.Peer(lost).flags & net::PEER_WANTED);
    EXPECT_FALSE(a.Peer(lost).flags & net::PEER_NEED_CONNECT);
    a.Comm().Disconnect(lost, "");

    // b names itself member 4 of the session in its JOINs.
    EXPECT_EQ(b.Comm().OpenSession(4, 1, "hello", 5, commtest::kSessionId), b.row);
    COMM_LATE_RESOLVER resolver;
    a.transport->GetInner()->SetResolver(&resolver);
    // A member address holds the low half of the session id, then the high half, then the member
    // number.
    member.a = uint32_t(commtest::kSessionId);
    member.b = uint32_t(commtest::kSessionId >> 32);
    member.c = 4;
    const int ab = a.Comm().Connect(a.row, member, 255);
    EXPECT_TRUE(a.Peer(ab).flags & net::PEER_RESOLVING);
    // Time alone must not open a link while the answer is outstanding.
    network.Run(300);
    EXPECT_EQ(a.Peer(ab).link, -1);
    ASSERT_NE(resolver.waiting, nullptr);
    resolver.waiting->OnResolved(1, b.address, resolver.entry);
    ASSERT_TRUE(network.RunUntil(5000, [&]() { return a.Peer(ab).state == net::PEER_JOINED; }));
    EXPECT_FALSE(a.Peer(ab).flags & (net::PEER_RESOLVING | net::PEER_RESOLVING_ATTACHED));
    EXPECT_EQ(a.Count(net::COMM_CONNECT_FAILED), 0);
    // The request that b's JOIN gives at a is logged under ab, the connection made from the member
    // address.
    EXPECT_EQ(a.Count(net::COMM_JOIN_REQUEST, ab), 1);
}

}   // namespace
