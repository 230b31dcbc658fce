// The AI unit's guarded commands, its questions and its timers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/actor/gs_obj_path.h"
#include "engine/ai/ai_approach.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"

namespace {

// A timer at or below this has run out.
constexpr float kTimerEpsilon = 0.000001f;
// The automatic choice of a navigation system.
constexpr const char* kAutoNavSys = "AUTO";

}   // namespace

// Answers true at the first reason to refuse. Termination, death and suspension are checked for
// every caller, while the later checks count only when their bit is in requirements. Passing 0
// therefore asks for the first three alone.
bool aiUNIT::IsBlocked(const char* text, uint32_t requirements) const
{
    (void)text;   // for diagnostics only
    if (GetFlags() & iaFLAG_TERMINATING)
        return true;
    // Both bits are masked out together, so the test below holds only when aiFLAG_DEAD stands
    // without aiFLAG_DEAD_ALT. Such a unit gets through only if the command brings
    // aiNEED_ALLOW_DEAD and the unit itself carries aiFLAG_ALLOWED_DEAD.
    const uint32_t dead = m_state.conditionFlags & (aiFLAG_DEAD | aiFLAG_DEAD_ALT);
    if (dead == aiFLAG_DEAD && !((requirements & aiNEED_ALLOW_DEAD) && (m_state.conditionFlags & aiFLAG_ALLOWED_DEAD)))
        return true;
    if (GetSuspendMask() != 0)
        return true;
    // Only a stack in the middle of unwinding refuses: a stack running a
    // behaviour is what every command is given to.
    if ((requirements & aiNEED_IDLE_STACK) && m_subsystems.best && m_subsystems.best->IsUnwinding())
        return true;
    // A unit without a class description is judged by the default abilities.
    const aiBRAIN_DESC* desc = GetBrainDesc();
    const aiABILITIES abilities = desc ? desc->abilities : aiABILITIES();
    // Only a class that uses nav systems can fail here. One without useNS passes even when the
    // command asks for a system, and a negative NavSys means the unit is in none.
    if ((requirements & aiNEED_NAV_SYSTEM) && abilities.useNS &&
        (!m_subsystems.goal || m_subsystems.goal->NavSys() < 0))
        return true;
    if ((requirements & aiNEED_HIDEOUTS) && !abilities.useHO)
        return true;
    if ((requirements & aiNEED_SMART_OBJECTS) && !abilities.useSmartObjects)
        return true;
    return false;
}

void aiUNIT::Exclaim() { (void)IsBlocked("Exclaim()", 0); }

void aiUNIT::ThrowWeaponsAndItems()
{
    if (m_thrownAway)
        return;
    // Set before the checks below, so the one attempt is used up even when the system forbids
    // throwing or no service is installed. A call made from inside the service returns at once.
    m_thrownAway = true;
    const aiSYSTEM* system = aiGetSystem();
    const aiOBJECT_SERVICES& services = aiGetObjectServices();
    if ((system && system->noThrowing) || !services.throwWeapons)
        return;
    services.throwWeapons(*this);
}

dsSTRING aiUNIT::GetParam(const char* name) const
{
    return m_subsystems.best ? m_subsystems.best->Describe(dsSTRID(name ? name : "", true)) : dsSTRING();
}

bool aiUNIT::SetPar(const char* name, float value)
{
    if (!name)
        return false;
    // The body is offered the name first. Only a switch it does not take goes on to the modifiers
    // of the subsystems, so a name known to both changes the body alone.
    if (m_body && m_body->SetSwitch(dsSTRID(name), value))
        return true;
    return m_subsystems.SetModifier(name, value);
}

void aiUNIT::ShootNow(const char* type) { m_weaponUser.SelectStrikeOf(dsSTRID(type ? type : "", true)); }

void aiUNIT::EnableStrike(const char* type)
{
    if (!IsBlocked("EnableStrike()", 0))
        m_weaponUser.SetSlotEnabledByScript(dsSTRID(type ? type : "", true), true);
}

void aiUNIT::DisableStrike(const char* type)
{
    if (!IsBlocked("DisableStrike()", 0))
        m_weaponUser.SetSlotEnabledByScript(dsSTRID(type ? type : "", true), false);
}

