// The post-processing frame pass and the high-dynamic-range frame
// operation on the null device: the steps of a view with their targets,
// the depth-of-field composite or the unchanged copy, the overlays, a pool
// without free targets, and the luminance measured through the device's
// query answers one frame late.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_hdr_script.h"
#include "engine/render/gsr_pp_dof.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/render/gsr_pp_flare.h"
#include "engine/render/gsr_pp_frame.h"
#include "engine/render/gsr_pp_overlay.h"
#include "engine/render/gsr_services.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_render_targets.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

// The constant registers and samplers a step saw, as the device held them
// when the step reported itself.
constexpr uint32_t kPpRegisters = 64;
constexpr uint32_t kPpSamplers = 8;

struct PP_STEP {
    std::string name;
    int32_t view;
    const txmTEXTURE* target;
    float vs[kPpRegisters][4];
    float ps[kPpRegisters][4];
    const d3d9BASE_TEXTURE* textures[kPpSamplers];
    uint32_t addressU[kPpSamplers];
    uint32_t magFilter[kPpSamplers];
};
std::vector<PP_STEP>* gPpSteps = nullptr;

d3d9NULL_SYSTEM* PpNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

void RecordPpStep(const char* step, int32_t view, const txmTEXTURE* target)
{
    if (!gPpSteps)
        return;
    PP_STEP s{step, view, target, {}, {}, {}, {}, {}};
    if (d3dDRIVER_INTERFACE* state = d3dGetDeviceDriver()->GetD3dInterface())
        state->FlushConstants();
    if (const d3d9NULL_DEVICE* device = PpNullSystem() ? PpNullSystem()->Device() : nullptr) {
        for (uint32_t r = 0; r < kPpRegisters; ++r)
            for (int i = 0; i < 4; ++i) {
                s.vs[r][i] = device->VertexConstant(r)[i];
                s.ps[r][i] = device->PixelConstant(r)[i];
            }
        for (uint32_t t = 0; t < kPpSamplers; ++t) {
            s.textures[t] = device->Texture(t);
            s.addressU[t] = device->SamplerState(t, D3DSAMP_ADDRESSU);
            s.magFilter[t] = device->SamplerState(t, D3DSAMP_MAGFILTER);
        }
    }
    gPpSteps->push_back(s);
}

class PostProcFrameTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_pp_frame", 1280, 720);
        ASSERT_NE(PpNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        gPpSteps = &m_steps;
        gsrSetStepTrace(RecordPpStep);
        gsrGetPostProc().Reset();
    }
    void TearDown() override
    {
        gsrSetStepTrace(nullptr);
        gPpSteps = nullptr;
        gsrGetPostProc().Reset();
        PpNullSystem()->QueryAnswers() = d3d9NULL_QUERY_ANSWERS{};
        StopVideo();
        // After the driver's stop: the pooled records go back through their
        // passes.
        vidClearPasses();
    }

    void RunFrame(bool split = false, const gsrSTEREO* stereo = nullptr)
    {
        rendVIEW_LIST& set = m_renderer->GetRenderDriver()->GetViews();
        rendDRIVER::ClearViews(set);
        m_camera.SetFovDeg(80.0f);
        gsrFRAME_INPUT input;
        input.firstCamera = &m_camera;
        input.cameraCount = 1;
        input.splitScreenWanted = split;
        m_renderer->BuildCameras(set, input, stereo);
        m_steps.clear();
        ASSERT_TRUE(m_driver->RunFrame());
    }

    // The post-processing steps of view 0 from the half normals on, the
    // high-dynamic-range module's own steps left out.
    std::vector<std::string> PassSteps() const
    {
        std::vector<std::string> names;
        bool in = false;
        for (const PP_STEP& s : m_steps) {
            if (s.name == "NORMALS_HALFSCREEN" && s.view == 0 && !in) {
                // The first is the view's downscale; the pass's own follows
                // "postproc_normals".
                continue;
            }
            if (s.name == "postproc_normals")
                in = true;
            if (in && s.view == 0 && s.name.rfind("hdr_", 0) != 0)
                names.push_back(s.name);
        }
        return names;
    }
    const PP_STEP* Find(const char* name, size_t nth = 0) const
    {
        for (const PP_STEP& s : m_steps)
            if (s.name == name && nth-- == 0)
                return &s;
        return nullptr;
    }
    // Depth of field that blends (a record's blend is 0 until set), its
    // blur of radius 1 (as the demo's).
    static gsrPP_DOF_PARAMS Focused()
    {
        gsrPP_DOF_PARAMS record;
        record.blendFactor = 0.8f;
        record.radius = 1.0f;
        return record;
    }
    void Activate(int32_t slot, const gsrPP_PARAMS& record)
    {
        ASSERT_TRUE(gsrGetPostProc().SetEffect(slot, record));
        gsrGetPostProc().Update(0, 0.0f);
    }

    m3dCAMERA m_camera;
    std::vector<PP_STEP> m_steps;
};

TEST_F(PostProcFrameTest, AViewRunsTheStepsInOrderAndLeavesTheToneMappedFrameInPlaceWithoutDepthOfField)
{
    RunFrame();
    // Nothing reads the tone-mapped frame's smaller images or their blur:
    // neither is drawn; without a bloom nothing reads the scene's half
    // image either (the luminance reads the scene itself).
    const std::vector<std::string> expected = {
        "postproc_normals", "pp_scene", "POSTPROC HALF", "POSTPROC QUARTER", "pp_tone_map", "pp_tone_mapped",
    };
    EXPECT_EQ(PassSteps(), expected);
    const PP_STEP* scene = Find("pp_scene");
    const PP_STEP* toneMap = Find("pp_tone_map");
    const PP_STEP* toneMapped = Find("pp_tone_mapped");
    ASSERT_TRUE(scene && toneMap && toneMapped);
    ASSERT_NE(scene->target, nullptr);
    // One view fills the back buffer and nothing reads the tone-mapped
    // frame again: the tone map writes the back buffer itself (no frame
    // buffer of the pool), and the frame stays there.
    EXPECT_EQ(toneMap->target, nullptr);
    EXPECT_EQ(toneMapped->target, nullptr);
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    // The device saw the pass's targets bound.
    size_t bound = 0;
    for (const d3d9CALL& call : PpNullSystem()->Log())
        bound += call.op == d3d9OP_SetRenderTarget;
    EXPECT_GT(bound, 10u);
}

// The tone map writes the back buffer only for one view whose tone-mapped
// frame nothing reads again; with a depth-of-field composite over the frame
// the composite writes it instead. Either way the frame's end copies
// nothing there; split views keep the frame buffers and the copy of the
// result.
TEST_F(PostProcFrameTest, TheToneMapWritesTheBackBufferOnlyWhereNothingReadsItsFrame)
{
    struct CASE {
        const char* name;
        bool split, focused, direct, copied;
    };
    const CASE cases[] = {
        {"one view", false, false, true, false},
        {"split views", true, false, false, true},
        {"depth of field", false, true, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.focused)
            Activate(0, Focused());
        PpNullSystem()->ClearLog();
        RunFrame(c.split);
        gsrGetPostProc().StopAll(0);
        const PP_STEP* toneMap = Find("hdr_tone_map");
        ASSERT_NE(toneMap, nullptr);
        EXPECT_EQ(Find("pp_tone_map")->target == nullptr, c.direct);
        size_t copies = 0;
        for (const d3d9CALL& call : PpNullSystem()->Log())
            copies += call.op == d3d9OP_StretchRect;
        EXPECT_EQ(copies, c.copied ? 1u : 0u);
        if (c.focused) {
            ASSERT_NE(Find("pp_dof_composite"), nullptr);
            EXPECT_EQ(Find("pp_dof_composite")->target, nullptr);
        }
        EXPECT_FALSE(m_driver->IsBackBufferResult());
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    }
}

