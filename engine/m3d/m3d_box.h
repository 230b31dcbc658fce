// Axis-aligned boxes.
//
// m3dBOX is {min, max}. Nothing forces min <= max: the empty box (Reset) has
// min = +2,000,000 and max = -2,000,000 on every axis, so that the first
// added point makes it that single point. Corner order: 0 = (min x, min y,
// min z), 1 = (max x, min y, min z), 2 = (max x, max y, min z), 3 = (min x,
// max y, min z), 4 to 7 = corners 0 to 3 with max z.
//
// Edges (index: corners): 0: 0-1, 1: 1-2, 2: 2-3, 3: 3-0, 4: 4-5, 5: 5-6,
// 6: 6-7, 7: 7-4, 8: 0-4, 9: 1-5, 10: 2-6, 11: 3-7. Faces with their outward
// normals: 0 -z, 1 +x, 2 +z, 3 -x, 4 -y, 5 +y; faces 1, 2 and 5 lie on the
// max corner, 0, 3 and 4 on the min corner. A face polygon lists its corners
// counter-clockwise seen from outside: 0: 0 3 2 1, 1: 1 2 6 5, 2: 4 5 6 7,
// 3: 0 4 7 3, 4: 1 5 4 0, 5: 3 7 6 2. Other code indexes these tables.
#pragma once

#include <algorithm>
#include <cfloat>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_sphere.h"

#include <xmmintrin.h>

struct m3dOBOX;

// A ray prepared for m3dBOX::IntersectRay against any number of boxes: the
// origin, the unit direction and, per axis, the reciprocal of the direction
// and the origin moved by how far the axis's planes are pushed out (towards
// the min planes and towards the max planes), each as one register of the
// three axes (the fourth lane unused). An axis along which the ray hardly
// moves (|dir| < 1e-6: the ray runs along its slab) takes 1e30 for its
// reciprocal and its planes 1e-6 further out, so that its slab gives an
// interval from far behind to far ahead when the origin lies within 1e-6 of
// it and one that is never reached (or already left) otherwise: the same
// slab test then serves every axis without a branch or a select. On every
// other axis the moved origins are the origin. A ray with no number in its
// origin or direction has no number for all of them, and misses every box.
// Made in registers (one division for the three axes), so that a ray made
// for a single test costs no trip through memory.
struct m3dBOX_RAY {
    __m128 from, inv, fromMin, fromMax;
    m3dV origin, dir;

    m3dBOX_RAY(const m3dV& o, const m3dV& unitDir) : origin(o), dir(unitDir)
    {
        from = Load(o);
        const __m128 d = Load(unitDir);
        // |d| by clearing the sign bits.
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
        const __m128 along = _mm_cmplt_ps(magnitude, _mm_set1_ps(1e-6f));
        const __m128 noNumber = _mm_cmpunord_ps(from, d);
        const __m128 across = _mm_div_ps(_mm_set1_ps(1.0f), d);
        // The usual ray, with a number everywhere and moving on every axis,
        // keeps its origin and reciprocals as they are (the unused lane, 0,
        // is left out of the test).
        if (__builtin_expect((_mm_movemask_ps(_mm_or_ps(along, noNumber)) & 7) == 0, 1)) {
            inv = across;
            fromMin = fromMax = from;
            return;
        }
        // A ray with no number in any component of its origin or direction
        // meets no box: its origin becomes no number on every axis (and so
        // do the moved origins below), so that the inside test fails and
        // every slab parameter is no number (no entry at or after 0). Once a
        // ray, not once a box.
        if (_mm_movemask_ps(noNumber) != 0)
            from = _mm_set1_ps(__builtin_nanf(""));
        // The reciprocal of an axis along its slab (infinite for 0) is
        // replaced.
        inv = _mm_or_ps(_mm_andnot_ps(along, across), _mm_and_ps(along, _mm_set1_ps(1e30f)));
        // min - pad - o is min - (o + pad): the pad goes with the ray, once,
        // not with every box.
        const __m128 pad = _mm_and_ps(along, _mm_set1_ps(1e-6f));
        fromMin = _mm_add_ps(from, pad);
        fromMax = _mm_sub_ps(from, pad);
    }

    // (v.x, v.y, v.z, 0) in three loads and moves: x and y as one 8-byte
    // load, z as one 4-byte load (which clears the lanes above it), never
    // reading past the vector's 12 bytes.
    static __m128 Load(const m3dV& v)
    {
        const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
        return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
    }
};

inline constexpr m3dV m3dBoxFaceNormals[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};

// The corner indices i and j of edge e (0..11); false, both untouched, for
// another e.
bool m3dBoxEdgeCorners(int e, int& i, int& j);

struct m3dBOX {
    m3dV min, max;

