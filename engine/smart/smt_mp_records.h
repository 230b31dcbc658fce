// The smart objects' multiplayer records: which place, user, action and
// logic state a message is about, and the state records that bring a
// joining machine up to date.
//
// Each record is written and read field by field over a bit stream, each
// field with the packer of its key ("RECORD::field" joined by "_" to the
// file key "smt_obj", mp::PackerKey); a derived record writes its base
// first. Client ids travel as one byte (255 for -1), entity ids in the
// compact form (mp/mp_entity_id.h). Layouts, in order:
//
//   MP_DATA_SMT_BASE         client id, idxSubSmt (the place's index in its
//                            group, -1 for the object itself)
//   MP_DATA_SMT_USER         base, user entity id, nameActionEnter, isAbort
//   MP_DATA_SMT_LOGIC_SYNC   base, stateSync
//   MP_SYNC_STATE_LOGIC_UNIT / _HOST   stateSync
//   MP_SYNC_STATE_SMT_BASE   the replication info: its byte count (32
//                            bits), then the parameter list in its typed
//                            value form (nothing for an empty list)
//   MP_SYNC_STATE_SMT_SINGLE base, user entity id (-1 none),
//                            countStreamingPreload, logic, the action
//                            ownership list: its length (32 bits), then per
//                            entry the client id byte and the unit state
//   MP_SYNC_STATE_SMT_GROUP  base, logic, the places: their count (32 bits),
//                            then one single state each
//
// Readers take input from the network: each answers false at the end of
// the stream, and a list length or byte count that claims more than the
// bits left is refused before anything is sized; the record read so far is
// then to be dropped whole.
//
// Any thread; no state.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

// The messages of the smart objects' sync interface, by local index.
enum : int32_t {
    MP_MSG_ID_SMT_USER_ATTACH = 3,
    MP_MSG_ID_SMT_USER_DETACH = 4,
    MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_ON = 5,
    MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_OFF = 6,
    MP_MSG_ID_SMT_LOGIC_SYNC_SET = 7,
    MP_MSG_ID_SMT_LOGIC_SYNC_RESET = 8,
    MP_MSG_ID_SMT_SSL_EVENT_NONMANAGED = 10,
};

// The client id's byte (packerClientId): -1 travels as 255 and 255 reads
// back as -1.
void smtWriteClientId(ds::BIT_STREAM& stream, int32_t clientId);
bool smtReadClientId(ds::BIT_STREAM& stream, int32_t& clientId);

struct MP_DATA_SMT_BASE {
    int32_t clientId = -1;
    int32_t idxSubSmt = -1;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_DATA_SMT_USER : MP_DATA_SMT_BASE {
    int32_t user = -1;
    dsSTRID nameActionEnter;
    bool isAbort = false;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_DATA_SMT_LOGIC_SYNC : MP_DATA_SMT_BASE {
    int32_t stateSync = -1;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// A script event to the other machines' copy of a place: its name and
// parameters after the base.
struct MP_DATA_SMT_SSL_EVENT : MP_DATA_SMT_BASE {
    dsSTRID name;
    dsVECTOR_PARAM_LIST params;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_SYNC_STATE_LOGIC_HOST {
    int32_t stateSync = -1;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_SYNC_STATE_LOGIC_UNIT {
    int32_t stateSync = -1;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_SYNC_STATE_SMT_BASE {
    dsVECTOR_PARAM_LIST replicationInfo;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_SYNC_STATE_SMT_SINGLE : MP_SYNC_STATE_SMT_BASE {
    // The holder and state of one action's ownership unit.
    struct ACTION_OWNERSHIP {
        int32_t clientId = -1;
        int32_t unitState = 0;
    };
    int32_t user = -1;
    int32_t countStreamingPreload = 0;
    MP_SYNC_STATE_LOGIC_UNIT logic;
    dsVECTOR<ACTION_OWNERSHIP> actionOwnership;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_SYNC_STATE_SMT_GROUP : MP_SYNC_STATE_SMT_BASE {
    MP_SYNC_STATE_LOGIC_UNIT logic;
    dsVECTOR<MP_SYNC_STATE_SMT_SINGLE> subSmt;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};
