/*
 * Implements the part of the video driver that needs no device: mode selection, the render-target
 * stack, the pool of two full-screen targets, frame statistics, the frame sequence and the
 * program-wide video lock. RunFrame ties these together: it takes the lock, opens a scene, lets a
 * hook or the built-in path draw through the pool, closes the scene, then fences and presents.
 * Device work goes through virtual methods whose bodies here do little or nothing, so a derived
 * driver's versions are reached from the same sequence. The running driver, the front hooks and
 * the lock are file-wide state shared by every driver object.
 */
#include "engine/video/vid_driver.h"

#include <memory>

#include "engine/os/os_thread.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_vbuf_mng.h"

#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

vidDRIVER* gDriver = nullptr;
vidFRONT_HOOKS gHooks;

// The video lock: one recursive section for the program, its nesting count
// and the system id of the thread holding it (0 for none).
struct VIDEO_LOCK {
    // Count and owner change only while the section is held; they are atomic because GetLockCount
    // and HoldsVideoLock read them without entering it.
    osCRITICAL_SECTION section;
    std::atomic<int32_t> count{0};
    std::atomic<uint64_t> owner{0};
};
VIDEO_LOCK gVideoLock;

// One user name per pool slot, passed along when a target is borrowed.
const char* const kPoolUsers[2] = {"BB_MNG_POOL", "BB_MNG_POOL_1"};

// The pool borrows full-screen 8-bit targets from the texture manager's
// render-target table; without a manager there is none to borrow.
txmTEXTURE* BorrowFullScreenTarget(const char* user)
{
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, user) : nullptr;
}

void ReturnFullScreenTarget(txmTEXTURE* texture)
{
    if (txmMANAGER* manager = txmGetManager())
        manager->ReleaseRenderTarget(texture);
}

}   // namespace

vidDRIVER::vidDRIVER() = default;
vidDRIVER::~vidDRIVER() = default;

// --- the operations a device driver overrides --------------------------------

void vidDRIVER::CopySettingsTo(vidDRIVER_INTERFACE*) {}
int32_t vidDRIVER::GetMaxTextureSize() const { return 4096; }
int32_t vidDRIVER::GetDesktopWidth() const { return m_caps.desktopWidth; }
int32_t vidDRIVER::GetDesktopHeight() const { return m_caps.desktopHeight; }

void vidDRIVER::SetModeFlags(uint32_t flags, uint32_t flags2, bool on)
{
    // Held over the checks and the change, so that two callers switching bits of the same mode
    // don't lose each other's update.
    dsLOCK_GUARD guard(&m_modeLock);
    vidMODE_INFO* mode = GetCurrentModeInfo();
    if (!IsOpen() || !mode)
        return;
    // Bits outside the two masks are dropped silently: flags2 of 0x441 changes only 0x40.
    const uint32_t bits2 = flags2 & 0x3C0u;
    const uint32_t bits = flags & vidREQUEST_SWITCHED;
    if (on) {
        mode->requestFlags2 |= bits2;
        mode->requestFlags |= bits;
    } else {
        mode->requestFlags2 &= ~bits2;
        mode->requestFlags &= ~bits;
    }
}

bool vidDRIVER::StartDriver()
{
    vidSetDriver(this);
    vidRegisterAllPasses();
    BuildSpecularFitTable();
    vidMakeVisibilityTables();
    return true;
}

void vidDRIVER::StopDriver()
{
    // clear() alone keeps the vector's capacity; shrink_to_fit asks for that memory back too.
    m_targetStack.clear();
    m_targetStack.shrink_to_fit();
    if (vid_sdrCACHE* cache = vidGetShaderCache())
        cache->ReleaseDeviceShaders();
    ClearDrawData();
    // Another driver may have been made the running one since; its registration must survive this
    // one's stop.
    if (gDriver == this)
        vidSetDriver(nullptr);
    vidFreeVisibilityTables();
}

