// The engine's shut-down sequence: the body of apAPPLICATION::ShutDown.
//
// This is the short sequence matching the short start-up (app/ap_startup.h);
// the full shut-down sequence (levels, managers and systems released in
// roughly the reverse order of start-up) replaces it in place with its
// issue. apShutdownRelease removes the delay actor and every object of the
// actor manager, deletes the store-platform callback object, shuts
// the store platform's stand-in down, and destroys the global configuration
// and the parameter-script loader; every step tolerates what was never
// created. apShutdownSequence does that and ends the process with exit
// code 0 (pltExit): nothing after it runs, so the main window stays open to
// the end and the singletons, the application object and the event managers
// are left to the process's end.
//
// Main thread only.
#pragma once

void apShutdownRelease();
[[noreturn]] void apShutdownSequence();
