// The game executable's entry: the command line, the version option and the
// parameter block.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/ap_app_state.h"
#include "entry.h"

namespace {

TEST(Entry, VersionOptionAnywhereInAnyCaseButOnlyWithTheDash)
{
    struct CASE {
        const char* commandLine;
        bool found;
    };
    const CASE cases[] = {
        {"-version", true},
        {"-VERSION", true},
        {"-VerSion", true},
        {"x-versionx", true},
        {"-window -version -level 3", true},
        {"/version", false},
        {"version", false},
        {"-versio", false},
        {"- version", false},
        {"", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(HasVersionOption(dsSTRING(c.commandLine)), c.found) << '"' << c.commandLine << '"';
}

TEST(Entry, CommandLineJoinsTheArgumentsAfterTheProgramName)
{
    struct CASE {
        std::vector<const char*> argv;
        const char* expected;
    };
    const CASE cases[] = {
        {{"torvexion"}, ""},
        {{"torvexion", "-version"}, "-version"},
        {{"torvexion", "-frames", "5"}, "-frames 5"},
        {{"torvexion", "a b", "", "c"}, "a b  c"},
        {{}, ""},
    };
    for (const CASE& c : cases) {
        const dsSTRING line = BuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_STREQ(line.CStr(), c.expected);
    }
}

TEST(Entry, ParameterBlockNamesTheWindow)
{
    const gsSTARTUP_PARAMS params = MakeStartupParams(dsSTRING("-x"));
    EXPECT_STREQ(params.commandLine.CStr(), "-x");
    EXPECT_STREQ(params.className, "DROVANET_WIN_CLASS");
    EXPECT_STREQ(params.title, "Torvexion");
    EXPECT_EQ(params.iconId, 102);
    EXPECT_TRUE(MakeStartupParams(dsSTRING()).commandLine.IsEmpty());
}

TEST(Entry, VersionOptionPrintsTheVersionAndStartsNoGame)
{
    for (const char* option : {"-version", "-VERSION", "x-versionx"}) {
        const char* argv[] = {"torvexion", option};
        testing::internal::CaptureStdout();
        const int code = GameMain(2, argv);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "5.48.107705\n") << option;
        EXPECT_EQ(code, 0);
        // No application was made, so no window either.
        EXPECT_EQ(apGetApplication(), nullptr);
        EXPECT_EQ(gsGetMainWindow(), nullptr);
    }
}

// Runs the entry in a child process with its saves in a temporary folder
// and no display; the child ends with 3 if GameMain returns (which it does
// only after printing the version).
void RunEntryInChild(int argc, const char* const* argv)
{
    char folder[] = "/tmp/tvx_entry_XXXXXX";
    if (mkdtemp(folder)) {
        setenv("XDG_DOCUMENTS_DIR", folder, 1);
        setenv("XDG_CONFIG_HOME", folder, 1);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    GameMain(argc, argv);
    _exit(3);
}

TEST(Entry, SlashVersionStartsTheGame)
{
    // The game's run ends the process with code 0 from inside.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* game[] = {"torvexion", "/version", "-frames", "2"};
    EXPECT_EXIT(RunEntryInChild(4, game), testing::ExitedWithCode(0), "");
    const char* version[] = {"torvexion", "-version"};
    EXPECT_EXIT(RunEntryInChild(2, version), testing::ExitedWithCode(3), "");
}

} // namespace
