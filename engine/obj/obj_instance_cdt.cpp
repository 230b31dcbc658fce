// Collision tests of one placed instance: over its collision primitive list
// when it has one, else over its template's collision shapes, each placed
// where the instance's node of the shape's source object is.
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cdt_items.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"

namespace {

// An x scale of 1.0 takes the rigid path in ShapesSegment, while 1.5 differs from 1 by 0.5 and
// needs a full matrix inverse.
constexpr float kInstanceScaleTolerance = 0.000001f;
// Lower bound for a divisor: ShapesClosestPoint divides the world radius by the node's x scale.
constexpr float kMinInstanceScale = 0.000001f;
// What the tests refresh before they read node matrices.
constexpr uint32_t kQueryDirty = objDIRTY_MATRIX | objDIRTY_TREE;

// A null filter counts as no flag set, so the part loops then run to the end and keep the nearest
// hit.
bool IcFirstHit(const cdtFILTER* filter) { return filter && (filter->queryFlags & CDTQ_FIRST_HIT); }

// The rigid inverse of a world matrix applied to q: q - p against each axis row.
m3dV IcRigidLocal(const m3dMATR& w, const m3dV& q)
{
    // Holds only while the axis rows are unit length and perpendicular. With p = (10,0,0), rows 0
    // and 1 = (0,1,0) and (-1,0,0), and q = (12,3,0), d is (2,3,0) and the local point is
    // (3,-2,0).
    const m3dV d = {q.x - w.m[3][0], q.y - w.m[3][1], q.z - w.m[3][2]};
    return {d.x * w.m[0][0] + d.y * w.m[0][1] + d.z * w.m[0][2], d.x * w.m[1][0] + d.y * w.m[1][1] + d.z * w.m[1][2],
            d.x * w.m[2][0] + d.y * w.m[2][1] + d.z * w.m[2][2]};
}

// A hit of the instance's own tests: names it, kinds exactly cdtHIT | cdtKIND_FACE.
void IcMark(cdtRESULT& result, objINSTANCE* instance)
{
    result.instance = instance;
    // Kind bits set by the shape's body are dropped first; flags outside the kind mask survive.
    result.flags = (result.flags & ~cdtKIND_MASK) | cdtHIT | cdtKIND_FACE;
}

// A collision part the instance's items switched off (obj_cdt_items.h).
bool IcPartOff(const objINSTANCE& instance, int32_t part)
{
    // Without an item list every part is on. The part number is the index in the template's shape
    // list, so the loops must count skipped and null shapes too.
    const cdtINSTANCE_ITEMS* items = instance.GetCollisionItems();
    return items && items->AnyPartOff() && items->IsPartOff(part);
}

bool IcUsesShapes(const objTEMPLATE& tpl, const objINSTANCE& instance)
{
    // A primitive list takes precedence over the template's shapes, even when both exist.
    return !instance.GetPrimList() && !tpl.shapes.IsEmpty();
}

}   // namespace

// --- objTEMPLATE -----------------------------------------------------------------------

