// The body state that both multiplayer physics interfaces send (rigid
// bodies, phys_mp_rb.h; ragdolls, phys_mp_ragdoll.h), its wire form, the
// freeze record and the change test against the last state sent to a
// client.
//
// The state's wire form is 216 bits: position as three 16-bit quantised
// floats in the sync box (physSyncBox), the rotation's x, y, z as a polar
// vector of length at most 1, its w as a 16-bit quantised float in
// [-1, 1], both velocities as polar vectors of length at most 50, and the
// relayed state byte. The freeze record is one bit.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

// The body state both multiplayer physics interfaces send.
struct physMP_BODY_STATE {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV linearVelocity = {0.0f, 0.0f, 0.0f};
    m3dQUAT rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    m3dV angularVelocity = {0.0f, 0.0f, 0.0f};
    uint8_t state = 0;
};

// The state's wire form, in bits and in whole bytes.
inline constexpr uint32_t physMP_STATE_BITS = 216;
inline constexpr uint32_t physMP_STATE_BYTES = 27;
// The largest speed the wire form carries.
inline constexpr float physMP_MAX_SPEED = 50.0f;

void physMpWriteState(ds::BIT_STREAM& stream, const physMP_BODY_STATE& state);
// False, `state` unchanged, when the stream holds fewer than 216 bits.
bool physMpReadState(ds::BIT_STREAM& stream, physMP_BODY_STATE& state);
// The world transform of a received state: the rotation made a unit
// quaternion (identity below a length of 0.000001), the position as
// translation.
m3dMATR physMpStateTransform(const physMP_BODY_STATE& state);

// The last position and rotation sent to one client.
struct physMP_SNAPSHOT {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dQUAT rotation = {1.0f, 0.0f, 0.0f, 0.0f};
};
// The change test against the client's snapshot (the vector grows to the
// client, new entries at the origin with the identity rotation): true, and
// the snapshot takes the state, when the position moved by at least 0.05
// or the rotated x axes are not within |cos| > 0.999 of each other.
// False for a client below 0.
bool physMpStateChanged(dsVECTOR<physMP_SNAPSHOT>& snapshots, int32_t client, const physMP_BODY_STATE& state);

// The freeze record: the flag as one bit.
void physMpWriteFreeze(ds::BIT_STREAM& stream, bool frozen);
// False, `frozen` unchanged, when the stream holds no bit.
bool physMpReadFreeze(ds::BIT_STREAM& stream, bool& frozen);
