// The "Scale" page: what it shows of the user's video settings, how its
// radio groups and switches map back onto them, the Detect, Fast and
// Quality buttons, and its place among the options window's tabs.
#include <gtest/gtest.h>

#include "app/ap_options_window.h"
#include "app/ap_page_scale.h"
#include "options_page_test.h"
#include "video/vid_driver.h"
#include "video/vid_settings.h"

namespace {

// Exercises the video settings page by storing settings, showing the page, working its controls
// and comparing the stored keys. The settings are split between the user's configuration, reached
// through callbacks that the fixture installs, and the global one. The fixture's driver supplies
// the capabilities that limit what can be stored and that detection works from, so tests adjust
// them before pressing anything. Radio and switch changes are stored on OK, whereas the Fast,
// Quality and Detect buttons store at once and refresh the page.
enum : int {
    kDetect = 1349, kFast = 1351, kQuality = 1353,
    kAfOff = 1213, kAf2 = 1208, kAf4 = 1209, kAf8 = 1210, kAf16 = 1211,
    kGrass = 1445, kDecals = 1443, kParallax = 1440, kSsao = 1432, kEdgeAA = 1444,
    kShadowLow = 1401, kShadowMid = 1402, kShadowBest = 1403,
    kResBest = 1399, kResMid = 1398, kResLow = 1391,
    kSmooth = 1379, kDxt5 = 1446, kIgnoreVidMem = 1386, kTriple = 1447, kDebugShaders = 1442,
    kTexLow = 1404, kTexMid = 1405, kTexHigh = 1406,
    kNoMultithreading = 1410,
};

using tvxtest::IntKey;

// Kept at file level because the service callbacks capture nothing and could not reach the fixture
// otherwise. SetUp points it at the current test's configuration and TearDown clears it.
tvxtest::MEMORY_CONFIG* gUser = nullptr;
int gUserSaves = 0;

// The page reaches the user's options through the quality services only.
class ScalePageTest : public tvxtest::OptionsPageTest<apPAGE_SCALE> {
protected:
    ScalePageTest() : OptionsPageTest(false) {}

    void SetUp() override
    {
        OptionsPageTest::SetUp();
        gUser = &user;
        gUserSaves = 0;
        vidQUALITY_SERVICES services;
        services.getUserOptions = [] { return static_cast<apCONFIG*>(gUser); };
        services.saveUserOptions = [] { ++gUserSaves; };
        // A fixed result keeps detection independent of the speed of the machine that runs the
        // tests.
        services.cpuBenchmark = [] { return 20.0; };
        services.computerName = [] { return dsSTRING("testbox"); };
        vidSetQualityServices(&services);
        vidSetDriver(&driver);
    }
    void TearDown() override
    {
        // The base class cleans up first, while the driver and the services are still installed.
        // Both are then withdrawn before the fixture's driver and configuration are destroyed.
        OptionsPageTest::TearDown();
        vidSetDriver(nullptr);
        vidSetQualityServices(nullptr);
        gUser = nullptr;
    }
    // The buttons of `ids` that are checked.
    std::vector<int> CheckedOf(std::initializer_list<int> ids) const
    {
        // The result follows the order of ids, not the order of clicks, so expected lists must be
        // written in the same order. For a radio group, more than one entry would mean that the
        // buttons are not exclusive.
        std::vector<int> checked;
        for (int id : ids)
            if (dialog->GetCheck(id) == 1)
                checked.push_back(id);
        return checked;
    }

