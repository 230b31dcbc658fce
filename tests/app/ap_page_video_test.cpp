// The "Video" page: the driver and its modes, the inverted "Windowed"
// switch, the colour-correction sliders and what Continue stores.
#include <gtest/gtest.h>

#include <string>

#include "app/ap_page_video.h"
#include "options_page_test.h"
#include "video/vid_driver.h"

namespace {

// Runs the video options page against a stand-alone driver object with a small mode table. The
// page fills its controls from the registered driver, while the windowed switch comes from the
// global configuration; Continue writes colours to `user` and the mode and full-screen switch to
// `Global()`. SetUp must register the driver before `Show()`, and sending `pltWM_USER` makes an
// open dialog read the state again. A beep on Continue signals that no mode could be stored, so
// tests count beeps from a baseline.
enum : int {
    kDriverList = 1002,
    kModeList = 1012,
    kWindowed = 1007,
    kFrontBuffer = 1008,
    kVSync = 1024,
    kGamma = 1368,
    kGammaEdit = 1036,
    kSaturation = 1370,
    kSaturationEdit = 1375,
    kContrast = 1371,
    kBrightness = 1372,
    kBrightnessEdit = 1377,
};

using tvxtest::FloatKey;
using tvxtest::IntKey;
using tvxtest::MEMORY_CONFIG;

class VideoPageTest : public tvxtest::OptionsPageTest<apPAGE_VIDEO> {
protected:
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        // This name equals the one given to the driver below; the mode list is filled when the two
        // match.
        Global().SetString("Video.VIDEO_Drv", "Test adapter", false);
        Global().SetInt("Video.VIDEO_SizeX", 1024, false);
        Global().SetInt("Video.VIDEO_SizeY", 768, false);
        Global().SetInt("Video.VIDEO_FullScr", 1, false);
        user.SetFloat("Video.VIDEO_Gamma", 1.5f, false);
        user.SetFloat("Video.VIDEO_Saturation", 0.85f, false);
        user.SetFloat("Video.VIDEO_Contrast", 1.0f, false);
        user.SetFloat("Video.VIDEO_Brightness", -0.25f, false);
        user.SetInt("Video.VIDEO_Wait_VSync", 1, false);

        // The list leaves out the unusable entry, so list rows and table indexes differ: row 0 is
        // entry 0, row 1 is entry 2 and row 2 is entry 3.
        driver.GetCaps().modes = {
            {640, 480, 32, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT},
            {800, 600, 16, 0},                                        // not offered
            {1024, 768, 32, vidMODE_USABLE},                          // full screen only
            {1280, 1024, 32, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT},
        };
        driver.SetName("Test adapter");
        // The order is gamma, brightness, contrast, saturation, with the same values as the stored
        // keys.
        driver.SetColourCorrection({1.5f, -0.25f, 1.0f, 0.85f});
        // Table entry 2 is 1024 x 768, which appears as list row 1.
        driver.SetCurrentMode(2);
        vidSetDriver(&driver);
        // The beep count is not reset between tests, so the starting value is kept and only the
        // difference is checked.
        beeps = pltGetMessageBeepCount();
    }
    void TearDown() override
    {
        // The base tears down while the driver is still registered; the driver is then
        // unregistered before this fixture and its `driver` member are destroyed.
        OptionsPageTest::TearDown();
        vidSetDriver(nullptr);
    }
    int NewBeeps() const { return pltGetMessageBeepCount() - beeps; }

    vidDRIVER driver;
    int beeps = 0;
};

