// The entry of a developer tool in apps/: what every tool needs of the
// engine before its command line runs, and how its exit code is made.
#pragma once

#include <cstdio>

// A tool's command line: its exit code, 0 for success.
using dsTOOL_RUN = int (*)(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// Shows the engine's log and error lines on stderr, makes this thread the
// main thread (index 0), starts the platform and the data system's run time,
// then runs the command line. A run that answers 0 but wrote an engine line
// answers 1: the line says that part of the input was refused or left out.
// No crash handler is installed: a tool should not leave a crash dump in
// whatever folder it was run from.
int dsRunTool(int argc, char** argv, dsTOOL_RUN run);
