// The engine's debug facilities, present as calls that do nothing.
//
// Switches answer 0 and prints go nowhere in this build; callers keep their
// calls so that a later debug build can fill them in.
#pragma once

// The value of a debug switch such as "statistics/multiplayer/updates":
// always 0 here.
int dbgGetSwitch(const char* path, int defaultValue = 0);
void dbgPrint(const char* format, ...);
