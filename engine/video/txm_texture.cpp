/*
 * Carries a texture from a picture to uploaded levels and keeps its flags, description and split
 * halves in step. A load has the manager read or fit the picture; Upload then creates the texture
 * when needed, passes the picture to UploadLevels and marks the texture loaded. Unload clears the
 * loaded and created flags together, so the next load begins with creation again. The virtual
 * device functions touch no device here, and a derived class supplies that work. On a split
 * display Create also makes two half textures, to which several of the setters pass their changes
 * on.
 */
#include "engine/video/txm_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/os/os_file.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"

namespace {

// Serial numbers of constructed textures (wrap at 16 bits).
std::atomic<uint16_t> gNextTextureSerial{0};

// Halves are found along the first-half chain; no chain is longer.
constexpr int kTxmMaxHalfChain = 16;

// The period of wrapped texture coordinates.
constexpr float kWrapPeriod = 1.0001f;

// Largest side a texture holds (16-bit sizes).
constexpr int32_t kMaxTextureSide = INT16_MAX;

// A side shifted right, 0 once every bit is gone (no undefined shifts).
int32_t ShiftSide(int32_t side, int32_t n) { return n >= 31 ? 0 : side >> n; }

// The display mode's request flags and size; false without a driver or mode.
bool DisplayModeOf(int32_t& width, int32_t& height, uint32_t& requestFlags)
{
    const vidDRIVER* driver = vidGetDriver();
    const vidMODE_INFO* mode = driver ? driver->GetCurrentModeInfo() : nullptr;
    if (!mode)
        return false;
    width = mode->width;
    height = mode->height;
    requestFlags = mode->requestFlags;
    return true;
}

// Answers 0 for a missing driver or mode as well, so callers treat that case as an undivided
// display.
uint32_t SplitOfDisplay()
{
    int32_t w = 0, h = 0;
    uint32_t request = 0;
    return DisplayModeOf(w, h, request) ? request & (vidREQUEST_HALF_WIDTH_DEPTH | vidREQUEST_HALF_HEIGHT_DEPTH) : 0;
}

// The manager's split-view mode flags; 0 without a manager.
uint32_t ManagerModeFlags()
{
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetModeFlags() : 0;
}

int32_t UsageBitCount(uint32_t usage)
{
    // Each pass clears the lowest set bit: 1010 becomes 1000, then 0, which counts 2.
    int32_t n = 0;
    for (; usage; usage &= usage - 1)
        ++n;
    return n;
}

// A texture coordinate wrapped or clamped by an address mode.
float AddressedCoordinate(float t, int32_t mode)
{
    if (mode == txmADDRESS_CLAMP)
        return std::clamp(t, 0.0f, 1.0f);
    // Every mode but clamp ends here. Whole periods are subtracted, so -0.25 becomes about 0.75,
    // and because the period is slightly above 1, a coordinate of exactly 1.0 stays 1.0 instead of
    // jumping to 0.
    return t - std::floor(t / kWrapPeriod) * kWrapPeriod;
}

}   // namespace

txmTEXTURE::txmTEXTURE(const char* name, uint32_t flags) : flags(flags), m_name(name ? name : "")
{
    if (flags & txmFLAG_NO_MIPS)
        mipLevels = 1;
    desc = DefaultDescriptionFor(m_name.CStr());
    // Relaxed order is enough, since the counter only hands out numbers and publishes no other
    // data.
    serial = gNextTextureSerial.fetch_add(1, std::memory_order_relaxed);
}

txmTEXTURE::~txmTEXTURE()
{
    // Only the kept picture is freed here. The halves come from the manager's table, which owns
    // them.
    pctPICTURE::Delete(keptPicture);
    keptPicture = nullptr;
}

int32_t txmTEXTURE::PlatformHook1(int32_t, int32_t, int32_t) { return 0; }

void txmTEXTURE::SetChannelLayout(int32_t a, int32_t b, int32_t c, int32_t d)
{
    // Four selectors of 3 bits each, the first on top: 1, 2, 3, 4 gives 512 + 128 + 24 + 4 = 668.
    // Higher bits of an argument are cut off.
    channelLayout = uint16_t((a & 7) << 9 | (b & 7) << 6 | (c & 7) << 3 | (d & 7));
    if (half1)
        half1->SetChannelLayout(a, b, c, d);
    if (half2)
        half2->SetChannelLayout(a, b, c, d);
}

