// The "Video" page: the driver and its modes, the inverted "Windowed"
// switch, the colour-correction sliders and what Continue stores.
#include <gtest/gtest.h>

#include <string>

#include "engine/devtools/ap_page_video.h"
#include "engine/video/vid_driver.h"
#include "tests/devtools/options_page_test.h"

namespace {

using tvxtest::FloatKey;
using tvxtest::IntKey;
using tvxtest::MEMORY_CONFIG;

// Runs the page against a driver built in memory and checks both directions: what a refresh shows
// and what Continue writes back. SetUp fills two configurations, with the mode and full-screen
// keys in Global() and the colour keys in `user`, then gives the driver matching state and
// installs it. Each test calls Show() to make the dialog, so anything the page must see at
// creation is changed before that. Later changes to the driver or keys are followed by pltWM_USER,
// which makes the page read them again. pltIDOK is Continue, whose effect is read from the keys
// and from the number of new beeps.
class VideoPageTest : public tvxtest::OptionsPageTest<apPAGE_VIDEO> {
protected:
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        // The same name is given to the driver below. When the two differ, a refresh does not
        // rebuild the mode list.
        Global().SetString("Video.VIDEO_Drv", "Test adapter", false);
        Global().SetInt("Video.VIDEO_SizeX", 1024, false);
        Global().SetInt("Video.VIDEO_SizeY", 768, false);
        Global().SetInt("Video.VIDEO_FullScr", 1, false);
        user.SetFloat("Video.VIDEO_Gamma", 1.5f, false);
        user.SetFloat("Video.VIDEO_Saturation", 0.85f, false);
        user.SetFloat("Video.VIDEO_Contrast", 1.0f, false);
        user.SetFloat("Video.VIDEO_Brightness", -0.25f, false);
        user.SetInt("Video.VIDEO_Wait_VSync", 1, false);

        // Only usable modes get a row, so table index and list row differ: indices 0, 2 and 3
        // become rows 0, 1 and 2. Of the usable ones, those with vidMODE_DESKTOP_FORMAT may also
        // run in a window.
        driver.GetCaps().modes = {
            {640, 480, 32, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT},
            {800, 600, 16, 0},                 // not offered
            {1024, 768, 32, vidMODE_USABLE},   // full screen only
            {1280, 1024, 32, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT},
        };
        driver.SetName("Test adapter");
        // In the order gamma, brightness, contrast, saturation, with the same values as the user
        // keys above.
        driver.SetColourCorrection({1.5f, -0.25f, 1.0f, 0.85f});
        // An index into the mode table, not a list row: 1024 x 768, shown as row 1.
        driver.SetCurrentMode(2);
        vidSetDriver(&driver);
        // The beep count runs on across tests, so each test compares against its value at the
        // start.
        beeps = pltGetMessageBeepCount();
    }
    void TearDown() override
    {
        OptionsPageTest::TearDown();
        // The installed driver is a member of this fixture, so the global pointer is cleared
        // before the member is destroyed.
        vidSetDriver(nullptr);
    }
    int NewBeeps() const { return pltGetMessageBeepCount() - beeps; }

    vidDRIVER driver;
    int beeps = 0;
};

TEST_F(VideoPageTest, ShowsTheDriverItsOfferedModesAndItsColourCorrection)
{
    Show();
    ASSERT_EQ(dialog->GetItemCount(apVIDEO_DRIVER_LIST_ID), 1);
    EXPECT_EQ(dialog->GetItemString(apVIDEO_DRIVER_LIST_ID, 0), "Test adapter");
    EXPECT_EQ(dialog->GetSelection(apVIDEO_DRIVER_LIST_ID), 0);
    EXPECT_FALSE(dialog->IsControlEnabled(apVIDEO_DRIVER_LIST_ID));
    EXPECT_FALSE(dialog->IsControlVisible(apVIDEO_FRONT_BUFFER_ID));

    ASSERT_EQ(dialog->GetItemCount(apVIDEO_MODE_LIST_ID), 3);
    EXPECT_EQ(dialog->GetItemString(apVIDEO_MODE_LIST_ID, 0), "640 * 480 (32 bpp)");
    EXPECT_EQ(dialog->GetItemString(apVIDEO_MODE_LIST_ID, 1), "1024 * 768 (32 bpp)");
    EXPECT_EQ(dialog->GetItemString(apVIDEO_MODE_LIST_ID, 2), "1280 * 1024 (32 bpp)");
    EXPECT_EQ(dialog->GetSelection(apVIDEO_MODE_LIST_ID), 1);   // the current 1024 x 768

    // The gamma slider counts tenths: 2 to 52 stands for 0.2 to 5.2 with a tick every 0.5, and 1.5
    // sits at 15.
    EXPECT_EQ(dialog->GetRangeMin(apVIDEO_GAMMA_ID), 2);
    EXPECT_EQ(dialog->GetRangeMax(apVIDEO_GAMMA_ID), 52);
    EXPECT_EQ(dialog->GetTickFrequency(apVIDEO_GAMMA_ID), 5);
    EXPECT_EQ(dialog->GetPos(apVIDEO_GAMMA_ID), 15);
    EXPECT_EQ(dialog->GetItemText(apVIDEO_GAMMA_EDIT_ID), "1.500000");
    EXPECT_EQ(dialog->GetPos(apVIDEO_SATURATION_ID), 85);   // nearest, not 84
    EXPECT_EQ(dialog->GetRangeMax(apVIDEO_CONTRAST_ID), 200);
    EXPECT_EQ(dialog->GetPos(apVIDEO_CONTRAST_ID), 100);
    // Brightness is signed, so its slider is shifted by 100: -0.25 * 100 + 100 = 75. Saturation
    // and contrast are plain hundredths.
    EXPECT_EQ(dialog->GetPos(apVIDEO_BRIGHTNESS_ID), 75);
    EXPECT_EQ(dialog->GetItemText(apVIDEO_BRIGHTNESS_EDIT_ID), "-0.250000");
    EXPECT_EQ(dialog->GetCheck(apVIDEO_VSYNC_ID), 1);

    // Moving a slider shows its value beside it.
    dialog->UserSetPos(apVIDEO_BRIGHTNESS_ID, 150);
    EXPECT_EQ(dialog->GetItemText(apVIDEO_BRIGHTNESS_EDIT_ID), "0.500000");
    dialog->UserSetPos(apVIDEO_GAMMA_ID, 2);
    EXPECT_EQ(dialog->GetItemText(apVIDEO_GAMMA_EDIT_ID), "0.200000");
}

