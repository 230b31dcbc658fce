/*
 * Runs one unit's subsystems through a frame and takes the unit in and out of the AI system.
 * FrameUpdate sends a dead or halted unit down a reduced path; a running one gets Update, where
 * senses and enemy tracking come before the aim and the behaviour stack, and then Timers. The
 * subsystems share the unit's state record, whose flags steer the path taken. A dormant unit joins
 * the AI system only through WakeUp, which needs the level to have started. The small aim and
 * voice classes supply points and sound ids on request.
 */
#include "engine/ai/ai_subsystems.h"

#include <cstring>
#include <string>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_modifiers.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/sound/snd_sound_desc.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"

namespace {

// How far ahead the idle aim looks.
constexpr float kIdleAimReach = 5000.0f;

}   // namespace

int32_t aiAIM::GetKind() const { return aiKIND_NULL; }
int32_t aiAIM_IDLE::GetKind() const { return aiKIND_IDLE; }
int32_t aiVOICE_IF::GetKind() const { return aiKIND_NULL; }
int32_t aiVOICE::GetKind() const { return aiKIND_FULL; }
int32_t aiGOAL::GetKind() const { return aiKIND_NULL; }
int32_t aiGOAL_FULL::GetKind() const { return aiKIND_FULL; }

void aiAIM::SetTarget(const gsOBJ_PATH& target)
{
    m_target = target;
    m_active = true;
}

dsSTRING aiAIM::GetName() const
{
    if (!m_active)
        return dsSTRING();
    switch (m_target.GetKind()) {
    case gsOBJ_PATH::KIND_POSITION:
    case gsOBJ_PATH::KIND_MATRIX:
    case gsOBJ_PATH::KIND_INSTANCE:
    case gsOBJ_PATH::KIND_NODE:
    case gsOBJ_PATH::KIND_INSTANCE_OFFSET:
    case gsOBJ_PATH::KIND_NODE_OFFSET: return m_target.GetName();
    default: return dsSTRING("TRK_ERR");
    }
}

m3dV aiAIM::GetPosition() const
{
    m3dV position = {0.0f, 0.0f, 0.0f};
    if (!m_active)
        return position;
    // Only a living instance gives its centre; once it is gone, the position comes from the path
    // itself, as for the other kinds.
    if (m_target.GetKind() == gsOBJ_PATH::KIND_INSTANCE && m_target.IsInstanceAlive() && m_target.GetInstance())
        m_target.GetInstance()->GetCenter(position);
    else
        m_target.GetPosition(position);
    return position;
}

bool aiAIM_IDLE::ComputePoint(m3dV& out) const
{
    if (IsActive()) {
        out = GetPosition();
        return true;
    }
    aiSTATE& state = GetUnit()->GetState();
    m3dV forward = state.forward;
    // The direction is checked before anything is written, so on failure neither the output nor
    // the state flag changes.
    if (!forward.IsFinite() || !forward.Normalize())
        return false;
    // A unit at (100, 0, 0) whose forward is (0, 0, 2) first gets the unit vector (0, 0, 1), so it
    // aims at (100, 0, 5000).
    out = state.position + forward * kIdleAimReach;
    state.flags |= aiFLAG2_IDLE_AIM;
    return true;
}

// --- voice ---------------------------------------------------------------------------------

void aiVoiceSetPitch(aiUNIT& unit, float speed)
{
    static const dsSTRID rpc("rpc");
    // Only the first matching sound that is not stopping gets the speed; further ones keep their
    // value.
    for (sndSOUND_ENTRY* entry = unit.GetSoundList().GetHead(); entry; entry = entry->nextEntry)
        if (entry->sound && entry->desc && entry->desc->GetId() == rpc && !entry->IsStopping()) {
            entry->sound->SetRPCParameter("speed", speed);
            return;
        }
}

void aiVOICE::Update(float dt)
{
    (void)dt;
    const aiBRAIN_DESC* desc = GetUnit()->GetBrainDesc();
    if (!(m_flags & PITCH_FOLLOWS_SPEED) || !desc)
        return;
    aiVoiceSetPitch(*GetUnit(), desc->pitchVelCurve.Evaluate(GetUnit()->GetSpeed()));
}

