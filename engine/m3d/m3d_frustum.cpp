/*
 * Builds convex volumes from planes and tests points, spheres, capsules and boxes against them. A
 * plane holds the points with normal . p = distance and its normal faces into the volume, so a
 * smaller dot product means outside. The planes come from a matrix, a light direction or single
 * appends; SetCorners adds a bounding box that some tests use as a second rejection. The tests are
 * conservative: a shape near an edge of the volume may be kept although it lies outside.
 */
#include "engine/m3d/m3d_frustum.h"

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly_clip.h"

namespace {

// A box's six floats {min.x, min.y, min.z, max.x, max.y, max.z} by index.
float VolumeBoxFloat(const m3dBOX& box, int i)
{
    const m3dV& v = i < 3 ? box.min : box.max;
    int axis = i % 3;
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Device-space corners of a matrix-built volume.
// clang-format off
const float kVolumeDeviceCorners[8][3] = {
    {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0},
    {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1},
};
// The three corners each plane is built from: left, right, bottom, top, near, far.
const int kVolumePlaneCorners[6][3] = {{0, 4, 5}, {2, 6, 7}, {3, 7, 4}, {1, 5, 6}, {0, 1, 2}, {6, 5, 4}};
// Each plane's four corners in order and the plane across each edge
// (edge j joins corner j and corner j + 1 mod 4).
const int kVolumeFaceCorners[6][4] = {{0, 4, 5, 1}, {2, 6, 7, 3}, {3, 7, 4, 0}, {1, 5, 6, 2}, {0, 1, 2, 3}, {6, 5, 4, 7}};
// For example, the left face's first edge joins corners 0 and 4, both at x = -1 and y = -1, so its
// neighbour is plane 2, the bottom.
const int kVolumeFaceNeighbours[6][4] = {{2, 5, 3, 4}, {3, 5, 2, 4}, {1, 5, 0, 4}, {0, 5, 1, 4}, {0, 3, 1, 2}, {3, 0, 2, 1}};
// Box faces as corner quads.
const int kClipBoxFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {0, 3, 7, 4}};
// clang-format on

}   // namespace

// Picks the box corner farthest along the normal, as indices for VolumeBoxFloat. A normal of (-1,
// 0, 0) sets signBits to 1 and corner to {0, 4, 5}: min.x, max.y, max.z. It must run again
// whenever the normal changes, or the box tests read the wrong corner.
void m3dFRUSTUM_PLANE::UpdateSelector()
{
    signBits = static_cast<uint8_t>((normal.x < 0.0f ? 1 : 0) | (normal.y < 0.0f ? 2 : 0) | (normal.z < 0.0f ? 4 : 0));
    corner[0] = (signBits & 1) ? 0 : 3;
    corner[1] = (signBits & 2) ? 1 : 4;
    corner[2] = (signBits & 4) ? 2 : 5;
}

// The order of the points decides which way the normal faces: (-1, -1, 0), (-1, 1, 0), (1, 1, 0)
// give (0, 0, 1), and the reverse order gives (0, 0, -1).
void m3dFRUSTUM_PLANE::SetPlaneFromPoints(const m3dV& p0, const m3dV& p1, const m3dV& p2)
{
    m3dV a = p0 - p1;
    m3dV b = p2 - p1;
    a.NormalizeOrUp();
    b.NormalizeOrUp();
    normal = m3dV::Cross(a, b);
    normal.NormalizeOrUp();
    distance = m3dV::Dot(normal, p0);
    UpdateSelector();
}

void m3dFRUSTUM_PLANE::SetPlaneFromNormal(const m3dV& n, const m3dV& point)
{
    // The normal is stored at its given length, so it must be a unit vector wherever a distance is
    // compared with a radius.
    normal = n;
    distance = m3dV::Dot(normal, point);
    UpdateSelector();
}

float m3dFRUSTUM_PLANE::PlaneBoxDistance(const m3dBOX& box) const
{
    // The corner opposite to the selector's choice gives the lowest value over the box; 0 or more
    // means the whole box is on the inner side.
    m3dV v = {(signBits & 1) ? box.max.x : box.min.x, (signBits & 2) ? box.max.y : box.min.y,
              (signBits & 4) ? box.max.z : box.min.z};
    return m3dV::Dot(normal, v) - distance;
}

float m3dFRUSTUM_PLANE::BoxFarDistance(const m3dBOX& box) const
{
    // The highest value over the box; below 0 the whole box is outside this plane.
    m3dV v = {VolumeBoxFloat(box, corner[0]), VolumeBoxFloat(box, corner[1]), VolumeBoxFloat(box, corner[2])};
    return m3dV::Dot(normal, v) - distance;
}

