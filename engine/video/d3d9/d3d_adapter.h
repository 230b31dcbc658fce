// Adapter detection and the capability check of the Direct3D 9 driver.
//
// Before any device exists the video start-up makes one d3dDRIVER per
// display adapter of the device layer's system (d3dEnumerateAdapters, the
// enumerator of the adapter table in vid_adapters.h): d3dCreateAdapterDriver
// fills the driver with the adapter's identity, capability bits, shader
// versions, performance class, video memory and desktop mode;
// d3dCheckAdapterCaps rejects adapters that cannot run the renderer (with a
// reason, sometimes empty), adds the format bits and looks up the shader
// platform; d3dBuildModeList fills the display modes. An accepted HAL
// adapter with at least one mode enters the table (ten at most: adapters
// accepted past a full table are deleted); every other one is deleted.
//
// The decisions are pure functions over their inputs, so tests can give
// them any adapter: the performance class (d3dComputeGpuClass over the
// vendor, the description's model number, the pixel-shader version and the
// experience score), the driver-version screening, the multi-GPU counts,
// the bits per pixel of a format and the desktop-size filter.
//
// What the platform answers where Linux has no source (d3dPLATFORM_ANSWERS,
// which tests replace): no experience score (0), one GPU, no debug run
// time, a Windows kind that is neither XP nor Vista (so the screening calls
// every driver "not current") and no deprecated-driver hook (so the
// screening never fails). Video memory is the device layer's figure, else
// 512 MB. The desktop sizes come from the display's modes when a display
// exists (platform/plt_display.h), else from the fixed list of vid_caps.h.
//
// Main thread only (video start-up).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/video/vid_caps.h"
#include "platform/d3d9/d3d9_types.h"

class d3d9SYSTEM;
class d3dDRIVER;
class vidDRIVER;

// PCI vendor ids the performance class knows.
inline constexpr uint32_t d3dVENDOR_ATI = 0x1002;
inline constexpr uint32_t d3dVENDOR_NVIDIA = 0x10DE;
inline constexpr uint32_t d3dVENDOR_INTEL = 0x8086;

// The least pixel-shader version, video memory (MB) and vertex streams the
// renderer needs.
inline constexpr float d3dMIN_PIXEL_SHADER = 2.9f;
inline constexpr int32_t d3dMIN_VIDEO_MEMORY_MB = 100;
inline constexpr uint32_t d3dMIN_STREAMS = 16;

// --- performance class -------------------------------------------------------------

// "NV_DEPRECATED" ... "UNKNOWN_1_1XENON" for classes 0-9; "" otherwise.
const char* d3dGpuClassName(int32_t gpuClass);

// The model number of an adapter description: its longest run of decimal
// digits (the first of runs of equal length) read as an integer, at most
// INT32_MAX; -1 when it has no digit or is null.
int32_t d3dModelNumber(const char* description);

// The class a model number has in the NVIDIA (classes 1-3) and the ATI
// (classes 5-7) tables, first matching range; -1 when in none.
int32_t d3dNvidiaModelClass(int32_t model);
int32_t d3dAtiModelClass(int32_t model);

// The performance class (0-9). With an experience score (not 0) on an ATI,
// NVIDIA or Intel adapter: 5 (ATI) or 1, plus one from 6.0 and one more
// from 7.4. Otherwise ATI: its table, 3 when in none; Intel 1; NVIDIA 0
// below pixel shader 2.9, else its table, 3 when in none; other vendors 9
// below pixel shader 1.9, else 8.
int32_t d3dComputeGpuClass(uint32_t vendorId, const char* description, float pixelShaderVersion, float winSatScore);

// --- driver-version screening -------------------------------------------------------

// The parts of an identifier's DriverVersion compared as a triple: v the low
// 16 bits of its high half, s and b the high and low 16 bits of its low half.
struct d3dDRIVER_VERSION {
    int32_t v = 0;
    int32_t s = 0;
    int32_t b = 0;
};
d3dDRIVER_VERSION d3dSplitDriverVersion(int64_t driverVersion);

