// Adapter detection and the capability check: the performance class, the
// driver-version screening and the multi-GPU counts as pure functions; the
// mode list and the desktop sizes; the capability check over a table of
// null-device adapters with the demo data's shader platform table; the
// enumeration with its ten-adapter table.
#include "engine/video/d3d9/d3d_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine/os/os_crash.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_adapters.h"
#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_null.h"
#include "platform/plt_display.h"
#include "tests/support/data_runtime.h"
#include "tests/support/source_path.h"

namespace {

// DriverVersion of the triple (v, s, b), with a product number above it.
int64_t AdapterDriverVersion(int32_t v, int32_t s, int32_t b)
{
    return (int64_t(6) << 48) | (int64_t(v) << 32) | (int64_t(s) << 16) | int64_t(b);
}

TEST(D3dGpuClass, ModelNumberIsTheLongestDigitRun)
{
    struct {
        const char* description;
        int32_t model;
    } const cases[] = {
        {"NVIDIA GeForce 8800 GTS 512", 8800},
        {"GeForce GTX 285", 285},
        {"Radeon 12 34", 12},
        {"no digits at all", -1},
        {"", -1},
        {nullptr, -1},
        {"card 99999999999999999999", INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d3dModelNumber(c.description), c.model) << (c.description ? c.description : "null");
}

TEST(D3dGpuClass, ByVendorModelShaderVersionAndScore)
{
    struct {
        uint32_t vendor;
        const char* description;
        float pixelShader;
        float score;
        int32_t gpuClass;
    } const cases[] = {
        // NVIDIA by its table; 3 for a model in no range; 0 below 2.9.
        {d3dVENDOR_NVIDIA, "GeForce 8800 GTX", 3.0f, 0.0f, 2},
        {d3dVENDOR_NVIDIA, "GeForce GTX 285", 3.0f, 0.0f, 3},
        {d3dVENDOR_NVIDIA, "Quadro 1000", 3.0f, 0.0f, 3},
        {d3dVENDOR_NVIDIA, "GeForce 7600 GS", 3.0f, 0.0f, 1},
        {d3dVENDOR_NVIDIA, "GeForce 9600 GT", 3.0f, 0.0f, 2},
        {d3dVENDOR_NVIDIA, "GeForce FX 5900", 2.0f, 0.0f, 0},
        // ATI by its table (classes 5-7) whatever the shader version; 3
        // for a model in none.
        {d3dVENDOR_ATI, "Radeon HD 4870", 3.0f, 0.0f, 7},
        {d3dVENDOR_ATI, "Radeon HD 2900 XT", 3.0f, 0.0f, 6},
        {d3dVENDOR_ATI, "Radeon HD 5770", 3.0f, 0.0f, 7},
        {d3dVENDOR_ATI, "Radeon X1950", 2.0f, 0.0f, 5},
        {d3dVENDOR_ATI, "Radeon 9800", 3.0f, 0.0f, 3},
        {d3dVENDOR_INTEL, "Intel HD 4000", 3.0f, 0.0f, 1},
        {0x1234, "Other 3D", 1.4f, 0.0f, 9},
        {0x1234, "Other 3D", 2.0f, 0.0f, 8},
        // The experience score wins on the three known vendors only.
        {d3dVENDOR_NVIDIA, "GeForce 8800 GTX", 3.0f, 6.5f, 2},
        {d3dVENDOR_ATI, "Radeon HD 4870", 3.0f, 6.5f, 6},
        {d3dVENDOR_NVIDIA, "GeForce FX 5900", 2.0f, 5.9f, 1},
        {d3dVENDOR_INTEL, "Intel HD 4000", 3.0f, 7.4f, 3},
        {d3dVENDOR_ATI, "Radeon HD 2900 XT", 3.0f, 7.9f, 7},
        {0x1234, "Other 3D", 2.0f, 7.9f, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d3dComputeGpuClass(c.vendor, c.description, c.pixelShader, c.score), c.gpuClass)
            << c.description << " ps " << c.pixelShader << " score " << c.score;
    EXPECT_STREQ(d3dGpuClassName(3), "NV_HIGH");
    EXPECT_STREQ(d3dGpuClassName(9), "UNKNOWN_1_1XENON");
    EXPECT_STREQ(d3dGpuClassName(10), "");
}

TEST(D3dDriverScreening, VersionTriplesByClassAndWindowsKind)
{
    const d3dDRIVER_VERSION split = d3dSplitDriverVersion(AdapterDriverVersion(14, 11, 6700));
    EXPECT_EQ(split.v, 14);
    EXPECT_EQ(split.s, 11);
    EXPECT_EQ(split.b, 6700);

    struct {
        bool nvidia;
        int32_t windows;
        int32_t v, s, b;
        bool current;
    } const cases[] = {
        {true, d3dWINDOWS_XP, 14, 11, 6700, true},     {true, d3dWINDOWS_XP, 14, 11, 6699, false},
        {true, d3dWINDOWS_XP, 14, 11, 6370, true},     {true, d3dWINDOWS_XP, 14, 11, 6376, true},
        {true, d3dWINDOWS_XP, 14, 11, 6371, false},    {true, d3dWINDOWS_XP, 14, 12, 0, true},
        {true, d3dWINDOWS_XP, 15, 0, 0, true},         {true, d3dWINDOWS_VISTA, 15, 11, 6700, true},
        {true, d3dWINDOWS_VISTA, 15, 11, 6376, true},  {true, d3dWINDOWS_VISTA, 15, 11, 6375, false},
        {true, d3dWINDOWS_VISTA, 14, 11, 6700, false}, {true, d3dWINDOWS_VISTA, 16, 0, 0, true},
        {true, d3dWINDOWS_OTHER, 99, 0, 0, false},     {false, d3dWINDOWS_XP, 14, 10, 6719, true},
        {false, d3dWINDOWS_XP, 14, 10, 6718, false},   {false, d3dWINDOWS_VISTA, 14, 10, 523, true},
        {false, d3dWINDOWS_VISTA, 14, 10, 522, false}, {false, d3dWINDOWS_OTHER, 99, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d3dIsDriverCurrent(c.nvidia, {c.v, c.s, c.b}, c.windows), c.current)
            << c.nvidia << " " << c.windows << " " << c.v << "." << c.s << "." << c.b;
}

struct SCREENING_CALL {
    std::string text;
    int32_t isError = -1;
    int calls = 0;
};
SCREENING_CALL gScreeningCall;

bool RefusingDriverHook(const char* text, int32_t isError)
{
    gScreeningCall.text = text;
    gScreeningCall.isError = isError;
    ++gScreeningCall.calls;
    return false;
}

TEST(D3dDriverScreening, ReasonAndHookOnlyForAnOldDriver)
{
    gScreeningCall = {};
    dsSTRING reason("kept");
    // Current: nothing written, the hook not asked.
    EXPECT_TRUE(
        d3dScreenDriverVersion(true, AdapterDriverVersion(15, 0, 0), d3dWINDOWS_XP, RefusingDriverHook, reason));
    EXPECT_STREQ(reason.CStr(), "kept");
    EXPECT_EQ(gScreeningCall.calls, 0);
    // Not current without a hook: the reason is written, the driver passes.
    EXPECT_TRUE(d3dScreenDriverVersion(true, AdapterDriverVersion(14, 11, 6000), d3dWINDOWS_XP, nullptr, reason));
    EXPECT_STREQ(reason.CStr(), "(14.11.6000)");
    // With a hook, its answer; 0 for the NVIDIA class, 1 for the others.
    EXPECT_FALSE(
        d3dScreenDriverVersion(true, AdapterDriverVersion(14, 11, 6000), d3dWINDOWS_XP, RefusingDriverHook, reason));
    EXPECT_EQ(gScreeningCall.text, "(14.11.6000)");
    EXPECT_EQ(gScreeningCall.isError, 0);
    EXPECT_FALSE(
        d3dScreenDriverVersion(false, AdapterDriverVersion(8, 10, 1), d3dWINDOWS_OTHER, RefusingDriverHook, reason));
    EXPECT_EQ(gScreeningCall.text, "(8.10.1)");
    EXPECT_EQ(gScreeningCall.isError, 1);
    EXPECT_EQ(gScreeningCall.calls, 2);
}

TEST(D3dGpuCounts, NvidiaAndAtiCounts)
{
    EXPECT_EQ(d3dCountNvidiaGpus(false, 1, 2), 1);
    EXPECT_EQ(d3dCountNvidiaGpus(true, 1, 2), 2);
    EXPECT_EQ(d3dCountNvidiaGpus(true, 2, 4), 1);
    EXPECT_EQ(d3dCountNvidiaGpus(true, 1, 1), 1);

    uint32_t request[d3dATI_GPU_COUNT_REQUEST_WORDS];
    std::fill(std::begin(request), std::end(request), 0xCDu);
    d3dAtiGpuCountRequest(request);
    const uint32_t head[] = {16, 0x400134, 0, 0, 64, 1};
    for (int i = 0; i < d3dATI_GPU_COUNT_REQUEST_WORDS; ++i)
        EXPECT_EQ(request[i], i < 6 ? head[i] : 0u) << i;

    uint32_t reply[d3dATI_GPU_COUNT_REPLY_WORDS] = {};
    reply[1] = 2;
    EXPECT_EQ(d3dCountAtiGpus(1, reply), 2);
    // A failed escape leaves the zeroed reply: one GPU, never none.
    const uint32_t zeroed[d3dATI_GPU_COUNT_REPLY_WORDS] = {};
    EXPECT_EQ(d3dCountAtiGpus(0, zeroed), 1);
    EXPECT_EQ(d3dCountAtiGpus(-1, zeroed), 1);
}

TEST(D3dDesktopSizes, FilterBitsPerPixelAndRenderHeight)
{
    const std::vector<vidSIZE> kept =
        d3dFilterDesktopSizes({{640, 480}, {768, 1024}, {800, 600}, {800, 600}, {1024, 500}, {1920, 1080}});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].width, 800);
    EXPECT_EQ(kept[1].width, 1920);

    // Headless there is no display to ask: the fixed sizes, without 640 x 480.
    EXPECT_TRUE(pltGetDisplaySizes().empty());
    d3dSetDesktopSizes({});
    const std::vector<vidSIZE>& sizes = d3dGetDesktopSizes();
    EXPECT_EQ(sizes.size(), vidFixedDesktopSizes().size() - 1);
    EXPECT_FALSE(d3dIsDesktopSize(640, 480));
    EXPECT_TRUE(d3dIsDesktopSize(1920, 1080));

    struct {
        uint32_t format;
        int32_t bits;
    } const formats[] = {
        {D3DFMT_R8G8B8, 24},
        {D3DFMT_A8, 8},
        {D3DFMT_L8, 8},
        {D3DFMT_A8R8G8B8, 32},
        {D3DFMT_D24S8, 32},
        {D3DFMT_R32F, 32},
        {d3d9FourCC('G', 'R', 'G', 'B'), 32},
        {D3DFMT_A16B16G16R16F, 64},
        {D3DFMT_A32B32G32R32F, 128},
        {D3DFMT_R5G6B5, 16},
        {D3DFMT_DXT1, 16},
    };
    for (const auto& f : formats)
        EXPECT_EQ(d3dBitsPerPixel(D3DFORMAT(f.format)), f.bits) << f.format;

    struct {
        int32_t width, height, renderHeight;
    } const renders[] = {{1024, 768, 580}, {1280, 720, 720}, {1280, 1024, 724}, {1366, 768, 768}, {800, 450, 450}};
    for (const auto& r : renders)
        EXPECT_EQ(d3dRenderHeight(r.width, r.height), r.renderHeight) << r.width << "x" << r.height;
}

TEST(D3dModeList, DesktopSizesMergedRatesRenderSizesAndOrder)
{
    d3dSetDesktopSizes({{1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}, {640, 480}, {768, 1024}});
    d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
    adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},  {1280, 1024, 60, D3DFMT_X8R8G8B8},
                     {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8},
                     {1280, 720, 60, D3DFMT_X8R8G8B8}, {768, 1024, 60, D3DFMT_X8R8G8B8},
                     {1600, 900, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    auto* system = new d3d9NULL_SYSTEM({adapter});
    d3dDRIVER* driver = d3dCreateAdapterDriver(system, 0, D3DDEVTYPE_HAL);
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->GetCaps().modes.empty());
    // The full-screen check of the last size fails: it is left out.
    system->FailNext(d3d9OP_CheckDeviceType, D3DERR_NOTAVAILABLE, 7);
    ASSERT_EQ(d3dBuildModeList(*driver), 3);
    struct {
        int32_t width, height, renderHeight, refresh;
    } const expected[] = {{1024, 768, 580, 75}, {1280, 720, 720, 60}, {1280, 1024, 724, 60}};
    const auto& modes = driver->GetCaps().modes;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(modes[i].width, expected[i].width) << i;
        EXPECT_EQ(modes[i].height, expected[i].height) << i;
        EXPECT_EQ(modes[i].renderWidth, expected[i].width) << i;
        EXPECT_EQ(modes[i].renderHeight, expected[i].renderHeight) << i;
        EXPECT_EQ(modes[i].refreshRate, expected[i].refresh) << i;
        EXPECT_EQ(modes[i].modeFlags, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT) << i;
        EXPECT_EQ(modes[i].bitsPerPixel, 32) << i;
        EXPECT_EQ(modes[i].backBufferFormat, uint32_t(D3DFMT_A8R8G8B8)) << i;
        EXPECT_EQ(modes[i].depthFormat, uint32_t(D3DFMT_D24X8)) << i;
        EXPECT_EQ(modes[i].depthStencilFormat, uint32_t(D3DFMT_D24S8)) << i;
    }
    delete driver;

