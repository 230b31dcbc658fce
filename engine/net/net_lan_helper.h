// Finding games on the local network and announcing the ones hosted here.
//
// NET_LAN_HELPER owns a datagram socket of its own (not the game's): it
// receives on every interface at the LAN port and broadcasts to the LAN
// broadcast address. A browse broadcasts a 12-byte request {V, time, 1};
// every station hosting LAN sessions answers with broadcast announcements
// {V, time, 2, subtype}: subtype 1 with a session block, then subtype 2
// with a player block per player. V = 2 x the compatibility value + 1 (odd);
// datagrams of another version are ignored. The version and the time are
// 32-bit stream values, type and subtype 32-bit little-endian words.
//
// A browse ends in Think 4,000 ms after its request; StartBrowse during a
// browse replaces the request and restarts the window. Announcements that
// arrive with no browse running, or 4,000 ms or more after the request, are
// ignored. A station answers requests whenever its socket is open.
//
// Reading and writing the blocks is the session layer's (the three pure
// operations); it also names the sessions hosted here. Hostile datagrams
// are dropped and counted by reason (GetDropCount).
//
// Main thread only: the session layer calls every operation from its
// update, and HandleDatagram runs from inside Think.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/net/net_ip_port.h"
#include "engine/net/net_stream.h"

namespace net {

class PHYSICAL;

// Section "Multiplayer": "LanPort" (1001; ports below 1024 need privileges)
// and "LanBroadcast" (255.255.255.255), and "BindAddress", the address the
// announcements and requests are sent from (0: any). Tests set loopback:
// 127.255.255.255 and a high port.
struct LAN_SETTINGS {
    uint16_t port = 1001;
    uint32_t broadcast = 0xFFFFFFFFu;
    uint32_t bindAddress = 0;
};

// Reads the three keys from the global configuration; a bad value is
// reported on stderr and its default kept.
LAN_SETTINGS ReadLanSettings();

// The socket the helper sends and receives through.
class LAN_SOCKET {
public:
    virtual ~LAN_SOCKET() = default;
    // Binds for receiving on the settings' port; false when it cannot.
    virtual bool Open(const LAN_SETTINGS& settings) = 0;
    virtual void Close() = 0;
    virtual void Send(const IP_PORT& to, const void* data, int length) = 0;
    // 1 with a datagram (at most size bytes; longer ones are cut and their
    // length reported above size), 0 with none waiting.
    virtual int Receive(void* buffer, int size, int& length, IP_PORT& from) = 0;
};

// The LAN socket over POSIX sockets: receives on 0.0.0.0:port with
// SO_REUSEADDR (several stations on one machine) and sends with
// SO_BROADCAST from the bind address.
std::unique_ptr<LAN_SOCKET> CreateLanUdpSocket();
// A LAN socket over a transport the caller keeps (the in-memory network
// in tests); Open opens it on the settings' port.
std::unique_ptr<LAN_SOCKET> CreateLanSocketOver(PHYSICAL& transport);

// A browse request of the session layer: the filters it browses with.
class LAN_BROWSE_REQUEST : public dsREF_COUNT {
public:
    std::vector<dsSTRING> entries;
};
typedef dsREF_PTR<LAN_BROWSE_REQUEST> LAN_BROWSE_REQUEST_REF;

class NET_LAN_HELPER {
public:
    enum : int32_t { TYPE_REQUEST = 1, TYPE_ANNOUNCEMENT = 2, SUBTYPE_SESSION = 1, SUBTYPE_PLAYER = 2 };
    enum : int { kLanBufferBytes = 1500, kRequestBytes = 12, kBrowseMs = 4000 };
    enum DROP : int {
        DROP_SHORT,          // 8 bytes or fewer, or longer than the buffer
        DROP_VERSION,        // another version
        DROP_REQUEST_SIZE,   // a request that is not 12 bytes
        DROP_TYPE,           // neither request nor announcement
        DROP_SUBTYPE,        // an announcement of neither kind
        DROP_NOT_BROWSING,   // an announcement with no browse running, or too late
        DROP_BLOCK,          // a block its reader refused (lengths past the end, counts)
        DROP_COUNT
    };

