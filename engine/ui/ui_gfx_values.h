// Values across the border between the engine and the movie kit.
//
// Engine value -> kit value, tried in this order: bool and the parameter
// scripts' boolean (non-zero true) -> boolean; float, double, int -> number;
// string id and string -> text; wide string -> wide text; empty or null ->
// null; parameter list -> an object made by the view, one member a key
// (converted in turn); vector -> an array made by the view; anything else
// -> undefined. The simple conversion (for call handlers) makes undefined
// of wide strings, lists and vectors.
//
// Kit value -> engine value: null -> empty; boolean -> bool; number ->
// float (narrowed to four bytes); text -> string; object -> a new
// parameter list, one entry a member (key: the member's name as an id);
// array -> a new vector, element i in slot i; undefined, wide text and
// display objects -> empty. A member whose value converts to empty keeps
// its name with an empty value.
//
// Nesting and size are bounded (GFX_VALUE_MAX_DEPTH levels, at most
// GFX_VALUE_MAX_VALUES values a conversion): deeper or further lists,
// vectors, objects and arrays convert to undefined (kit) or empty (engine),
// so a value that holds itself, however often, ends soon.
#pragma once

#include "engine/ds/ds_data.h"
#include "platform/uikit/plt_ui_movie.h"

namespace ui_new {

constexpr int GFX_VALUE_MAX_DEPTH = 32;
constexpr int32_t GFX_VALUE_MAX_VALUES = 65536;

pltUI_VALUE GFX_ToKitValue(const pltUI_VIEW& view, const dsDATA& value);
pltUI_VALUE GFX_ToKitValueSimple(const dsDATA& value);
dsDATA GFX_ToEngineValue(const pltUI_VALUE& value);

}   // namespace ui_new