    // A desktop of another format: no mode has the desktop-format bit.
    system->Adapters()[0].desktop.Format = D3DFMT_A8R8G8B8;
    driver = d3dCreateAdapterDriver(system, 0, D3DDEVTYPE_HAL);
    ASSERT_EQ(d3dBuildModeList(*driver), 4);
    for (const vidMODE_INFO& mode : driver->GetCaps().modes)
        EXPECT_EQ(mode.modeFlags, vidMODE_USABLE);
    delete driver;
    EXPECT_EQ(system->LiveObjects(), 0u);
    system->Release();
    d3dSetDesktopSizes({});
}

// The services the capability check reads: the configuration and the demo
// data's shader platform table on the loader's search path; the Linux
// platform answers and desktop sizes restored after each test.
class D3dAdapterCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_adapter"));
        if (!psLOADER::Get())
            psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        m_demo = tvxtest::SourcePath("data/demo").string();
        psLOADER::Get()->AddSearchDirectory(m_demo.c_str(), false);
        d3dSetPlatformAnswers(d3dPLATFORM_ANSWERS());
        d3dSetDesktopSizes({});
    }
    void TearDown() override
    {
        d3dSetPlatformAnswers(d3dPLATFORM_ANSWERS());
        d3dSetAdapterDriverFactory(nullptr);
        psLOADER::Get()->RemoveSearchDirectory(m_demo.c_str());
        apConfigDestroyGlobal();
    }

    // The capability check of one adapter made from `adapter`; the driver
    // stays for the caller's questions until the next call or the end.
    bool Check(const d3d9NULL_ADAPTER& adapter, dsSTRING& reason, D3DDEVTYPE type = D3DDEVTYPE_HAL)
    {
        Release();
        m_system = new d3d9NULL_SYSTEM({adapter});
        m_driver = d3dCreateAdapterDriver(m_system, 0, type);
        EXPECT_NE(m_driver, nullptr);
        reason = "";
        return m_driver && d3dCheckAdapterCaps(*m_driver, reason);
    }
    void Release()
    {
        delete m_driver;
        m_driver = nullptr;
        if (m_system) {
            EXPECT_EQ(m_system->LiveObjects(), 0u);
            m_system->Release();
            m_system = nullptr;
        }
    }
    ~D3dAdapterCheck() override { Release(); }

    std::string m_demo;
    d3d9NULL_SYSTEM* m_system = nullptr;
    d3dDRIVER* m_driver = nullptr;
};

