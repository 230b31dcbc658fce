// "-set SECTION.KEY=VALUE": which words are settings, and every one of them
// found on a command line.
#include <gtest/gtest.h>

#include "engine/app/gs_command_line.h"
#include "engine/app/gs_setting_options.h"

namespace {

TEST(GsSettingOptions, OnlySectionDotKeyEqualsValueParses)
{
    struct CASE {
        const char* text;
        bool parses;
        const char* section;
        const char* key;
        const char* value;
    };
    const CASE cases[] = {
        {"Multiplayer.Mode=Server", true, "Multiplayer", "Mode", "Server"},
        {"Multiplayer.BindAddress=127.0.0.1", true, "Multiplayer", "BindAddress", "127.0.0.1"},
        {"Multiplayer.ServerIP=", true, "Multiplayer", "ServerIP", ""},
        {"A.B=x=y", true, "A", "B", "x=y"},
        {"Multiplayer.Mode", false, "", "", ""},
        {"Mode=Server", false, "", "", ""},
        {".Mode=Server", false, "", "", ""},
        {"Multiplayer.=Server", false, "", "", ""},
        {"A.B.C=1", false, "", "", ""},
        {"A B.C=1", false, "", "", ""},
        {"=", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        gsSETTING_OPTION option;
        // ASSERT leaves the test at the first wrong row, so the fields below are read only after a
        // parse that succeeded.
        ASSERT_EQ(gsParseSettingOption(c.text, option), c.parses);
        if (!c.parses)
            continue;
        EXPECT_EQ(option.section, dsSTRING(c.section));
        EXPECT_EQ(option.key, dsSTRING(c.key));
        EXPECT_EQ(option.value, dsSTRING(c.value));
    }
    gsSETTING_OPTION option;
    EXPECT_FALSE(gsParseSettingOption(nullptr, option));
}

TEST(GsSettingOptions, EveryOccurrenceOfAnOptionGivesItsWordInOrder)
{
    // "-SET" takes "A.B=1" and the next "-set" takes "C.D=two words" as one word, its space kept.
    // The last "-set" has no word after it and adds nothing, hence two results.
    const char* const argv[] = {"torvexion", "-frames", "5", "-SET", "A.B=1", "-set", "C.D=two words", "-set"};
    const dsSTRING line = gsJoinCommandLine(8, argv);
    const std::vector<dsSTRING> words = gsCommandLineOptionWords(line, "-set");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], dsSTRING("A.B=1"));
    EXPECT_EQ(words[1], dsSTRING("C.D=two words"));
    // A value that is itself the option's name is a value, not an option.
    const char* const twice[] = {"torvexion", "-set", "-set", "-set", "E.F=3"};
    // The search goes on behind each value: word 1 takes word 2, then word 3 takes word 4. Looking
    // at word 2 again as an option would give three results.
    const std::vector<dsSTRING> values = gsCommandLineOptionWords(gsJoinCommandLine(5, twice), "-set");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], dsSTRING("-set"));
    EXPECT_EQ(values[1], dsSTRING("E.F=3"));
}

}   // namespace
