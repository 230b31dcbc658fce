// pstool: the developer's command-line tool for parameter-script text.
//
//   pstool check FILE.ps   parses the file; "FILE: ok" on stdout and exit 0,
//                          or "FILE(LINE): ERROR" and the excerpt of the
//                          faulty line on stderr and exit 1
//   pstool print FILE.ps   parses the file and writes the tree back as
//                          parameter-script text on stdout (exit 0), or
//                          reports the fault as check does (exit 1)
//   pstool ctrl FILE.ctrl  registers the controller class of the file (named
//                          after it) under its "parentDesc", with the
//                          trigger and condition kinds of "ctrl_triggers.fac"
//                          and "ctrl_conditions.fac" in the file's folder when
//                          they are there, and prints the class's trigger
//                          tree (apps/pstool/pstool_ctrl.h); a file that
//                          cannot be read, does not parse or makes no
//                          controller class is reported on stderr, exit 1
//   pstool fsm FILE.ps     reads the state-machine description of the file's
//                          first section with the common state factory and
//                          prints its routes and event targets
//                          (apps/pstool/pstool_fsm.h); exit 1 as ctrl does
//   pstool smt FILE.ps NAME  reads the section NAME as a smart-object
//                          description and prints its type, entry actions
//                          and script class (apps/pstool/pstool_smt.h);
//                          exit 1 as ctrl does
//   pstool td FILE.td      reads the texture description of the file and
//                          prints it and the writer's text of it
//                          (apps/pstool/pstool_td.h); exit 1 as ctrl does
//   pstool config          prints the effective configuration: the base built
//                          into the program with the machine's local copy
//                          (in the save folder) over it; only reads: nothing
//                          is created, moved, saved or removed
//   pstool --help, -h      prints the usage line on stdout, exit 0
//
// A wrong command line prints the usage line on stderr and exits 2. Files
// are read whole through the engine's reader (os/os_file.h): only a regular
// file below 2 GB, anything else is refused at once with "pstool: FILE:
// cannot read: REASON". The engine's log lines go to stderr as "pstool:
// TEXT", and a run that wrote one exits 1 (main.cpp): the engine writes
// them when it leaves part of the input out. Macro references ("#set.key")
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

class psSECTION;
// Parses the file at `path` into `section`; on any failure reports it on
// `err` as `check` does and returns false.
bool pstoolLoadFile(const char* path, psSECTION& section, std::FILE* err);