// The texture's own flags always change, but of the halves only the one being drawn follows. The
// other keeps its state until a call is made while its view is drawn; outside split view neither
// half is touched.
void txmTEXTURE::SetSRGB(bool on)
{
    if (on)
        flags |= txmFLAG_SRGB_REQUESTED | txmFLAG_SRGB;
    else
        flags &= ~(txmFLAG_SRGB_REQUESTED | txmFLAG_SRGB);
    const uint32_t mode = ManagerModeFlags();
    if (!(mode & txmMODE_SPLIT_VIEW))
        return;
    if (!(mode & txmMODE_SECOND_HALF) && half1)
        half1->SetSRGB(on);
    if ((mode & txmMODE_SECOND_HALF) && half2)
        half2->SetSRGB(on);
}

// Reaches the halves by the same rule as SetSRGB: only the one belonging to the current view.
void txmTEXTURE::SetUserFlag(bool on)
{
    if (on)
        flags |= txmFLAG_USER;
    else
        flags &= ~txmFLAG_USER;
    const uint32_t mode = ManagerModeFlags();
    if (!(mode & txmMODE_SPLIT_VIEW))
        return;
    if (!(mode & txmMODE_SECOND_HALF) && half1)
        half1->SetUserFlag(on);
    if ((mode & txmMODE_SECOND_HALF) && half2)
        half2->SetUserFlag(on);
}

void txmTEXTURE::MarkShared()
{
    flags |= txmFLAG_SHARED;
    if (half1)
        half1->MarkShared();
    if (half2)
        half2->MarkShared();
}

// Here the answer only says whether the position lies inside the texture; the colour is left as
// the caller set it. A derived class that holds texels does the reading.
bool txmTEXTURE::ReadPixel(int32_t x, int32_t y, pctCOLOR&, int32_t face, int32_t layer)
{
    return x >= 0 && x < width && y >= 0 && y < height && face >= 0 && face < faces && layer >= 0 && layer < depth;
}

bool txmTEXTURE::WritePixel(int32_t x, int32_t y, const pctCOLOR&, int32_t face, int32_t layer)
{
    return x >= 0 && x < width && y >= 0 && y < height && face >= 0 && face < faces && layer >= 0 && layer < depth;
}

uint8_t* txmTEXTURE::Lock(int32_t, int32_t, int32_t& pitch)
{
    pitch = 0;
    return nullptr;
}

void txmTEXTURE::Unlock(int32_t) {}

bool txmTEXTURE::Create(int32_t w, int32_t h, int32_t levels, int32_t pixelFormat, int32_t faceCount, int32_t layers)
{
    // For a created texture this is only a check that the request matches. A width or height of 0
    // and a format of -1 match anything; the rest must equal the stored values, which are those
    // left after the adjustments below.
    if (flags & txmFLAG_CREATED) {
        if ((w != 0 && w != width) || (h != 0 && h != height))
            return false;
        if (levels != mipLevels || layers != depth || faceCount != faces)
            return false;
        return pixelFormat == -1 || pixelFormat == format;
    }
    // Sizes and counts the fields cannot hold are refused.
    if (w < 0 || h < 0 || layers < 0 || w > kMaxTextureSide || h > kMaxTextureSide || layers > kMaxTextureSide ||
        levels < 1 || levels > 255 || faceCount < 1 || faceCount > 255 || pixelFormat < -1 || pixelFormat > INT16_MAX)
        return false;

    faces = uint8_t(faceCount);
    mipLevels = uint8_t(levels);
    format = int16_t(pixelFormat);
    if (flags & (txmFLAG_NO_MIPS | txmFLAG_DEPTH_TARGET))
        SetViewInfo(uint8_t(format), viewValue, 0, 0);

    // AdjustSize works on the full integers before they are narrowed, and the limits below catch a
    // side it has enlarged past 16 bits.
    if (w > 0 && h > 0 && layers > 0)
        AdjustSize(w, h, layers);
    width = int16_t(std::min(w, kMaxTextureSide));
    height = int16_t(std::min(h, kMaxTextureSide));
    depth = int16_t(std::min(layers, kMaxTextureSide));
    ApplyScreenSize();

    // Without the switch for the one- and two-channel block formats they
    // are replaced.
    if (const vidDRIVER* driver = vidGetDriver(); driver && driver->GetCurrentSettings().normalMapMode == 0) {
        if (format == 37)
            format = 12;
        else if (format == 36)
            format = 17;
    }
    // This must come before CreateHalves, which copies the address modes to the halves.
    if (flags & txmFLAG_CUBE)
        SetAddressModes(txmADDRESS_CLAMP, txmADDRESS_CLAMP);

    // Block formats: the smallest level keeps 4 texels on its shorter side.
    if (format >= 0 && pctIsBlockFormat(format)) {
        // A 256x256 texture asked for with 9 levels starts at n = 8 (side 1), steps past 7 (side
        // 2) and stops at 6 (side 4), leaving 7 levels. Level 0 always stays, however small the
        // texture is.
        int32_t n = mipLevels - 1;
        while (n >= 1 && std::min(ShiftSide(width, n), ShiftSide(height, n)) <= 3)
            --n;
        mipLevels = uint8_t(n + 1);
    }

    // The device object comes after size, format and level count are final. A failure returns
    // before the created flag is set, so a later Create runs in full again.
    if (!(flags & txmFLAG_NO_DEVICE_OBJECT) && !CreateDeviceObject())
        return false;
    CreateHalves();
    flags |= txmFLAG_CREATED;
    return true;
}

