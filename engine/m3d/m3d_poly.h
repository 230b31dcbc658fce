// Small convex polygons and triangles.
//
// m3dPOLY and m3dPOLY2 are a count and room for m3dPOLY_MAX_POINTS points,
// three-float and two-float; only the first count points are meaningful (a
// count outside 0..m3dPOLY_MAX_POINTS is read as the nearest end of that
// range). Polygons are convex and planar by construction; the plane normal
// comes from the first three points and the plane passes through the first.
// m3dPOLY2_SHAPE is the polygon as the engine's shape records carry it: the
// outline and two further 4-byte values that belong to the record's owner,
// kept bit for bit. m3dTRI and m3dTRI2 are three points one after another.
//
// Barycentric pairs (s, t) name the point P0 + s (P1 - P0) + t (P2 - P0).
// Winding is measured by m3dOrient2D; counter-clockwise is the positive turn
// of the 2D cross product.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/m3d/m3d_vector.h"

inline constexpr int32_t m3dPOLY_MAX_POINTS = 20;

struct m3dPOLY2;

struct m3dPOLY {
    int32_t count;
    m3dV points[m3dPOLY_MAX_POINTS];

    // normalize((P1 - P0) x (P2 - P1)), (0, 1, 0) when too short to normalise.
    m3dV& GetNormal(m3dV& out) const;
    // The same normal; false (out unspecified) when it is too short.
    bool GetNormalChecked(m3dV& out) const;
    // (P1 - P0) x (P2 - P0).
    m3dV& GetNormalUnnormalized(m3dV& out) const;
    // n . (point - P0), with n from GetNormal when normal is null.
    float PlaneDistance(const m3dV& point, const m3dV* normal) const;
    float PlaneDistanceAbs(const m3dV& point, const m3dV* normal) const { return m3dAbs(PlaneDistance(point, normal)); }

    // The area of the triangle of the first three points.
    float GetTriangleArea() const;
    // The sum of the fan triangles' areas (P0, Pi, Pi+1); 0 below three points.
    float GetArea() const;
    // Three points: their mean. Otherwise the area-weighted mean of the fan
    // triangles' centroids; the plain mean of the points when the fan has no
    // area (collinear or fewer than three points; none gives the origin).
    void GetCentroid(m3dV& out) const;
    // Every edge's length, the closing edge included.
    float GetPerimeter() const;
    // Component-wise bounds; no points leave the empty box (min 2,000,000,
    // max -2,000,000).
    void GetBounds(m3dV& min, m3dV& max) const;
    // Edge i: a = P[i], b = P[(i + 1) mod count].
    void GetEdge(int i, m3dV& a, m3dV& b) const;
    // Equal counts and every coordinate closer than tol (strict).
    bool IsEqual(const m3dPOLY& other, float tol) const;

    // Coordinate drops into 2D: (x, y), (x, z) or (y, z).
    void ToXY(m3dPOLY2& out) const;
    void ToXZ(m3dPOLY2& out) const;
    void ToYZ(m3dPOLY2& out) const;

    // out.count = in.count and each point transformed by M as a point; a
    // count of 0 or less copies only the count. out may be in.
    static void Transform(const m3dMATR& M, const m3dPOLY& in, m3dPOLY& out);

    // The points in reverse cyclic order starting from the old point 2 (new
    // P0, P1, P2 = old P2, P1, P0); below three points, a plain reversal.
    void Reverse();

    // Solved in the coordinate plane where the triangle's normal is largest.
    void Barycentric(const m3dV& point, float& s, float& t) const;
    void PointAt(m3dV& out, float s, float t) const;

    // Inside (within tol of every edge, on the inner side) in the plane that
    // drops the normal's largest coordinate; the normal is GetNormal's when
    // null (cgmPointInPoly3D of m3d_poly_clip.h). A count beyond
    // m3dPOLY_MAX_POINTS contains nothing.
    bool ContainsPoint(const m3dV& point, const m3dV* normal, float tol) const;
    // The same test on x and z (cgmPointInConvexPolyXZ).
    bool ContainsPointXZ(const m3dV& point, float tol) const;
};

struct m3dPOLY2 {
    int32_t count;
    m3dV2 points[m3dPOLY_MAX_POINTS];

