/*
 * Finds objects near the camera's ray and decides whether the gravity link may grab one. The
 * cylinder search gathers instances round the ray, measures each gravity body's box against it and
 * files those within the radius in a list sorted by key. It then turns the candidates into hits,
 * one after another, and hands them to gvlAcceptTarget until one passes. That test needs only a
 * hit and a gvlAIM, so it serves equally for a hit obtained in another way.
 */
#include "game/gravlink/gvl_target_search.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_game_info.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/use_processor.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// The line-of-sight filter: query flags 2 with the added flag 8, the
// groups of static cover geometry, collision type 4.
constexpr uint32_t kSightQueryFlags = 0x2 | 0x8;
constexpr uint32_t kSightGroups = 0xFFFF9777u;
constexpr uint64_t kSightTypes = 4;
// In cover the sight line starts this much nearer the target.
constexpr float kCoverShift = 2.5f;
constexpr float kAimRaise = 0.5f;
constexpr uint32_t kPartHitFlags = 0x8002;

bool IsLiveEntity(const entHIT_INFO& hit) { return hit.IsValid() && hit.GetEntity() && !hit.IsEntityDead(); }

// The squared distance of the segment from the axis-aligned box {0, size}
// in the box's frame: the sum per axis of the squared overshoot is convex
// and piecewise quadratic in the segment parameter, with its pieces
// bounded where a coordinate crosses 0 or the size; the least of each
// piece's minimum is the answer.
float SegmentLocalBoxDistanceSq(const m3dV& a, const m3dV& d, const float size[3])
{
    const float from[3] = {a.x, a.y, a.z};
    const float step[3] = {d.x, d.y, d.z};
    // Room for the two ends and two crossings on each of three axes: 2 + 3 x 2 = 8.
    float breaks[8];
    int count = 0;
    breaks[count++] = 0.0f;
    breaks[count++] = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(step[axis]) < 1e-12f)
            continue;
        for (float bound : {0.0f, size[axis]}) {
            const float t = (bound - from[axis]) / step[axis];
            if (t > 0.0f && t < 1.0f)
                breaks[count++] = t;
        }
    }
    // At most eight: sorted in place.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && breaks[j - 1] > breaks[j]; --j)
            std::swap(breaks[j - 1], breaks[j]);
    float best = gvlNO_DISTANCE;
    for (int i = 0; i + 1 < count; ++i) {
        const float lo = breaks[i];
        const float hi = breaks[i + 1];
        // No coordinate crosses a bound inside a piece, so the midpoint tells which axes overshoot
        // throughout it. For a box of size 2 x 2 x 2 and a segment from (-1, 3, 1) to (3, 3, 1)
        // the breaks are 0, 0.25, 0.75 and 1; in the middle piece only y overshoots, by 1.
        const float mid = 0.5f * (lo + hi);
        // The piece's quadratic q(t) = qa t^2 + qb t + qc.
        float qa = 0.0f, qb = 0.0f, qc = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float x = from[axis] + step[axis] * mid;
            float bound;
            if (x < 0.0f)
                bound = 0.0f;
            else if (x > size[axis])
                bound = size[axis];
            else
                continue;
            const float offset = from[axis] - bound;
            qa += step[axis] * step[axis];
            qb += 2.0f * offset * step[axis];
            qc += offset * offset;
        }
        // The vertex may lie outside the piece, where other bounds apply, hence the clamp. In the
        // example's first piece qa = 16, qb = -8 and qc = 2, so t = 0.25 and the squared distance
        // is 1.
        float t = qa > 1e-12f ? std::clamp(-qb / (2.0f * qa), lo, hi) : lo;
        // Rounding can push the value slightly below zero, which would turn the square root in
        // gvlSegmentBoxDistance into a NaN.
        best = std::min(best, std::max(0.0f, qa * t * t + qb * t + qc));
        if (qa > 1e-12f) {
            best = std::min(best, std::max(0.0f, qa * lo * lo + qb * lo + qc));
            best = std::min(best, std::max(0.0f, qa * hi * hi + qb * hi + qc));
        }
    }
    return best;
}

// Coordinates run from the box's corner, so the inside is 0 to size on each axis. Distances carry
// over only while the axes are unit length and perpendicular.
m3dV ToBox(const m3dOBOX& box, const m3dV& point)
{
    const m3dV rel = point - box.corner;
    return {m3dV::Dot(rel, box.axis[0]), m3dV::Dot(rel, box.axis[1]), m3dV::Dot(rel, box.axis[2])};
}

