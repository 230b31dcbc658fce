// The video driver front end: mode selection and its refusals, the mode
// search, the render-target stack, the back-buffer pool, the platform
// record, the pass table, the frame order, the nested video lock and the
// state flags read and changed beside a scene thread.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_adapters.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_render_targets.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/byte_pass.h"

namespace {

// A driver that records the device operations the front end calls.
class RECORDING_DRIVER : public vidDRIVER {
public:
    void BindThread() override
    {
        binds.fetch_add(1);
        vidDRIVER::BindThread();
    }
    void UnbindThread() override
    {
        unbinds.fetch_add(1);
        vidDRIVER::UnbindThread();
    }
    bool SetRenderTargets(const vidRENDER_TARGETS& targets) override
    {
        bound.push_back(targets);
        return vidDRIVER::SetRenderTargets(targets);
    }
    void BeginScene() override
    {
        calls += "BeginScene ";
        vidDRIVER::BeginScene();
    }
    void EndScene() override
    {
        calls += "EndScene ";
        vidDRIVER::EndScene();
    }
    void Clear(uint32_t flags, const vidCLEAR_RECORD&) override { calls += "Clear" + std::to_string(flags) + " "; }
    void IssueFence(int32_t index) override { calls += "IssueFence" + std::to_string(index) + " "; }
    void WaitFence(int32_t index) override { calls += "WaitFence" + std::to_string(index) + " "; }
    void Present(bool vsync) override { calls += vsync ? "Present(vsync) " : "Present "; }
    // The back buffer is one colour (backBuffer), copied to every pixel.
    bool CaptureBackBuffer(pctPICTURE* picture) override
    {
        calls += "Capture ";
        const size_t pixels = size_t(picture->width) * size_t(picture->height);
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(picture->images[0] + i * 4, &backBuffer, 4);
        return true;
    }

