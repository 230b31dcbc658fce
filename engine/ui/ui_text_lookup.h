// UI texts with inline arguments: a key, optionally followed by
// comma-separated arguments, looked up in the localised string table and
// its placeholders filled.
//
//   "HINT_USE,walker"   the text of HINT_USE with "walker" as argument 0
//   "HINT_USE"          the text of HINT_USE
//   ",HINT_USE"         the key looked up whole (a comma at the start)
//
// A placeholder runs from a "{" to the next "}"; the n-th (from 0) takes
// the n-th argument: the input layer's glyph text of the placeholder and
// the argument (gsiResolveTextPlaceholder, engine/input/gsi_control_names.h),
// else its text of the argument alone (gsiControlIconsText), else the
// argument itself; a placeholder without an argument is removed. A "{"
// with no "}" after it is left as it is, and so is the rest of the text.
// A key the table lacks comes back unchanged, arguments and placeholders
// included.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_string.h"

class locSTRING_TABLE;

// The text of the key (null: the empty key) in the table (null: none, every
// key comes back unchanged); the key's arguments, trimmed of spaces, are
// appended to `arguments`, whose entries then fill the placeholders.
dsWSTRING uiLookupText(const char16_t* key, std::vector<dsWSTRING>& arguments, const locSTRING_TABLE* table);
// The same in the game's table (locGetLocalization).
dsWSTRING uiLookupText(const char16_t* key, std::vector<dsWSTRING>& arguments);
// The placeholder step alone, over any text.
dsWSTRING uiFillPlaceholders(const char16_t* text, const std::vector<dsWSTRING>& arguments);
