#include "engine/os/dbg_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "engine/os/os_heap.h"

namespace {

std::atomic<dbgCHANNEL_SINK> gChannelSink{nullptr};
std::atomic<dbgPRINT_SINK> gPrintSink{nullptr};

// Formats the text (cut at dbgCHANNEL_LINE_MAX characters) and hands it to
// emit. Short texts are formatted on the stack, longer ones on the heap: no
// static or thread-local buffer, since threads with small stacks must not
// pay for it.
template <class EMIT>
void FormatText(const char* format, va_list args, EMIT emit)
{
    char shortText[512];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(shortText, sizeof shortText, format, args);
    if (length < static_cast<int>(sizeof shortText)) {
        va_end(again);
        emit(length < 0 ? "" : shortText);
        return;
    }
    const size_t bytes = static_cast<size_t>(length < dbgCHANNEL_LINE_MAX ? length : dbgCHANNEL_LINE_MAX) + 1;
    char* text = static_cast<char*>(dsMalloc(bytes));
    std::vsnprintf(text, bytes, format, again);
    va_end(again);
    emit(text);
    dsFree(text);
}

}   // namespace

int dbgGetSwitch(const char* /*path*/, int /*defaultValue*/) { return 0; }

void dbgSetPrintSink(dbgPRINT_SINK sink) { gPrintSink.store(sink); }

void dbgPrint(const char* format, ...)
{
    dbgPRINT_SINK sink = gPrintSink.load();
    if (!sink || !format)
        return;
    va_list args;
    va_start(args, format);
    FormatText(format, args, sink);
    va_end(args);
}

void dbgSetChannelLogSink(dbgCHANNEL_SINK sink) { gChannelSink.store(sink); }

void dbgChannelLog(void* context, const char* channel, const char* format, ...)
{
    dbgCHANNEL_SINK sink = gChannelSink.load();
    if (!sink || !format)
        return;
    va_list args;
    va_start(args, format);
    FormatText(format, args, [&](const char* line) { sink(context, channel ? channel : "", line); });
    va_end(args);
}
