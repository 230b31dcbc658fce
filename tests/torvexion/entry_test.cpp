// The game executable's entry: the command line, the version option and the
// parameter block.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/torvexion/entry.h"
#include "engine/appstate/ap_app_state.h"

namespace {

// Options are whole arguments: a path that merely contains "-version" is no
// option, and a frame count must be a whole number in range.
TEST(Entry, OptionsMatchWholeArgumentsAndCheckTheirValues)
{
    // Rows with an error are compared by their error alone, so their version, help and frames
    // columns only fill the row.
    struct CASE {
        std::vector<const char*> args;   // after the program's name
        bool version;
        bool help;
        int frames;
        const char* error;   // the start of the reason; null: none
    };
    // 120 stands in each row that passes no accepted -frames value; the -frame-profile 60 row
    // shows that its count leaves frames alone. The upper limit is tried from both sides:
    // 1000000000 passes and 1000000001 fails. The row of nines is too large for 64 bits and must
    // be refused, not wrapped. A FILE option given twice is an error even when the two spellings
    // differ in case or the paths are equal.
    const CASE cases[] = {
        {{}, false, false, 120, nullptr},
        {{"-version"}, true, false, 120, nullptr},
        {{"-VerSion"}, true, false, 120, nullptr},
        {{"-frames", "5", "-version"}, true, false, 5, nullptr},
        {{"-h"}, false, true, 120, nullptr},
        {{"--help"}, false, true, 120, nullptr},
        {{"-frames", "1000000000"}, false, false, 1000000000, nullptr},
        {{"/x/pre-version/y"}, false, false, 120, "unknown argument '/x/pre-version/y'"},
        {{"x-versionx"}, false, false, 120, "unknown argument"},
        {{"/version"}, false, false, 120, "unknown argument"},
        {{"-versio"}, false, false, 120, "unknown argument"},
        {{"-frames", "abc"}, false, false, 120, "bad frame count 'abc'"},
        {{"-frames", "0"}, false, false, 120, "bad frame count '0'"},
        {{"-frames", "-5"}, false, false, 120, "bad frame count '-5'"},
        {{"-frames", "5x"}, false, false, 120, "bad frame count"},
        {{"-frames", " 5"}, false, false, 120, "bad frame count"},
        {{"-frames", "1000000001"}, false, false, 120, "bad frame count"},
        {{"-frames", "99999999999999999999"}, false, false, 120, "bad frame count"},
        {{"-frames"}, false, false, 120, "option -frames needs a frame count"},
        {{"-frame-profile", "60"}, false, false, 120, nullptr},
        {{"-frame-profile", "0"}, false, false, 120, "bad frame count '0' for -frame-profile"},
        {{"-frame-profile"}, false, false, 120, "option -frame-profile needs a frame count"},
        {{"-screenshot", "/tmp/shot.bmp", "-frames", "3"}, false, false, 3, nullptr},
        {{"-SCREENSHOT", "shot.bmp"}, false, false, 120, nullptr},
        {{"-screenshot", "a b.bmp"}, false, false, 120, nullptr},
        {{"-screenshot"}, false, false, 120, "option -screenshot needs a file path"},
        {{"-screenshot", ""}, false, false, 120, "option -screenshot needs a file path"},
        {{"-build-shadow-cache", ""}, false, false, 120, "option -build-shadow-cache needs a file path"},
        {{"-sound-capture", "out.wav", "-frames", "4"}, false, false, 4, nullptr},
        {{"-sound-capture"}, false, false, 120, "option -sound-capture needs a file path"},
        {{"-sound-capture", "a.wav", "-sound-capture", "b.wav"},
         false,
         false,
         120,
         "option -sound-capture given twice"},
        {{"-screenshot", "a.bmp", "-SCREENSHOT", "b.bmp"}, false, false, 120, "option -screenshot given twice"},
        {{"-build-shadow-cache", "a", "-build-shadow-cache", "a"},
         false,
         false,
         120,
         "option -build-shadow-cache given twice"},
        {{"-play-input", "keys.txt", "-frames", "7"}, false, false, 7, nullptr},
        {{"-Play-Input", "/tmp/keys.txt"}, false, false, 120, nullptr},
        {{"-play-input"}, false, false, 120, "option -play-input needs a file path"},
        {{"-play-input", ""}, false, false, 120, "option -play-input needs a file path"},
        {{"-play-input", "a.txt", "-play-input", "a.txt"}, false, false, 120, "option -play-input given twice"},
        {{"-play-inputs", "a.txt"}, false, false, 120, "unknown argument '-play-inputs'"},
        {{"-route-cache", "-frames", "6"}, false, false, 6, nullptr},
        {{"-ROUTE-CACHE"}, false, false, 120, nullptr},
        {{"-route-caches"}, false, false, 120, "unknown argument '-route-caches'"},
    };
    for (const CASE& c : cases) {
        // The program's name takes index 0, as in a real command line, so a row's first argument
        // is at index 1.
        std::vector<const char*> argv{"torvexion"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ENTRY_OPTIONS options = ParseEntryOptions(static_cast<int>(argv.size()), argv.data());
        const std::string error = options.error.CStr();
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        if (c.error) {
            // rfind with start position 0 can match only at the very start, so this tests a
            // prefix: "unknown argument" accepts any message that goes on with the offending
            // argument.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        // An empty error means the command line was accepted; only then are the parsed fields
        // compared.
        EXPECT_EQ(error, "");
        EXPECT_EQ(options.version, c.version);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.frames, c.frames);
        // The table has no column for the route cache. The expected value comes from the row's
        // first argument, in any case of letters, so a row that uses -route-cache has to put it
        // first: {"-route-cache", "-frames", "6"} expects true.
        EXPECT_EQ(options.routeCache, c.args.size() > 0 && strcasecmp(c.args[0], "-route-cache") == 0);
    }
}

// "-stand-ins" is a whole option too, in any case, and mixes with the others.
TEST(Entry, StandInsOptionIsAWholeArgument)
{
    struct CASE {
        std::vector<const char*> args;
        bool standIns;
        const char* error;
    };
    const CASE cases[] = {
        {{"-stand-ins"}, true, nullptr},
        {{"-STAND-INS"}, true, nullptr},
        {{"-frames", "3", "-stand-ins"}, true, nullptr},
        {{"-version"}, false, nullptr},
        {{"-stand-in"}, false, "unknown argument '-stand-in'"},
        {{"-stand-ins=1"}, false, "unknown argument"},
    };
    for (const CASE& c : cases) {
        std::vector<const char*> argv{"torvexion"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ENTRY_OPTIONS options = ParseEntryOptions(static_cast<int>(argv.size()), argv.data());
        const std::string error = options.error.CStr();
        // Labels failures with the row's last argument; back() needs at least one, so a row here
        // cannot have an empty list as in the test above.
        SCOPED_TRACE(c.args.back());
        if (c.error) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(options.standIns, c.standIns);
    }
}

// --help answers on stdout with exit 0; a bad command line answers on
// stderr with exit 2; neither starts a game.
TEST(Entry, HelpAndBadCommandLinesEndWithoutAGame)
{
    // Here argv is the whole command line with the program's name first, because it goes to
    // GameMain unchanged.
    struct CASE {
        std::vector<const char*> argv;
        int code;
        bool onStdout;
        const char* needle;
    };
    const CASE cases[] = {
        {{"torvexion", "--help"}, 0, true, "-frames N"},
        {{"torvexion", "-h"}, 0, true, "--help"},
        {{"torvexion", "-frames", "abc"}, 2, false, "torvexion: bad frame count 'abc'"},
        {{"torvexion", "/x/pre-version/y"}, 2, false, "torvexion: unknown argument '/x/pre-version/y'"},
    };
    for (const CASE& c : cases) {
        // Both streams are captured before the call, so that the test can also show that the
        // stream not meant for the answer stays empty.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = GameMain(static_cast<int>(c.argv.size()), c.argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.argv[1];
        const std::string& shown = c.onStdout ? out : err;
        EXPECT_NE(shown.find(c.needle), std::string::npos) << shown;
        // The usage text follows both kinds of answer: on stdout when help was asked for, on
        // stderr after the reason for a bad command line.
        EXPECT_NE(shown.find("usage: torvexion"), std::string::npos) << shown;
        EXPECT_EQ((c.onStdout ? err : out), "");
        EXPECT_EQ(apGetApplication(), nullptr);
    }
}

// Each FILE option keeps the index of its own path.
TEST(Entry, EachFileOptionKeepsTheIndexOfItsPath)
{
    // Indexes count the program's name, so "-play-input" is at 1 and its path at 2, and the last
    // path, "c.sm", is at 8. Adding an argument here means changing the count passed below and the
    // indexes expected after it.
    const char* argv[] = {"torvexion", "-play-input",         "keys.txt", "-screenshot", "s.bmp", "-sound-capture",
                          "a.wav",     "-build-shadow-cache", "c.sm"};
    const ENTRY_OPTIONS options = ParseEntryOptions(9, argv);
    EXPECT_STREQ(options.error.CStr(), "");
    EXPECT_EQ(options.playInputArgument, 2);
    EXPECT_EQ(options.screenshotArgument, 4);
    EXPECT_EQ(options.soundCaptureArgument, 6);
    EXPECT_EQ(options.shadowCacheArgument, 8);
}

// A playback file that cannot be read or has a bad line ends the entry with
// exit 2 and one line naming the file (as given) before anything starts.
TEST(Entry, BadPlaybackFilesEndTheEntryWithTheirReason)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "tvx_entry_playback";
    // Clears what an interrupted run may have left. The folder's name is fixed, and mkfifo below
    // fails if its path already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Writes the text byte for byte and returns the full path. Binary mode and the explicit size
    // let a NUL byte through. The check is an EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    const auto write = [&folder](const char* name, const std::string& text) {
        const std::string path = (folder / name).string();
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        if (file) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return path;
    };
    const std::string badLine = write("bad_line.txt", "# keys\n\n1 key W down\n1 key W sideways\n");
    // The NUL is appended on its own, since building a string from a literal stops at the first
    // NUL. It lands in the second line, hence the "(2)" expected below.
    std::string nulText = "1 key W down\n2 key";
    nulText += '\0';
    nulText += " W up\n";
    const std::string nul = write("nul.txt", nulText);
    const std::string large = write("large.txt", "");
    // 16 * 1024 * 1024 + 1 is 16777217, one byte over the limit the message names. Resizing sets
    // the length without the test having to build that much text.
    std::filesystem::resize_file(large, 16u * 1024 * 1024 + 1);
    const std::string fifo = (folder / "fifo.txt").string();
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang
    // the test; the entry has to refuse it by its file type.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (folder / "missing.txt").string();

    struct CASE {
        std::string path;
        // Starts with its own separator: "(4): " when a line is to blame, ": " when the whole file
        // is.
        std::string reason;   // after "torvexion: PATH"
    };
    // The directory and missing-file rows end in the C library's texts for EISDIR and ENOENT.
    const CASE cases[] = {
        {badLine, "(4): 'sideways' is not down or up"},
        {nul, "(2): a NUL byte"},
        {large, ": larger than 16777216 bytes"},
        {fifo, ": cannot read: not a regular file"},
        {folder.string(), ": cannot read: Is a directory"},
        {missing, ": cannot read: No such file or directory"},
    };
    for (const CASE& c : cases) {
        const char* argv[] = {"torvexion", "-play-input", c.path.c_str()};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = GameMain(3, argv);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << c.path;
        // Compares the whole of stderr, so that one line must be all there is: unlike a bad
        // command line, a bad playback file brings no usage text.
        EXPECT_EQ(err, "torvexion: " + c.path + c.reason + "\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(apGetApplication(), nullptr);
    }
    std::filesystem::remove_all(folder);
}

TEST(Entry, ParameterBlockNamesTheWindow)
{
    // The command line is passed through as given, empty included, while the window class, title
    // and icon are compared with fixed values.
    const gsSTARTUP_PARAMS params = MakeStartupParams(dsSTRING("-x"));
    EXPECT_STREQ(params.commandLine.CStr(), "-x");
    EXPECT_STREQ(params.className, "DROVANET_WIN_CLASS");
    EXPECT_STREQ(params.title, "Torvexion");
    EXPECT_EQ(params.iconId, 102);
    EXPECT_TRUE(MakeStartupParams(dsSTRING()).commandLine.IsEmpty());
}

TEST(Entry, VersionOptionPrintsTheVersionAndStartsNoGame)
{
    for (const char* option : {"-version", "-VERSION"}) {
        const char* argv[] = {"torvexion", option};
        testing::internal::CaptureStdout();
        // GameMain has to return here instead of ending the process, or the test program would end
        // with it.
        const int code = GameMain(2, argv);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "5.48.107705\n") << option;
        EXPECT_EQ(code, 0);
        // No application was made, so no window either.
        EXPECT_EQ(apGetApplication(), nullptr);
        EXPECT_EQ(gsGetMainWindow(), nullptr);
    }
}

// Runs the entry in a child process with its saves in `folder` and no
// display; the child ends with 3 if GameMain returns (which it does only
// after printing the version).
void RunEntryInChild(int argc, const char* const* argv, const char* folder)
{
    // The last argument, 1, replaces values already set. These changes stay in the child, so the
    // environment of the test program and its other tests is untouched.
    setenv("XDG_DOCUMENTS_DIR", folder, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    GameMain(argc, argv);
    // _exit skips exit handlers and static destructors, which belong to the parent's test run.
    // GameMain's own result is dropped: 3 says only that it returned, and differs from the 1 of a
    // failed start-up.
    _exit(3);
}

TEST(Entry, GameStartsAndWithoutItsDataEndsWithTheReasonAndVersionEndsBeforeIt)
{
    // The children's saves go to a folder the test removes after them. A
    // thread-safe death test runs the test again in the child, up to the
    // statement: the child finds the folder in its environment.
    std::string pattern = testing::TempDir() + "tvx_entry_XXXXXX";
    // Without the inherited name each child would make a folder of its own with mkdtemp and leave
    // it behind, since a child never gets as far as the removal at the end. mkdtemp replaces the
    // X's inside pattern itself, so the variable then holds the real name.
    const char* inherited = getenv("TVX_ENTRY_TEST_FOLDER");
    if (inherited)
        pattern = inherited;
    else if (mkdtemp(pattern.data()))
        setenv("TVX_ENTRY_TEST_FOLDER", pattern.c_str(), 1);
    else
        FAIL() << "cannot make " << pattern;
    // Taken only now that pattern has its final value, because assigning to the string could move
    // its characters.
    const char* folder = pattern.c_str();
    // The game's run ends the process from inside. Beside the test program
    // there are no data folder and no archives: start-up stops, says why
    // and ends with 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* game[] = {"torvexion", "-frames", "2"};
    // Both the exit code and the text on stderr must match. Code 1 shows that the run ended inside
    // GameMain, as a return would give 3. The [^\n]* leaves the searched folders open but keeps
    // them on the message's line.
    EXPECT_EXIT(RunEntryInChild(3, game, folder), testing::ExitedWithCode(1),
                "archive out.q3darc cannot be opened \\(folders searched: [^\n]*\\); archive mode "
                "\\(Preload.useArc\\) needs it\n.*start-up stopped at step 19 \\(gsPRELOAD_MNG::ReadConfig\\)");
    const char* version[] = {"torvexion", "-version"};
    // Code 3 is the success here: GameMain came back after the version instead of going on to
    // start-up, which would have ended with 1.
    EXPECT_EXIT(RunEntryInChild(2, version, folder), testing::ExitedWithCode(3), "");
    // With an error_code the removal does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    // Lets a repeat of the test in the same process make a new folder instead of taking the name
    // of the removed one.
    unsetenv("TVX_ENTRY_TEST_FOLDER");
}

}   // namespace
