// The video settings record: loading with defaults, the fit to the driver,
// the change flags, the presets, the quality detection and the once-per-
// computer start-up run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_settings.h"
#include "tests/support/data_runtime.h"
#include "tests/support/memory_config.h"

namespace {

using tvxtest::HasKey;
using tvxtest::IntKey;
using tvxtest::MEMORY_CONFIG;
using tvxtest::StringKey;

// What the quality operation asked of its services.
struct SERVICE_LOG {
    // Counts the calls made through the resetSoundSettings service; a test compares it before and
    // after a run to see whether detection really happened.
    int soundResets = 0;
    int userSaves = 0;
    // Answer of the cpuBenchmark service. The lambda reads it at call time, so a test can lower it
    // between two runs. At 20 the processor takes nothing away from the detected levels.
    double score = 20.0;
    // Points at the fixture's own user configuration. SetUp fills it in again for each test, since
    // the fixture object is new every time.
    apCONFIG* user = nullptr;
};
// The service lambdas capture nothing, so they reach the test's state through this namespace-scope
// object.
SERVICE_LOG gLog;

// Surroundings for the tests that need a global application configuration, a registered driver and
// the quality services. The user options stay in memory, while the application configuration is
// the real global one, whose local copy can reach the disk.
class VideoSettingsTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and skips the test body, but GoogleTest still calls
    // TearDown, so TearDown may meet a set-up that is only partly done.
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_vset"));
        // Has to come before apConfigCreateGlobal: a local copy left by an interrupted run would
        // otherwise take part in the new configuration and change the expected defaults.
        ForgetSavedConfiguration();
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        vidSetDriver(&driver);

        // The log outlives each fixture, so counts and score from the previous test must be wiped
        // before the services are used.
        gLog = SERVICE_LOG();
        gLog.user = &user;
        vidQUALITY_SERVICES services;
        services.getUserOptions = [] { return gLog.user; };
        services.saveUserOptions = [] { ++gLog.userSaves; };
        services.resetSoundSettings = [] { ++gLog.soundResets; };
        services.cpuBenchmark = [] { return gLog.score; };
        // A fixed name makes the computer mark predictable on whichever machine runs the tests.
        services.computerName = [] { return dsSTRING("TESTBOX"); };
        vidSetQualityServices(&services);
    }
    // Undoes SetUp in reverse. The services and the driver are unregistered first because
    // gLog.user and the driver pointer refer to fixture members that die right after this.
    void TearDown() override
    {
        vidSetQualityServices(nullptr);
        vidSetDriver(nullptr);
        apConfigDestroyGlobal();
        psLoaderDestroy();
        ForgetSavedConfiguration();
    }

    // Each test starts from the built-in configuration: the quality
    // operation saves the global configuration's local copy.
    static void ForgetSavedConfiguration()
    {
        // Without a save folder there is nothing to remove. A missing file is no error either:
        // std::filesystem::remove just returns false. The folder and the local name are joined
        // with no separator added between them.
        char folder[osMAX_PATH];
        if (osGetSaveFolder(folder, sizeof folder))
            std::filesystem::remove(std::string(folder) + apConfigLocalName("game.cfg").CStr());
    }

    // Dereferences the global pointer, so it may be used only between a successful SetUp and
    // TearDown.
    apCONFIG& App() { return *apConfigGetGlobal(); }

    // Registered as the global driver for vidApplyQuality, and also passed by hand to Validate and
    // Load. Tests edit its capabilities in place.
    vidDRIVER driver;
    MEMORY_CONFIG user;
};

// --- display modes -------------------------------------------------------------

