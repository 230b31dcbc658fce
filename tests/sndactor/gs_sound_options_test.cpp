// The sound options: ApplyOptions onto the controls (read back from the
// kit's loopback device), the defaults by machine score and speaker mode,
// the sound folder with its platform folder and localisation, and the
// script types' controls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/gs_sound_options.h"
#include "engine/user/gs_user_mng.h"
#include "tests/sndactor/snd_sound_fixture.h"
#include "tests/sound/snd_test_support.h"

namespace {

using sndactor_test::CONTROL_SYSTEM;

// The options over a recording system.
class SoundOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each ASSERT here leaves SetUp at once when it fails, and gtest then skips the test body,
        // so the tests may use m_user without checking it.
        ASSERT_TRUE(dsEVENT_MGR::Create());
        sslUserMng::Create();
        snd::SetSystem(&m_system);
        m_user = sslUserMng::GetUserConfig(0);
        ASSERT_NE(m_user, nullptr);
    }
    void TearDown() override
    {
        // The four volume keys go back to 1.0 while the user manager still exists; m_user comes
        // from that manager and must not be used after Destroy.
        for (const char* key : {"Sound.Volume", "Sound.Sfx_Volume", "Sound.Music_Volume", "Sound.Voice_Volume"})
            m_user->Set(key, dsDATA::FromFloat(1.0f), false);
        // The global pointer set in SetUp refers to a member of this fixture, so it is cleared
        // before the fixture object goes away.
        snd::SetSystem(nullptr);
        sslUserMng::Destroy();
        dsEVENT_MGR::Destroy();
    }
    // An unreadable key is recorded as a failure that names it, but the test goes on, so one run
    // can report several keys.
    bool UserBool(const char* key)
    {
        bool value = false;
        EXPECT_TRUE(m_user->GetBool(key, value)) << key;
        return value;
    }

    CONTROL_SYSTEM m_system;
    // Borrowed from sslUserMng for user 0; the fixture does not free it.
    apCONFIG* m_user = nullptr;
};

}   // namespace

TEST_F(SoundOptions, TheUserVolumesGoToTheirControlsOnly)
{
    gsSOUND_MGR manager;
    m_user->Set("Sound.Volume", dsDATA::FromFloat(0.5f), false);
    // Set by hand to a value that no user key holds, so that an ApplyOptions which also wrote the
    // mod_ controls would show up as 1.0 below.
    m_system.SetCategoryVolume(dsSTRID("mod_sfx"), 0.25f);
    EXPECT_EQ(manager.ApplyOptions(), 1);
    EXPECT_FLOAT_EQ(m_system.Volume("master"), 0.5f);
    // The master value is not multiplied into the other controls: their own keys stand at 1.0 and
    // so do they, although master is at 0.5.
    EXPECT_FLOAT_EQ(m_system.Volume("menu_sfx"), 1.0f);
    EXPECT_FLOAT_EQ(m_system.Volume("menu_music"), 1.0f);
    EXPECT_FLOAT_EQ(m_system.Volume("mod_sfx"), 0.25f);
    EXPECT_EQ(m_system.eax, std::vector<bool>{true});
    // Sound disabled: nothing.
    manager.SetStateFlags(gsSOUND_MGR::SOUND_DISABLED, true);
    // The new value reaches the user configuration but must not reach the control, which keeps the
    // 0.5 of the first call.
    m_user->Set("Sound.Volume", dsDATA::FromFloat(0.75f), false);
    manager.ApplyOptions();
    EXPECT_FLOAT_EQ(m_system.Volume("master"), 0.5f);
}

// The built-in user defaults, every user's base, hold each option's default.
TEST(SoundUserDefaults, TheBuiltInUserDefaultsHoldEveryOption)
{
    psLOADER loader;
    const psSECTION root = loader.ParseText(apGetBuiltinUserConfigText(), "user_default", "", "test");
    const psSECTION sound = root.GetSectionDef("Sound");
    ASSERT_FALSE(sound.IsNull());
    // Each fallback in this test differs from the value expected, here 0.0 against 1.0, so a key
    // missing from the text fails instead of passing by way of its fallback.
    for (const char* key : {"Volume", "Sfx_Volume", "Music_Volume", "Voice_Volume"})
        EXPECT_FLOAT_EQ(sound.GetFloatDef(key, 0.0f), 1.0f) << key;
    EXPECT_EQ(sound.GetIntDef("HRTF", -1), 2);
    EXPECT_EQ(sound.GetBoolDef("SwitchChn", 1), 0);
    for (const char* key : {"EAX", "HWMixing", "Music_5_1"})
        EXPECT_EQ(sound.GetBoolDef(key, 0), 1) << key;
}

