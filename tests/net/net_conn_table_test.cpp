/*
 * Checks how net::CONN_TABLE opens, keeps, closes and loses connections by driving two tables
 * against each other, or one against datagrams made by hand. Both sit on stations of one in-memory
 * network whose clock moves when a test calls Advance, so a Run of N milliseconds gives exact
 * packet counts. Tests act through Connect, Send and Disconnect or through injected datagrams and
 * failures, then read polled events, record flags, drop counts and the list of sent packets. The
 * protocol value, the query handler and the installed clock are global state, which is why the
 * fixture sets and clears them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/net_conn_table.h"
#include "engine/net/net_mem_physical.h"

namespace {

constexpr uint32_t kConnTestAAddress = 0x7F000001u;

struct CONN_TEST_QUERY {
    int calls = 0;
};

void ConnTestQuery(void* context, const uint8_t* /*data*/, int /*length*/, const net::IP_PORT& /*from*/)
{
    ++static_cast<CONN_TEST_QUERY*>(context)->calls;
}

net::STATION ConnTestStation(const char* name)
{
    net::STATION station;
    // A new id per call keeps alpha and beta apart. With equal ids a table would refuse the
    // other's greeting as its own (CONN_DROP_OWN_ID).
    station.id.Create();
    station.name = dsSTRING(name);
    return station;
}

// Two stations, A on 127.0.0.1:7777 and B on 127.0.0.2:7777, on an
// in-memory network whose clock starts at the test's parameter.
class NetConnTable : public ::testing::TestWithParam<uint32_t> {
protected:
    // The clock is installed before the tables exist, so whatever time they read comes from the
    // network. The protocol value is set again for each test because it is global and one test
    // changes it halfway.
    void SetUp() override
    {
        net::SetProtocolValue(1234);
        m_network = std::make_unique<net::MEM_NETWORK>(net::MEM_NETWORK_SETTINGS(), GetParam());
        m_clock = m_network->InstallClock();
        m_physA = Station(net::IP_PORT(kConnTestAAddress, 7777));
        m_physB = Station(net::IP_PORT(0x7F000002u, 7777));
        m_a = std::make_unique<net::CONN_TABLE>(*m_physA, ConnTestStation("alpha"));
        m_b = std::make_unique<net::CONN_TABLE>(*m_physB, ConnTestStation("beta"));
    }
    void TearDown() override
    {
        // The handler's context is a variable on a test's stack, so the registration must not
        // outlive the test, even one that returns early from an ASSERT.
        net::SetQueryHandler(nullptr, nullptr);
        m_a.reset();
        m_b.reset();
        m_clock.reset();
        m_network.reset();
    }

    net::MEM_PHYSICAL* Station(const net::IP_PORT& address)
    {
        net::MEM_PHYSICAL* station = m_network->CreateStation(address);
        station->Init();
        EXPECT_EQ(station->Open(address), 0);
        return station;
    }

    // Updates both tables every millisecond for ms milliseconds.
    void Run(int ms)
    {
        // Both tables update before the clock moves. Run(50) from time t updates at t to t + 49
        // and leaves the clock at t + 50, a moment at which neither table has been updated yet.
        for (int i = 0; i < ms; ++i) {
            m_a->Update();
            m_b->Update();
            m_network->Advance(1);
        }
    }

    static std::vector<std::shared_ptr<net::CONN_EVENT>> Drain(net::CONN_TABLE& table)
    {
        std::vector<std::shared_ptr<net::CONN_EVENT>> out;
        while (auto event = table.PollEvent()) {
            out.push_back(event);
        }
        return out;
    }

    // Handshake packets of one type that a station sent.
    static int CountSent(const net::MEM_PHYSICAL& station, int type)
    {
        int count = 0;
        for (const auto& sent : station.GetSent()) {
            net::HS_HEADER h;
            // A negative result means plain data, which has no type to compare. The list of sent
            // packets grows until ClearSent, so the count covers the time since that call, or the
            // whole test.
            if (net::HANDSHAKE::ParseHeader(sent.bytes.data(), int(sent.bytes.size()), h) >= 0 && h.type == type) {
                ++count;
            }
        }
        return count;
    }

