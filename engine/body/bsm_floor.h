// The on-foot locomotion states of human characters: the kinds "floor"
// (standing, walking, running, sprinting and stopping, with direction-
// dependent starts, stops and sprints, bsm_floor_choice.h) and
// "floor_idle" (walks to a target and plays idle variations; every walk,
// run or sprint request becomes a walk). Both are offered by the "human"
// registry only.
//
// Both build on the type "base" (bsm_base_state.h): its keys are read
// first, its events answered ("move__set" of "floor" is the floor's own: it
// is ignored while stopping), and its per-frame duties run before the
// floor's own in Enter, Update, Poll and Exit.
//
// Description keys: "timeAiming" (how long the upper body stays aimed:
// none, one number, or a range drawn at each use), "animation" with the
// variant tables "stay", "move", "walk", "sit" (by tool and key); for
// "floor" also "translateList" (events re-raised with a move-mode suffix,
// bfsmTranslateSuffix) and "useTranPjl" (bool).
//
// Move modes (bfsmFLOOR_...): 0 stay, 1 run, 2 walk, 3 stopping, 4
// sprint. Each update raises "loco_stay", "loco_run", "loco_walk" or
// "loco_sprint" with "disable_wpn" (none while stopping), "falling" off
// the ground, "no_action" after 0.5 s without action; the checks raise
// "start_idling" every 12 s of idling and "stop_idling" after
// "move__stop_idling". A walk (any mode but standing) that ends writes a
// line to the debug output: where the character stands, the way it walked
// along the floor, the seconds it took and the lowest and highest height
// of its feet on the way; so does a walk the state is left in. A stop
// paired with the move playing, started as the target comes within its
// length, writes its name and the distance left. A move from standing
// raises its start ("move__move_start", then "action" with the start's
// bfsmPLAY_SEQUENCE) at the next check and plays its own animation after it.
//
// Synchronisation: a change record {mode, 3 bits} on every change and on
// activation while this machine owns the state's synchronisation; an
// update record {orientation bit (set for a local player), the move
// target relative to the instance (packed, at most 40), the wanted
// orientation (packed unit vector) with the bit}. A record with a mode
// beyond 5 is dropped; a received offset or orientation that is zero or
// not finite keeps the previous target or orientation; a received target
// is clamped to the level's box.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_base_state.h"
#include "engine/body/bsm_floor_choice.h"
#include "engine/body/bsm_move_anim_sets.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_rand_value.h"
#include "engine/fsm/fsm_sync.h"

namespace ds {
class BIT_STREAM;
}
struct bfsmMOVE_MODE_QUERY;

// The longest move-target offset the update record carries.
inline constexpr float bfsmFLOOR_OFFSET_MAX = 40.0f;

class bfsmFLOOR_CHANGE_REC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    // False for a mode beyond 5.
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int32_t mode = bfsmFLOOR_STAY;
};

class bfsmFLOOR_SYNC_REC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    // What the owner sends: the offset clamped to 40, the orientation
    // normalised, the bit for a local player.
    void Fill(const bfsmSTATE_BLOCK& states, const m3dV& position, bool localPlayer);

    bool hasOrientation = false;
    m3dV offset{0.0f, 0.0f, 0.0f};
    m3dV orientation{0.0f, 0.0f, 1.0f};
};

class bfsmFLOOR_DESC : public bfsmBASE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    // The names of the "stay", "move" and "sit" tables (not "walk").
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    fsmRAND_VALUE timeAiming;
    animVARIANT_TABLE stay, move, walk, sit;
    // "floor" only.
    dsVECTOR<dsSTRID> translateList;
    bool useTranPjl = false;
};

class bfsmFLOOR_MAIN_DESC : public bfsmFLOOR_DESC {
public:
    // The class map; with a "translateList", a map of the description's
    // own: the class map's handlers, then for each listed event the state's
    // Translate. Made on the first call after a load or a release of the
    // maps.
    const fsmEVENT_MAP* GetEventMap() const override;
    static const fsmEVENT_MAP* ClassEventMap();
    // A list read that changes the map given (a map of its own made before,
    // or a first list where the states took the class map) has every state
    // take its map again at its next delivery.
    void Load(psSECTION section, const char* label) override;

private:
    mutable std::unique_ptr<fsmEVENT_MAP> m_translating;
    mutable uint32_t m_translatingGeneration = 0;
};