void txmTEXTURE::ApplyScreenSize()
{
    constexpr uint32_t kScreenFlags =
        txmFLAG_SCREEN_SIZE | txmFLAG_HALF_SCREEN | txmFLAG_QUARTER_SCREEN | txmFLAG_DOUBLE_HEIGHT;
    int32_t screenWidth = 0, screenHeight = 0;
    uint32_t request = 0;
    // Without a display mode the size passed to Create stands.
    if (!(flags & kScreenFlags) || !DisplayModeOf(screenWidth, screenHeight, request))
        return;
    int32_t w = screenWidth, h = screenHeight;
    // The first flag that matches wins, in this order, and the full-screen case keeps the mode's
    // size as it is. On a 1920x1080 mode a half-screen texture gets 960x540.
    if (flags & txmFLAG_SCREEN_SIZE) {
    } else if (flags & txmFLAG_HALF_SCREEN) {
        w = screenWidth / 2;
        h = screenHeight / 2;
    } else if (flags & txmFLAG_QUARTER_SCREEN) {
        w = screenWidth / 4;
        h = screenHeight / 4;
    } else {
        h = screenHeight * 2;
    }
    // A split-aware texture keeps the whole size because CreateHalves divides it between the
    // halves. Any other is cut down itself: the 960x540 above becomes 480x540 on a display split
    // by width.
    if (!(flags & txmFLAG_SPLIT_AWARE)) {
        if (request & vidREQUEST_HALF_WIDTH_DEPTH)
            w /= 2;
        if (request & vidREQUEST_HALF_HEIGHT_DEPTH)
            h /= 2;
    }
    int32_t layers = depth;
    AdjustSize(w, h, layers);
    // Clamping comes before narrowing: a doubled height of 40000 is held at 32767 instead of
    // turning negative.
    width = int16_t(std::clamp(w, 0, kMaxTextureSide));
    height = int16_t(std::clamp(h, 0, kMaxTextureSide));
    depth = int16_t(std::clamp(layers, 0, kMaxTextureSide));
}

