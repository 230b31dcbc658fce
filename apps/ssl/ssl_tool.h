// ssl: the developer's command-line runner for ".ssl" scripts.
//
//   ssl run FILE.ssl   compiles the file into the class of one object and
//                      calls the object's "main" (no arguments); exit 0
//                      when it ran, 1 when the file cannot be read, does not
//                      compile ("FILE:LINE: MESSAGE" on stderr), has no
//                      "main" or fails while running
//   ssl test FILE.ssl  runs the file against the expectations written in its
//                      comments (apps/ssl/ssl_expect.h): every part of the
//                      file in a run time of its own, printed lines and
//                      main's results collected, failures as "LINE MESSAGE";
//                      exit 0 when all is as expected, else 1 with the
//                      differences on stderr; a script still running at the
//                      file's limit of processor time is stopped there
//
// Scripts reach one native function besides the language itself:
//   print(value)       writes the value as text and a line feed to stdout
//
// "ssl --help" (or -h) prints the usage line on stdout and exits 0; a wrong
// command line prints it on stderr and exits 2. Only a regular file below
// 2 GB is read: anything else is refused at once with "ssl: FILE: cannot
// read: REASON". The caller sets up the engine first (main thread index,
// data-system start-up).
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program name) writing to `out` and
// `err`; returns the exit code.
int sslToolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
