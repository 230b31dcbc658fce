// The scene's ray, segment, sweep and floor queries: the physics-side world
// first, then the instances the instance grid lists along the query.
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_query_buffers.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"

namespace {

// Bounds on query length in world units; each is compared as !(length >= limit), so a NaN length
// is turned down as well.
constexpr float kMinRayLength = 1e-6f;
constexpr float kMinSegmentLength = 0.001f;
constexpr float kMinSweepLength = 0.1f;
constexpr float kMaxFloorDrop = 10000.0f;

bool SqHas(const cdtFILTER* filter, uint32_t bit) { return filter && (filter->queryFlags & bit); }

// Up to objSCENE_QUERY_CANDIDATES instances along from + dir * [0, length]
// (grown by radius) that the filter accepts and whose oriented boxes the
// path meets, in the grid's order. asRay: the cells the segment crosses,
// else those of the box around the path.
int32_t SqGather(const objSCENE& scene, const m3dV& from, const m3dV& dir, float length, float radius,
                 cdtFILTER* filter, bool asRay, objINSTANCE** out)
{
    // The grid lists slot indices into a list kept per thread, and the survivors are copied to
    // out, so callers never hold on to that list.
    const objINSTANCE_GRIDS* grids = scene.GetInstanceGrids();
    if (!grids || !cdtEnsureThreadCandidates())
        return 0;
    cdtCANDIDATE_LIST& list = *cdtGetThreadCandidates();
    const m3dV end = from + dir * length;
    if (asRay) {
        grids->QuerySegment(from, end, list, filter);
    } else {
        m3dBOX box;
        // Taking fmin and fmax per axis keeps the box valid when the path runs backwards: from.x
        // 5, end.x 2 and radius 1 give 1 to 6.
        box.min = {std::fmin(from.x, end.x) - radius, std::fmin(from.y, end.y) - radius,
                   std::fmin(from.z, end.z) - radius};
        box.max = {std::fmax(from.x, end.x) + radius, std::fmax(from.y, end.y) + radius,
                   std::fmax(from.z, end.z) + radius};
        grids->QueryBox(box, list, filter);
    }
    // The axis-aligned box around the oriented one goes first: it turns
    // most candidates away for the price of a slab test (grown by the
    // radius for a sweep).
    const m3dBOX_RAY ray(from, dir);
    const m3dV grow = {radius, radius, radius};
    int32_t count = 0;
    // Candidates are not sorted by distance, so the first one kept need not be the nearest.
    // Callers go through them all and shorten the length as they find hits.
    for (int32_t i = 0; i < list.count && count < objSCENE_QUERY_CANDIDATES; ++i) {
        // The box from the scene's copies side by side; the instance's own
        // memory only for those it lets through.
        objINSTANCE* instance = scene.GetInstance(list.items[i]);
        if (!instance)
            continue;
        m3dBOX aabb = scene.GetSlotBox(list.items[i]);
        if (radius > 0.0f) {
            aabb.min -= grow;
            aabb.max += grow;
        }
        if (!aabb.IntersectRay(ray, length, nullptr, nullptr, nullptr) ||
            (instance->GetFlags() & (objINST_HIDDEN | objINST_DISABLED)))
            continue;
        if (filter && !filter->AcceptInstance(instance))
            continue;
        const m3dOBOX& obox = instance->GetOBoxUnlocked();
        // The inflated test gets its own copy, so dir is unchanged for the candidates that follow.
        m3dV gateDir = dir;
        const bool meets = radius > 0.0f
                               ? obox.IntersectRayInflated(from, gateDir, length, radius, nullptr, nullptr, nullptr)
                               : obox.IntersectRay(from, dir, length, nullptr, nullptr, nullptr);
        if (meets)
            out[count++] = instance;
    }
    return count;
}

// Sets CDTQ_FIRST_HIT on the filter (a local one for null) for one query
// and clears it afterwards.
class SqFirstHitScope {
public:
    // Holds the bit for the life of the scope, so each return path of the query drops it again.
    // With a null filter the query runs on m_local, which must live as long as m_filter points to
    // it.
    explicit SqFirstHitScope(cdtFILTER* filter) : m_filter(filter ? filter : &m_local)
    {
        m_filter->queryFlags |= CDTQ_FIRST_HIT;
    }
    ~SqFirstHitScope() { m_filter->queryFlags &= ~uint32_t(CDTQ_FIRST_HIT); }
    // A copy would point at the first scope's m_local and clear the bit a second time, possibly
    // while the first still needs it.
    SqFirstHitScope(const SqFirstHitScope&) = delete;
    SqFirstHitScope& operator=(const SqFirstHitScope&) = delete;
    cdtFILTER* Get() const { return m_filter; }

private:
    cdtFILTER m_local;
    cdtFILTER* m_filter;
};

// The ray queries this thread has made of any scene (GetQueryCount).
thread_local uint32_t gSceneQueryCount = 0;

}   // namespace

