/*
 * Turns what other code reports to a unit (shots, steps, flying objects, dangers, damage taken and
 * dealt) into timers, flags, one danger record and script events. Tick runs the timers and totals
 * down; Update acts on them, letting a finished danger go, reporting damage dealt and deciding the
 * battle state. Notices fill the danger record and pass it to the unit's behaviour stack, whose
 * danger state then helps decide how long Update keeps it. Hits build a total per attacker that
 * can give the unit a new enemy. The free functions at the end set or release the forcing flags
 * that the battle update tests first.
 */
#include "engine/ai/ai_perception.h"

#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpgame/mpg_teams.h"

namespace {

constexpr float kTiny = 0.000001f;
// An injDmgToChangeEnemy of this value turns enemy switching by damage off.
constexpr float kNeverSwitch = 2000000.0f;

// Steps a timer down without passing 0: with dt 0.1, 0.25 becomes 0.15 and 0.05 becomes 0. A
// negative value also comes back as 0.
float Down(float value, float dt) { return value < dt + kTiny ? 0.0f : value - dt; }

bool FiniteV(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int32_t IdOf(const iaIACTOR* object) { return object ? object->GetHandle() : -1; }

// A unit without a brain description reads one shared default description, so callers need no null
// test.
const aiBRAIN_DESC& DescOf(const aiUNIT& unit)
{
    static const aiBRAIN_DESC defaults;
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    return desc ? *desc : defaults;
}

bool SpecialAction(const aiUNIT& unit) { return (unit.GetState().actionFlags & 0x3) != 0; }

// Null when the subsystem is absent or of another class, so each caller tests the result.
bhvSTACK* PerceptionStackOf(const aiUNIT& unit) { return dynamic_cast<bhvSTACK*>(unit.GetSubsystems().best.Get()); }

// Whether the unit's stack holds its danger past the delay: pending (its
// top's hook hears of it in this frame's stack step, after the perception's)
// or taken up by a behaviour.
bool PerceptionStackHoldsDanger(const aiUNIT& unit)
{
    const bhvSTACK* stack = PerceptionStackOf(unit);
    return stack && (stack->DangerState() == 2 || stack->DangerState() == bhvDANGER_TAKEN);
}

// The battle state alone: forced on or off by the unit's own bits; else,
// while alerted, whether a living unit of a related team is about or the
// enemy tracker holds a hostile actor.
bool PerceptionSoloBattle(const aiUNIT& unit)
{
    const aiSTATE& state = unit.GetState();
    if (state.flags & aiFLAG2_BATTLE_ON)
        return true;
    if (state.flags & aiFLAG2_BATTLE_OFF)
        return false;
    const aiISA* isa = unit.GetSubsystems().isa.Get();
    // A suppressed unit passes this test as an alerted one does.
    if (!isa || !(isa->IsAlerted() || isa->IsSuppressed()))
        return false;
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (tracker && tracker->IsHostileActor())
        return true;
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return false;
    const dsSTRID mine = aiGetObjectTeam(&unit);
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries()) {
        const aiUNIT* other = entry && entry->IsAlive() ? entry->GetUnit() : nullptr;
        if (!other || other == &unit)
            continue;
        const dsSTRID theirs = aiGetObjectTeam(other);
        // The relation is asked in both directions, and one that is not neutral is enough; it need
        // not be hostile.
        if (gsTEAMS::Get().GetRelation(mine, theirs) != gsTEAM_NEUTRAL ||
            gsTEAMS::Get().GetRelation(theirs, mine) != gsTEAM_NEUTRAL)
            return true;
    }
    return false;
}

// The battle state a group gives its member: 1 in battle, 0 not, -1 left
// to the unit alone. The unit's own forcing bits first, then the first
// member forcing either way; with an enemy, a member in battle takes the
// unit along.
int32_t PerceptionGroupBattle(const aiUNIT& unit, const aiGROUP& group)
{
    const uint32_t own = unit.GetState().flags;
    if (own & aiFLAG2_BATTLE_ON)
        return 1;
    if (own & aiFLAG2_BATTLE_OFF)
        return 0;
    const int32_t count = group.GetMembersCount();
    // Member order decides between opposite forcings: with member 0 forced off and member 1 forced
    // on, the result is 0.
    for (int32_t i = 0; i < count; ++i) {
        const aiUNIT* member = group.GetMember(i);
        const uint32_t flags = member ? member->GetState().flags : 0u;
        if (flags & aiFLAG2_BATTLE_ON)
            return 1;
        if (flags & aiFLAG2_BATTLE_OFF)
            return 0;
    }
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    // Without an enemy of its own the unit is not drawn in by its group, and the solo rule
    // decides.
    if (!tracker || !tracker->GetEnemy())
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        const aiUNIT* member = group.GetMember(i);
        // The unit itself is skipped, or its own bit from the last update would keep it in battle
        // for good.
        if (member && member != &unit && (member->GetState().switchFlags & aiSWITCH_IN_BATTLE))
            return 1;
    }
    return -1;
}