    int ConnectAB()
    {
        // 17 is the user value that A's events carry back. The 50 ms are far below the 500 ms
        // repeat time, so the handshake has to succeed with its first packets.
        const int index = m_a->Connect(m_physB->GetLocalAddress(), 17);
        Run(50);
        EXPECT_TRUE(m_a->IsConnected(index));
        return index;
    }

    std::unique_ptr<net::MEM_NETWORK> m_network;
    std::unique_ptr<net::SCOPED_CLOCK> m_clock;
    net::MEM_PHYSICAL* m_physA = nullptr;
    net::MEM_PHYSICAL* m_physB = nullptr;
    std::unique_ptr<net::CONN_TABLE> m_a;
    std::unique_ptr<net::CONN_TABLE> m_b;
};

TEST_P(NetConnTable, ConnectOpensBothSidesWithTheirHellos)
{
    const int index = m_a->Connect(m_physB->GetLocalAddress(), 17);
    EXPECT_EQ(m_a->Connect(m_physB->GetLocalAddress(), 99), index);   // one record, not restarted
    Run(50);
    auto eventsA = Drain(*m_a);
    auto eventsB = Drain(*m_b);
    ASSERT_EQ(eventsA.size(), 1u);
    EXPECT_EQ(eventsA[0]->kind, net::CONN_EVENT_CONNECTED);
    EXPECT_EQ(eventsA[0]->user, 17);
    EXPECT_EQ(eventsA[0]->connection, index);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsB[0]->kind, net::CONN_EVENT_CONNECTED);
    EXPECT_EQ(eventsB[0]->user, -1);   // opened by the peer
    EXPECT_STREQ(m_a->GetRecord(index)->peerName.CStr(), "beta");
    EXPECT_EQ(m_a->GetRecord(index)->peerId, m_b->GetStation().id);
    EXPECT_STREQ(m_b->GetRecord(eventsB[0]->connection)->peerName.CStr(), "alpha");
    // Connecting to a peer that opened the record takes it over as it is.
    const int onB = eventsB[0]->connection;
    EXPECT_FALSE(m_b->GetRecord(onB)->flags & net::CONN_OPENED_HERE);
    EXPECT_EQ(m_b->Connect(m_physA->GetLocalAddress(), 9), onB);
    EXPECT_TRUE(m_b->GetRecord(onB)->flags & net::CONN_OPENED_HERE);
    EXPECT_TRUE(m_b->IsConnected(onB));
    EXPECT_EQ(CountSent(*m_physA, net::HS_REQUEST), 1);
    EXPECT_EQ(m_a->GetDropCounts().Total(), 0u);
    EXPECT_EQ(m_b->GetDropCounts().Total(), 0u);
}

TEST_P(NetConnTable, DataArrivesAsOneExactCopyAndStopsTheConfirms)
{
    const int index = ConnectAB();
    Drain(*m_a);
    auto eventsB = Drain(*m_b);
    ASSERT_EQ(eventsB.size(), 1u);
    const int fromA = eventsB[0]->connection;
    // B established first, so it repeats CONFIRM every 500 ms until data flows.
    m_physB->ClearSent();
    // Repeats come just over 500 ms apart, so 2100 ms has room for four; a fifth would need more
    // than 2500 ms. A sends KEEPALIVE at the same pace.
    Run(2100);
    EXPECT_EQ(CountSent(*m_physB, net::HS_CONFIRM), 4);
    EXPECT_EQ(CountSent(*m_physB, net::HS_KEEPALIVE), 0);
    EXPECT_EQ(CountSent(*m_physA, net::HS_KEEPALIVE), 4);

    const uint8_t bytes[] = {0x00, 'Q', 'M', 0xFF, 0x00, 7};
    m_a->Send(index, bytes, sizeof bytes);
    Run(2);
    eventsB = Drain(*m_b);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsB[0]->kind, net::CONN_EVENT_DATA);
    EXPECT_EQ(eventsB[0]->connection, fromA);
    EXPECT_EQ(eventsB[0]->data, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    m_physB->ClearSent();
    Run(1100);
    EXPECT_EQ(CountSent(*m_physB, net::HS_CONFIRM), 0);
    EXPECT_EQ(CountSent(*m_physB, net::HS_KEEPALIVE), 2);

    const uint8_t* none = nullptr;
    m_b->Send(fromA, none, 0);   // length 0: nothing travels
    Run(2);
    EXPECT_TRUE(Drain(*m_a).empty());
}

