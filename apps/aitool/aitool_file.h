// aitool's file readers: a whole file as text, and a parameter file parsed.
#pragma once

#include <cstdio>

#include "engine/ds/ds_string.h"
#include "engine/ps/ps_section.h"

// The file's bytes as text; false after "aitool: FILE: cannot read: WHY".
bool aitoolReadText(const char* path, dsSTRING& text, std::FILE* err);
// The file parsed as a parameter file (its text kept in `text` when given);
// null after the reason: unreadable, a NUL byte, or the parser's error.
psSECTION aitoolReadPs(const char* path, std::FILE* err, dsSTRING* text = nullptr);
