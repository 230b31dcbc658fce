/*
 * Turns the display adapters that the Direct3D 9 layer reports into a densely packed table of
 * drivers. d3dEnumerateAdapters takes an adapter through creation, the capability check and the
 * mode list, and the three steps share one capability record inside the driver. Creation assigns
 * that record whole, so the later steps can only add to it afterwards. The platform answers, the
 * driver factory and the desktop size list are plain globals without a lock; the first two have to
 * be set before detection to have an effect on it.
 */
#include "engine/video/d3d9/d3d_adapter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_driver_cache.h"
#include "engine/video/vid_platform.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/plt_display.h"

namespace {

// One row of a model table. Both ends are inclusive: 7799 falls in the NVIDIA row of class 1, 7800
// in the next one of class 2.
struct MODEL_RANGE {
    int32_t first;
    int32_t last;
    int32_t gpuClass;
};

// clang-format off
constexpr MODEL_RANGE kNvidiaModels[] = {
    {6000, 6999, 1}, {7000, 7799, 1}, {7800, 7999, 2}, {8000, 8499, 1}, {8500, 8999, 2}, {9000, 9499, 1},
    {9500, 9999, 2}, {200, 219, 1},   {220, 279, 2},   {280, 299, 3},   {300, 314, 1},   {315, 399, 2},
    {400, 429, 1},   {430, 459, 2},   {460, 499, 3},   {500, 559, 2},   {560, 599, 3},
};
// The rows join without a gap from 1000 to 7999. A three-digit model finds no row, and
// d3dComputeGpuClass then uses its fallback.
constexpr MODEL_RANGE kAtiModels[] = {
    {1000, 2899, 5}, {2900, 2999, 6}, {3000, 4349, 5}, {4350, 4669, 5}, {4670, 4849, 6}, {4850, 4999, 7},
    {5000, 5569, 5}, {5570, 5699, 6}, {5700, 5999, 7}, {6000, 6569, 5}, {6570, 6949, 6}, {6950, 6999, 7},
    {7000, 7569, 5}, {7570, 7789, 6}, {7790, 7999, 7},
};
// clang-format on

constexpr const char* kGpuClassNames[] = {
    "NV_DEPRECATED", "NV_LOW",  "NV_MID",   "NV_HIGH",     "ATI_DEPRECATED",
    "ATI_LOW",       "ATI_MID", "ATI_HIGH", "UNKNOWN_2_0", "UNKNOWN_1_1XENON",
};

// Taking the array by reference lets N be deduced, so a row added to a table is searched without
// further changes.
template <size_t N>
int32_t ClassInTable(const MODEL_RANGE (&table)[N], int32_t model)
{
    for (const MODEL_RANGE& range : table)
        if (model >= range.first && model <= range.last)
            return range.gpuClass;
    return -1;
}

// Compares the parts in order, and the first one that differs decides: (15, 0, 0) is at least (14,
// 11, 6700) although its later parts are smaller.
bool AtLeast(const d3dDRIVER_VERSION& a, int32_t v, int32_t s, int32_t b)
{
    if (a.v != v)
        return a.v > v;
    if (a.s != s)
        return a.s > s;
    return a.b >= b;
}

bool Equals(const d3dDRIVER_VERSION& a, int32_t v, int32_t s, int32_t b) { return a.v == v && a.s == s && a.b == b; }

d3dPLATFORM_ANSWERS gAnswers;
d3dADAPTER_DRIVER_FACTORY gFactory = nullptr;
std::vector<vidSIZE> gDesktopSizes;
// Kept apart from the list because the filter can leave the list empty, and an empty list must not
// be read again on each call.
bool gDesktopSizesRead = false;

// Asks for support relative to an X8R8G8B8 display, the same display format d3dBuildModeList
// enumerates.
bool FormatOk(d3dDRIVER& driver, uint32_t usage, D3DRESOURCETYPE resource, D3DFORMAT format)
{
    return d3d9Succeeded(driver.GetDirect3D()->CheckDeviceFormat(driver.GetAdapterOrdinal(), driver.GetDeviceType(),
                                                                 D3DFMT_X8R8G8B8, usage, resource, format));
}

bool ReadIgnoreVidMemCheck()
{
    // Stays 0 without a global configuration, so the memory check then applies.
    int flag = 0;
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetInt("Video", "VIDEO_IgnoreVidMemCheck", flag);
    return flag != 0;
}

}   // namespace