// The two REQUESTs cross. Each side must join the peer's greeting to the record it opened itself:
// one event per table, with that side's own user value and not the -1 of a record opened by the
// peer.
TEST_P(NetConnTable, BothSidesOpeningAtOnceEndEstablished)
{
    const int toB = m_a->Connect(m_physB->GetLocalAddress(), 1);
    const int toA = m_b->Connect(m_physA->GetLocalAddress(), 2);
    Run(100);
    EXPECT_TRUE(m_a->IsConnected(toB));
    EXPECT_TRUE(m_b->IsConnected(toA));
    auto eventsA = Drain(*m_a);
    auto eventsB = Drain(*m_b);
    ASSERT_EQ(eventsA.size(), 1u);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsA[0]->user, 1);
    EXPECT_EQ(eventsB[0]->user, 2);
}

TEST_P(NetConnTable, AnUnansweredRequestGivesUpAfterFiveWithConnectionFailed)
{
    const int index = m_a->Connect(net::IP_PORT(0x7F000009u, 7777), 5);   // nobody there
    // Five REQUESTs 501 ms apart take 2004 ms from first to last; 3200 ms also covers the wait
    // after the fifth.
    Run(3200);
    EXPECT_EQ(CountSent(*m_physA, net::HS_REQUEST), 5);
    auto events = Drain(*m_a);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->kind, net::CONN_EVENT_FAILED);
    EXPECT_EQ(events[0]->user, 5);
    // The text has 17 characters and travels with its closing zero, hence the length of 18.
    // Comparing as std::string includes that zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0]->data.data()), events[0]->data.size()),
              std::string("CONNECTION_FAILED", 18));
    EXPECT_TRUE(m_a->GetRecord(index)->flags & net::CONN_FAILED);
}

TEST_P(NetConnTable, AClosedRecordIsFreedAtTheFirstUpdateAfterThreeSeconds)
{
    const int index = ConnectAB();
    Drain(*m_a);
    Drain(*m_b);
    m_a->Disconnect(index);
    const uint32_t closedAt = m_network->Now();
    for (;;) {
        // Advance comes before Update here, unlike in Run, so age is the exact time at which the
        // tables last updated: at 3000 the record is still held, at 3001 it is free.
        m_network->Advance(1);
        m_a->Update();
        m_b->Update();
        // Unsigned subtraction survives the wrap of the clock. With the last start value the
        // record closes at 0xFFFFFA55; when the clock has wrapped to 0, the age is 0 - 0xFFFFFA55
        // = 1451.
        const uint32_t age = m_network->Now() - closedAt;
        if (age <= 3000) {
            ASSERT_TRUE(m_a->GetRecord(index)->flags & net::CONN_IN_USE) << age;
        } else {
            EXPECT_EQ(m_a->GetRecord(index)->flags, 0u);
            break;
        }
    }
    auto eventsB = Drain(*m_b);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsB[0]->kind, net::CONN_EVENT_CLOSED);
    EXPECT_TRUE(Drain(*m_a).empty());
    EXPECT_EQ(m_a->Connect(m_physB->GetLocalAddress(), 3), index);   // the freed slot is reused
}

