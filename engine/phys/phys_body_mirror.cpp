#include "engine/phys/phys_body_mirror.h"

#include <algorithm>

#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"

physMIRROR_STATE::physMIRROR_STATE()
{
    for (auto& row : inertia.m)
        for (float& x : row)
            x = 0.0f;
    transform.SetIdentity();
    stepTransform.SetIdentity();
}

void physBODY_MIRROR::ClampVelocities()
{
    if (m_body)
        m_body->ClampVelocities();
}

void physBODY_MIRROR::Refresh(const physBODY_PROXY& proxy)
{
    physMIRROR_STATE state = Read();
    // The first fill records the active state too: a body that sleeps
    // from its second refresh on would otherwise read inactive while it
    // moved, and never be copied again.
    const bool wasActive = (state.flags & physMIRROR_ACTIVE) != 0;
    const bool active = proxy.IsActive();
    if ((state.flags & physMIRROR_FILLED) && !active && !wasActive)
        return;
    state.flags = uint16_t(active ? state.flags | physMIRROR_ACTIVE : state.flags & ~physMIRROR_ACTIVE);
    if (!(state.flags & physMIRROR_DAMPINGS)) {
        state.linearDamping = proxy.GetLinearDamping();
        state.angularDamping = proxy.GetAngularDamping();
        state.flags |= physMIRROR_DAMPINGS;
    }
    if (!(state.flags & physMIRROR_INV_MASS)) {
        state.inverseMass = proxy.GetInverseMass();
        state.flags |= physMIRROR_INV_MASS;
    }
    proxy.GetLinearVelocity(state.linearVelocity);
    proxy.GetAngularVelocity(state.angularVelocity);
    proxy.GetCenterOfMassWorld(state.centreOfMass);
    proxy.GetTransform(state.transform);
    proxy.GetStepTransform(state.stepTransform);
    proxy.GetInertiaLocal(state.inertia);
    state.constraintCount = uint16_t(std::min<int32_t>(proxy.CountConstraints(), 0xffff));
    state.flags = uint16_t(proxy.IsFixed() ? state.flags | physMIRROR_FIXED : state.flags & ~physMIRROR_FIXED);
    state.flags |= physMIRROR_FILLED;
    Write(state);
}

physMIRROR_STATE physBODY_MIRROR::Read() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state;
}

void physBODY_MIRROR::Write(const physMIRROR_STATE& state)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_state = state;
}

uint16_t physBODY_MIRROR::GetFlags() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.flags;
}

float physBODY_MIRROR::GetInverseMass() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.inverseMass;
}

void physBODY_MIRROR::SetInverseMass(float inverseMass)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_state.inverseMass = inverseMass;
}

m3dV physBODY_MIRROR::GetLinearVelocity() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.linearVelocity;
}

m3dV physBODY_MIRROR::GetAngularVelocity() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.angularVelocity;
}

m3dV physBODY_MIRROR::GetCentreOfMass() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.centreOfMass;
}

m3dMATR physBODY_MIRROR::GetTransform() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.transform;
}

m3dMATR physBODY_MIRROR::GetStepTransform() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state.stepTransform;
}
