/*
 * Owns the Direct3D 9 device and turns the engine's driver calls into device calls, from opening
 * to closing, through frames, clears, fences, render targets and read-backs. Open creates or
 * resets the device under the video lock, builds the objects that live on it, and then puts the
 * state caches in step with it. Close gives those objects back but keeps the device, because a
 * reset fails while anything of the default pool is alive. State goes through two shadows, that of
 * the driver interface and the driver's own pair for sRGB write and scissor test, so a direct
 * change to a shadowed state would leave its shadow wrong. Surfaces fetched from textures carry a
 * reference that the fetching method must release.
 */
#include "engine/video/d3d9/d3d_drv_8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/os/os_thread.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_header.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_render_targets.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// The started driver, set by StartDriver. StopDriver and the destructor clear it only when it
// still names the driver going away, so a driver started later keeps its entry.
d3dDRIVER* gDeviceDriver = nullptr;

// A cached render state that differs from every value.
constexpr uint32_t kUnsetState = 0x7FFFFFFF;
// D3DRS_ADAPTIVETESS_Y after every Open: "TIME" as four characters.
constexpr uint32_t kTimeFourCC = 0x454D4954;

// Clears the pointer after the release, so the clean-up paths may run over the same members more
// than once, or over a set that was only partly made.
template <class T>
void ReleaseObject(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Maps 0..1 to 0..255 with rounding: 0.5 gives 127.5 + 0.5 = 128. The negated test also sends NaN
// to 0, which a plain "value <= 0" would let through to the integer conversion.
uint32_t ColourChannel(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint32_t(value * 255.0f + 0.5f);
}

// Packs red, green, blue, alpha floats in the device's order, alpha in the top byte: {1, 0.5, 0,
// 1} becomes 0xFFFF8000.
D3DCOLOR DrvColourOf(const float rgba[4])
{
    return (ColourChannel(rgba[3]) << 24) | (ColourChannel(rgba[0]) << 16) | (ColourChannel(rgba[1]) << 8) |
           ColourChannel(rgba[2]);
}

}   // namespace

// Null before a driver has started and after it has stopped, so callers must test it.
d3dDRIVER* d3dGetDeviceDriver() { return gDeviceDriver; }

// Mode 1 turns vsync off and mode 2 turns it on, both whatever vsyncOn says; other modes follow
// vsyncOn. With mode 0 and vsyncOn 0 the result is immediate, but only if the adapter offers that
// interval; otherwise the default interval is used.
uint32_t d3dPresentationInterval(uint32_t presentationIntervals, int32_t vsyncMode, int32_t vsyncOn)
{
    const bool immediateOffered = (presentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE) != 0;
    const bool vsyncOff = vsyncMode == 1 || (vsyncMode != 2 && !vsyncOn);
    return immediateOffered && vsyncOff ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;
}

// The result is a picture format number for pctPixelFormat. -1 means that the format cannot be
// captured, and callers must test for a negative value first, since 0 is a valid answer.
int32_t d3dCaptureFormat(uint32_t displayFormat)
{
    switch (displayFormat) {
    case D3DFMT_R8G8B8: return 2;
    case D3DFMT_A8R8G8B8: return 0;
    case D3DFMT_X8R8G8B8: return 22;
    case D3DFMT_R5G6B5: return 5;
    default: return -1;
    }
}

// --- construction ----------------------------------------------------------------

d3dDRIVER::d3dDRIVER(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal, D3DDEVTYPE deviceType)
    : m_direct3d(direct3d), m_adapterOrdinal(adapterOrdinal), m_deviceType(deviceType)
{
    // Zeroed before the early return below, so that without a Direct3D object the size and version
    // getters answer 0 rather than garbage.
    std::memset(&m_identifier, 0, sizeof m_identifier);
    std::memset(&m_caps, 0, sizeof m_caps);
    std::memset(&m_desktopMode, 0, sizeof m_desktopMode);
    std::memset(&m_presentParams, 0, sizeof m_presentParams);
    // Unset equals neither 0 nor 1, so the first request for either state reaches the device.
    m_srgbWriteState = kUnsetState;
    m_scissorTestState = kUnsetState;
    if (!m_direct3d)
        return;
    // The driver holds its own reference, which the destructor gives back.
    m_direct3d->AddRef();
    m_direct3d->GetDeviceCaps(adapterOrdinal, deviceType, &m_caps);
    m_direct3d->GetAdapterIdentifier(adapterOrdinal, 0, &m_identifier);
    m_direct3d->GetAdapterDisplayMode(adapterOrdinal, &m_desktopMode);
}

d3dDRIVER::~d3dDRIVER()
{
    // Does nothing for a driver that was never started or is already stopped, which is why the
    // device and the interface are dealt with again below.
    StopDriver();
    // Query objects their users never destroyed go with the driver.
    for (d3dOCCLUSION_QUERY* query : m_occlusionQueries)
        delete query;
    m_occlusionQueries.clear();
    ReleaseObject(m_device);
    delete m_d3dInterface;
    ReleaseObject(m_direct3d);
    if (gDeviceDriver == this)
        gDeviceDriver = nullptr;
}

// --- settings and sizes ------------------------------------------------------------

