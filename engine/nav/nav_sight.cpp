/*
 * Tells whether the straight way between a point and a node is free, and whether a direction falls
 * within the angles a cover node protects. The public sweep and ray tests choose a filter and pass
 * it to SweepWith or RayWith, which change its query flags and so must be given a local copy. The
 * cover tests turn a direction into a horizontal and a vertical angle in the node's own frame,
 * then compare these with the host's limits and the node's side flags. No state is kept between
 * calls.
 */
#include "engine/nav/nav_sight.h"

#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_shape.h"

namespace {

// Compared with squared lengths: points closer than about 0.0032 count as the same place.
constexpr float kCoincidentSq = 1e-5f;
constexpr float kPlaneLimit = 2.0f;
constexpr float kNearZeroSq = 1e-12f;

// Refuses a second instance besides the filter's ignored one.
class PAIR_FILTER final : public cdtFILTER {
public:
    PAIR_FILTER(objINSTANCE* a, objINSTANCE* b) : cdtFILTER(CDTQ_FIRST_HIT, ~0u, cdtTYPE_MASK_ALL, a), m_second(b) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        // A null m_second refuses nothing here, so one bound instance or none needs no special
        // case.
        return instance != m_second && cdtFILTER::AcceptInstance(instance);
    }

private:
    objINSTANCE* m_second;
};

objINSTANCE* SightBoundInstance(const navNODE* node)
{
    const navSHAPE* shape = node ? node->GetShape() : nullptr;
    const entENTITY* entity = shape && shape->IsAttached() ? shape->GetEntity() : nullptr;
    return entity ? entity->GetInstance() : nullptr;
}

bool EitherCompound(const navNODE* a, const navNODE& b) { return b.IsCompound() || (a && a->IsCompound()); }

// A copy of the caller's filter, or the filter of everything.
cdtFILTER FilterFrom(const cdtFILTER* source)
{
    return source ? *source : cdtFILTER(CDTQ_FIRST_HIT, ~0u, cdtTYPE_MASK_ALL);
}

// Overwrites the bit both ways: the node decides about the instance stage, whatever the caller's
// filter held.
void SetInstanceStage(cdtFILTER& filter, const navNODE& node)
{
    if (node.flags & navNODE_NO_SECOND_STAGE)
        filter.queryFlags |= CDTQ_NO_INSTANCES;
    else
        filter.queryFlags &= ~CDTQ_NO_INSTANCES;
}

// The cast runs from the point to the node, so `start` is its far end. The raise grows with the
// radius to keep the sphere's underside at one height: radius 0.5 puts the centre at local height
// 0.75, radius 1.0 at 1.25, both leaving 0.25 below.
bool SweepWith(const navNODE& node, const m3dV& point, cdtFILTER& filter, float radius)
{
    m3dV start;
    node.GetRaisedPoint(radius - 0.5f, start);
    if ((start - point).LengthSq() < kCoincidentSq)
        return true;
    filter.queryFlags |= CDTQ_KEEP_BACK_FACES | CDTQ_FIRST_HIT;
    SetInstanceStage(filter, node);
    cdtSWEEP_RESULT hit;
    return !cdtWORLD::CastSphere(point, start, radius, &filter, &hit);
}

bool RayWith(const navNODE& node, const m3dV& point, cdtFILTER& filter)
{
    m3dV start;
    node.GetRaisedPoint(0.0f, start);
    if ((start - point).LengthSq() < kCoincidentSq)
        return true;
    // Unlike SweepWith, this leaves the other query flags as the filter brought them.
    SetInstanceStage(filter, node);
    cdtRESULT hit;
    return !cdtWORLD::CastSegment(point, start, &filter, &hit);
}

// Row 1 of the matrix, still carrying the shape's scale; callers that need a unit axis normalise
// it.
m3dV UpAxis(const navNODE& node)
{
    m3dMATR m;
    node.GetShape()->GetMatrix(m);
    return m3dV{m.m[1][0], m.m[1][1], m.m[1][2]};
}

// The signed angle from a to b about the axis, each normalised; 0 when any
// of the three is near zero.
float AngleAbout(m3dV axis, m3dV a, m3dV b)
{
    // The arguments are taken by value, so normalising them leaves the caller's vectors alone.
    if (!axis.Normalize() || !a.Normalize() || !b.Normalize())
        return 0.0f;
    return m3dV::SignedAngleAroundAxisDeg(a, b, axis);
}

