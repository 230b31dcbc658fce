// Oriented boxes.
//
// m3dOBOX is a corner and three axes with a size along each: the box is the
// set corner + u axis[0] + v axis[1] + w axis[2] with 0 <= u <= size[0],
// 0 <= v <= size[1], 0 <= w <= size[2]. The axes are expected unit length,
// mutually perpendicular and right-handed; sizes are not negative. Fifteen
// floats in this order, as instance data and files keep them.
//
// Corners and faces number as for m3dBOX, in the box's own coordinates:
// corner 0 is the corner, 1 = 0 + axis0 size0, 2 = 1 + axis1 size1, 3 = 0 +
// axis1 size1, 4 to 7 = 0 to 3 + axis2 size2. Faces with outward normals:
// 0 -axis2, 1 +axis0, 2 +axis2, 3 -axis0, 4 -axis1, 5 +axis1; polygons
// 0: 3 2 1 0, 1: 1 2 6 5, 2: 4 5 6 7, 3: 0 4 7 3, 4: 0 1 5 4, 5: 2 3 7 6.
//
// Queries move into the box's own frame, where the box is the axis-aligned
// box {(0, 0, 0), sizes} (the local box), and use the m3dBOX tests there.
// The empty box (SetAxes) has the unset corner and sizes 0: the first point
// added becomes its corner.
#pragma once

#include <type_traits>

#include "engine/m3d/m3d_vector.h"

struct m3dBOX;
struct m3dPOLY;
struct m3dSPHERE;

inline constexpr m3dV m3dOBOX_UNSET = m3dV_UNSET;

struct m3dOBOX {
    m3dV corner;
    m3dV axis[3];
    float size[3];

    void Set(const m3dV& c, const m3dV& a0, const m3dV& a1, const m3dV& a2, const m3dV& sizes);
    // The axes (a null a2 becomes a0 x a1), then the empty state.
    void SetAxes(const m3dV& a0, const m3dV& a1, const m3dV* a2);
    // Centred on M's position: axis i = row i made unit (a zero row stays
    // zero), size i = |row i| s_i.
    void SetFromMatrix(const m3dMATR& M, float s0, float s1, float s2);
    // out = the box moved by M: the corner as a point, each axis times its
    // size as a direction, giving the new size and unit axis (the old axis
    // kept for a vector shorter than 1e-6). out may be this box.
    void Transform(const m3dMATR& M, m3dOBOX& out) const;
    // New sizes about the same centre.
    void SetSizes(float s0, float s1, float s2);
    // Grows by d on every side; InflateV by v.x along axis0 on both sides,
    // and so on.
    void Inflate(float d);
    void InflateV(const m3dV& v);
    // Grows along the fixed axes to take in the points (an empty box first
    // takes the first point as its corner).
    void AddPoints(const m3dV* points, int n);
    void AddOBox(const m3dOBOX& other);
    // The tight box of the points along their principal axes
    // (m3d_obox_fit.cpp); a count of 0 or less leaves the box unchanged.
    void FitPoints(const m3dV* points, int n);

    // Axes valid vectors and sizes finite; the corner is not looked at.
    bool IsValid() const
    {
        return axis[0].IsValid() && axis[1].IsValid() && axis[2].IsValid() && m3dIsFinite(size[0]) &&
               m3dIsFinite(size[1]) && m3dIsFinite(size[2]);
    }
    // corner + the half sizes along the axes.
    void GetCenter(m3dV& out) const;
    // The centre of face f (0..5); the box's centre for another f.
    void GetFaceCenter(int f, m3dV& out) const;
    void GetCorners(m3dV out[8]) const;
    // Face f's polygon (count 4) and outward normal, each when asked for; an
    // f outside 0..5 reads as 0.
    void GetFace(int f, m3dPOLY* poly, m3dV* normal) const;
    void GetFaces(m3dPOLY poly[6]) const;
    void GetLocalBox(m3dBOX& out) const;
    // The axis-aligned box of the eight corners.
    void GetAABB(m3dBOX& out) const;
    // The centre and the distance from it to the corner.
    void GetBoundingSphere(m3dSPHERE& out) const;
    // All eight corners within the sphere's radius + 1e-4.
    bool InsideSphere(const m3dSPHERE& sphere) const;
    // -1 when every corner lies on the normal's side of the plane or on it,
    // 1 when every corner lies behind it, 0 when they straddle it.
    int ClassifyPlane(const m3dV& planePoint, const m3dV& normal) const;
    // The box's frame from axis0 and axis1 (z = axis0 x axis1, y = z x
    // axis0): toLocal carries world points into box coordinates, toWorld
    // back; localBox = {(0, 0, 0), sizes}. The last two when asked for.
    void GetFrames(m3dMATR& toLocal, m3dMATR* toWorld, m3dBOX* localBox) const;

    // Within the box, with m3dBOX::Contains' tolerance of 1e-4.
    bool Contains(const m3dV& p) const;
    // m3dBOX::IntersectRay in the box's frame: 2 when the box holds the
    // origin (hit = the origin, distance 0, face 0), 1 for a hit within
    // maxDist (hit in world space; face an index of this box), else 0.
    int IntersectRay(const m3dV& origin, const m3dV& dir, float maxDist, m3dV* hit, float* dist, int* face) const;
    // As IntersectRay against the box grown by r, after making dir unit in
    // place (the caller's vector changes); 1 for a hit or an origin inside,
    // else 0.
    int IntersectRayInflated(const m3dV& origin, m3dV& dir, float maxDist, float r, m3dV* hit, float* dist,
                             int* face) const;
    // m3dBOX::SphereTest and SphereTestSq in the box's frame; closest comes
    // back in world space and side is a face of this box.
    int SphereTest(const m3dV& p, float r, m3dV* closest, float* dist, int* side) const;
    int SphereTestSq(const m3dV& p, float rSq, m3dV* closest, float* distSq, int* side) const;

    // Separating-axis test: the three axes of each box, then (unless a pair
    // of axes is parallel within 1e-6, which counts as overlapping) the nine
    // cross products. Touching boxes intersect.
    bool Intersects(const m3dOBOX& other) const;
    // False when the boxes' bounds do not meet, else Intersects.
    bool IntersectsBox(const m3dBOX& aabb) const;
    // The capsule around the segment from start along dir (made unit in
    // place) for length: whether it comes within radius of the box.
    bool IntersectsCapsule(const m3dV& start, m3dV& dir, float length, float radius) const;
};

static_assert(sizeof(m3dOBOX) == 60 && std::is_trivially_copyable_v<m3dOBOX>, "m3dOBOX is stored as fifteen floats");
