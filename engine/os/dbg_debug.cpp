#include "engine/os/dbg_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "engine/os/os_heap.h"

namespace {

std::atomic<dbgCHANNEL_SINK> gChannelSink{nullptr};

}   // namespace

int dbgGetSwitch(const char* /*path*/, int /*defaultValue*/) { return 0; }

void dbgPrint(const char* /*format*/, ...) {}

void dbgSetChannelLogSink(dbgCHANNEL_SINK sink) { gChannelSink.store(sink); }

void dbgChannelLog(void* context, const char* channel, const char* format, ...)
{
    dbgCHANNEL_SINK sink = gChannelSink.load();
    if (!sink || !format)
        return;
    // Short lines are formatted on the stack; longer ones (up to the limit)
    // on the heap. No static or thread-local buffer: threads with small
    // stacks must not pay for it.
    char shortLine[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(shortLine, sizeof shortLine, format, args);
    va_end(args);
    if (length < static_cast<int>(sizeof shortLine)) {
        va_end(again);
        sink(context, channel ? channel : "", length < 0 ? "" : shortLine);
        return;
    }
    size_t bytes = static_cast<size_t>(length < dbgCHANNEL_LINE_MAX ? length : dbgCHANNEL_LINE_MAX) + 1;
    char* line = static_cast<char*>(dsMalloc(bytes));
    std::vsnprintf(line, bytes, format, again);
    va_end(again);
    sink(context, channel ? channel : "", line);
    dsFree(line);
}
