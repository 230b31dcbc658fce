// Root motion queries: the root part of a template, the speed of the
// root in the sequence the first layer plays, and the first layer's root
// motion of the last frame in the instance's space and scale.
//
// Main thread (the set's and the template's owner).
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class objBODY_SET;
struct objTEMPLATE_ANIM;
class objINSTANCE;
class objTEMPLATE;
struct m3dXFORM;

// The template's root part: the channel (bone index) of its descendant
// named "ROOT", else of its root object. 0 without a part table, when the
// table has a root part already or without a root object; the object's
// (negative) bone index when it has none; otherwise 1, and with rebuild the
// static collision boxes are rebuilt.
int32_t animSetRootPart(objTEMPLATE& tpl, bool rebuild);

// The root motion of a clip taken from its track `track`: the track's
// position and rotation (constants and splines) move into the clip's root
// motion, the track keeping its scale and visibility. Nothing for a track
// outside the clip.
void animTakeRootTrack(objTEMPLATE_ANIM& clip, int32_t track);

// The root's speed at the end of the sequence layer 0's tree heads to:
// the root position at the end frame less the frame before, times frame
// span over length, times the mean of the instance's axis scales. False
// for a sequence under 0.01 s or 1 frame, or without a root position track.
bool animGetRootSpeed(const objBODY_SET& set, m3dV& out);

// Layer 0's root motion of the last frame: its displacement turned by the
// instance's world rotation and scaled by the mean axis scale, and its
// rotation, into out (position and rotation parts). False without one.
bool animGetWorldRootDelta(objINSTANCE& instance, m3dXFORM& out);
