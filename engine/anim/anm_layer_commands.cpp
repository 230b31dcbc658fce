/*
 * Turns playback text into its code through exact comparisons, testing for null first because
 * strcmp must not be given it.
 */
#include "engine/anim/anm_layer_commands.h"

#include <cstring>

int32_t animParsePlayback(const char* text)
{
    if (!text)
        return animPLAYBACK_NONE;
    if (std::strcmp(text, "cycle") == 0)
        return animPLAYBACK_CYCLE;
    if (std::strcmp(text, "clamp") == 0)
        return animPLAYBACK_CLAMP;
    if (std::strcmp(text, "manual") == 0)
        return animPLAYBACK_MANUAL;
    return animPLAYBACK_NONE;
}