TEST_F(VideoPageTest, TheDriversOwnStateIsShownNotTheStoredKeys)
{
    // The stored keys say otherwise; the page shows what the driver runs with.
    user.SetFloat("Video.VIDEO_Gamma", 3.0f, false);
    // Were these keys followed, row 0 (640 x 480) would be selected and gamma would stand at 30.
    Global().SetInt("Video.VIDEO_SizeX", 640, false);
    Global().SetInt("Video.VIDEO_SizeY", 480, false);
    Show();
    EXPECT_EQ(dialog->GetPos(apVIDEO_GAMMA_ID), 15);
    EXPECT_EQ(dialog->GetSelection(apVIDEO_MODE_LIST_ID), 1);   // the current 1024 x 768

    // Without a current mode the best fit is sought for the size of the
    // settings the driver runs with.
    vidSETTINGS current;
    current.width = 1280;
    current.height = 1024;
    driver.SetCurrentSettings(current);
    // With no current index, the 1280 x 1024 of the current settings decides, which is row 2, and
    // not the 640 x 480 of the keys.
    driver.SetCurrentMode(-1);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetSelection(apVIDEO_MODE_LIST_ID), 2);
    driver.SetCurrentMode(7);   // not in the mode table: the same
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetSelection(apVIDEO_MODE_LIST_ID), 2);
}

TEST_F(VideoPageTest, WindowedIsTheNegationOfFullScreen)
{
    driver.SetCurrentMode(0);   // a mode that may be windowed
    Show();
    dialog->UserSelect(apVIDEO_MODE_LIST_ID, 0);           // a mode that may be windowed
    EXPECT_EQ(dialog->GetCheck(apVIDEO_WINDOWED_ID), 0);   // full screen 1
    ASSERT_TRUE(dialog->Click(apVIDEO_WINDOWED_ID));
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 0);

    // The refresh reads the full-screen key again, now 0, so the box comes up checked and the
    // second click tests the way back to 1.
    dialog->SendMessage(pltWM_USER, 0, 0);
    dialog->UserSelect(apVIDEO_MODE_LIST_ID, 0);
    EXPECT_EQ(dialog->GetCheck(apVIDEO_WINDOWED_ID), 1);
    ASSERT_TRUE(dialog->Click(apVIDEO_WINDOWED_ID));
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 1);
}

TEST_F(VideoPageTest, AModeThatCannotBeWindowedForcesFullScreen)
{
    // Asks for a window, which the current mode cannot give; the box must nevertheless come up
    // unchecked and disabled.
    Global().SetInt("Video.VIDEO_FullScr", 0, false);
    Show();
    // The current 1024 x 768 is selected when shown and is full screen only.
    EXPECT_EQ(dialog->GetCheck(apVIDEO_WINDOWED_ID), 0);
    EXPECT_FALSE(dialog->IsControlEnabled(apVIDEO_WINDOWED_ID));
    EXPECT_FALSE(dialog->Click(apVIDEO_WINDOWED_ID));

    dialog->UserSelect(apVIDEO_MODE_LIST_ID, 2);
    EXPECT_TRUE(dialog->IsControlEnabled(apVIDEO_WINDOWED_ID));
    // Ends on the full-screen-only row, so Continue has to turn the stored 0 into 1.
    dialog->UserSelect(apVIDEO_MODE_LIST_ID, 1);
    EXPECT_FALSE(dialog->IsControlEnabled(apVIDEO_WINDOWED_ID));
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 1);
}