int cgmClipVertexList(const m3dVERTEX_LIST& in, const m3dFRUSTUM_PLANE& plane, m3dVERTEX_LIST& out)
{
    // The plane normal . p = distance through its point nearest the origin.
    const float nn = m3dV::Dot(plane.normal, plane.normal);
    // Dividing by the squared length allows normals that are not unit: (0, 2, 0) with distance 6
    // gives the point (0, 3, 0).
    const m3dV origin = nn > 0.0f ? plane.normal * (plane.distance / nn) : m3dVZero;
    return cgmClipPolyByPlane3D(in, &origin, plane.normal, out) == 1 ? 0 : 1;
}

void m3dFRUSTUM::Reset()
{
    planeCount = 0;
    hasCorners = false;
    for (m3dV& c : corners)
        c = {0.0f, 0.0f, 0.0f};
    cornerBox.Reset();
}

bool m3dFRUSTUM::AppendPlane(const m3dFRUSTUM_PLANE& plane)
{
    if (planeCount >= kMaxPlanes)
        return false;
    planes[planeCount++] = plane;
    return true;
}

void m3dFRUSTUM::SetCorners(const m3dV points[8])
{
    for (int i = 0; i < 8; i++)
        corners[i] = points[i];
    // The box and the flag go together: hasCorners lets the tests read cornerBox. The planes are
    // not touched.
    cornerBox.FromPointsMin(corners, 8, 0.0f);
    hasCorners = true;
}

bool m3dFRUSTUM::ComputeCorners(const m3dMATR& viewProj)
{
    m3dMATR inv;
    if (!viewProj.Invert(inv)) {
        // Without planes the plane tests reject nothing, so a matrix that cannot be inverted hides
        // no object.
        planeCount = 0;
        return false;
    }
    const auto& m = inv.m;
    for (int i = 0; i < 8; i++) {
        float x = kVolumeDeviceCorners[i][0], y = kVolumeDeviceCorners[i][1], z = kVolumeDeviceCorners[i][2];
        // Points are row vectors multiplied from the left, with the translation in row 3. The
        // divide by w undoes the perspective.
        float w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
        corners[i] = {(x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]) / w,
                      (x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]) / w,
                      (x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]) / w};
    }
    return true;
}

bool m3dFRUSTUM::SetFromMatrix(const m3dMATR& viewProj)
{
    if (!ComputeCorners(viewProj))
        return false;
    for (int i = 0; i < 6; i++)
        SetPlaneFromPoints(i, corners[kVolumePlaneCorners[i][0]], corners[kVolumePlaneCorners[i][1]],
                           corners[kVolumePlaneCorners[i][2]]);
    planeCount = 6;
    return true;
}

// Makes the volume that can reach the frustum along lightDir. Planes whose inward normal points
// along lightDir are dropped, which opens the volume towards -lightDir; new planes through the
// edges between kept and dropped faces close its sides. With an identity matrix and lightDir (0,
// 0, 1) only the near plane goes, and each of the four side faces contributes one edge plane.
bool m3dFRUSTUM::SetShadowVolume(const m3dMATR& viewProj, const m3dV& lightDir)
{
    m3dFRUSTUM full;
    full.Reset();
    planeCount = 0;
    if (!full.SetFromMatrix(viewProj))
        return false;
    bool kept[6];
    for (int i = 0; i < 6; i++) {
        kept[i] = m3dV::Dot(full.planes[i].normal, lightDir) <= 0.0f;
        if (kept[i])
            AppendPlane(full.planes[i]);
    }
    for (int i = 0; i < 6; i++) {
        if (!kept[i])
            continue;
        for (int e = 0; e < 4; e++) {
            if (kept[kVolumeFaceNeighbours[i][e]])
                continue;
            const m3dV& a = full.corners[kVolumeFaceCorners[i][e]];
            const m3dV& b = full.corners[kVolumeFaceCorners[i][(e + 1) % 4]];
            m3dFRUSTUM_PLANE p;
            // The third point is offset along lightDir, so the plane contains both the edge and
            // that direction. The face's corner order keeps the normal inward.
            p.SetPlaneFromPoints(a, b, b + lightDir * 10.0f);
            // Running out of room still counts as success: fewer planes only make the volume
            // larger.
            if (!AppendPlane(p))
                return true;
        }
    }
    return true;
}

void m3dFRUSTUM::AddPlanesContaining(const m3dFRUSTUM& other, const m3dV& point)
{
    for (int i = 0; i < other.planeCount; i++) {
        const m3dFRUSTUM_PLANE& p = other.planes[i];
        // Only planes with the point strictly inside are taken; one passing through the point is
        // left out.
        if (p.distance < m3dV::Dot(p.normal, point) && !AppendPlane(p))
            return;
    }
}

bool m3dFRUSTUM::IsPointOutside(const m3dV& p) const
{
    for (int i = 0; i < planeCount; i++)
        if (planes[i].distance > m3dV::Dot(planes[i].normal, p))
            return true;
    return false;
}