    std::atomic<int> binds{0};
    std::atomic<int> unbinds{0};
    std::vector<vidRENDER_TARGETS> bound;
    std::string calls;
    uint32_t backBuffer = 0;
};

// Three modes the way the adapter detection sorts them.
void SetModes(vidDRIVER& driver, std::initializer_list<std::pair<int, int>> sizes)
{
    driver.GetCaps().modes.clear();
    for (const auto& size : sizes)
        driver.GetCaps().modes.push_back({size.first, size.second, 32, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT});
}

TEST(VidDriverMode, FindBestModeTakesTheSmallestShortfallAndNothingLarger)
{
    vidDRIVER driver;
    SetModes(driver, {{1024, 768}, {1280, 720}, {1280, 1024}});
    EXPECT_EQ(driver.FindBestMode(1280, 720), 1);
    SetModes(driver, {{1366, 768}, {1600, 900}});
    EXPECT_EQ(driver.FindBestMode(1280, 720), -1);
    SetModes(driver, {});
    EXPECT_EQ(driver.FindBestMode(1280, 720), -1);
}

TEST(VidDriverMode, SetModeRefusesBadRequestsAndAnOpenDevice)
{
    vidDRIVER driver;
    SetModes(driver, {{1280, 720}});
    int window = 0;
    struct CASE {
        int32_t index;
        uint32_t flags;
        uint32_t flags2;
        bool open;
        bool expected;
    };
    const CASE cases[] = {
        {0, 0x108, 2, false, false},                                // requestFlags2 above 1
        {0, 0x8, 1, false, false},                                  // 1 only with no requestFlags
        {0, 0, 1, false, true},       {0, 0x108, 0, true, false},   // the device is open
        {1, 0x108, 0, false, false},                                // no such mode
        {-1, 0x108, 0, false, false},
    };
    for (const CASE& c : cases) {
        if (c.open)
            driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
        else
            driver.ClearStateFlags(vidSTATE_DEVICE_OPEN);
        EXPECT_EQ(driver.SetMode(c.index, &window, c.flags, c.flags2), c.expected)
            << c.index << " " << c.flags << " " << c.flags2 << " " << c.open;
    }
}

TEST(VidDriverMode, TheSameModeAgainKeepsTheVisibilityScale)
{
    vidDRIVER driver;
    SetModes(driver, {{1280, 720}, {1920, 1080}});
    ASSERT_TRUE(driver.StartDriver());
    int window = 0;
    ASSERT_TRUE(driver.SetMode(0, &window, 0x108, 0));
    vidVISIBILITY_TABLE* table = vidGetVisibilityTable(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->pixelTotal, 1280 * 720);
    EXPECT_EQ(table->pixelStep, 1280 * 720 / 32767 + 1);
    EXPECT_EQ(vidGetVisibilityTable(0)->entries.size(), size_t(vidVISIBILITY_ENTRIES));

    // Same index, window and flags: nothing is recomputed.
    driver.GetCaps().modes[0].renderHeight = 360;
    EXPECT_TRUE(driver.SetMode(0, &window, 0x108, 0));
    EXPECT_EQ(table->pixelTotal, 1280 * 720);
    // Another window selects again.
    int other = 0;
    EXPECT_TRUE(driver.SetMode(0, &other, 0x108, 0));
    EXPECT_EQ(table->pixelTotal, 1280 * 360);
    EXPECT_TRUE(driver.GetSettingsChanged());
    driver.StopDriver();
    EXPECT_EQ(vidGetDriver(), nullptr);
    EXPECT_EQ(vidGetVisibilityTable(0), nullptr);
}

TEST(VidDriverMode, AStencilRequestWithoutStencilSurfacesDropsBitThree)
{
    for (bool d24s8 : {false, true}) {
        vidDRIVER driver;
        SetModes(driver, {{1280, 720}});
        if (d24s8)
            driver.SetStateFlags(vidSTATE_D24S8);
        else
            driver.ClearStateFlags(vidSTATE_D24S8);
        ASSERT_TRUE(driver.SetMode(0, nullptr, 0x508, 0));
        EXPECT_EQ(driver.GetCurrentModeInfo()->requestFlags, d24s8 ? 0x508u : 0x500u) << d24s8;
        EXPECT_EQ(driver.HasModeRequest(vidREQUEST_STENCIL, 0), d24s8);
        EXPECT_TRUE(driver.HasModeRequest(vidREQUEST_HALF_HEIGHT_DEPTH, 0));
    }
}

TEST(VidDriverMode, SetModeFlagsSwitchesItsBitsOnlyWhileOpen)
{
    vidDRIVER driver;
    SetModes(driver, {{1280, 720}});
    ASSERT_TRUE(driver.SetMode(0, nullptr, 0x108, 0));
    driver.SetModeFlags(0x1000, 0xFFFF, true);
    EXPECT_EQ(driver.GetCurrentModeInfo()->requestFlags2, 0u);   // closed: nothing
    driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
    driver.SetModeFlags(0x1001, 0xFFFF, true);
    EXPECT_EQ(driver.GetCurrentModeInfo()->requestFlags2, 0x3C0u);
    EXPECT_EQ(driver.GetCurrentModeInfo()->requestFlags, 0x1108u);
    driver.SetModeFlags(0x1000, 0x40, false);
    EXPECT_EQ(driver.GetCurrentModeInfo()->requestFlags2, 0x380u);
    EXPECT_EQ(driver.GetCurrentModeInfo()->requestFlags, 0x108u);
}

TEST(VidDriverTargets, PopOnAnEmptyStackBindsTheBackBufferAndMainDepth)
{
    RECORDING_DRIVER driver;
    SetModes(driver, {{1280, 720}});
    driver.GetCaps().modes[0].renderHeight = 540;
    ASSERT_TRUE(driver.SetMode(0, nullptr, 0, 0));
    txmTEXTURE color("color");
    color.width = 256;
    color.height = 128;

    driver.SetTargets(&color, nullptr, 0);
    EXPECT_EQ(driver.GetTargetWidth(), 256);
    EXPECT_FLOAT_EQ(driver.GetTexelSize()[3], 0.5f / 128.0f);
    driver.PushRenderTargets();
    driver.SetTargets(nullptr, nullptr, 0x20);
    EXPECT_EQ(driver.GetTargetHeight(), 540);   // the rendered area

    driver.PopRenderTargets();
    EXPECT_EQ(driver.GetCurrentTargets().color0, &color);
    driver.bound.clear();
    driver.PopRenderTargets();   // empty
    ASSERT_EQ(driver.bound.size(), 1u);
    const vidRENDER_TARGETS& back = driver.bound[0];
    EXPECT_EQ(back.flags, vidTARGET_MAIN_DEPTH | vidTARGET_BACK_BUFFER_1);
    EXPECT_EQ(back.color0, nullptr);
    EXPECT_EQ(back.color1, nullptr);
    EXPECT_EQ(back.depth, nullptr);
    EXPECT_EQ(driver.GetTargetWidth(), 1280);
}

TEST(VidDriverTargets, NoModeGivesZeroTexelSizesNotInfinity)
{
    vidDRIVER driver;
    driver.PopRenderTargets();
    EXPECT_EQ(driver.GetTargetWidth(), 0);
    EXPECT_EQ(driver.GetTexelSize()[0], 0.0f);
}

struct DRAWN {
    txmTEXTURE* image = nullptr;
    int32_t top = 0;
    int32_t rows = 0;
};
DRAWN gDrawn;
// What the result quad paints: the back buffer of the driver given, in the
// colour the test gave the image.
struct PAINT {
    RECORDING_DRIVER* driver = nullptr;
    const txmTEXTURE* image[2] = {};
    uint32_t colour[2] = {};
};
PAINT gPaint;
void DrawResult(txmTEXTURE* image, int32_t top, int32_t rows, int32_t, int32_t)
{
    gDrawn = {image, top, rows};
    if (gPaint.driver) {
        gPaint.driver->backBuffer = image == gPaint.image[0] ? gPaint.colour[0] : gPaint.colour[1];
        gPaint.driver->calls += "DrawResult ";
    }
}

class VidDriverPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDrawn = {};
        gPaint = {};
        txmSetManager(&m_textures);
        m_textures.CreateRenderTargets();
        vidFRONT_HOOKS hooks;
        hooks.drawResultQuad = DrawResult;
        vidSetFrontHooks(hooks);
        SetModes(m_driver, {{1280, 720}});
        m_driver.GetCaps().modes[0].renderHeight = 540;
        ASSERT_TRUE(m_driver.SetMode(0, nullptr, 0, 0));
    }
    void TearDown() override
    {
        gPaint = {};
        vidSetFrontHooks(vidFRONT_HOOKS{});
        txmSetManager(nullptr);
    }
    // The user an entry of the render-target table is lent to.
    std::string UserOf(const txmTEXTURE* texture)
    {
        const txmRENDER_TARGET_TABLE& table = m_textures.GetRenderTargets();
        const int32_t index = table.IndexOf(texture);
        return index < 0 ? "?" : table.GetEntry(index).user.CStr();
    }
    txmMANAGER m_textures;
    RECORDING_DRIVER m_driver;
};

