// The "Scale" page: what it shows of the user's video settings, how its
// radio groups and switches map back onto them, the Detect, Fast and
// Quality buttons, and its place among the options window's tabs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/devtools/ap_options_window.h"
#include "engine/devtools/ap_page_scale.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"
#include "tests/devtools/options_page_test.h"

namespace {

using tvxtest::IntKey;

// The page's radio groups, each in the order of the values it shows.
const std::vector<int> kAnisotropyGroup = {apSCALE_AF_OFF_ID, apSCALE_AF_2X_ID, apSCALE_AF_4X_ID, apSCALE_AF_8X_ID,
                                           apSCALE_AF_16X_ID};
const std::vector<int> kShadowQualityGroup = {apSCALE_SHADOW_LOW_ID, apSCALE_SHADOW_MID_ID, apSCALE_SHADOW_BEST_ID};
const std::vector<int> kShadowResolutionGroup = {apSCALE_SHADOW_RES_BEST_ID, apSCALE_SHADOW_RES_MID_ID,
                                                 apSCALE_SHADOW_RES_LOW_ID};
const std::vector<int> kTextureGroup = {apSCALE_TEXTURE_LOW_ID, apSCALE_TEXTURE_MID_ID, apSCALE_TEXTURE_HIGH_ID};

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
        services.cpuBenchmark = [] { return 20.0; };
        services.computerName = [] { return dsSTRING("testbox"); };
        vidSetQualityServices(&services);
        vidSetDriver(&driver);
    }
    void TearDown() override
    {
        OptionsPageTest::TearDown();
        vidSetDriver(nullptr);
        vidSetQualityServices(nullptr);
        gUser = nullptr;
    }
    // The buttons of `ids` that are checked.
    std::vector<int> CheckedOf(const std::vector<int>& ids) const
    {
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
    user.SetInt("Video.VIDEO_AF_Qual", 3, false);
    user.SetInt("Video.VIDEO_ShadowMapQual", 2, false);
    user.SetInt("Video.VIDEO_ShadowMapRes", 2, false);
    user.SetInt("Video.VIDEO_TextureQuality", 1, false);
    user.SetInt("Video.VIDEO_RenderGrass", 0, false);
    user.SetInt("Video.VIDEO_DecalQual", 2, false);
    user.SetInt("Video.VIDEO_ParallaxMappingQual", 1, false);
    user.SetInt("Video.VIDEO_UseSSAO", 1, false);
    user.SetInt("Video.VIDEO_SmoothShadow", 1, false);
    Global().SetInt("Video.VIDEO_TripleBuf", 1, false);
    Global().SetInt("Video.VIDEO_DebugShaders", 1, false);
    apConfigSetInt("CONFIG", "DisableMultithreading", 1);
    driver.GetCaps().dxn = 0;   // two-channel normal maps not possible
    Show();

    EXPECT_EQ(CheckedOf(kAnisotropyGroup), std::vector<int>{apSCALE_AF_8X_ID});
    EXPECT_EQ(CheckedOf(kShadowQualityGroup), std::vector<int>{apSCALE_SHADOW_MID_ID});
    EXPECT_EQ(CheckedOf(kShadowResolutionGroup), std::vector<int>{apSCALE_SHADOW_RES_LOW_ID});
    EXPECT_EQ(CheckedOf(kTextureGroup), std::vector<int>{apSCALE_TEXTURE_MID_ID});
    EXPECT_EQ(CheckedOf({apSCALE_GRASS_ID, apSCALE_DECALS_ID, apSCALE_PARALLAX_ID, apSCALE_SSAO_ID, apSCALE_SMOOTH_ID,
                         apSCALE_DXT5_NORMALS_ID, apSCALE_IGNORE_VIDMEM_ID, apSCALE_TRIPLE_BUFFER_ID,
                         apSCALE_DEBUG_SHADERS_ID, apSCALE_NO_MULTITHREADING_ID, apSCALE_EDGE_AA_ID}),
              (std::vector<int>{apSCALE_DECALS_ID, apSCALE_PARALLAX_ID, apSCALE_SSAO_ID, apSCALE_SMOOTH_ID,
                                apSCALE_DXT5_NORMALS_ID, apSCALE_TRIPLE_BUFFER_ID, apSCALE_DEBUG_SHADERS_ID,
                                apSCALE_NO_MULTITHREADING_ID}));

    // Shadow-map quality 0 shows as "Low" too.
    user.SetInt("Video.VIDEO_ShadowMapQual", 0, false);
    apConfigSetInt("CONFIG", "DisableMultithreading", 0);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(CheckedOf(kShadowQualityGroup), std::vector<int>{apSCALE_SHADOW_LOW_ID});
    EXPECT_EQ(dialog->GetCheck(apSCALE_NO_MULTITHREADING_ID), 0);
}