class bfsmFLOOR_IDLE_DESC : public bfsmFLOOR_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

// The locomotion request of a frame: the look frame.
struct bfsmLOCO_REQUEST {
    m3dV up{0.0f, 1.0f, 0.0f};
    m3dV move{0.0f, 0.0f, 1.0f};   // towards the move target, in the plane of up
    m3dV look{0.0f, 0.0f, 1.0f};
    float remaining = 0.0f;   // distance to the move target
    float dt = 0.0f;
    bool handled = false;
};

// What the two kinds share, over the base state (bsm_base_state.h): its
// keys, events and per-frame duties come first in each operation.
class bfsmFLOOR_STATE : public bfsmBASE_STATE {
public:
    // False for the current mode (nothing changes); else stores it, clears
    // the pending stop and, while this machine owns the synchronisation,
    // raises its change. The test is inline: most mode requests (a walk
    // order every frame) ask for the mode already on.
    bool SetMoveMode(int32_t mode)
    {
        if (mode == m_mode)
            return false;
        ChangeMoveMode(mode);
        return true;
    }
    int32_t GetMoveMode() const { return m_mode; }
    bool IsStopPending() const { return m_stopPending; }
    bool IsAimHeld() const { return m_aimHeld; }
    bool IsClientMode() const { return m_clientMode; }
    bool IsCrouched() const { return m_crouched; }
    float GetIdleTime() const { return m_idleTime; }
    float GetNoActionTime() const { return m_noActionTime; }
    float GetAimHoldTime() const { return m_aimHoldTime; }
    float GetKeptAimHoldTime() const { return m_keptAimHoldTime; }
    float GetSprintTime() const { return m_sprintTime; }
    int32_t GetDirClass() const { return m_dirTrack.dirClass; }
    // The move animation last asked for; none before one.
    const objBODY_KEY& GetPlayingKey() const { return m_playingKey; }

    void Update(float dt) override;
    void Enter() override;
    // A walk under way ends with the state (its debug line written).
    void Exit() override;
    // The base checks (true when one raised an event), then the idle checks
    // and the pending start: true when it raised it.
    bool Poll() override;
    void BindAnimations(const objBODY_SET& set) override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;

    // The handlers.
    void OnStay();
    void OnStopIdling();
    void OnKeepAimed();
    void OnKeepAimedHack();
    void OnCancelAimed();
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    void OnClientStart() { m_clientMode = true; }
    void OnClientStop() { m_clientMode = false; }
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);
    // The body's current move kind: the move mode.
    bool OnMoveModeQuery(bfsmMOVE_MODE_QUERY* query);

protected:
    const bfsmFLOOR_DESC* Desc() const { return static_cast<const bfsmFLOOR_DESC*>(GetDescription()); }
    // "move__stay": the mode becomes 0 here.
    virtual void StopCheck();
    virtual void LocomotionUpdate(bfsmLOCO_REQUEST& request);
    float DrawAimTime() const;
    bfsmLOCO_REQUEST ComputeRequest(float dt) const;
    // Plays a reference on the animation part; remembered as the playing move.
    void Play(const objBODY_KEY& key);
    dsSTRID TableTool() const;

    int32_t m_mode = bfsmFLOOR_STAY;
    bool m_stopPending = false;
    bool m_aimHeld = false;
    float m_aimHoldTime = 0.0f;
    float m_keptAimHoldTime = 0.0f;
    float m_sprintTime = 0.0f;
    float m_idleTime = 0.0f;
    float m_noActionTime = 0.0f;
    bool m_stopIdlingPending = false;
    bool m_falling = false;
    bool m_crouched = false;
    bool m_clientMode = false;
    // The start a move waits to raise as "action" (none: no sequence), and
    // whether one was raised since the last move from standing.
    bfsmPLAY_SEQUENCE m_pendingAction;
    bool m_startRaised = false;
    bfsmDIR_TRACK m_dirTrack;
    animVARIANT_REFS m_stay, m_move, m_walk, m_sit;
    bool m_bound = false;
    objBODY_KEY m_playingKey;
    const objBODY_SET* m_set = nullptr;