TEST_F(SoundOptions, DefaultsFollowTheScoreAndTheSpeakerMode)
{
    // The score gates both options and the speaker mode gates only the 5.1 music: score 10 turns
    // both off even in mode 5, while score 30 in mode 2 keeps EAX alone. The last case shows that
    // score 20 and mode 3 are already enough for both.
    struct CASE {
        double score;
        int32_t speakerMode;
        bool eax, music51;
    };
    // Only keys that exist are stored.
    for (const char* key : {"Sound.EAX", "Sound.Music_5_1"})
        m_user->Set(key, dsDATA::FromBool(false), false);
    m_user->Set("Sound.Volume", dsDATA::FromFloat(0.3f), false);
    // An empty value makes the key count as absent, which the GetInt after the loop relies on.
    m_user->Set("Sound.HRTF", dsDATA(), false);
    for (const CASE& c : {CASE{10.0, 5, false, false}, CASE{30.0, 2, true, false}, CASE{30.0, 5, true, true},
                          CASE{20.0, 3, true, true}}) {
        m_system.speakerMode = c.speakerMode;
        // The previous round left 1.0 here, so the volume is moved off its default again;
        // otherwise later rounds could not tell a reset from no change.
        m_user->Set("Sound.Volume", dsDATA::FromFloat(0.3f), false);
        gsSoundResetOptions(m_user, nullptr, c.score);
        EXPECT_EQ(UserBool("Sound.EAX"), c.eax) << c.score << " " << c.speakerMode;
        EXPECT_EQ(UserBool("Sound.Music_5_1"), c.music51) << c.score << " " << c.speakerMode;
        float volume = 0.0f;
        EXPECT_TRUE(m_user->GetFloat("Sound.Volume", volume));
        EXPECT_FLOAT_EQ(volume, 1.0f);
    }
    int hrtf = -1;
    EXPECT_FALSE(m_user->GetInt("Sound.HRTF", hrtf)) << "an absent key is not created";
    // Without a sound system the output counts as wide.
    snd::SetSystem(nullptr);
    gsSoundResetOptions(m_user, nullptr, 30.0);
    EXPECT_TRUE(UserBool("Sound.Music_5_1"));
}

TEST(SoundVolumeCategory, ScriptTypesNameTheirControls)
{
    struct CASE {
        const char* type;
        const char* control;
    };
    // Only the exact text "master" passes through unchanged. Everything else gets the prefix
    // "mod_", with no check against a list of known types: "Master" gives "mod_Master" and an
    // empty type gives the bare prefix.
    for (const CASE& c :
         {CASE{"master", "master"}, CASE{"sfx", "mod_sfx"}, CASE{"music", "mod_music"}, CASE{"voice", "mod_voice"},
          CASE{"ambient", "mod_ambient"}, CASE{"Master", "mod_Master"}, CASE{"", "mod_"}})
        EXPECT_EQ(gsSoundVolumeCategory(dsSTRING(c.type)), dsSTRID(c.control)) << c.type;
}

namespace {

// The sound folder and a global configuration that names it.
class SoundFolderOptions : public sndtest::SOUND_FOLDER {
protected:
    void SetUp() override
    {
        SOUND_FOLDER::SetUp();
        ASSERT_TRUE(apConfigCreateGlobal("tvx_sound_options_test.cfg", true));
        // Reading the language overwrites this global text, so it is kept here and put back in
        // TearDown for the tests that follow.
        m_previousLocale = sndSoundLocaleText;
    }
    void TearDown() override
    {
        apConfigDestroyGlobal();
        sndSoundLocaleText = m_previousLocale;
        SOUND_FOLDER::TearDown();
    }
    dsSTRING m_previousLocale;
};

}   // namespace

