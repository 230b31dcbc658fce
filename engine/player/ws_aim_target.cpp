/*
 * Picks the enemy a player most likely means to aim at and slows the look input while the view
 * rests on it. Each frame plrLookControls gets the aim parameters from the weapon or the defaults
 * and passes them to ApplyLookSlowdown, which runs a throttled search from the camera and turns
 * the target's angle into a factor for dx and dy. The search collects through a replaceable world,
 * ranks the candidates and asks a per-player visibility cache before it casts rays. The scratch
 * arrays, the caches and the slow-down record are shared static state without locks, so this work
 * belongs on the main thread. plrAgeAimCaches has to run regularly, or cached answers never
 * expire.
 */
#include "engine/player/ws_aim_target.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/cdt_flag_property.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/ws_body_points.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_list.h"

namespace {

constexpr float kAimEpsilon = 0.000001f;
constexpr float kAimRadToDeg = 57.29577951308232f;
// Instance flag of a disabled instance, and of one a flagged visibility
// filter skips.
constexpr uint32_t kInstanceDisabled = 0x4000;
constexpr uint32_t kInstanceSkippedByFlag = 0x100000;
// Health flags of the dead and the dying.
constexpr uint32_t kHealthDead = 2;
constexpr uint32_t kHealthDying = 4;
// Between this age and kCacheMaxAge an entry still exists but no longer decides; the next ray for
// that entity overwrites it.
constexpr float kCacheDecides = 1.0f;   // entries younger than this decide without a ray
constexpr float kCacheMaxAge = 3.0f;

// A main thread id of 0 passes too, so the check does not fire while no id is set.
void AssertMainThread() { assert(osGetMainThreadId() == 0 || osGetCurrentThreadId() == osGetMainThreadId()); }

// The entity is a raw pointer, valid just for the search that filled it in; what outlives the
// search goes into the weak m_target.
struct CANDIDATE {
    float weight = 0.0f;
    entENTITY* entity = nullptr;
    m3dV point = {0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
    float distance = 0.0f;
};

// Reused by every search (main thread).
struct SEARCH_SCRATCH {
    std::array<objINSTANCE*, wsAIM_TARGET_SEARCH::MAX_COLLECTED> collected{};
    std::array<CANDIDATE, wsAIM_TARGET_SEARCH::MAX_CANDIDATES> candidates{};
};
// Entries beyond the current counts are leftovers of earlier searches and must not be read. A
// search is not reentrant: a filter or world that started another one from its callback would
// overwrite these arrays.
SEARCH_SCRATCH gScratch;

float AngleDeg(const m3dV& a, const m3dV& b)
{
    const float lengths = std::sqrt(a.LengthSq() * b.LengthSq());
    // A zero vector has no direction; answering 0 here avoids the division by zero below.
    if (lengths < 1e-12f)
        return 0.0f;
    // Rounding can push the cosine of parallel vectors slightly past 1, where acos gives NaN; the
    // clamp prevents that.
    const float c = std::clamp(m3dV::Dot(a, b) / lengths, -1.0f, 1.0f);
    return std::acos(c) * kAimRadToDeg;
}

const aiUNIT* UnitOf(const entENTITY& entity) { return dynamic_cast<const aiUNIT*>(&entity); }

// A view's eye and forward from a placement matrix (rows: x, y, forward z,
// position).
wsAIM_VIEW ViewOfMatrix(const m3dMATR& m)
{
    wsAIM_VIEW view;
    view.position = {m.m[3][0], m.m[3][1], m.m[3][2]};
    view.direction = {m.m[2][0], m.m[2][1], m.m[2][2]};
    // The search multiplies this direction by distances to get points on the view ray, so it must
    // have unit length.
    view.direction.Normalize();
    return view;
}

// The collision world.
class COLLISION_WORLD final : public wsAIM_WORLD {
public:
    int32_t Collect(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out, int32_t capacity) override
    {
        // Both ends are the same point, which makes the swept segment a plain sphere.
        return cdtWORLD::CollectOnSegment(centre, centre, radius, filter, out, capacity, true, false);
    }
    bool Blocked(const m3dV& from, const m3dV& to, cdtFILTER* filter) override
    {
        cdtRESULT result;
        return cdtWORLD::CastSegment(from, to, filter, &result);
    }
};
COLLISION_WORLD gCollisionWorld;
wsAIM_WORLD* gAimWorld = &gCollisionWorld;

}   // namespace

// Null falls back to the collision world, so gAimWorld is never null and its users need no check.
// A world passed in must stay alive until it is replaced.
void wsSetAimWorld(wsAIM_WORLD* world) { gAimWorld = world ? world : &gCollisionWorld; }

// --- parameters --------------------------------------------------------------------------

void wsAIM_PARAMS::Read(const psSECTION& section)
{
    if (section.IsNull())
        return;
    minDistFocusAngle = section.GetFloatDef("minDistFocusAngle", minDistFocusAngle);
    maxDistFocusAngle = section.GetFloatDef("maxDistFocusAngle", maxDistFocusAngle);
    minDist = section.GetFloatDef("minDist", minDist);
    maxDist = section.GetFloatDef("maxDist", maxDist);
    scaleViewMin = section.GetFloatDef("scaleViewMin", scaleViewMin);
    angleWeight = section.GetFloatDef("angleWeight", angleWeight);
    distWeight = section.GetFloatDef("distWeight", distWeight);
    isTargetShape = section.GetBoolDef("isTargetShape", isTargetShape ? 1 : 0) != 0;
    isSpecGeomIgnore = section.GetBoolDef("isSpecGeomIgnore", isSpecGeomIgnore ? 1 : 0) != 0;
}

float wsAIM_PARAMS::FocusAngleAt(float distance) const
{
    // With the two distances equal or reversed there is no slope to follow, and the angle steps at
    // minDist instead of dividing by about zero. Otherwise, with 10 degrees at distance 2 and 2
    // degrees at distance 10, a distance of 4 gives t = 0.25 and an allowed angle of 8 degrees.
    const float span = maxDist - minDist;
    if (span < kAimEpsilon)
        return distance <= minDist ? minDistFocusAngle : maxDistFocusAngle;
    const float t = std::clamp((distance - minDist) / span, 0.0f, 1.0f);
    return minDistFocusAngle + (maxDistFocusAngle - minDistFocusAngle) * t;
}

// --- filters -----------------------------------------------------------------------------

wsAIM_FILTER::wsAIM_FILTER(iaIACTOR* searcher) : cdtFILTER(16, 407, 0, entInstanceOf(searcher)), m_searcher(searcher) {}

bool wsAIM_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!instance || (instance->GetFlags() & kInstanceDisabled) != 0)
        return false;
    entENTITY* entity = instance->GetEntity();
    if (!entity)
        return false;
    const propGAME_INFO_IFACE* theirs = propGetGameInfo(entity);
    const propGAME_INFO_IFACE* ours = propGetGameInfo(m_searcher);
    // Both sides need game info, even for an entity marked as always a target; a searcher without
    // it therefore finds nothing.
    if (!theirs || !ours)
        return false;
    if (!theirs->IsAlwaysTarget() && gsTEAMS::Get().GetRelation(theirs->GetTeam(), ours->GetTeam()) != gsTEAM_ENEMY)
        return false;
    propCONTAINER* container = entity->GetContainer();
    // An entity with no such property counts as neither dead nor dying and can still be a target.
    if (const auto* health = container ? dynamic_cast<const propFIREABLE*>(propFindFireable(container)) : nullptr) {
        if ((health->GetFlags() & (kHealthDead | kHealthDying)) != 0)
            return false;
    }
    return cdtFILTER::AcceptInstance(instance);
}

