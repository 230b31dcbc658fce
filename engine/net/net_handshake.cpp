/*
 * Runs the handshake that sets up, keeps alive and closes a connection over datagrams that may be
 * lost, repeated or reordered. ProcessPacket moves the state on from what arrives, and
 * BuildPacket, called regularly, sends whatever the state calls for and repeats it on a timer.
 * Outcomes wait as a single result code with payload for the owner, who must answer code 0 with
 * OnHelloAccepted or Close. Each side's nonce marks one attempt, and the echoed nonce shows which
 * attempt a packet answers.
 */
#include "engine/net/net_handshake.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/net/net_clock.h"

namespace net {

namespace {

const uint8_t kHsMagic[kHsMagicSize] = {'Q', 'M', 'E', 'N', 'E', 'G'};
std::atomic<uint32_t> gHsProtocol{0};
std::atomic<uint32_t> gHsNonceCounter{1};
constexpr int kHsMaxResultPayload = 1508;

// The counter is wider than the nonce: at 65,536 the cut value is 0, which is skipped, and the
// next caller gets 1.
uint16_t HsNextNonce()
{
    // Nonce 0 is what a REQUEST echoes: it is never handed out.
    for (;;) {
        const uint16_t nonce = uint16_t(gHsNonceCounter.fetch_add(1));
        if (nonce != 0) {
            return nonce;
        }
    }
}

// Bytes are combined low first, so the wire format does not depend on the host's byte order or
// alignment: 34 12 in hex reads as 0x1234.
uint16_t HsRead16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t HsRead32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void HsWrite16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void HsWrite32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

}   // namespace

void SetProtocolValue(uint32_t value) { gHsProtocol.store(value); }
uint32_t GetProtocolValue() { return gHsProtocol.load(); }

// Returns -1 for a datagram without the magic, which callers treat as application data, and
// otherwise the payload length. A damaged header gives 0 and keeps the default type, so the type
// must be checked as well. The payload pointer refers into data and is valid only as long as that
// buffer.
int HANDSHAKE::ParseHeader(const uint8_t* data, int length, HS_HEADER& out)
{
    out = HS_HEADER();
    if (data == nullptr || length < kHsMagicSize || std::memcmp(data, kHsMagic, kHsMagicSize) != 0) {
        return -1;
    }
    const uint8_t* p = data + kHsMagicSize;
    int left = length - kHsMagicSize;
    if (left < 4) {
        return 0;   // truncated
    }
    // Checked before the remaining fields, so a peer with another protocol value is recognised
    // whatever follows; its station id is not read.
    if (HsRead32(p) != GetProtocolValue()) {
        out.type = HS_OTHER_PROTOCOL;
        return 0;
    }
    p += 4;
    left -= 4;
    if (left < 16) {
        return 0;
    }
    std::memcpy(out.stationId, p, 16);
    out.haveStationId = true;
    p += 16;
    left -= 16;
    if (left < 2 + 2 + 1 + 2) {
        return 0;
    }
    out.senderNonce = HsRead16(p);
    out.echo = HsRead16(p + 2);
    const int type = p[4];
    const int payloadLength = HsRead16(p + 5);
    p += 7;
    left -= 7;
    // The fields before the payload take 33 bytes. A 40-byte datagram leaves 7, so a stated length
    // of 9 is refused, while one of 5 passes and the last 2 bytes are ignored.
    if (payloadLength > left) {
        out.lengthAboveDatagram = true;
        return 0;
    }
    out.type = type;
    out.payload = p;
    return payloadLength;
}

int HANDSHAKE::WriteHeader(uint8_t* out, int capacity, const uint8_t stationId[16], uint16_t senderNonce, uint16_t echo,
                           int type, const uint8_t* payloadData, int payloadLength)
{
    if (out == nullptr || payloadLength < 0 || payloadLength > 0xFFFF || capacity < kHsHeaderSize + payloadLength) {
        return -1;
    }
    std::memcpy(out, kHsMagic, kHsMagicSize);
    HsWrite32(out + 6, GetProtocolValue());
    std::memcpy(out + 10, stationId, 16);
    HsWrite16(out + 26, senderNonce);
    HsWrite16(out + 28, echo);
    out[30] = uint8_t(type);
    HsWrite16(out + 31, uint16_t(payloadLength));
    if (payloadLength > 0) {
        std::memcpy(out + kHsHeaderSize, payloadData, size_t(payloadLength));
    }
    return kHsHeaderSize + payloadLength;
}

bool HANDSHAKE::IsHello(const uint8_t* data, int length)
{
    HS_HEADER header;
    if (ParseHeader(data, length, header) < 0) {
        return false;
    }
    return header.type == HS_REQUEST || header.type == HS_ACCEPT || header.type == HS_OTHER_PROTOCOL;
}

// Starts a new attempt under a new nonce. With no retries counted, the first BuildPacket sends the
// request without waiting for the resend interval.
void HANDSHAKE::Init(const uint8_t* hello, int helloLength, const dsGUID& id)
{
    static_assert(sizeof(dsGUID) == 16, "a station id is 16 bytes");
    const uint32_t now = GetTimeMs();
    ClearResult();
    m_retries = 0;
    m_peerIdCaptured = false;
    std::memset(m_peerId, 0, sizeof m_peerId);
    m_payload.assign(hello, hello + (hello != nullptr && helloLength > 0 ? helloLength : 0));
    std::memcpy(m_ownId, &id, 16);
    m_state = HS_REQUESTING;
    m_ownNonce = HsNextNonce();
    m_peerNonce = 0xFFFF;
    m_peerConfirmed = false;
    m_closeRequested = false;
    m_needConfirm = false;
    m_lastSend = now;
    m_lastReceive = now;
    m_lastIgnored = HS_TAKEN;
}

// There is one result slot, and a new result replaces the old, so the owner has to collect it
// after each packet.
void HANDSHAKE::SetResult(int code, const uint8_t* data, int length)
{
    m_resultCode = code;
    if (data == nullptr || length <= 0) {
        m_resultPayload.clear();
        return;
    }
    if (length > kHsMaxResultPayload) {
        length = kHsMaxResultPayload;
    }
    m_resultPayload.assign(data, data + length);
}

// Emptying the payload keeps our hello out of the close notice. The notice itself is left to
// BuildPacket, and a handshake already idle or closed does not ask for another.
void HANDSHAKE::Close()
{
    if (m_state != HS_IDLE && m_state != HS_CLOSED) {
        m_payload.clear();
        m_closeRequested = true;
    }
    m_state = HS_IDLE;
}

void HANDSHAKE::OnHelloAccepted()
{
    if (m_state != HS_CHECKING) {
        return;
    }
    // If the peer's confirm came while its hello was being checked, the connection stands at once
    // and only our own confirm is still owed. Otherwise we confirm and wait for the peer.
    if (m_peerConfirmed) {
        m_state = HS_ESTABLISHED;
        SetResult(1, nullptr, 0);
        m_needConfirm = true;
    } else {
        m_state = HS_CONFIRMING;
    }
    m_retries = 0;
}

// A peer waiting for our confirm accepts any application datagram in its place, so none is owed
// after data has gone out.
void HANDSHAKE::OnDataSent()
{
    m_lastSend = GetTimeMs();
    m_needConfirm = false;
}

bool HANDSHAKE::ProcessPacket(const uint8_t* data, int length)
{
    m_lastReceive = GetTimeMs();
    m_lastIgnored = HS_TAKEN;
    HS_HEADER h;
    const int payloadLength = ParseHeader(data, length, h);
    const bool isHandshake = payloadLength >= 0;
    if (isHandshake && h.haveStationId && !m_peerIdCaptured) {
        std::memcpy(m_peerId, h.stationId, 16);
        m_peerIdCaptured = true;
    }
    // A finished handshake answers whatever still arrives with a close notice. The sender's nonce
    // is taken over so that the notice echoes it and the peer accepts it as meant for its attempt.
    if (m_state == HS_IDLE || m_state == HS_CLOSED) {
        m_closeRequested = true;
        if (isHandshake && h.type >= 0) {
            m_peerNonce = h.senderNonce;
        }
        return isHandshake;
    }
    if (!isHandshake) {
        // Application data shows that the peer already counts the connection as established, so it
        // replaces a confirm that was lost. In earlier states it changes nothing.
        if (m_state == HS_CONFIRMING) {
            m_state = HS_ESTABLISHED;
            m_retries = 0;
            m_needConfirm = false;
            SetResult(1, nullptr, 0);
        } else if (m_state == HS_ESTABLISHED) {
            m_needConfirm = false;
        }
        return false;
    }
    if (h.type < 0 || (h.haveStationId && std::memcmp(h.stationId, m_ownId, 16) == 0)) {
        if (h.lengthAboveDatagram) {
            m_lastIgnored = HS_LONG_LENGTH;
        }
        m_state = HS_CLOSED;
        SetResult(4, nullptr, 0);
        return true;
    }
    const uint16_t sn = h.senderNonce;
    // A matching echo proves that the peer has seen this attempt's nonce, so the packet is no
    // leftover from an earlier one.
    const bool echoesOwn = h.echo == m_ownNonce;
    const int order = CompareNonce(m_peerNonce, sn);   // < 0 newer, > 0 older
    const uint8_t* body = h.payload;
    const bool hello = h.type == HS_REQUEST || h.type == HS_ACCEPT || h.type == HS_CONFIRM;
    // Assumed until a branch acts on the packet: the early returns below keep this or a more exact
    // reason, and the end of the function sets it back to taken.
    m_lastIgnored = HS_UNEXPECTED;
    switch (m_state) {
    case HS_REQUESTING:
        // When both sides request at the same time, each turns to accepting the other, and the two
        // attempts join into one connection.
        if (h.type == HS_REQUEST) {
            m_peerNonce = sn;
            m_state = HS_ACCEPTING;
            m_retries = 0;
        } else if (h.type == HS_ACCEPT) {
            m_retries = 0;
            m_peerNonce = sn;
            if (echoesOwn) {
                m_state = HS_CHECKING;
                SetResult(0, body, payloadLength);
            } else {
                // This accept answers an earlier nonce of ours, so its hello is not used; our own
                // accept tells the peer the current one.
                m_state = HS_ACCEPTING;
            }
        } else if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(2, body, payloadLength);
            m_state = HS_CLOSED;
        } else {
            return true;
        }
        break;
    case HS_ACCEPTING:
        if (hello && order > 0) {
            m_lastIgnored = HS_OLD_NONCE;
            return true;
        }
        // A newer nonce means the peer began again. Only the nonce is taken, and the next accept
        // echoes it.
        if (hello && order < 0) {
            m_peerNonce = sn;
            m_retries = 0;
        } else if ((h.type == HS_ACCEPT || h.type == HS_CONFIRM) && echoesOwn) {
            m_state = HS_CHECKING;
            m_retries = 0;
            SetResult(0, body, payloadLength);
            if (h.type == HS_CONFIRM) {
                m_peerConfirmed = true;
            }
        } else if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(2, body, payloadLength);
            m_state = HS_CLOSED;
        } else if (h.type == HS_CLOSE) {
            m_state = HS_REQUESTING;
            m_peerNonce = 0;
            m_retries = 0;
        } else {
            return true;
        }
        break;
    case HS_CHECKING:
    case HS_CONFIRMING:
        if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(2, body, payloadLength);
            m_state = HS_CLOSED;
        } else if (order > 0) {
            m_lastIgnored = HS_OLD_NONCE;
            return true;
        } else if (order < 0) {
            m_peerNonce = sn;
            m_state = HS_ACCEPTING;   // the peer started over
            m_retries = 0;
        } else if (h.type == HS_CONFIRM && echoesOwn) {
            if (m_state == HS_CHECKING) {
                // The owner is still checking the hello, so the confirm is only remembered for
                // OnHelloAccepted.
                m_peerConfirmed = true;
            } else {
                m_state = HS_ESTABLISHED;
                m_retries = 0;
                SetResult(1, nullptr, 0);
            }
        } else {
            return true;
        }
        break;
    case HS_ESTABLISHED:
        if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(6, body, payloadLength);
            m_state = HS_CLOSED;
        } else if (order < 0) {
            SetResult(5, nullptr, 0);   // the peer restarted
            m_state = HS_CLOSED;
        } else {
            if (order > 0) {
                m_lastIgnored = HS_OLD_NONCE;
            } else if (h.type == HS_KEEPALIVE || h.type == HS_CONFIRM) {
                m_lastIgnored = HS_TAKEN;   // the peer is alive: nothing more to do
            }
            return true;
        }
        break;
    default: return true;
    }
    m_lastIgnored = HS_TAKEN;
    return true;
}