TEST_F(SoundFolderOptions, ThePathGetsThePlatformFolderAndTheLanguageItsLocalisation)
{
    std::filesystem::create_directories(m_folder / "pc");
    // The configuration lies in the "pc" subfolder only, so it is found only if the platform
    // folder is appended before the file is looked for. The temporary stream closes at the end of
    // the statement, which puts the text on disk before it is read.
    std::ofstream(m_folder / "pc" / "sound_config.ps")
        << "platforms = [\"pc\"]\nlocalizations = { english = [\"en\", \"default\"]; german = [\"de\"] }\n"
           "projects = []\n";
    apConfigSetString("Sound", "Path", m_folder.string().c_str());
    apConfigSetString("Language", "LangShort", "de");
    EXPECT_TRUE(gsSoundReadPathAndLanguage());
    EXPECT_EQ(sndSoundPathText, dsSTRING((m_folder.string() + "\\pc").c_str()));
    // The short code is looked up in the lists of the localizations: "de" stands in the list of
    // german, so the result is the name "german" and not the code.
    EXPECT_EQ(sndSoundLocaleText, dsSTRING("german"));

    // A folder without a configuration of its own.
    apConfigSetString("Sound", "Path", "sounds");
    // This path is relative, so the result depends on the working directory. The path text is
    // checked either way, the locale only when the read failed; it is then "en", although
    // LangShort still says "de".
    const bool read = gsSoundReadPathAndLanguage();
    EXPECT_EQ(sndSoundPathText, dsSTRING("sounds\\pc"));
    if (!read) {
        EXPECT_EQ(sndSoundLocaleText, dsSTRING("en"));
    }

    // An empty path leaves both.
    apConfigSetString("Sound", "Path", "");
    EXPECT_FALSE(gsSoundReadPathAndLanguage());
    EXPECT_EQ(sndSoundPathText, dsSTRING("sounds\\pc"));
}

TEST_F(SoundFolderOptions, HalfTheMasterVolumeHalvesTheOutput)
{
    // Both master and menu_sfx act on the one category "sfx" that the tone uses. With menu_sfx
    // staying at 1.0, a change in loudness can come only from master.
    Write("sound_config.ps", "platforms = [\"pc\"]\n"
                             "localizations = { english = [\"en\", \"default\"] }\n"
                             "projects = [\"demo\"]\n"
                             "PC = { autoloadBanks = [\"demo\"] }\n"
                             "sound_categories = { master = [\"sfx\"]; menu_sfx = [\"sfx\"] }\n");
    // The event loops its sample, so the tone keeps sounding through all the renders below.
    Write("demo.sprj", "sprj 1\ncategory sfx\nbank demo\ngroup loops\n"
                       "event loops tone bank=demo sample=loop category=sfx loop=1\n");
    Write("demo.sbnk", sndtest::Bank({{"hit", 4800}, {"loop", 48000}}));
    snd::SYSTEM_KIT& system = Started();
    snd::SetSystem(&system);
    ASSERT_TRUE(dsEVENT_MGR::Create());
    sslUserMng::Create();
    apCONFIG* user = sslUserMng::GetUserConfig(0);
    ASSERT_NE(user, nullptr);
    // Renders the next stretch of output, two floats per frame, and returns the root mean square
    // over all of them. Each call moves the playback on, so two calls measure two successive
    // stretches.
    auto rms = [&](int frames) {
        std::vector<float> out(size_t(2 * frames));
        EXPECT_EQ(system.GetKitSystem()->Render(out.data(), frames), pltAUDIO_OK);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * double(v);
        return float(std::sqrt(sum / double(out.size())));
    };
    {
        // The inner scope ends the manager before the user and event managers are destroyed below.
        gsSOUND_MGR manager;
        snd::BUFFER* tone = system.GetBuffer(dsSTRID("tone"), nullptr);
        ASSERT_NE(tone, nullptr);
        tone->Play();
        manager.ApplyOptions();
        system.Update(0.0f);
        // This stretch is rendered and thrown away, so that the measured one begins 4800 frames
        // after the update.
        rms(4800);
        const float full = rms(4800);
        // A silent output would make the ratio below meaningless, so the test stops here in that
        // case.
        ASSERT_GT(full, 0.01f);
        user->Set("Sound.Volume", dsDATA::FromFloat(0.5f), false);
        manager.ApplyOptions();
        system.Update(0.0f);
        rms(4800);
        // With a full level of 0.2 the second level must lie between 0.094 and 0.106. A volume
        // applied twice would give a ratio near 0.25 and fail.
        EXPECT_NEAR(rms(4800) / full, 0.5f, 0.03f);
        EXPECT_FLOAT_EQ(system.GetCategoryVolume(dsSTRID("menu_sfx")), 1.0f);
        user->Set("Sound.Volume", dsDATA::FromFloat(1.0f), false);
        tone->Stop(true);
        // Gives back the reference obtained from GetBuffer, after the tone has been stopped.
        tone->ReleaseBufferRef();
    }
    sslUserMng::Destroy();
    dsEVENT_MGR::Destroy();
    snd::SetSystem(nullptr);
}