bool m3dFRUSTUM::IsTriangleOutside(const m3dV& a, const m3dV& b, const m3dV& c) const
{
    const m3dV pts[3] = {a, b, c};
    return ArePointsOutside(pts, 3);
}

bool m3dFRUSTUM::IsCapsuleOutside(const m3dV& a, const m3dV& b, float r) const
{
    for (int i = 0; i < planeCount; i++) {
        const m3dFRUSTUM_PLANE& p = planes[i];
        if (r < p.distance - m3dV::Dot(p.normal, a) && r < p.distance - m3dV::Dot(p.normal, b))
            return true;
    }
    return false;
}

bool m3dFRUSTUM::ArePointsOutside(const m3dV* points, int n) const
{
    // All points must lie behind the same plane. Points that are outside through different planes
    // do not count as outside.
    for (int i = 0; i < planeCount; i++) {
        const m3dFRUSTUM_PLANE& p = planes[i];
        bool all = true;
        for (int k = 0; k < n && all; k++)
            all = p.distance > m3dV::Dot(p.normal, points[k]);
        if (all)
            return true;
    }
    return false;
}

bool m3dFRUSTUM::IsSphereOutside(const m3dV& center, float r) const
{
    for (int i = 0; i < planeCount; i++)
        if (r < planes[i].distance - m3dV::Dot(planes[i].normal, center))
            return true;
    // Catches spheres beyond a corner of the volume that no single plane rejects.
    return hasCorners && cornerBox.DistanceSq(center) > r * r;
}

bool m3dFRUSTUM::IsSphereOutsideOrBehind(const m3dV& center, float r, const m3dFRUSTUM_PLANE& plane) const
{
    if (IsSphereOutside(center, r))
        return true;
    // This half ignores the sphere: it asks whether the volume's own corners all lie on or behind
    // the plane. They are read whatever hasCorners says, so they must have been filled.
    for (int i = 0; i < 8; i++)
        if (m3dV::Dot(plane.normal, corners[i]) > plane.distance)
            return false;
    return true;
}

bool m3dFRUSTUM::TestBox(const m3dBOX& box) const
{
    // The corner farthest along each normal, picked by the sign bits (the
    // selector's choice); the first plane it lies behind decides.
    for (int i = 0; i < planeCount; i++) {
        const m3dFRUSTUM_PLANE& p = planes[i];
        const float x = (p.signBits & 1) ? box.min.x : box.max.x;
        const float y = (p.signBits & 2) ? box.min.y : box.max.y;
        const float z = (p.signBits & 4) ? box.min.z : box.max.z;
        if (p.normal.x * x + p.normal.y * y + p.normal.z * z - p.distance < 0.0f)
            return true;
    }
    return hasCorners && !box.Intersects(cornerBox);
}

bool m3dFRUSTUM::IsVolumeOutside(const m3dFRUSTUM& other) const
{
    for (int i = 0; i < planeCount; i++) {
        const m3dFRUSTUM_PLANE& p = planes[i];
        bool all = true;
        for (int k = 0; k < 8 && all; k++)
            all = m3dV::Dot(p.normal, other.corners[k]) <= p.distance;
        if (all)
            return true;
    }
    return hasCorners && other.hasCorners && !cornerBox.Intersects(other.cornerBox);
}

// Cuts each box face down to the part within the four clip planes and takes the lowest distance
// among the remaining vertices. The corners must come as two rings, 0 to 3 and 4 to 7, with corner
// i + 4 across from corner i. If no face survives, the result is 1e38.
float m3dFRUSTUM::BoxFacesMinDistance(const m3dV corners[8], const m3dFRUSTUM_PLANE clip[4],
                                      const m3dFRUSTUM_PLANE& plane)
{
    float best = 1e38f;
    for (const auto& face : kClipBoxFaces) {
        m3dVERTEX_LIST a, b;
        a.count = 4;
        for (int k = 0; k < 4; k++)
            a.points[k] = corners[face[k]];
        bool survives = true;
        for (int c = 0; c < 4 && survives; c++) {
            survives = cgmClipVertexList(a, clip[c], b) != 0;
            a = b;
        }
        if (!survives)
            continue;
        for (int k = 0; k < a.count; k++) {
            float d = plane.PointDistance(a.points[k]);
            if (d < best)
                best = d;
        }
    }
    return best;
}

float m3dFRUSTUM::PlaneOrientedBoxDistance(const m3dFRUSTUM_PLANE& plane, const m3dOBOX& obox)
{
    m3dV c[8];
    obox.GetCorners(c);
    // Distance changes linearly across the box, so its minimum lies at one of the corners.
    float best = plane.PointDistance(c[0]);
    for (int i = 1; i < 8; i++) {
        float d = plane.PointDistance(c[i]);
        if (d < best)
            best = d;
    }
    return best;
}
