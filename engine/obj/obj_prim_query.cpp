// Collision primitive queries: each primitive is tested in its node's space
// against the body of its template shape; the list keeps the nearest hit
// and marks it as a hit on the primitive.
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"

namespace {

constexpr float kRayRadius = 0.001f;
constexpr float kMinScale = 0.000001f;

float PqDistance(const m3dV& a, const m3dV& b) { return (a - b).Length(); }

// The primitive's node when it takes queries: present and not disabled.
m3dOBJECT* PqNode(const objPRIM& prim, const objINSTANCE& instance)
{
    m3dOBJECT* node = prim.GetNode(instance);
    return node && !(node->hideFlags & objPRIM_DISABLED_NODE) ? node : nullptr;
}

// The template shape of the primitive with a body, bound to its source.
const cdtTPL_SHAPE* PqShape(const objPRIM& prim, const objINSTANCE& instance)
{
    const objTEMPLATE* tpl = instance.tpl;
    if (!tpl || prim.item < 0 || prim.item >= tpl->shapes.Count())
        return nullptr;
    const cdtTPL_SHAPE* shape = tpl->shapes[prim.item];
    if (!shape || !shape->body || !shape->source || !shape->body->BindVertexData(*shape->source))
        return nullptr;
    return shape;
}

// A primitive placed for a query: its node, its template shape, the inverse
// of the node's world matrix and, for spheres and sweeps, the size of the
// node's x scale, by which their radius goes into the node's space.
struct PQ_PLACE {
    m3dOBJECT* node = nullptr;
    const cdtTPL_SHAPE* shape = nullptr;
    m3dMATR inverse;
    float scale = 1.0f;
};

// False when the primitive takes no query, its node's matrix has no
// inverse or (with `scaled`) its x scale is below kMinScale (or not a
// number).
bool PqPlace(const objPRIM& prim, objINSTANCE& instance, bool scaled, PQ_PLACE& place)
{
    place.node = PqNode(prim, instance);
    place.shape = place.node ? PqShape(prim, instance) : nullptr;
    if (!place.shape || !place.node->GetWorld().Invert(place.inverse))
        return false;
    if (!scaled)
        return true;
    float sx, sy, sz;
    place.node->GetWorld().GetScale(sx, sy, sz);
    place.scale = std::fabs(sx);
    return place.scale >= kMinScale;
}

// A hit found in the node's space, back in world space: its point, the
// node's index, the instance.
void PqHitToWorld(const PQ_PLACE& place, objINSTANCE& instance, cdtRESULT& result)
{
    place.node->GetWorld().TransformPoint(result.point);
    result.index = place.shape->source->nodeIndex;
    result.instance = &instance;
}

// Marks a hit of the list: instance, cdtHIT, the kinds renamed.
void PqMark(cdtRESULT& result, objINSTANCE& instance, int32_t entryIndex)
{
    result.instance = &instance;
    result.flags |= cdtHIT;
    if (result.flags & cdtKIND_FACE) {
        result.flags = (result.flags & ~cdtKIND_FACE) | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE;
        result.index = entryIndex;
    } else if (result.flags & cdtKIND_PRIM_LOCAL) {
        result.flags = (result.flags & ~cdtKIND_PRIM_LOCAL) | cdtKIND_PRIMITIVE;
        result.index = entryIndex;
    }
}

bool PqFirstHit(const cdtFILTER* filter) { return filter && (filter->queryFlags & CDTQ_FIRST_HIT); }

// Whether a sweep passes the instance's box gate (always without the gate):
// its ray against the box grown by the radius.
bool PqSweepGate(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length, bool boxGate)
{
    m3dV gateDir = dir;
    return !boxGate ||
           instance.GetOBox().IntersectRayInflated(origin, gateDir, length, radius, nullptr, nullptr, nullptr);
}

// The nearest hit among the entries, under the instance's lock:
// test(prim, limit, local) tests one primitive within `limit` (a ray's or
// sweep's length, a sphere's radius), which each hit shortens to its
// distance; with `firstEnds` the filter's CDTQ_FIRST_HIT ends the run at
// the first hit. The hit kept is marked as the list's.
template <class RESULT, class ENTRIES, class TEST>
bool PqNearest(const ENTRIES& entries, objINSTANCE& instance, const cdtFILTER* filter, bool firstEnds, float limit,
               RESULT* result, TEST test)
{
    bool hit = false;
    int32_t best = -1;
    instance.Lock();
    for (const objPRIM_ENTRY* e : entries) {
        RESULT local;
        if (!e->prim || !test(*e->prim, limit, local))
            continue;
        hit = true;
        limit = local.dist;
        best = e->index;
        if (result)
            *result = local;
        if (firstEnds && PqFirstHit(filter))
            break;
    }
    instance.Unlock();
    if (hit && result)
        PqMark(*result, instance, best);
    return hit;
}

// The primitive of a primitive-kind hit, and its instance's template shape.
const objPRIM* PqHitPrim(const cdtRESULT& result)
{
    const objPRIM_LIST* list = result.instance ? result.instance->GetPrimList() : nullptr;
    return list ? list->GetPrim(result.index) : nullptr;
}

}   // namespace

