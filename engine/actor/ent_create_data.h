// MANAGED_ENTITY_CREATE_DATA: the multiplayer record of a managed entity
// creation, which a machine in a synchronised world sends to the host in
// place of creating the entity itself (ent_create.h).
//
// Fields: the class name, the instance name, the position and orientation
// of the instance, and a payload value (the creator's parameter list).
//
// Wire form, in this order:
//   name          the packer registered for "MANAGED_ENTITY_CREATE_DATA::name"
//   className     the packer registered for "MANAGED_ENTITY_CREATE_DATA::className"
//   position      three 32-bit floats x, y, z
//   orientation   four 32-bit floats w, x, y, z
//   payload type  32-bit signed type index; -1 for an empty payload
//   payload       only for a type index of 0 or more: the value in its
//                 type's bit-stream form
// Floats and the type index are byte-swapped on a byte-swapping stream.
//
// The record comes from a peer: Read accepts only a payload type that is
// registered in the type table, and fails (the record is to be dropped) on
// any other index or when the stream ends early.
//
// The record is also a value type, "MANAGED_ENTITY_CREATE_DATA", which
// takes the next free type index on its first use (entGetCreateDataType);
// entRegisterCreation uses it, so every process numbers it at the same
// start-up step and peers agree on it. A value of it is written and read
// in the wire form above.
//
// Any thread; no shared state but the type's registration.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

namespace ds {
class BIT_STREAM;
}

struct MANAGED_ENTITY_CREATE_DATA {
    dsSTRING className;
    dsSTRING name;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dQUAT orientation{1.0f, 0.0f, 0.0f, 0.0f};
    dsDATA payload;

    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends early or names a payload type that is not
    // registered; the record's fields are then unspecified.
    bool Read(ds::BIT_STREAM& stream);
};

// The record's value type; registered on the first call.
const dsDATA_TYPE& entGetCreateDataType();
