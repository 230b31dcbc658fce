// Two small body states.
//
// "floor_flight" (bfsmFALL_STATE) is active while a character falls from
// the floor. On entry it raises the script event "OnStartFall" on the
// character's script object and starts a 0.3 s timer; once the timer has
// run out, every check while the mover's fall height is below 1.8 raises
// "OnEndFall" there, until the state is left. It raises no body event.
//
// "lip_sync" (bfsmLIP_SYNC_STATE) drives the phoneme player of the face:
// "lipsync__start" (fsmLIPSYNC_PARAM: the line's name, and whether it comes
// from the expression set) loads the line and hands the player to the face
// controller of the body's mover, which applies its pose each frame;
// "lipsync__stop" fades the line out; "lipsync__release" clears the player
// and lets its sequences go. Entry initialises the player for the body's
// instance, each update advances it, and leaving clears it and takes it
// from the face controller (so does destroying the state: the controller
// holds it weakly).
//
// Main thread only.
#pragma once

#include "engine/body/bsm_lipsync.h"
#include "engine/body/bsm_state_base.h"

class fsmSTATE_FACTORY;
struct fsmLIPSYNC_PARAM;

class bfsmFALL_STATE : public bfsmBODY_STATE {
public:
    void Enter() override;
    void Update(float dt) override;
    // Raises "OnEndFall" while both conditions hold; never fires a body
    // event, so false.
    bool Poll() override;

    float GetTimer() const { return m_timer; }

private:
    float m_timer = 0.0f;
};

class bfsmLIP_SYNC_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmLIP_SYNC_STATE : public bfsmBODY_STATE, public bfsmFACE_PLAYER {
public:
    void Enter() override;
    void Update(float dt) override;
    void Exit() override;
    // The player's clear, which also takes it from the face controller.
    void Clear() override;

    // Hands the player to the face controller of the body's mover.
    void AttachToFace();
    // Whether the face controller holds this player.
    bool IsOnFace() const;

    void OnStart(fsmLIPSYNC_PARAM* line);
    void OnStop();
    void OnRelease();
};

void bfsmAddFloorFlightKind(fsmSTATE_FACTORY& registry);
void bfsmAddLipSyncKind(fsmSTATE_FACTORY& registry);
