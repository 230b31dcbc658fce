// Fatal stop: the one way the program ends when it cannot go on (out of
// memory, a damaged heap). It never returns.
//
// The stop prints the reason to stderr and ends the process with exit code
// 255 (-1 to the original's callers). The crash handler, once installed,
// adds the "minidump.dmp" record on this same path.
#pragma once

[[noreturn]] void osFatal(const char* reason);