void RemoveAdapterFormat(d3d9NULL_ADAPTER& adapter, D3DFORMAT format)
{
    for (d3d9NULL_FORMAT& entry : adapter.formats)
        if (entry.format == format)
            entry.usages = 0, entry.resourceTypes = 0;
}

// An ATI-class adapter: a model of class 7, without the one-channel blocks
// (so the demo table's "pc_ati_3_0" matches it).
d3d9NULL_ADAPTER AtiAdapter()
{
    d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
    std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description, "%s", "Radeon HD 4870");
    adapter.identifier.VendorId = d3dVENDOR_ATI;
    RemoveAdapterFormat(adapter, D3DFMT_ATI1);
    return adapter;
}

TEST_F(D3dAdapterCheck, TheDefaultLinuxAdapterDetectsAsNvHigh)
{
    dsSTRING reason;
    ASSERT_TRUE(Check(d3d9DefaultNullAdapter(), reason));
    const vidCAPS& caps = m_driver->GetCaps();
    EXPECT_EQ(caps.gpuClass, vidGPU_NV_HIGH);
    EXPECT_STREQ(d3dGpuClassName(caps.gpuClass), "NV_HIGH");
    const vidPASS_PLATFORM& platform = m_driver->GetPlatformCaps();
    const uint8_t bytes[] = {platform.id,           platform.vendor,         platform.dxn,   platform.tess_support,
                             platform.z_sample_dot, platform.z_sample_float, platform.fetch4};
    const uint8_t want[] = {0, 1, 1, 0, 0, 1, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bytes[i], want[i]) << i;
    EXPECT_EQ(caps.dxn, 1);
    EXPECT_EQ(caps.stateFlags,
              uint32_t(vidSTATE_HAL | vidSTATE_FOG_AND_SRC_COLOUR | vidSTATE_GAMMA_RAMP | vidSTATE_IMMEDIATE_PRESENT |
                       vidSTATE_D24S8 | vidSTATE_TWO_SIDED_STENCIL | vidSTATE_CLIP_PLANES | vidSTATE_DXT1 |
                       vidSTATE_SEPARATE_ALPHA | vidSTATE_TWO_CHANNEL_BLOCKS | vidSTATE_ONE_CHANNEL_BLOCKS |
                       vidSTATE_FLOAT_TARGET | vidSTATE_EVERY_ADAPTER | vidSTATE_Z_SAMPLE_FLOAT));
    EXPECT_EQ(caps.videoMemoryMb, 512);
    EXPECT_EQ(caps.maxAnisotropyCap, 16);
    EXPECT_EQ(caps.desktopWidth, 1920);
    EXPECT_EQ(caps.desktopHeight, 1080);
    EXPECT_STREQ(m_driver->GetName().CStr(), "Torvexion null device (NV class, shader model 3.0) DISPLAY1");
    // Linux knows no Windows kind: the driver is "not current", and with no
    // hook installed it passes with its version as the reason.
    EXPECT_STREQ(reason.CStr(), "(0.0.1)");
}

