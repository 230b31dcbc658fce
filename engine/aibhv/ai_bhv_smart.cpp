/*
 * Takes a unit through the use of a smart object: the entry is reserved when the parameters are
 * applied, StateStep attaches the body, and UpdateLate waits until the body reports the smart
 * state, then finishes once IsDone says so. Tick runs the two timers that limit attaching and use.
 * OnEnded and Finish both go through ReleaseSmart, which acts once, guarded by m_released. Under a
 * shoot behaviour the same steps go on from UpdateBackground. The script function at the end lets
 * an animation event end the use early.
 */
#include "engine/aibhv/ai_bhv_smart.h"

#include <cstdio>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_crash.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

aiBODY* SmartBodyOf(const bhvBASE& behaviour)
{
    aiUNIT* unit = behaviour.GetOwner();
    return unit ? unit->GetBody() : nullptr;
}

}   // namespace

bhvPARAMS& bhvSMART::GetDefaultParams()
{
    static bhvSMART_PARAMS params;
    params = bhvSMART_PARAMS();
    return params;
}

void bhvSMART::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    if (const auto* smart = dynamic_cast<const bhvSMART_PARAMS*>(&params)) {
        m_smt = smart->smt;
        m_entry = smart->entry;
        m_duration = smart->duration;
    }
    // Decided here from the starting value, because m_duration later counts down to 0 itself: a
    // start of 0 means no time limit, while 3.0 that has run down to 0 means the time is up.
    m_noDuration = m_duration < 1e-6f;
    if (!SmtValid()) {
        m_released = true;   // nothing to release
        Fail();
        return;
    }
    if (!m_smt->TakesUsers()) {
        // Set before Finish, whose ReleaseSmart would otherwise detach and unreserve on an object
        // this behaviour never reserved.
        m_released = true;
        Finish();
        return;
    }
    if (m_entry.IsSet() && GetOwner())
        m_smt->Reserve(m_entry, GetOwner());
}

void bhvSMART::ReleaseSmart()
{
    if (m_released)
        return;
    // Set before the calls below, so that a call coming back here during the detach does nothing.
    m_released = true;
    aiUNIT* unit = GetOwner();
    if (!SmtValid() || !unit)
        return;
    // IsDone sets m_left when the body is already out of the smart state; such a body is not told
    // to detach again.
    if (!m_left)
        if (aiBODY* body = SmartBodyOf(*this))
            body->DetachFromSmartObject(*m_smt);
    // The object's own record of its user goes either way: a body that left
    // by itself no longer uses it.
    m_smt->Detach(unit);
    if (m_entry.IsSet())
        m_smt->Unreserve(m_entry, unit);
}

void bhvSMART::OnEnded()
{
    ReleaseSmart();
    Complete();
}

void bhvSMART::Finish()
{
    ReleaseSmart();
    bhvSIMPLE::Finish();
}

bool bhvSMART::BodyInSmartState() const
{
    static const dsSTRID smartObj("smart_obj");
    const aiBODY* body = SmartBodyOf(*this);
    return body && body->HasStateFlag(smartObj);
}

void bhvSMART::Update()
{
    bhvSIMPLE::Update();
    // The base step runs overridable steps that may end the behaviour; an ended one must not go on
    // to attach.
    if (IsOpen())
        StateStep();
}

bool bhvSMART::AttachStep()
{
    aiBODY* body = SmartBodyOf(*this);
    return body && SmtValid() && body->AttachToSmartEntry(*m_smt, m_entry, true);
}

void bhvSMART::StateStep()
{
    aiUNIT* unit = GetOwner();
    if (m_state == APPROACHING) {
        if (!SmtValid() || m_smt->IsOccupied(m_entry, unit)) {
            Fail();
            return;
        }
        // A refused attach fails too: retrying it every frame would hold
        // the unit at the entry for good.
        if (!AttachStep()) {
            Fail();
            return;
        }
        m_state = ATTACHING;
        // A successful attach is only the start. Tick counts this limit down, and UpdateLate fails
        // the behaviour if the body has not reported the smart state by then.
        m_attachTimer = bhvSMART_ATTACH_LIMIT;
        m_smt->KeepActive(bhvSMART_KEEP_ALIVE);
    } else if (m_state == ATTACHING) {
        // Repeated every frame while attaching, so that no move request pulls the body away.
        StandStill(*this);
    }
}

bool bhvSMART::IsDone()
{
    if (!BodyInSmartState()) {
        // Asking has a side effect: the body's own departure is remembered for ReleaseSmart.
        m_left = true;
        return true;
    }
    return !SmtValid() || !m_smt->GetUser() || (!m_noDuration && m_duration < 1e-6f);
}