void aiUNIT::LockStrike(const char* type, float time)
{
    if (IsBlocked("LockStrike()", 0))
        return;
    constexpr uint32_t kLocking = 0x20000;
    // The bit is up only while LockSlot runs, so code reached from that call can tell this lock
    // from others. It has to come down again right after.
    m_state.optionFlags |= kLocking;
    m_weaponUser.LockSlot(dsSTRID(type ? type : "", true), time);
    m_state.optionFlags &= ~kLocking;
}

void aiUNIT::CancelCurStrike() { m_weaponUser.CancelCurrent(); }

void aiUNIT::SetContourShootingDist(float d12to3, float d3to6, float d6to9, float d9to12)
{
    m_state.aim.contour[0] = d12to3;
    m_state.aim.contour[1] = d3to6;
    m_state.aim.contour[2] = d6to9;
    m_state.aim.contour[3] = d9to12;
}

void aiUNIT::SetDamageCurve(const char* curve)
{
    // The text is read into a local curve first, so a null or unreadable one leaves the curve in
    // use as it was.
    aiCURVE read;
    if (curve && m3dSplineFromText(curve, read.spline))
        m_damageCurve = read;
}

float aiUNIT::DamageFactorAt(float distance) const
{
    // A curve without keys means no scaling, hence the factor 1.
    return m_damageCurve.spline.GetKeyCount() > 0 ? m_damageCurve.Evaluate(distance) : 1.0f;
}

float aiUNIT::DistToNearestPlayer() const
{
    // Also the answer when no player has an entity: callers get this large finite distance, not a
    // negative or special value.
    float best = 2000000.0f;
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
        if (!entity)
            continue;
        m3dV position, direction;
        entity->GetPosDir(position, direction);
        const float distance = (position - GetPosition()).Length();
        if (distance < best)
            best = distance;
    }
    return best;
}

aiUNIT* aiUNIT::FindVoiceTeamMate(float distance) const
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    aiSYSTEM* system = aiGetSystem();
    if (!desc || !desc->voice.voiceTeam.IsValid() || !system)
        return nullptr;
    // Distances are compared as squares, so a distance of 5 admits mates up to about 25. The limit
    // then shrinks to each mate accepted, which leaves the nearest at the end.
    float best = distance * distance + 0.000001f;
    aiUNIT* answer = nullptr;
    for (const aiTARGET_REGISTRY::ENTRY& entry : system->GetTargets().GetEntries()) {
        aiUNIT* other = dynamic_cast<aiUNIT*>(entry.object.Get());
        if (!other || other == this || other->IsDead())
            continue;
        const aiBRAIN_DESC* otherDesc = other->GetBrainDesc();
        // A mate must be of the same voice team and not be exclaiming already.
        if (!otherDesc || otherDesc->voice.voiceTeam != desc->voice.voiceTeam || system->IsExclaiming(other))
            continue;
        const float distSq = (other->GetPosition() - GetPosition()).LengthSq();
        // Equality counts, so of two mates equally far away the later entry wins.
        if (distSq <= best) {
            best = distSq;
            answer = other;
        }
    }
    return answer;
}

void aiUNIT::SetNavSys(const char* name)
{
    char text[160];
    snprintf(text, sizeof text, "SetNavSys('%s')", name ? name : "");
    if (!name || IsBlocked(text, 0) || !m_subsystems.goal)
        return;
    if (std::string(name) == kAutoNavSys) {
        // A class that walks no systems takes none, and one that may not
        // relocalise keeps the system it has.
        const aiBRAIN_DESC* desc = GetBrainDesc();
        const aiABILITIES abilities = desc ? desc->abilities : aiABILITIES();
        // A unit already in a system, say index 3, leaves it here only if its class has
        // abilRelocalize. A unit in none passes with useNS alone.
        if (abilities.useNS && (abilities.abilRelocalize || m_subsystems.goal->NavSys() < 0))
            navAgent->ClearSystem();
        return;
    }
    // A deleted system keeps only the name "[DELETED]", which names none.
    aiSYSTEM* system = aiGetSystem();
    navMANAGER* nav = system ? system->GetNavManager() : nullptr;
    // An unknown name yields a negative index, and the unit then stays in the system it has.
    const int32_t index = nav && std::strcmp(name, navDELETED_NAME) != 0 ? nav->FindSystem(name) : -1;
    if (index >= 0)
        aiEnterNavSystem(*this, index);
}

