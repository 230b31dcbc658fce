// Splitting a text into pieces at separator characters.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// Splits text at every character that belongs to `separators` and appends
// the non-empty pieces to out, in order (two separators in a row add
// nothing). A null or empty separator set appends the whole text when it
// is not empty.
void dsStrSplit(const dsSTRING& text, const char* separators, dsVECTOR<dsSTRING>& out);