TEST_F(D3dAdapterCheck, RejectionsAndTheirReasons)
{
    struct CASE {
        const char* what;
        void (*change)(d3d9NULL_ADAPTER&);
        const char* reasonHas[2];   // empty: the reason stays empty
    };
    const CASE cases[] = {
        {"pixel shader 2.0",
         [](d3d9NULL_ADAPTER& a) { a.caps.PixelShaderVersion = d3d9PsVersion(2, 0); },
         {"(2.0 detected", "3.0 is a minimum"}},
        {"64 MB", [](d3d9NULL_ADAPTER& a) { a.videoMemoryMb = 64; }, {"(64Mb detected, 100Mb is a minimum)", ""}},
        {"15 streams", [](d3d9NULL_ADAPTER& a) { a.caps.MaxStreams = 15; }, {"(15 detected, 16 is a minimum)", ""}},
        {"no DXT1",
         [](d3d9NULL_ADAPTER& a) { RemoveAdapterFormat(a, D3DFMT_DXT1); },
         {"don't support DXT texture compression", ""}},
        {"no D24S8",
         [](d3d9NULL_ADAPTER& a) {
             RemoveAdapterFormat(a, D3DFMT_D24S8);
             a.depthFormats.clear();
         },
         {"", ""}},
        // The ATI class with both block formats: the demo table has no such
        // platform.
        {"no shader platform",
         [](d3d9NULL_ADAPTER& a) {
             std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s", "Radeon HD 4870");
             a.identifier.VendorId = d3dVENDOR_ATI;
         },
         {"", ""}},
    };
    for (const CASE& c : cases) {
        d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
        c.change(adapter);
        dsSTRING reason;
        EXPECT_FALSE(Check(adapter, reason)) << c.what;
        const std::string text = reason.CStr();
        if (!*c.reasonHas[0]) {
            EXPECT_EQ(text, "") << c.what;
        }
        for (const char* part : c.reasonHas)
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
    }
}

