/*
 * Runs two datagram transports through the same calls: one inside a simulated memory network, the
 * other a real UDP socket on loopback. Both hand a negotiation datagram to a globally registered
 * receiver instead of to the caller of Receive, and a hook structure records those calls. The
 * memory tests also cover seeded loss and delay and the resolution of addresses, while the socket
 * tests cover oversized datagrams, errno mapping and use before Init. A transport is created,
 * initialised and opened, in that order, before it carries data.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/net/net_mem_physical.h"
#include "engine/net/net_physical_impl.h"

namespace {

// A datagram of exactly these six bytes is negotiation; the first five alone are ordinary data.
const uint8_t kPhysTestMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

// Keeps the number of calls, and the length and sender of the last one; the bytes themselves are
// not kept.
struct PHYS_TEST_HOOK {
    int calls = 0;
    int length = 0;
    net::IP_PORT from;
};

// The context is the pointer given to SetNegotiationReceiver, so it has to be a PHYS_TEST_HOOK
// that is still alive.
void PhysTestReceiver(void* context, const uint8_t* /*data*/, int length, const net::IP_PORT& from)
{
    auto* hook = static_cast<PHYS_TEST_HOOK*>(context);
    ++hook->calls;
    hook->length = length;
    hook->from = from;
}

class NetMemPhysical : public ::testing::Test {
protected:
    void SetUp() override
    {
        net::SetNegotiationReceiver(&PhysTestReceiver, &m_hook);
        m_a = m_network.CreateStation(net::IP_PORT(0x7F000001u, 7777));
        m_b = m_network.CreateStation(net::IP_PORT(0x7F000002u, 7777));
        for (net::MEM_PHYSICAL* station : {m_a, m_b}) {
            ASSERT_TRUE(station->Init());
            ASSERT_EQ(station->Open(station->GetLocalAddress()), 0);
        }
    }
    // The registration outlives the fixture, but m_hook does not; without this the receiver would
    // keep a dangling pointer.
    void TearDown() override { net::SetNegotiationReceiver(nullptr, nullptr); }

    int ReceiveOn(net::MEM_PHYSICAL* station, std::vector<uint8_t>& out, net::IP_PORT& from)
    {
        uint8_t buffer[net::kMaxDatagram];
        // A start value that is no valid length. Only a positive length is copied, so an empty
        // result means that the caller got no data, whether nothing was waiting or the hook took
        // the datagram.
        int length = -7;
        const int result = station->Receive(buffer, sizeof buffer, length, from);
        out.assign(buffer, buffer + (length > 0 ? length : 0));
        return result;
    }

    PHYS_TEST_HOOK m_hook;
    net::MEM_NETWORK m_network;
    net::MEM_PHYSICAL* m_a = nullptr;
    net::MEM_PHYSICAL* m_b = nullptr;
};

TEST_F(NetMemPhysical, LengthZeroSendsNothingAndDatagramsArriveWithTheirSender)
{
    EXPECT_EQ(m_a->Send(m_b->GetLocalAddress(), "x", 0), 0);
    // A negative length is handed back as the result, and neither the sent list nor the network
    // sees a datagram.
    EXPECT_EQ(m_a->Send(m_b->GetLocalAddress(), "x", -4), -4);
    EXPECT_TRUE(m_a->GetSent().empty());
    EXPECT_EQ(m_network.GetInFlight(), 0u);

    ASSERT_EQ(m_a->Send(m_b->GetLocalAddress(), "hello", 5), 0);
    std::vector<uint8_t> got;
    net::IP_PORT from;
    ASSERT_EQ(ReceiveOn(m_b, got, from), 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), "hello");
    EXPECT_EQ(from, m_a->GetLocalAddress());
    ASSERT_EQ(ReceiveOn(m_b, got, from), 0);
    EXPECT_TRUE(got.empty());   // nothing more waiting
}