void d3dDRIVER::CopySettingsTo(vidDRIVER_INTERFACE* target)
{
    // Brings a target's settings in line with the driver's own interface, then derives the depth
    // permissions and the float target afresh. SetModeFlags passes the driver's own interface as
    // target: then both pointers are equal, the copy is skipped and only the derived fields
    // change.
    if (!target || !m_d3dInterface)
        return;
    vidINTERFACE_SETTINGS* to = target->GetSettings();
    const vidINTERFACE_SETTINGS* from = m_d3dInterface->GetSettings();
    if (!to || !from)
        return;
    if (to != from)
        *to = *from;
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    // Without a current mode the flags count as 0, which forbids both depth write and depth test.
    // For example, 0x40 allows writing only and 0xC0 allows both.
    const uint32_t flags2 = mode ? mode->requestFlags2 : 0;
    to->depthWriteAllowed = (flags2 & 0x40) ? 1 : 0;
    to->depthTestAllowed = (flags2 & 0x80) ? 1 : 0;
    to->floatTarget = GetFloatTarget();
    to->srgbTarget = from->srgbTarget;
}

txmTEXTURE* d3dDRIVER::GetFloatTarget() const
{
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetRenderTargets().GetFloatTarget() : nullptr;
}

int32_t d3dDRIVER::GetMaxTextureSize() const { return int32_t(m_caps.MaxTextureHeight); }
int32_t d3dDRIVER::GetDesktopWidth() const { return int32_t(m_desktopMode.Width); }
int32_t d3dDRIVER::GetDesktopHeight() const { return int32_t(m_desktopMode.Height); }

void d3dDRIVER::SetModeFlags(uint32_t flags, uint32_t flags2, bool on)
{
    vidDRIVER::SetModeFlags(flags, flags2, on);
    // Comes after the base call because the depth permissions are read back from the current
    // mode's flags.
    if (m_d3dInterface)
        CopySettingsTo(m_d3dInterface);
}

bool d3dDRIVER::MarkChanged()
{
    SetSettingsChanged();
    return true;
}

float d3dDRIVER::GetVertexShaderVersion() const
{
    // The major version is in bits 8-15 and the minor in bits 0-7: 0xFFFE0300 gives 3.0, and a low
    // word of 0x0201 gives 2.1. The upper half, which marks the shader kind, is masked away.
    return float((m_caps.VertexShaderVersion >> 8) & 0xFF) + float(m_caps.VertexShaderVersion & 0xFF) / 10.0f;
}

float d3dDRIVER::GetPixelShaderVersion() const
{
    return float((m_caps.PixelShaderVersion >> 8) & 0xFF) + float(m_caps.PixelShaderVersion & 0xFF) / 10.0f;
}

d3d9SURFACE* d3dDRIVER::GetDepthSurface(int32_t index) const
{
    // The pointer is borrowed: no reference is added, and it dies when the device objects are
    // released. Any index other than 0 or 1 gives null.
    return index == 0 || index == 1 ? m_depthSurfaces[index] : nullptr;
}

d3d9BASE_TEXTURE* d3dDRIVER::GetStereoTexture() const { return m_stereoTexture; }

bool d3dDRIVER::CheckTextureFormat(D3DFORMAT format, uint32_t usage) const
{
    // Direct3D judges a texture format against a display format, so there is no answer without a
    // current mode and the result is false.
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    if (!m_direct3d || !mode)
        return false;
    return d3d9Succeeded(m_direct3d->CheckDeviceFormat(m_adapterOrdinal, m_deviceType, D3DFORMAT(mode->displayFormat),
                                                       usage, D3DRTYPE_TEXTURE, format));
}

// --- the driver's own cached render states ---------------------------------------

void d3dDRIVER::SetSrgbWrite(uint32_t value)
{
    // With no device the cache is left as it was. Storing the value here would make a later
    // request for it look already done.
    if (m_srgbWriteState == value || !m_device)
        return;
    m_device->SetRenderState(D3DRS_SRGBWRITEENABLE, value);
    m_srgbWriteState = value;
}

void d3dDRIVER::SetScissorTest(uint32_t value)
{
    if (m_scissorTestState == value || !m_device)
        return;
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, value);
    m_scissorTestState = value;
}

// --- start, stop, open, close ------------------------------------------------------

bool d3dDRIVER::StartDriver()
{
    if (m_started)
        return true;
    // Published before the base start, so that whatever runs from there can already find the
    // driver.
    gDeviceDriver = this;
    vidDRIVER::StartDriver();
    m_started = true;
    return true;
}

void d3dDRIVER::StopDriver()
{
    if (!m_started)
        return;
    // The order matters from here on. The device is made current on this thread first; Close then
    // needs the interface to release its device objects; the base forgets the interface before it
    // is deleted; and the device goes last, because the interface only borrows it.
    BindThread();
    m_started = false;
    Close();
    vidDRIVER::StopDriver();
    SetInterface(nullptr);
    delete m_d3dInterface;
    m_d3dInterface = nullptr;
    ReleaseObject(m_device);
    if (gDeviceDriver == this)
        gDeviceDriver = nullptr;
}

