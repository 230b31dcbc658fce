// The scene renderer: turns the game's views into frames.
//
// One instance, created with the other singletons before start-up and
// reached through gsrGetRenderer. The game (player cameras, cinematics,
// level code) only sets its flags and bytes; the frame's jobs drive it:
//   "prepare_render"   (main thread) PrepareFrame: pending video changes,
//                      the camera set (BuildCameras) and its hand-over
//                      (PublishCameras), the scene's render lists;
//   "render_frame"     (the render thread, under the video lock)
//                      vidDRIVER::RunFrame, which draws through the hooks
//                      the renderer installs: RenderFrame (drawFrame),
//                      TakeScreenshot (frameCallback) and the render
//                      driver's end of frame (endOfFrame);
//   "unprepare_render" (main thread) UnprepareFrame.
//
// The camera set is the render driver's view list (rendVIEW_LIST): up to
// two game views (slot kind 0 and 1) and the auxiliary views other modules
// append (slot flags 0x4 or 0x10), which the per-view passes skip.
//
// The renderer holds the render driver the video start made
// (vidDRIVER::CreateRenderDriver) and owns it from then on. Its flag word
// carries the frame's no-render (0x100) and no-end-of-frame (0x40000) bits
// that the shell's frame reads.
//
// Threads: flags, warmupFrames, viewCut, cinematicMode and
// videoOptionsChanged are written by the main thread and read by the
// render thread: atomic. Everything else of a frame is written by
// "prepare_render" before the render thread starts and read by it after.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/ds/ds_string.h"
#include "engine/render/gsr_fog.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/video/vid_render_targets.h"

class m3dCAMERA;
class objSCENE;
class gsSHADOW_MAP_SYSTEM;
class txmTEXTURE;
class vidDRIVER;
class vidREND_DRIVER;
struct rendVIEW_LIST;

// Bits of gsrRENDERER::flags.
enum : uint32_t {
    gsrFLAG_CONSTRUCTED = 0x4,      // set at construction, not otherwise used
    gsrFLAG_SCREENSHOT = 0x8,       // a screenshot is requested
    gsrFLAG_KEEP_SHOOTING = 0x80,   // 0x8 stays set after a shot: every frame is saved
};

// Flags of RenderFrame.
enum : uint32_t {
    gsrRENDER_UI = 0x10,   // draw the user interface
};

// The camera set's word (rendVIEW_LIST::word).
enum : int32_t {
    gsrSET_TWO_VIEWS = 0x1,
    gsrSET_STEREO = 0x2,
};

// Slot flags of the game views and of the auxiliary views.
enum : uint32_t {
    gsrSLOT_GAME_VIEW = 0xB,
    gsrSLOT_FIRST_VIEW = 0x100,
    gsrSLOT_SECOND_VIEW = 0x200,
    gsrSLOT_NARROW = 0x1000,    // field of view below 50 degrees
    gsrSLOT_AUXILIARY = 0x14,   // shadow-light and mirror views
};

// The stereo parameters of the driver: convergence distance, eye
// separation and the third value the stereo constants carry.
struct gsrSTEREO {
    float convergence = 1.0f;
    float separation = 0.0f;
    float third = 1.0f;
};

// What "prepare_render" hands the renderer each frame.
struct gsrFRAME_INPUT {
    const m3dCAMERA* firstCamera = nullptr;    // the first player's camera
    const m3dCAMERA* secondCamera = nullptr;   // the second player's (split screen)
    int32_t cameraCount = 0;                   // player cameras there are
    bool splitScreenWanted = false;
    objSCENE* scene = nullptr;
};

// A local time of day: what a screenshot's name is made of.
struct gsrSHOT_TIME {
    int32_t month = 1;   // 1-12
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};
using gsrSHOT_CLOCK = gsrSHOT_TIME (*)();

