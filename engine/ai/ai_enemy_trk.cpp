/*
 * Keeps a unit's knowledge of its current enemy: where it is, where to aim, and whether it is
 * known or in sight. aiENEMY_CONTROLLER installs one tracker per unit: GIVEN for a real target,
 * NONE for no enemy, FROZEN after a script-given enemy expires. The trackers write their results
 * into the unit's shared aiSTATE, where other subsystems read them. A GIVEN tracker's Update
 * recomputes the geometry, then the aim points, then the visibility, and each step uses what the
 * one before it wrote. Timers move only in Tick.
 */
#include "engine/ai/ai_enemy_trk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"

namespace {

// Seconds a notice lasts after the object was last noticed.
constexpr float kNoticeTime = 5.0f;
constexpr float kNear = 0.000001f;
// The reference point used for a target that is not valid. It puts the enemy about 1540 from the
// world origin, so distance tests treat it as far away.
constexpr m3dV kFar = {888.888f, 888.888f, 888.888f};

// Lands on exactly 0 and never below, so callers can compare a finished timer with kNear.
float CountDown(float value, float dt) { return value < dt + kNear ? 0.0f : value - dt; }

// The angle between two directions in degrees; 0 for a degenerate one.
float AngleDeg(const m3dV& a, const m3dV& b)
{
    const float la = a.Length(), lb = b.Length();
    if (la < 1e-6f || lb < 1e-6f)
        return 0.0f;
    // Rounding can push the ratio slightly past 1, where acos would return NaN; the clamp prevents
    // that.
    return std::acos(std::clamp(m3dV::Dot(a, b) / (la * lb), -1.0f, 1.0f)) * m3dRAD_TO_DEG;
}

m3dV UnitEye(const aiUNIT& unit)
{
    float low = 0.0f, high = 0.0f;
    unit.GetAimHeights(low, high);
    // The eye lies along the unit's own up vector, not the world's, so a tilted unit's eye tilts
    // with it.
    return unit.GetPosition() + unit.GetState().up * high;
}

// The view test of the notices: within 30 ahead inside 120 degrees, or
// within 15 all round.
bool InView(const m3dV& origin, const m3dV& forward, const m3dV& point)
{
    const m3dV d = point - origin;
    const float distance = d.Length();
    if (distance <= 15.0f)
        return true;
    // 60 degrees to either side make up the 120. A point 20 away at 70 degrees is out of view,
    // while one 10 away is in view at any angle.
    return distance <= 30.0f && AngleDeg(d, forward) <= 60.0f;
}

}   // namespace

// --- root ----------------------------------------------------------------------------------

int32_t aiENEMY_TRK::GetKind() const { return aiKIND_FULL; }

void aiENEMY_TRK::GetFrame(m3dV& origin, m3dV& forward, m3dV& up) const
{
    origin = {0.0f, 0.0f, 0.0f};
    forward = {0.0f, 0.0f, 1.0f};
    up = {0.0f, 1.0f, 0.0f};
}

dsSTRID aiENEMY_TRK::GetTeam() const { return gsTeamNeutralId(); }

void aiENEMY_TRK::Update(float dt)
{
    (void)dt;
    UpdateNotices();
}

// --- common --------------------------------------------------------------------------------

bool aiENEMY_TRK_COMMON::IsShootable() const
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetEnemy());
    return entity && (entity->GetEntityFlags() & entFLAG_SHOOTABLE) != 0;
}

void aiENEMY_TRK_COMMON::Activate(bool visible)
{
    // Must come first: ForceSeen of the GIVEN tracker copies the aim points that Recompute fills
    // in.
    Recompute();
    if (visible)
        ForceSeen();
    else
        ForceUnseen();
}

void aiENEMY_TRK_COMMON::ForceSeen() { GetUnit()->GetState().enemyFlags |= aiENEMY_SIGHTING; }

void aiENEMY_TRK_COMMON::ForceUnseen() { GetUnit()->GetState().enemyFlags &= ~aiENEMY_SIGHTING; }

