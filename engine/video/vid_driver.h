// The video driver front end.
//
// vidDRIVER is the platform-independent video driver: one object per usable
// display adapter, of which one is the running driver, reached through the
// driver singleton (vidGetDriver; set by StartDriver, cleared by StopDriver).
// It owns the adapter's mode table (vid_caps.h), the current mode, the
// render-target state and its stack, the settings it runs with
// (`modeSettings`, a vidSETTINGS) and the video lock's binding of the device
// to a thread. A device driver (the Direct3D 9 driver) derives from it and
// overrides the operations that touch the device; the base class keeps the
// bookkeeping that does not, and answers neutrally for the rest: its
// device operations do nothing and its queries answer false or 0, so the
// base object serves as a driver without a device.
//
// Every render-state change passes through the driver interface
// (vidDRIVER_INTERFACE, vid_driver_interface.h), which the device driver
// creates and the front end holds: the front end binds it to the thread
// holding the video lock, resets it at the end of a scene and unbinds the
// shaders, streams and declaration through it.
//
// Life: constructed closed; StartDriver -> SetMode -> Open (device open,
// state bit vidSTATE_DEVICE_OPEN) -> frames -> (device lost: Close, later
// Open) -> StopDriver -> destructor. RunFrame draws one frame in the order
// the user interface's frame drives it.
//
// The video lock (LockVideo / UnlockVideo, the scoped vidDEVICE_LOCK) is one
// recursive lock for the whole program that serialises every device call;
// its first take on a thread binds the device to that thread (BindThread)
// and its outermost release unbinds it, unless thread binding is suspended
// (SuspendThreadBinding, while loading with a render thread). The shell's
// frame may also bind the lock to the rendering job thread for the time of
// the render jobs (GetDeviceLock().SetOwner): Enter and Leave then do
// nothing.
//
// Also kept here for the shell and the options pages: the suspend and
// start-up counts, the frame rate, the adapter's name and the colour
// correction the driver applies.
//
// Threads: the lock, the binding state, the owner thread and the state
// flags are safe from any thread; everything else runs on the thread holding the video lock or
// on the main thread between frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/os/os_lock.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_settings.h"
#include "engine/video/vid_visibility.h"

struct pctPICTURE;
class txmMANAGER;
class txmTEXTURE;
class vidOCCLUSION_QUERY;
class vidREND_DRIVER;
class vidVBUF_MNG;
namespace vid_sdrc {
class SDR_COMPILER;
}

// The colour correction the driver applies to its output.
struct vidCOLOUR_CORRECTION {
    float gamma = 1.0f;
    float brightness = 0.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
};

// Bits of a render-target descriptor's flags.
enum : uint32_t {
    vidTARGET_MAIN_DEPTH = 0x1,      // the main depth surface when no depth texture is given
    vidTARGET_BACK_BUFFER_1 = 0x2,   // the back buffer in colour slot 1 when no texture is given
    vidTARGET_NO_SRGB = 0x20,        // switch the colour textures' sRGB flag off first
};

// A render-target descriptor. Colour slot 0 falls back to the back buffer
// when no texture is given; slot 2 is bound only with a texture.
struct vidRENDER_TARGETS {
    uint32_t flags = vidTARGET_MAIN_DEPTH | vidTARGET_BACK_BUFFER_1;
    uintptr_t spare = 0;
    txmTEXTURE* color0 = nullptr;
    txmTEXTURE* color1 = nullptr;
    txmTEXTURE* color2 = nullptr;
    txmTEXTURE* depth = nullptr;
    uintptr_t zero[2] = {};
};

// The default clear values.
struct vidCLEAR_RECORD {
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float depth = 1.0f;
    uint32_t stencil = 0;
};

// Bits of Clear's flags.
enum : uint32_t {
    vidCLEAR_TARGET = 0x1,
    vidCLEAR_DEPTH = 0x2,
    vidCLEAR_STENCIL = 0x4,
    // With vidCLEAR_TARGET: colour target 0 (1, 2) is left as it is, the
    // others are cleared (no change of bound targets for the clear).
    vidCLEAR_KEEP_TARGET0 = 0x8,
    vidCLEAR_KEEP_TARGET1 = 0x10,
    vidCLEAR_KEEP_TARGET2 = 0x20,
};