// Draws one reaction of the list; none from an empty one.
dsSTRID Draw(const dsVECTOR<dsSTRID>& list)
{
    // Tested first because the draw below is given the last index, which would be -1 for an empty
    // list.
    if (list.Count() == 0)
        return dsSTRID();
    return list[m3dGlobalRand().NextIndex(list.Count() - 1)];
}

}   // namespace

// --- null ----------------------------------------------------------------------------------

int32_t aiPERCEPTION_NULL::GetKind() const { return aiKIND_NULL; }

bool aiPERCEPTION_NULL::SetParam(const char* name, float value)
{
    (void)value;
    return name && !std::strcmp(name, "timeStabilizeReticle");
}

// --- full ----------------------------------------------------------------------------------

int32_t aiPERCEPTION::GetKind() const { return aiKIND_FULL; }

void aiPERCEPTION::Init()
{
    // The hearing radii go to the unit's state, where SetParam can change them later; another Init
    // overwrites such changes. The grenade radius stays in this object.
    const aiBRAIN_DESC& desc = DescOf(*GetUnit());
    aiSTATE& state = GetUnit()->GetState();
    state.radHearShot = desc.perception.battle.radHearShot;
    state.radHearRun = desc.perception.battle.radHearRun;
    state.radHearWalk = desc.perception.battle.radHearWalk;
    m_grenadeRadius = desc.perception.grAvoidRadius.Value();
}

void aiPERCEPTION::Update(float dt)
{
    (void)dt;
    if (m_paused)
        return;
    // The record goes only when its delay has run out and the stack no longer holds the danger.
    // Bonfires and bombs are noticed with delay 0, so for them the stack alone decides. Clearing
    // earlier would lose the object id that DangerGone compares, and would let another danger in
    // while this one is being avoided.
    if (m_danger.active && m_danger.delay <= kTiny && !PerceptionStackHoldsDanger(*GetUnit()))
        ClearDanger();
    ReportEnemyDamage();
    UpdateBattleState();
}

void aiPERCEPTION::Tick(float dt)
{
    if (m_paused)
        return;
    const aiBRAIN_DESC& desc = DescOf(*GetUnit());
    m_shotMark = Down(m_shotMark, dt);
    m_stepMark = Down(m_stepMark, dt);
    // An empty record's delay is -1, which Down would turn into 0, so only a running delay is
    // stepped.
    if (m_danger.delay > 0.0f)
        m_danger.delay = Down(m_danger.delay, dt);
    m_reportCooldown = Down(m_reportCooldown, dt);
    // Damage dealt fades while it waits to be reported: 30 at a decay of 10 a second is gone after
    // 3 seconds. The kill count does not fade.
    m_enemyDamage = std::fmax(0.0f, m_enemyDamage - desc.injury.speedEnemyDamagedDec * dt);
    m_disable = Down(m_disable, dt);
    // Walked from the end so that erasing an entry does not shift those still to be visited.
    for (int32_t i = m_damage.Count() - 1; i >= 0; --i) {
        m_damage[i].amount -= desc.injury.injWndDecreaseSpeed * dt;
        if (m_damage[i].amount <= kTiny || !m_damage[i].attacker.Get())
            m_damage.Erase(i);
    }
    uint32_t& flags = GetUnit()->GetState().switchFlags;
    // The switch flag follows its timer: a mark lasts about one second of ticks, and a new shot or
    // step starts that second again.
    if (m_shotMark < kTiny)
        flags &= ~aiSWITCH_SHOT_MARK;
    if (m_stepMark < kTiny)
        flags &= ~aiSWITCH_STEP_MARK;
}