bool vidDRIVER::SetMode(int32_t modeIndex, void* window, uint32_t requestFlags, uint32_t requestFlags2)
{
    // An open device refuses every selection, even of the mode it already has, so a mode change
    // goes through Close first.
    if (requestFlags2 > 1 || (requestFlags2 == 1 && requestFlags != 0) || IsOpen())
        return false;
    // An index outside the mode table selects nothing.
    if (modeIndex < 0 || size_t(modeIndex) >= m_caps.modes.size())
        return false;
    vidMODE_INFO& mode = m_caps.modes[size_t(modeIndex)];
    // A repeated request succeeds without touching the mode or marking the settings changed.
    if (m_currentMode == modeIndex && m_window == window && mode.requestFlags == requestFlags)
        return true;
    // Without a D24S8 depth format the stencil request is taken out before it is stored, so
    // IsStencilRequested answers false for this mode.
    if (!HasState(vidSTATE_D24S8))
        requestFlags &= ~vidREQUEST_STENCIL;
    mode.requestFlags = requestFlags;
    mode.requestFlags2 = requestFlags2;
    m_currentMode = modeIndex;
    m_window = window;
    vidSetVisibilityPixelTotal(mode.GetRenderWidth() * mode.GetRenderHeight());
    m_settingsChanged = true;
    return true;
}

bool vidDRIVER::Open()
{
    // Does nothing while thread binding is suspended. The open bit is not set here either: IsOpen
    // stays false until vidSTATE_DEVICE_OPEN is set elsewhere.
    BindThread();
    m_settingsChanged = true;
    if (vidVBUF_MNG* buffers = vidGetVbufManager())
        buffers->Init();
    // With no current mode the viewport is left alone. The size is the mode's full one, not the
    // rendered area, which may have fewer rows.
    if (const vidMODE_INFO* mode = GetCurrentModeInfo())
        SetViewport(0, 0, mode->width, mode->height, 0.0f, 1.0f);
    if (vid_sdrCACHE* cache = vidGetShaderCache())
        cache->ClearStamps();
    return true;
}

bool vidDRIVER::MarkChanged() { return true; }

// The shader cache saves its archives here, when the device was open.
void vidDRIVER::Close()
{
    ReleaseDeviceResources();
    // The open bit is cleared last because this test depends on it: cleared earlier, the archives
    // would not be saved. Closing a driver that was not open skips the save for the same reason.
    if (vid_sdrCACHE* cache = vidGetShaderCache(); cache && IsOpen())
        cache->SaveArchives();
    ClearStateFlags(vidSTATE_DEVICE_OPEN);
}

// Unbinds both shaders, the 16 vertex streams and the declaration, then the
// buffer manager releases its buffers.
void vidDRIVER::ReleaseDeviceResources()
{
    // Bindings go first, so the interface no longer refers to a vertex buffer when the manager
    // releases it.
    UnbindShadersAndStreams();
    if (vidVBUF_MNG* buffers = vidGetVbufManager())
        buffers->ReleaseAll();
}

void vidDRIVER::UnbindShadersAndStreams()
{
    if (!m_interface)
        return;
    m_interface->SetVertexShader(nullptr);
    m_interface->SetPixelShader(nullptr);
    m_interface->SetVertexFormat(nullptr, 0, 0);
    for (int32_t stream = 0; stream < 16; ++stream)
        m_interface->SetStream(stream, nullptr);
}
bool vidDRIVER::IsDeviceNotReset() { return false; }
// Suspensions are counted, so they nest: two suspends need two resumes before BindThread and
// UnbindThread act again.
void vidDRIVER::SuspendThreadBinding() { m_bindSuspend.fetch_add(1, std::memory_order_acq_rel); }
void vidDRIVER::ResumeThreadBinding() { m_bindSuspend.fetch_sub(1, std::memory_order_acq_rel); }

void vidDRIVER::UnbindThread()
{
    if (IsThreadBindingSuspended())
        return;
    if (m_interface)
        m_interface->UnbindThread();
    // The owner is cleared after the interface has let go; BindThread goes the other way and
    // records the owner first.
    SetOwnerThread(-1);
}

void vidDRIVER::BindThread()
{
    if (IsThreadBindingSuspended())
        return;
    // This is the engine's thread index, not the system thread id that the video lock keeps as its
    // owner; the two can't be compared.
    SetOwnerThread(osGetThreadIndex());
    if (m_interface)
        m_interface->BindThread();
}

void vidDRIVER::FrameMaintenance() {}

void vidDRIVER::BeginScene()
{
    UpdateGammaRamp();
    // The finished frame's totals move to the previous pair before the counters restart, so
    // GetFrameStats can give whole-frame figures while the new frame is still counting.
    m_frameStats.previousPrimitives = m_frameStats.primitives;
    m_frameStats.previousDraws = m_frameStats.draws;
    m_frameStats.primitives = 0;
    m_frameStats.draws = 0;
    SetStateFlags(vidSTATE_IN_SCENE);
}