void txmTEXTURE::CreateHalves()
{
    txmMANAGER* manager = txmGetManager();
    const uint32_t split = SplitOfDisplay();
    if (!(flags & txmFLAG_SPLIT_AWARE) || !split || !manager)
        return;
    const bool widths = split & vidREQUEST_HALF_WIDTH_DEPTH;
    const bool heights = split & vidREQUEST_HALF_HEIGHT_DEPTH;
    for (int i = 1; i <= 2; ++i) {
        const dsSTRING name = dsSTRING::Concat(m_name, i == 1 ? "_SPLIT_1" : "_SPLIT_2");
        // The mask passes on bits 5 to 20 of this texture's flags; the flags outside that range
        // are not inherited.
        const uint32_t halfFlags = (flags & 0x1FFFE0u) | txmFLAG_SPLIT_HALF | (i == 1 ? txmFLAG_FIRST_HALF : 0u);
        // A half that cannot be had (a file texture's, lookup-only) stays away.
        txmTEXTURE* half = manager->GetTexture(name.CStr(), halfFlags, true);
        // A texture must not become its own half, or MarkShared and the setters that descend into
        // the halves would never return.
        if (!half || half == this)
            continue;
        half->SetAddressModes(desc.addressU, desc.addressV);
        // Handle, address modes and view information are set before Create, so they are in place
        // when the half's device object is made.
        half->platformHandle = GetPlatformHandle(i - 1);
        half->platformValue = heights ? platformValue : 0;
        half->flags |= txmFLAG_HALF;
        half->SetViewInfo(viewFormat, viewValue, displayWidth, displayHeight);
        // Only the split direction is divided: a 1280x720 texture split by width gives two halves
        // of 640x720. Both halves get the same size, which GetWidth and GetHeight rely on.
        half->Create(widths ? width / 2 : width, heights ? height / 2 : height, mipLevels, format, 1, 1);
        half->flags2 = flags2;
        (i == 1 ? half1 : half2) = half;
    }
}

bool txmTEXTURE::CopyToSystem(txmTEXTURE*) { return false; }

uint32_t txmTEXTURE::GetPlatformHandle(int32_t) { return 0; }

// Builds the path from the part of the name after its last slash or backslash, so folder "data"
// with name "sky/dusk" and extension "pct" gives data\dusk.pct. An empty folder gives the bare
// file name. When it refuses a name, path is left empty.
bool txmTextureFilePath(const char* folder, const char* name, const char* extension, dsSTRING& path)
{
    path = "";
    const char* file = name ? name : "";
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    if (!*file || std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0)
        return false;
    path = folder ? folder : "";
    if (!path.IsEmpty()) {
        const char last = path.CStr()[path.Length() - 1];
        if (last != '\\' && last != '/')
            path += "\\";
    }
    path += file;
    if (extension && *extension) {
        path += ".";
        path += extension;
    }
    return true;
}

bool txmTEXTURE::FindFile(const char* folder, const char* extension, dsSTRING& path)
{
    if (txmTextureFilePath(folder, m_name.CStr(), extension, path) && osFileExists(path.CStr()))
        return true;
    // The path was already built when the file turned out not to exist, so it is emptied again for
    // the caller.
    path = "";
    return false;
}

bool txmTEXTURE::LoadFromFile(const char* folder, const char* extension)
{
    if (flags & txmFLAG_LOADED)
        return true;
    // A texture marked missing fails at once, without touching the disk, until something clears
    // the flag.
    if (flags & txmFLAG_MISSING)
        return false;
    txmMANAGER* manager = txmGetManager();
    bool loaded = false;
    {
        // The lock covers reading, uploading and freeing the picture, and is released at the end
        // of this block, before the light maps are merged.
        const vidRUNNING_DRIVER_LOCK video;
        pctPICTURE* picture = manager ? manager->LoadPictureForTexture(folder, m_name.CStr(), *this, extension,
                                                                       (flags & txmFLAG_CREATED) != 0)
                                      : nullptr;
        // A cube needs a picture of exactly six faces and depth 1; anything else counts as a
        // failed load.
        loaded = picture && (!(flags & txmFLAG_CUBE) || (picture->count == 6 && picture->depth == 1)) &&
                 Upload(picture, false);
        // Upload keeps at most a clone, so the picture is still owned here and is freed on success
        // and failure alike.
        pctPICTURE::Delete(picture);
    }
    if (!loaded) {
        flags |= txmFLAG_MISSING;
        return false;
    }
    flags &= ~txmFLAG_MISSING;
    // A light map with no other usage is merged with its partner as soon as it loads. The
    // generated flag is set afterwards, so txmBindTexture does not take it for an unloaded texture
    // even if the merge unloaded it.
    if (IsLoneLightmap() && manager) {
        manager->MergeLightmaps();
        flags |= txmFLAG_GENERATED;
    }
    return true;
}

