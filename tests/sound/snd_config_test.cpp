// The sound configuration reader: its edge cases as one table, the error
// texts, the category references and the two lookups.
#include "engine/sound/snd_config.h"

#include "engine/ps/ps_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs small configuration texts through the parser and the reader, then compares the filled
// snd::CONFIG or its lastError with the expected values. Read tells two failures apart: text that
// does not parse is reported as a failure of the test, while text that the reader refuses comes
// back as false for the test to judge. Str and Items turn engine strings into standard ones, so
// that gtest compares and prints their content.
std::string Str(const dsSTRING& s) { return s.CStr(); }

bool Read(const std::string& text, snd::CONFIG& config)
{
    psLOADER loader;
    psSECTION root = loader.ParseText(dsSTRING(text.c_str()), "", "", "sound_config.ps");
    EXPECT_FALSE(root.IsNull()) << loader.GetError().CStr();
    return snd::ReadSoundConfigSection(config, root);
}

// Keeps the stored order, so the tests can see whether a category was sorted.
std::vector<std::string> Items(const snd::CONFIG& config, int i)
{
    std::vector<std::string> out;
    for (const dsSTRING& s : config.categories[i].items)
        out.push_back(Str(s));
    return out;
}

TEST(SoundConfig, ErrorsStopTheReadWithTheirText)
{
    struct CASE {
        const char* text;
        const char* error;
    };
    // The texts are compared letter by letter. Platform names depend on case, so "PC" is refused
    // where "pc" passes. The row with only "wii" has no localizations either but reports the
    // platform, so platforms are checked first. Empty localizations are an error here only
    // together with localized projects; other tests load with them.
    const CASE cases[] = {
        {"localizations = { }\n", "sound_config.ps: 'platforms' section is empty"},
        {"platforms = []\nlocalizations = { }\n", "sound_config.ps: 'platforms' section is empty"},
        {"platforms = [\"pc\", \"PC\"]\nlocalizations = { }\n", "'PC': unknown platform"},
        {"platforms = [\"wii\"]\n", "'wii': unknown platform"},
        {"platforms = [\"pc\"]\n", "sound_config.ps: 'localizations' section not found"},
        {"platforms = [\"pc\"]\nlocalizations = { }\nlocalized_projects = [\"voice\"]\n",
         "sound_confing.ps: 'localizations' section is empty"},
        {"platforms = [\"pc\"]\nlocalizations = { en = \"en\" }\nprojects = [\"a\"]\n"
         "project_groups = { g = [\"a\", \"b\"] }\n",
         "group 'g': unknown project name 'b'"},
    };
    for (const CASE& c : cases) {
        // Adds the configuration text to any failure message, since the rows share the same
        // checks.
        SCOPED_TRACE(c.text);
        snd::CONFIG config;
        EXPECT_FALSE(Read(c.text, config));
        EXPECT_EQ(c.error, Str(config.lastError));
    }
    snd::CONFIG config;
    // A null section is reported as a file that could not be loaded.
    EXPECT_FALSE(snd::ReadSoundConfigSection(config, psSECTION()));
    EXPECT_EQ("Failed to load \"sound_config.ps\"", Str(config.lastError));
    // What came before the failing step stays.
    snd::CONFIG partial;
    Read("platforms = [\"pc\", \"ps3\", \"wii\"]\n", partial);
    // "pc" and "ps3" were stored before "wii" stopped the read, so a config may be partly filled
    // after a false result.
    EXPECT_EQ(2, partial.platforms.Count());
}

TEST(SoundConfig, TheLeastFileLoadsWithTheDefaults)
{
    // The second text is not empty but gives its key a number instead of a language code, and the
    // read still succeeds.
    for (const char* localizations : {"{ english = \"en\" }", "{ n = 5 }"}) {
        snd::CONFIG config;
        ASSERT_TRUE(Read(std::string("platforms = [\"pc\", \"ps3\"]\nlocalizations = ") + localizations + "\n", config))
            << Str(config.lastError);
        EXPECT_EQ(2, config.platforms.Count());
        EXPECT_EQ(0, config.projects.Count());
        EXPECT_EQ(0, config.categories.Count());
        EXPECT_EQ(0, config.categoryVolumes.Count());
        EXPECT_EQ(0, config.projectGroups.Count());
        EXPECT_EQ(0.0f, config.minListenerSpeed);
        EXPECT_EQ(0.0f, config.maxListenerSpeed);
        EXPECT_EQ(0.0f, config.voiceVolume);
        EXPECT_EQ(200.0f, config.voiceStartTime);
        EXPECT_EQ(1000.0f, config.voiceStopTime);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(0, config.sizeLimit[p]);
            EXPECT_EQ(0, config.autoloadBanks[p].Count());
        }
        EXPECT_TRUE(config.dspList.IsNull());
        // Index 2 is the first letter after the brace and space: 'e' in the first text, whose only
        // localization becomes the default, and 'n' in the second, where the default falls back to
        // "en".
        EXPECT_EQ(localizations[2] == 'e' ? "english" : "en", Str(config.defaultLocalization));
    }
}

