// Input actions: gestures over the commands of one input context, their
// descriptions and the registry of their kinds, and the table of them that a
// game object keeps.
//
// A description (inpACTION_DESC) is a parameter section: its name is the
// section's name, "cmdNameList" lists the commands it reads, "type" names
// its kind (default "inp_action_simple") and "parentDesc" may name an
// earlier description of the same list, whose values it starts from.
// Descriptions are shared by reference.
//
// An action binds a list of command names to the command records of one
// context (names the context lacks are skipped, a name bound twice keeps its
// first entry) and keeps an on flag per entry. Its owner updates it once a
// frame; in between, the game asks it whether it is on for any of some
// commands (IsOn), forgets the result for some commands (ClearCmds) or
// forgets it and, for the kinds that do so, consumes the press in the
// context too, so that the command reads pressed again only after a release
// (ConsumeCmds).
//
// Kinds (registry "inp_actions", every kind derived from "inp_action_base"):
// "inp_action_base" (never on, its operations do nothing),
// "inp_action_simple" (each entry on by a mode over its command's state
// word: "on", "off", "just_on" or "just_off"), and "inp_action_doubletap",
// "inp_action_active", "inp_action_delay" and "inp_action_power"
// (input/inp_action_kinds.h).
//
// The table (inpACTION_LIST) is a set of actions by action name, sorted by
// the name id (the identity of the interned text) and searched by
// bisection; a name appears once, the first action made for it stays. The
// use processor's user record and the controller context value
// "input_ctrl" point at one.
//
// The context must outlive the actions bound to it. Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/input/gsi_context.h"

class psSECTION;

inline constexpr const char inpACTIONS_NAME[] = "inp_actions";
inline constexpr const char inpACTION_BASE_CLASS[] = "inp_action_base";
inline constexpr const char inpACTION_SIMPLE_CLASS[] = "inp_action_simple";

// The description every kind starts from: its name and the commands it
// reads, in list order.
class inpACTION_DESC : public dscDESC {
public:
    // The section's name, and the texts of "cmdNameList" appended after the
    // names a parent description gave, each declared as a command the game
    // reads (gsiDeclareCommand).
    void DeclareFields(const psSECTION& section, const char* context) override;

    dsSTRID name;
    dsVECTOR<dsSTRID> cmdNames;
};

class inpACTION {
public:
    struct ENTRY {
        gsiCOMMAND* command = nullptr;
        bool on = false;
    };

    explicit inpACTION(dsSTRID name) : m_name(name) {}
    // An action of the description: its name and command names.
    explicit inpACTION(const dsREF_PTR<inpACTION_DESC>& desc);
    inpACTION(const inpACTION&) = delete;
    inpACTION& operator=(const inpACTION&) = delete;
    virtual ~inpACTION();

    dsSTRID GetName() const { return m_name; }
    const inpACTION_DESC* GetDesc() const { return m_desc.Get(); }

    // Binds the commands of that name in the context, in name-id order.
    void Bind(gsiCONTEXT& context, const dsSTRID* names, int32_t count);
    // Binds the description's commands in the handle's context; nothing for
    // an empty handle or an action without description.
    void Bind(const gsiCONTEXT::REF& context);

    // Advances the action by `seconds` and re-evaluates its entries. Nothing
    // in the base.
    virtual void Update(float seconds);
    // Forgets the current result for the listed commands (what that means
    // is the kind's). Nothing in the base.
    virtual void ClearCmds(const dsSTRID* names, int32_t count);
    // Forgets the result and, for the simple kind, consumes the listed
    // commands in the context (gsiCOMMAND::Consume). Nothing in the base.
    virtual void ConsumeCmds(const dsSTRID* names, int32_t count);
    // True when the action is on for one of the listed commands. False in
    // the base.
    virtual bool IsOn(const dsSTRID* names, int32_t count) const;

    int32_t EntryCount() const { return m_entries.Count(); }
    const ENTRY& GetEntry(int32_t index) const { return m_entries[index]; }
    // The index of the command's entry; -1 when none.
    int32_t FindEntry(dsSTRID command) const;

protected:
    // Entry flags by name: the named entries' on flags cleared, and any of
    // them on.
    void ClearNamedEntries(const dsSTRID* names, int32_t count);
    bool IsAnyNamedEntryOn(const dsSTRID* names, int32_t count) const;

    dsVECTOR<ENTRY> m_entries;
    // The bound command records in the order their names were listed.
    dsVECTOR<gsiCOMMAND*> m_listed;

private:
    int32_t Search(dsSTRID command, bool& found) const;

    dsSTRID m_name;
    dsREF_PTR<inpACTION_DESC> m_desc;
};

class inpACTION_SIMPLE_DESC : public inpACTION_DESC {
public:
    // "action": "on", "off", "just_on" or "just_off"; another text leaves
    // the mode.
    void DeclareFields(const psSECTION& section, const char* context) override;

    int32_t mode = 2;
};