TEST_F(ScalePageTest, ARadioClickChecksOnlyItsOwnGroupsButton)
{
    Show();
    dialog->Click(apSCALE_AF_16X_ID);
    dialog->Click(apSCALE_SHADOW_RES_MID_ID);
    dialog->Click(apSCALE_AF_2X_ID);
    EXPECT_EQ(CheckedOf(kAnisotropyGroup), std::vector<int>{apSCALE_AF_2X_ID});
    EXPECT_EQ(CheckedOf(kShadowResolutionGroup), std::vector<int>{apSCALE_SHADOW_RES_MID_ID});
}

TEST_F(ScalePageTest, ApplyMapsTheControlsOntoTheSettings)
{
    struct CASE {
        std::vector<int> clicks;   // radios clicked, switches checked on a cleared page
        int af, shadowQual, shadowRes, texture, decal, parallax;
    };
    const CASE cases[] = {
        {{apSCALE_AF_OFF_ID, apSCALE_SHADOW_LOW_ID, apSCALE_SHADOW_RES_BEST_ID, apSCALE_TEXTURE_LOW_ID},
         0,
         1,
         0,
         0,
         0,
         0},
        {{apSCALE_AF_4X_ID, apSCALE_SHADOW_BEST_ID, apSCALE_SHADOW_RES_LOW_ID, apSCALE_TEXTURE_HIGH_ID,
          apSCALE_DECALS_ID},
         2,
         3,
         2,
         2,
         1,
         0},
        {{apSCALE_AF_16X_ID, apSCALE_SHADOW_MID_ID, apSCALE_SHADOW_RES_MID_ID, apSCALE_TEXTURE_MID_ID,
          apSCALE_DECALS_ID, apSCALE_PARALLAX_ID},
         4,
         2,
         1,
         1,
         2,
         1},
        // The groups not clicked keep what was shown; parallax without
        // decals leaves decals off.
        {{apSCALE_AF_8X_ID, apSCALE_PARALLAX_ID}, 3, 2, 1, 1, 0, 1},
    };
    for (const CASE& c : cases) {
        Show();
        for (int id : {apSCALE_GRASS_ID, apSCALE_DECALS_ID, apSCALE_PARALLAX_ID, apSCALE_SSAO_ID, apSCALE_SMOOTH_ID,
                       apSCALE_DXT5_NORMALS_ID, apSCALE_IGNORE_VIDMEM_ID, apSCALE_TRIPLE_BUFFER_ID,
                       apSCALE_DEBUG_SHADERS_ID, apSCALE_NO_MULTITHREADING_ID})
            dialog->SetCheck(id, false);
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
        pltDestroyDialog(dialog);
        dialog = nullptr;
    }

    // The switches, and "DisableMultithreading" into section "CONFIG".
    Show();
    for (int id :
         {apSCALE_GRASS_ID, apSCALE_SSAO_ID, apSCALE_SMOOTH_ID, apSCALE_DXT5_NORMALS_ID, apSCALE_IGNORE_VIDMEM_ID,
          apSCALE_TRIPLE_BUFFER_ID, apSCALE_DEBUG_SHADERS_ID, apSCALE_NO_MULTITHREADING_ID})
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
    driver.GetCaps().maxAnisotropyCap = 8;
    driver.GetCaps().stateFlags &= ~vidSTATE_FLOAT_TARGET;
    Show();
    dialog->Click(apSCALE_AF_16X_ID);
    dialog->SetCheck(apSCALE_SSAO_ID, true);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 3);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_UseSSAO"), 0);
}

