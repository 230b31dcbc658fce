// The shoot behaviour bhvSHOOT (kind 18, descriptor type "d_shoot", tag
// "SHOOT"): the unit fights from where it stands, without a hideout.
//
// It runs the states Cover (1), AimedShoot (2) and BlindShoot (3), each
// entered by script ("SHOOT_Cover" ...) for a time. A state whose time has
// run out ends once the weapon user is no longer busy; then the hook
// "On_SHOOT_StateEnd" chooses the next state, else Cover for 2.0 s. The hook
// "On_SHOOT_Init" must answer true at the start, else the behaviour finishes
// (a success). While a state runs the behaviour's request bits 0x30000 are
// set; the shoot request it fills shoots from cover in Cover, blindly in
// BlindShoot, and allows a grenade in AimedShoot when the danger list lets
// the unit throw one. The behaviour never ends on its own after the start:
// the stack cancels or replaces it; starting starts the weapon user and
// finishing stops it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"

class sslCLASS_REF;

// The Cover state's time when the script does not choose a state.
inline constexpr float bhvSHOOT_DEFAULT_COVER = 2.0f;

class bhvSHOOT_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvSHOOT_PARAMS() { kind = bhvSHOOT_KIND; }
};

class bhvSHOOT : public bhvSIMPLE {
public:
    enum STATE : int32_t { NONE = 0, COVER = 1, AIMED_SHOOT = 2, BLIND_SHOOT = 3 };
    // The request bits a running state holds.
    static constexpr uint32_t kRequestBits = bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;

    explicit bhvSHOOT(aiUNIT* owner) : bhvSIMPLE(owner) { flags |= kRequestBits; }

    bhvPARAMS& GetDefaultParams() override;
    // Complete, then the weapon user stopped.
    void OnEnded() override;
    // The base Finish, then the weapon user stopped.
    void Finish() override;
    // The simple layer's step, the state end, then "StateEnd" without a state.
    void UpdateLate() override;
    // Counts the state time down to 0.
    void Tick(float dt) override;
    // "Init": unless true, the behaviour finishes; else the weapon user
    // starts (its requests reach the unit's strike choice).
    void OnStart() override;
    const char* Tag() const override { return "SHOOT"; }
    // The notice hooks under the tag ("On_SHOOT_NoticeWounded" ...).
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    const char* DescTypeName() const override { return "d_shoot"; }
    const char* StatusText() const override;
    // Full aim in AimedShoot, blind in BlindShoot, none otherwise.
    void PoseStep() override;

    // Enters the state for the time (replacing a running one); true.
    bool EnterState(STATE state, float time);
    // The running state's time left (0.5 while it waits for a busy weapon
    // user), 0 without a state.
    float StateTimeLeft() const;
    int32_t State() const { return m_state; }

private:
    int32_t m_state = NONE;
    float m_stateTime = 0.0f;
};

// The unit's current behaviour when it is an unfinished shoot behaviour
// (what the script functions act on); null otherwise.
bhvSHOOT* bhvCurrentShoot(aiUNIT& unit);

// The "SHOOT_" script functions on the unit's script class; false when one
// does not bind.
bool bhvRegisterShootScriptFunctions(const sslCLASS_REF& unitClass);
