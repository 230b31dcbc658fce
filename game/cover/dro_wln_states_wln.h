// The state "wln": a character floating free in zero gravity, idle,
// aiming or shooting, that also turns a grappler request into a jump.
//
// Each update it asks the state above it the shoot state and the aim
// target (bfsmSHOOT_STATE_QUERY, bfsmAIM_TARGET_QUERY), runs the aim hold
// (bfsmWLN_AIM_HOLD with "timeAiming") and plays the chosen kind's
// animation for the held weapon kind from its table ("animation": groups
// the kinds "idle", "idle_aim", "shoot_aim", keys the weapon kinds), mode
// 5 for "shoot_aim" while the body's hideout flag 0x200 is set; one
// animation is drawn per kind and kept while the kind and the weapon stay.
// The block's aim direction points at the aim target.
//
// "wln_ho__try_jump_grappler" (m3dHANDLE_LIST): with authority the request
// goes to the other machines (bfsmWLN_SYNC); when its first target has a
// frame the targets become the block's, the next jump phase flight (2),
// and it sends bfsmWlnGrapplerEvent's event and "aiming__set_fixed" (the
// direction to the target). A received bfsmWLN_SYNC does the same (the
// grappler flag set from it) and always sends "wln_ho__jump_grappler".
// "aiming__keep_aimed" restarts the hold from "timeAiming".
//
// It may not be left while the shoot animation it started last is the
// current one of its layer, plays once and has not finished.
//
// Each update marks the frame weightless (bfsmWLN_BODY::KeepWeightless): a
// weightless character does not fall under the world's gravity, and a push
// or a set speed still moves it ("wln_ho" and the jumps, which place the
// character themselves, also freeze its velocity).
//
// Main thread only.
#pragma once

#include <memory>

#include "game/cover/dro_wln_states.h"
#include "game/cover/dro_wln_states_data.h"

struct m3dHANDLE_LIST;
class hideout_sys;

// The hideout system the weightless network records name points through:
// the game's, else one of the engine's kept for the program.
hideout_sys& bfsmWlnHideoutSys();
// The outermost state above (the machine); the state itself at the top.
fsmSTATE& bfsmWlnMachine(fsmSTATE& state);

class bfsmWLN_STATE : public bfsmBASE_ACTION_STATE {
public:
    void Enter() override;
    void Update(float dt) override;
    bool IsFinished() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    void BindAnimations(const objBODY_SET& set) override;

    void OnGrapplerRequest(m3dHANDLE_LIST* request);
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnKeepAimed();

    // The kind played last ("idle", "idle_aim", "shoot_aim").
    dsSTRID Kind() const { return m_kind; }
    float AimTimer() const { return m_hold.timer; }
    const animSEQ_REF& LastShoot() const { return m_lastShoot; }

private:
    const bfsmWLN_PARAMS* Params() const { return static_cast<const bfsmWLN_PARAMS*>(GetDescription()); }
    void TakeTargets(const bfsmHO_TARGETS& targets, bool received);

    bfsmWLN_ANIMS m_anims;
    bfsmWLN_BODY m_body;
    animSEQ_REF m_idle{-1, -1};
    animSEQ_REF m_idleAim{-1, -1};
    animSEQ_REF m_shootAim{-1, -1};
    animSEQ_REF m_lastShoot{-1, -1};
    dsSTRID m_weapon;
    dsSTRID m_kind;
    bfsmWLN_AIM_HOLD m_hold;
};
