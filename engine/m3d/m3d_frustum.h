// Convex plane volumes: the view frustum, shadow-caster volumes and volumes
// assembled plane by plane.
//
// An m3dFRUSTUM holds up to 12 planes whose normals point into the volume;
// a point p is on the inner side of a plane when normal . p >= distance.
// Each plane keeps a corner selector: the indices, into a box's six floats
// {min.x, min.y, min.z, max.x, max.y, max.z}, of the box corner farthest
// along its normal. A volume may also carry its 8 corner points and their
// bounding box, which sharpens the tests. Every test answers the culling
// question: true means the tested thing lies wholly outside the volume.
//
// Corners of a volume built from a matrix are the device-space points
// (x, y in -1..1, z in 0..1) carried back through the inverse matrix:
// 0 (-1,-1,0) 1 (-1,1,0) 2 (1,1,0) 3 (1,-1,0) 4 (-1,-1,1) 5 (-1,1,1)
// 6 (1,1,1) 7 (1,-1,1). Its planes: 0 left, 1 right, 2 bottom, 3 top,
// 4 near, 5 far.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

struct m3dMATR;
struct m3dOBOX;

struct m3dFRUSTUM_PLANE {
    m3dV normal;
    float distance;
    // Bit 0: normal.x < 0; bit 1: normal.y < 0; bit 2: normal.z < 0.
    uint8_t signBits;
    // Indices into a box's six floats of the corner farthest along the normal.
    uint8_t corner[3];

    // normal = (p0 - p1) x (p2 - p1), both differences and the product
    // normalised with NormalizeOrUp; distance = normal . p0.
    void SetPlaneFromPoints(const m3dV& p0, const m3dV& p1, const m3dV& p2);
    // The normal as given (not normalised), distance = normal . point.
    void SetPlaneFromNormal(const m3dV& normal, const m3dV& point);
    // The lowest signed distance of the box: normal . v - distance for the
    // corner v nearest to the plane's back.
    float PlaneBoxDistance(const m3dBOX& box) const;
    // normal . v - distance for the corner v farthest along the normal.
    float BoxFarDistance(const m3dBOX& box) const;
    // normal . p - distance.
    float PointDistance(const m3dV& p) const { return m3dV::Dot(normal, p) - distance; }

    // The sign bits and the corner selector from the normal.
    void UpdateSelector();
};

// A counted polygon for the plane clipper.
struct m3dVERTEX_LIST {
    static constexpr int kCapacity = 16;
    int count;
    m3dV points[kCapacity];
};

// Clips the polygon in `in` against one plane (the side normal . p -
// distance >= 0 is kept; cgmClipPolyByPlane3D of m3d_poly_clip.h) into
// `out`. Answers 1 when the clipped polygon survives (three points or more),
// else 0 (out.count 0), also for a polygon that would outgrow the list.
int cgmClipVertexList(const m3dVERTEX_LIST& in, const m3dFRUSTUM_PLANE& plane, m3dVERTEX_LIST& out);

struct m3dFRUSTUM {
    static constexpr int kMaxPlanes = 12;

    int planeCount = 0;
    m3dFRUSTUM_PLANE planes[kMaxPlanes];
    // Written by ComputeCorners (matrix volumes) and SetCorners; zero until then.
    m3dV corners[8] = {};
    m3dBOX cornerBox = {};
    bool hasCorners = false;

    // An empty volume: no planes, no corners.
    void Reset();

    // Fill slot i (0..11); the caller sets planeCount.
    void SetPlane(int i, const m3dFRUSTUM_PLANE& plane) { planes[i] = plane; }
    void SetPlaneFromPoints(int i, const m3dV& p0, const m3dV& p1, const m3dV& p2)
    {
        planes[i].SetPlaneFromPoints(p0, p1, p2);
    }
    void SetPlaneFromNormal(int i, const m3dV& normal, const m3dV& point)
    {
        planes[i].SetPlaneFromNormal(normal, point);
    }
    // Appends a plane; false, and nothing written, when all 12 are in use.
    bool AppendPlane(const m3dFRUSTUM_PLANE& plane);

    // Copies the corners, sets the corner box to their bounds and marks the
    // corners valid.
    void SetCorners(const m3dV points[8]);
    // The 8 corners of the matrix's device-space box into corners (the
    // corner flag and box untouched). A singular matrix leaves no planes and
    // answers false.
    bool ComputeCorners(const m3dMATR& viewProj);
    // ComputeCorners, then the six planes. False (no planes) when singular.
    bool SetFromMatrix(const m3dMATR& viewProj);
    // The planes of the matrix's volume that face away from the light
    // (normal . L <= 0), closed by a plane through each silhouette edge
    // along L. Stops at 12 planes.
    bool SetShadowVolume(const m3dMATR& viewProj, const m3dV& lightDir);
    // Appends every plane of other that has point strictly on its inner
    // side, as long as there is room (12 planes).
    void AddPlanesContaining(const m3dFRUSTUM& other, const m3dV& point);

    bool IsPointOutside(const m3dV& p) const;
    bool IsTriangleOutside(const m3dV& a, const m3dV& b, const m3dV& c) const;
    bool IsCapsuleOutside(const m3dV& a, const m3dV& b, float r) const;
    bool ArePointsOutside(const m3dV* points, int n) const;
    bool IsSphereOutside(const m3dV& center, float r) const;
    // IsSphereOutside, or this volume's corners all on or behind `plane`.
    bool IsSphereOutsideOrBehind(const m3dV& center, float r, const m3dFRUSTUM_PLANE& plane) const;
    // The box plane test (every plane evaluated), then the corner box.
    bool TestBox(const m3dBOX& box) const;
    // Some plane has all of other's corners on or behind it, or both have
    // corners and their corner boxes do not meet.
    bool IsVolumeOutside(const m3dFRUSTUM& other) const;

    // The lowest plane distance over the box faces (corner quads) after
    // each face is clipped by the 4 clip planes; 1e38 when no face survives.
    static float BoxFacesMinDistance(const m3dV corners[8], const m3dFRUSTUM_PLANE clip[4],
                                     const m3dFRUSTUM_PLANE& plane);
    // The lowest normal . corner - distance over the oriented box's corners.
    static float PlaneOrientedBoxDistance(const m3dFRUSTUM_PLANE& plane, const m3dOBOX& obox);
};
