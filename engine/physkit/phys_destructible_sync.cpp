// The placement of a breakable: moving all its bodies at once, and its
// network transform (its main body's place written to and read from a bit
// stream).
#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_box.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"

m3dBOX physSyncBox()
{
    m3dBOX box;
    const physSYSTEM* system = physGetSystem();
    if (system && system->GetLevelSyncBox(box))
        return box;
    return m3dBOX{m3dV{-physSYNC_RANGE, -physSYNC_RANGE, -physSYNC_RANGE},
                  m3dV{physSYNC_RANGE, physSYNC_RANGE, physSYNC_RANGE}};
}

// Moves the bodies of the breakable it was submitted for (a set
// operation, so only ever a physDESTRUCTIBLE's).
class physCMD_TRANSFORM_SYSTEMS : public physCMD {
public:
    explicit physCMD_TRANSFORM_SYSTEMS(const m3dMATR& matrix) : m_matrix(matrix) {}
    void ApplyToSet(physBODY_SET* set) override
    {
        if (set)
            static_cast<physDESTRUCTIBLE*>(set)->ApplyTransform(m_matrix);
    }

private:
    m3dMATR m_matrix;
};

void physDESTRUCTIBLE::TransformSystems(const m3dMATR& matrix)
{
    // A rigid body's frame has no scale: only the rotation and the
    // position are kept.
    m3dMATR rigid = matrix;
    rigid.Orthonormalize();
    physCMD::SubmitToSet(this, new physCMD_TRANSFORM_SYSTEMS(rigid));
}

void physDESTRUCTIBLE::ApplyTransform(const m3dMATR& matrix)
{
    for (const RECORD& r : m_records) {
        physBODY_PROXY* proxy = r.object ? r.object->GetProxy() : nullptr;
        if (!proxy)
            continue;
        m3dMATR at;
        proxy->GetTransform(at);
        m3dMATR::Mul(at, matrix, at);
        proxy->SetTransform(at);
        // Awake, so that contacts and the pieces' parts follow the move.
        proxy->Activate();
    }
}

void physDESTRUCTIBLE::WriteSync(ds::BIT_STREAM& stream)
{
    physBODY* main = GetMainBody();
    if (!GetParams().Has(physRB_MP_SYNC_UPDATE) || !main)
        return;
    m3dMATR at;
    main->GetTransform(at);
    stream.WriteRangedVector(m3dV{at.m[3][0], at.m[3][1], at.m[3][2]}, physSyncBox());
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
    const bool read = stream.ReadRangedVector(position, physSyncBox()) && stream.ReadRaw96(angles, sizeof angles[0]);
    physBODY* main = GetMainBody();
    if (!read || !GetParams().Has(physRB_MP_SYNC_UPDATE) || !main)
        return;
    // The angles as the writer took them (GetEulerDeg): Rx * Ry * Rz.
    m3dMATR at;
    at.SetPosEulerScale(position.x, position.y, position.z, angles[0], angles[1], angles[2], 1.0f, 1.0f, 1.0f);
    main->SetTransform(at);
}