bool objTEMPLATE::ShapesSegment(objINSTANCE& instance, const m3dV& from, const m3dV& to, cdtFILTER* filter,
                                cdtRESULT& result) const
{
    if (!IcUsesShapes(*this, instance))
        return false;
    // Must come before any GetWorld below, as the segment is moved into node space through those
    // matrices.
    instance.Update(kQueryDirty);
    const bool scaled = std::fabs(1.0f - instance.GetScale().x) >= kInstanceScaleTolerance;
    // The far end is pulled in to each hit. For a segment from x = 0 to 10, a hit at 6 leaves only
    // 0 to 6 for the next part, so a later hit can replace the result without comparing distances.
    m3dV end = to;
    bool hit = false;
    for (int32_t part = 0; part < shapes.Count(); ++part) {
        const cdtTPL_SHAPE* shape = shapes[part];
        if (IcPartOff(instance, part))
            continue;
        m3dOBJECT* object = shape ? shape->ResolveObject(&instance, filter) : nullptr;
        if (!object)
            continue;
        const m3dMATR& world = object->GetWorld();
        m3dV localFrom, localTo;
        if (scaled) {
            m3dMATR inverse;
            // A matrix with no inverse gives no local segment, so the part is skipped and the
            // others are still tested.
            if (!world.Invert(inverse))
                continue;
            inverse.TransformPointTo(from, localFrom);
            inverse.TransformPointTo(end, localTo);
        } else {
            localFrom = IcRigidLocal(world, from);
            localTo = IcRigidLocal(world, end);
        }
        // Each part writes to its own record, so a miss cannot spoil the hit already held in
        // result.
        cdtRESULT local;
        local.Clear();
        if (!shape->body->RayCast(object, localFrom, localTo, nullptr, &local))
            continue;
        local.index = object->nodeIndex;
        result = local;
        // The body answers in node space; the point must be in world space before it becomes the
        // new end or is used for the distance.
        world.TransformPoint(result.point);
        hit = true;
        // With the first-hit flag, the answer is the first part in list order that hits, which
        // need not be the nearest.
        if (IcFirstHit(filter))
            break;
        end = result.point;
    }
    // Measured again from world points, since a distance taken in a scaled node's space would be
    // in other units.
    if (hit)
        result.dist = (from - result.point).Length();
    return hit;
}

bool objTEMPLATE::ShapesSweep(objINSTANCE& instance, const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                              cdtSWEEP_RESULT& result) const
{
    if (!IcUsesShapes(*this, instance))
        return false;
    m3dV end = to;
    bool hit = false;
    for (int32_t part = 0; part < shapes.Count(); ++part) {
        const cdtTPL_SHAPE* shape = shapes[part];
        if (IcPartOff(instance, part))
            continue;
        instance.Update(kQueryDirty);
        m3dOBJECT* object = shape ? shape->ResolveObject(&instance, filter) : nullptr;
        m3dMATR inverse;
        // The null check has to stay on the left, as the right side dereferences the object.
        if (!object || !object->GetWorld().Invert(inverse))
            continue;
        m3dV localFrom, localTo;
        inverse.TransformPointTo(from, localFrom);
        inverse.TransformPointTo(end, localTo);
        cdtSWEEP_RESULT local;
        local.ClearSweep();
        if (!shape->body->SphereCast(object, localFrom, radius, localTo, nullptr, local))
            continue;
        result = local;
        object->GetWorld().TransformPoint(result.point);
        object->GetWorld().TransformPoint(result.centre);
        hit = true;
        if (IcFirstHit(filter))
            break;
        // The sweep's ends are positions of the sphere's centre, so the cut is at the centre and
        // not at the contact point. A sphere of radius 1 moving along x from 0 towards a wall at 6
        // stops with its centre at 5; the next part is swept over 0 to 5, and dist is 5.
        end = result.centre;
    }
    if (hit)
        result.dist = (from - result.centre).Length();
    return hit;
}

bool objTEMPLATE::ShapesClosestPoint(objINSTANCE& instance, const m3dV& point, float radius, cdtFILTER* filter,
                                     cdtRESULT& result) const
{
    if (!IcUsesShapes(*this, instance))
        return false;
    instance.Update(kQueryDirty);
    bool hit = false;
    for (int32_t part = 0; part < shapes.Count(); ++part) {
        const cdtTPL_SHAPE* shape = shapes[part];
        if (IcPartOff(instance, part))
            continue;
        m3dOBJECT* object = shape ? shape->ResolveObject(&instance, filter) : nullptr;
        m3dMATR inverse;
        if (!object || !object->GetWorld().Invert(inverse))
            continue;
        float sx = 0.0f;
        object->GetWorld().GetScaleX(sx);
        // A vanishing scale would make the local radius unbounded.
        if (!(std::fabs(sx) >= kMinInstanceScale))
            continue;
        m3dV local = point;
        inverse.TransformPoint(local);
        cdtRESULT found;
        found.Clear();
        // The radius is converted to node units: a world radius of 4 under scale 2 becomes 2. The
        // absolute value keeps it positive under a mirrored axis.
        if (!shape->body->SphereTest(object, local, radius / std::fabs(sx), nullptr, found))
            continue;
        result = found;
        object->GetWorld().TransformPoint(result.point);
        hit = true;
        if (IcFirstHit(filter))
            break;
        // The search sphere shrinks to the best distance so far: after a point found at 3 within
        // radius 5, later parts are searched within 3.
        radius = (point - result.point).Length();
    }
    if (hit)
        result.dist = (point - result.point).Length();
    return hit;
}