// A step of the frame, reported to the trace hook when one is installed
// (tests record the order of the passes with it): the step's name, the
// view it runs for (-1 for a frame-wide step) and the pool target it took
// or drew into (null for none).
using gsrSTEP_TRACE = void (*)(const char* step, int32_t view, const txmTEXTURE* target);
void gsrSetStepTrace(gsrSTEP_TRACE trace);

// What a pool target lent as the particle buffer was left holding: the
// clear value outside `written` (its pixels, the last particles' reach),
// as long as the pool lent it to nobody else since the lending stamped
// `lend` (txmRENDER_TARGET_TABLE::ENTRY) and its size stayed.
struct gsrPARTICLE_BUFFER_STATE {
    uint64_t lend = 0;   // 0: never left by the particles
    int32_t width = 0;
    int32_t height = 0;
    gsrSCREEN_RECT written;
};

class gsrRENDERER {
public:
    gsrRENDERER();
    gsrRENDERER(const gsrRENDERER&) = delete;
    gsrRENDERER& operator=(const gsrRENDERER&) = delete;
    // Deletes the render driver it holds.
    virtual ~gsrRENDERER();

    // --- start-up -------------------------------------------------------------
    // At engine start-up, after the video start: installs the frame hooks
    // of the video driver (drawFrame, frameCallback, endOfFrame). True.
    bool Init();
    // After the device exists: reads "ScrShotPath" of "Debug" into
    // shotFolder (a missing key keeps the current value).
    void CreateTargets();

    // The render driver (null before the video start made one); the
    // renderer owns what it is given and deletes what it held.
    vidREND_DRIVER* GetRenderDriver() const { return m_renderDriver; }
    // The half-size depth "DOWNSCALE_DEPTH_HALF" of the view being drawn
    // (null outside a view's drawing); post-processing reads it.
    txmTEXTURE* GetDepthHalf() const { return m_depthHalf; }
    void SetRenderDriver(vidREND_DRIVER* driver);
    // The render driver's flag word; 0 without one.
    uint32_t GetRenderFlagWord() const;
    // The shadow-map system, made with the renderer and destroyed with it.
    gsSHADOW_MAP_SYSTEM* GetShadowMaps() const { return m_shadowMaps; }

    // --- the camera set --------------------------------------------------------
    // Adds the game views to the set (see the source): the first camera
    // always, a second one for split screen (the first again when there is
    // no second) or the first twice as a stereo pair. Null first: nothing.
    void BuildCameras(rendVIEW_LIST& set, const gsrFRAME_INPUT& input, const gsrSTEREO* stereo);
    // The visibility system's frame: the first two views' positions (a cut
    // forces a recompute), then its update over the scene.
    void UpdateVisibility(const rendVIEW_LIST& set);
    // Hands the views to the scene and clears viewCut.
    void PublishCameras(rendVIEW_LIST& set);
    // The driver's stereo parameters, when its stereo switch is on (a
    // driver that has none: null).
    static const gsrSTEREO* GetDriverStereo(const vidDRIVER* driver, gsrSTEREO& storage);

    // --- the frame -------------------------------------------------------------
    // "prepare_render": pending video changes, the camera set, the feed's
    // views, the scene's render lists.
    void PrepareFrame(const gsrFRAME_INPUT& input);
    // "unprepare_render": the camera set cleared, the scene's frame
    // finished, warmupFrames lowered (not below -1).
    void UnprepareFrame();
    // Draws the frame's views into the driver's pool targets and copies the
    // final image to the back buffer (the driver's drawFrame; see
    // gsr_render_frame.cpp).
    void RenderFrame(vidDRIVER& driver, uint32_t renderFlags);
    // The flags of the next RenderFrame (the render job sets them).
    void SetRenderFlags(uint32_t renderFlags) { m_renderFlags.store(renderFlags, std::memory_order_relaxed); }
    uint32_t GetRenderFlags() const { return m_renderFlags.load(std::memory_order_relaxed); }
    // Frames whose scene the frame handed to the render job.
    uint32_t GetRenderedFrameCount() const { return m_renderedFrames.load(std::memory_order_relaxed); }
    void CountRenderedFrame() { m_renderedFrames.fetch_add(1, std::memory_order_relaxed); }
    // True when the frame may be presented: warmupFrames not above 0.
    bool MayPresent() const { return warmupFrames.load(std::memory_order_relaxed) <= 0; }

