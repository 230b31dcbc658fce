// d3dDRIVER: the Direct3D 9 video driver.
//
// The implementation of vidDRIVER (engine/video/vid_driver.h) over one
// adapter of our graphics device layer (platform/d3d9). The running driver
// owns the device: it builds the presentation parameters from the current
// mode, creates the device on the first Open and resets it on later ones,
// keeps the back buffer and the two depth surfaces, presents, binds render
// targets, viewports and scissor rectangles, copies between render targets
// and textures, and reads the back buffer or a texture into a picture. It
// makes the render-state interface (d3dDRIVER_INTERFACE) on the first Open
// and deletes it in StopDriver.
//
// Device loss: Present skips a lost device; the frame asks IsDeviceNotReset
// and runs Close and Open, which resets the device with the same
// parameters and rebuilds the queries. Close keeps the device; only
// StopDriver releases it.
//
// Stereo output is never active here (both stereo constants stay 0; the
// stereo parameter texture exists on NVIDIA-class adapters for the passes
// that bind it), and the desktop's gamma ramp is neither saved nor
// changed: the gamma lookup texture does the correction.
//
// Every device call runs under the video lock; the first take in Open comes
// after the device was created or reset. The adapter detection
// (d3d_adapter.h) makes one driver per usable adapter of the device layer's
// system for the adapter table (vid_adapters.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_types.h"

class d3d9DEVICE;
class d3d9QUERY;
class d3d9SURFACE;
class d3d9SYSTEM;
class d3d9TEXTURE;
class d3dDRIVER_INTERFACE;
class d3dOCCLUSION_QUERY;

class d3dDRIVER : public vidDRIVER {
public:
    // Event queries used as fences, timestamp queries of the GPU timers.
    static constexpr int32_t FENCE_COUNT = 6;
    static constexpr int32_t TIMESTAMP_COUNT = 80;

    // A closed driver for one adapter of `direct3d` (shared by the drivers
    // of all adapters: each holds a reference). Reads the adapter's
    // capabilities, description and desktop mode.
    d3dDRIVER(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal, D3DDEVTYPE deviceType);
    // Stops the driver when it runs, then releases the device.
    ~d3dDRIVER() override;

    // --- vidDRIVER ----------------------------------------------------------