// The device part of Open: creation or reset with the current mode's
// presentation parameters, then the back buffer, the depth surfaces and
// the fences. `lockTaken` tells whether the video lock is held on return.
bool d3dDRIVER::OpenDevice(bool& lockTaken)
{
    lockTaken = false;
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    if (!mode || !m_direct3d)
        return false;
    const vidSETTINGS& settings = GetCurrentSettings();
    const bool stencil = (mode->requestFlags & vidREQUEST_STENCIL) && mode->depthStencilFormat != 0;

    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = uint32_t(mode->width);
    params.BackBufferHeight = uint32_t(mode->height);
    params.BackBufferFormat = D3DFORMAT(mode->backBufferFormat);
    // The second back buffer is given only in full screen; a window gets one whatever the setting
    // says.
    params.BackBufferCount = settings.fullScreen && settings.extraBackBuffer ? 2 : 1;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = static_cast<pltWINDOW*>(GetWindow());
    params.Windowed = settings.fullScreen ? 0 : 1;
    // The depth surfaces are created by hand further down, so the device is told to make none, and
    // Direct3D then ignores the format that follows.
    params.EnableAutoDepthStencil = 0;
    params.AutoDepthStencilFormat = D3DFORMAT(stencil ? mode->depthStencilFormat : mode->depthFormat);
    params.Flags = 0;
    params.FullScreen_RefreshRateInHz = 0;
    params.PresentationInterval =
        d3dPresentationInterval(m_caps.PresentationIntervals, settings.vsyncMode, settings.vsyncOn);
    // The member is what creation and reset receive, because Direct3D may write the values it
    // settled on back into the structure.
    m_presentParams = params;

    uint32_t behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_NOWINDOWCHANGES;
    // A pure device does not answer Get calls for most of its state, so the shadows are the only
    // record of what is set.
    if (m_caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
        behaviour |= D3DCREATE_PUREDEVICE;
    // Only the first open creates the device; later ones reset it. A reset fails while any
    // default-pool resource or back buffer reference is left, so ReleaseDeviceObjects must have
    // run since the last open.
    if (!m_device) {
        d3d9DEVICE* device = nullptr;
        if (d3d9Failed(m_direct3d->CreateDevice(m_adapterOrdinal, m_deviceType, params.hDeviceWindow, behaviour,
                                                &m_presentParams, &device)))
            return false;
        m_device = device;
    } else if (d3d9Failed(m_device->Reset(&m_presentParams)))
        return false;

    // Made once and kept through closes and resets, since the device pointer it borrows stays the
    // same until StopDriver.
    if (!m_d3dInterface) {
        m_d3dInterface = new d3dDRIVER_INTERFACE(m_device, this);
        SetInterface(m_d3dInterface);
    }
    m_d3dInterface->Reset();

    LockVideo(__FILE__, __LINE__);
    lockTaken = true;
    // GetRenderTarget adds a reference, which m_backBuffer then owns. It must be released before
    // the next reset.
    if (!m_backBuffer && d3d9Failed(m_device->GetRenderTarget(0, &m_backBuffer))) {
        m_backBuffer = nullptr;
        return false;
    }
    if (m_srgbWriteState != 1)
        SetSrgbWrite(1);
    for (int32_t i = 0; i < 2; ++i) {
        if (m_depthSurfaces[i])
            continue;
        uint32_t width = uint32_t(mode->width);
        uint32_t height = uint32_t(mode->height);
        // Only the second surface can be halved, each direction by its own flag: in a 1280x720
        // mode both flags give 640x360, the width flag alone 640x720.
        if (i == 1 && (mode->requestFlags & vidREQUEST_HALF_WIDTH_DEPTH))
            width /= 2;
        if (i == 1 && (mode->requestFlags & vidREQUEST_HALF_HEIGHT_DEPTH))
            height /= 2;
        d3d9SURFACE* surface = nullptr;
        if (d3d9Failed(m_device->CreateDepthStencilSurface(width, height, D3DFORMAT(mode->depthStencilFormat),
                                                           D3DMULTISAMPLE_NONE, 0, 1, &surface)))
            return false;
        m_depthSurfaces[i] = surface;
    }
    // A fence that cannot be made does not fail the open. Its entry stays null, and the frame and
    // fence methods test for that before use.
    for (d3d9QUERY*& query : m_eventQueries) {
        if (!query && d3d9Failed(m_device->CreateQuery(D3DQUERYTYPE_EVENT, &query)))
            query = nullptr;
    }
    m_device->SetRenderState(D3DRS_ADAPTIVETESS_Y, kTimeFourCC);
    SetExtraInterfaceCount(0);
    // Optional as well: when creation fails the open goes on and GetStereoTexture returns null. It
    // lives in the default pool, so ReleaseDeviceObjects has to drop it before a reset.
    if (GetPlatformCaps().vendor == 1 && !m_stereoTexture) {
        d3d9TEXTURE* texture = nullptr;
        if (d3d9Succeeded(
                m_device->CreateTexture(8, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &texture)))
            m_stereoTexture = texture;
    }
    return true;
}

bool d3dDRIVER::Open()
{
    if (IsOpen())
        return true;
    bool lockTaken = false;
    // The device part can fail before or after it takes the video lock, and only lockTaken tells
    // which. Unlocking without that test would give back a lock that was never taken.
    if (!OpenDevice(lockTaken)) {
        if (lockTaken)
            UnlockVideo(__FILE__, __LINE__);
        Close();
        // Close stops at a closed device; what the failed step made goes
        // too, so that nothing of the default pool blocks the next reset.
        ReleaseDeviceObjects();
        return false;
    }
    if (!vidDRIVER::Open()) {
        UnlockVideo(__FILE__, __LINE__);
        return false;
    }
    // The size of the targets bound (the back buffer unless a frame bound
    // others): copies to textures read it before any SetRenderTargets.
    RecomputeTargetSize();
    ResetStateCaches();
    RebuildQueries();
    // Set while the lock is still held, after the state caches and queries have been matched to
    // the new device.
    SetStateFlags(vidSTATE_DEVICE_OPEN);
    UnlockVideo(__FILE__, __LINE__);
    return true;
}

// After every Open: every cached state unset, then the defaults; the texel
// sizes of the mode in vertex register 6 and pixel register 24.
void d3dDRIVER::ResetStateCaches()
{
    // Remembers whether the scene was started here, so that a scene already running is not begun
    // twice or ended under its owner.
    const bool beganHere = !HasState(vidSTATE_IN_SCENE);
    if (beganHere)
        m_device->BeginScene();
    m_d3dInterface->ResetCache();
    // The driver tracks these two apart from the interface's shadow. Unset makes the next request
    // for either go to the device, whatever the reset and the defaults just written have left
    // there.
    m_srgbWriteState = kUnsetState;
    m_scissorTestState = kUnsetState;
    if (const vidMODE_INFO* mode = GetCurrentModeInfo()) {
        const float width = float(mode->width);
        const float height = float(mode->height);
        // One texel and half a texel in each direction. A 1280x720 mode gives 0.00078125,
        // 0.00138889, 0.00039063 and 0.00069444.
        const float texel[4] = {1.0f / width, 1.0f / height, 0.5f / width, 0.5f / height};
        m_d3dInterface->SetVSConstants(6, texel, 1);
        m_d3dInterface->SetPSConstants(24, texel, 1);
    }
    if (beganHere) {
        // Constants normally wait for the next draw, and none follows in this short scene, so they
        // are sent by hand. In a scene that was already running they stay dirty until its next
        // draw.
        m_d3dInterface->FlushConstants();
        m_device->EndScene();
    }
}

// After every Open: every occlusion-query object handed out gets a new
// device query (ready with 0 pixels); the timestamp-frequency query and the
// 80 timestamp queries are made where missing.
void d3dDRIVER::RebuildQueries()
{
    for (d3dOCCLUSION_QUERY* query : m_occlusionQueries)
        query->RebuildDeviceQuery(m_device);
    if (!m_frequencyQuery && d3d9Failed(m_device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &m_frequencyQuery)))
        m_frequencyQuery = nullptr;
    // A timestamp query that cannot be made stays null. CollectGpuTimers then never finds a full
    // set and leaves the stored timestamps alone.
    for (d3d9QUERY*& query : m_timestampQueries) {
        if (!query && d3d9Failed(m_device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &query)))
            query = nullptr;
    }
}

