/*
 * Checks net::HANDSHAKE by itself, without sockets: packets are built with WriteHeader and fed to
 * ProcessPacket, and the reaction is read from GetState and GetResultCode. Time is a global
 * counter that the tests move by hand, so the resend gap and the silence limit are checked to the
 * millisecond. A negative result code means nothing to report, and a reported code is cleared
 * before the next one is expected. The last test covers the parser of the silence limit on its
 * own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/net/net_clock.h"
#include "engine/net/net_handshake.h"

namespace {

uint32_t gHsTestNow = 0;
uint32_t HsTestClock(void* /*context*/) { return gHsTestNow; }

class NetHandshake : public ::testing::Test {
protected:
    void SetUp() override
    {
        gHsTestNow = 1000;
        net::SetProtocolValue(42);
        m_own.Create();
        m_peer.Create();
    }

    // Packs a packet from any sender with the protocol value that is set at this moment, so a test
    // can change the value afterwards and have the same bytes judged as foreign. The expected
    // length shows that WriteHeader returns header plus payload.
    std::vector<uint8_t> Packet(int type, uint16_t sn, uint16_t echo, const dsGUID& from, int payloadLength = 0)
    {
        std::vector<uint8_t> out(net::kHsHeaderSize + payloadLength);
        std::vector<uint8_t> body(size_t(payloadLength), 0x5A);
        const int length =
            net::HANDSHAKE::WriteHeader(out.data(), int(out.size()), reinterpret_cast<const uint8_t*>(&from), sn, echo,
                                        type, body.data(), payloadLength);
        EXPECT_EQ(length, int(out.size()));
        return out;
    }

    net::SCOPED_CLOCK m_clock{&HsTestClock, nullptr};
    dsGUID m_own;
    dsGUID m_peer;
    uint8_t m_buffer[1500];
};

TEST_F(NetHandshake, ParseHeaderTellsDataTruncatedOtherProtocolAndLongLengths)
{
    std::vector<uint8_t> good = Packet(net::HS_ACCEPT, 7, 8, m_peer, 4);
    net::HS_HEADER h;
    EXPECT_EQ(net::HANDSHAKE::ParseHeader(good.data(), int(good.size()), h), 4);
    EXPECT_EQ(h.type, net::HS_ACCEPT);
    EXPECT_EQ(h.senderNonce, 7);
    EXPECT_EQ(h.echo, 8);
    EXPECT_EQ(std::memcmp(h.stationId, &m_peer, 16), 0);

    // Five bytes of the magic are data; ten bytes with the right protocol
    // value are a truncated packet.
    EXPECT_EQ(net::HANDSHAKE::ParseHeader(good.data(), 5, h), -1);
    EXPECT_EQ(net::HANDSHAKE::ParseHeader(good.data(), 10, h), 0);
    EXPECT_EQ(h.type, net::HS_TRUNCATED);
    // The header announces 4 payload bytes and 3 are there. The packet is still recognised, but it
    // reports 0 bytes of payload and raises the flag.
    EXPECT_EQ(net::HANDSHAKE::ParseHeader(good.data(), net::kHsHeaderSize + 3, h), 0);
    EXPECT_TRUE(h.lengthAboveDatagram);
    std::vector<uint8_t> wrong = good;
    wrong[0] = 'X';
    EXPECT_EQ(net::HANDSHAKE::ParseHeader(wrong.data(), int(wrong.size()), h), -1);
    net::SetProtocolValue(43);
    EXPECT_EQ(net::HANDSHAKE::ParseHeader(good.data(), int(good.size()), h), 0);
    EXPECT_EQ(h.type, net::HS_OTHER_PROTOCOL);
    EXPECT_TRUE(net::HANDSHAKE::IsHello(good.data(), int(good.size())));   // another protocol greets too
    net::SetProtocolValue(42);
    const std::vector<uint8_t> confirm = Packet(net::HS_CONFIRM, 1, 1, m_peer);
    EXPECT_FALSE(net::HANDSHAKE::IsHello(confirm.data(), int(confirm.size())));
}

TEST_F(NetHandshake, NoncesCompareWithWrap)
{
    // This is the order a signed 16-bit difference gives: 0xFFFF - 0x0001 is 0xFFFE, or -2, so
    // 0xFFFF counts as older.
    EXPECT_LT(net::HANDSHAKE::CompareNonce(0xFFFF, 0x0001), 0);   // 1 is newer than 0xFFFF
    EXPECT_GT(net::HANDSHAKE::CompareNonce(0x0001, 0xFFFF), 0);
    EXPECT_EQ(net::HANDSHAKE::CompareNonce(0x8000, 0x8000), 0);
}

TEST_F(NetHandshake, AnUnansweredRequestIsSentFiveTimesThenGivesUp)
{
    // The second start passes the 16-bit limit after 701 ms and the third wraps 32 bits after 1201
    // ms, both between the first and the last send.
    for (uint32_t start : {1000u, 0xFFFFu - 700u, 0xFFFFFFFFu - 1200u}) {
        gHsTestNow = start;
        net::HANDSHAKE hs;
        hs.Init(nullptr, 0, m_own);
        std::vector<uint32_t> sent;
        // 5000 ms is a bound for a handshake that would never give up; normally the loop ends when
        // the result code is set.
        for (int ms = 0; ms < 5000 && hs.GetResultCode() < 0; ++ms, ++gHsTestNow) {
            const int length = hs.BuildPacket(m_buffer, sizeof m_buffer);
            if (length > 0) {
                net::HS_HEADER h;
                ASSERT_EQ(net::HANDSHAKE::ParseHeader(m_buffer, length, h), 0);
                EXPECT_EQ(h.type, net::HS_REQUEST);
                EXPECT_EQ(h.echo, 0);
                sent.push_back(gHsTestNow - start);
            }
        }
        EXPECT_EQ(hs.GetResultCode(), 3) << start;
        ASSERT_EQ(sent.size(), 5u) << start;
        for (size_t i = 1; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i] - sent[i - 1], 501u);   // more than 500 ms apart
        }
    }
}