bool txmTEXTURE::LoadFromStream(fioFILE* file, int32_t)
{
    txmMANAGER* manager = txmGetManager();
    if (!file || !manager)
        return false;
    pctPICTURE* picture = pctLoadPictureFromFile(file);
    if (!picture)
        return false;
    // AdaptPicture takes the picture over: it may return another one, or null after freeing it.
    // The old pointer must therefore be overwritten and not used again. Unlike LoadFromFile, a
    // failure here does not mark the texture missing.
    picture = manager->AdaptPicture(picture, *this, (flags & txmFLAG_CREATED) != 0);
    const bool loaded =
        picture && (!(flags & txmFLAG_CUBE) || (picture->count == 6 && picture->depth == 1)) && Upload(picture, false);
    pctPICTURE::Delete(picture);
    if (!loaded)
        return false;
    if (IsLoneLightmap())
        manager->MergeLightmaps();
    return true;
}

bool txmTEXTURE::SaveToFile(const char* folder, const char* extension)
{
    pctPICTURE view{};
    if (!GetPicture(view))
        return false;
    // The extension serves twice, as the ending of the file name and as the format argument of the
    // save, so both take the same default.
    const char* ext = extension && *extension ? extension : "pct";
    dsSTRING path;
    return txmTextureFilePath(folder, m_name.CStr(), ext, path) && pctSaveByName(path.CStr(), &view, ext);
}

// Tests the created flag, not the loaded one, so a texture that was created but never filled gives
// up its device object too. With the created flag gone, the next load takes its size, format and
// level count from the picture instead of fitting the picture to the old ones.
void txmTEXTURE::Unload()
{
    if (!(flags & txmFLAG_CREATED))
        return;
    DestroyDeviceObject();
    pctPICTURE::Delete(keptPicture);
    keptPicture = nullptr;
    flags &= ~(txmFLAG_LOADED | txmFLAG_CREATED);
}

bool txmTEXTURE::Fill(const pctCOLOR& colour)
{
    if (!(flags & txmFLAG_CREATED))
        return false;
    // Fills layer 0 of each face through WritePixel, one call per pixel, so the cost grows with
    // the area.
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y)
                WritePixel(x, y, colour, f, 0);
    return true;
}

bool txmTEXTURE::Upload(const pctPICTURE* picture, bool deferred)
{
    if (!picture)
        return false;
    if (deferred) {
        // The copy first: the picture may be the kept one.
        pctPICTURE* copy = pctPICTURE::Clone(picture);
        if (!copy)
            return false;
        pctPICTURE::Delete(keptPicture);
        keptPicture = copy;
        // The pending flag sends the next txmBindTexture down its checked path, where the upload
        // is made. Clearing the missing flag lets a texture whose file failed earlier be used with
        // this picture.
        flags |= txmFLAG_UPLOAD_PENDING;
        flags &= ~(txmFLAG_LOADED | txmFLAG_MISSING);
        return true;
    }
    // A texture that is already created is not resized here; its picture must fit already, which
    // the loaders ensure through AdaptPicture.
    if (!(flags & txmFLAG_CREATED) && !Create(picture->width, picture->height, picture->levels,
                                              int32_t(picture->format), picture->count, picture->depth))
        return false;
    // A failed upload leaves the kept picture and the loaded and pending flags as they were.
    if (!UploadLevels(picture))
        return false;
    flags &= ~txmFLAG_UPLOAD_PENDING;
    // Light maps keep a copy of their picture after the upload; other textures drop theirs. The
    // clone is made before the old kept picture is deleted, because that may be the very picture
    // being uploaded.
    pctPICTURE* copy = (desc.usage & txmUSAGE_LIGHTMAP) ? pctPICTURE::Clone(picture) : nullptr;
    pctPICTURE::Delete(keptPicture);
    keptPicture = copy;
    flags |= txmFLAG_LOADED;
    flags &= ~txmFLAG_MIPS_COLOURED;
    return true;
}

bool txmTEXTURE::HasPicture(pctHEADER* header)
{
    pctPICTURE view{};
    if (!GetPicture(view))
        return false;
    if (header)
        *header = view;
    return true;
}

int32_t txmTEXTURE::PlatformHook2(int32_t) { return 0; }
bool txmTEXTURE::FillLevel(int32_t, const pctCOLOR&) { return false; }
int32_t txmTEXTURE::SetLod(int32_t) { return 0; }
int32_t txmTEXTURE::GetLod() { return 0; }
bool txmTEXTURE::LoadMipTestPattern() { return false; }
int32_t txmTEXTURE::PlatformHook3() { return 0; }
bool txmTEXTURE::AdjustSize(int32_t&, int32_t&, int32_t&) { return false; }
// Success is the default for creating and uploading, so a texture with no device behind it still
// passes through Create and Upload and ends up marked loaded. GetPicture answers false, so
// SaveToFile writes nothing for such a texture.
bool txmTEXTURE::CreateDeviceObject() { return true; }
bool txmTEXTURE::UploadLevels(const pctPICTURE*) { return true; }
bool txmTEXTURE::GetPicture(pctPICTURE&) { return false; }