wsVISIBILITY_FILTER::wsVISIBILITY_FILTER(iaIACTOR* searcher, bool specialGeometryIgnored)
    : cdtFILTER(258, 0xFFFF9777u, 32, entInstanceOf(searcher))
{
    // The special-geometry option: special geometry lets the ray through.
    if (specialGeometryIgnored)
        AddFlags(8);
}

// Refusing an instance here means that the ray passes through it, so each early return makes a
// target easier to see, not harder.
bool wsVISIBILITY_FILTER::AcceptInstance(objINSTANCE* instance)
{
    static const dsSTRID kShield("cdt_fl_spec_shield");
    if (!instance || (instance->GetFlags() & kInstanceDisabled) != 0)
        return false;
    if (filterFlags != 0 && (instance->GetFlags() & kInstanceSkippedByFlag) != 0)
        return false;
    // Energy shields never hide a target.
    if (entENTITY* entity = instance->GetEntity()) {
        if (const cdtFLAG_PROPERTY* flags = cdtFindFlagProperty(entity); flags && flags->HasFlag(kShield))
            return false;
    }
    return cdtFILTER::AcceptInstance(instance);
}

// --- the visibility caches ---------------------------------------------------------------------

const wsAIM_VISIBILITY_CACHE::ENTRY* wsAIM_VISIBILITY_CACHE::Find(const entENTITY* entity) const
{
    AssertMainThread();
    if (!entity)
        return nullptr;
    // The pointer comparison catches a handle that now belongs to another entity. The returned
    // entry lies inside the map and must not be kept across Age or Clear.
    const auto it = m_entries.find(entity->GetHandle());
    if (it == m_entries.end() || it->second.entity.Get() != entity)
        return nullptr;
    return &it->second;
}