private:
    // The walk under way, for the debug output's line when it ends: the
    // way walked along the floor, the seconds, the lowest and highest
    // height of the feet, where it was last frame.
    struct WALK_RECORD {
        bool on = false;
        float length = 0.0f;
        float time = 0.0f;
        float low = 0.0f;
        float high = 0.0f;
        m3dV last{0.0f, 0.0f, 0.0f};
    };
    // The frame's step into the record: a walk starts in any mode but
    // standing and ends (its line written) when the mode is standing again.
    void RecordWalk(float dt);
    void EndWalkRecord();
    // SetMoveMode's change to a mode other than the current one.
    void ChangeMoveMode(int32_t mode);
    WALK_RECORD m_walkRecord;
};

class bfsmFLOOR : public bfsmFLOOR_STATE {
public:
    void Enter() override;
    // With the rocket launcher, its sprint stops on its layer; a fast
    // turn's play rate goes back to 1.
    void Exit() override;
    void BindAnimations(const objBODY_SET& set) override;

    void OnMoveSet(bfsmMOVE_REQUEST* request);
    void OnWalk();
    void OnRun();
    void OnSprint();
    void OnInertiaForced();
    void OnSitDown() { m_crouched = true; }
    void OnStandUp() { m_crouched = false; }
    // An event of "translateList", after its handlers: raised again with
    // the mode's suffix (bfsmTranslateSuffix).
    void Translate(fsmEVENT_ID eventId);

    // The aim state h of the request (0 none, 1 holding aim, 2 holding a
    // grenade aim, 3 a short random hold).
    int32_t GetAimHold() const { return m_aimHold; }

protected:
    void StopCheck() override;
    void LocomotionUpdate(bfsmLOCO_REQUEST& request) override;

private:
    void UpdateAim(bool aiming, bool shooting, float dt);
    // True when a stop animation started.
    bool PlayStop(const bfsmLOCO_REQUEST& request);
    // A local player holding a grenade turns fast by more than a degree
    // ("TURN_FAST_LEFT", "TURN_FAST_RIGHT", at a rate from the turn speed);
    // false when it does not.
    bool PlayFastTurn(const bfsmLOCO_REQUEST& request, float d);
    void StandingUpdate(const bfsmLOCO_REQUEST& request, bool aiming);
    void MovingUpdate(const bfsmLOCO_REQUEST& request, bool aiming, float dt);
    objBODY_KEY Single(const char* name) const;
    // The start of a move of direction type `type` (bfsmStartType): the
    // side and back starts by name; a straight one (type 0) is the first
    // animation of the tool's "start_move" in the walk table while walking,
    // else in the move table. None when the set or the table lacks it.
    objBODY_KEY StartOf(int32_t type) const;
    // The stop template's LINEAR_DIST times the instance's mean scale.
    float StopDistance(const objBODY_KEY& stop) const;

    int32_t m_aimHold = 0;
    bfsmMOVE_SET_KEYS m_keys;
    bool m_fastTurn = false;
    bool m_keysResolved = false;
};

class bfsmFLOOR_IDLE : public bfsmFLOOR_STATE {
public:
    // "move_floor__walk", "__run", "__sprint": the position given becomes
    // the move target, the mode walking.
    void OnMoveRequest(m3dV* position);
    // The start by direction type from the "walk" table (keys
    // "start_walk_front", "_left", "_right", "_back_right", "_back_left");
    // false without one.
    bool PlayStart(int32_t type);
    // One "idle" animation of the "stay" table.
    bool PlayUpperBody();

protected:
    void LocomotionUpdate(bfsmLOCO_REQUEST& request) override;
};

void bfsmAddFloorKind(fsmSTATE_FACTORY& registry);
void bfsmAddFloorIdleKind(fsmSTATE_FACTORY& registry);
