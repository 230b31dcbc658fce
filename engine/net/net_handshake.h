// The connection handshake of one connection-table record.
//
// A small state machine that opens a connection between two stations over
// UDP with a three-way exchange of hello payloads, checks that both carry
// the same protocol value, keeps the connection alive, notices a dead or
// restarted peer and sends a close notice. Handshake datagrams begin with
// the magic "QMENEG"; any other datagram is application data, which the
// handshake only looks at to learn that the peer is alive.
//
// Datagram (little-endian): magic[6] "QMENEG", protocol u32, station id[16],
// sender nonce u16, echo u16 (the nonce last heard from the receiver; 0 in
// a REQUEST), type u8 (0 REQUEST, 1 ACCEPT, 2 CONFIRM, 3 CLOSE,
// 4 KEEPALIVE), payload length u16, payload.
//
// States: 0 idle, 1 requesting, 2 accepting, 3 checking the peer's hello,
// 4 confirming, 5 established, 6 closed or failed. States 1, 2 and 4 send at
// most 5 datagrams 500 ms apart and then give up (code 3); an established
// handshake is lost after HsLostMs() (15,000 ms unless the environment says
// otherwise) without a datagram from the peer, or at once when the peer
// shows a newer nonce. Nonces compare by the sign of
// their 16-bit difference, so 0x0001 is newer than 0xFFFF.
//
// Outcomes are result codes the connection table reads and clears:
// 0 peer's hello received (payload: the hello), 1 connected, 2 closed by the
// peer while connecting (payload: the close payload), 3 gave up, 4
// incompatible peer (truncated packet, another protocol value, or our own
// station id), 5 lost, 6 closed by the peer after connecting.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/os/ds_guid.h"

namespace net {

// The process-wide protocol value both ends must share (the build number).
void SetProtocolValue(uint32_t value);
uint32_t GetProtocolValue();

enum HS_TYPE : int {
    HS_TRUNCATED = -1,
    HS_OTHER_PROTOCOL = -2,
    HS_REQUEST = 0,
    HS_ACCEPT = 1,
    HS_CONFIRM = 2,
    HS_CLOSE = 3,
    HS_KEEPALIVE = 4,
};

enum HS_STATE : int32_t {
    HS_IDLE = 0,
    HS_REQUESTING = 1,
    HS_ACCEPTING = 2,
    HS_CHECKING = 3,
    HS_CONFIRMING = 4,
    HS_ESTABLISHED = 5,
    HS_CLOSED = 6,
};

// Why the last packet was not acted on (for the table's drop counts).
enum HS_IGNORED : int {
    HS_TAKEN = 0,         // acted on, or application data
    HS_OLD_NONCE = 1,     // a nonce older than the peer's last
    HS_LONG_LENGTH = 2,   // a payload length above the datagram (also code 4)
    HS_UNEXPECTED = 3,    // a packet this state has no use for
};

constexpr int kHsHeaderSize = 33;
constexpr int kHsMagicSize = 6;
constexpr uint32_t kHsResendMs = 500;
constexpr uint32_t kHsLostMs = 15000;
// The shortest and the longest lost-link limit TVX_LINK_LOST_MS may set.
constexpr uint32_t kHsLostMinMs = 1000;
constexpr uint32_t kHsLostMaxMs = 600000;
constexpr int kHsMaxSends = 5;

// How long an established handshake hears nothing before its link is lost:
// TVX_LINK_LOST_MS (whole milliseconds, kHsLostMinMs to kHsLostMaxMs) from
// the environment, read once at the first call, else kHsLostMs. Tests that
// kill a game set it shorter, so the survivors notice sooner; a value that
// is not one is reported on the error output and the default holds.
uint32_t HsLostMs();
// TEXT read as that setting: its milliseconds, or 0 when it is not one.
uint32_t HsLostMsFrom(const char* text);

struct HS_HEADER {
    int type = HS_TRUNCATED;
    uint8_t stationId[16] = {};
    bool haveStationId = false;
    uint16_t senderNonce = 0;
    uint16_t echo = 0;
    bool lengthAboveDatagram = false;
    const uint8_t* payload = nullptr;   // points into the datagram
};

class HANDSHAKE {
public:
    // Clears everything, keeps a copy of the hello payload and the id,
    // state 1, a new own nonce, peer nonce 0xFFFF, times = now.
    void Init(const uint8_t* hello, int helloLength, const dsGUID& ownId);
    // The next packet into out (capacity bytes, 1500 will do); its length,
    // or -1 when nothing is to be sent now.
    int BuildPacket(uint8_t* out, int capacity);
    // True when it was a handshake packet, false for application data.
    bool ProcessPacket(const uint8_t* data, int length);
    void Close();
    void OnHelloAccepted();
    // The table's last-send stamp when application data goes out.
    void OnDataSent();

    int GetResultCode() const { return m_resultCode; }
    const std::vector<uint8_t>& GetResultPayload() const { return m_resultPayload; }
    void ClearResult()
    {
        m_resultCode = -1;
        m_resultPayload.clear();
    }

    int32_t GetState() const { return m_state; }
    uint16_t GetOwnNonce() const { return m_ownNonce; }
    uint16_t GetPeerNonce() const { return m_peerNonce; }
    bool GetNeedConfirm() const { return m_needConfirm; }
    // A close notice is still to be sent.
    bool GetCloseRequested() const { return m_closeRequested; }
    int GetLastIgnored() const { return m_lastIgnored; }
    // The clock time the last packet of the peer arrived.
    uint32_t GetLastReceive() const { return m_lastReceive; }
    void DropHello() { m_payload.clear(); }

    // A REQUEST, an ACCEPT, or a handshake packet with another protocol value.
    static bool IsHello(const uint8_t* data, int length);
    // Payload length, or -1 when not a handshake packet; see the header's
    // type for truncated (-1) and other-protocol (-2) packets (result 0).
    static int ParseHeader(const uint8_t* data, int length, HS_HEADER& out);
    // A whole packet into out; its length, or -1 when it does not fit.
    static int WriteHeader(uint8_t* out, int capacity, const uint8_t stationId[16], uint16_t senderNonce, uint16_t echo,
                           int type, const uint8_t* payload, int payloadLength);
    // sn newer than the last heard peer nonce: signed 16-bit peer - sn < 0.
    static int CompareNonce(uint16_t peer, uint16_t sn) { return int(int16_t(uint16_t(peer - sn))); }

private:
    void SetResult(int code, const uint8_t* data, int length);
    int Packet(uint8_t* out, int capacity, int type, uint16_t echo, bool withPayload);

    int32_t m_state = HS_IDLE;
    uint16_t m_ownNonce = 0;
    uint16_t m_peerNonce = 0xFFFF;
    std::vector<uint8_t> m_payload;
    int m_retries = 0;
    uint32_t m_lastSend = 0;
    uint32_t m_lastReceive = 0;
    int m_resultCode = -1;
    std::vector<uint8_t> m_resultPayload;
    bool m_peerConfirmed = false;
    bool m_closeRequested = false;
    bool m_needConfirm = false;
    uint8_t m_ownId[16] = {};
    uint8_t m_peerId[16] = {};
    bool m_peerIdCaptured = false;
    int m_lastIgnored = HS_TAKEN;
};

}   // namespace net
