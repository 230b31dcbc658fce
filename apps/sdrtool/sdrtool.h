// sdrtool: the developer's command-line tool for shader sources.
//
//   sdrtool preprocess FILE [DEFINE ...]
//                          runs the shader compiler's preprocessing of FILE
//                          with the file's folder as the source directory and
//                          each DEFINE ("NAME", defined as "1", or
//                          "NAME=TEXT") set; prints the preprocessed text,
//                          then "includes:" and the files read, one a line,
//                          sorted; exit 0. A file that cannot be read
//                          ("sdrtool: FILE: cannot read: REASON"; only a
//                          regular file below 2 GB is read) is named on
//                          stderr, exit 1; a preprocessing error
//                          ("FILE(LINE): message") goes to stderr, exit 1; a
//                          DEFINE whose NAME is not a letter or '_' followed
//                          by letters, digits and '_' ("=1", "A B=1") is
//                          named on stderr, exit 2
//   sdrtool list FILE.sdrc prints a local shader archive: its version, the
//                          source files with their stamps ("NAME 1a2b3c4d")
//                          and each entry's kind, size and define names
//                          ("vertex 120 bytes FOG SKIN"); exit 0. A file that
//                          cannot be read ("sdrtool: FILE: cannot read:
//                          REASON"; only a regular file below 2 GB is read)
//                          or a damaged archive is named on stderr with the
//                          reason, exit 1
//   sdrtool --help, -h     prints the usage line on stdout, exit 0
//
// A wrong command line prints the usage line on stderr and exits 2.
#pragma once

#include <cstdio>

int sdrtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