TEST_F(VidDriverPool, SlotsAreLentBoundAndTheResultDrawnLetterboxed)
{
    // The table's first two shared full-screen targets.
    txmTEXTURE* const poolA = m_textures.FindTexture("__FULL_8888_00__");
    txmTEXTURE* const poolB = m_textures.FindTexture("__FULL_8888_LB_DIF__");
    ASSERT_NE(poolA, nullptr);
    ASSERT_NE(poolB, nullptr);
    m_driver.BeginPoolFrame();
    EXPECT_EQ(m_driver.GetCurrentTargets().color0, poolA);
    EXPECT_EQ(m_driver.GetCurrentTargets().flags, vidTARGET_MAIN_DEPTH);
    EXPECT_EQ(m_driver.AcquirePoolTarget(), poolA);   // the current one; slot 1 now current
    EXPECT_EQ(m_driver.GetCurrentPoolTarget(), poolB);
    // Both in use: nothing to give, nothing changes.
    EXPECT_EQ(m_driver.AcquirePoolTarget(), nullptr);
    EXPECT_EQ(m_driver.GetCurrentPoolTarget(), poolB);
    m_driver.ReleasePoolTarget(poolA);
    EXPECT_EQ(m_driver.AcquirePoolTarget(), poolB);
    EXPECT_EQ(m_driver.GetCurrentPoolTarget(), poolA);
    EXPECT_EQ(UserOf(poolA), "BB_MNG_POOL");
    EXPECT_EQ(UserOf(poolB), "BB_MNG_POOL_1");

    m_driver.ResetPool();
    // Both given back to the table.
    EXPECT_EQ(m_textures.AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, "x"), poolA);
    m_textures.ReleaseRenderTarget(poolA);
    EXPECT_EQ(UserOf(poolB), "");
    EXPECT_EQ(m_driver.GetCurrentPoolTarget(), nullptr);
    m_driver.calls.clear();
    m_driver.FinishPoolFrame();
    EXPECT_EQ(m_driver.GetTargetStackDepth(), 0u);
    EXPECT_EQ(m_driver.GetCurrentTargets().color0, nullptr);   // back to the back buffer
    EXPECT_EQ(m_driver.calls, "Clear1 ");                      // bars: the rendered area is lower
    EXPECT_EQ(gDrawn.image, poolA);
    EXPECT_EQ(gDrawn.top, 720 / 2 - 540 / 2);
    EXPECT_EQ(gDrawn.rows, 540);
}