bool SightVisibleBetween(const m3dV& from, const m3dV& to, objINSTANCE* instance, objINSTANCE* bound, float radius)
{
    if ((to - from).LengthSq() < kCoincidentSq)
        return true;
    PAIR_FILTER filter(instance, bound);
    // The back-face flag is added for the sphere only; the ray keeps the filter's plain first-hit
    // flags.
    if (radius <= 0.0f) {
        cdtRESULT hit;
        return !cdtWORLD::CastSegment(from, to, &filter, &hit);
    }
    filter.queryFlags |= CDTQ_KEEP_BACK_FACES;
    cdtSWEEP_RESULT hit;
    return !cdtWORLD::CastSphere(from, to, radius, &filter, &hit);
}

bool InClosed(float v, float lo, float hi) { return v >= lo && v <= hi; }

}   // namespace

// --- sweeps and rays -------------------------------------------------------------------

bool navPointVisible(const m3dV& from, const m3dV& to, objINSTANCE* instance, float radius)
{
    return SightVisibleBetween(from, to, instance, nullptr, radius);
}

bool navWaypointVisible(const navNODE* waypoint, const m3dV& point, objINSTANCE* instance, float radius)
{
    if (!waypoint)
        return false;
    m3dV centre;
    waypoint->GetCenter(centre);
    return SightVisibleBetween(point, centre, instance, SightBoundInstance(waypoint), radius);
}

bool navSweepClear(const navNODE& node, const m3dV& point, const cdtFILTER* filter, float radius)
{
    cdtFILTER copy = FilterFrom(filter);
    return SweepWith(node, point, copy, radius);
}

bool navSweepClearBetween(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const cdtFILTER* filterSource,
                          float radius)
{
    // With a compound node filterSource is not consulted, so an instance that only the caller's
    // filter would skip can block the way. nodeA serves the choice of filter alone; the way tested
    // always ends at nodeB.
    if (EitherCompound(nodeA, nodeB)) {
        PAIR_FILTER pair(SightBoundInstance(nodeA), SightBoundInstance(&nodeB));
        return SweepWith(nodeB, point, pair, radius);
    }
    cdtFILTER filter = FilterFrom(filterSource);
    return SweepWith(nodeB, point, filter, radius);
}

bool navSweepClearPlanar(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const cdtFILTER* filterSource,
                         float radius)
{
    const bool plain = !EitherCompound(nodeA, nodeB) && !(nodeB.flags & navNODE_UNSYSTEMED) &&
                       !(nodeA && (nodeA->flags & navNODE_UNSYSTEMED));
    // The cheap plane test comes first and can spare the collision query. A point 2.5 along
    // nodeB's up axis is refused at once, one at 1.5 goes on to the sweep.
    if (plain && !navPlaneTest(nodeB, point))
        return false;
    return navSweepClearBetween(nodeA, nodeB, point, filterSource, radius);
}

bool navSweepClearHalf(const navNODE& node, const m3dV& point, const navNODE* other, const cdtFILTER* filterSource)
{
    // The order of the nodes turns round: `node` is the end of the sweep and `other`, which may be
    // null, only affects the filter.
    return navSweepClearBetween(other, node, point, filterSource, 0.5f);
}

bool navSweepClearPlanarHalf(const navNODE& node, const m3dV& point, const navNODE* other)
{
    return navSweepClearPlanar(other, node, point, nullptr, 0.5f);
}

bool navRayClear(const navNODE& node, const m3dV& point, const cdtFILTER* filter)
{
    cdtFILTER copy = FilterFrom(filter);
    return RayWith(node, point, copy);
}

bool navRayClearBetween(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const cdtFILTER* filterSource)
{
    if (EitherCompound(nodeA, nodeB)) {
        PAIR_FILTER pair(SightBoundInstance(nodeA), SightBoundInstance(&nodeB));
        return RayWith(nodeB, point, pair);
    }
    cdtFILTER filter = FilterFrom(filterSource);
    return RayWith(nodeB, point, filter);
}

bool navRayClearForUnit(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const navUNIT* unit)
{
    return navRayClearBetween(nodeA, nodeB, point, unit ? unit->GetSightFilter() : nullptr);
}