dsSTRING aiUNIT::GetNavSys() const
{
    aiSYSTEM* system = aiGetSystem();
    const int32_t index = m_subsystems.goal ? m_subsystems.goal->NavSys() : -1;
    navMANAGER* nav = system ? system->GetNavManager() : nullptr;
    // Without a goal subsystem the index is -1. No system and a deleted one both come out as the
    // empty string.
    const navSYSTEM* ns = nav ? nav->GetSystemAt(index) : nullptr;
    return ns && !(ns->name == navDELETED_NAME) ? ns->name : dsSTRING();
}

// --- timers --------------------------------------------------------------------------------

int32_t aiUNIT::AddTimer(float time, bool repeat)
{
    // A negative or non-finite time would fire at every collection for ever.
    if (!std::isfinite(time) || time < 0.0f)
        return -1;
    // Ids count up and restart at 0 after INT32_MAX, because signed overflow is undefined. The
    // negative answer is kept for refused timers.
    m_lastTimerId = m_lastTimerId == INT32_MAX ? 0 : m_lastTimerId + 1;
    aiUNIT_TIMER timer;
    timer.id = m_lastTimerId;
    // The timer belongs to the behaviour running now. DispatchTimers delivers it to that
    // behaviour, and RemoveTimersOf finds it by this id.
    timer.owner = m_subsystems.best ? m_subsystems.best->CurrentId() : -1;
    timer.timeLeft = time;
    timer.repeat = repeat;
    // Kept apart from timeLeft, which is counted down, so that a repeating timer can be wound up
    // again.
    timer.period = time;
    m_timers.Push(timer);
    return timer.id;
}

int32_t aiUNIT::AddScriptTimer(float time, bool repeat, const char* function)
{
    if (!function || !*function)
        return -1;
    const int32_t id = AddTimer(time, repeat);
    if (id >= 0) {
        // AddTimer pushes at the end, so the last element is the timer just made. Its owner is
        // overwritten so that RemoveTimersOf for the current behaviour does not take a script's
        // timer with it.
        m_timers[m_timers.Count() - 1].owner = -1;
        m_timers[m_timers.Count() - 1].function = dsSTRID(function);
    }
    return id;
}

void aiUNIT::DispatchTimers(dsVECTOR<aiFIRED_TIMER>& fired)
{
    // The loop runs over the collected copies, not over m_timers, so the functions called here may
    // add or remove timers freely.
    for (const aiFIRED_TIMER& timer : fired) {
        // A function name goes before the owner: such a timer calls that function, and does
        // nothing when the unit has no script object.
        if (timer.function.IsValid()) {
            const sslOBJ_REF script = GetSslObj();
            dsDATA result;
            if (!script.IsNull())
                script.CallFuncByName(timer.function, nullptr, 0, &result);
        } else if (timer.owner == bhvNO_ID) {
            // A timer of the script: the unit table's "OnTimer(timerID)"
            // through the script object (a script class's own OnTimer in its
            // place); without a script object the unit's own.
            if (GetSslObj().IsNull()) {
                OnTimer(timer.id);
            } else {
                dsDATA argument(timer.id);
                CallScriptFunc(aiFUNC_ON_TIMER, &argument, 1, nullptr);
            }
        } else if (const dsSHARED_PTR<base_stack> stack = m_subsystems.best) {
            // The local shared pointer keeps the stack alive through the call, even if the
            // behaviour's reaction replaces the unit's stack.
            stack->DeliverTimer(timer.id, timer.owner);
        }
    }
}

bool aiUNIT::RemoveTimer(int32_t id)
{
    for (int32_t i = 0; i < m_timers.Count(); ++i) {
        if (m_timers[i].id == id) {
            m_timers.Erase(i);
            return true;
        }
    }
    return false;
}

void aiUNIT::RemoveTimersOf(int32_t behaviour)
{
    // Runs backwards so that erasing skips nothing. With owners 4, 4, 7 a forward loop would erase
    // the first 4 and step over the second.
    for (int32_t i = m_timers.Count() - 1; i >= 0; --i)
        if (m_timers[i].owner == behaviour)
            m_timers.Erase(i);
}

