// Controllers: the objects that run a trigger tree for an owner.
//
// An owner (a usable, a weapon's state machine, the player's controls)
// creates a controller from its class in the registry "controllers"
// (classes "ctrl_base" and "ctrl_plain", and the classes of ".ctrl" files
// that derive from them), gives it the actor it works on, attaches it to
// its own context and drives it: Process once per pass, OnEvent, Reset,
// RunTrigger. The controller's context (fsm/ctrl_context.h) is chained to
// the owner's and publishes the controller itself as "ctrl".
//
// A controller is enabled by its class's "condition", a flag expression
// over the context's effective flags (one that does not compile is logged
// and keeps it off), and by its "typeUsage": the owner
// offers a holder reference (ctrlOWNER); an "external" controller is off
// while the reference names a live actor, an "internal" one while it does
// not.
//
// A "ctrl_plain" class reads its root trigger list from the class section:
// abstract children serve as templates of the children after them and are
// removed, the root collects its children's passes, the child named "reset"
// becomes the reset trigger and runs in the excluded pass only, and a
// class-level "move2pass" finally moves the whole tree (reset trigger
// included) into that pass.
//
// Main thread only; controllers and descriptions are counted objects.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/os/ds_class_mask.h"

class dsDATA;
class iaIACTOR;
class dsPARAM_LIST_VIEW;

inline constexpr const char ctrlCONTROLLERS_BRAND[] = "controllers";

// typeUsage values.
enum : int32_t {
    ctrlUSAGE_ANY = 0,
    ctrlUSAGE_EXTERNAL = 1,
    ctrlUSAGE_INTERNAL = 2,
};

// What an owner of controllers offers the enabled test: the reference to
// the actor that holds the owner (null when the owner keeps none).
class ctrlOWNER {
public:
    virtual ~ctrlOWNER();
    virtual const dsWEAK_REF<iaIACTOR>* GetHolderRef() const = 0;
    // The owner's own controller context, which its controllers' contexts
    // are chained to; null when it has none.
    virtual ctrlCONTEXT* GetContext() { return nullptr; }
};

// --- class descriptions ------------------------------------------------------------

class ctrlBASE_DESC : public dscDESC {
public:
    // "condition", "move2pass", "typeUsage".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The class mask of "ctrl_base".
    virtual const dsCLASS_MASK& GetClassMask() const;

    const char* GetClassName() const;

    fsmFLAG_EXPRESSION condition;
    uint8_t move2pass = 0;
    int32_t typeUsage = ctrlUSAGE_ANY;
};

class ctrlPLAIN_DESC : public ctrlBASE_DESC {
public:
    ctrlPLAIN_DESC();
    // Copies the root list as a new list (its children as new descriptions).
    ctrlPLAIN_DESC(const ctrlPLAIN_DESC& other);
    ctrlPLAIN_DESC& operator=(const ctrlPLAIN_DESC& other);

    // The ctrl_base keys, the root list from the same section, then the
    // completion described above.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The class mask of "ctrl_plain".
    const dsCLASS_MASK& GetClassMask() const override;

    const ctrlLIST_DESC* GetRoot() const { return m_root.Get(); }
    ctrlLIST_DESC* GetRoot() { return m_root.Get(); }
    const ctrlDESC* GetResetTrigger() const { return m_reset.Get(); }
    ctrlDESC* GetResetTrigger() { return m_reset.Get(); }

private:
    dsREF_PTR<ctrlLIST_DESC> m_root;
    dsREF_PTR<ctrlDESC> m_reset;
};

// --- controllers ---------------------------------------------------------------------

class ctrlBASE : public dsREF_COUNT, public dsWEAK_TARGET {
public:
    ctrlBASE();
    ~ctrlBASE() override;
    ctrlBASE(const ctrlBASE&) = delete;
    ctrlBASE& operator=(const ctrlBASE&) = delete;