TEST(VideoCaps, BestModeIsTheNearestUsable32BitModeNotAboveTheRequest)
{
    // A mode counts only if neither side exceeds the request. Among those, the smallest sum of
    // missing width and missing height wins, and the index into this list is returned.
    vidCAPS caps;
    // Both bits are set so that only size, depth and the missing usable bit decide here; the
    // desktop-format bit matters to Validate, which derives full screen from it.
    const uint32_t ok = vidMODE_USABLE | vidMODE_DESKTOP_FORMAT;
    caps.modes = {
        {640, 480, 32, ok},    // 0
        {800, 600, 16, ok},    // 1: not 32 bits
        {1024, 768, 32, 0},    // 2: not usable
        {1024, 700, 32, ok},   // 3
        {1000, 724, 32, ok},   // 4: same sum as 3 for 1024 x 768, later
        {1280, 720, 32, ok},   // 5
    };
    struct CASE {
        int width, height, index;
    };
    // For 1280 x 719, mode 5 is one line too high and mode 4 five lines, leaving mode 3 with 256 +
    // 19 = 275 against mode 0 with 640 + 239 = 879. For 1024 x 768, mode 3 lacks 0 + 68 and mode 4
    // lacks 24 + 44, both 68. With height 480 only mode 0 fits: width 20639 lacks 19,999 and
    // passes, 20640 lacks 20,000 and does not.
    const CASE cases[] = {
        {1280, 720, 5},                      // exact
        {1280, 719, 3},                      // one line short of 5: the nearest below
        {1024, 768, 3},                      // 2 unusable; 3 and 4 tie, the first wins
        {800, 600, 0},                       // 1 is 16-bit
        {639, 480, -1},                      // narrower than every mode
        {640, 479, -1},  {20640, 480, -1},   // a shortfall sum of 20,000 never counts
        {20639, 480, 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(vidFindBestMode(caps, c.width, c.height), c.index) << c.width << " x " << c.height;
    // An empty mode list gives the same -1 as a list in which nothing fits.
    EXPECT_EQ(vidFindBestMode(vidCAPS(), 1920, 1080), -1);
}

// --- validation --------------------------------------------------------------------

TEST_F(VideoSettingsTest, ValidateTakesTheModeAndKeepsTheSizeWhenNoneFits)
{
    // The driver's 1280 x 1024 mode is ruled out by the height of 1000, so the request falls to
    // 1280 x 720. Validate then copies the mode's size and its 32 bits over the requested values.
    vidSETTINGS s;
    s.width = 1300;
    s.height = 1000;
    s.bitsPerPixel = 16;
    s.fullScreen = 0;
    s.Validate(&driver);
    EXPECT_EQ(s.modeIndex, driver.FindBestMode(1300, 1000));
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_EQ(s.bitsPerPixel, 32);
    EXPECT_EQ(s.fullScreen, 0);

    // A mode in another display format than the desktop's is full screen.
    driver.GetCaps().modes = {{1920, 1080, 32, vidMODE_USABLE}};
    // The settings still hold the 1280 x 720 of the first call, which is smaller than the only
    // mode left in the list. With no mode found, the full-screen choice is left alone as well.
    s.Validate(&driver);
    EXPECT_EQ(s.modeIndex, -1);   // 1280 x 720 is kept, nothing fits
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_EQ(s.fullScreen, 0);
    // Now the single mode fits. It lacks vidMODE_DESKTOP_FORMAT, so fullScreen goes from 0 to 1
    // although nobody asked for it.
    s.width = 2560;
    s.height = 1440;
    s.Validate(&driver);
    EXPECT_EQ(s.modeIndex, 0);
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.fullScreen, 1);

    // Without a driver nothing changes.
    vidSETTINGS untouched;
    // With a driver a texture quality of 7 would be cut to 2, so its survival shows that a null
    // driver skips the range checks too, not just the mode search.
    untouched.textureQuality = 7;
    untouched.anisotropyLevel = 4;
    untouched.Validate(nullptr);
    EXPECT_EQ(untouched.textureQuality, 7);
    EXPECT_EQ(untouched.anisotropyLevel, 4);
    EXPECT_EQ(untouched.modeIndex, -1);
}

// The level is a power of two: level n means 2^n samples. The driver's maximum is turned into a
// level the same way, so 8 gives 3, 4 gives 2, and both 1 and 0 give 0. The stored level is then
// held between 0 and that limit.
TEST_F(VideoSettingsTest, ValidateLowersAnisotropyToTheDriversMaximum)
{
    struct CASE {
        int maxAnisotropy, level, expected;
    };
    const CASE cases[] = {
        {8, 4, 3},                                                  // 16x on an 8x driver becomes 8x
        {16, 4, 4},  {4, 4, 2}, {1, 3, 0}, {0, 1, 0}, {16, 9, 4},   // out of range from the options
        {16, -2, 0},
    };
    for (const CASE& c : cases) {
        // Changes the fixture's driver in place; the settings object is new for each row, so a
        // level lowered by one row cannot leak into the next.
        driver.GetCaps().maxAnisotropyCap = c.maxAnisotropy;
        vidSETTINGS s;
        s.anisotropyLevel = c.level;
        s.Validate(&driver);
        EXPECT_EQ(s.anisotropyLevel, c.expected) << c.maxAnisotropy << " " << c.level;
    }
}

TEST_F(VideoSettingsTest, ValidateFollowsTheCapabilityBits)
{
    // A reference into the driver, so every later edit of caps is seen by the next Validate call.
    vidCAPS& caps = driver.GetCaps();
    vidSETTINGS s;
    s.vsyncOn = 0;
    s.ssao = 1;
    // 0 is the finest shadow map resolution and larger numbers are coarser. With 512 MB Validate
    // moves it to 1, while 4096 MB or an unknown amount lets 0 stand.
    s.shadowMapResolution = 0;
    s.textureQuality = 5;
    s.Validate(&driver);
    // The Linux answers: immediate presentation, ambient occlusion, 512 MB.
    EXPECT_EQ(s.vsyncOn, 0);
    EXPECT_EQ(s.ssao, 1);
    EXPECT_EQ(s.shadowMapResolution, 1);
    EXPECT_EQ(s.textureQuality, 2);
    EXPECT_EQ(s.normalMapMode, 1);

    // Each cleared bit takes away one choice: without immediate presentation the wait for the
    // display is forced on, and without float targets ambient occlusion goes off.
    caps.stateFlags &= ~(vidSTATE_IMMEDIATE_PRESENT | vidSTATE_FLOAT_TARGET);
    caps.videoMemoryMb = 0;   // unknown: best resolution stays
    // Set again because the first Validate raised it to 1; otherwise the check below could not
    // tell a kept 0 from an old value.
    s.shadowMapResolution = 0;
    s.textureQuality = -4;   // bad options value
    s.Validate(&driver);
    EXPECT_EQ(s.vsyncOn, 1);
    EXPECT_EQ(s.ssao, 0);
    EXPECT_EQ(s.shadowMapResolution, 0);
    EXPECT_EQ(s.textureQuality, 0);
    caps.videoMemoryMb = 4096;
    s.Validate(&driver);
    EXPECT_EQ(s.shadowMapResolution, 0);

    // The normal-map mode drops to the block-compressed form, and no lower.
    struct CASE {
        // Mode 1 lasts only where dxn is set. Values outside 0 to 1 are brought to the nearest end
        // first, so -3 becomes 0 and 4 becomes 1, and mode 0 stays even without the DXT1 bit.
        uint8_t dxn;
        bool dxt1;
        int mode, expected;
    };
    const CASE cases[] = {
        {1, true, 1, 1}, {0, true, 1, 0}, {0, false, 1, 0}, {1, false, 0, 0}, {1, true, -3, 0}, {1, true, 4, 1},
    };
    for (const CASE& c : cases) {
        caps.dxn = c.dxn;
        // Touches the DXT1 bit alone, so the other capability bits stay as the earlier steps left
        // them.
        caps.stateFlags = c.dxt1 ? (caps.stateFlags | vidSTATE_DXT1) : (caps.stateFlags & ~vidSTATE_DXT1);
        s.normalMapMode = c.mode;
        s.Validate(&driver);
        EXPECT_EQ(s.normalMapMode, c.expected) << int(c.dxn) << c.dxt1 << c.mode;
    }
}

// --- loading and saving ----------------------------------------------------------------

TEST_F(VideoSettingsTest, LoadFillsDefaultsAndSavesEachKeyWhereItBelongs)
{
    vidSETTINGS s;
    // Load does three things in one call: it reads both configurations, fits the values to the
    // driver, and writes the result back. No separate save precedes the key checks below.
    s.Load(&user, &App(), &driver);
    // The built-in application configuration asks for 1280 x 1024 windowed.
    EXPECT_EQ(s.width, 1280);
    // The height survives because the driver offers exactly this size; a missing mode would have
    // given a smaller height or an index of -1.
    EXPECT_EQ(s.height, 1024);
    EXPECT_GE(s.modeIndex, 0);
    EXPECT_EQ(s.fullScreen, 0);
    // Missing user keys.
    EXPECT_EQ(s.textureQuality, 0);
    EXPECT_EQ(s.shadowMapQuality, 0);
    EXPECT_EQ(s.shadowMapResolution, 2);
    EXPECT_EQ(s.decalQuality, 1);
    EXPECT_EQ(s.ssao, 1);
    EXPECT_EQ(s.edgeAA, 1);
    EXPECT_EQ(s.renderGrass, 1);
    EXPECT_EQ(s.anisotropyLevel, 0);
    EXPECT_FLOAT_EQ(s.gamma, 1.0f);
    EXPECT_FLOAT_EQ(s.stereoStrength, 1.0f);
    EXPECT_EQ(s.highShatterQuality, 1);
    EXPECT_FLOAT_EQ(s.shaderLodDistance, 20.0f);
    EXPECT_FLOAT_EQ(s.ssaoAmbient, 0.05f);

    // Written back: user keys to the user, the rest to the application.
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapRes"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_UseSSAO"), 1);
    EXPECT_FALSE(HasKey(user, "Video.VIDEO_SizeX"));
    EXPECT_FALSE(HasKey(user, "Video.VIDEO_TripleBuf"));
    EXPECT_FALSE(HasKey(App(), "Video.VIDEO_ShadowMapRes"));
    // The key holds the opposite of the field: highShatterQuality 1 is written as LowShatterQual
    // 0. The second load below goes the other way, from a stored 1 to a field of 0.
    EXPECT_EQ(IntKey(App(), "Video.VIDEO_LowShatterQual"), 0);
    // Read-only and derived fields are never written.
    EXPECT_FALSE(HasKey(user, "Video.VIDEO_ShaderLodDistance"));
    EXPECT_FALSE(HasKey(App(), "Video.VIDEO_ShaderLodDistance"));

    // Stored values come back, fitted to the driver.
    user.SetInt("Video.VIDEO_AF_Qual", 4, false);
    user.SetInt("Video.VIDEO_TextureQuality", -1, false);
    user.SetFloat("Video.VIDEO_Gamma", 1.4f, false);
    App().SetInt("Video.VIDEO_SizeX", 1024, false);
    App().SetInt("Video.VIDEO_SizeY", 768, false);
    App().SetInt("Video.VIDEO_FullScr", 1, false);
    App().SetInt("Video.VIDEO_LowShatterQual", 1, false);
    // Makes the stored anisotropy level 4 too high, so it loads as 3. The key is rewritten as 3
    // too, which shows that the fitted value, not the stored one, is saved.
    driver.GetCaps().maxAnisotropyCap = 8;
    // A new object, so each value checked below has come through this Load and not from the first
    // one.
    vidSETTINGS again;
    again.Load(&user, &App(), &driver);
    EXPECT_EQ(again.anisotropyLevel, 3);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 3);
    EXPECT_EQ(again.textureQuality, 0);
    EXPECT_FLOAT_EQ(again.gamma, 1.4f);
    EXPECT_EQ(again.width, 1024);
    EXPECT_EQ(again.fullScreen, 1);
    EXPECT_EQ(again.highShatterQuality, 0);
}