class inpACTION_SIMPLE : public inpACTION {
public:
    // The modes, in the order their names are numbered.
    enum MODE : int32_t {
        MODE_ON = 0,
        MODE_OFF = 1,
        MODE_JUST_ON = 2,
        MODE_JUST_OFF = 3,
    };

    explicit inpACTION_SIMPLE(dsSTRID name, MODE mode = MODE_JUST_ON) : inpACTION(name), m_mode(mode) {}
    explicit inpACTION_SIMPLE(const dsREF_PTR<inpACTION_DESC>& desc);

    // The mode of "on", "off", "just_on" or "just_off"; any other text
    // leaves `mode` as it was. False for such a text.
    static bool ModeFromName(const char* text, MODE& mode);

    // Each entry's on flag from its command's state word by the mode: held,
    // not held, just switched on, just switched off.
    void Update(float seconds) override;
    void ClearCmds(const dsSTRID* names, int32_t count) override;
    void ConsumeCmds(const dsSTRID* names, int32_t count) override;
    bool IsOn(const dsSTRID* names, int32_t count) const override;

    MODE GetMode() const { return m_mode; }

private:
    MODE m_mode;
};

using inpACTION_DESC_LIST = dsVECTOR<dsREF_PTR<inpACTION_DESC>>;

// A set of actions by name. The list owns its actions.
class inpACTION_LIST {
public:
    inpACTION_LIST() = default;
    inpACTION_LIST(const inpACTION_LIST&) = delete;
    inpACTION_LIST& operator=(const inpACTION_LIST&) = delete;
    // Deletes every action.
    ~inpACTION_LIST();

    // Inserts the action at its name's place and takes it. An action whose
    // name the list has already (or a null one) is deleted: false.
    bool Add(inpACTION* action);
    // The index of the action of that name; -1 when absent.
    int32_t Find(dsSTRID name) const;
    // The action of that name; null when absent.
    inpACTION* Get(dsSTRID name) const;

    // Every action's Update, in list order.
    void Update(float seconds);
    // The action's IsOn; false when the list has no action of that name.
    bool IsActionOn(dsSTRID name, const dsSTRID* commands, int32_t count) const;
    // The action's ClearCmds and ConsumeCmds; nothing when absent.
    void ClearAction(dsSTRID name, const dsSTRID* commands, int32_t count);
    void ConsumeAction(dsSTRID name, const dsSTRID* commands, int32_t count);
    // Deletes every action.
    void Clear();

    int32_t Count() const { return m_actions.Count(); }
    inpACTION* GetAt(int32_t index) const { return m_actions[index]; }
    // The descriptions the list was made from (empty for a list filled by
    // Add).
    const inpACTION_DESC_LIST& GetDescs() const { return m_descs; }

private:
    friend inpACTION_LIST* inpCreateActions(const inpACTION_DESC_LIST& descs, const gsiCONTEXT::REF& context);

    int32_t Search(dsSTRID name, bool& found) const;

    dsVECTOR<inpACTION*> m_actions;
    inpACTION_DESC_LIST m_descs;
};

// --- the registry ------------------------------------------------------------------------

// Makes the action of a description.
using inpACTION_FACTORY = inpACTION* (*)(const dsREF_PTR<inpACTION_DESC>& desc);

// A kind: the description functions plus the action factory.
class inpACTION_CLASS_ENTRY : public BRAND_ENTRY {
public:
    void CopyFrom(const BRAND_ENTRY& other) override;

    inpACTION_FACTORY instanceFactory = nullptr;
};

// The registry of action kinds, named inpACTIONS_NAME. Its classes are
// registered in code and have no description files. The brand list may
// delete it (BRAND_LIST::Destroy, or a brand deleted through the list): it
// is then forgotten as the registry too, and the next registration makes a
// new one.
class inpACTION_CLASSES : public BRAND {
public:
    inpACTION_CLASSES();
    ~inpACTION_CLASSES() override;

    dsSTRING GetExtension() const override;
    BRAND_ENTRY* CreateEntry() override;
};

// Makes the registry "inp_actions" (once) and registers the six kinds.
// True when every kind is registered.
bool inpRegisterInputActions();
// Deletes the registry (tests and shutdown).
void inpUnregisterInputActions();
// The registry; null before inpRegisterInputActions.
inpACTION_CLASSES* inpGetActionClasses();

// A new description of the section's "type" (default "inp_action_simple")
// read from the section, starting from `parent` when it is given and of the
// same kind. Null when the kind is not registered.
dsREF_PTR<inpACTION_DESC> inpCreateActionDesc(const psSECTION& section, const inpACTION_DESC* parent = nullptr);
// Appends a description for each child section of the section, in file
// order; a child's "parentDesc" names an earlier description of the list.
void inpReadActionDescs(const psSECTION& section, inpACTION_DESC_LIST& descs);
// The action of the description's kind; null when the kind makes none.
inpACTION* inpCreateAction(const dsREF_PTR<inpACTION_DESC>& desc);
// A new list of the descriptions' actions, each bound to the context, the
// first action of a name kept. The caller owns the list.
inpACTION_LIST* inpCreateActions(const inpACTION_DESC_LIST& descs, const gsiCONTEXT::REF& context);
