// The state-machine controller "ctrl_fsm" (under "ctrl_base"): a controller
// that runs a state machine of its own for its owner; the machine's states
// do its work.
//
// Description keys, after ctrl_base's ("condition", "move2pass",
// "typeUsage"): "nameFsm" (a state-machine description by name, through
// the state-machine library) or, without it, "descFsm" (one written in
// place, read over the inherited one); neither keeps the inherited machine.
// A ctrl_fsm class has no trigger list of its own. (The class derives from
// the plain description in code so that a kind built on it, the weapon-list
// controller, can add ctrl_plain's trigger tree: ReadMachine reads the
// machine keys for it.)
//
// Life: the first Attach initialises the controller (Init with the context
// it is attached to): the machine is built from the description
// (fsmDESC_REF::CreateMachine: inside its holder when the description has a
// container description; the holder is then the root that every pass,
// update and broadcast reaches, and passes them on to the machine), is
// published in the controller's context as "wpn_ctrl" and given that
// context (so its states' operators see what the controller and its hosts
// publish); every state is told the controller's entity ("ent_hld") and
// context ("conductor__set_ctrl_context", so a conductor's states run
// their controller entries in it) and the machine is reset (to its "UNDEF"
// state; a machine without one enters its first state). A description
// without a machine fails the initialisation, and the owner does not keep
// the controller. Later Attach calls (the host re-chaining its contexts)
// only re-chain; Detach unchains.
//
// Each pass's Process hands the pass to the machine's current state
// (Refresh); Execute (the owner's step ahead of the main and UI passes)
// advances the machine by the frame time (Update). OnEvent hands the
// event to the machine: with parameters at once (HandleEvent, the
// parameter view as its data), without through the machine's queue
// (PostEvent). IsDefaultCurrent answers the machine's; RunTrigger,
// UpdateStep, SetUser and ActivateCallback do nothing.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"

inline constexpr const char ctrlFSM_CLASS[] = "ctrl_fsm";

// "wpn_ctrl": the machine a state-machine controller runs (its fsmMACHINE).
extern const ctrlCONTEXT_KEY gCtrlKeyWpnCtrl;

class ctrlFSM_DESC : public ctrlPLAIN_DESC {
public:
    // ctrl_base's keys, then ReadMachine.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The class mask of "ctrl_fsm".
    const dsCLASS_MASK& GetClassMask() const override;
    // "nameFsm" or "descFsm" over the machine held.
    void ReadMachine(const psSECTION& section);

    const fsmDESC_REF& GetFsmDesc() const { return m_fsmDesc; }

private:
    fsmDESC_REF m_fsmDesc;
};

class ctrlFSM : public ctrlPLAIN {
public:
    ctrlFSM();
    ~ctrlFSM() override;

    // ctrl_base's Attach; the first one also runs Init. False when Init fails.
    bool Attach(ctrlCONTEXT* parent) override;
    // The current state's Refresh in the current pass.
    void Process() override;
    // Update by the frame time.
    void Execute() override;
    // The event to the machine (see the top).
    void OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params) override;
    // Nothing: the machine's states hold the triggers.
    void RunTrigger(const char* name, dsPARAM_LIST_VIEW* params) override;

    // Builds the machine (unless one was given with SetMachine); false
    // without one.
    virtual bool Init(ctrlCONTEXT* parent);
    // Advances the machine.
    virtual void Update(float dt);
    // An event with a record for the controller. Nothing here.
    virtual void DeliverEvent(dsSTRID eventId, void* data);
    // The machine has reached its goal (true without a machine: nothing runs).
    bool IsReady() const;
    // The machine is at rest in its default state (true without a machine).
    bool IsDefaultCurrent() const;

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
// Registers "ctrl_fsm" under "ctrl_base" in the controller registry. True
// when it is there afterwards; false without the registry.
bool soRegisterFsmController();
