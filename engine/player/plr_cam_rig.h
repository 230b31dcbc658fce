// camRIG: the camera rig of one player camera, and its collision query.
//
// The rig holds six members, each a current value moved toward its target
// by its blend kind (plr_cam_blend.h; a member without a kind keeps the
// value its owner writes): the first orientation (the camera's rotation),
// the second orientation (the up frame), the base position (the focus),
// the pivot offset (local, turned by the up frame), the view offset (in the
// look frame) and the view distance. From them:
//
//   pivot point  = focus + upFrame(pivot offset)
//   offset point = pivot point + look matrix(smoothed view offset)
//   camera point = offset point - forward x smoothed view distance
//
// where forward is the rotation's z axis and the look matrix the frame of
// UpdateLookAxes: x = up of the up frame x forward (the up of the rotation
// in place of forward when that cross is shorter than 0.2), y = the up
// frame's up, z = x x y. Rotations are quaternions (w first), matrices
// row-vector: rows x, y (up), z (forward) and the position.
//
// Collision (flag word: 1 off, 2 on, 4 reset): RequestCollision hands the
// rig's camCOLLISION (a deferred item of the collision world) a copy of its
// input; the world runs camComputeCollision: the filter's Notify, then a
// sphere of radius 0.2 swept from the pivot point to the offset point and to
// the camera point gives the free fraction L (the smaller), the scaled offset
// and distance are the view offset and distance x L, and the smoothed ones
// move toward them by the collision smoothing kind (proportional, speed 14)
// over the frame time. Update applies the last collected result
// (ApplyCollision): the scaled values become the collision-adjusted ones, the
// smoothed the rig's; when the way is blocked and a segment from the smoothed
// offset point to the smoothed camera point still touches something, the
// smoothed values jump to the adjusted ones (the camera never stays inside a
// wall). A request while the last one is still queued computes at once;
// without a collision world a request runs at once too. With collision not
// on, the smoothed and adjusted values are the unscaled ones.
//
// Reset (flag 4, one update): every member takes its target, the smoothed
// and adjusted values the unscaled ones, and no collision result applies.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/col/cdt_deferred.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/player/plr_cam_blend.h"

class cdtFILTER;

// Bits of the rig's flag word.
enum : uint32_t {
    camRIG_COLLISION_OFF = 0x1,
    camRIG_COLLISION_ON = 0x2,
    camRIG_RESET = 0x4,
};

// What a collision query needs, copied from the rig.
struct camCOLLISION_INPUT {
    m3dQUAT upFrame;
    m3dV viewOffset = {0.0f, 0.0f, 0.0f};
    m3dV pivotOffset = {0.0f, 0.0f, 0.0f};
    float viewDistance = 0.0f;
    m3dV smoothedOffset = {0.0f, 0.0f, 0.0f};
    float smoothedDistance = 0.0f;
    m3dQUAT rotation;
    m3dV focus = {0.0f, 0.0f, 0.0f};
    m3dMATR lookMatrix;
    cdtFILTER* filter = nullptr;
    // The pivot point and the forward when the rig has them at hand (the
    // same turns of the up frame and the rotation); else they are computed.
    m3dV pivot = {0.0f, 0.0f, 0.0f};
    m3dV forward = {0.0f, 0.0f, 0.0f};
    bool hasPoints = false;
};

struct camCOLLISION_RESULT {
    m3dV scaledOffset = {0.0f, 0.0f, 0.0f};
    float scaledDistance = 0.0f;
    m3dV smoothedOffset = {0.0f, 0.0f, 0.0f};
    float smoothedDistance = 0.0f;
    uint8_t blocked = 0;
    uint8_t hit = 0;
    uint32_t frame = 0;   // the frame counter when computed
};