    // Publishes the controller as its context's "ctrl", chains the context
    // to `parent` (sharing its pass byte) and refreshes a flattened context
    // (not recursively). True.
    virtual bool Attach(ctrlCONTEXT* parent);
    // Unchains the context; refreshes it when flattened.
    virtual void Detach();
    // Runs the controller in the current pass. Nothing here.
    virtual void Process();
    // See the header comment.
    virtual bool IsEnabled() const;
    // An event for the controller. Nothing here.
    virtual void OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params);
    // Runs the trigger of that name. Nothing here.
    virtual void RunTrigger(const char* name, dsPARAM_LIST_VIEW* params);
    // When forced or a reset is pending: clears the state and sends the
    // reset event ("fsm__reset") to OnEvent.
    virtual void Reset(bool force);
    // The owner's steps of a frame: Execute for a marked controller ahead
    // of the main and UI passes, UpdateStep for every controller after the
    // modify-context pass. Nothing here.
    virtual void Execute();
    virtual void UpdateStep();
    // The owner's user changed (null: none). Nothing here.
    virtual void SetUser(iaIACTOR* user);
    // A script's callback activation with its id and value (null: none).
    // Nothing here.
    virtual void ActivateCallback(dsSTRID id, const dsDATA* value);

    // Marks a reset as pending (bit 0 of the state byte).
    void RequestReset() { m_state |= 1; }
    uint8_t GetState() const { return m_state; }

    const ctrlBASE_DESC* GetDesc() const { return m_desc.Get(); }
    void SetDesc(ctrlBASE_DESC* desc);
    iaIACTOR* GetActor() const { return m_actor; }
    void SetActor(iaIACTOR* actor) { m_actor = actor; }
    ctrlOWNER* GetOwner() const { return m_owner; }
    void SetOwner(ctrlOWNER* owner) { m_owner = owner; }
    ctrlCONTEXT& GetContext() { return m_context; }
    const ctrlCONTEXT& GetContext() const { return m_context; }

protected:
    uint8_t m_state = 0;
    dsREF_PTR<ctrlBASE_DESC> m_desc;
    // m_desc as a plain controller's description, or null: found once by
    // SetDesc, not on every call of a plain controller.
    ctrlPLAIN_DESC* m_plainDesc = nullptr;
    iaIACTOR* m_actor = nullptr;
    ctrlOWNER* m_owner = nullptr;
    ctrlCONTEXT m_context;
};

class ctrlPLAIN : public ctrlBASE {
public:
    // The root list's Process with the controller's context.
    void Process() override;
    // The reset event runs the reset trigger in the excluded pass.
    void OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params) override;
    // The root list's child of that name, in the excluded pass, with
    // "param_list" set to the parameters while it runs. Nothing for a name
    // no child has.
    void RunTrigger(const char* name, dsPARAM_LIST_VIEW* params) override;

    const ctrlPLAIN_DESC* GetPlainDesc() const;
};

// Processes the trigger with the context's pass set to `pass` for the call;
// the context's pass byte is restored afterwards. False for a null trigger.
bool ctrlRunInPass(ctrlDESC* trigger, ctrlCONTEXT& context, uint8_t pass);

// A holder of a controller class: a counted reference to the description
// and its class mask beside it.
struct ctrlCLASS_REF {
    dsREF_PTR<ctrlBASE_DESC> desc;
    dsCLASS_MASK mask;
};
// Stores the description (null: none, empty mask) and its class mask.
void ctrlSetClassRef(ctrlCLASS_REF& holder, ctrlBASE_DESC* desc);

// Builds the registries "ctrl_triggers", "ctrl_conditions" (with their list
// files) and "controllers" and registers the framework's classes in them.
// A registry that exists already is kept. False when one cannot be made.
bool ctrlRegisterDescriptions();
// Deletes the three registries (tools and tests start again with new ones).
void ctrlUnregisterDescriptions();
// The registry "controllers"; null before ctrlRegisterDescriptions.
BRAND_KIND* ctrlGetControllerBrand();
// The class masks of "ctrl_base" and "ctrl_plain".
const dsCLASS_MASK& ctrlGetBaseMask();
const dsCLASS_MASK& ctrlGetPlainMask();
// Registers the class of the class file "<className>.ctrl" (found as the
// registry finds class files) under the parent its "parentDesc" names.
// Returns the class's entry; null when the file does not load, names no
// parent, or the parent is not registered.
BRAND_ENTRY* ctrlRegisterClassFile(const char* className);
// The class's description, parsed; null when the class is not registered
// or is no controller class.
ctrlBASE_DESC* ctrlFindClass(const char* className);
// A new controller of the class (count 0: the caller's first reference
// keeps it) with the class's description; null when there is none.
ctrlBASE* ctrlCreateController(const char* className);