TEST(SoundConfig, EveryKeyIsRead)
{
    snd::CONFIG config;
    ASSERT_TRUE(Read(R"(
platforms = ["pc"]
localizations = { english = ["en", "default"]
  french = "fr"
  german = ["de", "fr"] }
projects = ["sfx", "music"]
localized_projects = ["voice"]
PC = { autoloadBanks = ["ui", "amb*"]
  sizeLimit = 64 }
X360 = { sizeLimit = 3 }
sound_category_volumes = { music = -6
  sfx = 0.0
  loud = -20.0
  bad = "x" }
minListenerSpeed = 1
maxListenerSpeed = 40.5
voice_effect = { volume = -3
  start_time = 150 }
dsp_list = { a = { category = "music" } }
project_groups = { all = ["sfx", "voice", "sfx"]
  none = [] }
)",
                     config))
        << Str(config.lastError);
    ASSERT_EQ(3, config.localizations.Count());
    EXPECT_EQ("english", Str(config.localizations[0]));
    EXPECT_EQ("french", Str(config.localizations[1]));
    EXPECT_EQ("german", Str(config.localizations[2]));
    // English is the default because its list contains "default".
    EXPECT_EQ("english", Str(config.defaultLocalization));
    // A text-valued key wins over an array-valued one for the same code.
    EXPECT_EQ("french", Str(snd::SelectLocalization("fr", config)));
    EXPECT_EQ("english", Str(snd::SelectLocalization("en", config)));
    EXPECT_EQ("german", Str(snd::SelectLocalization("de", config)));
    // An unknown code and an empty one both fall back to the default localization.
    EXPECT_EQ("english", Str(snd::SelectLocalization("pl", config)));
    EXPECT_EQ("english", Str(snd::SelectLocalization("", config)));
    ASSERT_EQ(3, config.projects.Count());
    // Localized projects follow the plain ones: "sfx" is 0, "music" 1 and "voice" 2. The project
    // groups below refer to these indices.
    EXPECT_TRUE(config.projects[2].localized);
    EXPECT_FALSE(config.projects[0].localized);
    EXPECT_EQ(2, config.autoloadBanks[0].Count());
    EXPECT_EQ(64, config.sizeLimit[0]);
    // The X360 section is read although "platforms" lists only "pc".
    EXPECT_EQ(3, config.sizeLimit[1]);
    EXPECT_EQ(0, config.sizeLimit[2]);
    // Volumes are given in decibels and stored as linear factors, 10^(dB/20): -6 gives about
    // 0.501, 0 gives 1 and -20 gives 0.1.
    EXPECT_NEAR(0.501f, *config.categoryVolumes.FindValue(dsSTRING("music")), 0.001f);
    EXPECT_EQ(1.0f, *config.categoryVolumes.FindValue(dsSTRING("sfx")));
    EXPECT_NEAR(0.1f, *config.categoryVolumes.FindValue(dsSTRING("loud")), 1e-6f);
    // A value that is not a number is left out without failing the read.
    EXPECT_EQ(nullptr, config.categoryVolumes.FindValue(dsSTRING("bad")));
    EXPECT_EQ(1.0f, config.minListenerSpeed);
    EXPECT_EQ(40.5f, config.maxListenerSpeed);
    EXPECT_EQ(-3.0f, config.voiceVolume);
    EXPECT_EQ(150.0f, config.voiceStartTime);
    // The file gives no stop time, so the default stays.
    EXPECT_EQ(1000.0f, config.voiceStopTime);
    EXPECT_FALSE(config.dspList.IsNull());
    EXPECT_TRUE(config.effectsList.IsNull());
    // "none" has no projects and is dropped.
    ASSERT_EQ(1, config.projectGroups.Count());
    EXPECT_EQ("all", Str(config.projectGroups[0].name));
    // A project named twice stays twice: "sfx", "voice", "sfx" become 0, 2, 0.
    ASSERT_EQ(3, config.projectGroups[0].projects.Count());
    EXPECT_EQ(0, config.projectGroups[0].projects[0]);
    EXPECT_EQ(2, config.projectGroups[0].projects[1]);
    EXPECT_EQ(0, config.projectGroups[0].projects[2]);
}

