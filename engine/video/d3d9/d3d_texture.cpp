/*
 * Implements engine textures on Direct3D 9: choosing format, usage and pool, creating the device
 * texture, and then locking, reading, writing, filling and uploading it. Pixel access goes through
 * DeviceTarget, which in split view may lead to a smaller texture of the half chain instead of the
 * object itself. Lock keeps the video lock held until Unlock, whereas the pixel, upload and copy
 * methods hold it only for their own duration. Render targets and depth targets are dropped by
 * ReleaseDeviceObject and made again by RestoreDeviceObject, without their former pixels; other
 * textures stay in place.
 */
#include "engine/video/d3d9/d3d_texture.h"

#include <algorithm>

#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_formats.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// Halves are found along the half chain; no chain is longer.
constexpr int kTextureMaxHalfChain = 16;
// The levels and colours of the mip test pattern.
constexpr int32_t kTestPatternSide = 1024;
// Nine levels from a side of 1024 end at 1024 >> 8 = 4, so the pattern stops short of a full
// chain. Each level is one solid colour, which shows on screen which level is being sampled.
constexpr int32_t kTestPatternLevels = 9;
constexpr uint32_t kTestPatternColours[kTestPatternLevels] = {
    0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000, 0xFFFFFFFF, 0xFF7F0000,
};
constexpr pctCOLOR kWhite = {255, 255, 255, 255};

// Levels of a whole mip chain: down to 1 x 1 (x 1) on the longest side.
int32_t FullChain(int32_t w, int32_t h, int32_t d)
{
    // Halving rounds down: 1024 gives 11 levels, and 5 gives 3 (5, 2, 1). A longest side of 1 or
    // less gives 1.
    int32_t levels = 1;
    for (int32_t side = std::max({w, h, d}); side > 1; side /= 2)
        ++levels;
    return levels;
}

// The running driver with a device; null otherwise.
d3dDRIVER* DeviceDriver()
{
    d3dDRIVER* driver = d3dGetDeviceDriver();
    return driver && driver->GetDevice() ? driver : nullptr;
}

D3DFORMAT DisplayFormatOf(const d3dDRIVER& driver)
{
    // Before a mode is set there is no mode info, and X8R8G8B8 stands in for the display format.
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    return D3DFORMAT(mode ? mode->displayFormat : uint32_t(D3DFMT_X8R8G8B8));
}

D3DFORMAT DepthStencilFormatOf(const d3dDRIVER& driver)
{
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    return D3DFORMAT(mode ? mode->depthStencilFormat : uint32_t(D3DFMT_D24S8));
}

pctCOLOR TextureColourOf(uint32_t argb)
{
    // The bytes are taken from the top down: 0xFF7F0000 becomes {255, 127, 0, 0}.
    return {uint8_t(argb >> 24), uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
}

// Whether pixels of the engine format can be read and written one at a
// time through its descriptor.
bool IsPlainFormat(int32_t format)
{
    // Validity is tested first, so the two later questions are put only for a known format.
    return pctIsValidFormat(format) && !pctIsBlockFormat(format) && !pctIsPaletteFormat(format);
}

// One texel of locked level-0 memory of a texture's size.
bool ReadTexel(const uint8_t* bits, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, int32_t format,
               pctCOLOR& colour)
{
    if (IsPlainFormat(format)) {
        // With a pitch of 256 and 4 bytes a pixel, texel (3, 2) lies at 2 * 256 + 3 * 4 = 524. The
        // sum is made in 64 bits so that a large texture cannot overflow it.
        pctDecodePixel(format, bits + int64_t(y) * pitch + int64_t(x) * pctGetFormat(format).bytes, colour);
        return true;
    }
    if (!pctIsValidFormat(format) || !pctIsBlockFormat(format))
        return false;
    // A texel of a block format has no address of its own, so the memory is wrapped as a one-layer
    // picture and decoded through it. The cast only satisfies Wrap's parameter; nothing is written
    // here.
    pctPICTURE_VIEW view;
    pctPICTURE::Wrap(const_cast<uint8_t*>(bits), width, height, 1, &pctGetFormat(format), view);
    return pctPICTURE::GetPixel(&view.picture, x, y, 0, colour);
}

void WriteTexel(uint8_t* bits, int32_t pitch, int32_t x, int32_t y, int32_t format, const pctCOLOR& colour)
{
    // There is no format check here: the format must be a plain one, which WritePixel makes sure
    // of before it locks.
    pctEncodePixel(format, bits + int64_t(y) * pitch + int64_t(x) * pctGetFormat(format).bytes, colour);
}

// The row pitch an upload of the one- and two-channel block formats uses.
int32_t UploadPitch(int32_t format, uint32_t levelWidth, int32_t devicePitch)
{
    // A level 256 wide gets a pitch of 512 in format 37 and 1024 in format 36. A level 2 wide
    // computes 0 in both, which is when the device's pitch is used.
    int32_t pitch = devicePitch;
    if (format == 37)
        pitch = int32_t(levelWidth & ~3u) * 2;
    else if (format == 36)
        pitch = int32_t(levelWidth / 4) * 16;
    // A level narrower than a block keeps the device's pitch.
    return pitch > 0 ? pitch : devicePitch;
}

}   // namespace

