/*
 * Works out how visible a unit's enemy is, as a value from 0 to 100 that is smoothed over time and
 * written to the unit's state. An update first collects the result of an earlier visibility query,
 * then checks the reach and angles of sight, and only for a point inside them asks for a new query
 * of line segments from the eye. The answer is thus picked up by a later update, and until then
 * the last target value stands. The idle, battle and sniper kinds share this path and differ in
 * their ranges, rise, decay or smoothing. aiMakeVision builds the right kind and calls its Init.
 */
#include "engine/ai/ai_vision.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"

namespace {

// The default view-up curve: a rise of 10,000 a second at every distance.
constexpr const char* kDefaultViewUp = "0;10000|888;10000";
// At 50 a second, a rise from 0 to 100 takes two seconds.
constexpr const char* kIdleViewUp = "0;50|888;50";

// Holds nearTime up to a distance of 5 and farTime from 15 on, with a straight line between. For
// 0.125 and 0.5, a distance of 10 gives 0.125 + 0.375 * 5 / 10 = 0.3125.
float Lerp(float distance, float nearTime, float farTime)
{
    if (distance <= 5.0f)
        return nearTime;
    if (distance >= 15.0f)
        return farTime;
    return nearTime + (farTime - nearTime) * (distance - 5.0f) / 10.0f;
}

}   // namespace

// --- root ----------------------------------------------------------------------------------

int32_t aiVISION_ROOT::GetKind() const { return aiKIND_NULL; }

// The eye sits at the upper aim height along the unit's own up vector, so it follows a tilted
// unit.
m3dV aiVISION_ROOT::GetEyePosition() const
{
    const aiUNIT& unit = *GetUnit();
    float low = 0.0f, high = 0.0f;
    unit.GetAimHeights(low, high);
    return unit.GetPosition() + unit.GetState().up * high;
}

// --- visibility query ----------------------------------------------------------------------

bool aiSIGHT_FILTER::AcceptInstance(objINSTANCE* instance)
{
    // The target's own instance is let through, or a segment ending on the target would be blocked
    // by the target itself.
    return instance != m_target && aiOWNER_FILTER::AcceptInstance(instance);
}

// The points are copied, so the caller's array need not outlive the constructor. The count is held
// within 0 to 3.
aiVISIBILITY_QUERY::aiVISIBILITY_QUERY(objINSTANCE* unit, objINSTANCE* target, const m3dV& eye, const m3dV* points,
                                       int32_t count)
    : aiQUERY(0.0f), m_unit(unit), m_target(target), m_eye(eye), m_count(std::clamp(count, 0, 3))
{
    for (int32_t i = 0; i < m_count; ++i)
        m_points[i] = points[i];
}

// Finishes in a single step. The value is the share of clear segments: two clear out of three give
// about 66.7.
void aiVISIBILITY_QUERY::Step()
{
    aiSIGHT_FILTER filter(m_unit, m_target);
    visibleCount = 0;
    // Clear points are packed to the front of visible, so an index there does not tell which aim
    // point it was.
    for (int32_t i = 0; i < m_count; ++i)
        if (cdtWORLD::IsSegmentClear(m_eye, m_points[i], &filter))
            visible[visibleCount++] = m_points[i];
    value = m_count > 0 ? 100.0f * float(visibleCount) / float(m_count) : 0.0f;
    done = true;
}

// --- vision --------------------------------------------------------------------------------

aiVISION::aiVISION(aiUNIT* unit) : aiVISION_ROOT(unit) { m3dSplineFromText(kDefaultViewUp, m_viewUp.spline); }

int32_t aiVISION::GetKind() const { return aiKIND_BATTLE; }

void aiVISION::Init()
{
    aiSTATE& state = GetUnit()->GetState();
    const aiBRAIN_DESC* desc = GetUnit()->GetBrainDesc();
    state.lookUpClip = desc && desc->perception.angleClipUp;
    state.lookDownClip = desc && desc->perception.angleClipDown;
    state.visibility = 0;
    // Setting the curve again here undoes an earlier SetViewUpCurve when the vision is initialised
    // anew.
    m3dSplineFromText(kDefaultViewUp, m_viewUp.spline);
}