// Only while allowed does the back buffer become the pool's result: the
// current texture handed back, the back buffer bound with the main depth,
// no current pool texture and nothing drawn onto the back buffer at the
// end; the next frame starts from the pool again.
TEST_F(VidDriverPool, TheBackBufferIsTheResultOnlyWhileAllowed)
{
    txmTEXTURE* const poolA = m_textures.FindTexture("__FULL_8888_00__");
    ASSERT_NE(poolA, nullptr);
    m_driver.BeginPoolFrame();
    EXPECT_EQ(m_driver.AcquireBackBufferResult(), nullptr);   // not allowed: nothing changes
    EXPECT_FALSE(m_driver.IsBackBufferResult());
    EXPECT_EQ(m_driver.GetCurrentTargets().color0, poolA);
    m_driver.AllowBackBufferResult(true);
    EXPECT_EQ(m_driver.AcquireBackBufferResult(), poolA);
    EXPECT_TRUE(m_driver.IsBackBufferResult());
    EXPECT_EQ(m_driver.GetCurrentTargets().color0, nullptr);
    EXPECT_EQ(m_driver.GetCurrentTargets().flags, vidTARGET_MAIN_DEPTH);
    EXPECT_EQ(m_driver.GetCurrentPoolTarget(), nullptr);
    EXPECT_FALSE(m_driver.AllowsBackBufferResult());   // once a frame
    m_driver.ReleasePoolTarget(poolA);
    m_driver.ResetPool();
    EXPECT_FALSE(m_driver.IsBackBufferResult());
    m_driver.calls.clear();
    m_driver.FinishPoolFrame();
    EXPECT_EQ(gDrawn.image, nullptr);
    EXPECT_EQ(m_driver.GetTargetStackDepth(), 0u);

    m_driver.BeginPoolFrame();
    EXPECT_EQ(m_driver.GetCurrentPoolTarget(), poolA);
    EXPECT_TRUE(m_driver.AllowsBackBufferResult());
    m_driver.AllowBackBufferResult(false);
    m_driver.ResetPool();
    m_driver.FinishPoolFrame();
    EXPECT_EQ(gDrawn.image, poolA);
}

// A capture asked for before a frame holds that frame's finished picture:
// the result drawn onto the back buffer, not what the back buffer held
// before; a frame whose result is the back buffer itself is captured as
// it stands. Once done, later frames leave the picture alone.
TEST_F(VidDriverPool, ACaptureHoldsTheFinishedPictureOfItsFrame)
{
    txmTEXTURE* const poolA = m_textures.FindTexture("__FULL_8888_00__");
    txmTEXTURE* const poolB = m_textures.FindTexture("__FULL_8888_LB_DIF__");
    ASSERT_NE(poolA, nullptr);
    ASSERT_NE(poolB, nullptr);
    gPaint = {&m_driver, {poolA, poolB}, {0xFFAA0000u, 0xFF00BB00u}};
    pctPICTURE* const picture = pctPICTURE::CreateWithFormat(0, 4, 2);
    auto pixel = [picture](int32_t x, int32_t y) {
        uint32_t value = 0;
        std::memcpy(&value, picture->images[0] + (size_t(y) * 4 + size_t(x)) * 4, 4);
        return value;
    };

    // Frame 1 shows pool A; frame 2 is captured and shows pool B.
    m_driver.BeginPoolFrame();
    m_driver.ResetPool();
    m_driver.FinishPoolFrame();
    ASSERT_EQ(m_driver.backBuffer, 0xFFAA0000u);
    m_driver.SetCaptureTarget(picture);
    EXPECT_FALSE(m_driver.IsCaptureDone());
    m_driver.calls.clear();
    m_driver.BeginPoolFrame();
    ASSERT_EQ(m_driver.AcquirePoolTarget(), poolA);
    m_driver.ResetPool();
    m_driver.FinishPoolFrame();
    EXPECT_EQ(m_driver.calls, "Clear1 DrawResult Capture ");
    EXPECT_TRUE(m_driver.IsCaptureDone());
    EXPECT_EQ(pixel(0, 0), 0xFF00BB00u);
    EXPECT_EQ(pixel(3, 1), 0xFF00BB00u);

    // Done: the next frame is not captured.
    m_driver.BeginPoolFrame();
    m_driver.ResetPool();
    m_driver.FinishPoolFrame();
    EXPECT_EQ(m_driver.backBuffer, 0xFFAA0000u);
    EXPECT_EQ(pixel(0, 0), 0xFF00BB00u);

    // The back buffer as the result: nothing drawn over it, captured as is.
    m_driver.SetCaptureTarget(picture);
    m_driver.AllowBackBufferResult(true);
    m_driver.BeginPoolFrame();
    ASSERT_EQ(m_driver.AcquireBackBufferResult(), poolA);
    m_driver.ReleasePoolTarget(poolA);
    m_driver.backBuffer = 0xFF0000CCu;   // the frame's last pass drew straight into it
    m_driver.ResetPool();
    m_driver.calls.clear();
    m_driver.FinishPoolFrame();
    EXPECT_EQ(m_driver.calls, "Capture ");
    EXPECT_TRUE(m_driver.IsCaptureDone());
    EXPECT_EQ(pixel(2, 1), 0xFF0000CCu);
    m_driver.SetCaptureTarget(nullptr);
    pctPICTURE::Delete(picture);
}