uint32_t HsLostMsFrom(const char* text)
{
    // strtoull would accept leading spaces and a sign, so the first character must be a digit. The
    // end test refuses text such as 5000ms, and a number that overflows comes back as the largest
    // value and fails the upper limit.
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    char* end = nullptr;
    const unsigned long long ms = std::strtoull(text, &end, 10);
    if (*end != '\0' || ms < kHsLostMinMs || ms > kHsLostMaxMs) {
        return 0;
    }
    return uint32_t(ms);
}

uint32_t HsLostMs()
{
    // The environment is read at the first call only; later changes have no effect, and the
    // warning appears at most once.
    static const uint32_t lostMs = [] {
        const char* text = std::getenv("TVX_LINK_LOST_MS");
        if (text == nullptr || text[0] == '\0') {
            return kHsLostMs;
        }
        if (const uint32_t ms = HsLostMsFrom(text)) {
            return ms;
        }
        std::fprintf(stderr, "net: TVX_LINK_LOST_MS=%s is not %u to %u milliseconds; links are lost after %u\n", text,
                     unsigned(kHsLostMinMs), unsigned(kHsLostMaxMs), unsigned(kHsLostMs));
        return kHsLostMs;
    }();
    return lostMs;
}

int HANDSHAKE::Packet(uint8_t* out, int capacity, int type, uint16_t echo, bool withPayload)
{
    return WriteHeader(out, capacity, m_ownId, m_ownNonce, echo, type, withPayload ? m_payload.data() : nullptr,
                       withPayload ? int(m_payload.size()) : 0);
}

