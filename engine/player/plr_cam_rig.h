// wsCAM_RIG: the camera rig of one player camera. It turns a focus point, an
// up frame, the camera rotation and a distance into a camera position:
//
//   position = offset (camera space, turned by the rotation)
//            + focus + pivot offset turned by the up frame
//            - forward x distance
//
// The pivot offset, the interest point and the distance move toward the
// targets the camera's mode hands over (SetTargets) with the transitions
// of the mode's blocks (SetTransitions), and the up frame toward its target
// with the up-frame transition, each by the frame time in PreUpdate. Reset
// flag 4 makes the next update drop the smoothing: every value jumps to its
// target. Rotations are quaternions (w first), matrices row-vector: rows x,
// y (up), z (forward) and the position.
//
// Obstruction: RequestRefinement hands the rig's job (wsCAM_RIG_JOB, a
// deferred collision item) the pivot point, the offset point and the camera
// point; when the collision world runs it, a sphere of radius 0.2 sweeps from
// the pivot to each of the other two with the rig's filter, and the smaller
// free fraction is the job's result, published when the world collects it.
// Update scales the camera offset and distance by the refined fraction: it
// drops to a smaller published fraction at once (the camera never passes
// through what blocks it) and returns toward a larger one with the shared
// rig transition. Without a collision world the job runs at once. The job
// dies with the rig, which takes it back from the queue (the queue skips a
// destroyed item).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_deferred.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/plr_cam_transition.h"

class cdtFILTER;

// Bits of the reset flag word.
enum : uint32_t {
    wsCAM_RIG_RESET_SMOOTHING = 0x4,
};

// The rig's obstruction refinement: three points in, a free fraction out.
class wsCAM_RIG_JOB : public cdtDEFERRED_ITEM {
public:
    // The sweep radius.
    static constexpr float kRadius = 0.2f;

    // Stores the points and queues the job (runs it at once without a
    // collision world); while a job is pending a new request only replaces
    // its points.
    void Request(const m3dV& pivot, const m3dV& offsetPoint, const m3dV& cameraPoint, cdtFILTER* filter);
    void Execute() override;
    void Finish() override;
    bool IsPending() const { return m_pending; }
    // The last collected result: the free fraction (1 for nothing in the
    // way) and whether anything was in the way.
    float GetFraction() const { return m_fraction; }
    bool IsBlocked() const { return m_fraction < 0.999999f; }

private:
    m3dV m_pivot = {0.0f, 0.0f, 0.0f};
    m3dV m_offsetPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_cameraPoint = {0.0f, 0.0f, 0.0f};
    cdtFILTER* m_filter = nullptr;
    float m_result = 1.0f;
    float m_fraction = 1.0f;
    bool m_pending = false;
    bool m_executed = false;
};

// The free part of the way from from to to for a sphere of the radius:
// 1 for a way shorter than 1e-6 or nothing hit, else the distance to the
// contact over the length, clamped into [0, 1].
float wsCamFreeFraction(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter);

TVX_STAND_IN("wsCAM_RIG", "the camera rig places the camera at its distance behind the focus, refined by its "
                          "obstruction job; root-motion compensation and the cursor positions are not built");
class wsCAM_RIG {
public:
    wsCAM_RIG();

    // Steps the up frame, the pivot offset, the interest point and the
    // distance toward their targets by dt (all at once under the reset
    // flag, which it clears).
    void PreUpdate(float dt);
    // The camera position from the current values (and the previous copy).
    void Update();
    // The camera matrix: the rotation at the camera position.
    void GetCameraMatrix(m3dMATR& out) const;
    // The pivot point: the position without the camera distance.
    m3dV GetPivotPoint() const { return PositionFor(pivotOffset, offset, 0.0f); }
    // The position the camera would take at the targets.
    m3dV GetTargetCameraPosition() const;
    // Queues the obstruction refinement for the current values (nothing
    // without a filter; the refined fraction then stays 1).
    void RequestRefinement();
    const wsCAM_RIG_JOB& GetJob() const { return m_job; }
    // The fraction Update scales the offset and distance by.
    float GetRefinedFraction() const { return m_refined; }

    // What a mode hands over: the interest point, the distance and the
    // pivot offset it aims at.
    void SetTargets(const m3dV& interest, float distance, const m3dV& pivot);
    // The transitions of the base, interest and dist blocks (null: instant).
    void SetTransitions(wsCAM_TRANSITION* base, wsCAM_TRANSITION* interest, wsCAM_TRANSITION* dist);
    wsCAM_TRANSITION* GetBaseTransition() const { return m_baseTransition.Get(); }
    wsCAM_TRANSITION* GetInterestTransition() const { return m_interestTransition.Get(); }
    wsCAM_TRANSITION* GetDistTransition() const { return m_distTransition.Get(); }
    const m3dV& GetTargetInterest() const { return m_targetInterest; }
    float GetTargetDistance() const { return m_targetDistance; }
    const m3dV& GetTargetPivot() const { return m_targetPivot; }
    void SetUpTransition(const wsCAM_TRANSITION_PTR& transition) { m_upTransition = transition; }
    wsCAM_TRANSITION* GetUpTransition() const { return m_upTransition.Get(); }
    void SetFilter(cdtFILTER* filter) { m_filter = filter; }
    cdtFILTER* GetFilter() const { return m_filter; }

    // The fields the camera writes and reads.
    m3dQUAT rotation;
    m3dQUAT previousRotation;
    m3dQUAT upFrame;
    m3dQUAT targetUpFrame;
    m3dV focus = {0.0f, 0.0f, 0.0f};
    m3dV previousFocus = {0.0f, 0.0f, 0.0f};
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV previousPosition = {0.0f, 0.0f, 0.0f};
    m3dV pivotOffset = {0.0f, 0.0f, 0.0f};
    m3dV offset = {0.0f, 0.0f, 0.0f};   // camera space
    m3dV interest = {0.0f, 0.0f, 0.0f};
    m3dV rootMotion = {0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    uint32_t resetFlags = 0;

private:
    m3dV PositionFor(const m3dV& pivot, const m3dV& cameraOffset, float dist) const;

    m3dV m_targetInterest = {0.0f, 0.0f, 0.0f};
    m3dV m_targetPivot = {0.0f, 0.0f, 0.0f};
    float m_targetDistance = 0.0f;
    wsCAM_TRANSITION_PTR m_baseTransition;
    wsCAM_TRANSITION_PTR m_interestTransition;
    wsCAM_TRANSITION_PTR m_distTransition;
    wsCAM_TRANSITION_PTR m_upTransition;
    cdtFILTER* m_filter = nullptr;
    wsCAM_RIG_JOB m_job;
    float m_refined = 1.0f;
};