TEST_P(NetConnTable, SilenceLosesTheConnectionOnBothSides)
{
    ConnectAB();
    Drain(*m_a);
    Drain(*m_b);
    m_physA->FailSends(net::kPhysNetworkError, 1 << 30);   // A falls silent
    // B loses the connection once it has heard nothing for longer than net::HsLostMs(), so this
    // run must exceed that limit and has to grow with it.
    Run(15200);
    auto eventsB = Drain(*m_b);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsB[0]->kind, net::CONN_EVENT_LOST);
}

TEST_P(NetConnTable, ANotWritableSocketKeepsTheConnectionAndAFailedSendLosesOne)
{
    const int index = ConnectAB();
    Drain(*m_a);
    m_physA->FailSends(net::kPhysNotWritable, 1);
    m_a->Send(index, "x", 1);
    EXPECT_TRUE(m_a->IsConnected(index));
    EXPECT_TRUE(Drain(*m_a).empty());
    m_physA->FailSends(net::kPhysNetworkError, 1);
    m_a->Send(index, "x", 1);
    // No Update ran since the failed send: Send itself ends the connection and queues the LOST
    // event.
    EXPECT_FALSE(m_a->IsConnected(index));
    auto events = Drain(*m_a);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->kind, net::CONN_EVENT_LOST);
}

TEST_P(NetConnTable, AReceiveErrorOfOneDatagramKeepsEveryConnectionAndASocketFailureLosesThem)
{
    const int index = ConnectAB();
    Drain(*m_a);
    m_physA->FailReceives(net::kPhysNetworkError, 3);
    Run(5);
    EXPECT_TRUE(m_a->IsConnected(index));
    EXPECT_EQ(m_a->GetDropCounts().counts[net::CONN_DROP_RECEIVE_ERROR], 3u);
    EXPECT_TRUE(Drain(*m_a).empty());
    // This error concerns the socket and not one datagram, so a single Update is enough to lose
    // the connection.
    m_physA->FailReceives(9 /* EBADF */, 1);
    m_a->Update();
    EXPECT_FALSE(m_a->IsConnected(index));
    auto events = Drain(*m_a);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->kind, net::CONN_EVENT_LOST);
}

TEST_P(NetConnTable, QueryDatagramsGoOnlyToTheHandlerWhenOneIsRegistered)
{
    const int index = ConnectAB();
    Drain(*m_b);
    CONN_TEST_QUERY query;
    const uint8_t fefd[] = {0xFE, 0xFD, 1, 2};
    // From here on this datagram bypasses the table, whoever sends it: one copy comes from the
    // connected peer and one from an unknown address, which makes two calls, no DATA event and no
    // STRANGER drop.
    net::SetQueryHandler(&ConnTestQuery, &query);
    m_a->Send(index, fefd, sizeof fefd);
    m_network->Inject(net::IP_PORT(0x7F000005u, 1), m_physB->GetLocalAddress(), fefd, sizeof fefd);
    Run(2);
    EXPECT_EQ(query.calls, 2);
    EXPECT_TRUE(Drain(*m_b).empty());
    net::SetQueryHandler(nullptr, nullptr);
    m_network->Inject(net::IP_PORT(0x7F000005u, 1), m_physB->GetLocalAddress(), fefd, sizeof fefd);
    Run(2);
    EXPECT_EQ(m_b->GetDropCounts().counts[net::CONN_DROP_STRANGER], 1u);   // treated like any datagram
}

