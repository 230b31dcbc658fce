// Controller triggers and conditions: the descriptions a controller's tree
// is made of, read from parameter scripts.
//
// A trigger (ctrlDESC) runs in a set of passes, the low five bits of its
// flags byte; a controller context (fsm/ctrl_context.h) holds the current
// pass. Processing a trigger checks that it belongs to the pass, defers a
// post-execution trigger to the "post_triggers" list of the context, and
// otherwise executes it. A list (ctrlLIST_DESC) executes its children in
// order and stops after a child that fired and is marked isBreak; a
// container (ctrlCONTAINER_DESC) is a list guarded by a condition. A list
// marked isMP waits for multiplayer authority when the context publishes an
// "mp_triggers" list: its children are copied into a pending record that
// runs when the syncable property of the controller's actor accepts
// authority and is dropped when it declines.
//
// Conditions (ctrlCONDITION_DESC) carry passes too; "and" and "or" combine
// their children, skipping those that are not in the current pass.
//
// Classes live in two factory registries, "ctrl_triggers" and
// "ctrl_conditions" (list files "ctrl_triggers.fac", "ctrl_conditions.fac");
// trigger and condition kinds of other modules add classes to them. Child
// lists are inherited from a class or template and edited by "remove",
// "move" and "parent"; an inherited child keeps its class.
//
// Copying a description copies its children as well (each child is a new
// description of the child's class), so completing one class's passes never
// changes the trees of the classes and templates it was copied from.
//
// Main thread only; descriptions are counted and shared once read.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class BRAND;
class BRAND_FACTORY;
class psSECTION;
class ctrlCONTEXT;
class ctrlDESC;
class ctrlCONDITION_DESC;

// Pass bits and the other bits of a trigger's flags byte.
enum : uint8_t {
    ctrlPASS_MAIN = 1,
    ctrlPASS_UI = 2,
    ctrlPASS_EXCLUDED = 4,
    ctrlPASS_POST = 8,
    ctrlPASS_MODIFY = 16,
    ctrlPASS_BITS = 31,
    ctrlFLAG_BREAK = 32,
    ctrlFLAG_ABSTRACT = 64,
    ctrlFLAG_MP = 128,
};

// The passes a trigger collects into its list: every pass but post-execution.
inline constexpr uint8_t ctrlPASS_COLLECTED = ctrlPASS_MAIN | ctrlPASS_UI | ctrlPASS_EXCLUDED | ctrlPASS_MODIFY;
// A postTriggerPriority that is not set.
inline constexpr int32_t ctrlPRIORITY_UNSET = -32767;

// Registry names and their list files.
inline constexpr const char ctrlTRIGGERS_BRAND[] = "ctrl_triggers";
inline constexpr const char ctrlCONDITIONS_BRAND[] = "ctrl_conditions";
inline constexpr const char ctrlTRIGGERS_LIST_FILE[] = "ctrl_triggers.fac";
inline constexpr const char ctrlCONDITIONS_LIST_FILE[] = "ctrl_conditions.fac";

// One named child of a list, an operator or a record.
struct ctrlCHILD {
    dsSTRID name;
    dsREF_PTR<ctrlDESC> element;
};

struct ctrlCONDITION_CHILD {
    dsSTRID name;
    dsREF_PTR<ctrlCONDITION_DESC> element;
};

// A deferred post-execution trigger and the list of them that the owner
// driving the controllers publishes as "post_triggers".
struct ctrlPOST_RECORD {
    dsVECTOR<ctrlCHILD> elements;
    ctrlCONTEXT* context = nullptr;
    int32_t priority = ctrlPRIORITY_UNSET;
};
using ctrlPOST_LIST = dsVECTOR<ctrlPOST_RECORD>;

// The pass byte's name for "move2pass" ("MainPass" ... "ModifyContextPass");
// "" for 0 or a byte that is no single pass bit.
const char* ctrlPassName(uint8_t pass);
// The pass bit of a "move2pass" name; 0 for a name that is none.
uint8_t ctrlPassFromName(const char* name);
// Reads "move2pass" with the current byte's name as default: the byte
// becomes the named pass bit, or 0 for a name that is no pass.
void ctrlReadMove2Pass(const psSECTION& section, uint8_t& move2pass);

// --- triggers ----------------------------------------------------------------

class ctrlDESC : public dscDESC {
public:
    // Reads the trigger keys; `context` is the description's path.
    void DeclareFields(const psSECTION& section, const char* context) override;

    // Pass check, post-execution deferral, then Execute.
    virtual bool Process(ctrlCONTEXT& context);
    // The pass bits become `passes`; the other bits stay.
    virtual void SetPasses(uint8_t passes);
    // postTriggerPriority when set; else the integer the context's
    // "post_trigger_priority" slot points at; else ctrlPRIORITY_UNSET.
    virtual int32_t GetPostTriggerPriority(const ctrlCONTEXT& context) const;
    // Applies move2pass, then adds the passes to `accumulator` (never
    // post-execution).
    virtual void CollectPasses(uint8_t& accumulator);
    // The trigger's work; false and nothing here.
    virtual bool Execute(ctrlCONTEXT& context);
    // Adds what a post record runs: the trigger itself, unnamed.
    virtual void AddToRecord(dsVECTOR<ctrlCHILD>& elements);

    // The name of the description's class; "" without a registry entry.
    const char* GetClassName() const;
    uint8_t GetPasses() const { return flags & ctrlPASS_BITS; }
    bool IsBreak() const { return (flags & ctrlFLAG_BREAK) != 0; }
    bool IsAbstract() const { return (flags & ctrlFLAG_ABSTRACT) != 0; }