bool aiPERCEPTION::SetParam(const char* name, float value)
{
    if (!name)
        return false;
    aiSTATE& state = GetUnit()->GetState();
    // The yield switch arrives as a number: above 0.5 sets it, anything else clears it. A reticle
    // time that is not finite or is too small is stored as kTiny, so the stored time stays above
    // 0.
    if (!std::strcmp(name, "radHearShot"))
        state.radHearShot = value;
    else if (!std::strcmp(name, "radHearRun"))
        state.radHearRun = value;
    else if (!std::strcmp(name, "radHearWalk"))
        state.radHearWalk = value;
    else if (!std::strcmp(name, "isYieldWay"))
        state.switchFlags =
            value > 0.5f ? state.switchFlags | aiSWITCH_YIELD_WAY : state.switchFlags & ~aiSWITCH_YIELD_WAY;
    else if (!std::strcmp(name, "timeStabilizeReticle"))
        state.timeStabilizeReticle = std::isfinite(value) ? std::fmax(value, kTiny) : kTiny;
    else
        return false;
    return true;
}

float aiPERCEPTION::GetValue(dsSTRID key) const { return key.EqualsText("ENEMY_DAMEGED_ACCUM") ? m_enemyDamage : 0.0f; }

void aiPERCEPTION::MarkShot()
{
    GetUnit()->GetState().switchFlags |= aiSWITCH_SHOT_MARK;
    m_shotMark = 1.0f;
}

void aiPERCEPTION::MarkStep()
{
    GetUnit()->GetState().switchFlags |= aiSWITCH_STEP_MARK;
    m_stepMark = 1.0f;
}

void aiPERCEPTION::FlyingObject(const m3dV& point)
{
    if (!FiniteV(point))
        return;
    aiUNIT& unit = *GetUnit();
    const aiFLY_OBJECTS_DESC& fly = DescOf(unit).flyObjects;
    const m3dV position = unit.GetPosition();
    // Compared in squared form throughout, so the limits in the description must be squared
    // distances too.
    const float distanceSq = (point - position).LengthSq();
    if (distanceSq > fly.distFlyObjAfraidSq)
        return;
    const aiSTATE& state = unit.GetState();
    // For a unit at the origin whose right is (1, 0, 0), an object at (-3, 0, 0) gives a dot
    // product of 3: side is true and the unit dodges to its right, away from the object.
    const m3dV right = m3dV::Cross(state.up, state.forward);
    // The object on the unit's left: the unit lies on its positive side.
    const bool side = m3dV::Dot(position - point, right) > 0.0f;
    dsSTRID reaction;
    if (distanceSq < fly.distFlyObjCollisionSq) {
        reaction = Draw(side ? fly.reactCollRight : fly.reactCollLeft);
    } else {
        // In the outer band the unit moves only if there is room: a sphere of radius 0.4 is swept
        // towards the dodge side, and a hit means no reaction, without trying the other side. The
        // collision band above skips this sweep.
        const m3dV to = position + right * (side ? 2.0f : -2.0f);
        aiOWNER_FILTER filter(unit.GetInstance());
        cdtSWEEP_RESULT result;
        if (!cdtWORLD::CastSphere(position, to, 0.4f, &filter, &result))
            reaction = Draw(side ? fly.reactAfrRight : fly.reactAfrLeft);
    }
    // An empty reaction list or a blocked side leaves the reaction unset, and nothing is
    // performed.
    if (reaction.IsValid() && unit.GetBody())
        unit.GetBody()->PerformReaction(reaction);
}

bool aiPERCEPTION::AvoidanceBlocked() const
{
    const aiUNIT& unit = *GetUnit();
    return m_danger.kind != aiDANGER_NONE || SpecialAction(unit) ||
           !(unit.GetState().flags & aiFLAG2_GRENADE_AVOIDANCE);
}