TEST_F(NetMemPhysical, ASixByteNegotiationDatagramGoesToTheHookAndItsPrefixIsData)
{
    ASSERT_EQ(m_a->Send(m_b->GetLocalAddress(), kPhysTestMagic, 6), 0);
    ASSERT_EQ(m_a->Send(m_b->GetLocalAddress(), kPhysTestMagic, 5), 0);
    std::vector<uint8_t> got;
    net::IP_PORT from;
    // One Receive takes one datagram: the negotiation one is used up, the call returns 0 with no
    // data, and the five bytes wait for the next call.
    ASSERT_EQ(ReceiveOn(m_b, got, from), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(m_hook.calls, 1);
    EXPECT_EQ(m_hook.length, 6);
    EXPECT_EQ(m_hook.from, m_a->GetLocalAddress());
    ASSERT_EQ(ReceiveOn(m_b, got, from), 0);
    EXPECT_EQ(got, std::vector<uint8_t>(kPhysTestMagic, kPhysTestMagic + 5));
    EXPECT_EQ(m_hook.calls, 1);
}

TEST(NetMemNetwork, SeededLossDuplicationAndDelayRepeatExactly)
{
    net::MEM_NETWORK_SETTINGS settings;
    settings.lossPercent = 30;
    settings.duplicatePercent = 20;
    settings.reorderPercent = 30;
    settings.delayMs = 10;
    settings.seed = 99;
    std::vector<std::vector<uint8_t>> runs[2];
    // Both rounds build a fresh network from the same settings and seed, so the received sequences
    // must match in content, order and duplicates.
    for (auto& run : runs) {
        // The clock starts 16 ms before the 32-bit wrap; 40 steps of 1 ms take it from 0xFFFFFFF0
        // to 24.
        net::MEM_NETWORK network(settings, 0xFFFFFFF0u);   // the clock wraps during the run
        net::MEM_PHYSICAL* from = network.CreateStation(net::IP_PORT(0x7F000001u, 1));
        net::MEM_PHYSICAL* to = network.CreateStation(net::IP_PORT(0x7F000001u, 2));
        from->Init();
        to->Init();
        ASSERT_EQ(from->Open(net::IP_PORT(0, 0)), 0);
        ASSERT_EQ(to->Open(net::IP_PORT(0, 0)), 0);
        // Each datagram carries its own number, which makes a loss, a copy or a swap visible when
        // the runs are compared.
        for (uint8_t i = 0; i < 100; ++i) {
            from->Send(to->GetLocalAddress(), &i, 1);
        }
        uint8_t buffer[16];
        int length = 0;
        net::IP_PORT sender;
        ASSERT_EQ(to->Receive(buffer, sizeof buffer, length, sender), 0);
        EXPECT_EQ(length, 0);   // still travelling
        for (int step = 0; step < 40; ++step) {
            network.Advance(1);
            // Receive also returns 0 when nothing is waiting, so the length has to end the loop.
            while (to->Receive(buffer, sizeof buffer, length, sender) == 0 && length > 0) {
                run.emplace_back(buffer, buffer + length);
            }
        }
        EXPECT_EQ(network.GetInFlight(), 0u);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Of 100 datagrams about 70 survive 30 percent loss, and copies of a fifth of those make about
    // 84; the wide bounds show that loss happened without fixing the exact count.
    EXPECT_GT(runs[0].size(), 40u);
    EXPECT_LT(runs[0].size(), 110u);
}

// A resolver that answers later, or at once inside its own call.
struct PHYS_TEST_RESOLVER : net::RESOLVE_IFACE {
    int calls = 0;
    int lastEntry = -1;
    bool answerAtOnce = false;
    int Resolve(const net::NET_ADDRESS& /*address*/, net::PHYSICAL& transport, int entry) override
    {
        ++calls;
        lastEntry = entry;
        // The answer arrives before this call has returned, so the transport's entry must be ready
        // to take it by then. The result 1 reports an answer already given, 0 one still to come.
        if (answerAtOnce) {
            transport.OnResolved(1, net::IP_PORT(0x7F000009u, 9), entry);
            return 1;
        }
        return 0;
    }
};

TEST_F(NetMemPhysical, KindTwoResolutionsUseOneEntryUntilTheirAnswerIsTaken)
{
    PHYS_TEST_RESOLVER resolver;
    m_a->SetResolver(&resolver);
    net::NET_ADDRESS member;
    member.kind = 2;
    member.a = 5;
    member.c = 1;
    net::IP_PORT out;
    EXPECT_EQ(m_a->Resolve(net::NET_ADDRESS(), out), -1);
    EXPECT_EQ(m_a->Resolve(net::NET_ADDRESS::FromIpPort(net::IP_PORT(0x7F000001u, 3)), out), 1);
    EXPECT_EQ(out, net::IP_PORT(0x7F000001u, 3));
    // The first call asks the resolver and returns 0; the second finds the same request pending
    // and does not ask again, so the count stays at 1.
    EXPECT_EQ(m_a->Resolve(member, out), 0);
    EXPECT_EQ(m_a->Resolve(member, out), 0);
    EXPECT_EQ(resolver.calls, 1);
    m_a->OnResolved(1, net::IP_PORT(0x7F000004u, 4), resolver.lastEntry);
    // Taking the answer frees the entry, which is why the next address gets entry 0 again.
    EXPECT_EQ(m_a->Resolve(member, out), 1);
    EXPECT_EQ(out, net::IP_PORT(0x7F000004u, 4));
    net::NET_ADDRESS other = member;
    // One differing field makes this another address, so the answer for the first must not serve
    // it.
    other.c = 2;
    resolver.answerAtOnce = true;
    EXPECT_EQ(m_a->Resolve(other, out), 1);   // answered inside the call
    EXPECT_EQ(out, net::IP_PORT(0x7F000009u, 9));
    EXPECT_EQ(resolver.lastEntry, 0);   // the freed entry was reused
    net::NET_ADDRESS endpointOut;
    endpointOut.kind = 1;
    EXPECT_EQ(m_a->MakeAddress(net::IP_PORT(0x0A000001u, 7777), endpointOut), 1);
    EXPECT_STREQ(endpointOut.ToText(), "10.0.0.1:7777");
}

// --- the real socket, on loopback ----------------------------------------------------------

class NetUdpSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        net::PHYSICAL_SETTINGS settings;
        settings.port = 0;   // a free port, read back after binding
        settings.bindAddress = 0x7F000001u;
        m_transport = net::PHYSICAL_IMPL::Create(settings);
        ASSERT_NE(m_transport, nullptr);
        // A second Create returns null while the first transport exists, so every test has to
        // release its own.
        EXPECT_EQ(net::PHYSICAL_IMPL::Create(settings), nullptr);   // one socket per process
        ASSERT_TRUE(m_transport->Init());
        ASSERT_EQ(m_transport->Open(m_transport->GetLocalAddress()), 0);
        ASSERT_TRUE(m_transport->IsOpen());
        ASSERT_NE(m_transport->GetLocalAddress().port, 0);
        EXPECT_EQ(m_transport->GetLocalAddress().address, 0x7F000001u);
        net::SetNegotiationReceiver(&PhysTestReceiver, &m_hook);
    }
    void TearDown() override
    {
        net::SetNegotiationReceiver(nullptr, nullptr);
        // TearDown also runs after a failed SetUp, when Create may have returned null.
        if (m_transport != nullptr) {
            m_transport->Release();
        }
        EXPECT_EQ(net::PHYSICAL_IMPL::Get(), nullptr);
    }

    // Waits (bounded) for a datagram.
    int ReceiveSoon(std::vector<uint8_t>& out, net::IP_PORT& from, int& result)
    {
        uint8_t buffer[net::kMaxDatagram];
        // Polls up to 2000 times with a pause of 1 ms, so about two seconds at least before giving
        // up. A timeout returns 0 with result 0 and leaves out as it was.
        for (int i = 0; i < 2000; ++i) {
            int length = 0;
            result = m_transport->Receive(buffer, sizeof buffer, length, from);
            // An error ends the wait as data does. A datagram taken by the hook gives neither, so
            // the polling goes on to the next one.
            if (result != 0 || length > 0) {
                out.assign(buffer, buffer + length);
                return length;
            }
            usleep(1000);
        }
        return 0;
    }

    PHYS_TEST_HOOK m_hook;
    net::PHYSICAL_IMPL* m_transport = nullptr;
};