// --- the texture -------------------------------------------------------------------

txmD3D_TEX::~txmD3D_TEX()
{
    // A texture destroyed while locked still holds the video lock, and Unlock is what gives it
    // back. It must also run before the device texture is released.
    if (lockedLevel >= 0)
        Unlock(m_lockedFace);
    DestroyDeviceObject();
}

// Answers which texture's device object is to be used. Outside split view, or when the display
// mode asks for no halving, that is this texture.
txmTEXTURE* txmD3D_TEX::DeviceTarget()
{
    const txmMANAGER* manager = txmGetManager();
    const uint32_t mode = manager ? manager->GetModeFlags() : 0;
    const vidDRIVER* driver = vidGetDriver();
    const vidMODE_INFO* display = driver ? driver->GetCurrentModeInfo() : nullptr;
    if (!(mode & txmMODE_SPLIT_VIEW) || !display ||
        !(display->requestFlags & (vidREQUEST_HALF_WIDTH_DEPTH | vidREQUEST_HALF_HEIGHT_DEPTH)))
        return this;
    txmTEXTURE* target = this;
    // Each step goes to the second half if that mode is on and the half exists, else to the first.
    // A texture without a first half ends the walk, and the step limit ends it even if the chain
    // were to loop.
    for (int i = 0; i < kTextureMaxHalfChain && target->half1; ++i)
        target = (mode & txmMODE_SECOND_HALF) && target->half2 ? target->half2 : target->half1;
    return target;
}

bool txmD3D_TEX::InsideLevel0(int32_t x, int32_t y, int32_t face, int32_t layer) const
{
    return x >= 0 && x < width && y >= 0 && y < height && face >= 0 && face < faces && layer >= 0 && layer < depth;
}

// Maps an engine format to a Direct3D one. The device is asked about support only for the two
// formats whose answer is passed on, which spares the query for the others. Without a driver the
// defaults of the device description apply.
D3DFORMAT txmD3D_TEX::FormatToD3D(int32_t format)
{
    txmDEVICE_FORMATS device;
    const d3dDRIVER* driver = d3dGetDeviceDriver();
    if (driver) {
        device.gpuClass = driver->GetCaps().gpuClass;
        const char* description = driver->GetIdentifier().Description;
        // An empty description is passed on as null.
        device.description = description[0] ? description : nullptr;
        if (format == txmFORMAT_DEPTH24)
            device.depth24Texture = driver->CheckTextureFormat(D3DFMT_D24X8, D3DUSAGE_DEPTHSTENCIL);
        if (format == txmFORMAT_NO_COLOUR)
            device.nullColourTarget = driver->CheckTextureFormat(D3DFMT_NULL, D3DUSAGE_RENDERTARGET);
    }
    return txmFormatToD3D(format, device);
}

