/*
 * Supplies fixed adapter answers for use without a device, and the search that fits a requested
 * size to a mode list. The search answers an index into caps.modes, so it holds only while that
 * list is unchanged.
 */
#include "engine/video/vid_caps.h"

#include <cstddef>

const std::vector<vidSIZE>& vidFixedDesktopSizes()
{
    static const std::vector<vidSIZE> sizes = {
        {640, 480}, {800, 600}, {1024, 768}, {1152, 648}, {1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080},
    };
    return sizes;
}

vidCAPS vidLinuxCaps()
{
    vidCAPS caps;
    const uint32_t flags = vidMODE_USABLE | vidMODE_DESKTOP_FORMAT;
    for (const vidSIZE& size : vidFixedDesktopSizes())
        caps.modes.push_back({size.width, size.height, 32, flags});
    // A hardware device with every feature the renderer uses but stereo.
    caps.stateFlags = 0x1 | 0x2 | 0x8 | vidSTATE_IMMEDIATE_PRESENT | 0x20 | 0x40 | 0x80 | vidSTATE_DXT1 | 0x400 |
                      0x800 | 0x1000 | vidSTATE_FLOAT_TARGET | 0x80000;
    caps.maxAnisotropyCap = 16;
    caps.gpuClass = vidGPU_UNKNOWN_2_0;
    caps.videoMemoryMb = 512;
    caps.dxn = 1;
    caps.desktopWidth = 1920;
    caps.desktopHeight = 1080;
    return caps;
}

int vidFindBestMode(const vidCAPS& caps, int width, int height)
{
    int best = -1;
    int64_t bestSum = 20000;
    for (size_t i = 0; i < caps.modes.size(); ++i) {
        const vidMODE_INFO& mode = caps.modes[i];
        if (!(mode.modeFlags & vidMODE_USABLE) || mode.bitsPerPixel != 32)
            continue;
        if (mode.width > width || mode.height > height)
            continue;
        // Larger modes are already skipped, so neither difference is negative. Asking 1366 x 768
        // of the fixed modes, 1152 x 648 misses by 214 + 120 = 334 and 1280 x 720 by 86 + 48 =
        // 134, so index 4 wins.
        const int64_t sum = int64_t(width) - mode.width + (int64_t(height) - mode.height);
        if (sum < bestSum) {
            bestSum = sum;
            best = int(i);
        }
    }
    return best;
}