void aiENEMY_TRK_COMMON::Notice(iaIACTOR* object)
{
    if (!object || IsSame(object))
        return;
    dsVECTOR<aiNOTICE>& notices = GetUnit()->GetState().notices;
    // An object already listed gets its time renewed, so it never has two entries.
    for (aiNOTICE& notice : notices) {
        if (notice.object.Get() == object) {
            notice.time = kNoticeTime;
            return;
        }
    }
    aiNOTICE notice;
    notice.object.Set(object);
    notice.time = kNoticeTime;
    notices.Push(notice);
}

void aiENEMY_TRK_COMMON::UpdateNotices()
{
    aiUNIT& unit = *GetUnit();
    aiSYSTEM* system = aiGetSystem();
    // Only the scan for new notices needs an enemy and the watch flag. The clean-up below runs in
    // every case.
    if (system && !IsSame(nullptr) && (unit.GetState().enemyFlags & aiENEMY_NOTICE_WATCH)) {
        for (const aiTARGET_REGISTRY::ENTRY& entry : system->GetTargets().GetEntries()) {
            const aiTARGET* target = entry.record.Get();
            iaIACTOR* object = entry.object.Get();
            if (!target || !object || IsSame(object) || object == &unit)
                continue;
            m3dV origin, forward, up;
            target->GetBody(origin, forward, up);
            // The view is taken from the target's body towards this unit, so the list gathers
            // those who are close to it or facing it, not those it sees itself.
            if ((origin - unit.GetPosition()).Length() <= 3.0f || InView(origin, forward, unit.GetPosition()))
                Notice(object);
        }
    }
    dsVECTOR<aiNOTICE>& notices = unit.GetState().notices;
    // Walks backwards because Erase moves the later entries down; a forward walk would skip the
    // one after each erased entry.
    for (int32_t i = notices.Count() - 1; i >= 0; --i)
        if (!notices[i].object.Get() || notices[i].time <= kNear)
            notices.Erase(i);
}

void aiENEMY_TRK_COMMON::TickNotices(float dt)
{
    // Only the times change here. Expired notices stay listed until the next UpdateNotices removes
    // them.
    for (aiNOTICE& notice : GetUnit()->GetState().notices)
        notice.time = CountDown(notice.time, dt);
}

// --- none and frozen -----------------------------------------------------------------------

void aiENEMY_TRK_NONE::Recompute()
{
    aiSTATE& state = GetUnit()->GetState();
    // Resets the whole geometry, so no reader finds the last enemy's position or aim points after
    // the enemy is gone.
    state.enemy = aiENEMY_GEOMETRY();
    state.enemyFlags &= ~aiENEMY_IDLE;
    state.notices.Clear();
}

void aiENEMY_TRK_FROZEN::Tick(float dt)
{
    TickNotices(dt);
    m_freeze = CountDown(m_freeze, dt);
}

// --- given ---------------------------------------------------------------------------------

aiENEMY_TRK_GIVEN::aiENEMY_TRK_GIVEN(aiUNIT* unit, aiTARGET* target)
    : aiENEMY_TRK_COMMON(unit), m_given((unit->GetState().enemyFlags & aiENEMY_GIVEN) != 0)
{
    // SetEnemy has acquired this record; the tracker now holds it, and the destructor gives it
    // back through ReleaseRecord.
    if (const aiSYSTEM* system = aiGetSystem())
        m_target = system->GetTargets().Share(target);
    const aiBRAIN_DESC* desc = unit->GetBrainDesc();
    // While this runs, CanBeReplaced refuses a change of enemy as long as the target lives.
    m_lock = desc ? desc->perception.timeLockEnemy : 0.0f;
    m_stored = target ? target->GetOrigin() : m3dV{0.0f, 0.0f, 0.0f};
    // An enemy given by script does not count towards the target's attackers. m_given is fixed at
    // construction, so the destructor removes exactly what was added here even if the state flag
    // has changed since.
    if (target && !m_given)
        target->AddAttacker(unit);
    uint32_t& flags = unit->GetState().enemyFlags;
    flags |= aiENEMY_FRESH;
    flags &= ~(aiENEMY_LOST | aiENEMY_SPARED);
    if (target && target->GetTeam() == gsTeamNeutralId())
        flags |= aiENEMY_NEUTRAL;
    else
        flags &= ~aiENEMY_NEUTRAL;
}

