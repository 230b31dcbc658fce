// Fatal stop: the one way the program ends when it cannot go on (out of
// memory, a damaged heap). It never returns.
//
// The stop prints "PROGRAM: fatal: REASON" to stderr (the running
// program's own name) and ends the process with exit code
// 255 (-1 as a signed byte). Once the crash handler is installed
// (os/os_crash.h) it takes the crash path, which also writes "minidump.dmp"
// with the reason in it.
#pragma once

[[noreturn]] void osFatal(const char* reason);
