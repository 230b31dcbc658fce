// The conductor's state-type registry "fsm_conductor" and its composer
// state "composer_state".
//
// A conductor is a state machine whose states drive controllers. The
// registry offers the framework's common kinds ("base", "anim", "timer",
// "prop_list", "fsm_holder", "container", "esender", "logger") and
// "composer_state"; other registrations (the player weapon's among them) add
// their own kinds to it through GetConductorRegistry.
//
// A composer state is not armed and not finished after Enter. The first
// Refresh that runs in a main pass (pass bit 1) arms it; from then on each
// Update finishes it. It learns its controller context from the event
// "conductor__set_ctrl_context" (fsmCONDUCTOR_CONTEXT) and is reset by
// "fsm__reset" (OnReset); both handlers are virtual, so derived kinds
// replace them. Description classes of other kinds derive from
// fsmCOMPOSER_DESC and start their event maps from its map.
//
// Main thread only.
#pragma once

#include "engine/fsm/fsm_state.h"

class fsmSTATE_FACTORY;

// The data of "conductor__set_ctrl_context": the controller context the
// conductor's states run in (not owned).
struct fsmCONDUCTOR_CONTEXT {
    ctrlCONTEXT* context = nullptr;
};

class fsmCOMPOSER_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    // The composer map: the root's plus "conductor__set_ctrl_context" and
    // "fsm__reset".
    static const fsmEVENT_MAP* ClassEventMap();
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);
};

class fsmCOMPOSER_STATE : public fsmSTATE_BASE {
public:
    // Finishes when armed.
    void Update(float dt) override;
    // Arms the state when the context's current pass includes the main pass.
    void Refresh() override;
    // Clears finished and armed.
    void Enter() override;
    void Exit() override;
    bool IsFinished() override { return m_finished; }
    // Keeps the controller context the record carries.
    virtual void BindContext(fsmCONDUCTOR_CONTEXT* record);
    virtual void OnReset();

    // The controller context; null until bound.
    ctrlCONTEXT* GetCtrlContext() const { return m_ctrlContext; }
    bool IsArmed() const { return m_armed; }

private:
    void CallBindContext(fsmCONDUCTOR_CONTEXT* record) { BindContext(record); }
    void CallOnReset() { OnReset(); }
    friend class fsmCOMPOSER_DESC;

    ctrlCONTEXT* m_ctrlContext = nullptr;
    bool m_finished = false;
    bool m_armed = false;
};

// "conductor__set_ctrl_context".
const dsSTRID& fsmGetSetCtrlContextEventId();
// The registry "fsm_conductor", built on the first call (the common kinds
// and "composer_state") and kept until exit.
fsmSTATE_FACTORY& GetConductorRegistry();