    // --- screenshots -----------------------------------------------------------
    // Saves the back buffer when 0x8 of flags is set (see
    // gsr_screenshot.cpp); true when a file was written, which the
    // diagnostic output names ("video: screenshot saved to PATH").
    bool TakeScreenshot(vidDRIVER& driver);
    // The local time source of screenshot names (tests fix it); null: the
    // system clock.
    void SetShotClock(gsrSHOT_CLOCK clock) { m_shotClock = clock; }
    // The file name of a shot taken at time into folder, before the counter
    // of shots of the same second is added.
    static dsSTRING FormatShotName(const dsSTRING& folder, const gsrSHOT_TIME& time);
    // One shot into a named file (the game's option "-screenshot FILE"):
    // armed by RequestShotFile on the main thread, taken by TakeScreenshot
    // on the first frame that may present (MayPresent) among those handed
    // to the render job after the request (CountRenderedFrame), written
    // as a 24-bit BMP of the mode's size; the state tells the main thread
    // when it is done. A new request replaces one not yet taken. A request
    // made while the render job draws (an event the main thread handles
    // beside it) is so never taken by that frame, whichever thread gets
    // there first: the frame shot depends on the game's frames alone.
    enum SHOT_FILE_STATE : int32_t {
        SHOT_FILE_NONE = 0,
        SHOT_FILE_ARMED = 1,
        SHOT_FILE_WRITTEN = 2,
        SHOT_FILE_FAILED = 3,   // the back buffer could not be read or the file not written
    };
    void RequestShotFile(const dsSTRING& path);
    // Withdraws the request, so that no frame after it writes the file (a
    // run that ends); answers the state it had: WRITTEN or FAILED when the
    // shot was taken before, ARMED when it was still waiting. The state is
    // NONE after it.
    SHOT_FILE_STATE CancelShotFile();
    SHOT_FILE_STATE GetShotFileState() const
    {
        return SHOT_FILE_STATE(m_shotFileState.load(std::memory_order_acquire));
    }

    // --- pending video changes (gs_video.cpp) ------------------------------------
    void ApplyPendingVideoChanges();

    // --- fields other modules set ----------------------------------------------
    float nearDist = 0.1f;
    float farDist = 10000.0f;
    std::atomic<uint32_t> flags{gsrFLAG_CONSTRUCTED};
    std::atomic<int32_t> warmupFrames{0};
    std::atomic<uint8_t> cinematicMode{0};
    std::atomic<uint8_t> videoOptionsChanged{0};
    std::atomic<uint8_t> viewCut{0};
    dsSTRING shotFolder;
    std::atomic<int32_t> shotCount{0};