// A copy between two textures: source, destination, then the source
// rectangle {x, y, width, height} and the destination rectangle.
struct vidSTRETCH_COPY {
    txmTEXTURE* source = nullptr;
    txmTEXTURE* destination = nullptr;
    int32_t sourceRect[4] = {};
    int32_t destinationRect[4] = {};
};

// Two pairs of counters {primitives, draw calls}: the previous frame's and
// the current frame's.
struct vidFRAME_STATS {
    int32_t previousPrimitives = 0;
    int32_t previousDraws = 0;
    int32_t primitives = 0;
    int32_t draws = 0;
};

// The driver is also what its interface reads of it (vidINTERFACE_HOST:
// state flags, the stencil request, the anisotropy level, draw counts); a
// device driver hands itself over when it makes the interface.
class vidDRIVER : public vidINTERFACE_HOST {
public:
    vidDRIVER();
    vidDRIVER(const vidDRIVER&) = delete;
    vidDRIVER& operator=(const vidDRIVER&) = delete;
    // Frees the mode table and the target stack.
    virtual ~vidDRIVER();

    // --- the operations a device driver overrides, in slot order ----------

    // Copies the interface's settings block into `target` (base: nothing).
    virtual void CopySettingsTo(vidDRIVER_INTERFACE* target);
    virtual int32_t GetMaxTextureSize() const;   // base: 4096
    // The adapter's desktop size (base: the capabilities' answer).
    virtual int32_t GetDesktopWidth() const;
    virtual int32_t GetDesktopHeight() const;
    // Under the mode lock, while open with a current mode: switches the
    // bits 0x40, 0x80, 0x100 and 0x200 of `flags2` in the mode's
    // requestFlags2 and bit 0x1000 of `flags` in its requestFlags.
    virtual void SetModeFlags(uint32_t flags, uint32_t flags2, bool on);
    // Makes this the running driver, builds the render passes and the
    // visibility tables. True.
    virtual bool StartDriver();
    // Empties the target stack, clears the singleton, frees the visibility
    // tables.
    virtual void StopDriver();
    // Selects a mode (see the source for the refusals). True on success.
    virtual bool SetMode(int32_t modeIndex, void* window, uint32_t requestFlags, uint32_t requestFlags2);
    // The base part of opening, run by the device driver once the device
    // exists: binds the device to the calling thread, marks the settings
    // changed, sets the viewport to the whole mode. True.
    virtual bool Open();
    virtual bool MarkChanged();   // base: true
    // Releases the device resources and clears vidSTATE_DEVICE_OPEN.
    virtual void Close();
    // Unbinds both shaders, the 16 vertex streams and the declaration.
    virtual void ReleaseDeviceResources();
    virtual bool IsDeviceNotReset();   // base: false
    virtual void SuspendThreadBinding();
    virtual void ResumeThreadBinding();
    // Unbind / bind the device to the calling thread (nothing while binding
    // is suspended).
    virtual void UnbindThread();
    virtual void BindThread();
    virtual void FrameMaintenance();
    // Base parts: statistics, gamma and state reset (see the source).
    virtual void BeginScene();
    virtual void EndScene();
    virtual void Present(bool vsync);
    virtual void Clear(uint32_t flags, const vidCLEAR_RECORD& record);
    // Clear over pixels [rect[0], rect[2]) x [rect[1], rect[3]) of the
    // bound targets only (held to the viewport); the base clears them all.
    virtual void ClearRect(uint32_t flags, const vidCLEAR_RECORD& record, const int32_t rect[4]);
    virtual void IssueFence(int32_t index);
    virtual void WaitFence(int32_t index);
    // The GPU timers: base empty, 0, 1 (the frequency) and 0.0.
    virtual void BeginGpuTimer(int32_t slot);
    virtual void EndGpuTimer(int32_t slot);
    virtual void BeginGpuTimerFrame();
    virtual void EndGpuTimerFrame();
    virtual uint64_t GetGpuTimestamp(int32_t slot);
    virtual uint64_t GetGpuTimestampFrequency();
    virtual double GetGpuTimerMilliseconds(int32_t slot);
    // Stores the descriptor and recomputes the target size (base); the
    // device driver binds it. False on a failure.
    virtual bool SetRenderTargets(const vidRENDER_TARGETS& targets);
    virtual void SetRenderTargetsLater(const vidRENDER_TARGETS& targets);
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ);
    virtual void SetScissor(int32_t x, int32_t y, int32_t right, int32_t bottom);
    // Whether the scissor test is on, and the test turned off (the rectangle
    // and the viewport kept): for a pass that draws under rectangles of its
    // own and leaves the test as it found it. Base: off, nothing.
    virtual bool IsScissorOn() const;
    virtual void SetScissorOff();
    // Width and height -1 copy the whole target.
    virtual bool CopyRenderTargetToTexture(txmTEXTURE* texture, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual bool CaptureBackBuffer(pctPICTURE* picture);
    virtual bool ReadTexture(txmTEXTURE* texture, pctPICTURE* picture, bool throughRenderTarget);
    virtual bool StretchCopy(const vidSTRETCH_COPY& copy);
    // Refills the gamma lookup texture (vidGAMMA_LOOKUP_NAME, one row of N
    // texels) from the settings: texel i gets, in all four channels,
    // ((i / (N - 1))^(1 / gamma) * contrast + brightness) * 255 clamped to
    // [0, 255] and truncated; a one-texel ramp uses x = 0. Runs only once
    // the settings-changed flag is set (or the global flag raised, which it
    // takes over), and from then on at every call. BeginScene runs it.
    virtual void UpdateGammaRamp();
    // Factories of the objects the rest of the video system uses (base:
    // null; the device driver makes its own).
    virtual txmMANAGER* CreateTextureManager();
    virtual vidREND_DRIVER* CreateRenderDriver();
    virtual vidOCCLUSION_QUERY* CreateOcclusionQuery();
    virtual void DestroyOcclusionQuery(vidOCCLUSION_QUERY* query);
    virtual vidVBUF_MNG* CreateVertexBufferManager();
    // The shader compiler (the caller owns it).
    virtual vid_sdrc::SDR_COMPILER* CreateShaderCompiler();

    // --- modes ------------------------------------------------------------

    // The adapter's modes and capabilities (vid_caps.h); the fixed Linux
    // answers until the adapter detection fills them.
    const vidCAPS& GetCaps() const { return m_caps; }
    vidCAPS& GetCaps() { return m_caps; }
    // Index of the usable 32-bit mode that fits (vidFindBestMode); -1 none.
    int FindBestMode(int width, int height) const { return vidFindBestMode(m_caps, width, height); }
    // The mode of exactly that size with the desktop's display format.
    const vidMODE_INFO* FindDesktopMode(int32_t width, int32_t height) const;
    // True when the current mode's requestFlags has a bit of `mask` or its
    // requestFlags2 a bit of `mask2`.
    bool HasModeRequest(uint32_t mask, uint32_t mask2) const;
    // The index of the current display mode in GetCaps().modes; -1 none.
    int32_t GetCurrentMode() const { return m_currentMode; }
    // The current mode's record; null when there is none.
    const vidMODE_INFO* GetCurrentModeInfo() const;
    vidMODE_INFO* GetCurrentModeInfo();
    // Makes a mode current by index alone (the video layer before a device
    // exists); SetMode is the full selection.
    void SetCurrentMode(int32_t index) { m_currentMode = index; }
    void* GetWindow() const { return m_window; }

    // --- state ------------------------------------------------------------

    // The state flags (vidSTATE_..., kept in GetCaps().stateFlags) are read
    // and changed atomically, from any thread: a loading screen's thread
    // ends its scenes while the main thread asks whether the device is open.
    // A change publishes what was done before it to a reader that sees it.
    uint32_t GetStateFlags() const override { return StateWord().load(std::memory_order_acquire); }
    bool IsStencilRequested() const override { return HasModeRequest(vidREQUEST_STENCIL, 0); }
    int32_t GetAnisotropyLevel() const override { return m_modeSettings.anisotropyLevel; }
    bool HasState(uint32_t bits) const { return (GetStateFlags() & bits) != 0; }
    void SetStateFlags(uint32_t bits) { StateWord().fetch_or(bits, std::memory_order_release); }
    void ClearStateFlags(uint32_t bits) { StateWord().fetch_and(~bits, std::memory_order_release); }
    bool IsOpen() const { return HasState(vidSTATE_DEVICE_OPEN); }

    // The settings the driver runs with (`modeSettings`) and the
    // settings-changed flag (the gamma texture's dirty flag: set by SetMode,
    // Open, MarkChanged and ApplyVideoSettings, never cleared here).
    const vidSETTINGS& GetCurrentSettings() const { return m_modeSettings; }
    void SetCurrentSettings(const vidSETTINGS& settings) { m_modeSettings = settings; }
    // Stores a settings record (the storeVideoSettings hook) and marks the
    // settings changed.
    void ApplyVideoSettings(const vidSETTINGS& settings);
    bool GetSettingsChanged() const { return m_settingsChanged; }
    void SetSettingsChanged() { m_settingsChanged = true; }
    // Stores vsyncOn in the settings; it takes effect at the next Open.
    void SetVsyncOn(bool on) { m_modeSettings.vsyncOn = on ? 1 : 0; }
    // The vertical sync a frame presents with: off for vsyncMode 1, on for
    // 2, else vsyncOn.
    bool GetEffectiveVsync() const;
    // Bit 0: parallax mapping quality non-zero; bit 1: debug shaders.
    uint32_t GetOptionMask() const;

    // The device's shader platform record, filled from the performance
    // class and the state flags.
    const vidPASS_PLATFORM& GetPlatformCaps() const { return m_platformCaps; }
    void DerivePlatformCaps();

    // The driver interface the device driver made (null without a device).
    vidDRIVER_INTERFACE* GetInterface() const { return m_interface; }
    void SetInterface(vidDRIVER_INTERFACE* driverInterface) { m_interface = driverInterface; }
    int32_t GetExtraInterfaceCount() const { return m_extraInterfaceCount; }
    void SetExtraInterfaceCount(int32_t count) { m_extraInterfaceCount = count; }

    const vidCLEAR_RECORD& GetClearRecord() const { return m_clearRecord; }
    const vidFRAME_STATS& GetFrameStats() const { return m_frameStats; }
    // Adds one draw and its primitives to the current frame's statistics.
    void CountDraw(uint32_t primitives) override;

    // 0 or 1: the frame is drawn eyeCount + 1 times.
    int32_t GetEyeCount() const { return m_eyeCount; }
    void SetEyeCount(int32_t eyes) { m_eyeCount = eyes ? 1 : 0; }
    // The eye mode of the frame (1 when drawing for two eyes). The texture
    // manager's split-view switch follows it once the texture manager has
    // one.
    void SetEyeMode(int32_t eyes) { m_eyeMode = eyes; }
    int32_t GetEyeMode() const { return m_eyeMode; }
    float GetConvergenceBase() const { return m_convergenceBase; }
    // The stereo switch: true while stereo output is on, with its
    // convergence distance, eye separation and third constant. The Linux
    // drivers have no stereo output (the base answers false).
    virtual bool GetStereoParameters(float& convergence, float& separation, float& third) const
    {
        (void)convergence;
        (void)separation;
        (void)third;
        return false;
    }
    void SetConvergenceBase(float value) { m_convergenceBase = value; }

    // --- render targets ---------------------------------------------------

    const vidRENDER_TARGETS& GetCurrentTargets() const { return m_currentTargets; }
    int32_t GetTargetWidth() const { return m_targetWidth; }
    int32_t GetTargetHeight() const { return m_targetHeight; }
    // {1/width, 1/height, 0.5/width, 0.5/height} of the current target.
    const float* GetTexelSize() const { return m_texelSize; }
    // The size of color0, else of depth, else the current mode's rendered
    // area; then the texel sizes.
    void RecomputeTargetSize();
    // Binds {flags, color, no color1, depth}; true.
    bool SetTargets(txmTEXTURE* color, txmTEXTURE* depth, uint32_t flags);
    void SetTargetsLater(txmTEXTURE* color, txmTEXTURE* depth);
    void PushRenderTargets();
    // Re-applies the top of the stack and removes it; an empty stack binds
    // the back buffer and the main depth surface.
    void PopRenderTargets();
    size_t GetTargetStackDepth() const { return m_targetStack.size(); }
    // The particle buffer's depth texture while the scene pipeline draws the
    // particle buffer (null otherwise); passes drawing into that buffer fade
    // against it (borrowed).
    txmTEXTURE* GetParticleDepth() const { return m_particleDepth; }
    void SetParticleDepth(txmTEXTURE* depth) { m_particleDepth = depth; }

    // --- the back-buffer pool (two full-screen targets) -------------------
    // The targets are borrowed from the texture manager's render-target
    // table (kind TXM_RTMGR_FULLSCREEN_TARGET, users "BB_MNG_POOL" and
    // "BB_MNG_POOL_1") and returned by ResetPool; without a manager the
    // slots stay empty (the back buffer is drawn into).

    void BeginPoolFrame();
    // The current pool texture; then takes the first free slot, binds it
    // and makes it current. Null when both slots are in use.
    txmTEXTURE* AcquirePoolTarget();
    void ReleasePoolTarget(txmTEXTURE* texture);
    void ResetPool();
    // Pops the targets, draws the result onto the back buffer (nothing when
    // the result is the back buffer itself), then captures a pending frame
    // from the finished back buffer.
    void FinishPoolFrame();
    // The current pool texture: null while the back buffer is the result.
    txmTEXTURE* GetCurrentPoolTarget() const;
    // While allowed (the renderer's frame of one view that fills the back
    // buffer), the pass that writes a frame's last full-screen image may
    // write it straight into the back buffer rather than into a pool
    // texture the frame's end would copy there whole.
    void AllowBackBufferResult(bool allow) { m_backBufferAllowed = allow; }
    bool AllowsBackBufferResult() const { return m_backBufferAllowed && m_poolCurrent >= 0; }
    // Where allowed: the current pool texture; then the back buffer (with
    // the main depth surface) is bound as the result, which draws over it
    // go to and FinishPoolFrame leaves as it is. Null, and nothing
    // changes, otherwise. The next BeginPoolFrame or ResetPool ends it.
    txmTEXTURE* AcquireBackBufferResult();
    bool IsBackBufferResult() const { return m_backBufferResult; }

    // --- frame capture ----------------------------------------------------

    // The picture (the caller's, kept until replaced; null: none) into which
    // the next finished frame is copied, at the end of FinishPoolFrame;
    // IsCaptureDone tells whether that copy was made. CaptureIfPending copies
    // the back buffer as it stands into a target set and not yet filled.
    void SetCaptureTarget(pctPICTURE* picture)
    {
        m_captureTarget = picture;
        m_captureDone = false;
    }
    bool IsCaptureDone() const { return m_captureDone; }
    void CaptureIfPending();

    // --- the visibility tables (vid_visibility.h) --------------------------

    // Clears the table that is not current, lets the interface collect its
    // answered queries into it and forget them, and makes it current.
    void SwapVisibilityTables();
    // Forgets the interface's queries and empties both tables.
    void ClearVisibility();
    // The entry of the key in the current table; null when not recorded.
    // The first lookup starts the items' queries (vidVisibilityWanted).
    const vidVISIBILITY_ENTRY* FindVisibility(uint64_t key) const;

    // --- the frame --------------------------------------------------------

    // Draws one frame while the device is open: video lock, BeginScene;
    // the drawFrame hook when one is installed (the scene renderer: it
    // takes the pool targets and copies its image to the back buffer
    // itself), else per eye {BeginPoolFrame, Clear, ResetPool} and
    // FinishPoolFrame; EndScene. A frame that ends (`end`) then runs the
    // frameCallback hook (the screenshot), its fence and the wait for the
    // last frame's (GetFencedFrames) and, when `present`, Present; the
    // endOfFrame hook follows every frame; unlock. False when
    // closed.
    bool RunFrame(bool end = true, bool present = true);
    // Frames presented by RunFrame so far.
    uint32_t GetPresentedFrames() const { return m_presentedFrames; }
    // The frames whose end RunFrame fenced so far. A frame ends with its
    // fence (0 and 1 in turn) and the wait for the frame before it (the
    // other), so the device may still draw the last frame while the next
    // one runs; an answer asked of the device before the count last grew
    // (an occlusion count) is waited for where it is read.
    uint32_t GetFencedFrames() const override { return m_fencedFrames; }
    // The fences the frames end with, in turn.
    static constexpr int32_t kFrameFences[2] = {0, 1};
    // EndScene calls so far.
    uint32_t GetFrameCounter() const { return m_frameCounter; }

    // --- the video lock and thread binding --------------------------------

    void LockVideo(const char* file, int line);
    void UnlockVideo(const char* file, int line);
    // The video lock's section (the shell marks its owner for the render
    // jobs).
    osCRITICAL_SECTION& GetDeviceLock();
    // The video lock's nesting count.
    int32_t GetLockCount() const;
    // True when the calling thread holds the video lock.
    static bool HoldsVideoLock();
    bool IsThreadBindingSuspended() const { return m_bindSuspend.load(std::memory_order_acquire) > 0; }
    // The job thread the device is bound to; -1 for none.
    int32_t GetOwnerThread() const { return m_ownerThread.load(std::memory_order_acquire); }
    void SetOwnerThread(int32_t index) { m_ownerThread.store(index, std::memory_order_release); }

    // --- shell and options ------------------------------------------------

    // Raise and lower the suspend count by one.
    void Suspend() { ++m_suspendCount; }
    void Resume() { --m_suspendCount; }
    int32_t GetSuspendCount() const { return m_suspendCount; }
    float GetFramesPerSecond() const { return m_framesPerSecond; }
    void SetFramesPerSecond(float rate) { m_framesPerSecond = rate; }
    // The start-up counter: 1 from construction until the start-up
    // sequence's last video step lowers it (EndStartup; never below 0).
    void EndStartup()
    {
        if (m_startupCount > 0)
            --m_startupCount;
    }
    int32_t GetStartupCount() const { return m_startupCount; }
    // The adapter's name as shown to the user.
    const dsSTRING& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    const vidCOLOUR_CORRECTION& GetColourCorrection() const { return m_colour; }
    void SetColourCorrection(const vidCOLOUR_CORRECTION& colour) { m_colour = colour; }

private:
    void UnbindShadersAndStreams();

    dsSTRING m_name;
    int32_t m_currentMode = -1;
    void* m_window = nullptr;
    std::atomic<int32_t> m_ownerThread{-1};
    std::vector<vidRENDER_TARGETS> m_targetStack;
    std::atomic<int32_t> m_bindSuspend{0};
    vidRENDER_TARGETS m_currentTargets;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    float m_texelSize[4] = {};
    txmTEXTURE* m_particleDepth = nullptr;
    vidDRIVER_INTERFACE* m_interface = nullptr;
    int32_t m_extraInterfaceCount = 1;
    vidFRAME_STATS m_frameStats;
    vidCLEAR_RECORD m_clearRecord;
    vidPASS_PLATFORM m_platformCaps;
    vidSETTINGS m_modeSettings;
    bool m_settingsChanged = false;
    int32_t m_eyeCount = 0;
    int32_t m_eyeMode = 0;
    float m_convergenceBase = 0.0f;
    pctPICTURE* m_captureTarget = nullptr;
    bool m_captureDone = false;
    vidCAPS m_caps = vidLinuxCaps();   // the mode table and the state flags
    // The state flags as an atomic word (a load does not change it).
    std::atomic_ref<uint32_t> StateWord() const
    {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_caps.stateFlags));
    }

    uint32_t m_frameCounter = 0;
    uint32_t m_presentedFrames = 0;
    uint32_t m_fencedFrames = 0;
    osCRITICAL_SECTION m_modeLock;
    // The back-buffer pool.
    txmTEXTURE* m_poolTextures[2] = {};
    bool m_poolUsed[2] = {};
    int32_t m_poolCurrent = -1;
    txmTEXTURE* m_poolResult = nullptr;
    bool m_backBufferAllowed = false;
    bool m_backBufferResult = false;   // the frame's result is the back buffer

    int32_t m_suspendCount = 0;
    int32_t m_startupCount = 1;
    float m_framesPerSecond = 0.0f;
    vidCOLOUR_CORRECTION m_colour;
};