aiENEMY_TRK_GIVEN::~aiENEMY_TRK_GIVEN()
{
    // Must precede ReleaseRecord, after which the record may no longer be held.
    if (m_target && !m_given)
        m_target->RemoveAttacker(GetUnit());
    if (aiSYSTEM* system = aiGetSystem())
        system->GetTargets().ReleaseRecord(m_target.Get());
}

void aiENEMY_TRK_GIVEN::GetFrame(m3dV& origin, m3dV& forward, m3dV& up) const
{
    if (m_target)
        m_target->GetBody(origin, forward, up);
    else
        aiENEMY_TRK::GetFrame(origin, forward, up);
}

float aiENEMY_TRK_GIVEN::GetHeight() const { return m_target ? m_target->GetHeadHeight() : 1.7f; }

m3dV aiENEMY_TRK_GIVEN::GetVelocity() const
{
    return m_target ? m_target->GetObjectVelocity() : m3dV{0.0f, 0.0f, 0.0f};
}

dsSTRING aiENEMY_TRK_GIVEN::GetName() const
{
    const objINSTANCE* instance = GetEnemyInstance();
    return instance ? instance->GetName() : dsSTRING();
}

objINSTANCE* aiENEMY_TRK_GIVEN::GetEnemyInstance() const { return entInstanceOf(GetEnemy()); }

iaIACTOR* aiENEMY_TRK_GIVEN::GetEnemy() const { return m_target ? m_target->GetObject() : nullptr; }

bool aiENEMY_TRK_GIVEN::IsFreeToReselect() const
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetEnemy());
    const bool aimable = entity && (entity->GetEntityFlags() & entFLAG_AIMABLE);
    // The unit is held to its enemy only while the target lives, is known and can be aimed at; if
    // one of these fails, the selector may look for another at once.
    return !(m_target && !m_target->IsDead() && (GetUnit()->GetState().enemyFlags & aiENEMY_KNOWN) && aimable);
}

// A missing or dead target ends the lock early.
bool aiENEMY_TRK_GIVEN::CanBeReplaced() const { return !m_target || m_target->IsDead() || m_lock <= kNear; }

// Without a target this is false for every object, null included. IsSame(nullptr) is thus true
// only for a target whose object is gone.
bool aiENEMY_TRK_GIVEN::IsSame(const iaIACTOR* object) const { return m_target && m_target->IsObject(object); }

bool aiENEMY_TRK_GIVEN::IsPlayer() const { return m_target && m_target->IsPlayerTarget(); }

bool aiENEMY_TRK_GIVEN::IsBrain() const { return m_target && m_target->IsBrainTarget(); }

bool aiENEMY_TRK_GIVEN::IsHostileActor() const
{
    if (IsPlayer())
        return true;
    const auto* enemy = dynamic_cast<const aiUNIT*>(GetEnemy());
    // A player always counts as hostile, but another unit only while it is in cover or in battle.
    return IsBrain() && enemy && (m_target->IsInCover() || (enemy->GetState().switchFlags & aiSWITCH_IN_BATTLE));
}

bool aiENEMY_TRK_GIVEN::IsFake() const { return m_target && m_target->IsObjectTarget(); }

bool aiENEMY_TRK_GIVEN::IsFinished() const { return !m_target || m_target->IsDead(); }

dsSTRID aiENEMY_TRK_GIVEN::GetTeam() const { return m_target ? m_target->GetTeam() : gsTeamNeutralId(); }

float aiENEMY_TRK_GIVEN::TimeInCover() const
{
    return m_target && m_target->IsValid() ? m_target->GetTimeCovered() : 0.0f;
}

float aiENEMY_TRK_GIVEN::TimeExposed() const
{
    return m_target && m_target->IsValid() ? m_target->GetTimeExposed() : 0.0f;
}

