/*
 * Runs a wait: the unit holds a spot until a pluggable end test passes. ApplyParams turns the
 * pushed parameters into a time, a test with two words, shoot settings and perhaps a stand point.
 * Update settles crowding, Tick counts the times down, and UpdateLate asks the test after the
 * stay's own step and finishes the wait. Giving way pushes a second wait above this one, and the
 * two are linked through the unit's state record, which OnEnded clears. The way services and the
 * spacing registry are shared by all units, so OnEnded also drops the unit's entry.
 */
#include "engine/aibhv/ai_bhv_sns.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_danger_map.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_melee.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/ps/ps_section.h"

namespace {

// Serves both as the "time is out" limit and as the least value a time or distance parameter needs
// to count as given.
constexpr float kSnsTimeOut = 1e-6f;
// The pending-danger state a wait that ends on it leaves (the stack keeps
// the danger).
constexpr int32_t kSnsDangerKept = 4;

dsSTRID SnsHook(const char* name) { return bhvMakeHookId("SNS", name); }

// The mark that lets a wait give way and end on a pending danger. The yield wait's own name begins
// with "@", so it fails this test and cannot be made to yield in turn.
bool SnsNamedForYield(const bhvBASE& behaviour) { return behaviour.GetName()[0] == '$'; }

// The way-blocking detection's result in the unit's state record.
int32_t SnsStateBlocker(const aiUNIT& unit) { return unit.GetState().blockerId; }
// The unit that asked this one to give way (bhvAskToYield), in its state
// record.
bool SnsStatePartner(const aiUNIT& unit) { return unit.GetState().yieldPartnerId >= 0; }

bhvWAY_SERVICES gSnsWayServices = {&SnsStateBlocker, &SnsStatePartner};

// The SNS parameters of a wait another behaviour pushed.
void SnsFromOrder(const bhvWAIT_ORDER& order, bhvSNS_PARAMS& out)
{
    // Expects freshly built parameters: an order that ends on time alone leaves the condition
    // null, and ApplyParams then fills in the time test.
    out.time = order.time;
    out.useStandPoint = order.useStandPoint;
    out.standPoint = order.standPoint;
    out.checkPoint = order.checkPoint;
    switch (order.end) {
    case bhvWAIT_END_NO_BLOCKER: out.endCondition = &bhvSnsNoBlockerAndTimeOver; break;
    case bhvWAIT_END_PENALTY:
        out.endCondition = &bhvSnsPenaltyClear;
        // Bit 0 of this word makes bhvSnsPenaltyClear count team mates only.
        out.words[0] = order.option;
        break;
    case bhvWAIT_END_COMBAT: out.endCondition = &bhvSnsEngaged; break;
    case bhvWAIT_END_WAY_CLEAR: out.endCondition = &bhvSnsWayClear; break;
    default: break;   // the time alone
    }
}

// The squared distance from the point to the segment [a, b].
float SnsSegmentDistanceSq(const m3dV& point, const m3dV& a, const m3dV& b)
{
    const m3dV ab = b - a;
    const float lengthSq = ab.LengthSq();
    // A segment of zero length gives t = 0, the distance to a. Otherwise t is clamped to the ends:
    // with a = (0,0,0), b = (4,0,0) and the point (6,1,0), t = 24/16 = 1.5 becomes 1 and the
    // result is 4 + 1 = 5.
    float t = lengthSq > 0.0f ? m3dV::Dot(point - a, ab) / lengthSq : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return (point - (a + ab * t)).LengthSq();
}

// v without its component along the unit's up axis.
m3dV SnsLevel(const aiUNIT& unit, const m3dV& v)
{
    m3dV along;
    m3dV across;
    aiSplitByUp(unit, v, along, across);
    return across;
}

}   // namespace

void bhvSetWayServices(const bhvWAY_SERVICES& services)
{
    // A null member restores the default, so both pointers stay callable and the callers need no
    // null test.
    gSnsWayServices.blockerId = services.blockerId ? services.blockerId : &SnsStateBlocker;
    gSnsWayServices.hasYieldPartner = services.hasYieldPartner ? services.hasYieldPartner : &SnsStatePartner;
}

const bhvWAY_SERVICES& bhvGetWayServices() { return gSnsWayServices; }

// --- end conditions ------------------------------------------------------------------------

bool bhvSnsTimeOver(bhvSNS& wait, const int32_t*) { return wait.Time() < kSnsTimeOut; }

