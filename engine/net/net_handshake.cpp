#include "engine/net/net_handshake.h"

#include <atomic>
#include <cstring>

#include "engine/net/net_clock.h"

namespace net {

namespace {

const uint8_t kHsMagic[kHsMagicSize] = {'Q', 'M', 'E', 'N', 'E', 'G'};
std::atomic<uint32_t> g_hsProtocol{0};
std::atomic<uint32_t> g_hsNonceCounter{1};
constexpr int kHsMaxResultPayload = 1508;

uint16_t HsNextNonce()
{
    // Nonce 0 is what a REQUEST echoes: it is never handed out.
    for (;;) {
        const uint16_t nonce = uint16_t(g_hsNonceCounter.fetch_add(1));
        if (nonce != 0) {
            return nonce;
        }
    }
}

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

void SetProtocolValue(uint32_t value) { g_hsProtocol.store(value); }
uint32_t GetProtocolValue() { return g_hsProtocol.load(); }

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

void HANDSHAKE::Init(const uint8_t* hello, int helloLength, const dsGUID& id)
{
    static_assert(sizeof(dsGUID) == 16, "a station id is 16 bytes");
    const uint32_t now = GetTimeMs();
    ClearResult();
    retries = 0;
    peerIdCaptured = false;
    std::memset(peerId, 0, sizeof peerId);
    payload.assign(hello, hello + (hello != nullptr && helloLength > 0 ? helloLength : 0));
    std::memcpy(ownId, &id, 16);
    state = HS_REQUESTING;
    ownNonce = HsNextNonce();
    peerNonce = 0xFFFF;
    peerConfirmed = false;
    closeRequested = false;
    needConfirm = false;
    lastSend = now;
    lastReceive = now;
    lastIgnored = HS_TAKEN;
}

void HANDSHAKE::SetResult(int code, const uint8_t* data, int length)
{
    resultCode = code;
    if (data == nullptr || length <= 0) {
        resultPayload.clear();
        return;
    }
    if (length > kHsMaxResultPayload) {
        length = kHsMaxResultPayload;
    }
    resultPayload.assign(data, data + length);
}

void HANDSHAKE::Close()
{
    if (state != HS_IDLE && state != HS_CLOSED) {
        payload.clear();
        closeRequested = true;
    }
    state = HS_IDLE;
}

void HANDSHAKE::OnHelloAccepted()
{
    if (state != HS_CHECKING) {
        return;
    }
    if (peerConfirmed) {
        state = HS_ESTABLISHED;
        SetResult(1, nullptr, 0);
        needConfirm = true;
    } else {
        state = HS_CONFIRMING;
    }
    retries = 0;
}

void HANDSHAKE::OnDataSent()
{
    lastSend = GetTimeMs();
    needConfirm = false;
}

bool HANDSHAKE::ProcessPacket(const uint8_t* data, int length)
{
    lastReceive = GetTimeMs();
    lastIgnored = HS_TAKEN;
    HS_HEADER h;
    const int payloadLength = ParseHeader(data, length, h);
    const bool isHandshake = payloadLength >= 0;
    if (isHandshake && h.haveStationId && !peerIdCaptured) {
        std::memcpy(peerId, h.stationId, 16);
        peerIdCaptured = true;
    }
    if (state == HS_IDLE || state == HS_CLOSED) {
        closeRequested = true;
        if (isHandshake && h.type >= 0) {
            peerNonce = h.senderNonce;
        }
        return isHandshake;
    }
    if (!isHandshake) {
        if (state == HS_CONFIRMING) {
            state = HS_ESTABLISHED;
            retries = 0;
            needConfirm = false;
            SetResult(1, nullptr, 0);
        } else if (state == HS_ESTABLISHED) {
            needConfirm = false;
        }
        return false;
    }
    if (h.type < 0 || (h.haveStationId && std::memcmp(h.stationId, ownId, 16) == 0)) {
        if (h.lengthAboveDatagram) {
            lastIgnored = HS_LONG_LENGTH;
        }
        state = HS_CLOSED;
        SetResult(4, nullptr, 0);
        return true;
    }
    const uint16_t sn = h.senderNonce;
    const bool echoesOwn = h.echo == ownNonce;
    const int order = CompareNonce(peerNonce, sn);   // < 0 newer, > 0 older
    const uint8_t* body = h.payload;
    const bool hello = h.type == HS_REQUEST || h.type == HS_ACCEPT || h.type == HS_CONFIRM;
    lastIgnored = HS_UNEXPECTED;
    switch (state) {
    case HS_REQUESTING:
        if (h.type == HS_REQUEST) {
            peerNonce = sn;
            state = HS_ACCEPTING;
            retries = 0;
        } else if (h.type == HS_ACCEPT) {
            retries = 0;
            peerNonce = sn;
            if (echoesOwn) {
                state = HS_CHECKING;
                SetResult(0, body, payloadLength);
            } else {
                state = HS_ACCEPTING;
            }
        } else if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(2, body, payloadLength);
            state = HS_CLOSED;
        } else {
            return true;
        }
        break;
    case HS_ACCEPTING:
        if (hello && order > 0) {
            lastIgnored = HS_OLD_NONCE;
            return true;
        }
        if (hello && order < 0) {
            peerNonce = sn;
            retries = 0;
        } else if ((h.type == HS_ACCEPT || h.type == HS_CONFIRM) && echoesOwn) {
            state = HS_CHECKING;
            retries = 0;
            SetResult(0, body, payloadLength);
            if (h.type == HS_CONFIRM) {
                peerConfirmed = true;
            }
        } else if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(2, body, payloadLength);
            state = HS_CLOSED;
        } else if (h.type == HS_CLOSE) {
            state = HS_REQUESTING;
            peerNonce = 0;
            retries = 0;
        } else {
            return true;
        }
        break;
    case HS_CHECKING:
    case HS_CONFIRMING:
        if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(2, body, payloadLength);
            state = HS_CLOSED;
        } else if (order > 0) {
            lastIgnored = HS_OLD_NONCE;
            return true;
        } else if (order < 0) {
            peerNonce = sn;
            state = HS_ACCEPTING;   // the peer started over
            retries = 0;
        } else if (h.type == HS_CONFIRM && echoesOwn) {
            if (state == HS_CHECKING) {
                peerConfirmed = true;
            } else {
                state = HS_ESTABLISHED;
                retries = 0;
                SetResult(1, nullptr, 0);
            }
        } else {
            return true;
        }
        break;
    case HS_ESTABLISHED:
        if (h.type == HS_CLOSE && echoesOwn) {
            SetResult(6, body, payloadLength);
            state = HS_CLOSED;
        } else if (order < 0) {
            SetResult(5, nullptr, 0);   // the peer restarted
            state = HS_CLOSED;
        } else {
            if (order > 0) {
                lastIgnored = HS_OLD_NONCE;
            } else if (h.type == HS_KEEPALIVE || h.type == HS_CONFIRM) {
                lastIgnored = HS_TAKEN;   // the peer is alive: nothing more to do
            }
            return true;
        }
        break;
    default: return true;
    }
    lastIgnored = HS_TAKEN;
    return true;
}