float DistanceToSegment(const m3dV& point, const m3dV& from, const m3dV& to)
{
    const m3dV d = to - from;
    const float lengthSq = m3dV::Dot(d, d);
    float t = lengthSq > 1e-12f ? m3dV::Dot(point - from, d) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return (from + d * t - point).Length();
}

}   // namespace

// Compares cosines, so a wider cone means a lower limit: 60 degrees gives 0.5, and a direction
// with dot product 0.7 passes. The forward axis must have unit length, and the angle should stay
// within 0 to 180, past which the cosine rises again.
bool gvlInGrabCone(const m3dV& origin, const m3dV& point, const m3dV& forward, float angleDeg)
{
    m3dV direction = point - origin;
    direction.NormalizeOrUp();
    return !(std::cos(angleDeg * kDegToRad) > m3dV::Dot(direction, forward));
}

bool gvlTeamAllows(dsSTRID userTeam, dsSTRID targetTeam, bool targetHasTeam)
{
    // gvlAcceptTarget passes true for targetHasTeam whenever there is game information, so a null
    // team on such a target still goes to the relation lookup.
    if (!targetHasTeam || targetTeam == gsTeamNeutralId())
        return true;
    return gsTEAMS::Get().GetRelation(userTeam, targetTeam) == gsTEAM_ENEMY;
}

bool gvlCategoryUnlocked(dsSTRID category, const propGRAP_MNG* equipment)
{
    static const dsSTRID kDefault("defaultObj");
    if (category == kDefault)
        return true;
    // Without equipment only the default category is open. Equipment without a current upgrade has
    // the same effect, as GetManipCategories then adds nothing.
    if (!equipment)
        return false;
    std::vector<dsSTRID> unlocked;
    equipment->GetManipCategories(unlocked);
    return std::find(unlocked.begin(), unlocked.end(), category) != unlocked.end();
}

float gvlSegmentBoxDistance(const m3dV& from, const m3dV& to, const m3dOBOX& box)
{
    const m3dV a = ToBox(box, from);
    const m3dV b = ToBox(box, to);
    return std::sqrt(SegmentLocalBoxDistanceSq(a, b - a, box.size));
}

// The list must already be in key order. A repeat is dropped whatever its key, so the first entry
// stands. Putting 0.3 into 0.1, 0.3, 0.3, 0.5 tries mid 2, then 3, and inserts at 3, behind its
// equals.
void gvlInsertCandidate(dsVECTOR<gvlCANDIDATE>& list, const gvlCANDIDATE& candidate)
{
    for (const gvlCANDIDATE& listed : list)
        if (listed.instance == candidate.instance && listed.part == candidate.part)
            return;
    // The first place whose key is above the new one, found by halving.
    int32_t lo = 0;
    int32_t hi = list.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (list[mid].key <= candidate.key)
            lo = mid + 1;
        else
            hi = mid;
    }
    list.Insert(lo, candidate);
}

bool gvlAcceptTarget(const entHIT_INFO& target, const gvlAIM& aim)
{
    if (!IsLiveEntity(target) || !aim.weapon)
        return false;
    entENTITY* entity = target.GetEntity();
    // 2. team
    const propGAME_INFO_IFACE* targetInfo = propGetGameInfo(entity);
    if (targetInfo) {
        const propGAME_INFO_IFACE* userInfo = aim.user ? propGetGameInfo(aim.user) : nullptr;
        if (!gvlTeamAllows(userInfo ? userInfo->GetTeam() : dsSTRID(), targetInfo->GetTeam(), true))
            return false;
    }
    // 3. a body the link may hold
    propGRAVITY* gravity = droFindGravityProperty(entity);
    if (!gravity || !gravity->IsManipulableFor(aim.user, target.GetObject()))
        return false;
    gravBODY* body = gravity->GetBodyFor(target.GetObject());
    if (!body)
        return false;
    // 4. the grab cone
    const wpnGRAVLINK_DESC* desc = aim.weapon->GetGravlinkDesc();
    m3dV origin;
    m3dV focusDirection;
    // The weapon's own direction goes unused: the cone starts at its focus but opens round the
    // camera's forward axis.
    aim.weapon->GetFocus(0, origin, focusDirection);
    origin = origin + gvlMatrixRow(aim.camera, 1) * kAimRaise;
    m3dV reference;
    body->GetPosition(reference);
    // The cone judges the body's position, while the distance and sight tests below use the hit
    // point. A weapon without a description gets 90 degrees.
    if (!gvlInGrabCone(origin, reference, gvlMatrixRow(aim.camera, 2), desc ? desc->manipulatorGrabAngle : 90.0f))
        return false;
    // 5. the category
    const droPHYS_CATEGORY* category = body->GetCategory();
    // A body with no category counts as default, so it passes the unlock test and gets the reach
    // of 40 below.
    const dsSTRID categoryId = category ? category->typeName : dsSTRID("defaultObj");
    const propGRAP_MNG* equipment = aim.user ? propFindGrapMng(aim.user->GetContainer()) : nullptr;
    if (!gvlCategoryUnlocked(categoryId, equipment))
        return false;
    // 6. the distance
    const m3dV point = *target.GetPoint();
    const float reach = category ? category->manipulatorGrabMaxDist : 40.0f;
    // Measured before the cover shift, so being in cover does not lengthen the reach.
    if ((point - origin).Length() > reach)
        return false;
    // 7. line of sight
    const usePROCESSOR* processor = aim.user ? useFindProcessor(aim.user) : nullptr;
    if (processor && processor->IsPropertySet("hideout")) {
        m3dV towards = point - origin;
        towards.NormalizeOrUp();
        // For a hit 10 away the sight line then covers only the last 7.5, so cover close in front
        // of the user does not block it.
        origin = origin + towards * kCoverShift;
    }
    cdtFILTER sight(kSightQueryFlags, kSightGroups, kSightTypes, entity->GetInstance());
    return cdtWORLD::IsSegmentClear(origin, point, &sight);
}

