// pstool: the developer's command-line tool for parameter-script text.
//
//   pstool check FILE.ps   parses the file; "FILE: ok" on stdout and exit 0,
//                          or "FILE(LINE): ERROR" and the excerpt of the
//                          faulty line on stderr and exit 1
//   pstool print FILE.ps   parses the file and writes the tree back as
//                          parameter-script text on stdout (exit 0), or
//                          reports the fault as check does (exit 1)
//   pstool config          prints the effective configuration: the base built
//                          into the program with the machine's local copy
//                          (in the save folder) over it; only reads: nothing
//                          is created, moved, saved or removed
//   pstool --help, -h      prints the usage line on stdout, exit 0
//
// A wrong command line prints the usage line on stderr and exits 2. Files
// are read whole with the C library's stdio; macro references ("#set.key")
// resolve through the global loader (made for the run when there is none),
// so an unresolved one fails with the loader's message. The caller sets up
// the engine first (main thread index, data-system start-up); `config`
// starts the global configuration and destroys it again.
#pragma once

#include <cstdio>

// Runs one pstool command line (argv[0] is the program name) writing to
// `out` and `err`; returns the exit code (0 success, 1 a file that cannot be
// read or does not parse, 2 a usage error).
int pstoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
