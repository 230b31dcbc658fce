// The scene renderer: the game views of the camera set, the order of one
// frame's passes and the pool targets they hold (seen through the step
// trace on the null device), the particle size from the measured overdraw,
// and a frame with every pool entry lent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/ap_application.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_services.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_settings.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/render/gsr_test_support.h"

namespace {

// --- the camera set ---------------------------------------------------------------

struct CameraSet {
    std::unique_ptr<rendVIEW_LIST> set = std::make_unique<rendVIEW_LIST>();
    gsrRENDERER renderer;
};

m3dCAMERA CameraWithFov(float fov)
{
    m3dCAMERA camera;
    camera.SetFovDeg(fov);
    return camera;
}

TEST(GsrCameras, GameViewFlagsFollowTheFieldOfView)
{
    struct CASE {
        float fov;
        uint32_t first;
        uint32_t second;
    };
    const CASE cases[] = {{50.0f, 0x10B, 0x20B}, {49.9f, 0x110B, 0x120B}, {80.0f, 0x10B, 0x20B}};
    for (const CASE& c : cases) {
        CameraSet s;
        const m3dCAMERA first = CameraWithFov(c.fov);
        const m3dCAMERA second = CameraWithFov(c.fov);
        gsrFRAME_INPUT input;
        input.firstCamera = &first;
        input.secondCamera = &second;
        input.cameraCount = 2;
        input.splitScreenWanted = true;
        s.renderer.BuildCameras(*s.set, input, nullptr);
        ASSERT_EQ(s.set->count, 2) << c.fov;
        EXPECT_EQ(s.set->views[0].flags, c.first) << c.fov;
        EXPECT_EQ(s.set->views[1].flags, c.second) << c.fov;
        EXPECT_EQ(s.set->views[0].index, 0);
        EXPECT_EQ(s.set->views[1].index, 1);
        EXPECT_EQ(s.set->word, gsrSET_TWO_VIEWS);
        // Both views carry the shared add-view arguments.
        EXPECT_EQ(s.set->views[1].range[0], 2000000.0f);
        EXPECT_EQ(s.set->views[1].bytes[0], 255);
        EXPECT_EQ(s.set->views[1].bytes2[1], 2);
    }
}

TEST(GsrCameras, OneViewUnlessSplitScreenAndTheFirstCameraTwiceWithoutASecond)
{
    m3dCAMERA first = CameraWithFov(80.0f);
    first.SetPosition(1.0f, 2.0f, 3.0f);
    first.SetNear(0.5f);
    first.SetFar(50.0f);
    gsrFRAME_INPUT input;
    input.firstCamera = &first;
    input.cameraCount = 1;
    {
        CameraSet s;
        s.renderer.BuildCameras(*s.set, input, nullptr);
        ASSERT_EQ(s.set->count, 1);
        EXPECT_EQ(s.set->word, 0);
        // The first view takes the renderer's distances.
        EXPECT_FLOAT_EQ(s.set->views[0].camera.GetNear(), 0.1f);
        EXPECT_FLOAT_EQ(s.set->views[0].camera.GetFar(), 10000.0f);
    }
    {
        CameraSet s;
        input.splitScreenWanted = true;
        s.renderer.BuildCameras(*s.set, input, nullptr);
        ASSERT_EQ(s.set->count, 2);
        const m3dV p = s.set->views[1].camera.GetPosition();
        EXPECT_FLOAT_EQ(p.x, 1.0f);
        EXPECT_FLOAT_EQ(p.z, 3.0f);
        // The second view keeps its camera's own distances.
        EXPECT_FLOAT_EQ(s.set->views[1].camera.GetNear(), 0.5f);
        EXPECT_FLOAT_EQ(s.set->views[1].camera.GetFar(), 50.0f);
    }
    {
        CameraSet s;
        input.firstCamera = nullptr;
        s.renderer.BuildCameras(*s.set, input, nullptr);
        EXPECT_EQ(s.set->count, 0);
    }
}

TEST(GsrCameras, AStereoPairIsTheFirstCameraMovedApartWithItsWindowsShifted)
{
    CameraSet s;
    m3dCAMERA first = CameraWithFov(80.0f);
    first.SetPosition(10.0f, 0.0f, 0.0f);
    m3dCAMERA second = CameraWithFov(80.0f);
    second.SetPosition(-50.0f, 0.0f, 0.0f);
    gsrFRAME_INPUT input;
    input.firstCamera = &first;
    input.secondCamera = &second;
    input.cameraCount = 2;
    gsrSTEREO stereo;
    stereo.convergence = 2.0f;
    stereo.separation = 0.4f;
    s.renderer.BuildCameras(*s.set, input, &stereo);
    ASSERT_EQ(s.set->count, 2);
    EXPECT_EQ(s.set->word, gsrSET_TWO_VIEWS | gsrSET_STEREO);

    m3dCAMERA centred = CameraWithFov(80.0f);
    centred.SetNear(0.1f);
    const float centredLeft = centred.GetWindowRect()[0];
    const float shift = 0.1f / 2.0f * 0.4f / 2.0f;
    // Unturned cameras: their own x axis is world x.
    EXPECT_NEAR(s.set->views[0].camera.GetPosition().x, 10.0f - 0.2f, 1e-5f);
    EXPECT_NEAR(s.set->views[1].camera.GetPosition().x, 10.0f + 0.2f, 1e-5f);
    EXPECT_NEAR(s.set->views[0].camera.GetWindowRect()[0], centredLeft + shift, 1e-6f);
    EXPECT_NEAR(s.set->views[1].camera.GetWindowRect()[0], centredLeft - shift, 1e-6f);
    EXPECT_FLOAT_EQ(s.set->views[1].camera.GetNear(), 0.1f);
}

// A driver with a stereo switch that is on.
class STEREO_DRIVER final : public vidDRIVER {
public:
    bool GetStereoParameters(float& convergence, float& separation, float& third) const override
    {
        convergence = 3.0f;
        separation = 0.5f;
        third = 0.25f;
        return true;
    }
};

TEST(GsrCameras, OnlyADriverWithStereoOnGivesStereoParameters)
{
    gsrSTEREO storage;
    const vidDRIVER plain;
    EXPECT_EQ(gsrRENDERER::GetDriverStereo(&plain, storage), nullptr);
    EXPECT_EQ(gsrRENDERER::GetDriverStereo(nullptr, storage), nullptr);
    const STEREO_DRIVER stereo;
    const gsrSTEREO* got = gsrRENDERER::GetDriverStereo(&stereo, storage);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(got->convergence, 3.0f);
    EXPECT_FLOAT_EQ(got->separation, 0.5f);
}

TEST(GsrFrame, WarmupFramesStopAtMinusOne)
{
    gsrRENDERER renderer;
    renderer.warmupFrames = 2;
    EXPECT_FALSE(renderer.MayPresent());
    for (int i = 0; i < 5; ++i)
        renderer.UnprepareFrame();
    EXPECT_EQ(renderer.warmupFrames.load(), -1);
    EXPECT_TRUE(renderer.MayPresent());
}

// --- frames on the null device ------------------------------------------------------

struct STEP {
    std::string name;
    int32_t view;
    const txmTEXTURE* target;
};
std::vector<STEP>* gSteps = nullptr;
std::vector<int32_t>* gUiViews = nullptr;

void RecordStep(const char* step, int32_t view, const txmTEXTURE* target)
{
    if (gSteps)
        gSteps->push_back({step, view, target});
}

void RecordUi(int32_t view)
{
    if (gUiViews)
        gUiViews->push_back(view);
}

class GsrFrameTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_frame", 1280, 720);
        gSteps = &m_steps;
        gUiViews = &m_uiViews;
        gsrSetStepTrace(RecordStep);
        gsrSERVICES services;
        services.drawUserInterface = RecordUi;
        gsrSetServices(services);
    }
    void TearDown() override
    {
        gsrSetStepTrace(nullptr);
        gsrSetServices(gsrSERVICES{});
        gsrGetPostProc().Reset();
        gSteps = nullptr;
        gUiViews = nullptr;
        StopVideo();
    }

    rendVIEW_LIST& Set() { return m_renderer->GetRenderDriver()->GetViews(); }

    // The camera set of one frame: one camera, or split screen / a stereo
    // pair of it.
    void BuildSet(bool split, const gsrSTEREO* stereo = nullptr, float fov = 80.0f)
    {
        rendDRIVER::ClearViews(Set());
        m_camera = CameraWithFov(fov);
        gsrFRAME_INPUT input;
        input.firstCamera = &m_camera;
        input.cameraCount = 1;
        input.splitScreenWanted = split;
        m_renderer->BuildCameras(Set(), input, stereo);
    }

    void RunFrame(uint32_t renderFlags = 0)
    {
        m_steps.clear();
        m_uiViews.clear();
        m_renderer->SetRenderFlags(renderFlags);
        ASSERT_TRUE(m_driver->RunFrame());
    }

    // The first recorded step of a name (and view, unless any), or null.
    const STEP* Find(const char* name, int32_t view = -2) const
    {
        for (const STEP& s : m_steps)
            if (s.name == name && (view == -2 || s.view == view))
                return &s;
        return nullptr;
    }

    std::vector<int32_t> ViewsOf(const char* name) const
    {
        std::vector<int32_t> views;
        for (const STEP& s : m_steps)
            if (s.name == name)
                views.push_back(s.view);
        return views;
    }

    m3dCAMERA m_camera;
    std::vector<STEP> m_steps;
    std::vector<int32_t> m_uiViews;
};