bool navPlaneTest(const navNODE& node, const m3dV& point)
{
    m3dV up = UpAxis(node);
    // Without a usable up axis there is no plane to measure from, so the test lets the point pass.
    if (!up.Normalize())
        return true;
    m3dV centre;
    node.GetCenter(centre);
    return std::fabs(m3dV::Dot(point - centre, up)) < kPlaneLimit;
}

// --- angles and cover ------------------------------------------------------------------

float navHorizontalAngle(const navNODE& node, const m3dV& direction)
{
    return AngleAbout(UpAxis(node), direction, node.GetDirection());
}

float navVerticalAngle(const navNODE& node, const m3dV& direction)
{
    const m3dV axis = m3dV::Cross(UpAxis(node), node.GetDirection());
    // The cross product vanishes when the node's direction is zero or parallel to its up axis. The
    // negated comparison also catches NaN.
    if (!(axis.LengthSq() >= kNearZeroSq))
        return 0.0f;
    return AngleAbout(axis, direction, node.GetDirection());
}

bool navAngleInWindow(const navNODE& node, float angle)
{
    // Without a host both limits stay 0, which makes each window below empty: the strict
    // comparisons then refuse every angle, 0 included.
    float a = 0.0f, b = 0.0f;
    if (const navAI_HOST* host = navGetAiHost())
        host->GetCoverAngleLimits(a, b);
    // Side A is tested first, so a node with both bits gets A's window. With a = 80 and b = 30,
    // side A allows -80 to 30, side B -30 to 80 and no side -30 to 30, ends excluded.
    if (node.flags & navNODE_SIDE_A)
        return -a < angle && angle < b;
    if (node.flags & navNODE_SIDE_B)
        return -b < angle && angle < a;
    return std::fabs(angle) < b;
}

bool navSideAllows(const navNODE& node, float angle)
{
    if (node.flags & navNODE_SIDE_COMPUTED)
        return true;
    // An angle of exactly 0 falls in the second case and is refused by side B.
    return angle > 0.0f ? !(node.flags & navNODE_SIDE_A) : !(node.flags & navNODE_SIDE_B);
}

bool navCoverCombined(const navNODE& node, const m3dV& direction)
{
    const float h = navHorizontalAngle(node, direction);
    float v = 0.0f;
    if (!(node.flags & navNODE_NO_VERTICAL_LIMIT)) {
        v = navVerticalAngle(node, direction);
        if (v < 0.0f)
            v = 0.0f;
    }
    // The vertical part pushes the angle away from 0, so it can only make the test harder to pass:
    // h = 20 with v = 15 is tested as 35, h = -20 as -35. A negative v was set to 0 above and does
    // not count.
    return navAngleInWindow(node, h >= 0.0f ? h + v : h - v);
}

bool navCoverCombinedSided(const navNODE& node, const m3dV& direction)
{
    // The side is judged by the horizontal angle alone, without the vertical part added in
    // navCoverCombined.
    return navCoverCombined(node, direction) && navSideAllows(node, navHorizontalAngle(node, direction));
}

bool navCoverWithVertical(const navNODE& node, const m3dV& direction)
{
    if (!navAngleInWindow(node, navHorizontalAngle(node, direction)))
        return false;
    // The sign is turned before the range check: a vertical angle of 60 is tested as -60 and
    // passes, one of -50 as 50 and fails. The degenerate answer 0 passes.
    return (node.flags & navNODE_NO_VERTICAL_LIMIT) || InClosed(-navVerticalAngle(node, direction), -70.0f, 45.0f);
}

bool navCoverWithVerticalUp(const navNODE& node, const m3dV& direction)
{
    if (!navAngleInWindow(node, navHorizontalAngle(node, direction)))
        return false;
    // The same turned sign with a lower end of 0: a vertical angle of -30 passes as 30, while 10
    // becomes -10 and fails.
    return (node.flags & navNODE_NO_VERTICAL_LIMIT) || InClosed(-navVerticalAngle(node, direction), 0.0f, 45.0f);
}

bool navAnyMemberPassesFrom(const navNODE& node, const m3dV& point, navCOVER_TEST test)
{
    if (!test)
        return false;
    m3dV centre;
    node.GetCenter(centre);
    // Taken once from this node's centre, so the members of a compound are all tested with the
    // same vector, not with one from their own centres.
    const m3dV relative = point - centre;
    return node.AnyMemberPasses([&](const navNODE& member) { return test(member, relative); });
}