void aiENEMY_TRK_GIVEN::Update(float dt)
{
    // Kept for Recompute, which takes no argument but needs the step for the reticle measure.
    m_dt = dt;
    UpdateNotices();
    if (IsFinished()) {
        // A target whose object is gone expires at once; a dead one after
        // the grace.
        if (!m_target || !m_target->GetObject())
            m_finishGrace = 0.0f;
        return;
    }
    // Renewed at each Update with a living target, so the 2 s run from the last Update at which it
    // was alive.
    m_finishGrace = 2.0f;
    Recompute();
    UpdateAimPoints();
    UpdateVisibility();
}

void aiENEMY_TRK_GIVEN::UpdateVisibility()
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    // Without a vision subsystem the limit is 50, and the test is strict: a visibility of exactly
    // 50 is not visible.
    const int32_t threshold = vision ? vision->Threshold() : 50;
    const bool visible = state.visibility > threshold;
    if (state.enemyFlags & aiENEMY_KNOWN) {
        if (visible)
            SetSeen(&state.enemy.sight.record.point[2]);
        else
            Lose();
        // The enemy's tracker is told about this unit even when Lose has just run, since the block
        // is chosen by the flag as it was before.
        if (auto* enemy = dynamic_cast<aiUNIT*>(GetEnemy()); enemy && IsBrain())
            if (aiENEMY_TRK* tracker = enemy->GetSubsystems().enemy.Get())
                tracker->Notice(&unit);
    } else if (visible) {
        SetSeen(&state.enemy.sight.record.point[2]);
    }
    aiENEMY_GEOMETRY& g = state.enemy;
    // The flags are read again here, so an enemy first seen in this call is included and one just
    // lost is left out.
    if (g.sight.record.valid && !g.sight.custom && (state.enemyFlags & aiENEMY_KNOWN)) {
        g.sight2 = g.sight;
        // The centre is the mean of the visible points. With none visible the first record point
        // is taken, which also avoids a division by zero.
        if (g.sight.visibleCount > 0) {
            m3dV sum = {0.0f, 0.0f, 0.0f};
            for (int32_t i = 0; i < g.sight.visibleCount; ++i)
                sum += g.sight.visible[i];
            g.visibleCentre = sum * (1.0f / float(g.sight.visibleCount));
        } else {
            g.visibleCentre = g.sight.record.point[0];
        }
    }
    // With the 40 bit set, an enemy out of sight keeps its last seen image until it has been
    // unknown for more than 4 s; in all other cases the image follows the sight record. It is in
    // the enemy's own frame, so it needs aiEnemyPointOfImage to become a world point.
    if (state.enemyFlags & aiENEMY_IN_SIGHT)
        g.lastSeen = g.sight.record.image[2];
    else if (!(state.enemyFlags & aiENEMY_SIGHT_BIT_40) || m_timeUnseen > 4.0f)
        g.lastSeen = g.sight.record.image[2];
    g.lastSeenAim = g.sight.record.image[0];
}

void aiENEMY_TRK_GIVEN::SetSeen(const m3dV* point)
{
    aiUNIT& unit = *GetUnit();
    uint32_t& flags = unit.GetState().enemyFlags;
    // Read before the flags change, so that OnEnemySeen is raised only when an unknown enemy
    // becomes known, not at each Update.
    const bool wasKnown = (flags & aiENEMY_KNOWN) != 0;
    flags |= aiENEMY_SIGHTING;
    flags &= ~aiENEMY_LOST;
    const aiSYSTEM* system = aiGetSystem();
    // Only players get a grace time, and each sighting renews it in full.
    m_playerGrace = IsPlayer() && system ? system->playerVisibilityGrace : 0.0f;
    if (point)
        unit.GetState().enemy.lastNoticed = *point;
    if (!wasKnown)
        unit.OnEnemySeen();
}

void aiENEMY_TRK_GIVEN::Lose()
{
    uint32_t& flags = GetUnit()->GetState().enemyFlags;
    flags &= ~aiENEMY_IN_SIGHT;
    flags |= aiENEMY_LOST;
    // A player out of sight stays known until the grace has run out. Other enemies have a grace of
    // 0 and are forgotten at the first loss.
    if (m_playerGrace < kNear)
        flags &= ~aiENEMY_KNOWN;
}