void vidDRIVER::EndScene()
{
    // Streams are unbound before the rings are reset, so no stream still points into a ring that
    // starts over.
    UnbindShadersAndStreams();
    if (vidVBUF_MNG* buffers = vidGetVbufManager())
        buffers->ResetRings();
    if (m_interface) {
        m_interface->ResetState();
        m_interface->UnbindTextures();
    }
    // Drawing may have left a smaller viewport; the next scene starts with the whole mode again.
    if (const vidMODE_INFO* mode = GetCurrentModeInfo())
        SetViewport(0, 0, mode->width, mode->height, 0.0f, 1.0f);
    ClearStateFlags(vidSTATE_IN_SCENE);
    ++m_frameCounter;
}

void vidDRIVER::Present(bool) {}
void vidDRIVER::Clear(uint32_t, const vidCLEAR_RECORD&) {}

// The rectangle is dropped, and the call dispatches virtually: a driver that overrides Clear but
// not this method clears the whole targets.
void vidDRIVER::ClearRect(uint32_t flags, const vidCLEAR_RECORD& record, const int32_t*) { Clear(flags, record); }
void vidDRIVER::IssueFence(int32_t) {}
void vidDRIVER::WaitFence(int32_t) {}
void vidDRIVER::BeginGpuTimer(int32_t) {}
void vidDRIVER::EndGpuTimer(int32_t) {}
void vidDRIVER::BeginGpuTimerFrame() {}
void vidDRIVER::EndGpuTimerFrame() {}
uint64_t vidDRIVER::GetGpuTimestamp(int32_t) { return 0; }
// A frequency of 1 rather than 0 keeps a division of ticks by frequency defined; with the
// timestamp of 0 above it gives 0.
uint64_t vidDRIVER::GetGpuTimestampFrequency() { return 1; }
double vidDRIVER::GetGpuTimerMilliseconds(int32_t) { return 0.0; }

bool vidDRIVER::SetRenderTargets(const vidRENDER_TARGETS& targets)
{
    // PushRenderTargets saves this stored descriptor, so an override has to keep it current, for
    // instance by calling this base version, or a later pop brings back the wrong targets.
    m_currentTargets = targets;
    RecomputeTargetSize();
    return true;
}

void vidDRIVER::SetRenderTargetsLater(const vidRENDER_TARGETS&) {}
void vidDRIVER::SetViewport(int32_t, int32_t, int32_t, int32_t, float, float) {}
void vidDRIVER::SetScissor(int32_t, int32_t, int32_t, int32_t) {}
bool vidDRIVER::IsScissorOn() const { return false; }
void vidDRIVER::SetScissorOff() {}
bool vidDRIVER::CopyRenderTargetToTexture(txmTEXTURE*, int32_t, int32_t, int32_t, int32_t) { return false; }
bool vidDRIVER::CaptureBackBuffer(pctPICTURE*) { return false; }
bool vidDRIVER::ReadTexture(txmTEXTURE*, pctPICTURE*, bool) { return false; }
bool vidDRIVER::StretchCopy(const vidSTRETCH_COPY&) { return false; }
txmMANAGER* vidDRIVER::CreateTextureManager() { return nullptr; }
vidREND_DRIVER* vidDRIVER::CreateRenderDriver() { return nullptr; }
vidOCCLUSION_QUERY* vidDRIVER::CreateOcclusionQuery() { return nullptr; }
void vidDRIVER::DestroyOcclusionQuery(vidOCCLUSION_QUERY*) {}
vidVBUF_MNG* vidDRIVER::CreateVertexBufferManager() { return nullptr; }
vid_sdrc::SDR_COMPILER* vidDRIVER::CreateShaderCompiler() { return nullptr; }

// --- modes ----------------------------------------------------------------------

const vidMODE_INFO* vidDRIVER::FindDesktopMode(int32_t width, int32_t height) const
{
    // Size and desktop format must both match; the first such mode in table order wins.
    for (const vidMODE_INFO& mode : m_caps.modes) {
        if (mode.width == width && mode.height == height && (mode.modeFlags & vidMODE_DESKTOP_FORMAT))
            return &mode;
    }
    return nullptr;
}

