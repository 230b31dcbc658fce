// Device classes as the device file describes them, and the bindings that
// tie a class to one device.
//
// A device class ("inp_device_keyboard", "inp_device_mouse", ...) names the
// device kind it serves (nameDriver: "keyboard", "mouse", "joystick",
// "gamepad_xenon") and, per input context name ("game", "ui", ...), a
// record with a priority, the no-release commands and named layouts. A
// layout maps command names to key chords: up to three keys of one device
// that must be held together; a command may have several alternative
// chords.
//
// Chord text, as the device file and the options write it: groups of
// hexadecimal key indices in curly braces, one group per chord,
// "{ 0x1C 0x1D } { 0x9C }"; the 0x prefix is optional, spaces or tabs part
// the keys, text outside the groups is ignored and an empty group adds no
// chord. A text with a key outside 0-339, a negative key, anything else in
// a group that is no hexadecimal key, more than three keys in a group, or
// braces that do not pair (a '{' in a group, a '}' outside one, a group
// the text ends in) is refused whole: it binds nothing, and the readers
// below report it (with the file and line of a device class file).
//
// Layout command tables are sorted by the command's name id (the identity
// of the interned text), so the per-frame evaluation finds a command by
// binary search.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class inpDEVICE;
class psSECTION;

inline constexpr int gsiCHORD_MAX_KEYS = 3;

// Keys of one device that must all be held; only the first `count` are used.
struct gsiKEY_CHORD {
    int32_t keys[gsiCHORD_MAX_KEYS] = {0, 0, 0};
    int32_t count = 0;

    // Appends the chords of the text, in text order; true. A refused text
    // (see above) appends nothing: false, with the reason in `error` when
    // given. Null text adds none.
    static bool ParseText(const char* text, dsVECTOR<gsiKEY_CHORD>& out, dsSTRING* error = nullptr);
    // Appends " {", " 0x%X" per key and " }" to out.
    void Format(dsSTRING& out) const;
};

// One command of a layout with its alternative chords.
struct gsiLAYOUT_CMD {
    dsSTRID name;
    dsVECTOR<gsiKEY_CHORD> chords;
    // The line of the class file on which the command's value stands; 0
    // when unknown (a layout without a file, a value not found in its text).
    int32_t line = 0;
};

using gsiLAYOUT_CMDS = dsVECTOR<gsiLAYOUT_CMD>;

// The order of name ids in the sorted tables: the identity of the interned
// text.
inline uintptr_t gsiIdKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// Position of the name in a table sorted by name id, or where it would go;
// `found` tells which.
int32_t gsiSearchLayoutCmd(const gsiLAYOUT_CMDS& commands, dsSTRID name, bool& found);
// Merges `from` into `into`: a command already present takes the chords of
// `from`, a new one is inserted at its sorted place.
void gsiMergeLayoutCmds(gsiLAYOUT_CMDS& into, const gsiLAYOUT_CMDS& from);

// Where a layout's chord texts come from, for the reports that name a line:
// the file's name and its text, in which the line of each command's value
// is looked up (from `searchFrom` on, which each command moves past the
// line it found, so that layouts read in file order find their own lines).
// Without a text the reports name the file alone.
struct gsiLAYOUT_SOURCE {
    const char* fileName = nullptr;
    const dsSTRING* fileText = nullptr;
    int32_t searchFrom = 0;
};

struct gsiLAYOUT {
    dsSTRID name;
    gsiLAYOUT_CMDS commands;

    // Every key of the section is a command and its text the command's
    // chord text; empty texts are passed over and a repeated command takes
    // the later chords and line. A refused chord text leaves its key out and is
    // reported through the engine's error output, "FILE(LINE): layout
    // NAME, command C: chord text "T" refused: REASON" (the source's file
    // and line when known; "controls" without a source). The name is the
    // section's name.
    void Parse(const psSECTION& section, gsiLAYOUT_SOURCE* source = nullptr);
};

// A device class's record for one context name.
struct gsiCONTEXT_DESC {
    dsSTRID name;
    // The class file that wrote the record ("inp_device_keyboard.ps"; a
    // derived class keeps its parent's file on the records it copied); null
    // for a description of no registry's class.
    dsSTRID fileName;
    dsVECTOR<dsSTRID> noReleaseCmds;
    // -1: the file gives none.
    int32_t priority = -1;
    dsVECTOR<gsiLAYOUT> layouts;

    // The first layout of that name, or null.
    const gsiLAYOUT* FindLayout(dsSTRID layoutName) const;
    bool IsNoRelease(dsSTRID command) const;
};

// The description of one device class. A derived class starts as a copy of
// its parent's description, so the parent's context records come first and
// lookups, which take the first record of a name, keep them in effect.
class gsiDEVICE_DESC : public dscDESC {
public:
    // "nameDriver" (always replaced: empty when the class omits it) and the
    // subsections of "contexts", each appended as a record.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The first record of that context name, or null.
    const gsiCONTEXT_DESC* FindContext(dsSTRID contextName) const;

    dsSTRID nameDriver;
    dsVECTOR<gsiCONTEXT_DESC> contexts;
};

// One device class tied to one device. Context device entries hold bindings
// through their counts (a user's five contexts share one list), and the last
// holder frees it.
class gsiDEVICE_BINDING : public dsREF_COUNT {
public:
    dsSTRID typeId;
    // The name of the class the binding was made from (kept here, since the
    // class registry may go before the binding does).
    dsSTRING className;
    // Not owned; null until a device is bound.
    inpDEVICE* device = nullptr;
    // The class's description, shared with the class registry.
    dsREF_PTR<gsiDEVICE_DESC> description;
};

using gsiBINDING_REF = dsREF_PTR<gsiDEVICE_BINDING>;