    vidDRIVER driver;
};

TEST_F(ScalePageTest, ShowsTheUsersSettings)
{
    // The stored number is a step, not the factor: 0 is off, 1 is 2x, 2 is 4x, 3 is 8x and 4 is
    // 16x, so 3 checks kAf8.
    user.SetInt("Video.VIDEO_AF_Qual", 3, false);
    user.SetInt("Video.VIDEO_ShadowMapQual", 2, false);
    // Resolution counts downwards, with 0 the best and 2 the lowest, while shadow quality counts
    // up from 1 (low) to 3 (best). The same stored 2 therefore means middle quality but low
    // resolution.
    user.SetInt("Video.VIDEO_ShadowMapRes", 2, false);
    user.SetInt("Video.VIDEO_TextureQuality", 1, false);
    user.SetInt("Video.VIDEO_RenderGrass", 0, false);
    user.SetInt("Video.VIDEO_DecalQual", 2, false);
    user.SetInt("Video.VIDEO_ParallaxMappingQual", 1, false);
    user.SetInt("Video.VIDEO_UseSSAO", 1, false);
    user.SetInt("Video.VIDEO_SmoothShadow", 1, false);
    // Triple buffering and debug shaders are read from the global configuration, unlike the
    // settings above.
    Global().SetInt("Video.VIDEO_TripleBuf", 1, false);
    Global().SetInt("Video.VIDEO_DebugShaders", 1, false);
    apConfigSetInt("CONFIG", "DisableMultithreading", 1);
    driver.GetCaps().dxn = 0;   // two-channel normal maps not possible
    Show();

    EXPECT_EQ(CheckedOf({kAfOff, kAf2, kAf4, kAf8, kAf16}), std::vector<int>{kAf8});
    EXPECT_EQ(CheckedOf({kShadowLow, kShadowMid, kShadowBest}), std::vector<int>{kShadowMid});
    EXPECT_EQ(CheckedOf({kResBest, kResMid, kResLow}), std::vector<int>{kResLow});
    EXPECT_EQ(CheckedOf({kTexLow, kTexMid, kTexHigh}), std::vector<int>{kTexMid});
    // Grass was stored as 0, and nothing here turned on the memory check switch or edge AA, so
    // these three are the ones left out. kDxt5 is expected without any key of its own, because of
    // the driver capability cleared above.
    EXPECT_EQ(CheckedOf({kGrass, kDecals, kParallax, kSsao, kSmooth, kDxt5, kIgnoreVidMem, kTriple,
                         kDebugShaders, kNoMultithreading, kEdgeAA}),
              (std::vector<int>{kDecals, kParallax, kSsao, kSmooth, kDxt5, kTriple, kDebugShaders,
                                kNoMultithreading}));

    // Shadow-map quality 0 shows as "Low" too.
    user.SetInt("Video.VIDEO_ShadowMapQual", 0, false);
    apConfigSetInt("CONFIG", "DisableMultithreading", 0);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(CheckedOf({kShadowLow, kShadowMid, kShadowBest}), std::vector<int>{kShadowLow});
    EXPECT_EQ(dialog->GetCheck(kNoMultithreading), 0);
}

TEST_F(ScalePageTest, ARadioClickChecksOnlyItsOwnGroupsButton)
{
    Show();
    dialog->Click(kAf16);
    // A click in another group comes between the two anisotropy clicks, so the test also shows
    // that kAf2 leaves the kResMid choice alone.
    dialog->Click(kResMid);
    dialog->Click(kAf2);
    EXPECT_EQ(CheckedOf({kAfOff, kAf2, kAf4, kAf8, kAf16}), std::vector<int>{kAf2});
    EXPECT_EQ(CheckedOf({kResBest, kResMid, kResLow}), std::vector<int>{kResMid});
}

TEST_F(ScalePageTest, ApplyMapsTheControlsOntoTheSettings)
{
    struct CASE {
        std::vector<int> clicks;   // radios clicked, switches checked on a cleared page
        // The values OK should store, in the order the rows give them. The decal value combines
        // two switches: 0 without decals, 1 with decals alone, 2 with decals and parallax.
        // Parallax is also stored by itself as 0 or 1.
        int af, shadowQual, shadowRes, texture, decal, parallax;
    };
    // The order of the rows matters, because the configuration is not reset between them. The last
    // row clicks no shadow or texture button, and its 2, 1, 1 are what the third row stored.
    const CASE cases[] = {
        {{kAfOff, kShadowLow, kResBest, kTexLow}, 0, 1, 0, 0, 0, 0},
        {{kAf4, kShadowBest, kResLow, kTexHigh, kDecals}, 2, 3, 2, 2, 1, 0},
        {{kAf16, kShadowMid, kResMid, kTexMid, kDecals, kParallax}, 4, 2, 1, 1, 2, 1},
        // The groups not clicked keep what was shown; parallax without
        // decals leaves decals off.
        {{kAf8, kParallax}, 3, 2, 1, 1, 0, 1},
    };
    for (const CASE& c : cases) {
        Show();
        // Show brings back the switches stored by the previous row, so they are cleared to make
        // the row's clicks the only ones on. The radio groups are left as shown.
        for (int id : {kGrass, kDecals, kParallax, kSsao, kSmooth, kDxt5, kIgnoreVidMem, kTriple,
                       kDebugShaders, kNoMultithreading})
            dialog->SetCheck(id, false);
        // A click checks a radio button and turns on a switch that was just cleared, so one list
        // can hold both kinds.
        for (int id : c.clicks)
            dialog->Click(id);
        dialog->SendCommand(pltIDOK);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), c.af);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), c.shadowQual);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapRes"), c.shadowRes);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), c.texture);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_DecalQual"), c.decal);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_ParallaxMappingQual"), c.parallax);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 0);
        EXPECT_EQ(IntKey(Global(), "CONFIG.DisableMultithreading"), 0);
        // The dialog is closed after each row so that the next Show builds its controls from the
        // stored values, not from leftover control states.
        pltDestroyDialog(dialog);
        dialog = nullptr;
    }

    // The switches, and "DisableMultithreading" into section "CONFIG".
    Show();
    for (int id : {kGrass, kSsao, kSmooth, kDxt5, kIgnoreVidMem, kTriple, kDebugShaders, kNoMultithreading})
        dialog->SetCheck(id, true);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_UseSSAO"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_SmoothShadow"), 1);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_IgnoreVidMemCheck"), 1);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_TripleBuf"), 1);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_DebugShaders"), 1);
    EXPECT_EQ(IntKey(Global(), "CONFIG.DisableMultithreading"), 1);
    vidSETTINGS loaded;
    vidLoadUserSettings(loaded);
    EXPECT_EQ(loaded.normalMapMode, 1);   // normal-map mode is not stored
}