    void Reset();
    // Inline: the bounds of every moved instance are rebuilt from their
    // corners each time they are read.
    // A bound takes the point's coordinate unless it lies beyond it (so an
    // equal or unordered coordinate is taken): written as selections, which
    // compile to the processor's min and max without branches.
    void AddPoint(const m3dV& p)
    {
        min.x = min.x < p.x ? min.x : p.x;
        min.y = min.y < p.y ? min.y : p.y;
        min.z = min.z < p.z ? min.z : p.z;
        max.x = max.x > p.x ? max.x : p.x;
        max.y = max.y > p.y ? max.y : p.y;
        max.z = max.z > p.z ? max.z : p.z;
    }
    void AddPoints(const m3dV* points, int count);
    // Adds b's two corners as points: an empty b widens the box to the
    // whole world range, so callers add only boxes that hold points.
    void AddBox(const m3dBOX& b);
    void AddSphere(const m3dV& centre, float r);
    // Grows only the x bounds (by u) and the z bounds (by v).
    void AddPointXZ(const m3dV2& p);
    // min and max of the two points per axis.
    void FromTwoPoints(const m3dV& a, const m3dV& b);
    // The box of the points; then each extent below minSize becomes minSize
    // (max = min + minSize). A count of 0 or less leaves the box unchanged.
    void FromPointsMin(const m3dV* points, int count, float minSize);
    void FromPoints(const m3dV* points, int count) { FromPointsMin(points, count, 0.0f); }
    // Sets only the x and z bounds from the points (y untouched); then an x
    // or z extent below minSize becomes minSize (max = min + minSize).
    // A count of 0 or less leaves the box unchanged.
    void SetXZFromPoints(const m3dV* points, int count, float minSize);
    // The same from ground points (u is x, v is z).
    void SetXZFromPoints2DMin(const m3dV2* points, int count, float minSize);
    // Grows the x and z bounds over the ground points from their current
    // values, no minimum size.
    void SetXZFromPoints2D(const m3dV2* points, int count);
    // out = the box around this box's eight corners transformed by M.
    void FromTransformedBox(const m3dMATR& M, m3dBOX& out) const;

    // Grows the box by d on every side (a negative d shrinks it).
    void Inflate(float d);
    // Scales each axis' half extent by its factor about the centre.
    void ScaleAboutCenter(float sx, float sy, float sz);

    // Both corners valid vectors (finite, within 4,000,000) and max + 1e-6
    // above min on at least one axis; the empty box is not valid.
    bool IsValid() const;

    void GetCenter(m3dV& out) const { out = (min + max) * 0.5f; }
    // The centre and the distance from it to the min corner.
    void GetBoundingSphere(m3dSPHERE& out) const;
    float Volume() const { return m3dAbs((max.x - min.x) * (max.y - min.y) * (max.z - min.z)); }
    float SurfaceArea() const
    {
        float dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
        return 2.0f * (dy * (dx + dz) + dx * dz);
    }
    void GetCorners(m3dV out[8]) const;
    // The end points of edge e (0..11); another e leaves a and b untouched.
    void GetEdge(int e, m3dV& a, m3dV& b) const;
    // Face f's polygon (count 4) and outward normal, each when asked for; an
    // f outside 0..5 reads as 0.
    void GetFace(int f, m3dPOLY* poly, m3dV* normal) const;
    void GetFaces(m3dPOLY poly[6]) const;
    // A point on face f's plane: the max corner for faces 1, 2, 5, the min
    // corner for 0, 3, 4; another f leaves out untouched.
    void GetFacePoint(int f, m3dV& out) const;
    // The centre of face f; another f leaves out untouched.
    void GetFaceCenter(int f, m3dV& out) const;
    // Whether p lies within face f's rectangle seen along its normal: the
    // two other coordinates strictly inside [min - 1e-6, max + 1e-6]. f
    // above 5 answers false.
    bool FaceContains(int f, const m3dV& p) const;

    // min - 1e-4 < p < max + 1e-4 on all three axes.
    bool Contains(const m3dV& p) const;
    // The same on x and z only.
    bool ContainsXZ(const m3dV& p) const;
    // Touching boxes intersect.
    bool Intersects(const m3dBOX& b) const;
    // Intersects on the coordinates truncated toward zero to integers.
    bool OverlapsTruncated(const m3dBOX& b) const;
    // The squared distance from p to the box (0 inside).
    float DistanceSq(const m3dV& p) const;
    // -1 when every corner lies on the normal's side of the plane (or on
    // it), 1 when every corner lies behind it, 0 when they straddle it.
    int ClassifyPlane(const m3dV& planePoint, const m3dV& normal) const;
    // All eight corners inside the sphere grown by 1e-4.
    bool InsideSphere(const m3dSPHERE& sphere) const;

