// Control names in UI texts: what the UI's text translator puts in place
// of a placeholder (text between curly braces) of a localised text, given
// the caller's parameter for it.
//
// A parameter names an input command (the text before its first '<'; the
// whole parameter without one). Its controls come from the primary user's
// contexts "game", "ui" and "cinematic" (the first that knows the
// command), on the game pad when the input system's focus device is
// "gamepad_xenon", else on the keyboard and then the mouse. They are
// written in the bar-delimited form the UI turns into icons and labels:
// each name between two bars, "| + |" between the keys of a combination.
// A key with an icon in the focus device's glyph table (inp_glyphs.h: the
// xenon or ps3 pad's buttons, the keyboard's movement keys, code 256)
// shows the glyph's name; any other key its localised name ("CTRL_" and the key name in the
// string table), else its own name.
//
// The translator calls gsiResolveTextPlaceholder for every placeholder;
// when it answers empty, gsiControlIconsText; when that is empty too, it
// shows the parameter itself. Localised texts come from the current string
// table (engine/level/lev_strings.h); without one, keys and parameters show
// as they are.
//
// These are the input layer's glyph text of a placeholder and its argument
// (gsiResolveTextPlaceholder) and its text of an argument alone
// (gsiControlIconsText) that the UI's text lookup fills placeholders with
// (engine/ui/ui_text_lookup.h).
//
// Main thread only: the narrow-text buffer, the current glyph table and the
// found key names are shared statics.
#pragma once

#include "engine/ds/ds_string.h"

// Characters of the output of gsiKeyNamesText, the terminator included.
inline constexpr int gsiKEY_NAMES_TEXT_MAX = 64;

// The expansion of one placeholder: "param" (any letter case) the
// command's controls (empty when its first key has an icon, for
// gsiControlIconsText to show; "|unmapped|" when a context knows the
// command but nothing binds it; the parameter between bars when no context
// knows it); "string" (any case) the command name's localised text;
// anything else the placeholder's own localised text. Where a text is not
// found, the parameter; an empty placeholder gives the empty text.
dsWSTRING gsiResolveTextPlaceholder(const char16_t* placeholder, const char16_t* parameter);

// The command's controls between two bars: icon names for keys in the
// current glyph table (the one the last "param" expansion chose), key names
// for the others, "| + |" between them; the whole parameter between bars
// when no context binds the command.
dsWSTRING gsiControlIconsText(const char16_t* parameter);

// The localised names of the first two of `count` key names joined by
// "| + |", into `output` (gsiKEY_NAMES_TEXT_MAX characters with the
// terminator, cut there). False, with the empty text, when one of them
// names a mouse axis.
bool gsiKeyNamesText(const dsWSTRING* names, int count, char16_t* output);

// False when the key name contains a mouse-axis name ("MS Left",
// "MS Right", "MS Forw", "MS Back").
bool gsiHasNoMouseAxisName(const char16_t* name);
