// The game's registration list: one registration function per game source
// file, called by droAPPLICATION::GameInit in a fixed order once every engine
// system and module has started. Each enters the classes of its file with
// their factories and script functions.
//
// Main thread only.
#pragma once

#include "engine/app/ws_registration.h"

// The game's list, in calling order; `count` receives its length. It runs
// through wsRunRegistrations like the shared world's list.
const wsREGISTRATION* droGetRegistrations(int& count);