void bhvSMART::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    // The base late step fires queued hooks, and one of them may have ended the behaviour.
    if (!IsOpen())
        return;
    aiUNIT* unit = GetOwner();
    if (m_state == ATTACHING) {
        // Success is tested before the failures, so a body that arrives in the very frame the
        // limit runs out still counts as attached.
        if (BodyInSmartState()) {
            m_state = IN_USE;
            m_attachTimer = 0.0f;
            osDebugPrint(dsStrFormat("ai: %s uses %s at %s\n", unit ? unit->GetName().CStr() : "",
                                     m_smt->GetName().GetStr(), m_entry.name.GetStr())
                             .CStr());
        } else if (!SmtValid() || (!m_smt->IsReservedFor(m_entry, unit) && m_smt->GetUser() != unit) ||
                   m_attachTimer < 1e-6f) {
            // Reached when the object is gone, when the unit neither holds the reservation nor is
            // the user, or when the limit has run out.
            Fail();
            return;
        }
    }
    // Not an else branch: a use that began just above can end in the same frame.
    if (m_state == IN_USE && IsDone())
        Finish();
}

void bhvSMART::UpdateBackground()
{
    const bhvBASE* above = GetStack() ? GetStack()->AboveIfBackground(this) : nullptr;
    // With anything but a shoot behaviour above, the use stands still here.
    if (!above || !above->IsKind(bhvSHOOT_KIND))
        return;
    Update();
    UpdateLate();
}

void bhvSMART::Tick(float dt)
{
    // Clamped at 0: with 0.05 left, a step of 0.1 gives 0, not -0.05.
    m_attachTimer = m_attachTimer > dt ? m_attachTimer - dt : 0.0f;
    // The approach and the attaching do not use up the duration.
    if (m_state == IN_USE && !m_noDuration)
        m_duration = m_duration > dt ? m_duration - dt : 0.0f;
}

// The hook's answer is not used, so "Init" cannot refuse the start.
void bhvSMART::OnStart() { bhvFireHook(*this, bhvMakeHookId(Tag(), "Init"), nullptr, 0, true); }

void bhvSMART::Activate()
{
    if (aiBODY* body = SmartBodyOf(*this))
        body->GetWeaponUser().StopUse();
    bhvSIMPLE::Activate();
}

const char* bhvSMART::StatusText() const
{
    static const char* const kStates[] = {"approaching", "attaching", "in use"};
    // The order must follow the state values, which index this table.
    return m_state >= 0 && m_state <= IN_USE ? kStates[m_state] : "";
}

bhvSMART* bhvCurrentSmart(aiUNIT& unit)
{
    for (const int32_t kind : {bhvSMART_KIND, bhvIDLE_SMART_KIND, bhvTURRET_KIND})
        if (auto* smart = dynamic_cast<bhvSMART*>(CurrentBehaviourOfKind(unit, kind)))
            return smart;
    // No smart behaviour is current, but one may still be open lower on the stack, as under a
    // shoot behaviour. Here IsOpen must be asked, since FindByKind may give an ended one.
    base_stack* stack = unit.GetSubsystems().best.Get();
    for (const int32_t kind : {bhvSMART_KIND, bhvIDLE_SMART_KIND, bhvTURRET_KIND}) {
        auto* smart = stack ? dynamic_cast<bhvSMART*>(stack->FindByKind(kind)) : nullptr;
        if (smart && smart->IsOpen())
            return smart;
    }
    return nullptr;
}

bool bhvSmartAnimExitEvent(aiUNIT& unit, const char* event)
{
    bhvSMART* smart = bhvCurrentSmart(unit);
    // The event is sent last, only when all else holds. If the body refuses it, the use goes on
    // and the answer is false.
    if (!smart || !event || !*event || !unit.GetBody() || !unit.GetBody()->SendEvent(dsSTRID(event)))
        return false;
    smart->Finish();
    return true;
}

namespace smart_script {

void AnimExitEvent(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    dsSTRING event;
    // The count is checked before the first argument is read; a value that does not convert to a
    // string gives false.
    const bool accepted = unit && count >= 1 && arguments[0].GetString(event, dsCONV_EXPLICIT) &&
                          bhvSmartAnimExitEvent(*unit, event.CStr());
    if (result)
        result->AssignBool(accepted);
}

}   // namespace smart_script

bool bhvRegisterSmartScriptFunctions(const sslCLASS_REF& unitClass)
{
    // A null class or a member already bound counts as success, so repeated registration does no
    // harm.
    if (unitClass.IsNull() || unitClass.FindMember(dsSTRID("SMART_AnimExitEvent")) >= 0)
        return true;
    char signature[128];
    std::snprintf(signature, sizeof signature, "%s_%s%s", "SMART", "AnimExitEvent", "(eventName : string) : bool");
    return unitClass.AddCbFunc(signature, &smart_script::AnimExitEvent, "", nullptr).IsOk();
}
