// The render queues of the per-view pipeline and the stages of a light
// view: which ranges of the draw lists each draws, with their keys and
// pass bits.
#include "engine/render/gsr_pipeline_steps.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"
#include "tests/render/gsr_test_support.h"

namespace {

// One draw as the range hook reports it. Equality covers all five fields, so an expected list
// fails on a wrong pass bit just as it does on a wrong list or key range.
struct RANGE {
    int list;
    uint16_t group;
    uint8_t low, high;
    uint32_t pass;
    bool operator==(const RANGE& o) const
    {
        return list == o.list && group == o.group && low == o.low && high == o.high && pass == o.pass;
    }
};

// Filled by RecordRange while the hook is set and never emptied by it, so each case clears it
// before drawing.
std::vector<RANGE> gRanges;

void RecordRange(int list, const vidDRAW_KEY& key, uint32_t pass)
{
    gRanges.push_back({list, key.group, key.low, key.high, pass});
}

::testing::AssertionResult Ranges(const std::vector<RANGE>& expected)
{
    // Vector equality also compares count and order: the right ranges drawn in another order fail.
    if (gRanges == expected)
        return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure() << "drawn:";
    for (const RANGE& r : gRanges)
        result << " {" << r.list << ", 0x" << std::hex << r.group << std::dec << ", " << int(r.low) << ", "
               << int(r.high) << ", " << r.pass << "}";
    return result;
}

TEST(RenderQueues, EachQueueDrawsItsListsRanges)
{
    // The expected groups carry the view in their high byte: view 1 of the opaque queue gives
    // 0x114 to 0x128, view 2 of the particles 0x200. View 256 has no place in that byte and must
    // draw nothing, as must view -1.
    struct CASE {
        const char* what;
        int32_t queue, view, first, last;
        std::vector<RANGE> drawn;
    };
    // clang-format off
    const CASE cases[] = {
        {"opaque: layers 0 and 2, stage 1 then 0", gsrQUEUE_OPAQUE, 1, 0, 255,
         {{0, 0x114, 0, 255, 16}, {0, 0x124, 0, 255, 32}, {0, 0x118, 0, 255, 64}, {0, 0x128, 0, 255, 64}}},
        {"translucent, first keys", gsrQUEUE_TRANSLUCENT, 0, 0, 63, {{1, 0x000, 0, 63, 128}}},
        {"translucent, last keys", gsrQUEUE_TRANSLUCENT, 0, 64, 255, {{1, 0x000, 64, 255, 128}}},
        {"particles, keys clamped", gsrQUEUE_PARTICLES, 2, -5, 300, {{2, 0x200, 0, 255, 256}}},
        {"distortion", gsrQUEUE_DISTORTION, 1, 0, 255, {{5, 0x100, 0, 255, 512}}},
        {"depth pre-pass without a renderer", gsrQUEUE_DEPTH_PREPASS, 0, 0, 255, {}},
        {"an unknown queue", 7, 0, 0, 255, {}},
        {"a view below", gsrQUEUE_OPAQUE, -1, 0, 255, {}},
        {"a view beyond a byte", gsrQUEUE_DISTORTION, 256, 0, 255, {}},
    };
    // clang-format on
    vidSetDrawRangeHook(RecordRange);
    for (const CASE& c : cases) {
        gRanges.clear();
        // The keys arrive as 32-bit values but are recorded as bytes. Plain narrowing would turn
        // -5 and 300 into 251 and 44; the particle case expects 0 and 255.
        gsrDrawRenderQueue(c.queue, c.view, c.first, c.last);
        EXPECT_TRUE(Ranges(c.drawn)) << c.what;
    }
    // The hook is global to the program, so it is taken out again before other tests draw.
    vidSetDrawRangeHook(nullptr);
}

TEST(RenderQueues, ALightViewsStagesDrawItsShadowListWhenTheirCasterByteIsSet)
{
    struct CASE {
        const char* what;
        int32_t stage, view;
        // Tested as zero or not zero: 1 and 7 both draw, 0 draws nothing.
        uint8_t casters;
        std::vector<RANGE> drawn;
    };
    // clang-format off
    const CASE cases[] = {
        {"rigid plain entries", gsrSTAGE_SHADOW_OPAQUE, 3, 1, {{4, 0x314, 0, 255, 1024}}},
        {"rigid alpha-tested entries", gsrSTAGE_SHADOW_ALPHA, 3, 1, {{4, 0x318, 0, 255, 1024}}},
        {"deformed entries", gsrSTAGE_SHADOW_DEFORMED, 0, 1, {{4, 0x020, 0, 255, 1024}}},
        {"a caster byte of 0", gsrSTAGE_SHADOW_OPAQUE, 3, 0, {}},
        {"any set byte", gsrSTAGE_SHADOW_ALPHA, 1, 7, {{4, 0x118, 0, 255, 1024}}},
        {"another stage", 28, 3, 1, {}},
        {"a view beyond a byte", gsrSTAGE_SHADOW_DEFORMED, 256, 1, {}},
        {"a view below", gsrSTAGE_SHADOW_OPAQUE, -1, 1, {}},
    };
    // clang-format on
    vidSetDrawRangeHook(RecordRange);
    for (const CASE& c : cases) {
        gRanges.clear();
        // The stage selects the low byte of the group and the view the high byte: the alpha stage
        // gives 0x318 for view 3 and 0x118 for view 1. All three stages use list 4 and pass 1024.
        gsrDrawShadowQueue(c.stage, c.view, c.casters);
        EXPECT_TRUE(Ranges(c.drawn)) << c.what;
    }
    vidSetDrawRangeHook(nullptr);
}

// Counters rather than flags, so that a frame which updates twice or draws only one of its two
// stages is noticed.
int gDecalUpdates = 0, gDecalDraws = 0;

TEST(DecalStages, AFrameHandlesDecalsOnlyWithTheFeatureOnTheSceneRunningAndAFrameCounted)
{
    gsrSetDecalsHook({[](const m3dCAMERA* const*, int32_t) { ++gDecalUpdates; },
                      [](vidREND_DRIVER&, const m3dCAMERA&, int32_t, int32_t) { ++gDecalDraws; }});
    // Frame counter and state bits are shared by the whole program; they are kept here and put
    // back at the end.
    const int32_t frames = gsFRAME_STATE::GetFrameCounter();
    const uint32_t state2 = apGetState2();
    // The refused cases each change one condition of the first row (quality 1, not suspended,
    // frame 3), so a failure points at the condition that was ignored.
    const struct {
        const char* what;
        int32_t quality;
        bool suspended;
        int32_t frame;
        bool handled;
    } cases[] = {
        {"decals on", 1, false, 3, true},         {"best decals", 2, false, 3, true},
        {"decal quality 0", 0, false, 3, false},  {"video suspended", 1, true, 3, false},
        {"no frame counted", 1, false, 0, false},
    };
    vidDRIVER driver;
    vidREND_DRIVER renderDriver;
    m3dCAMERA camera;
    const m3dCAMERA* cameras[1] = {&camera};
    for (const auto& c : cases) {
        // Current settings are read, changed and written back, which leaves the other settings as
        // they were.
        vidSETTINGS settings = driver.GetCurrentSettings();
        settings.decalQuality = c.quality;
        driver.SetCurrentSettings(settings);
        // Both branches are needed: the row after the suspended one expects its refusal from the
        // frame count alone, so the bit must be cleared again.
        if (c.suspended)
            apSetState2(APP_VIDEO_SUSPENDED);
        else
            apClearState2(APP_VIDEO_SUSPENDED);
        gsFRAME_STATE::SetFrameCounter(c.frame);
        gDecalUpdates = gDecalDraws = 0;
        EXPECT_EQ(gsrDecalsEnabled(driver), c.handled) << c.what;
        // Only the update is given the enabled flag. The draw calls below take none, yet must not
        // reach the hook in a frame that is not handled.
        gsrUpdateDecalViews(cameras, 1, gsrDecalsEnabled(driver));
        // The frame's two decal stages.
        gsrDrawDecals(renderDriver, camera, 0, 0);
        gsrDrawDecals(renderDriver, camera, 0, 2);
        EXPECT_EQ(gDecalUpdates, c.handled ? 1 : 0) << c.what;
        EXPECT_EQ(gDecalDraws, c.handled ? 2 : 0) << c.what;
    }
    gsrSetDecalsHook({});
    gsFRAME_STATE::SetFrameCounter(frames);
    apResetState2(state2);
}

// Runs with a started renderer, because the depth pre-pass draws only for views the render driver
// holds.
class RenderQueuesOnDevice : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_queues", 1280, 720);
        m3dCAMERA camera;
        // The only view added here, drawn below as view 0; view 1 therefore stays unknown to the
        // driver.
        rendDRIVER::AddView(m_renderer->GetRenderDriver()->GetViews(), camera, 0x101, 0, rendVIEW_VALUES{});
        vidSetDrawRangeHook(RecordRange);
        gRanges.clear();
    }
    void TearDown() override
    {
        // Removed before the video stops, so nothing drawn during shutdown is recorded.
        vidSetDrawRangeHook(nullptr);
        StopVideo();
    }
};

TEST_F(RenderQueuesOnDevice, TheDepthPrepassDrawsTheFrontToBackListInFourPasses)
{
    ASSERT_TRUE(m_driver->IsOpen());
    gsrDrawRenderQueue(gsrQUEUE_DEPTH_PREPASS, 0, 0, 255);
    // Here the group with low byte 0x18 comes before 0x24, unlike in the opaque queue, and the
    // pass bits run 1, 4, 2, 8. The comparison pins that order.
    EXPECT_TRUE(Ranges({{3, 0x014, 0, 255, 1}, {3, 0x018, 0, 255, 4}, {3, 0x024, 0, 255, 2}, {3, 0x028, 0, 255, 8}}));
    // A view the render driver does not hold draws nothing.
    gRanges.clear();
    // View 1 would fit the key's byte; it is refused because the driver has no such view.
    gsrDrawRenderQueue(gsrQUEUE_DEPTH_PREPASS, 1, 0, 255);
    EXPECT_TRUE(Ranges({}));
}

}   // namespace