TEST(SoundConfig, CategoryReferencesExpand)
{
    snd::CONFIG config;
    ASSERT_TRUE(Read(R"(
platforms = ["pc"]
localizations = { }
sound_categories = {
  a = ["x", "<b>"]
  b = ["y", "<c>"]
  c = "z"
  self = "<self>"
  plain = ["d", "c", "d"]
  gone = ["w", "<nowhere>"]
  inner = { a = ["second"]
  deep = { e = "<a>" } }
}
)",
                     config))
        << Str(config.lastError);
    ASSERT_EQ(8, config.categories.Count());
    // Arrays, then texts, then nested sections depth first.
    const char* names[] = {"a", "b", "plain", "gone", "c", "self", "a", "e"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(names[i], Str(config.categories[i].name)) << i;
    // References are followed through: "a" takes in "b", which takes in "c", giving x, y, z.
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), Items(config, 0));
    EXPECT_EQ((std::vector<std::string>{"y", "z"}), Items(config, 1));
    // This list has no reference but comes out sorted, with its duplicate kept. The same list at
    // the end of this test, in a file without references, keeps its order.
    EXPECT_EQ((std::vector<std::string>{"c", "d", "d"}), Items(config, 2));
    // A reference to a name that does not exist disappears, and the rest of the list stays.
    EXPECT_EQ((std::vector<std::string>{"w"}), Items(config, 3));
    EXPECT_EQ((std::vector<std::string>{"z"}), Items(config, 4));
    // A category that refers to itself gains nothing and does not loop.
    EXPECT_EQ((std::vector<std::string>{}), Items(config, 5));
    // The path names the enclosing sections, each with a slash, and not the category itself.
    EXPECT_EQ("inner/", Str(config.categories[6].path));
    EXPECT_EQ("inner/deep/", Str(config.categories[7].path));
    // A reference takes the first category of the name.
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), Items(config, 7));

    snd::CONFIG unresolved;
    ASSERT_TRUE(Read("platforms = [\"pc\"]\nlocalizations = { }\nsound_categories = { p = [\"d\", \"c\", \"d\"] }\n",
                     unresolved));
    EXPECT_EQ((std::vector<std::string>{"d", "c", "d"}), Items(unresolved, 0));
}

TEST(SoundConfig, AutoloadBanksMatchExactlyOrByMask)
{
    psARRAY exact;
    exact.Append(dsDATA(dsSTRING("music")));
    EXPECT_TRUE(snd::IsAutoloadBank(exact, "music"));
    // A plain name must match in case too, while a mask such as "music*" below also accepts
    // "Music2".
    EXPECT_FALSE(snd::IsAutoloadBank(exact, "Music"));
    EXPECT_FALSE(snd::IsAutoloadBank(exact, "music2"));
    psARRAY mask;
    mask.Append(dsDATA(dsSTRING("music*")));
    EXPECT_TRUE(snd::IsAutoloadBank(mask, "music2"));
    EXPECT_TRUE(snd::IsAutoloadBank(mask, "Music2"));
    EXPECT_FALSE(snd::IsAutoloadBank(mask, "ambience"));
    psARRAY alternatives;
    alternatives.Append(dsDATA(dsSTRING("amb*|ui*|~ui_big*")));
    // Alternatives are separated by a bar, and a tilde excludes: "ui_big1" fits "ui*" but also the
    // excluded "ui_big*", so it is refused.
    EXPECT_TRUE(snd::IsAutoloadBank(alternatives, "ui_small"));
    EXPECT_FALSE(snd::IsAutoloadBank(alternatives, "ui_big1"));
    EXPECT_FALSE(snd::IsAutoloadBank(psARRAY(), "music"));
}

}   // namespace
