#include "entry.h"

#include <unistd.h>

#include <cstdio>
#include <new>

#include "app/dro_application.h"
#include "os/os_sysinfo.h"
#include "os/os_thread.h"

namespace {

constexpr int kVersionMajor = TVX_VERSION_MAJOR;
constexpr int kVersionMinor = TVX_VERSION_MINOR;
constexpr int kVersionBuild = TVX_VERSION_BUILD;

} // namespace

dsSTRING BuildCommandLine(int argc, const char* const* argv)
{
    dsSTRING line;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        if (i > 1)
            line = dsSTRING::Concat(line, " ");
        line = dsSTRING::Concat(line, argv[i]);
    }
    return line;
}

bool HasVersionOption(const dsSTRING& commandLine)
{
    return commandLine.FindSubstring("-version", 0, true) >= 0;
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
    application->Run(params.commandLine);
}

int GameMain(int argc, const char* const* argv)
{
    // A call of a pure virtual function keeps the runtime's default: the
    // program stops with a message rather than running on in an undefined
    // state. There is no COM to initialise.
    char folder[4096];
    if (osGetExecutableFolder(folder, sizeof folder) && chdir(folder) != 0) {
        // The run goes on in the folder it was started from.
    }
    osSetThreadIndex(0);

    const gsSTARTUP_PARAMS params = MakeStartupParams(BuildCommandLine(argc, argv));
    if (HasVersionOption(params.commandLine)) {
        PrintVersion();
        return 0;
    }
    RunGame(params);
    return 0;
}
