/*
 * Answers containment, ray and plane questions about a sphere and fits one around a set of points.
 * The ray queries are layered: RayCastThick calls RayCast on an enlarged temporary sphere, and
 * RayCast handles an origin inside before it asks IntersectRay for a parameter and turns that into
 * a point and a distance. Of the methods here, only FromPoints changes the sphere.
 */
#include "engine/m3d/m3d_sphere.h"

bool m3dSPHERE::Contains(const m3dV& p) const { return !((p - centre).LengthSq() > radius * radius); }

int m3dSPHERE::ClassifyPoint(const m3dV& p, float margin, m3dV* surface, float* dist, int* index) const
{
    if (Contains(p))
        return 2;
    m3dV d = p - centre;
    float len = d.Length();
    if (len > radius + margin)
        return 0;
    if (dist)
        *dist = len - radius;
    // Contains has already failed, so len is above zero and the division is defined.
    if (surface)
        *surface = centre + d * (radius / len);
    if (index)
        *index = -1;
    return 1;
}

bool m3dSPHERE::IntersectRay(const m3dV& origin, const m3dV& dir, float& t) const
{
    m3dV oc = origin - centre;
    float a = dir.LengthSq();
    if (a < 1e-12f)
        return false;
    float b = m3dV::Dot(dir, oc);
    float c = oc.LengthSq() - radius * radius;
    // b is half the usual linear coefficient, which removes the factors 4 and 2. For a unit sphere
    // at the origin and a ray from (-3, 0, 0) along (2, 0, 0), a = 4, b = -6, c = 8 and disc = 4,
    // giving roots 2 and 1; t = 1 is one length of dir.
    float disc = b * b - a * c;
    if (disc < 0.0f)
        return false;
    float root = m3dSqrt(disc);
    float t1 = (root - b) / a;
    float t2 = (-b - root) / a;
    if (t1 < 0.0f)
        return false;
    t = t2 > 0.0f && t2 < t1 ? t2 : t1;
    return true;
}

int m3dSPHERE::RayCast(const m3dV& origin, const m3dV& dir, float maxDist, m3dV* point, void** object, int* index) const
{
    if ((origin - centre).LengthSq() < radius * radius) {
        if (point)
            *point = origin;
        if (object)
            *object = nullptr;
        return 2;
    }
    float t;
    if (!IntersectRay(origin, dir, t))
        return 0;
    m3dV hit = origin + dir * t;
    // The limit is measured on the hit point because t counts lengths of dir, which need not be a
    // unit vector.
    if ((hit - origin).Length() > maxDist)
        return 0;
    if (point)
        *point = hit;
    if (index)
        *index = -1;
    return 1;
}

bool m3dSPHERE::RayCastThick(const m3dV& origin, const m3dV& dir, float maxDist, float thickness, m3dV* point,
                             void** object, int* index) const
{
    // A hit point lies on the enlarged surface, thickness away from the real one.
    m3dSPHERE grown = {centre, radius + thickness};
    return grown.RayCast(origin, dir, maxDist, point, object, index) != 0;
}

int m3dSPHERE::PlaneSide(const m3dV& planePoint, const m3dV& normal) const
{
    // This is a distance only for a unit normal; a normal of length 2 would double d against the
    // radius.
    float d = m3dV::Dot(normal, centre - planePoint);
    if (radius >= m3dAbs(d))
        return 0;
    return d < 0.0f ? 1 : -1;
}

bool m3dSPHERE::FromPoints(const m3dV* points, int count)
{
    if (count <= 0)
        return false;
    // With a single point no pair is visited, so both indices stay 0 and the centre becomes that
    // point.
    int bi = 0, bj = 0;
    float best = -1.0f;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            float d = (points[i] - points[j]).LengthSq();
            if (d > best) {
                best = d;
                bi = i;
                bj = j;
            }
        }
    m3dV c = (points[bi] + points[bj]) * 0.5f;
    // Half the farthest pair's distance may not reach every point: in an equilateral triangle of
    // side 2 the third corner is about 1.732 from the midpoint, not 1.
    float far = 0.0f;
    for (int i = 0; i < count; ++i) {
        float d = (points[i] - c).LengthSq();
        if (d > far)
            far = d;
    }
    centre = c;
    radius = m3dSqrt(far) + 1e-4f;
    return true;
}

bool m3dSPHERE::IsEqual(const m3dSPHERE& o) const
{
    return m3dAbs(centre.x - o.centre.x) <= 1e-5f && m3dAbs(centre.y - o.centre.y) <= 1e-5f &&
           m3dAbs(centre.z - o.centre.z) <= 1e-5f && m3dAbs(radius - o.radius) <= 1e-5f;
}