// --- objPRIM -------------------------------------------------------------------------

bool objPRIM::InitFromTemplate(const objTEMPLATE& tpl, const m3dOBJECT& nodeObject, int16_t nodeIndex,
                               uint32_t tagValue, uint8_t optionValue, const dsSTRID& zone, const char* labelText)
{
    for (int32_t i = 0; i < tpl.shapes.Count(); ++i) {
        const cdtTPL_SHAPE* shape = tpl.shapes[i];
        if (!shape || !shape->desc || !shape->source)
            continue;
        for (int16_t listed : shape->desc->nodeIndices) {
            if (listed != nodeObject.nodeIndex)
                continue;
            zoneName = zone;
            tag = tagValue;
            node = nodeIndex;
            item = i;
            label = dsSTRID(labelText ? labelText : "");
            shape->source->GetLocalBox(box);
            option = optionValue;
            return true;
        }
    }
    return false;
}

m3dOBJECT* objPRIM::GetTemplateObject(const cdtRESULT& result) const
{
    const objTEMPLATE* tpl = result.instance ? result.instance->tpl : nullptr;
    if (!tpl || item < 0 || item >= tpl->shapes.Count() || !tpl->shapes[item])
        return nullptr;
    return tpl->shapes[item]->source;
}

bool objPRIM::RayTest(objINSTANCE& instance, const m3dV& origin, const m3dV& dir, float length, cdtFILTER* filter,
                      cdtRESULT& result) const
{
    (void)filter;   // the shape's object was accepted when the list was built
    PQ_PLACE place;
    if (!PqPlace(*this, instance, false, place))
        return false;
    m3dV from = origin, to = origin + dir * length;
    place.inverse.TransformPoint(from);
    place.inverse.TransformPoint(to);
    if (!place.shape->body->RayCast(place.shape->source, from, to, nullptr, &result))
        return false;
    PqHitToWorld(place, instance, result);
    result.dist = PqDistance(origin, result.point);
    return true;
}

bool objPRIM::SphereTest(objINSTANCE& instance, const m3dV& centre, float radius, cdtFILTER* filter,
                         cdtRESULT& result) const
{
    (void)filter;
    PQ_PLACE place;
    if (!PqPlace(*this, instance, true, place))
        return false;
    m3dV local = centre;
    place.inverse.TransformPoint(local);
    if (!place.shape->body->SphereTest(place.shape->source, local, radius / place.scale, nullptr, result))
        return false;
    PqHitToWorld(place, instance, result);
    result.dist = PqDistance(centre, result.point);
    return true;
}

bool objPRIM::SweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                        cdtFILTER* filter, cdtSWEEP_RESULT& result) const
{
    (void)filter;
    PQ_PLACE place;
    if (!PqPlace(*this, instance, true, place))
        return false;
    m3dV from = origin, to = origin + dir * length;
    place.inverse.TransformPoint(from);
    place.inverse.TransformPoint(to);
    result.contact = 0;
    result.centre = m3dV{0.0f, 0.0f, 0.0f};
    if (!place.shape->body->SphereCast(place.shape->source, from, radius / place.scale, to, nullptr, result))
        return false;
    PqHitToWorld(place, instance, result);
    place.node->GetWorld().TransformPoint(result.centre);
    result.dist = PqDistance(origin, result.centre);
    return true;
}

bool objPRIM::BoxSweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                           cdtSWEEP_RESULT& result) const
{
    m3dOBJECT* n = PqNode(*this, instance);
    physSHAPE_KIT* kit = objGetShapeKit();
    if (!n || !kit)
        return false;
    // The primitive's box placed by the node's matrix: its minimum corner
    // through the matrix, the unit axis rows, the extents times the scales.
    const m3dMATR& w = n->GetWorld();
    float s[3];
    w.GetScale(s[0], s[1], s[2]);
    m3dOBOX placed;
    placed.corner = box.min;
    w.TransformPoint(placed.corner);
    const float extent[3] = {std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                             std::fabs(box.max.z - box.min.z)};
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(s[a]) >= kMinScale))
            return false;
        placed.axis[a] = m3dV{w.m[a][0] / s[a], w.m[a][1] / s[a], w.m[a][2] / s[a]};
        placed.size[a] = std::fabs(s[a]) * extent[a];
    }
    // A mirrored axis turns the corner: start from the minimum along every
    // unit axis.
    for (int a = 0; a < 3; ++a)
        if (s[a] < 0.0f)
            placed.corner = placed.corner - placed.axis[a] * placed.size[a];
    m3dV hit;
    if (!kit->SphereCastOBox(origin, radius, dir, length, placed, hit))
        return false;
    result.point = hit;
    result.centre = hit;
    result.dist = PqDistance(origin, hit);
    return true;
}

// --- objPRIM_LIST: queries -------------------------------------------------------------