// a + (b - a) x t per coordinate, and the spherical blend of two rotations
// (m3dQUAT::Slerp): how the camera blends positions and rotations.
// Whether two values hold the same bits: a step over the same inputs
// would give the same result, so its last one may be kept.
template <class T>
inline bool camSameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
inline m3dV camLerpPoint(const m3dV& a, const m3dV& b, float t) { return a + (b - a) * t; }
inline m3dQUAT camSlerp(const m3dQUAT& a, const m3dQUAT& b, float t)
{
    m3dQUAT out;
    m3dQUAT::Slerp(a, b, t, out);
    return out;
}

// The collision smoothing kind: proportional, speed 14, maximum speed
// 2,000,000, no root compensation; shared by every rig.
camBLEND* camCollisionSmoothing();

// The free part of the way from `from` to `to` for a sphere of the radius:
// 1 for a way of 1e-6 or less or nothing hit, else the distance to the
// contact over the length, clamped into [0, 1]. The hit point (optional)
// is the sphere's centre at contact, else `to`.
float camFreeFraction(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, m3dV* hitPoint = nullptr);
// The collision of the input, as described above; the result's frame is
// the frame counter.
void camComputeCollision(const camCOLLISION_INPUT& input, camCOLLISION_RESULT& result);

// The rig's deferred collision query. State word: -1 before any result,
// 0 while queued, 1 once collected.
class camCOLLISION : public cdtDEFERRED_ITEM {
public:
    // The sweep radius.
    static constexpr float kRadius = 0.2f;

    // Queues the query of the input as it stands (the owner writes it in
    // place first, through Input) with the collision world; runs it at once
    // without one.
    void Queue();
    camCOLLISION_INPUT& Input() { return m_input; }
    void Execute() override;
    void Finish() override;
    int32_t GetState() const { return m_state; }
    // The last collected result (zero before the first).
    const camCOLLISION_RESULT& GetResult() const { return m_result; }
    bool HasResult() const { return m_hasResult; }

private:
    camCOLLISION_INPUT m_input;
    camCOLLISION_RESULT m_computed;
    camCOLLISION_RESULT m_result;
    int32_t m_state = -1;
    bool m_executed = false;
    bool m_hasResult = false;
};

class camRIG {
public:
    camRIG();

    // Once a frame: blends the members toward their targets (all at once
    // under the reset flag), applies the last collision result (computing
    // it now when there is none yet), clears the reset flag and updates the
    // look axes.
    void Update(float dt);
    // Queues the collision query for the current values (nothing when
    // collision is off or not on).
    void RequestCollision();
    // The same, with the pivot point the caller has just taken from
    // GetPoints (the focus, up frame and pivot offset unchanged since).
    void RequestCollision(const m3dV& pivot);
    void ApplyCollision(const camCOLLISION_RESULT& result);
    // The look matrix from the two orientations (position zero).
    void UpdateLookAxes();
    // The three points above; each output optional.
    void GetPoints(m3dV* camera, m3dV* pivot, m3dV* offsetPoint) const;
    // The rotation's matrix at the stored camera position.
    void BuildMatrix(m3dMATR& out) const;
    // position := the camera point of the current values.
    void PlaceCamera();
    // The pivot point.
    m3dV GetPivotPoint() const;
    // The camera point the targets would give, unsmoothed and unscaled.
    m3dV GetTargetCameraPosition() const;