bool bhvSnsNoBlockerAndTimeOver(bhvSNS& wait, const int32_t* words)
{
    const aiUNIT* unit = wait.GetOwner();
    return unit && gSnsWayServices.blockerId(*unit) == -1 && bhvSnsTimeOver(wait, words);
}

// This test changes the wait: a blocked way adds time, so the scan over the units stops until that
// second has run down and then runs again. Asking it more than once a frame can therefore lengthen
// the wait.
bool bhvSnsWayClear(bhvSNS& wait, const int32_t*)
{
    aiUNIT* unit = wait.GetOwner();
    if (wait.Time() >= kSnsTimeOut || !unit)
        return false;
    const aiSYSTEM* system = aiGetSystem();
    // Without an AI system there are no units to look for, so the way counts as clear.
    if (!system)
        return true;
    const float widthSq = bhvSNS_WAY_WIDTH * bhvSNS_WAY_WIDTH;
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries()) {
        const aiUNIT* other = entry ? entry->GetUnit() : nullptr;
        if (!other || other == unit || !entry->IsAlive())
            continue;
        // Compared squared, so the limit is 1.5 * 1.5 = 2.25; a unit exactly on it still blocks.
        if (SnsSegmentDistanceSq(other->GetPosition(), wait.CheckPoint(), unit->GetPosition()) <= widthSq) {
            wait.AddTime(bhvSNS_BLOCKED_EXTRA);
            return false;
        }
    }
    return true;
}

bool bhvSnsEngaged(bhvSNS& wait, const int32_t*)
{
    const aiUNIT* unit = wait.GetOwner();
    return unit && (unit->GetState().combatWord & aiCOMBAT_ENGAGED);
}

// The worse of the two penalties counts, not their sum: crowding 30 and player proximity 70 give
// 70, or 30 with teamOnly.
float bhvSnsPenaltyAt(aiUNIT& unit, const m3dV& point, bool teamOnly)
{
    const float team = aiTeamCrowding(&unit, point);
    return teamOnly ? team : std::fmax(team, aiPlayerProximity(point));
}

bool bhvSnsPenaltyClear(bhvSNS& wait, const int32_t* words)
{
    aiUNIT* unit = wait.GetOwner();
    // Reads the current stay point rather than the stand point first asked for, so a shift made by
    // the spacing is taken into account.
    return unit && bhvSnsPenaltyAt(*unit, wait.stayPoint, (words[0] & 1) != 0) <= bhvPATH_PENALTY_CLEAR;
}

// --- the wait ------------------------------------------------------------------------------

bhvPARAMS& bhvSNS::GetDefaultParams()
{
    // One shared object, reset at each call: a caller must use or copy the result before the next
    // call overwrites it.
    static bhvSNS_PARAMS params;
    params = bhvSNS_PARAMS();
    return params;
}

void bhvSNS_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvSTAY_PARAMS::ReadFromDesc(section, unit);
    if (!section.IsNull())
        section.GetFloat("time", time);
}

void bhvSNS::ApplyParams(const bhvPARAMS& params)
{
    // Orders from other behaviours are translated first. The common base part is copied as it is,
    // the rest comes from the order, and the second call takes the SNS branch below.
    if (const auto* pushed = dynamic_cast<const bhvWAIT_PARAMS*>(&params)) {
        bhvSNS_PARAMS wait;
        static_cast<bhvPARAMS&>(wait) = params;
        SnsFromOrder(pushed->order, wait);
        ApplyParams(wait);
        return;
    }
    // Must come before the stand point handling, because the stay's version writes holdPoint from
    // the parameters and would undo the value set below.
    bhvSTAY::ApplyParams(params);
    aiUNIT* unit = GetOwner();
    if (const auto* wait = dynamic_cast<const bhvSNS_PARAMS*>(&params)) {
        // The condition and its words are replaced even by null and zeros, while the time is kept
        // unless a new one is given. The time test is filled in only when both words are zero too.
        m_endCondition = wait->endCondition;
        m_words[0] = wait->words[0];
        m_words[1] = wait->words[1];
        if (wait->time > kSnsTimeOut) {
            m_time = wait->time;
            if (!m_endCondition && m_words[0] == 0 && m_words[1] == 0)
                m_endCondition = &bhvSnsTimeOver;
        }
        m_checkPoint = wait->checkPoint;
        // The unit's flag alone turns shooting on with the wait's present shoot time and reach,
        // 2.0 each by default; the parameters' values are read only when they ask for shooting
        // themselves.
        m_shoot = wait->shoot || (unit && (unit->GetState().flags & aiFLAG2_SHOOT_WHILE_WAITING));
        if (wait->shoot) {
            if (wait->shootTime > kSnsTimeOut)
                m_shootTime = wait->shootTime;
            if (wait->reachDistance > kSnsTimeOut)
                m_reachDistance = wait->reachDistance;
        }
        if (wait->useStandPoint && unit) {
            stayPoint = wait->standPoint;
            stayPointValid = true;
            fixedPoint = true;
            holdPoint = true;
            // The stand point brought down to the unit's level.
            const m3dV up = unit->GetState().up;
            // Removes the height difference along the up axis: with the unit at height 2 and the
            // stand point at 5, 5 - (5 - 2) gives 2. Only the registry gets this levelled point;
            // stayPoint keeps the given one.
            const m3dV level = wait->standPoint - up * m3dV::Dot(up, wait->standPoint - unit->GetPosition());
            aiStandSpacing().Register(*unit, unit->GetPosition(), level);
            registered = true;
        }
    } else if (unit) {
        m_shoot = (unit->GetState().flags & aiFLAG2_SHOOT_WHILE_WAITING) != 0;
    }
    // A unit outside a navigation system holds where it stands. This comes last so that it
    // overrides both a stand point and the shoot flag set above.
    if (unit && !(unit->navAgent && unit->navAgent->System())) {
        stayPoint = unit->GetPosition();
        stayPointValid = true;
        holdPoint = true;
        m_shoot = false;
    }
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
}

