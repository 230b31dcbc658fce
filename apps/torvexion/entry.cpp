/*
 * Starts the game from its command line: checks the arguments, serves the options that only print
 * and end, then builds the start-up parameters and runs the application. File options are kept as
 * positions in argv rather than as text, so that GameMain can put an absolute path at the same
 * position of its own copy. The order of steps matters: relative paths are resolved and the
 * playback file is read before the working directory moves to the executable's folder. The
 * application then gets a command line joined again from the resolved arguments. Bad arguments or
 * a bad playback file give exit code 2 before it is created.
 */
#include "apps/torvexion/entry.h"

#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/gs_command_line.h"
#include "engine/app/gs_setting_options.h"
#include "engine/input/gsi_input_system.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/os/os_file.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "game/app/dro_application.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/plt_input_playback.h"

namespace {

constexpr int kVersionMajor = TVX_VERSION_MAJOR;
constexpr int kVersionMinor = TVX_VERSION_MINOR;
constexpr int kVersionBuild = TVX_VERSION_BUILD;

}   // namespace

namespace {

// Letter case is ignored, so "-FRAMES" is the same option as "-frames".
bool IsOption(const char* argument, const char* option) { return strcasecmp(argument, option) == 0; }

// The options followed by a FILE, each given at most once.
struct FILE_OPTION {
    const char* name;
    // The field that receives the position of the FILE in argv. Position 0 is the program name, so
    // a value above 0 means that the option was given.
    int ENTRY_OPTIONS::*argument;
};
// Both the parser and the path resolving in GameMain go through this table, so a row and its field
// are enough to have a new file option parsed, refused when repeated and made absolute. The usage
// text is separate.
constexpr FILE_OPTION kFileOptions[] = {
    {"-build-shadow-cache", &ENTRY_OPTIONS::shadowCacheArgument},
    {"-screenshot", &ENTRY_OPTIONS::screenshotArgument},
    {"-sound-capture", &ENTRY_OPTIONS::soundCaptureArgument},
    {"-play-input", &ENTRY_OPTIONS::playInputArgument},
};

const FILE_OPTION* FindFileOption(const char* argument)
{
    for (const FILE_OPTION& option : kFileOptions) {
        if (IsOption(argument, option.name))
            return &option;
    }
    return nullptr;
}

// A whole number from 1 to 1,000,000,000 in plain decimal digits.
bool ParseFrameCount(const char* text, int& frames)
{
    // strtoll would skip leading blanks and take a sign; asking for a digit first refuses " 5" and
    // "+5".
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Text after the digits, as in "10x", leaves `end` short of the terminator. A number too large
    // for long long comes back as its maximum and fails the upper bound, so errno need not be
    // looked at.
    if (*end != '\0' || value < 1 || value > 1000000000)
        return false;
    // The bound above makes the value fit an int. On refusal `frames` is left untouched.
    frames = static_cast<int>(value);
    return true;
}

}   // namespace

// Goes to stdout for -h and to stderr after an error in the arguments. The frame limits are
// repeated here and in the parser's messages, so a change in ParseFrameCount has to be made in all
// of them.
const char kEntryUsage[] =
    "usage: torvexion [-frames N] [-frame-profile N] [-screenshot FILE] [-build-shadow-cache FILE] [-version]\n"
    "                 [-sound-capture FILE] [-play-input FILE] [-route-cache] [-stand-ins]\n"
    "                 [-message-ids] [-set SECTION.KEY=VALUE]... [-h | --help]\n"
    "  -frames N   the run stops after N frames of the running level, 1 to 1000000000; frames that end\n"
    "              with its load queued or under way are not counted. Without it a headless run (no\n"
    "              display) stops after 120 and a window stays until it is closed\n"
    "  -frame-profile N  measures the GPU time of each step of N frames of the running level (OpenGL\n"
    "              timer queries), prints a line a step (its median and its share of the frame) and ends\n"
    "  -screenshot FILE  writes the first presented frame after the level loaded to FILE (a 24-bit BMP)\n"
    "              and ends\n"
    "  -build-shadow-cache FILE  once the level has loaded, builds its static shadow cache into FILE\n"
    "              and prints its statistics\n"
    "  -sound-capture FILE  the sound goes to FILE (a 16-bit 48 kHz stereo WAV written at the end) instead\n"
    "              of the speakers; it keeps the first 600 s (10 minutes) of the run\n"
    "  -play-input FILE  the keyboard, mouse and pad are fake devices driven by FILE, one event a line:\n"
    "              FRAME key KEY down|up, mouse move DX DY, mouse button N down|up, mouse wheel N,\n"
    "              pad attach|detach, pad button NAME down|up, pad axis NAME VALUE, focus in|out\n"
    "              (FRAME counted as -frames counts them; '#' starts a comment)\n"
    "  -route-cache  the state machines take their route tables from the level's package (the load says\n"
    "              how many it brought) instead of computing them\n"
    "  -version    prints the version and ends\n"
    "  -stand-ins  prints the stand-ins for subsystems not built yet (folder, name, what it stands in for;\n"
    "              tab-separated, one a line) and ends\n"
    "  -message-ids  the run also prints the multiplayer messages on stdout as its start-up numbers them\n"
    "              (global id, interface and message, variant; tab-separated, one a line)\n"
    "  -set SECTION.KEY=VALUE  sets a value of the application configuration for this run (repeatable;\n"
    "              the run then saves no settings), e.g. -set Multiplayer.Mode=Server\n"
    "  -h, --help  prints this help and ends\n"
    "A relative FILE names a file in the folder the game was started in; a FILE option comes at most once.\n"
    "Set TVX_DEBUG_OUTPUT=1 to see the diagnostics and the script log on stderr.\n";