// --- performance class -------------------------------------------------------------

const char* d3dGpuClassName(int32_t gpuClass)
{
    // The class value is the index, so kGpuClassNames has to keep the order of the vidGPU values.
    // An unknown class gives an empty text, not null, which can be printed as it is.
    return gpuClass >= 0 && gpuClass < int32_t(std::size(kGpuClassNames)) ? kGpuClassNames[gpuClass] : "";
}

int32_t d3dModelNumber(const char* description)
{
    if (!description)
        return -1;
    const char* best = nullptr;
    size_t bestLength = 0;
    // There is no step in the loop header: the body moves `p` past one other character or past a
    // whole run of digits.
    for (const char* p = description; *p;) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        const char* start = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        const size_t length = size_t(p - start);
        // "Card 512 8800" gives 8800, since four digits beat three. The strict comparison keeps
        // the earlier of two equally long runs.
        if (length > bestLength) {
            best = start;
            bestLength = length;
        }
    }
    if (!best)
        return -1;
    int64_t value = 0;
    for (size_t i = 0; i < bestLength; ++i) {
        value = value * 10 + (best[i] - '0');
        // Tested after each digit, so `value` cannot overflow its 64 bits however long the run is.
        // "99999999999" stops at the tenth digit.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}

int32_t d3dNvidiaModelClass(int32_t model) { return ClassInTable(kNvidiaModels, model); }
int32_t d3dAtiModelClass(int32_t model) { return ClassInTable(kAtiModels, model); }

int32_t d3dComputeGpuClass(uint32_t vendorId, const char* description, float pixelShaderVersion, float winSatScore)
{
    const bool knownVendor = vendorId == d3dVENDOR_ATI || vendorId == d3dVENDOR_NVIDIA || vendorId == d3dVENDOR_INTEL;
    // A score outranks both the model tables and the pixel-shader tests below, so an NVIDIA
    // adapter with a score never becomes the deprecated class here.
    if (winSatScore != 0.0f && knownVendor) {
        // ATI with 6.5 gets one step, 5 + 1 = 6; NVIDIA with 7.4 gets two, 1 + 2 = 3. This needs
        // the low, middle and high classes of a vendor to be consecutive values.
        const int32_t steps = (winSatScore >= 6.0f ? 1 : 0) + (winSatScore >= 7.4f ? 1 : 0);
        return (vendorId == d3dVENDOR_ATI ? vidGPU_ATI_LOW : vidGPU_NV_LOW) + steps;
    }
    if (vendorId == d3dVENDOR_ATI) {
        const int32_t found = d3dAtiModelClass(d3dModelNumber(description));
        return found >= 0 ? found : vidGPU_NV_HIGH;
    }
    if (vendorId == d3dVENDOR_INTEL)
        return vidGPU_NV_LOW;
    if (vendorId != d3dVENDOR_NVIDIA)
        return pixelShaderVersion < 1.9f ? vidGPU_UNKNOWN_1_1XENON : vidGPU_UNKNOWN_2_0;
    if (pixelShaderVersion < d3dMIN_PIXEL_SHADER)
        return vidGPU_NV_DEPRECATED;
    const int32_t found = d3dNvidiaModelClass(d3dModelNumber(description));
    return found >= 0 ? found : vidGPU_NV_HIGH;
}

// --- driver-version screening -------------------------------------------------------

d3dDRIVER_VERSION d3dSplitDriverVersion(int64_t driverVersion)
{
    // Unsigned, so that the shifts bring in no sign bits. 0x0006000E000A1A3F splits into (14, 10,
    // 6719); the top word, 6, is dropped.
    const uint64_t bits = uint64_t(driverVersion);
    d3dDRIVER_VERSION version;
    version.v = int32_t((bits >> 32) & 0xFFFF);
    version.s = int32_t((bits >> 16) & 0xFFFF);
    version.b = int32_t(bits & 0xFFFF);
    return version;
}

bool d3dIsDriverCurrent(bool nvidiaClass, const d3dDRIVER_VERSION& version, int32_t windowsKind)
{
    if (nvidiaClass) {
        // The two exact versions lie below the 6700 limit and need their own tests: (14, 11, 6376)
        // is current, while (14, 11, 6500) is not.
        if (windowsKind == d3dWINDOWS_XP)
            return AtLeast(version, 14, 11, 6700) || version.v >= 15 || Equals(version, 14, 11, 6370) ||
                   Equals(version, 14, 11, 6376);
        if (windowsKind == d3dWINDOWS_VISTA)
            return AtLeast(version, 15, 11, 6700) || version.v >= 16 || Equals(version, 15, 11, 6376);
        return false;
    }
    // The limits differ in the last part only: (14, 10, 600) is current on Vista but not on XP.
    if (windowsKind == d3dWINDOWS_XP)
        return AtLeast(version, 14, 10, 6719);
    if (windowsKind == d3dWINDOWS_VISTA)
        return AtLeast(version, 14, 10, 523);
    return false;
}

bool d3dScreenDriverVersion(bool nvidiaClass, int64_t driverVersion, int32_t windowsKind,
                            d3dDEPRECATED_DRIVER_HOOK hook, dsSTRING& reason)
{
    const d3dDRIVER_VERSION version = d3dSplitDriverVersion(driverVersion);
    if (d3dIsDriverCurrent(nvidiaClass, version, windowsKind))
        return true;
    // Written before the hook is asked, so a filled `reason` alone does not mean that the driver
    // failed.
    reason.Format("(%d.%d.%d)", version.v, version.s, version.b);
    if (!hook)
        return true;
    // The text lives in the caller's `reason`, so a hook that wants to keep it has to copy it.
    return hook(reason.CStr(), nvidiaClass ? 0 : 1);
}

void d3dShowDeprecatedDriverMessage(const char* text, bool isError)
{
    // A null text is printed as an empty one, because passing null for %s is undefined.
    osLogOutput("%s: %s\nUI_MSG_VIDEO_DEPRECATED_DRIVER\n", isError ? "Error" : "Warning", text ? text : "");
}

// --- multi-GPU counts ---------------------------------------------------------------

int32_t d3dCountNvidiaGpus(bool apiReady, int32_t logicalGpus, int32_t physicalGpus)
{
    // The answer is 2 at most: four physical GPUs under one logical GPU still give 2, and two
    // logical GPUs give 1.
    return apiReady && logicalGpus == 1 && physicalGpus > 1 ? 2 : 1;
}

void d3dAtiGpuCountRequest(uint32_t request[d3dATI_GPU_COUNT_REQUEST_WORDS])
{
    // The array parameter is really a pointer, so its sizeof would be a pointer's size. The byte
    // count comes from the word count instead: 20 * 4 = 80.
    std::memset(request, 0, sizeof(uint32_t) * d3dATI_GPU_COUNT_REQUEST_WORDS);
    request[0] = 16;
    request[1] = 0x400134;
    request[4] = 64;
    request[5] = 1;
}

int32_t d3dCountAtiGpus(int32_t escapeResult, const uint32_t reply[d3dATI_GPU_COUNT_REPLY_WORDS])
{
    // Only a successful escape filled the reply; a failed one leaves the
    // zeroed buffer, which would read as no GPU at all.
    if (escapeResult <= 0 || !reply)
        return 1;
    // Limited while still unsigned, since a larger word would turn negative in the cast. A
    // successful reply of 0 is answered as 0.
    return int32_t(std::min<uint32_t>(reply[1], INT32_MAX));
}

// --- modes and desktop sizes --------------------------------------------------------

int32_t d3dBitsPerPixel(D3DFORMAT format)
{
    // Switching on the plain integer allows case labels, such as the four-character codes, that
    // need not be enumerators of D3DFORMAT.
    switch (uint32_t(format)) {
    case D3DFMT_R8G8B8: return 24;
    case 27:
    case 28:
    case 41:
    case 50:
    case 52: return 8;
    case 21:
    case 22:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 62:
    case 63:
    case 64:
    case 67:
    case 71:
    case 75:
    case 77:
    case 79:
    case 82:
    case 83:
    case 102:
    case 112:
    case 114:
    case d3d9FourCC('G', 'R', 'G', 'B'):
    case d3d9FourCC('R', 'G', 'B', 'G'): return 32;
    case 36:
    case 110:
    case 113:
    case 115: return 64;
    case 116: return 128;
    // Block-compressed formats such as DXT1 end up here too, so this figure is not their real
    // storage size.
    default: return 16;
    }
}

int32_t d3dRenderHeight(int32_t width, int32_t height)
{
    // The width test comes first and guards the division. 1366 x 768 has the ratio 0.5622, counts
    // as 16:9 and keeps its height.
    if (width <= 0 || std::fabs(double(height) / double(width) - 0.5625) <= 0.01)
        return height;
    int32_t wide = int32_t(double(width) * 0.5625);
    // Adds 4 even when the height is already a multiple of 4: 1280 x 1024 gives 720, then 724. For
    // 2560 x 1080 the result is 1444, and the minimum below keeps 1080.
    wide = wide + 4 - wide % 4;
    return std::min(height, wide);
}

std::vector<vidSIZE> d3dFilterDesktopSizes(const std::vector<vidSIZE>& sizes)
{
    std::vector<vidSIZE> kept;
    for (const vidSIZE& size : sizes) {
        // 1080 x 1920 is dropped as portrait and 1024 x 576 as too low, while 800 x 600 itself is
        // kept.
        if (size.width < size.height || size.width < 800 || size.height < 600)
            continue;
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const vidSIZE& k) {
            return k.width == size.width && k.height == size.height;
        });
        if (!known)
            kept.push_back(size);
    }
    return kept;
}