    // V = 2 x compatibility + 1; logs "~MP~ NET_LAN_HELPER version %d".
    explicit NET_LAN_HELPER(int32_t compatibility, const LAN_SETTINGS& settings = LAN_SETTINGS());
    // Releases the request; closes the socket.
    virtual ~NET_LAN_HELPER();
    NET_LAN_HELPER(const NET_LAN_HELPER&) = delete;
    NET_LAN_HELPER& operator=(const NET_LAN_HELPER&) = delete;

    // A player block from the station at senderAddress; false refuses it.
    virtual bool OnPlayerInfo(uint32_t senderAddress, NET_STREAM& stream) = 0;
    // Writes the session block of hosted session `session`.
    virtual void WriteSessionInfo(int32_t session, NET_STREAM& stream) = 0;
    // A session block from the station at senderAddress; false refuses it.
    virtual bool OnSessionInfo(uint32_t senderAddress, NET_STREAM& stream) = 0;

    // The sessions this station hosts and announces on the LAN (indices
    // 0..count-1), their players and each player's block.
    virtual int32_t GetAnnouncedSessionCount() { return 0; }
    virtual int32_t GetAnnouncedPlayerCount(int32_t session)
    {
        (void)session;
        return 0;
    }
    virtual void WritePlayerInfo(int32_t session, int32_t player, NET_STREAM& stream)
    {
        (void)session;
        (void)player;
        (void)stream;
    }
    // A browse ended after its window, with its request and target.
    virtual void OnBrowseComplete(const LAN_BROWSE_REQUEST_REF& request, int64_t target)
    {
        (void)request;
        (void)target;
    }
    // A browse was cancelled: its results are to be dropped.
    virtual void OnBrowseCancelled() {}

    // Opens the UDP socket of the settings (nothing when one is open);
    // false when it cannot bind.
    bool OpenSocket();
    // Opens over the given socket instead (tests).
    bool OpenSocket(std::unique_ptr<LAN_SOCKET> socket);
    void CloseSocket();
    bool IsOpen() const { return m_socket != nullptr; }

    // Starts (or restarts) a browse: false, nothing sent, while the socket
    // is closed or without a request.
    bool StartBrowse(const LAN_BROWSE_REQUEST_REF& request, int64_t target);
    // Handles every waiting datagram, then ends a browse whose window has
    // passed. 0.
    int Think();
    void CancelBrowse();
    bool IsBrowsing() const { return m_request.Get() != nullptr; }

    // One received datagram (Think calls it; public for the fuzz target).
    void HandleDatagram(uint32_t senderAddress, const uint8_t* data, int length);

    int32_t GetVersion() const { return m_version; }
    const LAN_SETTINGS& GetSettings() const { return m_settings; }
    const std::vector<dsSTRING>& GetFilters() const { return m_filters; }
    uint32_t GetDropCount(DROP reason) const { return m_drops[reason]; }
    uint32_t GetDropTotal() const;

private:
    void Broadcast(const NET_STREAM& stream);
    void WriteHeader(NET_STREAM& stream, int32_t type);
    void AnnounceSessions();
    void AnnounceSession(int32_t session);
    void Drop(DROP reason) { ++m_drops[reason]; }

    LAN_BROWSE_REQUEST_REF m_request;
    int32_t m_version;
    uint32_t m_requestTime = 0;
    std::unique_ptr<LAN_SOCKET> m_socket;
    std::vector<dsSTRING> m_filters;
    int64_t m_target = 0;
    LAN_SETTINGS m_settings;
    uint32_t m_drops[DROP_COUNT] = {};
};

}   // namespace net
