// The communication manager: session rows, links and member connections.
//
// COMM_MGR sits between the connection table (net_conn_table.h) and the
// relay. It keeps three tables: session rows (one per network session this
// station takes part in, each with a queue of COMM_MESSAGEs for the relay),
// links (one per remote station address: a connection-table record and a
// PACKET_STREAM_PC) and connections (one per remote member of a row; the
// relay's connection handle is the index). Many connections share a link,
// each on its own packet-stream slot; the membership messages of all of
// them travel on the link's control slot (net_comm_control.cpp).
//
// Links open themselves while a connection wants them: at most 3 failed
// attempts, each more than 10,000 ms after the previous one began (a new
// Connect resets the count); a link with no active connection is closed
// 5,000 ms later. Every connected link sends at least every 500 ms.
//
// Sending: NextSend serves the current session's connections in the order
// and allowances of the bandwidth control, and other rows' connections at
// most once per 100 ms with a budget of 1,472 bytes; BeginSend prepares a
// datagram for one connection. The relay fills it (DatagramRoom,
// WindowRoom, AppendData) and sends it with EndSend. A full window sends an
// acknowledgement-only datagram instead.
//
// Hostile control input (unknown kinds, lengths above the bytes present,
// LEAVEs for no connection, JOINs for no open session) is dropped and
// counted (GetDropCounts); a JOIN for no open session is answered with a
// REFUSE and never opens a row. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/net_address.h"
#include "engine/net/net_bandwidth_ctrl.h"
#include "engine/net/net_conn_table.h"
#include "engine/net/net_packet_stream_pc.h"
#include "engine/net/net_stream.h"