void txmD3D_TEX::SetSRGB(bool on)
{
    // The base class takes the setting before the driver interface is told to refresh what depends
    // on this texture.
    txmTEXTURE::SetSRGB(on);
    if (const d3dDRIVER* driver = d3dGetDeviceDriver(); driver && driver->GetD3dInterface())
        driver->GetD3dInterface()->RefreshSrgbOfTexture(this);
}

// Fits width and height to the device's limits; the third size is left as it came. Without a
// driver there are no limits to go by, so the call fails.
bool txmD3D_TEX::AdjustSize(int32_t& w, int32_t& h, int32_t&)
{
    const d3dDRIVER* driver = d3dGetDeviceDriver();
    if (!driver)
        return false;
    const D3DCAPS9& caps = driver->GetDeviceCaps();
    return txmAdjustSize({caps.TextureCaps, caps.MaxTextureWidth, caps.MaxTextureHeight}, mipLevels, w, h);
}

// Makes the device texture from the fields already set: size, faces, levels and flags. The format
// is checked with Direct3D before an existing texture is released, so a refused format leaves that
// texture in place.
bool txmD3D_TEX::CreateDeviceObject()
{
    d3dDRIVER* driver = DeviceDriver();
    if (!driver)
        return false;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    d3dFormat = FormatToD3D(format);
    // In this code txmFLAG_NO_MIPS is what marks a render target, and it wins when the depth flag
    // is set as well.
    const uint32_t usage = (flags & txmFLAG_NO_MIPS)        ? D3DUSAGE_RENDERTARGET
                           : (flags & txmFLAG_DEPTH_TARGET) ? D3DUSAGE_DEPTHSTENCIL
                                                            : 0;
    d3d9SYSTEM* direct3d = driver->GetDirect3D();
    const D3DFORMAT display = DisplayFormatOf(*driver);
    if (d3d9Failed(direct3d->CheckDeviceFormat(driver->GetAdapterOrdinal(), driver->GetDeviceType(), display, usage,
                                               D3DRTYPE_TEXTURE, d3dFormat)))
        return false;
    // A render target must also work together with the depth-stencil format of the current mode,
    // or drawing into it with that buffer would fail.
    if ((usage & D3DUSAGE_RENDERTARGET) &&
        d3d9Failed(direct3d->CheckDepthStencilMatch(driver->GetAdapterOrdinal(), driver->GetDeviceType(), display,
                                                    d3dFormat, DepthStencilFormatOf(*driver))))
        return false;
    // Such a texture is marked created after the format checks alone; no device texture is made
    // for it and its size is not looked at.
    if (flags & txmFLAG_NO_DEVICE_OBJECT) {
        flags |= txmFLAG_CREATED;
        return true;
    }
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;

    // A second call replaces the texture: the old one is unbound and released here, so its
    // reference is not lost when the pointer is overwritten.
    ReleaseTexture();
    const D3DCAPS9& caps = driver->GetDeviceCaps();
    int32_t levels = std::min<int32_t>(mipLevels, FullChain(width, height, depth));
    if ((flags & txmFLAG_CUBE) && !(caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP))
        levels = 1;
    if (format >= 0 && pctIsBlockFormat(format)) {
        // Levels whose shorter side is under one 4-pixel block are dropped. A 256 x 64 texture
        // with 9 levels keeps 5, as 64 >> 4 = 4 and the next would be 2.
        while (levels > 1 && std::min(width >> (levels - 1), height >> (levels - 1)) < 4)
            --levels;
    }
    // The description is null for a format the picture code does not know, such as a device-only
    // one. Its memory then counts as 1, and UploadLevels refuses the texture.
    formatInfo = pctPixelFormat(format);
    if (formatInfo) {
        pctHEADER header{pctMAGIC, width, height, depth, faces, levels, uint32_t(format)};
        memorySize = int32_t(std::min<int64_t>(pctMemory(header), INT32_MAX));
    } else {
        memorySize = 1;
    }

    // The order matters: a system copy goes to system memory even if a target flag is set, since
    // GetRenderTargetData can write only there. Targets need the default pool, whose contents the
    // runtime does not keep across a device reset; the managed pool is restored by the runtime.
    const D3DPOOL pool = (flags & txmFLAG_SYSTEM_COPY)                        ? D3DPOOL_SYSTEMMEM
                         : (flags & (txmFLAG_NO_MIPS | txmFLAG_DEPTH_TARGET)) ? D3DPOOL_DEFAULT
                                                                              : D3DPOOL_MANAGED;
    d3d9DEVICE* device = driver->GetDevice();
    HRESULT hr = D3DERR_INVALIDCALL;
    // A cube has one side length, so the width alone is passed. Of the others, a depth below 2
    // makes a plain texture and a greater depth a volume.
    if (flags & txmFLAG_CUBE) {
        d3d9CUBE_TEXTURE* cube = nullptr;
        hr = device->CreateCubeTexture(uint32_t(GetWidth()), uint32_t(levels), usage, d3dFormat, pool, &cube);
        deviceTexture = d3d9Succeeded(hr) ? cube : nullptr;
    } else if (depth < 2) {
        d3d9TEXTURE* plain = nullptr;
        hr = device->CreateTexture(uint32_t(GetWidth()), uint32_t(GetHeight()), uint32_t(levels), usage, d3dFormat,
                                   pool, &plain);
        deviceTexture = d3d9Succeeded(hr) ? plain : nullptr;
    } else {
        d3d9VOLUME_TEXTURE* volume = nullptr;
        hr = device->CreateVolumeTexture(uint32_t(GetWidth()), uint32_t(GetHeight()), uint32_t(depth), uint32_t(levels),
                                         usage, d3dFormat, pool, &volume);
        deviceTexture = d3d9Succeeded(hr) ? volume : nullptr;
    }
    // The description and memory size were set before creation, so they are taken back when the
    // device refuses.
    if (!deviceTexture) {
        formatInfo = nullptr;
        memorySize = 0;
        return false;
    }
    flags |= txmFLAG_CREATED;
    return true;
}