void aiVOICE::SetUp()
{
    aiBRAIN_DESC* desc = GetUnit()->GetBrainDesc();
    const dsSTRING name = desc ? desc->DrawVoiceName() : dsSTRING();
    // Clearing the id along with the flag keeps a voice from an earlier set-up from lingering in
    // the names Resolve builds.
    if (name.IsEmpty() || name == "mute") {
        m_flags &= ~HAS_VOICE;
        m_voice = dsSTRID();
    } else {
        m_flags |= HAS_VOICE;
        m_voice = dsSTRID(name);
    }
    // With fewer than two keys the flag goes, and Update returns early without touching the
    // sound's parameter.
    if (desc && desc->pitchVelCurve.spline.GetKeyCount() >= 2)
        m_flags |= PITCH_FOLLOWS_SPEED;
    else
        m_flags &= ~PITCH_FOLLOWS_SPEED;
}

bool aiVOICE::Accepts(const char* exclamation) const
{
    if (!(m_flags & HAS_VOICE))
        return false;
    if (!GetUnit()->IsDead())
        return true;
    aiSYSTEM* system = aiGetSystem();
    // A dead unit accepts nothing when there is no AI system or no name to ask about.
    return system && exclamation && system->GetExclamations().IsAcceptForDead(dsSTRID(exclamation, true));
}

dsSTRID aiVOICE::Resolve(const char* exclamation, const char* prefix, const char* postfix) const
{
    // Null parts count as empty text: prefix "a_", voice "v1", exclamation "hit" and no postfix
    // give "a_v1_hit".
    const std::string text = std::string(prefix ? prefix : "") + m_voice.GetStr() + "_" +
                             (exclamation ? exclamation : "") + (postfix ? postfix : "");
    return dsSTRID(text.c_str(), true);
}

// --- holder --------------------------------------------------------------------------------

aiSUBSYSTEMS::aiSUBSYSTEMS(aiUNIT* owner) : m_owner(owner), m_strategy(std::make_unique<aiSTRATEGY>()) {}

aiSUBSYSTEMS::~aiSUBSYSTEMS() { Clear(); }

void aiSUBSYSTEMS::Clear()
{
    aim.Release();
    approach.Release();
    best.Release();
    enemy.Release();
    goal.Release();
    isa.Release();
    perc.Release();
    vision.Release();
    selectEn.Release();
    snd.Release();
    task.Release();
}

void aiSUBSYSTEMS::DropStrategy()
{
    // An empty strategy slot, which SetStrategy can leave behind, is filled here too.
    if (m_strategy && m_strategy->Keeps(nullptr))
        return;
    m_strategy = std::make_unique<aiSTRATEGY>();
}

bool aiSUBSYSTEMS::SetModifier(const char* name, float value)
{
    if (!name)
        return false;
    aiSTATE& state = m_owner->GetState();
    bool taken = aiSetStateModifier(name, state, value);
    // The data flag is copied from the state word after the modifier was stored, so both hold the
    // same answer whatever value came in.
    if (taken && !std::strcmp(name, "isMeleeUnit")) {
        uint32_t& flags = m_owner->GetAiData().flags;
        flags = (state.aimWord & aiAIMWORD_MELEE_UNIT) ? flags | aiDATA_MELEE_UNIT : flags & ~aiDATA_MELEE_UNIT;
    }
    // SetParam stands left of the "or" here and below, so an earlier success cannot short-circuit
    // the call. The local copy keeps the subsystem alive during it.
    if (const dsSHARED_PTR<aiISA> keep = isa)
        taken = keep->SetParam(name, value) || taken;
    // The slot is typed as the plain base, so the cast finds out whether this object takes
    // parameters; one of another class is passed over.
    if (const dsSHARED_PTR<aiUNIT_SUBSYSTEM> keep = perc)
        if (auto* perception = dynamic_cast<aiPERCEPTION_NULL*>(keep.Get()))
            taken = perception->SetParam(name, value) || taken;
    if (const dsSHARED_PTR<aiUNIT_SUBSYSTEM> keep = vision)
        if (auto* sight = dynamic_cast<aiVISION_ROOT*>(keep.Get()))
            taken = sight->SetParam(name, value) || taken;
    return m_owner->GetWeaponUser().SetParam(name, value) || taken;
}