TEST_F(GsrFrameTest, AnEmptyCameraSetRendersNoViewNoUserInterfaceAndCopiesNothing)
{
    rendDRIVER::ClearViews(Set());
    RunFrame(gsrRENDER_UI);
    EXPECT_TRUE(m_steps.empty());
    EXPECT_TRUE(m_uiViews.empty());
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

TEST_F(GsrFrameTest, SplitScreenRendersEachViewInSlotOrderAndTheInterfaceOnce)
{
    BuildSet(true);
    RunFrame(gsrRENDER_UI);
    EXPECT_EQ(ViewsOf("view"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ViewsOf("depth"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ViewsOf("scope"), (std::vector<int32_t>{0, 1}));
    // Every step between the start of view 1 and the end belongs to view 1
    // or to the frame.
    size_t at = 0;
    while (at < m_steps.size() && !(m_steps[at].name == "view" && m_steps[at].view == 1))
        ++at;
    ASSERT_LT(at, m_steps.size());
    for (size_t i = 0; i < at; ++i)
        if (m_steps[i].name == "lbuf_tiles" || m_steps[i].name == "postproc_normals") {
            EXPECT_EQ(m_steps[i].view, 0) << m_steps[i].name;
        }
    for (size_t i = at; i < m_steps.size(); ++i)
        EXPECT_TRUE(m_steps[i].view == 1 || m_steps[i].view == -1 || m_steps[i].name == "ui") << m_steps[i].name;
    EXPECT_EQ(m_uiViews, (std::vector<int32_t>{0}));
    EXPECT_EQ(m_steps.back().name, "back_buffer");
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

// The views share the normals, the scene depth and the shadow mask: each
// view's light buffer reads the depth and the mask drawn for that view,
// with no other view's drawn in between.
// What the lit passes of the scene read of the light buffer: the colour
// and direction targets the tiles drew, each the view's size, at the
// screen position itself (rows {1, 1, 0, 0}). The passes that read the
// direction sample both at the screen position, so a target holding both
// side by side would give them the wrong half.
struct SHARED_LIGHT_BUFFER {
    const txmTEXTURE* colour;
    const txmTEXTURE* direction;
    float rows[2][4];
};
std::vector<SHARED_LIGHT_BUFFER>* gShared = nullptr;
const vidINTERFACE_SETTINGS* gSettings = nullptr;

void RecordSharedAtQueue(const char* step, int32_t, const txmTEXTURE*)
{
    if (gShared && gSettings && std::strcmp(step, "queue") == 0 && gSettings->lightBufferCol) {
        SHARED_LIGHT_BUFFER shared{gSettings->lightBufferCol, gSettings->lightBufferDir, {}};
        std::memcpy(shared.rows, gSettings->lightBufferRows, sizeof shared.rows);
        gShared->push_back(shared);
    }
}

TEST_F(GsrFrameTest, TheScenesLitPassesReadTheLightBuffersTargetsAsDrawn)
{
    // The direction is drawn only for a scene holding an item of a pass
    // that reads it (a tree's here); without one the light buffer draws its
    // colour alone and shares no direction.
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "a tree in the scene" : "no reader of the direction");
        BuildSet(false);
        vidDIP item;
        item.object = nullptr;
        item.kind = uint8_t(vidPASS_INDEX_TREE);
        if (tree)
            vidGetDipList(0).merged.push_back(item);
        std::vector<SHARED_LIGHT_BUFFER> shared;
        gShared = &shared;
        gSettings = m_driver->GetInterface()->GetSettings();
        gsrSetStepTrace(RecordSharedAtQueue);
        RunFrame();
        gsrSetStepTrace(RecordStep);
        gShared = nullptr;
        gSettings = nullptr;
        vidGetDipList(0).merged.clear();
        ASSERT_FALSE(shared.empty());
        for (const SHARED_LIGHT_BUFFER& s : shared) {
            EXPECT_EQ(s.colour->GetWidth(), 1280);
            EXPECT_EQ(s.colour->GetHeight(), 720);
            for (const auto& row : s.rows)
                EXPECT_TRUE(row[0] == 1.0f && row[1] == 1.0f && row[2] == 0.0f && row[3] == 0.0f);
            if (!tree) {
                EXPECT_EQ(s.direction, nullptr);
                continue;
            }
            ASSERT_NE(s.direction, nullptr);
            EXPECT_NE(s.direction, s.colour);
            EXPECT_EQ(s.direction->GetWidth(), 1280);
        }
        // Taken away once the scene is drawn.
        EXPECT_EQ(m_driver->GetInterface()->GetSettings()->lightBufferCol, nullptr);
        EXPECT_EQ(m_driver->GetInterface()->GetSettings()->lightBufferDir, nullptr);
    }
}

// The frame's normals target and, at each step of the frame, whether it
// had its sRGB flag.
const txmTEXTURE* gNormals = nullptr;
std::vector<std::pair<std::string, bool>>* gNormalsSrgb = nullptr;

void RecordNormalsSrgb(const char* step, int32_t view, const txmTEXTURE* target)
{
    RecordStep(step, view, target);
    if (std::strcmp(step, "NRM_BUFFER") == 0)
        gNormals = target;
    if (gNormals && gNormalsSrgb)
        gNormalsSrgb->push_back({step, (gNormals->flags & txmFLAG_SRGB) != 0});
}

// The depth pre-pass stores the normals as they are, not sRGB-encoded,
// and their readers (the light buffer, the half normals) read them so:
// both follow the target's flag, off from the pre-pass on. The pool entry
// goes back sRGB with the frame, also after the two pre-passes of split
// screen, so its next borrower gets the sRGB target it takes it for.
TEST_F(GsrFrameTest, TheNormalsAreStoredLinearAndTheirEntryGoesBackSrgbWithTheFrame)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split screen" : "one view");
        BuildSet(split);
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<std::pair<std::string, bool>> seen;
            gNormals = nullptr;
            gNormalsSrgb = &seen;
            gsrSetStepTrace(RecordNormalsSrgb);
            RunFrame();
            gsrSetStepTrace(RecordStep);
            gNormalsSrgb = nullptr;
            ASSERT_NE(gNormals, nullptr);
            const STEP* depth = Find("depth", 0);
            ASSERT_NE(depth, nullptr);
            ASSERT_EQ(depth->target, gNormals) << "the pre-pass draws into the normals";
            int readers = 0;
            for (const auto& [step, srgb] : seen) {
                if (step == "depth" || step == "lbuf_tiles") {
                    EXPECT_FALSE(srgb) << step;
                    ++readers;
                }
            }
            EXPECT_EQ(readers, split ? 4 : 2);
            EXPECT_NE(gNormals->flags & txmFLAG_SRGB, 0u) << "frame " << frame;
            gNormals = nullptr;
        }
    }
}

// The frame's shadow mask (the pool entry the first view's mask is drawn
// into) and, at each step of the frame, whether it had its sRGB flag.
const txmTEXTURE* gMask = nullptr;
std::vector<std::pair<std::string, bool>>* gMaskSrgb = nullptr;

void RecordMaskSrgb(const char* step, int32_t view, const txmTEXTURE* target)
{
    RecordStep(step, view, target);
    if (std::strcmp(step, "SM_MASK2") == 0)
        gMask = target;
    if (gMask && gMaskSrgb)
        gMaskSrgb->push_back({step, (gMask->flags & txmFLAG_SRGB) != 0});
}