void aiPERCEPTION::NoticeBonfire(const iaIACTOR* object)
{
    if (!object || AvoidanceBlocked())
        return;
    // The fields are set one by one instead of assigning a new record, so the resetMark that Hit
    // sets just before this call and the ignored ids survive.
    m_danger.kind = aiDANGER_BONFIRE;
    m_danger.active = true;
    m_danger.objectId = IdOf(object);
    m_danger.delay = 0.0f;
    PostDanger(object);
}

void aiPERCEPTION::NoticeTimedBomb(const iaIACTOR* object)
{
    // Unlike AvoidanceBlocked, this does not look at the grenade avoidance flag, so a unit that
    // refuses grenades and bonfires still notices a timed bomb.
    if (!object || SpecialAction(*GetUnit()) || m_danger.kind != aiDANGER_NONE)
        return;
    m_danger.kind = aiDANGER_TIMED_BOMB;
    m_danger.active = true;
    m_danger.objectId = IdOf(object);
    m_danger.delay = 0.0f;
    PostDanger(object);
}

void aiPERCEPTION::NoticeGrenade(const iaIACTOR* object)
{
    if (!object || AvoidanceBlocked())
        return;
    const int32_t id = IdOf(object);
    // A grenade already handled stays refused, however often it is reported, until DangerGone
    // takes its id off the list.
    for (int32_t ignored : m_danger.ignored)
        if (ignored == id)
            return;
    m_danger.kind = aiDANGER_GRENADE;
    m_danger.active = true;
    m_danger.objectId = id;
    // Update keeps the grenade's record at least until this delay has run out, even when the stack
    // does not hold the danger; other notices are refused meanwhile.
    m_danger.delay = DescOf(*GetUnit()).perception.grAvoidDelay.Value();
    PostDanger(object);
}

void aiPERCEPTION::DangerGone(const iaIACTOR* object)
{
    const int32_t id = IdOf(object);
    // The whole list is searched because MarkDangerHandled adds ids without checking for
    // duplicates.
    for (int32_t i = m_danger.ignored.Count() - 1; i >= 0; --i)
        if (m_danger.ignored[i] == id)
            m_danger.ignored.Erase(i);
    // The test against -1 keeps a null object from matching an empty record, whose id is also -1.
    if (m_danger.objectId == id && id != -1) {
        ClearDanger();
        // The danger a behaviour took up is over with it.
        if (bhvSTACK* stack = PerceptionStackOf(*GetUnit()); stack && stack->DangerState() == bhvDANGER_TAKEN)
            stack->SetDangerState(0);
    }
    // The top behaviour hears of the removal (an avoidance of it ends).
    if (bhvSTACK* stack = PerceptionStackOf(*GetUnit()))
        stack->TopSignalI(id);
}

void aiPERCEPTION::PostDanger(const iaIACTOR* object)
{
    bhvSTACK* stack = PerceptionStackOf(*GetUnit());
    if (!stack)
        return;
    // When no centre is found for the object, the stack is given the distance -1. The kind is read
    // from the record, so the notices must fill it before they post.
    m3dV at;
    const float distance = aiDangerCentre(object, at) ? (at - GetUnit()->GetPosition()).Length() : -1.0f;
    stack->SetDanger(m_danger.kind, distance);
    stack->PostPendingDanger();
}

void aiPERCEPTION::MarkDangerHandled()
{
    // The id must be pushed before the clear, which resets it to -1.
    m_danger.ignored.Push(m_danger.objectId);
    ClearDanger();
}

void aiPERCEPTION::ClearDanger()
{
    // Resetting the whole record would empty the ignored list too, and a grenade already handled
    // would be avoided again, so the list is carried across.
    const dsVECTOR<int32_t> ignored = m_danger.ignored;
    m_danger = aiDANGER_RECORD();
    m_danger.ignored = ignored;
}

bool aiPERCEPTION::DamageDealt(const iaIACTOR* object, float amount, bool killed)
{
    if (!std::isfinite(amount))
        return false;
    aiUNIT& unit = *GetUnit();
    const bool enemy =
        object && gsTEAMS::Get().GetRelation(aiGetObjectTeam(&unit), aiGetObjectTeam(object)) == gsTEAM_ENEMY;
    if (!enemy) {
        // Harm to anything but an enemy, a null object included, forfeits what was gathered. With
        // 40 stored, one such hit leaves 0, and for the next 0.2 seconds damage to enemies is not
        // counted and a kill returns false.
        m_enemyDamage = 0.0f;
        m_enemiesKilled = 0;
        m_reportCooldown = 0.2f;
        return false;
    }
    if (m_reportCooldown > kTiny)
        return false;
    m_enemyDamage += amount;
    if (killed)
        ++m_enemiesKilled;
    return killed;
}

