// The game's LAN presence: a hosting game answers LAN browses.
//
// While the game hosts its session ("Multiplayer.Mode" "Server"), its LAN
// helper (gs_lan_sessions.h) receives on "LanPort" and answers every browse
// request with the session: the application's name as description, the
// joined slots as players ("PlayerUID" "slot N", "name" "player N"), and the
// game's port. "LanBroadcast" and "BindAddress" say where the answers go
// and come from. The version is 2 x mpCompatibilityValue (application
// name, build number) + 1.
//
// Main thread only.
#pragma once

#include <cstdint>

class SESSION_BASE;

// The application's name, set at start-up (empty until then).
void mpSetLanApplicationName(const char* name);
// The compatibility value of this process: the application's name and the
// handshake's protocol value (the build number).
int32_t mpLanCompatibility();

// Opens the LAN socket for the hosted session (nothing when it cannot
// bind: the game plays on, unannounced, and says so on stderr).
void mpGameLanStart(SESSION_BASE& session, uint16_t gamePort);
// Answers the requests that arrived (each frame).
void mpGameLanFrame();
// Closes the LAN socket; nothing when none is open.
void mpGameLanStop();
