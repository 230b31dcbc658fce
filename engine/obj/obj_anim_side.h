// objANIM_SIDE: the animation side of a placed instance, which the
// animation system attaches (objINSTANCE::SetAnimSide) and the instance
// drives without knowing its kind.
//
// The level of detail tells it the squared viewing distance each frame (-1
// while the instance is unseen or hidden). The deferred update
// (objINSTANCE::Update) asks it for the pose and skeleton; creation records
// read and select its current part; the instance's bounds may take the box
// of its current pose. A side without parts answers each of these with
// nothing: no parts, no box, no current part.
#pragma once

#include <cstdint>

struct m3dANIM_RANGE;
struct m3dBOX;
class m3dOBJECT;
struct objTRACK;

// Modes of objANIM_SIDE::UpdatePose.
enum : int32_t {
    objPOSE_ALL = 1,        // pose and skeleton
    objPOSE_SKELETON = 2,   // the skeleton alone
    objPOSE_ONLY = 4,       // the pose, the skeleton current
};

class objANIM_SIDE {
public:
    virtual ~objANIM_SIDE() = default;
    virtual void SetViewDistanceSq(float squaredDistance) = 0;

    // The number of the template's animation parts it plays (0 for none).
    virtual int32_t GetPartCount() const { return 0; }
    // Brings the pose up to date (objPOSE_...); runs under the instance lock.
    virtual void UpdatePose(int32_t) {}
    // The box of the first part's current pose in the instance's unscaled
    // local space; false when there is none.
    virtual bool GetPoseBox(m3dBOX&) const { return false; }
    // Deletes every part (the scene removes the instance).
    virtual void ClearParts() {}
    // The current part (-2 for a combined part), its time and whether it
    // loops; false when nothing plays.
    virtual bool GetCurrentPart(int32_t&, float&, bool&) const { return false; }
    // Plays part (0 .. GetPartCount() - 1) from time clamped to its range,
    // looping or once; false when it cannot.
    virtual bool SelectPart(int32_t, float, bool) { return false; }
    // The channel that animates a node of the instance; DefaultNodeChannel
    // unless the side knows better.
    virtual const objTRACK* GetNodeChannel(const m3dOBJECT& node, const m3dANIM_RANGE* range) const
    {
        return DefaultNodeChannel(node, range);
    }
    // With a range the node's channel in the range's clip
    // (m3dOBJECT::FindRangeChannel); without one the channel of its nodeId
    // in the animation of the node's instance's template (none without an
    // instance). Null without one (obj_anim_side.cpp).
    static const objTRACK* DefaultNodeChannel(const m3dOBJECT& node, const m3dANIM_RANGE* range);
};