TEST_F(PostProcFrameTest, DepthOfFieldCompositesAndTheActiveOverlaysFollowInTheirOrder)
{
    Activate(0, Focused());
    Activate(0, gsrPP_FADE_PARAMS{});
    Activate(0, gsrPP_STRIPES_PARAMS{});
    gsrPP_RADIAL_BLUR_PARAMS radial;
    radial.holdTime = 10.0f;   // without any time it would end at its first update
    radial.blur = 1.0f;        // a request of strength 0 is dropped
    Activate(0, radial);
    Activate(0, gsrPP_FILM_GRAIN_PARAMS{});
    Activate(0, gsrPP_RGB_SEPARATION_PARAMS{});
    Activate(0, gsrPP_SCOPE_DISTORT_PARAMS{});
    Activate(0, gsrPP_LENS_FLARE_PARAMS{});
    // Published-value kinds and slot 1's record draw nothing here.
    Activate(0, gsrPP_THERMO_VISION_PARAMS{});
    Activate(1, gsrPP_VIGNETTE_PARAMS{});
    RunFrame();
    const std::vector<std::string> tail = {"pp_dof_composite",  "pp_radial_blur", "pp_lens_flare", "pp_scope_distort",
                                           "pp_rgb_separation", "pp_stripes",     "pp_film_grain", "pp_fade"};
    // The composite and the overlays' own steps, the effects' draws and
    // targets left out.
    std::vector<std::string> steps;
    for (const std::string& name : PassSteps())
        if (std::find(tail.begin(), tail.end(), name) != tail.end())
            steps.push_back(name);
    EXPECT_EQ(steps, tail);
    EXPECT_EQ(Find("pp_copy"), nullptr);
    // The composite reads the blur of the tone-mapped frame's quarter image,
    // the only quarter image drawn.
    ASSERT_NE(Find("pp_downsample_quarter"), nullptr);
    EXPECT_EQ(Find("pp_downsample_quarter")->target, Find("POSTPROC QUARTER")->target);
    EXPECT_EQ(Find("pp_downsample_quarter", 1), nullptr);
    // One round of the blur, in one step: no temporary target.
    EXPECT_EQ(Find("pp_dof_blur")->target, Find("DOF_BLUR")->target);
    EXPECT_EQ(Find("pp_dof_blur", 1), nullptr);
    EXPECT_EQ(Find("DOF_BLUR_TMP"), nullptr);
    // The composite wrote the back buffer (one view fills it): the
    // overlays draw over it there.
    EXPECT_EQ(Find("pp_dof_composite")->target, nullptr);
    for (const char* overlay : {"pp_radial_blur", "pp_fade"})
        EXPECT_EQ(Find(overlay)->target, nullptr) << overlay;
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

TEST_F(PostProcFrameTest, TheToneMappedFrameIsShrunkAndBlurredOnlyForAStepThatReadsIt)
{
    gsrPP_RADIAL_BLUR_PARAMS radial;
    radial.holdTime = 10.0f;
    radial.blur = 1.0f;
    struct CASE {
        const char* name;
        const gsrPP_PARAMS* record;
        bool shrunk, blurred, composited;
        float blur = 0.0f;     // the full-screen blur's amount
        bool halved = false;   // a reader of the half image: the quarter one is made from it
    };
    const gsrPP_SCOPE_DISTORT_PARAMS scope;
    const gsrPP_FILM_GRAIN_PARAMS grain;
    const gsrPP_FADE_PARAMS fade;                   // draws over the frame, reads neither
    const gsrPP_RGB_SEPARATION_PARAMS separation;   // reads the half image
    // Depth of field of blend 0 would give the frame back unchanged, and
    // so would a focus whose far end lies past the far distance and the
    // camera's far plane (10000): no depth reaches the blur. With the far
    // distance beyond the focus the sky blurs; a full-screen blur blurs
    // everything.
    const gsrPP_DOF_PARAMS unfocused;
    const gsrPP_DOF_PARAMS focused = Focused();
    gsrPP_DOF_PARAMS pastTheView = Focused();
    pastTheView.distFocus = 20000.0f;
    pastTheView.distFar = 15000.0f;   // pushed just past the focus
    gsrPP_DOF_PARAMS skyBlurred = pastTheView;
    skyBlurred.distFar = 30000.0f;
    gsrPP_DOF_PARAMS atThePlane = pastTheView;
    atThePlane.distFocus = 10000.0f;   // a depth on the far plane may round past it
    const CASE cases[] = {
        {"depth of field", &focused, true, true, true},
        {"depth of field of blend 0", &unfocused, false, false, false},
        {"focus past the view", &pastTheView, false, false, false},
        {"focus past the view, full-screen blur", &pastTheView, true, true, true, 0.4f},
        {"focus past the view, sky before the far distance", &skyBlurred, true, true, true},
        {"focus on the far plane", &atThePlane, true, true, true},
        {"scope distortion", &scope, true, true, false},
        {"radial blur", &radial, true, false, false},
        {"film grain", &grain, true, false, false},
        {"fade", &fade, false, false, false},
        {"colour separation", &separation, true, false, false, 0.0f, true},
    };
    for (const CASE& c : cases) {
        gsrGetPostProc().StopAll(0);
        gsrGetPostProc().Update(0, 0.0f);
        Activate(0, *c.record);
        if (c.blur > 0.0f) {
            gsrPP_BLUR_PARAMS blur;
            blur.startValue = c.blur;
            blur.targetValue = c.blur;
            blur.transitionTime = 10.0f;
            Activate(0, blur);
        }
        RunFrame();
        // Without a bloom the only smaller images drawn are the tone-mapped
        // frame's; its quarter image comes straight from it unless the
        // half one is read too.
        EXPECT_EQ(Find("pp_downsample_quarter") != nullptr, c.shrunk) << c.name;
        EXPECT_EQ(Find("pp_downsample_half") != nullptr, c.halved) << c.name;
        EXPECT_EQ(Find("pp_dof_blur") != nullptr, c.blurred) << c.name;
        EXPECT_EQ(Find("pp_dof_composite") != nullptr, c.composited) << c.name;
    }
}

TEST_F(PostProcFrameTest, WithThePoolExhaustedThePassSkipsWhatItCannotDrawAndTheFrameCompletes)
{
    txmMANAGER* textures = txmGetManager();
    std::vector<txmTEXTURE*> held;
    m_driver->LockVideo(__FILE__, __LINE__);
    for (uint32_t kind : {TXM_RTMGR_HALFSCREEN_TARGET, TXM_RTMGR_QUATERSCREEN_TARGET})
        while (txmTEXTURE* t = textures->AcquireScratchTarget(kind, "held by the test"))
            held.push_back(t);
    m_driver->UnlockVideo(__FILE__, __LINE__);
    Activate(0, Focused());
    Activate(0, gsrPP_FADE_PARAMS{});
    RunFrame();
    for (const char* label : {"POSTPROC HALF", "POSTPROC QUARTER", "DOF_BLUR"}) {
        const PP_STEP* s = Find(label);
        ASSERT_NE(s, nullptr) << label;
        EXPECT_EQ(s->target, nullptr) << label;
    }
    for (const char* skipped : {"pp_downsample_half", "pp_dof_blur", "pp_dof_composite", "hdr_bright"})
        EXPECT_EQ(Find(skipped), nullptr) << skipped;
    // Without the blur target there is no composite: the overlays still
    // draw, over the tone-mapped frame.
    EXPECT_EQ(Find("pp_copy"), nullptr);
    ASSERT_NE(Find("pp_fade"), nullptr);
    EXPECT_EQ(Find("pp_fade")->target, Find("pp_tone_map")->target);
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    m_driver->LockVideo(__FILE__, __LINE__);
    for (txmTEXTURE* t : held)
        textures->ReleaseScratchTarget(t);
    m_driver->UnlockVideo(__FILE__, __LINE__);
    RunFrame();
    EXPECT_NE(Find("pp_dof_composite"), nullptr);
}

TEST(PostProcFrame, TheBlurRadiiFollowTheBlurAmountAndTheVignette)
{
    struct CASE {
        float radius, blur, vignette, first, second;
    };
    const CASE cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},   {0.5f, 0.0f, 0.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.5f, 0.0f},
        {0.0f, 0.75f, 0.0f, 0.75f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f, 2.0f}, {0.0f, 0.0f, 1.0f, 1.0f, 2.0f},
        {0.2f, 0.25f, 0.5f, 0.7f, 1.0f},
    };
    for (const CASE& c : cases) {
        const gsrPP_BLUR_RADII r = gsrPpBlurRadii(c.radius, c.blur, c.vignette);
        EXPECT_NEAR(r.first, c.first, 1e-6f) << c.radius << " " << c.blur << " " << c.vignette;
        EXPECT_NEAR(r.second, c.second, 1e-6f) << c.radius << " " << c.blur << " " << c.vignette;
    }
}

TEST(PostProcFrame, TheBlurAmountIsHalfTheValueUnlessStrongAndZeroWhileInactive)
{
    gsrPOSTPROC store;
    store.InstallEffect(PP_BLUR, std::make_unique<gsrPP_BLUR>());
    gsrPP_BLUR_PARAMS blur;
    blur.targetValue = 0.8f;
    store.SetEffect(0, blur);
    EXPECT_EQ(gsrPpBlurAmount(store, 0), 0.0f);   // pending, not yet active
    store.Update(0, 0.0f);
    EXPECT_NEAR(gsrPpBlurAmount(store, 0), 0.4f, 1e-6f);
    blur.isStrong = true;
    store.SetEffect(0, blur);
    store.Update(0, 0.0f);
    EXPECT_NEAR(gsrPpBlurAmount(store, 0), 0.8f, 1e-6f);
    EXPECT_EQ(gsrPpBlurAmount(store, 1), 0.0f);
}

