// The conductor's state-type registry "fsm_conductor" and its composer
// state "composer_state".
//
// A conductor is a state machine whose states drive controllers. The
// registry offers the framework's common kinds ("base", "anim", "timer",
// "prop_list", "fsm_holder", "container", "esender", "logger") and
// "composer_state"; other registrations (the player weapon's among them) add
// their own kinds to it through GetConductorRegistry.
//
// A composer description embeds a controller trigger list, read from its
// section's "triggers" (the framework's list, ctrl_desc.h). Its entries
// named "end", "enter", "exit" and "reset", and those the array
// "eventTriggers" names (kept in order; unknown names are skipped), run in
// the excluded pass only: the state runs them itself. Enter runs "enter",
// Exit "exit", OnReset "reset"; each Refresh runs the list in the
// context's current pass.
//
// A composer state is not armed and not finished after Enter. The first
// Refresh that runs in a main pass (pass bit 1) arms it; from then on each
// Update finishes it when its "end" entry answers true (at once without
// one). Without a controller context no entry runs. It learns its controller context from the event
// "conductor__set_ctrl_context" (fsmCONDUCTOR_CONTEXT) and is reset by
// "fsm__reset" (OnReset); both handlers are virtual, so derived kinds
// replace them. Description classes of other kinds derive from
// fsmCOMPOSER_DESC and start their event maps from its map.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_state.h"

class fsmSTATE_FACTORY;

// The data of "conductor__set_ctrl_context": the controller context the
// conductor's states run in (not owned).
struct fsmCONDUCTOR_CONTEXT {
    ctrlCONTEXT* context = nullptr;
};

class fsmCOMPOSER_DESC : public fsmSTATE_DESC {
public:
    fsmCOMPOSER_DESC();
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    // The composer map: the root's plus "conductor__set_ctrl_context" and
    // "fsm__reset".
    static const fsmEVENT_MAP* ClassEventMap();
    // The controller list, then its named entries (see the top). A section
    // without "triggers" keeps what the description holds.
    void Load(psSECTION section, const char* label) override;
    // The controller list copied (its entries as new descriptions) and its
    // named entries found again in the copy.
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    ctrlLIST_DESC* GetController() const { return m_controller.Get(); }
    ctrlDESC* GetEnd() const { return m_end.Get(); }
    ctrlDESC* GetEnter() const { return m_enter.Get(); }
    ctrlDESC* GetExit() const { return m_exit.Get(); }
    ctrlDESC* GetReset() const { return m_reset.Get(); }
    const dsVECTOR<dsREF_PTR<ctrlDESC>>& GetTriggers() const { return m_triggers; }

private:
    // Finds the named entries in the list and marks them for the excluded
    // pass; the names of "eventTriggers" are kept for a copy.
    void FindEntries();

    dsREF_PTR<ctrlLIST_DESC> m_controller;
    dsREF_PTR<ctrlDESC> m_end;
    dsREF_PTR<ctrlDESC> m_enter;
    dsREF_PTR<ctrlDESC> m_exit;
    dsREF_PTR<ctrlDESC> m_reset;
    dsVECTOR<dsSTRID> m_triggerNames;
    dsVECTOR<dsREF_PTR<ctrlDESC>> m_triggers;
};

class fsmCOMPOSER_STATE : public fsmSTATE_BASE {
public:
    // When armed: finished is the "end" entry's answer (true without one).
    void Update(float dt) override;
    // Runs the controller list in the current pass, then arms the state
    // when that pass includes the main pass.
    void Refresh() override;
    // Clears finished and armed, then runs "enter".
    void Enter() override;
    // Runs "exit".
    void Exit() override;
    bool IsFinished() override { return m_finished; }
    // Keeps the controller context the record carries.
    virtual void BindContext(fsmCONDUCTOR_CONTEXT* record);
    // Runs "reset".
    virtual void OnReset();

    // The controller context; null until bound.
    ctrlCONTEXT* GetCtrlContext() const { return m_ctrlContext; }
    bool IsArmed() const { return m_armed; }

private:
    const fsmCOMPOSER_DESC* ComposerDesc() const;
    // The entry in the excluded pass; false without an entry or a context.
    bool RunEntry(ctrlDESC* entry);
    void CallBindContext(fsmCONDUCTOR_CONTEXT* record) { BindContext(record); }
    void CallOnReset() { OnReset(); }
    friend class fsmCOMPOSER_DESC;

    ctrlCONTEXT* m_ctrlContext = nullptr;
    bool m_finished = false;
    bool m_armed = false;
};

// "conductor__set_ctrl_context".
const fsmKEPT_EVENT_ID& fsmGetSetCtrlContextEventId();
// The registry "fsm_conductor", built on the first call (the common kinds
// and "composer_state") and kept until exit.
fsmSTATE_FACTORY& GetConductorRegistry();
