// The game's error output: engine error texts written to stderr.
//
// In engine_appstate so that the developer options window, which puts
// its own hook in front while it exists, writes to the same place without
// linking the shell.
#pragma once

// Writes an engine error text to stderr, with a line end when it has none.
// apAPPLICATION::Run installs it as the error output's hook
// (os/os_log_output.h) when no other is set, and the developer options
// window's hook writes here too: in every run of the game the engine's
// errors reach stderr.
void apPrintErrorText(const char* text);
