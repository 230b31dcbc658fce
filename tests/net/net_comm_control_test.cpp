/*
 * Checks how joins, refusals and leaves travel between two stations on an in-memory network. Some
 * tests let the stations connect and step time until a state is reached, at times with a filter on
 * one transport that loses chosen datagrams. Others write a control message field by field and
 * hand it straight to a link, which has to be connected first. Results are read from the
 * connection states and flags, the drop counters and the message logs. The logs fill only while
 * the network steps, so a test runs it after handing in a message and before reading a log.
 */
#include <gtest/gtest.h>

#include "tests/net/net_comm_test_support.h"

namespace {

using commtest::NETWORK;
using commtest::STATION;

// True for a link datagram on the control slot whose first control
// message is a JOIN.
bool CarriesJoin(const uint8_t* data, int length)
{
    // The header is byte 2, so anything shorter cannot be classified and must not be read.
    if (length < 3) {
        return false;
    }
    const uint8_t header = data[2];
    // Bit 0 marks an acknowledgement-only datagram, which carries no message; bits 3 to 5 hold the
    // slot, and only slot 0 carries control messages.
    if ((header & 1) || ((header >> 3) & 7) != 0) {
        return false;
    }
    // The first message starts after a part whose size depends on the header bits. With header 0
    // that is 2+1+1+2+1 = byte 7; with bits 1, 2 and 7 all set (0x86) it is 7+2+1+4 = byte 14.
    int at = 2 + 1 + 1 + 2 + ((header & 2) ? 2 : 0) + 1 + ((header & 4) ? 1 : 0) + ((header & 0x80) ? 4 : 0);
    // The bound is tested first, since a datagram may end before its first message.
    return at < length && data[at] == net::CONTROL_JOIN;
}

// Control messages written as they travel.
struct CONTROL_BYTES {
    net::NET_STREAM stream{-1};
    CONTROL_BYTES& U8(uint32_t v)
    {
        stream.Write(v, 8);
        return *this;
    }
    CONTROL_BYTES& U32(uint32_t v)
    {
        stream.Write(v, 32);
        return *this;
    }
    // The low half goes first: 0x0123456789ABCDEF is written as 0x89ABCDEF, then 0x01234567.
    CONTROL_BYTES& Id(uint64_t id) { return U32(uint32_t(id)).U32(uint32_t(id >> 32)); }
    // Writes neither a length nor a terminator. The caller writes the length field itself, which
    // lets a test state a length that does not match the text.
    CONTROL_BYTES& Text(const std::string& text)
    {
        stream.WriteBits(text.data(), uint32_t(text.size()) * 8);
        return *this;
    }
    // Hands the bytes to the station's link as a control datagram's content.
    void To(STATION& station, int link)
    {
        // The bytes go past the transport and the stream of the link, so no filter, loss or
        // retransmission applies, and the message is taken before this call returns.
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        station.Comm().TakeControl(link, reader);
    }
};

// Both sides call Connect before the first step, so their JOINs cross. Each side must match the
// incoming JOIN to the connection it already opened, leaving one connection per station and not
// two.
TEST(NetCommControl, TwoStationsThatConnectAtOnceBothBecomeJoined)
{
    NETWORK network;
    STATION& a = network.Add(7501);
    STATION& b = network.Add(7502);
    const int ab = a.Comm().Connect(a.row, b.Address(), 255);
    const int ba = b.Comm().Connect(b.row, a.Address(), 255);
    ASSERT_TRUE(network.RunUntil(
        10000, [&]() { return a.Peer(ab).state == net::PEER_JOINED && b.Peer(ba).state == net::PEER_JOINED; }));
    // Another second of steps gives a late duplicate request or JOINED message time to show up in
    // the counts below.
    network.Run(1000);
    for (STATION* s : {&a, &b}) {
        const int c = s == &a ? ab : ba;
        EXPECT_EQ(s->Count(net::COMM_JOIN_REQUEST), 1);
        EXPECT_EQ(s->Count(net::COMM_JOINED), 1);
        // The same count with the index from Connect shows that the JOINED message belongs to the
        // station's own connection and not to one made for the incoming JOIN.
        EXPECT_EQ(s->Count(net::COMM_JOINED, c), 1);
        EXPECT_EQ(s->Comm().GetConnectionCount(), 1);
        EXPECT_EQ(commtest::MessageText(*s->log.back()), "hello");
        // 1 is the attempt that NETWORK::Add opens a row with by default.
        EXPECT_EQ(s->Peer(c).remoteAttempt, 1);
    }
}

// A second JOIN is handed in on the link of a connection that is already joined. It must neither
// reach the log as a new request nor move the connection out of PEER_JOINED.
TEST(NetCommControl, AJoinRepeatedForAJoinedConnectionGivesNoSecondRequest)
{
    NETWORK network;
    STATION& a = network.Add(7511);
    STATION& b = network.Add(7512);
    int ab = -1;
    int ba = -1;
    ASSERT_TRUE(commtest::Join(network, a, b, ab, ba));
    // The count is taken before the repeat, so the test depends only on the change and not on how
    // many requests the join itself gave.
    const int requests = b.Count(net::COMM_JOIN_REQUEST);
    CONTROL_BYTES join;
    // The last U8 is the attempt the sender expects, 255 for any, and the last U32 is the length
    // of the hello, here the 2 bytes of "hi".
    join.U8(net::CONTROL_JOIN).Id(commtest::kSessionId).U32(0xFFFFFFFFu).U8(1).U32(1).U8(255).U32(2).Text("hi");
    join.To(b, b.Peer(ba).link);
    network.Run(500);
    EXPECT_EQ(b.Count(net::COMM_JOIN_REQUEST), requests);
    EXPECT_EQ(b.Peer(ba).state, net::PEER_JOINED);
}

TEST(NetCommControl, ALeaveReasonReachesTheRelayCutTo32Bytes)
{
    NETWORK network;
    STATION& a = network.Add(7521);
    STATION& b = network.Add(7522);
    int ab = -1;
    int ba = -1;
    ASSERT_TRUE(commtest::Join(network, a, b, ab, ba));
    const std::string reason(40, 'r');
    b.Comm().Disconnect(ba, reason.c_str());
    ASSERT_TRUE(network.RunUntil(3000, [&]() { return a.Count(net::COMM_CLOSED, ab) == 1; }));
    for (const net::COMM_MESSAGE_REF& m : a.log) {
        if (m->kind == net::COMM_CLOSED) {
            // The text of a close starts with a length byte: 40 letters go in, and 33 bytes come
            // out, the value 32 followed by 32 letters.
            EXPECT_EQ(commtest::MessageText(*m), std::string(1, char(32)) + std::string(32, 'r'));
        }
    }
    // a still wants b: its LEAVE_ACK brings b's side back... b no longer
    // wants a, so b's connection is gone once acknowledged.
    ASSERT_TRUE(network.RunUntil(3000, [&]() { return !(b.Peer(ba).flags & net::PEER_IN_USE); }));
}

TEST(NetCommControl, AControlDatagramLostTwiceDeliversItsJoinWithTheThird)
{
    NETWORK network;
    STATION& a = network.Add(7531);
    STATION& b = network.Add(7532);
    int joins = 0;
    // Datagrams without a JOIN pass, so the link itself can open. JOINs are counted as they are
    // sent: the first two give 1 > 2 and 2 > 2 and are dropped, the third gives 3 > 2 and passes.
    a.transport->filter = [&](const uint8_t* data, int length) {
        if (!CarriesJoin(data, length)) {
            return true;
        }
        return ++joins > 2;
    };
    const int ab = a.Comm().Connect(a.row, b.Address(), 255);
    int confirmedAt = -1;
    ASSERT_TRUE(network.RunUntil(20000, [&]() {
        const uint32_t flags = a.Peer(ab).flags;
        // These checks run after every step. While one or two JOINs have been sent and lost, the
        // connection must keep waiting for its confirmation, and b must have heard of no request.
        if (joins >= 1 && joins < 3) {
            EXPECT_TRUE(flags & net::PEER_WAIT_CONFIRM);
            EXPECT_FALSE(flags & net::PEER_CONFIRMED);
            EXPECT_EQ(b.Count(net::COMM_JOIN_REQUEST), 0);
        }
        // Keeps the JOIN count of the first step that shows a confirmation. PEER_JOINED counts as
        // well, since a single step may take the connection past the confirmed stage.
        if (confirmedAt < 0 && ((flags & net::PEER_CONFIRMED) || a.Peer(ab).state == net::PEER_JOINED)) {
            confirmedAt = joins;
        }
        return a.Peer(ab).state == net::PEER_JOINED;
    }));
    EXPECT_EQ(confirmedAt, 3);
    EXPECT_GE(a.Comm().GetLink(a.Peer(ab).link)->controlCount, 3);
    EXPECT_EQ(b.Count(net::COMM_JOIN_REQUEST), 1);
}

// Link traffic that carries no JOIN must not be mistaken for a confirmation of the JOIN, so after
// four seconds the connection still stands at PEER_REQUESTED.
TEST(NetCommControl, KeepalivesConfirmNothing)
{
    NETWORK network;
    STATION& a = network.Add(7541);
    STATION& b = network.Add(7542);
    // Every JOIN of a is lost: only keepalives and acknowledgements pass.
    a.transport->filter = [](const uint8_t* data, int length) { return !CarriesJoin(data, length); };
    const int ab = a.Comm().Connect(a.row, b.Address(), 255);
    network.Run(4000);
    EXPECT_TRUE(a.Peer(ab).flags & net::PEER_WAIT_CONFIRM);
    EXPECT_FALSE(a.Peer(ab).flags & net::PEER_CONFIRMED);
    EXPECT_EQ(a.Peer(ab).state, net::PEER_REQUESTED);
    EXPECT_EQ(b.Count(net::COMM_JOIN_REQUEST), 0);
}

TEST(NetCommControl, AJoinForNoOpenSessionIsRefusedAndOpensNoRow)
{
    NETWORK network;
    STATION& a = network.Add(7551);
    STATION& b = network.Add(7552);
    // a asks for a session b does not have.
    const int other = a.Comm().OpenSession(-1, 1, nullptr, 0, commtest::kSessionId + 1);
    const int ab = a.Comm().Connect(other, b.Address(), 255);
    ASSERT_TRUE(network.RunUntil(5000, [&]() { return a.Peer(ab).state == net::PEER_CLOSED; }));
    network.Run(200);
    EXPECT_EQ(b.Comm().GetDropCounts().refusedJoins, 1u);
    EXPECT_EQ(b.Comm().GetSessionCount(), 1);
    EXPECT_EQ(b.Comm().GetConnectionCount(), 0);
    EXPECT_EQ(b.log.size(), 0u);
    // The joining side hears kind 1 while it waits, once.
    int failed = 0;
    while (net::COMM_MESSAGE_REF m = a.Comm().PopMessage(other)) {
        failed += m->kind == net::COMM_CONNECT_FAILED ? 1 : 0;
    }
    EXPECT_EQ(failed, 1);
}

TEST(NetCommControl, HostileControlMessagesAreDroppedAndCounted)
{
    // Pairs the writer of one bad message with the drop counter it must raise; the member pointer
    // lets a single loop read a different counter for each case.
    struct CASE {
        const char* name;
        std::function<void(CONTROL_BYTES&)> write;
        uint32_t net::COMM_DROP_COUNTS::*counter;
    };
    const uint64_t id = commtest::kSessionId;
    // The leading U8 is the kind: 0 join, 1 refuse, 2 leave, 3 leave acknowledgement, while 9 is
    // unknown. Length cases claim more than is there, such as 1000 for the 5 bytes of "short".
    // 0xFFFFFFFF also covers a length that would wrap if 32-bit arithmetic added to it. The
    // refused joins are well formed but name another session, or attempt 9 where b's row has
    // attempt 1.
    const CASE cases[] = {
        {"hello length above the datagram",
         [&](CONTROL_BYTES& c) { c.U8(0).Id(id).U32(5).U8(1).U32(1).U8(255).U32(1000).Text("short"); },
         &net::COMM_DROP_COUNTS::joinLength},
        {"hello length of 4 GB", [&](CONTROL_BYTES& c) { c.U8(0).Id(id).U32(5).U8(1).U32(1).U8(255).U32(0xFFFFFFFFu); },
         &net::COMM_DROP_COUNTS::joinLength},
        {"join cut short", [&](CONTROL_BYTES& c) { c.U8(0).Id(id).U8(3); }, &net::COMM_DROP_COUNTS::truncated},
        {"unknown kind", [&](CONTROL_BYTES& c) { c.U8(9).U32(0); }, &net::COMM_DROP_COUNTS::unknownKind},
        {"leave for no connection", [&](CONTROL_BYTES& c) { c.U8(2).Id(id).U8(1).U8(3).Text("bye"); },
         &net::COMM_DROP_COUNTS::strayLeave},
        {"leave reason above the datagram", [&](CONTROL_BYTES& c) { c.U8(2).Id(id).U8(1).U8(200).Text("bye"); },
         &net::COMM_DROP_COUNTS::truncated},
        {"leave ack for no connection", [&](CONTROL_BYTES& c) { c.U8(3).Id(id).U8(1); },
         &net::COMM_DROP_COUNTS::strayLeave},
        {"refuse for no connection", [&](CONTROL_BYTES& c) { c.U8(1).Id(id).U8(1).U8(1); },
         &net::COMM_DROP_COUNTS::strayLeave},
        {"forged session id", [&](CONTROL_BYTES& c) { c.U8(0).Id(id ^ 0xFFFF).U32(5).U8(1).U32(1).U8(255).U32(0); },
         &net::COMM_DROP_COUNTS::refusedJoins},
        {"expects another attempt", [&](CONTROL_BYTES& c) { c.U8(0).Id(id).U32(5).U8(1).U32(1).U8(9).U32(0); },
         &net::COMM_DROP_COUNTS::refusedJoins},
    };
    // Each case gets a new network, so the counters start at zero and cases cannot affect one
    // another.
    for (const CASE& c : cases) {
        NETWORK network;
        STATION& a = network.Add(7561);
        STATION& b = network.Add(7562);
        a.autoAccept = false;
        b.autoAccept = false;
        // A link between the two without a membership on it.
        const int reach = a.Comm().Reach(a.row, b.Address());
        ASSERT_TRUE(network.RunUntil(3000, [&]() {
            const net::COMM_LINK* link = b.Comm().GetLink(0);
            return link != nullptr && (link->flags & net::LINK_CONNECTED);
        })) << c.name;
        (void)reach;
        // Taken before the message, to show that a dropped one adds no connection.
        const int connections = b.Comm().GetConnectionCount();
        CONTROL_BYTES bytes;
        c.write(bytes);
        bytes.To(b, 0);
        EXPECT_EQ(b.Comm().GetDropCounts().*(c.counter), 1u) << c.name;
        // A total of 1 together with the named counter at 1 means that no other counter moved.
        EXPECT_EQ(b.Comm().GetDropCounts().Total(), 1u) << c.name;
        EXPECT_EQ(b.Comm().GetSessionCount(), 1) << c.name;
        EXPECT_EQ(b.Comm().GetConnectionCount(), connections) << c.name;
        // A request that was queued by mistake would only reach b's log during a step.
        network.Run(300);
        EXPECT_EQ(b.Count(net::COMM_JOIN_REQUEST), 0) << c.name;
    }
}

// b's row has attempt 4. A JOIN that expects 255 or 4 gives a request, and one that expects 5 is
// refused and counted.
TEST(NetCommControl, AJoinExpectingAnyAttemptMatchesEveryRowAndAnotherOnlyItsOwn)
{
    for (const uint32_t expected : {255u, 4u, 5u}) {
        NETWORK network;
        STATION& a = network.Add(7571);
        STATION& b = network.Add(7572, 4);
        a.autoAccept = false;
        b.autoAccept = false;
        a.Comm().Reach(a.row, b.Address());
        ASSERT_TRUE(network.RunUntil(3000, [&]() {
            const net::COMM_LINK* link = b.Comm().GetLink(0);
            return link != nullptr && (link->flags & net::LINK_CONNECTED);
        }));
        CONTROL_BYTES join;
        join.U8(0).Id(commtest::kSessionId).U32(7).U8(1).U32(1).U8(expected).U32(0);
        join.To(b, 0);
        network.Run(100);
        EXPECT_EQ(b.Count(net::COMM_JOIN_REQUEST), expected == 5u ? 0 : 1) << expected;
        EXPECT_EQ(b.Comm().GetDropCounts().refusedJoins, expected == 5u ? 1u : 0u) << expected;
    }
}

}   // namespace

