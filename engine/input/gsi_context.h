// Input contexts: the named commands of one part of the game's input
// ("common", "general", and per user "game", "ui", "cinematic", "debug",
// "fly_camera") with their state words, built from the device classes'
// key chords and evaluated once a frame; and the context as a script value
// ("refGSI_CONTEXT").
//
// A context has a name, a priority, one device entry per device it listens
// to (a binding of a device class to a device, a layout name and the merged
// command table of that entry: command name -> alternative chords) and a
// record per command with a state word, an analog value and a time. Bits
// of the state word: 0x001 on, 0x004 switched on this frame, 0x008
// switched off this frame, 0x020 on by mouse motion, 0x040 suppressed until
// released (a consumed press), 0x080 no-release (its firing chords do not
// block their keys), 0x100 was on in the previous frame, 0x200 disabled.
//
// The input system evaluates the active contexts each frame: BeginFrame
// for every context, then EvaluatePass with the chord sizes 3, 2 and 1 over
// all contexts in ascending priority, then EndFrame. A chord that fires
// blocks its keys on its device (unless its command is no-release), so
// contexts and passes after it read those keys as 0: a two-key chord wins
// over a one-key chord sharing a key, and an earlier context over a later
// one. The time of a command is the level time when it last went on, and
// after a release the seconds it was held.
//
// The command table is kept sorted by name id (the identity of the interned
// text), so a lookup is a bisection search; it is filled when the context
// is built. Records are made in blocks and never move, so an input action
// may point at a record while the context lives. Device entries hold
// their bindings through counts; the context frees its entries, records
// and tables when the last handle goes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/input/gsi_context_vibration.h"
#include "engine/input/gsi_device_desc.h"
#include "engine/input/inp_device.h"

class gsiDEVICE_CLASSES;
class inpDEVICE;
class inpINPUT;
class psSECTION;

// Bits of a command's state word.
enum : uint32_t {
    gsiCMD_ON = 0x001,
    gsiCMD_JUST_ON = 0x004,
    gsiCMD_JUST_OFF = 0x008,
    gsiCMD_ON_BY_MOUSE_MOTION = 0x020,
    gsiCMD_SUPPRESSED = 0x040,
    gsiCMD_NO_RELEASE = 0x080,
    gsiCMD_WAS_ON = 0x100,
    gsiCMD_DISABLED = 0x200,
    // What a consume keeps.
    gsiCMD_KEPT_ON_CONSUME = gsiCMD_NO_RELEASE | gsiCMD_WAS_ON | gsiCMD_DISABLED,
    // What the start of a frame and ClearInput keep.
    gsiCMD_KEPT_ON_CLEAR = gsiCMD_SUPPRESSED | gsiCMD_NO_RELEASE | gsiCMD_WAS_ON | gsiCMD_DISABLED,
};

// A key's kind (inpDEVICE::GetKeyKind) that marks mouse motion.
inline constexpr int gsiKEY_KIND_MOUSE_MOTION = 2;

// One command of a context.
struct gsiCOMMAND {
    dsSTRID name;
    uint32_t state = 0;
    float value = 0.0f;
    // Level time of the last switch on (after a release: how long it was
    // held).
    float time = 0.0f;
    // A key or product counts as on from this magnitude.
    float threshold = 0.000001f;

    // Forgets the press until the command is released: the state keeps the
    // bits 0x380 and gets 0x040 when the command was on; value and time
    // become 0.
    void Consume();
};

struct gsiCOMMAND;

// A chord of a device entry with the record of its command.
struct gsiENTRY_CHORD {
    gsiCOMMAND* command;
    gsiKEY_CHORD chord;
};

// Words of a bit per key.
inline constexpr int gsiKEY_BIT_WORDS = (inpKEY_COUNT + 63) / 64;

// A key of a chord of a device entry: the key and the chord's place in
// its list of chords of that size.
struct gsiCHORD_KEY {
    uint16_t key;
    int32_t chord;
};