// --- the high-dynamic-range frame operation ---------------------------------------

TEST_F(PostProcFrameTest, CreateTargetsMakesTheNamedTargetsAndOneQueryPerSlot)
{
    gsrHDR& hdr = gsrGetHdr();
    ASSERT_NE(hdr.GetLuminanceTarget(), nullptr);
    EXPECT_EQ(hdr.GetLuminanceTarget()->GetWidth(), 256);
    EXPECT_EQ(hdr.GetLuminanceTarget()->GetHeight(), 256);
    const int32_t sizes[4][2] = {{160, 90}, {160, 90}, {80, 45}, {80, 45}};
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(hdr.GetPyramidTarget(i), nullptr) << i;
        EXPECT_EQ(hdr.GetPyramidTarget(i)->GetWidth(), sizes[i][0]) << i;
        EXPECT_EQ(hdr.GetPyramidTarget(i)->GetHeight(), sizes[i][1]) << i;
    }
    EXPECT_NE(txmGetManager()->FindTexture("__AHDR_ADAPT_1/3"), nullptr);
    for (int32_t s = 0; s < 2; ++s) {
        EXPECT_NE(hdr.GetQuery(s), nullptr) << s;
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_NE(hdr.GetAdaptTarget(s, k), nullptr) << s << "/" << k;
        EXPECT_TRUE(hdr.GetExposure(s).reset);
    }
    EXPECT_NE(hdr.GetQuery(0), hdr.GetQuery(1));
}

// The measurement's texel is read by the query's draw alone: a frame whose
// query is still out (the previous one has not answered) draws none of the
// chain, and the frames that issue a query draw all of it first (the two
// wide reductions, the scene to a band of 256 x 8 and that to 1; no copy).
TEST_F(PostProcFrameTest, AFrameWhoseQueryIsStillOutDrawsNoMeasurement)
{
    PpNullSystem()->QueryAnswers().busyPolls = 3;
    int32_t measured = 0, skipped = 0;
    for (int32_t frame = 0; frame < 8; ++frame) {
        RunFrame();
        size_t reductions = 0;
        for (const PP_STEP& s : m_steps)
            reductions += s.name == "hdr_lum_reduce";
        const PP_STEP* first = Find("hdr_lum_reduce");
        const PP_STEP* query = Find("hdr_lum_query");
        EXPECT_EQ(first != nullptr, query != nullptr) << frame;
        EXPECT_EQ(reductions, query ? 2u : 0u) << frame;
        EXPECT_EQ(Find("hdr_lum_copy"), nullptr) << frame;
        if (first && query) {
            EXPECT_LT(first, query) << frame;
        }
        (query ? measured : skipped) += 1;
    }
    EXPECT_GT(measured, 1);
    EXPECT_GT(skipped, 1);
}

TEST_F(PostProcFrameTest, TheLuminanceArrivesThroughTheQueryOneFrameLate)
{
    d3d9NULL_QUERY_ANSWERS& answers = PpNullSystem()->QueryAnswers();
    answers.busyPolls = 1;
    answers.occlusionPixels = 6554;   // a tenth of 256 x 256: luminance 10
    gsFRAME_STATE::SetFrameTime(0.1f);
    RunFrame();
    const gsrHDR_EXPOSURE& e = gsrGetHdr().GetExposure(0);
    // Nothing arrived in the first frame: the count 0 gives the floor, taken
    // over unfiltered.
    EXPECT_NEAR(e.measured, gsrHDR::MIN_MEASURED, 1e-6f);
    EXPECT_NEAR(e.adapted, gsrHDR::MIN_MEASURED, 1e-6f);
    EXPECT_FALSE(e.reset);
    RunFrame();
    EXPECT_NEAR(e.measured, 100.0f * 6554.0f / 65536.0f, 1e-3f);
    // Half the target or more is not trusted: the adapted value stays.
    const float adapted = e.adapted;
    answers.occlusionPixels = 32768;
    RunFrame();
    RunFrame();
    EXPECT_NEAR(e.measured, adapted, 1e-6f);
    // One query per slot: split screen measures slot 1 on its own.
    answers.occlusionPixels = 6554;
    RunFrame(true);
    RunFrame(true);
    EXPECT_NEAR(gsrGetHdr().GetExposure(1).measured, 100.0f * 6554.0f / 65536.0f, 1e-3f);
    // The exposure registers go to the device before the measurement.
    bool uploaded = false;
    for (const d3d9CALL& call : PpNullSystem()->Log())
        uploaded |= call.op == d3d9OP_SetPixelShaderConstantF && call.args[0] == 28 && call.args[1] == 3;
    EXPECT_TRUE(uploaded);
}

TEST_F(PostProcFrameTest, BothEyesOfAStereoPairUseSlotZeroAndEachCounts)
{
    gsrSTEREO stereo;
    stereo.convergence = 2.0f;
    stereo.separation = 0.4f;
    const int32_t before0 = gsrGetHdr().GetExposure(0).frameCounter;
    const int32_t before1 = gsrGetHdr().GetExposure(1).frameCounter;
    RunFrame(false, &stereo);
    EXPECT_EQ(gsrGetHdr().GetExposure(0).frameCounter, before0 + 2);
    EXPECT_EQ(gsrGetHdr().GetExposure(1).frameCounter, before1);
    std::vector<int32_t> slots;
    for (const PP_STEP& s : m_steps)
        if (s.name == "pp_tone_map")
            slots.push_back(s.view);
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 0}));
}

TEST_F(PostProcFrameTest, WithTheBloomOffFlagTheHalfBufferIsClearedInsteadOfBloomed)
{
    gsrHDR& hdr = gsrGetHdr();
    gsrHDR_PLATFORM platform;
    platform.isOldWindows = [] { return true; };
    platform.storeDisablesBloom = [] { return true; };
    hdr.SetPlatform(platform);
    hdr.UpdateBloomOffFlag(true, 0);
    ASSERT_TRUE(hdr.IsBloomOff());
    RunFrame();
    const PP_STEP* cleared = Find("hdr_bloom_off");
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared->target, Find("POSTPROC HALF")->target);
    EXPECT_EQ(Find("hdr_bright"), nullptr);
    // The clear goes before the measurement, which reads the scene only.
    ASSERT_NE(Find("hdr_lum_reduce"), nullptr);
    EXPECT_LT(cleared, Find("hdr_lum_reduce"));
    hdr.SetPlatform(gsrHDR_PLATFORM{});
    hdr.UpdateBloomOffFlag(true, 0);
    // A bloom that shows (its final blur weighs something) is drawn.
    psLOADER loader;
    hdr.SetBaseSection(loader.ParseText(dsSTRING("bloom = { bloom_intensity0_bl = 1 }\n"), "hdr_data", "", "mem"));
    RunFrame();
    hdr.SetBaseSection(psSECTION());
    EXPECT_EQ(Find("hdr_bloom_off"), nullptr);
    EXPECT_NE(Find("hdr_bright"), nullptr);
}