    // The sphere (p, r) against the box. 2 when the box contains p (closest
    // p, distance 0, side 0); 1 when the box's closest point lies within r,
    // with that point, its distance and the face it lies on; 0 otherwise.
    // Outputs are written only when given.
    int SphereTest(const m3dV& p, float r, m3dV* closest, float* dist, int* side) const;
    // The same with the squared radius in and the squared distance out.
    int SphereTestSq(const m3dV& p, float rSq, m3dV* closest, float* distSq, int* side) const;

    // The ray from origin along the unit dir: 2 when the box contains the
    // origin (hit = origin, distance 0, face 0, whatever maxDist); 1 when it
    // enters the box within maxDist, with the entry point, its distance and
    // the face (of two met at once, through an edge, the first in the face
    // table); 0 otherwise, writing nothing, and always 0 for an origin or
    // direction with no number in any component. Outputs are written only
    // when given.
    int IntersectRay(const m3dV& origin, const m3dV& dir, float maxDist, m3dV* hit, float* dist, int* face) const;
    // The same for a ray set up once (its reciprocals worked out), as a ray
    // tested against many boxes is: the answers and outputs are those of
    // the call above.
    int IntersectRay(const m3dBOX_RAY& ray, float maxDist, m3dV* hit, float* dist, int* face) const;
    // IntersectRay against the box grown by r: 1 for a hit or an origin
    // inside, else 0.
    int IntersectRayInflated(const m3dV& origin, const m3dV& dir, float maxDist, float r, m3dV* hit, float* dist,
                             int* face) const;
    // 1 when the boxes are apart; -1 when b lies within this box; 0 when
    // they overlap partly. When out is given and the result is not 1, out is
    // the intersection (b with each bound pulled in to this box's bound).
    int Clip(const m3dBOX& b, m3dBOX* out) const;

    // Oriented boxes (m3d_obox.cpp). FromOBox: the box of its eight corners.
    void FromOBox(const m3dOBOX& obox);
    // corner = min, the world axes, sizes = max - min.
    void ToOBox(m3dOBOX& out) const;
    // corner = min as a point through M, axes = M's rows made unit, sizes =
    // the extents times the rows' lengths.
    void ToOBoxTransformed(const m3dMATR& M, m3dOBOX& out) const;
    // As ToOBoxTransformed, but when two of M's unit rows have |dot| >= 0.02
    // or a row is shorter than 1e-6, the world axes with every extent
    // times the longest row.
    void ToOBoxChecked(const m3dMATR& M, m3dOBOX& out) const;
    // False when FromOBox(obox) misses this box, else the separating-axis
    // test of the two.
    bool IntersectsOBox(const m3dOBOX& obox) const;

    // Outcode of p: 1 x below min, 2 y below, 4 z below, 8 x above max,
    // 16 y above, 32 z above; 0 inside or on the box.
    int OutCode(const m3dV& p) const;
    // Cohen-Sutherland clipping of the segment a-b to the box: false when no
    // part of it lies in the box, else true with the inside part written.
    bool ClipSegment(const m3dV& a, const m3dV& b, m3dV& outA, m3dV& outB) const;
    // The segment clipped with ray tests (m3d_clip.cpp); "inside" is
    // Contains. outA and outB start as a and b. -1: both ends inside, or a
    // segment shorter than 1e-6, or an inside end whose ray back misses
    // (ends as given); 0: an outside end moved to where the segment enters
    // the box; 1: no part inside (outA = outB = (0, 0, 0)).
    int ClipSegmentByRays(const m3dV& a, const m3dV& b, m3dV& outA, m3dV& outB) const;
    // A planar convex polygon against the box (normal from its first three
    // points when null): 1 apart, 0 crossing, -1 inside. Decided in the
    // frame where the normal's largest axis is the vertical: the polygon
    // clipped to the box's rectangle, the clipped points' heights on the
    // polygon's plane against the box's range. A normal that is not a
    // number gives 0.
    int ClassifyPolygon(const m3dPOLY& poly, const m3dV* normal) const;
};

// A triangle and the unit normal of its plane against the box shape, as
// ClassifyPolygon answers: 1 apart, 0 crossing, -1 inside.
int m3dClassifyTriangle(const m3dBOX& shape, const m3dV corners[3], const m3dV& normal);

// Inline: both sit in the inner loops of picking and culling.
inline bool m3dBOX::Contains(const m3dV& p) const
{
    // One test of all six sides (& not &&): a branch a side would be
    // mispredicted for points scattered about the box.
    const float e = 1e-4f;
    return (min.x - e < p.x) & (p.x < max.x + e) & (min.y - e < p.y) & (p.y < max.y + e) & (min.z - e < p.z) &
           (p.z < max.z + e);
}

inline int m3dBOX::IntersectRay(const m3dV& origin, const m3dV& dir, float maxDist, m3dV* hit, float* dist,
                                int* face) const
{
    return IntersectRay(m3dBOX_RAY(origin, dir), maxDist, hit, dist, face);
}

