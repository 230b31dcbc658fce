// The usable property "usable": makes its owner entity usable by a
// character whose use processor (fsm/use_processor.h) runs it.
//
// The usable holds no use logic of its own: it owns controllers made from
// its class description (the use actions are triggers of their trees), an
// availability condition and a controller context through which the
// controllers see the usable ("usable": itself, "ent_usable": the owner entity,
// "sml_state_owner": the owner's state bits) and, while its user's use
// processor holds it, the user ("user", "use_processor", the processor's
// flags). It is the controllers' owner (ctrlOWNER): their enabled test
// reads its holder reference, the actor whose processor holds the usable.
//
// Description keys, after the property keys:
//   isExternalRegister  the usable is in the usable system's program-wide
//                       list (every player's processor walks it) from Init
//                       to Term while it has no user
//   isUseInClientMode   a processor with "isClientMode" takes it
//   condition           availability condition, a flag expression over the
//                       usable context's effective flags; a text that does
//                       not compile is ignored (no condition)
//   controllers         one sub-section per controller, named by it:
//                       "type" the controller class (default: the inherited
//                       entry's class, else the sub-section's name),
//                       "remove" drops an inherited entry; other keys are
//                       read over the inherited values (a class derived
//                       from the inherited one takes them over), or the
//                       class's
//
// What the processor asks of it (useUSABLE):
//   Evaluate      false while it has no user and its owner is locked, or
//                 while its condition is false; true without controllers;
//                 else each enabled controller is marked (the others reset)
//                 and the usable is available when one is marked
//   ExecuteMarked, ProcessMarked   Execute, or Process in the current pass,
//                 of each marked controller
//   UpdateControllers   every controller's UpdateStep
//   UpdateFlags   the usable's context's flags, then each controller's
//                 (ctrlCONTEXT::UpdateFlags)
//   Reset         when marked or forced: marks cleared, controllers reset
//   Bind, Unbind  chains the usable's context to a processor's (and the
//                 controllers' contexts again to the usable's)
//
// Script functions of the class (on an entity the first usable of its
// tree, depth first; on a property that one when it is a usable, else the
// first below it; nothing without one or with too few arguments):
//   SendUsableEvent(ev : string)                 the event to every controller
//   SetUsableFlag(flag : string, isSet : bool)   the flag (its number in the
//                 state-machine name list) in the context's persistent set
//   EvalTrigger(name : string, p : params)       "controller|trigger": that
//                 controller runs that trigger with the parameters; nothing
//                 without a "|", with "|" last or for an unknown controller
//   ActivateUsableCB(cbId : string, p : * = null)   every controller's
//                 callback activation
//   SetUserSSL(user : object)                    SetUser of the actor (none
//                 for an object that is no actor)
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_usable.h"
#include "engine/smart/use_usable_holder.h"

class dsPARAM_LIST_VIEW;

inline constexpr const char propUSABLE_CLASS[] = "usable";

// "usable": the usable itself (as its propBASE), in its own context.
extern const ctrlCONTEXT_KEY gCtrlKeyUsable;

// One controller of a usable's description.
struct propUSABLE_CONTROLLER {
    dsSTRID name;
    dsSTRING className;
    dsREF_PTR<ctrlBASE_DESC> desc;
};

// The member indices of the class's script functions (-1: not bound).
struct propUSABLE_SCRIPT_INDICES {
    int sendUsableEvent = -1;
    int setUsableFlag = -1;
    int evalTrigger = -1;
    int activateUsableCb = -1;
    int setUserSsl = -1;
};

class propUSABLE_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The property keys, then the usable's (see the top).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The texts, then (once per class) the five script functions.
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    void OnReplaced(const dsCLASS_MASK& common) override;

    bool IsExternalRegister() const { return m_isExternalRegister; }
    bool IsUseInClientMode() const { return m_isUseInClientMode; }
    bool HasCondition() const { return m_hasCondition; }
    const fsmFLAG_EXPRESSION& GetCondition() const { return m_condition; }
    const dsVECTOR<propUSABLE_CONTROLLER>& GetControllers() const { return m_controllers; }
    const propUSABLE_SCRIPT_INDICES& GetScriptIndices() const { return m_indices; }

    // The mask of "usable".
    static dsCLASS_MASK s_classMask;

