#include "engine/player/plr_cam_rig.h"

#include <algorithm>

#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/player/plr_names.h"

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

// --- the obstruction job ---------------------------------------------------------------

float wsCamFreeFraction(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter)
{
    const float length = (to - from).Length();
    if (!(length > 1e-6f))
        return 1.0f;
    cdtSWEEP_RESULT result;
    if (!cdtWORLD::CastSphere(from, to, radius, filter, &result) || !result.IsHit())
        return 1.0f;
    return std::clamp((result.centre - from).Length() / length, 0.0f, 1.0f);
}

void wsCAM_RIG_JOB::Request(const m3dV& pivot, const m3dV& offsetPoint, const m3dV& cameraPoint, cdtFILTER* filter)
{
    m_pivot = pivot;
    m_offsetPoint = offsetPoint;
    m_cameraPoint = cameraPoint;
    m_filter = filter;
    if (m_pending)
        return;
    m_pending = true;
    m_executed = false;
    if (cdtWORLD* world = cdtGetWorld()) {
        world->AddDeferred(this, false);
        return;
    }
    Execute();
    Finish();
}

void wsCAM_RIG_JOB::Execute()
{
    m_result = std::min(wsCamFreeFraction(m_pivot, m_offsetPoint, kRadius, m_filter),
                        wsCamFreeFraction(m_pivot, m_cameraPoint, kRadius, m_filter));
    m_executed = true;
}

void wsCAM_RIG_JOB::Finish()
{
    // A job queued after the frame's jobs ran is finished without them.
    if (!m_executed)
        Execute();
    m_pending = false;
    m_fraction = m_result;
}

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
        m_refined = m_filter ? m_job.GetFraction() : 1.0f;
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

void wsCAM_RIG::RequestRefinement()
{
    if (!m_filter)
        return;
    m3dV turnedPivot;
    upFrame.Rotate(pivotOffset, turnedPivot);
    const m3dV pivot = focus + turnedPivot;
    m3dV turnedOffset;
    rotation.Rotate(offset, turnedOffset);
    m_job.Request(pivot, pivot + turnedOffset, PositionFor(pivotOffset, offset, distance), m_filter);
}

void wsCAM_RIG::Update()
{
    const float published = m_filter ? m_job.GetFraction() : 1.0f;
    if (published < m_refined)
        m_refined = published;
    else
        plrGetNames().rigTransition->StepFloat(m_refined, published, gsFRAME_STATE::GetFrameTime());
    previousPosition = position;
    position = PositionFor(pivotOffset, offset * m_refined, distance * m_refined);
}

m3dV wsCAM_RIG::GetTargetCameraPosition() const { return PositionFor(m_targetPivot, offset, m_targetDistance); }

void wsCAM_RIG::GetCameraMatrix(m3dMATR& out) const
{
    rotation.ToMatrix(out);
    out.m[3][0] = position.x;
    out.m[3][1] = position.y;
    out.m[3][2] = position.z;
}