uint32_t objSCENE::GetQueryCount() const { return gSceneQueryCount; }

// Asks the physics world first, then the instances over what is left of the ray, so an instance
// replaces the world's hit only from within its distance.
bool objSCENE::RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result)
{
    // The sign is ignored here, but RayTestInstances turns a negative length down. A ray rejected
    // at this point leaves result untouched and is not counted.
    if (!(std::fabs(length) >= kMinRayLength))
        return false;
    ++gSceneQueryCount;
    result.Clear();
    bool hit = false;
    if (!SqHas(filter, CDTQ_NO_PHYSICS_WORLD)) {
        physWORLD* world = objGetPhysWorld();
        // A missing world ends the query without a hit, before any instance is tried;
        // CDTQ_NO_PHYSICS_WORLD is what allows a query of instances alone.
        if (!world)
            return false;
        if (world->RayTest(from, dir, length, filter, result)) {
            if (SqHas(filter, CDTQ_FIRST_HIT))
                return true;
            hit = true;
            // With a ray of 50 and a world hit at 12, the instances are tested over 12 only.
            length = result.dist;
        }
    }
    if (!SqHas(filter, CDTQ_NO_INSTANCES) && m_grids && RayTestInstances(from, dir, length, filter, result))
        hit = true;
    return hit;
}

// Expects a unit-length view of dir from callers such as SegmentTest, and keeps narrowing the ray.
// hit covers instances only: it starts false even when result already holds a world hit.
bool objSCENE::RayTestInstances(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result)
{
    if (!(length >= kMinRayLength))
        return false;
    objINSTANCE* candidates[objSCENE_QUERY_CANDIDATES];
    const int32_t count = SqGather(*this, from, dir, length, 0.0f, filter, true, candidates);
    bool hit = false;
    for (int32_t i = 0; i < count; ++i) {
        objINSTANCE* instance = candidates[i];
        const objPRIM_LIST* list = instance->GetPrimList();
        const bool found = list ? list->RayTest(*instance, from, dir, length, filter, &result, hit)
                                : instance->RayTestGated(from, dir, length, filter, result, hit);
        if (!found)
            continue;
        hit = true;
        // Each hit caps the next test: for instances at 30, 8 and 20 along the ray, length goes to
        // 30, then 8, and the third is tried over 8 only.
        length = result.dist;
        if (SqHas(filter, CDTQ_FIRST_HIT))
            break;
    }
    if (hit)
        result.flags |= cdtHIT;
    return hit;
}

// Measures the length before normalizing, so result.dist comes back in world units. Ends closer
// than 0.001 give false with result untouched.
bool objSCENE::SegmentTest(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT& result)
{
    m3dV dir = to - from;
    const float length = dir.Length();
    if (!(length >= kMinSegmentLength))
        return false;
    dir.NormalizeOrUp();
    return RayTest(from, dir, length, filter, result);
}

