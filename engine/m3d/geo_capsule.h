// Capsule and view-cone tests of gameplay code.
//
// geoCAPSULE is the set of points nearer than radius to the segment from
// start to end; a cleared capsule (radius -1) contains nothing. The view
// cones take angles in degrees; their distance and angle limits are
// inclusive.
#pragma once

#include "engine/m3d/m3d_vector.h"

struct geoCAPSULE {
    m3dV start;
    m3dV end;
    float radius;

    // Radius -1: contains no point (the end points stay as they are).
    void Clear() { radius = -1.0f; }
    // The point's distance to the segment is below the radius (strict).
    bool Contains(const m3dV& p) const;
};

// The target is no farther than maxDistance from the apex and the angle
// between (target - apex) and direction is at most maxAngle. A target at the
// apex has angle 0.
bool geoInViewCone(const m3dV& target, const m3dV& apex, const m3dV& direction, float maxDistance, float maxAngle);

// Within maxDistance and outerAngle, the target counts when it lies inside
// innerAngle (strict) or nearer than nearDistance (strict).
bool geoInViewConeNear(const m3dV& target, const m3dV& apex, const m3dV& direction, float maxDistance,
                       float nearDistance, float innerAngle, float outerAngle);
