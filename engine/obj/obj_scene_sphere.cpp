// The scene's instance collection, nearest-point sphere query, sphere
// movement with push-out, and the level-bounds tests.
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_query_buffers.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kZeroRadius = 0.000001f;
constexpr float kMinStep = 0.00001f;
constexpr float kContactMargin = 0.001f;
constexpr float kProbeGrowth = 0.000001f;
constexpr float kSubStepFactor = 0.3f;
constexpr int32_t kMaxSubSteps = 1000;
constexpr float kSphereBoundsMargin = 50.0f;
constexpr float kBoundsMarginUp = 150.0f;
// Objects with any of these hide bits do not block a push-out.
constexpr uint32_t kPushHideBits = 0x041100DF;

bool SsHas(const cdtFILTER* filter, uint32_t bit) { return filter && (filter->queryFlags & bit); }

// The acceptance every collection applies to a listed slot.
objINSTANCE* SsAccept(const objSCENE& scene, uint16_t slot, cdtFILTER* filter)
{
    objINSTANCE* instance = scene.GetInstance(slot);
    if (!instance)
        return nullptr;
    const uint32_t flags = instance->GetFlags();
    if (flags & objINST_HIDDEN)
        return nullptr;
    if ((flags & cdtINST_EXCLUDE_CDT) && !SsHas(filter, CDTQ_INCLUDE_EXCLUDED))
        return nullptr;
    if (filter && !filter->AcceptInstance(instance))
        return nullptr;
    return instance;
}

// A box prepared for the collection's overlap test against many boxes
// (touching boxes overlap; a bound with no number meets nothing): the six
// comparisons as two of four lanes, without a branch. A box's six floats
// are read as (min.x, min.y, min.z, max.x) against this box's max and
// (min.z, max.x, max.y, max.z) against its min; the lanes that would test a
// bound twice test it against an infinity instead, true unless it is no
// number, which fails its own lane as well.
struct SS_BOX_TEST {
    __m128 max, min;

    explicit SS_BOX_TEST(const m3dBOX& box)
        : max(_mm_setr_ps(box.max.x, box.max.y, box.max.z, HUGE_VALF)),
          min(_mm_setr_ps(-HUGE_VALF, box.min.x, box.min.y, box.min.z))
    {
    }

    // Two loads of four floats each straight from the box (through memory
    // they would wait for the stores of a copy).
    bool Overlaps(const m3dBOX& box) const
    {
        static_assert(sizeof(m3dBOX) == 6 * sizeof(float) && offsetof(m3dBOX, max) == 3 * sizeof(float),
                      "a box is its six floats, min then max");
        const __m128 low = _mm_cmple_ps(_mm_loadu_ps(&box.min.x), max);
        const __m128 high = _mm_cmple_ps(min, _mm_loadu_ps(&box.min.z));
        return _mm_movemask_ps(_mm_and_ps(low, high)) == 0xF;
    }
};

// The squared distance from the point to the box (0 inside).
float SsGap(float p, float low, float high) { return p < low ? low - p : (p > high ? p - high : 0.0f); }

float SsDistanceSq(const m3dBOX& box, const m3dV& p)
{
    const float dx = SsGap(p.x, box.min.x, box.max.x);
    const float dy = SsGap(p.y, box.min.y, box.max.y);
    const float dz = SsGap(p.z, box.min.z, box.max.z);
    return dx * dx + dy * dy + dz * dz;
}

m3dBOX SsBoxAround(const m3dV& a, const m3dV& b, float grow)
{
    m3dBOX box;
    box.min = {std::fmin(a.x, b.x) - grow, std::fmin(a.y, b.y) - grow, std::fmin(a.z, b.z) - grow};
    box.max = {std::fmax(a.x, b.x) + grow, std::fmax(a.y, b.y) + grow, std::fmax(a.z, b.z) + grow};
    return box;
}

}   // namespace

