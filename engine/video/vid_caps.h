// What the video driver knows about its display adapter.
//
// The display modes (sorted by width, then height), the state flags with
// the adapter's capability bits, the maximum anisotropy, the performance
// class, the video memory, the one- and two-channel block-format switch
// (`dxn`) and the desktop size. The video settings read them to fit the
// user's choices to the adapter (FindBestMode, the anisotropy limit, the
// capability bits) and to pick defaults (the performance class and the video
// memory).
//
// Until the adapter detection fills these from a real device, every driver
// starts with fixed Linux answers (vidLinuxCaps): a usual list of 32-bit
// desktop-format modes, a capable adapter without stereo, 512 MB of video
// memory and the performance class "UNKNOWN_2_0".
#pragma once

#include <cstdint>
#include <vector>

// Bits of a mode's modeFlags.
enum : uint32_t {
    vidMODE_USABLE = 0x1,           // the mode can be used
    vidMODE_DESKTOP_FORMAT = 0x2,   // its display format is the desktop's
};

// Capability bits of the driver's state flags (those the settings read).
enum : uint32_t {
    vidSTATE_IMMEDIATE_PRESENT = 0x10,   // without it vertical sync is always on
    vidSTATE_DXT1 = 0x100,               // block-compressed normal maps possible
    vidSTATE_FLOAT_TARGET = 0x4000,      // float render targets (ambient occlusion)
    vidSTATE_STEREO = 0x800000,          // stereo 3D output
};

// The performance classes (gpuClass).
enum : int32_t {
    vidGPU_NV_DEPRECATED = 0,
    vidGPU_NV_LOW = 1,
    vidGPU_NV_MID = 2,
    vidGPU_NV_HIGH = 3,
    vidGPU_ATI_DEPRECATED = 4,
    vidGPU_ATI_LOW = 5,
    vidGPU_ATI_MID = 6,
    vidGPU_ATI_HIGH = 7,
    vidGPU_UNKNOWN_2_0 = 8,
    vidGPU_UNKNOWN_1_1XENON = 9,
};

struct vidMODE_INFO {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
    uint32_t modeFlags = 0;
};

struct vidCAPS {
    std::vector<vidMODE_INFO> modes;
    uint32_t stateFlags = 0;
    int32_t maxAnisotropyCap = 1;
    int32_t gpuClass = vidGPU_UNKNOWN_2_0;
    int32_t videoMemoryMb = 0;
    uint8_t dxn = 0;   // two-channel normal maps supported
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
};

// The fixed answers every driver starts with on Linux.
vidCAPS vidLinuxCaps();

// Index of the usable 32-bit mode no wider and no higher than asked with the
// smallest sum of the two shortfalls; the first wins ties, a sum of 20,000
// or more never qualifies. -1 when none fits.
int vidFindBestMode(const vidCAPS& caps, int width, int height);
