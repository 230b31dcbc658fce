/*
 * Fits an upright box around points by trying turned frames, then grows it and answers
 * containment, plane, ray, segment and distance queries. Most queries first rebuild the eight
 * corners or six faces from the footprint and heights, so nothing derived is cached and the fields
 * may be changed between calls. The corner order set by the fit carries through everything:
 * growth, axes and outward face normals rely on it. The ray, segment and nearest-face queries
 * begin with the tolerant containment test, so a start slightly outside already counts as inside.
 */
#include "engine/colgeom/cgm_prism.h"

#include <cmath>

#include "engine/m3d/m3d_poly_clip.h"
#include "engine/m3d/m3d_ray.h"

namespace {

constexpr float kWiden = 1e-6f;
constexpr float kSinglePointGrow = 0.1f;
constexpr float kHeightSlack = 0.001f;
constexpr float kFootprintTolerance = 0.2f;
constexpr float kShortSide = 1e-5f;

// Corner indices of each face.
constexpr int kFaceCorners[6][4] = {{4, 5, 1, 0}, {5, 6, 2, 1}, {2, 6, 7, 3}, {3, 7, 4, 0}, {0, 1, 2, 3}, {7, 6, 5, 4}};

m3dV2 Diff2(const m3dV2& a, const m3dV2& b) { return {a.u - b.u, a.v - b.v}; }
float Length2(const m3dV2& a) { return std::sqrt(a.u * a.u + a.v * a.v); }

// a / |a|, or a unchanged below a length of 1e-6.
m3dV2 Unit2(const m3dV2& a)
{
    const float l = Length2(a);
    return l < 1e-6f ? a : m3dV2{a.u / l, a.v / l};
}

}   // namespace

float cgmPRISM::RotatedExtent(const m3dV* points, int32_t count, float angle, float& xMin, float& xMax, float& zMin,
                              float& zMax)
{
    const float r = angle * m3dDEG_TO_RAD, c = std::cos(r), s = std::sin(r);
    // The seeds are inverted so that the first point replaces them, which holds for coordinates
    // within 2,000,000 of zero. With a count of 0 they stay inverted and the sum is -8,000,000.
    xMin = zMin = 2000000.0f;
    xMax = zMax = -2000000.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float x = points[i].x * c + points[i].z * s;
        const float z = -points[i].x * s + points[i].z * c;
        xMin = std::fmin(xMin, x);
        xMax = std::fmax(xMax, x);
        zMin = std::fmin(zMin, z);
        zMax = std::fmax(zMax, z);
    }
    // One point has no extent, so it becomes a square of 0.2 by 0.2 and the answer is 0.4.
    if (count == 1) {
        xMin -= kSinglePointGrow;
        xMax += kSinglePointGrow;
        zMin -= kSinglePointGrow;
        zMax += kSinglePointGrow;
    }
    return (xMax - xMin) + (zMax - zMin);
}

void cgmPRISM::SetFromRotatedRect(float angle, float x0, float x1, float z0, float z1)
{
    x0 -= kWiden;
    z0 -= kWiden;
    x1 += kWiden;
    z1 += kWiden;
    // Back from the turned frame: the inverse of RotatedExtent's rotation.
    const float r = angle * m3dDEG_TO_RAD, c = std::cos(r), s = std::sin(r);
    // This order is counter-clockwise in (x, z) and the rotation below keeps it. Another order
    // would turn the face normals round and make Expand move the wrong sides.
    const m3dV2 local[4] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    footprint.count = 4;
    for (int i = 0; i < 4; ++i)
        footprint.points[i] = {local[i].u * c - local[i].v * s, local[i].u * s + local[i].v * c};
}

