/*
 * Drives pairs of packet streams by handing the bytes one builds to the other's parser, then
 * checks header bytes, delivery fates, drop counters and rates. A sender calls Prepare, writes to
 * channel 0 and calls Build; a receiver calls Parse and then CommitReceived to close the tick. The
 * sender learns fates by parsing a reply and draining NextNotification. Time is a shared variable
 * moved by hand, except in the lossy run, where a simulated network supplies clock and transport.
 * The link tests add a length prefix and voice frames around the same stream part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/net/net_clock.h"
#include "engine/net/net_mem_physical.h"
#include "engine/net/net_packet_stream.h"
#include "engine/net/net_packet_stream_pc.h"

namespace {

// The clock callback is a plain function, so the time it returns lives outside the fixture. SetUp
// puts it back to 5000 for each test.
uint32_t gStreamTestNow = 0;
uint32_t StreamTestClock(void* /*context*/) { return gStreamTestNow; }

using BYTES = std::vector<uint8_t>;

// Two connected streams with one slot each. The slot values 7 and 9 differ so that a test can tell
// whose value a parse or a notification returned.
class NetPacketStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        gStreamTestNow = 5000;
        net::STREAM_CHANNELS::RegisterStandard();
        m_slotA = m_a.AllocSlot(7);
        m_slotB = m_b.AllocSlot(9);
        // The mapping is needed in both directions: a parse returns the value of the local slot
        // that the sender's slot maps to, so B reports 9 for a datagram from A.
        m_a.MapRemoteSlot(m_slotA, m_slotB);
        m_b.MapRemoteSlot(m_slotB, m_slotA);
    }

    // A data datagram of `from` with one DATA byte.
    static BYTES Data(net::PACKET_STREAM& from, int slot, uint8_t payload = 0x5A)
    {
        from.Prepare(slot, 1500);
        from.Channel(0).Write(payload, 8);
        uint8_t buffer[1500];
        const int length = from.Build(buffer, int(sizeof buffer));
        EXPECT_GT(length, 0);
        // EXPECT_GT records a failure but does not leave the function, so a negative length has to
        // be turned into an empty range here.
        return BYTES(buffer, buffer + (length > 0 ? length : 0));
    }

    // Collects what Parse hands out. The remote field is the sender's slot, or -1 when the
    // datagram delivers nothing.
    struct PARSED {
        int remote = -1;
        int channelBits = 0;
        uint16_t sentAt = 0;
        int32_t value = -1;
        uint8_t sequence = 0;
    };
    // The payload reader ends with this call, so only the header results reach the test. It does
    // not commit: callers decide where a tick ends by calling CommitReceived themselves.
    static PARSED Take(net::PACKET_STREAM& to, const BYTES& datagram)
    {
        PARSED parsed;
        ds::BIT_STREAM reader;
        parsed.remote = to.Parse(datagram.data(), int(datagram.size()), false, reader, parsed.channelBits,
                                 parsed.sentAt, parsed.value, parsed.sequence);
        return parsed;
    }
    // (sequence, arrived) of every notification now known, in order.
    static std::vector<std::pair<int, bool>> Notifications(net::PACKET_STREAM& stream)
    {
        std::vector<std::pair<int, bool>> out;
        uint8_t sequence = 0;
        bool arrived = false;
        int32_t value = 0;
        // A negative return means that no further fate is known yet. Each fate is handed out once,
        // so a second call right after this one gives an empty list.
        while (stream.NextNotification(sequence, arrived, value) >= 0) {
            out.emplace_back(int(sequence), arrived);
        }
        return out;
    }

    // Declared before the streams, so the test clock is set up before they are constructed and
    // outlives them.
    net::SCOPED_CLOCK m_clock{&StreamTestClock, nullptr};
    net::PACKET_STREAM_PC m_a;
    net::PACKET_STREAM_PC m_b;
    int m_slotA = -1;
    int m_slotB = -1;
};

