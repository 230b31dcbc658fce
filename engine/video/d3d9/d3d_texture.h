// txmD3D_TEX: the texture of the Direct3D driver, and txmD3D_MANAGER, the
// texture manager that makes them.
//
// A txmD3D_TEX is a txmTEXTURE (engine/video/txm_texture.h) whose device
// operations create, fill, lock, read back and release a 2-D, cube or
// volume texture of the running driver's device (platform/d3d9): managed
// pool for loaded textures, default pool for render and depth targets,
// system memory for read-back copies. Engine format ids map to device
// formats through txmFormatToD3D (engine/video/txm_formats.h), sizes are
// corrected by txmAdjustSize with the device's capabilities.
//
// Device selection: every device call goes to the texture's own device
// texture, except in the manager's split-view mode while the display mode
// splits, where it goes along the halves (the first, or the second while
// the manager draws the second half).
//
// Creation, destruction, Lock/Unlock and the uploads run under the video
// lock; Lock takes it and Unlock gives it back.
#pragma once

#include <cstdint>

#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/d3d9/d3d9_types.h"

class d3dDRIVER;
struct pctFORMAT;

class txmD3D_TEX : public txmTEXTURE {
public:
    explicit txmD3D_TEX(const char* name, uint32_t flags = 0) : txmTEXTURE(name, flags) {}
    // Destroys the device object.
    ~txmD3D_TEX() override;

    // The base operation, then the samplers holding the texture take its
    // sRGB flag.
    void SetSRGB(bool on) override;
    // A texel of level 0 (colour white when it cannot be read). False
    // outside the level, while the device is not active and without a
    // device object; WritePixel also for block formats.
    bool ReadPixel(int32_t x, int32_t y, pctCOLOR& colour, int32_t face, int32_t layer) override;
    bool WritePixel(int32_t x, int32_t y, const pctCOLOR& colour, int32_t face, int32_t layer) override;
    // Locks a level of a face (the video lock held until Unlock); null when
    // it cannot.
    uint8_t* Lock(int32_t face, int32_t level, int32_t& pitch) override;
    void Unlock(int32_t face) override;
    // From a render target into a texture with the system-memory flag.
    bool CopyToSystem(txmTEXTURE* target) override;
    uint32_t GetPlatformHandle(int32_t half) override;
    int32_t PlatformHook2(int32_t a) override;
    // One colour (alpha 255) over a level of a 2-D texture.
    bool FillLevel(int32_t level, const pctCOLOR& colour) override;
    int32_t SetLod(int32_t level) override;
    int32_t GetLod() override;
    bool LoadMipTestPattern() override;
    int32_t PlatformHook3() override;
    bool AdjustSize(int32_t& width, int32_t& height, int32_t& depth) override;
    bool CreateDeviceObject() override;
    bool UploadLevels(const pctPICTURE* picture) override;
    bool DestroyDeviceObject() override;
    bool RestoreDeviceObject() override;
    void ReleaseDeviceObject() override;

    // The device format of an engine format id on the running driver's
    // adapter (D3DFMT_UNKNOWN without a driver for the adapter-dependent ids).
    static D3DFORMAT FormatToD3D(int32_t format);
    // Colours the levels from the current LOD on (blue, green, then red)
    // for the developer view; loaded textures only.
    bool ColourMipLevels();

    D3DFORMAT d3dFormat = D3DFMT_UNKNOWN;
    const pctFORMAT* formatInfo = nullptr;   // null for the device-only formats 38-48
    int32_t lockedLevel = -1;

private:
    // The texture whose device texture the calls go to (split view).
    txmTEXTURE* DeviceTarget();
    // Releases the device texture (unbound from every sampler first).
    void ReleaseTexture();
    // Whether the level lies inside the texture.
    bool InsideLevel0(int32_t x, int32_t y, int32_t face, int32_t layer) const;

    d3dDRIVER* m_lockDriver = nullptr;   // the driver whose lock Lock holds
    int32_t m_lockedFace = 0;
};

class txmD3D_MANAGER : public txmMANAGER {
public:
    txmD3D_MANAGER() = default;
    ~txmD3D_MANAGER() override;

protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override;
};
