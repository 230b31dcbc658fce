#include "engine/os/os_fatal.h"

#include <cerrno>
#include <cstring>
#include <ucontext.h>
#include <unistd.h>

#include "engine/os/os_crash.h"

void osFatal(const char* reason)
{
    // Write with raw system calls: the heap may be the thing that failed.
    // The line names the program that stops (the game or a tool).
    const char* program = program_invocation_short_name;
    static const char prefix[] = ": fatal: ";
    ssize_t ignored = write(STDERR_FILENO, program, strlen(program));
    ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    if (reason)
        ignored = write(STDERR_FILENO, reason, strlen(reason));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    if (osIsCrashHandlerInstalled()) {
        // The crash path records where the stop came from, as a fault would.
        static ucontext_t context;
        if (getcontext(&context) == 0)
            osCrashExit(0, 0, &context, reason);
        osCrashExit(0, 0, nullptr, reason);
    }
    _exit(255);
}
