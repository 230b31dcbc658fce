// One mission objective and its record between machines.
//
// An objective is named by its id (exact, case-sensitive text) and may name
// a parent objective; the objectives manager (ws_objectives_mng.h) keeps
// them in one list that describes a tree.
//
// MP_OBJECTIVE_REC is the change the host sends to every client: the
// structure "MP_OBJECTIVE_REC__ID" with the strings id and idParent (keys
// "MP_OBJECTIVE_REC::id" and "MP_OBJECTIVE_REC::idParent" of this file),
// then the status in 3 bits (0..6) and isRev in 1 bit.
//
// Any thread; no state.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"

// Status codes, the same in the list, in events, in query results and on
// the wire. wsOBJECTIVE_REMOVE is only ever a request and never stored.
enum : int32_t {
    wsOBJECTIVE_ACTIVE = 0,
    wsOBJECTIVE_REMOVE = 1,
    wsOBJECTIVE_FAILED = 2,
    wsOBJECTIVE_COMPLETED = 3,
};

// The highest status the wire carries.
inline constexpr uint32_t wsOBJECTIVE_MAX_WIRE_STATUS = 6;

struct wsOBJECTIVE {
    dsSTRING id;
    dsSTRING idParent;   // empty for a top-level objective
    int32_t status = wsOBJECTIVE_ACTIVE;
    bool isRev = true;   // stored and sent with the record; read by no one here
};

struct MP_OBJECTIVE_REC {
    dsSTRING id;
    dsSTRING idParent;
    int32_t status = wsOBJECTIVE_ACTIVE;
    bool isRev = false;

    // A status outside 0..6 is written as 0.
    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends first or the status is above 6; the fields
    // are then not to be used.
    bool Read(ds::BIT_STREAM& stream);
};
