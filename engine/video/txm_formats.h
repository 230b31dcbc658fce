// The device side of the engine's pixel formats: which device format a
// texture of each engine format id is made in, and how a requested texture
// size is corrected for the device's limits.
//
// Both are pure functions of what they are given (the adapter's class and
// description, two format checks, the texture capabilities), so tests give
// any adapter; txmD3D_TEX (engine/video/d3d9/d3d_texture.h) asks the
// running driver for those and calls them.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

// Engine format ids beyond the picture formats 0-37: device-only formats of
// render targets and depth textures.
inline constexpr int32_t txmFORMAT_RGBA32F = 38;
inline constexpr int32_t txmFORMAT_RGBA16F = 39;
inline constexpr int32_t txmFORMAT_RGBA16 = 40;
inline constexpr int32_t txmFORMAT_RG32F = 41;
inline constexpr int32_t txmFORMAT_RG16F = 42;
inline constexpr int32_t txmFORMAT_RG16 = 43;
inline constexpr int32_t txmFORMAT_DEPTH16 = 44;
inline constexpr int32_t txmFORMAT_DEPTH24_STENCIL = 45;
inline constexpr int32_t txmFORMAT_DEPTH24 = 46;
inline constexpr int32_t txmFORMAT_NO_COLOUR = 47;   // colour target of a depth-only pass
inline constexpr int32_t txmFORMAT_R32F = 48;

// What the format map needs of an adapter.
struct txmDEVICE_FORMATS {
    int32_t gpuClass = 8;                // vidGPU_ classes: 0-3 NVIDIA-class, 4-7 ATI-class
    const char* description = nullptr;   // the adapter description; null when there is none
    bool depth24Texture = true;          // D24X8 accepted as a depth-stencil texture
    bool nullColourTarget = true;        // "NULL" accepted as a render-target texture
};

// The device format of an engine format id; D3DFMT_UNKNOWN for ids the map
// does not hold (and for the depth formats 44 and 45 on adapters of neither
// class).
D3DFORMAT txmFormatToD3D(int32_t format, const txmDEVICE_FORMATS& device);

// What the size correction needs of the device.
struct txmSIZE_CAPS {
    uint32_t textureCaps = 0;   // D3DPTEXTURECAPS_ bits
    uint32_t maxWidth = 0;      // 0 counts as 256
    uint32_t maxHeight = 0;
};

// Corrects a texture size for the device: powers of two when the device
// requires them or the texture has more than one mip level, the maximum
// sizes, square textures when the device asks. True (and the new size
// written) when either side changed.
bool txmAdjustSize(const txmSIZE_CAPS& caps, int32_t mipLevels, int32_t& width, int32_t& height);