void aiUNIT::AdvanceTimers(float dt)
{
    // Only counts down. Expired timers stay in the list until CollectFiredTimers takes them, so
    // this has to run first for dt to count in the same round.
    for (aiUNIT_TIMER& timer : m_timers)
        m3dCountDown(timer.timeLeft, dt);
}

void aiUNIT::CollectFiredTimers(dsVECTOR<aiFIRED_TIMER>& out)
{
    // Goes from the back because entries are erased on the way, so timers that expire together are
    // reported from the end of the list: the last one added comes first.
    for (int32_t i = m_timers.Count() - 1; i >= 0; --i) {
        aiUNIT_TIMER& timer = m_timers[i];
        // A timer added with time 0 is already below the limit and fires at the next collection.
        if (timer.timeLeft >= kTimerEpsilon)
            continue;
        // Copied out before the erase below, since timer refers to the element that goes away.
        out.Push({timer.id, timer.owner, timer.function});
        // The full period starts anew and any overshoot is dropped. A timer of 0.1 seconds fires
        // once after a step of 0.35, not three times.
        if (timer.repeat)
            timer.timeLeft = timer.period;
        else
            m_timers.Erase(i);
    }
}

// --- aim -----------------------------------------------------------------------------------

void aiUNIT::SetAim(const char* name)
{
    if (IsBlocked("SetAim()", 0) || !m_subsystems.aim)
        return;
    gsOBJ_PATH target;
    // The path is resolved before anything changes, so a wrong name leaves the old aim, tracker
    // and selector in place.
    if (!target.SetByPath(name))
        return;
    m_subsystems.aim->SetTarget(target);
    // The enemy tracker and the selector both give way to their empty kinds while a named target
    // is aimed at. EndAim brings the selector of the class back through UseClassSelector.
    m_subsystems.enemy.Reset(new aiENEMY_TRK_NONE(this));
    m_subsystems.selectEn.Reset(new aiENEMY_SELECTOR(this));
    m_aimName = dsSTRING(name);
}

void aiUNIT::EndAim()
{
    if (IsBlocked("EndAim()", 0))
        return;
    if (m_subsystems.aim)
        m_subsystems.aim->Clear();
    UseClassSelector();
    m_aimName = dsSTRING();
}

dsSTRING aiUNIT::GetAim() const { return m_subsystems.aim ? m_subsystems.aim->GetName() : dsSTRING(); }

// --- weapons -------------------------------------------------------------------------------

bool aiUNIT::PrepareWeapons()
{
    if (m_state.flags & aiFLAG2_WEAPONS_PREPARED)
        return false;
    // Marked before the checks, so the setup is tried once per unit. False can thus mean done
    // earlier, switched off, no service, or a service that failed.
    m_state.flags |= aiFLAG2_WEAPONS_PREPARED;
    const aiSYSTEM* system = aiGetSystem();
    if (system && (system->flags & aiSYS_NO_WEAPON_SETUP))
        return false;
    const aiOBJECT_SERVICES& services = aiGetObjectServices();
    return services.prepareWeapons && services.prepareWeapons(*this);
}

// --- enemy ---------------------------------------------------------------------------------

void aiUNIT::UseClassSelector()
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    const bool null = desc && desc->GetKind(aiSUB_SELECT_EN) == aiKIND_NULL;
    // A full selector already at work is kept along with its state. The cast gives null for a
    // missing selector or one of another type, and then a new full one is made.
    const auto* current = dynamic_cast<const aiENEMY_SELECTOR*>(m_subsystems.selectEn.Get());
    if (null)
        m_subsystems.selectEn.Reset(new aiENEMY_SELECTOR(this));
    else if (!current || current->IsNull())
        m_subsystems.selectEn.Reset(new aiENEMY_SELECTOR_FULL(this));
}