    // As the m3dPOLY forms.
    float GetArea() const;
    void GetCentroid(m3dV2& out) const;
    float GetPerimeter() const;
    void GetBounds(m3dV2& min, m3dV2& max) const;
    bool IsEqual(const m3dPOLY2& other, float tol) const;
    void Reverse();
    void Barycentric(const m3dV2& point, float& s, float& t) const;
    void PointAt(m3dV2& out, float s, float t) const;

    // The largest distance between two points; when a and b are both given
    // they receive the first pair found at that distance. 0 (a and b
    // untouched) below two points.
    float GetDiameter(m3dV2* a, m3dV2* b) const;

    // Into 3D as (u, v, 0), (u, 0, v) or (0, u, v).
    void ToXY0(m3dPOLY& out) const;
    void ToX0Z(m3dPOLY& out) const;
    void To0XY(m3dPOLY& out) const;

    // Reverses the polygon when its first turn (P0, P1, P2) is clockwise
    // beyond 1e-6, and answers whether it did.
    bool MakeCounterClockwise();
    // False as soon as a turn (P[i], P[i+1], P[i+2]) is clockwise beyond
    // 1e-5: counter-clockwise convex polygons pass, collinear points allowed.
    bool IsConvex() const;

    // Inside when the point lies on the inner side of every edge (the closing
    // one included) within tol (an m3dOrient2D tolerance). The winding comes
    // from the first three points, or from the whole outline when those are
    // collinear; a polygon without area, or with a count beyond
    // m3dPOLY_MAX_POINTS, contains nothing (cgmPointInConvexPoly2D).
    bool ContainsPoint(const m3dV2& point, float tol) const;
};

struct m3dTRI {
    m3dV p[3];

    m3dV& GetNormal(m3dV& out) const;
    bool GetNormalChecked(m3dV& out) const;
    void Barycentric(const m3dV& point, float& s, float& t) const;
    void PointAt(m3dV& out, float s, float t) const;
};

struct m3dTRI2 {
    m3dV2 p[3];

    // A degenerate triangle gives s = t = 0.
    void Barycentric(const m3dV2& point, float& s, float& t) const;
    void PointAt(m3dV2& out, float s, float t) const;
};

// normalize((b - a) x (c - b)), (0, 1, 0) when too short to normalise.
m3dV& m3dTriNormal(const m3dV& a, const m3dV& b, const m3dV& c, m3dV& out);
// (b - a) x (c - a).
m3dV& m3dTriNormalUnnormalized(const m3dV& a, const m3dV& b, const m3dV& c, m3dV& out);
// |normal . (point - planePoint)|.
float m3dPlaneDistanceAbs(const m3dV& point, const m3dV& planePoint, const m3dV& normal);
// The squared area of the triangle a, b, c.
float m3dTriAreaSq(const m3dV& a, const m3dV& b, const m3dV& c);
float m3dTriAreaSq2D(const m3dV2& a, const m3dV2& b, const m3dV2& c);

// The turn of a, b, c: k = (b - a) x (c - a); -1 when k > tol (counter-
// clockwise), 1 when k < -tol (clockwise), 0 otherwise. cgmSideOfLine
// (engine/m3d/m3d_poly_clip.h) under its older name.
int m3dOrient2D(const m3dV2& a, const m3dV2& b, const m3dV2& c, float tol);

// Clips poly to the rectangle of rect's corners 0 and 2 into out
// (cgmClipPolyByRect2DInto of m3d_poly_clip.h). -1 when every point lies in
// the rectangle (edges included; out is a copy); else 1 when fewer than
// three points remain and 0 otherwise. When the clipped outline would
// outgrow m3dPOLY_MAX_POINTS, the points that carry the least area are
// dropped (the outline stays inside the rectangle).
int m3dClipPolyToRect2D(const m3dPOLY2& poly, const m3dPOLY2& rect, m3dPOLY2& out);

struct m3dPOLY2_SHAPE {
    m3dPOLY2 outline;
    uint32_t extra[2];
};

static_assert(sizeof(m3dPOLY) == 244 && std::is_trivially_copyable_v<m3dPOLY>);
static_assert(sizeof(m3dPOLY2) == 164 && std::is_trivially_copyable_v<m3dPOLY2>);
static_assert(sizeof(m3dPOLY2_SHAPE) == 172 && std::is_trivially_copyable_v<m3dPOLY2_SHAPE>);