void txmD3D_TEX::ReleaseTexture()
{
    if (!deviceTexture)
        return;
    // Unbinding comes before Release, while the pointer is still valid, so that no stage of the
    // driver interface goes on naming a released texture.
    if (const d3dDRIVER* driver = d3dGetDeviceDriver(); driver && driver->GetD3dInterface())
        driver->GetD3dInterface()->UnbindTextureEverywhere(this);
    deviceTexture->Release();
    deviceTexture = nullptr;
}

// Full teardown, including the kept picture. It asks for the driver itself and not for one with a
// device, and goes through without any driver, so the destructor can rely on it at shutdown.
bool txmD3D_TEX::DestroyDeviceObject()
{
    d3dDRIVER* driver = d3dGetDeviceDriver();
    if (driver)
        driver->LockVideo(__FILE__, __LINE__);
    ReleaseTexture();
    formatInfo = nullptr;
    txmTEXTURE::DestroyDeviceObject();
    pctPICTURE::Delete(keptPicture);
    keptPicture = nullptr;
    if (driver)
        driver->UnlockVideo(__FILE__, __LINE__);
    return true;
}

// Drops only the textures with a target flag, the ones Direct3D wants released before a device
// reset. The kept fields are enough for RestoreDeviceObject to create the texture again.
void txmD3D_TEX::ReleaseDeviceObject()
{
    if (!(flags & (txmFLAG_NO_MIPS | txmFLAG_DEPTH_TARGET)))
        return;
    ReleaseTexture();
    formatInfo = nullptr;
    reserved = 0;
    flags &= ~txmFLAG_CREATED;
}

bool txmD3D_TEX::RestoreDeviceObject()
{
    // The null pointer is the sign that the texture was dropped. One that still exists, or that
    // has no target flag, counts as restored.
    if ((flags & (txmFLAG_NO_MIPS | txmFLAG_DEPTH_TARGET)) && !deviceTexture)
        return CreateDeviceObject();
    return true;
}

