// The collision world's queries: forwards to the current scene's collision
// and sphere queries, the segment cast over CastRay, and the sphere stop
// point.
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kMinRayLength = 0.000001f;
// Larger than kMinRayLength, so a segment that passes this limit also passes the length test in
// CastRay.
constexpr float kMinSegmentLength = 0.001f;

}   // namespace

bool cdtWORLD::CastRay(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT* result)
{
    // RayTest takes a reference, so a null result is served by a throwaway record.
    cdtRESULT local;
    cdtRESULT& out = result ? *result : local;
    objSCENE* scene = objGetScene();
    // The magnitude is tested, so a negative length goes on to the scene; NaN fails the comparison
    // and is refused.
    if (!(std::fabs(length) >= kMinRayLength) || !scene)
        return false;
    return scene->RayTest(origin, direction, length, filter, out);
}

bool cdtWORLD::CastSegment(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result)
{
    // Cleared here because both this function and CastRay can return before anything writes the
    // record.
    if (result)
        result->Clear();
    m3dV dir = to - from;
    const float length = dir.Length();
    if (!(length >= kMinSegmentLength) || !dir.Normalize())
        return false;
    return CastRay(from, dir, length, filter, result);
}

bool cdtWORLD::CastSphere(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, cdtSWEEP_RESULT* result)
{
    cdtSWEEP_RESULT local;
    cdtSWEEP_RESULT& out = result ? *result : local;
    // ClearSweep also resets contact and centre, the two fields the sweep record adds to the base
    // one.
    out.ClearSweep();
    objSCENE* scene = objGetScene();
    return scene && scene->SweepTest(from, to, radius, filter, out);
}

bool cdtWORLD::IsSegmentClear(const m3dV& from, const m3dV& to, cdtFILTER* filter)
{
    return IsSegmentClearEx(from, to, filter, nullptr);
}

bool cdtWORLD::IsSegmentClearEx(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result)
{
    cdtRESULT local;
    cdtRESULT& out = result ? *result : local;
    out.Clear();
    objSCENE* scene = objGetScene();
    // Any hit settles a yes or no question, so the search may stop at the first; the hit reported
    // is then not necessarily the nearest. The filter is the caller's own object and is changed
    // during the call, so it must not be shared with a query running at the same time.
    if (filter)
        filter->queryFlags |= CDTQ_FIRST_HIT;
    const bool hit = scene && scene->SegmentTest(from, to, filter, out);
    if (filter)
        filter->queryFlags &= ~uint32_t(CDTQ_FIRST_HIT);
    // Without a scene hit is false, so the segment counts as clear.
    return !hit;
}

bool cdtWORLD::FindFloor(const m3dV& point, float maxDrop, m3dV* out, float raise, float lift, cdtFILTER* filter,
                         cdtRESULT* result)
{
    // Written before the scene is looked up, so out holds the unchanged point even when there is
    // no scene.
    if (out)
        *out = point;
    if (result)
        result->Clear();
    objSCENE* scene = objGetScene();
    return scene && scene->FindFloor(point, maxDrop, out, raise, lift, filter, result);
}

bool cdtWORLD::ClosestPointInSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    if (result)
        result->Clear();
    objSCENE* scene = objGetScene();
    return scene && scene->ClosestPointInSphereClear(centre, radius, filter, result);
}

int32_t cdtWORLD::CollectOnSegment(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, objINSTANCE** out,
                                   int32_t capacity, bool shapeTest, bool segmentCells)
{
    objSCENE* scene = objGetScene();
    return scene ? scene->CollectOnSegment(from, to, radius, filter, out, capacity, shapeTest, segmentCells) : 0;
}

int32_t cdtWORLD::CollectInBox(const m3dBOX& box, cdtFILTER* filter, objINSTANCE** out, int32_t capacity)
{
    objSCENE* scene = objGetScene();
    return scene ? scene->CollectInBox(box, filter, out, capacity) : 0;
}

bool cdtWORLD::MoveSphere(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    objSCENE* scene = objGetScene();
    return scene && scene->MoveSphere(from, to, radius, filter, result);
}

bool cdtWORLD::SphereStopPoint(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, m3dV& out)
{
    // The answer for a miss. The vector from is read again below, so out must not refer to the
    // same one.
    out = to;
    cdtSWEEP_RESULT sweep;
    if (!CastSphere(from, to, radius, filter, &sweep))
        return false;
    m3dV dir = to - from;
    // A hit without a usable direction still returns true, with out left at to.
    if (!dir.Normalize())
        return true;
    // Projects the hit point onto the path, then backs up until the centre is exactly radius from
    // it. From (0, 0, 0) towards (10, 0, 0) with radius 5 and hit point (8, 3, 0), the projection
    // is (8, 0, 0) and d is 3; stepping back by the root of 25 - 9, which is 4, gives (4, 0, 0).
    out = from + dir * m3dV::Dot(sweep.point - from, dir);
    const float d = (sweep.point - out).Length();
    // Keeps the root's argument positive; when the point is radius or more from the path, out
    // stays at the projection.
    if (radius > d)
        out = out - dir * std::sqrt(radius * radius - d * d);
    return true;
}
