#include "engine/anim/anm_params.h"

#include "engine/os/os_stand_in.h"

namespace {
anmPARAM_PAIR gPairs[anmPARAM_PAIR_MAX];
int gCount = 0;
}   // namespace

TVX_STAND_IN("anmSetParamPair", "the animation system: keeps the pairs");
bool anmSetParamPair(int first, int second)
{
    if (gCount >= anmPARAM_PAIR_MAX)
        return false;
    gPairs[gCount++] = anmPARAM_PAIR{first, second};
    return true;
}

int anmGetParamPairCount() { return gCount; }

anmPARAM_PAIR anmGetParamPair(int index)
{
    if (index < 0 || index >= gCount)
        return anmPARAM_PAIR{0, 0};
    return gPairs[index];
}

void anmClearParamPairs() { gCount = 0; }
