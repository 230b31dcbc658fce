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
// A driver starts with fixed Linux answers (vidLinuxCaps): a usual list of
// 32-bit desktop-format modes, a capable adapter without stereo, 512 MB of
// video memory and the performance class "UNKNOWN_2_0". The base driver (no
// device) keeps them; the Direct3D driver's adapter detection
// (d3d9/d3d_adapter.h) replaces every one with what the device layer's
// adapter reports. The same fixed sizes are the desktop sizes the detection
// assumes where no display can be asked (vidFixedDesktopSizes).
#pragma once

#include <cstdint>
#include <vector>

// Bits of a mode's modeFlags.
enum : uint32_t {
    vidMODE_USABLE = 0x1,           // the mode can be used
    vidMODE_DESKTOP_FORMAT = 0x2,   // its display format is the desktop's
};

// Bits of the driver's state flags: the adapter's capabilities (set by the
// adapter detection) and the driver's own state (device open, in a scene).
enum : uint32_t {
    vidSTATE_HAL = 0x1,                     // hardware device
    vidSTATE_FOG_AND_SRC_COLOUR = 0x2,      // vertex fog and source-colour blending
    vidSTATE_GAMMA_RAMP = 0x8,              // full-screen gamma ramps
    vidSTATE_IMMEDIATE_PRESENT = 0x10,      // without it vertical sync is always on
    vidSTATE_D24S8 = 0x20,                  // stencil depth surfaces (else stencil requests drop)
    vidSTATE_TWO_SIDED_STENCIL = 0x40,      // two-sided stencil
    vidSTATE_CLIP_PLANES = 0x80,            // user clip planes
    vidSTATE_DXT1 = 0x100,                  // block-compressed normal maps possible
    vidSTATE_SEPARATE_ALPHA = 0x400,        // separate alpha blending
    vidSTATE_TWO_CHANNEL_BLOCKS = 0x800,    // two-channel compressed textures
    vidSTATE_ONE_CHANNEL_BLOCKS = 0x1000,   // one-channel compressed textures
    vidSTATE_MULTI_GPU = 0x2000,            // more than one GPU drives the display
    vidSTATE_FLOAT_TARGET = 0x4000,         // float render targets (ambient occlusion)
    vidSTATE_Z_SAMPLE_DOT = 0x8000,         // depth compared by dot product; no dxn
    vidSTATE_EVERY_ADAPTER = 0x20000,       // set for every adapter
    vidSTATE_Z_SAMPLE_FLOAT = 0x80000,      // set with vidSTATE_FLOAT_TARGET
    vidSTATE_FETCH4 = 0x100000,             // depth textures sampled four at a time
    vidSTATE_DEBUG_RUNTIME = 0x200000,      // the debug run time is selected
    vidSTATE_TESSELLATION = 0x400000,       // tessellation support
    vidSTATE_STEREO = 0x800000,             // stereo 3D output
    vidSTATE_DEVICE_OPEN = 0x4000000,       // set by Open, cleared by Close
    vidSTATE_IN_SCENE = 0x10000000,         // between BeginScene and EndScene
};

// Bits of a mode's requestFlags (set by vidDRIVER::SetMode).
enum : uint32_t {
    vidREQUEST_STENCIL = 0x8,               // the depth surfaces need a stencil
    vidREQUEST_SETTINGS = 0x100,            // passed by the video settings
    vidREQUEST_HALF_HEIGHT_DEPTH = 0x400,   // second depth surface at half height
    vidREQUEST_HALF_WIDTH_DEPTH = 0x800,    // second depth surface at half width
    vidREQUEST_SWITCHED = 0x1000,           // switched by SetModeFlags
};
// Bits of a mode's requestFlags2 that SetModeFlags switches and the driver
// interface's settings copy: materials write and test depth only while
// they are on.
enum : uint32_t {
    vidREQUEST2_DEPTH_WRITES = 0x40,
    vidREQUEST2_DEPTH_TESTS = 0x80,
};

// The surface formats a mode names (the device layer's format numbers).
enum : uint32_t {
    vidFORMAT_R8G8B8 = 20,
    vidFORMAT_A8R8G8B8 = 21,
    vidFORMAT_X8R8G8B8 = 22,
    vidFORMAT_R5G6B5 = 23,
    vidFORMAT_X1R5G5B5 = 24,
    vidFORMAT_D24S8 = 75,
    vidFORMAT_D24X8 = 77,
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

// The vendor of a performance class: classes 0-3 are NVIDIA's, 4-7 ATI's;
// any other class is neither.
constexpr bool vidIsNvGpuClass(int32_t gpuClass)
{
    return gpuClass >= vidGPU_NV_DEPRECATED && gpuClass <= vidGPU_NV_HIGH;
}
constexpr bool vidIsAtiGpuClass(int32_t gpuClass)
{
    return gpuClass >= vidGPU_ATI_DEPRECATED && gpuClass <= vidGPU_ATI_HIGH;
}

// One display mode of the adapter. The first four fields come first so a
// mode can be written {width, height, bits, modeFlags}.
struct vidMODE_INFO {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;   // of the back-buffer format
    uint32_t modeFlags = 0;
    uint32_t requestFlags = 0;    // vidREQUEST_ bits, set by SetMode
    uint32_t requestFlags2 = 0;   // set by SetMode; 0x40-0x200 switched by SetModeFlags
    int32_t refreshRate = 60;     // highest for this size and format, Hz
    int32_t alwaysOne = 1;
    int32_t renderWidth = 0;   // the area actually rendered; 0: the display size
    int32_t renderHeight = 0;
    uint32_t backBufferFormat = vidFORMAT_A8R8G8B8;
    uint32_t displayFormat = vidFORMAT_X8R8G8B8;
    uint32_t depthFormat = vidFORMAT_D24X8;
    uint32_t depthStencilFormat = vidFORMAT_D24S8;

    int32_t GetRenderWidth() const { return renderWidth > 0 ? renderWidth : width; }
    int32_t GetRenderHeight() const { return renderHeight > 0 ? renderHeight : height; }
};

struct vidCAPS {
    std::vector<vidMODE_INFO> modes;
    uint32_t stateFlags = 0;
    int32_t maxAnisotropyCap = 1;
    int32_t gpuClass = vidGPU_UNKNOWN_2_0;
    int32_t videoMemoryMb = 0;
    uint8_t dxn = 0;               // two-channel normal maps supported
    int32_t maxMultiSamples = 1;   // the most samples a render target can have
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
};

// The samples a multisample level asks: level 1 = 2, 2 = 4, 3 = 8, 4 = 16,
// any other level 1.
constexpr int32_t vidMultisampleCount(int32_t level) { return level >= 1 && level <= 4 ? 1 << level : 1; }
// Whether the driver's caps allow the level's samples.
constexpr bool vidIsMultisampleAvailable(const vidCAPS& caps, int32_t level)
{
    return caps.maxMultiSamples >= vidMultisampleCount(level);
}

// A width and a height.
struct vidSIZE {
    int32_t width = 0;
    int32_t height = 0;
};

// The desktop sizes where the platform has no display to ask: 640 x 480 to
// 1920 x 1080, the sizes of vidLinuxCaps' modes.
const std::vector<vidSIZE>& vidFixedDesktopSizes();

// The fixed answers every driver starts with on Linux (desktop 1920 x 1080).
vidCAPS vidLinuxCaps();

// Index of the usable 32-bit mode no wider and no higher than asked with the
// smallest sum of the two shortfalls; the first wins ties, a sum of 20,000
// or more never qualifies. -1 when none fits.
int vidFindBestMode(const vidCAPS& caps, int width, int height);