void aiSUBSYSTEMS::EnsureEnemyTracker()
{
    if (!enemy)
        enemy.Reset(new aiENEMY_TRK_NONE(m_owner));
}

namespace {

// A subsystem's frame: a copy of its pointer keeps it alive while an event
// it raises replaces it in the holder.
template <class T>
void Step(const dsSHARED_PTR<T>& slot, float dt)
{
    const dsSHARED_PTR<T> keep = slot;
    if (keep)
        keep->Update(dt);
}

}   // namespace

void aiSUBSYSTEMS::FrameUpdate(float dt)
{
    if (m_owner->IsDead() || !m_owner->IsAiRunning()) {
        UpdateDead();
        // A held stack took no step there: its late step alone, on request.
        const aiSTATE& state = m_owner->GetState();
        if ((state.aimWord & aiAIMWORD_LATE_WHILE_DEAD) && (state.flags & aiFLAG2_STACK_HELD))
            if (const dsSHARED_PTR<base_stack> stack = best)
                stack->UpdateLate();
        return;
    }
    // Timers follows even when Update took its reduced form, so countdowns go on while most
    // subsystems stand still.
    Update(dt);
    Timers(dt);
}

void aiSUBSYSTEMS::Update(float dt)
{
    if (m_owner->GetState().aimWord & aiAIMWORD_SIMPLE) {
        // The slot is read again for the second half, since the first may have replaced or emptied
        // it.
        if (const dsSHARED_PTR<base_stack> stack = best)
            stack->UpdateB();
        // A behaviour the first half started may have ended the reduced
        // frame (melee, flank): the full late half then.
        if (const dsSHARED_PTR<base_stack> stack = best) {
            if (m_owner->GetState().aimWord & aiAIMWORD_SIMPLE)
                stack->UpdateC();
            else
                stack->UpdateLate();
        }
        return;
    }
    m_owner->UpdatePendingAlert(dt);
    // Each slot is read when its turn comes: an earlier subsystem may have
    // replaced a later one (the selector gives the unit a new tracker).
    Step(snd, dt);
    Step(task, dt);
    Step(goal, dt);
    // The perception ticks before its own Update. Step reads the slot afresh, so if the tick
    // replaced the object, the new one is updated.
    if (const dsSHARED_PTR<aiUNIT_SUBSYSTEM> keep = perc)
        if (auto* perception = dynamic_cast<aiPERCEPTION_NULL*>(keep.Get()))
            perception->Tick(dt);
    Step(perc, dt);
    Step(isa, dt);
    Step(approach, dt);
    Step(vision, dt);
    Step(selectEn, dt);
    Step(enemy, dt);
    // Placed between tracker and aim, so that the controller works on this frame's tracking and
    // the aim on what the controller leaves.
    aiENEMY_CONTROLLER::Update(*m_owner);
    // The aim reads the enemy points the tracker has just found, so the
    // unit aims where its enemy is this frame; the stack shoots after it.
    Step(aim, dt);
    // The stack's two halves follow each other: one call takes both.
    if (const dsSHARED_PTR<base_stack> stack = best)
        stack->UpdateFrame();
}

void aiSUBSYSTEMS::Timers(float dt)
{
    if (m_owner->navAgent)
        m_owner->navAgent->Tick(dt);
    if (const dsSHARED_PTR<aiENEMY_TRK> tracker = enemy)
        tracker->Tick(dt);
    if (const dsSHARED_PTR<base_stack> stack = best)
        stack->TickAll(dt);
    if (const dsSHARED_PTR<aiUNIT_SUBSYSTEM> keep = task)
        if (auto* tasks = dynamic_cast<aiTASK_SYSTEM*>(keep.Get()))
            tasks->Tick(dt);
}

