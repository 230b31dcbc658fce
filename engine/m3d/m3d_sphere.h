// Bounding spheres.
//
// m3dSPHERE {centre, radius} is the quick containment and ray volume of
// collision, effects and visibility code. A sphere is valid when its radius
// is above 1e-6. A point on the surface counts as inside.
#pragma once

#include "engine/m3d/m3d_vector.h"

struct m3dSPHERE {
    m3dV centre;
    float radius;

    bool IsValid() const { return radius > 1e-6f; }
    // True unless the squared distance from the centre exceeds radius².
    bool Contains(const m3dV& p) const;

    // 2 when p is inside; 0 when it is farther than radius + margin from
    // the centre; otherwise 1 with the distance outside the surface, p
    // projected onto the surface and index -1 (each output optional).
    int ClassifyPoint(const m3dV& p, float margin, m3dV* surface, float* dist, int* index) const;

    // Ray parameter t of origin + t * dir on the surface: the nearer
    // non-negative root. False when the ray misses, when both roots are
    // negative, or when dir has (nearly) zero length.
    bool IntersectRay(const m3dV& origin, const m3dV& dir, float& t) const;

    // 2 for an origin strictly inside (point = origin, object = null);
    // 1 for a hit no farther than maxDist from the origin (point = the hit,
    // index -1); 0 otherwise. Outputs are optional.
    int RayCast(const m3dV& origin, const m3dV& dir, float maxDist, m3dV* point, void** object, int* index) const;
    // RayCast against the sphere grown by thickness; true for results 1 and 2.
    bool RayCastThick(const m3dV& origin, const m3dV& dir, float maxDist, float thickness, m3dV* point, void** object,
                      int* index) const;

    // 0 when the sphere reaches the plane; 1 when the centre lies behind it
    // (normal · (centre - planePoint) < 0), -1 when in front.
    int PlaneSide(const m3dV& planePoint, const m3dV& normal) const;

    // The sphere around the points: centred on the midpoint of the farthest
    // pair, radius the largest distance from there plus 1e-4. False, and the
    // sphere unchanged, for a count of 0 or less.
    bool FromPoints(const m3dV* points, int count);

    // Every centre component and the radius within 1e-5.
    bool IsEqual(const m3dSPHERE& o) const;
    void Grow(float amount) { radius += amount; }
};