// One device a context listens to.
struct gsiCONTEXT_DEVICE {
    gsiBINDING_REF binding;
    // "default" for system contexts, the null id for user contexts.
    dsSTRID layoutName;
    gsiLAYOUT_CMDS commands;
    // The chords of `commands` that have a record, by key count (index 0:
    // one key), each list in command and chord order: what a pass walks.
    dsVECTOR<gsiENTRY_CHORD> chordsBySize[gsiCHORD_MAX_KEYS];
    // Every key of those chords, by key and then chord: a pass looks up
    // only the device's live keys (inpDEVICE::GetLiveKeys), since a chord
    // whose keys are all at rest, now and before, neither goes on nor off.
    dsVECTOR<gsiCHORD_KEY> keysBySize[gsiCHORD_MAX_KEYS];
    // The keys of keysBySize as bits (key k: bit k % 64 of word k / 64),
    // which turn most live keys away before a search.
    uint64_t keyBitsBySize[gsiCHORD_MAX_KEYS][gsiKEY_BIT_WORDS] = {};
};

class gsiCONTEXT {
public:
    using REF = ds_data::REF_TYPE<gsiCONTEXT>;

    // No commands, entries or name; priority 0; inactive.
    gsiCONTEXT() = default;
    gsiCONTEXT(const gsiCONTEXT&) = delete;
    gsiCONTEXT& operator=(const gsiCONTEXT&) = delete;
    // Frees the command records; the entries let go of their bindings.
    virtual ~gsiCONTEXT();

    // --- building -------------------------------------------------------------

    // A system context ("common", "general"): for every class of the
    // registry in its order, a binding of the class to the first device of
    // `input` of the class's kind, with the class's "default" layout of its
    // record for the name; classes without such a device, record or layout
    // add nothing. Priority 0. Either pointer may be null.
    void BuildFromDeviceClasses(dsSTRID name, gsiDEVICE_CLASSES* classes, const inpINPUT* input);
    // A user's context: ApplySection over the bindings (see SetLayouts); the
    // "game" context also vibrates the bound devices.
    void BuildFromSection(dsSTRID name, const psSECTION& section, const dsVECTOR<gsiBINDING_REF>& bindings);
    // Chooses the layouts of a user context again from the section: the
    // entries are rebuilt over the bindings they had. The command records
    // stay as they are; a command only the new layouts name gets no record.
    void SetLayouts(const psSECTION& section);

    // The command of that name, added (state 0, value 0) when the context
    // lacks it; null for the empty name.
    gsiCOMMAND* AddCmd(dsSTRID name);

    // --- queries --------------------------------------------------------------

    // The command of that name; null when the context lacks it.
    gsiCOMMAND* GetCmd(dsSTRID name) const;
    // The same by text, looked up without interning: a text never interned
    // names no command.
    gsiCOMMAND* GetCmd(const char* name) const;

    // The bits 0x001, 0x004, 0x008 and 0x020 of the command's state word;
    // false for a command the context lacks.
    bool IsCmdOn(dsSTRID name) const { return TestCmd(GetCmd(name), gsiCMD_ON); }
    bool IsCmdJustOn(dsSTRID name) const { return TestCmd(GetCmd(name), gsiCMD_JUST_ON); }
    bool IsCmdJustOn(const char* name) const { return TestCmd(GetCmd(name), gsiCMD_JUST_ON); }
    bool IsCmdJustOff(dsSTRID name) const { return TestCmd(GetCmd(name), gsiCMD_JUST_OFF); }
    bool IsCmdOnByMouseMotion(dsSTRID name) const { return TestCmd(GetCmd(name), gsiCMD_ON_BY_MOUSE_MOTION); }
    // The command's analog value; 0 for a command the context lacks.
    float GetCmdValue(dsSTRID name) const;
    // Some entry's binding has a device of that kind.
    bool HasDeviceKind(dsSTRID kind) const;
    // The first chord of the command in the first entry whose device is of
    // that kind, the device's names of its keys and the device; false when
    // there is none.
    bool FindCmdKeys(dsSTRID kind, const char* command, gsiKEY_CHORD& chord, dsVECTOR<dsWSTRING>& names,
                     inpDEVICE*& device) const;

    int32_t CmdCount() const { return m_commands.Count(); }
    // The commands in name-id order.
    gsiCOMMAND* GetCmdAt(int32_t index) const { return m_commands[index]; }