// The Windows kinds the screening knows.
enum : int32_t {
    d3dWINDOWS_OTHER = 0,
    d3dWINDOWS_XP = 1,
    d3dWINDOWS_VISTA = 2,
};

// Whether the driver is current: NVIDIA class on XP from (14, 11, 6700), any
// 15 or later, or exactly (14, 11, 6370) or (14, 11, 6376); on Vista from
// (15, 11, 6700), any 16 or later, or exactly (15, 11, 6376). Other vendors
// on XP from (14, 10, 6719), on Vista from (14, 10, 523). Never on another
// Windows kind.
bool d3dIsDriverCurrent(bool nvidiaClass, const d3dDRIVER_VERSION& version, int32_t windowsKind);

// Called with "(v.s.b)" and 0 for the NVIDIA class, 1 otherwise, when the
// driver is not current; false fails the capability check.
using d3dDEPRECATED_DRIVER_HOOK = bool (*)(const char* text, int32_t isError);

// The screening: true when the driver passes. A driver that is not current
// writes "(v.s.b)" into `reason` and is passed to the hook, whose answer is
// the result; without a hook it passes.
bool d3dScreenDriverVersion(bool nvidiaClass, int64_t driverVersion, int32_t windowsKind,
                            d3dDEPRECATED_DRIVER_HOOK hook, dsSTRING& reason);

// What a deprecated-driver hook would show: "Error: TEXT" or "Warning: TEXT"
// with the message "UI_MSG_VIDEO_DEPRECATED_DRIVER", on the log output.
void d3dShowDeprecatedDriverMessage(const char* text, bool isError);

// --- multi-GPU counts ---------------------------------------------------------------

// The NVIDIA count: 2 when the vendor's interface is up (`apiReady`) and
// reports one logical GPU made of more than one physical GPU; else 1.
int32_t d3dCountNvidiaGpus(bool apiReady, int32_t logicalGpus, int32_t physicalGpus);

// The display driver's GPU-count escape: the code, the 80-byte request
// (20 words: 16, 0x400134, 0, 0, 64, 1, the rest 0) and the 320-byte reply.
inline constexpr int32_t d3dATI_GPU_COUNT_ESCAPE = 0x7306;
inline constexpr int32_t d3dATI_GPU_COUNT_REQUEST_WORDS = 20;
inline constexpr int32_t d3dATI_GPU_COUNT_REPLY_WORDS = 80;
void d3dAtiGpuCountRequest(uint32_t request[d3dATI_GPU_COUNT_REQUEST_WORDS]);
// The ATI count from the escape's result and reply: the reply's second word
// when the escape succeeded (result above 0), else 1.
int32_t d3dCountAtiGpus(int32_t escapeResult, const uint32_t reply[d3dATI_GPU_COUNT_REPLY_WORDS]);

// --- modes and desktop sizes --------------------------------------------------------

// Bits per pixel of a device format: R8G8B8 24; 8, 32, 64 and 128 for the
// formats of those sizes; 16 for every other.
int32_t d3dBitsPerPixel(D3DFORMAT format);

// The render height of a display mode: the height, or for a mode whose
// aspect is not 16:9 (more than 0.01 off height / width = 0.5625) the 16:9
// height rounded up past the next multiple of 4 when that is lower.
int32_t d3dRenderHeight(int32_t width, int32_t height);

// The desktop size list: the sizes of the display's modes (else the fixed
// sizes of vid_caps.h), keeping each landscape size of at least 800 x 600
// once. Built on first use and kept for the run; d3dSetDesktopSizes gives
// the sizes to filter instead (tests), an empty list reads them again.
const std::vector<vidSIZE>& d3dGetDesktopSizes();
void d3dSetDesktopSizes(const std::vector<vidSIZE>& sizes);
std::vector<vidSIZE> d3dFilterDesktopSizes(const std::vector<vidSIZE>& sizes);
// Whether the pair is in the desktop size list.
bool d3dIsDesktopSize(int32_t width, int32_t height);