void d3dDRIVER::Close()
{
    // The frame state is cleared even when the driver is already closed, because a failed Open
    // comes through here too and the next frame must start from a nesting of 0.
    ClearStateFlags(vidSTATE_IN_SCENE);
    m_frameNesting = 0;
    m_frameBegun = false;
    if (!IsOpen())
        return;
    // The base part: ReleaseDeviceResources, the open flag cleared.
    vidDRIVER::Close();
    ReleaseDeviceObjects();
}

// What Open made on the device: the interface's device objects, the depth
// surfaces, the queries, the back buffer and the stereo texture. The
// device itself stays.
void d3dDRIVER::ReleaseDeviceObjects()
{
    // Works on whatever part of the set exists, so it serves both a normal close and an Open that
    // stopped halfway. Objects added to OpenDevice or RebuildQueries need their release here.
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    if (m_d3dInterface)
        m_d3dInterface->ReleaseDeviceObjects();
    if (m_device) {
        // The device holds references to what is bound, so a surface still bound would outlive its
        // release and block the reset. Target 0 is left alone because Direct3D does not accept
        // null there.
        m_device->SetDepthStencilSurface(nullptr);
        m_device->SetRenderTarget(1, nullptr);
        m_device->SetRenderTarget(2, nullptr);
        ReleaseObject(m_depthSurfaces[0]);
        ReleaseObject(m_depthSurfaces[1]);
    }
    // Only the device half of each query goes. The objects stay with their users, and
    // RebuildQueries gives them a new device query after the next open.
    for (d3dOCCLUSION_QUERY* query : m_occlusionQueries)
        query->ReleaseDeviceQuery();
    ReleaseObject(m_frequencyQuery);
    for (d3d9QUERY*& query : m_timestampQueries)
        ReleaseObject(query);
    for (d3d9QUERY*& query : m_eventQueries)
        ReleaseObject(query);
    // Drops the video memory copies of managed resources; Direct3D loads them again from system
    // memory when they are next used.
    if (m_device)
        m_device->EvictManagedResources();
    ReleaseObject(m_backBuffer);
    ReleaseObject(m_stereoTexture);
}