// Locks one level of a plain or cube texture and returns its memory, or null with a pitch of 0. On
// success the video lock stays held, so each successful call needs its Unlock. Only one level can
// be locked at a time; a volume texture gets null.
uint8_t* txmD3D_TEX::Lock(int32_t face, int32_t level, int32_t& pitch)
{
    pitch = 0;
    d3dDRIVER* driver = DeviceDriver();
    if (!driver || lockedLevel >= 0 || level < 0)
        return nullptr;
    driver->LockVideo(__FILE__, __LINE__);
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    D3DLOCKED_RECT locked{};
    // This value stays when no branch below fits, so a wrong face or texture type takes the same
    // failure path as a refused lock.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (texture && texture->GetType() == D3DRTYPE_CUBETEXTURE && face >= 0 && face < 6)
        hr = static_cast<d3d9CUBE_TEXTURE*>(texture)->LockRect(D3DCUBEMAP_FACES(face), uint32_t(level), &locked,
                                                               nullptr, 0);
    else if (texture && texture->GetType() == D3DRTYPE_TEXTURE)
        hr = static_cast<d3d9TEXTURE*>(texture)->LockRect(uint32_t(level), &locked, nullptr, 0);
    if (d3d9Failed(hr)) {
        driver->UnlockVideo(__FILE__, __LINE__);
        return nullptr;
    }
    lockedLevel = level;
    m_lockedFace = face;
    // Remembered so that Unlock gives the video lock back to the driver it was taken from, even if
    // another is running by then.
    m_lockDriver = driver;
    pitch = locked.Pitch;
    return static_cast<uint8_t*>(locked.pBits);
}

// Ends the lock taken by Lock, and does nothing when none is held. The level is remembered but the
// face comes from the caller and must be the one given to Lock. The target is looked up anew, so
// the split-view mode and the half chain must not change in between.
void txmD3D_TEX::Unlock(int32_t face)
{
    if (lockedLevel < 0)
        return;
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    if (texture && texture->GetType() == D3DRTYPE_CUBETEXTURE)
        static_cast<d3d9CUBE_TEXTURE*>(texture)->UnlockRect(D3DCUBEMAP_FACES(face), uint32_t(lockedLevel));
    else if (texture && texture->GetType() == D3DRTYPE_TEXTURE)
        static_cast<d3d9TEXTURE*>(texture)->UnlockRect(uint32_t(lockedLevel));
    lockedLevel = -1;
    d3dDRIVER* driver = m_lockDriver;
    m_lockDriver = nullptr;
    if (driver)
        driver->UnlockVideo(__FILE__, __LINE__);
}

