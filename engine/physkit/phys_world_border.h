// The world border: after each substep every active body whose bounds
// leave the broad-phase box is marked as having left the world (its link's
// state bit 0x80), its object's body set is told (runtime flags 0x01 and
// 0x02, a new main-body choice), and the body is then stopped where it is:
// its velocities go to zero and it sleeps. A body counts once per crossing:
// the mark clears when its bounds are inside the box again.
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

class btCollisionObject;
class btDiscreteDynamicsWorld;

// The marking for one body that crossed the border (a body without a link
// is only stopped).
void physOnBodyLeftWorld(btCollisionObject* object);
// The check of every body of the world against the box; answers how many
// bodies crossed it now.
int physCheckWorldBorder(btDiscreteDynamicsWorld* world, const m3dV& boxMin, const m3dV& boxMax);