TEST_F(NetPacketStream, FirstDatagramCarriesSequenceZeroAndAcknowledges255WithoutMask)
{
    const BYTES first = Data(m_a, m_slotA);
    // One byte each for flags, sequence, acknowledgement and payload, and two for the time stamp.
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], uint8_t(m_slotA << 3));   // no mask, no echo, no TRAFFIC
    EXPECT_EQ(first[1], 0);
    // The stamp travels low byte first: 5000 is 0x1388, so the bytes are 0x88 and 0x13.
    EXPECT_EQ(first[2] | (first[3] << 8), 5000 & 0xFFFF);
    EXPECT_EQ(first[4], 255);
    EXPECT_EQ(first[5], 0x5A);
    EXPECT_EQ(m_a.GetSendSequence(), 1);
    EXPECT_EQ(m_a.GetHistorySize(), 1u);

    const PARSED parsed = Take(m_b, first);
    EXPECT_EQ(parsed.remote, m_slotA);
    EXPECT_EQ(parsed.value, 9);   // B's slot the remote slot maps to
    EXPECT_EQ(parsed.sequence, 0);
}

TEST_F(NetPacketStream, AcknowledgementMaskShowsTheGapAndTheSenderLearnsFatesInOrder)
{
    std::vector<BYTES> sent;
    // All four are built before any is parsed, so they carry numbers 0 to 3 and none acknowledges
    // anything.
    for (int i = 0; i < 4; ++i) {
        sent.push_back(Data(m_a, m_slotA, uint8_t(i)));
    }
    // Number 2 is left out. The commit after each datagram makes every arrival a tick of its own.
    for (int i : {0, 1, 3}) {
        gStreamTestNow += 10;
        EXPECT_EQ(Take(m_b, sent[size_t(i)]).remote, m_slotA) << i;
        m_b.CommitReceived();
    }
    EXPECT_EQ(m_b.GetNewestReceived(), 3);
    const BYTES reply = Data(m_b, m_slotB);
    ASSERT_TRUE(reply[0] & 0x04) << "mask present";
    const size_t ackAt = (reply[0] & 0x02) ? 6 : 4;   // after the echo when one travels
    EXPECT_EQ(reply[ackAt], 3);
    // Bit k is number 3 - k: 3, 1 and 0 arrived, 2 is missing.
    EXPECT_EQ(reply[ackAt + 1], 0b1101);

    EXPECT_TRUE(Notifications(m_a).empty());
    Take(m_a, reply);
    // Number 2 is reported lost as soon as the reply acknowledges 3 with the bit for 2 clear; no
    // timeout is involved.
    const std::vector<std::pair<int, bool>> expected = {{0, true}, {1, true}, {2, false}, {3, true}};
    EXPECT_EQ(Notifications(m_a), expected);
}

TEST_F(NetPacketStream, AnOlderDatagramIsTakenInTheSameTickAndDroppedInALaterOne)
{
    struct CASE {
        bool commitBetween;
        int expectRemote;
        uint32_t replays;
    };
    // Both cases feed 0, 1 and 3 and then the late 2. Before the commit, 2 is still accepted after
    // 3; after it, everything up to 3 is closed and 2 counts as a replay.
    for (const CASE& c : {CASE{false, 0, 0}, CASE{true, -1, 1}}) {
        // Fresh streams for each case, so sequence numbers and drop counters start over. The first
        // slot allocated is 0, which is the accepted result.
        net::PACKET_STREAM a;
        net::PACKET_STREAM b;
        const int slot = a.AllocSlot(1);
        std::vector<BYTES> sent;
        for (int i = 0; i < 4; ++i) {
            sent.push_back(Data(a, slot, uint8_t(i)));
        }
        for (int i : {0, 1, 3}) {
            Take(b, sent[size_t(i)]);
        }
        if (c.commitBetween) {
            b.CommitReceived();
        }
        EXPECT_EQ(Take(b, sent[2]).remote, c.expectRemote) << c.commitBetween;
        EXPECT_EQ(b.GetDropCounts().replay, c.replays);
        b.CommitReceived();
        EXPECT_EQ(b.GetNewestReceived(), 3);
        // Repeating a datagram is always a replay.
        EXPECT_EQ(Take(b, sent[3]).remote, -1);
        EXPECT_EQ(b.GetDropCounts().replay, c.replays + 1);
    }
}

