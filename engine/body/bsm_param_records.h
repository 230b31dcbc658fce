// The parameter records of body events and the value types scripts hold
// them through.
//
// Four small records carry what scripts and gameplay code pass with body
// events: what to look at, the new owner of a machine, the kind of a hit and
// the line to lip-sync. Each travels as a shared handle (ds/ds_handle.h) of
// its value type: "refFSM_LOOK_AT_PARAM", "fsmEVENT_SET_OWNER_PARAM"
// (without "ref", as saved data and scripts know it), "refFSM_HIT_PARAM",
// "refLIP_SYNC_PARAM" (bsmLookAtParamType and the three after it), bound to
// the script type names "fsmLOOK_AT_PARAM", "fsmEVENT_SET_OWNER_PARAM",
// "fsmHIT_PARAM" and "fsmLIPSYNC_PARAM" by bsmRegisterParamRecords.
//
// Scripts make a record with "ref_New" (a default record, count 1, owned by
// its handles), read and write its properties by name (case-sensitive) and
// send it with an event; copies of a value share the record, and the last
// one deletes it. A record native code lends read-only (dsREF_READ_ONLY)
// can be read, not written, and outlives its handles. The properties:
//   fsmLOOK_AT_PARAM          "mode", "trk" (strings)
//   fsmEVENT_SET_OWNER_PARAM  "owner" (a script object reference)
//   fsmHIT_PARAM              "type", "kind" (string ids)
//   fsmLIPSYNC_PARAM          "soundName" (a string)
// A write converts the value to the field's kind (a string id from a string
// is interned, a string from a string id is its text; what does not convert
// gives the empty or null field). The only method is "ref_New". Refusals
// answer false and log the reason (ds/ds_handle.h). The value of each reads
// as "undef"; none converts, compares, or has a file or bit-stream form.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

// What a body looks at.
struct fsmLOOK_AT_PARAM {
    dsSTRING mode;
    dsSTRING trk;
    // Two bytes no script sees.
    uint8_t flags[2] = {0, 0};
};

// The new owner of a state machine.
struct fsmEVENT_SET_OWNER_PARAM {
    sslOBJ_REF owner;
};

// The kind of a hit.
struct fsmHIT_PARAM {
    // A word no script sees; 0 in a new record.
    uint32_t word = 0;
    dsSTRID type;
    dsSTRID kind;
};

// The line to lip-sync ("lipsync__start").
struct fsmLIPSYNC_PARAM {
    // The line's name, as the lip-sync player loads it.
    dsSTRING soundName;
    // 1: the line comes from the expression set; 0: a voice line.
    uint8_t isExpression = 0;
};

namespace ds_data {
template <>
struct REF_TRAITS<fsmLOOK_AT_PARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refFSM_LOOK_AT_PARAM";
};
template <>
struct REF_TRAITS<fsmEVENT_SET_OWNER_PARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "fsmEVENT_SET_OWNER_PARAM";
};
template <>
struct REF_TRAITS<fsmHIT_PARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refFSM_HIT_PARAM";
};
template <>
struct REF_TRAITS<fsmLIPSYNC_PARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refLIP_SYNC_PARAM";
};
}   // namespace ds_data

// The four value types, each put in the type table with its property table
// filled on its first use.
const dsDATA_TYPE& bsmLookAtParamType();
const dsDATA_TYPE& bsmSetOwnerParamType();
const dsDATA_TYPE& bsmHitParamType();
const dsDATA_TYPE& bsmLipSyncParamType();

// The record of type T (one of the four) that a value holds; null for a
// value of another type or a handle without a record.
template <class T>
T* bsmParamRecordOf(const dsDATA& value)
{
    return ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<T>>::ObjectOf(value);
}

// Binds the four script type names (with a script system) and makes the
// four types event records that the "fsm" property's SendFsmEvent and
// ActivateCB pass on. Part of the body state machine's registration.
void bsmRegisterParamRecords();
