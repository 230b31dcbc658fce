// The usable property "usable": makes its owner entity usable by a
// character whose use processor (fsm/use_processor.h) runs it.
//
// The usable holds no use logic of its own: it owns controllers made from
// its class description (the use actions are triggers of their trees), an
// availability condition and a controller context through which the
// controllers see the usable ("ent_usable": the owner entity) and, while a
// use processor binds it, the user ("user", "use_processor", the
// processor's flags). It is the controllers' owner (ctrlOWNER): their
// enabled test reads its holder reference, the actor that holds the usable.
//
// Description keys, after the property keys:
//   isExternalRegister  the usable is in the usable system's program-wide
//                       list (every player's processor walks it) from Init
//                       to Term
//   isUseInClientMode   kept
//   condition           availability condition, a flag expression over the
//                       usable context's effective flags; a text that does
//                       not compile is logged and false (never available)
//   controllers         one sub-section per controller, named by it:
//                       "type" the controller class (default: the inherited
//                       entry's class, else the sub-section's name),
//                       "remove" drops an inherited entry; other keys are
//                       read over the class's description
//
// What the processor asks of it (useUSABLE):
//   IsAvailable   false while nobody holds it and its owner is locked, or
//                 while its condition is false; true without controllers;
//                 else each enabled controller is marked (the others reset)
//                 and the usable is available when one is marked
//   RunPass       Process of each marked controller, in the current pass
//   Reset         when marked or forced: marks cleared, controllers reset
//   Bind, Unbind  chains the usable's context to a processor's (and the
//                 controllers' contexts again to the usable's)
//   MergeContextFlags   the usable's context's flags, then each
//                 controller's (ctrlCONTEXT::MergeFlags)
//   PrepareControllers, AfterModifyPass   nothing: the controllers have no
//                 step of their own there yet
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
#include "engine/fsm/use_usable.h"
#include "engine/smart/use_usable_holder.h"

inline constexpr const char propUSABLE_CLASS[] = "usable";

// One controller of a usable's description.
struct propUSABLE_CONTROLLER {
    dsSTRID name;
    dsSTRING className;
    dsREF_PTR<ctrlBASE_DESC> desc;
};

class propUSABLE_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The property keys, then the usable's (see the top).
    void ReadParams(const psSECTION& section, const char* context) override;

    bool IsExternalRegister() const { return m_isExternalRegister; }
    bool IsUseInClientMode() const { return m_isUseInClientMode; }
    bool HasCondition() const { return m_hasCondition; }
    const fsmFLAG_EXPRESSION& GetCondition() const { return m_condition; }
    const dsVECTOR<propUSABLE_CONTROLLER>& GetControllers() const { return m_controllers; }

    // The mask of "usable".
    static dsCLASS_MASK s_classMask;

private:
    void ReadControllers(const psSECTION& section, const char* context);

    dsVECTOR<propUSABLE_CONTROLLER> m_controllers;
    fsmFLAG_EXPRESSION m_condition;
    bool m_hasCondition = false;
    bool m_isExternalRegister = false;
    bool m_isUseInClientMode = false;
};

class propUSABLE : public propENT, public useUSABLE, public useUSABLE_HOLDER {
public:
    propUSABLE();
    ~propUSABLE() override;

    using propENT::Attach;

    // Publishes "ent_usable", makes the controllers and, with
    // isExternalRegister, enters the program-wide list. True.
    bool Init() override;
    // Leaves the list, unbinds and detaches the controllers, last first.
    void Term() override;
    // Reset when the mode bit "cinematic" (0x10) turns on.
    void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask) override;

    // The user's use processor takes the usable (none: the old user's lets
    // it go, after a Reset); the same user again changes nothing. A user
    // without a use processor is kept but runs nothing.
    void SetUser(iaIACTOR* user);
    // The current user; null for none (also once it ended).
    iaIACTOR* GetUser() const { return m_user.Get(); }

    bool IsAvailable() override;
    void Reset(bool force) override;
    void Attach(iaIACTOR* owner) override;
    void Bind(ctrlCONTEXT* processorContext) override;
    void Unbind() override;
    void PrepareControllers() override;
    void RunPass() override;
    void AfterModifyPass() override;
    void MergeContextFlags() override;
    const dsWEAK_REF<iaIACTOR>* GetHolderRef() const override { return useUSABLE_HOLDER::GetHolderRef(); }
    ctrlCONTEXT* GetBoundParent() const override { return m_context.GetParent(); }
    ctrlCONTEXT* GetContext() override { return &m_context; }

    // Marked for this frame's passes.
    bool IsMarked() const { return (m_flags & 1) != 0; }
    int32_t ControllerCount() const { return m_controllers.Count(); }
    ctrlBASE* GetController(int32_t index) const { return m_controllers[index].Get(); }
    ctrlCONTEXT& GetUsableContext() { return m_context; }

private:
    const propUSABLE_DESC* Desc() const;
    // Chains every controller's context to the usable's again.
    void ReattachControllers();

    uint8_t m_flags = 0;
    ctrlCONTEXT m_context;
    dsVECTOR<dsREF_PTR<ctrlBASE>> m_controllers;
    bool m_listed = false;
    dsWEAK_REF<iaIACTOR> m_user;
};

// Registers "usable" under "prop_ent" in the property registry with its
// class mask. True; nothing when the registry or the parent is missing, or
// the class is there already.
bool propRegisterUsable();