// The shadow mask holds amounts, no colour: its terms draw it ("shadow_lights")
// and the light buffer reads it without sRGB (both follow the target's
// flag, off while the renderer holds the mask: also when the first view
// takes it again as "SM_MASK1", and for split screen's second view). The
// pool entry goes back sRGB each time it is given back, so no other
// borrower of a full-size target gets it linear.
TEST_F(GsrFrameTest, TheShadowMaskIsStoredLinearAndItsEntryGoesBackSrgb)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split screen" : "one view");
        BuildSet(split);
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<std::pair<std::string, bool>> seen;
            gMask = nullptr;
            gMaskSrgb = &seen;
            gsrSetStepTrace(RecordMaskSrgb);
            RunFrame();
            gsrSetStepTrace(RecordStep);
            gMaskSrgb = nullptr;
            ASSERT_NE(gMask, nullptr);
            const STEP* held = Find("SM_MASK1", 0);
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(held->target, gMask) << "the first view takes the mask drawn for it";
            int readers = 0;
            for (const auto& [step, srgb] : seen) {
                if (step == "shadow_lights" || step == "lbuf_tiles") {
                    EXPECT_FALSE(srgb) << step;
                    ++readers;
                }
            }
            EXPECT_EQ(readers, split ? 4 : 2);
            EXPECT_NE(gMask->flags & txmFLAG_SRGB, 0u) << "frame " << frame;
            gMask = nullptr;
        }
    }
}

// The edge smoothing's output reaches only the final pass of the high
// dynamic range (no distortion applied over it, no bloom shrinking it):
// that pass smooths the frame as it reads it and no edge-smoothing pass is
// drawn. A distortion over the frame reads the smoothed frame, so the pass
// is drawn before it; without post-processing to take it over, the pass is
// drawn over the view as it is.
TEST_F(GsrFrameTest, TheEdgesAreSmoothedOnceEitherByTheirPassOrByTheFinalPass)
{
    ASSERT_TRUE(m_driver->GetCurrentSettings().edgeAA);
    BuildSet(false);
    RunFrame();
    ASSERT_NE(Find("hdr_tone_map"), nullptr);
    EXPECT_EQ(Find("edge_aa"), nullptr);

    vidDIP item;
    item.object = nullptr;
    vidGetDipList(5).merged.push_back(item);
    RunFrame();
    vidGetDipList(5).merged.clear();
    ASSERT_NE(Find("distortion"), nullptr);
    ASSERT_NE(Find("edge_aa"), nullptr);
    EXPECT_LT(Find("edge_aa"), Find("distortion"));
    EXPECT_EQ(ViewsOf("edge_aa").size(), 1u);

    gsrGetPostProc().InstallFramePass(nullptr);
    RunFrame();
    EXPECT_EQ(Find("hdr_tone_map"), nullptr);
    EXPECT_EQ(ViewsOf("edge_aa").size(), 1u);
    EXPECT_LT(Find("edge_aa"), Find("back_buffer"));
    // Nothing is left handed over for a later frame.
    EXPECT_FALSE(gsrGetHdr().TakeBackEdgeSmoothing());
}

TEST_F(GsrFrameTest, EachViewsLightBufferReadsTheDepthAndShadowMaskOfThatView)
{
    for (const bool split : {false, true}) {
        BuildSet(split);
        RunFrame();
        int32_t lastDepth = -2, lastMask = -2, lit = 0;
        for (const STEP& s : m_steps) {
            if (s.name == "depth")
                lastDepth = s.view;
            else if (s.name == "shadow_lights")
                lastMask = s.view;
            else if (s.name == "lbuf_tiles") {
                EXPECT_EQ(lastDepth, s.view) << "split " << split;
                EXPECT_EQ(lastMask, s.view) << "split " << split;
                ++lit;
            }
        }
        EXPECT_EQ(lit, split ? 2 : 1);
        EXPECT_EQ(ViewsOf("shadow_lights").size(), size_t(lit));
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    }
}

// The device's work (draws, clears, copies) done since the step before,
// for each step: what the frame profile times as that step.
struct STEP_WORK {
    std::string name;
    int32_t view;
    uint64_t work;
};
std::vector<STEP_WORK>* gStepWork = nullptr;
uint64_t gLastWork = 0;

void RecordStepWork(const char* step, int32_t view, const txmTEXTURE* target)
{
    RecordStep(step, view, target);
    d3dDRIVER* driver = d3dGetDeviceDriver();
    if (!gStepWork || !driver || !driver->GetDevice())
        return;
    const uint64_t work = driver->GetDevice()->SubmittedWork();
    gStepWork->push_back({step, view, work - gLastWork});
    gLastWork = work;
}

// The pre-pass's and the scene's clears are steps of their own, each
// holding its clear alone, and a queue's step follows its draws: with the
// lists empty every "queue" step holds no work (a step traced before its
// queue would hold the clear before it).
TEST_F(GsrFrameTest, TheScenesClearsAreStepsOfTheirOwnAndAQueueHoldsItsDrawsAlone)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split screen" : "one view");
        BuildSet(split);
        std::vector<STEP_WORK> steps;
        gStepWork = &steps;
        gLastWork = d3dGetDeviceDriver()->GetDevice()->SubmittedWork();
        gsrSetStepTrace(RecordStepWork);
        RunFrame();
        gsrSetStepTrace(RecordStep);
        gStepWork = nullptr;
        std::vector<int32_t> depthClears, sceneClears;
        int queues = 0;
        for (const STEP_WORK& s : steps) {
            if (s.name == "depth_clear" || s.name == "scene_clear") {
                EXPECT_EQ(s.work, 1u) << s.name << " " << s.view;
                (s.name == "depth_clear" ? depthClears : sceneClears).push_back(s.view);
            } else if (s.name == "queue") {
                EXPECT_EQ(s.work, 0u) << "queue " << s.view;
                ++queues;
            }
        }
        const std::vector<int32_t> views = split ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0};
        EXPECT_EQ(depthClears, views);
        EXPECT_EQ(sceneClears, views);
        EXPECT_GE(queues, 3 * int(views.size())) << "the opaque queue and the translucent queue's two halves";
    }
}

// The flags of the device's last clear at each "depth_clear" step.
std::vector<int64_t>* gPrepassClears = nullptr;

void RecordPrepassClear(const char* step, int32_t view, const txmTEXTURE* target)
{
    RecordStep(step, view, target);
    const d3d9NULL_SYSTEM* system = dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    if (!gPrepassClears || !system || std::strcmp(step, "depth_clear") != 0)
        return;
    const std::vector<d3d9CALL> clears = system->Calls(d3d9OP_Clear);
    gPrepassClears->push_back(clears.empty() ? -1 : clears.back().args[1]);
}

// The pre-pass clears the scene depth, the depth and the stencil, and the
// normals only where the light buffer's tiles shade pixels it did not draw
// (no depth writes and tests to keep them to the drawn ones): there the
// normals of a pixel without geometry are read. Each view of split screen
// alike.
TEST_F(GsrFrameTest, ThePrepassLeavesTheNormalsUnclearedWhereOnlyDrawnPixelsReadThem)
{
    d3d9NULL_SYSTEM* system = dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    ASSERT_NE(system, nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    for (const bool split : {false, true})
        for (const bool writes : {true, false}) {
            SCOPED_TRACE(std::string(split ? "split screen" : "one view") +
                         (writes ? ", depth writes" : ", no depth writes"));
            m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, writes);
            BuildSet(split);
            std::vector<int64_t> clears;
            gPrepassClears = &clears;
            system->SetRecording(true, false);
            gsrSetStepTrace(RecordPrepassClear);
            RunFrame();
            gsrSetStepTrace(RecordStep);
            system->SetRecording(false, false);
            system->ClearLog();
            gPrepassClears = nullptr;
            const int64_t all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
            const int64_t expected = writes ? all | d3d9CLEAR_KEEP_TARGET0 : all;
            EXPECT_EQ(clears, std::vector<int64_t>(split ? 2 : 1, expected));
        }
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, true);
}

