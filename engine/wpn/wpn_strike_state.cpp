/*
 * Runs a strike as a cycle of start, wait and decide. Enter resets the state and calls Start,
 * which runs the actions and shoots; timer events fill m_shot and m_pause, and Update counts them
 * down before it starts over or finishes. The entity-holder event has to come before Enter, since
 * without a weapon there is no shot and no parameters, and with both times at 0 the first Update
 * finishes the state.
 */
#include "engine/wpn/wpn_strike_state.h"

#include <algorithm>

#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_shoot_state.h"

namespace {

// A time at or below this is over.
constexpr float kStrikeTimeEpsilon = 0.000001f;

fsmEVENT_MAP* gStrikeStateMap = nullptr;

fsmSTATE* NewStrikeState() { return new wpnSTRIKE_STATE(); }
fsmSTATE_DESC* NewStrikeStateDesc() { return new wpnSTRIKE_STATE_DESC(); }

const dsSTRID& PauseTag()
{
    static const dsSTRID tag("multistrike_pause");
    return tag;
}

// The counted-down time and what is left of the frame.
float CountDown(float& time, float dt)
{
    // With time 0.1 and dt 0.25 the time ends at 0 and 0.15 is returned for the next wait; with
    // time 0.5 it drops to 0.25 and nothing is left.
    if (time <= dt) {
        const float left = dt - time;
        time = 0.0f;
        return left;
    }
    time -= dt;
    return 0.0f;
}

}   // namespace

dsSTRID wpnParamsRequestId()
{
    static const dsSTRID id("weapon__request_params");
    return id;
}

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* wpnSTRIKE_STATE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gStrikeStateMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetEntHolderEventId(),
                            fsmBindEvent<wpnSTRIKE_STATE, &wpnSTRIKE_STATE::OnEntityHolder>());
        map.AddEventHandler(fsmGetTimerSetEventId(), fsmBindEvent<wpnSTRIKE_STATE, &wpnSTRIKE_STATE::OnTimerSet>());
    });
}

void wpnSTRIKE_STATE_DESC::Load(psSECTION section, const char* label)
{
    attack = section.GetIntDef("attack", attack);
    eventFinish = section.GetStrIdDef("eventFinish", eventFinish);
    psSECTION list;
    // A missing section keeps the present list; one that is read clears it first, so an empty
    // "repeat" turns repetition off.
    if (section.ReadSection("actions", list) && !list.IsNull()) {
        actions.clear();
        fsmReadElements(list, fsmActionRegistry(), actions, label);
    }
    if (section.ReadSection("repeat", list) && !list.IsNull()) {
        repeat.clear();
        fsmReadElements(list, fsmConditionRegistry(), repeat, label);
    }
}

void wpnSTRIKE_STATE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const wpnSTRIKE_STATE_DESC&>(source);
    auto& to = static_cast<wpnSTRIKE_STATE_DESC&>(destination);
    to.attack = from.attack;
    to.eventFinish = from.eventFinish;
    // The elements are held by unique_ptr and cannot be assigned, so the registry is used to copy
    // them.
    fsmCopyElements(fsmActionRegistry(), from.actions, to.actions);
    fsmCopyElements(fsmConditionRegistry(), from.repeat, to.repeat);
}

// --- the state ----------------------------------------------------------------------------

void wpnSTRIKE_STATE::OnEntityHolder(entENTITY* entity)
{
    m_weapon = dsWEAK_REF<wpnWEAPON>(wpnWeaponOfState(entity, *this));
}

void wpnSTRIKE_STATE::OnTimerSet(TIMER_PARAM* param)
{
    if (!param)
        return;
    // A new time replaces the running one rather than adding to it. Any other tag changes neither.
    if (param->nameTag.IsEmpty())
        m_shot = std::max(param->time, 0.0f);
    else if (param->nameTag == PauseTag())
        m_pause = std::max(param->time, 0.0f);
}

fsmPARAMS* wpnSTRIKE_STATE::Params() const
{
    wpnWEAPON* weapon = m_weapon.Get();
    if (!weapon)
        return nullptr;
    // The request lives on the stack, so the answer has to be filled in during Notify. It is asked
    // for at each use and not kept.
    wpnPARAMS_REQUEST request;
    weapon->Notify(wpnParamsRequestId(), &request);
    return request.params;
}

void wpnSTRIKE_STATE::Start()
{
    ++m_starts;
    // Cleared before the actions and the shot: a time set while they run has to survive, and a
    // later reset would wipe it.
    m_shot = 0.0f;
    m_pause = 0.0f;
    const wpnSTRIKE_STATE_DESC* desc = Desc();
    if (!desc)
        return;
    // Without an answer the actions are skipped, but the shot below still goes out.
    if (fsmPARAMS* params = desc->actions.empty() ? nullptr : Params())
        for (const std::unique_ptr<fsmACTION>& action : desc->actions)
            action->Run(*params);
    if (wpnWEAPON* weapon = m_weapon.Get())
        wpnStateShoot(*weapon, desc->attack, desc->name);
}

void wpnSTRIKE_STATE::Enter()
{
    m_starts = 0;
    m_finished = false;
    Start();
}

void wpnSTRIKE_STATE::Update(float dt)
{
    if (m_finished)
        return;
    // The pause starts once the shot time is over and gets the rest of the frame: with m_shot 0.1,
    // m_pause 0.2 and dt 0.25, 0.15 goes to the pause and 0.05 of it remains. What is left after
    // the pause is dropped.
    const float left = CountDown(m_shot, dt);
    if (m_shot > kStrikeTimeEpsilon)
        return;
    CountDown(m_pause, left);
    if (m_pause > kStrikeTimeEpsilon)
        return;
    const wpnSTRIKE_STATE_DESC* desc = Desc();
    bool again = desc && !desc->repeat.empty();
    if (fsmPARAMS* params = again ? Params() : nullptr) {
        // Holds stands before `again` so that each condition is asked even after one failed; the
        // other order would skip the rest, which matters for a condition that changes something
        // when asked.
        for (const std::unique_ptr<fsmCONDITION>& condition : desc->repeat)
            again = condition->Holds(*params) && again;
    } else {
        again = false;
    }
    if (again) {
        Start();
        return;
    }
    // Set before the event is fired: if its handling enters this state again, Enter's reset must
    // not be overwritten afterwards.
    m_finished = true;
    fsmSTATE* top = GetParent();
    while (top && top->GetParent())
        top = top->GetParent();
    if (desc && top && !desc->eventFinish.IsEmpty())
        top->HandleEventId(desc->eventFinish);
}

void wpnAddStrikeStateKind(fsmSTATE_FACTORY& factory)
{
    if (!factory.HasKind(dsSTRID("wpn_strike")))
        factory.AddKind("wpn_strike", &NewStrikeState, &NewStrikeStateDesc, &wpnSTRIKE_STATE_DESC::Copy);
}
