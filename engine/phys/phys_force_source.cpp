/*
 * Lets a force source push a body for one step, based on how the body moves at points the source
 * chooses. physStepForceSource hands the source a query object that forwards to
 * physBodyVelocityAt, applies the returned push as an impulse, and then offers the resulting
 * velocities for adjustment.
 */
#include "engine/phys/phys_force_source.h"

#include "engine/obj/m3d_object.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"

namespace {

// The velocity of a rigid motion (linear, angular about centre) at point.
m3dV PointVelocity(const m3dV& linear, const m3dV& angular, const m3dV& centre, const m3dV& point)
{
    // Spin (0, 0, 2) at an offset of (1, 0, 0) from the centre adds (0, 2, 0) to the linear
    // velocity.
    return linear + m3dV::Cross(angular, point - centre);
}

}   // namespace

m3dV physBODY_VELOCITY_QUERY::At(const m3dV& point, const m3dV& normal) const
{
    return physBodyVelocityAt(m_body, point, normal);
}

m3dV physBodyVelocityAt(const physBODY* body, const m3dV& point, const m3dV& normal)
{
    if (!body)
        return m3dV{0.0f, 0.0f, 0.0f};
    m3dV centre, linear, angular;
    body->GetCenterOfMassWorld(centre);
    body->GetLinearVelocity(linear);
    body->GetAngularVelocity(angular);
    const m3dV simulated = PointVelocity(linear, angular, centre, point);
    // Without a mirror both velocities are equal and the correction in the return line vanishes.
    m3dV record = simulated;
    if (const physBODY_MIRROR* mirror = body->GetMirror()) {
        m3dV recordLinear, recordAngular;
        mirror->GetLinearVelocity(recordLinear);
        mirror->GetAngularVelocity(recordAngular);
        record = PointVelocity(recordLinear, recordAngular, centre, point);
    }
    // Along the normal the simulated velocity counts, across it the mirror's. With normal (0, 1,
    // 0), simulated (1, 2, 0) and record (4, 5, 0) the result is (4, 2, 0). This split needs a
    // normal of unit length.
    return record + normal * m3dV::Dot(normal, simulated - record);
}

physBODY* physFindBodyOfNode(const m3dOBJECT* node)
{
    const physBODY_SET* set = node ? physGetBodySet(node->instance) : nullptr;
    return set ? set->FindBodyByPart(node) : nullptr;
}

void physStepForceSource(physBODY* body, const dsWEAK_REF<sprFORCE_SOURCE>& source, float dt)
{
    sprFORCE_SOURCE* force = source.Get();
    if (!force || !body)
        return;
    m3dV push{0.0f, 0.0f, 0.0f};
    m3dV point{0.0f, 0.0f, 0.0f};
    // A refusal leaves before Activate, so a source with nothing to apply does not wake the body.
    if (!force->ComputeForce(physBODY_VELOCITY_QUERY(body), dt, push, point))
        return;
    body->Activate();
    body->ApplyPointImpulse(push * dt, point);
    // Read after the impulse, so the source adjusts velocities that already include its own push.
    m3dV linear, angular;
    body->GetLinearVelocity(linear);
    body->GetAngularVelocity(angular);
    if (force->AdjustVelocities(linear, angular)) {
        body->SetLinearVelocity(linear);
        body->SetAngularVelocity(angular);
    }
}
