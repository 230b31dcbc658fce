// The "Sound" page and the sound options' defaults.
#include <gtest/gtest.h>

#include <string>

#include "engine/devtools/ap_page_sound.h"
#include "engine/sound/gs_sound_options.h"
#include "engine/sound/snd_system.h"
#include "tests/devtools/options_page_test.h"

namespace {

using tvxtest::FloatKey;
using tvxtest::MEMORY_CONFIG;
using tvxtest::StringKey;
using tvxtest::SwitchKey;

class SoundPageTest : public tvxtest::OptionsPageTest<apPAGE_SOUND> {
protected:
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
    Global().SetString("Sound.EAX_DebugPreset", "stone CORRIDOR", false);
    Global().SetInt("Sound.ShowSoundsMemory", 1, false);
    Show();
    EXPECT_EQ(page->GetBindings().size(), 22u);
    for (int slider : {apSOUND_MUSIC_VOLUME_ID, apSOUND_VOICE_VOLUME_ID, apSOUND_EFFECT_VOLUME_ID}) {
        EXPECT_EQ(dialog->GetRangeMax(slider), 500);
        EXPECT_EQ(dialog->GetTickFrequency(slider), 20);
        EXPECT_EQ(dialog->GetPos(slider), 50);
    }
    EXPECT_EQ(dialog->GetCheck(apSOUND_HRTF_LIGHT_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apSOUND_HRTF_FULL_ID), 0);
    EXPECT_EQ(dialog->GetCheck(apSOUND_OFF_HW_MIXING_ID), 1);   // missing counts as 0
    EXPECT_EQ(dialog->GetCheck(apSOUND_EAX_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apSOUND_SWITCH_CHANNELS_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apSOUND_SHOW_MEMORY_ID), 1);
    EXPECT_EQ(dialog->GetItemText(apSOUND_MAX_PLAYING_ID), "32");

    for (int control : {apSOUND_ENABLE_ID, apSOUND_OFF_HW_MIXING_ID, apSOUND_HRTF_NONE_ID, apSOUND_HRTF_LIGHT_ID,
                        apSOUND_HRTF_FULL_ID})
        EXPECT_FALSE(dialog->IsControlEnabled(control)) << control;
    EXPECT_TRUE(dialog->IsControlEnabled(apSOUND_PRESET_LIST_ID));
    EXPECT_TRUE(dialog->IsControlEnabled(apSOUND_USE_FIXED_PRESET_ID));
    ASSERT_EQ(dialog->GetItemCount(apSOUND_PRESET_LIST_ID), apEAX_PRESET_COUNT);
    EXPECT_EQ(dialog->GetItemString(apSOUND_PRESET_LIST_ID, 0), "Off");
    EXPECT_EQ(dialog->GetItemString(apSOUND_PRESET_LIST_ID, 23), "Underwater");
    EXPECT_EQ(dialog->GetItemString(apSOUND_PRESET_LIST_ID, dialog->GetSelection(apSOUND_PRESET_LIST_ID)),
              "Stone Corridor");

    // Showing the window again does not repeat the list.
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetItemCount(apSOUND_PRESET_LIST_ID), apEAX_PRESET_COUNT);
}

TEST_F(SoundPageTest, MissingVolumesShowTheirDefaults)
{
    MEMORY_CONFIG bare;
    apSetOptionsUserConfig(&bare);
    Show();
    EXPECT_EQ(dialog->GetPos(apSOUND_EFFECT_VOLUME_ID), 85);
    EXPECT_EQ(dialog->GetPos(apSOUND_MUSIC_VOLUME_ID), 75);
    EXPECT_EQ(dialog->GetPos(apSOUND_VOICE_VOLUME_ID), 100);
    for (int radio : {apSOUND_HRTF_NONE_ID, apSOUND_HRTF_LIGHT_ID, apSOUND_HRTF_FULL_ID})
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
    dialog->UserSetPos(apSOUND_EFFECT_VOLUME_ID, 120);
    dialog->UserSetPos(apSOUND_VOICE_VOLUME_ID, 0);
    dialog->SetCheck(apSOUND_OFF_HW_MIXING_ID, false);
    dialog->UserSelect(apSOUND_PRESET_LIST_ID, 3);
    dialog->SendCommand(pltIDOK);
    EXPECT_FLOAT_EQ(FloatKey(user, "Sound.Sfx_Volume"), 1.2f);
    EXPECT_FLOAT_EQ(FloatKey(user, "Sound.Music_Volume"), 0.5f);
    EXPECT_EQ(FloatKey(user, "Sound.Voice_Volume"), 0.0f);
    EXPECT_EQ(SwitchKey(user, "Sound.HWMixing"), 1);
    EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), 1);
    EXPECT_EQ(StringKey(Global(), "Sound.EAX_DebugPreset"), "Room");
}

