// The flares' view calls on the null device: what the occlusion test
// queries and hides, the answers the device gives back through the
// resolve, the quads drawn in one batch per texture, and the lens flare
// of the sun or of the brightest flare.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/env/env_flares.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

constexpr int32_t kViewWidth = 1280;
constexpr int32_t kViewHeight = 720;

d3d9NULL_SYSTEM* FlareNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

std::unique_ptr<gsFLARE_DESC> FlareViewDesc(const char* text)
{
    psLOADER loader;
    auto desc = std::make_unique<gsFLARE_DESC>();
    desc->Load(loader.ParseText(dsSTRING(text), "", "", "flare.ps"));
    return desc;
}

class FlareViewTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_flare_view", kViewWidth, kViewHeight);
        ASSERT_NE(FlareNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        m_manager = std::make_unique<gsFLARE_MNG>();
        // At the origin looking along -z.
        m_camera.SetViewport(0.0f, 0.0f, float(kViewWidth), float(kViewHeight));
        m_camera.SetAspect(float(kViewHeight) / float(kViewWidth));
        gsFRAME_STATE::SetFrameTime(0.02f);
        gsrGetSky().params.lensFlare = dsSTRING();
        FlareNullSystem()->QueryAnswers().occlusion = [this](uint32_t id) { return m_answer(id); };
    }
    void TearDown() override
    {
        m_manager.reset();
        gsrGetSky().params.lensFlare = dsSTRING();
        FlareNullSystem()->QueryAnswers() = d3d9NULL_QUERY_ANSWERS{};
        StopVideo();
        vidClearPasses();
    }

    // A listed flare at `at` of the description text, drawing the named
    // generated texture (none for a null name).
    gsFLARE* Add(const char* name, const m3dV& at, const char* text = "", const char* texture = "flare_a")
    {
        auto* flare = new gsFLARE(FlareViewDesc(text));
        flare->SetName(dsSTRING(name));
        flare->SetPosition(at);
        if (texture)
            const_cast<gsFLARE_DESC&>(flare->GetDesc())
                .texture.Assign(txmGetManager()->GetTexture(texture, txmFLAG_GENERATED, true));
        m_manager->AddFlare(flare);
        return flare;
    }

    // One frame of the view calls inside a scene; the log holds its calls.
    void Frame(bool draw = true)
    {
        FlareNullSystem()->ClearLog();
        vidREND_DRIVER& driver = *m_renderer->GetRenderDriver();
        m_driver->BeginScene();
        m_manager->TestView(driver, m_camera, 0, kViewWidth, kViewHeight);
        if (draw)
            m_manager->DrawView(driver, m_camera, 0, kViewWidth, kViewHeight);
        m_manager->ResolveView(m_camera, 0, kViewWidth, kViewHeight);
        m_driver->EndScene();
    }

    // The occlusion queries the last frame ended, by their ids, in order.
    std::vector<uint32_t> EndedQueries() const
    {
        std::vector<uint32_t> ids;
        for (const d3d9CALL& call : FlareNullSystem()->Calls(d3d9OP_Issue))
            if (call.args[0] == D3DISSUE_END)
                ids.push_back(call.object);
        return ids;
    }

    size_t Draws() const
    {
        return FlareNullSystem()->CountCalls(d3d9OP_DrawPrimitiveUP) +
               FlareNullSystem()->CountCalls(d3d9OP_DrawIndexedPrimitive) +
               FlareNullSystem()->CountCalls(d3d9OP_DrawPrimitive);
    }

    std::unique_ptr<gsFLARE_MNG> m_manager;
    m3dCAMERA m_camera;
    // The pixels the query of the id counts, asked as it ends.
    std::function<uint32_t(uint32_t)> m_answer = [](uint32_t) { return 0u; };
};

}   // namespace