// Hostile datagrams: each is dropped and counted under its reason, and the
// established connection outlives those not sent from its peer's address.
TEST_P(NetConnTable, HostileDatagramsAreDroppedAndCountedByReason)
{
    const int index = ConnectAB();
    Drain(*m_a);
    Drain(*m_b);
    const net::IP_PORT stranger(0x7F000007u, 4000);
    const net::IP_PORT target = m_physB->GetLocalAddress();
    dsGUID strangerId;
    strangerId.Create();
    // Builds a packet with the protocol value set at this moment and any sender id. WriteHeader is
    // told of no payload; byte 31, part of the payload length, is set afterwards, so a test can
    // claim a length that the datagram does not have.
    auto packet = [&](int type, uint16_t sn, uint16_t echo, const dsGUID& id, int payload) {
        std::vector<uint8_t> out(size_t(net::kHsHeaderSize + payload), 0);
        net::HANDSHAKE::WriteHeader(out.data(), int(out.size()), reinterpret_cast<const uint8_t*>(&id), sn, echo, type,
                                    out.data(), 0);
        out[31] = uint8_t(payload);
        return out;
    };
    struct CONN_HOSTILE_CASE {
        const char* what;
        std::vector<uint8_t> bytes;
        int reason;
    };
    std::vector<uint8_t> longLength = packet(net::HS_REQUEST, 5, 0, strangerId, 0);
    longLength[31] = 200;   // a payload length above the datagram
    std::vector<uint8_t> otherProtocol = packet(net::HS_REQUEST, 5, 0, strangerId, 0);
    otherProtocol[6] ^= 0xFF;
    std::vector<uint8_t> truncated = packet(net::HS_REQUEST, 5, 0, strangerId, 0);
    truncated.resize(10);
    const CONN_HOSTILE_CASE cases[] = {
        {"data from a stranger", {'h', 'i', 0, 0xFF}, net::CONN_DROP_STRANGER},
        {"a confirm from a stranger", packet(net::HS_CONFIRM, 5, 5, strangerId, 0), net::CONN_DROP_STRANGER},
        {"a greeting with our own id", packet(net::HS_REQUEST, 5, 0, m_b->GetStation().id, 0), net::CONN_DROP_OWN_ID},
        {"a wrong protocol value", otherProtocol, net::CONN_DROP_PROTOCOL},
    };
    for (const CONN_HOSTILE_CASE& c : cases) {
        const uint32_t before = m_b->GetDropCounts().counts[c.reason];
        m_network->Inject(stranger, target, c.bytes.data(), int(c.bytes.size()));
        Run(1);
        EXPECT_EQ(m_b->GetDropCounts().counts[c.reason], before + 1) << c.what;
    }
    EXPECT_TRUE(Drain(*m_b).empty());   // a refused stranger makes no event

    // From the connected peer's own address: a replayed old REQUEST is
    // dropped, the connection stays; a truncated packet fails it.
    const net::CONN_RECORD* onB = nullptr;
    for (int i = 0; i < m_b->GetRecordCount(); ++i) {
        if (m_b->IsConnected(i)) {
            onB = m_b->GetRecord(i);
        }
    }
    ASSERT_NE(onB, nullptr);
    const uint16_t peerNonce = onB->handshake.GetPeerNonce();
    // Three below the nonce in use is older even across the 16-bit wrap: with a peer nonce of 1 it
    // is 65534, which CompareNonce ranks before 1. The source address is A's, so B matches the
    // packet to A's record.
    std::vector<uint8_t> replay = packet(net::HS_REQUEST, uint16_t(peerNonce - 3), 0, m_a->GetStation().id, 0);
    m_network->Inject(m_physA->GetLocalAddress(), target, replay.data(), int(replay.size()));
    Run(1);
    EXPECT_EQ(m_b->GetDropCounts().counts[net::CONN_DROP_OLD_NONCE], 1u);
    EXPECT_TRUE(m_a->IsConnected(index));
    std::vector<uint8_t> lying = packet(net::HS_KEEPALIVE, peerNonce, 0, m_a->GetStation().id, 0);
    lying[31] = 200;
    m_network->Inject(m_physA->GetLocalAddress(), target, lying.data(), int(lying.size()));
    Run(1);
    EXPECT_EQ(m_b->GetDropCounts().counts[net::CONN_DROP_LENGTH], 1u);
    // B did not open the record, so no "INCOMPATIBLE_VERSION"; it was
    // connected, so it is reported lost.
    auto eventsB = Drain(*m_b);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsB[0]->kind, net::CONN_EVENT_LOST);
    // onB was fetched before the loss and is read again here, so the record has to stay in place
    // when its connection ends.
    EXPECT_FALSE(onB->flags & net::CONN_CONNECTED);

    // A truncated greeting from a new sender fails its record quietly.
    m_network->Inject(net::IP_PORT(0x7F000008u, 1), target, truncated.data(), int(truncated.size()));
    Run(1);
    EXPECT_EQ(m_b->GetDropCounts().counts[net::CONN_DROP_TRUNCATED], 0u);   // 10 bytes are no greeting
    // The data and the CONFIRM from the list of cases made two; this datagram is the third.
    EXPECT_EQ(m_b->GetDropCounts().counts[net::CONN_DROP_STRANGER], 3u);
}