TEST_F(GsrFrameTest, AStereoPairRendersTheScopeForTheFirstEyeAndTheInterfacePerEye)
{
    gsrSTEREO stereo;
    stereo.convergence = 2.0f;
    stereo.separation = 0.4f;
    BuildSet(false, &stereo);
    RunFrame(gsrRENDER_UI);
    EXPECT_EQ(ViewsOf("view"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ViewsOf("scope"), (std::vector<int32_t>{0}));
    EXPECT_EQ(m_uiViews, (std::vector<int32_t>{0, 1}));
    RunFrame(0);
    EXPECT_TRUE(m_uiViews.empty());
}

// What the device held when a step of the chain reported itself: the
// draws made so far, the textures of the fill pass's colour and depth
// samplers and the pixel shader's defines of the last draw.
struct DRAWN_STEP {
    std::string name;
    const txmTEXTURE* target;
    uint32_t draws;
    const d3d9BASE_TEXTURE* colourSource;
    const d3d9BASE_TEXTURE* depthSource;
    std::vector<std::string> defines;
};
std::vector<DRAWN_STEP>* gDrawn = nullptr;

d3d9NULL_SYSTEM* FrameNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

void RecordDrawnStep(const char* step, int32_t view, const txmTEXTURE* target)
{
    RecordStep(step, view, target);
    const d3d9NULL_SYSTEM* system = FrameNullSystem();
    const d3d9NULL_DEVICE* device = system ? system->Device() : nullptr;
    if (!gDrawn || !device)
        return;
    DRAWN_STEP s{step, target, device->DrawCount(), device->Texture(3), device->Texture(4), {}};
    if (!system->Snapshots().empty())
        s.defines = system->Snapshots().back().psDefines;
    gDrawn->push_back(std::move(s));
}

// The frame with the engine's passes in their slots and stand-in shader
// sources, so that the screen passes reach the device and its snapshots
// name each draw's defines.
class GsrDownscaleTest : public GsrFrameTest {
protected:
    void SetUp() override
    {
        GsrFrameTest::SetUp();
        ASSERT_NE(FrameNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        RegisterAllPasses();
        ASSERT_TRUE(m_shaders.Install("gsr_downscale", m_driver->CreateShaderCompiler()));
        gDrawn = &m_drawn;
        gsrSetStepTrace(RecordDrawnStep);
    }
    void TearDown() override
    {
        gDrawn = nullptr;
        vidGetDipList(kParticles).merged.clear();
        m_shaders.PutBack();
        GsrFrameTest::TearDown();
        m_shaders.Remove();
        // After the driver's stop: the pooled records go back through their
        // passes.
        vidClearPasses();
    }
    static bool Has(const DRAWN_STEP& s, const char* define)
    {
        return std::find(s.defines.begin(), s.defines.end(), define) != s.defines.end();
    }

    const DRAWN_STEP* Drawn(const char* name) const
    {
        for (const DRAWN_STEP& s : m_drawn)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    static constexpr int kParticles = 2;
    std::vector<DRAWN_STEP> m_drawn;
    tvxtest::PASS_SHADER_CACHE m_shaders;
};

// A fog volume in sight has its back faces drawn beside the depth
// pre-pass, not into a target of their own: the pre-pass binds a third,
// full-size target and leaves it out of its clear, the back faces' draw
// writes that target alone over a quarter of it from the top left, cleared
// alone first, and the volume's fog reads it over that share. No draw of the frame has the back faces' target as its
// first. (That the pre-pass's own draws leave it alone, the OpenGL device's pixels show: tests/shaders.)
TEST_F(GsrDownscaleTest, AVolumesBackFacesAreDrawnBesideThePrePass)
{
    gsrClearFogVolumes();
    gsrFOG_VOLUME volume;
    volume.box.Set({-1.0f, -1.0f, -7.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                   {2.0f, 2.0f, 2.0f});
    volume.density = 1.0f;
    gsrAddFogVolume(volume);
    BuildSet(false);
    RunFrame();
    d3d9NULL_SYSTEM* system = FrameNullSystem();
    system->SetRecording(true, true);
    system->ClearLog();
    BuildSet(false);
    RunFrame();
    const std::vector<d3d9DRAW_SNAPSHOT> draws = system->Snapshots();
    const std::vector<d3d9CALL> clears = system->Calls(d3d9OP_Clear);
    system->SetRecording(false, false);
    system->ClearLog();
    gsrClearFogVolumes();
    // The pre-pass's clear leaves the target out; the image's own pixels
    // are cleared before the faces are drawn into them.
    const int64_t prepass = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL | d3d9CLEAR_KEEP_TARGET2;
    const int64_t image = D3DCLEAR_TARGET | d3d9CLEAR_KEEP_TARGET0 | d3d9CLEAR_KEEP_TARGET1;
    const auto prepassClear = std::find_if(clears.begin(), clears.end(), [&](const d3d9CALL& c) {
        return (c.args[1] & ~int64_t(d3d9CLEAR_KEEP_TARGET0)) == prepass;
    });
    ASSERT_NE(prepassClear, clears.end());
    EXPECT_TRUE(std::any_of(prepassClear, clears.end(),
                            [&](const d3d9CALL& c) { return c.args[0] == 1 && c.args[1] == image; }));
    auto has = [](const d3d9DRAW_SNAPSHOT& d, const char* define) {
        return std::find(d.psDefines.begin(), d.psDefines.end(), define) != d.psDefines.end();
    };
    const auto back = std::find_if(draws.begin(), draws.end(),
                                   [&](const d3d9DRAW_SNAPSHOT& d) { return has(d, "ZFILL_W_IN_TARGET2"); });
    ASSERT_NE(back, draws.end());
    const uint32_t target = back->renderTargets[2];
    ASSERT_NE(target, 0u);
    EXPECT_NE(back->renderTargets[1], 0u);
    EXPECT_EQ(back->renderStates[D3DRS_COLORWRITEENABLE], 0u);
    EXPECT_EQ(back->renderStates[D3DRS_COLORWRITEENABLE1], 0u);
    EXPECT_EQ(back->renderStates[D3DRS_COLORWRITEENABLE2], 0xFu);
    EXPECT_EQ(back->viewport.X, 0u);
    EXPECT_EQ(back->viewport.Width, 1280u / 4u);
    EXPECT_EQ(back->viewport.Height, 720u / 4u);
    for (const d3d9DRAW_SNAPSHOT& d : draws)
        EXPECT_NE(d.renderTargets[0], target);
    const auto fog = std::find_if(draws.begin(), draws.end(),
                                  [&](const d3d9DRAW_SNAPSHOT& d) { return has(d, "FOG_PASS_VOLUME_MASK"); });
    ASSERT_NE(fog, draws.end());
    EXPECT_NE(fog->textures[d3d9SamplerSlot(4)], 0u);
    EXPECT_FLOAT_EQ(fog->psConstants[47][0], 0.25f);
    EXPECT_FLOAT_EQ(fog->psConstants[47][1], 0.25f);
}

// Each downscaled target is drawn with the fill pass's depth downsampling
// only for a step that reads it: the half depth (from the scene depth) for
// half-size particles and the motion blur, the half normals (from the scene
// depth and the normals target) for the motion blur alone, no quarter-size
// depth for any of them, and nothing without a reader: full-size particles
// test the main depth. The particle size is the one this frame measured
// from the last one's overdraw (four or more halves them), taken before the
// half depth is drawn.
TEST_F(GsrDownscaleTest, EachDownscaledTargetIsDrawnOnlyForAStepThatReadsIt)
{
    d3d9NULL_SYSTEM* system = static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    const uint32_t pixels = 1280u * 720u;   // of the full-size particle buffer
    enum READER { NONE, FULL_SIZE_PARTICLES, HALF_SIZE_PARTICLES, MOTION_BLUR };
    struct CASE {
        READER reader;
        const char* name;
        std::vector<std::string> drawn;   // the chain's steps, in order
    };
    const CASE cases[] = {
        {NONE, "no reader", {}},
        {FULL_SIZE_PARTICLES, "full-size particles", {}},
        {HALF_SIZE_PARTICLES, "half-size particles", {"depth_half"}},
        {MOTION_BLUR, "motion blur", {"depth_half", "normals_half"}},
    };
    const char* const chain[] = {"depth_half", "depth_quarter", "normals_half", "depth_quarter_max"};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        gsrGetPostProc().Reset();
        vidGetDipList(kParticles).merged.clear();
        const bool particles = c.reader == FULL_SIZE_PARTICLES || c.reader == HALF_SIZE_PARTICLES;
        if (particles)
            vidGetDipList(kParticles).merged.push_back(vidDIP{});
        if (c.reader == MOTION_BLUR) {
            ASSERT_TRUE(gsrGetPostProc().SetEffect(0, gsrPP_MOTION_BLUR_PARAMS{}));
            gsrGetPostProc().Update(0, 0.0f);
        }
        system->QueryAnswers().occlusionPixels = c.reader == HALF_SIZE_PARTICLES ? pixels / 3u * 4u : 0u;
        m_renderer->SetMeasuredOverdraw(0, 0.0f);
        BuildSet(false);
        // The first frame measures the overdraw its full-size particles
        // reach; the second draws at the size that gives.
        if (particles)
            RunFrame();
        m_drawn.clear();
        RunFrame();
        gsrReleaseOverdrawQueries(*m_driver);
        if (particles) {
            EXPECT_EQ(m_renderer->GetFullSizeParticles(0), c.reader == FULL_SIZE_PARTICLES);
        }
        std::vector<std::string> drawn;
        for (const DRAWN_STEP& s : m_drawn)
            if (std::find(std::begin(chain), std::end(chain), s.name) != std::end(chain))
                drawn.push_back(s.name);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
        if (c.drawn.empty())
            continue;
        const STEP* sceneNormals = Find("NRM_BUFFER");
        const STEP* half = Find("DOWNSCALE_DEPTH_HALF", 0);
        ASSERT_TRUE(sceneNormals && sceneNormals->target && half && half->target);
        const txmTEXTURE* sceneDepth = m_driver->GetInterface()->GetSettings()->floatTarget;
        ASSERT_NE(sceneDepth, nullptr);
        uint32_t drawsBefore = 0;
        for (const DRAWN_STEP& s : m_drawn) {
            if (s.name == c.drawn.front())
                break;
            drawsBefore = s.draws;
        }
        for (const std::string& step : c.drawn) {
            const DRAWN_STEP* s = Drawn(step.c_str());
            ASSERT_NE(s, nullptr) << step;
            EXPECT_EQ(s->draws, drawsBefore + 1) << step << ": one quad";
            drawsBefore = s->draws;
            EXPECT_TRUE(Has(*s, "DEPTH_DOWNSAMPLE")) << step;
            EXPECT_TRUE(Has(*s, "DEPTH_DOWNSAMPLE_MIN_DEPTH")) << step;
            EXPECT_EQ(Has(*s, "DEPTH_DOWNSAMPLE_NORMALS"), step == "normals_half") << step;
            EXPECT_EQ(s->depthSource, sceneDepth->deviceTexture) << step;
            if (step == "normals_half") {
                EXPECT_EQ(s->colourSource, sceneNormals->target->deviceTexture);
            }
        }
        EXPECT_EQ(Drawn("depth_half")->target, half->target);
    }
}

// Particles listed for the view make its particle buffer, but only a
// buffer a draw reached is merged into the image (one quad, the merge's
// variant): one left clear (every listed particle out of sight) would
// merge to the image unchanged.
TEST_F(GsrDownscaleTest, OnlyAParticleBufferADrawReachedIsMerged)
{
    vidGetDipList(kParticles).merged.clear();
    for (const bool draws : {false, true}) {
        SCOPED_TRACE(draws ? "a particle drawn" : "nothing drawn");
        gsrPARTICLES_HOOK hook;
        hook.pending = [](int32_t view) { return view == 0; };
        if (draws)
            hook.draw = [](vidREND_DRIVER&, const m3dCAMERA*, int32_t, int32_t group) {
                if (group == 0)
                    vidGetDriver()->Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
            };
        gsrSetParticlesHook(hook);
        BuildSet(false);
        m_drawn.clear();
        RunFrame();
        gsrSetParticlesHook(gsrPARTICLES_HOOK{});
        EXPECT_NE(Find("PARTBUFFER_FP", 0), nullptr);
        const DRAWN_STEP* particles = Drawn("particles");
        const DRAWN_STEP* merge = Drawn("composite");
        ASSERT_NE(particles, nullptr);
        ASSERT_EQ(merge != nullptr, draws);
        if (merge) {
            EXPECT_EQ(merge->draws, particles->draws + 1);
            EXPECT_TRUE(Has(*merge, "PASS_MERGE"));
        }
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    }
}

// The full-size particles of the frame's one view go into their buffer
// bound first beside the view's shadow mask second, the mask's own set of
// targets (one batch of a tiled rasteriser for both), written alone (the
// mask's colour writes off) after the mask's terms and before the light
// buffer reads the mask; the buffer is merged as one drawn on its own
// would be. Split screen draws each view's particles into their buffer
// alone, as before.
TEST_F(GsrDownscaleTest, TheOneViewsFullSizeParticlesAreDrawnBesideItsShadowMask)
{
    struct BOUND {
        const txmTEXTURE* colour0 = nullptr;
        const txmTEXTURE* colour1 = nullptr;
        uint32_t writes0 = 0, writes1 = 0;
    };
    static std::vector<BOUND> bound;
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split screen" : "one view");
        bound.clear();
        gsrPARTICLES_HOOK hook;
        hook.pending = [](int32_t) { return true; };
        hook.draw = [](vidREND_DRIVER&, const m3dCAMERA*, int32_t, int32_t group) {
            if (group != 0)
                return;
            const vidRENDER_TARGETS& targets = vidGetDriver()->GetCurrentTargets();
            const d3d9NULL_DEVICE* device = FrameNullSystem()->Device();
            bound.push_back(BOUND{targets.color0, targets.color1, device->RenderState(D3DRS_COLORWRITEENABLE),
                                  device->RenderState(D3DRS_COLORWRITEENABLE1)});
            vidGetDriver()->Clear(vidCLEAR_TARGET | vidCLEAR_KEEP_TARGET1, vidCLEAR_RECORD{});
        };
        gsrSetParticlesHook(hook);
        m_renderer->SetMeasuredOverdraw(0, 0.0f);
        m_renderer->SetMeasuredOverdraw(1, 0.0f);
        BuildSet(split);
        m_drawn.clear();
        RunFrame();
        gsrSetParticlesHook(gsrPARTICLES_HOOK{});
        ASSERT_EQ(bound.size(), split ? 2u : 1u);
        const STEP* buffer = Find("PARTBUFFER_FP", 0);
        const STEP* mask = Find("SM_MASK2");
        ASSERT_TRUE(buffer && buffer->target && mask && mask->target);
        EXPECT_EQ(bound[0].colour0, buffer->target);
        EXPECT_EQ(bound[0].colour1, split ? nullptr : mask->target);
        EXPECT_EQ(bound[0].writes0, 0xFu);
        EXPECT_EQ(bound[0].writes1, split ? 0xFu : 0u);
        // After the view's mask terms and before its light buffer either way.
        std::vector<std::string> order;
        for (const STEP& step : m_steps)
            if (step.name == "shadow_lights" || step.name == "particles" || step.name == "lbuf_tiles")
                order.push_back(step.name + " " + std::to_string(step.view));
        const std::vector<std::string> expected =
            split ? std::vector<std::string>{"shadow_lights 0", "particles 0", "lbuf_tiles 0",
                                             "shadow_lights 1", "particles 1", "lbuf_tiles 1"}
                  : std::vector<std::string>{"shadow_lights 0", "particles 0", "lbuf_tiles 0"};
        EXPECT_EQ(order, expected);
        const DRAWN_STEP* merge = Drawn("composite");
        ASSERT_NE(merge, nullptr);
        EXPECT_TRUE(Has(*merge, "PASS_MERGE"));
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    }
}

// The frame may order steps that read nothing of each other as the device
// draws them best, but a step that reads a depth comes after the step that
// wrote it for its view: the shadow mask's terms, the half depth and the
// light buffer after the view's pre-pass (and before the next view's
// overwrites the scene depth), half-size particles (their buffer tests
// against the half depth) after the half depth drawn from that pre-pass.
TEST_F(GsrDownscaleTest, EveryReaderOfADepthFollowsItsWriterInItsView)
{
    d3d9NULL_SYSTEM* system = static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split screen" : "one view");
        gsrPARTICLES_HOOK hook;
        hook.pending = [](int32_t) { return true; };
        gsrSetParticlesHook(hook);
        // An overdraw of four halves every view's particles from the
        // second frame on.
        system->QueryAnswers().occlusionPixels = 1280u * 720u / 3u * 4u;
        for (int32_t view = 0; view < 2; ++view)
            m_renderer->SetMeasuredOverdraw(view, 0.0f);
        BuildSet(split);
        RunFrame();
        RunFrame();
        gsrReleaseOverdrawQueries(*m_driver);
        system->QueryAnswers().occlusionPixels = 0u;
        gsrSetParticlesHook(gsrPARTICLES_HOOK{});
        // The view whose pre-pass last wrote the scene depth, and the view
        // whose scene depth the half depth was last drawn from (-2: none).
        int32_t depthOf = -2, halfOf = -2;
        std::vector<std::string> read;
        for (const STEP& s : m_steps) {
            if (s.name == "depth") {
                depthOf = s.view;
            } else if (s.name == "depth_half") {
                halfOf = depthOf;
                read.push_back("depth_half " + std::to_string(depthOf));
            } else if (s.name == "shadow_lights" || s.name == "lbuf_tiles") {
                EXPECT_EQ(depthOf, s.view) << s.name;
                read.push_back(s.name + " " + std::to_string(s.view));
            } else if (s.name == "particles") {
                // Soft particles fade against the scene depth itself.
                EXPECT_EQ(depthOf, s.view) << s.name;
                EXPECT_EQ(halfOf, s.view) << s.name;
                read.push_back(s.name + " " + std::to_string(s.view));
            }
        }
        // Every reader ran, once a view.
        std::vector<std::string> expected;
        for (int32_t view = 0; view < (split ? 2 : 1); ++view)
            for (const char* step : {"shadow_lights", "depth_half", "lbuf_tiles", "particles"})
                expected.push_back(std::string(step) + " " + std::to_string(view));
        std::sort(read.begin(), read.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(read, expected);
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    }
}

// The particle buffer's three groups: the particle system's two (the
// common and the alpha-tested particles), then the render queue's particle
// items over every key, once: each item drawn in every group would blend
// into the buffer three times.
std::vector<std::string> gParticleDraws;

TEST_F(GsrDownscaleTest, TheParticleQueueIsDrawnOnceAfterTheParticleSystemsGroups)
{
    vidGetDipList(kParticles).merged.clear();
    gParticleDraws.clear();
    gsrPARTICLES_HOOK hook;
    hook.pending = [](int32_t view) { return view == 0; };
    hook.draw = [](vidREND_DRIVER&, const m3dCAMERA*, int32_t view, int32_t group) {
        gParticleDraws.push_back("view " + std::to_string(view) + " group " + std::to_string(group));
    };
    gsrSetParticlesHook(hook);
    vidSetDrawRangeHook([](int list, const vidDRAW_KEY& key, uint32_t pass) {
        if (list == kParticles)
            gParticleDraws.push_back("queue " + std::to_string(key.group >> 8) + " keys " + std::to_string(key.low) +
                                     "-" + std::to_string(key.high) + " pass " + std::to_string(pass));
    });
    BuildSet(false);
    RunFrame();
    vidSetDrawRangeHook(nullptr);
    gsrSetParticlesHook(gsrPARTICLES_HOOK{});
    EXPECT_EQ(gParticleDraws, (std::vector<std::string>{"view 0 group 0", "view 0 group 1", "view 0 group 2",
                                                        "queue 0 keys 0-255 pass 256"}));
}

// The particle merge covers the particles' bound grown by the buffer's
// margin, and the whole image when the bound is not known or the camera
// does not map onto the whole image.
TEST(GsrParticleMerge, CoversTheParticlesBoundOrTheWholeImage)
{
    txmTEXTURE image{"PARTICLE_MERGE_IMAGE"};
    image.width = 1280;
    image.height = 720;
    m3dCAMERA camera;
    camera.SetViewport(0.0f, 0.0f, 1280.0f, 720.0f);
    m3dCAMERA split;
    split.SetViewport(0.0f, 0.0f, 1280.0f, 360.0f);
    const float bound[4] = {100.25f, 200.5f, 300.75f, 400.0f};
    struct CASE {
        const char* what;
        const float* bound;
        const m3dCAMERA* camera;
        bool fullSize;
        gsrSCREEN_RECT expected;
    };
    const CASE cases[] = {
        {"full size", bound, &camera, true, {98, 198, 303, 402}},
        {"half size", bound, &camera, false, {92, 192, 309, 408}},
        {"not known", nullptr, &camera, true, {0, 0, 1280, 720}},
        {"no camera", bound, nullptr, true, {0, 0, 1280, 720}},
        {"a camera over part of the image", bound, &split, true, {0, 0, 1280, 720}},
    };
    for (const CASE& c : cases) {
        const gsrSCREEN_RECT r = gsrParticleMergeRect(c.bound, c.camera, &image, c.fullSize);
        EXPECT_EQ(r.x0, c.expected.x0) << c.what;
        EXPECT_EQ(r.y0, c.expected.y0) << c.what;
        EXPECT_EQ(r.x1, c.expected.x1) << c.what;
        EXPECT_EQ(r.y1, c.expected.y1) << c.what;
    }
}

// The particle buffer over frames, drawn into a model of its pixels with
// the pool's real lending stamps: each use clears what
// gsrParticleClearRect asks, draws its particles (the buffer pixels whose
// centres lie in the bound) and leaves the state the renderer leaves.
// Between frames another borrower may scribble over the target, the
// targets be made again or resized. Every pixel the merge reads must hold
// this use's particles or the clear value.
// The buffer pixels a merge rectangle covers: scaled to the buffer and
// rounded outward, held to it; the whole buffer when there is no image to
// scale from (the merge's rectangle is then empty, though particles drew).
TEST(GsrParticleMerge, TheBufferRectangleCoversTheMergesPixelsOrTheWholeBuffer)
{
    const struct {
        const char* what;
        gsrSCREEN_RECT area;
        int32_t imageWidth, imageHeight, bufferWidth, bufferHeight;
        gsrSCREEN_RECT want;
    } cases[] = {
        {"the same size", {3, 4, 10, 12}, 64, 48, 64, 48, {3, 4, 10, 12}},
        {"half size, rounded outward", {3, 5, 10, 13}, 64, 48, 32, 24, {1, 2, 5, 7}},
        {"past the image", {-8, -2, 80, 50}, 64, 48, 32, 24, {0, 0, 32, 24}},
        {"an empty rectangle", {5, 5, 5, 9}, 64, 48, 32, 24, {}},
        {"no image, an empty rectangle", {}, 0, 0, 32, 24, {0, 0, 32, 24}},
    };
    for (const auto& c : cases) {
        const gsrSCREEN_RECT got =
            gsrParticleBufferRect(c.area, c.imageWidth, c.imageHeight, c.bufferWidth, c.bufferHeight);
        EXPECT_TRUE(got.x0 == c.want.x0 && got.y0 == c.want.y0 && got.x1 == c.want.x1 && got.y1 == c.want.y1)
            << c.what << ": " << got.x0 << "," << got.y0 << " " << got.x1 << "," << got.y1;
    }
}

TEST(GsrParticleMerge, EveryPixelTheMergeReadsHoldsThisUsesParticlesOrTheClearValue)
{
    enum BETWEEN { NOTHING, NO_PARTICLES, OTHER_USER, RECREATED, RESIZED };
    struct USE {
        bool drawn;
        const float* bound;   // image pixels; null: not known
    };
    struct FRAME {
        BETWEEN before;
        std::vector<USE> uses;   // one per view
        bool partialClear;       // the first use clears less than the whole buffer
    };
    struct CASE {
        const char* what;
        std::vector<FRAME> frames;
    };
    static const float small[4] = {20.0f, 16.0f, 28.0f, 24.0f};
    static const float large[4] = {8.0f, 6.0f, 50.0f, 40.0f};
    static const float left[4] = {1.0f, 2.0f, 12.0f, 10.0f};
    static const float right[4] = {44.0f, 30.0f, 63.5f, 47.5f};
    const CASE cases[] = {
        {"growing", {{NOTHING, {{true, small}}, false}, {NOTHING, {{true, large}}, true}}},
        {"shrinking", {{NOTHING, {{true, large}}, false}, {NOTHING, {{true, small}}, true}}},
        {"moving",
         {{NOTHING, {{true, left}}, false}, {NOTHING, {{true, right}}, true}, {NOTHING, {{true, left}}, true}}},
        {"vanishing",
         {{NOTHING, {{true, large}}, false}, {NOTHING, {{false, nullptr}}, true}, {NOTHING, {{true, small}}, true}}},
        {"a frame without particles",
         {{NOTHING, {{true, right}}, false}, {NO_PARTICLES, {}, false}, {NOTHING, {{true, left}}, true}}},
        {"not known",
         {{NOTHING, {{true, nullptr}}, false}, {NOTHING, {{true, small}}, false}, {NOTHING, {{true, left}}, true}}},
        {"lent to another user", {{NOTHING, {{true, left}}, false}, {OTHER_USER, {{true, right}}, false}}},
        {"recreated", {{NOTHING, {{true, left}}, false}, {RECREATED, {{true, right}}, false}}},
        {"resized", {{NOTHING, {{true, left}}, false}, {RESIZED, {{true, right}}, false}}},
        {"two views",
         {{NOTHING, {{true, left}, {true, right}}, false},
          {NOTHING, {{true, small}, {true, large}}, true},
          {NOTHING, {{true, right}, {false, nullptr}}, true}}},
    };
    for (const bool fullSize : {true, false}) {
        for (const CASE& c : cases) {
            const std::string what = std::string(c.what) + (fullSize ? " (full size)" : " (half size)");
            txmMANAGER manager;
            ASSERT_EQ(manager.CreateRenderTargets(), 1);
            txmRENDER_TARGET_TABLE& table = manager.GetRenderTargets();
            const uint32_t kind =
                TXM_RTMGR_ARGB_16F | (fullSize ? TXM_RTMGR_FULLSCREEN_TARGET : TXM_RTMGR_HALFSCREEN_TARGET);
            txmTEXTURE image{"PARTICLE_MERGE_IMAGE"};
            image.width = 64;
            image.height = 48;
            int32_t width = fullSize ? 64 : 32;
            int32_t height = fullSize ? 48 : 24;
            // The buffer's pixels: 0 the clear value, -1 another user's,
            // else the number of the use that drew there.
            std::vector<int32_t> pixels(size_t(width) * height, -1);
            gsrPARTICLE_BUFFER_STATE states[txmRENDER_TARGET_TABLE::kEntryCount];
            const auto fill = [&](const gsrSCREEN_RECT& r, int32_t value) {
                for (int32_t y = r.y0; y < r.y1; ++y)
                    for (int32_t x = r.x0; x < r.x1; ++x)
                        pixels[size_t(y) * width + x] = value;
            };
            int32_t use = 0;
            for (size_t f = 0; f < c.frames.size(); ++f) {
                const FRAME& frame = c.frames[f];
                if (frame.before == OTHER_USER) {
                    txmTEXTURE* other = manager.AcquireRenderTarget(kind, "other");
                    fill({0, 0, width, height}, -1);
                    manager.ReleaseRenderTarget(other);
                } else if (frame.before == RECREATED) {
                    manager.CreateRenderTargets();
                    fill({0, 0, width, height}, -1);
                } else if (frame.before == RESIZED) {
                    image.width = 80;
                    image.height = 60;
                    width = fullSize ? 80 : 40;
                    height = fullSize ? 60 : 30;
                    pixels.assign(size_t(width) * height, -1);
                }
                m3dCAMERA camera;
                camera.SetViewport(0.0f, 0.0f, float(image.width), float(image.height));
                for (size_t u = 0; u < frame.uses.size(); ++u) {
                    const USE& view = frame.uses[u];
                    ++use;
                    txmTEXTURE* buffer = manager.AcquireRenderTarget(kind, "PARTBUFFER_FP");
                    const int32_t entry = table.IndexOf(buffer);
                    ASSERT_GE(entry, 0) << what;
                    gsrPARTICLE_BUFFER_STATE& state = states[entry];
                    const gsrSCREEN_RECT clear =
                        gsrParticleClearRect(state, table.GetEntry(entry).lendBefore, width, height);
                    fill(clear, 0);
                    if (u == 0) {
                        const bool partial = clear.x0 > 0 || clear.y0 > 0 || clear.x1 < width || clear.y1 < height;
                        EXPECT_EQ(partial, frame.partialClear) << what << ", frame " << f;
                    }
                    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), int64_t(pixels.size()))
                        << what << ", frame " << f << ": the cleared buffer holds old pixels";
                    // Draw: the pixels whose centres, in image pixels, lie in
                    // the bound (the whole buffer for an unknown one).
                    const float sx = float(image.width) / float(width);
                    const float sy = float(image.height) / float(height);
                    if (view.drawn)
                        for (int32_t y = 0; y < height; ++y)
                            for (int32_t x = 0; x < width; ++x) {
                                const float cx = (float(x) + 0.5f) * sx;
                                const float cy = (float(y) + 0.5f) * sy;
                                if (!view.bound || (cx >= view.bound[0] && cx < view.bound[2] && cy >= view.bound[1] &&
                                                    cy < view.bound[3]))
                                    pixels[size_t(y) * width + x] = use;
                            }
                    const gsrSCREEN_RECT area = gsrParticleMergeRect(view.bound, &camera, &image, fullSize);
                    const gsrSCREEN_RECT read = gsrParticleBufferRect(area, image.width, image.height, width, height);
                    // The merge reads its rectangle and a texel around it
                    // (filtering): this use's particles or the clear value.
                    for (int32_t y = std::max(read.y0 - 1, 0); y < std::min(read.y1 + 1, height); ++y)
                        for (int32_t x = std::max(read.x0 - 1, 0); x < std::min(read.x1 + 1, width); ++x) {
                            const int32_t p = pixels[size_t(y) * width + x];
                            EXPECT_TRUE(p == 0 || p == use) << what << ", frame " << f << ", view " << u << ": pixel "
                                                            << x << "," << y << " holds " << p;
                        }
                    // Every particle pixel lies in the rectangle left as written.
                    state.lend = table.GetEntry(entry).lend;
                    state.width = width;
                    state.height = height;
                    state.written = view.drawn ? read : gsrSCREEN_RECT{};
                    for (int32_t y = 0; y < height; ++y)
                        for (int32_t x = 0; x < width; ++x)
                            if (pixels[size_t(y) * width + x] != 0) {
                                EXPECT_TRUE(x >= read.x0 && x < read.x1 && y >= read.y0 && y < read.y1)
                                    << what << ", frame " << f << ": pixel " << x << "," << y << " outside";
                            }
                    manager.ReleaseRenderTarget(buffer);
                }
            }
        }
    }
}