void d3dSetDesktopSizes(const std::vector<vidSIZE>& sizes)
{
    gDesktopSizes = d3dFilterDesktopSizes(sizes);
    // Depends on the list given, not on the filtered one: a list holding just 640 x 480 leaves an
    // empty result that counts as read, and d3dBuildModeList then finds no mode.
    gDesktopSizesRead = !sizes.empty();
}

const std::vector<vidSIZE>& d3dGetDesktopSizes()
{
    if (!gDesktopSizesRead) {
        std::vector<vidSIZE> sizes;
        for (const pltDISPLAY_SIZE& size : pltGetDisplaySizes())
            sizes.push_back({size.width, size.height});
        // The fallback is chosen before the filter runs, so a display that reports nothing but
        // small sizes ends with an empty list, not with the fixed sizes.
        if (sizes.empty())
            sizes = vidFixedDesktopSizes();
        gDesktopSizes = d3dFilterDesktopSizes(sizes);
        gDesktopSizesRead = true;
    }
    // A reference to the global list: a later d3dSetDesktopSizes changes what the holder sees and
    // invalidates its iterators.
    return gDesktopSizes;
}

bool d3dIsDesktopSize(int32_t width, int32_t height)
{
    const std::vector<vidSIZE>& sizes = d3dGetDesktopSizes();
    return std::any_of(sizes.begin(), sizes.end(),
                       [&](const vidSIZE& size) { return size.width == width && size.height == height; });
}

