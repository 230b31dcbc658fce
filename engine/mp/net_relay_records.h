// The relay's fifteen records (its exec-id payload, EXEC_ID_REF, is the event
// domain's record: mp_event_domain_records.h).
//
// The relay carries its own control traffic (topology, routing, receipts,
// joining, host migration) as payloads of its own message types; each
// payload is one record below. A record has no header or length on the
// wire: it is its fields in the order declared here. Keyed fields go
// through the packer registry (mp_packer_registry.h) under
// "<RECORD>::<field>_net_relay"; 16-bit words under the factory
// "mpPACKER_RELATIVE_CHANGE_WORD"; client ids as one byte under
// "packerClientId_net_types" (-1 travels as 255); raw 32-bit values are
// byte-swapped in swapping streams.
//
// Each record is a value type of the multiplayer record family
// (mp_record_type.h: mpRecordType<T>()), named after the record, so a
// message can carry it as its dsDATA payload. The relay reads a record
// out of a value only through RelayRecordOf, which answers null for a
// value of another type: a payload of the wrong type is dropped, never
// reinterpreted.
//
// Translated indices: a client index in a record is the sending machine's
// index. While the relay reads a datagram it publishes the translation
// table of the link the datagram came on (RELAY_TRANSLATION_SCOPE); the
// readers replace each translated index by the local one, or -1 when the
// table does not cover it. Without a published table (the local client's
// own messages) indices are kept.
//
// Main thread only (the published table is process-wide).
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_record_type.h"
#include "engine/net/net_address.h"

namespace net {

// --- receive context ------------------------------------------------------

// Publishes a link's table (sender's index -> local index) while it lives;
// a null table keeps indices as they are. Scopes nest.
class RELAY_TRANSLATION_SCOPE {
public:
    explicit RELAY_TRANSLATION_SCOPE(const dsVECTOR<int32_t>* table);
    ~RELAY_TRANSLATION_SCOPE();
    RELAY_TRANSLATION_SCOPE(const RELAY_TRANSLATION_SCOPE&) = delete;
    RELAY_TRANSLATION_SCOPE& operator=(const RELAY_TRANSLATION_SCOPE&) = delete;

private:
    const dsVECTOR<int32_t>* m_previous;
};
// The local index of a sender's client index under the published table.
int32_t RelayTranslateIndex(int32_t index);
// A 64-bit mask of sender's indices as local indices (bits with no entry
// are dropped).
uint64_t RelayTranslateMask(uint64_t mask);

// Client ids (slots 0-31, -1 none) as one byte under "packerClientId".
void RelayWriteClientId(ds::BIT_STREAM& stream, int32_t clientId);
bool RelayReadClientId(ds::BIT_STREAM& stream, int32_t& clientId);

// --- records ----------------------------------------------------------------

struct STREAMING_INIT_REC {
    static constexpr const char* kTypeName = "STREAMING_INIT_REC";
    uint16_t execId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct RELAY_JOIN_ID {
    uint8_t stationId[16] = {};
    uint8_t subId = 0;
};

struct TOPOLOGY_REF {
    static constexpr const char* kTypeName = "TOPOLOGY_REF";
    int32_t index = 0;   // the sender's own index, not translated
    RELAY_JOIN_ID joinId;
    NET_ADDRESS address;
    bool gen = false;
    bool hasLink = false;
    bool isTimedOut = false;   // only on the wire when hasLink
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct TOPOLOGY_DEREF {
    static constexpr const char* kTypeName = "TOPOLOGY_DEREF";
    int32_t idxClient = 0;
    bool gen = false;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct TOPOLOGY_UPDATE_REC {
    static constexpr const char* kTypeName = "TOPOLOGY_UPDATE_REC";
    int32_t index = 0;
    bool hasLink = false;
    bool isNeedRef = false;
    bool isTimedOut = false;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct DELIVERY_RECEIPT {
    static constexpr const char* kTypeName = "DELIVERY_RECEIPT";
    int32_t idxClient = 0;
    uint16_t execId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct CLIENT_JOIN_DECLARATION {
    static constexpr const char* kTypeName = "CLIENT_JOIN_DECLARATION";
    int32_t idxClient = 0;
    int32_t clientId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct CLIENT_JOIN_NETWORK {
    static constexpr const char* kTypeName = "CLIENT_JOIN_NETWORK";
    // Declarations a reader accepts: one per client record.
    static constexpr int32_t kMaxDeclarations = 64;
    uint32_t signature = 0;
    dsVECTOR<CLIENT_JOIN_DECLARATION> declarations;
    int32_t clientId = 0;
    int32_t revision = 0;
    void Write(ds::BIT_STREAM& stream) const;
    // False for a count below 0, above kMaxDeclarations or above what the
    // bytes left could hold.
    bool Read(ds::BIT_STREAM& stream);
};

struct NET_CLIENT_REF {
    static constexpr const char* kTypeName = "NET_CLIENT_REF";
    int32_t idxClient = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct NET_DISCONNECT_MSG {
    static constexpr const char* kTypeName = "NET_DISCONNECT_MSG";
    int32_t idxClient = 0;
    dsSTRID reason;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct SET_ROUTE_PATH {
    static constexpr const char* kTypeName = "SET_ROUTE_PATH";
    int32_t idxClient = 0;
    uint16_t startingExecId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MIGRATE_START_STRUCT {
    static constexpr const char* kTypeName = "MIGRATE_START_STRUCT";
    uint32_t signature = 0;
    int32_t revision = 0;
    int32_t historyEnd = 0;
    int32_t priority = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MIGRATE_FINALIZE_STRUCT {
    static constexpr const char* kTypeName = "MIGRATE_FINALIZE_STRUCT";
    uint32_t signature = 0;
    uint32_t newSignature = 0;
    int32_t startFromRev = 0;
    uint64_t joinedClients = 0;   // only bits 0-31 travel
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct NETWORK_HISTORY_COMMAND {
    bool isJoin = false;
    int32_t idxClient = 0;
    int32_t clientId = -1;   // only on the wire for a join
};

struct NETWORK_HISTORY {
    static constexpr const char* kTypeName = "NETWORK_HISTORY";
    static constexpr int32_t kMaxCommands = 16;
    uint32_t signature = 0;   // not on the wire: a read history holds 0
    int32_t startRev = 0;
    int32_t num = 0;
    NETWORK_HISTORY_COMMAND commands[kMaxCommands];
    void Write(ds::BIT_STREAM& stream) const;
    // False for a count below 0 or above kMaxCommands.
    bool Read(ds::BIT_STREAM& stream);
};

struct BOOL_STRUCT {
    static constexpr const char* kTypeName = "BOOL_STRUCT";
    uint32_t sessionSignature = 0;
    bool val = false;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct EMPTY_DATA {
    static constexpr const char* kTypeName = "EMPTY_DATA";
};

// Gives every record type its type index, in the relay's order. Later
// calls do nothing.
void RegisterRelayRecordTypes();

// The record a value holds when it holds a T, else null.
template <class T>
const T* RelayRecordOf(const dsDATA& value)
{
    return ds_data::dsDATA_TYPE_IMPL<mpRECORD<T>>::RecordOf(value);
}
template <class T>
T* RelayRecordOf(dsDATA& value)
{
    return ds_data::dsDATA_TYPE_IMPL<mpRECORD<T>>::RecordOf(value);
}
// Makes the value a fresh default T and answers its record.
template <class T>
T* RelayMakeRecord(dsDATA& value)
{
    value.Reset(&mpRecordType<T>());
    return RelayRecordOf<T>(value);
}

}   // namespace net