TEST_F(GsrDownscaleTest, TheShadowMaskAndTheHalfNormalsReachTheirReadersInTheSameEntries)
{
    BuildSet(false);
    // The motion blur reads the half normals: the downscale draws them.
    ASSERT_TRUE(gsrGetPostProc().SetEffect(0, gsrPP_MOTION_BLUR_PARAMS{}));
    gsrGetPostProc().Update(0, 0.0f);
    RunFrame();
    const STEP* mask2 = Find("SM_MASK2");
    const STEP* mask1 = Find("SM_MASK1", 0);
    ASSERT_NE(mask2, nullptr);
    ASSERT_NE(mask1, nullptr);
    ASSERT_NE(mask2->target, nullptr);
    EXPECT_EQ(mask1->target, mask2->target);
    const STEP* downscaled = Find("NORMALS_HALFSCREEN", -1);
    const STEP* inView = Find("NORMALS_HALFSCREEN", 0);
    const STEP* post = Find("postproc_normals", 0);
    ASSERT_NE(downscaled, nullptr);
    ASSERT_NE(inView, nullptr);
    ASSERT_NE(post, nullptr);
    ASSERT_NE(downscaled->target, nullptr);
    EXPECT_EQ(inView->target, downscaled->target);
    EXPECT_EQ(post->target, downscaled->target);
    // The downscale drew the half normals into that entry.
    const STEP* written = Find("normals_half");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->target, downscaled->target);
}

