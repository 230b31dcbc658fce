/*
 * A switch turns an engine format id into a Direct3D 9 format, choosing among depth formats by
 * adapter class, and a separate correction fits a wanted texture size to the device's limits. The
 * two do not call each other, and each works from its arguments alone.
 */
#include "engine/video/txm_formats.h"

#include <algorithm>
#include <cstring>

#include "engine/video/vid_caps.h"

namespace {

// The next power of two at or above side (1 stays 1), held within int32_t.
int32_t RoundUpPow2(int32_t side)
{
    // 300 gives 512; 0 or a negative side gives 1. Growth stops at 1 << 30, since one more shift
    // would overflow.
    int32_t p = 1;
    while (p < side && p < (1 << 30))
        p <<= 1;
    return p;
}

}   // namespace

D3DFORMAT txmFormatToD3D(int32_t format, const txmDEVICE_FORMATS& device)
{
    switch (format) {
    case 0: return D3DFMT_A8R8G8B8;
    case 3: return D3DFMT_L8;
    case 5: return D3DFMT_R5G6B5;
    case 10: return D3DFMT_A8L8;
    case 12:
    case 13: return D3DFMT_DXT1;
    case 14: return D3DFMT_DXT2;
    case 15: return D3DFMT_DXT3;
    case 16: return D3DFMT_DXT4;
    case 17: return D3DFMT_DXT5;
    case 22: return D3DFMT_X8R8G8B8;
    case 36: return D3DFMT_ATI2;
    case 37: return D3DFMT_ATI1;
    case txmFORMAT_RGBA32F: return D3DFMT_A32B32G32R32F;
    case txmFORMAT_RGBA16F: return D3DFMT_A16B16G16R16F;
    case txmFORMAT_RGBA16: return D3DFMT_A16B16G16R16;
    case txmFORMAT_RG32F: return D3DFMT_G32R32F;
    case txmFORMAT_RG16F: return D3DFMT_G16R16F;
    case txmFORMAT_RG16: return D3DFMT_G16R16;
    case txmFORMAT_DEPTH16:
        if (vidIsNvGpuClass(device.gpuClass))
            return D3DFMT_D16;
        return vidIsAtiGpuClass(device.gpuClass) ? D3DFMT_DF16 : D3DFMT_UNKNOWN;
    case txmFORMAT_DEPTH24_STENCIL:
        if (vidIsNvGpuClass(device.gpuClass))
            return D3DFMT_D24S8;
        // A null description is treated like an X1 adapter and gets DF24.
        if (vidIsAtiGpuClass(device.gpuClass))
            return !device.description || std::strstr(device.description, "X1") ? D3DFMT_DF24 : D3DFMT_D24S8;
        return D3DFMT_UNKNOWN;
    case txmFORMAT_DEPTH24:
        // An adapter of neither class gets D24X8 here, where the two depth cases above give it
        // D3DFMT_UNKNOWN.
        return vidIsAtiGpuClass(device.gpuClass) && !device.depth24Texture ? D3DFMT_DF24 : D3DFMT_D24X8;
    case txmFORMAT_NO_COLOUR: return device.nullColourTarget ? D3DFMT_NULL : D3DFMT_R5G6B5;
    case txmFORMAT_R32F: return D3DFMT_R32F;
    default: return D3DFMT_UNKNOWN;
    }
}

bool txmAdjustSize(const txmSIZE_CAPS& caps, int32_t mipLevels, int32_t& width, int32_t& height)
{
    int32_t w = width, h = height;
    // With the conditional bit a device takes other sizes only without mip levels, hence the
    // separate mipLevels test below.
    const bool pow2 =
        (caps.textureCaps & D3DPTEXTURECAPS_POW2) && !(caps.textureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    if (pow2 || mipLevels > 1) {
        w = RoundUpPow2(w);
        h = RoundUpPow2(h);
    }
    // Held to INT32_MAX before the cast, or a huge cap would turn negative and win the min below.
    const int32_t maxWidth = caps.maxWidth ? int32_t(std::min<uint32_t>(caps.maxWidth, INT32_MAX)) : 256;
    const int32_t maxHeight = caps.maxHeight ? int32_t(std::min<uint32_t>(caps.maxHeight, INT32_MAX)) : 256;
    w = std::min(w, maxWidth);
    h = std::min(h, maxHeight);
    // The smaller side wins: 512 by 256 becomes 256 by 256, still within both maxima.
    if (caps.textureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = std::min(w, h);
    if (w == width && h == height)
        return false;
    width = w;
    height = h;
    return true;
}
