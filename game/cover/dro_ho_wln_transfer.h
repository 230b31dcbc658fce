// The transfer motion of a wall jump or flip (hoWLN_TRANSFER_MOTION): the
// motion source (engine/nav/nav_motion_source.h) the wall movement plugs
// into a character's body for the length of the move. Every frame it
// answers the body's motion from the playing animation and its two
// placements, so that the body leaves the start placement and arrives at
// the goal placement with the goal's orientation.
//
// Create copies the placements, takes a use of the kept object and
// computes the frames: the start frame from the start placement when it is
// set and valid, the goal frame from the goal placement, and a roll when
// the owner's instance would arrive upside down: with M its world matrix,
// when M's z axis is within 45 degrees of the goal's and M's y axis more
// than 140 degrees from the goal's about the goal's z, d = the signed angle
// from M's y to the goal's negated y about the goal's x; |d| < 45 schedules
// a roll of 45 - d degrees.
//
// ComputeMotion (per frame):
// 1. No animation layer: the identity motion.
// 2. The frames are refreshed from their placements; by the playing
//    template's flags (hoTRANSFER_APPROACH, hoTRANSFER_FOLLOW, from the
//    sequence's ITRC_TYPE: hoTransferFlagsOf):
//    - approach: the position closes on the goal by the state's speed, or
//      without one by min(f / dt, 3) (f the distance), never past it; past
//      the layer's blend point the state's speed becomes 6.86 and its turn
//      rate max(r, its default), r = |angle to the goal's forward| x 30 /
//      (end - time) while that angle exceeds 1 degree and time < end, else
//      84.9, and the base's turning step turns the body; before it the
//      rotation is the state's;
//    - follow: past the layer's end the state's motion composed with the
//      step onto the goal frame (hoComposeMotion); before it the state's
//      motion plus the way to the goal spread over the layer's remaining
//      time, its rotation turned (at most 300 x dt) so that the forward
//      points at the goal; past the blend point and (with a reference bone)
//      within 4 of the goal it turns toward the goal's forward too: about
//      the forward when the two forwards differ by less than 10 degrees (or
//      by at most 45 with less than 55 about the up), else (below 160)
//      about the up, at 4 x dt of the angle;
//    - neither: the identity motion.
// 3. In the attached mode (both mode bytes 4) with an owner that can attach
//    to its layer, the state's frame becomes the owner's attached frame for
//    the goal and the state is marked attached; otherwise with follow the
//    position is corrected by the offset of the reference bone from the
//    frame's position (times the share of the way the frame covers).
// 4. A scheduled roll turns by min(roll, 300 x dt) degrees a frame, about
//    the goal's x axis, until it is used up.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/nav/nav_motion_source.h"

struct animSEQ_PROPS;

// Template flags of the playing animation.
enum : uint32_t {
    hoTRANSFER_APPROACH = 0x1,
    hoTRANSFER_FOLLOW = 0x2,
};
// FREE_CORRECTOR of ITRC_TYPE is the approach, ROOTED_ANIM_AF the follow.
uint32_t hoTransferFlagsOf(const animSEQ_PROPS* props);

// The owner's animation layer now playing.
struct hoTRANSFER_LAYER {
    uint32_t flags = 0;       // hoTRANSFER_*
    float time = 0.0f;        // the animation's time
    float blendTime = 0.0f;   // the layer's blend point
    float endTime = 0.0f;     // the layer's end
};

// What the motion asks of the body's animation controller.
class hoTRANSFER_OWNER {
public:
    virtual ~hoTRANSFER_OWNER() = default;
    // The character instance's world matrix; false without one.
    virtual bool GetWorldMatrix(m3dMATR& out) const = 0;
    // The current layer; false when none plays.
    virtual bool GetLayer(hoTRANSFER_LAYER& out) const = 0;
    // The body's frame fixed to the goal through the animation's two
    // reference bones; false when the animation cannot attach to its layer.
    virtual bool AttachedFrame(const m3dMATR& goal, m3dMATR& out) const = 0;
};

class hoWLN_TRANSFER_MOTION final : public navMOTION_SOURCE {
public:
    // The owner outlives the motion. The start placement may be empty.
    static hoWLN_TRANSFER_MOTION* Create(const hoTRANSFER_OWNER* owner, const gsOBJ_PATH& goal, const gsOBJ_PATH& start,
                                         const dsSHARED_PTR<navMOTION_SOURCE>& kept);

    ~hoWLN_TRANSFER_MOTION() override = default;
    void ComputeMotion(navMOTION_STATE& state, navMOTION& out) override;
    // The goal placement's matrix; true.
    bool GoalMatrix(m3dMATR& out) override;
    // The goal placement is valid, and the start placement too when set.
    bool IsValid() override;
    bool KeptObject(dsSHARED_PTR<navMOTION_SOURCE>& out) const override;
    void SetKeptObject(const dsSHARED_PTR<navMOTION_SOURCE>& kept) override { m_kept = kept; }
    // Forwarded to the kept object.
    void Tick(float dt) override;

    const navMOTION& GetGoalFrame() const { return m_goalFrame; }
    const navMOTION& GetStartFrame() const { return m_startFrame; }
    const m3dV& GetStartPosition() const { return m_startPosition; }
    float GetRemainingRoll() const { return m_roll; }

private:
    hoWLN_TRANSFER_MOTION() = default;
    void ComputeFrames();
    void RefreshFrames();
    void Approach(navMOTION_STATE& state, const hoTRANSFER_LAYER& layer, navMOTION& out) const;
    // The share of the way to the goal this frame covers.
    float Follow(navMOTION_STATE& state, const hoTRANSFER_LAYER& layer, navMOTION& out);

    navMOTION m_goalFrame;
    const hoTRANSFER_OWNER* m_owner = nullptr;
    gsOBJ_PATH m_goal;
    gsOBJ_PATH m_start;
    dsSHARED_PTR<navMOTION_SOURCE> m_kept;
    m3dV m_startPosition{0.0f, 0.0f, 0.0f};
    navMOTION m_startFrame;
    float m_roll = 0.0f;
};