    // --- what the render thread keeps (read by tests) ------------------------
    // Whether view 0 and 1 render their particles at full size.
    bool GetFullSizeParticles(int32_t view) const { return view >= 0 && view < 2 && m_fullSizeParticles[view]; }
    // The particle overdraw measured last for a view, the sum of its three
    // particle groups: below 4.0 the view's next particles render at full
    // size, else at half size.
    void SetMeasuredOverdraw(int32_t view, float overdraw);
    // The stereo shader constants of the view being drawn.
    const float* GetStereoConstants() const { return m_stereoConstants; }

private:
    void DepthPrepass(vidDRIVER& driver, txmTEXTURE* normals, int32_t view);
    // The cover of view `view`'s pre-pass over `target` (the normals it
    // draws), in the pre-pass's mode; none where its passes do not test the
    // scene's depth, without a target, or for a camera whose viewport is
    // not the whole target or a stereo pair's view.
    void CoverPrepass(vidDRIVER& driver, const txmTEXTURE* target, int32_t view);
    // The cover of the view whose pre-pass ran last (null: none).
    const gsrSCREEN_COVER* ViewCover() const { return m_coverValid ? &m_cover : nullptr; }
    // The downscaled depth and normals of one view, into the pool entries
    // the view's turn takes again.
    void DownscaleDepth(vidDRIVER& driver, const rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals);
    // The half view depth from the scene depth and the half normals from
    // `normals`, each only where a step of the view reads it; first the
    // view's particle size of this frame (MeasureParticleSize), which
    // decides whether its particles read the half depth.
    void DownscaleDepthChain(vidDRIVER& driver, int32_t view, txmTEXTURE* normals);
    // The particle size of this frame from the overdraw the last one
    // measured (SetMeasuredOverdraw); every game view takes it once a
    // frame, ahead of its downscaled depth.
    void MeasureParticleSize(int32_t view);
    // Whether the view's particles render at full size this frame (the
    // views past the two measured ones always do).
    bool FullSizeParticlesOf(int32_t view) const;
    void ShadowMasks(vidDRIVER& driver, rendVIEW_LIST& set, int32_t view);
    // The pool's shadow mask into m_shadowMask with its sRGB flag off, and
    // back to the pool with it on again (see ShadowMaskOfView).
    void AcquireShadowMask(const char* label, int32_t view);
    void ReleaseShadowMask();
    // The view's shadow mask into the held m_shadowMask (none: nothing);
    // with ParticlesBesideMask, the view's full-size particles beside it
    // into m_particlesAhead (one set of targets: one batch of a tiled
    // rasteriser for both).
    void ShadowMaskOfView(vidDRIVER& driver, int32_t view);
    // Whether view `view`'s particles are drawn beside its shadow mask: the
    // frame's one game view (a second would take the pooled mask again
    // while they wait for their merge), particles in the frame, at full
    // size this frame.
    bool ParticlesBesideMask(int32_t view) const;
    void RenderCamera(vidDRIVER& driver, rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals);
    // The camera's fog of view `view`: the fog system's for it, else the
    // level's own.
    gsrFOG_SETTINGS ViewFog(int32_t view) const;
    // The view's particle buffer (null without particles); `drawn` says
    // whether any draw reached it (a buffer left clear needs no merge).
    // `area` the pixels of the image the particles reached (the whole
    // image when that is not known). With `mask` (full-size particles), the
    // particles go into `buffer` (lent by the caller, the mask's size)
    // bound first beside the mask second, which they leave as it is.
    txmTEXTURE* Particles(vidDRIVER& driver, int32_t view, txmTEXTURE* edges, bool& drawn, gsrSCREEN_RECT& area,
                          txmTEXTURE* buffer = nullptr, txmTEXTURE* mask = nullptr);
    void CompositeParticles(vidDRIVER& driver, txmTEXTURE* edges, txmTEXTURE* particles, const gsrSCREEN_RECT& area);
    void DistortionMap(vidDRIVER& driver, int32_t view);
    void ApplyDistortion(vidDRIVER& driver, txmTEXTURE* edges);
    // The view's edge smoothing: handed to the final pass of the high
    // dynamic range where nothing else reads the smoothed frame, else
    // drawn (DrawAntiAlias: the edge-smoothing pass from the view's image
    // into the other buffer of its pair).
    void AntiAlias(vidDRIVER& driver);
    void DrawAntiAlias(vidDRIVER& driver);
    void SetStereoConstants(const rendVIEW_LIST& set, int32_t view);
    void TakeShotFile(vidDRIVER& driver);

