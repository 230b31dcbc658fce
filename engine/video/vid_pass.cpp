#include "engine/video/vid_pass.h"

#include <cmath>

namespace {
vidPASS* gPasses[vidPASS_COUNT] = {};
vidPASS_REGISTRAR gRegistrar = nullptr;
bool gRegistered = false;
}   // namespace

bool vidRegisterPassDefine(vidPASS_DEFINES& table, int32_t index, const char* name, uint32_t flags)
{
    if (index < 0 || index >= vidPASS_MAX_DEFINES)
        return false;
    table.entries[index] = {name, flags};
    const uint32_t bit = 1u << (index & 31);
    if (flags & vidDEFINE_VERTEX)
        table.vertexMask[index >> 5] |= bit;
    if (flags & vidDEFINE_PIXEL)
        table.pixelMask[index >> 5] |= bit;
    return true;
}

bool vidNearlyEqual4(const float* a, const float* b, float tolerance)
{
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a[i] - b[i]) < tolerance))
            return false;
    }
    return true;
}

void vidResetDrawState(vidPASS_DRAW_STATE& state)
{
    state = vidPASS_DRAW_STATE{};
    state.flags[0] = 1;
    state.flags[1] = 1;
    state.flags2[0] = 1;
}

vidPASS* vidGetPass(int32_t index)
{
    if (index < 0 || index >= vidPASS_COUNT)
        return nullptr;
    return gPasses[index];
}

bool vidSetPass(int32_t index, vidPASS* pass)
{
    if (index < 0 || index >= vidPASS_COUNT)
        return false;
    gPasses[index] = pass;
    return true;
}

void vidSetPassRegistrar(vidPASS_REGISTRAR registrar) { gRegistrar = registrar; }

bool vidRegisterAllPasses()
{
    if (gRegistered)
        return true;
    if (!gRegistrar)
        return false;
    gRegistrar();
    gRegistered = true;
    return true;
}

void vidClearPasses()
{
    for (vidPASS*& pass : gPasses)
        pass = nullptr;
    gRegistered = false;
}
