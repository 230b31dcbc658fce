// Controller glyphs: the tables that name the glyph (the icon a UI text
// shows) of each button of a controller kind, and the map from controller
// kind to table with the current one.
//
// A table is a list of {button code, glyph name} ended by {-1, null}. The
// xenon pad's and the ps3 pad's tables name the pad buttons by code (the
// ps3 table has no glyph for code 6); the keyboard-and-mouse table names
// one glyph, code 256 ("Wasd", the movement keys).
//
// The UI enters the kinds and makes the keyboard-and-mouse table current
// when it builds its controller handling (uiRegisterGlyphTables); the
// control names of UI texts (gsi_control_names.h) choose the focus
// device's table. A kind the map lacks has the keyboard-and-mouse table.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_strid.h"

struct inpGLYPH {
    int32_t code;
    const char* name;
};

const inpGLYPH* inpXenonGlyphs();
const inpGLYPH* inpPs3Glyphs();
const inpGLYPH* inpKeyboardMouseGlyphs();

// The glyph of the code in the table; null for none (or no table).
const char* inpFindGlyph(const inpGLYPH* table, int32_t code);

class inpCONTROLLER_KINDS {
public:
    // The process's map.
    static inpCONTROLLER_KINDS& Get();

    // Enters (or replaces) the kind's table.
    void Insert(dsSTRID kind, const inpGLYPH* table);
    // The kind's table; the keyboard-and-mouse table for a kind not entered.
    const inpGLYPH* Find(dsSTRID kind);
    void SetCurrent(const inpGLYPH* table) { m_current = table ? table : inpKeyboardMouseGlyphs(); }
    const inpGLYPH* GetCurrent() const { return m_current; }
    // Every kind out, the keyboard-and-mouse table current.
    void Clear();

private:
    // Keyed by the kind id's interned text.
    dsHASH_MAP<const char*, const inpGLYPH*> m_kinds;
    const inpGLYPH* m_current = inpKeyboardMouseGlyphs();
};