TEST_F(ScalePageTest, ApplyLowersWhatTheDriverCannotDo)
{
    // A 16x choice would be stored as 4. With a limit of 8 it must come out as 3, the step for 8x.
    driver.GetCaps().maxAnisotropyCap = 8;
    // Without float targets ambient occlusion has to be stored as 0, even though its box is
    // checked when OK arrives.
    driver.GetCaps().stateFlags &= ~vidSTATE_FLOAT_TARGET;
    Show();
    dialog->Click(kAf16);
    dialog->SetCheck(kSsao, true);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 3);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_UseSSAO"), 0);
}

TEST_F(ScalePageTest, FastAndQualityStoreTheirPresetsAndShowThem)
{
    Show();
    // No OK is sent: the click alone has to store the preset, save it and refresh the controls.
    dialog->Click(kFast);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 0);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ParallaxMappingQual"), 0);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1024);
    EXPECT_EQ(gUserSaves, 1);   // the user's configuration file
    EXPECT_EQ(CheckedOf({kShadowLow, kShadowMid, kShadowBest}), std::vector<int>{kShadowLow});
    EXPECT_EQ(dialog->GetCheck(kGrass), 0);

    // Pressed on top of the Fast preset, so each value must really change: shadow quality from 1
    // to 2, grass and parallax from 0 to 1.
    dialog->Click(kQuality);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ParallaxMappingQual"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 1);
    EXPECT_EQ(CheckedOf({kAfOff, kAf2, kAf4, kAf8, kAf16}), std::vector<int>{kAf2});
    EXPECT_EQ(dialog->GetCheck(kParallax), 1);
}

TEST_F(ScalePageTest, DetectRunsTheQualityDetectionAndShowsItsChoice)
{
    // Starts from the lowest texture quality so that the detected 2 is visibly a change, in the
    // key and in the checked button alike.
    user.SetInt("Video.VIDEO_TextureQuality", 0, false);
    driver.GetCaps().gpuClass = vidGPU_NV_HIGH;
    driver.GetCaps().videoMemoryMb = 1024;
    Show();
    EXPECT_EQ(dialog->GetCheck(kTexLow), 1);
    dialog->Click(kDetect);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 3);
    EXPECT_EQ(CheckedOf({kTexLow, kTexMid, kTexHigh}), std::vector<int>{kTexHigh});
    EXPECT_EQ(CheckedOf({kAfOff, kAf2, kAf4, kAf8, kAf16}), std::vector<int>{kAf8});
}

TEST_F(ScalePageTest, WithoutADriverTheButtonsOnlyRefresh)
{
    // Takes away the driver that SetUp installed, before the page is shown.
    vidSetDriver(nullptr);
    user.SetInt("Video.VIDEO_ShadowMapQual", 3, false);
    Show();
    EXPECT_EQ(dialog->GetCheck(kShadowBest), 1);
    user.SetInt("Video.VIDEO_ShadowMapQual", 2, false);   // changed behind the page
    for (int button : {kFast, kQuality, kDetect}) {
        // Puts the page out of step with the stored 2 before each click. Ending on kShadowMid
        // shows that the button read the settings again, and the key still being 2 shows that no
        // preset was stored.
        dialog->SetCheck(kShadowBest, true);
        dialog->Click(button);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 2) << button;
        EXPECT_EQ(CheckedOf({kShadowLow, kShadowMid, kShadowBest}), std::vector<int>{kShadowMid}) << button;
    }
    EXPECT_EQ(gUserSaves, 0);
}

TEST_F(ScalePageTest, ShowingTheSettingsLeavesTheDriversCurrentOnesAlone)
{
    vidSETTINGS running;
    // Only this field is set, so the width of 640 checked below is the default of vidSETTINGS.
    // Fast stores a width of 1024 in the configuration, and neither that nor its other values may
    // reach the driver's current settings.
    running.textureQuality = 2;
    driver.SetCurrentSettings(running);
    Show();
    dialog->Click(kFast);
    EXPECT_EQ(driver.GetCurrentSettings().textureQuality, 2);
    EXPECT_EQ(driver.GetCurrentSettings().width, 640);
}

TEST_F(ScalePageTest, TheScaleTabFollowsSound)
{
    apOPTIONS_WINDOW window;
    apAddOptionsPages(window);
    const int scale = window.FindPage(apPAGE_KIND_SCALE);
    // The index is used for GetSlot below, so the test stops here if the page was not found. The
    // neighbours are checked relative to it, which leaves room for tabs to be added elsewhere.
    ASSERT_GE(scale, 0);
    EXPECT_EQ(window.FindPage(apPAGE_KIND_SOUND), scale - 1);
    EXPECT_EQ(window.FindPage(apPAGE_KIND_AI), scale + 1);
    EXPECT_STREQ(window.GetSlot(scale).title, "Scale");
    EXPECT_EQ(window.GetSlot(scale).page->GetResourceId(), 121);
}

} // namespace
