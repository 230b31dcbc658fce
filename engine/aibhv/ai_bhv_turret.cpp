/*
 * Runs a unit's use of a turret on top of the smart-object behaviour. CanAim is the shared gate:
 * setup and the return to the top fail the behaviour on it, while the late update answers a
 * failing gate with a detach and then runs the smart layer's own update. Orders to leave or stop
 * shooting go through the unit's body, and the helpers for them do nothing when there is no unit
 * or no body.
 */
#include "engine/aibhv/ai_bhv_turret.h"

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/ds/ds_data.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

aiBODY* TurretBodyOf(const bhvBASE& behaviour)
{
    aiUNIT* unit = behaviour.GetOwner();
    return unit ? unit->GetBody() : nullptr;
}

void TurretSendDetach(const bhvBASE& behaviour)
{
    static const dsSTRID detach("detach");
    if (aiBODY* body = TurretBodyOf(behaviour))
        body->SendEvent(detach);
}

void TurretStopWeapon(const bhvBASE& behaviour)
{
    if (aiBODY* body = TurretBodyOf(behaviour))
        body->GetWeaponUser().StopUse();
}

}   // namespace

bhvPARAMS& bhvTURRET::GetDefaultParams()
{
    static bhvTURRET_PARAMS params;
    params = bhvTURRET_PARAMS();
    return params;
}

void bhvTURRET::ApplyParams(const bhvPARAMS& params)
{
    bhvSMART::ApplyParams(params);
    // A behaviour that is not open after the smart layer's part gets no request bits and fires no
    // hook.
    if (!IsOpen())
        return;
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    const auto* turret = dynamic_cast<const bhvTURRET_PARAMS*>(&params);
    if (turret && !turret->checkAngles)
        m_turretFlags |= bhvTURRET_NO_ANGLES;
    // Tested after the angle bit is set, because CanAim reads that bit. A unit that already has an
    // enemy out of the turret's reach fails here, before "Init" fires.
    if (!CanAim()) {
        Fail();
        return;
    }
    bhvFireHook(*this, bhvMakeHookId(Tag(), "Init"), nullptr, 0, true);
}

void bhvTURRET::OnStart() { bhvFireHook(*this, bhvMakeHookId(Tag(), "Init"), nullptr, 0, true); }

bool bhvTURRET::IsHeld() const
{
    const aiUNIT* unit = GetOwner();
    return SmtValid() && (GetSmt()->GetUser() || GetSmt()->IsReservedFor(GetEntry(), unit));
}

bool bhvTURRET::CanAim() const
{
    const aiUNIT* unit = GetOwner();
    if ((m_turretFlags & bhvTURRET_NO_ANGLES) || !unit || !unit->GetEnemy())
        return true;
    // Stays null when the object is not held, and a null turret answers false: with an enemy
    // present, doubt counts as unable to aim.
    const propTURRET_AIM* turret = IsHeld() ? aiTurretOf(*GetSmt()) : nullptr;
    return turret && turret->CanAim(unit->GetAimPoint());
}

bool bhvTURRET::AttachStep()
{
    if (!bhvSMART::AttachStep())
        return false;
    TurretStopWeapon(*this);
    return true;
}

void bhvTURRET::UpdateLate()
{
    static const dsSTRID turret("turret");
    const aiBODY* body = TurretBodyOf(*this);
    if (body && body->HasStateFlag(turret))
        m_turretFlags |= bhvTURRET_IN_STATE;
    else
        m_turretFlags &= ~bhvTURRET_IN_STATE;
    if (!CanAim())
        TurretSendDetach(*this);
    bhvSMART::UpdateLate();
}

void bhvTURRET::UpdateBackground()
{
    if (IsOpen() && (!SmtValid() || GetSmt()->IsOccupied(GetEntry(), GetOwner())))
        Finish();
}

void bhvTURRET::OnTop()
{
    const bhvBASE* above = GetStack() ? GetStack()->AboveIfBackground(this) : nullptr;
    if (above && above->IsOpen())
        return;
    if (IsHeld() && !GetSmt()->IsOccupied(GetEntry(), GetOwner()) && CanAim())
        TopSignalB();
    else
        Fail();
}

void bhvTURRET::Finish()
{
    // Finishing a behaviour that is no longer open skips these steps, so "Term" does not fire for
    // it; the smart Finish runs either way.
    if (IsOpen()) {
        TurretStopWeapon(*this);
        TurretSendDetach(*this);
        bhvFireHook(*this, bhvMakeHookId(Tag(), "Term"), nullptr, 0, true);
    }
    bhvSMART::Finish();
}

void bhvTURRET::TopSignalC()
{
    // A reservation is enough for IsHeld but not here: the hook's argument is the user's script
    // object, so there must be a user.
    if (!SmtValid() || !GetSmt()->GetUser())
        return;
    dsDATA argument;
    dsDataFromObjectRef(argument, GetSmt()->GetUser()->GetSslObj());
    bhvFireHook(*this, bhvMakeHookId(Tag(), "BeforeDeath"), &argument, 1, true);
}

void bhvTURRET::FillShootRequest(aiSHOOT_REQUEST& request) { request.turretMode = 2; }