bool txmTEXTURE::DestroyDeviceObject()
{
    reserved = 0;
    platformHandle = 0;
    platformValue = 0;
    memorySize = 0;
    return false;
}

bool txmTEXTURE::RestoreDeviceObject() { return true; }
void txmTEXTURE::ReleaseDeviceObject() {}

// In split view the size is that of the first half, followed down the chain; the second half is
// equally large, so it does not matter which view is drawn. The step limit ends the walk even if
// the chain loops.
int32_t txmTEXTURE::GetWidth() const
{
    const txmTEXTURE* t = this;
    if (half1 && (ManagerModeFlags() & txmMODE_SPLIT_VIEW))
        for (int i = 0; i < kTxmMaxHalfChain && t->half1; ++i)
            t = t->half1;
    return t->width;
}

int32_t txmTEXTURE::GetHeight() const
{
    const txmTEXTURE* t = this;
    if (half1 && (ManagerModeFlags() & txmMODE_SPLIT_VIEW))
        for (int i = 0; i < kTxmMaxHalfChain && t->half1; ++i)
            t = t->half1;
    return t->height;
}

void txmTEXTURE::SetAddressModes(int32_t u, int32_t v)
{
    desc.addressU = u;
    desc.addressV = v;
}

void txmTEXTURE::SetViewInfo(uint8_t format, uint32_t value, int32_t w, int32_t h)
{
    viewFormat = format;
    viewValue = value;
    displayWidth = w;
    displayHeight = h;
    if (half1 && half1 != this)
        half1->SetViewInfo(format, value, w, h);
    if (half2 && half2 != this)
        half2->SetViewInfo(format, value, w, h);
}

void txmTEXTURE::ApplyDescription(const TEXTURE_DESC& description)
{
    desc = description;
    // The flag is only ever set here, never cleared, and a kept texture's setting is left alone.
    if (!(flags & txmFLAG_KEPT) &&
        (desc.usage & (txmUSAGE_DIFFUSE | txmUSAGE_SPECULAR_COLOUR | txmUSAGE_REFLECTION_CUBE)) && desc.linearRgb == 0)
        flags |= txmFLAG_SRGB;

    // The packed-channel usages pick the channel layout.
    const uint32_t usage = desc.usage;
    constexpr uint32_t kPacked = txmUSAGE_PACKED_MBR | txmUSAGE_PACKED_MBL | txmUSAGE_PACKED_MR | txmUSAGE_PACKED_MF;
    if (usage & kPacked) {
        const int32_t n = UsageBitCount(usage & kPacked);
        // The packed usages that are present take source channels in the order MBR, MBL, MR, MF.
        // With dxn support, MBR and MR together read channels 0 and 1. Without it, a single usage
        // reads channel 1 and a pair reads channels 3 and 1.
        int32_t s[5] = {(usage & txmUSAGE_PACKED_MF) ? 1 : 0, 0, 1, 2, 3};
        int32_t c = 0;
        const vidDRIVER* driver = vidGetDriver();
        if (!driver || driver->GetPlatformCaps().dxn == 0) {
            if (n == 1) {
                s[1] = 1;
                c = 1;
            } else if (n == 2) {
                s[2] = 1;
                s[1] = 3;
                c = 3;
            }
        }
        const int32_t first = (usage & txmUSAGE_PACKED_MBR) ? c : txmCHANNEL_NONE;
        // MBR has already taken the first source, so the others start one entry further on. For
        // MBR with MR and no dxn, first is 3 and MR reads s[2], which is 1.
        int32_t k = (usage & txmUSAGE_PACKED_MBR) ? 1 : 0;
        int32_t selector[3];
        const uint32_t bits[3] = {txmUSAGE_PACKED_MBL, txmUSAGE_PACKED_MR, txmUSAGE_PACKED_MF};
        for (int i = 0; i < 3; ++i) {
            if (usage & bits[i])
                selector[i] = s[++k];
            else
                selector[i] = txmCHANNEL_NONE;
        }
        SetChannelLayout(first, selector[0], selector[1], selector[2]);
    }
    if (usage & txmUSAGE_REFLECTION_CUBE)
        flags |= txmFLAG_CUBE;
    if (usage & txmUSAGE_LIGHTMAP)
        SetAddressModes(txmADDRESS_WRAP, txmADDRESS_WRAP);
}

