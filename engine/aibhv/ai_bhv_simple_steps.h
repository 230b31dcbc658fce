// The simple layer's frame helpers as inline definitions: the pose gate
// (CanPose), the aim mode's evaluation (EvaluateAimMode) and application
// (ApplyAimMode) and the move handed to the body (SendMove), with the
// contracts ai_bhv_simple.h gives. ai_bhv_simple.cpp defines those four on
// these; a behaviour whose own frame calls them every frame (the path
// walk) includes this header to have them inline there, where its unit
// and body are already at hand. The layer's late step
// (bhvSIMPLE::LateLayerStep) is defined here too, with the navigation
// agent's frame inline in it: a source that calls it includes this header.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_nav_agent_frame.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/appstate/gs_frame_state.h"

namespace bhv_steps {

// bhvSetForceFullAim's switch.
inline bool gForceFullAim = false;

inline aiBODY* BodyOf(const bhvBASE& behaviour)
{
    aiUNIT* unit = behaviour.GetOwner();
    return unit ? unit->GetBody() : nullptr;
}

// A named event to the body; an empty or unset name sends nothing.
inline void SendNamedEvent(aiBODY* body, dsSTRID event)
{
    if (body && event.IsValid() && !event.IsEmpty())
        body->SendEvent(event);
}

// CanPose's answer for a behaviour's unit, which the caller holds: true
// while the body does not fall (and without a unit).
[[gnu::always_inline]] inline bool CanPoseUnit(const aiUNIT* unit)
{
    return !unit || !(unit->GetState().stateWord & aiSTATE_BODY_FALLING);
}

// The aim mode as the behaviour's shooting phase (which a caller that has
// just set it passes as it is) and the state of its unit (which the caller
// holds) decide it.
[[gnu::always_inline]] inline int32_t EvaluateAimModeInPhase(const aiUNIT* unit, int32_t mode, int32_t phase,
                                                             bhvSIMPLE& behaviour)
{
    if (!unit)
        return mode;
    const aiSTATE& state = unit->GetState();
    bool toFinal = false;   // the step every phase but 3 ends in
    switch (phase) {
    case 1:
        if (mode == 0)
            toFinal = true;
        else if (bhvWeaponUserOf(behaviour).IsBusy())
            mode = 3;
        else if (state.aimWord & aiAIM_HOLD_LOOK)
            mode = 0;
        else if (!(state.motionFlags & aiMOTION_AIMING))
            mode = 0;
        else
            toFinal = true;
        break;
    case 2:
        if (!(state.motionFlags & aiMOTION_AIMING))
            mode = 0;
        else
            toFinal = true;
        break;
    case 3: mode = 0; break;
    default: toFinal = true; break;
    }
    if (toFinal && mode == 1)
        mode = (state.hideoutWord & aiHO_SIDE_OUT) ? 3 : 0;
    // The state word's three overrides, tested one by one only when one
    // of them is set.
    if (const uint32_t word = state.stateWord;
        word & (aiSTATE_FORCE_NO_AIM | aiSTATE_FORCE_AIM | aiSTATE_SEND_NO_AIM)) {
        if (word & aiSTATE_FORCE_NO_AIM)
            mode = 0;
        if ((word & aiSTATE_FORCE_AIM) && mode == 0)
            mode = 3;
        if (word & aiSTATE_SEND_NO_AIM)
            mode = 4;
    }
    return mode;
}

[[gnu::always_inline]] inline int32_t EvaluateAimModeOf(const aiUNIT* unit, int32_t mode, bhvSIMPLE& behaviour)
{
    return EvaluateAimModeInPhase(unit, mode, behaviour.shootingPhase, behaviour);
}

[[gnu::always_inline]] inline int32_t EvaluateAimMode(int32_t mode, bhvSIMPLE& behaviour)
{
    return EvaluateAimModeOf(behaviour.GetOwner(), mode, behaviour);
}

// The mode applied to the unit's body (a caller that holds both passes
// them; nothing without either).
[[gnu::always_inline]] inline void ApplyAimModeTo(aiUNIT* unit, aiBODY* body, int32_t mode)
{
    if (gForceFullAim)
        mode = 3;
    if (!unit || !body)
        return;
    aiSTATE& state = unit->GetState();
    switch (mode) {
    case 0:
        body->SendEvent(bhvAimingEvent(0));
        if (!(state.aimWord & aiAIM_HOLD_LOOK))
            body->SetAimTarget(unit->GetLookPoint());
        return;
    case 2:
    case 3: body->SendEvent(bhvAimingEvent(mode)); break;
    case 4:
        if (!(state.stateWord & aiSTATE_NO_AIM_SENT)) {
            body->SendEvent(bhvAimingEvent(0));
            state.stateWord |= aiSTATE_NO_AIM_SENT;
        }
        break;
    default: return;
    }
    body->SetAimTarget(unit->GetAimPoint());
}

[[gnu::always_inline]] inline void ApplyAimMode(bhvSIMPLE& behaviour, int32_t mode)
{
    aiUNIT* unit = behaviour.GetOwner();
    ApplyAimModeTo(unit, unit ? unit->GetBody() : nullptr, mode);
}

// A move that differs from the one held: the held move's end event, the
// new one's start event, and the new one held (ownMoveHeld cleared). Out of
// line: a steady walk hands the body the move it holds.
void ChangeMove(bhvSIMPLE& behaviour, aiBODY* body, const aiMOVE_RECORD& move);

// What SendMoveTo and SendOwnMoveTo do once the request holds the move:
// the move event and the target to the body, and the move flags.
[[gnu::always_inline]] inline void HandMoveTo(bhvSIMPLE& behaviour, aiBODY* body, const aiMOVE_RECORD& move,
                                              const m3dV& target, bool run)
{
    SendNamedEvent(body, move.moveEvent);
    // The body's move request carries the run flag as its stop byte: the
    // move asks a stop at its target (precise arrival, a sharp turn).
    if (body)
        body->SetMoveTarget(target, run ? 1.0f : 0.0f);
    behaviour.moveFlags = (behaviour.moveFlags & ~(bhvMOVE_STANDING | bhvMOVE_SENDING)) | bhvMOVE_ACTIVE;
}

// SendMove to the behaviour's body, which the caller holds.
[[gnu::always_inline]] inline void SendMoveTo(bhvSIMPLE& behaviour, aiBODY* body, const aiMOVE_RECORD& move,
                                              const m3dV& target, bool& run, float speed)
{
    if (!move.hasEvents)
        run = false;
    if (!behaviour.moveRequest.SameMove(move))
        ChangeMove(behaviour, body, move);
    // The speed is the navigation's, not a stop: a distance passed as the
    // stop byte asked a stop on every move and dropped it under a metre
    // from the target.
    (void)speed;
    HandMoveTo(behaviour, body, move, target, run);
}

// SendMoveTo for the record the behaviour's class sends every frame, which
// clears ownMoveHeld whenever it changes that record: once the request
// holds it, the two are not compared again until one of them changes.
[[gnu::always_inline]] inline void SendOwnMoveTo(bhvSIMPLE& behaviour, aiBODY* body, const aiMOVE_RECORD& move,
                                                 const m3dV& target, bool& run)
{
    if (!move.hasEvents)
        run = false;
    if (!behaviour.ownMoveHeld) {
        if (!behaviour.moveRequest.SameMove(move))
            ChangeMove(behaviour, body, move);
        behaviour.ownMoveHeld = true;
    }
    HandMoveTo(behaviour, body, move, target, run);
}

[[gnu::always_inline]] inline void SendMove(bhvSIMPLE& behaviour, const aiMOVE_RECORD& move, const m3dV& target,
                                            bool& run, float speed)
{
    SendMoveTo(behaviour, BodyOf(behaviour), move, target, run, speed);
}

}   // namespace bhv_steps

[[gnu::always_inline]] inline void bhvSIMPLE::LateLayerStep(aiUNIT* unit, bool mayMove)
{
    if (unit && unit->navAgent)
        unit->navAgent->Update(mayMove, gsFRAME_STATE::GetFrameTime());
    if (!m_queuedHooks.IsEmpty())
        FireQueuedHooks(*this);
}