// --- what the platform answers ------------------------------------------------------

const d3dPLATFORM_ANSWERS& d3dGetPlatformAnswers() { return gAnswers; }
// Replaces the whole record, so a caller changing one answer should start from a copy of
// d3dGetPlatformAnswers. Drivers already made keep the flags and class they got.
void d3dSetPlatformAnswers(const d3dPLATFORM_ANSWERS& answers) { gAnswers = answers; }

float d3dReadWinSatScore(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal)
{
    // A score set in the answers wins over the device layer's rating. Without a system the result
    // is 0, which sends d3dComputeGpuClass to its tables.
    if (gAnswers.winSatScore != 0.0f || !direct3d)
        return gAnswers.winSatScore;
    return direct3d->GetAdapterGraphicsScore(adapterOrdinal);
}
int32_t d3dPlatformNvidiaGpus() { return gAnswers.nvidiaGpus; }
int32_t d3dPlatformAtiGpus() { return gAnswers.atiGpus; }

int32_t d3dReadVideoMemory(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal)
{
    const uint32_t megabytes = direct3d ? direct3d->GetAdapterVideoMemory(adapterOrdinal) : 0;
    // A figure of 0 counts as unknown. The 512 used for it lies above d3dMIN_VIDEO_MEMORY_MB, so
    // an unknown size does not reject the adapter.
    return megabytes > 0 ? int32_t(std::min<uint32_t>(megabytes, INT32_MAX)) : 512;
}

// --- the detection ------------------------------------------------------------------

void d3dSetAdapterDriverFactory(d3dADAPTER_DRIVER_FACTORY factory) { gFactory = factory; }

