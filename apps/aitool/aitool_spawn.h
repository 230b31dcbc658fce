// aitool's spawn-domain verb (aitool_spawn.cpp).
#pragma once

#include <cstdio>

// aitool spawn FILE.ps SECONDS: an AI spawn domain of the file run over its
// points for the time.
int aitoolSpawn(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