// Also runs for the yield wait, and that is what lets the unit be asked to yield again:
// bhvAskToYield refuses while the yielding mark is set.
void bhvSNS::OnEnded()
{
    bhvSTAY::OnEnded();
    if (aiUNIT* unit = GetOwner()) {
        aiSTATE& state = unit->GetState();
        state.stateWord &= ~aiSTATE_STUCK_WAIT;
        state.aimWord &= ~aiAIMWORD_YIELDING;
        state.yieldPartnerId = -1;
        aiStandSpacing().Unregister(*unit);
    }
}

void bhvSNS::OnStart() { bhvFireHook(*this, SnsHook("Init"), nullptr, 0, true); }

void bhvSNS::OnTop()
{
    // The stay's step clears steppedBack, which lets Tick count this wait's times again after a
    // yield.
    bhvSTAY::OnTop();
    aiUNIT* unit = GetOwner();
    const aiDANGER_LIST* dangers = aiGetDangerList();
    auto* perception = unit ? dynamic_cast<aiPERCEPTION_NULL*>(unit->GetSubsystems().perc.Get()) : nullptr;
    if (!dangers || !perception)
        return;
    // Entries whose object reference yields null are skipped, here and in the two loops below.
    for (const aiGRENADE_DANGER& grenade : dangers->GetGrenades())
        if (const iaIACTOR* object = grenade.object.Get())
            perception->NoticeGrenade(object);
    for (const aiFIRE_DANGER& fire : dangers->GetFires())
        if (const iaIACTOR* object = fire.object.Get())
            perception->NoticeBonfire(object);
    for (const aiBOMB_DANGER& bomb : dangers->GetBombs())
        if (const iaIACTOR* object = bomb.object.Get())
            perception->NoticeTimedBomb(object);
}

void bhvSNS::Update()
{
    if (aiUNIT* unit = GetOwner()) {
        aiSTATE& state = unit->GetState();
        // The melee bits are raised again on each frame for as long as the mark is set.
        if (state.aimWord & aiAIMWORD_MELEE_IN_SNS) {
            state.aimWord |= aiAIMWORD_IN_MELEE;
            state.combatWord |= aiCOMBAT_MELEE;
        }
        if (registered)
            SpaceStayPoint();
    }
    bhvSIMPLE::Update();
}

// Runs once per registration: it clears the registered flag first, which also makes the stay treat
// the point as fixed from then on. The registry entry itself remains for other units to see until
// the wait ends.
void bhvSNS::SpaceStayPoint()
{
    registered = false;
    aiUNIT* unit = GetOwner();
    aiBODY* body = unit ? unit->GetBody() : nullptr;
    // Without a body the radius is 0.5, so other points are searched within 2 * 0.5 + 0.1 = 1.1.
    const float radius = body ? body->BodyRadius() : 0.5f;
    float distance = 0.0f;
    m3dV other = {0.0f, 0.0f, 0.0f};
    // Near: the two bodies would overlap.
    if (!unit || !aiStandSpacing().Nearest(*unit, 2.0f * radius + 0.1f, distance, other))
        return;
    // Another unit holds practically the same spot (under 0.6 for a radius of 0.5), so the claim
    // to a fixed point is given up.
    if (distance < radius + 0.1f) {
        fixedPoint = false;
        return;
    }
    m3dV away = unit->GetPosition() - other;
    // Standing exactly on the other's point gives no direction to move in, so the stay point is
    // left alone.
    if (!away.Normalize())
        return;
    const m3dV target = other + away * (radius + 0.05f);
    // Only the part across the up axis is applied, which keeps the stay point's height.
    stayPoint += SnsLevel(*unit, target - stayPoint);
}