void aiENEMY_TRK_GIVEN::Tick(float dt)
{
    TickNotices(dt);
    m_playerGrace = CountDown(m_playerGrace, dt);
    m_lock = CountDown(m_lock, dt);
    m_finishGrace = CountDown(m_finishGrace, dt);
    // One of the two times is always 0: seen time grows while the enemy is known, unseen time
    // while it is not.
    if (GetUnit()->GetState().enemyFlags & aiENEMY_KNOWN) {
        m_timeSeen += dt;
        m_timeUnseen = 0.0f;
    } else {
        m_timeSeen = 0.0f;
        m_timeUnseen += dt;
    }
}

void aiENEMY_TRK_GIVEN::Spare(float time)
{
    if (m_target)
        m_target->SetTimer(m_target->GetTimer() + time);
}

void aiENEMY_TRK_GIVEN::StorePosition()
{
    // Sets the point DistanceMoved measures from; until the first call that is the target's origin
    // at construction.
    if (m_target)
        m_stored = m_target->GetOrigin();
}

float aiENEMY_TRK_GIVEN::DistanceMoved() const { return m_target ? (m_target->GetOrigin() - m_stored).Length() : 0.0f; }

void aiENEMY_TRK_GIVEN::Recompute()
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    aiENEMY_GEOMETRY& g = state.enemy;
    const float dt = m_dt;
    GetFrame(g.origin, g.forward, g.up);
    g.sideAxis = m3dV::Cross(g.forward, g.up);
    // Forward and up that are parallel give a zero cross product, and the world x axis then serves
    // as the side.
    if (!g.sideAxis.Normalize())
        g.sideAxis = {1.0f, 0.0f, 0.0f};
    if (m_target && m_target->IsValid()) {
        m_target->GetAimTop(g.refPoint, g.refDir);
    } else {
        g.refPoint = kFar;
    }
    g.targetId = m_target ? m_target->GetObjectId() : -1;
    const m3dV eye = UnitEye(unit);
    const m3dV toRef = g.refPoint - eye;
    g.distance = toRef.Length();
    const m3dV unitUp = state.up;
    // Splits the offset along the unit's up: with up on y, (3, 2, 4) gives a vertical distance of
    // 2 and a horizontal one of 5.
    const float vertical = m3dV::Dot(toRef, unitUp);
    g.verDistance = std::fabs(vertical);
    g.horDistance = (toRef - unitUp * vertical).Length();
    g.height = GetHeight();
    g.lowAimHeight = m_target ? m_target->GetBellyHeight() : 0.0f;
    // The aim points.
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    const float shift = desc ? desc->enemyChoice.shiftVisionPosInHO : 0.0f;
    const m3dV p = m_target ? m_target->HideoutAimShift(shift, true) : m3dV{0.0f, 0.0f, 0.0f};
    g.aimOffset = p;
    float h = g.fixedAimHeight;
    if (!(state.enemyFlags & aiENEMY_FIXED_AIM)) {
        // Picks a random height between belly and head that avoids the band from 0.5 to 0.75.
        // Draws up to 0.5 stay, and higher ones move up by 0.25, so two thirds of the shots go
        // low. With a belly at 0.6 and a height of 1.6, r = 0.6 becomes 0.85 and h = 1.45.
        float r = 0.75f * m3dGlobalRand().NextFloat();
        if (r >= 0.75f)
            r = 0.7499f;
        if (r > 0.5f)
            r += 0.25f;
        h = g.lowAimHeight + (g.height - g.lowAimHeight) * r;
    }
    // Point 0 is the aim height without the hideout shift. Points 1 to 3 are the belly, the aim
    // height and the head, each moved by p.
    g.aimPoints.point[0] = g.origin + g.up * h;
    g.aimPoints.point[1] = g.origin + g.up * g.lowAimHeight + p;
    g.aimPoints.point[2] = g.origin + g.up * h + p;
    g.aimPoints.point[3] = g.origin + g.up * g.height + p;
    g.aimPoints.valid = true;
    g.centre = m_target ? m_target->GetAimPoint() : m3dV{0.0f, 0.0f, 0.0f};
    g.offset = g.origin - unit.GetPosition();
    // The heading in the unit's horizontal plane.
    const m3dV flatOffset = g.offset - unitUp * m3dV::Dot(g.offset, unitUp);
    // Both vectors lose their part along the unit's up, so a height difference does not affect the
    // heading.
    const m3dV flatForward = state.forward - unitUp * m3dV::Dot(state.forward, unitUp);
    float heading = std::min(AngleDeg(flatOffset, flatForward), 180.0f);
    // The angle alone has no sign. An enemy on the side of the vector right below gets a positive
    // heading, one on the other side a negative one.
    if (m3dV::Dot(m3dV::Cross(flatForward, flatOffset), unitUp) < 0.0f)
        heading = -heading;
    g.heading = heading;
    g.headingAbs = std::fabs(heading);
    // The side.
    const m3dV right = m3dV::Cross(unitUp, state.forward);
    const m3dV quarter = unit.GetPosition() + state.forward * (desc ? desc->enemyChoice.shiftQuarterOrigDir : 0.0f) +
                         unitUp * (desc ? desc->enemyChoice.shiftQuarterOrigUp : 0.0f) +
                         right * (desc ? desc->enemyChoice.shiftQuarterOrigRight : 0.0f);
    g.side = aiEnemySide(quarter, state.forward, unitUp, right, g.centre);
    // The reticle measure: how far the enemy's aim passes from the unit's head.
    if (m_target) {
        m3dV viewDir, viewPos;
        m_target->GetView(viewDir, viewPos);
        const m3dV head = eye;
        g.aimAngle = AngleDeg(viewDir, head - viewPos);
        // Follows the enemy's line of view as far as the unit is distant and measures from there
        // to the unit's head; a short vector means the enemy aims nearly at it.
        g.missVector = viewPos + viewDir * g.distance - head;
        state.reticleMiss =
            aiReticleMissStep(state.reticleMiss, g.aimAngle, g.missVector.Length(), dt, state.timeStabilizeReticle);
    }
    const bool idle = false;   // the idle query is answered by unit records of the behaviour layer
    if (idle && desc && !desc->abilities.abilShootAtIdleEnemy)
        state.enemyFlags |= aiENEMY_IDLE;
    else
        state.enemyFlags &= ~aiENEMY_IDLE;
    if (m_target && m_target->GetTimer() > 0.0f) {
        state.enemyFlags |= aiENEMY_SPARED;
        state.enemyFlags &= ~aiENEMY_FRESH;
    } else {
        state.enemyFlags &= ~(aiENEMY_SPARED | aiENEMY_FRESH);
    }
}

