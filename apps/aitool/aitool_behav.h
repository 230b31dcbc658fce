// aitool's behaviour verbs (aitool_behav.cpp).
#pragma once

#include <cstdio>

// aitool behav FILE.ps: one line per descriptor section of the file.
int aitoolBehav(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
// aitool stack FILE.ps CMD...: a headless unit's behaviour stack run
// through the commands.
int aitoolStack(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