void aiSUBSYSTEMS::Reset()
{
    if (const dsSHARED_PTR<base_stack> stack = best)
        stack->ForcedClear();
    // The goal is told to choose automatically only when the unit has no navigation agent;
    // otherwise the agent alone does the clearing.
    if (m_owner->navAgent)
        m_owner->navAgent->ClearSystem();
    else if (const dsSHARED_PTR<aiGOAL> keep = goal)
        keep->SetAutoNavSys();
    ClearEnemy();
}

void aiSUBSYSTEMS::ClearEnemy()
{
    // An empty slot does not count as having no enemy, so the controller is called for it as well.
    if (enemy && enemy->IsNone())
        return;
    aiENEMY_CONTROLLER::ClearEnemy(*m_owner);
}

void aiSUBSYSTEMS::NoticeWounded(float time)
{
    if (const dsSHARED_PTR<base_stack> stack = best)
        stack->NoticeWounded(time);
}

void aiSUBSYSTEMS::OnLevelStarted()
{
    // Must be set before the WakeUp call below, which refuses to wake the unit while it is false.
    m_levelStarted = true;
    // A unit that is not dormant starts with its level; a dormant one when
    // it wakes.
    if (!(m_owner->GetState().flags & aiFLAG2_NOT_STARTED))
        JoinSystem();
    else if (m_wakeUpCountdown == 0)
        WakeUp();
}

void aiSUBSYSTEMS::OnLevelEnded()
{
    // From here WakeUp holds a dormant unit back again, even one whose countdown has reached zero.
    m_levelStarted = false;
    if (aiSYSTEM* system = aiGetSystem())
        system->UnregisterUnit(m_owner);
}

void aiSUBSYSTEMS::RefreshTeamRelations()
{
    aiSTATE& state = m_owner->GetState();
    // Cleared first, so that no AI system, or no neutral unit found, leaves the watch off.
    state.enemyFlags &= ~aiENEMY_NOTICE_WATCH;
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    const gsTEAMS& teams = gsTEAMS::Get();
    const dsSTRID mine = aiGetObjectTeam(m_owner);
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries()) {
        const aiUNIT* unit = entry ? entry->GetUnit() : nullptr;
        if (!unit || unit == m_owner || unit->IsDead())
            continue;
        dsSTRID theirs = aiGetObjectTeam(unit);
        if (!teams.IsKnownTeam(theirs))
            theirs = gsTeamNeutralId();
        // The relation is asked from the other team towards this one. A single neutral unit
        // settles the answer, so the search stops there.
        if (teams.GetRelation(theirs, mine) == gsTEAM_NEUTRAL) {
            state.enemyFlags |= aiENEMY_NOTICE_WATCH;
            return;
        }
    }
}

void aiSUBSYSTEMS::JoinSystem()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system || m_owner->IsDead())
        return;
    // Registration comes before activation, and a dead unit gets neither.
    system->RegisterUnit(m_owner);
    system->ActivateUnit(m_owner);
}

bool aiSUBSYSTEMS::WakeUp()
{
    aiSTATE& state = m_owner->GetState();
    if (!(state.flags & aiFLAG2_NOT_STARTED))
        return true;
    // The dead unit loses its dormant flag but does not join the system, and its stack is not
    // reset.
    if (m_owner->IsDead()) {
        state.flags &= ~aiFLAG2_NOT_STARTED;
        return true;
    }
    // A countdown of 2 makes two calls return false, and the third goes on to the level check. It
    // is tested before the level, so frames count down even when the level has not started.
    if (m_wakeUpCountdown > 0) {
        --m_wakeUpCountdown;
        return false;
    }
    if (!m_levelStarted)
        return false;
    state.flags &= ~aiFLAG2_NOT_STARTED;
    JoinSystem();
    RefreshTeamRelations();
    // The reset comes last, so behaviours that start with it find the unit joined and its team
    // relations worked out.
    if (const dsSHARED_PTR<base_stack> stack = best)
        stack->Reset();
    return true;
}
