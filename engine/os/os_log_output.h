// The engine's message outputs: the log output and the error output.
//
// Both format their arguments printf-style and hand the text to a hook that
// a higher layer installs (the developer options window keeps the log lines
// in its Log page and shows errors in a message box). The log output drops
// its text when no hook is set; the error output then writes it to the
// diagnostic output (osDebugPrint).
//
// Tools show both on stderr through osShowOutputOnStderr.
//
// Any thread may write; a hook must accept calls from every thread that
// writes. Installing a hook is atomic.
#pragma once

typedef void (*osOUTPUT_HOOK)(const char* text);

// Install a hook (null removes it); each answers the previous one.
osOUTPUT_HOOK osSetLogOutputHook(osOUTPUT_HOOK hook);
osOUTPUT_HOOK osSetErrorOutputHook(osOUTPUT_HOOK hook);
osOUTPUT_HOOK osGetLogOutputHook();
osOUTPUT_HOOK osGetErrorOutputHook();

// Formats into 1,024 bytes (longer text is cut) and hands the text to the
// log hook; a null format hands null.
__attribute__((format(printf, 1, 2))) void osLogOutput(const char* format, ...);
// Formats into 4,096 bytes (longer text is cut) and hands the text to the
// error hook, or to the diagnostic output when there is none.
__attribute__((format(printf, 1, 2))) void osErrorOutput(const char* format, ...);

// For tools: installs hooks that write each log and error text to stderr as
// "PROGRAM: TEXT" (the running program's name; a line end added when the
// text has none) and count them. The engine writes to these outputs when it
// refuses or leaves out part of its input, so a tool's exit code can say
// that its output is not the whole of it.
void osShowOutputOnStderr();
// The texts the hooks of osShowOutputOnStderr wrote so far.
int osGetShownOutputCount();