void aiENEMY_TRK_GIVEN::UpdateAimPoints()
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    aiENEMY_GEOMETRY& g = state.enemy;
    // A neutral target is not aimed at unless a script gave it as the enemy.
    const bool neutral = (state.enemyFlags & aiENEMY_NEUTRAL) && !(state.enemyFlags & aiENEMY_GIVEN);
    if (!(state.flags & 0x4) && !(state.switchFlags & aiSWITCH_AIM_FROZEN) && !neutral) {
        // The images: the points in the enemy's frame.
        for (int32_t i = 0; i < 4; ++i) {
            g.aimPoints.image[i] = aiEnemyImageOf(g, g.aimPoints.point[i]);
        }
        if (g.sight.custom) {
            for (m3dV& point : g.sight.record.point)
                point = g.origin + state.forward * 2.0f + g.up * 0.8f;
            g.sight.custom = false;
        }
        return;
    }
    // The unit may not aim now: the enemy counts as lost and all points rest 3 ahead and 1.5 up.
    // Recompute writes the real points at each Update, so this must run after it.
    Lose();
    const m3dV rest = unit.GetPosition() + state.up * 1.5f + state.forward * 3.0f;
    for (int32_t i = 0; i < 4; ++i) {
        g.aimPoints.point[i] = rest;
        g.aimPoints.image[i] = {0.0f, 1.5f, 0.0f};
    }
}

