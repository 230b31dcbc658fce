// The smart-object use action "use_action_smt" (under "use_action_base" in
// "ctrl_triggers"): a use action that attaches its user to the smart object
// bound to its usable ("usable_smt", use_usable_smt.h) by one action of it.
//
// Keys, after the use action's: "smtName", "smtAction" (the action's
// {sub-object, name}), "isNoAttach" (the use does nothing), "isNoPchkPriority"
// (the priorities are the trigger's own values, not the place's),
// "isForceAcquire" (kept), "isCheckUsableState" (default true: the attach
// request waits for an answer given within its frame). "sslFuncName", the
// use action's key, also names the smart object's script function called
// after the attach.
//
// In the use processor's passes (fsm/use_action.h):
//   priority        the place-check priority; with isNoPchkPriority the
//                   trigger's post-trigger priority
//   place-check priority   0 without the smart object's action, else the
//                   place priority of the action's placement for the user
//                   (ctrlPlaceCheckerPriority); with isNoPchkPriority
//                   "hintPriority"
//   preparation     the smart object awaits the user's authorisation for
//                   the action
//   start           the authorisation granted
//   test            the action's place check for the user and its aim (7)
//   use             Attach below, unless isNoAttach
//
// Attach (of an action): nothing without the action's name or when the
// user's strict place check of it fails; a pending authorisation is
// granted, the user's attach requested (not waiting for streaming, waiting
// for an answer with isCheckUsableState), then the use action's own use
// (events, state bit, the owner's script function) and the smart object's
// script function "sslFuncName" with the parameters of AddScriptParams.
// Anything missing (no smart object, no user) ends it without effect.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/fsm/use_action.h"
#include "engine/smart/so_smart_obj.h"

class propFSM;
class propUSABLE_SMT;

inline constexpr const char useACTION_SMT_CLASS[] = "use_action_smt";

class useACTION_SMT : public useACTION_BASE {
public:
    // The place checks of the test and of the entries: the normal mode.
    static constexpr uint32_t PLACE_CHECK_MODE = 7;

    // The use action's keys, then the ones above.
    void DeclareFields(const psSECTION& section, const char* context) override;
    int32_t GetPostTriggerPriority(const ctrlCONTEXT& context) const override;
    int32_t GetHintPriority(useUSER* user, ctrlBASE* controller) const override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    bool TryAlternative(useUSER* user, ctrlBASE* controller) override;
    void OnAlternative(useUSER* user, ctrlBASE* controller) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    // The action of the trigger.
    smtACTION_ID GetAction() const { return smtACTION_ID{smtName, smtAction}; }

    dsSTRID smtName;
    dsSTRID smtAction;
    uint8_t isNoAttach = 0;
    uint8_t isNoPchkPriority = 0;
    uint8_t isForceAcquire = 0;
    uint8_t isCheckUsableState = 1;

protected:
    // The usable of the controller (null when it is no usable smart object)
    // and the smart object bound to it.
    static propUSABLE_SMT* UsableOf(ctrlBASE* controller);
    static smtOBJ* SmtOf(ctrlBASE* controller);
    // The user's state machine as the smart object knows it.
    static propFSM* UserFsm(useUSER* user);
    // The user's aim: its direction and centre.
    static smtPOSE_HINT HintOf(const useUSER* user);
    // Attach (see the top) for the action.
    void Attach(const smtACTION_ID& action, useUSER* user, ctrlBASE* controller);
};

// Registers "use_action_smt" under "use_action_base" in "ctrl_triggers"
// (registering that first). False without the registry.
bool useRegisterSmtAction();