namespace net {

enum COMM_MESSAGE_KIND : int32_t {
    COMM_JOIN_REQUEST = 0,     // a remote member's JOIN asks for Accept or Reject; data: its hello
    COMM_CONNECT_FAILED = 1,   // data: the reason text bytes, or none
    COMM_JOINED = 2,           // data: the remote hello
    COMM_CLOSED = 3,           // data: {8-bit length, text} of a LEAVE, or none
    COMM_LOST = 4,
    COMM_DATA = 5,   // data: the rest of the DATA channel
    COMM_DELIVERED = 6,
    COMM_UNDELIVERED = 7,
};

struct COMM_MESSAGE {
    int32_t tag = -1;
    int32_t kind = 0;
    int32_t connection = -1;
    uint8_t sequence = 0;
    int32_t channelBits = 0;
    NET_STREAM data;
    uint16_t sentAt = 0;
};
using COMM_MESSAGE_REF = std::shared_ptr<COMM_MESSAGE>;

struct COMM_SESSION {
    uint8_t inUse = 0;
    uint8_t open = 0;
    uint32_t sessionId[2] = {0, 0};   // low word first
    int32_t memberId = -1;
    uint8_t attempt = 0;
    std::vector<COMM_MESSAGE_REF> queue;   // oldest first
    std::vector<int> connections;
    int currentConnection = -1;
    std::vector<uint8_t> hello;
};

enum COMM_LINK_FLAGS : uint32_t {
    LINK_IN_USE = 0x1,
    LINK_CONNECTING = 0x2,
    LINK_CONNECTED = 0x4,
    LINK_IDLE_TIMER = 0x8,
};

struct COMM_LINK {
    uint32_t flags = 0;
    IP_PORT address;
    int record = -1;
    PACKET_STREAM_PC stream;
    std::vector<int> connections;
    int controlSlot = -1;
    uint16_t linkTime = 0;
    uint8_t controlSequence = 0;
    NET_STREAM pendingControl;
    NET_STREAM inFlightControl;
    uint16_t lastSendTime = 0;
    int32_t controlCount = 0;
    int connectAttempts = 0;
    uint8_t reportPending = 0;
    STREAM_RATE report;
    int reportHistoryCount = 0;
    uint8_t reportHistory[8] = {};
};

enum COMM_CONNECTION_FLAGS : uint32_t {
    PEER_IN_USE = 0x1,
    PEER_NEED_CONNECT = 0x2,
    PEER_WANTED = 0x4,
    PEER_WAIT_CONFIRM = 0x20,
    PEER_CONFIRMED = 0x40,
    PEER_REQ_PENDING = 0x80,
    PEER_RESOLVING = 0x100,
    PEER_RESOLVING_ATTACHED = 0x200,
    PEER_REACH_ONLY = 0x400,
};

enum COMM_PEER_STATE : int32_t {
    PEER_IDLE = 0,
    PEER_REQUESTED = 1,
    PEER_JOINED = 2,
    PEER_LEAVING = 3,
    PEER_CLOSED = 4,
};

struct COMM_CONNECTION {
    uint32_t flags = 0;
    int32_t state = PEER_IDLE;
    NET_ADDRESS address;
    int row = -1;
    int link = -1;
    int slot = -1;
    uint8_t remoteAttempt = 255;
    int32_t tag = -1;
    int32_t joinMark = 0;
    int rateEntry = -1;
    uint16_t lastSendTime = 0;
    std::vector<uint8_t> remoteHello;
};

// Control messages of the membership protocol.
enum COMM_CONTROL_TYPE : uint32_t {
    CONTROL_JOIN = 0,
    CONTROL_REFUSE = 1,
    CONTROL_LEAVE = 2,
    CONTROL_LEAVE_ACK = 3,
    CONTROL_KEEPALIVE = 4,
};

constexpr int kCommLeaveReasonMax = 32;
constexpr int kCommOtherRowBudget = 1472;
constexpr int kCommOtherRowPacingMs = 100;
constexpr int kCommKeepaliveMs = 500;
constexpr int kCommRetryMs = 10000;
constexpr int kCommIdleCloseMs = 5000;
constexpr int kCommMaxAttempts = 3;
// Control messages queued and in flight on a link at most: one control
// datagram must carry them all.
constexpr int kCommControlMaxBytes = 1400;

struct COMM_DROP_COUNTS {
    uint32_t refusedJoins = 0;   // JOINs for no open row (or a forged session id), answered with REFUSE
    uint32_t joinLength = 0;     // a hello length above the bytes present
    uint32_t unknownKind = 0;    // a control message of an unknown kind
    uint32_t truncated = 0;      // a control message cut short
    uint32_t strayLeave = 0;     // a LEAVE, LEAVE_ACK or REFUSE for no connection
    uint32_t queueFull = 0;      // control messages not queued: the link's queue was full
    uint32_t Total() const { return refusedJoins + joinLength + unknownKind + truncated + strayLeave + queueFull; }
};

class COMM_MGR {
public:
    // The manager's connection table runs over transport for station.
    COMM_MGR(PHYSICAL& transport, const STATION& station);
    COMM_MGR(const COMM_MGR&) = delete;
    COMM_MGR& operator=(const COMM_MGR&) = delete;

    // --- session rows -----------------------------------------------------
    // The row in use with that session id (its hello replaced), else a new
    // one; open, with the member id, attempt and a copy of the hello.
    int OpenSession(int32_t memberId, uint8_t attempt, const void* hello, int helloLength, uint64_t sessionId);
    // Sends a LEAVE "SESSION_DESTROYED" to every member; the row is freed
    // once its last connection is gone.
    void CloseSession(int row);
    // The oldest message of the row, or null.
    COMM_MESSAGE_REF PopMessage(int row);

    // --- connections ------------------------------------------------------
    // The row's connection to address with that expected remote attempt
    // (the same one when asked twice), else a new one; the link opens on
    // the next updates and the membership is asked for.
    int Connect(int row, const NET_ADDRESS& address, uint8_t expectedAttempt);
    // Keeps a link to the address open without a membership.
    int Reach(int row, const NET_ADDRESS& address);
    void Accept(int connection);
    void Reject(int connection);
    void Disconnect(int connection, const char* reason);
    void SetTag(int connection, int32_t tag);
    // Milliseconds since the connection's link last received; -1 without a
    // connected link.
    int QuietTime(int connection) const;
    VOICE_DRIVER* GetVoiceDriver(int connection);
    void GetLocalAddress(NET_ADDRESS& out) const;