// The window is full when the next number is 8 past the peer's
// acknowledgement (255 for none): after numbers 0 to 6.
TEST_F(NetPacketStream, AFullWindowStallsIntoAcknowledgementOnly)
{
    // Nothing is acknowledged in this loop, so the peer's acknowledgement stays at 255. After
    // number 6 the next is 7, and 7 - 255 is 8 in eight bits, which closes the window.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(m_a.HasRoom());
        Data(m_a, m_slotA);
        EXPECT_FALSE(m_a.IsStalled());
    }
    EXPECT_FALSE(m_a.HasRoom());
    m_a.Prepare(m_slotA, 1500);
    // Writing is still allowed with a full window, but Build leaves the byte out and sends only
    // the acknowledgement.
    m_a.Channel(0).Write(1, 8);
    uint8_t buffer[1500];
    const int length = m_a.Build(buffer, int(sizeof buffer));
    EXPECT_TRUE(length == 3 || length == 4) << length;
    // Bit 0 of the first byte marks an acknowledgement-only datagram. It repeats number 6 instead
    // of using up 7, so neither the history nor the send sequence grows.
    EXPECT_EQ(buffer[0] & 1, 1);
    EXPECT_EQ(buffer[1], 6);   // the last number sent
    EXPECT_TRUE(m_a.IsStalled());
    EXPECT_EQ(m_a.GetHistorySize(), 7u);
    EXPECT_EQ(m_a.GetSendSequence(), 7);
    // The acknowledgement-only datagram carries no payload to the peer.
    EXPECT_EQ(Take(m_b, BYTES(buffer, buffer + length)).remote, -1);
    // Parse returns -1 both for a dropped datagram and for one without payload; WasDropped tells
    // the two apart.
    EXPECT_FALSE(m_b.WasDropped());
}

TEST_F(NetPacketStream, NotificationsWaitForTheOldestFate)
{
    const BYTES d0 = Data(m_a, m_slotA);
    // Number 1 is built and discarded, so B cannot acknowledge it. With nothing newer acknowledged
    // either, its fate stays open and it remains the one history entry.
    Data(m_a, m_slotA);
    Take(m_b, d0);
    m_b.CommitReceived();
    Take(m_a, Data(m_b, m_slotB));   // acknowledges 0 only
    uint8_t sequence = 0;
    bool arrived = false;
    int32_t value = 0;
    EXPECT_EQ(m_a.NextNotification(sequence, arrived, value), m_slotA);
    EXPECT_EQ(sequence, 0);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(m_a.NextNotification(sequence, arrived, value), -1) << "1 is still unknown";
    EXPECT_EQ(m_a.GetHistorySize(), 1u);
}

TEST_F(NetPacketStream, SlotsTakeTheHighestFreeNumberAndStopAtEight)
{
    net::PACKET_STREAM stream;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stream.AllocSlot(100 + i), i);
    }
    stream.MapRemoteSlot(2, 5);
    stream.FreeSlot(0);
    stream.FreeSlot(2);
    // Freed numbers are reused before new ones are opened, the highest first: with 0 and 2 free
    // the next two calls give 2 and 0, and only then 3 to 7.
    EXPECT_EQ(stream.AllocSlot(50), 2);
    EXPECT_EQ(stream.GetSlotValue(2), 50);
    EXPECT_EQ(stream.GetSlotValue(0), -1);
    EXPECT_EQ(stream.AllocSlot(51), 0);
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(stream.AllocSlot(i), i);
    }
    EXPECT_EQ(stream.AllocSlot(99), -1) << "a ninth slot cannot travel in three bits";
    // Remote numbers must also fit three bits, so 8 is the first one refused. Both refusals are
    // counted, while the earlier mapping to 5 is not.
    EXPECT_FALSE(stream.MapRemoteSlot(1, 8));
    EXPECT_FALSE(stream.MapRemoteSlot(1, 1 << 30));
    EXPECT_EQ(stream.GetDropCounts().slot, 2u);
}