bool objPRIM_LIST::RayTest(objINSTANCE& instance, const m3dV& origin, const m3dV& dir, float length, cdtFILTER* filter,
                           cdtRESULT* result, bool boxGate) const
{
    if (disabled)
        return false;
    if (boxGate && !instance.GetOBox().IntersectRay(origin, dir, length, nullptr, nullptr, nullptr))
        return false;
    return PqNearest(m_entries, instance, filter, true, length, result,
                     [&](const objPRIM& prim, float limit, cdtRESULT& local) {
                         return prim.RayTest(instance, origin, dir, limit, filter, local);
                     });
}

bool objPRIM_LIST::SphereTest(objINSTANCE& instance, const m3dV& centre, float radius, cdtFILTER* filter,
                              cdtRESULT* result) const
{
    if (disabled)
        return false;
    if (!instance.GetOBox(true).SphereTest(centre, radius, nullptr, nullptr, nullptr))
        return false;
    // Every primitive is asked: the filter's first-hit flag ends no sphere test.
    return PqNearest(m_entries, instance, filter, false, radius, result,
                     [&](const objPRIM& prim, float limit, cdtRESULT& local) {
                         return prim.SphereTest(instance, centre, limit, filter, local);
                     });
}

bool objPRIM_LIST::SweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                             cdtFILTER* filter, cdtSWEEP_RESULT* result, bool boxGate) const
{
    if (radius < kRayRadius)
        return RayTest(instance, origin, dir, length, filter, result, boxGate);
    if (disabled || !PqSweepGate(instance, origin, radius, dir, length, boxGate))
        return false;
    return PqNearest(m_entries, instance, filter, true, length, result,
                     [&](const objPRIM& prim, float limit, cdtSWEEP_RESULT& local) {
                         local.ClearSweep();
                         return prim.SweepTest(instance, origin, radius, dir, limit, filter, local);
                     });
}

bool objPRIM_LIST::BoxSweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                                cdtFILTER* filter, cdtSWEEP_RESULT* result, bool boxGate) const
{
    if (radius < kRayRadius)
        return RayTest(instance, origin, dir, length, filter, result, boxGate);
    if (disabled || !PqSweepGate(instance, origin, radius, dir, length, boxGate))
        return false;
    // Unlike the other queries: no lock, every primitive's box swept over
    // the whole length (a hit must come nearer than the best so far), and
    // the hit marked as the primitive itself.
    bool hit = false;
    int32_t best = -1;
    float bestDist = length;
    for (const objPRIM_ENTRY* e : m_entries) {
        cdtSWEEP_RESULT local;
        local.ClearSweep();
        if (!e->prim || !e->prim->BoxSweepTest(instance, origin, radius, dir, length, local) ||
            !(local.dist < bestDist))
            continue;
        hit = true;
        bestDist = local.dist;
        best = e->index;
        if (result)
            *result = local;
        if (PqFirstHit(filter))
            break;
    }
    if (hit && result) {
        result->instance = &instance;
        result->flags = cdtHIT | cdtKIND_PRIMITIVE;
        result->index = best;
    }
    return hit;
}

// --- objPRIM_LIST: hit resolution ------------------------------------------------------

m3dOBJECT* objPRIM_LIST::ResolveHitObject(const cdtRESULT& result)
{
    if (!(result.flags & cdtHIT) || (result.flags & cdtKIND_PRIM_LOCAL) || !result.instance)
        return nullptr;
    if (result.flags & cdtKIND_FACE)
        return result.instance->GetObject(result.index);
    if (result.flags & cdtKIND_PRIMITIVE) {
        const objPRIM* prim = PqHitPrim(result);
        return prim ? prim->GetTemplateObject(result) : nullptr;
    }
    return nullptr;
}

bool objPRIM_LIST::IsHitFaceValid(const cdtRESULT& result)
{
    const m3dOBJECT* object = ResolveHitObject(result);
    return object && result.face >= 0 && result.face < object->faceCount;
}

bool objPRIM_LIST::GetHitNormal(const cdtRESULT& result, m3dV& normal)
{
    const m3dOBJECT* object = ResolveHitObject(result);
    const objPRIM* prim = PqHitPrim(result);
    const m3dOBJECT* node = prim ? prim->GetNode(*result.instance) : nullptr;
    if (!object || !node || !object->GetFaceNormalLocal(result.face, normal))
        return false;
    node->GetWorld().RotateVector(normal);
    normal.NormalizeOrUp();
    return true;
}

bool objPRIM_LIST::GetHitTriangle(const cdtRESULT& result, cdtTRIANGLE& triangle)
{
    const m3dOBJECT* object = ResolveHitObject(result);
    const objPRIM* prim = PqHitPrim(result);
    const m3dOBJECT* node = prim ? prim->GetNode(*result.instance) : nullptr;
    m3dPOLY poly;
    if (!object || !node || !object->GetFaceTriangle(result.face, poly))
        return false;
    triangle.count = 3;
    for (int k = 0; k < 3; ++k) {
        triangle.corners[k] = poly.points[k];
        node->GetWorld().TransformPoint(triangle.corners[k]);
    }
    return true;
}
