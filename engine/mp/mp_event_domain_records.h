// The payload records of the event domain and of its migration, with their
// compact wire forms, and the message and event ids the domain interns.
//
// Each record is a multiplayer record (mp_record_type.h: a value type named
// after it, the text "undef") packed field by field through the packer
// registry under keys of the domain's source key "gs_mp_event_domain".
// Client indices travel as the client index byte (mp_pack_keyed.h: -1 as
// 255); 64-bit client masks as 64-bit recipient lists.
//
//   CLIENT_REF_MSG       the client index byte.
//   EXEC_ID_REF          execId, a word under "EXEC_ID_REF::execId" with the
//                        relative-change kind (the relay's queue release).
//   MIGRATE_MSG          migrateList under "MIGRATE_MSG::migrateList".
//   MIGRATION_STATE      isOnline (one bit), execId keyed.
//   CLIENT_ONLINE_STATE  state, one keyed byte; the host byte only for state
//                        2 (synchronised): other states leave the reader's
//                        host as it was.
//   SYNC_START_MSG       joinMask, eventExecId, the count byte, then each
//                        execId with the word's default packer.
//   DOMAIN_MSG           listenerId with the int's default packer, then the
//                        structure "DOMAIN_MSG": the id as a string id field
//                        and the data (mp_message_data.h).
//   DOMAIN_EVENT         DOMAIN_MSG's form, the sender byte, then structure
//                        "DOMAIN_EVENT": isOnlyOrigin (the only non-zero
//                        increment is 1 for the sender: nothing more); else
//                        isPacked (at most 5 non-zero): the count as a keyed
//                        byte and each non-zero increment as its 5-bit index
//                        and its value, ascending; else all 32 increments.
//   HOST_REQ             one bit.
//
// A record of the execIds travels with at most kSyncStartMaxExecIds values
// (one per client): a writer given more sends the first 32 and says so on
// stderr, since the count is a byte and a longer list would not read back.
//
// Readers answer false and leave the record default (zero, empty data,
// the null id) when the stream runs out, a count is above its limit or the
// bits left, a packed index repeats, or the data does not read back; every
// structure they open is closed again.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

inline constexpr int kDomainEventClients = 32;
inline constexpr int kDomainEventMaxPacked = 5;
inline constexpr int kSyncStartMaxExecIds = 32;

struct CLIENT_REF_MSG {
    static constexpr const char* kTypeName = "CLIENT_REF_MSG";
    int32_t client = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const CLIENT_REF_MSG&) const = default;
};

struct EXEC_ID_REF {
    static constexpr const char* kTypeName = "EXEC_ID_REF";
    uint16_t execId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const EXEC_ID_REF&) const = default;
};

struct MIGRATE_MSG {
    static constexpr const char* kTypeName = "MIGRATE_MSG";
    uint64_t migrateList = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const MIGRATE_MSG&) const = default;
};

struct MIGRATION_STATE {
    static constexpr const char* kTypeName = "MIGRATION_STATE";
    uint8_t isOnline = 0;
    uint16_t execId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const MIGRATION_STATE&) const = default;
};

struct CLIENT_ONLINE_STATE {
    static constexpr const char* kTypeName = "CLIENT_ONLINE_STATE";
    int32_t state = 0;   // 0 offline, 1 online, 2 synchronised
    int32_t host = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const CLIENT_ONLINE_STATE&) const = default;
};

struct SYNC_START_MSG {
    static constexpr const char* kTypeName = "SYNC_START_MSG";
    uint64_t joinMask = 0;
    dsVECTOR<uint16_t> execIds;
    uint16_t eventExecId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const SYNC_START_MSG& other) const;
};

struct DOMAIN_MSG {
    static constexpr const char* kTypeName = "DOMAIN_MSG";
    dsDATA data;
    dsSTRID id;
    int32_t listenerId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const DOMAIN_MSG& other) const;
};

struct DOMAIN_EVENT : DOMAIN_MSG {
    static constexpr const char* kTypeName = "DOMAIN_EVENT";
    int32_t sender = 0;
    uint16_t increments[kDomainEventClients] = {};
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const DOMAIN_EVENT& other) const;
};

struct HOST_REQ {
    static constexpr const char* kTypeName = "HOST_REQ";
    uint8_t value = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    bool operator==(const HOST_REQ&) const = default;
};

// The message and event ids of the event domain, interned once.
struct mpEVENT_DOMAIN_IDS {
    dsSTRID msgHostInitNotification, msgClientInitNotification, msgSyncRequest, msgMigrateJoin, msgClientStartSync,
        msgClientFinishSync, msgClientReady, msgClientStopSync, msgClientExecRelease, msgHostExecRelease,
        evtDomainClientJoined, evtDomainClientLeft, evtDomainHostChanged, msgDomainMessage, msgHostMessage,
        msgEventReqMessage, msgEvent, msgCoordinatorRequest, msgClientState, msgClientRequest, msgAssignHost,
        msgMigrationRequest, msgMigrationState, msgMigrateHost, msgResumeHost, msgStartHost,
        // A new host whose history starts after a reconnecting client's
        // position sends it this: the client joins again from scratch.
        msgMigrateRestart;
};
const mpEVENT_DOMAIN_IDS& mpEventDomainIds();

// The start-up of the domain's records: interns the ids, then gives the
// record types their indices in the domain's order (CLIENT_REF_MSG,
// MIGRATE_MSG, EXEC_ID_REF, SYNC_START_MSG, DOMAIN_MSG, DOMAIN_EVENT,
// HOST_REQ, CLIENT_ONLINE_STATE, MIGRATION_STATE) and forms their keys. A
// second call changes nothing.
void mpRegisterEventDomainRecords();

// The nine record types in that order, for tools and tests.
inline constexpr int kEventDomainRecordCount = 9;
const dsDATA_TYPE& mpEventDomainRecordType(int i);