// --- what the platform answers ------------------------------------------------------

struct d3dPLATFORM_ANSWERS {
    float winSatScore = 0.0f;   // the graphics experience score; 0 none
    int32_t nvidiaGpus = 1;
    int32_t atiGpus = 1;
    bool debugRuntime = false;   // "LoadDebugRuntime" set non-zero
    int32_t windowsKind = d3dWINDOWS_OTHER;
    d3dDEPRECATED_DRIVER_HOOK deprecatedDriverHook = nullptr;
};
// The Linux answers until a test sets others; a default-made record
// restores them.
const d3dPLATFORM_ANSWERS& d3dGetPlatformAnswers();
void d3dSetPlatformAnswers(const d3dPLATFORM_ANSWERS& answers);

// The graphics experience score: the platform's answer when it has one,
// else the device layer's rating of the adapter (GetAdapterGraphicsScore:
// 1.0 for a software rasteriser); 0 none. The GPU counts as the platform
// answers them.
float d3dReadWinSatScore(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal);
int32_t d3dPlatformNvidiaGpus();
int32_t d3dPlatformAtiGpus();

// The adapter's video memory in MB: the device layer's figure, else 512.
int32_t d3dReadVideoMemory(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal);

// --- the detection ------------------------------------------------------------------

// Makes the driver in place of d3dCreateAdapterDriver's own construction
// (the program installs none); null restores it.
using d3dADAPTER_DRIVER_FACTORY = d3dDRIVER* (*)(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal, D3DDEVTYPE deviceType);
void d3dSetAdapterDriverFactory(d3dADAPTER_DRIVER_FACTORY factory);

// A new driver for one adapter: caps, identifier, ordinal and device type;
// maximum anisotropy; name (the description, then a blank and the part of
// the device name after its last backslash, " REF" for a reference device);
// video memory; state bits (0x10 immediate presentation, 0x80 clip planes,
// 0x8 gamma ramp, 0x400 separate alpha, 0x40 two-sided stencil, 0x1 HAL,
// 0x2000 more than one GPU, 0x20000 always, 0x2 vertex fog with source
// colour blending); performance class; desktop mode. No modes yet. Null
// without a system or for an ordinal it does not have.
d3dDRIVER* d3dCreateAdapterDriver(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal, D3DDEVTYPE deviceType);

// True when the adapter can run the renderer; otherwise false with the
// reason in `reason` (empty for a missing D24S8 surface or an adapter the
// platform table has no entry for). Pixel shader 2.9, 100 MB of video
// memory (unless "Video.VIDEO_IgnoreVidMemCheck" is set) and 16 streams at
// least, DXT1 textures; adds 0x100, 0x800 (ATI2), 0x1000 (ATI1), 0x20
// (D24S8), 0x4000 and 0x80000, 0x100000 (DF24 depth textures on the ATI
// classes) and 0x200000 (debug run time); derives the platform record and
// looks it up in "_platforms.sd" through the global loader (no table at
// all: the fallback platform, no rejection); screens the driver version
// last (which may write a reason and still pass).
bool d3dCheckAdapterCaps(d3dDRIVER& driver, dsSTRING& reason);

// Fills the driver's modes from the adapter's X8R8G8B8 modes that take an
// A8R8G8B8 back buffer full screen and whose size is a desktop size: one
// record per size and format with the highest refresh rate, sorted by
// width, then height. Answers the count.
int32_t d3dBuildModeList(d3dDRIVER& driver);

// The adapter enumerator of the adapter table (vidSetAdapterEnumerator):
// one accepted driver per adapter of the device layer's system
// (d3d9CreateSystem), at most `capacity` of them; answers their count.
// Rejections go to the diagnostic output as "Adapter caps check
// failed!\nREASON".
int32_t d3dEnumerateAdapters(vidDRIVER** table, int32_t capacity);