bool vidDRIVER::HasModeRequest(uint32_t mask, uint32_t mask2) const
{
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    return mode && ((mode->requestFlags & mask) || (mode->requestFlags2 & mask2));
}

const vidMODE_INFO* vidDRIVER::GetCurrentModeInfo() const
{
    // SetCurrentMode stores its index unchecked, so the range is tested at each lookup. Callers
    // have to handle null, which is also the answer before any mode is chosen (-1).
    if (m_currentMode < 0 || size_t(m_currentMode) >= m_caps.modes.size())
        return nullptr;
    return &m_caps.modes[size_t(m_currentMode)];
}

vidMODE_INFO* vidDRIVER::GetCurrentModeInfo()
{
    if (m_currentMode < 0 || size_t(m_currentMode) >= m_caps.modes.size())
        return nullptr;
    return &m_caps.modes[size_t(m_currentMode)];
}

// --- state ----------------------------------------------------------------------

void vidDRIVER::ApplyVideoSettings(const vidSETTINGS& settings)
{
    // With the hook installed, storing is entirely its job and no copy is made here. The changed
    // flag is raised either way.
    if (gHooks.storeVideoSettings)
        gHooks.storeVideoSettings(*this, settings);
    else
        m_modeSettings = settings;
    m_settingsChanged = true;
}

bool vidDRIVER::GetEffectiveVsync() const
{
    if (m_modeSettings.vsyncMode == 1)
        return false;
    if (m_modeSettings.vsyncMode == 2)
        return true;
    return m_modeSettings.vsyncOn != 0;
}

uint32_t vidDRIVER::GetOptionMask() const
{
    uint32_t mask = 0;
    if (m_modeSettings.parallaxQuality != 0)
        mask |= 1;
    if (m_modeSettings.debugShaders != 0)
        mask |= 2;
    return mask;
}

void vidDRIVER::DerivePlatformCaps()
{
    const uint32_t flags = GetStateFlags();
    m_platformCaps.id = 0;
    // Classes 0-3 give vendor 1 and classes 4-7 give vendor 0; for a class outside 0-7 the field
    // keeps its earlier value.
    if (m_caps.gpuClass >= 0 && m_caps.gpuClass <= 3)
        m_platformCaps.vendor = 1;
    else if (m_caps.gpuClass >= 4 && m_caps.gpuClass <= 7)
        m_platformCaps.vendor = 0;
    const uint32_t blocks = vidSTATE_TWO_CHANNEL_BLOCKS | vidSTATE_ONE_CHANNEL_BLOCKS;
    // Both block formats are needed: with only one of the two bits (flags & blocks) differs from
    // blocks and dxn is 0. vidSTATE_Z_SAMPLE_DOT also turns it off, even when both are present.
    m_platformCaps.dxn = (flags & blocks) == blocks && !(flags & vidSTATE_Z_SAMPLE_DOT) ? 1 : 0;
    m_platformCaps.tess_support = (flags & vidSTATE_TESSELLATION) ? 1 : 0;
    m_platformCaps.z_sample_dot = (flags & vidSTATE_Z_SAMPLE_DOT) ? 1 : 0;
    m_platformCaps.z_sample_float = (flags & vidSTATE_Z_SAMPLE_FLOAT) ? 1 : 0;
    m_platformCaps.fetch4 = (flags & vidSTATE_FETCH4) ? 1 : 0;
}

void vidDRIVER::CountDraw(uint32_t primitives)
{
    m_frameStats.draws += 1;
    m_frameStats.primitives += int32_t(primitives);
}

// --- render targets ---------------------------------------------------------

void vidDRIVER::RecomputeTargetSize()
{
    int32_t width = 0;
    int32_t height = 0;
    // Colour comes before depth, and the mode's rendered area counts only when neither texture is
    // given, which is when the back buffer is the target.
    if (m_currentTargets.color0) {
        width = m_currentTargets.color0->GetWidth();
        height = m_currentTargets.color0->GetHeight();
    } else if (m_currentTargets.depth) {
        width = m_currentTargets.depth->GetWidth();
        height = m_currentTargets.depth->GetHeight();
    } else if (const vidMODE_INFO* mode = GetCurrentModeInfo()) {
        width = mode->GetRenderWidth();
        height = mode->GetRenderHeight();
    }
    m_targetWidth = width;
    m_targetHeight = height;
    // Without a size (no mode yet) the texel sizes are 0, not infinite.
    const float w = width > 0 ? 1.0f / float(width) : 0.0f;
    const float h = height > 0 ? 1.0f / float(height) : 0.0f;
    // For a 1920 x 1080 target this stores about 0.00052 and 0.00093, then half of each, which are
    // the offsets of half a texel.
    m_texelSize[0] = w;
    m_texelSize[1] = h;
    m_texelSize[2] = 0.5f * w;
    m_texelSize[3] = 0.5f * h;
}