TEST_F(VideoPageTest, ShowsTheDriverItsOfferedModesAndItsColourCorrection)
{
    Show();
    ASSERT_EQ(dialog->GetItemCount(kDriverList), 1);
    EXPECT_EQ(dialog->GetItemString(kDriverList, 0), "Test adapter");
    EXPECT_EQ(dialog->GetSelection(kDriverList), 0);
    EXPECT_FALSE(dialog->IsControlEnabled(kDriverList));
    EXPECT_FALSE(dialog->IsControlVisible(kFrontBuffer));

    ASSERT_EQ(dialog->GetItemCount(kModeList), 3);
    EXPECT_EQ(dialog->GetItemString(kModeList, 0), "640 * 480 (32 bpp)");
    EXPECT_EQ(dialog->GetItemString(kModeList, 1), "1024 * 768 (32 bpp)");
    EXPECT_EQ(dialog->GetItemString(kModeList, 2), "1280 * 1024 (32 bpp)");
    EXPECT_EQ(dialog->GetSelection(kModeList), 1);   // the current 1024 x 768

    // Gamma moves in tenths: positions 2 to 52 stand for 0.2 to 5.2, and 1.5 shows as 15.
    EXPECT_EQ(dialog->GetRangeMin(kGamma), 2);
    EXPECT_EQ(dialog->GetRangeMax(kGamma), 52);
    EXPECT_EQ(dialog->GetTickFrequency(kGamma), 5);
    EXPECT_EQ(dialog->GetPos(kGamma), 15);
    EXPECT_EQ(dialog->GetItemText(kGammaEdit), "1.500000");
    EXPECT_EQ(dialog->GetPos(kSaturation), 85);      // nearest, not 84
    EXPECT_EQ(dialog->GetRangeMax(kContrast), 200);
    EXPECT_EQ(dialog->GetPos(kContrast), 100);
    // Brightness is shifted by one to keep positions positive: (-0.25 + 1) * 100 = 75, and
    // position 150 reads back as 150 / 100 - 1 = 0.5.
    EXPECT_EQ(dialog->GetPos(kBrightness), 75);
    EXPECT_EQ(dialog->GetItemText(kBrightnessEdit), "-0.250000");
    EXPECT_EQ(dialog->GetCheck(kVSync), 1);

    // Moving a slider shows its value beside it.
    dialog->UserSetPos(kBrightness, 150);
    EXPECT_EQ(dialog->GetItemText(kBrightnessEdit), "0.500000");
    dialog->UserSetPos(kGamma, 2);
    EXPECT_EQ(dialog->GetItemText(kGammaEdit), "0.200000");
}

TEST_F(VideoPageTest, TheDriversOwnStateIsShownNotTheStoredKeys)
{
    // The stored keys say otherwise; the page shows what the driver runs with.
    user.SetFloat("Video.VIDEO_Gamma", 3.0f, false);
    Global().SetInt("Video.VIDEO_SizeX", 640, false);
    Global().SetInt("Video.VIDEO_SizeY", 480, false);
    Show();
    EXPECT_EQ(dialog->GetPos(kGamma), 15);
    EXPECT_EQ(dialog->GetSelection(kModeList), 1);   // the current 1024 x 768

    // Without a current mode the best fit is sought for the size of the
    // settings the driver runs with.
    vidSETTINGS current;
    current.width = 1280;
    current.height = 1024;
    driver.SetCurrentSettings(current);
    // -1 means no current mode, so 1280 x 1024 from the settings is looked up and found in row 2.
    driver.SetCurrentMode(-1);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetSelection(kModeList), 2);
    // The table has four entries, so index 7 must be caught and handled like -1.
    driver.SetCurrentMode(7);   // not in the mode table: the same
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetSelection(kModeList), 2);
}

TEST_F(VideoPageTest, WindowedIsTheNegationOfFullScreen)
{
    driver.SetCurrentMode(0);   // a mode that may be windowed
    Show();
    dialog->UserSelect(kModeList, 0);   // a mode that may be windowed
    EXPECT_EQ(dialog->GetCheck(kWindowed), 0);   // full screen 1
    ASSERT_TRUE(dialog->Click(kWindowed));
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 0);

    // Continue has just stored 0, and the refresh must turn that into a checked box before the
    // second click reverses it.
    dialog->SendMessage(pltWM_USER, 0, 0);
    dialog->UserSelect(kModeList, 0);
    EXPECT_EQ(dialog->GetCheck(kWindowed), 1);
    ASSERT_TRUE(dialog->Click(kWindowed));
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 1);
}

TEST_F(VideoPageTest, AModeThatCannotBeWindowedForcesFullScreen)
{
    // The key asks for a window, but entry 2 lacks `vidMODE_DESKTOP_FORMAT`, so the mode wins over
    // the key.
    Global().SetInt("Video.VIDEO_FullScr", 0, false);
    Show();
    // The current 1024 x 768 is selected when shown and is full screen only.
    EXPECT_EQ(dialog->GetCheck(kWindowed), 0);
    EXPECT_FALSE(dialog->IsControlEnabled(kWindowed));
    EXPECT_FALSE(dialog->Click(kWindowed));

    // Row 2 has the desktop format, which enables the box; going back to row 1 must disable it
    // again.
    dialog->UserSelect(kModeList, 2);
    EXPECT_TRUE(dialog->IsControlEnabled(kWindowed));
    dialog->UserSelect(kModeList, 1);
    EXPECT_FALSE(dialog->IsControlEnabled(kWindowed));
    dialog->SendCommand(pltIDOK);
    // The forced state is also stored: the key goes from 0 to 1.
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 1);
}