private:
    void ReadControllers(const psSECTION& section, const char* context);

    dsVECTOR<propUSABLE_CONTROLLER> m_controllers;
    fsmFLAG_EXPRESSION m_condition;
    propUSABLE_SCRIPT_INDICES m_indices;
    bool m_hasCondition = false;
    bool m_isExternalRegister = false;
    bool m_isUseInClientMode = false;
    bool m_nativesBound = false;
};

class propUSABLE : public propENT, public useUSABLE, public useUSABLE_HOLDER {
public:
    propUSABLE();
    ~propUSABLE() override;

    using propENT::Attach;

    // Publishes "ent_usable" and "sml_state_owner", makes the controllers
    // and, with isExternalRegister, enters the program-wide list. True.
    bool Init() override;
    // SetUser(null), the controllers detached (last first), then it leaves
    // the list.
    void Term() override;
    // Reset when the mode bit "cinematic" (0x10) turns on.
    void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask) override;

    // The user's use processor takes the usable and its context is chained
    // to the processor's; none: a Reset, and the old user's processor lets
    // it go. An external usable leaves the program-wide list while a
    // processor holds it and goes back once. Each controller is told the
    // user. The same user again changes nothing; a user without a use
    // processor is kept but runs nothing.
    void SetUser(iaIACTOR* user) override;
    // The current user; null for none (also once it ended).
    iaIACTOR* GetUser() const { return m_user.Get(); }
    bool IsUseInClientMode() const override;

    bool Evaluate() override;
    void Reset(bool force) override;
    void Attach(iaIACTOR* owner) override;
    void Bind(ctrlCONTEXT* processorContext) override;
    void Unbind() override;
    void ExecuteMarked() override;
    void ProcessMarked() override;
    void UpdateControllers() override;
    void UpdateFlags() override;
    const dsWEAK_REF<iaIACTOR>* GetHolderRef() const override { return useUSABLE_HOLDER::GetHolderRef(); }
    ctrlCONTEXT* GetBoundParent() const override { return m_context.GetParent(); }
    ctrlCONTEXT* GetContext() override { return &m_context; }

    // The event (with its parameters, or none) to every controller.
    void PostEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params = nullptr);
    // Sets or clears the flag (its number in the state-machine name list)
    // in the context's persistent flags; seen from the next UpdateFlags.
    void SetUsableFlag(const char* flag, bool isSet);
    // "controller|trigger": the controller made from the description's
    // entry of that name runs the trigger with the parameters (see the top).
    void EvalTrigger(const char* name, dsPARAM_LIST_VIEW* params);
    // Every controller's callback activation.
    void ActivateCallback(dsSTRID id, const dsDATA* value);

    // Marked for this frame's passes.
    bool IsMarked() const { return (m_flags & 1) != 0; }
    int32_t ControllerCount() const { return m_controllers.Count(); }
    ctrlBASE* GetController(int32_t index) const { return m_controllers[index].Get(); }
    // The controller made from the description's entry of that name; null
    // when none was made.
    ctrlBASE* FindController(dsSTRID name) const;
    ctrlCONTEXT& GetUsableContext() { return m_context; }

protected:
    const propUSABLE_DESC* Desc() const;
    // The program-wide list: enters it (once) or leaves it.
    void EnterList();
    void LeaveList();
    bool IsListed() const { return m_listed; }
    // Only the user reference changes (no processor, no contexts).
    void StoreUser(iaIACTOR* user) { m_user.Set(user); }

    uint8_t m_flags = 0;
    ctrlCONTEXT m_context;

private:
    // Chains every controller's context to the usable's again.
    void ReattachControllers();

    dsVECTOR<dsREF_PTR<ctrlBASE>> m_controllers;
    // The description entry's name of each controller.
    dsVECTOR<dsSTRID> m_controllerNames;
    bool m_listed = false;
    dsWEAK_REF<iaIACTOR> m_user;
};

// The usable of a script object: on an entity (`entityTree`) the first
// usable of its tree; on a property that one when it is a usable, else the
// first below it. Null when none.
propUSABLE* propFindUsableOfScriptObject(const sslOBJ_REF& object, bool entityTree);

// Registers "usable" under "prop_ent" in the property registry with its
// class mask. True; nothing when the registry or the parent is missing, or
// the class is there already.
bool propRegisterUsable();
