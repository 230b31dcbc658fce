// aitool's scene verb (aitool_run.cpp).
#pragma once

#include <cstdio>

// aitool run FILE.ps: headless units walking a scene's navigation through
// their behaviour stacks, frame by frame.
int aitoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