    vidREND_DRIVER* m_renderDriver = nullptr;
    gsSHADOW_MAP_SYSTEM* m_shadowMaps = nullptr;
    std::atomic<uint32_t> m_renderFlags{0};
    std::atomic<uint32_t> m_renderedFrames{0};
    gsrSHOT_CLOCK m_shotClock = nullptr;
    // The file of the armed request, under its lock (the main thread arms,
    // the render thread takes).
    std::mutex m_shotFileLock;
    dsSTRING m_shotFile;
    // The rendered-frame count when the file shot was requested.
    uint32_t m_shotFileAfter = 0;
    std::atomic<int32_t> m_shotFileState{SHOT_FILE_NONE};
    objSCENE* m_scene = nullptr;
    // The scene's background colour, 0-1 with alpha 0, that each view's
    // colour buffer is cleared to: where nothing is drawn the level's sky
    // colour shows ("background_color" of the scene's parameters, black
    // without it). Read as each frame is prepared.
    float m_background[4] = {};
    // The level's global fog (the scene parameters' "fog"), read with it.
    gsrFOG_SETTINGS m_fog;
    gsrSTEREO m_stereo;
    bool m_fullSizeParticles[2] = {true, true};
    // The particle buffer's state, by the pool entry lent for it.
    gsrPARTICLE_BUFFER_STATE m_particleBuffers[txmRENDER_TARGET_TABLE::kEntryCount];
    float m_stereoConstants[3] = {0.0f, 1.0f, 1.0f};
    txmTEXTURE* m_depthHalf = nullptr;
    txmTEXTURE* m_shadowMask = nullptr;
    gsrSCREEN_COVER m_cover;
    bool m_coverValid = false;
    // The first visible fog volume's back faces, drawn beside the view's
    // pre-pass and read by its fog (RenderCamera gives the target back).
    gsrFOG_VOLUME_BACK m_volumeBack;
    // The view's full-size particles drawn beside its shadow mask
    // (ShadowMaskOfView), held until RenderCamera merges them.
    struct PARTICLES_AHEAD {
        txmTEXTURE* buffer = nullptr;
        bool drawn = false;
        gsrSCREEN_RECT area;
    };
    PARTICLES_AHEAD m_particlesAhead;
    txmTEXTURE* m_distortion = nullptr;   // the view's distortion map, from DistortionMap to ApplyDistortion
    // The frame's normals had their sRGB flag switched off by DepthPrepass;
    // RenderFrame switches it on again as it gives them back.
    bool m_normalsSrgbOff = false;
    // The held shadow mask had its sRGB flag switched off by
    // AcquireShadowMask; ReleaseShadowMask switches it on again.
    bool m_shadowMaskSrgbOff = false;
};

// Destroys the particle overdraw queries (made from the driver on first
// use) before the device they count on goes.
void gsrReleaseOverdrawQueries(vidDRIVER& driver);

// The renderer; null before it is created and after it is released.
gsrRENDERER* gsrGetRenderer();
void gsrSetRenderer(gsrRENDERER* renderer);

// The pixels of the image the particle buffer is merged over: the
// particles' screen bound (left, top, right, bottom in the camera's
// pixels; null: not known) grown by a margin (a pixel or two at a
// full-size buffer, more at a half-size one for its texels and the edge
// correction) and held to the image; the whole image when the bound is not
// known or empty, or the camera's viewport is not the whole image.
gsrSCREEN_RECT gsrParticleMergeRect(const float* bound, const m3dCAMERA* camera, const txmTEXTURE* image,
                                    bool fullSize);

// The pixels of a width x height particle buffer to clear before drawing
// this frame's particles into it, lent with `lendBefore` as its previous
// lending's stamp: what the state says may hold old particles, or the
// whole buffer when the state does not hold for it (another lending since,
// a recreated or resized target, nothing known). Once cleared so, the
// buffer holds the clear value everywhere, so the rectangle this frame's
// particles reach needs no clear of its own.
gsrSCREEN_RECT gsrParticleClearRect(const gsrPARTICLE_BUFFER_STATE& state, uint64_t lendBefore, int32_t width,
                                    int32_t height);
// The pixels of a bufferWidth x bufferHeight buffer under a rectangle of
// an imageWidth x imageHeight image (scaled, rounded outward, held to the
// buffer); the whole buffer when the image has no size.
gsrSCREEN_RECT gsrParticleBufferRect(const gsrSCREEN_RECT& area, int32_t imageWidth, int32_t imageHeight,
                                     int32_t bufferWidth, int32_t bufferHeight);
