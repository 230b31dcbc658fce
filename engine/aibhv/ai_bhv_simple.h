// The simple behaviour layer: the class almost every concrete behaviour
// derives from (descriptor type "d_simple", the root of the descriptor
// tree). Over bhvBASE it adds the descriptor section "sec_simple"
// ("commonfloat", "commonint"), a move request it hands to the unit's body,
// a queue of hook events addressed to its tag, the virtual steps of
// shooting, looking and posing with the shot gate, and the frame step that
// runs them (Update: ShootStep, LookStep, then PoseStep when CanPose).
//
// Shared helpers: SubmitShootRequest (the request result bits 0x700000 of
// the behaviour's flags: 0x100000 taken, 0x200000 gate closed, 0x400000
// refused; it keeps the unit's burst counter, aiSTATE::burstCounter), the
// aim modes (0 none, 1 full when forced, 2 blind, 3 full, 4 none once),
// StandStill, SendMove, DropMoveRequest, FinishAndMarkHlb, FireQueuedHooks.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_params.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_wpn_user_base.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class psSECTION;

// The behaviour's shooting request bits (bhvBASE::flags).
enum : uint32_t {
    bhvSHOOT_ALLOWED = 0x10000,      // a shoot request may be submitted
    bhvSHOOT_SIDE_OUT = 0x20000,     // only with hideout-word bit 0x20
    bhvSHOOT_SIDE_LOW = 0x40000,     // only with hideout-word bit 0x40
    bhvSHOOT_TAKEN = 0x100000,       // the weapon user took the last request
    bhvSHOOT_GATE_SHUT = 0x200000,   // the gate was closed
    bhvSHOOT_REFUSED = 0x400000,     // the weapon user refused it
    bhvSHOOT_RESULT_MASK = 0x700000,
    bhvHLB_MARK_A = 0x100,   // FinishAndMarkHlb bits
    bhvHLB_MARK_B = 0x200,
};

// The move flags.
enum : uint32_t {
    bhvMOVE_STANDING = 0x1,   // told to stand
    bhvMOVE_SENDING = 0x2,    // a move is being sent
    bhvMOVE_ACTIVE = 0x4,     // a move request is active
};

// The aim word's bit that keeps the look point off the body.
inline constexpr uint32_t aiAIM_HOLD_LOOK = 0x100;

class bhvSIMPLE : public bhvBASE {
public:
    explicit bhvSIMPLE(aiUNIT* owner) : bhvBASE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // ShootStep, LookStep, then PoseStep when CanPose.
    void Update() override;
    // The navigation agent's frame step (aiNAV_AGENT::Update) with the
    // may-move answer and the frame time; the queued hooks fired.
    void UpdateLate() override;
    // Drops the move request and clears the move flags.
    void TopSignalB() override;
    // Queues the hook event when the target text is the tag (another tag
    // is not queued); whether it was queued.
    bool AcceptsHook(const char* target, dsSTRID event);
    void Activate() override;
    const char* DescTypeName() const override { return "d_simple"; }

    // Whether the weapon user accepts the request FillShootRequest builds.
    bool ShootRequestAccepted() override;
    // Marks the request invalid; empties its direct fire when the
    // behaviour's 0x40000 is set and the hideout word lacks 0x20.
    virtual void FillShootRequest(aiSHOOT_REQUEST& request);
    // FillShootRequest, then the request to the weapon user; whether taken.
    virtual bool SubmitShootToUnit(aiSHOOT_REQUEST& request);
    // True while the body does not fall (state word 0x1000000 clear).
    virtual bool CanPose();
    virtual void PoseStep() {}
    // SubmitShootRequest, then shooting phase 1.
    virtual void ShootStep();
    virtual void LookStep() {}
    // Whether the unit may move this frame: always, as no key of the
    // unit's configuration keeps it in place.
    virtual bool MayMove() { return true; }
    virtual bool ShotGate();

    // The queue of hook events for the tag (moved out and fired in order).
    void QueueHook(dsSTRID hook) { m_queuedHooks.Push(hook); }
    int32_t QueuedHookCount() const { return m_queuedHooks.Count(); }
    uint32_t moveFlags = 0;
    // The unit's shooting phase in this frame's shoot step (1 submitted,
    // 2 the cover checks run); EvaluateAimMode reads it.
    int32_t shootingPhase = 0;
    // The move the body was handed (SendMove, bhv_steps::ChangeMove), or
    // none (DropMoveRequest); written only through those.
    aiMOVE_RECORD moveRequest;
    // Set while the request holds the class's own move record as its frame
    // sent it (bhv_steps::SendOwnMoveTo): ChangeMove and DropMoveRequest
    // clear it, and so does the class as it changes that record.
    bool ownMoveHeld = false;
    float commonFloat = 0.0f;
    int32_t commonInt = 0;

protected:
    // The layer's late step: the navigation agent's frame of the
    // behaviour's unit (which the caller holds) with the given may-move
    // answer, then the queued hooks. UpdateLate passes MayMove().
    // Inline in ai_bhv_simple_steps.h, which its callers include (declared
    // inline here too, so that every unit agrees and a caller without that
    // header is told so when it compiles, not when it links).
    inline void LateLayerStep(aiUNIT* unit, bool mayMove);

private:
    friend void FireQueuedHooks(bhvSIMPLE& behaviour);
    dsVECTOR<dsSTRID> m_queuedHooks;
};

void SubmitShootRequest(bhvSIMPLE& behaviour);
int32_t EvaluateAimMode(int32_t mode, bhvSIMPLE& behaviour);
void ApplyAimMode(bhvSIMPLE& behaviour, int32_t mode);
// Every caller applies mode 3 without evaluation while set (debugging).
void bhvSetForceFullAim(bool on);
bool bhvForceFullAim();
// Move flag 0x1, the move request dropped, the stand event to the body.
void StandStill(bhvSIMPLE& behaviour);
// Hands the move to the body toward `target` with the run flag and speeds;
// a record without events clears the run flag.
void SendMove(bhvSIMPLE& behaviour, const aiMOVE_RECORD& move, const m3dV& target, bool& run, float speed);
void DropMoveRequest(bhvSIMPLE& behaviour);
// Finish, then the bit in every HLB behaviour below on the stack.
// The weapon user of the behaviour's unit's body; the shared null user
// without a unit or body.
wpnUSER_BASE& bhvWeaponUserOf(const bhvBASE& behaviour);
void FinishAndMarkHlb(bhvSIMPLE& behaviour, uint32_t bit);
// The top query of the walks (path, SNS wait): with the unit's enemy within
// `reach`, FinishAndMarkHlb with bhvHLB_MARK_A and true; else false.
bool FinishNearEnemy(bhvSIMPLE& behaviour, float reach);
void FireQueuedHooks(bhvSIMPLE& behaviour);
// The body event ids of "aiming": "aiming__none", "aiming__blind",
// "aiming__full"; interned once, asked inline every frame.
[[gnu::always_inline]] inline dsSTRID bhvAimingEvent(int32_t mode)
{
    static const dsSTRID events[3] = {dsSTRID("aiming__none"), dsSTRID("aiming__blind"), dsSTRID("aiming__full")};
    return events[mode == 2 ? 1 : mode == 3 ? 2 : 0];
}
// The stand event the layer sends.
dsSTRID bhvStandEvent();
// Turns the unit's look point toward the point by the rate (0: stays, 1:
// at once); the aim point is kept.
void bhvTurnLookToward(aiUNIT& unit, const m3dV& point, float rate);