void aiPERCEPTION::ReportEnemyDamage()
{
    if (m_reportCooldown > kTiny)
        return;
    aiUNIT& unit = *GetUnit();
    // One kill is enough whatever the damage. Without a kill and with a minimum of 50, a total of
    // 49 waits and 50 is reported.
    if (m_enemiesKilled == 0 && m_enemyDamage < DescOf(unit).injury.minEnemyDamaged)
        return;
    // The totals are kept while the strike runs, so the event can still go out in a later Update
    // unless the damage has faded below the minimum.
    if (unit.GetWeaponUser().GetCurrentSlot() >= 0)
        return;   // a strike runs
    dsDATA arguments[2];
    arguments[0].AssignFloat(m_enemyDamage);
    arguments[1].AssignInt(m_enemiesKilled);
    // Zeroed before the event is raised, so damage the handler causes counts towards the next
    // report instead of being wiped after it.
    m_enemyDamage = 0.0f;
    m_enemiesKilled = 0;
    m_reportCooldown = 0.0f;
    unit.RaiseScriptEvent("OnEnemyDamaged", 2, arguments);
}

bool aiPERCEPTION::IsHostile(const iaIACTOR* attacker) const
{
    const auto* entity = dynamic_cast<const entENTITY*>(attacker);
    const aiSYSTEM* system = aiGetSystem();
    // Damage counts only from an aimable entity that has a target record; a null attacker fails
    // the cast and ends here.
    if (!entity || !(entity->GetEntityFlags() & entFLAG_AIMABLE) || !system)
        return false;
    const aiTARGET* record = system->GetTargets().GetRecord(attacker);
    // The relation runs from the attacker's team to the unit's, the reverse of the one DamageDealt
    // asks for.
    return record && gsTEAMS::Get().GetRelation(record->GetTeam(), aiGetObjectTeam(GetUnit())) == gsTEAM_ENEMY;
}

void aiPERCEPTION::Hit(iaIACTOR* attacker, float amount)
{
    if (!std::isfinite(amount))
        return;
    HitByEnemy(attacker, amount);
    // A listed fire that hurts the unit becomes its danger, marked so that
    // the unit rolls away from it rather than sit it out.
    const aiDANGER_LIST* dangers = aiGetDangerList();
    if (attacker && dangers && dangers->IsFireListed(attacker)) {
        // The old danger must go first, since NoticeBonfire refuses while one is held. The mark is
        // set after the clear, which would wipe it, and before the notice, which posts the danger
        // to the stack.
        ClearDanger();
        m_danger.resetMark = true;
        NoticeBonfire(attacker);
    }
}

void aiPERCEPTION::HitByEnemy(iaIACTOR* attacker, float amount)
{
    if (!IsHostile(attacker))
        return;
    // For the disable time after a switch, hits are not added, so the unit does not flip between
    // several attackers.
    if (m_disable <= kTiny) {
        bool found = false;
        for (DAMAGE& entry : m_damage)
            if (entry.attacker.Get() == attacker) {
                entry.amount += amount;
                found = true;
            }
        if (!found) {
            DAMAGE entry;
            entry.attacker.Set(attacker);
            entry.amount = amount;
            m_damage.Push(entry);
        }
    }
    const float threshold = DescOf(*GetUnit()).injury.injDmgToChangeEnemy;
    if (std::fabs(threshold - kNeverSwitch) < kTiny || m_disable > kTiny)
        return;
    // With a threshold of 50, hits of 30 and 25 from one attacker reach 55 and switch the enemy,
    // provided less than 5 has decayed in between. Attackers are not added together.
    for (const DAMAGE& entry : m_damage) {
        iaIACTOR* who = entry.attacker.Get();
        if (who && entry.amount >= threshold) {
            // The clear removes the entry the loop stands on, so the attacker is read out before
            // it and the function returns straight after.
            m_damage.Clear();
            SwitchToAttacker(who);
            return;
        }
    }
}