int HANDSHAKE::BuildPacket(uint8_t* out, int capacity)
{
    const uint32_t now = GetTimeMs();
    // The signed difference stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const bool due = int32_t(now - m_lastSend) > int32_t(kHsResendMs);
    if (m_state == HS_ESTABLISHED && int32_t(now - m_lastReceive) > int32_t(HsLostMs())) {
        m_state = HS_IDLE;
        SetResult(5, nullptr, 0);
        return -1;
    }
    if (m_state == HS_ESTABLISHED && !m_needConfirm) {
        if (!due) {
            return -1;
        }
        m_lastSend = now;
        return Packet(out, capacity, HS_KEEPALIVE, m_peerNonce, false);
    }
    if (due && (m_state == HS_IDLE || m_state == HS_CLOSED)) {
        if (!m_closeRequested) {
            return -1;
        }
        m_lastSend = now;
        m_closeRequested = false;
        return Packet(out, capacity, HS_CLOSE, m_peerNonce, true);
    }
    // Each step of the handshake sets the retries to 0, so its first packet goes out at once and
    // only repeats wait.
    if (m_retries > 0 && !due) {
        return -1;
    }
    m_lastSend = now;
    ++m_retries;
    // An established connection is exempt: its confirm is repeated until data flows either way,
    // and a silent peer is caught by the timeout above.
    if (m_state != HS_ESTABLISHED && m_retries > kHsMaxSends) {
        m_state = HS_CLOSED;
        SetResult(3, nullptr, 0);
        return -1;
    }
    switch (m_state) {
    case HS_REQUESTING: return Packet(out, capacity, HS_REQUEST, 0, false);
    case HS_ACCEPTING: return Packet(out, capacity, HS_ACCEPT, m_peerNonce, true);
    case HS_CONFIRMING:
    case HS_ESTABLISHED: return Packet(out, capacity, HS_CONFIRM, m_peerNonce, true);
    default: return -1;
    }
}

}   // namespace net
