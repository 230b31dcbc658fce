// The state-machine controller "ctrl_fsm": a plain controller (its trigger
// tree, fsm/ctrl_base.h) that also runs a state machine of its own.
//
// Description keys, after the plain controller's: "nameFsm" (a state-machine
// description by name, through the state-machine library) or "descFsm" (one
// written in place, read over the inherited one).
//
// Life: the first Attach initialises the controller (Init with the context
// it is attached to): the machine is built from the description
// (fsmDESC_REF::CreateMachine: inside its holder when the description has a
// container description; the holder is then the root that every pass,
// update and broadcast reaches, and passes them on to the machine), given the
// controller's context (so its states' operators see what the controller
// and its hosts publish), every state is told the controller's entity
// ("ent_hld") and context ("conductor__set_ctrl_context", so a conductor's
// states run their controller entries in it) and the machine is reset. A description without a machine fails
// the initialisation, and the owner does not keep the controller. Later
// Attach calls (the host re-chaining its contexts) only re-chain.
//
// Each pass's Process runs the trigger tree, then hands the pass to the
// machine's current state (Refresh); the main pass then advances the
// machine by the frame time (Update). IsReady is the machine's test of
// having reached its goal; DeliverEvent, an event with a record for the
// controller itself, does nothing here.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"

inline constexpr const char ctrlFSM_CLASS[] = "ctrl_fsm";

class ctrlFSM_DESC : public ctrlPLAIN_DESC {
public:
    // The plain controller's keys, then "nameFsm" or "descFsm".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The class mask of "ctrl_fsm".
    const dsCLASS_MASK& GetClassMask() const override;

    const fsmDESC_REF& GetFsmDesc() const { return m_fsmDesc; }

private:
    fsmDESC_REF m_fsmDesc;
};

class ctrlFSM : public ctrlPLAIN {
public:
    ctrlFSM();
    ~ctrlFSM() override;

    // ctrlPLAIN's Attach; the first one also runs Init. False when Init fails.
    bool Attach(ctrlCONTEXT* parent) override;
    // The trigger tree and the current state's Refresh in the current pass;
    // in the main pass then Update by the frame time.
    void Process() override;

    // Builds the machine (unless one was given with SetMachine); false
    // without one.
    virtual bool Init(ctrlCONTEXT* parent);
    // Advances the machine.
    virtual void Update(float dt);
    // An event with a record for the controller. Nothing here.
    virtual void DeliverEvent(dsSTRID eventId, void* data);
    // The machine has reached its goal (true without a machine: nothing runs).
    bool IsReady() const;

    fsmMACHINE* GetMachine() const { return m_machine.Get(); }
    // The machine's holder, or the machine itself without one.
    fsmSTATE* GetRoot() const { return m_root.Get(); }
    // Runs `machine` in place of one built from the description (a host
    // that makes its own, the tests); before the first Attach.
    void SetMachine(const dsSHARED_PTR<fsmMACHINE>& machine)
    {
        m_machine = machine;
        m_root = machine;
    }
    bool IsInitialised() const { return m_initialised; }

private:
    dsSHARED_PTR<fsmSTATE> m_root;
    dsSHARED_PTR<fsmMACHINE> m_machine;
    bool m_initialised = false;
};

// The class mask of "ctrl_fsm".
const dsCLASS_MASK& ctrlGetFsmMask();
// Registers "ctrl_fsm" under "ctrl_plain" in the controller registry. True
// when it is there afterwards; false without the registry.
bool soRegisterFsmController();
