// The cover behaviour bhvHO (kind 14, descriptor type "d_ho", tag "HO"):
// keeps a unit in one hideout (a cover node of the navigation graph) and
// runs its fight from there.
//
// It enters the hideout (the unit within 3.0 of the node, the hideout agent
// given the node's hideout), then runs the states Cover (1), AimedShoot (2)
// and BlindShoot (3), each entered by script ("HO_Cover" ...) and ended by
// its timers, with 0.5 s of grace while the weapon user is busy; the hook
// "On_HO_StateEnd" chooses the next state, else Cover for 2.0 s (the first
// one too, once the hideout is entered and its record reports). The hook
// "On_HO_Init" must answer true at the start, else the node is blocked for
// 5 s and the run fails; "On_HO_ConsiderDangerReaction" hears danger values
// of 50 and more at most every 0.5 s (1.0 s after a true answer);
// "On_HO_ConsiderCancelling" is asked at most every second frame once the
// body's hideout action is done, and a true answer abandons the hideout
// ("On_HO_AbandonHO"; the node is blocked for 5 s when the script called
// "HO_AbandonInvalidateHO" meanwhile).
//
// The behaviour occupies its hideout for the unit while on top (the node
// claims of ai_node_claims.h); the timed block is the navigation manager's,
// which bhvSetHoNodeServices can replace.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/cover/ho_edge.h"
#include "engine/m3d/m3d_vector.h"

struct navNODE;
class sslCLASS_REF;

// The seconds a hideout is blocked for.
inline constexpr float bhvHO_BLOCK_TIME = 5.0f;
// What HO_GetTimeToExecute and "TimeLeft" give without a time limit.
inline constexpr float bhvHO_NO_LIMIT = 2000000.0f;

// What the cover behaviour asks of the navigation manager about nodes.
struct bhvHO_NODE_SERVICES {
    // Blocks the node for the seconds (BlockWaypointTemporarily); null: the
    // manager's timed block.
    void (*block)(int32_t node, float seconds);
};
void bhvSetHoNodeServices(const bhvHO_NODE_SERVICES& services);
const bhvHO_NODE_SERVICES& bhvGetHoNodeServices();

// The stack's pending request of the hideout type: the hideout a cover
// behaviour left when it went out of the active set, for the next one.
inline constexpr int32_t bhvREQUEST_HIDEOUT = 1;
class bhvHO_REQUEST : public bhvREQUEST {
public:
    bhvHO_REQUEST(int32_t hideoutId, const hoEDGE_REF& action)
        : bhvREQUEST(bhvREQUEST_HIDEOUT), hideoutId(hideoutId), action(action)
    {
    }
    int32_t hideoutId;
    int32_t previousId = -1;
    hoEDGE_REF action;   // the body's hideout there
};

class bhvHO : public bhvSIMPLE {
public:
    enum STATE : int32_t { NONE = 0, COVER = 1, AIMED_SHOOT = 2, BLIND_SHOOT = 3 };

    explicit bhvHO(aiUNIT* owner) : bhvSIMPLE(owner) {}
    // A hideout still held (a behaviour that never ended) is let go.
    ~bhvHO() override;
    bhvHO(const bhvHO&) = delete;
    bhvHO& operator=(const bhvHO&) = delete;

    bhvPARAMS& GetDefaultParams() override;
    // Fails when no hideout can be chosen: the parameters' one, or with
    // "allow another" the stack's pending hideout request's.
    void ApplyParams(const bhvPARAMS& params) override;
    void OnEnded() override;
    void UpdateLate() override;
    void Tick(float dt) override;
    // "Init": unless true, the node is blocked and the run fails.
    void OnStart() override;
    // Drops the move request; with occupy set, holds the hideout for the
    // unit (ai_node_claims.h).
    void OnTop() override;
    // Lets the hideout go.
    void OnLeaveTop() override;
    void NoticeWounded(float amount) override;
    const char* Tag() const override { return "HO"; }
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    dsSTRID HookNoticeGrenade() const override;
    dsSTRID HookNoticeBonfire() const override;
    dsSTRID HookNoticeTimedBomb() const override;
    void Activate() override;
    // With the unit in a hideout: the stack's pending hideout request for
    // it, the weapon user stopped.
    void Deactivate() override;
    const char* DescTypeName() const override { return "d_ho"; }
    const char* StatusText() const override;
    void PoseStep() override;
    void ShootStep() override;
    void LookStep() override {}
    // The simple layer's gate: units hold no active cover request yet, whose
    // readiness tests would stand in front of it.
    bool ShotGate() override;