bool vidDRIVER::SetTargets(txmTEXTURE* color, txmTEXTURE* depth, uint32_t flags)
{
    vidRENDER_TARGETS targets;
    targets.flags = flags;
    targets.color0 = color;
    targets.depth = depth;
    SetRenderTargets(targets);
    return true;
}

void vidDRIVER::SetTargetsLater(txmTEXTURE* color, txmTEXTURE* depth)
{
    vidRENDER_TARGETS targets;
    // Unlike SetTargets, which takes its flags from the caller, this fixes them: main depth when
    // `depth` is null, and the back buffer in colour slot 1.
    targets.flags = vidTARGET_MAIN_DEPTH | vidTARGET_BACK_BUFFER_1;
    targets.color0 = color;
    targets.depth = depth;
    SetRenderTargetsLater(targets);
}

void vidDRIVER::PushRenderTargets() { m_targetStack.push_back(m_currentTargets); }

void vidDRIVER::PopRenderTargets()
{
    if (m_targetStack.empty()) {
        // A default descriptor has no textures, so the target size falls back to the mode's
        // rendered area.
        SetRenderTargets(vidRENDER_TARGETS{});
        return;
    }
    // Copied by value because pop_back destroys the element, and SetRenderTargets takes its
    // argument by reference.
    const vidRENDER_TARGETS top = m_targetStack.back();
    m_targetStack.pop_back();
    SetRenderTargets(top);
}

// --- the back-buffer pool -----------------------------------------------------

void vidDRIVER::BeginPoolFrame()
{
    m_backBufferResult = false;
    m_poolUsed[0] = m_poolUsed[1] = false;
    // Borrowed at the start of each pool frame and given back by ResetPool. Slot 1 is borrowed
    // only when AcquirePoolTarget first needs it, so a frame with no such pass takes a single
    // target.
    m_poolTextures[0] = BorrowFullScreenTarget(kPoolUsers[0]);
    // Saves the targets bound before the pool took over; FinishPoolFrame pops them to get back to
    // the final destination.
    PushRenderTargets();
    SetTargets(m_poolTextures[0], nullptr, vidTARGET_MAIN_DEPTH);
    m_poolUsed[0] = true;
    m_poolCurrent = 0;
}

txmTEXTURE* vidDRIVER::AcquirePoolTarget()
{
    int32_t slot = 0;
    while (slot < 2 && m_poolUsed[slot])
        ++slot;
    // Both slots lent out: nothing to give (and nothing changes).
    if (slot == 2)
        return nullptr;
    // Read before m_poolCurrent moves. A pass reads this picture and draws into the newly bound
    // one: after BeginPoolFrame the first call returns texture 0 and binds slot 1. Once texture 0
    // is released, the next call returns texture 1 and binds slot 0, so the two alternate.
    txmTEXTURE* previous = GetCurrentPoolTarget();
    // A released slot keeps its texture until ResetPool, so a slot used again in the same frame
    // needs no second borrow.
    if (!m_poolTextures[slot])
        m_poolTextures[slot] = BorrowFullScreenTarget(kPoolUsers[1]);
    SetTargets(m_poolTextures[slot], nullptr, vidTARGET_MAIN_DEPTH);
    m_poolUsed[slot] = true;
    m_poolCurrent = slot;
    return previous;
}

txmTEXTURE* vidDRIVER::AcquireBackBufferResult()
{
    if (!AllowsBackBufferResult())
        return nullptr;
    txmTEXTURE* previous = GetCurrentPoolTarget();
    SetTargets(nullptr, nullptr, vidTARGET_MAIN_DEPTH);
    // With -1 as current, GetCurrentPoolTarget gives null. ResetPool then records no result and
    // FinishPoolFrame skips its quad, which would otherwise draw over the finished image.
    m_poolCurrent = -1;
    m_backBufferResult = true;
    return previous;
}