    // What a mode hands over: the view offset, the distance and the pivot
    // offset it aims at.
    void SetTargets(const m3dV& viewOffset, float distance, const m3dV& pivot);
    // The kinds of the pivot offset, the view offset and the distance
    // (null: instant).
    void SetBlends(camBLEND* pivot, camBLEND* viewOffset, camBLEND* distance);
    camBLEND* GetPivotBlend() const { return m_pivotBlend.Get(); }
    camBLEND* GetViewOffsetBlend() const { return m_viewOffsetBlend.Get(); }
    camBLEND* GetDistanceBlend() const { return m_distanceBlend.Get(); }
    // The kinds of the smoothed offset and distance: the collision
    // smoothing while blocked, else the view offset's and distance's.
    camBLEND* GetSmoothedOffsetBlend() const { return m_smoothedOffsetBlend.Get(); }
    camBLEND* GetSmoothedDistanceBlend() const { return m_smoothedDistanceBlend.Get(); }
    const m3dV& GetTargetViewOffset() const { return m_targetViewOffset; }
    float GetTargetDistance() const { return m_targetDistance; }
    const m3dV& GetTargetPivot() const { return m_targetPivot; }
    // The kinds of the rotation and the focus (null: kept as written).
    void SetRotationBlend(camBLEND* blend) { m_rotationBlend = blend; }
    void SetFocusBlend(camBLEND* blend) { m_focusBlend = blend; }
    void SetUpTransition(const camBLEND_PTR& blend) { m_upBlend = blend; }
    camBLEND* GetUpTransition() const { return m_upBlend.Get(); }
    // The collision filter; collision is on (flag 2) while there is one.
    void SetFilter(cdtFILTER* filter);
    cdtFILTER* GetFilter() const { return m_filter; }
    const camCOLLISION& GetCollision() const { return m_collision; }
    // The collision input of the current values.
    camCOLLISION_INPUT MakeCollisionInput() const;
    void FillCollisionInput(camCOLLISION_INPUT& input) const;
    // The root velocity the vector kinds compensate (zero until set): the
    // player camera gives it the followed body's root motion each frame
    // before Update.
    void SetRootVelocity(const m3dV& velocity) { m_rootVelocity = velocity; }
    const m3dV& GetRootVelocity() const { return m_rootVelocity; }

    // The members the camera writes and reads. The player camera gives
    // rotation and focus no kind: it composes them each frame.
    m3dQUAT rotation;
    m3dQUAT targetRotation;
    m3dQUAT upFrame;
    m3dQUAT targetUpFrame;
    m3dV focus = {0.0f, 0.0f, 0.0f};
    m3dV targetFocus = {0.0f, 0.0f, 0.0f};
    m3dV pivotOffset = {0.0f, 0.0f, 0.0f};
    m3dV viewOffset = {0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    // The collision-adjusted and the smoothed view offset and distance.
    m3dV adjustedOffset = {0.0f, 0.0f, 0.0f};
    float adjustedDistance = 0.0f;
    m3dV smoothedOffset = {0.0f, 0.0f, 0.0f};
    float smoothedDistance = 0.0f;
    m3dMATR lookMatrix;
    // The placed camera position (PlaceCamera; the camera may replace it).
    m3dV position = {0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;

private:
    bool CollisionOn() const { return !(flags & camRIG_COLLISION_OFF) && (flags & camRIG_COLLISION_ON); }
    m3dV LookRotated(const m3dV& v) const;
    // The rotation's z axis (the look frame's, while the rotation is the
    // one it was made from).
    m3dV Forward() const;
    // The orientations the look matrix was last made from, the up frame's
    // y axis and the rotation's z axis.
    m3dQUAT m_lookUpFrame;
    m3dQUAT m_lookRotation;
    m3dV m_lookUp = {0.0f, 1.0f, 0.0f};
    m3dV m_lookForward = {0.0f, 0.0f, 1.0f};
    bool m_lookValid = false;

    m3dV m_targetViewOffset = {0.0f, 0.0f, 0.0f};
    m3dV m_targetPivot = {0.0f, 0.0f, 0.0f};
    float m_targetDistance = 0.0f;
    m3dV m_rootVelocity = {0.0f, 0.0f, 0.0f};
    camBLEND_PTR m_rotationBlend;
    camBLEND_PTR m_focusBlend;
    camBLEND_PTR m_pivotBlend;
    camBLEND_PTR m_viewOffsetBlend;
    camBLEND_PTR m_distanceBlend;
    camBLEND_PTR m_upBlend;
    camBLEND_PTR m_smoothedOffsetBlend;
    camBLEND_PTR m_smoothedDistanceBlend;
    cdtFILTER* m_filter = nullptr;
    camCOLLISION m_collision;
};
