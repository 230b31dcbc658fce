// The physics layer's sphere cast against an oriented box (the kit's convex
// cast of a sphere shape against a box shape).
#pragma once

#include "engine/m3d/m3d_vector.h"

struct m3dOBOX;

// A sphere of radius moved from origin along the unit direction for length
// against box: false without contact within the length, else hitPoint is
// the point of the box first touched. A sphere that starts touching the box
// hits at once (its own centre's nearest box point).
bool physSphereCastOBox(const m3dV& origin, float radius, const m3dV& direction, float length, const m3dOBOX& box,
                        m3dV& hitPoint);