// Reads one texel of level 0. On failure the colour is white and the result false; the texel goes
// into a local first, so a failed decode cannot leave a partial value.
bool txmD3D_TEX::ReadPixel(int32_t x, int32_t y, pctCOLOR& colour, int32_t face, int32_t layer)
{
    colour = kWhite;
    d3dDRIVER* driver = DeviceDriver();
    if (!InsideLevel0(x, y, face, layer) || !driver || !driver->IsOpen())
        return false;
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    if (!texture)
        return false;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    const D3DRESOURCETYPE type = texture->GetType();
    pctCOLOR read = kWhite;
    bool done = false;
    if (type == D3DRTYPE_CUBETEXTURE) {
        auto* cube = static_cast<d3d9CUBE_TEXTURE*>(texture);
        D3DLOCKED_RECT locked{};
        if (d3d9Failed(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY)))
            return false;
        done = ReadTexel(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, width, height, x, y, format, read);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    } else if (keptPicture) {
        done = pctPICTURE::GetPixel(keptPicture, x, y, 0, read, layer, face);
    } else if (type == D3DRTYPE_TEXTURE) {
        auto* plain = static_cast<d3d9TEXTURE*>(texture);
        D3DLOCKED_RECT locked{};
        if (d3d9Failed(plain->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return false;
        done = ReadTexel(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, width, height, x, y, format, read);
        plain->UnlockRect(0);
    } else if (type == D3DRTYPE_VOLUMETEXTURE && IsPlainFormat(format)) {
        auto* volume = static_cast<d3d9VOLUME_TEXTURE*>(texture);
        D3DLOCKED_BOX locked{};
        if (d3d9Failed(volume->LockBox(0, &locked, nullptr, D3DLOCK_READONLY)))
            return false;
        // Layers of a volume follow each other at the slice pitch: with 4096 bytes a slice, layer
        // 2 starts at 8192.
        done = ReadTexel(static_cast<const uint8_t*>(locked.pBits) + int64_t(layer) * locked.SlicePitch,
                         locked.RowPitch, width, height, x, y, format, read);
        volume->UnlockBox(0);
    }
    if (done)
        colour = read;
    return done;
}

// Writes one texel of level 0, for plain formats only: changing one texel of a block would mean
// encoding the whole block again. The coordinates are checked against this texture's size before
// anything is locked.
bool txmD3D_TEX::WritePixel(int32_t x, int32_t y, const pctCOLOR& colour, int32_t face, int32_t layer)
{
    d3dDRIVER* driver = DeviceDriver();
    if (!InsideLevel0(x, y, face, layer) || !driver || !driver->IsOpen() || !IsPlainFormat(format))
        return false;
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    if (!texture)
        return false;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    const D3DRESOURCETYPE type = texture->GetType();
    if (type == D3DRTYPE_CUBETEXTURE) {
        auto* cube = static_cast<d3d9CUBE_TEXTURE*>(texture);
        D3DLOCKED_RECT locked{};
        if (d3d9Failed(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0)))
            return false;
        WriteTexel(static_cast<uint8_t*>(locked.pBits), locked.Pitch, x, y, format, colour);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
        return true;
    }
    if (type == D3DRTYPE_TEXTURE) {
        auto* plain = static_cast<d3d9TEXTURE*>(texture);
        D3DLOCKED_RECT locked{};
        if (d3d9Failed(plain->LockRect(0, &locked, nullptr, 0)))
            return false;
        WriteTexel(static_cast<uint8_t*>(locked.pBits), locked.Pitch, x, y, format, colour);
        plain->UnlockRect(0);
        return true;
    }
    if (type == D3DRTYPE_VOLUMETEXTURE) {
        auto* volume = static_cast<d3d9VOLUME_TEXTURE*>(texture);
        D3DLOCKED_BOX locked{};
        if (d3d9Failed(volume->LockBox(0, &locked, nullptr, 0)))
            return false;
        WriteTexel(static_cast<uint8_t*>(locked.pBits) + int64_t(layer) * locked.SlicePitch, locked.RowPitch, x, y,
                   format, colour);
        volume->UnlockBox(0);
        return true;
    }
    return false;
}