// Compare returns a mask of the work needed to go from one record to the other. Each row changes
// one setting in a copy and compares it under two drivers, which differ only in stereo support.
TEST(VideoSettingsCompare, FlagsTellWhatAChangeNeeds)
{
    vidDRIVER stereo;
    stereo.GetCaps().stateFlags |= vidSTATE_STEREO;
    vidDRIVER mono;
    struct CASE {
        const char* what;
        void (*change)(vidSETTINGS&);
        uint32_t withStereo, withoutStereo;
    };
    // A mode change carries the shader flag with it, so these rows expect both bits.
    const uint32_t mode = vidCHANGE_MODE | vidCHANGE_SHADERS;
    const CASE cases[] = {
        {"nothing", [](vidSETTINGS&) {}, 0, 0},
        {"mode", [](vidSETTINGS& s) { s.modeIndex = 3; }, mode, mode},
        {"full screen", [](vidSETTINGS& s) { s.fullScreen = 1; }, mode, mode},
        {"wait", [](vidSETTINGS& s) { s.vsyncOn = 1; }, mode, mode},
        {"wait under force off",
         [](vidSETTINGS& s) {
             // The comparison looks at the resulting wait, not at the raw fields. Mode 1 forces it
             // off, so vsyncOn going from 1 to 0 changes nothing. Mode 2 forces it on, which is
             // why the next row does need a mode change.
             s.vsyncMode = 1;
             s.vsyncOn = 0;
         },
         0, 0},
        {"force on", [](vidSETTINGS& s) { s.vsyncMode = 2; }, mode, mode},
        {"parallax", [](vidSETTINGS& s) { s.parallaxQuality = 1; }, vidCHANGE_SHADERS, vidCHANGE_SHADERS},
        {"debug shaders", [](vidSETTINGS& s) { s.debugShaders = 1; }, vidCHANGE_SHADERS, vidCHANGE_SHADERS},
        {"textures", [](vidSETTINGS& s) { s.textureQuality = 2; }, vidCHANGE_TEXTURES, vidCHANGE_TEXTURES},
        {"normal maps", [](vidSETTINGS& s) { s.normalMapMode = 0; }, vidCHANGE_TEXTURES, vidCHANGE_TEXTURES},
        {"stereo", [](vidSETTINGS& s) { s.stereo3D = 1; }, vidCHANGE_STEREO, 0},
        {"contrast", [](vidSETTINGS& s) { s.contrast = 1.2f; }, vidCHANGE_GAMMA, vidCHANGE_GAMMA},
        {"saturation", [](vidSETTINGS& s) { s.saturation = 0.5f; }, 0, 0},
        {"shadows", [](vidSETTINGS& s) { s.shadowMapQuality = 0; }, 0, 0},
    };
    for (const CASE& c : cases) {
        vidSETTINGS a;
        a.vsyncMode = 1;   // forced off, so that "wait" alone does not count
        a.vsyncOn = 1;
        // The "wait" row needs mode 0, where vsyncOn decides by itself. Under the forced-off start
        // of the other rows its change would give no flags.
        if (std::string(c.what) == "wait")
            a.vsyncMode = 0, a.vsyncOn = 0;
        vidSETTINGS b = a;
        c.change(b);
        EXPECT_EQ(vidSETTINGS::Compare(a, b, &stereo), c.withStereo) << c.what;
        EXPECT_EQ(vidSETTINGS::Compare(a, b, &mono), c.withoutStereo) << c.what;
    }
}

