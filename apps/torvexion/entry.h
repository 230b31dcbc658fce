// The game executable's entry: what the process does before the
// application object takes over.
//
// GameMain makes the executable's folder the working directory, marks the
// main thread (index 0), fills the start-up parameter block (the command
// line, the window class "DROVANET_WIN_CLASS", the title "Torvexion", icon
// 102) and then either prints the version, when one argument is "-version"
// (in any case), or runs the game (RunGame), which ends the process itself.
//
// Options match whole arguments, in any case: "-version", "-frames N" (the
// run, headless or in a window, ends after N frames of the running level;
// without it a headless run ends after 120 and a window stays until it is
// closed), "-build-shadow-cache FILE" (the game runs; once the level has loaded
// its static shadow cache is built into FILE and its statistics printed),
// "-screenshot FILE" (the game runs up to the first presented frame after
// the level loaded, writes it to FILE as a 24-bit BMP and ends),
// "-frame-profile N" (the game runs until N frames of the running level
// are measured, prints their steps' GPU times and ends; refused on the
// null device), "-play-input FILE" (the input comes from fake devices
// played from FILE, platform/plt_input_playback.h; a FILE that cannot be
// read or has a bad line ends the entry with "torvexion: FILE(LINE):
// MESSAGE" and exit 2 before anything starts), "-route-cache" (the state
// machines take their route tables from the level's package,
// engine/app/gs_application.h), "-message-ids" (the run also prints the
// multiplayer message table on stdout as its start-up numbers it), "-stand-ins" (the
// stand-ins' list on stdout, exit 0, nothing started) and
// "-set SECTION.KEY=VALUE" (repeatable: a configuration value for this run,
// engine/app/gs_setting_options.h) and "-h"/"--help" (the options on
// stdout, exit 0). An unknown argument or a
// frame count that is not a whole number from 1 to 1,000,000,000 is an
// error: the reason and the options on stderr, exit 2.
// Each FILE option comes at most once. A relative FILE of any option is
// made absolute from the folder the game was started in; the arguments
// reach the application as one command line (gsJoinCommandLine,
// engine/app/gs_command_line.h), paths with spaces whole.
#pragma once

#include "engine/app/gs_application.h"

// What the arguments after the program's name ask for. On an error the
// rest is not read and error holds the reason.
struct ENTRY_OPTIONS {
    bool version = false;
    bool help = false;
    bool standIns = false;
    bool messageIds = false;   // "-message-ids": the run prints the message table (mpWriteMessageTableTo)
    bool routeCache = false;   // "-route-cache" (the application reads it from the command line)
    int frames = gsHEADLESS_FRAMES_DEFAULT;
    int profileFrames = 0;          // of "-frame-profile N" (0: none)
    int shadowCacheArgument = 0;    // argv index of the FILE of "-build-shadow-cache" (0: none)
    int screenshotArgument = 0;     // argv index of the FILE of "-screenshot" (0: none)
    int soundCaptureArgument = 0;   // argv index of the FILE of "-sound-capture" (0: none)
    int playInputArgument = 0;      // argv index of the FILE of "-play-input" (0: none)
    int settings = 0;               // "-set SECTION.KEY=VALUE" options (gs_setting_options.h)
    dsSTRING error;
};
ENTRY_OPTIONS ParseEntryOptions(int argc, const char* const* argv);
// The option list that --help prints.
extern const char kEntryUsage[];
// The parameter block for a command line.
gsSTARTUP_PARAMS MakeStartupParams(const dsSTRING& commandLine);

// Reads the playback file at `path` (named `shown` in the reason: the path
// as given) and hands its events to the input system (gsiSetInputPlayback).
// False with the reason, "SHOWN: cannot read: WHY", "SHOWN: larger than
// ... bytes" or "SHOWN(LINE): WHAT", when the file cannot be read, is over
// pltPLAYBACK_MAX_BYTES or has a bad line; nothing is handed over then.
bool LoadInputPlayback(const char* shown, const char* path, dsSTRING& error);

// Writes the full version "5.48.107705" and a line end to standard output;
// true.
bool PrintVersion();
// Builds the game application object, makes it the application and runs it
// (apAPPLICATION::Run). In a run of the game the process ends inside.
void RunGame(const gsSTARTUP_PARAMS& params);

// The whole entry; answers the process's exit code when it returns (0, or
// 2 for a bad command line).
int GameMain(int argc, const char* const* argv);