TEST_F(ScalePageTest, FastAndQualityStoreTheirPresetsAndShowThem)
{
    Show();
    dialog->Click(apSCALE_FAST_ID);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 0);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ParallaxMappingQual"), 0);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1024);
    EXPECT_EQ(gUserSaves, 1);   // the user's configuration file
    EXPECT_EQ(CheckedOf(kShadowQualityGroup), std::vector<int>{apSCALE_SHADOW_LOW_ID});
    EXPECT_EQ(dialog->GetCheck(apSCALE_GRASS_ID), 0);

    dialog->Click(apSCALE_QUALITY_ID);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_RenderGrass"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_ParallaxMappingQual"), 1);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 1);
    EXPECT_EQ(CheckedOf(kAnisotropyGroup), std::vector<int>{apSCALE_AF_2X_ID});
    EXPECT_EQ(dialog->GetCheck(apSCALE_PARALLAX_ID), 1);
}

TEST_F(ScalePageTest, DetectRunsTheQualityDetectionAndShowsItsChoice)
{
    user.SetInt("Video.VIDEO_TextureQuality", 0, false);
    driver.GetCaps().gpuClass = vidGPU_NV_HIGH;
    driver.GetCaps().videoMemoryMb = 1024;
    Show();
    EXPECT_EQ(dialog->GetCheck(apSCALE_TEXTURE_LOW_ID), 1);
    dialog->Click(apSCALE_DETECT_ID);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_TextureQuality"), 2);
    EXPECT_EQ(IntKey(user, "Video.VIDEO_AF_Qual"), 3);
    EXPECT_EQ(CheckedOf(kTextureGroup), std::vector<int>{apSCALE_TEXTURE_HIGH_ID});
    EXPECT_EQ(CheckedOf(kAnisotropyGroup), std::vector<int>{apSCALE_AF_8X_ID});
}

TEST_F(ScalePageTest, WithoutADriverTheButtonsOnlyRefresh)
{
    vidSetDriver(nullptr);
    user.SetInt("Video.VIDEO_ShadowMapQual", 3, false);
    Show();
    EXPECT_EQ(dialog->GetCheck(apSCALE_SHADOW_BEST_ID), 1);
    user.SetInt("Video.VIDEO_ShadowMapQual", 2, false);   // changed behind the page
    for (int button : {apSCALE_FAST_ID, apSCALE_QUALITY_ID, apSCALE_DETECT_ID}) {
        dialog->SetCheck(apSCALE_SHADOW_BEST_ID, true);
        dialog->Click(button);
        EXPECT_EQ(IntKey(user, "Video.VIDEO_ShadowMapQual"), 2) << button;
        EXPECT_EQ(CheckedOf(kShadowQualityGroup), std::vector<int>{apSCALE_SHADOW_MID_ID}) << button;
    }
    EXPECT_EQ(gUserSaves, 0);
}

TEST_F(ScalePageTest, ShowingTheSettingsLeavesTheDriversCurrentOnesAlone)
{
    vidSETTINGS running;
    running.textureQuality = 2;
    driver.SetCurrentSettings(running);
    Show();
    dialog->Click(apSCALE_FAST_ID);
    EXPECT_EQ(driver.GetCurrentSettings().textureQuality, 2);
    EXPECT_EQ(driver.GetCurrentSettings().width, 640);
}

TEST_F(ScalePageTest, TheScaleTabFollowsSound)
{
    apOPTIONS_WINDOW window;
    apAddOptionsPages(window);
    const int scale = window.FindPage(apPAGE_KIND_SCALE);
    ASSERT_GE(scale, 0);
    EXPECT_EQ(window.FindPage(apPAGE_KIND_SOUND), scale - 1);
    EXPECT_EQ(window.FindPage(apPAGE_KIND_AI), scale + 1);
    EXPECT_STREQ(window.GetSlot(scale).title, "Scale");
    EXPECT_EQ(window.GetSlot(scale).page->GetResourceId(), 121);
}

}   // namespace