void aiVISION::TakeViewSet(const aiVISION_SET& set)
{
    aiSTATE& state = GetUnit()->GetState();
    state.angleSeeStraight = set.angleSeeStraight;
    state.angleSeeSide = set.angleSeeSide;
    state.radSeeStraight = set.radSeeStraight;
    state.radSeeSide = set.radSeeSide;
    state.radHearShot = set.radHearShot;
    state.radHearRun = set.radHearRun;
    state.radHearWalk = set.radHearWalk;
    // Kept ordered, whatever the class gave.
    state.angleSeeSide = std::max(state.angleSeeSide, state.angleSeeStraight);
    // InAngles relies on this order: the wide angle goes with the short reach, the narrow one with
    // the long reach.
    state.radSeeStraight = std::max(state.radSeeStraight, state.radSeeSide);
}

// Counts down to exactly 0. The small margin keeps a rounding remainder from holding the timer
// open for one more update.
void aiVISION::Tick(float dt) { m_lookAgain = m_lookAgain < dt + 0.000001f ? 0.0f : m_lookAgain - dt; }

// Three cases settle the value at once and skip the smoothing: no enemy gives 0, a neutral enemy
// not marked as given gives 0, and a unit without real vision gets 100.
void aiVISION::Update(float dt)
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    Tick(dt);
    // The eye looks along the unit's facing unless a clip holds it level.
    const float upward = m3dV::Dot(state.forward, state.up);
    m_eyeDir = state.forward;
    // The double product is the forward vector less its part along up. For a unit facing straight
    // up or down nothing is left to normalise, and the plain facing is kept.
    if ((upward > 0.0f && state.lookUpClip) || (upward < 0.0f && state.lookDownClip)) {
        const m3dV right = m3dV::Cross(state.up, state.forward);
        m3dV level = m3dV::Cross(right, state.up);
        m_eyeDir = level.Normalize() ? level : state.forward;
    }
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    if (!tracker || tracker->IsNone() || tracker->IsSame(nullptr)) {
        SetVisibility(0.0f);
        return;
    }
    if ((state.enemyFlags & aiENEMY_NEUTRAL) && !(state.enemyFlags & aiENEMY_GIVEN)) {
        SetVisibility(0.0f);
        return;
    }
    // In battle both settings must be on for a real check. A unit without a description always
    // takes the real path.
    if (desc && (!desc->abilities.visionReal ||
                 ((state.switchFlags & aiSWITCH_IN_BATTLE) && !desc->abilities.visionBattleReal))) {
        SetVisibility(100.0f);
        return;
    }
    // The order matters: the finished result is collected first, the line-of-sight check may then
    // override it with 0, and Smooth works on whatever target is left.
    QueryVisibility();
    CheckLineOfSight();
    Smooth(dt);
    // Publish.
    state.visibility = int32_t(m_current);
    // The sight record is replaced only in an update that collected a query result; otherwise
    // scripts and behaviours keep the previous one.
    if (!(m_flags & FRESH))
        return;
    m_flags &= ~(FRESH | SHARED);
    aiSIGHT_RECORD& sight = state.enemy.sight;
    sight.record = m_record;
    sight.visibleCount = m_visibleCount;
    for (int32_t i = 0; i < m_visibleCount; ++i)
        sight.visible[i] = m_visible[i];
    // Judged by the target, not the smoothed value, so a unit whose visibility is still fading
    // already counts as not seeing.
    sight.seen = m_target >= 1.0f;
}

// Sets up a whole cone for one point; for many points from the same eye, one aiSIGHT_CONE can be
// kept and asked repeatedly.
bool aiVISION::CanSee(const m3dV& eye, const m3dV& point) const { return aiSIGHT_CONE(*this, eye).Sees(point); }

// --- the sight cone ------------------------------------------------------------------------

namespace {

// How far from a limit, relatively in squares and absolutely in cosines,
// the quick tests decide; far above the rounding of either way.
constexpr float kSightReachMargin = 1e-4f;
constexpr float kSightCosMargin = 1e-3f;

// Only from 0 to 180 degrees does a larger angle always mean a smaller cosine; anything else is
// left to the exact test.
bool SightAngleUsable(float degrees) { return std::isfinite(degrees) && degrees >= 0.0f && degrees <= 180.0f; }

}   // namespace

