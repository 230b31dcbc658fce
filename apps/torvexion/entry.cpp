#include "apps/torvexion/entry.h"

#include <unistd.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/app/gs_command_line.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "game/app/dro_application.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

constexpr int kVersionMajor = TVX_VERSION_MAJOR;
constexpr int kVersionMinor = TVX_VERSION_MINOR;
constexpr int kVersionBuild = TVX_VERSION_BUILD;

}   // namespace

namespace {

bool IsOption(const char* argument, const char* option) { return strcasecmp(argument, option) == 0; }

// A whole number from 1 to 1,000,000,000 in plain decimal digits.
bool ParseFrameCount(const char* text, int& frames)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 1000000000)
        return false;
    frames = static_cast<int>(value);
    return true;
}

}   // namespace

const char kEntryUsage[] =
    "usage: torvexion [-frames N] [-frame-profile N] [-screenshot FILE] [-build-shadow-cache FILE] [-version]\n"
    "                 [-sound-capture FILE] [-stand-ins] [-h | --help]\n"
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
    "              of the speakers\n"
    "  -version    prints the version and ends\n"
    "  -stand-ins  prints the stand-ins for subsystems not built yet (folder, name, what it stands in for;\n"
    "              tab-separated, one a line) and ends\n"
    "  -h, --help  prints this help and ends\n"
    "A relative FILE names a file in the folder the game was started in; a FILE option comes at most once.\n"
    "Set TVX_DEBUG_OUTPUT=1 to see the diagnostics and the script log on stderr.\n";

ENTRY_OPTIONS ParseEntryOptions(int argc, const char* const* argv)
{
    ENTRY_OPTIONS options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i] ? argv[i] : "";
        if (IsOption(argument, "-version")) {
            options.version = true;
        } else if (IsOption(argument, "-stand-ins")) {
            options.standIns = true;
        } else if (IsOption(argument, "-h") || IsOption(argument, "--help")) {
            options.help = true;
        } else if (IsOption(argument, "-build-shadow-cache")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || !*value) {
                options.error = dsSTRING("option -build-shadow-cache needs a file path");
                return options;
            }
            if (options.shadowCacheArgument > 0) {
                options.error = dsSTRING("option -build-shadow-cache given twice");
                return options;
            }
            ++i;
            options.shadowCacheArgument = i;
        } else if (IsOption(argument, "-screenshot")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || !*value) {
                options.error = dsSTRING("option -screenshot needs a file path");
                return options;
            }
            if (options.screenshotArgument > 0) {
                options.error = dsSTRING("option -screenshot given twice");
                return options;
            }
            ++i;
            options.screenshotArgument = i;
        } else if (IsOption(argument, "-sound-capture")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || !*value) {
                options.error = dsSTRING("option -sound-capture needs a file path");
                return options;
            }
            if (options.soundCaptureArgument > 0) {
                options.error = dsSTRING("option -sound-capture given twice");
                return options;
            }
            ++i;
            options.soundCaptureArgument = i;
        } else if (IsOption(argument, "-frame-profile")) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value) {
                options.error = dsSTRING("option -frame-profile needs a frame count");
                return options;
            }
            ++i;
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
    const wsAPP_IDENTITY identity{"Drovanet", &params, versionText, kVersionBuild};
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
    std::string absolute[3];
    const int fileArguments[3] = {options.screenshotArgument, options.shadowCacheArgument,
                                  options.soundCaptureArgument};
    char started[4096];
    const bool haveStarted = getcwd(started, sizeof started) != nullptr;
    for (int k = 0; k < 3; ++k) {
        const int at = fileArguments[k];
        if (haveStarted && at > 0 && argv[at][0] != '/') {
            absolute[k] = std::string(started) + "/" + argv[at];
            resolved[size_t(at)] = absolute[k].c_str();
        }
    }

    char folder[4096];
    if (osGetExecutableFolder(folder, sizeof folder) && chdir(folder) != 0) {
        // The run goes on in the folder it was started from.
    }

    RunGame(MakeStartupParams(gsJoinCommandLine(argc, resolved.data())));
    return 0;
}