TEST_F(NetPacketStream, LongRunAcrossTheSequenceWrapDeliversEveryDatagramInOrder)
{
    int delivered = 0;
    int expectedSequence = 0;
    // 300 ticks pass the 8-bit wrap: tick 256 carries sequence 0 again and tick 299 carries 43.
    // The reply in every tick keeps A's window from filling.
    for (int tick = 0; tick < 300; ++tick) {
        gStreamTestNow += 33;
        const PARSED parsed = Take(m_b, Data(m_a, m_slotA, uint8_t(tick)));
        EXPECT_EQ(parsed.sequence, uint8_t(tick));
        m_b.CommitReceived();
        Take(m_a, Data(m_b, m_slotB));
        m_a.CommitReceived();
        // The expected number keeps counting past 255 and is masked only for the comparison, so a
        // skipped or repeated fate shows up on either side of the wrap.
        for (const auto& [sequence, arrived] : Notifications(m_a)) {
            EXPECT_EQ(sequence, expectedSequence & 255);
            EXPECT_TRUE(arrived) << sequence;
            ++expectedSequence;
            ++delivered;
        }
    }
    EXPECT_EQ(delivered, 300);
    EXPECT_EQ(m_a.GetDropCounts().replay + m_b.GetDropCounts().replay, 0u);
}

TEST_F(NetPacketStream, HostileDatagramsAreDroppedAndCountedWithoutChangingTheStream)
{
    const BYTES d0 = Data(m_a, m_slotA);
    Take(m_b, d0);
    m_b.CommitReceived();
    const BYTES reply = Data(m_b, m_slotB);

    struct CASE {
        const char* name;
        BYTES bytes;
        // Names the one counter that the case must raise, so a datagram dropped for the wrong
        // reason fails the test.
        uint32_t net::STREAM_DROP_COUNTS::*counter;
    };
    const CASE cases[] = {
        {"empty", {}, &net::STREAM_DROP_COUNTS::shortDatagram},
        {"header only", {0x00, 0x05}, &net::STREAM_DROP_COUNTS::shortDatagram},
        {"mask announced, missing", {0x04, 0x05, 0x00, 0x00, 0x00}, &net::STREAM_DROP_COUNTS::shortDatagram},
        {"old number", reply, &net::STREAM_DROP_COUNTS::replay},
        {"acknowledges 9, never sent", {0x00, 0x05, 0x00, 0x00, 0x09, 0x01}, &net::STREAM_DROP_COUNTS::ack},
    };
    // The good reply is taken first, which makes its repetition in the table a replay. No commit
    // follows, so the duplicate must be recognised within the same tick.
    Take(m_a, reply);
    // Taken after the good reply: none of the bad datagrams may settle a sent number or move the
    // newest received one. The case acknowledging 9 carries the new number 5, so it is the
    // acknowledgement that gets it refused.
    const size_t history = m_a.GetHistorySize();
    const uint8_t newest = m_a.GetNewestReceived();
    for (const CASE& c : cases) {
        const uint32_t before = m_a.GetDropCounts().*(c.counter);
        EXPECT_EQ(Take(m_a, c.bytes).remote, -1) << c.name;
        EXPECT_TRUE(m_a.WasDropped()) << c.name;
        EXPECT_EQ(m_a.GetDropCounts().*(c.counter), before + 1) << c.name;
        EXPECT_EQ(m_a.GetHistorySize(), history) << c.name;
        EXPECT_EQ(m_a.GetNewestReceived(), newest) << c.name;
    }
    BYTES huge(2000, 0);
    EXPECT_EQ(Take(m_a, huge).remote, -1);
}