void aiPERCEPTION::SwitchToAttacker(iaIACTOR* object)
{
    if (!object)
        return;
    aiUNIT& unit = *GetUnit();
    const aiINJURY_DESC& injury = DescOf(unit).injury;
    // The lock follows only an accepted switch, but the disable time below starts either way, so a
    // refused attacker must wait and then build up its damage from nothing.
    if (aiENEMY_CONTROLLER::SetEnemy(unit, object, true, &aiAcceptCandidate))
        unit.GetSubsystems().enemy->Lock(injury.injTimeLockEnemy);
    m_disable = injury.injTimeDisable;
}

float aiPERCEPTION::GetDamageOf(const iaIACTOR* attacker) const
{
    // The amount is the total after decay; it reads 0 for every attacker once a switch has cleared
    // the map.
    for (const DAMAGE& entry : m_damage)
        if (entry.attacker.Get() == attacker)
            return entry.amount;
    return 0.0f;
}

void aiPERCEPTION::UpdateBattleState()
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    // A group answer of 0 or 1 is final; -1, also used without a group, hands the decision to the
    // solo rule.
    int32_t decided = state.group ? PerceptionGroupBattle(unit, *state.group) : -1;
    if (decided < 0)
        decided = PerceptionSoloBattle(unit) ? 1 : 0;
    const bool battle = decided == 1;
    const bool was = (state.switchFlags & aiSWITCH_IN_BATTLE) != 0;
    if (battle == was)
        return;
    // Stored before the event so that the handler sees the new state. No lock is taken here,
    // unlike in PerceptionSetBattle.
    state.switchFlags = battle ? state.switchFlags | aiSWITCH_IN_BATTLE : state.switchFlags & ~aiSWITCH_IN_BATTLE;
    dsDATA argument;
    argument.AssignBool(battle);
    unit.RaiseScriptEvent("OnBattleChanged", 1, &argument);
}

namespace {

// Sets the battle bit and raises "OnBattleChanged" under the lock when it
// changed.
void PerceptionSetBattle(aiUNIT& unit, bool battle)
{
    aiSTATE& state = unit.GetState();
    const bool was = (state.switchFlags & aiSWITCH_IN_BATTLE) != 0;
    state.switchFlags = battle ? state.switchFlags | aiSWITCH_IN_BATTLE : state.switchFlags & ~aiSWITCH_IN_BATTLE;
    if (was == battle)
        return;
    // While the handler runs, aiForceWar and aiForcePeace return at once, so a handler calling
    // them cannot raise the event again from within itself.
    state.flags |= aiFLAG2_BATTLE_LOCK;
    dsDATA argument;
    argument.AssignBool(battle);
    unit.RaiseScriptEvent("OnBattleChanged", 1, &argument);
    unit.GetState().flags &= ~aiFLAG2_BATTLE_LOCK;
}

}   // namespace

void aiForceWar(aiUNIT& unit)
{
    aiSTATE& state = unit.GetState();
    if (state.flags & aiFLAG2_BATTLE_LOCK)
        return;
    // The opposite bit is cleared so that only one forcing stands. It lasts until aiForcePeace or
    // aiAutoBattle changes it.
    state.flags = (state.flags | aiFLAG2_BATTLE_ON) & ~aiFLAG2_BATTLE_OFF;
    PerceptionSetBattle(unit, true);
}

void aiForcePeace(aiUNIT& unit)
{
    aiSTATE& state = unit.GetState();
    if (state.flags & aiFLAG2_BATTLE_LOCK)
        return;
    // The on bit has to go: both battle checks test it before the off bit, so the next Update
    // would bring the battle back.
    state.flags = (state.flags | aiFLAG2_BATTLE_OFF) & ~aiFLAG2_BATTLE_ON;
    PerceptionSetBattle(unit, false);
}

// No event is raised here; the next Update that is not paused decides afresh from the group, the
// enemy and the units about, and raises it if the state changes.
void aiAutoBattle(aiUNIT& unit) { unit.GetState().flags &= ~(aiFLAG2_BATTLE_ON | aiFLAG2_BATTLE_OFF); }