// A level of the chain whose result a weight of 0 blackens or drops is not
// drawn: a blur of weight 0 writes black, a combine of weight 0 copies its
// first source. The bloom still ends in the half buffer.
TEST_F(PostProcFrameTest, TheBloomLeavesOutTheLevelsItsWeightsDrop)
{
    // The weights: bloom_intensity0_bl, 0, 1_bl, 1, 2_bl, 2, 3; then the
    // steps drawn.
    struct CASE {
        float weights[7];
        int down, blurs, combines;
    };
    const CASE cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},                // the level's default: black
        {{1, 0.5f, 2, 0.25f, 3, 0.125f, 4}, 3, 12, 3},   // every level
        {{1, 0.5f, 2, 0.25f, 3, 0.125f, 0}, 2, 10, 3},   // no sixteenth
        {{1, 0.5f, 2, 0, 3, 0.125f, 4}, 1, 6, 2},        // no eighth
        {{1, 0.5f, -1, 0.25f, 3, 0.125f, 4}, 0, 2, 1},   // no quarter
        {{1, 0, 2, 0.25f, 3, 0.125f, 4}, 0, 2, 1},       // no quarter
        {{0, 0.5f, 2, 0.25f, 3, 0.125f, 4}, 0, 0, 0},    // black
    };
    const char* const keys[7] = {"bloom_intensity0_bl", "bloom_intensity0", "bloom_intensity1_bl", "bloom_intensity1",
                                 "bloom_intensity2_bl", "bloom_intensity2", "bloom_intensity3"};
    gsrHDR& hdr = gsrGetHdr();
    for (const CASE& c : cases) {
        std::string text = "bloom = {";
        for (int k = 0; k < 7; ++k)
            text += std::string(" ") + keys[k] + " = " + std::to_string(c.weights[k]) + "\n";
        text += " }\n";
        psLOADER loader;
        hdr.SetBaseSection(loader.ParseText(dsSTRING(text.c_str()), "hdr_data", "", "mem"));
        RunFrame();
        hdr.SetBaseSection(psSECTION());
        int down = 0, blurs = 0, combines = 0;
        const PP_STEP* last = nullptr;
        for (const PP_STEP& s : m_steps) {
            down += s.name == "hdr_down";
            blurs += s.name == "hdr_blur";
            combines += s.name == "hdr_combine";
            if (s.name == "hdr_blur" || s.name == "hdr_bloom_off")
                last = &s;
        }
        EXPECT_EQ(down, c.down) << text;
        EXPECT_EQ(blurs, c.blurs) << text;
        EXPECT_EQ(combines, c.combines) << text;
        const bool shows = c.blurs > 0;
        EXPECT_EQ(Find("hdr_bright") != nullptr, shows) << text;
        // A black bloom draws nothing into the half buffer (the final pass
        // neither reads nor adds it).
        if (!shows) {
            EXPECT_EQ(last, nullptr) << text;
            continue;
        }
        ASSERT_NE(last, nullptr) << text;
        EXPECT_EQ(last->target, Find("POSTPROC HALF")->target) << text;
    }
}

TEST_F(PostProcFrameTest, TheBloomStepsCarryTheirConstantsAndSources)
{
    psLOADER loader;
    gsrHDR& hdr = gsrGetHdr();
    hdr.SetBaseSection(loader.ParseText(dsSTRING("bloom = { bloom_point = 0.8\n bloom_offset = 0.1\n"
                                                 " bloom_radius0 = 1\n bloom_radius1 = 2\n bloom_radius1_dscl = 3\n"
                                                 " bloom_radius2 = 4\n bloom_radius2_dscl = 5\n bloom_radius3 = 6\n"
                                                 " bloom_intensity0 = 0.5\n bloom_intensity1 = 0.25\n"
                                                 " bloom_intensity2 = 0.125\n bloom_intensity3 = 4\n"
                                                 " bloom_intensity0_bl = 9\n bloom_intensity1_bl = 16\n"
                                                 " bloom_intensity2_bl = 25 }\n"),
                                        "hdr_data", "", "mem"));
    RunFrame();
    hdr.SetBaseSection(psSECTION());
    const PP_STEP* bright = Find("hdr_bright");
    ASSERT_NE(bright, nullptr);
    EXPECT_FLOAT_EQ(bright->ps[42][0], 0.8f);
    EXPECT_FLOAT_EQ(bright->ps[42][1], 0.1f);
    const txmTEXTURE* half = Find("POSTPROC HALF")->target;
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(bright->textures[3], half->deviceTexture);
    // Texel size of the first source in vertex 20 and pixel 40.
    EXPECT_FLOAT_EQ(bright->vs[20][0], 1.0f / float(half->GetWidth()));
    EXPECT_FLOAT_EQ(bright->ps[40][1], 1.0f / float(half->GetHeight()));
    // The blurs in order: radius in vertex 21, the root of the weight in
    // pixel 41 (each blur is two passes).
    const float blurs[6][2] = {{3, 1}, {5, 1}, {6, 2}, {4, 5}, {2, 4}, {1, 3}};
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t pass = 0; pass < 2; ++pass) {
            const PP_STEP* b = Find("hdr_blur", size_t(2 * i + pass));
            ASSERT_NE(b, nullptr) << i;
            EXPECT_FLOAT_EQ(b->vs[21][0], blurs[i][0]) << i;
            EXPECT_FLOAT_EQ(b->ps[41][0], blurs[i][1]) << i;
        }
    const float combines[3] = {0.125f, 0.25f, 0.5f};
    for (int32_t i = 0; i < 3; ++i) {
        const PP_STEP* c = Find("hdr_combine", size_t(i));
        ASSERT_NE(c, nullptr) << i;
        EXPECT_FLOAT_EQ(c->ps[41][0], combines[i]) << i;
        EXPECT_EQ(c->vs[21][0], 0.0f) << i;
    }
    // The last combine adds the low bloom onto the bright pass into the half buffer.
    const PP_STEP* last = Find("hdr_combine", 2);
    EXPECT_EQ(last->target, half);
    EXPECT_EQ(last->textures[3], Find("hdr_bright")->target->deviceTexture);
}

TEST_F(PostProcFrameTest, SomeAdapterFamiliesClearEachLuminanceReductionTargetFirst)
{
    struct CASE {
        int32_t family;
        uint32_t stateFlags;
        bool clears;
    };
    const CASE cases[] = {{3, vidSTATE_MULTI_GPU, false}, {4, 0, false}, {4, vidSTATE_MULTI_GPU, true},
                          {6, vidSTATE_MULTI_GPU, true},  {7, 0, true},  {8, vidSTATE_MULTI_GPU, false}};
    for (const CASE& c : cases)
        EXPECT_EQ(gsrHDR::ClearsReductionTargets(c.family, c.stateFlags), c.clears) << c.family;

    RunFrame();
    EXPECT_EQ(Find("hdr_lum_clear"), nullptr);
    vidCAPS& caps = m_driver->GetCaps();
    const vidCAPS saved = caps;
    caps.gpuClass = 7;
    RunFrame();
    caps = saved;
    for (size_t i = 0; i < 2; ++i) {
        const PP_STEP* clear = Find("hdr_lum_clear", i);
        const PP_STEP* reduce = Find("hdr_lum_reduce", i);
        ASSERT_TRUE(clear && reduce) << i;
        EXPECT_EQ(clear->target, reduce->target) << i;
        EXPECT_LT(clear, reduce) << i;
    }
    // The last reduction writes one of the view's adapted-luminance texels
    // itself: no copy of it follows.
    EXPECT_EQ(Find("hdr_lum_reduce", 2), nullptr);
    const txmTEXTURE* last = Find("hdr_lum_reduce", 1)->target;
    bool adapted = false;
    for (int32_t ring = 0; ring < 3; ++ring)
        adapted |= last == gsrGetHdr().GetAdaptTarget(0, ring);
    EXPECT_TRUE(adapted);
    EXPECT_EQ(Find("hdr_adapt"), nullptr);
}

TEST_F(PostProcFrameTest, ShowingTheLoadingScreenRecomputesTheBloomOffFlag)
{
    gsrHDR& hdr = gsrGetHdr();
    gsrHDR_PLATFORM platform;
    platform.isOldWindows = [] { return true; };
    platform.storeDisablesBloom = [] { return true; };
    hdr.SetPlatform(platform);
    vidCAPS& caps = m_driver->GetCaps();
    const int32_t family = caps.gpuClass;
    caps.gpuClass = 2;
    gsrHdrLoadingScreenShown();
    EXPECT_TRUE(hdr.IsBloomOff());
    caps.gpuClass = 5;
    gsrHdrLoadingScreenShown();
    EXPECT_FALSE(hdr.IsBloomOff());
    caps.gpuClass = family;
    hdr.SetPlatform(gsrHDR_PLATFORM{});
}

TEST(HdrScript, HdrSetPresetRecordsASelectionForTheNextFrame)
{
    sslSystem system;
    system.Init();
    ASSERT_TRUE(gsrRegisterHdrScriptFunctions(system));
    EXPECT_TRUE(gsrRegisterHdrScriptFunctions(system));   // once is enough
    gsrHDR& hdr = gsrGetHdr();
    psLOADER loader;
    hdr.SetBaseSection(psSECTION());
    hdr.AddPreset(loader.ParseText(dsSTRING("hdr = { white_point = 3 }\n"), "a", "", "mem"), "dusk");
    hdr.AddPreset(loader.ParseText(dsSTRING("hdr = { white_point = 5 }\n"), "b", "", "mem"), "noon");
    hdr.SelectPreset(0);
    auto call = [&](const char* name) {
        dsDATA argument;
        argument.AssignString(dsSTRING(name));
        dsDATA result;
        return system.GetGlobalObject().CallFuncByName(dsSTRID("HDRSetPreset"), &argument, 1, &result).code;
    };
    EXPECT_EQ(call("noon"), 0);
    EXPECT_EQ(hdr.GetCurrentIndex(), 0);   // applied by the next frame, not now
    hdr.ApplyPendingSelection();
    EXPECT_EQ(hdr.GetCurrentIndex(), 1);
    EXPECT_FLOAT_EQ(hdr.GetParams().whitePoint, 5.0f);
    EXPECT_EQ(call("no such preset"), 0);
    hdr.ApplyPendingSelection();
    EXPECT_EQ(hdr.GetCurrentIndex(), 1);
    hdr.ReleaseParams();
    system.Term();
}