// The answer is kept per entity, without the eye or the aim point it was computed for. While it is
// young it stands even if the player or the entity has moved.
void wsAIM_VISIBILITY_CACHE::Store(entENTITY* entity, bool visible)
{
    AssertMainThread();
    if (!entity)
        return;
    ENTRY& entry = m_entries[entity->GetHandle()];
    entry.entity.Set(entity);
    entry.visible = visible;
    entry.age = 0.0f;
}

void wsAIM_VISIBILITY_CACHE::Age(float dt)
{
    AssertMainThread();
    // Removal comes before ageing, so an entry that passes the limit in this call stays until the
    // next one. Ended entities go at any age.
    std::erase_if(m_entries,
                  [](const auto& item) { return !item.second.entity.Get() || item.second.age > kCacheMaxAge; });
    for (auto& item : m_entries)
        item.second.age += dt;
}

wsAIM_VISIBILITY_CACHE& wsAIM_VISIBILITY_CACHE::ForPlayer(int32_t localIndex)
{
    AssertMainThread();
    static wsAIM_VISIBILITY_CACHE caches[2];
    return caches[localIndex == 1 ? 1 : 0];
}

// Meant for one call a frame with that frame's time: a second call would age the entries twice as
// fast and cost more rays.
void plrAgeAimCaches(float dt)
{
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Age(dt);
    wsAIM_VISIBILITY_CACHE::ForPlayer(1).Age(dt);
}

// --- the search -------------------------------------------------------------------------------

void wsAIM_TARGET_SEARCH::SetOwner(iaIACTOR* owner) { m_owner.Set(owner); }
iaIACTOR* wsAIM_TARGET_SEARCH::GetOwner() const { return m_owner.Get(); }
entENTITY* wsAIM_TARGET_SEARCH::GetTarget() const { return m_target.Get(); }

bool wsAIM_TARGET_SEARCH::HasTarget() const
{
    const entENTITY* target = m_target.Get();
    // The target may die or vanish between two throttled searches, so this is asked anew at each
    // use instead of being stored.
    return target && (target->GetFlags() & iaFLAG_DEAD) == 0;
}