// --- presets and detection ------------------------------------------------------------------

TEST(VideoSettingsPresets, EachPresetOverTheBaseValues)
{
    struct CASE {
        const char* name;
        // A pointer to member function lets one loop run all four presets through the same checks.
        void (vidSETTINGS::*apply)();
        int parallax, decals, anisotropy, shadowQuality, grass;
    };
    const CASE cases[] = {
        {"A", &vidSETTINGS::ApplyPresetA, 0, 0, 0, 0, 0},
        {"B", &vidSETTINGS::ApplyPresetB, 0, 0, 0, 1, 0},
        {"C", &vidSETTINGS::ApplyPresetC, 0, 1, 0, 2, 1},
        {"D", &vidSETTINGS::ApplyPresetD, 1, 1, 1, 2, 1},
    };
    for (const CASE& c : cases) {
        vidSETTINGS s;
        // Starting values that differ from the expected ones, so the checks prove that the preset
        // wrote them.
        s.width = 320;
        s.normalMapMode = 0;
        s.renderGrass = 0;
        (s.*c.apply)();
        EXPECT_EQ(s.width, 1024) << c.name;   // the base values first
        EXPECT_EQ(s.height, 768) << c.name;
        EXPECT_EQ(s.normalMapMode, 1) << c.name;
        EXPECT_EQ(s.presetMarker, 1) << c.name;
        EXPECT_EQ(s.parallaxQuality, c.parallax) << c.name;
        EXPECT_EQ(s.decalQuality, c.decals) << c.name;
        EXPECT_EQ(s.anisotropyLevel, c.anisotropy) << c.name;
        EXPECT_EQ(s.shadowMapQuality, c.shadowQuality) << c.name;
        EXPECT_EQ(s.renderGrass, c.grass) << c.name;
        EXPECT_EQ(s.parallaxShadows, 0) << c.name;
        EXPECT_EQ(s.shadowMapResolution, 1) << c.name;
        EXPECT_EQ(s.smoothShadows, 0) << c.name;
        EXPECT_EQ(s.textureQuality, 0) << c.name;
        EXPECT_EQ(s.ssao, 0) << c.name;
    }
    // The base preset alone is the highest level, with textures 2 and shadows 3. A to D start from
    // it and lower both.
    vidSETTINGS best;
    best.ApplyBasePreset();
    EXPECT_EQ(best.textureQuality, 2);
    EXPECT_EQ(best.shadowMapQuality, 3);
    EXPECT_EQ(best.anisotropyLevel, 2);
    EXPECT_EQ(best.ssao, 1);
}