// Moves the point to where a shot at this speed meets the moving enemy. The velocity is split into
// a part along the line of fire (a) and one across it (w); the shot must match w, which leaves c
// of its speed along the line. At distance 100, speed 50 and an enemy crossing at 30, c is 40 and
// t is 2.5, so the point lies 100 ahead and 75 aside.
bool aiENEMY_TRK_GIVEN::LeadPoint(float speed, m3dV& point) const
{
    const aiSYSTEM* system = aiGetSystem();
    const aiUNIT& unit = *GetUnit();
    // True with the point unchanged means aiming straight at it. The same holds below for an enemy
    // that is nearly still or at the unit's own position.
    if ((system && !system->leadSwitch) || (unit.GetState().optionFlags & (1u << 20)))
        return true;
    const m3dV v = GetVelocity();
    if (v.Length() < 0.001f)
        return true;
    const m3dV D = point - unit.GetPosition();
    const float d = D.Length();
    if (d < 1e-6f)
        return true;
    const m3dV u = D * (1.0f / d);
    const float a = m3dV::Dot(v, u);
    const m3dV w = v - u * a;
    const float k = speed * speed - w.LengthSq();
    // The enemy crosses at least as fast as the shot flies, so no lead can meet it; the point
    // stays as it was.
    if (k <= 0.0f)
        return false;
    const float c = std::sqrt(k);
    // The enemy moves away at least as fast as the shot closes in. This also keeps the divisor c -
    // a above 0.
    if (c < a + 0.000001f)
        return false;
    float t = d / (c - a);
    // In about 4 of 10 calls the flag makes the unit lead too far: at speed 50, by 0.04 to 0.06 s
    // of flight.
    if ((unit.GetState().enemyFlags & aiENEMY_LEAD_ERROR) && m3dGlobalRand().NextFloat() > 0.6f)
        t += (2.0f + m3dGlobalRand().NextFloat()) / (speed + 0.01f);
    point = unit.GetPosition() + (u * c + w) * t;
    return true;
}

void aiENEMY_TRK_GIVEN::Describe(dsSTRING& text) const
{
    text += GetName();
    if (m_given)
        text += " [given]";
    if (m_lock > 0.0f) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, " (Locked: %2.4f s)", double(m_lock));
        text += buffer;
    }
}

void aiENEMY_TRK_GIVEN::ForceSeen()
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    state.enemyFlags |= aiENEMY_SIGHTING;
    UpdateAimPoints();
    // Uses the aim points as the sight record, so the unit has valid points before its vision has
    // supplied any.
    state.enemy.sight.record = state.enemy.aimPoints;
    state.enemy.sight.record.valid = true;
    state.enemy.sight.custom = false;
    if (auto* vision = dynamic_cast<aiVISION_ROOT*>(unit.GetSubsystems().vision.Get()))
        vision->SetVisibility(100.0f);
}

void aiENEMY_TRK_GIVEN::ForceUnseen()
{
    aiUNIT& unit = *GetUnit();
    unit.GetState().enemyFlags &= ~aiENEMY_SIGHTING;
    if (auto* vision = dynamic_cast<aiVISION_ROOT*>(unit.GetSubsystems().vision.Get()))
        vision->SetVisibility(0.0f);
}

// --- helpers -------------------------------------------------------------------------------

m3dV aiEnemyImageOf(const aiENEMY_GEOMETRY& enemy, const m3dV& point)
{
    const m3dV d = point - enemy.origin;
    // The result holds side, up and forward parts in that order. aiEnemyPointOfImage reverses this
    // as long as the three axes are perpendicular unit vectors, so an image moves and turns with
    // the enemy.
    return {m3dV::Dot(d, enemy.sideAxis), m3dV::Dot(d, enemy.up), m3dV::Dot(d, enemy.forward)};
}

m3dV aiEnemyPointOfImage(const aiENEMY_GEOMETRY& enemy, const m3dV& image)
{
    return enemy.origin + enemy.sideAxis * image.x + enemy.up * image.y + enemy.forward * image.z;
}