// Copies the picture's levels into the device texture, stopping at the smallest of the three level
// counts. A false result can come after some levels or faces were already written, as nothing is
// rolled back.
bool txmD3D_TEX::UploadLevels(const pctPICTURE* picture)
{
    d3dDRIVER* driver = DeviceDriver();
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    // Every face of a cube comes from the picture.
    if (!picture || !driver || !texture || !formatInfo || picture->count != faces ||
        ((flags & txmFLAG_CUBE) && picture->count != 6))
        return false;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    const int32_t levels = std::min<int32_t>({int32_t(texture->GetLevelCount()), picture->levels, mipLevels});
    const D3DRESOURCETYPE type = texture->GetType();
    const bool blocks = pctIsBlockFormat(int32_t(picture->format));
    for (int32_t level = 0; level < levels; ++level) {
        // A stored level whose side reached 0 has no pixels, nor has any
        // level below it: the device levels from there keep what they hold.
        if (pctPICTURE::LevelSize(picture, level) == 0)
            break;
        // The picture's level must be the device level's size: the copy
        // writes the picture's rows. A block level's side below one pixel
        // still holds a block, which the device's one-pixel side takes.
        uint32_t w = uint32_t(pctPICTURE::LevelWidth(picture, level));
        uint32_t h = uint32_t(pctPICTURE::LevelHeight(picture, level));
        if (blocks) {
            w = std::max(w, 1u);
            h = std::max(h, 1u);
        }
        if (type == D3DRTYPE_CUBETEXTURE) {
            auto* cube = static_cast<d3d9CUBE_TEXTURE*>(texture);
            D3DSURFACE_DESC desc{};
            // Sizes are compared before the lock, so a mismatch never reaches the copy, which
            // would otherwise write rows of the wrong length.
            if (d3d9Failed(cube->GetLevelDesc(uint32_t(level), &desc)) || desc.Width != w || desc.Height != h)
                return false;
            for (int32_t face = 0; face < faces; ++face) {
                D3DLOCKED_RECT locked{};
                if (d3d9Failed(cube->LockRect(D3DCUBEMAP_FACES(face), uint32_t(level), &locked, nullptr, 0)))
                    return false;
                const bool copied = pctCopyLevelTo(picture, face, {level, formatInfo, locked.Pitch, locked.pBits, 0});
                // Unlock stands first in the condition so that it runs even when the copy failed;
                // the other way round, a failed copy would leave the face locked.
                if (d3d9Failed(cube->UnlockRect(D3DCUBEMAP_FACES(face), uint32_t(level))) || !copied)
                    return false;
            }
        } else if (type == D3DRTYPE_TEXTURE) {
            auto* plain = static_cast<d3d9TEXTURE*>(texture);
            D3DSURFACE_DESC desc{};
            if (d3d9Failed(plain->GetLevelDesc(uint32_t(level), &desc)) || desc.Width != w || desc.Height != h)
                return false;
            D3DLOCKED_RECT locked{};
            if (d3d9Failed(plain->LockRect(uint32_t(level), &locked, nullptr, 0)))
                return false;
            // Two block formats are written with a pitch worked out from the width; the others use
            // the one the lock returned.
            const int32_t pitch = UploadPitch(format, desc.Width, locked.Pitch);
            const bool copied = pctCopyLevelTo(picture, 0, {level, formatInfo, pitch, locked.pBits, 0});
            if (d3d9Failed(plain->UnlockRect(uint32_t(level))) || !copied)
                return false;
        } else if (type == D3DRTYPE_VOLUMETEXTURE) {
            auto* volume = static_cast<d3d9VOLUME_TEXTURE*>(texture);
            D3DVOLUME_DESC desc{};
            if (d3d9Failed(volume->GetLevelDesc(uint32_t(level), &desc)) || desc.Width != w || desc.Height != h ||
                desc.Depth != uint32_t(pctPICTURE::LevelDepth(picture, level)))
                return false;
            D3DLOCKED_BOX locked{};
            if (d3d9Failed(volume->LockBox(uint32_t(level), &locked, nullptr, 0)))
                return false;
            // Only a volume passes a slice pitch; the plain and cube copies above handle one layer
            // and pass 0.
            const bool copied =
                pctCopyLevelTo(picture, 0, {level, formatInfo, locked.RowPitch, locked.pBits, locked.SlicePitch});
            if (d3d9Failed(volume->UnlockBox(uint32_t(level))) || !copied)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads level 0 of a render target back into a system-memory texture. Both must be plain textures,
// and GetRenderTargetData also fails if their sizes or formats differ.
bool txmD3D_TEX::CopyToSystem(txmTEXTURE* target)
{
    d3dDRIVER* driver = DeviceDriver();
    d3d9BASE_TEXTURE* source = DeviceTarget()->deviceTexture;
    if (!driver || !target || !source || !target->deviceTexture || !(flags & txmFLAG_NO_MIPS) ||
        !(target->flags & txmFLAG_SYSTEM_COPY) || source->GetType() != D3DRTYPE_TEXTURE ||
        target->deviceTexture->GetType() != D3DRTYPE_TEXTURE)
        return false;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    d3d9SURFACE* from = nullptr;
    d3d9SURFACE* to = nullptr;
    // Each step runs only if the one before it succeeded, so either surface may still be null
    // afterwards. GetSurfaceLevel adds a reference, which is why each surface obtained is released
    // below.
    bool done = d3d9Succeeded(static_cast<d3d9TEXTURE*>(source)->GetSurfaceLevel(0, &from)) &&
                d3d9Succeeded(static_cast<d3d9TEXTURE*>(target->deviceTexture)->GetSurfaceLevel(0, &to)) &&
                d3d9Succeeded(driver->GetDevice()->GetRenderTargetData(from, to));
    if (from)
        from->Release();
    if (to)
        to->Release();
    return done;
}

uint32_t txmD3D_TEX::GetPlatformHandle(int32_t) { return 0; }
int32_t txmD3D_TEX::PlatformHook2(int32_t) { return 1; }
int32_t txmD3D_TEX::PlatformHook3() { return 1; }

bool txmD3D_TEX::FillLevel(int32_t level, const pctCOLOR& colour)
{
    d3dDRIVER* driver = DeviceDriver();
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    if (!driver || !texture || texture->GetType() != D3DRTYPE_TEXTURE || level < 0)
        return false;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    d3d9SURFACE* surface = nullptr;
    if (d3d9Failed(static_cast<d3d9TEXTURE*>(texture)->GetSurfaceLevel(uint32_t(level), &surface)))
        return false;
    // Alpha is forced to full whatever the colour holds: r 0, g 255, b 0 gives 0xFF00FF00.
    const uint32_t argb = 0xFF000000u | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
    const bool done = d3d9Succeeded(surface->FillColour(argb));
    surface->Release();
    return done;
}

// Sets the most detailed level in use and returns the previous one; a negative level counts as 0,
// and without a device texture the result is 0.
int32_t txmD3D_TEX::SetLod(int32_t level)
{
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    if (!texture)
        return 0;
    const int32_t old = int32_t(texture->SetLOD(uint32_t(std::max(level, 0))));
    // The marking colours are counted from the current level of detail, so moving it means
    // painting them again.
    if (flags & txmFLAG_MIPS_COLOURED)
        ColourMipLevels();
    return old;
}

int32_t txmD3D_TEX::GetLod()
{
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    return texture ? int32_t(texture->GetLOD()) : 0;
}

// Overwrites the loaded pixels with marking colours, so the picture must be uploaded again to get
// them back. The flag set at the end makes SetLod repeat the painting.
bool txmD3D_TEX::ColourMipLevels()
{
    d3d9BASE_TEXTURE* texture = DeviceTarget()->deviceTexture;
    if (!(flags & txmFLAG_LOADED) || !texture)
        return false;
    const int32_t count = int32_t(texture->GetLevelCount());
    // `n` counts from the level of detail, not from level 0. With a level of detail of 2 and 5
    // levels, level 2 gets the first colour, 3 the second and 4 the third; levels 0 and 1 are left
    // alone.
    for (int32_t level = GetLod(), n = 0; level < count; ++level, ++n) {
        const pctCOLOR colour = n == 0   ? pctCOLOR{0, 0, 0, 255}
                                : n == 1 ? pctCOLOR{0, 0, 255, 0}
                                         : pctCOLOR{0, 255, 0, 0};
        FillLevel(level, colour);
    }
    flags |= txmFLAG_MIPS_COLOURED;
    return true;
}

bool txmD3D_TEX::LoadMipTestPattern()
{
    // The pattern is built as an ordinary picture and goes through the normal upload. The picture
    // is only a carrier and is deleted whether or not the upload worked.
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, kTestPatternSide, kTestPatternSide, kTestPatternLevels);
    if (!picture)
        return false;
    for (int32_t level = 0; level < kTestPatternLevels; ++level)
        pctPICTURE::FillLevel(picture, TextureColourOf(kTestPatternColours[level]), level);
    const bool done = Upload(picture, false);
    pctPICTURE::Delete(picture);
    return done;
}

// --- the manager -------------------------------------------------------------------

txmD3D_MANAGER::~txmD3D_MANAGER() = default;

txmMANAGER* d3dDRIVER::CreateTextureManager() { return new txmD3D_MANAGER(); }

// Textures made through this call are txmD3D_TEX objects, so code that knows only the base class
// reaches the Direct3D methods above through virtual calls.
txmTEXTURE* txmD3D_MANAGER::CreateTexture(const char* name, uint32_t flags) { return new txmD3D_TEX(name, flags); }