void bhvSNS::UpdateLate()
{
    bhvSTAY::UpdateLate();
    // The wait may be closed by the time the stay's step returns; it is then neither tested nor
    // finished again.
    if (IsOpen() && EndConditionHolds())
        Finish();
}

bool bhvSNS::EndConditionHolds() { return m_endCondition && m_endCondition(*this, m_words); }

void bhvSNS::Tick(float dt)
{
    bhvSTAY::Tick(dt);
    // While the yield wait runs above, both times are frozen; the stay's own timers have already
    // been stepped.
    if (steppedBack)
        return;
    m_time = m_time > dt ? m_time - dt : 0.0f;
    m_shootTime = m_shootTime > dt ? m_shootTime - dt : 0.0f;
}

bool bhvSNS::TopQuery(int32_t value)
{
    (void)value;
    return FinishNearEnemy(*this, m_reachDistance);
}

bool bhvSNS::AnyQuery()
{
    RecomputeStayPoint();
    ApplyAimMode(*this, EvaluateAimMode(1, *this));
    return false;
}

void bhvSNS::OnPendingDanger()
{
    if (!SnsNamedForYield(*this))
        return;
    FinishAndMarkHlb(*this, bhvHLB_MARK_B);
    if (bhvSTACK* stack = GetStack())
        stack->SetDangerState(kSnsDangerKept);
}

// Can only add the grenade permission; one already set by the simple layer is not withdrawn.
void bhvSNS::FillShootRequest(aiSHOOT_REQUEST& request)
{
    bhvSIMPLE::FillShootRequest(request);
    if (const aiDANGER_LIST* dangers = aiGetDangerList(); dangers && dangers->MayThrowGrenade(GetOwner()))
        request.grenade = true;
}

const char* bhvSNS::StatusText() const
{
    if (!m_shoot)
        return "";
    if (m_shootTime < kSnsTimeOut)
        return " RRR ";
    // The text lives in the wait and is overwritten by the next call; 1.5 s left reads " 1.5 ".
    std::snprintf(m_status, sizeof m_status, " %3.1f ", static_cast<double>(m_shootTime));
    return m_status;
}

void bhvSNS::PoseStep()
{
    bhvSTAY::PoseStep();
    ApplyAimMode(*this, EvaluateAimMode(1, *this));
}

void bhvSNS::ShootStep()
{
    bhvSIMPLE::ShootStep();
    if (m_shoot)
        ShootCheck();
}

void bhvSNS::ShootCheck()
{
    aiUNIT* unit = GetOwner();
    // The enemy has to be strictly nearer than the reach: with 2.0, an enemy at 2.0 changes
    // nothing and one at 1.9 goes on to the tests below.
    if (!unit || !(m_reachDistance > unit->GetState().enemy.distance))
        return;
    const aiDANGER_LIST* dangers = aiGetDangerList();
    const bool dangerListed = dangers && (!dangers->GetGrenades().IsEmpty() || !dangers->GetFires().IsEmpty() ||
                                          !dangers->GetBombs().IsEmpty());
    // A listed danger ends the wait whatever the shoot time; otherwise the weapon is asked only
    // once that time is out.
    if (dangerListed || (m_shootTime < kSnsTimeOut && bhvWeaponUserOf(*this).MayStartShot()))
        FinishAndMarkHlb(*this, bhvHLB_MARK_A);
}

