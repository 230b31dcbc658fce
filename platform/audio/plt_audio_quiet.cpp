// The sound libraries' own messages kept off stderr: OpenAL Soft's log
// level and ALSA's error handler, both settings of those libraries, set
// once before the kit opens anything. ALSA's first message after
// pltAudioClearLibraryError is kept: it says why a device did not open.
#include "platform/audio/plt_audio_internal.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gErrorLock;
std::string gFirstError;

// ALSA's error handler: the first message is kept, none is printed.
void KeepAlsaError(const char*, int, const char*, int, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(gErrorLock);
    if (gFirstError.empty())
        gFirstError = std::string("ALSA: ") + text;
}

}   // namespace

void pltAudioQuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenAL Soft reads its log level when it first starts; a level the
        // user set stays.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // OpenAL Soft loads the same libasound, so its ALSA backend reports
        // through this handler too.
        snd_lib_error_set_handler(&KeepAlsaError);
    });
}

void pltAudioClearLibraryError()
{
    std::lock_guard<std::mutex> lock(gErrorLock);
    gFirstError.clear();
}

std::string pltAudioLibraryError()
{
    std::lock_guard<std::mutex> lock(gErrorLock);
    return gFirstError;
}