void d3dDRIVER::ReleaseDeviceResources()
{
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // The interface forgets its index buffer with its state; the device
    // drops it here so that nothing of the default pool stays bound.
    if (m_device)
        m_device->SetIndices(nullptr);
    vidDRIVER::ReleaseDeviceResources();
    if (m_device)
        m_device->EvictManagedResources();
}

vidVBUF_MNG* d3dDRIVER::CreateVertexBufferManager() { return new d3dVBUF_MNG(this); }

// Null when the front end has set no hook for it, so the caller must cope with having no render
// driver.
vidREND_DRIVER* d3dDRIVER::CreateRenderDriver()
{
    const vidFRONT_HOOKS& hooks = vidGetFrontHooks();
    return hooks.createRenderDriver ? hooks.createRenderDriver(*this) : nullptr;
}

void d3dDRIVER::FrameMaintenance()
{
    if (vidVBUF_MNG* buffers = vidGetVbufManager())
        buffers->FrameMaintenance();
}

// True only once a lost device can be reset. While it is still lost the device answers with
// another code and the result is false, so this can be polled until a reset makes sense.
bool d3dDRIVER::IsDeviceNotReset() { return m_device && m_device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET; }

// --- the frame -----------------------------------------------------------------------

void d3dDRIVER::BeginScene()
{
    if (!IsOpen())
        return;
    // Direct3D refuses a scene inside a scene, so the device is called only when the flag is
    // clear. The nesting count goes up either way, and only the step from 0 marks a new frame,
    // which lasts until Present.
    if (!HasState(vidSTATE_IN_SCENE))
        m_device->BeginScene();
    if (m_frameNesting == 0)
        m_frameBegun = true;
    ++m_frameNesting;
    vidDRIVER::BeginScene();
}

void d3dDRIVER::EndScene()
{
    if (!IsOpen())
        return;
    if (HasState(vidSTATE_IN_SCENE))
        m_device->EndScene();
    // Pushes the command buffer to the device.
    if (m_eventQueries[0])
        m_eventQueries[0]->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    // Each call must pair with a BeginScene on the open driver: a frame is marked as begun only
    // when the count is exactly 0.
    --m_frameNesting;
    vidDRIVER::EndScene();
}

void d3dDRIVER::Present(bool)
{
    if (!IsOpen())
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // Cleared even if the device turns out to be lost and nothing is shown, so the next outermost
    // BeginScene starts a new frame all the same.
    m_frameBegun = false;
    if (m_device->TestCooperativeLevel() != D3DERR_DEVICELOST)
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Translates bit by bit and drops bits it does not know. Target and depth together, for instance,
// become D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER.
uint32_t DrvClearFlagsOf(uint32_t flags)
{
    uint32_t d3dFlags = 0;
    if (flags & vidCLEAR_TARGET)
        d3dFlags |= D3DCLEAR_TARGET;
    if (flags & vidCLEAR_DEPTH)
        d3dFlags |= D3DCLEAR_ZBUFFER;
    if (flags & vidCLEAR_STENCIL)
        d3dFlags |= D3DCLEAR_STENCIL;
    if (flags & vidCLEAR_KEEP_TARGET0)
        d3dFlags |= d3d9CLEAR_KEEP_TARGET0;
    if (flags & vidCLEAR_KEEP_TARGET1)
        d3dFlags |= d3d9CLEAR_KEEP_TARGET1;
    if (flags & vidCLEAR_KEEP_TARGET2)
        d3dFlags |= d3d9CLEAR_KEEP_TARGET2;
    return d3dFlags;
}

}   // namespace

void d3dDRIVER::Clear(uint32_t flags, const vidCLEAR_RECORD& record)
{
    if (!m_device)
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // Without a rectangle Direct3D clears the current viewport, not the whole target, so the
    // viewport must be set first for a full clear.
    m_device->Clear(0, nullptr, DrvClearFlagsOf(flags), DrvColourOf(record.color), record.depth, record.stencil);
}

void d3dDRIVER::ClearRect(uint32_t flags, const vidCLEAR_RECORD& record, const int32_t rect[4])
{
    if (!m_device)
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // The four values are edges, not a position and a size: {10, 20, 110, 70} clears 100 by 50
    // pixels.
    const RECT area = {rect[0], rect[1], rect[2], rect[3]};
    m_device->Clear(1, &area, DrvClearFlagsOf(flags), DrvColourOf(record.color), record.depth, record.stencil);
}

void d3dDRIVER::IssueFence(int32_t index)
{
    // An index out of range or a missing device is ignored. The fence marks the end of the
    // commands issued so far, and WaitFence with the same index waits for that point.
    if (index < 0 || index >= FENCE_COUNT || !m_device)
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    if (m_eventQueries[index])
        m_eventQueries[index]->Issue(D3DISSUE_END);
}

