// The engine's start-up sequence: the body of apAPPLICATION::Init.
//
// This is the short sequence that brings up what the shell needs to open its
// window and run the main loop; the full start-up sequence (every engine and
// game system in its fixed order, the loading screen, the class database)
// replaces it in place with its issue. The steps, in order:
//   the data system's run time; the platform layer; the parameter-script
//   loader; the global configuration from GetGameConfigName; the event
//   managers, the "ExitGame" subscription and the configuration's state
//   list; the loader's search directories and symbols from the
//   configuration; APP_STARTING; APP_LOW_VIOLENCE from
//   "CONFIG.isLowViolence"; the window layer and the store platform's
//   stand-in; CreateMainWindow; the video driver; FocusMainWindow; the video
//   settings applied (gsVideoApply, keep mode: ApplyVideoMode); the APP_QUIT
//   check; the actor manager, the frame system (its timer, the job manager
//   and its own managed object) and the delay actor of the collision
//   world's deferred work; GameInit; APP_FOREGROUND; FocusMainWindow; the store-platform
//   callback object.
// A step that fails ends the sequence with false; what it created stays for
// the shut-down sequence.
//
// Main thread only.
#pragma once

class apAPPLICATION;

bool apStartupSequence(apAPPLICATION& application);