// The graphics class stays the same, so only the score moves the results. Shadows drop from 3 to 1
// somewhere between 15 and 13; decals and grass go to 0 between 12 and 11, and 12 itself still
// keeps them.
TEST(VideoSettingsDetect, ProcessorScoreLowersShadowsThenDecalsAndGrass)
{
    vidDRIVER driver;
    struct CASE {
        double score;
        int shadowQuality, decals, grass;
    };
    const CASE cases[] = {{20.0, 3, 2, 1}, {15.0, 3, 2, 1}, {13.0, 1, 2, 1}, {12.0, 1, 2, 1}, {11.0, 1, 0, 0}};
    for (const CASE& c : cases) {
        vidSETTINGS s;
        // No user configuration is needed here: this class does not read the colour correction
        // back. The texture level stays 1 in every row because it follows video memory, not the
        // processor.
        s.DetectScale(vidGPU_NV_HIGH, driver, nullptr, c.score);
        EXPECT_EQ(s.shadowMapQuality, c.shadowQuality) << c.score;
        EXPECT_EQ(s.decalQuality, c.decals) << c.score;
        EXPECT_EQ(s.renderGrass, c.grass) << c.score;
        EXPECT_EQ(s.textureQuality, 1) << c.score;
    }
}

TEST(VideoSettingsDetect, ClassesChooseSizeAndLevels)
{
    vidDRIVER driver;
    // An unusual desktop size that no other class uses, so 1600 x 900 in a result can only have
    // come from the desktop.
    driver.GetCaps().desktopWidth = 1600;
    driver.GetCaps().desktopHeight = 900;
    MEMORY_CONFIG user;
    user.SetFloat("Video.VIDEO_Gamma", 1.3f, false);

    // Each class starts from the same settings: the console class reads the
    // colour correction again (the user's gamma; a brightness the user has
    // not stored is kept), the others keep it as it was.
    struct CASE {
        const char* what;
        int gpuClass;
        int width, height;
        float gamma;
        int vsyncMode, fullScreen, parallax, normalMapMode, presetMarker2;
    };
    const CASE cases[] = {
        {"desktop", vidGPU_ATI_MID, 1600, 900, 0.5f, 0, 0, 1, 1, 1},
        {"console", 10, 1152, 648, 1.3f, 2, 1, 0, 1, 1},
        {"wide", 11, 1280, 720, 0.5f, 1, 1, 0, 0, 0},
        {"unknown", vidGPU_UNKNOWN_2_0, 1024, 768, 0.5f, 0, 0, 1, 1, 1},
    };
    for (const CASE& c : cases) {
        vidSETTINGS s;
        // Values unlike both the defaults and the stored 1.3, so a kept gamma can be told from one
        // that was reset or read again. presetMarker2 starts at 1 to show that only the "wide"
        // class clears it.
        s.gamma = 0.5f;
        s.brightness = 0.25f;
        s.presetMarker2 = 1;
        s.DetectScale(c.gpuClass, driver, &user, 20.0);
        EXPECT_EQ(s.width, c.width) << c.what;
        EXPECT_EQ(s.height, c.height) << c.what;
        EXPECT_FLOAT_EQ(s.gamma, c.gamma) << c.what;
        EXPECT_FLOAT_EQ(s.brightness, 0.25f) << c.what;
        EXPECT_EQ(s.vsyncMode, c.vsyncMode) << c.what;
        EXPECT_EQ(s.fullScreen, c.fullScreen) << c.what;
        EXPECT_EQ(s.parallaxQuality, c.parallax) << c.what;
        EXPECT_EQ(s.normalMapMode, c.normalMapMode) << c.what;
        EXPECT_EQ(s.presetMarker2, c.presetMarker2) << c.what;
        EXPECT_EQ(s.textureQuality, 1) << c.what;
    }
}

