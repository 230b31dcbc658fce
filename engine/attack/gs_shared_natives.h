// The shared gameplay's global script functions:
//   "IsHost () : bool"            the event variable "IsHost" (dsIsHost: true
//                                 without a value, a game on its own)
//   "GetLocalClientId () : int"   this machine's client id in the session when
//                                 there is a local player record; 0 without
//                                 one (or without a session)
//
// Main thread only.
#pragma once

// Adds both to the script system's global class (once); true without a
// script system, false when a binding fails.
bool gsBindSharedScriptFunctions();
// What the two functions answer.
bool gsScriptIsHost();
int gsScriptGetLocalClientId();