// Within "distVisible" a flare on the screen is queried; beyond it, it is
// not, stays in view and fades out over "fadeOutDuration"; behind the
// camera or off the side it leaves the view and hides at once.
TEST_F(FlareViewTest, TheTestQueriesOnlyFlaresInRangeAndOnTheScreen)
{
    const char* keys = "distVisible = 40\nfadeOutDuration = 0.2";
    gsFLARE* near = Add("near", {0.0f, 0.0f, -10.0f}, keys);
    gsFLARE* far = Add("far", {0.0f, 0.0f, -50.0f}, keys);
    gsFLARE* behind = Add("behind", {0.0f, 0.0f, 10.0f}, keys);
    gsFLARE* aside = Add("aside", {30.0f, 0.0f, -10.0f}, keys);
    for (gsFLARE* flare : {near, far, behind, aside}) {
        flare->View(0).flags |= gsFLARE_VIEW_VISIBLE;
        flare->View(0).fadeTimer = 0.0f;
    }
    Frame(false);
    ASSERT_EQ(EndedQueries().size(), 1u) << "the near flare's alone";
    EXPECT_TRUE(near->View(0).flags & gsFLARE_VIEW_IN_VIEW);
    EXPECT_NEAR(near->View(0).distance, 10.0f, 1e-4f);
    EXPECT_NEAR(far->View(0).distance, 50.0f, 1e-4f);
    EXPECT_TRUE(far->View(0).flags & gsFLARE_VIEW_IN_VIEW);
    EXPECT_FALSE(far->View(0).flags & gsFLARE_VIEW_VISIBLE);
    EXPECT_EQ(far->View(0).expectedPixels, 0u);
    EXPECT_FALSE(behind->View(0).flags & gsFLARE_VIEW_IN_VIEW);
    EXPECT_FALSE(aside->View(0).flags & gsFLARE_VIEW_IN_VIEW);
    EXPECT_EQ(m_manager->GetVisibleCount(), 2);

    for (int i = 1; i <= 4; ++i) {
        far->UpdateTimers(0.05f);
        EXPECT_NEAR(far->View(0).fadeTimer, 0.05f * float(i), 1e-6f);
    }
    behind->UpdateTimers(0.05f);
    EXPECT_NEAR(behind->View(0).fadeTimer, 0.2f, 1e-6f) << "hidden at once";
}

// The device's count over the expected pixels: three quarters give 0.5;
// with fade 0.2 and frame time 0.02 the shown visibility then moves 0.2 a
// frame at most. A flare hidden by script is neither in view nor queried.
TEST_F(FlareViewTest, ThreeQuartersOfThePixelsShowHalfTheFlareReachedStepByStep)
{
    gsFLARE* flare = Add("lamp", {0.0f, 0.0f, -10.0f}, "fadeOutDuration = 0.2");
    uint32_t expected = 0;
    m_answer = [flare, &expected](uint32_t) {
        expected = flare->View(0).expectedPixels;
        return expected * 3 / 4;
    };
    float last = flare->View(0).shownVisibility;
    for (int frame = 0; frame < 8; ++frame) {
        Frame(false);
        ASSERT_EQ(EndedQueries().size(), 1u) << frame;
        EXPECT_EQ(flare->View(0).expectedPixels, 0u) << "read in the frame that asked";
        ASSERT_GT(expected, 0u);
        // Within the pixel the count is short of three quarters.
        EXPECT_NEAR(flare->View(0).targetVisibility, 0.5f, 2.0f / float(expected) + 1e-6f) << frame;
        const float shown = flare->View(0).shownVisibility;
        EXPECT_LE(shown - last, 0.2f + 1e-6f) << frame;
        last = shown;
    }
    EXPECT_NEAR(last, flare->View(0).targetVisibility, 1e-6f);
    EXPECT_TRUE(flare->View(0).flags & gsFLARE_VIEW_VISIBLE);

    m_manager->HideFlare("lamp");
    Frame(false);
    EXPECT_FALSE(flare->View(0).flags & gsFLARE_VIEW_IN_VIEW);
    EXPECT_TRUE(EndedQueries().empty());
}

// A held frame (a cube-map face) neither queries nor reads: what the game's
// last frame measured stays until the views are released.
TEST_F(FlareViewTest, HeldViewsKeepTheGamesVisibility)
{
    gsFLARE* flare = Add("lamp", {0.0f, 0.0f, -10.0f}, "fadeOutDuration = 0.2");
    m_answer = [flare](uint32_t) { return flare->View(0).expectedPixels; };
    for (int frame = 0; frame < 6; ++frame)
        Frame(false);
    ASSERT_NEAR(flare->View(0).shownVisibility, 1.0f, 1e-6f);
    m_answer = [](uint32_t) { return 0u; };
    m_manager->SetViewsHeld(true);
    for (int frame = 0; frame < 3; ++frame) {
        Frame(true);
        EXPECT_TRUE(EndedQueries().empty()) << frame;
    }
    EXPECT_NEAR(flare->View(0).targetVisibility, 1.0f, 1e-6f);
    EXPECT_NEAR(flare->View(0).shownVisibility, 1.0f, 1e-6f);
    m_manager->SetViewsHeld(false);
    Frame(false);
    EXPECT_EQ(EndedQueries().size(), 1u);
    EXPECT_NEAR(flare->View(0).targetVisibility, 0.0f, 1e-6f);
}