TEST_F(D3dAdapterCheck, MemoryFlagAtiFlagsAndPlatformAnswers)
{
    // Memory read as 0 passes only with the ignore flag.
    dsSTRING reason;
    ASSERT_TRUE(Check(d3d9DefaultNullAdapter(), reason));
    m_driver->GetCaps().videoMemoryMb = 0;
    EXPECT_FALSE(d3dCheckAdapterCaps(*m_driver, reason));
    EXPECT_NE(std::string(reason.CStr()).find("(0Mb detected"), std::string::npos);
    apConfigSetInt("Video", "VIDEO_IgnoreVidMemCheck", 1);
    EXPECT_TRUE(d3dCheckAdapterCaps(*m_driver, reason));
    apConfigSetInt("Video", "VIDEO_IgnoreVidMemCheck", 0);

    // The ATI class: vendor byte 0, no dxn without the one-channel blocks.
    ASSERT_TRUE(Check(AtiAdapter(), reason));
    EXPECT_EQ(m_driver->GetCaps().gpuClass, vidGPU_ATI_HIGH);
    EXPECT_EQ(m_driver->GetPlatformCaps().vendor, 0);
    EXPECT_EQ(m_driver->GetPlatformCaps().dxn, 0);
    EXPECT_FALSE(m_driver->HasState(vidSTATE_FETCH4));
    // Depth textures of "DF24" on the ATI class: fetch4, which the demo
    // table has no platform for.
    d3d9NULL_ADAPTER fetch = AtiAdapter();
    fetch.formats.push_back({D3DFMT_DF24, D3DUSAGE_DEPTHSTENCIL, 1u << D3DRTYPE_TEXTURE});
    EXPECT_FALSE(Check(fetch, reason));
    EXPECT_TRUE(m_driver->HasState(vidSTATE_FETCH4));
    EXPECT_EQ(m_driver->GetPlatformCaps().fetch4, 1);
    // ... but not on the NVIDIA class.
    d3d9NULL_ADAPTER nvidiaDf24 = d3d9DefaultNullAdapter();
    nvidiaDf24.formats.push_back({D3DFMT_DF24, D3DUSAGE_DEPTHSTENCIL, 1u << D3DRTYPE_TEXTURE});
    EXPECT_TRUE(Check(nvidiaDf24, reason));
    EXPECT_FALSE(m_driver->HasState(vidSTATE_FETCH4));

    // What the platform answers: a score, two GPUs, the debug run time, a
    // current driver on XP.
    d3dPLATFORM_ANSWERS answers;
    answers.winSatScore = 5.0f;
    answers.nvidiaGpus = 2;
    answers.debugRuntime = true;
    answers.windowsKind = d3dWINDOWS_XP;
    d3dSetPlatformAnswers(answers);
    d3d9NULL_ADAPTER current = d3d9DefaultNullAdapter();
    current.identifier.DriverVersion = AdapterDriverVersion(15, 11, 0);
    ASSERT_TRUE(Check(current, reason));
    EXPECT_EQ(m_driver->GetCaps().gpuClass, vidGPU_NV_LOW);
    EXPECT_TRUE(m_driver->HasState(vidSTATE_MULTI_GPU));
    EXPECT_TRUE(m_driver->HasState(vidSTATE_DEBUG_RUNTIME));
    EXPECT_STREQ(reason.CStr(), "");

    // Without the platform's score the device layer's rating counts: a
    // software rasteriser's 1.0 is the low class; the platform's own score
    // comes first.
    d3dSetPlatformAnswers(d3dPLATFORM_ANSWERS());
    d3d9NULL_ADAPTER software = d3d9DefaultNullAdapter();
    software.graphicsScore = 1.0f;
    ASSERT_TRUE(Check(software, reason));
    EXPECT_EQ(m_driver->GetCaps().gpuClass, vidGPU_NV_LOW);
    answers = d3dPLATFORM_ANSWERS();
    answers.winSatScore = 7.5f;
    d3dSetPlatformAnswers(answers);
    ASSERT_TRUE(Check(software, reason));
    EXPECT_EQ(m_driver->GetCaps().gpuClass, vidGPU_NV_HIGH);

    // A hook that refuses the old driver fails the check.
    answers = d3dPLATFORM_ANSWERS();
    answers.deprecatedDriverHook = RefusingDriverHook;
    d3dSetPlatformAnswers(answers);
    EXPECT_FALSE(Check(d3d9DefaultNullAdapter(), reason));
    EXPECT_STREQ(reason.CStr(), "(0.0.1)");
}