TEST_P(NetConnTable, AnOpenerSeesIncompatibleVersion)
{
    const int index = m_a->Connect(m_physB->GetLocalAddress(), 4);
    m_a->Update();
    // B runs another build: its ACCEPT carries another protocol value.
    net::SetProtocolValue(1235);
    uint8_t accept[net::kHsHeaderSize];
    const dsGUID idB = m_b->GetStation().id;
    ASSERT_EQ(net::HANDSHAKE::WriteHeader(accept, sizeof accept, reinterpret_cast<const uint8_t*>(&idB), 3,
                                          m_a->GetRecord(index)->handshake.GetOwnNonce(), net::HS_ACCEPT, nullptr, 0),
              net::kHsHeaderSize);
    // The value is global and A must read the packet with its own, so it goes back before A
    // updates; otherwise both would agree on 1235 and the ACCEPT would pass.
    net::SetProtocolValue(1234);
    m_network->Inject(m_physB->GetLocalAddress(), m_physA->GetLocalAddress(), accept, sizeof accept);
    m_a->Update();
    auto events = Drain(*m_a);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->kind, net::CONN_EVENT_FAILED);
    EXPECT_EQ(events[0]->user, 4);
    EXPECT_EQ(events[0]->data.size(), 21u);
    EXPECT_STREQ(reinterpret_cast<const char*>(events[0]->data.data()), "INCOMPATIBLE_VERSION");
    EXPECT_FALSE(m_a->IsConnected(index));
    EXPECT_EQ(m_a->GetDropCounts().counts[net::CONN_DROP_PROTOCOL], 1u);
}

TEST_P(NetConnTable, LossDuplicationAndReorderingStillConnect)
{
    net::MEM_NETWORK_SETTINGS rough;
    rough.lossPercent = 30;
    rough.duplicatePercent = 30;
    rough.reorderPercent = 50;
    rough.reorderMs = 40;
    rough.delayMs = 15;
    rough.seed = 7;
    // The same order as in TearDown: the tables, then the clock, then the network they depend on.
    // The old clock is gone before the new network installs its own.
    m_a.reset();
    m_b.reset();
    m_clock.reset();
    m_network = std::make_unique<net::MEM_NETWORK>(rough, GetParam());
    m_clock = m_network->InstallClock();
    m_physA = Station(net::IP_PORT(kConnTestAAddress, 7777));
    m_physB = Station(net::IP_PORT(0x7F000002u, 7777));
    m_a = std::make_unique<net::CONN_TABLE>(*m_physA, ConnTestStation("alpha"));
    m_b = std::make_unique<net::CONN_TABLE>(*m_physB, ConnTestStation("beta"));
    const int index = m_a->Connect(m_physB->GetLocalAddress(), 1);
    Run(3000);
    EXPECT_TRUE(m_a->IsConnected(index));
}

// The tests run from three clock starts. The second passes 16 bits after 1501 ms (64035 + 1501 =
// 65536) and the third wraps 32 bits after the same time, so runs longer than that cross the limit
// while timers are pending.
INSTANTIATE_TEST_SUITE_P(Clocks, NetConnTable, ::testing::Values(0u, 0xFFFFu - 1500u, 0xFFFFFFFFu - 1500u));

}   // namespace