// Stops at the first error and returns what was read until then: "-frames 10 -x" gives 10 frames
// together with an error. The caller therefore has to look at `error` before any other field.
ENTRY_OPTIONS ParseEntryOptions(int argc, const char* const* argv)
{
    ENTRY_OPTIONS options;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty string, which matches no option and ends as an unknown
        // argument.
        const char* argument = argv[i] ? argv[i] : "";
        if (IsOption(argument, "-version")) {
            options.version = true;
        } else if (IsOption(argument, "-stand-ins")) {
            options.standIns = true;
        } else if (IsOption(argument, "-message-ids")) {
            options.messageIds = true;
        } else if (IsOption(argument, "-route-cache")) {
            options.routeCache = true;
        } else if (IsOption(argument, "-h") || IsOption(argument, "--help")) {
            options.help = true;
        } else if (const FILE_OPTION* file = FindFileOption(argument)) {
            // The next argument is taken as the path even when it looks like an option.
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || !*value) {
                options.error = dsStrFormat("option %s needs a file path", file->name);
                return options;
            }
            // The arrow binds tighter than ".*", so this reads the field of `options` that the
            // table row points to.
            if (options.*file->argument > 0) {
                options.error = dsStrFormat("option %s given twice", file->name);
                return options;
            }
            // Moving on first makes `i` the position of the path and keeps the loop from reading
            // the path as an option. For "-screenshot a.bmp" at 1 and 2, the field becomes 2.
            ++i;
            options.*file->argument = i;
        } else if (IsOption(argument, "-set")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            // Parsed only to check its form, then dropped. Just the count is kept here; the text
            // itself goes on to the application in the joined command line.
            gsSETTING_OPTION setting;
            if (!value || !gsParseSettingOption(value, setting)) {
                options.error =
                    dsStrFormat("option -set needs SECTION.KEY=VALUE%s%s", value ? ", not " : "", value ? value : "");
                return options;
            }
            ++i;
            ++options.settings;
        } else if (IsOption(argument, "-frame-profile")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value) {
                options.error = dsSTRING("option -frame-profile needs a frame count");
                return options;
            }
            ++i;
            // A repeated count is no error: the last one replaces the earlier. The same goes for
            // -frames.
            if (!ParseFrameCount(value, options.profileFrames)) {
                options.error =
                    dsStrFormat("bad frame count '%s' for -frame-profile: a whole number from 1 to 1000000000", value);
                return options;
            }
        } else if (IsOption(argument, "-frames")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value) {
                options.error = dsSTRING("option -frames needs a frame count");
                return options;
            }
            ++i;
            if (!ParseFrameCount(value, options.frames)) {
                options.error =
                    dsStrFormat("bad frame count '%s' for -frames: a whole number from 1 to 1000000000", value);
                return options;
            }
        } else {
            options.error = dsStrFormat("unknown argument '%s'", argument);
            return options;
        }
    }
    return options;
}

// `path` is the resolved name to open and `shown` the name as typed, which the messages use. On
// false, `error` is set and no playback has been installed.
bool LoadInputPlayback(const char* shown, const char* path, dsSTRING& error)
{
    osFILE_HANDLE file = osOpenFile(path, osFILE_READ);
    if (!file) {
        error = dsStrFormat("%s: cannot read: %s", shown, osErrorText(errno));
        return false;
    }
    const int32_t size = osGetFileSize(file);
    std::string text;
    // Stays -1 when nothing is read, so a failed size query ends in the "cannot read" branch
    // below.
    int32_t got = -1;
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    if (size >= 0 && size_t(size) <= pltPLAYBACK_MAX_BYTES) {
        text.resize(size_t(size));
        got = osReadFile(file, text.data(), size);
    }
    // Saved before closing, because the close may change errno.
    const int readError = errno;
    osCloseFile(file);
    // Tested before `got`, which is also -1 for an oversized file; the other order would report a
    // read error that never happened.
    if (size >= 0 && size_t(size) > pltPLAYBACK_MAX_BYTES) {
        error = dsStrFormat("%s: larger than %zu bytes", shown, pltPLAYBACK_MAX_BYTES);
        return false;
    }
    if (got < 0) {
        error = dsStrFormat("%s: cannot read: %s", shown, osErrorText(readError));
        return false;
    }
    auto playback = std::make_unique<pltINPUT_PLAYBACK>();
    pltPLAYBACK_ERROR where;
    // Only the bytes really read are parsed, which may be fewer than the size asked for.
    if (!playback->Read(text.data(), size_t(got), where)) {
        // A fault with a line is shown as "FILE(12): MESSAGE"; one without leaves the number out.
        error = where.line > 0 ? dsStrFormat("%s(%d): %s", shown, int(where.line), where.message.c_str())
                               : dsStrFormat("%s: %s", shown, where.message.c_str());
        return false;
    }
    // Ownership passes on here, so `playback` is empty afterwards.
    gsiSetInputPlayback(std::move(playback), shown);
    return true;
}