uint32_t txmTEXTURE::SampleBilinear(float u, float v)
{
    if (!(flags & txmFLAG_LOADED) || width <= 0 || height <= 0)
        return 0xFFFFFFFFu;
    // NaN and infinity are replaced by 0 before wrapping, since no texel position could be made
    // from them.
    u = AddressedCoordinate(std::isfinite(u) ? u : 0.0f, desc.addressU);
    v = AddressedCoordinate(std::isfinite(v) ? v : 0.0f, desc.addressV);
    const float w = float(width), h = float(height);
    // Held near the texture so that far coordinates convert safely.
    const int32_t x0 = int32_t(std::clamp(std::floor(w * u - 0.5f), -2.0f, w + 1.0f));
    const int32_t y0 = int32_t(std::clamp(std::floor(h * v - 0.5f), -2.0f, h + 1.0f));
    pctCOLOR texel[4] = {};   // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    for (int i = 0; i < 4; ++i) {
        // Neighbours beyond the border repeat the edge texel: with u = 0, x0 is -1 and both
        // columns read texel 0.
        const int32_t x = std::clamp(x0 + (i & 1), 0, int32_t(width) - 1);
        const int32_t y = std::clamp(y0 + (i >> 1), 0, int32_t(height) - 1);
        ReadPixel(x, y, texel[i], 0, 0);
    }
    const float cu0 = std::clamp((float(x0) + 0.5f) / w, 0.0f, 1.0f);
    const float cv0 = std::clamp((float(y0) + 0.5f) / h, 0.0f, 1.0f);
    const float cu1 = cu0 + 1.0f / w, cv1 = cv0 + 1.0f / h;
    // The weight is the distance from the first texel's centre in texel widths: for the case of 4
    // texels and u = 0.5 it is (0.5 - 0.375) / 0.25 = 0.5.
    const float fu = (u - cu0) / (cu1 - cu0), fv = (v - cv0) / (cv1 - cv0);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    uint32_t result = 0;
    for (int ch = 0; ch < 4; ++ch) {
        auto channel = [&](int i) {
            const pctCOLOR& c = texel[i];
            return float(ch == 0 ? c.a : ch == 1 ? c.r : ch == 2 ? c.g : c.b);
        };
        // The two interpolation orders agree except for rounding, and their mean is truncated to
        // an integer.
        const float uFirst = lerp(lerp(channel(0), channel(1), fu), lerp(channel(2), channel(3), fu), fv);
        const float vFirst = lerp(lerp(channel(0), channel(2), fv), lerp(channel(1), channel(3), fv), fu);
        const int32_t value = int32_t((uFirst + vFirst) * 0.5f);
        // Alpha goes in first and ends in the top byte: a 255, r 128, g 0, b 0 gives 0xFF800000.
        result = result << 8 | (uint32_t(value) & 0xFF);
    }
    return result;
}

bool txmTEXTURE::IsLoneLightmap() const
{
    // Subtracting 1 and masking gives 0 only for a single set bit: 0x2000 & 0x1FFF is 0, while
    // 0x6000 & 0x5FFF is 0x4000. A light map with a second usage therefore does not count.
    return desc.usage != 0 && (desc.usage & (desc.usage - 1)) == 0 && (desc.usage & txmUSAGE_LIGHTMAP);
}

void txmTEXTURE_REF::Assign(txmTEXTURE* texture)
{
    // The texture it holds already: its use count and the reference stay.
    if (texture == m_texture)
        return;
    // The new texture is counted before the old one is let go.
    if (texture)
        texture->AddRef();
    // Once the manager is gone its textures are too.
    if (m_texture && txmGetManager())
        m_texture->DropRef();
    m_texture = texture;
}

// The caller must make sure a texture is held, since the pointer is used without a null check.
void txmTEXTURE_REF::ReleaseHeld()
{
    if (txmGetManager())
        m_texture->DropRef();
    m_texture = nullptr;
}