TEST_F(D3dAdapterCheck, WithoutAPlatformTableTheFallbackPlatformPasses)
{
    // The adapter no entry of the demo table describes...
    d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
    std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description, "%s", "Radeon HD 4870");
    adapter.identifier.VendorId = d3dVENDOR_ATI;
    dsSTRING reason;
    EXPECT_FALSE(Check(adapter, reason));
    // ... passes where there is no table to look it up in.
    psLOADER::Get()->RemoveSearchDirectory(m_demo.c_str());
    EXPECT_TRUE(Check(adapter, reason));
    psLOADER::Get()->AddSearchDirectory(m_demo.c_str(), false);
}

TEST_F(D3dAdapterCheck, NameMemoryAndReferenceDevice)
{
    d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
    std::snprintf(adapter.identifier.DeviceName, sizeof adapter.identifier.DeviceName, "%s", "no slash");
    adapter.videoMemoryMb = 0;   // the layer has no figure
    dsSTRING reason;
    // A reference device (the null system has no caps or formats for one).
    Check(adapter, reason, D3DDEVTYPE_REF);
    ASSERT_NE(m_driver, nullptr);
    EXPECT_STREQ(m_driver->GetName().CStr(), "Torvexion null device (NV class, shader model 3.0) REF");
    EXPECT_EQ(m_driver->GetCaps().videoMemoryMb, 512);
    EXPECT_FALSE(m_driver->HasState(vidSTATE_HAL));

    adapter.videoMemoryMb = 2048;
    ASSERT_TRUE(Check(adapter, reason));
    EXPECT_EQ(m_driver->GetCaps().videoMemoryMb, 2048);
    EXPECT_TRUE(m_driver->HasState(vidSTATE_HAL));
}