// The caller owns the driver and has to delete it.
d3dDRIVER* d3dCreateAdapterDriver(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal, D3DDEVTYPE deviceType)
{
    if (!direct3d || adapterOrdinal >= direct3d->GetAdapterCount())
        return nullptr;
    // Both ways may give null: the factory by its own choice, the plain construction because
    // nothrow turns a failed allocation into null.
    d3dDRIVER* driver = gFactory ? gFactory(direct3d, adapterOrdinal, deviceType)
                                 : new (std::nothrow) d3dDRIVER(direct3d, adapterOrdinal, deviceType);
    if (!driver)
        return nullptr;
    const D3DCAPS9& caps = driver->GetDeviceCaps();
    const D3DADAPTER_IDENTIFIER9& identifier = driver->GetIdentifier();
    vidCAPS info;
    info.maxAnisotropyCap = int32_t(caps.MaxAnisotropy);

    // The identifier's texts need not be terminated.
    const dsSTRING description(identifier.Description,
                               int(strnlen(identifier.Description, sizeof identifier.Description)));
    info.videoMemoryMb = d3dReadVideoMemory(direct3d, adapterOrdinal);
    // A report of 0 becomes 1 and one of 32 becomes 16.
    info.maxMultiSamples = int32_t(std::clamp<uint32_t>(direct3d->GetAdapterMaxMultiSamples(adapterOrdinal), 1, 16));

    uint32_t flags = vidSTATE_EVERY_ADAPTER;
    if (caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE)
        flags |= vidSTATE_IMMEDIATE_PRESENT;
    if (caps.MaxUserClipPlanes)
        flags |= vidSTATE_CLIP_PLANES;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        flags |= vidSTATE_GAMMA_RAMP;
    if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND)
        flags |= vidSTATE_SEPARATE_ALPHA;
    if (caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED)
        flags |= vidSTATE_TWO_SIDED_STENCIL;
    if (deviceType == D3DDEVTYPE_HAL)
        flags |= vidSTATE_HAL;

    info.gpuClass = d3dComputeGpuClass(identifier.VendorId, description.CStr(), driver->GetPixelShaderVersion(),
                                       d3dReadWinSatScore(direct3d, adapterOrdinal));
    info.desktopWidth = driver->GetDesktopWidth();
    info.desktopHeight = driver->GetDesktopHeight();

    dsSTRING name = description;
    const size_t deviceNameLength = strnlen(identifier.DeviceName, sizeof identifier.DeviceName);
    const dsSTRING deviceName(identifier.DeviceName, int(deviceNameLength));
    // For the device name "\\.\DISPLAY1" this appends " DISPLAY1", which tells apart two adapters
    // with the same description. A name without a backslash adds nothing.
    if (const char* slash = std::strrchr(deviceName.CStr(), '\\')) {
        name += " ";
        name += slash + 1;
    }
    if (deviceType == D3DDEVTYPE_REF)
        name += " REF";
    driver->SetName(name.CStr());

    // The counts belong to the platform answers and not to this adapter, so every adapter detected
    // under the same answers gets the same flag.
    if (d3dPlatformAtiGpus() > 1 || d3dPlatformNvidiaGpus() > 1)
        flags |= vidSTATE_MULTI_GPU;
    if ((caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX) && (caps.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR))
        flags |= vidSTATE_FOG_AND_SRC_COLOUR;
    info.stateFlags = flags;
    // Overwrites the complete record, modes included. Anything stored in it before this point is
    // lost, so the format flags and the mode list have to come later.
    driver->GetCaps() = info;
    return driver;
}