TEST_F(SoundPageTest, AnUnknownHrtfValueIsStoredAsFullUnlessChosen)
{
    struct CASE {
        int click;   // 0: none
        int stored;
    };
    for (CASE c : {CASE{0, 2}, CASE{apSOUND_HRTF_NONE_ID, 0}, CASE{apSOUND_HRTF_LIGHT_ID, 1}}) {
        user.SetInt("Sound.HRTF", 3, false);
        Show();
        for (int radio : {apSOUND_HRTF_NONE_ID, apSOUND_HRTF_LIGHT_ID, apSOUND_HRTF_FULL_ID})
            EXPECT_EQ(dialog->GetCheck(radio), 0);
        if (c.click) {
            dialog->EnableControl(c.click, true);
            ASSERT_TRUE(dialog->Click(c.click));
        }
        dialog->SendCommand(pltIDOK);
        EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), c.stored) << c.click;
        pltDestroyDialog(dialog);
        dialog = nullptr;
    }
}

TEST_F(SoundPageTest, HrtfRadiosAreOneGroup)
{
    Show();
    for (int radio : {apSOUND_HRTF_NONE_ID, apSOUND_HRTF_LIGHT_ID, apSOUND_HRTF_FULL_ID})
        dialog->EnableControl(radio, true);
    dialog->Click(apSOUND_HRTF_FULL_ID);
    dialog->Click(apSOUND_HRTF_NONE_ID);
    EXPECT_EQ(dialog->GetCheck(apSOUND_HRTF_LIGHT_ID), 0);
    EXPECT_EQ(dialog->GetCheck(apSOUND_HRTF_FULL_ID), 0);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(SwitchKey(user, "Sound.HRTF"), 0);
}

TEST_F(SoundPageTest, DefaultsAreShownAndKeptByContinue)
{
    Show();
    dialog->Click(apSOUND_DEFAULTS_ID);
    EXPECT_EQ(page->GetBindings().size(), 22u);
    EXPECT_EQ(dialog->GetPos(apSOUND_EFFECT_VOLUME_ID), 100);
    EXPECT_EQ(dialog->GetCheck(apSOUND_HRTF_FULL_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apSOUND_SWITCH_CHANNELS_ID), 0);
    EXPECT_EQ(dialog->GetCheck(apSOUND_ENABLE_ID), 1);
    // The reset keys are not written back with the values shown before.
    dialog->SendCommand(pltIDOK);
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
    EXPECT_EQ(SwitchKey(user, "Sound.Music_5_1"), 1);    // no driver: wide
    EXPECT_TRUE(user.Get("Sound.HWMixing").IsEmpty());   // not created
    for (const char* key : {"Sound.SupportEAX", "Sound.Sound", "Sound.Music", "Sound.Voice"})
        EXPECT_EQ(SwitchKey(Global(), key), 1) << key;
    EXPECT_EQ(SwitchKey(Global(), "Sound.EAX_UseDebugPreset"), 0);

    gsSoundResetOptions(&user, nullptr, 19.9);
    EXPECT_EQ(SwitchKey(user, "Sound.EAX"), 0);
    EXPECT_EQ(SwitchKey(user, "Sound.Music_5_1"), 0);

    snd::SYSTEM system;
    snd::SetSystem(&system);
    gsSoundResetOptions(&user, nullptr, 30.0);
    snd::SetSystem(nullptr);
    EXPECT_EQ(SwitchKey(user, "Sound.EAX"), 1);
    EXPECT_EQ(SwitchKey(user, "Sound.Music_5_1"), 0);   // stereo
}

}   // namespace