TEST_F(D3dAdapterCheck, TheMostSamplesAreTheAdaptersHeldToOneToSixteen)
{
    // Neither device draws with multisampling: the default adapter answers 1.
    const struct {
        uint32_t adapterSamples;
        int32_t caps;
    } cases[] = {{1, 1}, {0, 1}, {8, 8}, {64, 16}};
    for (const auto& c : cases) {
        d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
        EXPECT_EQ(adapter.maxMultiSamples, 1u);
        adapter.maxMultiSamples = c.adapterSamples;
        dsSTRING reason;
        ASSERT_TRUE(Check(adapter, reason)) << reason.CStr();
        EXPECT_EQ(m_driver->GetCaps().maxMultiSamples, c.caps) << c.adapterSamples;
    }
}

// --- enumeration --------------------------------------------------------------------

std::vector<d3d9NULL_ADAPTER> gEnumerationAdapters;
std::string gEnumerationLog;

d3d9SYSTEM* MakeEnumerationSystem() { return new d3d9NULL_SYSTEM(gEnumerationAdapters); }
void KeepEnumerationLog(const char* text) { gEnumerationLog += text; }

int gFactoryCalls = 0;
d3dDRIVER* CountingDriverFactory(d3d9SYSTEM* direct3d, uint32_t adapterOrdinal, D3DDEVTYPE deviceType)
{
    ++gFactoryCalls;
    return new d3dDRIVER(direct3d, adapterOrdinal, deviceType);
}