// Quads of one texture go in one draw, the texture changing twice for
// a, a, b; a flare out of view is not drawn and asks for its next query
// at once, a large steady one asks for it later; one without a texture is
// neither queried nor drawn.
TEST_F(FlareViewTest, TheDrawBatchesTheQuadsOfEachTexture)
{
    for (const char* name : {"a1", "a2"})
        Add(name, {0.0f, 0.0f, -10.0f}, "", "flare_a");
    gsFLARE* b = Add("b", {1.0f, 0.0f, -10.0f}, "scale = 40", "flare_b");
    gsFLARE* away = Add("away", {0.0f, 0.0f, 10.0f}, "", "flare_b");
    gsFLARE* bare = Add("bare", {0.0f, 1.0f, -10.0f}, "", nullptr);
    for (int32_t i = 0; i < m_manager->GetFlareCount(); ++i) {
        gsFLARE_VIEW& view = m_manager->GetFlare(i)->View(0);
        view.shownVisibility = view.targetVisibility = 1.0f;
        view.fadeTimer = 0.0f;
        view.flags |= gsFLARE_VIEW_VISIBLE;
    }
    away->View(0).queryInterval = 3;
    Frame(false);
    const size_t queried = EndedQueries().size();
    const size_t occlusionDraws = Draws();
    EXPECT_EQ(queried, 3u) << "a1, a2 and b";
    EXPECT_EQ(occlusionDraws, queried) << "each query's quad drawn at once";
    EXPECT_EQ(bare->View(0).query, nullptr);
    Frame(true);
    EXPECT_EQ(Draws() - occlusionDraws, 2u) << "one draw for the a's, one for b";
    EXPECT_EQ(away->View(0).queryInterval, 0);
    EXPECT_EQ(b->View(0).queryInterval, 5) << "a large, steady flare of brightness 1: 8 / 1.5";
}

// While the sun shows, it is the lens flare; once it is behind a wall, the
// brightest flare with a lens flare fades in over ten frames.
TEST_F(FlareViewTest, TheSunBehindAWallHandsTheLensFlareToTheBrightestFlare)
{
    gsrSKY_PARAMS& sky = gsrGetSky().params;
    sky.lensFlare = dsSTRING("sun_glare");
    sky.sunDirection = {0.0f, 0.0f, -1.0f};
    gsFLARE* dim = Add("dim", {1.0f, 0.0f, -10.0f}, "lensFlare = \"glow\"\nintensity = 1");
    gsFLARE* bright = Add("bright", {-1.0f, 0.0f, -10.0f}, "lensFlare = \"glow\"\nintensity = 3");
    for (gsFLARE* flare : {dim, bright}) {
        flare->View(0).fadeTimer = 0.0f;
        flare->View(0).flags |= gsFLARE_VIEW_VISIBLE;
    }
    Frame(false);
    // The sun's quad is tested after the flares'.
    const std::vector<uint32_t> ids = EndedQueries();
    ASSERT_EQ(ids.size(), 3u);
    const uint32_t sun = ids[2];
    uint32_t sunPixels = 1024;   // the whole quad of 32 x 32
    m_answer = [sun, &sunPixels](uint32_t id) { return id == sun ? sunPixels : 100000u; };
    for (int frame = 0; frame < 12; ++frame)
        Frame(false);
    EXPECT_EQ(m_manager->GetLens(0).current, nullptr) << "the sun's";
    EXPECT_NEAR(m_manager->GetLens(0).sunVisibility, 1.0f, 1e-6f);

    sunPixels = 0;
    Frame(false);
    EXPECT_EQ(m_manager->GetLens(0).current, bright);
    EXPECT_NEAR(m_manager->GetLens(0).blend, 0.1f, 1e-6f);
    for (int frame = 2; frame <= 10; ++frame)
        Frame(false);
    EXPECT_NEAR(m_manager->GetLens(0).blend, 1.0f, 1e-6f);
    EXPECT_EQ(m_manager->GetLens(0).current, bright);
    EXPECT_EQ(m_manager->GetLens(0).previous, nullptr);
}