TEST_F(NetPacketStream, RateIsReportedAfterOneSecondOfDatagrams)
{
    net::STREAM_RATE rate;
    for (int i = 0; i < 12; ++i) {
        gStreamTestNow += 100;
        Take(m_b, Data(m_a, m_slotA));
        m_b.CommitReceived();
        Take(m_a, Data(m_b, m_slotB));
        // The window opens at the first arrival, i = 0, so at i = 9 only 900 ms have passed. The
        // report becomes due at i = 10 and waits until it is taken after the loop.
        if (i < 10) {
            EXPECT_FALSE(m_b.TakeRate(rate)) << i;
        }
    }
    ASSERT_TRUE(m_b.TakeRate(rate));
    EXPECT_GE(rate.elapsedMs, 1000);
    // 6-byte datagrams with 28 bytes of headers every 100 ms.
    EXPECT_NEAR(rate.bytesPerSecond, 340, 40);
    EXPECT_GE(rate.latency, 0);
    // Taking the rate clears the report, so a second call finds nothing.
    EXPECT_FALSE(m_b.TakeRate(rate));
}

TEST_F(NetPacketStream, TheRateWindowStartsAtTheFirstArrivalWhateverTheClock)
{
    // The clock's low 16 bits at the first arrival: below the 2 s gap rule,
    // read as negative, and wrapping within the window.
    const uint32_t starts[] = {900, 40000, 65000, 0x12345678u};
    // The first arrival is 100 ms after each start. From 65000 that is 65100, so the 16-bit stamp
    // wraps 436 ms into the window; from 40000 it is 40100, above 32767 and so negative as a
    // signed 16-bit value.
    for (const uint32_t start : starts) {
        net::PACKET_STREAM a;
        net::PACKET_STREAM b;
        const int slotA = a.AllocSlot(7);
        const int slotB = b.AllocSlot(9);
        a.MapRemoteSlot(slotA, slotB);
        b.MapRemoteSlot(slotB, slotA);
        gStreamTestNow = start;
        net::STREAM_RATE rate;
        // Stays -1 if no report comes within 14 rounds, which then fails the check below.
        int reportedAt = -1;
        for (int i = 0; i < 14 && reportedAt < 0; ++i) {
            gStreamTestNow += 100;
            Take(b, Data(a, slotA));
            b.CommitReceived();
            Take(a, Data(b, slotB));
            if (b.TakeRate(rate)) {
                reportedAt = i;
            }
        }
        // A second after the first arrival, at the rate the datagrams came.
        EXPECT_EQ(reportedAt, 10) << start;
        EXPECT_NEAR(rate.bytesPerSecond, 340, 40) << start;
    }
}

// Uses the link form of the datagram: a two-byte length, low byte first, then the stream part of
// that length, then voice frames that each have a two-byte length of their own.
class NetLinkDatagram : public NetPacketStream {
protected:
    BYTES Link(net::PACKET_STREAM_PC& from, int slot)
    {
        from.Prepare(slot, 1500);
        from.Channel(0).Write(0xAB, 8);
        uint8_t buffer[1500];
        const int length = from.BuildLinkDatagram(buffer, int(sizeof buffer));
        EXPECT_GT(length, 0);
        return BYTES(buffer, buffer + (length > 0 ? length : 0));
    }
    int TakeLink(net::PACKET_STREAM_PC& to, const BYTES& datagram)
    {
        PARSED parsed;
        ds::BIT_STREAM reader;
        return to.ParseLinkDatagram(datagram.data(), int(datagram.size()), false, reader, parsed.channelBits,
                                    parsed.sentAt, parsed.value, parsed.sequence);
    }
};