TEST_F(VidDriverPool, AFrameRunsInTheDriversOrderOnlyWhileOpen)
{
    EXPECT_FALSE(m_driver.RunFrame());
    EXPECT_EQ(m_driver.calls, "");
    m_driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
    vidSETTINGS settings;
    settings.vsyncOn = 1;
    m_driver.SetCurrentSettings(settings);
    ASSERT_TRUE(m_driver.RunFrame());
    // A frame's fence, and the wait for the last frame's: fences 0 and 1 in
    // turn.
    EXPECT_EQ(m_driver.calls, "BeginScene Clear1 Clear1 EndScene IssueFence0 WaitFence1 Present(vsync) ");
    EXPECT_EQ(m_driver.GetPresentedFrames(), 1u);
    EXPECT_EQ(m_driver.GetFrameCounter(), 1u);
    EXPECT_EQ(m_driver.GetFencedFrames(), 1u);
    EXPECT_FALSE(m_driver.HasState(vidSTATE_IN_SCENE));
    EXPECT_EQ(m_driver.GetLockCount(), 0);
    EXPECT_EQ(m_driver.binds.load(), 1);
    EXPECT_EQ(m_driver.unbinds.load(), 1);
    EXPECT_EQ(m_driver.GetTargetStackDepth(), 0u);

    m_driver.calls.clear();
    ASSERT_TRUE(m_driver.RunFrame(true, false));
    EXPECT_EQ(m_driver.calls, "BeginScene Clear1 Clear1 EndScene IssueFence1 WaitFence0 ");
    EXPECT_EQ(m_driver.GetFencedFrames(), 2u);
    // A frame that does not end fences nothing.
    m_driver.calls.clear();
    ASSERT_TRUE(m_driver.RunFrame(false));
    EXPECT_EQ(m_driver.calls, "BeginScene Clear1 Clear1 EndScene ");
    EXPECT_EQ(m_driver.GetFencedFrames(), 2u);
}

TEST(VidDriverSettings, EffectiveVsyncAndOptionMask)
{
    struct CASE {
        int32_t mode;
        int32_t on;
        bool vsync;
    };
    const CASE cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {2, 0, true}, {3, 1, true}};
    vidDRIVER driver;
    for (const CASE& c : cases) {
        vidSETTINGS settings;
        settings.vsyncMode = c.mode;
        settings.vsyncOn = c.on;
        driver.ApplyVideoSettings(settings);
        EXPECT_EQ(driver.GetEffectiveVsync(), c.vsync) << c.mode << " " << c.on;
    }
    EXPECT_TRUE(driver.GetSettingsChanged());
    vidSETTINGS settings;
    settings.parallaxQuality = 2;
    settings.debugShaders = 1;
    driver.SetCurrentSettings(settings);
    EXPECT_EQ(driver.GetOptionMask(), 3u);
    settings.parallaxQuality = 0;
    driver.SetCurrentSettings(settings);
    EXPECT_EQ(driver.GetOptionMask(), 2u);
}

TEST(VidDriverSettings, PlatformRecordFollowsClassAndStateBits)
{
    vidDRIVER driver;
    driver.GetCaps().gpuClass = vidGPU_NV_MID;
    driver.GetCaps().stateFlags = vidSTATE_TWO_CHANNEL_BLOCKS | vidSTATE_ONE_CHANNEL_BLOCKS | vidSTATE_FETCH4 |
                                  vidSTATE_Z_SAMPLE_FLOAT | vidSTATE_TESSELLATION;
    driver.DerivePlatformCaps();
    vidPASS_PLATFORM p = driver.GetPlatformCaps();
    EXPECT_EQ(p.vendor, 1);
    EXPECT_EQ(p.dxn, 1);
    EXPECT_EQ(p.fetch4, 1);
    EXPECT_EQ(p.z_sample_float, 1);
    EXPECT_EQ(p.tess_support, 1);
    EXPECT_EQ(p.z_sample_dot, 0);

    driver.GetCaps().gpuClass = vidGPU_UNKNOWN_2_0;   // vendor unchanged
    driver.SetStateFlags(vidSTATE_Z_SAMPLE_DOT);      // forces dxn off
    driver.DerivePlatformCaps();
    p = driver.GetPlatformCaps();
    EXPECT_EQ(p.vendor, 1);
    EXPECT_EQ(p.dxn, 0);
    EXPECT_EQ(p.z_sample_dot, 1);
    driver.GetCaps().gpuClass = vidGPU_ATI_HIGH;
    driver.DerivePlatformCaps();
    EXPECT_EQ(driver.GetPlatformCaps().vendor, 0);
}