bool gvlCylinderSearch(const gvlAIM& aim, float length, float radius, cdtFILTER* filter, entHIT_INFO& target,
                       dsVECTOR<gvlCANDIDATE>& candidates)
{
    target.Clear();
    candidates.Clear();
    // Length and radius are divisors in the key below, so neither may be zero.
    if (!aim.weapon || length <= 0.0f || radius <= 0.0f)
        return false;
    const m3dV p0 = gvlMatrixRow(aim.camera, 3);
    const m3dV p1 = p0 + gvlMatrixRow(aim.camera, 2) * length;
    objINSTANCE* found[gvlCYLINDER_MOST];
    const int32_t count = cdtWORLD::CollectOnSegment(p0, p1, radius, filter, found, gvlCYLINDER_MOST, false, true);
    m3dV focus;
    m3dV focusDirection;
    aim.weapon->GetFocus(0, focus, focusDirection);
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* entity = found[i] ? found[i]->GetEntity() : nullptr;
        propGRAVITY* gravity = entity ? droFindGravityProperty(entity) : nullptr;
        if (!gravity)
            continue;
        const std::vector<propGRAVITY_BODY>& parts = gravity->GetBodies();
        for (int32_t part = 0; part < int32_t(parts.size()); ++part) {
            const gravBODY* body = parts[size_t(part)].body.Get();
            if (!body)
                continue;
            m3dOBOX box;
            body->GetBounds(box);
            const m3dV half =
                (box.axis[0] * box.size[0] + box.axis[1] * box.size[1] + box.axis[2] * box.size[2]) * 0.5f;
            const m3dV centre = box.corner + half;
            // A cheap test with the sphere round the box, before the exact one. With a half
            // diagonal of 1.5 and a radius of 1, a centre 3 from the ray leaves 1.5 and is
            // dropped.
            if (DistanceToSegment(centre, p0, p1) - half.Length() > radius)
                continue;
            const float d = gvlSegmentBoxDistance(p0, p1, box);
            if (d > radius)
                continue;
            m3dV position;
            body->GetPosition(position);
            const droPHYS_CATEGORY* category = body->GetCategory();
            const float priority = category ? category->manipulatorPriority : 0.0f;
            gvlCANDIDATE candidate;
            candidate.instance = entity->GetInstance();
            candidate.part = parts.size() > 1 ? part : -1;
            candidate.reference = position;
            // Lower keys are tried first. Priority 0.5, d at half the radius and the body at half
            // the length give 0.5 x 0.5 x 0.5 = 0.125. A box the ray meets has d = 0 and so key 0
            // at any distance; ties keep the order of collection.
            candidate.key = (1.0f - priority) * (d / radius) * ((position - focus).Length() / length);
            gvlInsertCandidate(candidates, candidate);
        }
    }
    for (const gvlCANDIDATE& candidate : candidates) {
        cdtRESULT result{};
        // The body's position serves as the hit point, so gvlAcceptTarget measures distance and
        // sight to it.
        result.Set(candidate.instance, candidate.part, 0.0f, candidate.reference, -1, kPartHitFlags);
        target.SetFromResult(result);
        if (gvlAcceptTarget(target, aim))
            return true;
        // A refused candidate must not stay in target, which has to be empty if the loop runs out.
        target.Clear();
    }
    return false;
}
