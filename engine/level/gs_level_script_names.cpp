/*
 * Keeps a sorted list of unique names, where adding and asking share one binary search. The search
 * relies on the strcmp order that gsAddLevelScriptName maintains, so names must enter through it.
 */
#include "engine/level/gs_level_script_names.h"

#include <cstring>

namespace {
dsVECTOR<dsSTRING> gNames;

// The index of the first name not below `name`.
int32_t LowerBound(const char* name)
{
    int32_t low = 0;
    int32_t high = gNames.Count();
    while (low < high) {
        // Among "a", "c", "e", the name "d" gives 2, its insert position; a name above them all
        // gives 3, the count, which callers must check before indexing.
        const int32_t mid = low + (high - low) / 2;
        if (std::strcmp(gNames[mid].CStr(), name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
}   // namespace

void gsClearLevelScriptNames() { gNames.Clear(); }

void gsAddLevelScriptName(const char* name)
{
    if (!name || !*name)
        return;
    const int32_t at = LowerBound(name);
    if (at < gNames.Count() && std::strcmp(gNames[at].CStr(), name) == 0)
        return;
    gNames.Insert(at, dsSTRING(name));
}

bool gsIsLevelScriptName(const char* name)
{
    if (!name || !*name)
        return false;
    const int32_t at = LowerBound(name);
    return at < gNames.Count() && std::strcmp(gNames[at].CStr(), name) == 0;
}

const dsVECTOR<dsSTRING>& gsGetLevelScriptNames() { return gNames; }
