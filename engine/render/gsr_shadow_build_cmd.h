// The static shadow cache build of the loaded level, as the game's option
// "-build-shadow-cache FILE" runs it once the level has loaded: the static
// lights of the light manager get records built from the static casters the
// shadow-map system collected (over the clusters of the level's ".smc" side
// file, when there is one), the cache is written to FILE, read back and
// compared, and the statistics table goes to out.
#pragma once

#include <cstdio>

// False, with the reason on err, without a shadow-map system or a level,
// when FILE cannot be written, or when what was read back differs.
bool gsSmBuildCacheFile(const char* path, std::FILE* out, std::FILE* err);
