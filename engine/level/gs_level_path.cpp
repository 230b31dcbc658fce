/*
 * Keeps the one current level path and cuts base names out of any path given.
 */
#include "engine/level/gs_level_path.h"

#include <cstring>

namespace {
dsSTRING g_path;
}

// The pointer leads into g_path, so it should not be kept across a gsSetCurrentLevelPath.
const char* gsCurrentLevelPath() { return g_path.CStr(); }

void gsSetCurrentLevelPath(const char* path) { g_path = path ? path : ""; }

dsSTRING gsLevelBaseName(const char* path)
{
    if (!path)
        return dsSTRING();
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            start = p + 1;
    // "levels/a.b.lvl" gives "a".
    size_t n = std::strcspn(start, ".");
    return dsSTRING(start, int(n));
}