void cgmPRISM::FitToPoints(const m3dV* points, int32_t count)
{
    if (count <= 0 || !points)
        return;
    yMin = yMax = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        yMin = std::fmin(yMin, points[i].y);
        yMax = std::fmax(yMax, points[i].y);
    }
    float best = 2000000.0f, bestAngle = 0.0f;
    float xMin, xMax, zMin, zMax;
    // Eighteen steps are enough because a turn of 90 degrees gives the same rectangle with its
    // axes swapped. For the points (1, 0), (0, 1), (-1, 0) and (0, -1) the sum is 4 at 0 degrees
    // and about 2.83 at 45, so 45 wins. The strict comparison keeps the smaller angle on a tie.
    for (int step = 0; step < 18; ++step) {
        const float angle = 5.0f * static_cast<float>(step);
        const float e = RotatedExtent(points, count, angle, xMin, xMax, zMin, zMax);
        if (e < best) {
            best = e;
            bestAngle = angle;
        }
    }
    // The extents still hold the last angle tried, 85 degrees, so they are computed again for the
    // best one.
    RotatedExtent(points, count, bestAngle, xMin, xMax, zMin, zMax);
    SetFromRotatedRect(bestAngle, xMin, xMax, zMin, zMax);
}

bool cgmPRISM::Expand(const m3dV& high, const m3dV& low)
{
    m3dV2* c = footprint.points;
    // The edges are measured before any corner moves, since both the axes and the final inversion
    // test need the old lengths.
    const m3dV2 du = Diff2(c[1], c[0]), dv = Diff2(c[3], c[0]);
    const float lu = Length2(du), lv = Length2(dv);
    m3dV2 u, v;
    // A side too short to give a direction borrows one: the world axes when both are short,
    // otherwise the perpendicular of the other side. The perpendiculars are chosen to keep the
    // corners counter-clockwise: v = (0, 1) gives u = (1, 0), and u = (1, 0) gives v = (0, 1).
    if (lu < kShortSide && lv < kShortSide) {
        u = {1, 0};
        v = {0, 1};
    } else if (lu < kShortSide) {
        v = Unit2(dv);
        u = Unit2({v.v, -v.u});
    } else if (lv < kShortSide) {
        u = Unit2(du);
        v = Unit2({-u.v, u.u});
    } else {
        u = Unit2(du);
        v = Unit2(dv);
    }
    auto move = [](m3dV2& p, const m3dV2& axis, float by) {
        p.u += axis.u * by;
        p.v += axis.v * by;
    };
    // Each corner moves twice, once along each axis. A side from x = 0 to 2 with low.x = 0.5 and
    // high.x = 1 ends up running from -0.5 to 3.
    move(c[0], u, -low.x);
    move(c[3], u, -low.x);
    move(c[1], u, high.x);
    move(c[2], u, high.x);
    move(c[0], v, -low.z);
    move(c[1], v, -low.z);
    move(c[2], v, high.z);
    move(c[3], v, high.z);
    yMin -= low.y;
    yMax += high.y;
    // Only a shrink by more than the old length fails: a side of 2 with growths -1.5 and -1 gives
    // 2 < 2.5, so false. Shrinking to exactly zero still answers true, and the heights are not
    // tested.
    return !(lu < -(high.x + low.x) || lv < -(high.z + low.z));
}

bool cgmPRISM::Expand3(float x, float y, float z) { return Expand({x, y, z}, {x, y, z}); }

bool cgmPRISM::ExpandAll(float s) { return Expand3(s, s, s); }

bool cgmPRISM::Contains(const m3dV& p) const
{
    if (p.y < yMin - kHeightSlack || p.y > yMax + kHeightSlack)
        return false;
    return cgmPointInConvexPoly2D(footprint, {p.x, p.z}, kFootprintTolerance);
}

