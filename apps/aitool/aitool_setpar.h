// aitool's behaviour-modifier verb (aitool_setpar.cpp).
#pragma once

#include <cstdio>

// aitool setpar KEY VALUE...: the modifiers set in turn on a headless unit
// (aiUNIT::SetPar), each printed as "KEY = STORED" (the value the unit now
// holds) or "KEY: refused". A missing value or one that is not a number is
// a usage error (2).
int aitoolSetPar(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