void d3dDRIVER::WaitFence(int32_t index)
{
    if (index < 0 || index >= FENCE_COUNT || !m_device)
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    if (d3d9QUERY* query = m_eventQueries[index]) {
        // Each poll may sleep in the device until it passes the fence (a
        // short while at most); the time slice is given away between polls
        // as well: a spinning wait would take a processor from a software
        // rasteriser's threads, which are drawing the frame waited for.
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH | d3d9GETDATA_WAIT) == S_FALSE)
            osSleep(0);
    }
}

bool d3dDRIVER::CollectGpuTimers()
{
    if (!IsOpen())
        return true;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // The values are gathered apart and copied only when every query has answered, so m_timestamps
    // never mixes two collections. The loop stops at the first query that is missing or not ready.
    uint64_t values[TIMESTAMP_COUNT];
    bool all = true;
    for (int32_t i = 0; i < TIMESTAMP_COUNT && all; ++i)
        all = m_timestampQueries[i] && m_timestampQueries[i]->GetData(&values[i], 8, 0) == S_OK;
    if (all)
        std::memcpy(m_timestamps, values, sizeof m_timestamps);
    // Reads the answer to an earlier request and then issues the next one, so the frequency
    // arrives at a later call. A result of 0 is dropped and the last good value stays.
    if (m_frequencyQuery) {
        uint64_t frequency = 0;
        if (m_frequencyQuery->GetData(&frequency, 8, 0) == S_OK && frequency != 0)
            m_timestampFrequency = frequency;
        m_frequencyQuery->Issue(D3DISSUE_END);
    }
    return true;
}

uint64_t d3dDRIVER::GetGpuTimestamp(int32_t slot)
{
    (void)slot;
    return 0;
}

void d3dDRIVER::UpdateGammaRamp()
{
    if (IsOpen())
        vidDRIVER::UpdateGammaRamp();
}

// --- render targets, viewport, scissor -------------------------------------------------

d3d9SURFACE* d3dDRIVER::SurfaceOf(const txmTEXTURE* texture)
{
    // Gives the top level of a plain 2D texture, with a reference the caller must release. A null
    // texture, one without a device texture, a cube or volume texture and a failed call all give
    // null.
    if (!texture || !texture->deviceTexture || texture->deviceTexture->GetType() != D3DRTYPE_TEXTURE)
        return nullptr;
    d3d9SURFACE* surface = nullptr;
    if (d3d9Failed(static_cast<d3d9TEXTURE*>(texture->deviceTexture)->GetSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}

bool d3dDRIVER::IsColourTarget(const txmTEXTURE* texture)
{
    // The texture must not be null, as it is read without a test. A colour target is a texture
    // that exists on the device, is no cube and is flagged as having no mip levels.
    return texture->deviceTexture && !(texture->flags & txmFLAG_CUBE) && (texture->flags & txmFLAG_NO_MIPS);
}

bool d3dDRIVER::SetRenderTargets(const vidRENDER_TARGETS& targets)
{
    vidDRIVER::SetRenderTargets(targets);
    if (!IsOpen())
        return false;
    txmTEXTURE* const colour[3] = {targets.color0, targets.color1, targets.color2};
    // Every texture is checked before the device is touched, so a target of the wrong kind is
    // refused with the old bindings still in place.
    for (txmTEXTURE* texture : colour) {
        if (!texture)
            continue;
        if (!IsColourTarget(texture))
            return false;
        // The flag is taken off the texture itself and is not put back here. Samplers that already
        // hold the texture chose their sRGB read from that flag, so they have to be refreshed at
        // once.
        if ((targets.flags & vidTARGET_NO_SRGB) && (texture->flags & txmFLAG_SRGB)) {
            texture->flags &= ~txmFLAG_SRGB;
            m_d3dInterface->RefreshSrgbOfTexture(texture);
        }
    }
    if (targets.depth && (!targets.depth->deviceTexture || !(targets.depth->flags & txmFLAG_DEPTH_TARGET)))
        return false;

    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // The loop below binds only the slots in use, so without this a target of the previous set
    // would stay bound in slot 1 or 2.
    if (d3d9Failed(m_device->SetRenderTarget(1, nullptr)) || d3d9Failed(m_device->SetRenderTarget(2, nullptr)))
        return false;
    const bool srgbOutput = m_d3dInterface->GetSrgbOutput();
    for (uint32_t slot = 0; slot < 3; ++slot) {
        if (txmTEXTURE* texture = colour[slot]) {
            d3d9SURFACE* surface = SurfaceOf(texture);
            if (!surface)
                return false;
            const HRESULT hr = m_device->SetRenderTarget(slot, surface);
            // The device keeps its own reference to a bound target. Ours goes before the result is
            // tested, so a failure leaks nothing.
            surface->Release();
            if (d3d9Failed(hr))
                return false;
            SetSrgbWrite((texture->flags & txmFLAG_SRGB) && srgbOutput ? 1 : 0);
        } else if (slot == 0 || (slot == 1 && (targets.flags & vidTARGET_BACK_BUFFER_1))) {
            // An empty slot 0 always means the back buffer, slot 1 only when the flag asks for it.
            // Slot 2 has no such fallback and stays empty.
            if (d3d9Failed(m_device->SetRenderTarget(slot, m_backBuffer)))
                return false;
            SetSrgbWrite(srgbOutput ? 1 : 0);
        }
    }
    // The second depth surface serves the second half of a split view once
    // the texture manager draws one; the main one serves everything else.
    d3d9SURFACE* depth = nullptr;
    // Tells whose reference depth is: one from SurfaceOf must be released below, while the main
    // surface belongs to the driver and must not be. If neither is chosen, depth stays null and
    // the device is left without a depth buffer.
    bool ownDepth = false;
    if (targets.depth) {
        depth = SurfaceOf(targets.depth);
        if (!depth)
            return false;
        ownDepth = true;
    } else if (targets.flags & vidTARGET_MAIN_DEPTH)
        depth = m_depthSurfaces[0];
    const HRESULT hr = m_device->SetDepthStencilSurface(depth);
    if (ownDepth)
        depth->Release();
    if (d3d9Failed(hr))
        return false;

    // Has to come before the uploads, so that registers 6 and 24 describe the targets just bound.
    // They replace the mode's texel sizes sent when the driver was opened.
    RecomputeTargetSize();
    m_d3dInterface->SetColorTargets(0xF);
    m_d3dInterface->SetVSConstants(6, GetTexelSize(), 1);
    m_d3dInterface->SetPSConstants(24, GetTexelSize(), 1);
    // No colour texture means the back buffer, which counts as an sRGB target. The setting is
    // stored first because ApplySrgb acts on it.
    m_d3dInterface->SetSrgbTarget(!targets.color0 || (targets.color0->flags & txmFLAG_SRGB));
    m_d3dInterface->ApplySrgb();
    return true;
}

void d3dDRIVER::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ)
{
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    if (!IsOpen() || !mode)
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    D3DVIEWPORT9 viewport;
    // A width or height of 0 or less asks for the whole mode with the scissor test off. Otherwise
    // the scissor follows the viewport: 100, 50, 640, 360 gives the rectangle 100, 50, 740, 410.
    if (width <= 0 || height <= 0) {
        viewport = {0, 0, uint32_t(mode->width), uint32_t(mode->height), 0.0f, 1.0f};
        SetScissorTest(0);
    } else {
        viewport = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), minZ, maxZ};
        SetScissorTest(1);
    }
    if (d3d9Failed(m_device->SetViewport(&viewport)))
        return;
    // The rectangle of the viewport set (for the whole mode that of the
    // mode, not of the width and height given).
    const RECT rect = {int32_t(viewport.X), int32_t(viewport.Y), int32_t(viewport.X + viewport.Width),
                       int32_t(viewport.Y + viewport.Height)};
    m_device->SetScissorRect(&rect);
}