bool d3dCheckAdapterCaps(d3dDRIVER& driver, dsSTRING& reason)
{
    // Fails with `reason` untouched, as the D24S8 and platform table rejections below do.
    if (!driver.GetDirect3D())
        return false;
    const bool ignoreMemory = ReadIgnoreVidMemCheck();
    // A reference into the driver, so the dxn value written further down reaches the driver's own
    // record.
    vidCAPS& info = driver.GetCaps();
    const char* name = driver.GetName().CStr();
    const float pixelShader = driver.GetPixelShaderVersion();
    if (pixelShader < d3dMIN_PIXEL_SHADER) {
        reason.Format(
            "Driver \"%s\" don't support required Pixel Shader version (%1.1lf detected, 3.0 is a minimum).\n", name,
            double(pixelShader));
        return false;
    }
    // The configuration switch lifts this one test; the pixel shader, stream and format tests
    // still apply.
    if (!ignoreMemory && info.videoMemoryMb < d3dMIN_VIDEO_MEMORY_MB) {
        reason.Format("Driver \"%s\" have not enough video memory (%dMb detected, %dMb is a minimum).\n", name,
                      int(info.videoMemoryMb), int(d3dMIN_VIDEO_MEMORY_MB));
        return false;
    }
    const uint32_t streams = driver.GetDeviceCaps().MaxStreams;
    if (streams < d3dMIN_STREAMS) {
        reason.Format("Driver \"%s\" have not enough vertex streams (%d detected, %d is a minimum).\n", name,
                      int(streams), int(d3dMIN_STREAMS));
        return false;
    }
    if (!FormatOk(driver, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1)) {
        reason.Format("Driver \"%s\" don't support DXT texture compression.\n", name);
        return false;
    }
    driver.SetStateFlags(vidSTATE_DXT1);
    // Unlike DXT1, these two formats are optional: a missing one merely leaves its flag off.
    if (FormatOk(driver, 0, D3DRTYPE_TEXTURE, D3DFMT_ATI2))
        driver.SetStateFlags(vidSTATE_TWO_CHANNEL_BLOCKS);
    if (FormatOk(driver, 0, D3DRTYPE_TEXTURE, D3DFMT_ATI1))
        driver.SetStateFlags(vidSTATE_ONE_CHANNEL_BLOCKS);

    // Two conditions: a D24S8 surface can be made, and it can be used together with an X8R8G8B8
    // render target. The second is not asked when the first fails.
    const bool depthStencil =
        FormatOk(driver, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8) &&
        d3d9Succeeded(driver.GetDirect3D()->CheckDepthStencilMatch(driver.GetAdapterOrdinal(), driver.GetDeviceType(),
                                                                   D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8));
    if (!depthStencil)
        return false;
    driver.SetStateFlags(vidSTATE_D24S8);

    // Set for every adapter that gets this far, without a query to the device.
    driver.SetStateFlags(vidSTATE_FLOAT_TARGET | vidSTATE_Z_SAMPLE_FLOAT);
    if (vidIsAtiGpuClass(info.gpuClass) && FormatOk(driver, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF24))
        driver.SetStateFlags(vidSTATE_FETCH4);
    if (gAnswers.debugRuntime)
        driver.SetStateFlags(vidSTATE_DEBUG_RUNTIME);

    // Fills the platform record that the dxn value, the table lookup and the vendor test below
    // read, so it has to run before them.
    driver.DerivePlatformCaps();
    info.dxn = driver.GetPlatformCaps().dxn;
    // A platform table none of whose entries describes the adapter rejects
    // it. Without a table (no "_platforms.sd", or one that does not parse)
    // the adapter runs on the fallback platform, as the video layer reports
    // when it opens: a data folder without the table then fails where the
    // data is read, not here without a reason.
    psLOADER* loader = psLOADER::Get();
    const psSECTION table = loader ? loader->LoadFile(vidPLATFORM_TABLE_FILE, nullptr, nullptr) : psSECTION();
    dsSTRING platform;
    dsSTRING vsProfile;
    dsSTRING psProfile;
    // Just the existence of a matching entry counts here; the platform and profile names found are
    // dropped on return.
    if (!table.IsNull() && !vidFindShaderPlatform(table, driver.GetPlatformCaps(), platform, vsProfile, psProfile))
        return false;

    // The vendor comes from the derived platform record, not from the identifier's vendor id or
    // the performance class.
    const bool nvidiaClass = driver.GetPlatformCaps().vendor == vidPLATFORM_VENDOR_NV;
    return d3dScreenDriverVersion(nvidiaClass, driver.GetIdentifier().DriverVersion, gAnswers.windowsKind,
                                  gAnswers.deprecatedDriverHook, reason);
}

