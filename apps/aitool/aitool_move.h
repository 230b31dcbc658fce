// aitool's movement-command verb (aitool_move.cpp).
#pragma once

#include <cstdio>

// aitool move FILE.ps: a headless unit on the file's waypoints given the
// file's commands at their times.
int aitoolMove(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