void vidDRIVER::ReleasePoolTarget(txmTEXTURE* texture)
{
    // Empty slots hold null, so without this test a null argument would match them and mark them
    // free.
    if (!texture)
        return;
    for (int32_t i = 0; i < 2; ++i) {
        // Only the mark goes; the texture stays borrowed and its picture stays readable until a
        // later acquire binds the slot again.
        if (m_poolTextures[i] == texture)
            m_poolUsed[i] = false;
    }
}

void vidDRIVER::ResetPool()
{
    // Has to come before the loop and the -1 below, since GetCurrentPoolTarget looks the texture
    // up through the slot they empty.
    m_poolResult = GetCurrentPoolTarget();
    m_backBufferResult = false;
    for (int32_t i = 0; i < 2; ++i) {
        if (m_poolTextures[i])
            ReturnFullScreenTarget(m_poolTextures[i]);
        m_poolTextures[i] = nullptr;
        m_poolUsed[i] = false;
    }
    m_poolCurrent = -1;
}

// The capture comes last: only once the result is on the back buffer does
// it hold this frame's picture.
void vidDRIVER::FinishPoolFrame()
{
    // Popping first makes the targets saved by BeginPoolFrame current, so the clear and the quad
    // below go there and not into a pool texture.
    PopRenderTargets();
    txmTEXTURE* result = m_poolResult;
    // Taken once: a second call without a new ResetPool finds no result and draws nothing.
    m_poolResult = nullptr;
    const vidMODE_INFO* mode = GetCurrentModeInfo();
    if (result && mode) {
        const int32_t rows = mode->GetRenderHeight();
        // Fewer rendered rows than the mode has leave bars, which are cleared first. With height
        // 1080 and 800 rows the quad starts at row 540 - 400 = 140 and ends at 940.
        if (mode->height != rows)
            Clear(vidCLEAR_TARGET, m_clearRecord);
        if (gHooks.drawResultQuad)
            gHooks.drawResultQuad(result, mode->height / 2 - rows / 2, rows, mode->width, mode->height);
    }
    CaptureIfPending();
}

txmTEXTURE* vidDRIVER::GetCurrentPoolTarget() const
{
    return m_poolCurrent >= 0 ? m_poolTextures[m_poolCurrent] : nullptr;
}

void vidDRIVER::CaptureIfPending()
{
    // A capture that fails leaves m_captureDone false, so the next finished frame tries again.
    // Once it succeeds nothing more is copied until SetCaptureTarget arms it again.
    if (m_captureTarget && !m_captureDone)
        m_captureDone = CaptureBackBuffer(m_captureTarget);
}

// --- the frame ------------------------------------------------------------------

bool vidDRIVER::RunFrame(bool end, bool present)
{
    if (!IsOpen())
        return false;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    const bool suspended = IsThreadBindingSuspended();
    // Lowers the suspend count by one for the length of the frame. It is raised again at the end,
    // before the scoped lock releases, so UnlockVideo sees the same suspension as LockVideo did.
    if (suspended)
        ResumeThreadBinding();
    BeginScene();
    SetEyeMode(m_eyeCount ? 1 : 0);
    if (gHooks.drawFrame) {
        gHooks.drawFrame(*this);
    } else {
        const vidCLEAR_RECORD black;
        // Without a drawFrame hook each eye gets a cleared pool target; ResetPool hands its
        // texture over as the result.
        for (int32_t eye = 0; eye <= (m_eyeCount ? 1 : 0); ++eye) {
            BeginPoolFrame();
            Clear(vidCLEAR_TARGET, black);
            ResetPool();
        }
        FinishPoolFrame();
    }
    EndScene();
    if (end) {
        // Runs after EndScene and before Present, so the hook sees the finished back buffer.
        if (gHooks.frameCallback)
            gHooks.frameCallback(*this);
        // This frame's fence, and the wait for the last frame's: the device
        // may still be drawing this frame while the next one's work goes
        // on (at most one frame behind), as a GPU driver queues frames. A
        // read of what the device answered in an earlier frame waits for
        // that answer itself (GetFencedFrames).
        IssueFence(kFrameFences[m_fencedFrames & 1]);
        // The count changes between the two calls, which makes them use different fences. With a
        // count of 4, fence 0 is issued, the count becomes 5, and the wait is on fence 1, issued
        // when the count was 3.
        ++m_fencedFrames;
        WaitFence(kFrameFences[m_fencedFrames & 1]);
        if (present) {
            Present(GetEffectiveVsync());
            ++m_presentedFrames;
        }
    }
    // Runs for frames that don't end as well, still under the video lock.
    if (gHooks.endOfFrame)
        gHooks.endOfFrame(*this);
    if (suspended)
        SuspendThreadBinding();
    return true;
}