TEST(VideoSettingsDetect, QualityClassAndVideoMemory)
{
    vidDRIVER driver;
    struct MEMORY {
        int megabytes, textureQuality;
    };
    // The limits are inclusive: 450 MB reaches level 1 and 900 MB level 2. Unknown memory,
    // reported as 0, counts as little here, whereas Validate lets the best shadow resolution stand
    // for it.
    for (const MEMORY m : {MEMORY{0, 0}, MEMORY{449, 0}, MEMORY{450, 1}, MEMORY{899, 1}, MEMORY{900, 2}}) {
        driver.GetCaps().videoMemoryMb = m.megabytes;
        vidSETTINGS s;
        s.ApplyQualityClass(vidGPU_UNKNOWN_2_0, driver);
        EXPECT_EQ(s.textureQuality, m.textureQuality) << m.megabytes;
    }

    // A larger number is better in these columns except for shadowResolution, where 0 is the
    // finest and the low classes get 2.
    struct CLASS {
        int gpuClass, grass, anisotropy, shadowQuality, shadowResolution, ssao, edgeAA;
    };
    const CLASS classes[] = {
        {vidGPU_NV_LOW, 0, 0, 1, 2, 0, 0},        {vidGPU_ATI_LOW, 0, 0, 1, 2, 0, 0},
        {vidGPU_NV_MID, 1, 1, 2, 1, 1, 0},        {vidGPU_ATI_MID, 1, 1, 2, 1, 1, 0},
        {vidGPU_NV_HIGH, 1, 3, 3, 0, 1, 1},       {vidGPU_ATI_HIGH, 1, 3, 3, 0, 1, 1},
        {vidGPU_NV_DEPRECATED, 1, 2, 3, 0, 1, 1},   // unchanged
    };
    for (const CLASS& c : classes) {
        vidSETTINGS s;
        // Detection fills the record first because ApplyQualityClass only adjusts it: the
        // deprecated class has no levels of its own and keeps what detection gave. The score of 20
        // keeps the processor from lowering shadows, and the driver still reports the 900 MB of
        // the last row above.
        s.DetectScale(c.gpuClass, driver, nullptr, 20.0);
        // Set by hand so that the 0 expected for the low and middle classes is a real change, not
        // a leftover.
        s.edgeAA = 1;
        s.ApplyQualityClass(c.gpuClass, driver);
        EXPECT_EQ(s.renderGrass, c.grass) << c.gpuClass;
        EXPECT_EQ(s.anisotropyLevel, c.anisotropy) << c.gpuClass;
        EXPECT_EQ(s.shadowMapQuality, c.shadowQuality) << c.gpuClass;
        EXPECT_EQ(s.shadowMapResolution, c.shadowResolution) << c.gpuClass;
        EXPECT_EQ(s.ssao, c.ssao) << c.gpuClass;
        EXPECT_EQ(s.edgeAA, c.edgeAA) << c.gpuClass;
    }
}

