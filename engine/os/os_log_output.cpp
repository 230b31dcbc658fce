/*
 * Formats messages into a stack buffer and passes them to the installed hook, log and error each
 * having its own. A hook gets a pointer into that buffer, so one that keeps the text must copy it.
 * Hooks are swapped atomically and called with no lock held here.
 */
#include "engine/os/os_log_output.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/os/os_crash.h"

namespace {

std::atomic<osOUTPUT_HOOK> gLogHook{nullptr};
std::atomic<osOUTPUT_HOOK> gErrorHook{nullptr};

constexpr int kLogTextSize = 1024;
constexpr int kErrorTextSize = 4096;

std::atomic<int> gShownCount{0};

void ShowOnStderr(const char* text)
{
    if (!text)
        return;
    const size_t length = strlen(text);
    // The length test keeps an empty text from being read before its start; such a text still gets
    // its line end.
    const bool ended = length > 0 && text[length - 1] == '\n';
    // One call per line, so that lines of several threads do not mix.
    fprintf(stderr, "%s: %s%s", program_invocation_short_name, text, ended ? "" : "\n");
    gShownCount.fetch_add(1);
}

}   // namespace

osOUTPUT_HOOK osSetLogOutputHook(osOUTPUT_HOOK hook) { return gLogHook.exchange(hook); }
osOUTPUT_HOOK osSetErrorOutputHook(osOUTPUT_HOOK hook) { return gErrorHook.exchange(hook); }
osOUTPUT_HOOK osGetLogOutputHook() { return gLogHook.load(); }
osOUTPUT_HOOK osGetErrorOutputHook() { return gErrorHook.load(); }

void osLogOutput(const char* format, ...)
{
    // Read once, so the pointer tested is the one called even if another thread swaps the hook
    // meanwhile.
    const osOUTPUT_HOOK hook = gLogHook.load();
    if (!hook)
        return;
    if (!format) {
        hook(nullptr);
        return;
    }
    char text[kLogTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hook(text);
}

void osErrorOutput(const char* format, ...)
{
    char text[kErrorTextSize];
    // A null format reaches the error hook as an empty text, where osLogOutput passes null.
    text[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    if (const osOUTPUT_HOOK hook = gErrorHook.load())
        hook(text);
    else
        osDebugPrint(text);
}

void osShowOutputOnStderr()
{
    gLogHook.store(ShowOnStderr);
    gErrorHook.store(ShowOnStderr);
}

int osGetShownOutputCount() { return gShownCount.load(); }