// Unlike RayTest, this clears result up front and goes on to the instances when there is no
// physics world.
bool objSCENE::SweepTest(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, cdtSWEEP_RESULT& result)
{
    result.ClearSweep();
    bool hit = false;
    m3dV end = to;
    if (!SqHas(filter, CDTQ_NO_PHYSICS_WORLD)) {
        physWORLD* world = objGetPhysWorld();
        if (world && world->SweepSphere(from, radius, to, filter, result)) {
            if (SqHas(filter, CDTQ_FIRST_HIT))
                return true;
            hit = true;
            // The instances are swept only as far as the world let the sphere go: a path from x 0
            // to 10 stopped with its centre at 4 continues as 0 to 4. If less than 0.1 is left,
            // SweepInstances declines and the world's hit stands.
            end = result.centre;
        }
    }
    // The last argument picks the cells along the centre line; the radius then widens the box
    // tests, not the cell search.
    if (!SqHas(filter, CDTQ_NO_INSTANCES) && SweepInstances(from, end, radius, filter, result, true))
        hit = true;
    return hit;
}

bool objSCENE::SweepInstances(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter,
                              cdtSWEEP_RESULT& result, bool asRay)
{
    m3dV dir = to - from;
    float length = dir.Length();
    // Checked before any division by the length matters: the tests below need a unit dir for
    // result.dist to be usable as the next length.
    if (!(length >= kMinSweepLength) || !dir.Normalize())
        return false;
    objINSTANCE* candidates[objSCENE_QUERY_CANDIDATES];
    const int32_t count = SqGather(*this, from, dir, length, radius, filter, asRay, candidates);
    bool hit = false;
    for (int32_t i = 0; i < count; ++i) {
        objINSTANCE* instance = candidates[i];
        const objPRIM_LIST* list = instance->GetPrimList();
        const bool found = list ? list->SweepTest(*instance, from, radius, dir, length, filter, &result, hit)
                                : instance->SweepTestGated(from, dir, length, radius, filter, result, hit);
        if (!found)
            continue;
        result.instance = instance;
        hit = true;
        length = result.dist;
        if (SqHas(filter, CDTQ_FIRST_HIT))
            break;
    }
    if (hit)
        result.flags |= cdtHIT;
    return hit;
}

// Any hit settles the answer, so the search stops at the first. A ray too short to test counts as
// clear.
bool objSCENE::IsRayClear(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter)
{
    SqFirstHitScope scope(filter);
    cdtRESULT local;
    return !RayTest(from, dir, length, scope.Get(), local);
}

bool objSCENE::IsSegmentClear(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result)
{
    SqFirstHitScope scope(filter);
    cdtRESULT local;
    // With a hit, result describes the first one found, which need not be the nearest along the
    // segment.
    return !SegmentTest(from, to, scope.Get(), result ? *result : local);
}

bool objSCENE::FindFloor(const m3dV& point, float maxDrop, m3dV* out, float raise, float lift, cdtFILTER* filter,
                         cdtRESULT* result)
{
    cdtRESULT localResult;
    m3dV localOut;
    cdtRESULT& hit = result ? *result : localResult;
    m3dV& floor = out ? *out : localOut;
    // Cleared here as well, because RayTest returns before its own Clear when the drop is too
    // short.
    hit.Clear();
    floor = point;
    const m3dV start = {point.x, point.y + raise, point.z};
    if (!RayTest(start, m3dV{0.0f, -1.0f, 0.0f}, std::fmin(maxDrop, kMaxFloorDrop), filter, hit))
        return false;
    // Replaces the ray's distance with the drop below the point, negative for a floor above it: 10
    // over a floor at 8 gives 2, at 10.5 gives -0.5. It is taken before floor.y is written, as out
    // may be the same vector as point.
    hit.dist = point.y - hit.point.y;
    floor.y = hit.point.y + lift;
    return true;
}
