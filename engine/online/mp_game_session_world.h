// The world synchronisation of the game's session: the network manager of
// the default machine and the client update driver follow the session.
//
// The host starts its world when it creates the session (its own slot,
// alone, so it is ready at once); a client starts it once admitted, with
// the host as coordinator and the slots joined then as the clients it
// waits for. Both begin at once, so the joining client's world streams
// and the host's stream is accepted. Members who come later are added to
// the updater (which streams them the world), members who leave are
// removed; a host migration hands the world and its domain the new host;
// the session's end stops the world. The session's frame already fills
// every outgoing datagram through the updater (gs_session_base.h).
//
// Main thread only.
#pragma once

#include <cstdint>

class SESSION_BASE;

// Starts the world for the session's local slot; nothing before the slot
// is known or without the client update driver.
void mpGameWorldStart(const SESSION_BASE& session);
void mpGameWorldClientJoined(int32_t slot);
void mpGameWorldClientLeft(int32_t slot);
void mpGameWorldHostChanged(const SESSION_BASE& session, int32_t hostSlot);
// Stops the world and forgets the session; nothing when none started.
void mpGameWorldStop();
bool mpGameWorldRunning();
