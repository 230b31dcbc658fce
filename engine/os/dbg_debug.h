// The engine's debug facilities, present as calls that do nothing.
//
// Switches answer 0 and prints go nowhere in this build; callers keep their
// calls so that a later debug build can fill them in.
#pragma once

// The value of a debug switch such as "statistics/multiplayer/updates":
// always 0 here.
int dbgGetSwitch(const char* path, int defaultValue = 0);
void dbgPrint(const char* format, ...);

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
