// The engine's debug facilities.
//
// Switches answer 0 in this build. Prints and channel lines go to a sink
// when one is installed (tools and tests install them) and nowhere
// otherwise; callers keep their calls so that a debug build can show them.
#pragma once

// The value of a debug switch such as "statistics/multiplayer/updates":
// always 0 here.
int dbgGetSwitch(const char* path, int defaultValue = 0);

// Debug text, printf-style, formatted to at most dbgCHANNEL_LINE_MAX
// characters and handed to the print sink as it is (the caller writes its
// own line ends). Dropped without a sink.
void dbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
typedef void (*dbgPRINT_SINK)(const char* text);
// Installs the print sink (null: prints are dropped again).
void dbgSetPrintSink(dbgPRINT_SINK sink);

// The channel log: one line on a named channel (such as
// "fio_cache/records"), formatted to at most dbgCHANNEL_LINE_MAX characters
// (longer lines are cut). The log context is the caller's and is handed on
// unchanged. Lines are dropped unless a sink is installed; the shipped
// program installs none, so the log is silent.
constexpr int dbgCHANNEL_LINE_MAX = 16383;
typedef void (*dbgCHANNEL_SINK)(void* context, const char* channel, const char* line);
// Installs the sink (null: lines are dropped again). Tools and tests use it.
void dbgSetChannelLogSink(dbgCHANNEL_SINK sink);
void dbgChannelLog(void* context, const char* channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