TEST_F(GsrFrameTest, MeasuredOverdrawOfFourHalvesTheNextFramesParticles)
{
    d3d9NULL_SYSTEM* system = static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    const uint32_t pixels = 1280u * 720u;   // of the full-size particle buffer
    struct CASE {
        uint32_t counted;   // by each of the three groups
        bool halfAfter;
    };
    // 3 x 4/3 is exactly 4.0; 3 x 1.33 is 3.99.
    const CASE cases[] = {{pixels / 3u * 4u, true}, {uint32_t(double(pixels) * 1.33), false}};
    // A particle item in the frame: without one the pass is not drawn.
    vidGetDipList(2).merged.push_back(vidDIP{});
    for (const CASE& c : cases) {
        system->QueryAnswers().occlusionPixels = c.counted;
        m_renderer->SetMeasuredOverdraw(0, 0.0f);
        BuildSet(false);
        RunFrame();   // measures at full size
        const STEP* first = Find("PARTBUFFER_FP", 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->target, nullptr);
        EXPECT_EQ(first->target->GetWidth(), 1280) << c.counted;
        RunFrame();
        EXPECT_EQ(m_renderer->GetFullSizeParticles(0), !c.halfAfter) << c.counted;
        const STEP* next = Find("PARTBUFFER_FP", 0);
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next->target, nullptr);
        EXPECT_EQ(next->target->GetWidth(), c.halfAfter ? 640 : 1280) << c.counted;
        EXPECT_EQ(Find("PART_RT_EDGES", 0) != nullptr, c.halfAfter) << c.counted;
        gsrReleaseOverdrawQueries(*m_driver);
    }
    vidGetDipList(2).merged.clear();
}