// --- the effects' draws -----------------------------------------------------------------

// A texture of the manager made at a size, as a loaded file would be.
txmTEXTURE* PpSizedTexture(const char* name, int32_t w, int32_t h)
{
    txmTEXTURE* texture = txmGetManager()->GetTexture(name, 0x40);
    EXPECT_NE(texture, nullptr) << name;
    if (texture) {
        EXPECT_TRUE(texture->Create(w, h, 1, 0, 1, 1)) << name;
    }
    return texture;
}

// A round of radius 1 is one draw, any other across then down; the draws
// go by turns into the temporary and the blurred image's target, each
// reading what the one before wrote, the last into the blurred image.
TEST_F(PostProcFrameTest, TheQuarterBlurMakesASecondRoundOnlyForAStrongBlurOrTheVignetteBlur)
{
    // The depth-of-field pass's constants come from the records it draws.
    vidSetPass(vidPASS_INDEX_DOF, vidGetPassDof());
    gsrPP_DOF_PARAMS unpaired = Focused();
    unpaired.radius = 0.0f;   // the first round's radius is then the blur's amount
    const char* const one = "pp_dof_blur";
    const char* const across = "pp_dof_blur_first";
    const char* const down = "pp_dof_blur_second";
    struct DRAW {
        const char* name;
        float radius;   // below 0: not compared
    };
    const struct {
        const char* name;
        const gsrPP_DOF_PARAMS record;
        float amount;
        bool vignette;
        std::vector<DRAW> draws;
    } cases[] = {
        {"b = 0.5: one round", Focused(), 0.5f, false, {{one, 1.0f}}},
        {"b = 0.75: a second round of radius 1", Focused(), 0.75f, false, {{one, 1.0f}, {one, 1.0f}}},
        {"b = 0.8: a second round of radius 1.2", Focused(), 0.8f, false, {{one, 1.0f}, {across, 1.2f}, {down, 1.2f}}},
        {"both rounds across then down",
         unpaired,
         0.8f,
         false,
         {{across, 0.8f}, {down, 0.8f}, {across, 1.2f}, {down, 1.2f}}},
        {"the vignette blur", Focused(), 0.5f, true, {{one, 1.0f}, {across, -1.0f}, {down, -1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Activate(0, c.record);   // the blur's reader
        gsrPP_BLUR_PARAMS blur;
        blur.targetValue = c.amount;
        blur.isStrong = true;   // b is the amount
        Activate(0, blur);
        if (c.vignette) {
            gsrPP_VIGNETTE_PARAMS vignette;
            vignette.enable = true;
            Activate(0, vignette);
        }
        RunFrame();
        std::vector<const PP_STEP*> draws;
        for (const PP_STEP& step : m_steps)
            if (step.name.rfind("pp_dof_blur", 0) == 0)
                draws.push_back(&step);
        ASSERT_EQ(draws.size(), c.draws.size());
        const PP_STEP* quarter = Find("POSTPROC QUARTER");
        const PP_STEP* blurred = Find("DOF_BLUR");
        ASSERT_TRUE(quarter && blurred && quarter->target && blurred->target);
        EXPECT_EQ(Find("DOF_BLUR_TMP") != nullptr, draws.size() > 1);
        for (size_t i = 0; i < draws.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(draws[i]->name, c.draws[i].name);
            if (c.draws[i].radius >= 0.0f) {
                EXPECT_NEAR(draws[i]->vs[20][0], c.draws[i].radius, 1e-5f);
            }
            const txmTEXTURE* source = i == 0 ? quarter->target : draws[i - 1]->target;
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(draws[i]->textures[3], source->deviceTexture);
            EXPECT_NE(draws[i]->target, source);
        }
        EXPECT_EQ(draws.back()->target, blurred->target);
    }
}

// Where the composite tone-maps the scene itself, the quarter image and
// each of its blur's draws go after one of the measurement's steps (each
// of which the next one reads): the quarter after the band, the first blur
// after the one-texel reduction, the rest before the query's draw, which
// goes into the composite's target just ahead of it. They see the same
// sources and constants as in a frame that measures nothing (but the
// vertex register 20 the composite does not read, the blurs' radius and
// bound, which the query's step clears), and read no target the
// measurement draws but the one it shares with them (its pixels apart
// from theirs: TheQuarterImagesShareTheMeasurementsTargets).
TEST_F(PostProcFrameTest, TheQuarterImageAndItsBlurGoBetweenTheMeasurementsSteps)
{
    RegisterAllPasses();
    vidSetPass(vidPASS_INDEX_DOF, vidGetPassDof());
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    vidSETTINGS settings = before;
    settings.edgeAA = 0;   // no smoothing handed to the tone map, which then folds
    m_driver->SetCurrentSettings(settings);
    PpNullSystem()->QueryAnswers().busyPolls = 3;
    Activate(0, Focused());
    gsrPP_BLUR_PARAMS blur;
    blur.isStrong = true;
    for (float amount : {0.5f, 0.8f}) {   // one round of the blur, then two
        SCOPED_TRACE(amount);
        blur.targetValue = amount;
        Activate(0, blur);
        std::vector<PP_STEP> measured, skipped;
        for (int32_t frame = 0; frame < 8 && (measured.empty() || skipped.empty()); ++frame) {
            RunFrame();
            std::vector<PP_STEP> chain;
            for (const PP_STEP& s : m_steps)
                if (s.name.rfind("hdr_lum_", 0) == 0 || s.name.rfind("pp_downsample_quarter", 0) == 0 ||
                    s.name.rfind("pp_dof_", 0) == 0)
                    chain.push_back(s);
            (Find("hdr_lum_query") ? measured : skipped) = chain;
        }
        ASSERT_FALSE(measured.empty());
        ASSERT_FALSE(skipped.empty());
        std::vector<std::string> order;
        for (const PP_STEP& s : measured)
            order.push_back(s.name);
        std::vector<std::string> expected = {"hdr_lum_reduce", "pp_downsample_quarter", "hdr_lum_reduce",
                                             "pp_dof_blur"};
        if (amount > 0.5f)   // a second round of radius 1.2: across, then down
            expected.insert(expected.end(), {"pp_dof_blur_first", "pp_dof_blur_second"});
        expected.insert(expected.end(), {"hdr_lum_query", "pp_dof_composite"});
        EXPECT_EQ(order, expected);
        // The same draws in both frames, each with its target, the sources
        // and the registers it reads.
        std::vector<const PP_STEP*> drawn;
        for (const PP_STEP& s : measured)
            if (s.name.rfind("hdr_lum_", 0) != 0)
                drawn.push_back(&s);
        ASSERT_EQ(drawn.size(), skipped.size());
        const PP_STEP* shared = Find("POSTPROC SHARED");
        ASSERT_NE(shared, nullptr);
        std::vector<const d3d9BASE_TEXTURE*> measurement;
        for (const PP_STEP& s : measured)
            if (s.name.rfind("hdr_lum_", 0) == 0 && s.target && s.target != shared->target)
                measurement.push_back(s.target->deviceTexture);
        for (size_t i = 0; i < drawn.size(); ++i) {
            const PP_STEP& a = *drawn[i];
            const PP_STEP& b = skipped[i];
            SCOPED_TRACE(a.name);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.target, b.target);
            const bool composite = a.name == "pp_dof_composite";
            // The blurs and the quarter read sampler 3 alone.
            for (uint32_t t = 3; t <= (composite ? 6u : 3u); ++t) {
                EXPECT_EQ(a.textures[t], b.textures[t]) << t;
                if (a.textures[t]) {
                    EXPECT_EQ(a.magFilter[t], b.magFilter[t]) << t;
                }
                EXPECT_EQ(std::count(measurement.begin(), measurement.end(), a.textures[t]), 0) << t;
            }
            for (uint32_t r : {20u, 22u})
                for (int c = 0; c < 4 && !(composite && r == 20); ++c)
                    EXPECT_EQ(a.vs[r][c], b.vs[r][c]) << "vertex " << r;
            // The quarter's source texel size, the composite's merge and
            // vignette rows.
            for (uint32_t r : {40u, 41u, 42u}) {
                if (!composite && !(r == 40 && a.name == "pp_downsample_quarter"))
                    continue;
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(a.ps[r][c], b.ps[r][c]) << "pixel " << r;
            }
        }
    }
    m_driver->SetCurrentSettings(before);
}

// Where no overlay reads them, the quarter image and its blur lie at the
// top left of a half-size target that the measurement's band shares (the
// band and the quarter image drawn one after the other there), the blur in
// the half image (a second round of it back in the shared target), the
// measurement's query in the composite's target right ahead of it; the
// blur steps hold their image's bound and share, and the composite
// stretches the image's share of its target. An overlay that reads the
// quarter image keeps the quarter-size targets.
TEST_F(PostProcFrameTest, TheQuarterImagesShareTheMeasurementsTargets)
{
    RegisterAllPasses();
    vidSetPass(vidPASS_INDEX_DOF, vidGetPassDof());
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    vidSETTINGS settings = before;
    settings.edgeAA = 0;
    m_driver->SetCurrentSettings(settings);
    Activate(0, Focused());
    auto measuredFrame = [&] {
        for (int32_t frame = 0; frame < 4; ++frame) {
            RunFrame();
            if (Find("hdr_lum_query"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(measuredFrame());
    const PP_STEP* shared = Find("POSTPROC SHARED");
    const PP_STEP* half = Find("POSTPROC HALF");
    ASSERT_TRUE(shared && half && shared->target && half->target);
    EXPECT_EQ(Find("POSTPROC QUARTER"), nullptr);
    EXPECT_EQ(Find("DOF_BLUR"), nullptr);
    ASSERT_EQ(shared->target->GetWidth(), 640);
    ASSERT_EQ(shared->target->GetHeight(), 360);
    std::vector<std::string> sharedSteps;
    for (const PP_STEP& s : m_steps) {
        if (s.target == shared->target && s.name != "POSTPROC SHARED")
            sharedSteps.push_back(s.name + (s.view < 0 ? "" : " " + std::to_string(s.view)));
        if (s.name == "pp_dof_blur") {
            EXPECT_EQ(s.target, half->target);
            EXPECT_EQ(s.textures[3], shared->target->deviceTexture);
            EXPECT_EQ(s.vs[20][1], 0.5f);
            EXPECT_EQ(s.vs[20][2], 0.5f);
            EXPECT_EQ(s.vs[20][3], 0.5f);
        }
    }
    const std::vector<std::string> expected = {"hdr_lum_reduce 0", "pp_downsample_quarter 0"};
    EXPECT_EQ(sharedSteps, expected);
    ASSERT_NE(Find("pp_dof_blur"), nullptr);
    EXPECT_EQ(Find("pp_dof_blur", 1), nullptr);
    const PP_STEP* composite = Find("pp_dof_composite");
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->textures[4], half->target->deviceTexture);
    const auto query =
        std::find_if(m_steps.begin(), m_steps.end(), [](const PP_STEP& s) { return s.name == "hdr_lum_query"; });
    ASSERT_NE(query, m_steps.end());
    EXPECT_EQ(query->target, composite->target);
    EXPECT_EQ(query + 1 < m_steps.end() ? (query + 1)->name : "", "pp_dof_composite");
    EXPECT_EQ(composite->ps[41][1], 0.5f);
    EXPECT_EQ(composite->ps[41][3], 0.5f);

    // Two rounds: the draws go by turns into the half image and the shared
    // target, the first into the half image (the shared target holds the
    // quarter image it reads); the composite reads where the last went.
    const struct {
        float amount;
        size_t draws;
    } rounds[] = {
        {0.75f, 2},   // a second round of radius 1: back in the shared target
        {0.8f, 3},    // of radius 1.2, across then down: in the half image
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.amount);
        gsrPP_BLUR_PARAMS strong;
        strong.isStrong = true;
        strong.targetValue = r.amount;
        Activate(0, strong);
        ASSERT_TRUE(measuredFrame());
        shared = Find("POSTPROC SHARED");
        half = Find("POSTPROC HALF");
        ASSERT_TRUE(shared && half && shared->target && half->target);
        std::vector<const PP_STEP*> draws;
        for (const PP_STEP& s : m_steps)
            if (s.name.rfind("pp_dof_blur", 0) == 0)
                draws.push_back(&s);
        ASSERT_EQ(draws.size(), r.draws);
        for (size_t i = 0; i < draws.size(); ++i) {
            SCOPED_TRACE(i);
            const PP_STEP* source = i % 2 == 0 ? shared : half;
            EXPECT_EQ(draws[i]->textures[3], source->target->deviceTexture);
            EXPECT_EQ(draws[i]->target, i % 2 == 0 ? half->target : shared->target);
            EXPECT_EQ(draws[i]->vs[20][1], 0.5f);
        }
        composite = Find("pp_dof_composite");
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(composite->textures[4], draws.back()->target->deviceTexture);
    }
    gsrGetPostProc().ClearEffect(PP_BLUR, 0);

    gsrPP_STRIPES_PARAMS stripes;
    stripes.opacity = 0.5f;
    Activate(0, stripes);
    RunFrame();
    EXPECT_EQ(Find("POSTPROC SHARED"), nullptr);
    const PP_STEP* quarter = Find("POSTPROC QUARTER");
    const PP_STEP* dofBlur = Find("DOF_BLUR");
    composite = Find("pp_dof_composite");
    ASSERT_TRUE(quarter && dofBlur && composite);
    EXPECT_EQ(composite->textures[4], dofBlur->target->deviceTexture);
    EXPECT_EQ(composite->ps[41][1], 1.0f);
    EXPECT_EQ(composite->ps[41][3], 1.0f);
    for (const PP_STEP& s : m_steps)
        if (s.name.rfind("pp_dof_blur", 0) == 0) {
            EXPECT_EQ(s.vs[20][1], 2.0f) << s.name;
        }
    m_driver->SetCurrentSettings(before);
}

TEST_F(PostProcFrameTest, TheCompositeDrawsOrderedDistancesAndTheMotionBlurImage)
{
    gsrPP_DOF_PARAMS dof;
    dof.distNear = 6.0f;
    dof.distFocus = 5.0f;
    dof.distFar = 4.0f;
    dof.blendFactor = 0.7f;
    vidSetPass(vidPASS_INDEX_DOF, vidGetPassDof());
    Activate(0, dof);
    Activate(0, gsrPP_MOTION_BLUR_PARAMS{});
    RunFrame();
    const PP_STEP* composite = Find("pp_dof_composite");
    ASSERT_NE(composite, nullptr);
    // What the merge reads: the far distance, the focus's far end (the
    // ordered focus, pushed past near 6, plus a range of 0), the blend, and
    // the fall-off 1 / (far - end); far was pushed past the focus.
    const float end = composite->ps[40][1];
    EXPECT_GT(end, 6.0f);
    EXPECT_NEAR(end, 6.0f, 1e-5f);
    EXPECT_GT(composite->ps[40][0], end);
    EXPECT_FLOAT_EQ(composite->ps[40][3], 0.7f);
    EXPECT_NEAR(composite->ps[41][0], 1.0f / (composite->ps[40][0] - end + 0.001f), 1e-2f);
    // No vignette: its default pairs.
    EXPECT_EQ(composite->ps[42][0], 1.5f);
    EXPECT_EQ(composite->ps[42][2], 2.0f);
    // The first frames after the request measure the jump from the origin:
    // the motion blur draws into the half normals and the composite reads it.
    const PP_STEP* motion = Find("pp_motion_blur");
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->target, Find("postproc_normals")->target);
    // The prepared image is read clamped by this draw alone.
    EXPECT_EQ(motion->addressU[3], uint32_t(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Find("MOTION_BLUR_PREPARE")->target->desc.addressU, txmADDRESS_WRAP);
    EXPECT_EQ(composite->textures[6], motion->target->deviceTexture);
    EXPECT_EQ(composite->textures[5], Find("pp_tone_mapped")->target->deviceTexture);
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

// The composite reads the scene depth and the tone-mapped frame texel for
// texel, as it draws at their size (a filtered read there gives the same
// texels at several times the cost on a software rasteriser), and filters
// the quarter image it stretches over the view.
TEST_F(PostProcFrameTest, TheCompositeReadsTheFrameTexelForTexel)
{
    vidSetPass(vidPASS_INDEX_DOF, vidGetPassDof());
    Activate(0, Focused());
    RunFrame();
    const PP_STEP* composite = Find("pp_dof_composite");
    ASSERT_NE(composite, nullptr);
    ASSERT_NE(composite->textures[3], nullptr);
    EXPECT_EQ(composite->textures[5], Find("pp_tone_mapped")->target->deviceTexture);
    EXPECT_EQ(composite->magFilter[3], uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(composite->magFilter[5], uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(composite->magFilter[4], uint32_t(D3DTEXF_LINEAR));
}

// Where the tone map is the plain one (no bloom, no edge smoothing handed
// to it), the composite reads the scene and tone-maps it itself: no
// tone-mapped copy of the frame is drawn, and the quarter image the blur
// reads is the scene's, tone-mapped as it is shrunk; the composite writes
// the back buffer where one view fills it, else the other frame buffer.
// With the edges smoothed in the final pass the tone map draws the frame
// as before.
TEST_F(PostProcFrameTest, ThePlainToneMapIsFoldedIntoTheComposite)
{
    RegisterAllPasses();
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    const struct {
        const char* name;
        bool edges, split;
    } cases[] = {{"one view", false, false}, {"split views", false, true}, {"edges smoothed", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool edges = c.edges;
        vidSETTINGS settings = before;
        settings.edgeAA = edges ? 1 : 0;
        m_driver->SetCurrentSettings(settings);
        Activate(0, Focused());
        RunFrame(c.split);
        const PP_STEP* composite = Find("pp_dof_composite");
        const PP_STEP* quarter = Find("pp_downsample_quarter");
        const PP_STEP* scene = Find("pp_scene");
        ASSERT_TRUE(composite && quarter && scene && scene->target);
        // View 0's (the split's second view has no depth of field).
        const bool toneMapped = std::any_of(m_steps.begin(), m_steps.end(),
                                            [](const PP_STEP& s) { return s.name == "hdr_tone_map" && s.view == 0; });
        EXPECT_EQ(toneMapped, edges);
        // Folded, the quarter image lies in the target the measurement
        // shares (TheQuarterImagesShareTheMeasurementsTargets).
        const PP_STEP* image = Find(edges ? "POSTPROC QUARTER" : "POSTPROC SHARED");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(quarter->target, image->target);
        if (c.split) {
            EXPECT_NE(composite->target, nullptr);
            EXPECT_NE(composite->target, scene->target);
        } else {
            EXPECT_EQ(composite->target, nullptr) << "the back buffer";
        }
        if (!edges) {
            EXPECT_EQ(quarter->textures[3], scene->target->deviceTexture);
            EXPECT_EQ(composite->textures[5], scene->target->deviceTexture);
            EXPECT_EQ(composite->magFilter[5], uint32_t(D3DTEXF_POINT));
        }
        EXPECT_FALSE(m_driver->IsBackBufferResult());
        EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
    }
    m_driver->SetCurrentSettings(before);
}

TEST_F(PostProcFrameTest, TheMotionBlurIsDrawnOnlyForACompositeThatReadsIt)
{
    vidSetPass(vidPASS_INDEX_DOF, vidGetPassDof());
    // The jump from the origin blurs, but depth of field of blend 0 draws
    // no composite: the half normals keep what the downscale drew.
    Activate(0, gsrPP_DOF_PARAMS{});
    Activate(0, gsrPP_MOTION_BLUR_PARAMS{});
    RunFrame();
    EXPECT_EQ(Find("pp_dof_composite"), nullptr);
    EXPECT_EQ(Find("pp_motion_blur"), nullptr);
    gsrGetPostProc().StopAll(0);
    gsrGetPostProc().Update(0, 0.0f);
    Activate(0, Focused());
    Activate(0, gsrPP_MOTION_BLUR_PARAMS{});
    m_camera.SetPosition(5.0f, 0.0f, 0.0f);
    RunFrame();
    ASSERT_NE(Find("pp_dof_composite"), nullptr);
    EXPECT_NE(Find("pp_motion_blur"), nullptr);
}

TEST_F(PostProcFrameTest, AnOverlayWithoutItsTextureDrawsNothingAndStaysActive)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    auto* stripes = dynamic_cast<gsrPP_STRIPES*>(store.GetEffect(PP_STRIPES));
    auto* scope = dynamic_cast<gsrPP_SCOPE_DISTORT*>(store.GetEffect(PP_SCOPE_DISTORT));
    ASSERT_TRUE(stripes && scope);
    gsrPP_STRIPES_PARAMS stripesRecord;
    stripesRecord.opacity = 0.5f;
    Activate(0, stripesRecord);
    gsrPP_SCOPE_DISTORT_PARAMS scopeRecord;
    scopeRecord.tiling = 2.0f;
    Activate(0, scopeRecord);
    stripes->SetTexture(nullptr);
    scope->SetTexture(nullptr);
    RunFrame();
    EXPECT_NE(Find("pp_stripes"), nullptr);
    EXPECT_EQ(Find("pp_stripes_draw"), nullptr);
    EXPECT_EQ(Find("pp_scope_distort_draw"), nullptr);
    EXPECT_TRUE(store.IsActive(PP_STRIPES, 0));

    m_driver->LockVideo(__FILE__, __LINE__);
    stripes->SetTexture(PpSizedTexture("pp_test_noise", 64, 32));
    scope->SetTexture(PpSizedTexture("pp_test_distort", 128, 128));
    m_driver->UnlockVideo(__FILE__, __LINE__);
    RunFrame();
    const PP_STEP* drawn = Find("pp_stripes_draw");
    ASSERT_NE(drawn, nullptr);
    EXPECT_FLOAT_EQ(drawn->ps[44][0], 0.5f);
    EXPECT_FLOAT_EQ(drawn->vs[23][2], 1280.0f / 64.0f);
    EXPECT_FLOAT_EQ(drawn->vs[23][3], 720.0f / 32.0f * 0.5f);
    EXPECT_EQ(drawn->textures[4], Find("POSTPROC QUARTER")->target->deviceTexture);
    const PP_STEP* distort = Find("pp_scope_distort_draw");
    ASSERT_NE(distort, nullptr);
    const float d = gsrPP_SCOPE_DISTORT::Margin(1280, 720);
    EXPECT_NEAR(distort->vs[23][0], -d * 2.0f, 1e-5f);
    EXPECT_NEAR(distort->vs[23][3], 1.015f * 2.0f, 1e-5f);
    EXPECT_EQ(distort->textures[4], Find("DOF_BLUR")->target->deviceTexture);
    stripes->SetTexture(nullptr);
    scope->SetTexture(nullptr);
}

TEST_F(PostProcFrameTest, LensFlaresFollowTheDistanceFromTheScreenCentre)
{
    auto* flares = dynamic_cast<gsrPP_LENS_FLARE*>(gsrGetPostProc().GetEffect(PP_LENS_FLARE));
    ASSERT_NE(flares, nullptr);
    psLOADER loader;
    m_driver->LockVideo(__FILE__, __LINE__);
    flares->LoadParams(loader.ParseText(dsSTRING("pp_test_flare = { centralFlare = { texture = \"pp_glow\" }\n"
                                                 " sprites = [ { texture = \"pp_sprite_a\"; size = 0.1 }\n"
                                                 "             { texture = \"pp_sprite_b\"; offset = 1; size = 0.05 }\n"
                                                 "             { offset = 2 } ] }\n"),
                                        "lens_flares", "", "mem"));
    // A second definition of a name changes nothing.
    flares->LoadParams(
        loader.ParseText(dsSTRING("pp_test_flare = { invisibleAtMax = 3 }\n"), "lens_flares", "", "mem"));
    m_driver->UnlockVideo(__FILE__, __LINE__);
    const gsrFLARE_TYPE* type = flares->FindType("pp_test_flare");
    ASSERT_NE(type, nullptr);
    EXPECT_FLOAT_EQ(type->invisibleAtMax, 0.8f);
    ASSERT_EQ(type->sprites.size(), 2u);   // the sprite without a texture is left out

    gsrPP_VIEW view;
    view.width = 1280;
    view.height = 720;
    gsrFLARE_SOURCE source;
    source.intensity = 0.2f;
    source.colour[0] = source.colour[1] = source.colour[2] = 2000.0f;
    source.flareType = dsSTRING("pp_test_flare");
    struct CASE {
        float x;                     // pixel column on the centre row
        float onSource, offSource;   // the two sprites' vertex colour
        bool glow;
    };
    const CASE cases[] = {
        {640.0f, 0.6f, 0.0f, true},     // centre: c = 1, v = 0
        {0.0f, 0.2f, 0.8f, false},      // d = 0.5 = mostVisibleAt: v = 1
        {-512.0f, 0.2f, 0.0f, false},   // d = 0.9, beyond invisibleAtMax
    };
    for (const CASE& c : cases) {
        m_steps.clear();
        flares->DrawSource(*m_driver, view, c.x, 360.0f, source);
        const PP_STEP* on = Find("pp_flare_sprite", 0);
        const PP_STEP* off = Find("pp_flare_sprite", 1);
        ASSERT_TRUE(on && off) << c.x;
        EXPECT_NEAR(on->vs[25][1], c.onSource, 1e-5f) << c.x;
        EXPECT_NEAR(off->vs[25][1], c.offSource, 1e-5f) << c.x;
        EXPECT_NEAR(on->vs[25][0], 1.0f, 1e-6f);   // depth 1 - 0.1 offset
        EXPECT_NEAR(off->vs[25][0], 0.9f, 1e-6f);
        EXPECT_NEAR(on->ps[44][0], 4.0f, 1e-4f);   // 2000 / 255 scaled to a mean of 4
        EXPECT_EQ(on->ps[44][3], 0.0f);
        const PP_STEP* glow = Find("pp_flare_glow");
        EXPECT_EQ(glow != nullptr, c.glow) << c.x;
        if (glow) {
            EXPECT_NEAR(glow->vs[22][2], 0.6f * 1280.0f, 1e-3f);
            EXPECT_NEAR(glow->vs[25][1], 0.4f, 1e-5f);
        }
    }

    // An unknown type is added as a default type and draws nothing.
    const size_t types = flares->GetTypeCount();
    source.flareType = dsSTRING("pp_no_such_flare");
    m_steps.clear();
    flares->DrawSource(*m_driver, view, 640.0f, 360.0f, source);
    EXPECT_EQ(flares->GetTypeCount(), types + 1);
    ASSERT_NE(flares->FindType("pp_no_such_flare"), nullptr);
    EXPECT_EQ(Find("pp_flare_sprite"), nullptr);
}

TEST_F(PostProcFrameTest, AFlareSourceInTheCameraPlaneIsSkipped)
{
    auto* flares = dynamic_cast<gsrPP_LENS_FLARE*>(gsrGetPostProc().GetEffect(PP_LENS_FLARE));
    ASSERT_NE(flares, nullptr);
    gsrPP_LENS_FLARE_PARAMS record;
    const m3dV eye = m_camera.GetPosition();
    record.sources[0].position[0] = eye.x;
    record.sources[0].position[1] = eye.y;
    record.sources[0].position[2] = eye.z;
    record.sources[0].intensity = 1.0f;
    record.sources[0].flareType = dsSTRING("pp_plane_flare");
    Activate(0, record);
    RunFrame();
    EXPECT_NE(Find("pp_lens_flare"), nullptr);
    EXPECT_EQ(flares->FindType("pp_plane_flare"), nullptr);   // never reached DrawSource
}

TEST_F(PostProcFrameTest, TheFinalPassReadsThePublishedValuesOfItsSlot)
{
    gsrPP_THERMO_VISION_PARAMS thermo;
    thermo.factor = 0.6f;
    Activate(0, thermo);
    gsrPP_DOF_PARAMS dof;
    dof.distNear = 2.0f;
    dof.distFocus = 9.0f;
    dof.rangeFocus = 3.0f;
    Activate(0, dof);
    Activate(1, gsrPP_THERMO_VISION_PARAMS{});
    vidPASS_HDR_PARAMS record;
    gsrGetHdr().ToneMapRecord(0, record);
    EXPECT_EQ(record.pass, vidHDR_GLUE_FLARES);
    EXPECT_EQ(record.gamma_rgb[0], 1.0f);   // gamma of the missing parameter file
    EXPECT_EQ(record.applyGammaRGB, 0);     // no cinematic
    EXPECT_FLOAT_EQ(record.thermoVisionFactor, 0.6f);
    EXPECT_FLOAT_EQ(record.dofDistNear, 2.0f);
    EXPECT_FLOAT_EQ(record.dofDistFocus, 6.0f);
    gsrGetHdr().ToneMapRecord(1, record);
    EXPECT_EQ(record.thermoVisionFactor, 0.0f);
    EXPECT_EQ(record.dofDistNear, 0.0f);

    // With the passes installed the record's values reach the constants
    // of the final draw.
    RegisterAllPasses();
    RunFrame();
    const PP_STEP* toneMap = Find("hdr_tone_map");
    ASSERT_NE(toneMap, nullptr);
    EXPECT_FLOAT_EQ(toneMap->ps[49][0], 6.0f);
    EXPECT_FLOAT_EQ(toneMap->ps[49][1], 2.0f);
    EXPECT_NEAR(toneMap->ps[49][2], 1.0f / 4.001f, 1e-6f);
    EXPECT_EQ(toneMap->textures[3], Find("pp_scene")->target->deviceTexture);
    EXPECT_EQ(toneMap->textures[4], Find("POSTPROC HALF")->target->deviceTexture);
}

// The tone map draws at the scene's size: the scene is read texel for
// texel, point-sampled; the bloom is point-sampled while it is black
// (nothing draws it: the final pass adds none) and filtered (it is half the
// size) once a level blooms.
// The scene shrinks to the half image only for a bloom, which reads it.
TEST_F(PostProcFrameTest, TheToneMapPointSamplesTheSceneAndABlackBloom)
{
    RegisterAllPasses();
    RunFrame();
    const PP_STEP* toneMap = Find("hdr_tone_map");
    ASSERT_NE(toneMap, nullptr);
    for (const PP_STEP& s : m_steps)
        EXPECT_TRUE(s.name.rfind("hdr_", 0) != 0 || s.target != Find("POSTPROC HALF")->target) << s.name;
    EXPECT_EQ(Find("pp_downsample_half"), nullptr);
    EXPECT_EQ(toneMap->magFilter[3], uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(toneMap->magFilter[4], uint32_t(D3DTEXF_POINT));
    // Its shader reads the scene and the bloom only.
    EXPECT_NE(toneMap->textures[3], nullptr);
    EXPECT_EQ(toneMap->textures[5], nullptr);

    psLOADER loader;
    gsrHDR& hdr = gsrGetHdr();
    hdr.SetBaseSection(loader.ParseText(dsSTRING("bloom = { bloom_intensity0_bl = 1 }\n"), "hdr_data", "", "mem"));
    RunFrame();
    hdr.SetBaseSection(psSECTION());
    toneMap = Find("hdr_tone_map");
    ASSERT_NE(toneMap, nullptr);
    ASSERT_NE(Find("pp_downsample_half"), nullptr);
    EXPECT_EQ(Find("pp_downsample_half")->target, Find("POSTPROC HALF")->target);
    EXPECT_EQ(toneMap->magFilter[3], uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(toneMap->magFilter[4], uint32_t(D3DTEXF_LINEAR));
}

TEST_F(PostProcFrameTest, TheScopeDistortionDrawsIntoAnotherTargetOnlyWhileActive)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    auto* scope = dynamic_cast<gsrPP_SCOPE_DISTORT*>(store.GetEffect(PP_SCOPE_DISTORT));
    ASSERT_NE(scope, nullptr);
    m_driver->LockVideo(__FILE__, __LINE__);
    scope->SetTexture(PpSizedTexture("pp_test_distort", 128, 128));
    m_steps.clear();
    gsrPpRenderScopeDistortInto(store, *m_driver, 0, 512, 256);
    EXPECT_EQ(Find("pp_scope_distort_into"), nullptr);
    gsrPP_SCOPE_DISTORT_PARAMS record;
    record.tiling = 3.0f;
    Activate(0, record);
    gsrPpRenderScopeDistortInto(store, *m_driver, 0, 512, 256);
    const PP_STEP* into = Find("pp_scope_distort_into");
    ASSERT_NE(into, nullptr);
    const float d = gsrPP_SCOPE_DISTORT::Margin(512, 256);
    EXPECT_NEAR(into->vs[23][0], -d, 1e-5f);   // no tiling into another target
    EXPECT_NEAR(into->vs[23][2], 1.0f + d, 1e-5f);
    EXPECT_EQ(into->vs[22][2], 512.0f);
    m_driver->UnlockVideo(__FILE__, __LINE__);
    // The view's distortion map takes it at the map's size.
    RunFrame();
    const PP_STEP* map = Find("DISTORT_DUDV");
    into = Find("pp_scope_distort_into");
    ASSERT_TRUE(map && into);
    EXPECT_EQ(into->target, map->target);
    EXPECT_EQ(into->vs[22][2], float(map->target->GetWidth()));
    scope->SetTexture(nullptr);
}

}   // namespace
