// The game executable's entry: what the process does before the
// application object takes over.
//
// GameMain makes the executable's folder the working directory, marks the
// main thread (index 0), fills the start-up parameter block (the command
// line, the window class "DROVANET_WIN_CLASS", the title "Torvexion", icon
// 102) and then either prints the version, when "-version" appears anywhere
// in the command line in any case, or runs the game (RunGame), which ends
// the process itself.
#pragma once

#include "app/gs_application.h"

// The program's arguments after its name, joined with single spaces; empty
// without any.
dsSTRING BuildCommandLine(int argc, const char* const* argv);
// Whether "-version" appears anywhere in the command line, in any case
// ("x-VERSIONx" counts; "/version" does not).
bool HasVersionOption(const dsSTRING& commandLine);
// The parameter block for a command line.
gsSTARTUP_PARAMS MakeStartupParams(const dsSTRING& commandLine);

// Writes the full version "5.48.107705" and a line end to standard output;
// true.
bool PrintVersion();
// Builds the game application object, makes it the application and runs it
// (apAPPLICATION::Run). In a run of the game the process ends inside.
void RunGame(const gsSTARTUP_PARAMS& params);

// The whole entry; answers the process's exit code when it returns (0).
int GameMain(int argc, const char* const* argv);
