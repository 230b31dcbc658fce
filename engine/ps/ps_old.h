// Old-format values: psOLD.
//
// The raw text of a value as it stood in an old-format section, quotes
// included, travelling as a value of type id 20 ("psOLD") that holds a
// dsSTRING in its value word (not thread-safe, like strings). It converts,
// in every mode, to string (psOldUnquote), to int and to float (the number
// read from the start of the text; fails when there is none) and to bool
// and psBOOL (never fails: a number is true when not 0; other text is true
// when it begins with "yes" in any letter case). Two psOLD values compare
// by their text, byte by byte.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

struct psOLD {
    dsSTRING text;
};

// The text with one leading double quote removed when it begins with one,
// then one trailing double quote removed when it ends with one.
dsSTRING psOldUnquote(const dsSTRING& text);

// A value of type psOLD holding the text.
dsDATA dsDataFromPsOld(const dsSTRING& text);
// The same, taking the text over (it is left empty) without touching its
// count.
dsDATA dsDataFromPsOld(dsSTRING&& text);

// The value type: type id 20, "psOLD", registration index 23.
const dsDATA_TYPE& psGetOldType();
