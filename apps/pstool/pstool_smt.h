// `pstool smt FILE.ps NAME`: a smart-object description as the engine reads
// it.
//
// The section NAME of the file is read as a smart-object description (its
// "parent" records are looked for in the file's folder), then printed:
//
//   smt NAME: single              (or "smt NAME: group, N members")
//   action seat_a__sit            one line per entry action, in order
//   script class                  (or "no script")
//
// Exit 0; or 1 with a message on stderr for a file that cannot be read or
// does not parse, and "pstool: FILE.ps: no smart object NAME" for a name the
// file has no section of or whose section is no description (an unknown
// "type").
#pragma once

#include <cstdio>

int pstoolSmt(const char* path, const char* name, std::FILE* out, std::FILE* err);