TEST_F(VideoPageTest, ContinueStoresColourCorrectionAndTheChosenMode)
{
    Show();
    dialog->UserSetPos(apVIDEO_GAMMA_ID, 2);
    dialog->UserSetPos(apVIDEO_BRIGHTNESS_ID, 100);
    dialog->UserSetPos(apVIDEO_SATURATION_ID, 40);
    dialog->UserSetPos(apVIDEO_CONTRAST_ID, 250);   // clamped to 200
    // Row 2 is table index 3, so storing the row number as an index would wrongly give 1024 x 768.
    dialog->UserSelect(apVIDEO_MODE_LIST_ID, 2);
    dialog->SendCommand(pltIDOK);

    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 0.2f);
    // Position 100 is the zero point, (100 - 100) / 100, so the result is exact and needs no float
    // tolerance.
    EXPECT_EQ(FloatKey(user, "Video.VIDEO_Brightness"), 0.0f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Saturation"), 0.4f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Contrast"), 2.0f);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1280);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeY"), 1024);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_BPP"), 32);
    EXPECT_EQ(NewBeeps(), 0);
}

// The start values lie on whole slider steps (15, 85 and 75), so the trip through integer
// positions gives them back.
TEST_F(VideoPageTest, UnchangedSettingsAreStoredBackUnchanged)
{
    Show();
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 1.5f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Saturation"), 0.85f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Brightness"), -0.25f);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1024);
}

TEST_F(VideoPageTest, OnlyKeysThatExistAreStored)
{
    MEMORY_CONFIG bare;   // a user without colour keys
    // Replaces the fixture's user configuration before the dialog exists. The driver still has
    // colours to show, but Continue must not add keys for them.
    apSetOptionsUserConfig(&bare);
    Show();
    dialog->SendCommand(pltIDOK);
    EXPECT_TRUE(bare.Get("Video.VIDEO_Gamma").IsEmpty());
    EXPECT_TRUE(bare.Get("Video.VIDEO_Brightness").IsEmpty());
}

TEST_F(VideoPageTest, AnUnknownAdapterLeavesTheModeListEmptyAndContinueBeeps)
{
    Show();
    Global().SetString("Video.VIDEO_Drv", "Another adapter", false);
    dialog->SendMessage(pltWM_USER, 0, 0);   // the list stays as it was
    EXPECT_EQ(dialog->GetItemCount(apVIDEO_MODE_LIST_ID), 3);

    // The dialog goes first, because assigning a new page deletes the one it was made with.
    pltDestroyDialog(dialog);
    page = std::make_unique<apPAGE_VIDEO>();
    driver.SetName("Another adapter");
    Show();   // the driver's name is now "Another adapter": it matches
    EXPECT_EQ(dialog->GetItemCount(apVIDEO_MODE_LIST_ID), 3);

    // Without a usable mode nothing is selected: the colours are stored,
    // the mode is not, and Continue beeps.
    driver.GetCaps().modes = {{800, 600, 16, 0}};
    // The names match now, so this refresh does rebuild the list, and the only mode left is not
    // usable.
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetItemCount(apVIDEO_MODE_LIST_ID), 0);
    dialog->UserSetPos(apVIDEO_GAMMA_ID, 30);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 3.0f);
    // Still the width from SetUp, while gamma was stored just before: a missing mode holds back
    // only the mode keys.
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_SizeX"), 1024);
    EXPECT_EQ(NewBeeps(), 1);
}

TEST_F(VideoPageTest, WithoutADriverNothingIsFilledOrStored)
{
    // Must come before Show(), since the page fills its controls and bindings from the driver
    // installed at that time.
    vidSetDriver(nullptr);
    Show();
    EXPECT_EQ(dialog->GetItemCount(apVIDEO_DRIVER_LIST_ID), 0);
    EXPECT_EQ(dialog->GetItemCount(apVIDEO_MODE_LIST_ID), 0);
    EXPECT_TRUE(page->GetBindings().empty());
    // Without bindings the moved slider is tied to no key, so gamma keeps its 1.5.
    dialog->UserSetPos(apVIDEO_GAMMA_ID, 40);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 1.5f);
    EXPECT_EQ(IntKey(Global(), "Video.VIDEO_FullScr"), 1);
    EXPECT_EQ(NewBeeps(), 1);
}

TEST_F(VideoPageTest, ADriverReplacedSinceTheDialogWasMadeIsNotUsed)
{
    Show();
    vidDRIVER other;
    // Continue finds a different driver from the one the dialog was filled from, so it stores
    // nothing and beeps once.
    vidSetDriver(&other);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Video.VIDEO_Gamma"), 1.5f);
    EXPECT_EQ(NewBeeps(), 1);
    // `other` ends with this test, so the fixture's driver is put back before TearDown runs.
    vidSetDriver(&driver);
}

}   // namespace
