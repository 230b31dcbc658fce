// The state type "base": the root of the full-featured body states.
//
// Its description (bfsmBASE_DESC) carries what such states share, read by
// Load over a copy of the parent's:
//   "body"         a section: the body parameters (bfsmBODY_PARAMS) applied
//                  while the state is current; without one, the copied
//                  record (given or not) stays; the same section gives
//                  the state's body settings (bfsmBODY_SETTINGS: its parts,
//                  procedural mode and collision sphere) over the copied
//                  ones;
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
// The duties and handlers are bfsmBASE_DUTIES's, so that a state of another
// kind can take them (bsm_base_action.h: the action state with the base's
// keys, duties and events).
//
// Main thread only.
#pragma once

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_sorted_array.h"

class fsmEVENT_MAP;
class fsmSTATE_FACTORY;
struct bfsmMOVE_REQUEST;

// What a state of the base's behaviour reads from its section (the keys
// above), over a copy of its parent's.
struct bfsmBASE_PARAMS {
    // Reads the keys present.
    void Read(psSECTION section);
    void CopyFrom(const bfsmBASE_PARAMS& source);
    // Whether the event is kept off synchronisation: the null id always,
    // else an id of "skipSyncList".
    bool IsSyncSkipped(dsSTRID eventId) const;

    bfsmBODY_PARAMS bodyParams;
    bool hasBodyParams = false;
    bfsmBODY_SETTINGS bodySettings;
    STRID_FLAGS properties;
    STRID_FLAGS propertiesOnFinish;
    dsSORTED_VECTOR<dsSTRID, dsSORT_BY_ID> skipSyncList;
    bool keepAimed = false;
    bool isCdtStay = false;
    bool isControlGroupActionClampMode = false;
};

// The parameters of the state the description of `state` belongs to;
// null for a description without them.
const bfsmBASE_PARAMS* bfsmBaseParamsOf(const fsmSTATE& state);

// The base's duties and handlers, for the type "base" and for the states
// that take its behaviour over another kind (bsm_base_action.h). The
// parameters are those of the state's description (null: the duties that
// need them do nothing).
class bfsmBASE_DUTIES {
public:
    void Enter(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params);
    void Exit(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params);
    void Update(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params);
    void ApplyFrame(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params);
    bool Poll(bfsmBODY_STATE& state);

    // Whether "move_floor__placed" was raised (or the character was placed
    // already) in this activation.
    bool IsPlacedReported() const { return m_placedReported; }

    // Adds the handlers (see the top) to a class's map.
    static void AddHandlers(fsmEVENT_MAP& map);

    static void OnApplySpeed(bfsmBODY_STATE& state, m3dV* velocity);
    static void OnApplyAngularSpeed(bfsmBODY_STATE& state, m3dV* velocity);
    static void OnApplyAccel(bfsmBODY_STATE& state, m3dV* acceleration);
    static void OnSetSpeed(bfsmBODY_STATE& state, m3dV* velocity);
    static void OnOrientUp(bfsmBODY_STATE& state, m3dV* up);
    static void OnGravity(bfsmBODY_STATE& state, m3dV* gravity);
    static void OnAimTarget(bfsmBODY_STATE& state, m3dV* target);
    static void OnMoveSet(bfsmBODY_STATE& state, bfsmMOVE_REQUEST* request);
    // Sets (ON) or clears a bit of the body flags or of the second flag word.
    template <uint32_t BITS, bool ON>
    static void SetFlag(bfsmBODY_STATE& state);
    template <uint32_t BITS, bool ON>
    static void SetFlag2(bfsmBODY_STATE& state);
    // The group-action clamp switches: only in clamp mode.
    static void OnKeepClampedOn(bfsmBODY_STATE& state);
    static void OnKeepClampedOff(bfsmBODY_STATE& state);
    // "hideout__jump_clear_list": the body's handle list keeps its first.
    static void OnJumpClearList(bfsmBODY_STATE& state);
    // The query hoHANDLE_LIST: the body's handles appended to the query's
    // list; true (false without a record or list).
    static bool OnQueryHandles(bfsmBODY_STATE& state, hoHANDLE_LIST* list);

private:
    bool m_placedReported = false;
};

template <uint32_t BITS, bool ON>
inline void bfsmBASE_DUTIES::SetFlag(bfsmBODY_STATE& state)
{
    if (bfsmBODY_DATA* data = state.Data())
        data->states.flags = ON ? data->states.flags | BITS : data->states.flags & ~BITS;
}

template <uint32_t BITS, bool ON>
inline void bfsmBASE_DUTIES::SetFlag2(bfsmBODY_STATE& state)
{
    if (bfsmBODY_DATA* data = state.Data())
        data->states.flags2 = ON ? data->states.flags2 | BITS : data->states.flags2 & ~BITS;
}

class bfsmBASE_DESC : public bfsmBODY_STATE_DESC, public bfsmBASE_PARAMS {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);
};

class bfsmBASE_STATE : public bfsmBODY_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    void ApplyFrame() override;
    bool Poll() override;
    bool IsSyncSkipped(dsSTRID eventId) const;

    bool IsPlacedReported() const { return m_duties.IsPlacedReported(); }

protected:
    const bfsmBASE_DESC* BaseDesc() const { return m_baseDesc; }
    void DescriptionChanged() override;

private:
    bfsmBASE_DUTIES m_duties;
    // The description as the base's (null for another kind), kept when it
    // is set.
    const bfsmBASE_DESC* m_baseDesc = nullptr;
};

void bfsmAddBaseKind(fsmSTATE_FACTORY& registry);
