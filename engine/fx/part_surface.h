// The surfaces a particle emitter finds around its node when a description
// is bound to it: the floor below and the ceiling above, each the plane
// through three hits of vertical queries of the collision world on a
// circle around the node. The emitter's particles then bounce off it, or
// the emitter is moved onto it.
#pragma once

class m3dOBJECT;
struct partPLANE;

// The floor under the object: three queries straight down over `distance`
// from points on a horizontal circle of `radius` around the object's
// position raised by 1.1 x radius along its Y axis. The plane through the
// three hits (its normal up for a level floor); a floor tilted by more
// than 10 degrees gives the level plane at the lowest hit. False, plane
// untouched, when any of the three queries misses.
bool partFindFloor(m3dOBJECT& object, float radius, float distance, partPLANE& plane);
// The ceiling over the object: three queries straight up from the circle
// around its position lowered by 0.1; the plane through the hits, its
// normal down for a level ceiling (no tilt check). False when any misses.
bool partFindCeiling(m3dOBJECT& object, float radius, float distance, partPLANE& plane);
