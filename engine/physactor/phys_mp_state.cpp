/*
 * Packs a body state into a bit stream, unpacks it, and decides whether a state differs enough
 * from a client's snapshot to be sent. Writer and reader must keep the same field order and
 * ranges, since the stream carries no tags. Decoding leaves the rotation unnormalised;
 * physMpStateTransform repairs it when the matrix is built.
 */
#include "engine/physactor/phys_mp_state.h"

#include <cmath>

#include "engine/physkit/phys_destructible.h"

namespace {

// The squared distance below which a body has not moved, and the |cos|
// above which its x axis has not turned.
constexpr float kStillDistanceSq = 0.0025f;
constexpr float kStillCosine = 0.999f;

// A turn about the x axis itself leaves this vector unchanged and so does not count as turning.
m3dV XAxisOf(const m3dQUAT& rotation)
{
    m3dV axis{};
    rotation.Rotate(m3dV{1.0f, 0.0f, 0.0f}, axis);
    return axis;
}

}   // namespace

// The position takes 48 bits, the three polar vectors 48 each, w 16 and the state byte 8, which
// makes 216.
void physMpWriteState(ds::BIT_STREAM& stream, const physMP_BODY_STATE& state)
{
    stream.WriteRangedVector(state.position, physSyncBox());
    stream.WritePolarVector(m3dV{state.rotation.x, state.rotation.y, state.rotation.z}, 1.0f);
    stream.WriteQuantized(state.rotation.w, -1.0f, 1.0f);
    stream.WritePolarVector(state.linearVelocity, physMP_MAX_SPEED);
    stream.WritePolarVector(state.angularVelocity, physMP_MAX_SPEED);
    stream.Write(state.state, 8);
}

bool physMpReadState(ds::BIT_STREAM& stream, physMP_BODY_STATE& state)
{
    // Fields are read into a local and copied out at the end, so a short stream cannot leave
    // `state` half filled.
    physMP_BODY_STATE read;
    m3dV axis{};
    uint32_t byte = 0;
    bool ok = stream.ReadRangedVector(read.position, physSyncBox());
    ok = ok && stream.ReadPolarVector(axis, 1.0f);
    ok = ok && stream.ReadQuantized(read.rotation.w, -1.0f, 1.0f);
    ok = ok && stream.ReadPolarVector(read.linearVelocity, physMP_MAX_SPEED);
    ok = ok && stream.ReadPolarVector(read.angularVelocity, physMP_MAX_SPEED);
    ok = ok && stream.Read(byte, 8);
    if (!ok || stream.IsOverflow())
        return false;
    read.rotation.x = axis.x;
    read.rotation.y = axis.y;
    read.rotation.z = axis.z;
    read.state = uint8_t(byte);
    state = read;
    return true;
}

m3dMATR physMpStateTransform(const physMP_BODY_STATE& state)
{
    m3dQUAT rotation = state.rotation;
    const float length = std::sqrt(rotation.w * rotation.w + rotation.x * rotation.x + rotation.y * rotation.y +
                                   rotation.z * rotation.z);
    // The negated comparison also catches NaN, which fails every ordering test; isfinite catches
    // an infinite length.
    if (!(length >= 0.000001f) || !std::isfinite(length)) {
        rotation.SetIdentity();
    } else {
        rotation.w /= length;
        rotation.x /= length;
        rotation.y /= length;
        rotation.z /= length;
    }
    m3dMATR transform;
    rotation.ToMatrix(transform);
    transform.m[3][0] = state.position.x;
    transform.m[3][1] = state.position.y;
    transform.m[3][2] = state.position.z;
    return transform;
}

bool physMpStateChanged(dsVECTOR<physMP_SNAPSHOT>& snapshots, int32_t client, const physMP_BODY_STATE& state)
{
    if (client < 0)
        return false;
    // Snapshots are indexed by client, so a first call for client 3 creates entries 0 to 3.
    while (snapshots.Count() < client + 1)
        snapshots.Push(physMP_SNAPSHOT{});
    physMP_SNAPSHOT& snapshot = snapshots[client];
    const m3dV d{state.position.x - snapshot.position.x, state.position.y - snapshot.position.y,
                 state.position.z - snapshot.position.z};
    const bool still = d.x * d.x + d.y * d.y + d.z * d.z < kStillDistanceSq;
    const m3dV now = XAxisOf(state.rotation);
    const m3dV before = XAxisOf(snapshot.rotation);
    const bool unturned = std::fabs(now.x * before.x + now.y * before.y + now.z * before.z) > kStillCosine;
    // A skipped state leaves the snapshot alone, so slow drift adds up: in steps of 0.02 along one
    // axis the distances are 0.02, 0.04 and 0.06, and the third is sent.
    if (still && unturned)
        return false;
    snapshot.position = state.position;
    snapshot.rotation = state.rotation;
    return true;
}

void physMpWriteFreeze(ds::BIT_STREAM& stream, bool frozen) { stream.Write(frozen ? 1 : 0, 1); }

bool physMpReadFreeze(ds::BIT_STREAM& stream, bool& frozen)
{
    // The bit goes to a local first, so `frozen` changes only after a successful read.
    uint32_t bit = 0;
    if (!stream.Read(bit, 1) || stream.IsOverflow())
        return false;
    frozen = bit != 0;
    return true;
}
