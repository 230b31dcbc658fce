// What the player camera reads of the owner's character body: the current
// animation of the body's first animation part (its camera and shake
// presets, its camera locator, its "cam_cut" and "cam_blend" events), the
// interest transform, the latest jump segment and the root motion as a
// velocity (plrCAM_BODY for the camera controller, plrCAM_BODY_LINK for
// the owner's body by its actor).
//
// engine/body sits above this library, so the body installs its side here
// (plrSetCamBodyLink) at start-up. Without an installed link the camera
// sees the body's instance only: no animation, no locator, no root motion.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

// The body's current animation as the camera sees it.
struct plrCAM_ANIMATION {
    // The animation's identity; 0: no animation.
    uint32_t id = 0;
    // Playback times (seconds into the animation) of now and of its end.
    float time = 0.0f;
    float endTime = 0.0f;
    // The template texts "CAMERA_PRESET" and "SHAKE_PRESET" (empty: none).
    dsSTRID cameraPreset;
    dsSTRID shakePreset;
    // The template flags "USE_CAMERA_LOC" and "USE_CAMERA_LOC_AS_ROOT".
    bool useCameraLoc = false;
    bool locatorAsRoot = false;
    // Whether "cam_blend" is among the set's active events now.
    bool camBlendActive = false;
    // The playback times of the animation's event slots that carry "cam_cut".
    static constexpr int32_t MAX_CUTS = 26;
    float cutTimes[MAX_CUTS] = {};
    int32_t cutCount = 0;
};

// What the camera controller reads of the owner's body each frame.
class plrCAM_BODY {
public:
    virtual ~plrCAM_BODY() = default;
    // The body instance's world matrix; false without an instance.
    virtual bool GetWorldMatrix(m3dMATR& out) = 0;
    // The current animation (body part 0's); false without one.
    virtual bool GetAnimation(plrCAM_ANIMATION& out) = 0;
    // The animation's camera locator at the time, in the world (the node
    // times the instance's scaled matrix); false without a locator.
    virtual bool GetLocator(float time, m3dMATR& out) = 0;
    // The interest transform; turned: the body asks for the view turned
    // round. False without an interest.
    virtual bool GetInterest(m3dMATR& out, bool& turned) = 0;
    // The frame of the latest jump segment: its position, forward and up;
    // false without one.
    virtual bool GetJumpFrame(m3dV& position, m3dV& forward, m3dV& up) = 0;
};

// The body side, by the owner's actor. Each question answers false for an
// actor without a body.
class plrCAM_BODY_LINK {
public:
    virtual ~plrCAM_BODY_LINK() = default;
    virtual bool GetAnimation(iaIACTOR* owner, plrCAM_ANIMATION& out) = 0;
    virtual bool GetLocator(iaIACTOR* owner, float time, m3dMATR& out) = 0;
    // A body that keeps no interest or jump segment answers false.
    virtual bool GetInterest(iaIACTOR* /*owner*/, m3dMATR& /*out*/, bool& /*turned*/) { return false; }
    virtual bool GetJumpFrame(iaIACTOR* /*owner*/, m3dV& /*position*/, m3dV& /*forward*/, m3dV& /*up*/)
    {
        return false;
    }
    // The body's root motion as a world velocity (units a second); false
    // without a body, zero while its root motion is off.
    virtual bool GetRootVelocity(iaIACTOR* owner, m3dV& out) = 0;
};

// Installs the link (not owned; null removes it).
void plrSetCamBodyLink(plrCAM_BODY_LINK* link);
plrCAM_BODY_LINK* plrGetCamBodyLink();
// The root velocity through the installed link; zero without one or
// without a body.
m3dV plrBodyRootVelocity(iaIACTOR* owner);
