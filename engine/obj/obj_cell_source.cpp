// One object as a geometry source.
#include "engine/obj/obj_cell_source.h"

#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"

namespace {

// Kind flag that ObjectTest reports.
constexpr uint32_t kSourceObjectFlag = 0x200;
// Fewer faces than this pass the ray and segment tests without geometry.
constexpr int32_t kPrefilterFaces = 8;
// A segment up to this long is tested as a point.
constexpr float kPointSegment = 0.00001f;

bool Skinned(const m3dOBJECT& object) { return (object.flags & m3dOBJ_SKIN) != 0; }

// The bounding sphere of an oriented box: its centre, and the distance from
// there to the corner.
void BoundingSphere(const m3dOBOX& box, m3dV& centre, float& radius)
{
    // The corner is one vertex of the box, so half of each size along its axis leads to the
    // centre. With unit, perpendicular axes and sizes 2, 4, 4 the radius is sqrt(1 + 4 + 4) = 3.
    centre = box.corner;
    for (int i = 0; i < 3; ++i)
        centre = centre + box.axis[i] * (box.size[i] * 0.5f);
    radius = (centre - box.corner).Length();
}

// Whether the ray from origin along the unit dir meets the sphere no
// further than length (an origin inside meets it at 0).
bool RayMeetsSphere(const m3dV& origin, const m3dV& dir, float length, const m3dV& centre, float radius)
{
    // With a unit dir the hit distances t solve t² + 2bt + c = 0, and the nearer one is -b -
    // sqrt(b² - c). From 10 units before the centre of a sphere of radius 3, b = -10 and c = 91,
    // so t = 7: a length of 7 is accepted, 6 is not.
    const m3dV m = origin - centre;
    const float c = m3dV::Dot(m, m) - radius * radius;
    if (c <= 0.0f)
        return true;
    const float b = m3dV::Dot(m, dir);
    // The origin is outside by now, so a centre behind it puts both crossings behind it too.
    if (b > 0.0f)
        return false;
    const float discriminant = b * b - c;
    if (discriminant < 0.0f)
        return false;
    return -b - m3dSqrt(discriminant) <= length;
}

}   // namespace

int32_t objOBJECT_CELL_SOURCE::ItemCount(int32_t /*group*/) const { return object ? object->faceCount : 0; }

void objOBJECT_CELL_SOURCE::GetBounds(m3dBOX& out)
{
    if (!object) {
        out = m3dBOX{};
        return;
    }
    m3dBOX local;
    object->GetLocalBox(local);
    if (!object->instance) {
        out = local;
        return;
    }
    m3dMATR world;
    object->CopyWorldMatrix(world);
    local.FromTransformedBox(world, out);
}

bool objOBJECT_CELL_SOURCE::ItemBox(int32_t item, m3dBOX& out)
{
    if (!object || object->faceCount <= 0)
        return false;
    // The box is emptied before the corners are known to exist, so after a false answer out no
    // longer holds what the caller passed in.
    out.Reset();
    for (int32_t corner = 0; corner < 3; ++corner) {
        m3dV p;
        if (!object->GetFaceCornerWorld(item, corner, p))
            return false;
        out.AddPoint(p);
    }
    return true;
}

bool objOBJECT_CELL_SOURCE::ItemTest(int32_t item, const m3dBOX& shape)
{
    m3dV corners[3], normal;
    if (!object || !object->GetFaceVerts(item, corners, normal, true))
        return false;
    // Answer 1 is the one that means apart; the others count as a possible hit.
    return m3dClassifyTriangle(shape, corners, normal) != 1;
}

bool objOBJECT_CELL_SOURCE::ObjectTest(const m3dOBJECT* tested) const
{
    // The flag is read from the object passed in, not from the source's own object.
    return tested && (tested->flags & kSourceObjectFlag) != 0;
}

bool objOBJECT_CELL_SOURCE::RayPrefilter(m3dOBJECT* tested, const m3dV& origin, const m3dV& dir, float length)
{
    // The null check must stay first, because Skinned dereferences the object.
    if (!tested || Skinned(*tested) || tested->faceCount < kPrefilterFaces)
        return true;
    m3dOBOX box;
    tested->GetOBox(box);
    m3dV centre;
    float radius = 0.0f;
    BoundingSphere(box, centre, radius);
    return RayMeetsSphere(origin, dir, length, centre, radius) &&
           box.IntersectRay(origin, dir, length, nullptr, nullptr, nullptr) != 0;
}

bool objOBJECT_CELL_SOURCE::SegmentTest(m3dOBJECT* tested, const m3dV& from, const m3dV& to, float radius)
{
    if (!tested || Skinned(*tested) || tested->faceCount < kPrefilterFaces)
        return true;
    m3dOBOX box;
    tested->GetOBox(box);
    m3dV dir = to - from;
    const float length = dir.Length();
    // Handling tiny segments here also keeps the division by length below away from zero.
    if (length <= kPointSegment)
        return box.Contains(from);
    dir = dir * (1.0f / length);
    return box.IntersectsCapsule(from, dir, length, radius);
}

bool objOBJECT_CELL_SOURCE::BoxTest(m3dOBJECT* tested, const m3dBOX& aabb)
{
    if (!tested || Skinned(*tested))
        return true;
    m3dOBOX box;
    tested->GetOBox(box);
    return box.IntersectsBox(aabb);
}

bool objOBJECT_CELL_SOURCE::SphereTest(m3dOBJECT* tested, const m3dV& centre, float radius)
{
    if (!tested || Skinned(*tested))
        return true;
    m3dOBOX box;
    tested->GetOBox(box);
    m3dV boxCentre;
    float boxRadius = 0.0f;
    BoundingSphere(box, boxCentre, boxRadius);
    // The sphere encloses the box, so a larger distance proves them apart. With radii 3 and 2, a
    // distance of 5 still goes on to the box test.
    if ((centre - boxCentre).Length() > boxRadius + radius)
        return false;
    return box.SphereTest(centre, radius, nullptr, nullptr, nullptr) != 0;
}