    // --- datagrams --------------------------------------------------------
    int NextSend(int row, uint8_t& sequence);
    bool BeginSend(int row, int connection, uint8_t& sequence);
    int DatagramRoom(int connection) const;
    int WindowRoom(int connection) const;
    void AppendData(int connection, const ds::BIT_STREAM& stream);
    void EndSend(int connection);

    // --- bandwidth --------------------------------------------------------
    // The row whose connections are under bandwidth control (-1: none);
    // the number of connections given a rate entry.
    int SelectSession(int row);
    void SetWorldReady(bool ready);
    BANDWIDTH_CTRL& GetBandwidth() { return m_bandwidth; }

    // Once per multiplayer tick.
    void Update();

    // --- inspection -------------------------------------------------------
    CONN_TABLE& GetConnTable() { return m_table; }
    const CONN_TABLE& GetConnTable() const { return m_table; }
    int GetSessionCount() const { return int(m_sessions.size()); }
    const COMM_SESSION* GetSession(int row) const;
    int GetLinkCount() const { return int(m_links.size()); }
    const COMM_LINK* GetLink(int link) const;
    int GetConnectionCount() const { return int(m_connections.size()); }
    const COMM_CONNECTION* GetConnection(int connection) const;
    int GetCurrentSession() const { return m_currentSession; }
    const COMM_DROP_COUNTS& GetDropCounts() const { return m_drops; }

    // Hands a link datagram's DATA content to the control handler as if it
    // had arrived on the link's control slot (the fuzz target's entry).
    void TakeControl(int link, ds::BIT_STREAM& content);

private:
    // Tables (net_comm_mgr.cpp).
    int AllocRow();
    void FreeRow(int row);
    int AllocPeer();
    void DeletePeer(int connection);
    void PurgeData(int connection);
    int FindLink(const IP_PORT& address) const;
    int AllocLink(const IP_PORT& address);
    void ResolvePeer(int connection);
    void AttachToLink(int connection, const IP_PORT& address);
    // The message queued on the connection's row; null without a row.
    COMM_MESSAGE* QueueMessage(int connection, int32_t kind, const void* data, int length);
    bool ValidPeer(int connection) const;
    bool ValidRow(int row) const;

    // Links (net_comm_link.cpp).
    void TakeEvent(const CONN_EVENT& event);
    void MaintainLink(int link);
    void OnConnectFailed(int link, const uint8_t* reason, int length);
    void OnLinkUp(int link, int record);
    void OnLinkDown(int link, bool closed);
    void CloseLink(int link);
    void SendLinkDatagram(int link, int bookOnEntry);
    void ServiceControl(int link);

    // Membership protocol (net_comm_control.cpp).
    void SendJoin(int connection);
    void SendLeave(int connection, const char* reason);
    void ProcessNotifications(int link);
    void OnDatagram(int link, const uint8_t* data, int length);
    void OnControl(int link, ds::BIT_STREAM& content);
    bool OnJoin(int link, ds::BIT_STREAM& content);
    bool OnRefuse(int link, ds::BIT_STREAM& content);
    bool OnLeave(int link, ds::BIT_STREAM& content);
    bool OnLeaveAck(int link, ds::BIT_STREAM& content);
    void WriteRefuse(int link, const uint32_t sessionId[2], uint8_t first, uint8_t second);
    // Queues a control message on the link; false (counted) when the
    // link's control queue would no longer fit in one datagram.
    bool AppendControl(int link, const ds::BIT_STREAM& message);
    bool MatchesAttempt(const COMM_CONNECTION& peer, uint8_t attempt) const;

    std::vector<COMM_SESSION> m_sessions;
    std::vector<COMM_LINK> m_links;
    std::vector<COMM_CONNECTION> m_connections;
    int m_currentSession = -1;
    CONN_TABLE m_table;
    PHYSICAL& m_transport;
    BANDWIDTH_CTRL m_bandwidth;
    uint32_t m_dataMask = 0;
    COMM_DROP_COUNTS m_drops;
};

// The channel indices of "DATA" and "TRAFFIC", registered by the first
// manager built.
int CommDataChannel();
int CommTrafficChannel();

}   // namespace net