// With ambient occlusion on, the occlusion mask of a view that draws its
// fog mask (here for a fog volume in sight) is drawn whether the particles
// are drawn at full size or at half size beside their edges (both
// half-size targets of the occlusion are taken while the half normals are
// held); the frame lends every target back.
TEST_F(GsrFrameTest, TheOcclusionMaskIsDrawnBesideFullAndHalfSizeParticles)
{
    d3d9NULL_SYSTEM* system = static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    gsrClearFogVolumes();
    gsrFOG_VOLUME volume;
    volume.box.Set({-1.0f, -1.0f, -7.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                   {2.0f, 2.0f, 2.0f});
    gsrAddFogVolume(volume);
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    vidSETTINGS settings = before;
    settings.ssao = 1;
    m_driver->SetCurrentSettings(settings);
    vidGetDipList(2).merged.push_back(vidDIP{});
    const uint32_t pixels = 1280u * 720u;
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half ? "half-size particles" : "full-size particles");
        system->QueryAnswers().occlusionPixels = half ? pixels / 3u * 4u : 0u;
        m_renderer->SetMeasuredOverdraw(0, 0.0f);
        BuildSet(false);
        RunFrame();
        RunFrame();
        ASSERT_EQ(Find("PART_RT_EDGES", 0) != nullptr, half);
        ASSERT_NE(Find("FOG_MASK", 0), nullptr);
        const STEP* mask = Find("ssao_mask", 0);
        ASSERT_NE(mask, nullptr);
        EXPECT_NE(mask->target, nullptr);
        const STEP* edges = Find("PART_RT_EDGES", 0);
        if (edges) {
            EXPECT_NE(edges->target, nullptr);
        }
        gsrReleaseOverdrawQueries(*m_driver);
    }
    vidGetDipList(2).merged.clear();
    m_driver->SetCurrentSettings(before);
    gsrClearFogVolumes();
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    const txmRENDER_TARGET_TABLE& table = txmGetManager()->GetRenderTargets();
    for (int32_t i = 0; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i)
        EXPECT_EQ(table.GetEntry(i).inUse, 0u) << table.GetEntry(i).user.CStr();
}