    // The interface's settings block with bits 6 and 7 of the current
    // mode's requestFlags2 (depth writes and tests allowed) and the float
    // render texture.
    void CopySettingsTo(vidDRIVER_INTERFACE* target) override;
    int32_t GetMaxTextureSize() const override;
    int32_t GetDesktopWidth() const override;
    int32_t GetDesktopHeight() const override;
    // Base, then the interface's copy of the two mode bits.
    void SetModeFlags(uint32_t flags, uint32_t flags2, bool on) override;
    bool StartDriver() override;
    void StopDriver() override;
    // Creates or resets the device; nothing when already open. False (and
    // the driver closed) when the device, the back buffer or a depth
    // surface cannot be had.
    bool Open() override;
    bool MarkChanged() override;
    void Close() override;
    void ReleaseDeviceResources() override;
    bool IsDeviceNotReset() override;
    void BeginScene() override;
    void EndScene() override;
    // Presents unless the device is lost (`vsync` is not read: the
    // presentation interval fixed it at Open).
    void Present(bool vsync) override;
    void Clear(uint32_t flags, const vidCLEAR_RECORD& record) override;
    void ClearRect(uint32_t flags, const vidCLEAR_RECORD& record, const int32_t rect[4]) override;
    // Fences 0-5; another index does nothing.
    void IssueFence(int32_t index) override;
    // Waits until the device passed the fence (or answers otherwise than
    // "not yet", as a lost device does).
    void WaitFence(int32_t index) override;
    uint64_t GetGpuTimestampFrequency() override { return m_timestampFrequency; }
    bool SetRenderTargets(const vidRENDER_TARGETS& targets) override;
    // Width or height 0 or less: the whole mode with the scissor test off.
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override;
    void SetScissor(int32_t x, int32_t y, int32_t right, int32_t bottom) override;
    bool IsScissorOn() const override { return m_scissorTestState == 1; }
    void SetScissorOff() override;
    bool CopyRenderTargetToTexture(txmTEXTURE* texture, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // False while closed and for a display format without a picture format.
    bool CaptureBackBuffer(pctPICTURE* picture) override;
    // False while closed.
    bool ReadTexture(txmTEXTURE* texture, pctPICTURE* picture, bool throughRenderTarget) override;
    bool StretchCopy(const vidSTRETCH_COPY& copy) override;
    void UpdateGammaRamp() override;
    // A d3dSDR_COMPILER (d3d_sdr_compiler.cpp).
    vid_sdrc::SDR_COMPILER* CreateShaderCompiler() override;
    // A d3dVBUF_MNG over this driver's device (d3d_vbuf_mng.h).
    vidVBUF_MNG* CreateVertexBufferManager() override;
    // A d3dREND_DRIVER (engine/draw/d3d_rend_driver.h) through the front
    // hook the object library installs; null without it.
    vidREND_DRIVER* CreateRenderDriver() override;
    // The buffer manager's frame maintenance (index buffer renewal).
    void FrameMaintenance() override;

    // A txmD3D_MANAGER (d3d_texture.cpp), whose textures are device textures.
    txmMANAGER* CreateTextureManager() override;

    // --- what the interface reads (vidINTERFACE_HOST) ------------------------

    // The stereo parameter texture (NVIDIA-class adapters while open).
    d3d9BASE_TEXTURE* GetStereoTexture() const override;

    // --- occlusion queries (d3d_visibility.cpp) ------------------------------

    // A d3dOCCLUSION_QUERY kept in the driver's list (null while closed);
    // its destruction takes it out (one not in the list is left alone).
    // d3d_visibility.cpp.
    vidOCCLUSION_QUERY* CreateOcclusionQuery() override;
    void DestroyOcclusionQuery(vidOCCLUSION_QUERY* query) override;

    // --- further services ---------------------------------------------------

    // The render driver's end-of-frame step: when all 80 timestamps
    // answered, publishes them; then reads the frequency query (when it
    // answers) and issues it again. True.
    bool CollectGpuTimers();
    uint64_t GetGpuTimestamp(int32_t slot) override;
    // Whether the adapter can make a texture of the format for the usage in
    // the current mode's display format.
    bool CheckTextureFormat(D3DFORMAT format, uint32_t usage) const;
    d3d9SYSTEM* GetDirect3D() const { return m_direct3d; }
    d3d9DEVICE* GetDevice() const { return m_device; }
    d3dDRIVER_INTERFACE* GetD3dInterface() const { return m_d3dInterface; }
    const D3DCAPS9& GetDeviceCaps() const { return m_caps; }
    const D3DADAPTER_IDENTIFIER9& GetIdentifier() const { return m_identifier; }
    const D3DPRESENT_PARAMETERS& GetPresentParams() const { return m_presentParams; }
    uint32_t GetAdapterOrdinal() const { return m_adapterOrdinal; }
    D3DDEVTYPE GetDeviceType() const { return m_deviceType; }
    // The back buffer and the two depth surfaces (null while closed).
    d3d9SURFACE* GetBackBuffer() const { return m_backBuffer; }
    d3d9SURFACE* GetDepthSurface(int32_t index) const;
    // The float render texture "__DRV_REND_R_F32__": the current texture
    // manager's, made with its render targets (null before that or without
    // a manager).
    txmTEXTURE* GetFloatTarget() const;
    float GetVertexShaderVersion() const;
    float GetPixelShaderVersion() const;

private:
    bool OpenDevice(bool& lockTaken);
    void ResetStateCaches();
    void ReleaseDeviceObjects();
    void RebuildQueries();
    void SetSrgbWrite(uint32_t value);
    void SetScissorTest(uint32_t value);
    // The level-0 surface of a texture's device texture (the caller
    // releases it); null when it has none.
    static d3d9SURFACE* SurfaceOf(const txmTEXTURE* texture);
    // Whether a texture may be a colour target: a 2-D device texture made
    // as a render target (flag 0x200), not a cube (0x1000).
    static bool IsColourTarget(const txmTEXTURE* texture);

    d3d9SYSTEM* m_direct3d;
    uint32_t m_adapterOrdinal;
    D3DDEVTYPE m_deviceType;
    D3DADAPTER_IDENTIFIER9 m_identifier;
    D3DCAPS9 m_caps;
    D3DDISPLAYMODE m_desktopMode;
    D3DPRESENT_PARAMETERS m_presentParams;
    d3d9DEVICE* m_device = nullptr;
    d3dDRIVER_INTERFACE* m_d3dInterface = nullptr;
    d3d9SURFACE* m_backBuffer = nullptr;
    d3d9SURFACE* m_depthSurfaces[2] = {};
    d3d9QUERY* m_eventQueries[FENCE_COUNT] = {};
    d3d9QUERY* m_frequencyQuery = nullptr;
    d3d9QUERY* m_timestampQueries[TIMESTAMP_COUNT] = {};
    uint64_t m_timestamps[TIMESTAMP_COUNT] = {};
    uint64_t m_timestampFrequency = 1;
    d3d9TEXTURE* m_stereoTexture = nullptr;
    bool m_started = false;
    // The render states this class sets itself, cached apart from the
    // interface's (reset together after every Open).
    uint32_t m_srgbWriteState;
    uint32_t m_scissorTestState;
    int32_t m_frameNesting = 0;
    bool m_frameBegun = false;
    // The occlusion-query objects handed out, rebuilt after every Open.
    std::vector<d3dOCCLUSION_QUERY*> m_occlusionQueries;
};

// The running Direct3D driver (set by its StartDriver); null otherwise.
d3dDRIVER* d3dGetDeviceDriver();

// The presentation interval of Open: immediate when the adapter offers it
// (`presentationIntervals` bit 31) and vertical sync is off (vsyncMode 1, or
// neither 1 nor 2 with vsyncOn clear); else the default interval.
uint32_t d3dPresentationInterval(uint32_t presentationIntervals, int32_t vsyncMode, int32_t vsyncOn);

// The picture format a captured back buffer of that display format is read
// in: R8G8B8 2, A8R8G8B8 0, X8R8G8B8 22, R5G6B5 5; -1 for any other.
int32_t d3dCaptureFormat(uint32_t displayFormat);