gsSTARTUP_PARAMS MakeStartupParams(const dsSTRING& commandLine)
{
    gsSTARTUP_PARAMS params{};
    params.commandLine = commandLine;
    std::snprintf(params.className, sizeof params.className, "%s", "DROVANET_WIN_CLASS");
    std::snprintf(params.title, sizeof params.title, "%s", "Torvexion");
    params.iconId = 102;
    return params;
}

bool PrintVersion()
{
    char text[128];
    std::snprintf(text, sizeof text, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
    // There is no parent console to attach to: the text and a line end go to
    // standard output.
    std::puts(text);
    std::fflush(stdout);
    return true;
}

void RunGame(const gsSTARTUP_PARAMS& params)
{
    char versionText[32];
    std::snprintf(versionText, sizeof versionText, "%d.%d", kVersionMajor, kVersionMinor);
    // The identity takes the address of `params`, so the caller's object has to live until Run
    // returns.
    const wsAPP_IDENTITY identity{"Drovanet", &params, versionText, kVersionBuild};
    // The nothrow form gives null when memory runs out instead of throwing, which the check below
    // relies on.
    droAPPLICATION* application = new (std::nothrow) droAPPLICATION(identity);
    if (!application)
        return;
    apSetApplication(application);
    d3d9SetNullSystemRecording(false);
    application->Run(params.commandLine);
}

int GameMain(int argc, const char* const* argv)
{
    // A call of a pure virtual function keeps the runtime's default: the
    // program stops with a message rather than running on in an undefined
    // state. There is no COM to initialise.

    osSetThreadIndex(0);
    const ENTRY_OPTIONS options = ParseEntryOptions(argc, argv);
    // Comes first because the other fields are incomplete after an error: a bad argument wins even
    // over an earlier -h.
    if (!options.error.IsEmpty()) {
        std::fprintf(stderr, "torvexion: %s\n%s", options.error.CStr(), kEntryUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kEntryUsage, stdout);
        std::fflush(stdout);
        return 0;
    }
    if (options.standIns) {
        osPrintStandIns(stdout);
        std::fflush(stdout);
        return 0;
    }
    if (options.version) {
        PrintVersion();
        return 0;
    }

    // Relative file paths name files in the folder the game was started in:
    // they are made absolute before the working directory moves.
    std::vector<const char*> resolved(argv, argv + argc);
    // `resolved` points into these strings, so they must outlive the joining of the command line.
    // An array of fixed size, one slot for each table row, also keeps them from moving.
    std::string absolute[std::size(kFileOptions)];
    char started[4096];
    const bool haveStarted = getcwd(started, sizeof started) != nullptr;
    for (size_t k = 0; k < std::size(kFileOptions); ++k) {
        const int at = options.*kFileOptions[k].argument;
        // Started in /games, "a.bmp" at position 2 becomes "/games/a.bmp" in resolved[2]. Absolute
        // paths stay as typed, and so does every path when the current folder cannot be found.
        if (haveStarted && at > 0 && argv[at][0] != '/') {
            absolute[k] = std::string(started) + "/" + argv[at];
            resolved[size_t(at)] = absolute[k].c_str();
        }
    }

    // A playback file is read whole before anything starts: a bad one ends
    // the run as a bad command line does.
    if (options.playInputArgument > 0) {
        dsSTRING error;
        const int at = options.playInputArgument;
        if (!LoadInputPlayback(argv[at], resolved[size_t(at)], error)) {
            std::fprintf(stderr, "torvexion: %s\n", error.CStr());
            return 2;
        }
    }

    // Unlike the printing options above, this one does not end the run.
    if (options.messageIds)
        mpWriteMessageTableTo(stdout);

    char folder[4096];
    // Nothing above may come after this step: a relative path would then name a file in the
    // executable's folder.
    if (osGetExecutableFolder(folder, sizeof folder) && chdir(folder) != 0) {
        // The run goes on in the folder it was started from.
    }

    // The parameters are a temporary that lives until RunGame returns, which covers the whole run.
    RunGame(MakeStartupParams(gsJoinCommandLine(argc, resolved.data())));
    return 0;
}