TEST_F(D3dAdapterCheck, EnumerationStopsAtTenAndSkipsRejectedAdapters)
{
    // Twelve usable adapters around one rejected and one without a mode.
    gEnumerationAdapters.assign(14, d3d9DefaultNullAdapter());
    gEnumerationAdapters[1].caps.PixelShaderVersion = d3d9PsVersion(2, 0);
    gEnumerationAdapters[2].modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    for (size_t i = 0; i < gEnumerationAdapters.size(); ++i)
        std::snprintf(gEnumerationAdapters[i].identifier.DeviceName,
                      sizeof gEnumerationAdapters[i].identifier.DeviceName, "\\\\.\\DISPLAY%d", int(i));
    d3d9SetCreateSystemHook(MakeEnumerationSystem);
    d3dSetAdapterDriverFactory(CountingDriverFactory);
    gFactoryCalls = 0;
    gEnumerationLog.clear();
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(KeepEnumerationLog);

    vidDRIVER* table[vidMAX_ADAPTERS + 2] = {};
    vidDRIVER* const sentinel = reinterpret_cast<vidDRIVER*>(uintptr_t(0x1));
    table[vidMAX_ADAPTERS] = table[vidMAX_ADAPTERS + 1] = sentinel;
    const int32_t made = d3dEnumerateAdapters(table, vidMAX_ADAPTERS);
    osSetDebugOutputSink(previous);
    EXPECT_EQ(made, vidMAX_ADAPTERS);
    EXPECT_EQ(gFactoryCalls, 14);   // every adapter is detected
    EXPECT_EQ(table[vidMAX_ADAPTERS], sentinel);
    EXPECT_EQ(table[vidMAX_ADAPTERS + 1], sentinel);
    // Adapters 0 and 3-11 fill the table in order.
    const char* const expectedNames[] = {"0", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
    for (int i = 0; i < made; ++i) {
        const std::string name = table[i]->GetName().CStr();
        EXPECT_EQ(name.substr(name.rfind("DISPLAY") + 7), expectedNames[i]) << i;
        EXPECT_EQ(table[i]->GetCaps().gpuClass, vidGPU_NV_HIGH);
        EXPECT_FALSE(table[i]->GetCaps().modes.empty());
    }
    EXPECT_NE(gEnumerationLog.find("Adapter caps check failed!\nDriver \""), std::string::npos) << gEnumerationLog;
    for (int i = 0; i < made; ++i)
        delete table[i];
    d3d9SetCreateSystemHook(nullptr);

    // The adapter table over the default system: one NV_HIGH adapter, or
    // NV_LOW where the system is a software rasteriser (rated 1.0).
    d3d9SYSTEM* system = d3d9CreateSystem();
    ASSERT_NE(system, nullptr);
    const bool software = system->GetAdapterGraphicsScore(0) == 1.0f;
    system->Release();
    vidSetAdapterEnumerator(d3dEnumerateAdapters);
    ASSERT_TRUE(vidEnumerateAdapters());
    int32_t count = 0;
    vidGetAdapters(count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(vidGetFirstAdapter()->GetCaps().gpuClass, software ? vidGPU_NV_LOW : vidGPU_NV_HIGH);
    vidReleaseAdapters();
    vidSetAdapterEnumerator(nullptr);
}

}   // namespace