// Copies the unit's position, ranges and eye direction, so a cone does not follow later changes
// and should not be kept across updates.
aiSIGHT_CONE::aiSIGHT_CONE(const aiVISION& vision, const m3dV& eye) : m_eye(eye), m_eyeDir(vision.GetEyeDirection())
{
    const aiUNIT& unit = *vision.GetUnit();
    const aiSTATE& state = unit.GetState();
    m_position = unit.GetPosition();
    m_reach = state.radSeeStraight;
    m_sideReach = state.radSeeSide;
    m_sideAngle = state.angleSeeSide;
    m_straightAngle = state.angleSeeStraight;
    const aiSYSTEM* system = aiGetSystem();
    const aiTARGET* own = system ? system->GetTargets().GetRecord(&unit) : nullptr;
    // A unit in cover, or one without a target record, is not held to the angles: Sees then tests
    // only the reach from its position.
    m_everyAngle = !own || own->IsInCover();
    const float reachSq = m_reach * m_reach;
    // Squaring loses the sign and can overflow: a reach of -5 would pass for 5, and 1e20 gives
    // infinity. Both go to the exact test.
    m_reachFast = std::isfinite(reachSq) && m_reach > 0.0f;
    m_reachSqBelow = reachSq * (1.0f - kSightReachMargin);
    m_reachSqAbove = reachSq * (1.0f + kSightReachMargin);
    m_eyeLength = m_eyeDir.Length();
    m_anglesFast = SightAngleUsable(m_sideAngle) && SightAngleUsable(m_straightAngle) && std::isfinite(m_eyeLength) &&
                   m_eyeLength > 0.5f;
    m_cosSide = std::cos(m_sideAngle * m3dDEG_TO_RAD);
    m_cosStraight = std::cos(m_straightAngle * m3dDEG_TO_RAD);
}

// Compares squares to spare the root. With a reach of 10, squares below about 99.99 are within and
// above about 100.01 beyond; only the narrow band between needs the true length.
bool aiSIGHT_CONE::Beyond(const m3dV& v) const
{
    if (m_reachFast) {
        const float sq = v.LengthSq();
        if (sq < m_reachSqBelow)
            return false;
        if (sq > m_reachSqAbove)
            return true;
    }
    return v.Length() > m_reach;
}

// With a side angle of 90, a straight angle of 30 and a side reach of 5, a point 60 degrees off is
// seen at distance 4 but not at 8. Cosines decide the clear cases, and those close to a limit fall
// through to the exact angle.
bool aiSIGHT_CONE::InAngles(const m3dV& d, float distance) const
{
    // Within the side angle; beyond the straight angle only within the side
    // reach. The cosine falls as the angle grows (both angles in 0..180).
    if (m_anglesFast && distance >= 1e-6f) {
        // Divides by both lengths, since neither vector is assumed to be of unit length.
        const float c = m3dV::Dot(d, m_eyeDir) / (distance * m_eyeLength);
        if (c < m_cosSide - kSightCosMargin)
            return false;
        if (c > m_cosSide + kSightCosMargin) {
            if (distance < m_sideReach || c > m_cosStraight + kSightCosMargin)
                return true;
            if (c < m_cosStraight - kSightCosMargin)
                return false;
        }
    }
    // A point at the eye itself has no direction; it counts as straight ahead, which also avoids a
    // division by zero.
    const float angle = distance < 1e-6f ? 0.0f : m3dV::AngleDeg(d * (1.0f / distance), m_eyeDir);
    return angle <= m_sideAngle && (angle < m_straightAngle || distance < m_sideReach);
}

// The reach is tested twice, from the unit's position and then from the eye, so a point must lie
// within both.
bool aiSIGHT_CONE::Sees(const m3dV& point) const
{
    if (Beyond(point - m_position))
        return false;
    if (m_everyAngle)
        return true;
    const m3dV d = point - m_eye;
    if (Beyond(d))
        return false;
    return InAngles(d, d.Length());
}

// Sets target and current together, so nothing is left to smooth, and drops the fresh mark so that
// an earlier query result is not published afterwards.
void aiVISION::SetVisibility(float value)
{
    SetTargetVisibility(value);
    m_current = value;
    m_flags &= ~FRESH;
    GetUnit()->GetState().visibility = int32_t(m_current);
}

m3dV aiVISION::GetEyePosition() const { return aiVISION_ROOT::GetEyePosition(); }

// The value just given wins and its partner is moved to keep the order. With a straight angle of
// 60, setting angleSeeSide to 40 lowers the straight one to 40 as well. A null or unknown name
// changes nothing and answers false.
bool aiVISION::SetParam(const char* name, float value)
{
    if (!name)
        return false;
    aiSTATE& state = GetUnit()->GetState();
    if (!std::strcmp(name, "angleSeeStraight")) {
        state.angleSeeStraight = value;
        state.angleSeeSide = std::max(state.angleSeeSide, value);
    } else if (!std::strcmp(name, "angleSeeSide")) {
        state.angleSeeStraight = std::min(state.angleSeeStraight, value);
        state.angleSeeSide = value;
    } else if (!std::strcmp(name, "radSeeStraight")) {
        state.radSeeSide = std::min(state.radSeeSide, value);
        state.radSeeStraight = value;
    } else if (!std::strcmp(name, "radSeeSide")) {
        state.radSeeSide = value;
        state.radSeeStraight = std::max(state.radSeeStraight, value);
    } else if (!std::strcmp(name, "isEagleEye")) {
        m_flags = value > 0.5f ? (m_flags | EAGLE_EYE) : (m_flags & ~EAGLE_EYE);
    } else {
        return false;
    }
    return true;
}