TEST(VidDriverNames, EnumerationNamesAndTheirWrongValues)
{
    EXPECT_STREQ(vidPurgeJobPassName(0), "PURGE_JOB_PASS_DEPTH");
    EXPECT_STREQ(vidPurgeJobPassName(5), "PURGE_JOB_PASS_PARTICLES");
    EXPECT_STREQ(vidPurgeJobPassName(6), "PURGE_JOB_PASS WRONG VALUE");
    EXPECT_STREQ(vidPurgeJobPassName(-1), "PURGE_JOB_PASS WRONG VALUE");
    EXPECT_STREQ(vidGeometryDataName(5), "D3D_DATA_MAX");
    EXPECT_STREQ(vidGeometryDataName(6), "D3D_DATA_FACE_INDICES");
    EXPECT_STREQ(vidGeometryDataName(7), "D3D_DATA_ENUM WRONG VALUE");
}

// A pass of the registrar below.
tvxtest::BYTE_PASS gTestPass("glt", 0x80);
int gRegistrations = 0;
void RegisterTestPasses()
{
    ++gRegistrations;
    vidSetPass(0, &gTestPass);
    vidSetPass(vidPASS_INDEX_ZFILL, &gTestPass);
}

TEST(VidPassTable, StartDriverRegistersThePassesThroughTheHook)
{
    vidClearPasses();
    EXPECT_FALSE(vidRegisterAllPasses());
    vidSetPassRegistrar(RegisterTestPasses);
    gRegistrations = 0;
    vidDRIVER driver;
    ASSERT_TRUE(driver.StartDriver());
    EXPECT_EQ(vidGetDriver(), &driver);
    driver.StopDriver();
    // Every start stores the passes again.
    vidSetPass(0, nullptr);
    ASSERT_TRUE(driver.StartDriver());
    driver.StopDriver();
    EXPECT_EQ(gRegistrations, 2);
    EXPECT_STREQ(vidGetPass(0)->GetName(), "glt");
    EXPECT_EQ(vidGetPass(34), &gTestPass);
    EXPECT_EQ(vidGetPass(1), nullptr);
    EXPECT_EQ(vidGetPass(vidPASS_NONE), nullptr);
    EXPECT_FALSE(vidSetPass(35, &gTestPass));
    vidSetPassRegistrar(nullptr);
    vidClearPasses();
    EXPECT_EQ(vidGetPass(0), nullptr);
}

TEST(VidPassTable, DefinesFillTheTableAndBothMasks)
{
    vidPASS_DEFINES table;
    EXPECT_TRUE(vidRegisterPassDefine(table, 0, "SKIN", vidDEFINE_VERTEX));
    EXPECT_TRUE(vidRegisterPassDefine(table, 33, "FOG", vidDEFINE_VERTEX | vidDEFINE_PIXEL));
    EXPECT_TRUE(vidRegisterPassDefine(table, 191, "LAST", vidDEFINE_PIXEL));
    EXPECT_FALSE(vidRegisterPassDefine(table, 192, "PAST", vidDEFINE_PIXEL));
    EXPECT_STREQ(table.entries[33].name, "FOG");
    EXPECT_EQ(table.vertexMask[0], 1u);
    EXPECT_EQ(table.vertexMask[1], 2u);
    EXPECT_EQ(table.pixelMask[1], 2u);
    EXPECT_EQ(table.pixelMask[5], 0x80000000u);
    EXPECT_EQ(table.vertexMask[5], 0u);

    const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float b[4] = {1.0f, 2.0f, 3.0f, 4.05f};
    EXPECT_TRUE(vidNearlyEqual4(a, b, 0.1f));
    EXPECT_FALSE(vidNearlyEqual4(a, b, 0.01f));
    // Strictly less than the tolerance.
    const float c[4] = {1.0f, 2.0f, 3.0f, 4.5f};
    EXPECT_FALSE(vidNearlyEqual4(a, c, 0.5f));
}

// The registry names every index, also while its slot is empty; the
// installed pass's name wins.
TEST(VidPassTable, TheRegistryNamesEveryIndex)
{
    vidClearPasses();
    EXPECT_STREQ(vidPassName(0), "base");
    EXPECT_STREQ(vidPassName(9), "glt");
    EXPECT_STREQ(vidPassName(34), "zfill");
    EXPECT_EQ(vidPassName(35), nullptr);
    EXPECT_EQ(vidPassName(-1), nullptr);
    ASSERT_NE(vidGetPassIdentity(7), nullptr);
    EXPECT_EQ(vidGetPassIdentity(7)->paramsSize, 312u);
    EXPECT_FALSE(vidGetPassIdentity(9)->commonCache);
    EXPECT_TRUE(vidGetPassIdentity(0)->commonCache);
    EXPECT_EQ(vidGetPassIdentity(35), nullptr);
    tvxtest::BYTE_PASS other("other");
    vidSetPass(3, &other);
    EXPECT_STREQ(vidPassName(3), "other");
    vidClearPasses();
}

