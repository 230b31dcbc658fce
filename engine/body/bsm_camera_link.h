// The body's answers to the player camera (plrCAM_BODY_LINK,
// engine/player/plr_cam_body.h): what the body's first "anim_simple" part
// plays on its first layer and the root motion the movers follow.
//
//   animation    the key on part 0 of the part's set, its playback time and
//                its end (the range's duration); its template's
//                "CAMERA_PRESET", "SHAKE_PRESET", "USE_CAMERA_LOC" and
//                "USE_CAMERA_LOC_AS_ROOT"; the times of its event slots whose
//                tags hold "cam_cut" ("&cam_cut" in the event's text);
//                whether the set's current events hold "cam_blend". The identity is never 0 and stays the same
//                while the same key plays.
//   locator      the node "CAMERA" of the body's instance posed by that
//                animation at a playback time, times the instance's scaled
//                world matrix.
//   root motion  the animation's root speed in the world, times the body's
//                root scale; zero while the body's root motion is off.
//   interest     the matrix of the interaction the body's mover holds (a
//                cover point, a held line or link, a zero-gravity flight:
//                its target's), while that interaction is valid and has
//                one; the body never asks for the view turned round.
//
//   jump frame   the frame of the hideout point the body's latest
//                weightless jump flew to (kept in the body's record when
//                the flight starts); none before the first jump.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class bfsmBODY;
struct bfsmBODY_DATA;
struct plrCAM_ANIMATION;

// The name of the camera-locator node.
inline constexpr const char* bsmCAMERA_LOCATOR_NODE = "CAMERA";

// False when the body's animation part is on no set or plays nothing.
bool bsmCameraAnimation(const bfsmBODY& body, plrCAM_ANIMATION& out);
// False as above, or without an instance or a locator node.
bool bsmCameraLocator(const bfsmBODY& body, float time, m3dMATR& out);
m3dV bsmRootVelocity(const bfsmBODY& body);
// False without a held interaction, with one that is not valid, or with
// one that has no matrix (out is then unchanged).
bool bsmCameraInterest(const bfsmBODY& body, m3dMATR& out);
// The frame of the body's latest weightless jump: the position, up and
// forward of the hideout point its flight went to; false before the first.
bool bsmJumpFrame(const bfsmBODY_DATA& record, m3dV& position, m3dV& forward, m3dV& up);

// Installs the link for the bodies objects own (bsmFindBody); once, later
// calls keep it.
void bsmInstallCameraBodyLink();
