/*
 * Guards a file-local array of mode words: both functions test the index at both ends before
 * touching the array.
 */
#include "engine/appstate/gs_loading_mode.h"

namespace {
uint32_t gLoadingModeFlags[gsLOADING_MODE_WORDS] = {};
}

uint32_t gsLoadingModeFlags(int32_t word)
{
    return word >= 0 && word < gsLOADING_MODE_WORDS ? gLoadingModeFlags[word] : 0;
}

void gsSetLoadingModeFlags(int32_t word, uint32_t value)
{
    if (word >= 0 && word < gsLOADING_MODE_WORDS)
        gLoadingModeFlags[word] = value;
}