    // The states; each answers whether it started.
    bool EnterCover(float time);
    bool EnterAimedShoot(float time);
    bool EnterBlindShoot(float time);
    bool ShotPossible(int32_t forState);
    // The running state's time left (0.5 while it waits for a busy weapon
    // user), 0 without a state.
    float StateTimeLeft();
    float ShootTimeLeft();
    float TimeToExecute() const { return m_noTimeLimit ? bhvHO_NO_LIMIT : m_timeToExecute; }
    float StateTime() const { return m_state != NONE ? m_stateTime : 0.0f; }
    // The direction test; the navigation agent has no direction evaluator
    // for hideout nodes yet, so an existing node passes.
    bool IsDirOK();
    // "HO_ForceStopState".
    void ForceStopState();
    // "HO_AnimExitEvent": whether the body took the event.
    bool AnimExitEvent(const char* event);
    // Abandoning: "AbandonHO", Finish, the block when asked for.
    void AbandonHideout();
    void BlockHideout();
    // The danger the unit feels where it stands (the AI system's danger
    // map, the unit's own sources left out) the danger check weighs.
    virtual float DangerValue();
    // Whether the hideout is entered (the entry is retried every frame).
    virtual bool EnterHideout();

    int32_t State() const { return m_state; }
    int32_t HideoutId() const { return m_hideoutId; }
    // Whether the behaviour holds its hideout for the unit (from OnTop to
    // OnLeaveTop).
    bool HoldsHideout() const { return m_occupiedBy >= 0; }
    bool Entered() const { return m_entered; }
    int32_t TurnDirection() const { return m_turnDirection; }
    void SetTurnDirection(int32_t direction) { m_turnDirection = direction; }
    int32_t CancelCooldown() const { return m_cancelCooldown; }

    bool checkPenaltyOnStart = true;
    bool invalidateOnAbandon = false;
    bool needAnyAvailableStrike = false;
    bool automaticAim = true;
    bool sideStepEnabled = true;
    int32_t sideStep = 0;

protected:
    // For derived behaviours that enter or leave by their own means.
    void SetEntered(bool entered) { m_entered = entered; }
    void SetAnimExitPending(bool pending) { m_animExitPending = pending; }
    // The aiming part of the shoot step alone: the turn and side step
    // towards the aim point while in cover.
    void AimPartStep()
    {
        if (navNODE* node = Node())
            AimDirectionStep(*node);
    }
    // The aimed shot's two hold timers.
    float HoldTimer(int32_t i) const { return m_aimedTimers[i & 1]; }
    void SetHoldTimer(int32_t i, float value) { m_aimedTimers[i & 1] = value; }

private:
    navNODE* Node() const;
    bool HideoutValid(bool& tooFar);
    void StateStep();
    void DangerCheck();
    // Whether the run ended.
    bool CancelCheck();
    void AimDirectionStep(const navNODE& node);
    void EndState();
    void ReleaseHideout();

    int32_t m_hideoutId = -1;
    int32_t m_hideoutFlags = 6;
    bool m_occupy = true;
    int32_t m_occupiedBy = -1;   // the claim id the hideout is held under; -1 none
    bhvHO_END_CONDITION m_endCondition = nullptr;
    int32_t m_words[2] = {0, 0};
    m3dV m_checkPoint = {0.0f, 0.0f, 0.0f};
    float m_distanceLimit = 0.0f;
    float m_timeToExecute = 0.0f;
    bool m_noTimeLimit = true;
    float m_stateTime = 0.0f;
    float m_aimedTimers[2] = {0.0f, 0.0f};
    float m_aimedReload[2] = {888.888f, 888.888f};
    float m_coverTimer = 0.0f;
    int32_t m_status = 0;
    int32_t m_state = NONE;
    uint8_t m_expectedDirection = 0;
    bool m_animExitPending = false;
    bool m_exitSeen = false;
    bool m_turnToEnemy = false;
    bool m_turnPending = false;
    float m_turnThreshold = 1.0f;
    int32_t m_turnDirection = 0;
    float m_dangerTimer = 0.0f;
    bool m_entered = false;
    bool m_actionHandedOver = false;
    int32_t m_cancelCooldown = 0;
};

// The "HO_" script functions on the unit's script class; false when one
// does not bind.
bool bhvRegisterHoScriptFunctions(const sslCLASS_REF& unitClass);