TEST_F(NetUdpSocket, SendsToItselfOnLoopbackAndHandsNegotiationToTheHook)
{
    const net::IP_PORT self = m_transport->GetLocalAddress();
    EXPECT_EQ(m_transport->Send(self, "abc", 0), 0);
    ASSERT_EQ(m_transport->Send(self, kPhysTestMagic, 6), 0);
    ASSERT_EQ(m_transport->Send(self, "abc", 3), 0);
    std::vector<uint8_t> got;
    net::IP_PORT from;
    int result = -9;
    // The negotiation datagram was sent first and is used up inside the polling, so the first data
    // to come out is "abc".
    ASSERT_EQ(ReceiveSoon(got, from, result), 3);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), "abc");
    EXPECT_EQ(from, self);
    EXPECT_EQ(m_hook.calls, 1);
}

TEST_F(NetUdpSocket, ADatagramTooLongIsLostAloneAndTheNextArrives)
{
    const net::IP_PORT self = m_transport->GetLocalAddress();
    std::vector<uint8_t> big(3000, 0x41);
    ASSERT_EQ(m_transport->Send(self, big.data(), int(big.size())), 0);
    ASSERT_EQ(m_transport->Send(self, "ok", 2), 0);
    std::vector<uint8_t> got;
    net::IP_PORT from;
    int result = 0;
    // The oversized datagram is reported as an error and removed from the socket; otherwise the
    // next call would meet it again instead of "ok".
    ReceiveSoon(got, from, result);
    EXPECT_EQ(result, net::kPhysNetworkError);
    EXPECT_EQ(ReceiveSoon(got, from, result), 2);
    EXPECT_EQ(result, 0);
}

