/*
 * Carries a behaviour's shooting, posing and moving to its unit's body and weapon user. Update
 * submits a shoot request if ShotGate is open, leaves the outcome in the flags, then looks and
 * poses; UpdateLate runs the navigation and fires the queued hooks. The stored moveRequest
 * remembers which move the body was told to start, so that its end event goes out before another
 * move starts or when the move is dropped. The aim and move functions pass on to the inline steps
 * in bhv_steps, so both ways of calling act alike.
 */
#include "engine/aibhv/ai_bhv_simple.h"

#include <cstring>
#include <utility>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_simple_steps.h"
#include "engine/ps/ps_section.h"

namespace {

aiBODY* SimpleBodyOf(const bhvBASE& behaviour) { return bhv_steps::BodyOf(behaviour); }

void SimpleSendEvent(const bhvBASE& behaviour, dsSTRID event)
{
    bhv_steps::SendNamedEvent(SimpleBodyOf(behaviour), event);
}

}   // namespace

wpnUSER_BASE& bhvWeaponUserOf(const bhvBASE& behaviour)
{
    aiBODY* body = SimpleBodyOf(behaviour);
    // Callers get a reference they need not test, even without a unit or body.
    return body ? body->GetWeaponUser() : *wpnUSER_BASE::Null().Get();
}

bhvPARAMS& bhvSIMPLE::GetDefaultParams()
{
    static bhvSIMPLE_PARAMS params;
    // One static object serves every call: it is reset here so that a caller's changes do not leak
    // into the next use, and a reference kept from an earlier call sees the reset too.
    params = bhvSIMPLE_PARAMS();
    return params;
}

void bhvSIMPLE::ApplyParams(const bhvPARAMS& params)
{
    bhvBASE::ApplyParams(params);
    // Parameters of another type leave both common values as they were.
    if (const auto* simple = dynamic_cast<const bhvSIMPLE_PARAMS*>(&params)) {
        commonFloat = simple->commonFloat;
        commonInt = simple->commonInt;
    }
}

void bhvSIMPLE::Update()
{
    // Shooting comes first because it sets shootingPhase, which the aim mode's evaluation reads; a
    // pose step run earlier would judge by the phase of the frame before.
    ShootStep();
    LookStep();
    if (CanPose())
        PoseStep();
}

void bhvSIMPLE::UpdateLate() { LateLayerStep(GetOwner(), MayMove()); }

void bhvSIMPLE::TopSignalB()
{
    DropMoveRequest(*this);
    // DropMoveRequest leaves bhvMOVE_STANDING set; this clears it as well.
    moveFlags = 0;
}

bool bhvSIMPLE::AcceptsHook(const char* target, dsSTRID event)
{
    if (!target || std::strcmp(target, Tag()) != 0 || event.IsEmpty())
        return false;
    // Nothing fires here: the event waits for FireQueuedHooks in the late step.
    m_queuedHooks.Push(event);
    return true;
}

void bhvSIMPLE::Activate()
{
    TopSignalB();
    if (aiUNIT* unit = GetOwner(); unit && unit->hoAgent)
        unit->hoAgent->UpdateHideout();
}

bool bhvSIMPLE::ShootRequestAccepted()
{
    // The request is only asked about, not handed over. It is filled by the same virtual function
    // as a real submission, so an override changes both.
    aiSHOOT_REQUEST request;
    FillShootRequest(request);
    return bhvWeaponUserOf(*this).AcceptsShoot(request);
}

void bhvSIMPLE::FillShootRequest(aiSHOOT_REQUEST& request)
{
    request.valid = false;
    aiUNIT* unit = GetOwner();
    if ((flags & bhvSHOOT_SIDE_LOW) && unit && !(unit->GetState().hideoutWord & aiHO_SIDE_OUT))
        request.directFire = false;
}

bool bhvSIMPLE::SubmitShootToUnit(aiSHOOT_REQUEST& request)
{
    FillShootRequest(request);
    return bhvWeaponUserOf(*this).TakeShoot(request);
}

bool bhvSIMPLE::CanPose() { return bhv_steps::CanPoseUnit(GetOwner()); }

void bhvSIMPLE::ShootStep()
{
    SubmitShootRequest(*this);
    shootingPhase = 1;
}

bool bhvSIMPLE::ShotGate()
{
    if (!(flags & bhvSHOOT_ALLOWED))
        return false;
    aiUNIT* unit = GetOwner();
    if (!unit)
        return false;
    const aiSTATE& state = unit->GetState();
    wpnUSER_BASE& user = bhvWeaponUserOf(*this);
    // bhvSHOOT_SIDE_OUT wins when both side bits are set. With only bhvSHOOT_SIDE_LOW, a hideout
    // word of 0x40 passes here, and FillShootRequest then takes away direct fire because 0x20 is
    // clear.
    if (flags & bhvSHOOT_SIDE_OUT) {
        if (!(state.hideoutWord & aiHO_SIDE_OUT))
            return false;
    } else if ((flags & bhvSHOOT_SIDE_LOW) && !(state.hideoutWord & aiHO_SIDE_LOW)) {
        return false;
    }
    if ((state.hideoutWord & aiHO_NO_FIRE) || user.HasNoWeapons())
        return false;
    return user.MayStartShot();
}

