// The network transform of a breakable: its main body's place written to
// and read from a bit stream.
#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_box.h"
#include "engine/physkit/phys_destructible.h"

namespace {

// The box positions are written in: the level's bounds are not known here,
// so both sides take the multiplayer body sync's box.
constexpr float kSyncRange = 1000.0f;

m3dBOX SyncBox()
{
    return m3dBOX{m3dV{-kSyncRange, -kSyncRange, -kSyncRange}, m3dV{kSyncRange, kSyncRange, kSyncRange}};
}

}   // namespace

void physDESTRUCTIBLE::WriteSync(ds::BIT_STREAM& stream)
{
    physBODY* main = GetMainBody();
    if (!GetParams().Has(physRB_MP_SYNC_UPDATE) || !main)
        return;
    m3dMATR at;
    main->GetTransform(at);
    stream.WriteRangedVector(m3dV{at.m[3][0], at.m[3][1], at.m[3][2]}, SyncBox());
    float angles[3] = {0.0f, 0.0f, 0.0f};
    at.GetEulerDeg(angles[0], angles[1], angles[2]);
    stream.WriteRaw96(angles, sizeof angles[0]);
}

void physDESTRUCTIBLE::ReadSync(ds::BIT_STREAM& stream)
{
    // The record is read whole whatever is done with it, so that the
    // stream stays aligned for the next one.
    m3dV position{0.0f, 0.0f, 0.0f};
    float angles[3] = {0.0f, 0.0f, 0.0f};
    const bool read = stream.ReadRangedVector(position, SyncBox()) && stream.ReadRaw96(angles, sizeof angles[0]);
    physBODY* main = GetMainBody();
    if (!read || !GetParams().Has(physRB_MP_SYNC_UPDATE) || !main)
        return;
    // The angles as the writer took them (GetEulerDeg): Rx * Ry * Rz.
    m3dMATR at;
    at.SetPosEulerScale(position.x, position.y, position.z, angles[0], angles[1], angles[2], 1.0f, 1.0f, 1.0f);
    main->SetTransform(at);
}