TEST(NetUdpErrors, ErrnoValuesMapOntoTheResultGroups)
{
    struct PHYS_ERRNO_CASE {
        int error;
        int send;
        int receive;
    };
    // Columns are errno, send result and receive result. One errno can differ by direction: EAGAIN
    // is -3 when sending, but 0 when receiving, which means nothing is waiting. EMSGSIZE keeps its
    // own value when sending and becomes -3 when receiving. EBADF passes through unchanged both
    // ways.
    const PHYS_ERRNO_CASE cases[] = {
        {EAGAIN, -3, 0},
        {ENOBUFS, -3, 0},
        {EHOSTUNREACH, -3, -3},
        {EMFILE, -3, 0},
        {EMSGSIZE, EMSGSIZE, -3},
        {ECONNREFUSED, ECONNREFUSED, -3},
        {ENETUNREACH, ENETUNREACH, -3},
        {EBADF, EBADF, EBADF},
    };
    for (const PHYS_ERRNO_CASE& c : cases) {
        EXPECT_EQ(net::PHYSICAL_IMPL::MapSendError(c.error), c.send) << c.error;
        EXPECT_EQ(net::PHYSICAL_IMPL::MapReceiveError(c.error), c.receive) << c.error;
    }
}

TEST(NetUdpUninitialised, AnswersMinusOneUntilInitialised)
{
    net::PHYSICAL_SETTINGS settings;
    settings.bindAddress = 0x7F000001u;
    settings.port = 0;
    net::PHYSICAL_IMPL* transport = net::PHYSICAL_IMPL::Create(settings);
    ASSERT_NE(transport, nullptr);
    uint8_t buffer[8];
    int length = 5;
    net::IP_PORT from;
    // Create alone is not enough: before Init these calls answer -1, and the local address is
    // still the default one.
    EXPECT_EQ(transport->Open(net::IP_PORT(0, 0)), -1);
    EXPECT_EQ(transport->Send(net::IP_PORT(0x7F000001u, 9), buffer, 1), -1);
    EXPECT_EQ(transport->Receive(buffer, sizeof buffer, length, from), -1);
    EXPECT_EQ(transport->GetLocalAddress(), net::IP_PORT());
    // Needed even without Init, since a transport left behind would make the next Create return
    // null.
    transport->Release();
}

}   // namespace
