// The "Sound" page and the sound options' defaults.
#include <gtest/gtest.h>

#include <string>

#include "app/ap_page_sound.h"
#include "options_page_test.h"
#include "sound/gs_sound_options.h"
#include "sound/snd_system.h"

namespace {

// Drives the sound options page through a test dialog and compares what its controls show with
// what the configuration holds. Tests lay down keys in `user` or `Global()`, call `Show()` so the
// page reads them, act on controls by the numbers below, send Continue (`pltIDOK`) and read the
// keys back. Keys must therefore be in place before `Show()`. The last test skips the dialog and
// calls the reset function directly.
enum : int {
    kEnableSound = 1031,
    kMusicVolume = 1034,
    kVoiceVolume = 1036,
    kEffectVolume = 1032,
    kMusic51 = 1136,
    kEax = 1144,
    kPresetList = 1147,
    kUseFixedPreset = 1146,
    kHrtfNone = 1141,
    kHrtfLight = 1142,
    kHrtfFull = 1143,
    kSwitchChannels = 1134,
    kOffHwMixing = 1135,
    kShowMemory = 1438,
    kMaxPlaying = 1372,
    kDefaults = 1126,
};

using tvxtest::FloatKey;
using tvxtest::MEMORY_CONFIG;
using tvxtest::StringKey;
using tvxtest::SwitchKey;

class SoundPageTest : public tvxtest::OptionsPageTest<apPAGE_SOUND> {
protected:
    // Sound.HWMixing is not among the keys set here, so tests meet it as a missing key.
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        for (const char* key : {"Sound.Sfx_Volume", "Sound.Music_Volume", "Sound.Voice_Volume", "Sound.Volume"})
            user.SetFloat(key, 0.5f, false);
        user.SetInt("Sound.HRTF", 1, false);
        user.SetBool("Sound.EAX", true, false);
        user.SetBool("Sound.SwitchChn", true, false);
        user.SetBool("Sound.Music_5_1", false, false);
    }
};

TEST_F(SoundPageTest, ShowsVolumesSwitchesAndThePreset)
{
    // The odd casing is deliberate input: the list must still select "Stone Corridor", so the
    // preset name is matched without regard to case.
    Global().SetString("Sound.EAX_DebugPreset", "stone CORRIDOR", false);
    Global().SetInt("Sound.ShowSoundsMemory", 1, false);
    Show();
    EXPECT_EQ(page->GetBindings().size(), 22u);
    // Slider positions are hundredths of the stored volume: 0.5 shows as 50, and the top of 500
    // stands for 5.0.
    for (int slider : {kMusicVolume, kVoiceVolume, kEffectVolume}) {
        EXPECT_EQ(dialog->GetRangeMax(slider), 500);
        EXPECT_EQ(dialog->GetTickFrequency(slider), 20);
        EXPECT_EQ(dialog->GetPos(slider), 50);
    }
    EXPECT_EQ(dialog->GetCheck(kHrtfLight), 1);
    EXPECT_EQ(dialog->GetCheck(kHrtfFull), 0);
    EXPECT_EQ(dialog->GetCheck(kOffHwMixing), 1);   // missing counts as 0
    EXPECT_EQ(dialog->GetCheck(kEax), 1);
    EXPECT_EQ(dialog->GetCheck(kSwitchChannels), 1);
    EXPECT_EQ(dialog->GetCheck(kShowMemory), 1);
    EXPECT_EQ(dialog->GetItemText(kMaxPlaying), "32");

    // Disabled controls take no click, so tests that click an HRTF radio enable it first.
    for (int control : {kEnableSound, kOffHwMixing, kHrtfNone, kHrtfLight, kHrtfFull})
        EXPECT_FALSE(dialog->IsControlEnabled(control)) << control;
    EXPECT_TRUE(dialog->IsControlEnabled(kPresetList));
    EXPECT_TRUE(dialog->IsControlEnabled(kUseFixedPreset));
    ASSERT_EQ(dialog->GetItemCount(kPresetList), apEAX_PRESET_COUNT);
    EXPECT_EQ(dialog->GetItemString(kPresetList, 0), "Off");
    EXPECT_EQ(dialog->GetItemString(kPresetList, 23), "Underwater");
    EXPECT_EQ(dialog->GetItemString(kPresetList, dialog->GetSelection(kPresetList)), "Stone Corridor");

    // Showing the window again does not repeat the list.
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetItemCount(kPresetList), apEAX_PRESET_COUNT);
}

TEST_F(SoundPageTest, MissingVolumesShowTheirDefaults)
{
    MEMORY_CONFIG bare;
    // The empty configuration has to be in place before `Show()`, which then falls back to 0.85,
    // 0.75 and 1.0.
    apSetOptionsUserConfig(&bare);
    Show();
    EXPECT_EQ(dialog->GetPos(kEffectVolume), 85);
    EXPECT_EQ(dialog->GetPos(kMusicVolume), 75);
    EXPECT_EQ(dialog->GetPos(kVoiceVolume), 100);
    // A missing HRTF key checks no radio at all; it is not treated as 0, which would check the
    // first.
    for (int radio : {kHrtfNone, kHrtfLight, kHrtfFull})
        EXPECT_EQ(dialog->GetCheck(radio), 0);

    // Continue creates only the hardware-mixing key.
    dialog->SendCommand(pltIDOK);
    EXPECT_TRUE(bare.Get("Sound.Sfx_Volume").IsEmpty());
    EXPECT_TRUE(bare.Get("Sound.HRTF").IsEmpty());
    EXPECT_EQ(SwitchKey(bare, "Sound.HWMixing"), 0);
}