int32_t MakeTwoAdapters(vidDRIVER** table, int32_t capacity)
{
    EXPECT_EQ(capacity, vidMAX_ADAPTERS);
    table[0] = new vidDRIVER;
    table[1] = new vidDRIVER;
    return 2;
}

TEST(VidAdapters, EnumerationFillsTheTableAndShutDownEmptiesIt)
{
    vidSetAdapterEnumerator(nullptr);
    EXPECT_FALSE(vidEnumerateAdapters());
    EXPECT_EQ(vidGetFirstAdapter(), nullptr);
    vidSetAdapterEnumerator(MakeTwoAdapters);
    ASSERT_TRUE(vidEnumerateAdapters());
    int32_t count = 0;
    vidDRIVER* const* adapters = vidGetAdapters(count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(vidGetFirstAdapter(), adapters[0]);
    ASSERT_TRUE(adapters[0]->StartDriver());
    vidShutdownVideo();
    EXPECT_EQ(vidGetDriver(), nullptr);
    vidGetAdapters(count);
    EXPECT_EQ(count, 0);
    vidSetAdapterEnumerator(nullptr);
}

// The driver holds the interface over a null device and is its host: the
// lock binds the interface to the taking thread, each end of a scene
// unbinds both shaders once, and the draws the interface counts land in
// the frame statistics.
TEST(VidDriverInterface, TheLockBindsTheInterfaceAndASceneEndUnbindsTheShaders)
{
    d3d9NULL_SYSTEM* system = new d3d9NULL_SYSTEM();
    d3d9DEVICE* device = nullptr;
    ASSERT_EQ(system->CreateWindowedDevice(&device), D3D_OK);
    {
        vidDRIVER driver;
        d3dDRIVER_INTERFACE cache(device, &driver);
        cache.ResetCache();
        cache.Reset();
        driver.SetInterface(&cache);
        driver.GetCaps().modes[0].requestFlags = vidREQUEST_STENCIL;
        driver.SetCurrentMode(0);
        EXPECT_TRUE(driver.IsStencilRequested());

        osSetThreadIndex(3);
        driver.LockVideo(__FILE__, __LINE__);
        EXPECT_EQ(cache.GetOwnerThread(), 3);
        EXPECT_EQ(driver.GetOwnerThread(), 3);
        system->ClearLog();
        driver.BeginScene();
        driver.EndScene();
        EXPECT_EQ(system->CountCalls(d3d9OP_SetVertexShader), 1u);
        EXPECT_EQ(system->CountCalls(d3d9OP_SetPixelShader), 1u);
        system->ClearLog();
        driver.BeginScene();
        driver.EndScene();
        EXPECT_EQ(system->CountCalls(d3d9OP_SetVertexShader), 1u);   // the reset forgot the binding
        driver.CountDraw(12);
        EXPECT_EQ(driver.GetFrameStats().draws, 1);
        EXPECT_EQ(driver.GetFrameStats().primitives, 12);
        driver.UnlockVideo(__FILE__, __LINE__);
        EXPECT_EQ(cache.GetOwnerThread(), -1);

        // Closing releases the device resources through the interface and
        // clears the open bit.
        driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
        system->ClearLog();
        driver.Close();
        EXPECT_FALSE(driver.IsOpen());
        EXPECT_EQ(system->CountCalls(d3d9OP_SetPixelShader), 1u);
        driver.SetInterface(nullptr);
    }
    device->Release();
    system->Release();
}

// Two threads take the video lock nested, many times over: every outermost
// take binds the device once to the taking thread and the outermost release
// unbinds it; inner takes and releases do neither.
TEST(VidDriverLock, NestedTakesBindOnceAndUnbindAtTheOutermostRelease)
{
    RECORDING_DRIVER driver;
    constexpr int kRounds = 500;
    std::atomic<int> wrongOwner{0};
    std::atomic<int> innerBinds{0};
    auto work = [&](int index) {
        osSetThreadIndex(index);
        for (int i = 0; i < kRounds; ++i) {
            vidDEVICE_LOCK outer(driver, __FILE__, __LINE__);
            const int bindsAfterOuter = driver.binds.load();
            {
                vidDEVICE_LOCK inner(driver, __FILE__, __LINE__);
                driver.LockVideo(__FILE__, __LINE__);
                if (driver.GetOwnerThread() != index)
                    wrongOwner.fetch_add(1);
                driver.UnlockVideo(__FILE__, __LINE__);
            }
            if (driver.binds.load() != bindsAfterOuter || driver.GetOwnerThread() != index)
                innerBinds.fetch_add(1);
        }
    };
    std::thread first(work, 1);
    std::thread second(work, 2);
    first.join();
    second.join();
    EXPECT_EQ(wrongOwner.load(), 0);
    EXPECT_EQ(innerBinds.load(), 0);
    EXPECT_EQ(driver.binds.load(), 2 * kRounds);
    EXPECT_EQ(driver.unbinds.load(), 2 * kRounds);
    EXPECT_EQ(driver.GetLockCount(), 0);
    EXPECT_EQ(driver.GetOwnerThread(), -1);
}

TEST(VidDriverLock, SuspendedBindingSerialisesWithoutRebinding)
{
    RECORDING_DRIVER driver;
    osSetThreadIndex(0);
    driver.SetOwnerThread(5);
    driver.SuspendThreadBinding();
    EXPECT_TRUE(driver.IsThreadBindingSuspended());
    driver.LockVideo(__FILE__, __LINE__);
    EXPECT_EQ(driver.GetLockCount(), 1);
    EXPECT_EQ(driver.GetOwnerThread(), 5);
    driver.UnlockVideo(__FILE__, __LINE__);
    EXPECT_EQ(driver.GetOwnerThread(), 5);
    driver.ResumeThreadBinding();
    // A release without a take changes nothing.
    driver.UnlockVideo(__FILE__, __LINE__);
    EXPECT_EQ(driver.GetLockCount(), 0);
    EXPECT_EQ(driver.unbinds.load(), 1);
}

// A loading screen's thread begins and ends scenes under the video lock
// while the main thread, without the lock, asks whether the device is open
// and changes a flag of its own: no read or change of the word is torn or
// lost. The threads meet after every round, so that each round's accesses
// of the two run side by side.
TEST(VidDriverState, FlagsChangedUnderTheLockReadAndChangedWithoutIt)
{
    // On the heap: ThreadSanitizer did not report the race on a stack object
    // of the driver's size.
    auto owned = std::make_unique<vidDRIVER>();
    vidDRIVER& driver = *owned;
    driver.SetStateFlags(vidSTATE_DEVICE_OPEN);
    constexpr int kRounds = 200;
    std::barrier round(2);
    std::thread scenes([&] {
        for (int i = 0; i < kRounds; ++i) {
            {
                vidDEVICE_LOCK hold(driver, __FILE__, __LINE__);
                driver.SetStateFlags(vidSTATE_IN_SCENE);
                driver.ClearStateFlags(vidSTATE_IN_SCENE);
            }
            round.arrive_and_wait();
        }
    });
    int closed = 0;
    for (int i = 0; i < kRounds; ++i) {
        closed += driver.IsOpen() ? 0 : 1;
        driver.SetStateFlags(vidSTATE_MULTI_GPU);
        driver.ClearStateFlags(vidSTATE_MULTI_GPU);
        round.arrive_and_wait();
    }
    scenes.join();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(driver.GetStateFlags() & (vidSTATE_DEVICE_OPEN | vidSTATE_IN_SCENE | vidSTATE_MULTI_GPU),
              uint32_t(vidSTATE_DEVICE_OPEN));
}

// Start-up installs the front hooks while a loading screen's thread, under
// the video lock, already calls them (ThreadSanitizer watches the rounds).
TEST(VidDriverState, HooksInstalledWhileAnotherThreadReadsThemUnderTheLock)
{
    const vidFRONT_HOOKS saved = vidGetFrontHooks();
    auto driver = std::make_unique<vidDRIVER>();
    constexpr int kRounds = 200;
    std::barrier round(2);
    std::thread loading([&] {
        for (int i = 0; i < kRounds; ++i) {
            {
                vidDEVICE_LOCK hold(*driver, __FILE__, __LINE__);
                if (const auto callback = vidGetFrontHooks().frameCallback)
                    callback(*driver);
            }
            round.arrive_and_wait();
        }
    });
    vidFRONT_HOOKS hooks;
    hooks.frameCallback = [](vidDRIVER&) {};
    for (int i = 0; i < kRounds; ++i) {
        vidSetFrontHooks(i % 2 ? vidFRONT_HOOKS() : hooks);
        round.arrive_and_wait();
    }
    loading.join();
    EXPECT_EQ(vidGetFrontHooks().frameCallback, nullptr);
    vidSetFrontHooks(saved);
}

}   // namespace
