/*
 * Keeps key and value pairs in a fixed array with a count, shared by all the functions here;
 * lookups scan only the entries below the count.
 */
#include "engine/anim/anm_params.h"

namespace {

anmPARAM_PAIR gParamPairs[anmPARAM_PAIR_MAX];
int gParamPairCount = 0;

// The position of the key's pair; -1 when the key is not held.
int FindParamPair(int key)
{
    for (int i = 0; i < gParamPairCount; ++i)
        if (gParamPairs[i].first == key)
            return i;
    return -1;
}

}   // namespace

bool anmSetParamPair(int first, int second)
{
    const int at = FindParamPair(first);
    if (at >= 0) {
        gParamPairs[at].second = second;
        return true;
    }
    // Held keys have already returned above, so a full table still accepts new values for them.
    if (gParamPairCount >= anmPARAM_PAIR_MAX)
        return false;
    gParamPairs[gParamPairCount++] = anmPARAM_PAIR{first, second};
    return true;
}

int anmGetParamPairCount() { return gParamPairCount; }

anmPARAM_PAIR anmGetParamPair(int index)
{
    if (index < 0 || index >= gParamPairCount)
        return anmPARAM_PAIR{0, 0};
    return gParamPairs[index];
}

int anmGetParam(int key, int fallback)
{
    const int at = FindParamPair(key);
    return at >= 0 ? gParamPairs[at].second : fallback;
}

// The old pairs stay in the array, but beyond the count, where no lookup reaches them.
void anmClearParamPairs() { gParamPairCount = 0; }