void aiVISION::SetViewUpCurve(const char* text)
{
    // A curve that does not read keeps the one held.
    aiCURVE curve;
    if (text && m3dSplineFromText(text, curve.spline))
        m_viewUp = curve;
}

void aiVISION::QueryVisibility()
{
    aiSYSTEM* system = aiGetSystem();
    aiUNIT* unit = GetUnit();
    if (!system || !system->GetQueries().IsReady(unit, aiQUERY_VISIBILITY))
        return;
    // The result leaves the queue here even if the cast below fails, so it cannot be collected
    // twice.
    std::unique_ptr<aiQUERY> taken = system->GetQueries().TakeResult(unit, aiQUERY_VISIBILITY);
    const auto* result = dynamic_cast<const aiVISIBILITY_QUERY*>(taken.get());
    if (!result)
        return;
    SetTargetVisibility(result->value);
    m_visibleCount = result->visibleCount;
    for (int32_t i = 0; i < m_visibleCount; ++i)
        m_visible[i] = result->visible[i];
    m_flags |= FRESH;
    // A good look lets the next one follow without delay. After a poor one the unit waits half a
    // second plus a random part, so units that lost sight together do not all look again together.
    m_lookAgain = m_target > 10.0f ? 0.0f : 0.5f + 0.5f * m3dGlobalRand().NextFloat();
}

void aiVISION::CheckLineOfSight()
{
    const aiENEMY_GEOMETRY& g = GetUnit()->GetState().enemy;
    // Without valid aim points the target keeps its last value, and the smoothing goes on towards
    // it.
    if (!g.aimPoints.valid)
        return;
    if (ShouldWait()) {
        SetTargetVisibility(0.0f);
        return;
    }
    // The cone is tested on point 2 alone, the middle of the three points that RequestQuery passes
    // on. A point outside it costs no segment tests.
    if (!CanSee(GetEyePosition(), g.aimPoints.point[2]))
        SetTargetVisibility(0.0f);
    else if (SeeThroughChance())
        SetTargetVisibility(100.0f);
    else
        RequestQuery();
}

void aiVISION::RequestQuery()
{
    aiSYSTEM* system = aiGetSystem();
    aiUNIT* unit = GetUnit();
    // One visibility query per unit at a time; while one is outstanding, this call does nothing.
    if (!system || !system->GetQueries().HasNoQuery(unit, aiQUERY_VISIBILITY))
        return;
    const aiAIM_POINTS& points = unit->GetState().enemy.aimPoints;
    const aiENEMY_TRK* tracker = unit->GetSubsystems().enemy.Get();
    auto query = std::make_unique<aiVISIBILITY_QUERY>(unit->GetInstance(),
                                                      entInstanceOf(tracker ? tracker->GetEnemy() : nullptr),
                                                      GetEyePosition(), &points.point[1], 3);
    system->GetQueries().Request(unit, aiQUERY_VISIBILITY, -1, std::move(query));
    m_record = points;
}

bool aiVISION::SeeThroughChance() const
{
    // The engagement table of the teams is the behaviour layer's; without
    // it no unit sees through.
    return false;
}

float aiVISION::RiseRate(float distance) const
{
    const float rate = m_viewUp.Evaluate(distance);
    // A curve value that is not finite would spoil m_current for good, so a rate of 100 a second
    // takes its place.
    return std::isfinite(rate) ? rate : 100.0f;
}

// Rises in a straight line and falls by a share of the gap. Rising from 20 to 100 at 50 a second,
// a step of 0.1 gives 25. Falling from 80 to 0 with a decay of 0.3125, a step of 0.03125 takes a
// tenth and gives 72.
void aiVISION::Smooth(float dt)
{
    const float distance = GetUnit()->GetState().enemy.distance;
    if (m_target > m_current) {
        m_current = std::min(m_target, m_current + RiseRate(distance) * dt);
        return;
    }
    const float decay = DecayTime(distance);
    // The share is capped at 1, so a step longer than the decay time lands on the target and not
    // past it. A decay of 0 or less jumps there at once.
    const float c = decay > 0.0f ? std::min(dt / decay, 1.0f) : 1.0f;
    m_current = std::min((1.0f - c) * m_current + c * m_target, 100.0f);
}