TEST_F(NetLinkDatagram, VoiceFramesTravelAfterTheStreamPart)
{
    const uint8_t one[3] = {1, 2, 3};
    const uint8_t big[255] = {};
    EXPECT_EQ(m_a.PushVoice(one, 3), 1);
    EXPECT_EQ(m_a.PushVoice(big, 255), 0) << "above 254 bytes";
    // A push that does not fit still succeeds, at the cost of the frames already waiting. Of the
    // three accepted frames only the last, of 2 bytes, is left to send.
    EXPECT_EQ(m_a.PushVoice(big, 254), 1);   // restarts the ring: the 3-byte frame goes
    EXPECT_EQ(m_a.PushVoice(one, 2), 1) << "does not fit either: the ring restarts again";
    const BYTES link = Link(m_a, m_slotA);
    const int part = link[0] | (link[1] << 8);
    EXPECT_EQ(part, 6);
    // 2 for the length, 6 for the stream part, 2 for the frame's length and 2 for its bytes: 12 in
    // all.
    ASSERT_EQ(link.size(), size_t(2 + part + 2 + 2));
    EXPECT_EQ(TakeLink(m_b, link), m_slotA);
    // PopVoice is given no buffer size, so the caller must provide room for the largest frame.
    uint8_t out[502];
    EXPECT_EQ(m_b.PopVoice(out), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(m_b.PopVoice(out), 0);
    // The outgoing ring was drained.
    EXPECT_EQ(Link(m_a, m_slotA).size(), size_t(2 + 6));
}

TEST_F(NetLinkDatagram, FramesAreTakenInOrderWhileTheyFit)
{
    uint8_t frame[100];
    for (int i = 0; i < 2; ++i) {
        // Each frame is filled with its own value, 10 or 11, so checking the last byte proves both
        // the order and the full copy.
        std::memset(frame, 10 + i, sizeof frame);
        ASSERT_EQ(m_a.PushVoice(frame, 100), 1);
    }
    ASSERT_EQ(TakeLink(m_b, Link(m_a, m_slotA)), m_slotA);
    uint8_t out[502];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_b.PopVoice(out), 100);
        EXPECT_EQ(out[99], 10 + i);
    }
    EXPECT_EQ(m_b.PopVoice(out), 0);
}

TEST_F(NetLinkDatagram, LengthTwentyInTwentyTwoBytesCarriesNoVoice)
{
    m_a.Prepare(m_slotA, 1500);
    // 15 payload bytes and 5 header bytes give a stream part of 20, and the length prefix makes
    // 22. The datagram ends with the stream part, so the parser must neither find a voice frame
    // nor count a voice error.
    for (int i = 0; i < 15; ++i) {
        m_a.Channel(0).Write(uint32_t(i), 8);
    }
    uint8_t buffer[1500];
    const int length = m_a.BuildLinkDatagram(buffer, int(sizeof buffer));
    ASSERT_EQ(length, 22);
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), 20);
    EXPECT_EQ(TakeLink(m_b, BYTES(buffer, buffer + length)), m_slotA);
    uint8_t out[502];
    EXPECT_EQ(m_b.PopVoice(out), 0);
    EXPECT_EQ(m_b.GetDropCounts().voice, 0u);
}

TEST_F(NetLinkDatagram, HostileLinkDatagramsAreDroppedAndCounted)
{
    BYTES good = Link(m_a, m_slotA);
    BYTES longPart = good;
    // The good datagram has 8 bytes: 2 of length and a part of 6. Claiming 8 for the part would
    // put its end at 10.
    longPart[0] = uint8_t(good.size());   // the part would end past the datagram
    BYTES badVoice = good;
    badVoice.push_back(50);   // a 50-byte frame with 1 byte left
    badVoice.push_back(0);
    badVoice.push_back(7);
    EXPECT_EQ(TakeLink(m_b, BYTES{1}), -1);
    EXPECT_EQ(m_b.GetDropCounts().shortDatagram, 1u);
    // Refused before the stream part is looked at, so sequence 0 is not used up and the next
    // datagram, which carries the same number, is still accepted.
    EXPECT_EQ(TakeLink(m_b, longPart), -1);
    EXPECT_EQ(m_b.GetDropCounts().length, 1u);
    EXPECT_EQ(TakeLink(m_b, badVoice), m_slotA) << "the stream part stands; the voice stops";
    EXPECT_EQ(m_b.GetDropCounts().voice, 1u);
    uint8_t out[502];
    EXPECT_EQ(m_b.PopVoice(out), 0);
    // The first pass took sequence 0 although its voice was cut short, so the same bytes now fail
    // as a replay and the voice counter stays at 1.
    EXPECT_EQ(TakeLink(m_b, badVoice), -1) << "replayed";
    EXPECT_EQ(m_b.GetDropCounts().replay, 1u);
}