// On false the three outputs are not written. With a segment, distance is measured to its middle
// and not to the point returned.
bool wsAIM_TARGET_SEARCH::AimPointOf(entENTITY& entity, const wsAIM_VIEW& view, const wsAIM_PARAMS& params, m3dV& point,
                                     float& angle, float& distance)
{
    objINSTANCE* instance = entity.GetInstance();
    if (!instance)
        return false;
    const aiUNIT* unit = UnitOf(entity);
    m3dMATR placement;
    instance->GetMatrix(placement);
    const m3dV position = {placement.m[3][0], placement.m[3][1], placement.m[3][2]};
    m3dV up = {placement.m[1][0], placement.m[1][1], placement.m[1][2]};
    up.NormalizeOrUp();
    // The segment: between the body's two shape parts, else between a
    // unit's two aim heights. Its point nearest to the view ray at the
    // segment's distance is aimed at.
    m3dV a, b;
    bool segment = false;
    if (params.isTargetShape) {
        if (const wsBODY_POINTS* body = wsFindBodyPoints(&entity))
            segment = body->GetShapeParts(a, b);
        // A body without shape parts falls back to the unit's heights; an entity that offers
        // neither leaves segment false and is aimed at by the code further down.
        if (!segment && unit) {
            float low = 0.0f;
            float high = 0.0f;
            unit->GetAimHeights(low, high);
            a = position + up * low;
            b = position + up * high;
            segment = true;
        }
    }
    if (segment) {
        const m3dV middle = (a + b) * 0.5f;
        distance = (middle - view.position).Length();
        // Suppose the eye is at height 1.5 and the segment runs from height 1 to 2, 10 units ahead
        // and 1 to the side. The ray point is then at height 1.5, t is 0.5, the remaining offset
        // is about 1 and the angle about atan(1 / 10) = 5.7 degrees.
        const m3dV onRay = view.position + view.direction * distance;
        const m3dV ab = b - a;
        const float lengthSq = ab.LengthSq();
        // A segment of no length would divide by zero; t = 0 then picks its end a.
        const float t = lengthSq > 1e-12f ? std::clamp(m3dV::Dot(onRay - a, ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
        point = a + ab * t;
        const float off = (point - onRay).Length();
        angle = distance > 1e-6f ? std::atan(off / distance) * kAimRadToDeg : 0.0f;
        return true;
    }
    if (unit) {
        float low = 0.0f;
        float high = 0.0f;
        unit->GetAimHeights(low, high);
        point = position + up * (0.7f * low);
    } else {
        instance->GetCenter(point);
    }
    const m3dV toPoint = point - view.position;
    angle = AngleDeg(toPoint, view.direction);
    distance = toPoint.Length();
    return true;
}

void wsAIM_TARGET_SEARCH::Search(const wsAIM_VIEW& view, cdtFILTER* filter)
{
    AssertMainThread();
    // Clearing the target first makes each early return below mean "no target". The point, angle
    // and distance keep their old values then, so read them only after HasTarget.
    m_target.Set(nullptr);
    m_rays = 0;
    // Also guards the division by maxDist in the weight.
    if (params.maxDist < kAimEpsilon)
        return;
    wsAIM_FILTER ownFilter(GetOwner());
    cdtFILTER* collectFilter = filter ? filter : &ownFilter;
    // The sphere touches the eye and the point maxDist ahead: with maxDist 40 its centre lies 20
    // ahead and its radius is 20. It is narrow close to the eye, and the exact distance and angle
    // tests follow per candidate.
    const float half = params.maxDist * 0.5f;
    const m3dV centre = view.position + view.direction * half;
    int32_t count = gAimWorld->Collect(centre, half, collectFilter, gScratch.collected.data(), MAX_COLLECTED);
    // The candidate array holds just MAX_CANDIDATES entries, so the cut must come before the loop.
    // Those kept are the first in the order the world returned them, not the nearest.
    count = std::clamp(count, 0, MAX_CANDIDATES);

    int32_t candidates = 0;
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* entity = gScratch.collected[size_t(i)] ? gScratch.collected[size_t(i)]->GetEntity() : nullptr;
        CANDIDATE candidate;
        if (!entity || !AimPointOf(*entity, view, params, candidate.point, candidate.angle, candidate.distance))
            continue;
        if (candidate.distance > params.maxDist || candidate.distance < params.minDist)
            continue;
        const float allowed = params.FocusAngleAt(candidate.distance);
        // An allowed angle of 0 rejects every candidate here, which keeps the division by allowed
        // below from ever seeing zero.
        if (candidate.angle > allowed - kAimEpsilon)
            continue;
        candidate.entity = entity;
        // With maxDist 40 and both weights 1, a target at distance 10 and 2 of 8 allowed degrees
        // weighs 0.25 + 0.25 = 0.5. It beats one at distance 30 on the exact view centre, which
        // weighs 0.75.
        candidate.weight =
            candidate.distance / params.maxDist * params.distWeight + candidate.angle / allowed * params.angleWeight;
        gScratch.candidates[size_t(candidates++)] = candidate;
    }
    std::sort(gScratch.candidates.begin(), gScratch.candidates.begin() + candidates,
              [](const CANDIDATE& a, const CANDIDATE& b) { return a.weight < b.weight; });

    wsAIM_VISIBILITY_CACHE& cache = wsAIM_VISIBILITY_CACHE::ForPlayer(sysGetLocalPlayerIndex(GetOwner()));
    wsVISIBILITY_FILTER visibility(GetOwner(), params.isSpecGeomIgnore);
    for (int32_t i = 0; i < candidates; ++i) {
        const CANDIDATE& candidate = gScratch.candidates[size_t(i)];
        bool visible = false;
        if (const wsAIM_VISIBILITY_CACHE::ENTRY* entry = cache.Find(candidate.entity);
            entry && entry->age < kCacheDecides) {
            visible = entry->visible;
        } else {
            // Results of the rays already cast stay in the cache. A search that follows while they
            // are young passes those hidden candidates for free and spends its rays on the next
            // ones.
            if (m_rays >= MAX_RAYS)
                return;
            ++m_rays;
            visible = !gAimWorld->Blocked(view.position, candidate.point, &visibility);
            cache.Store(candidate.entity, visible);
        }
        if (visible) {
            m_weight = candidate.weight;
            m_target.Set(candidate.entity);
            m_point = candidate.point;
            m_angle = candidate.angle;
            m_distance = candidate.distance;
            return;
        }
    }
}

void wsAIM_TARGET_SEARCH::SearchThrottled(const wsAIM_VIEW& view, float timeDecrement, float lookDecrement,
                                          cdtFILTER* filter)
{
    // Both budgets start at 0, so the first call searches at once. In between, the target and its
    // angle stay as last found.
    if (m_lookBudget < kAimEpsilon || m_timeBudget < kAimEpsilon) {
        Search(view, filter);
        m_lookBudget = 10.0f;
        m_timeBudget = 0.3f;
    }
    m_lookBudget -= lookDecrement;
    m_timeBudget -= timeDecrement;
}

bool wsAIM_TARGET_SEARCH::GetTargetReference(gsOBJ_PATH& out) const
{
    if (!HasTarget())
        return false;
    // The node of the nearest animated collision box comes with the bone
    // collision sets; until then the aim point stands for every target.
    out.SetPosition(m_point);
    return true;
}

// --- the look slow-down --------------------------------------------------------------------

namespace {

struct SLOWDOWN {
    wsAIM_TARGET_SEARCH search;
    float lastFactor = 1.0f;
    bool slowing = false;
};
SLOWDOWN& Slowdown()
{
    AssertMainThread();
    static SLOWDOWN slowdown;
    return slowdown;
}

}   // namespace

// The fresh record has empty budgets and a factor of 1, so the next look input searches
// immediately and no old slow-down wears off.
void wsResetLookSlowdown() { Slowdown() = SLOWDOWN(); }

dsSTRID wsAimParamsRequestId()
{
    static const dsSTRID id("weapon__request_aim_params");
    return id;
}

void plrLookControls(float& dx, float& dy, iaIACTOR* player, const wsAIM_PARAMS* defaults)
{
    wpnLIST* list = wpnFindList(player);
    propFSM* weapon = list ? list->GetCurrentWeapon() : nullptr;
    wsAIM_PARAMS_REQUEST request;
    // The request lives on this stack and is read right after the call, so a weapon has to answer
    // within Notify. The parameters it points to must last until ApplyLookSlowdown has copied
    // them.
    if (weapon)
        weapon->Notify(wsAimParamsRequestId(), &request);
    if (const wsAIM_PARAMS* params = request.params ? request.params : defaults)
        ApplyLookSlowdown(dx, dy, player, *params);
}

void ApplyLookSlowdown(float& dx, float& dy, iaIACTOR* player, const wsAIM_PARAMS& params)
{
    static const fsmNAME_ID kScopedZoom("scoped_zoom");
    propCONTAINER* container = player ? player->GetContainer() : nullptr;
    auto* camera = container ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
    if (!camera)
        return;
    if (!camera->HasStateFlag(gFsmNameMinizoom) || camera->HasStateFlag(kScopedZoom))
        return;
    SLOWDOWN& slowdown = Slowdown();
    slowdown.search.SetOwner(player);
    // Copied on each call, so a weapon change reaches the next search without a reset.
    slowdown.search.params = params;
    m3dMATR viewMatrix;
    camera->GetViewMatrix(viewMatrix);
    wsAIM_FILTER filter(player);
    const float dt = gsFRAME_STATE::GetFrameTime();
    // Time falls by three times the frame time from 0.3, which gives a search about every 0.1 s.
    // The look budget of 10 falls by the unscaled input: at 4 a frame it goes 6, 2, -2, and the
    // fourth frame searches even if time is left.
    slowdown.search.SearchThrottled(ViewOfMatrix(viewMatrix), dt * 3.0f, std::fabs(dx) + std::fabs(dy), &filter);

    float factor = 1.0f;
    const float last = slowdown.lastFactor;
    if (slowdown.search.HasTarget()) {
        slowdown.slowing = false;
        const float allowed = params.FocusAngleAt(slowdown.search.GetDistance());
        const float t = allowed > kAimEpsilon ? std::clamp(slowdown.search.GetAngle() / allowed, 0.0f, 1.0f) : 1.0f;
        // With scaleViewMin 0.4 and a target at 2 of 8 allowed degrees, t is 0.25 and the factor
        // 0.4 + 0.6 x 0.25 = 0.55. An allowed angle of 0 gives t = 1 and no slow-down.
        factor = params.scaleViewMin + (1.0f - params.scaleViewMin) * t;
    } else {
        // Recovery starts only from a factor below 0.7 or so, and the flag then carries it on up
        // to 0.9, where it jumps to 1. From 0.5 that takes about 1.3 s; a last factor of 0.8 on a
        // target just lost returns to 1 at once.
        if (std::fabs(last - 1.0f) > 0.3f)
            slowdown.slowing = true;
        if (slowdown.slowing && 1.0f - last > 0.1f) {
            factor = last + 0.3f * dt;
        } else {
            slowdown.slowing = false;
            factor = 1.0f;
        }
    }
    dx *= factor;
    dy *= factor;
    // The next frame's recovery continues from this value, so it has to be stored in both
    // branches.
    slowdown.lastFactor = factor;
}