namespace {

// The joining side still expects any attempt (255): the refusal, which
// carries the refusing row's own attempt, still reaches it.
TEST(NetCommControl, ARejectedJoinReachesTheJoiningSideAsAFailure)
{
    NETWORK network;
    STATION& a = network.Add(7581);
    STATION& b = network.Add(7582);
    b.autoAccept = false;
    const int ab = a.Comm().Connect(a.row, b.Address(), 255);
    ASSERT_TRUE(network.RunUntil(3000, [&]() { return b.Count(net::COMM_JOIN_REQUEST) == 1; }));
    // The request is the newest message in b's log, and its connection index names what to reject.
    b.Comm().Reject(b.log.back()->connection);
    ASSERT_TRUE(network.RunUntil(3000, [&]() { return a.Peer(ab).state == net::PEER_CLOSED; }));
    EXPECT_EQ(a.Count(net::COMM_CONNECT_FAILED, ab), 1);
    EXPECT_EQ(a.Count(net::COMM_JOINED), 0);
    // The LEAVE "REJECTED" that follows is taken and acknowledged: b's
    // connection is gone.
    ASSERT_TRUE(network.RunUntil(3000, [&]() { return !(b.Comm().GetConnection(0)->flags & net::PEER_IN_USE); }));
    // Refusal, LEAVE and acknowledgement all find their connection, so an ordinary rejection
    // leaves the drop counters at zero.
    EXPECT_EQ(b.Comm().GetDropCounts().Total(), 0u);
}

}   // namespace
