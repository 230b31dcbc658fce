/*
 * Enters four controller names into the input layer's map, two of them sharing one table, then
 * makes that shared table the current one.
 */
#include "engine/ui/ui_glyph_tables.h"

#include "engine/ds/ds_strid.h"
#include "engine/input/inp_glyphs.h"

void uiRegisterGlyphTables()
{
    inpCONTROLLER_KINDS& kinds = inpCONTROLLER_KINDS::Get();
    kinds.Insert(dsSTRID("gamepad_xenon"), inpXenonGlyphs());
    kinds.Insert(dsSTRID("gamepad_ps3"), inpPs3Glyphs());
    kinds.Insert(dsSTRID("gamepad_keyboard"), inpKeyboardMouseGlyphs());
    kinds.Insert(dsSTRID("gamepad_mouse"), inpKeyboardMouseGlyphs());
    kinds.SetCurrent(inpKeyboardMouseGlyphs());
}