bool aiUNIT::SetEnemy(const char* name)
{
    if (IsBlocked("SetEnemy()", 0) || !name)
        return false;
    iaIACTOR* object = nullptr;
    // This word is matched exactly and means the first player in the list. Other texts are taken
    // as object paths and must lead to an instance with an entity.
    if (!std::strcmp(name, "player")) {
        const gsPLAYER* first = gsGetPlayerList().GetPlayer(0);
        object = first ? first->entity : nullptr;
    } else {
        gsOBJ_PATH path;
        if (path.SetByPath(name) && path.GetInstance())
            object = path.GetInstance()->GetEntity();
    }
    if (!object)
        return false;
    // Raised before the call so that the controller already sees the enemy as a given one, and
    // taken back if it refuses.
    m_state.enemyFlags |= aiENEMY_GIVEN;
    if (aiENEMY_CONTROLLER::SetEnemy(*this, object, false, nullptr))
        return true;
    m_state.enemyFlags &= ~aiENEMY_GIVEN;
    return false;
}

void aiUNIT::EndEnemy()
{
    if (IsBlocked("EndEnemy()", 0))
        return;
    aiENEMY_CONTROLLER::ClearEnemy(*this);
    m_state.enemyFlags &= ~aiENEMY_GIVEN;
    UseClassSelector();
}

void aiUNIT::EndEnemySoft()
{
    if (IsBlocked("EndEnemySoft()", 0))
        return;
    // Unlike EndEnemy, this leaves the current enemy with the tracker. Only the mark of a given
    // enemy goes, and the class selector is put back to work.
    m_state.enemyFlags &= ~aiENEMY_GIVEN;
    UseClassSelector();
}

iaIACTOR* aiUNIT::GetEnemy() const
{
    const aiENEMY_TRK* tracker = m_subsystems.enemy.Get();
    return tracker ? tracker->GetEnemy() : nullptr;
}

bool aiUNIT::IsEnemyType(const char* type) const
{
    const aiENEMY_TRK* tracker = m_subsystems.enemy.Get();
    if (!tracker || !type)
        return false;
    // The words are compared with their case, so "player", which SetEnemy accepts, answers false
    // here.
    if (!std::strcmp(type, "PLAYER"))
        return tracker->IsPlayer();
    if (!std::strcmp(type, "BRAIN"))
        return tracker->IsBrain();
    if (!std::strcmp(type, "FAKE"))
        return tracker->IsFake();
    return false;
}

void aiUNIT::LockEnemy(float time)
{
    if (!IsBlocked("LockEnemy()", 0) && m_subsystems.enemy)
        m_subsystems.enemy->Lock(time);
}

void aiUNIT::SpareEnemy(float time)
{
    if (!IsBlocked("SpareEnemy()", 0) && m_subsystems.enemy)
        m_subsystems.enemy->Spare(time);
}

void aiUNIT::OnEnemySeen()
{
    if (!IsBlocked("OnEnemySeen()", 0))
        RaiseScriptEvent("OnEnemySeen", 0, nullptr);
}

void aiUNIT::SetSniperVision(bool enable)
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    // A class described as having no vision cannot be given one by a script.
    if (IsBlocked("SetSniperVision()", 0) || (desc && desc->GetKind(aiSUB_VISION) == aiKIND_NULL))
        return;
    // The vision object is replaced as a whole. A curve passed earlier to SetViewUpCurve went to
    // the old object.
    m_subsystems.vision.Reset(aiMakeVision(this, aiKIND_BATTLE, enable));
}

void aiUNIT::SetViewUpCurve(const char* curve)
{
    if (IsBlocked("SetViewUpCurve()", 0))
        return;
    // A missing vision or one of another type ignores the curve silently.
    if (auto* vision = dynamic_cast<aiVISION_ROOT*>(m_subsystems.vision.Get()))
        vision->SetViewUpCurve(curve);
}

// --- approach ------------------------------------------------------------------------------

void aiUNIT::SetApproach(const char* name)
{
    // The cast gives null for a missing approach or one not derived from aiAPPROACH_NULL, and the
    // command then does nothing.
    auto* approach = dynamic_cast<aiAPPROACH_NULL*>(m_subsystems.approach.Get());
    if (IsBlocked("SetApproach()", 0) || !approach)
        return;
    approach->SetEnabled(true);
    approach->Select(name);
}

void aiUNIT::EndApproach()
{
    // No guard is asked here, so an approach can be switched off even while the unit is suspended.
    if (auto* approach = dynamic_cast<aiAPPROACH_NULL*>(m_subsystems.approach.Get()))
        approach->Disable();
}