// The scoped video lock.
class vidDEVICE_LOCK {
public:
    vidDEVICE_LOCK(vidDRIVER& driver, const char* file, int line) : m_driver(driver), m_file(file), m_line(line)
    {
        m_driver.LockVideo(m_file, m_line);
    }
    ~vidDEVICE_LOCK() { m_driver.UnlockVideo(m_file, m_line); }
    vidDEVICE_LOCK(const vidDEVICE_LOCK&) = delete;
    vidDEVICE_LOCK& operator=(const vidDEVICE_LOCK&) = delete;

private:
    vidDRIVER& m_driver;
    const char* m_file;
    int m_line;
};

// The running driver; null when there is none.
vidDRIVER* vidGetDriver();
void vidSetDriver(vidDRIVER* driver);

// Holds the running driver's video lock for its scope: nothing while no
// driver runs, or when `take` is false.
class vidRUNNING_DRIVER_LOCK {
public:
    explicit vidRUNNING_DRIVER_LOCK(bool take = true) : m_driver(take ? vidGetDriver() : nullptr)
    {
        if (m_driver)
            m_driver->LockVideo(__FILE__, __LINE__);
    }
    ~vidRUNNING_DRIVER_LOCK()
    {
        if (m_driver)
            m_driver->UnlockVideo(__FILE__, __LINE__);
    }
    vidRUNNING_DRIVER_LOCK(const vidRUNNING_DRIVER_LOCK&) = delete;
    vidRUNNING_DRIVER_LOCK& operator=(const vidRUNNING_DRIVER_LOCK&) = delete;

private:
    vidDRIVER* m_driver;
};