// Two streams over the in-memory network with loss and reordering: every
// datagram ends delivered or lost, reported once and in order.
TEST_F(NetPacketStream, OverALossyNetworkEveryDatagramIsReportedOnceInOrder)
{
    net::MEM_NETWORK_SETTINGS settings;
    settings.lossPercent = 20;
    settings.reorderPercent = 10;
    settings.seed = 7;
    net::MEM_NETWORK network(settings, 5000);
    // From here the network's clock is in force: Advance moves the time, and gStreamTestNow plays
    // no part.
    auto clock = network.InstallClock();
    net::IP_PORT addressA(0x7F000001u, 7001);
    net::IP_PORT addressB(0x7F000001u, 7002);
    net::MEM_PHYSICAL* stationA = network.CreateStation(addressA);
    net::MEM_PHYSICAL* stationB = network.CreateStation(addressB);
    ASSERT_TRUE(stationA->Init() && stationB->Init());
    ASSERT_EQ(stationA->Open(addressA), 0);
    ASSERT_EQ(stationB->Open(addressB), 0);
    net::PACKET_STREAM a;
    net::PACKET_STREAM b;
    const int slot = a.AllocSlot(1);
    // Once the 300 are out, datagrams of a second slot keep the stream
    // moving so that the last fates become known.
    const int filler = a.AllocSlot(2);
    int sent = 0;
    int reported = 0;
    int expected = 0;
    // The tick limit ends the test with a failed count instead of an endless loop if some fates
    // never become known.
    for (int tick = 0; tick < 2000 && reported < 300; ++tick) {
        network.Advance(33);
        uint8_t buffer[1500];
        // Room is checked before counting: with a full window Build would send only an
        // acknowledgement, and a datagram counted as sent would never get a fate.
        if (sent < 300 && a.HasRoom()) {
            a.Prepare(slot, 1500);
            a.Channel(0).Write(1, 8);
            ++sent;
        } else {
            a.Prepare(a.HasRoom() ? filler : -1, 1500);
        }
        // Build runs while the arguments are evaluated, so the buffer is filled before Send reads
        // it.
        stationA->Send(addressB, buffer, a.Build(buffer, int(sizeof buffer)));
        // B has no data of its own, but its acknowledgements are what tell A the fates, so it
        // sends in every tick.
        b.Prepare(-1, 0);
        stationB->Send(addressA, buffer, b.Build(buffer, int(sizeof buffer)));
        for (auto [station, stream] : {std::pair{stationA, &a}, std::pair{stationB, &b}}) {
            int length = 0;
            net::IP_PORT from;
            // A return of 0 with length 0 means that nothing is waiting, so both conditions are
            // needed to end the loop.
            while (station->Receive(buffer, int(sizeof buffer), length, from) == 0 && length > 0) {
                ds::BIT_STREAM reader;
                int bits = 0;
                uint16_t at = 0;
                int32_t value = 0;
                uint8_t sequence = 0;
                stream->Parse(buffer, length, false, reader, bits, at, value, sequence);
            }
            // Committed once, after everything that arrived in this tick has been parsed.
            // Committing after each datagram would turn reordered ones into replays.
            stream->CommitReceived();
        }
        uint8_t sequence = 0;
        bool arrived = false;
        int32_t value = 0;
        int notified = 0;
        while ((notified = a.NextNotification(sequence, arrived, value)) >= 0) {
            // Both slots share one sequence, so the order check counts the filler datagrams too,
            // while only those of the first slot add to the 300 reported.
            EXPECT_EQ(sequence, uint8_t(expected));
            ++expected;
            reported += notified == slot ? 1 : 0;
        }
    }
    EXPECT_EQ(sent, 300);
    EXPECT_EQ(reported, 300);
    EXPECT_EQ(a.GetDropCounts().ack, 0u);
}

}   // namespace