// The grids list only the slots whose boxes overlap (the box test comes
// first in the walk, from the scene's copies side by side); the acceptance,
// which reads the instance (apart in memory) and calls the filter, runs on
// that list once the grids are let go. The same instances, in the same
// order, as testing the whole list.
int32_t objSCENE::CollectInBox(const m3dBOX& box, cdtFILTER* filter, objINSTANCE** out, int32_t capacity)
{
    if (!out || capacity <= 0 || !m_grids || !cdtEnsureThreadCandidates())
        return 0;
    cdtCANDIDATE_LIST& list = *cdtGetThreadCandidates();
    list.count = 0;
    list.faceCount = 0;
    const SS_BOX_TEST test(box);
    m_grids->VisitBox(
        box,
        [&](int slot) {
            const bool inTable = slot < objSCENE_INSTANCE_SLOTS;
            return test.Overlaps(GetSlotBox(inTable ? slot : 0)) & inTable;
        },
        [&](int slot) {
            if (list.count >= list.capacity)
                return false;
            list.items[list.count++] = static_cast<uint16_t>(slot);
            return true;
        });
    const objINSTANCE* ignored = filter ? filter->ignoredInstance : nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < list.count && count < capacity; ++i) {
        // The grids' own skip (a free slot, the filter's instance), then the
        // acceptance.
        objINSTANCE* instance = GetInstance(list.items[i]);
        if (instance && instance != ignored && SsAccept(*this, list.items[i], filter))
            out[count++] = instance;
    }
    return count;
}

int32_t objSCENE::CollectOnSegment(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, objINSTANCE** out,
                                   int32_t capacity, bool shapeTest, bool segmentCells)
{
    if (!out || capacity <= 0 || !m_grids || !cdtEnsureThreadCandidates())
        return 0;
    const bool ray = std::fabs(radius) < kZeroRadius;
    cdtCANDIDATE_LIST& list = *cdtGetThreadCandidates();
    if (ray || segmentCells)
        m_grids->QuerySegment(from, to, list, filter);
    else
        m_grids->QueryBox(SsBoxAround(from, to, radius), list, filter);
    m3dV dir = to - from;
    const float length = dir.Length();
    const bool moves = dir.Normalize();
    // A sphere first meets the slot's box (side by side with the others,
    // holding the oriented box): a slot whose box lies wholly out of reach
    // is passed over before the filter or the instance is read. The reach
    // is given a little room for the rounding of the two boxes.
    const bool sphere = !ray && !moves && shapeTest;
    const float reach = radius + 1e-3f * (1.0f + std::fabs(radius));
    const float reachSq = reach * reach;
    int32_t count = 0;
    for (int32_t i = 0; i < list.count && count < capacity; ++i) {
        const int32_t slot = list.items[i];
        if (sphere && slot < objSCENE_INSTANCE_SLOTS && SsDistanceSq(GetSlotBox(slot), from) > reachSq)
            continue;
        objINSTANCE* instance = SsAccept(*this, list.items[i], filter);
        if (!instance)
            continue;
        if (shapeTest || !instance->GetPrimList()) {
            const m3dOBOX& obox = instance->GetOBoxUnlocked();
            bool meets;
            if (!moves)
                meets = ray ? obox.Contains(from) : obox.SphereTest(from, radius, nullptr, nullptr, nullptr) != 0;
            else if (ray)
                meets = obox.IntersectRay(from, dir, length, nullptr, nullptr, nullptr) != 0;
            else {
                m3dV gateDir = dir;
                meets = obox.IntersectRayInflated(from, gateDir, length, radius, nullptr, nullptr, nullptr) != 0;
            }
            if (!meets)
                continue;
        }
        out[count++] = instance;
    }
    return count;
}

bool objSCENE::ClosestPointInSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    cdtRESULT localResult;
    cdtRESULT& out = result ? *result : localResult;
    bool found = false;
    physWORLD* world = objGetPhysWorld();
    if (!SsHas(filter, CDTQ_NO_PHYSICS_WORLD) && world) {
        cdtRESULT local;
        local.Clear();
        if (world->ClosestPoint(centre, radius, filter, local)) {
            if (!out.IsHit() || out.dist > local.dist)
                out = local;
            out.instance = nullptr;
            radius = out.dist;
            found = true;
        }
    }
    if (!SsHas(filter, CDTQ_NO_INSTANCES) && SphereTestInstances(centre, radius, filter, out))
        found = true;
    return found;
}

bool objSCENE::ClosestPointInSphereClear(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    if (result)
        result->Clear();
    return ClosestPointInSphere(centre, radius, filter, result);
}