// --- shared operations ---------------------------------------------------------------------

void SubmitShootRequest(bhvSIMPLE& behaviour)
{
    // The old result goes first, so that exactly one result bit is set afterwards: flags 0x130000
    // (taken) become 0x430000 when this request is refused.
    behaviour.flags &= ~bhvSHOOT_RESULT_MASK;
    aiUNIT* unit = behaviour.GetOwner();
    if (!behaviour.ShotGate()) {
        behaviour.flags |= bhvSHOOT_GATE_SHUT;
        if (unit)
            unit->GetState().burstCounter = 0;
        return;
    }
    aiSHOOT_REQUEST request;
    request.isNew = true;
    const bool taken = behaviour.SubmitShootToUnit(request);
    behaviour.flags |= taken ? bhvSHOOT_TAKEN : bhvSHOOT_REFUSED;
    // Counts requests taken in a row: taken, taken, refused gives 1, 2, 0. A closed gate resets it
    // above.
    if (unit)
        unit->GetState().burstCounter = taken ? unit->GetState().burstCounter + 1 : 0;
}

int32_t EvaluateAimMode(int32_t mode, bhvSIMPLE& behaviour) { return bhv_steps::EvaluateAimMode(mode, behaviour); }

dsSTRID bhvStandEvent()
{
    static const dsSTRID stand("move__stand");
    return stand;
}

void ApplyAimMode(bhvSIMPLE& behaviour, int32_t mode) { bhv_steps::ApplyAimMode(behaviour, mode); }

void bhvTurnLookToward(aiUNIT& unit, const m3dV& point, float rate)
{
    const m3dV& look = unit.GetLookPoint();
    // A linear step: a look coordinate of 2 and a point coordinate of 10 at rate 0.25 give 4.
    // SetAimPoints takes both points, so the aim point is passed back as it was.
    unit.SetAimPoints(look + (point - look) * rate, unit.GetAimPoint());
}

void bhvSetForceFullAim(bool on) { bhv_steps::gForceFullAim = on; }

bool bhvForceFullAim() { return bhv_steps::gForceFullAim; }

void StandStill(bhvSIMPLE& behaviour)
{
    // DropMoveRequest does not touch this flag. It also sends the held move's end event, which so
    // reaches the body before the stand event.
    behaviour.moveFlags |= bhvMOVE_STANDING;
    DropMoveRequest(behaviour);
    SimpleSendEvent(behaviour, bhvStandEvent());
}

void bhv_steps::ChangeMove(bhvSIMPLE& behaviour, aiBODY* body, const aiMOVE_RECORD& move)
{
    aiMOVE_RECORD& stored = behaviour.moveRequest;
    // The held move ends before the new one starts; with no move held there is nothing to end.
    if (stored.IsValid())
        SendNamedEvent(body, stored.endEvent);
    SendNamedEvent(body, move.startEvent);
    stored = move;
    // The new record need not be the class's own; SendOwnMoveTo sets the flag again after this
    // call when it is.
    behaviour.ownMoveHeld = false;
}

void SendMove(bhvSIMPLE& behaviour, const aiMOVE_RECORD& move, const m3dV& target, bool& run, float speed)
{
    bhv_steps::SendMove(behaviour, move, target, run, speed);
}

void DropMoveRequest(bhvSIMPLE& behaviour)
{
    behaviour.moveFlags &= ~(bhvMOVE_SENDING | bhvMOVE_ACTIVE);
    behaviour.ownMoveHeld = false;
    if (behaviour.moveRequest.IsValid()) {
        SimpleSendEvent(behaviour, behaviour.moveRequest.endEvent);
        // With the record emptied, a second drop sends no second end event.
        behaviour.moveRequest = aiMOVE_RECORD();
    }
}

void FinishAndMarkHlb(bhvSIMPLE& behaviour, uint32_t bit)
{
    behaviour.Finish();
    bhvSTACK* stack = behaviour.GetStack();
    if (!stack)
        return;
    for (bhvBASE* below = stack->Below(&behaviour); below; below = stack->Below(below))
        if (below->kind == bhvHLB_KIND)
            below->flags |= bit;
}

bool FinishNearEnemy(bhvSIMPLE& behaviour, float reach)
{
    const aiUNIT* unit = behaviour.GetOwner();
    // A distance equal to the reach counts as near.
    if (!unit || unit->GetState().enemy.distance > reach)
        return false;
    FinishAndMarkHlb(behaviour, bhvHLB_MARK_A);
    return true;
}

void FireQueuedHooks(bhvSIMPLE& behaviour)
{
    // Most frames queue nothing: no vector to move out and free.
    if (behaviour.m_queuedHooks.IsEmpty())
        return;
    // The queue is moved out before firing, so a hook that queues another adds to the member and
    // not to the vector being walked; the new one waits for the next call.
    dsVECTOR<dsSTRID> queued = std::move(behaviour.m_queuedHooks);
    behaviour.m_queuedHooks.Clear();
    for (dsSTRID hook : queued)
        bhvFireHook(behaviour, hook, nullptr, 0, true);
}