// Refuses without side effects: the marks and the extra time are set only after the push
// succeeded.
bool bhvSNS::YieldWay(const m3dV& direction)
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    if (!unit || !stack || !SnsNamedForYield(*this) || !IsOpen())
        return false;
    const aiBHV_MODIFIERS* modifiers = unit->GetBrainDesc() ? &unit->GetBrainDesc()->modifiers : nullptr;
    const float distance = modifiers ? modifiers->distYieldWay : aiBHV_MODIFIERS().distYieldWay;
    aiSTATE& state = unit->GetState();
    // A yield distance of zero turns yielding off, and the unit must also carry the yield request
    // bit.
    if (distance <= kSnsTimeOut || !(state.aimWord & aiAIMWORD_YIELD_REQUEST))
        return false;
    bhvSNS_PARAMS yield;
    yield.time = modifiers ? modifiers->timeYieldWay : aiBHV_MODIFIERS().timeYieldWay;
    yield.holdPoint = true;
    // The direction is not normalised here, so its length scales the step: from (5,0,0) with
    // direction (1,0,0) and distance 2 the stand point is (3,0,0).
    yield.standPoint = unit->GetPosition() - direction * distance;
    yield.useStandPoint = true;
    // With a partner the wait also watches the strip between the spot being left and the unit's
    // new position; without one the time alone ends it.
    if (gSnsWayServices.hasYieldPartner(*unit)) {
        yield.endCondition = &bhvSnsWayClear;
        yield.checkPoint = unit->GetPosition();
    }
    if (!stack->PushByParams(yield, false, bhvSNS_YIELD_NAME))
        return false;
    state.aimWord |= aiAIMWORD_YIELDING;
    // Freezes this wait's times, and makes the next OnTop keep the old stay point instead of
    // taking a new one where the unit stepped to.
    steppedBack = true;
    m_time += bhvSNS_YIELD_EXTRA;
    return true;
}

bool bhvAskToYield(aiUNIT& unit, const m3dV& direction, int32_t askerId)
{
    aiSTATE& state = unit.GetState();
    if (state.aimWord & aiAIMWORD_YIELDING)
        return false;
    base_stack* stack = unit.GetSubsystems().best.Get();
    bhvBASE* top = stack ? stack->Top() : nullptr;
    auto* wait = top && top->IsOpen() ? dynamic_cast<bhvSNS*>(top) : nullptr;
    if (!wait)
        return false;
    // The asker is the partner while the yield wait runs (its end forgets it).
    state.yieldPartnerId = askerId;
    // The partner has to be stored before this call, since YieldWay reads it through the way
    // services to choose the end condition. A refusal takes it back below.
    if (wait->YieldWay(direction))
        return true;
    state.yieldPartnerId = -1;
    return false;
}

dsSTRID bhvSNS::HookNoticeWounded() const { return SnsHook("NoticeWounded"); }
dsSTRID bhvSNS::HookGoalBlocked() const { return SnsHook("GoalBlocked"); }
dsSTRID bhvSNS::HookStuck() const { return SnsHook("Stuck"); }
dsSTRID bhvSNS::HookTimer() const { return SnsHook("Timer"); }
dsSTRID bhvSNS::HookNoticeGrenade() const { return SnsHook("NoticeGrenade"); }
dsSTRID bhvSNS::HookNoticeBonfire() const { return SnsHook("NoticeBonfire"); }
dsSTRID bhvSNS::HookNoticeTimedBomb() const { return SnsHook("NoticeTimedBomb"); }

// --- the stand spacing registry ------------------------------------------------------------

void aiSTAND_SPACING::Register(aiUNIT& unit, const m3dV& position, const m3dV& point)
{
    // Dropping the old entry first keeps at most one per unit.
    Unregister(unit);
    m_entries.Push(ENTRY{dsWEAK_REF<aiUNIT>(&unit), position, point});
}

// Walks from the back, so an erase does not shift the entries still to be visited.
void aiSTAND_SPACING::Unregister(const aiUNIT& unit)
{
    // Entries of units that are gone go too.
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i) {
        const aiUNIT* held = m_entries[i].unit.Get();
        if (!held || held == &unit)
            m_entries.Erase(i);
    }
}

// Measures between registered points, not between bodies, as long as the unit has an entry. Dead
// units and units that are gone are passed over. The outputs are written only when something is
// found, and a point exactly at the range does not count.
bool aiSTAND_SPACING::Nearest(const aiUNIT& unit, float range, float& distance, m3dV& point) const
{
    m3dV from = unit.GetPosition();
    for (const ENTRY& entry : m_entries)
        if (entry.unit.Get() == &unit)
            from = entry.point;
    bool found = false;
    float best = range;
    for (const ENTRY& entry : m_entries) {
        const aiUNIT* other = entry.unit.Get();
        if (!other || other == &unit || other->IsDead())
            continue;
        const float d = (entry.point - from).Length();
        if (d < best) {
            best = d;
            point = entry.point;
            found = true;
        }
    }
    if (found)
        distance = best;
    return found;
}

aiSTAND_SPACING& aiStandSpacing()
{
    static aiSTAND_SPACING spacing;
    return spacing;
}