bool objSCENE::SphereTestInstances(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result)
{
    objINSTANCE* found[objSCENE_QUERY_CANDIDATES];
    const int32_t count =
        CollectOnSegment(centre, centre, radius, filter, found, objSCENE_QUERY_CANDIDATES, true, false);
    bool hit = false;
    for (int32_t i = 0; i < count; ++i) {
        if (found[i]->GetPrimList() || !found[i]->SphereClosest(centre, radius, filter, result))
            continue;
        radius = result.dist;
        hit = true;
    }
    return hit;
}

bool objSCENE::MoveSphere(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    if (result)
        result->Clear();
    // The step count divides by the radius: a vanishing one has no meaning.
    if (!(radius > kZeroRadius))
        return false;
    const m3dV way = to - from;
    float steps = std::ceil((way.Length() + kSubStepFactor * radius) / radius);
    if (!(steps >= 1.0f))
        steps = 1.0f;
    const int32_t n = steps > float(kMaxSubSteps) ? kMaxSubSteps : int32_t(steps);
    const m3dV step = way * (1.0f / float(n));
    m3dV current = from;
    for (int32_t i = 0; i < n; ++i) {
        m3dV next = current + step;
        cdtRESULT local;
        if (SphereMoveStep(current, next, radius, filter, local)) {
            to = next;
            if (result)
                *result = local;
            return true;
        }
        current = next;
    }
    return false;
}

bool objSCENE::SphereMoveStep(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT& result)
{
    result.Clear();
    if (!SsHas(filter, CDTQ_ALLOW_ZERO_LENGTH) && !((to - from).Length() >= kMinStep))
        return false;
    cdtRESULT current;
    current.Clear();
    if (!ClosestPointInSphere(to, radius + kProbeGrowth, filter, &current))
        return false;
    m3dV away = to - current.point;
    if (!away.Normalize() && !current.GetNormal(away))
        away = {0.0f, 1.0f, 0.0f};
    to = ClampPush(filter, current, from, to + away * (radius - current.dist + kContactMargin), radius);

    cdtRESULT second;
    second.Clear();
    if (ClosestPointInSphere(to, radius, filter, &second)) {
        current = second;
        m3dV v = to - second.point;
        if (v.Length() < kContactMargin) {
            to = from;
        } else {
            v.Normalize();
            to = ClampPush(filter, current, from, to + v * (radius - second.dist + kContactMargin), radius);
            cdtRESULT third;
            third.Clear();
            if (ClosestPointInSphere(to, radius, filter, &third)) {
                current = third;
                to = from;
            }
        }
    }
    result = current;
    return true;
}

m3dV objSCENE::ClampPush(cdtFILTER* filter, const cdtRESULT& result, const m3dV& from, const m3dV& pushed, float radius)
{
    if (!filter || !result.IsHit())
        return pushed;
    if ((pushed - from).Length() < radius - kContactMargin)
        return pushed;
    if (m3dV::Dot(pushed - result.point, from - result.point) > 0.0f)
        return pushed;
    bool blocked;
    if (result.instance) {
        filter->queryFlags |= CDTQ_RAY_BODIES;
        blocked = !IsSegmentClear(from, pushed, filter, nullptr);
    } else {
        const m3dOBJECT* object = result.GetObject();
        if (!object)
            return pushed;
        blocked = (object->hideFlags & kPushHideBits) == 0;
    }
    if (!blocked)
        return pushed;
    m3dV dir = pushed - from;
    dir.Normalize();
    return from + dir * (radius - kContactMargin);
}

bool objSCENE::IsInsideBounds(const m3dV& point) const
{
    const m3dBOX* bounds = GetBounds();
    if (!bounds)
        return false;
    m3dBOX grown = *bounds;
    grown.min = grown.min - m3dV{kSphereBoundsMargin, kSphereBoundsMargin, kSphereBoundsMargin};
    grown.max = grown.max + m3dV{kSphereBoundsMargin, kSphereBoundsMargin + kBoundsMarginUp, kSphereBoundsMargin};
    return grown.Contains(point);
}

bool objSCENE::IsInstanceInsideBounds(objINSTANCE& instance) const
{
    m3dV centre;
    instance.GetOBox(true).GetCenter(centre);
    return IsInsideBounds(centre);
}