TEST_F(SoundPageTest, ContinueStoresVolumesMixingHrtfAndPreset)
{
    Show();
    dialog->UserSetPos(kEffectVolume, 120);
    dialog->UserSetPos(kVoiceVolume, 0);
    // The box is the inverse of its key, so clearing it stores 1. It is disabled here, hence the
    // check state is set directly instead of by a click.
    dialog->SetCheck(kOffHwMixing, false);
    dialog->UserSelect(kPresetList, 3);
    dialog->SendCommand(pltIDOK);
    // 120 / 100 = 1.2: volumes above 1.0 are kept, not cut to 1.
    EXPECT_FLOAT_EQ(FloatKey(user, "Sound.Sfx_Volume"), 1.2f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Sound.Music_Volume"), 0.5f);
    EXPECT_EQ(FloatKey(user, "Sound.Voice_Volume"), 0.0f);
    EXPECT_EQ(SwitchKey(user, "Sound.HWMixing"), 1);
    EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), 1);
    // The preset is stored by its name, not by its list index 3.
    EXPECT_EQ(StringKey(Global(), "Sound.EAX_DebugPreset"), "Room");
}

TEST_F(SoundPageTest, AnUnknownHrtfValueIsStoredAsFullUnlessChosen)
{
    struct CASE {
        int click;   // 0: none
        int stored;
    };
    // The stored 3 matches no radio. With nothing chosen Continue writes 2, the value for Full; a
    // click on None or Light writes 0 or 1 instead.
    for (CASE c : {CASE{0, 2}, CASE{kHrtfNone, 0}, CASE{kHrtfLight, 1}}) {
        user.SetInt("Sound.HRTF", 3, false);
        Show();
        for (int radio : {kHrtfNone, kHrtfLight, kHrtfFull})
            EXPECT_EQ(dialog->GetCheck(radio), 0);
        if (c.click) {
            dialog->EnableControl(c.click, true);
            ASSERT_TRUE(dialog->Click(c.click));
        }
        dialog->SendCommand(pltIDOK);
        EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), c.stored) << c.click;
        // Each round needs a fresh dialog that reads the key anew, and the pointer is cleared so
        // that nothing refers to the destroyed one.
        pltDestroyDialog(dialog);
        dialog = nullptr;
    }
}

TEST_F(SoundPageTest, HrtfRadiosAreOneGroup)
{
    Show();
    for (int radio : {kHrtfNone, kHrtfLight, kHrtfFull})
        dialog->EnableControl(radio, true);
    // Light starts checked from the stored 1. After Full and then None, both others must be off,
    // and Continue stores 0.
    dialog->Click(kHrtfFull);
    dialog->Click(kHrtfNone);
    EXPECT_EQ(dialog->GetCheck(kHrtfLight), 0);
    EXPECT_EQ(dialog->GetCheck(kHrtfFull), 0);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), 0);
}

TEST_F(SoundPageTest, DefaultsAreShownAndKeptByContinue)
{
    Show();
    dialog->Click(kDefaults);
    EXPECT_EQ(page->GetBindings().size(), 22u);
    // The reset writes 1.0, so the slider shows 100, whereas a missing key would show 85.
    EXPECT_EQ(dialog->GetPos(kEffectVolume), 100);
    EXPECT_EQ(dialog->GetCheck(kHrtfFull), 1);
    EXPECT_EQ(dialog->GetCheck(kSwitchChannels), 0);
    EXPECT_EQ(dialog->GetCheck(kEnableSound), 1);
    // The reset keys are not written back with the values shown before.
    dialog->SendCommand(pltIDOK);
    // SetUp stored true here and 1 for HRTF, so 0 and 2 prove that Continue kept the reset values.
    EXPECT_EQ(SwitchKey(user, "Sound.SwitchChn"), 0);
    EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), 2);
    EXPECT_FLOAT_EQ(FloatKey(user, "Sound.Voice_Volume"), 1.0f);
    EXPECT_EQ(SwitchKey(Global(), "Sound.Sound"), 1);
}

TEST_F(SoundPageTest, ResetOptionsFollowTheMachineAndTheOutput)
{
    gsSoundResetOptions(&user, &Global(), 25.0);
    EXPECT_FLOAT_EQ(FloatKey(user, "Sound.Volume"), 1.0f);
    EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), 2);
    EXPECT_EQ(SwitchKey(user, "Sound.EAX"), 1);
    EXPECT_EQ(SwitchKey(user, "Sound.Music_5_1"), 1);   // no driver: wide
    EXPECT_TRUE(user.Get("Sound.HWMixing").IsEmpty());   // not created
    for (const char* key : {"Sound.SupportEAX", "Sound.Sound", "Sound.Music", "Sound.Voice"})
        EXPECT_EQ(SwitchKey(Global(), key), 1) << key;
    EXPECT_EQ(SwitchKey(Global(), "Sound.EAX_UseDebugPreset"), 0);

    // At 19.9 EAX goes off and so does 5.1 music, although there is still no driver; at 25.0 both
    // were on.
    gsSoundResetOptions(&user, nullptr, 19.9);
    EXPECT_EQ(SwitchKey(user, "Sound.EAX"), 0);
    EXPECT_EQ(SwitchKey(user, "Sound.Music_5_1"), 0);

    snd::SYSTEM system;
    snd::SetSystem(&system);
    gsSoundResetOptions(&user, nullptr, 30.0);
    // The registered system is a local object, so it is unregistered before it goes out of scope.
    snd::SetSystem(nullptr);
    EXPECT_EQ(SwitchKey(user, "Sound.EAX"), 1);
    // 30.0 is enough for EAX, yet the registered system's stereo output keeps 5.1 music off.
    EXPECT_EQ(SwitchKey(user, "Sound.Music_5_1"), 0);   // stereo
}

} // namespace