// A fog volume in sight blends over the image itself where the device
// blends alpha apart from colour: the view takes no fog mask, and with
// ambient occlusion off draws no occlusion mask either. With occlusion on
// the volume goes through the mask, which carries the occlusion to the
// image.
TEST_F(GsrFrameTest, AVolumeTakesTheFogMaskOnlyWithOcclusionOn)
{
    gsrClearFogVolumes();
    gsrFOG_VOLUME volume;
    volume.box.Set({-1.0f, -1.0f, -7.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                   {2.0f, 2.0f, 2.0f});
    gsrAddFogVolume(volume);
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    ASSERT_TRUE(m_driver->HasState(vidSTATE_SEPARATE_ALPHA));
    for (const bool occlusion : {false, true}) {
        SCOPED_TRACE(occlusion ? "occlusion on" : "occlusion off");
        vidSETTINGS settings = before;
        settings.ssao = occlusion ? 1 : 0;
        m_driver->SetCurrentSettings(settings);
        BuildSet(false);
        RunFrame();
        RunFrame();
        EXPECT_EQ(Find("FOG_MASK", 0) != nullptr, occlusion);
        if (!occlusion) {
            EXPECT_EQ(Find("ssao_mask", 0), nullptr);
        }
    }
    m_driver->SetCurrentSettings(before);
    gsrClearFogVolumes();
}

// Full-size particles are drawn into their buffer ahead of the view's
// other steps, half-size ones after the scene; at either size the merge
// comes after the buffer is drawn and after the scene's steps, over the
// image they drew.
TEST_F(GsrDownscaleTest, TheParticlesMergeFollowsTheirBufferAndTheSceneAtEitherSize)
{
    d3d9NULL_SYSTEM* system = static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    const uint32_t pixels = 1280u * 720u;
    vidGetDipList(2).merged.push_back(vidDIP{});
    // A particle drawn into the buffer: the merge follows.
    gsrPARTICLES_HOOK hook;
    hook.pending = [](int32_t view) { return view == 0; };
    hook.draw = [](vidREND_DRIVER&, const m3dCAMERA*, int32_t, int32_t group) {
        if (group == 0)
            vidGetDriver()->Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
    };
    gsrSetParticlesHook(hook);
    struct UNHOOK {
        ~UNHOOK() { gsrSetParticlesHook(gsrPARTICLES_HOOK{}); }
    } unhook;
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half ? "half-size particles" : "full-size particles");
        system->QueryAnswers().occlusionPixels = half ? pixels / 3u * 4u : 0u;
        m_renderer->SetMeasuredOverdraw(0, 0.0f);
        BuildSet(false);
        RunFrame();
        RunFrame();
        ASSERT_EQ(m_renderer->GetFullSizeParticles(0), !half);
        const auto at = [&](const char* name) {
            const STEP* step = Find(name);
            return step ? int64_t(step - m_steps.data()) : int64_t(-1);
        };
        const int64_t drawn = at("particles"), scene = at("effects"), merged = at("composite");
        ASSERT_GE(drawn, 0);
        ASSERT_GE(scene, 0);
        ASSERT_GE(merged, 0);
        EXPECT_LT(drawn, merged);
        EXPECT_LT(scene, merged);
        EXPECT_EQ(drawn < at("lbuf_tiles"), !half);
        gsrReleaseOverdrawQueries(*m_driver);
    }
    vidGetDipList(2).merged.clear();
}

// A frame without particles or anything distorting draws neither pass.
TEST_F(GsrFrameTest, AFrameWithoutParticlesOrDistortionSkipsBoth)
{
    vidGetDipList(2).merged.clear();
    vidGetDipList(5).merged.clear();
    BuildSet(false);
    RunFrame();
    EXPECT_EQ(Find("PARTBUFFER_FP", 0), nullptr);
    EXPECT_EQ(Find("DISTORT_DUDV", 0), nullptr);
    EXPECT_NE(Find("lbuf_tiles", 0), nullptr);
}

// The views the effects were asked to draw into a distortion map.
std::vector<int32_t> gDistortionEffectViews;

// Distortion particles in view 0 alone make its distortion map, which the
// effects draw them into, and the map is applied; view 1 makes none.
TEST_F(GsrFrameTest, DistortionParticlesAloneMakeTheDistortionMap)
{
    vidGetDipList(2).merged.clear();
    vidGetDipList(5).merged.clear();
    gsrPARTICLES_HOOK hook;
    hook.distortionPending = [](int32_t view) { return view == 0; };
    gsrSetParticlesHook(hook);
    gsrSetEffectsDraw([](vidREND_DRIVER&, const m3dCAMERA&, int32_t view, bool distortion) {
        if (distortion)
            gDistortionEffectViews.push_back(view);
    });
    gDistortionEffectViews.clear();
    BuildSet(true);
    RunFrame();
    gsrSetEffectsDraw(nullptr);
    gsrSetParticlesHook(gsrPARTICLES_HOOK{});
    EXPECT_NE(Find("DISTORT_DUDV", 0), nullptr);
    EXPECT_NE(Find("distortion_clear", 0), nullptr);
    EXPECT_EQ(Find("DISTORT_DUDV", 1), nullptr);
    EXPECT_NE(Find("distortion"), nullptr) << "the map is applied";
    EXPECT_EQ(gDistortionEffectViews, (std::vector<int32_t>{0}));
    // Distortion particles in no view: no map again.
    BuildSet(true);
    RunFrame();
    EXPECT_EQ(Find("DISTORT_DUDV", 0), nullptr);
}

TEST_F(GsrFrameTest, WithEveryPoolEntryLentTheFrameCompletesWithoutTargets)
{
    BuildSet(true);
    txmMANAGER* textures = txmGetManager();
    ASSERT_NE(textures, nullptr);
    std::vector<txmTEXTURE*> lent;
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        const txmRENDER_TARGET_TABLE& table = textures->GetRenderTargets();
        for (int32_t i = 0; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i) {
            const txmRENDER_TARGET_TABLE::ENTRY& entry = table.GetEntry(i);
            if (!entry.target.Get())
                continue;
            if (txmTEXTURE* got = textures->AcquireScratchTarget(entry.kind, "TEST"))
                lent.push_back(got);
        }
    }
    RunFrame(gsrRENDER_UI);
    EXPECT_EQ(ViewsOf("view"), (std::vector<int32_t>{0, 1}));
    for (const STEP& s : m_steps)
        EXPECT_EQ(s.target, nullptr) << s.name;
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    for (txmTEXTURE* target : lent)
        textures->ReleaseScratchTarget(target);
}

}   // namespace

TEST_F(GsrFrameTest, FramePreparationStepsTheShadowMapsOnceAndSnapshotsThem)
{
    m_driver->SetFramesPerSecond(10.0f);
    m_camera = CameraWithFov(80.0f);
    gsrFRAME_INPUT input;
    input.firstCamera = &m_camera;
    input.cameraCount = 1;
    gsSHADOW_MAP_SYSTEM* shadows = m_renderer->GetShadowMaps();
    ASSERT_NE(shadows, nullptr);
    EXPECT_EQ(gsGetShadowMapSystem(), shadows);
    const int32_t before = shadows->GetAdaptiveCounter();
    m_renderer->PrepareFrame(input);
    m_renderer->PrepareFrame(input);
    m_renderer->UnprepareFrame();
    // Two frames below 27 per second: two steps down, one per frame.
    EXPECT_EQ(shadows->GetAdaptiveCounter(), before - 2);
    EXPECT_EQ(std::memcmp(shadows->GetRenderSide().views, shadows->GetPrepareSide().views,
                          sizeof shadows->GetPrepareSide().views),
              0);
}
