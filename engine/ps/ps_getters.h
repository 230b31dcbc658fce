// Value converters of the typed section getters, and value kinds.
//
// Each converter reads a value as one wanted type through the operator
// table in a fixed conversion mode and returns true on success, leaving the
// out untouched on failure. The section getters (psSECTION::GetInt and the
// others, ps_getters.cpp) find a key by path and pass its value through one
// of these; so do the array reads and the key iterator.
//
//   psDataToBool    bool in explicit mode (2), as int 0 or 1
//   psDataToInt     int in explicit mode for a float, else typed-read mode (1)
//   psDataToFloat   float in typed-read mode
//   dsDataToString  string in typed-read mode (a string is shared)
//   psDataToText    string in typed-read mode copied into a char buffer
//   psDataToArray   an array is shared; another non-empty value becomes an
//                   array of one element holding it; an empty value fails
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

class psARRAY;

bool psDataToBool(const dsDATA& value, int& out);
bool psDataToInt(const dsDATA& value, int& out);
bool psDataToFloat(const dsDATA& value, float& out);
bool dsDataToString(const dsDATA& value, dsSTRING& out);
// At most length - 1 characters, the rest of the buffer filled with zero
// bytes; false (buffer untouched) when it does not convert or length < 1.
bool psDataToText(const dsDATA& value, char* buffer, int length);
bool psDataToArray(const dsDATA& value, psARRAY& out);

// Value kinds, as the key iterator's kind filter and the writer use them.
enum psVALUE_KIND {
    PS_KIND_OTHER = -1,   // any other type, and the empty value
    PS_KIND_INT = 1,
    PS_KIND_FLOAT = 2,
    PS_KIND_BOOL = 3,   // psBOOL
    PS_KIND_STRING = 4,
    PS_KIND_OLD = 5,       // psOLD
    PS_KIND_ARRAY = 6,     // psARRAY
    PS_KIND_SECTION = 7,   // psSECTION
};

psVALUE_KIND psValueKind(const dsDATA& value);