// --- the video lock ---------------------------------------------------------

void vidDRIVER::LockVideo(const char*, int)
{
    // The section is entered before the count moves, so only one thread at a time can see the
    // count reach 1. Nested takes by the same thread raise it further and skip the binding.
    gVideoLock.section.Enter();
    const int32_t count = gVideoLock.count.fetch_add(1, std::memory_order_acq_rel) + 1;
    gVideoLock.owner.store(osGetCurrentThreadId(), std::memory_order_release);
    if (count == 1)
        BindThread();
}

void vidDRIVER::UnlockVideo(const char*, int)
{
    // A release without a take is a caller's fault: it changes nothing.
    if (gVideoLock.count.load(std::memory_order_acquire) <= 0)
        return;
    // The outermost release unbinds the device and clears the owner while the section is still
    // held; the next thread can't enter and bind before that is done. Inner releases only lower
    // the count.
    if (gVideoLock.count.load(std::memory_order_acquire) == 1) {
        UnbindThread();
        gVideoLock.owner.store(0, std::memory_order_release);
    }
    gVideoLock.count.fetch_sub(1, std::memory_order_acq_rel);
    gVideoLock.section.Leave();
}

osCRITICAL_SECTION& vidDRIVER::GetDeviceLock() { return gVideoLock.section; }
int32_t vidDRIVER::GetLockCount() const { return gVideoLock.count.load(std::memory_order_acquire); }

bool vidDRIVER::HoldsVideoLock()
{
    // Both parts matter: a positive count alone may belong to another thread, and the owner id
    // tells whose it is.
    return gVideoLock.count.load(std::memory_order_acquire) > 0 &&
           gVideoLock.owner.load(std::memory_order_acquire) == osGetCurrentThreadId();
}

// --- globals ----------------------------------------------------------------------

vidDRIVER* vidGetDriver() { return gDriver; }
void vidSetDriver(vidDRIVER* driver) { gDriver = driver; }

void vidSetFrontHooks(const vidFRONT_HOOKS& hooks)
{
    // The lock alone: nothing here touches the device, so nothing is bound.
    gVideoLock.section.Enter();
    // The whole record is replaced, so a member left null in `hooks` removes the hook installed
    // before. To change one, start from a copy of vidGetFrontHooks().
    gHooks = hooks;
    gVideoLock.section.Leave();
}
const vidFRONT_HOOKS& vidGetFrontHooks() { return gHooks; }

const char* vidPurgeJobPassName(int32_t kind)
{
    static const char* const kNames[] = {
        "PURGE_JOB_PASS_DEPTH",      "PURGE_JOB_PASS_COLOR",     "PURGE_JOB_PASS_TRANSPARENT",
        "PURGE_JOB_PASS_DISTORTION", "PURGE_JOB_PASS_SHADOWMAP", "PURGE_JOB_PASS_PARTICLES",
    };
    // 5 is the last index of the six names; a name added to the table needs this bound raised with
    // it.
    if (kind < 0 || kind > 5)
        return "PURGE_JOB_PASS WRONG VALUE";
    return kNames[kind];
}

const char* vidGeometryDataName(int32_t kind)
{
    static const char* const kNames[] = {
        "D3D_DATA_VERT",        "D3D_DATA_WEIGHTS", "D3D_DATA_INDICES",      "D3D_DATA_INST",
        "D3D_DATA_INTERLEAVED", "D3D_DATA_MAX",     "D3D_DATA_FACE_INDICES",
    };
    // Seven names, so 6 is the last valid index. The order of the table is the numbering of the
    // kinds, and D3D_DATA_FACE_INDICES comes after D3D_DATA_MAX, at 6.
    if (kind < 0 || kind > 6)
        return "D3D_DATA_ENUM WRONG VALUE";
    return kNames[kind];
}