int HANDSHAKE::Packet(uint8_t* out, int capacity, int type, uint16_t echo, bool withPayload)
{
    return WriteHeader(out, capacity, ownId, ownNonce, echo, type, withPayload ? payload.data() : nullptr,
                       withPayload ? int(payload.size()) : 0);
}

int HANDSHAKE::BuildPacket(uint8_t* out, int capacity)
{
    const uint32_t now = GetTimeMs();
    const bool due = int32_t(now - lastSend) > int32_t(kHsResendMs);
    if (state == HS_ESTABLISHED && int32_t(now - lastReceive) > int32_t(kHsLostMs)) {
        state = HS_IDLE;
        SetResult(5, nullptr, 0);
        return -1;
    }
    if (state == HS_ESTABLISHED && !needConfirm) {
        if (!due) {
            return -1;
        }
        lastSend = now;
        return Packet(out, capacity, HS_KEEPALIVE, peerNonce, false);
    }
    if (due && (state == HS_IDLE || state == HS_CLOSED)) {
        if (!closeRequested) {
            return -1;
        }
        lastSend = now;
        closeRequested = false;
        return Packet(out, capacity, HS_CLOSE, peerNonce, true);
    }
    if (retries > 0 && !due) {
        return -1;
    }
    lastSend = now;
    ++retries;
    if (state != HS_ESTABLISHED && retries > kHsMaxSends) {
        state = HS_CLOSED;
        SetResult(3, nullptr, 0);
        return -1;
    }
    switch (state) {
    case HS_REQUESTING: return Packet(out, capacity, HS_REQUEST, 0, false);
    case HS_ACCEPTING: return Packet(out, capacity, HS_ACCEPT, peerNonce, true);
    case HS_CONFIRMING:
    case HS_ESTABLISHED: return Packet(out, capacity, HS_CONFIRM, peerNonce, true);
    default: return -1;
    }
}

}   // namespace net
