// The connection table: one record per remote station.
//
// CONN_TABLE keeps a record per station this one exchanges datagrams with
// over a PHYSICAL (net_physical.h). It accepts unknown senders that greet it
// (a REQUEST, an ACCEPT, or a handshake with another protocol value), runs
// each record's HANDSHAKE (net_handshake.h), hands the online kit's query
// datagrams (beginning FE FD) to the query handler when one is registered,
// sends application datagrams on connected records, and turns every
// outcome into a queue of CONN_EVENTs that its owner polls. Update runs once
// per multiplayer tick. A closed or failed record stays 3,000 ms (to send its
// close notice and absorb late datagrams) and is then freed.
//
// Hostile input is dropped and counted by reason (GetDropCounts): unknown
// senders that do not greet, greetings that carry our own station id,
// truncated handshake packets, other protocol values, replayed old nonces,
// payload lengths above the datagram, malformed hellos, datagrams the
// transport could not read.
//
// Transport results: a datagram the transport could not read (-3) is lost
// alone; any other failure of Receive (not initialised, an error of the
// socket) loses every connection. A socket momentarily not writable (-2)
// sends nothing this tick and keeps the connection; other failed sends of
// application data lose that one connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_ip_port.h"
#include "engine/net/net_physical.h"
#include "engine/os/ds_guid.h"

namespace net {

// This station as the table greets others: its id and name.
struct STATION {
    dsGUID id;
    dsSTRING name = dsSTRING("localhost");
};

enum CONN_FLAGS : uint32_t {
    CONN_IN_USE = 0x01,
    CONN_OPENED_HERE = 0x02,
    CONN_CONNECTED = 0x04,
    CONN_CLOSED_HERE = 0x08,
    CONN_FAILED = 0x10,
};

struct CONN_RECORD {
    uint32_t flags = 0;
    IP_PORT peer;
    dsGUID peerId;
    HANDSHAKE handshake;
    int32_t user = -1;
    uint16_t stateTime = 0;
    dsSTRING peerName;
};

enum CONN_EVENT_KIND : int32_t {
    CONN_EVENT_FAILED = 0,   // failed or refused (opener only); data: the reason
    CONN_EVENT_CONNECTED = 1,
    CONN_EVENT_CLOSED = 2,   // closed by the peer after connecting; data: its close payload
    CONN_EVENT_LOST = 3,
    CONN_EVENT_DATA = 4,   // data: an exact copy of the datagram
};

struct CONN_EVENT {
    int32_t user = -1;
    int32_t kind = 0;
    int32_t connection = -1;
    std::vector<uint8_t> data;
};

enum CONN_DROP : int {
    CONN_DROP_STRANGER,        // an unknown sender's datagram that is no greeting
    CONN_DROP_OWN_ID,          // a greeting that carries this station's id
    CONN_DROP_TRUNCATED,       // a handshake packet cut short
    CONN_DROP_PROTOCOL,        // another protocol value ("INCOMPATIBLE_VERSION")
    CONN_DROP_OLD_NONCE,       // a replayed packet with an older nonce
    CONN_DROP_LENGTH,          // a payload length above the datagram
    CONN_DROP_BAD_HELLO,       // a hello payload that does not read
    CONN_DROP_CLOSED,          // a datagram for a closed or failed record
    CONN_DROP_RECEIVE_ERROR,   // a datagram the transport could not read
    CONN_DROP_COUNT
};

struct CONN_DROP_COUNTS {
    uint32_t counts[CONN_DROP_COUNT] = {};
    uint32_t Total() const;
    static const char* Name(int reason);
};

// The online kit's query handler: datagrams of 2 bytes or more that begin
// FE FD. Null: none registered, such datagrams are treated like any other.
using QUERY_HANDLER = void (*)(void* context, const uint8_t* data, int length, const IP_PORT& from);
void SetQueryHandler(QUERY_HANDLER handler, void* context);

extern const char kConnFailedText[];     // "CONNECTION_FAILED"
extern const char kIncompatibleText[];   // "INCOMPATIBLE_VERSION"

class CONN_TABLE {
public:
    CONN_TABLE(PHYSICAL& transport, const STATION& station);

    // The record of this address, opened by this station; a live one is
    // returned as it is, a closed or failed one restarts.
    int Connect(const IP_PORT& peer, int32_t user);
    void Send(int index, const void* data, int length);
    void Disconnect(int index);
    void DisconnectAll();
    // The record's user value, and that of its events still queued.
    void SetUser(int index, int32_t user);
    std::shared_ptr<CONN_EVENT> PollEvent();
    void Update();

    int GetRecordCount() const { return int(m_records.size()); }
    const CONN_RECORD* GetRecord(int index) const;
    bool IsConnected(int index) const;
    // Records in use.
    int GetLiveCount() const;
    bool IsLate() const { return m_late; }
    const CONN_DROP_COUNTS& GetDropCounts() const { return m_drops; }
    const STATION& GetStation() const { return m_station; }

private:
    int AllocRecord();
    int FindRecord(const IP_PORT& peer) const;
    void StartRecord(CONN_RECORD& record, const IP_PORT& peer, int32_t user);
    void RunHandshakeResults(int index);
    void CheckHello(int index, const std::vector<uint8_t>& hello);
    void Fail(int index, bool loseConnected);
    void DropEvents(int index);
    void QueueEvent(int index, int32_t kind, const uint8_t* data, int length);
    void CountIgnored(const HANDSHAKE& handshake);
    void Take(const uint8_t* data, int length, const IP_PORT& from);
    uint16_t Now16() const;

    PHYSICAL& m_transport;
    STATION m_station;
    std::vector<uint8_t> m_hello;
    std::vector<CONN_RECORD> m_records;
    std::vector<std::shared_ptr<CONN_EVENT>> m_events;
    uint16_t m_lastUpdate = 0;
    bool m_late = false;
    CONN_DROP_COUNTS m_drops;
};

}   // namespace net
