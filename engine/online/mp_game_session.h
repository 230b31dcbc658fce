// The game's network session, started from section "Multiplayer" of the
// application configuration.
//
// "Mode": "Single" (or anything else) changes nothing; "Server" opens the
// game's UDP socket ("BindAddress", "Port") once the level has loaded and
// hosts a session ("mp: hosting ADDRESS:PORT slot 0" under
// TVX_DEBUG_OUTPUT); "Client" opens it and joins the host at "ServerIP"
// on the same port ("mp: joined ADDRESS:PORT as slot S" once admitted).
// "LinkLoss" drops that share in per cent (0-50) of the datagrams this
// machine sends, "HostMigration" (1 by default) lets the members elect a
// new host when the host is lost ("mp: host migrated to slot S"). Other
// members' comings and goings print "mp: slot S joined" and "mp: slot S
// left (REASON)"; the end of the session "mp: session ended (REASON)". A
// member's link that hears nothing for 10 s prints "mp: slot S quiet for
// N ms" (and "mp: slot S heard again" once it hears).
// The session is attached to the default machine's dispatcher while it
// runs, and the world synchronisation follows it (mp_game_session_world.h):
// both games print "mp: world ready, N clients, M entities" once the
// client's world is streamed and confirmed. Every frame runs the station's communication manager and the
// session (gs_frame_state.h frame callbacks).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/net/net_physical_impl.h"

enum class mpGAME_MODE : int32_t { SINGLE = 0, SERVER = 1, CLIENT = 2 };

struct mpGAME_SESSION_SETTINGS {
    mpGAME_MODE mode = mpGAME_MODE::SINGLE;
    // The host's address for a client (no port: "Port" is used).
    uint32_t serverAddress = 0;
    net::PHYSICAL_SETTINGS physical;
    int32_t linkLoss = 0;
    bool hostMigration = true;
};

// The session id the games of this build meet under at `port` (a tool
// joining a game's session uses it too).
uint64_t mpGameSessionId(uint16_t port);

// Reads the settings; a bad value keeps its default and says so on stderr
// ("mp: Multiplayer.KEY ... is not ...; DEFAULT is used"). A client without
// a readable "ServerIP" falls back to single play.
mpGAME_SESSION_SETTINGS mpReadGameSessionSettings();

// Called once by the player manager's start-up: with a "Server" or
// "Client" mode the session starts when "level_loaded" fires and runs each
// frame from then on. False when the mode needs a session but the event
// or frame hook cannot be set up.
bool mpInstallGameSession();
// Ends the session (its relay stops, the socket closes) and removes the
// hooks; nothing when none runs.
void mpShutdownGameSession();
