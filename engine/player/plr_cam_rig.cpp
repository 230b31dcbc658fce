#include "engine/player/plr_cam_rig.h"

namespace {

// A null transition is instant.
void StepVector(const wsCAM_TRANSITION* transition, m3dV& value, const m3dV& target, float dt, const m3dV& root)
{
    if (transition)
        transition->StepVector(value, target, dt, &root);
    else
        value = target;
}

}   // namespace

wsCAM_RIG::wsCAM_RIG()
{
    rotation.SetIdentity();
    previousRotation.SetIdentity();
    upFrame.SetIdentity();
    targetUpFrame.SetIdentity();
}

void wsCAM_RIG::SetTargets(const m3dV& interestPoint, float dist, const m3dV& pivot)
{
    m_targetInterest = interestPoint;
    m_targetDistance = dist;
    m_targetPivot = pivot;
}

void wsCAM_RIG::SetTransitions(wsCAM_TRANSITION* base, wsCAM_TRANSITION* interestTransition, wsCAM_TRANSITION* dist)
{
    m_baseTransition = base;
    m_interestTransition = interestTransition;
    m_distTransition = dist;
}

void wsCAM_RIG::PreUpdate(float dt)
{
    if (resetFlags & wsCAM_RIG_RESET_SMOOTHING) {
        resetFlags &= ~wsCAM_RIG_RESET_SMOOTHING;
        upFrame = targetUpFrame;
        pivotOffset = m_targetPivot;
        interest = m_targetInterest;
        distance = m_targetDistance;
        return;
    }
    if (m_upTransition)
        m_upTransition->StepRotation(upFrame, targetUpFrame, dt);
    StepVector(m_baseTransition.Get(), pivotOffset, m_targetPivot, dt, rootMotion);
    StepVector(m_interestTransition.Get(), interest, m_targetInterest, dt, rootMotion);
    if (m_distTransition)
        m_distTransition->StepFloat(distance, m_targetDistance, dt);
    else
        distance = m_targetDistance;
}

m3dV wsCAM_RIG::PositionFor(const m3dV& pivot, const m3dV& cameraOffset, float dist) const
{
    m3dV turnedOffset;
    rotation.Rotate(cameraOffset, turnedOffset);
    m3dV turnedPivot;
    upFrame.Rotate(pivot, turnedPivot);
    m3dV forward;
    rotation.Rotate({0.0f, 0.0f, 1.0f}, forward);
    return turnedOffset + focus + turnedPivot - forward * dist;
}

void wsCAM_RIG::Update()
{
    previousPosition = position;
    position = PositionFor(pivotOffset, offset, distance);
}

m3dV wsCAM_RIG::GetTargetCameraPosition() const { return PositionFor(m_targetPivot, offset, m_targetDistance); }

void wsCAM_RIG::GetCameraMatrix(m3dMATR& out) const
{
    rotation.ToMatrix(out);
    out.m[3][0] = position.x;
    out.m[3][1] = position.y;
    out.m[3][2] = position.z;
}