// --- objINSTANCE -----------------------------------------------------------------------

bool objINSTANCE::RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result)
{
    result.Clear();
    // The primitive list handles the whole test, so the box check below applies to template shapes
    // only.
    if (m_primList)
        return m_primList->RayTest(*this, from, dir, length, filter, &result, true);
    if (!GetOBox().IntersectRay(from, dir, length, nullptr, nullptr, nullptr))
        return false;
    // The gate is off because the box was tested just above.
    return RayTestGated(from, dir, length, filter, result, false);
}

bool objINSTANCE::SegmentTestFrom(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT& result)
{
    m3dV dir = to - from;
    // Taken before Normalize changes dir: (3,4,0) gives length 5 and direction (0.6,0.8,0).
    const float length = dir.Length();
    // Equal end points have no direction. RayTest is not reached then, so the result is cleared
    // here.
    if (!dir.Normalize()) {
        result.Clear();
        return false;
    }
    return RayTest(from, dir, length, filter, result);
}

bool objINSTANCE::RayTestGated(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result,
                               bool gate)
{
    // Misses leave the caller's result untouched; it is written only after a hit.
    if (!tpl || (gate && !GetOBoxUnlocked().IntersectRay(from, dir, length, nullptr, nullptr, nullptr)))
        return false;
    cdtRESULT local;
    local.Clear();
    // The end point is rebuilt from dir and length, so dir must be a unit vector for length to be
    // a world distance.
    if (!tpl->ShapesSegment(*this, from, from + dir * length, filter, local))
        return false;
    result = local;
    IcMark(result, this);
    return true;
}

bool objINSTANCE::SweepTestGated(const m3dV& from, const m3dV& dir, float length, float radius, cdtFILTER* filter,
                                 cdtSWEEP_RESULT& result, bool gate)
{
    if (!tpl)
        return false;
    m3dV gateDir = dir;
    // The box test allows for the sphere's radius, as a sphere can touch the box while its centre
    // passes outside.
    if (gate && !GetOBoxUnlocked().IntersectRayInflated(from, gateDir, length, radius, nullptr, nullptr, nullptr))
        return false;
    Update(kQueryDirty);
    cdtSWEEP_RESULT local;
    local.ClearSweep();
    if (!tpl->ShapesSweep(*this, from, radius, from + dir * length, filter, local))
        return false;
    result = local;
    IcMark(result, this);
    return true;
}

bool objINSTANCE::SweepTest(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter, cdtSWEEP_RESULT& result)
{
    m3dV dir = to - from;
    const float length = dir.Length();
    if (!dir.Normalize()) {
        static_cast<cdtRESULT&>(result).Clear();
        return false;
    }
    if (m_primList)
        return m_primList->SweepTest(*this, from, radius, dir, length, filter, &result, true);
    return SweepTestGated(from, dir, length, radius, filter, result, true);
}

bool objINSTANCE::SphereClosest(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result)
{
    // Covers template shapes only; ClosestPointInSphere sends instances with a primitive list
    // elsewhere before calling this.
    if (m_primList || !tpl)
        return false;
    cdtRESULT local;
    local.Clear();
    if (!tpl->ShapesClosestPoint(*this, centre, radius, filter, local))
        return false;
    result = local;
    IcMark(result, this);
    return true;
}

bool objINSTANCE::ClosestPointInSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    cdtRESULT local;
    // A caller that needs only yes or no may pass null; the details then go to the local record
    // and are dropped.
    cdtRESULT& out = result ? *result : local;
    out.Clear();
    if (m_primList)
        return m_primList->SphereTest(*this, centre, radius, filter, &out);
    return SphereClosest(centre, radius, filter, out);
}