bool cgmPRISM::IsRectangle() const
{
    // The negated comparison also turns away NaN heights, and a prism of zero height is no
    // rectangle here.
    if (footprint.count != 4 || !footprint.IsConvex() || !(yMin <= yMax - 1e-6f))
        return false;
    const m3dV2* c = footprint.points;
    m3dV2 side[4];
    float length[4];
    for (int i = 0; i < 4; ++i) {
        side[i] = Diff2(c[(i + 1) % 4], c[i]);
        length[i] = Length2(side[i]);
        // Rejecting short sides here also keeps the division in the angle test away from zero.
        if (length[i] < kShortSide)
            return false;
    }
    if (m3dAbs(length[0] - length[2]) >= 0.005f || m3dAbs(length[1] - length[3]) >= 0.005f)
        return false;
    for (int i = 0; i < 4; ++i) {
        const m3dV2& a = side[i];
        const m3dV2& b = side[(i + 1) % 4];
        // This is the cosine of the angle between neighbouring sides, so a corner may be off a
        // right angle by about 0.06 degrees.
        if (m3dAbs((a.u * b.u + a.v * b.v) / (length[i] * length[(i + 1) % 4])) >= 0.001f)
            return false;
    }
    return true;
}

void cgmPRISM::Corners(m3dV out[8]) const
{
    // Corner i + 4 stands directly above corner i, and the face table depends on that pairing.
    for (int i = 0; i < 4; ++i) {
        out[i] = {footprint.points[i].u, yMin, footprint.points[i].v};
        out[i + 4] = {footprint.points[i].u, yMax, footprint.points[i].v};
    }
}

void cgmPRISM::Face(int number, m3dPOLY& out) const
{
    out.count = 4;
    if (number < 0 || number >= 6)
        return;
    m3dV k[8];
    Corners(k);
    for (int i = 0; i < 4; ++i)
        out.points[i] = k[kFaceCorners[number][i]];
}

void cgmPRISM::Faces(m3dPOLY out[6]) const
{
    for (int i = 0; i < 6; ++i)
        Face(i, out[i]);
}

void cgmPRISM::Center(m3dV& out) const
{
    // The midpoint of one diagonal is the centre only when the footprint is a parallelogram; the
    // other two corners are not looked at.
    const m3dV2& c0 = footprint.points[0];
    const m3dV2& c2 = footprint.points[2];
    out = {(c0.u + c2.u) * 0.5f, (yMin + yMax) * 0.5f, (c0.v + c2.v) * 0.5f};
}

void cgmPRISM::BoundingSphere(m3dSPHERE& out) const
{
    Center(out.centre);
    // In a rectangular prism all eight corners are equally far from the centre, so one is enough.
    // A cube with side 2 gives about 1.732 + 0.1 = 1.832.
    const m3dV k0 = {footprint.points[0].u, yMin, footprint.points[0].v};
    out.radius = (k0 - out.centre).Length() + 0.1f;
}

bool cgmPRISM::IsInsideSphere(const m3dSPHERE& sphere) const
{
    const m3dSPHERE grown = {sphere.centre, sphere.radius + 1e-4f};
    m3dV k[8];
    Corners(k);
    for (const m3dV& p : k)
        if (!grown.Contains(p))
            return false;
    return true;
}

int cgmPRISM::ClassifyPlane(const m3dV& point, const m3dV& normal) const
{
    m3dV k[8];
    Corners(k);
    bool front = false, back = false;
    for (const m3dV& p : k) {
        // Only the sign of d is used, so the normal need not have unit length.
        const float d = m3dV::Dot(p - point, normal);
        front |= d > 0.0f;
        back |= d < 0.0f;
    }
    // A corner on the plane sets neither flag, so a prism lying entirely in the plane also answers
    // -1.
    if (!back)
        return -1;
    return front ? 0 : 1;
}

void cgmPRISM::Describe(cgmBOX_DESC& out) const
{
    const m3dV2& c0 = footprint.points[0];
    const m3dV2& c1 = footprint.points[1];
    const m3dV2& c3 = footprint.points[3];
    out.origin = {c0.u, yMin, c0.v};
    m3dV first = {c1.u - c0.u, 0.0f, c1.v - c0.v}, third = {c3.u - c0.u, 0.0f, c3.v - c0.v};
    out.length[0] = first.Length();
    out.length[1] = yMax - yMin;
    out.length[2] = third.Length();
    out.axis[0] = first.NormalizeOrUp();
    out.axis[1] = {0.0f, 1.0f, 0.0f};
    out.axis[2] = third.NormalizeOrUp();
}

