// The game's registration list: one registration function per game source
// file, called by droAPPLICATION::GameInit in a fixed order once every engine
// system and module has started. Each enters the classes of its file with
// their factories and script functions.
//
// Main thread only.
#pragma once

struct droREGISTRATION {
    const char* name;
    bool (*function)();
};

// The game's list, in calling order; `count` receives its length.
const droREGISTRATION* droGetRegistrations(int& count);
// Calls the functions of the list in order. False at the first one that
// answers false; the ones after it are not called. True for an empty list.
bool droRunRegistrations(const droREGISTRATION* list, int count);