    dsSTRID name;
    uint8_t flags = ctrlPASS_MAIN;
    uint8_t move2pass = 0;
    int32_t postTriggerPriority = ctrlPRIORITY_UNSET;

protected:
    // Appends a post record to the context's "post_triggers" list, when the
    // context has one.
    void QueuePostTrigger(ctrlCONTEXT& context);
    // The pass check shared by the kinds: every bit of the current pass
    // (post-execution aside) is one of this trigger's passes.
    bool IsInPass(const ctrlCONTEXT& context) const;
};

class ctrlLIST_DESC : public ctrlDESC {
public:
    ctrlLIST_DESC() = default;
    // Copies the children as new descriptions of their classes.
    ctrlLIST_DESC(const ctrlLIST_DESC& other);
    ctrlLIST_DESC& operator=(const ctrlLIST_DESC& other);

    // The trigger keys, the children ("triggers", else "actions"),
    // "move2pass" again and "isMP".
    void DeclareFields(const psSECTION& section, const char* context) override;
    void SetPasses(uint8_t passes) override;
    // Collects the children's passes into its own, then as a trigger.
    void CollectPasses(uint8_t& accumulator) override;
    // Processes the children in order, stopping after a fired isBreak
    // child; true. An isMP list may defer them instead (see above).
    bool Execute(ctrlCONTEXT& context) override;
    void AddToRecord(dsVECTOR<ctrlCHILD>& elements) override;

    dsVECTOR<ctrlCHILD> children;

protected:
    // The children's part of DeclareFields.
    void ReadChildren(const psSECTION& section, const char* context);
    bool ExecuteMp(ctrlCONTEXT& context);
};

class ctrlCONTAINER_DESC : public ctrlLIST_DESC {
public:
    ctrlCONTAINER_DESC() = default;
    ctrlCONTAINER_DESC(const ctrlCONTAINER_DESC& other);
    ctrlCONTAINER_DESC& operator=(const ctrlCONTAINER_DESC& other);

    // The list keys, "remove_condition", then "condition" or "conditions".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // A condition in the current pass that is false blocks the container.
    bool Process(ctrlCONTEXT& context) override;
    void SetPasses(uint8_t passes) override;

    dsREF_PTR<ctrlCONDITION_DESC> condition;
};

// --- conditions ----------------------------------------------------------------

class ctrlCONDITION_DESC : public dscDESC {
public:
    // "isPostExecution", "isUiPass", "isMainPass", "isModifyContextPass",
    // "priority".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // ORs the flags into `accumulator`.
    virtual void CollectPasses(uint8_t& accumulator);
    // The whole flags byte becomes `passes`.
    virtual void SetPasses(uint8_t passes);
    // False here.
    virtual bool Evaluate(ctrlCONTEXT& context);

    const char* GetClassName() const;
    // True when every bit of the current pass (post-execution aside) is in
    // the flags.
    bool IsInPass(const ctrlCONTEXT& context) const;

    uint8_t flags = ctrlPASS_MAIN | ctrlPASS_UI | ctrlPASS_MODIFY;
    uint8_t priority = 0;
};

class ctrlCONDITION_OPERATOR_DESC : public ctrlCONDITION_DESC {
public:
    ctrlCONDITION_OPERATOR_DESC() = default;
    ctrlCONDITION_OPERATOR_DESC(const ctrlCONDITION_OPERATOR_DESC& other);
    ctrlCONDITION_OPERATOR_DESC& operator=(const ctrlCONDITION_OPERATOR_DESC& other);

    // The condition keys, then every sub-section as a child condition.
    void DeclareFields(const psSECTION& section, const char* context) override;
    void CollectPasses(uint8_t& accumulator) override;
    void SetPasses(uint8_t passes) override;
    // True.
    bool Evaluate(ctrlCONTEXT& context) override;

    dsVECTOR<ctrlCONDITION_CHILD> children;
};

// False as soon as a child in the current pass is false; else true.
class ctrlCONDITION_AND_DESC : public ctrlCONDITION_OPERATOR_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

// True as soon as a child in the current pass is true; else false.
class ctrlCONDITION_OR_DESC : public ctrlCONDITION_OPERATOR_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

// --- registries and child lists -----------------------------------------------------

// The registries (made by ctrlRegisterDescriptions, fsm/ctrl_base.h); null
// before.
BRAND_FACTORY* ctrlGetTriggerBrand();
BRAND_FACTORY* ctrlGetConditionBrand();

// A new child description: the class is the template's when there is a
// template, else "type" (default the child's name); the description starts
// as a copy of the template (or the class's prototype) and reads the
// section under `path`. Null when the class is not registered.
dsREF_PTR<ctrlDESC> ctrlCreateTrigger(dsSTRID childName, const psSECTION& section, const char* path,
                                      const ctrlDESC* templateDesc);
dsREF_PTR<ctrlCONDITION_DESC> ctrlCreateCondition(dsSTRID childName, const psSECTION& section, const char* path,
                                                  const ctrlCONDITION_DESC* templateDesc);
// Applies the sub-sections of `section` to the children: "remove", a
// template named by "parent" or by the child's own name, "move".
void ctrlReadTriggerList(const psSECTION& section, dsVECTOR<ctrlCHILD>& children, const char* path);
void ctrlReadConditionList(const psSECTION& section, dsVECTOR<ctrlCONDITION_CHILD>& children, const char* path);
// The child of that name; null when none.
dsREF_PTR<ctrlDESC> ctrlFindChild(const ctrlLIST_DESC& list, dsSTRID name);

// A copy of a description as a new description of its class (the same
// object shared when it has no class to copy through).
dsREF_PTR<ctrlDESC> ctrlCloneTrigger(const ctrlDESC* desc);
dsREF_PTR<ctrlCONDITION_DESC> ctrlCloneCondition(const ctrlCONDITION_DESC* desc);
