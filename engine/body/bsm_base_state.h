// The state type "base": the root of the full-featured body states.
//
// Its description (bfsmBASE_DESC) carries what such states share, read by
// Load over a copy of the parent's:
//   "body"         a section: the body parameters (bfsmBODY_PARAMS) applied
//                  while the state is current; without one, the copied
//                  record (given or not) stays;
//   "properties"   names of the state-machine name list raised every frame
//                  while the state is current; they add to the inherited
//                  ones, "~clear~" drops everything before it;
//   "propertiesOnFinish"  names raised when the state is left; never
//                  inherited (cleared first, also when the key is absent);
//   "skipSyncList" event names kept off synchronisation (IsSyncSkipped);
//   "keepAimed", "isCdtStay", "isControlGroupActionClampMode" (booleans,
//                  the current value by default).
//
// The state (bfsmBASE_STATE) does on the body what such states do:
//   Enter   takes the mover's placed answer (a character already placed
//           is not reported again), then, with the description's body
//           parameters, gives them to the body's collision parts and
//           marks them applied (bfsmBODY_PARAMS_APPLIED);
//   Update  turns the aim direction toward the aim target when the
//           properties ask for it ("aim_2_dir", "aim_2_dir_clamp" only while
//           the aim is clamped) or the current animation's MOTION is
//           MOVE_2_AIM; "aim_2_dir_prop", "inherit_speed" and
//           "inherit_angle_speed" set their bits of the second flag word;
//           "isCdtStay" keeps the stay mark on;
//   ApplyFrame  raises the properties; a local player not on the ground
//           raises "falling", any other character with its aim not clamped
//           "flag_is_proc_aim_not_clamped";
//   Poll    raises "move__constrained" and "move__stuck" as the mover
//           reports them, then "move_floor__placed" once an activation
//           (true), else "aiming__disaim" when both disaim bits of the aim
//           state are set (true);
//   Exit    clears the grapple, forced-stop and applied-parameter bits (and
//           the kept group-action clamp in clamp mode), gives the body its
//           own collision parameters back when the state's were applied,
//           captures the ragdoll pose ("smooth_ragdoll": the layer
//           "RagdollPose"), sets the keep-aimed bit with "keepAimed" and
//           raises the finish properties.
// Its events: "phys__apply_speed", "phys__apply_ang_speed",
// "phys__apply_accel" (an m3dV added to the accumulator), "phys__set_speed"
// (the movement part restarts, the m3dV becomes the set velocity, the
// acceleration is zeroed), "orient_up" (the m3dV normalised as the target
// up; one that cannot be normalised changes nothing), "aiming__minizoom",
// "aiming__blind", "aiming__full" (the m3dV becomes the aim target),
// "gravity__normal", "gravity__high" (the body goes under the m3dV's gravity,
// or without one under its stored gravity: bfsmApplyGravity),
// "move__set" (a bfsmMOVE_REQUEST: orientation, velocity and turn always; a
// target other than bfsmNO_POSITION with its stop byte as
// bfsmBODY2_MOVE_FLAG), the pivot turn, jump attack, fast jump, action jump,
// somersault, restart, stealth, wounded and grapple switches of the body
// flags, the group-action clamp switches (clamp mode only) and
// "hideout__jump_clear_list" (the body's handle list keeps its first). The
// query hoHANDLE_LIST appends the body's handles to the query's list.
// Handlers that need data do nothing without it.
//
// Main thread only.
#pragma once

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_sorted_array.h"

class fsmSTATE_FACTORY;
struct bfsmMOVE_REQUEST;

class bfsmBASE_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    // Whether the event is kept off synchronisation: the null id always,
    // else an id of "skipSyncList".
    bool IsSyncSkipped(dsSTRID eventId) const;

    bfsmBODY_PARAMS bodyParams;
    bool hasBodyParams = false;
    STRID_FLAGS properties;
    STRID_FLAGS propertiesOnFinish;
    dsSORTED_VECTOR<dsSTRID, dsSORT_BY_ID> skipSyncList;
    bool keepAimed = false;
    bool isCdtStay = false;
    bool isControlGroupActionClampMode = false;
};

class bfsmBASE_STATE : public bfsmBODY_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    void ApplyFrame() override;
    bool Poll() override;
    bool IsSyncSkipped(dsSTRID eventId) const;

    // The handlers (see the top).
    void OnApplySpeed(m3dV* velocity);
    void OnApplyAngularSpeed(m3dV* velocity);
    void OnApplyAccel(m3dV* acceleration);
    void OnSetSpeed(m3dV* velocity);
    void OnOrientUp(m3dV* up);
    void OnGravity(m3dV* gravity);
    void OnAimTarget(m3dV* target);
    void OnMoveSet(bfsmMOVE_REQUEST* request);
    void OnPivotTurnOn() { SetFlags2(bfsmBODY2_PIVOT_TURN, true); }
    void OnPivotTurnOff() { SetFlags2(bfsmBODY2_PIVOT_TURN, false); }
    void OnJumpAttack() { SetFlags(bfsmBODY_JUMP_ATTACK, true); }
    void OnCancelJumpAttack() { SetFlags(bfsmBODY_JUMP_ATTACK, false); }
    void OnEnableFastJump() { SetFlags(bfsmBODY_FAST_JUMP_OFF, false); }
    void OnDisableFastJump() { SetFlags(bfsmBODY_FAST_JUMP_OFF, true); }
    void OnDisableActionJump() { SetFlags(bfsmBODY_ACTION_JUMP_OFF, true); }
    void OnDisableSomersault() { SetFlags(bfsmBODY_SOMERSAULT_OFF, true); }
    void OnEnableSomersault() { SetFlags(bfsmBODY_SOMERSAULT_OFF, false); }
    void OnRestartShooting() { SetFlags(bfsmBODY_RESTART_SHOOT, true); }
    void OnRestartReloading() { SetFlags(bfsmBODY_RESTART_RELOAD, true); }
    void OnStealthOn() { SetFlags(bfsmBODY_STEALTH, true); }
    void OnStealthOff() { SetFlags(bfsmBODY_STEALTH, false); }
    void OnWoundedOn() { SetFlags(bfsmBODY_WOUNDED, true); }
    void OnWoundedOff() { SetFlags(bfsmBODY_WOUNDED, false); }
    void OnGrappleOn() { SetFlags(bfsmBODY_GRAPPLE, true); }
    void OnGrappleOff() { SetFlags(bfsmBODY_GRAPPLE, false); }
    void OnKeepClampedOn();
    void OnKeepClampedOff();
    // "hideout__jump_clear_list": the body's handle list keeps its first.
    void OnJumpClearList();
    // The query hoHANDLE_LIST: the body's handles appended to the query's
    // list; true (false without a record or list).
    bool OnQueryHandles(hoHANDLE_LIST* list);

    // Whether "move_floor__placed" was raised (or the character was placed
    // already) in this activation.
    bool IsPlacedReported() const { return m_placedReported; }

protected:
    const bfsmBASE_DESC* BaseDesc() const;

private:
    void SetFlags(uint32_t bits, bool on);
    void SetFlags2(uint32_t bits, bool on);

    bool m_placedReported = false;
};

void bfsmAddBaseKind(fsmSTATE_FACTORY& registry);