void d3dDRIVER::SetScissor(int32_t x, int32_t y, int32_t right, int32_t bottom)
{
    if (!IsOpen())
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    SetScissorTest(1);
    // Takes right and bottom edges, unlike SetViewport, which takes a width and a height. A later
    // SetViewport overwrites this rectangle.
    const RECT rect = {x, y, right, bottom};
    m_device->SetScissorRect(&rect);
}

void d3dDRIVER::SetScissorOff()
{
    if (!IsOpen())
        return;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    // Only the test is switched off; the rectangle stays on the device and counts again as soon as
    // the test is back on.
    SetScissorTest(0);
}

// --- copies and read-backs ---------------------------------------------------------------

bool d3dDRIVER::CopyRenderTargetToTexture(txmTEXTURE* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!IsOpen() || !texture)
        return false;
    // The destination may still be bound to a sampler, and a texture should not be read and
    // written at the same time.
    m_d3dInterface->UnbindTextures();
    if (!IsColourTarget(texture))
        return false;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    d3d9SURFACE* source = nullptr;
    // Both ways leave source with a reference of its own, the back buffer through AddRef, so the
    // single release at the end fits either.
    if (txmTEXTURE* bound = GetCurrentTargets().color0)
        source = SurfaceOf(bound);
    else if ((source = m_backBuffer) != nullptr)
        source->AddRef();
    d3d9SURFACE* dest = SurfaceOf(texture);
    bool ok = false;
    if (source && dest) {
        RECT rect = {x, y, x + width, y + height};
        // A width or height of -1 selects the whole source.
        const RECT* sourceRect = width != -1 && height != -1 ? &rect : nullptr;
        HRESULT hr;
        // A texture smaller than the target in either direction gets the picture scaled over its
        // full area; otherwise the picture fills a target-sized area at the top left. From a
        // 1280x720 target, a 1024x1024 texture is scaled, while a 2048x1024 one is filled only up
        // to 1280 by 720.
        if (texture->GetWidth() < GetTargetWidth() || texture->GetHeight() < GetTargetHeight())
            hr = m_device->StretchRect(source, sourceRect, dest, nullptr, D3DTEXF_LINEAR);
        else {
            const RECT destRect = {0, 0, GetTargetWidth(), GetTargetHeight()};
            hr = m_device->StretchRect(source, sourceRect, dest, &destRect, D3DTEXF_NONE);
        }
        ok = d3d9Succeeded(hr);
    }
    ReleaseObject(source);
    ReleaseObject(dest);
    return ok;
}

