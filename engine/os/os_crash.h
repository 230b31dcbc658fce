// Crash handling: the one way the program ends after a fault it cannot
// survive, the strong assertion, and the platform's diagnostic output.
//
// osInstallCrashHandler catches the fatal signals (segmentation fault, bus
// error, illegal instruction, arithmetic fault, abort, breakpoint trap) on an
// alternate signal stack. The handler writes "minidump.dmp" into the working
// directory (start-up makes it the executable's folder; the file is created
// anew, never written through a link) and ends the process
// with exit code 255 (-1 as a signed byte). The fatal stop
// (osFatal) takes the same path once the handler is installed. The dump is
// our own small binary record, described in docs/crash-dump.md; it is
// written only with async-signal-safe calls.
//
// Diagnostic output (osDebugPrint and the system-error lines) goes to a sink
// that is silent by default: set one with osSetDebugOutputSink, or set the
// environment variable TVX_DEBUG_OUTPUT to a non-empty value for stderr.
#pragma once

#include <cstdint>

// Installs the crash handler for the whole process and an alternate signal
// stack for the calling thread, records the memory status at start-up and
// returns true (false only when the signal handlers cannot be set). Calling
// it again re-installs the handlers.
bool osInstallCrashHandler();
bool osIsCrashHandlerInstalled();

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it still reaches the handler. Threads that skip it use their
// own stack for the handler. Safe to call more than once.
bool osCrashPrepareThread();
// Takes back the calling thread's alternate signal stack, if it has one.
// Threads started by osCreateThread do both on their own.
void osCrashReleaseThread();

// The crash path itself: writes the dump for the given signal (0 for the
// fatal stop), faulting address, signal context (null: none) and reason text
// (null: none), then ends the process with exit code 255. Never returns.
[[noreturn]] void osCrashExit(int signal, uintptr_t address, const void* context, const char* reason);

// Name of the dump file written by the crash path.
constexpr const char* osCRASH_DUMP_NAME = "minidump.dmp";

// The memory status recorded when the handler was installed (bytes); both 0
// before that.
struct osMEMORY_STATUS {
    uint64_t totalPhysical;
    uint64_t availablePhysical;
};
osMEMORY_STATUS osGetStartupMemoryStatus();

// --- diagnostic output ------------------------------------------------------

typedef void (*osDEBUG_OUTPUT_SINK)(const char* text);
// Sets the sink for diagnostic output (null: silent unless TVX_DEBUG_OUTPUT
// is set); returns the previous sink.
osDEBUG_OUTPUT_SINK osSetDebugOutputSink(osDEBUG_OUTPUT_SINK sink);
void osDebugPrint(const char* text);
// Whether osDebugPrint writes anything (a sink is set or TVX_DEBUG_OUTPUT
// is), so that a caller can skip building a text nobody reads.
bool osDebugOutputOn();

// Formats "%s : error 0x%x: %s" with the text (null: "<unknown fail>"), the
// error code (an errno value) and the system's text for it, cut to 511
// characters, and sends it to the diagnostic output.
void osLogSystemError(const char* text, int errorCode);
// Formats its arguments into 512 bytes and logs them with the calling
// thread's current errno.
__attribute__((format(printf, 1, 2))) void osLogSystemErrorF(const char* format, ...);

// --- assertions and messages -----------------------------------------------

// The strong assertion: formats the failure, sends it to the diagnostic
// output and raises a breakpoint trap. A debugger stops there and may
// continue (the call then returns); otherwise the trap takes the crash path.
// A failure raised while one is being handled returns at once.
void osStrongAssertFailed(const char* condition, const char* file, int line, const char* message);

// Stands where a developer configuration shows a message box: formats its
// arguments into a 16 KB buffer and shows nothing.
__attribute__((format(printf, 2, 3))) void osMessageBox(const char* title, const char* format, ...);