dsSTRID aiEnemySide(const m3dV& quarterOrigin, const m3dV& forward, const m3dV& up, const m3dV& right,
                    const m3dV& point)
{
    static const dsSTRID kFront("front"), kBack("back"), kUp("up"), kDown("down"), kRight("right"), kLeft("left");
    const m3dV d = point - quarterOrigin;
    const float f = m3dV::Dot(d, forward), u = m3dV::Dot(d, up), r = m3dV::Dot(d, right);
    // The axis with the largest part decides. On a tie forward wins over up and up over right, so
    // a point at the origin is "front". Parts of 2 forward, -3 up and 1 right give "down".
    if (std::fabs(f) >= std::fabs(u) && std::fabs(f) >= std::fabs(r))
        return f >= 0.0f ? kFront : kBack;
    if (std::fabs(u) >= std::fabs(r))
        return u >= 0.0f ? kUp : kDown;
    return r >= 0.0f ? kRight : kLeft;
}

float aiReticleMissStep(float current, float aimAngle, float missLength, float dt, float stabilise)
{
    if (aimAngle > 30.0f)
        return 15.0f;
    const float goal = std::min(missLength, 15.0f);
    // The full range of 15 takes stabilise seconds: with 3 s and a dt of 0.1 the value moves by
    // 0.5, from 15 to 14.5 for a goal of 0. The lower bound avoids a division by zero.
    const float step = 15.0f * dt / std::max(stabilise, 0.000001f);
    if (goal > current)
        return std::min(goal, current + step);
    return std::max(goal, current - step);
}

// --- controller ----------------------------------------------------------------------------

bool aiENEMY_CONTROLLER::SetEnemy(aiUNIT& unit, iaIACTOR* object, bool visible, bool (*filter)(aiTARGET&, aiUNIT&))
{
    aiSYSTEM* system = aiGetSystem();
    if (!system || !object)
        return false;
    aiTARGET* record = system->GetTargets().Acquire(object);
    if (!record)
        return false;
    if (filter && !filter(*record, unit)) {
        // Acquire has already taken the record, so a refusal must give it back. The unit's present
        // tracker stays untouched on each false return.
        system->GetTargets().ReleaseRecord(record);
        return false;
    }
    auto* tracker = new aiENEMY_TRK_GIVEN(&unit, record);
    unit.GetSubsystems().enemy.Reset(tracker);
    // Runs after the tracker is installed and fills in the geometry at once, so readers need not
    // wait for its first Update.
    tracker->Activate(visible);
    return true;
}

void aiENEMY_CONTROLLER::ClearEnemy(aiUNIT& unit)
{
    auto* tracker = new aiENEMY_TRK_NONE(&unit);
    unit.GetSubsystems().enemy.Reset(tracker);
    // Clears what the former tracker left in the unit's state, as building the NONE tracker alone
    // is not relied on for that.
    tracker->Recompute();
}

void aiENEMY_CONTROLLER::Update(aiUNIT& unit)
{
    aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (tracker && !tracker->IsNone() && tracker->IsExpired()) {
        // An expired enemy given by script is followed by a FROZEN tracker; one the unit chose
        // itself leaves it with none at once.
        if (tracker->IsGiven())
            unit.GetSubsystems().enemy.Reset(new aiENEMY_TRK_FROZEN(&unit));
        else
            ClearEnemy(unit);
        // Reset has replaced the old tracker, so the pointer must be fetched again before it is
        // used below.
        tracker = unit.GetSubsystems().enemy.Get();
    }
    // The hideout word reports the enemy to the behaviours that run next:
    // whether there is one and whether it is in sight.
    aiSTATE& state = unit.GetState();
    const bool hasEnemy = tracker && tracker->GetEnemy();
    const bool seen = hasEnemy && (state.enemyFlags & aiENEMY_IN_SIGHT);
    state.hideoutWord &= ~(aiHO_HAS_ENEMY | aiHO_SIDE_OUT);
    state.hideoutWord |= (hasEnemy ? aiHO_HAS_ENEMY : 0u) | (seen ? aiHO_SIDE_OUT : 0u);
}