TEST_F(VideoPageTest, ContinueStoresColourCorrectionAndTheChosenMode)
{
    Show();
    dialog->UserSetPos(kGamma, 2);
    // Position 100 is the middle: 100 / 100 - 1 gives exactly 0, hence the exact comparison below.
    dialog->UserSetPos(kBrightness, 100);
    dialog->UserSetPos(kSaturation, 40);
    dialog->UserSetPos(kContrast, 250);   // clamped to 200
    dialog->UserSelect(kModeList, 2);
    dialog->SendCommand(pltIDOK);

    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 0.2f);
    EXPECT_EQ(FloatKey(user, "Video.VIDEO_Brightness"), 0.0f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Saturation"), 0.4f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Contrast"), 2.0f);
    // Width, height and depth come from table entry 3, which row 2 stands for.
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1280);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeY"), 1024);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_BPP"), 32);
    EXPECT_EQ(NewBeeps(), 0);
}

TEST_F(VideoPageTest, UnchangedSettingsAreStoredBackUnchanged)
{
    Show();
    dialog->SendCommand(pltIDOK);
    // Each value survives the trip through whole slider positions: 1.5 becomes 15 and returns as
    // 1.5, -0.25 becomes 75 and returns as -0.25.
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 1.5f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Saturation"), 0.85f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Brightness"), -0.25f);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1024);
}

TEST_F(VideoPageTest, OnlyKeysThatExistAreStored)
{
    MEMORY_CONFIG bare;   // a user without colour keys
    // The swap comes before `Show()`. The sliders still have values from the driver, but Continue
    // must not create keys for them.
    apSetOptionsUserConfig(&bare);
    Show();
    dialog->SendCommand(pltIDOK);
    EXPECT_TRUE(bare.Get("Video.VIDEO_Gamma").IsEmpty());
    EXPECT_TRUE(bare.Get("Video.VIDEO_Brightness").IsEmpty());
}

TEST_F(VideoPageTest, AnUnknownAdapterLeavesTheModeListEmptyAndContinueBeeps)
{
    Show();
    // Only the stored name changes, so it no longer matches the driver and the refresh does not
    // refill the list.
    Global().SetString("Video.VIDEO_Drv", "Another adapter", false);
    dialog->SendMessage(pltWM_USER, 0, 0);   // the list stays as it was
    EXPECT_EQ(dialog->GetItemCount(kModeList), 3);

    // The dialog goes first, because the next line deletes the page it was made with.
    pltDestroyDialog(dialog);
    page = std::make_unique<apPAGE_VIDEO>();
    driver.SetName("Another adapter");
    Show();   // the driver's name is now "Another adapter": it matches
    EXPECT_EQ(dialog->GetItemCount(kModeList), 3);

    // Without a usable mode nothing is selected: the colours are stored,
    // the mode is not, and Continue beeps.
    driver.GetCaps().modes = {{800, 600, 16, 0}};
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetItemCount(kModeList), 0);
    dialog->UserSetPos(kGamma, 30);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 3.0f);
    // This is still SetUp's 1024, while gamma took the new 30 / 10 = 3.0: colours are stored even
    // though the mode fails.
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1024);
    EXPECT_EQ(NewBeeps(), 1);
}

TEST_F(VideoPageTest, WithoutADriverNothingIsFilledOrStored)
{
    vidSetDriver(nullptr);
    Show();
    EXPECT_EQ(dialog->GetItemCount(kDriverList), 0);
    EXPECT_EQ(dialog->GetItemCount(kModeList), 0);
    // With no bindings the slider is tied to no key, so moving it to 40 leaves gamma at 1.5.
    EXPECT_TRUE(page->GetBindings().empty());
    dialog->UserSetPos(kGamma, 40);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 1.5f);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 1);
    EXPECT_EQ(NewBeeps(), 1);
}

TEST_F(VideoPageTest, ADriverReplacedSinceTheDialogWasMadeIsNotUsed)
{
    Show();
    vidDRIVER other;
    // The page must notice that the registered driver is no longer the one its dialog was made
    // with.
    vidSetDriver(&other);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 1.5f);
    EXPECT_EQ(NewBeeps(), 1);
    // `other` is a local object, so the fixture's driver is registered again before it goes out of
    // scope.
    vidSetDriver(&driver);
}

} // namespace