// --- the quality operation ------------------------------------------------------------------

TEST_F(VideoSettingsTest, StartupDetectionRunsOncePerComputerMark)
{
    // The mark joins the computer name to a version suffix, so a change in either half makes a
    // stored mark stale.
    EXPECT_STREQ(vidScaleMark().CStr(), "TESTBOX_SCVER_16");
    // Above the 900 MB limit, so detection gives texture level 2, easy to tell from the 0 written
    // by hand further down.
    driver.GetCaps().videoMemoryMb = 1024;

    // Type 0 is the start-up run: it compares the stored mark with the current one and, if they
    // differ, detects, saves the options, resets the sound settings and stores the new mark.
    EXPECT_EQ(vidApplyQuality(0), 1);
    EXPECT_EQ(StringKey(App(), "Video.VIDEO_ScaleCompName"), "TESTBOX_SCVER_16");
    EXPECT_EQ(gLog.soundResets, 1);
    EXPECT_EQ(gLog.userSaves, 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 3);

    // The mark is stored: a later start changes nothing.
    user.SetInt("Video.VIDEO_TextureQuality", 0, false);
    // The return value is 1 even when the run is skipped, so the unchanged reset count and the
    // texture level of 0 are what prove it.
    EXPECT_EQ(vidApplyQuality(0), 1);
    EXPECT_EQ(gLog.soundResets, 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 0);

    // Another program version's mark, or another computer's, runs it again.
    for (const char* stored : {"TESTBOX_SCVER_15", "OTHERBOX_SCVER_16"}) {
        App().SetString("Video.VIDEO_ScaleCompName", stored, false);
        vidApplyQuality(0);
        EXPECT_EQ(StringKey(App(), "Video.VIDEO_ScaleCompName"), "TESTBOX_SCVER_16");
    }
    // One reset from the first run and one for each of the two stale marks; the skipped run added
    // none.
    EXPECT_EQ(gLog.soundResets, 3);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 2);

    // "NO_FIRST_RUN" turns the start-up run off; a request still detects.
    App().SetString("Video.VIDEO_ScaleCompName", "NO_FIRST_RUN", false);
    user.SetInt("Video.VIDEO_TextureQuality", 0, false);
    // Low enough for both processor reductions, so the requested run below must show shadows 1,
    // decals 0 and grass 0.
    gLog.score = 11.0;
    vidApplyQuality(0);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 0);
    // Type 1 detects without looking at the mark. It also leaves the mark as it is and does not
    // reset the sound settings, so start-up detection remains turned off afterwards.
    vidApplyQuality(1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_DecalQual"), 0);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 0);
    EXPECT_EQ(StringKey(App(), "Video.VIDEO_ScaleCompName"), "NO_FIRST_RUN");
    EXPECT_EQ(gLog.soundResets, 3);
}

TEST_F(VideoSettingsTest, PresetTypesAndNoDriver)
{
    struct CASE {
        int type, shadowQuality, textureQuality;
    };
    // Types 2 to 5 give the same shadow and texture levels as presets A to D, and 6 those of the
    // base preset. A type beyond the list, such as 40, gives the base levels too.
    const CASE cases[] = {{2, 0, 0}, {3, 1, 0}, {4, 2, 0}, {5, 2, 0}, {6, 3, 2}, {40, 3, 2}};
    for (const CASE& c : cases) {
        EXPECT_EQ(vidApplyQuality(c.type), 1);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), c.shadowQuality) << c.type;
        EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), c.textureQuality) << c.type;
        // The preset's 1024 x 768 goes to the application configuration.
        EXPECT_EQ(IntKey(App(), "Video.VIDEO_SizeX"), 1024) << c.type;
    }
    EXPECT_STREQ(StringKey(App(), "Video.VIDEO_ScaleCompName").c_str(), "");

    // The null driver replaces the fixture's one for the rest of this test; TearDown clears the
    // same pointer again.
    vidSetDriver(nullptr);
    // A value that neither call would produce: type 2 would write 0 and detection 3. Finding 1
    // afterwards shows that nothing was applied, although both calls return 1.
    user.SetInt("Video.VIDEO_ShadowMapQual", 1, false);
    EXPECT_EQ(vidApplyQuality(0), 1);
    EXPECT_EQ(vidApplyQuality(2), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 1);
    EXPECT_STREQ(StringKey(App(), "Video.VIDEO_ScaleCompName").c_str(), "");
    EXPECT_EQ(gLog.soundResets, 0);
}

}   // namespace