// --- kinds ---------------------------------------------------------------------------------

int32_t aiVISION_BATTLE::GetKind() const { return aiKIND_BATTLE; }

void aiVISION_BATTLE::Init()
{
    aiVISION::Init();
    // Without a description the ranges already in the state stay as they are.
    if (const aiBRAIN_DESC* desc = GetUnit()->GetBrainDesc())
        TakeViewSet(desc->perception.battle);
}

float aiVISION_BATTLE::DecayTime(float distance) const
{
    const aiSYSTEM* system = aiGetSystem();
    if (!system || !system->fixedDecay)
        return Lerp(distance, 0.125f, 0.5f);
    const aiENEMY_TRK* tracker = GetUnit()->GetSubsystems().enemy.Get();
    // With the fixed decay, a player fades slowly from a battling unit's sight, over 2.5, and
    // other enemies over 0.5, whatever the distance.
    return m_current > m_target && tracker && tracker->IsPlayer() ? 2.5f : 0.5f;
}

int32_t aiVISION_IDLE::GetKind() const { return aiKIND_IDLE; }

void aiVISION_IDLE::Init()
{
    aiVISION::Init();
    if (const aiBRAIN_DESC* desc = GetUnit()->GetBrainDesc())
        TakeViewSet(desc->perception.idle);
    // Must follow aiVISION::Init, which puts the default curve in place and would overwrite this
    // one.
    m3dSplineFromText(kIdleViewUp, m_viewUp.spline);
}

float aiVISION_IDLE::DecayTime(float distance) const { return Lerp(distance, 0.125f, 0.5f); }

// Holds back only for a player: without eagle eye or the sight bit, the player is noticed only
// when marked as given. With any other enemy, or no tracker, the answer is true.
bool aiVISION_IDLE::MayNotice() const
{
    const aiUNIT& unit = *GetUnit();
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    const uint32_t flags = unit.GetState().enemyFlags;
    if (tracker && tracker->IsPlayer() && !(m_flags & EAGLE_EYE) && !(flags & aiENEMY_SIGHT_BIT_100))
        return (flags & aiENEMY_GIVEN) != 0;
    return true;
}

void aiVISION_SNIPER::SetTargetVisibility(float value)
{
    aiVISION::SetTargetVisibility(value);
    // Shifts from the oldest end down so that no value is overwritten before it is moved; the
    // newest goes to index 0.
    for (int32_t i = 4; i > 0; --i)
        m_history[i] = m_history[i - 1];
    m_history[0] = value;
    m_historyCount = std::min(m_historyCount + 1, 5);
}

// A weighted mean of the last five targets, the newest counting most. The weights add up to 100,
// so five targets of 100 give 100. A history still filling reads low: one target of 100 gives 30,
// two give 55. It moves with each target set, not with time.
void aiVISION_SNIPER::Smooth(float dt)
{
    (void)dt;
    static const float kWeights[5] = {30.0f, 25.0f, 20.0f, 15.0f, 10.0f};
    float sum = 0.0f;
    for (int32_t i = 0; i < m_historyCount; ++i)
        sum += m_history[i] * kWeights[i];
    m_current = 0.01f * sum;
}

// The sniper flag goes before the kind, and a kind that is neither idle nor battle gets the plain
// root. The object comes from new and is the caller's to delete.
aiVISION_ROOT* aiMakeVision(aiUNIT* unit, int32_t kind, bool sniper)
{
    aiVISION_ROOT* vision = nullptr;
    if (sniper)
        vision = new aiVISION_SNIPER(unit);
    else if (kind == aiKIND_IDLE)
        vision = new aiVISION_IDLE(unit);
    else if (kind == aiKIND_BATTLE)
        vision = new aiVISION_BATTLE(unit);
    else
        vision = new aiVISION_ROOT(unit);
    // Called after construction, since a virtual call inside a base constructor would not reach
    // the derived kind's Init.
    vision->Init();
    return vision;
}

// Runs one smoothing step for a given target and distance without any sight check. It overwrites
// the enemy distance in the unit's state but leaves the published visibility alone.
float aiSmoothVisibility(aiVISION& vision, float target, float distance, float dt)
{
    vision.GetUnit()->GetState().enemy.distance = distance;
    vision.SetTargetVisibility(target);
    vision.Smooth(dt);
    return vision.GetCurrent();
}
