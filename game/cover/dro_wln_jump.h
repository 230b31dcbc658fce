// The weightless jumps between hideouts: "wln_jump" (bfsmWLN_JUMP_STATE)
// and "wln_jump_shoot" (bfsmWLN_JUMP_SHOOT_STATE), which may turn and
// shoot in flight.
//
// A jump runs in phases: 1 the start (a push-off chosen by distance and
// direction, bfsmWlnJumpStartKind and bfsmWlnJumpDirection), 2 the flight
// (a bfsmWLN_FLIGHT to the target point, its speed factor from
// bfsmWlnFlightSpeed), 3 the arrival (a stop chosen by how the character
// meets the target, or a chain straight into the next jump), 4 the landing
// (the character takes the hideout), 5 failed. The machine's description
// puts one jump state per phase: each entry takes the phase and the
// targets the body's hideout block hands it (bfsmBODY_HO_DATA), and each
// state writes there what the next must do. Poll is the phase step; the
// state is finished once the step says so, or, in the start, once its
// push-off has played (or there is none).
//
// Requests (data m3dHANDLE_LIST): "wln_ho__jump" and
// "wln_ho__jump_leave_wln" start a jump, "wln_ho__jump_enter_wln" one
// that enters weightlessness ("ZG_START_ENTRY", the held hideout let go);
// each goes to the other machines (bfsmWLN_JUMP_SYNC) where this one has
// authority. A received record starts the jump when none runs, else adds
// its targets (appended, or replacing the pending ones);
// "sync__change_apply_offline" puts them on the block's list while the
// state is not running (appended, or after the first). "hideout__jump_clear_list"
// clears the pending targets; "wln_ho__jump_replace_list" makes its first
// target the flight's and the rest the pending ones. The query
// bfsmJUMP_TARGETS_QUERY answers the current point, the target and the
// pending ones.
//
// Events sent to the machine: "hideout__enter" (an empty hoHANDLE_LIST:
// the landing point is the block's held hideout, which "wln_ho" takes on
// entry), "hideout__leave", "wpn__start_shooting",
// "jump_start_fast_shooting", "wln_ho__jump_interrupt" and the
// description's "nameEventHoAttach" and "nameEventHoDetach". The
// push-off, stop and flying animations play on the state itself.
//
// With "isScanSmt" an arrival at a point whose owner has a smart object
// starts its first use action (bfsmWlnStartSmartObject) and hands the
// rest to the body.
//
// "wln_jump_shoot" asks the shoot state and the aim target in flight: it
// shoots once the flight target is at least "distEnableShooting" away,
// and once it shot it keeps shooting to the landing; a local player turns
// through the full-turn animation "jump_fly_360" (its phase following the
// aim at "speed360AngleTurn"), others play ("jump_fly", "aiming"), and a
// firing character "jump_fly_shooting". Leaving it zeroes the flight turn
// and marks a shot jump in the block (0x2000).
//
// The landing of an AI unit is logged (bfsmWlnLandingLine): where it is,
// its facing, and how far its placement is from the goal placement, the
// landing point's turned frame.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_states.h"
#include "game/cover/dro_wln_states_data.h"

class propBASE;

// The query of the points a jump still goes through.
struct bfsmJUMP_TARGETS_QUERY {
    bfsmHO_TARGETS targets;
};

// One jump's record, reset on every entry.
struct bfsmWLN_JUMP_RECORD {
    animSEQ_REF start{-1, -1};
    animSEQ_REF action{-1, -1};
    bool actionStarted = false;
    bool shot = false;
    bool attackPending = false;
    dsSHARED_PTR<hoMOVER> source;
    bfsmHO_TARGETS pending;
    dsSHARED_PTR<hoMOVER> target;
    bfsmROOT_SCALE scale{0.0f, 2000000.0f, 0.0f, 2000000.0f};
    int32_t phase = bfsmJUMP_NONE;
    float flightTime = 0.0f;
    float timeMax = 0.0f;
    float timeMin = 1.0f;
    float coefMax = 1.0f;
    float coefMin = 1.0f;
    // The start kind and direction chosen (the null id for none).
    dsSTRID startKind;
    dsSTRID direction;
    dsSTRID stopKind;
    bool stepped = false;       // the start's step has run
    bool startPlayed = false;   // and played a push-off
};