TEST_F(NetHandshake, TruncatedOtherProtocolOrOwnIdFailWithCodeFour)
{
    const std::vector<uint8_t> request = Packet(net::HS_REQUEST, 9, 0, m_peer);
    const std::vector<uint8_t> fromSelf = Packet(net::HS_REQUEST, 9, 0, m_own);
    for (int which = 0; which < 3; ++which) {
        net::HANDSHAKE hs;
        hs.Init(nullptr, 0, m_own);
        if (which == 0) {
            // ProcessPacket returns true for a refused packet too, so the refusal has to be read
            // from the result code.
            EXPECT_TRUE(hs.ProcessPacket(request.data(), 10));
        } else if (which == 1) {
            net::SetProtocolValue(41);
            EXPECT_TRUE(hs.ProcessPacket(request.data(), int(request.size())));
            // Put back for the third case, which would otherwise fail for its protocol value and
            // not for its id.
            net::SetProtocolValue(42);
        } else {
            EXPECT_TRUE(hs.ProcessPacket(fromSelf.data(), int(fromSelf.size())));
        }
        EXPECT_EQ(hs.GetResultCode(), 4) << which;
        EXPECT_EQ(hs.GetState(), net::HS_CLOSED);
    }
}

TEST_F(NetHandshake, EstablishedIsLostAfterSilenceOrANewerNonce)
{
    // Bring one side to established by hand: REQUEST in, our ACCEPT out,
    // the peer's CONFIRM echoing us, the hello accepted.
    net::HANDSHAKE hs;
    hs.Init(nullptr, 0, m_own);
    const uint16_t mine = hs.GetOwnNonce();
    std::vector<uint8_t> p = Packet(net::HS_REQUEST, 100, 0, m_peer);
    ASSERT_TRUE(hs.ProcessPacket(p.data(), int(p.size())));
    EXPECT_EQ(hs.GetState(), net::HS_ACCEPTING);
    p = Packet(net::HS_CONFIRM, 100, mine, m_peer, 3);
    ASSERT_TRUE(hs.ProcessPacket(p.data(), int(p.size())));
    // Result 0 hands over the peer's hello to be judged; the side is not established until
    // OnHelloAccepted is called, and that reports 1.
    EXPECT_EQ(hs.GetResultCode(), 0);
    EXPECT_EQ(hs.GetResultPayload().size(), 3u);
    hs.ClearResult();
    hs.OnHelloAccepted();
    EXPECT_EQ(hs.GetState(), net::HS_ESTABLISHED);
    EXPECT_EQ(hs.GetResultCode(), 1);
    hs.ClearResult();

    // An older nonce is ignored as a replay; a newer one is a restart.
    p = Packet(net::HS_REQUEST, 99, 0, m_peer);
    ASSERT_TRUE(hs.ProcessPacket(p.data(), int(p.size())));
    EXPECT_EQ(hs.GetLastIgnored(), net::HS_OLD_NONCE);
    EXPECT_EQ(hs.GetState(), net::HS_ESTABLISHED);
    // The restart ends the handshake with code 5, so it is tried on a copy and hs stays
    // established for the silence check.
    net::HANDSHAKE copy = hs;
    p = Packet(net::HS_REQUEST, 101, 0, m_peer);
    ASSERT_TRUE(copy.ProcessPacket(p.data(), int(p.size())));
    EXPECT_EQ(copy.GetResultCode(), 5);

    // Silent for the whole limit it still holds (and keeps the link alive);
    // a millisecond more and it is lost.
    gHsTestNow += net::HsLostMs();
    // The clock stood still through the packets above, so the silence is now exactly HsLostMs().
    EXPECT_GT(hs.BuildPacket(m_buffer, sizeof m_buffer), 0);
    EXPECT_EQ(hs.GetState(), net::HS_ESTABLISHED);
    EXPECT_LT(hs.GetResultCode(), 0);
    gHsTestNow += 1;
    EXPECT_EQ(hs.BuildPacket(m_buffer, sizeof m_buffer), -1);
    EXPECT_EQ(hs.GetResultCode(), 5);
    EXPECT_EQ(hs.GetState(), net::HS_IDLE);
}

// TVX_LINK_LOST_MS: whole milliseconds within the limits, nothing else.
TEST(NetHandshakeLostLimit, TheSettingTakesWholeMillisecondsWithinItsLimits)
{
    // 0 stands for a refused text; it cannot be mistaken for a setting, since the lowest accepted
    // value is 1000. Both limits are themselves accepted.
    const struct {
        const char* text;
        uint32_t ms;
    } cases[] = {
        {"5000", 5000},
        {"1000", net::kHsLostMinMs},
        {"600000", net::kHsLostMaxMs},
        {"999", 0},
        {"600001", 0},
        {"0", 0},
        {"", 0},
        {"-5000", 0},
        {"+5000", 0},
        {" 5000", 0},
        {"5000 ", 0},
        {"5000ms", 0},
        {"5e3", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::HsLostMsFrom(c.text), c.ms) << '"' << c.text << '"';
    }
    EXPECT_EQ(net::HsLostMsFrom(nullptr), 0u);
}

}   // namespace