void cgmPRISM::LocalFrame(m3dMATR& out) const
{
    cgmBOX_DESC box;
    Describe(box);
    // The axes are unit vectors and not scaled by the edges, so local coordinates are in world
    // units: inside the box x runs from 0 to length[0], not from 0 to 1.
    out.SetAxes(box.origin, &box.axis[0], &box.axis[1], &box.axis[2]);
}

bool cgmPRISM::WorldToLocal(m3dMATR& out) const
{
    m3dMATR frame;
    LocalFrame(frame);
    // A footprint edge of zero length makes its axis up as well, the same as the y axis, and such
    // a frame has no inverse.
    return frame.Invert(out) != 0;
}

int cgmPRISM::RayHit(const m3dV& start, const m3dV& dir, m3dV* hit, float* distance, int* face) const
{
    // The face number is not written in this case, so a caller must check for 2 before reading it.
    if (Contains(start)) {
        if (hit)
            *hit = start;
        if (distance)
            *distance = 0.0f;
        return 2;
    }
    m3dPOLY faces[6];
    Faces(faces);
    for (int i = 0; i < 6; ++i) {
        m3dV at;
        float t = 0.0f;
        // A ray from outside a convex solid enters through one face only, so the first front hit
        // inside a face ends the search without comparing distances. On a shared edge the lower
        // face number wins.
        if (!m3dRayPolyPlaneFront(start, dir, faces[i], &at, nullptr, &t) ||
            !cgmPointInPoly3D(faces[i], at, nullptr, 1e-6f))
            continue;
        if (!hit)
            return 1;
        *hit = at;
        if (distance)
            *distance = (at - start).Length();
        if (face)
            *face = i;
        return 1;
    }
    return 0;
}

int cgmPRISM::SegmentHitsFace(const m3dV& start, const m3dV& dir, float length, float radius, m3dV* segPoint,
                              m3dV* facePoint, int* face) const
{
    // The answer here is the same 1 as for a face hit, whereas RayHit and NearestFace answer 2.
    // Callers that need to tell the cases apart can preset the face number to -1.
    if (Contains(start))
        return 1;
    const m3dV end = start + dir * length;
    m3dPOLY faces[6];
    Faces(faces);
    for (int i = 0; i < 6; ++i) {
        m3dCAPSULE_POLY_REQUEST request{};
        request.poly = &faces[i];
        faces[i].GetNormal(request.normal);
        request.segPoint = segPoint;
        request.polyPoint = facePoint;
        request.radius = radius;
        // The search stops at the first face in number order, which need not be the nearest: a
        // segment reaching faces 0 and 4 reports 0.
        if (!m3dCapsulePolygon(start, end, request))
            continue;
        if (face)
            *face = i;
        return 1;
    }
    return 0;
}

int cgmPRISM::NearestFace(const m3dV& point, float maxDist, m3dV* nearest, float* distance, int* face) const
{
    if (Contains(point))
        return 2;
    m3dPOLY faces[6];
    Faces(faces);
    // Starting from the limit makes maxDist exclusive: a face at exactly that distance is not
    // taken. Each accepted face tightens the limit, and on equal distances the lower number stays.
    float best = maxDist;
    int bestFace = -1;
    m3dV bestPoint;
    for (int i = 0; i < 6; ++i) {
        m3dV n, at;
        float d = 0.0f;
        faces[i].GetNormal(n);
        if (!m3dPointPolygonDist(point, faces[i], n, false, &at, &d, 2000000.0f) || !(d < best))
            continue;
        best = d;
        bestFace = i;
        bestPoint = at;
    }
    if (bestFace < 0)
        return 0;
    if (nearest)
        *nearest = bestPoint;
    if (distance)
        *distance = best;
    if (face)
        *face = bestFace;
    return 1;
}
