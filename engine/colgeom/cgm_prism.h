// Vertical prisms: a convex footprint in the (x, z) plane extruded between
// two heights.
//
// In practice the footprint is an oriented rectangle fitted around a point
// set (an object's world vertices, the points of a grass or domain area) and
// then grown. A fitted footprint has four corners c0 ... c3 along the
// rectangle's edges, counter-clockwise in (x, z); its eight 3D corners are
// k0 ... k3 = (c_i.x, yMin, c_i.z) and k4 ... k7 = (c_i.x, yMax, c_i.z).
// Faces, each four points with the normal outward: 0 = (k4, k5, k1, k0),
// 1 = (k5, k6, k2, k1), 2 = (k2, k6, k7, k3), 3 = (k3, k7, k4, k0),
// 4 = bottom (k0, k1, k2, k3), 5 = top (k7, k6, k5, k4).
// Angles are degrees.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_sphere.h"

// A box as origin, three axes and a length along each.
struct cgmBOX_DESC {
    m3dV origin;
    m3dV axis[3];
    float length[3];
};

struct cgmPRISM {
    m3dPOLY2 footprint;   // (x, z) pairs
    float yMin;
    float yMax;

    // The heights span the points; the footprint is the rectangle of least
    // half perimeter over the directions 0, 5, ..., 85 degrees. Nothing
    // happens for count <= 0.
    void FitToPoints(const m3dV* points, int32_t count);
    // The rectangle [x0, x1] x [z0, z1] of the frame turned by angle about y,
    // widened by 1e-6 on each side, its corners turned back; heights kept.
    void SetFromRotatedRect(float angle, float x0, float x1, float z0, float z1);
    // The points' extents in the frame turned by angle about y (x' = x cos +
    // z sin, z' = -x sin + z cos); a single point's grow by 0.1 each side.
    // Answers (xMax - xMin) + (zMax - zMin).
    static float RotatedExtent(const m3dV* points, int32_t count, float angle, float& xMin, float& xMax, float& zMin,
                               float& zMax);

    // Moves the sides outward along the rectangle's axes: c0-c3 by low.x,
    // c1-c2 by high.x, c0-c1 by low.z, c2-c3 by high.z; yMin down by low.y,
    // yMax up by high.y. False (the move still made) when a negative growth
    // inverts the rectangle.
    bool Expand(const m3dV& high, const m3dV& low);
    bool Expand3(float x, float y, float z);
    bool ExpandAll(float s);

    // Within the heights (0.001 slack) and the footprint (0.2 tolerance).
    bool Contains(const m3dV& p) const;
    // A convex counter-clockwise four-cornered footprint with right angles,
    // equal opposite sides and heights in order.
    bool IsRectangle() const;

    void Corners(m3dV out[8]) const;
    // Face 0 ... 5 as above; another number gives count 4, points unwritten.
    void Face(int number, m3dPOLY& out) const;
    void Faces(m3dPOLY out[6]) const;
    void Center(m3dV& out) const;
    // The centre and the distance to k0 plus 0.1.
    void BoundingSphere(m3dSPHERE& out) const;
    // Every corner in the sphere grown by 1e-4.
    bool IsInsideSphere(const m3dSPHERE& sphere) const;
    // -1 when every corner lies on the positive side or on the plane, 1 when
    // every one lies on the negative side, 0 when they straddle.
    int ClassifyPlane(const m3dV& point, const m3dV& normal) const;
    // The frame at k0 with x along c1 - c0, y up and z along c3 - c0, and
    // its inverse; false when the frame cannot be inverted.
    void LocalFrame(m3dMATR& out) const;
    bool WorldToLocal(m3dMATR& out) const;
    // Origin k0; axes c1 - c0, up and c3 - c0 (horizontal, normalised; a
    // zero axis becomes up) with the edge lengths and yMax - yMin.
    void Describe(cgmBOX_DESC& out) const;
    // 2 when start is inside (hit = start, distance 0); else 1 with the
    // first face (0 ... 5) the ray enters from the front at a point inside
    // it; 0 when none. Outputs optional.
    int RayHit(const m3dV& start, const m3dV& dir, m3dV* hit, float* distance, int* face) const;
    // 1 when start is inside (outputs untouched); else 1 with the first face
    // (0 ... 5) that the segment from start to start + dir x length, swept with the radius,
    // reaches (m3dCapsulePolygon): the closest points of the segment and the
    // face and the face number; 0 when none. Outputs optional.
    int SegmentHitsFace(const m3dV& start, const m3dV& dir, float length, float radius, m3dV* segPoint, m3dV* facePoint,
                        int* face) const;
    // 2 when point is inside; else 1 with the nearest point of a face seen
    // from its front (m3dPointPolygonDist) closer than maxDist, its distance
    // and the face; 0 when none is. Outputs optional.
    int NearestFace(const m3dV& point, float maxDist, m3dV* nearest, float* distance, int* face) const;
};