    dsSTRID GetName() const { return m_name; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    bool IsActive() const { return m_active; }
    dsSTRID GetFocusDeviceKind() const { return m_focusDeviceKind; }
    int32_t GetDeviceCount() const { return m_devices.Count(); }
    const gsiCONTEXT_DEVICE& GetDevice(int32_t index) const { return m_devices[index]; }
    // The names of the layouts of the context record `contextName` in the
    // class of the entry at `index`, in file order; empty for an index
    // outside the entries or a class without that record.
    dsVECTOR<dsSTRID> GetDeviceLayouts(int32_t index, dsSTRID contextName) const;

    // --- changes ----------------------------------------------------------------

    // Every command keeps only the bits 0x3C0 and value 0.
    void ClearInput();
    // Inactive first clears the input.
    void Activate(bool active);
    // Sets or clears 0x200 of the command; nothing for an unknown name.
    void DisableCmd(dsSTRID name, bool disable);
    // Lets go of every entry (and so of the bindings).
    void ClearDevices() { m_devices.Clear(); }
    // The context's vibration; the "game" context vibrates the user's bound
    // devices.
    gsiCONTEXT_VIBRATION& GetVibration() { return m_vibration; }
    const gsiCONTEXT_VIBRATION& GetVibration() const { return m_vibration; }

    // --- the frame (the input system's context update) --------------------------

    // The vibration advances by the frame time, active or not. Then, for
    // an active context with `uiShown` false: 0x100 from 0x001, then every
    // state keeps 0x3C0 and the value is 0.
    void BeginFrame(bool uiShown);
    // Every chord of `size` keys of every command that is neither on nor
    // disabled, entry by entry (the entry's list of chords of that size,
    // those with a live key of the device); the first chord of a command
    // that fires ends its walk, and blocks its keys after the entry's pass
    // unless the command is no-release.
    // `levelTime` is the level timer's seconds.
    void EvaluatePass(int32_t size, float levelTime);
    // Commands on before and not now get 0x008.
    void EndFrame();

private:
    static bool TestCmd(const gsiCOMMAND* command, uint32_t bit) { return command && (command->state & bit) != 0; }
    // Position of the name, or where it would be inserted; `found` tells.
    int32_t Search(dsSTRID name, bool& found) const;
    // Name, priority 0, no entries or commands, no focus kind, inactive.
    void Reset(dsSTRID name);
    void ApplySection(const psSECTION& section, const dsVECTOR<gsiBINDING_REF>& bindings);
    void BuildCommandTable();
    // Fills every entry's chord lists from its commands and the command
    // table.
    void LinkRecords();
    // Whether the chord fired; sets the command's bits as it goes.
    bool EvaluateChord(const gsiKEY_CHORD& chord, const inpDEVICE& device, gsiCOMMAND& command, float levelTime);

    // Records per block of m_recordBlocks.
    static constexpr int32_t RECORD_BLOCK = 64;
    // Deletes the records and empties the table.
    void FreeRecords();
    template <class VISIT>
    void ForEachRecord(VISIT visit);

    // The records by name id; they live in m_recordBlocks, in the order
    // made.
    dsVECTOR<gsiCOMMAND*> m_commands;
    dsVECTOR<gsiCOMMAND*> m_recordBlocks;
    dsSTRID m_name;
    int32_t m_priority = 0;
    dsVECTOR<gsiCONTEXT_DEVICE> m_devices;
    dsSTRID m_focusDeviceKind;
    bool m_active = false;
    gsiCONTEXT_VIBRATION m_vibration;
    // Keys an entry's pass blocks once it is done.
    dsVECTOR<int32_t> m_blockKeys;
    // The chords of an entry's pass that have a live key, in list order.
    dsVECTOR<int32_t> m_candidates;
};

namespace ds_data {

template <>
struct REF_TRAITS<gsiCONTEXT> {
    static constexpr int typeId = dsTYPE_ID_REF_GSI_CONTEXT;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "\"refGSI_CONTEXT\"";
};

}   // namespace ds_data

// The value type of context handles, put in the type table with its
// methods on first use.
const dsDATA_TYPE& gsiGetRefContextType();