bool d3dDRIVER::CaptureBackBuffer(pctPICTURE* picture)
{
    // Closed: nothing was captured, so the answer is false.
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    if (!IsOpen() || !picture || !mode || !m_backBuffer)
        return false;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    if (d3dCaptureFormat(mode->displayFormat) < 0)
        return false;
    // The copy is made in the back buffer's own format (the only one a
    // read-back takes) and read in that format's picture format; a back
    // buffer with alpha on a display without reads as XRGB8888.
    D3DSURFACE_DESC desc = {};
    if (d3d9Failed(m_backBuffer->GetDesc(&desc)))
        return false;
    int32_t pictureFormat = d3dCaptureFormat(desc.Format);
    if (desc.Format == D3DFMT_A8R8G8B8 && mode->displayFormat == D3DFMT_X8R8G8B8)
        pictureFormat = d3dCaptureFormat(D3DFMT_X8R8G8B8);
    if (pictureFormat < 0)
        return false;
    // GetRenderTargetData needs a system memory surface of exactly the source's size and format,
    // hence the values taken from the description rather than from the mode.
    d3d9SURFACE* surface = nullptr;
    if (d3d9Failed(
            m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &surface)))
        return false;
    bool ok = false;
    if (d3d9Succeeded(m_device->GetRenderTargetData(m_backBuffer, surface))) {
        D3DLOCKED_RECT locked = {};
        if (d3d9Succeeded(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // The pitch is passed along because rows in the locked surface may be longer than
            // width times pixel size.
            ok = pctConvertRows(int32_t(desc.Width), int32_t(desc.Height), pctPixelFormat(pictureFormat), locked.Pitch,
                                locked.pBits, picture);
            surface->UnlockRect();
        }
    }
    surface->Release();
    return ok;
}

bool d3dDRIVER::ReadTexture(txmTEXTURE* texture, pctPICTURE* picture, bool throughRenderTarget)
{
    // Closed: nothing was read, so the answer is false.
    if (!IsOpen() || !texture || !picture)
        return false;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    d3d9SURFACE* source = SurfaceOf(texture);
    if (!source)
        return false;
    D3DSURFACE_DESC desc = {};
    source->GetDesc(&desc);
    RECT limit = {0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    // Never reads more than the picture can hold: a 1024x1024 texture and a 256x256 picture give a
    // limit of 256 by 256.
    limit.right = std::min(limit.right, picture->width);
    limit.bottom = std::min(limit.bottom, picture->height);
    const bool limited = limit.right < int32_t(desc.Width) || limit.bottom < int32_t(desc.Height);
    d3d9SURFACE* copy = nullptr;
    HRESULT hr;
    // The two ways treat a smaller picture differently. Through a render target the whole texture
    // is scaled into the limit rectangle; the direct way copies all of it and locks only the top
    // left corner, so the picture is cropped. The render target is created lockable because it is
    // read right after.
    if (throughRenderTarget) {
        hr = m_device->CreateRenderTarget(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &copy);
        if (d3d9Succeeded(hr))
            hr = m_device->StretchRect(source, nullptr, copy, limited ? &limit : nullptr, D3DTEXF_LINEAR);
    } else {
        hr = m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy);
        if (d3d9Succeeded(hr))
            hr = m_device->GetRenderTargetData(source, copy);
    }
    source->Release();
    bool ok = false;
    D3DLOCKED_RECT locked = {};
    // The result is tested first because copy is null when its creation failed. If only the
    // transfer failed, copy exists and is released below without being read.
    if (d3d9Succeeded(hr) && d3d9Succeeded(copy->LockRect(&locked, limited ? &limit : nullptr, D3DLOCK_READONLY))) {
        // Through a render target the copy holds A8R8G8B8 texels; else the
        // texture's own.
        const pctFORMAT* format = pctPixelFormat(throughRenderTarget ? 0 : texture->format);
        ok = format && pctConvertRows(limit.right, limit.bottom, format, locked.Pitch, locked.pBits, picture);
        copy->UnlockRect();
    }
    ReleaseObject(copy);
    return ok;
}

bool d3dDRIVER::StretchCopy(const vidSTRETCH_COPY& copy)
{
    if (!IsOpen())
        return false;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    d3d9SURFACE* source = SurfaceOf(copy.source);
    d3d9SURFACE* dest = SurfaceOf(copy.destination);
    // A copy the device refuses (a rectangle outside a surface, a missing
    // surface) is a failure, not a done copy.
    bool copied = false;
    if (source && dest) {
        const int32_t* s = copy.sourceRect;
        const int32_t* d = copy.destinationRect;
        // The copy record holds x, y, width and height, while the device wants edges: {8, 16, 64,
        // 32} becomes 8, 16, 72, 48.
        const RECT sourceRect = {s[0], s[1], s[0] + s[2], s[1] + s[3]};
        const RECT destRect = {d[0], d[1], d[0] + d[2], d[1] + d[3]};
        copied = d3d9Succeeded(m_device->StretchRect(source, &sourceRect, dest, &destRect, D3DTEXF_NONE));
    }
    ReleaseObject(source);
    ReleaseObject(dest);
    return copied;
}
