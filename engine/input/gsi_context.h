// Input contexts: the named commands of one user's input ("use", "fire",
// "screenshot") with their state words, and the context as a script value
// ("refGSI_CONTEXT").
//
// A command record keeps a state word, an analog value and the time it
// last switched on. Bits of the state word: 0x001 on, 0x004 switched on this
// frame, 0x008 switched off this frame, 0x020 on by mouse motion, 0x040
// suppressed until released (a consumed press), 0x080 no-release, 0x100 was
// on in the previous frame, 0x200 disabled. The command table is kept sorted by the
// command's name id (the identity of the interned text), so a lookup is a
// bisection search. Records are allocated one by one and never move, so an
// input action may point at a record while the context lives.
//
// What is built: the command table and its queries. The devices, layouts
// and chords that fill the state words each frame are the input system's;
// until then the context's owner (or a test) adds commands and writes their
// state words itself.
//
// Scripts name the type "refGSI_CONTEXT", so the script start-up registers
// it; the value travels as a shared handle (ds/ds_handle.h) and offers
// scripts no members yet.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"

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
};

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

TVX_STAND_IN("gsiCONTEXT", "the input contexts: the command table and its queries, filled by the context's owner "
                           "(no devices, layouts or chords feed the state words)");
class gsiCONTEXT {
public:
    using REF = ds_data::REF_TYPE<gsiCONTEXT>;

    gsiCONTEXT() = default;
    gsiCONTEXT(const gsiCONTEXT&) = delete;
    gsiCONTEXT& operator=(const gsiCONTEXT&) = delete;
    // Frees the command records.
    virtual ~gsiCONTEXT();

    // The command of that name, added (state 0, value 0) when the context
    // lacks it; null for the empty name.
    gsiCOMMAND* AddCmd(dsSTRID name);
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

    int32_t CmdCount() const { return m_commands.Count(); }
    // The commands in name-id order.
    gsiCOMMAND* GetCmdAt(int32_t index) const { return m_commands[index]; }

private:
    static bool TestCmd(const gsiCOMMAND* command, uint32_t bit) { return command && (command->state & bit) != 0; }
    // Position of the name, or where it would be inserted; `found` tells.
    int32_t Search(dsSTRID name, bool& found) const;

    dsVECTOR<gsiCOMMAND*> m_commands;
};

namespace ds_data {

template <>
struct REF_TRAITS<gsiCONTEXT> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refGSI_CONTEXT";
};

}   // namespace ds_data

// The value type of context handles, put in the type table on first use.
inline const dsDATA_TYPE& gsiGetRefContextType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<gsiCONTEXT::REF>;
    static const int index = TYPE::Register();
    (void)index;
    return TYPE::Instance();
}