inline int m3dBOX::IntersectRay(const m3dBOX_RAY& ray, float maxDist, m3dV* hit, float* dist, int* face) const
{
    // The three axes side by side: lo is {min, max.x}, hi {max, max.z} (the
    // box's 24 bytes read as two overlapping 16-byte loads); the fourth lane
    // is never read out.
    const __m128 lo = _mm_loadu_ps(&min.x);
    const __m128 hiShifted = _mm_loadu_ps(&min.z);
    const __m128 hi = _mm_shuffle_ps(hiShifted, hiShifted, _MM_SHUFFLE(3, 3, 2, 1));
    const __m128 o = ray.from;
    // Contains(origin), the same comparisons lane by lane.
    const __m128 e = _mm_set1_ps(1e-4f);
    const __m128 inside = _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(lo, e), o), _mm_cmplt_ps(o, _mm_add_ps(hi, e)));
    const m3dV& origin = ray.origin;
    const m3dV& dir = ray.dir;
    if ((_mm_movemask_ps(inside) & 7) == 7) {
        if (hit)
            *hit = origin;
        if (dist)
            *dist = 0.0f;
        if (face)
            *face = 0;
        return 2;
    }
    // Each face normal is one axis with a sign, so on each axis at most one
    // face looks at the ray (n · dir <= -1e-6): the min plane when the ray
    // moves up the axis, the max plane when it moves down. The slab test:
    // the ray enters by the farthest of those planes and must do so before
    // it leaves by the nearest of the others; along a slab (|dir| < 1e-6 on
    // its axis) it stays inside it for good or never meets it. No branch
    // until the answer: whether a ray hits is rarely predictable. The
    // reciprocals come with the ray, so there is no division here.
    const __m128 inv = ray.inv;
    const __m128 t0 = _mm_mul_ps(_mm_sub_ps(lo, ray.fromMin), inv);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(hi, ray.fromMax), inv);
    const __m128 nearT = _mm_min_ps(t1, t0), farT = _mm_max_ps(t1, t0);
    // Both reductions in one register: the entry is the greatest near
    // parameter, the exit the least far one, which is minus the greatest of
    // the negated far ones. {near z, near y, -far z, -far y} against {near x,
    // near x, -far x, -far x}, then its pairs against each other: lane 0
    // holds the entry, lane 2 minus the exit. (A ray with no number has no
    // number in every lane: its entry is no number, and it misses.)
    const __m128 negFar = _mm_xor_ps(farT, _mm_set1_ps(-0.0f));
    const __m128 pairs = _mm_max_ps(_mm_shuffle_ps(nearT, negFar, _MM_SHUFFLE(1, 2, 1, 2)),
                                    _mm_shuffle_ps(nearT, negFar, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128 both = _mm_max_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    const float enter = _mm_cvtss_f32(both);
    const float negLeave = _mm_cvtss_f32(_mm_movehl_ps(both, both));
    // dir being unit, the entry distance is the parameter itself; a ray
    // through an edge may leave a rounding before it enters (1e-6 - (-leave)
    // is leave + 1e-6 exactly). The entry must come before both that and
    // maxDist, so before the lesser of them (a maxDist that is no number
    // stays the bound: no entry comes before it). The two tests are joined
    // without short-circuiting, so that only the answer is a branch (or
    // none, where the caller only counts hits): a branch on each of them is
    // mispredicted as often as the answer is.
    const float exitBound = 1e-6f - negLeave;
    const float bound = exitBound < maxDist ? exitBound : maxDist;
    const bool enters = (enter >= 0.0f) & (enter <= bound);
    if (!enters)
        return 0;
    if (hit)
        *hit = origin + dir * enter;
    if (dist)
        *dist = enter;
    if (face) {
        // Of equally far planes (a ray through an edge) the face first in
        // the table is the one entered: z before x before y, but face 1 (x)
        // before face 2 (z).
        static constexpr int kFaceUp[3] = {3, 4, 0};
        static constexpr int kFaceDown[3] = {1, 5, 2};
        const bool xFirst = dir.x < 0.0f && dir.z < 0.0f;
        const int first = xFirst ? 0 : 2;
        const int second = xFirst ? 2 : 0;
        alignas(16) float tNear[4];
        _mm_store_ps(tNear, nearT);
        const int axis = tNear[first] == enter ? first : (tNear[second] == enter ? second : 1);
        *face = m3dAxis(dir, axis) > 0.0f ? kFaceUp[axis] : kFaceDown[axis];
    }
    return 1;
}

static_assert(sizeof(m3dBOX) == 24 && std::is_trivially_copyable_v<m3dBOX> && std::is_aggregate_v<m3dBOX>,
              "m3dBOX is stored bytewise: it must stay two plain vectors");