namespace {

// The shader features of the settings: parallax mapping at any quality,
// debug shaders.
TEST(VideoSettingsFeatures, ParallaxAndDebugShadersGiveTheirBits)
{
    vidSETTINGS s;
    s.parallaxQuality = 0;
    s.debugShaders = 0;
    EXPECT_EQ(vidShaderFeaturesOf(s), 0);
    // Quality 2 gives the same single bit as quality 1 would: the feature says whether parallax
    // mapping is used, not how good it is.
    s.parallaxQuality = 2;
    EXPECT_EQ(vidShaderFeaturesOf(s), vidFEATURE_PARALLAX);
    s.debugShaders = 1;
    EXPECT_EQ(vidShaderFeaturesOf(s), vidFEATURE_PARALLAX | vidFEATURE_DEBUG_SHADERS);
    s.parallaxQuality = 0;
    EXPECT_EQ(vidShaderFeaturesOf(s), vidFEATURE_DEBUG_SHADERS);
}

}   // namespace

// --- defaults and vendor classes ---------------------------------------------------

TEST(VideoSettingsDefaults, SetDefaultsGivesTheWindowAndColoursAndKeepsTheOtherFields)
{
    // Every field that SetDefaults covers first gets a value unlike its default, so each check
    // below proves a write. The same trick works in reverse for the four kept fields.
    vidSETTINGS settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.bitsPerPixel = 16;
    settings.fullScreen = 1;
    settings.gamma = 2.2f;
    settings.brightness = 0.5f;
    settings.contrast = 0.25f;
    settings.saturation = 0.0f;
    settings.modeIndex = 4;
    settings.textureQuality = 2;
    settings.shaderLodDistance = 5.0f;
    settings.highShatterQuality = 0;
    // Not among the defaults: kept.
    settings.edgeAA = 1;
    settings.parallaxShadows = 1;
    settings.shadowMapResolution = 2;
    settings.debugShaders = 1;
    settings.SetDefaults();
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(settings.height, 480);
    EXPECT_EQ(settings.bitsPerPixel, 32);
    EXPECT_EQ(settings.fullScreen, 0);
    // No display mode is chosen yet: the 640 x 480 window has to go through Validate with a driver
    // before the index means anything.
    EXPECT_EQ(settings.modeIndex, -1);
    EXPECT_FLOAT_EQ(settings.gamma, 1.0f);
    EXPECT_FLOAT_EQ(settings.brightness, 0.0f);
    EXPECT_FLOAT_EQ(settings.contrast, 1.0f);
    EXPECT_FLOAT_EQ(settings.saturation, 1.0f);
    EXPECT_EQ(settings.textureQuality, 0);
    EXPECT_FLOAT_EQ(settings.shaderLodDistance, 20.0f);
    EXPECT_EQ(settings.highShatterQuality, 1);
    EXPECT_EQ(settings.edgeAA, 1);
    EXPECT_EQ(settings.parallaxShadows, 1);
    EXPECT_EQ(settings.shadowMapResolution, 2);
    EXPECT_EQ(settings.debugShaders, 1);
}

// The two questions exclude each other, and the deprecated classes still count for their vendor.
// The unknown classes and -1 belong to neither.
TEST(VideoSettingsDefaults, VendorClasses)
{
    const struct {
        int32_t gpuClass;
        bool nv;
        bool ati;
    } cases[] = {
        {-1, false, false},
        {vidGPU_NV_DEPRECATED, true, false},
        {vidGPU_NV_HIGH, true, false},
        {vidGPU_ATI_DEPRECATED, false, true},
        {vidGPU_ATI_HIGH, false, true},
        {vidGPU_UNKNOWN_2_0, false, false},
        {vidGPU_UNKNOWN_1_1XENON, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vidIsNvGpuClass(c.gpuClass), c.nv) << c.gpuClass;
        EXPECT_EQ(vidIsAtiGpuClass(c.gpuClass), c.ati) << c.gpuClass;
    }
}

TEST(VideoSettingsDefaults, MultisampleLevelsAgainstTheDriversMaximum)
{
    // Levels 1-4 ask 2, 4, 8 and 16 samples; any other level one.
    const struct {
        // The samples asked for are 2^level within 1 to 4, so level 3 asks 8: refused with a
        // maximum of 4, granted with 8. Levels 5 and -1 fall back to one sample and pass with a
        // maximum of 1. A driver reporting 0 refuses even that one sample.
        int32_t level;
        int32_t maxSamples;
        bool available;
    } cases[] = {
        {0, 1, true},  {5, 1, true}, {-1, 1, true}, {1, 1, false}, {1, 2, true},  {2, 2, false}, {2, 4, true},
        {3, 4, false}, {3, 8, true}, {4, 8, false}, {4, 16, true}, {5, 16, true}, {0, 0, false},
    };
    for (const auto& c : cases) {
        vidCAPS caps;
        caps.maxMultiSamples = c.maxSamples;
        EXPECT_EQ(vidIsMultisampleAvailable(caps, c.level), c.available) << c.level << " with " << c.maxSamples;
    }
}
