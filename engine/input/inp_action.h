// Input actions: gestures over the commands of one input context, and the
// table of them that a user's controls keep.
//
// An action binds a list of command names to the command records of one
// context (names the context lacks are skipped, a name bound twice keeps its
// first entry) and keeps an on flag per entry. Its owner updates it once a
// frame; in between, the game asks it whether any of some commands is on
// (IsAnyCmdOn), forgets the result for some commands (ClearCmds) or forgets
// it and consumes the press in the context too, so that the command reads
// pressed again only after a release (ReleaseCmds).
//
// Kinds: "inp_action_base" (never on, its operations do nothing) and
// "inp_action_simple" (each entry on by a mode over its command's state
// word: "on", "off", "just_on" or "just_off"). The other kinds and the
// registry "inp_actions" that makes actions from descriptions are not built
// yet; their owners construct actions directly.
//
// The table (inpACTION_LIST) is a user's set of actions by action name,
// sorted by the name id (the identity of the interned text) and searched by
// bisection; a name appears once. The use processor's user record and the
// controller context value "input_ctrl" point at one.
//
// The context must outlive the actions bound to it. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class gsiCONTEXT;
struct gsiCOMMAND;

inline constexpr const char inpACTION_BASE_CLASS[] = "inp_action_base";
inline constexpr const char inpACTION_SIMPLE_CLASS[] = "inp_action_simple";

class inpACTION {
public:
    struct ENTRY {
        gsiCOMMAND* command = nullptr;
        bool on = false;
    };

    explicit inpACTION(dsSTRID name) : m_name(name) {}
    inpACTION(const inpACTION&) = delete;
    inpACTION& operator=(const inpACTION&) = delete;
    virtual ~inpACTION();

    dsSTRID GetName() const { return m_name; }

    // Binds the commands of that name in the context, in name-id order.
    void Bind(gsiCONTEXT& context, const dsSTRID* names, int32_t count);

    // Advances the action by `seconds` and re-evaluates its entries. Nothing
    // in the base.
    virtual void Update(float seconds);
    // The entries of the listed commands are off until the next update.
    // Nothing in the base.
    virtual void ClearCmds(const dsSTRID* names, int32_t count);
    // As ClearCmds, and the listed commands are consumed in the context
    // (gsiCOMMAND::Consume). Nothing in the base.
    virtual void ReleaseCmds(const dsSTRID* names, int32_t count);
    // True when the entry of one listed command is on. False in the base.
    virtual bool IsAnyCmdOn(const dsSTRID* names, int32_t count) const;

    int32_t EntryCount() const { return m_entries.Count(); }
    const ENTRY& GetEntry(int32_t index) const { return m_entries[index]; }
    // The index of the command's entry; -1 when none.
    int32_t FindEntry(dsSTRID command) const;

protected:
    dsVECTOR<ENTRY> m_entries;

private:
    int32_t Search(dsSTRID command, bool& found) const;

    dsSTRID m_name;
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

    // The mode of "on", "off", "just_on" or "just_off"; any other text
    // leaves `mode` as it was. False for such a text.
    static bool ModeFromName(const char* text, MODE& mode);

    // Each entry's on flag from its command's state word by the mode: held,
    // not held, just switched on, just switched off.
    void Update(float seconds) override;
    void ClearCmds(const dsSTRID* names, int32_t count) override;
    void ReleaseCmds(const dsSTRID* names, int32_t count) override;
    bool IsAnyCmdOn(const dsSTRID* names, int32_t count) const override;

    MODE GetMode() const { return m_mode; }

private:
    MODE m_mode;
};

// A user's actions by name. The list owns its actions.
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
    // The action's IsAnyCmdOn; false when the list has no action of that
    // name.
    bool IsActionOn(dsSTRID name, const dsSTRID* commands, int32_t count) const;
    // The action's ClearCmds and ReleaseCmds; nothing when absent.
    void ClearAction(dsSTRID name, const dsSTRID* commands, int32_t count);
    void ReleaseAction(dsSTRID name, const dsSTRID* commands, int32_t count);
    // Deletes every action.
    void Clear();

    int32_t Count() const { return m_actions.Count(); }
    inpACTION* GetAt(int32_t index) const { return m_actions[index]; }

private:
    int32_t Search(dsSTRID name, bool& found) const;

    dsVECTOR<inpACTION*> m_actions;
};