int32_t d3dBuildModeList(d3dDRIVER& driver)
{
    d3d9SYSTEM* direct3d = driver.GetDirect3D();
    std::vector<vidMODE_INFO>& modes = driver.GetCaps().modes;
    // Lets the function be called again for the same driver without piling up records.
    modes.clear();
    if (!direct3d)
        return 0;
    const uint32_t adapter = driver.GetAdapterOrdinal();
    // Zeroed because the result of the query is not tested: if nothing is written, no enumerated
    // format matches and no mode gets the desktop flag.
    D3DDISPLAYMODE desktop = {};
    direct3d->GetAdapterDisplayMode(adapter, &desktop);
    const uint32_t count = direct3d->GetAdapterModeCount(adapter, D3DFMT_X8R8G8B8);
    for (uint32_t i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode = {};
        // A mode that cannot be read is skipped, and the ones after it are still looked at.
        if (d3d9Failed(direct3d->EnumAdapterModes(adapter, D3DFMT_X8R8G8B8, i, &mode)))
            continue;
        // The last argument, 0, asks for full-screen use; a windowed query could answer
        // differently.
        if (d3d9Failed(direct3d->CheckDeviceType(adapter, driver.GetDeviceType(), mode.Format, D3DFMT_A8R8G8B8, 0)))
            continue;
        if (!d3dIsDesktopSize(int32_t(mode.Width), int32_t(mode.Height)))
            continue;
        auto same = std::find_if(modes.begin(), modes.end(), [&](const vidMODE_INFO& m) {
            return m.width == int32_t(mode.Width) && m.height == int32_t(mode.Height) &&
                   m.displayFormat == uint32_t(mode.Format);
        });
        // 1920 x 1080 listed at 60 and 144 Hz in the same format becomes one record with 144. The
        // first listing fills the other fields.
        if (same != modes.end()) {
            same->refreshRate = std::max(same->refreshRate, int32_t(mode.RefreshRate));
            continue;
        }
        vidMODE_INFO record;
        record.width = int32_t(mode.Width);
        record.height = int32_t(mode.Height);
        record.refreshRate = int32_t(mode.RefreshRate);
        record.modeFlags = vidMODE_USABLE | (mode.Format == desktop.Format ? uint32_t(vidMODE_DESKTOP_FORMAT) : 0u);
        record.backBufferFormat = D3DFMT_A8R8G8B8;
        record.displayFormat = mode.Format;
        record.bitsPerPixel = d3dBitsPerPixel(D3DFMT_A8R8G8B8);
        record.depthFormat = D3DFMT_D24X8;
        record.depthStencilFormat = D3DFMT_D24S8;
        record.renderWidth = record.width;
        record.renderHeight = d3dRenderHeight(record.width, record.height);
        modes.push_back(record);
    }
    // Gives 1280 x 720 before 1280 x 1024. Records of equal size but different format may come out
    // in either order, as std::sort is not stable.
    std::sort(modes.begin(), modes.end(), [](const vidMODE_INFO& a, const vidMODE_INFO& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    return int32_t(modes.size());
}

int32_t d3dEnumerateAdapters(vidDRIVER** table, int32_t capacity)
{
    // Before the driver's first context reads where its cache goes.
    vidPrepareDriverCache();
    d3d9SYSTEM* direct3d = d3d9CreateSystem();
    if (!direct3d)
        return 0;
    // Counts the filled slots, not the adapters. A rejected adapter leaves no hole, so a slot
    // number can differ from the adapter ordinal.
    int32_t made = 0;
    const uint32_t count = direct3d->GetAdapterCount();
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        d3dDRIVER* driver = d3dCreateAdapterDriver(direct3d, adapter, D3DDEVTYPE_HAL);
        if (!driver)
            continue;
        // Made anew for each adapter, so a text left by a driver that passed the screening cannot
        // show up in a later rejection.
        dsSTRING reason;
        if (!d3dCheckAdapterCaps(*driver, reason)) {
            const dsSTRING line = dsStrFormat("Adapter caps check failed!\n%s", reason.CStr());
            osDebugPrint(line.CStr());
            delete driver;
            continue;
        }
        // The table holds ten drivers; an adapter accepted past it is
        // deleted like a rejected one.
        if (d3dBuildModeList(*driver) > 0 && driver->GetDeviceType() == D3DDEVTYPE_HAL && table && made < capacity)
            table[made++] = driver;
        else
            delete driver;
    }
    // Each driver holds its own reference.
    direct3d->Release();
    // The first `made` entries now belong to the caller; the slots after them were not written.
    return made;
}