// What the front end calls of libraries above it, installed at start-up
// (a null member does nothing or answers null).
struct vidFRONT_HOOKS {
    // Copies a settings record into the driver's stored settings (the video
    // layer's StoreVideoSettings; without it a plain copy).
    void (*storeVideoSettings)(vidDRIVER& driver, const vidSETTINGS& settings) = nullptr;
    // Draws `image` as a quad over the full width from row `top` over
    // `rows` rows of the back buffer, with black bars above and below.
    void (*drawResultQuad)(txmTEXTURE* image, int32_t top, int32_t rows, int32_t width, int32_t height) = nullptr;
    // Draws the frame into the current pool target.
    void (*drawFrame)(vidDRIVER& driver) = nullptr;
    // Runs once the scene of a frame that ends has ended, before the
    // present (the screenshot).
    void (*frameCallback)(vidDRIVER& driver) = nullptr;
    // The render driver's end-of-frame step, after every frame.
    void (*endOfFrame)(vidDRIVER& driver) = nullptr;
    // A new render driver of the device driver's kind (the object library
    // makes them: the render driver derives from its base); the caller owns
    // it.
    vidREND_DRIVER* (*createRenderDriver)(vidDRIVER& driver) = nullptr;
};
// Installed under the video lock: a loading screen's thread, which reads
// them under it, may already run at start-up.
void vidSetFrontHooks(const vidFRONT_HOOKS& hooks);

// The gamma lookup texture's name in the texture manager.
inline constexpr const char* vidGAMMA_LOOKUP_NAME = "__gamma_lookup__";
// Raised by whoever changes gamma, brightness or contrast: the next
// UpdateGammaRamp refills the ramp (vid_gamma_ramp.cpp).
void vidRaiseGammaSettingsChanged();
// The byte of texel index of a count-texel ramp.
uint8_t vidGammaRampValue(int32_t index, int32_t count, float exponent, float multiplier, float offset);
const vidFRONT_HOOKS& vidGetFrontHooks();

// Names of two enumerations: purge-job pass kinds (0-5) and geometry data
// kinds (0-6); a "WRONG VALUE" text for others.
const char* vidPurgeJobPassName(int32_t kind);
const char* vidGeometryDataName(int32_t kind);
