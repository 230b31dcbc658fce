// The smart-object behaviour bhvSMART (kind 25, descriptor type "d_smart",
// tag "SMART"): the unit, standing at an entry point of a smart object
// (engine/smart/so_smart_obj.h), hands itself to the object through its
// body controller and stays in it until the body leaves the smart-object
// state ("smart_obj").
//
// Setup: no smart object, or one no longer valid, fails at once; an object
// that takes no users finishes at once (a success); otherwise the entry is
// reserved for the unit. States: 0 approaching (the object gone or the
// entry occupied fails; the body controller attaches the unit, else the
// behaviour fails; attached, the attach timer runs 10 s and the object is
// kept active 2 s), 1 attaching (the unit stands and hears its stand event;
// "smart_obj" in the body's flags moves on to 2, which the debug output
// tells ("ai: UNIT uses OBJECT at ENTRY"); the object gone, the entry
// no longer the unit's, or the timer run out fails), 2 in use (done, a
// success, when the body left "smart_obj", the object is gone or has no
// user, or a given use duration ran out: it counts down in use). Every end
// releases the object once: the body detaches unless it left by itself,
// and the reservation goes.
//
// The script function "SMART_AnimExitEvent(eventName : string) : bool"
// fires the body's state-machine event and, when the body takes it,
// finishes the unit's smart-object behaviour (false without one).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/smart/so_smart_obj.h"

class sslCLASS_REF;

// The attach limit and the keep-alive asked at the attach, seconds.
inline constexpr float bhvSMART_ATTACH_LIMIT = 10.0f;
inline constexpr float bhvSMART_KEEP_ALIVE = 2.0f;

class bhvSMART : public bhvSIMPLE {
public:
    enum STATE : int32_t { APPROACHING = 0, ATTACHING = 1, IN_USE = 2 };

    explicit bhvSMART(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // Releases the object (once), then Complete.
    void OnEnded() override;
    // Releases the object (once), then the base Finish.
    void Finish() override;
    // The simple layer's frame step, then the state step.
    void Update() override;
    // The simple layer's late step; the attach check in state 1; the done
    // test in state 2.
    void UpdateLate() override;
    // Runs Update and UpdateLate while a background SHOOT behaviour sits
    // directly above.
    void UpdateBackground() override;
    // The attach timer; the use duration while in use.
    void Tick(float dt) override;
    // The hook "Init" under the tag.
    void OnStart() override;
    // The weapon user stops its attack; then the simple layer's Activate.
    void Activate() override;
    const char* Tag() const override { return "SMART"; }
    const char* DescTypeName() const override { return "d_smart"; }
    const char* StatusText() const override;

    // The attach step: the body controller hands the unit to the object;
    // whether it took it.
    virtual bool AttachStep();
    // The done test of state 2 (sets the "left" flag when the body left).
    virtual bool IsDone();

    int32_t State() const { return m_state; }
    float AttachTimeLeft() const { return m_attachTimer; }
    bool HasLeft() const { return m_left; }
    const dsSHARED_PTR<smtOBJ>& GetSmt() const { return m_smt; }
    const smtENTRY_ID& GetEntry() const { return m_entry; }
    // The object is there and valid.
    bool SmtValid() const { return m_smt && m_smt->IsValid(); }

protected:
    // Detaches the body (unless it left) and drops the reservation, once.
    void ReleaseSmart();
    bool BodyInSmartState() const;

private:
    void StateStep();

    dsSHARED_PTR<smtOBJ> m_smt;
    smtENTRY_ID m_entry;
    float m_duration = 0.0f;
    bool m_noDuration = true;
    bool m_left = false;
    bool m_released = false;
    int32_t m_state = APPROACHING;
    float m_attachTimer = 0.0f;
};

// The unit's open smart-object behaviour (kind SMART, IDLE_SMART or
// TURRET): the one whose hook runs, else the topmost on the stack; null.
bhvSMART* bhvCurrentSmart(aiUNIT& unit);

// The body's state-machine event for the unit's smart-object behaviour:
// when the body takes it the behaviour finishes (a success); whether it
// did (false without a behaviour or an event).
bool bhvSmartAnimExitEvent(aiUNIT& unit, const char* event);

// "SMART_AnimExitEvent" on the unit's script class; false when it does not
// bind.
bool bhvRegisterSmartScriptFunctions(const sslCLASS_REF& unitClass);