class bfsmWLN_JUMP_STATE : public bfsmBASE_ACTION_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    void PostUpdate() override;
    bool Poll() override;
    bool IsFinished() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    void BindAnimations(const objBODY_SET& set) override;
    // Whether the character shot during this jump.
    virtual bool ShotDuringJump() const { return false; }

    void OnJump(m3dHANDLE_LIST* request) { StartJump(request, true); }
    void OnJumpEnterWln(m3dHANDLE_LIST* request);
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnChangeApplyOffline(fsmSYNC_RECORD* record);
    void OnClearList() { m_jump.pending.Clear(); }
    void OnReplaceList(m3dHANDLE_LIST* list);
    bool OnQueryTargets(bfsmJUMP_TARGETS_QUERY* query);

    // Starts a jump from the request (sync: sent to the other machines
    // where this one has authority).
    void StartJump(const m3dHANDLE_LIST* request, bool sync);
    // The phase step: true when the state is done.
    bool PhaseStep();

    // Whether the character is a local player, for a record without a
    // body; with a body its owner decides.
    void SetLocalPlayer(bool on) { m_localPlayer = on ? 1 : 0; }

    const bfsmWLN_JUMP_RECORD& Jump() const { return m_jump; }
    bfsmBODY_HO_DATA* Block() { return m_body.Block(*this); }

protected:
    const bfsmWLN_JUMP_PARAMS* Params() const { return static_cast<const bfsmWLN_JUMP_PARAMS*>(GetDescription()); }
    bool LocalPlayer() const { return m_localPlayer >= 0 ? m_localPlayer == 1 : IsLocalPlayer(); }
    animSEQ_REF PickAnim(dsSTRID kind, dsSTRID qualifier) const { return m_anims.Pick(kind, qualifier); }
    void ResetJump();
    // The current interaction's point; null for none.
    dsSHARED_PTR<hoMOVER> CurrentPoint() const;
    // The point made the body's current interaction: a flight to it from
    // where the character is, or holding it.
    void AttachPoint(const dsSHARED_PTR<hoMOVER>& point, bool holding);
    void ArrivalCheck();
    void SendNamed(dsSTRID name);
    // An AI unit's landing on the point, logged (bfsmWlnLandingLine).
    void LogLanding(const hoMOVER* landing) const;

    bfsmWLN_JUMP_RECORD m_jump;
    bfsmWLN_ANIMS m_anims;
    mutable bfsmWLN_BODY m_body;
    int32_t m_localPlayer = -1;
    bool m_stepDone = false;
};

class bfsmWLN_JUMP_SHOOT_STATE : public bfsmWLN_JUMP_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    bool ShotDuringJump() const override { return m_jump.shot; }

    // The full-turn animation's phase (seconds into it).
    float TurnPhase() const { return m_turnPhase; }
    bool IsShooting() const { return m_shooting; }

private:
    animSEQ_REF m_fly360{-1, -1};
    float m_turnPhase = 0.0f;
    bool m_shooting = false;
};

// Starts the first use action of the smart object at a jump's landing
// for the user, the owner of the landing state's body ("isScanSmt"): the
// smart object's entries the user may enter (a player by the entries'
// player bit, every other user by the AI bit) and that no other user
// occupies are its use actions, and the first of them takes the user
// (smtOBJ::AttachNow). False for a property that is not "prop_smt", one
// without a smart object, no user, no such entry, or a refused attach.
bool bfsmWlnStartSmartObject(propBASE& smartObject, iaIACTOR* user);
// The user a weightless state's use actions are for: its body's owner;
// null without a body.
iaIACTOR* bfsmWlnBodyUser(const bfsmBODY_STATE& state);

// The line an AI unit's landing logs: "ai: WHO lands on WHERE at (X, Y, Z)
// facing (FX, FY, FZ), D from its goal placement and A degrees off its
// orientation" (D the distance between the two positions, A the widest
// angle between their axes), with a newline.
std::string bfsmWlnLandingLine(const char* who, const char* where, const m3dMATR& body, const m3dMATR& goal);
// The name of the hideout a point is on: "INSTANCE/OBJECT" for a record
// of an instance, the object's name for the level's own; "" for none.
std::string bfsmWlnHideoutName(const hoMOVER* point);

// The full-turn phase's target for the aim: g the angle between the
// character's forward and the aim, r the turning side, length the
// animation's; the current phase y is moved by a length when that is the
// shorter way.
float bfsmWlnTurnTarget(float g, bool r, float length, float y);
// The share f of the flight turn at angle g (degrees).
float bfsmWlnTurnShare(float g);
