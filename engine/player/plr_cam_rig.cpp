/*
 * Moves a camera's orientations, focus, pivot, view offset and distance toward their targets, then
 * shortens the view where something stands between the pivot and the camera. Update blends the
 * members, takes in a collision result and rebuilds the look axes; GetPoints and PlaceCamera turn
 * the smoothed values into points. RequestCollision normally copies the current values into a
 * queued query whose result a later Update picks up. The smoothed offset and distance go out with
 * each query and come back a step further, which carries the smoothing from one query to the next.
 */
#include "engine/player/plr_cam_rig.h"

#include <algorithm>

#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/player/plr_names.h"

namespace {

m3dV RigRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Writes the first three columns only, so the row's fourth element keeps what it had;
// UpdateLookAxes fills that column itself.
void RigSetRow(m3dMATR& m, int row, const m3dV& v)
{
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

m3dV RigTurned(const m3dQUAT& q, const m3dV& v)
{
    m3dV out;
    q.Rotate(v, out);
    return out;
}

m3dV RigForward(const m3dQUAT& q) { return RigTurned(q, {0.0f, 0.0f, 1.0f}); }

// v in the frame of the matrix's axis rows.
m3dV RigInFrame(const m3dMATR& m, const m3dV& v)
{
    // A weighted sum of the axis rows. The position row takes no part, so this turns an offset but
    // does not move it.
    return RigRow(m, 0) * v.x + RigRow(m, 1) * v.y + RigRow(m, 2) * v.z;
}

// The instant kind a member without one of its own blends with.
camBLEND* RigInstant()
{
    static const camBLEND_PTR instant = camMakeBlend(camBLEND_KIND_INSTANT, 0.0f);
    return instant.Get();
}

// Moves the member toward its target: at once under reset, else by its
// kind; a member without a kind keeps its value.
void RigBlend(const camBLEND_PTR& kind, m3dQUAT& value, const m3dQUAT& target, float dt, bool reset)
{
    if (!kind)
        return;
    if (reset)
        value = target;
    else
        kind->BlendOrientation(value, target, dt);
}

void RigBlend(const camBLEND_PTR& kind, m3dV& value, const m3dV& target, float dt, bool reset, const m3dV& root)
{
    if (!kind)
        return;
    if (reset) {
        value = target;
        return;
    }
    // One kind may serve several members or rigs and holds the root velocity itself, so it is set
    // right before each blend; otherwise the step could use the velocity of another caller.
    kind->SetRootVelocity(root);
    kind->BlendVector(value, target, dt);
}

void RigBlend(const camBLEND_PTR& kind, float& value, float target, float dt, bool reset)
{
    if (!kind)
        return;
    if (reset)
        value = target;
    else
        kind->BlendScalar(value, target, dt);
}

}   // namespace

camBLEND* camCollisionSmoothing() { return plrGetNames().collisionSmoothing.Get(); }

// --- the collision query -------------------------------------------------------------

float camFreeFraction(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, m3dV* hitPoint)
{
    // Written first, so that the early returns below leave the end of the way in it.
    if (hitPoint)
        *hitPoint = to;
    const float length = (to - from).Length();
    // The negated test also catches a NaN length, before the division.
    if (!(length > 1e-6f))
        return 1.0f;
    cdtSWEEP_RESULT result;
    if (!cdtWORLD::CastSphere(from, to, radius, filter, &result) || !result.IsHit())
        return 1.0f;
    if (hitPoint)
        *hitPoint = result.centre;
    // Measured to the sphere's centre, not to the surface it touched: a way of 4 on which the
    // centre stops at 3 gives 0.75.
    return std::clamp((result.centre - from).Length() / length, 0.0f, 1.0f);
}

void camComputeCollision(const camCOLLISION_INPUT& input, camCOLLISION_RESULT& result)
{
    // The filter prepares itself once before the query's casts.
    if (input.filter)
        input.filter->Notify();
    const m3dV forward = input.hasPoints ? input.forward : RigForward(input.rotation);
    const m3dV pivot = input.hasPoints ? input.pivot : input.focus + RigTurned(input.upFrame, input.pivotOffset);
    const m3dV offsetPoint = pivot + RigInFrame(input.lookMatrix, input.viewOffset);
    const m3dV cameraPoint = offsetPoint - forward * input.viewDistance;
    const float f1 = camFreeFraction(pivot, offsetPoint, camCOLLISION::kRadius, input.filter);
    const float f2 = camFreeFraction(pivot, cameraPoint, camCOLLISION::kRadius, input.filter);
    // One fraction scales offset and distance alike, so the scaled camera stays on the straight
    // line from the pivot to the camera point. With f1 = 1 and f2 = 0.5, a distance of 4 becomes 2
    // and the offset is halved too, although the way to the offset point was open.
    const float free = std::min(f1, f2);
    result.blocked = f1 < 0.999999f || f2 < 0.999999f;
    result.scaledOffset = input.viewOffset * free;
    result.scaledDistance = input.viewDistance * free;
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The blends change their value in place, so they work on copies of the smoothed values the
    // input brought along.
    result.smoothedOffset = input.smoothedOffset;
    result.smoothedDistance = input.smoothedDistance;
    camBLEND* smoothing = camCollisionSmoothing();
    smoothing->BlendVector(result.smoothedOffset, result.scaledOffset, dt);
    smoothing->BlendScalar(result.smoothedDistance, result.scaledDistance, dt);
    // Whether the smoothed camera still touches something: the segment the
    // camera stands on (in the look frame, as the rig places it).
    result.hit = 0;
    // The smoothed values can still be longer than the scaled ones just after the way is blocked,
    // so the place they give is tested on its own. ApplyCollision reads hit to decide whether to
    // drop the smoothing.
    if (result.blocked) {
        const m3dV smoothedPoint = pivot + RigInFrame(input.lookMatrix, result.smoothedOffset);
        const m3dV smoothedCamera = smoothedPoint - forward * result.smoothedDistance;
        cdtRESULT contact;
        contact.Clear();
        result.hit = cdtWORLD::CastSegment(smoothedPoint, smoothedCamera, input.filter, &contact) && contact.IsHit();
    }
    result.frame = uint32_t(gsFRAME_STATE::GetFrameCounter());
}

// Input must be filled before this call and left alone until Finish, since Execute may read it
// later. Without a world both steps run here and the state is already 1 on return.
void camCOLLISION::Queue()
{
    m_state = 0;
    m_executed = false;
    if (cdtWORLD* world = cdtGetWorld()) {
        world->AddDeferred(this, false);
        return;
    }
    Execute();
    Finish();
}

void camCOLLISION::Execute()
{
    // Goes to m_computed, so GetResult keeps giving the last collected result until Finish copies
    // the new one over.
    camComputeCollision(m_input, m_computed);
    m_executed = true;
}

void camCOLLISION::Finish()
{
    // A query queued after the frame's jobs ran is finished without them.
    if (!m_executed)
        Execute();
    m_result = m_computed;
    m_state = 1;
    // Stays true from here on: a later Queue sets the state back to 0, yet Update can go on using
    // the previous result.
    m_hasResult = true;
}

// --- the rig -------------------------------------------------------------------------

camRIG::camRIG()
{
    rotation.SetIdentity();
    targetRotation.SetIdentity();
    upFrame.SetIdentity();
    targetUpFrame.SetIdentity();
    lookMatrix.SetIdentity();
    // Rotation, up frame and focus get no kind here, so Update leaves them as written until one is
    // set.
    m_pivotBlend = m_viewOffsetBlend = m_distanceBlend = RigInstant();
}

void camRIG::SetTargets(const m3dV& viewOffsetTarget, float dist, const m3dV& pivot)
{
    m_targetViewOffset = viewOffsetTarget;
    m_targetDistance = dist;
    m_targetPivot = pivot;
}

void camRIG::SetBlends(camBLEND* pivot, camBLEND* viewOffsetBlend, camBLEND* dist)
{
    m_pivotBlend = pivot ? pivot : RigInstant();
    m_viewOffsetBlend = viewOffsetBlend ? viewOffsetBlend : RigInstant();
    m_distanceBlend = dist ? dist : RigInstant();
}

void camRIG::SetFilter(cdtFILTER* filter)
{
    // A plain pointer that is also copied into queued queries, so the filter must outlive them.
    // Below, only the on bit changes; with the off bit set, CollisionOn stays false whatever the
    // filter.
    m_filter = filter;
    if (filter)
        flags |= camRIG_COLLISION_ON;
    else
        flags &= ~camRIG_COLLISION_ON;
}

void camRIG::Update(float dt)
{
    const bool reset = (flags & camRIG_RESET) != 0;
    RigBlend(m_rotationBlend, rotation, targetRotation, dt, reset);
    RigBlend(m_upBlend, upFrame, targetUpFrame, dt, reset);
    RigBlend(m_focusBlend, focus, targetFocus, dt, reset, m_rootVelocity);
    RigBlend(m_pivotBlend, pivotOffset, m_targetPivot, dt, reset, m_rootVelocity);
    RigBlend(m_viewOffsetBlend, viewOffset, m_targetViewOffset, dt, reset, m_rootVelocity);
    RigBlend(m_distanceBlend, distance, m_targetDistance, dt, reset);
    // Under reset a collected result would still describe the values before the jump, so it is
    // passed over.
    if (CollisionOn() && !reset) {
        // A first query still queued has state 0 but no result, so that case is computed here as
        // well.
        if (m_collision.GetState() == -1 || !m_collision.HasResult()) {
            camCOLLISION_RESULT result;
            camComputeCollision(MakeCollisionInput(), result);
            ApplyCollision(result);
        } else {
            ApplyCollision(m_collision.GetResult());
        }
    } else {
        adjustedOffset = smoothedOffset = viewOffset;
        adjustedDistance = smoothedDistance = distance;
    }
    flags &= ~camRIG_RESET;
    // Comes last because the axes are made from the rotation and up frame blended above.
    UpdateLookAxes();
}

camCOLLISION_INPUT camRIG::MakeCollisionInput() const
{
    camCOLLISION_INPUT input;
    FillCollisionInput(input);
    return input;
}

void camRIG::FillCollisionInput(camCOLLISION_INPUT& input) const
{
    input.upFrame = upFrame;
    input.viewOffset = viewOffset;
    input.pivotOffset = pivotOffset;
    input.viewDistance = distance;
    input.smoothedOffset = smoothedOffset;
    input.smoothedDistance = smoothedDistance;
    input.rotation = rotation;
    input.focus = focus;
    input.lookMatrix = lookMatrix;
    input.filter = m_filter;
    // A reused input may hold points of an earlier request; false makes camComputeCollision ignore
    // them. RequestCollision therefore sets its points after this call.
    input.hasPoints = false;
}

void camRIG::RequestCollision() { RequestCollision(GetPivotPoint()); }

void camRIG::RequestCollision(const m3dV& pivot)
{
    if (!CollisionOn())
        return;
    camCOLLISION_INPUT local;
    // The last query is still out: this one is answered now.
    const bool queue = m_collision.GetState() != 0;
    // The query's own input is written only when none is out; otherwise a pending Execute would
    // run with the values of a newer request.
    camCOLLISION_INPUT& input = queue ? m_collision.Input() : local;
    FillCollisionInput(input);
    input.pivot = pivot;
    input.forward = Forward();
    input.hasPoints = true;
    if (queue) {
        // Even when no world exists and the result is ready on return, it is applied only by the
        // next Update.
        m_collision.Queue();
        return;
    }
    camCOLLISION_RESULT result;
    camComputeCollision(input, result);
    ApplyCollision(result);
}

void camRIG::ApplyCollision(const camCOLLISION_RESULT& result)
{
    adjustedOffset = result.scaledOffset;
    adjustedDistance = result.scaledDistance;
    smoothedOffset = result.smoothedOffset;
    smoothedDistance = result.smoothedDistance;
    if (result.blocked) {
        // Kept for the getters; the smoothed values were already stepped in camComputeCollision,
        // blocked or not.
        m_smoothedOffsetBlend = camCollisionSmoothing();
        m_smoothedDistanceBlend = camCollisionSmoothing();
    } else {
        m_smoothedOffsetBlend = m_viewOffsetBlend;
        m_smoothedDistanceBlend = m_distanceBlend;
    }
    if (result.blocked && result.hit) {
        // The next query starts its smoothing from these values, so the camera eases on from the
        // place it jumped to.
        smoothedOffset = adjustedOffset;
        smoothedDistance = adjustedDistance;
    }
}

void camRIG::UpdateLookAxes()
{
    // The rig's own update and the camera's both ask, mostly with the same
    // orientations.
    const bool sameUp = m_lookValid && camSameBits(m_lookUpFrame, upFrame);
    // Bits are compared, so 0.0 and -0.0 count as different; that costs a rebuild but never keeps
    // outdated axes.
    const bool sameRotation = m_lookValid && camSameBits(m_lookRotation, rotation);
    if (sameUp && sameRotation)
        return;
    // The up frame mostly stays while the rotation turns.
    if (!sameUp) {
        m_lookUpFrame = upFrame;
        m_lookUp = RigTurned(upFrame, {0.0f, 1.0f, 0.0f});
    }
    if (!sameRotation) {
        m_lookRotation = rotation;
        m_lookForward = RigForward(rotation);
    }
    m_lookValid = true;
    const m3dV& up = m_lookUp;
    // For unit vectors the length of the cross is the sine of the angle between them, so the 0.2
    // limit is met within about 11.5 degrees of the up or its opposite.
    m3dV x = m3dV::Cross(up, m_lookForward);
    // Looking along the up: the rotation's up stands in for its forward.
    if (x.Length() < 0.2f)
        x = m3dV::Cross(up, RigTurned(rotation, {0.0f, 1.0f, 0.0f}));
    x.Normalize();
    // The three axis rows, the identity's last column and position row.
    RigSetRow(lookMatrix, 0, x);
    RigSetRow(lookMatrix, 1, up);
    // This is the forward flattened square to the up: with up (0, 1, 0) and forward (0, -0.7, 0.7)
    // it gives (0, 0, 1), so pitch does not tilt the view offset.
    RigSetRow(lookMatrix, 2, m3dV::Cross(x, up));
    lookMatrix.m[0][3] = lookMatrix.m[1][3] = lookMatrix.m[2][3] = 0.0f;
    lookMatrix.m[3][0] = lookMatrix.m[3][1] = lookMatrix.m[3][2] = 0.0f;
    lookMatrix.m[3][3] = 1.0f;
}

m3dV camRIG::Forward() const
{
    // A rotation written since the last UpdateLookAxes fails the comparison and is turned afresh.
    return m_lookValid && camSameBits(m_lookRotation, rotation) ? m_lookForward : RigForward(rotation);
}

m3dV camRIG::LookRotated(const m3dV& v) const { return RigInFrame(lookMatrix, v); }

m3dV camRIG::GetPivotPoint() const { return focus + RigTurned(upFrame, pivotOffset); }

void camRIG::GetPoints(m3dV* camera, m3dV* pivot, m3dV* offsetPoint) const
{
    const m3dV p = GetPivotPoint();
    // The look matrix dates from the last UpdateLookAxes while Forward follows the current
    // rotation, so call UpdateLookAxes after writing an orientation.
    const m3dV o = p + LookRotated(smoothedOffset);
    if (pivot)
        *pivot = p;
    if (offsetPoint)
        *offsetPoint = o;
    if (camera)
        *camera = o - Forward() * smoothedDistance;
}

void camRIG::PlaceCamera() { GetPoints(&position, nullptr, nullptr); }

m3dV camRIG::GetTargetCameraPosition() const
{
    // Combines the target pivot, offset and distance with the current focus, up frame and
    // rotation; targetFocus and targetRotation are not read.
    return focus + RigTurned(upFrame, m_targetPivot) + LookRotated(m_targetViewOffset) -
           RigForward(rotation) * m_targetDistance;
}

void camRIG::BuildMatrix(m3dMATR& out) const
{
    rotation.ToMatrix(out);
    // Uses the stored position, so PlaceCamera or the camera's own write must come first.
    RigSetRow(out, 3, position);
}
