/*
 * Copies SDL's mode table for display 0 into plain sizes and keeps nothing between calls.
 */
#include "platform/plt_display.h"

#include <SDL.h>

#include "platform/plt_window.h"

std::vector<pltDISPLAY_SIZE> pltGetDisplaySizes()
{
    std::vector<pltDISPLAY_SIZE> sizes;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || pltIsHeadless() || SDL_GetNumVideoDisplays() < 1)
        return sizes;
    // SDL answers a negative count on failure; the loop is then skipped.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            sizes.push_back({int32_t(mode.w), int32_t(mode.h)});
    }
    return sizes;
}
