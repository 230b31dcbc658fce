// The online layer's session forms: the global message registry, sending
// through a session's relay, the session's event pump, the local client
// index and the compatibility value.
//
// Global message ids are positional: mpRegisterGlobalMessageType appends
// {name, relay message id} and answers the count before the append, so two
// machines agree on ids only by registering the same messages in the same
// order. Each registration also adds a relay message type (net_relay.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

class SESSION_BASE;

struct mpGLOBAL_MESSAGE {
    dsSTRING name;
    int32_t relayId = -1;
};

// Appends the message to the registry and registers it with the relay
// (delivery kind `flags`, the payload type and the name). The global id,
// or -1 for a null name or a relay that refused the type.
int32_t mpRegisterGlobalMessageType(const char* fullName, int32_t flags, const dsDATA_TYPE* payloadType);
int32_t mpGlobalMessageCount();
// Null for an id outside the registry.
const mpGLOBAL_MESSAGE* mpGetGlobalMessage(int32_t globalId);
// The global id registered with `relayId`, -1 when none.
int32_t mpFindGlobalIdOfRelayMessage(int32_t relayId);

// Sends through the session's relay to the slots of `slotMask`: nothing
// (false) without a session, a running relay or a registered id.
bool mpSessionSend(SESSION_BASE* session, uint32_t slotMask, int32_t globalId, const dsDATA& payload);

// Pops every relay event of the session and hands it to the session's
// handler by kind: 1 joined (logs "~MP~Joined to network my id is %d"),
// 2 join failed, 3 client joined, 4 client left, 5 disconnected (pumping
// stops there), 6-8 the further handlers (8: a new host), 9 a message,
// handed to OnMessage with its global id. An event with slot -1 of kinds
// 3, 4 and 6-9 is ignored. Answers the events handled.
int32_t mpSessionPumpEvents(SESSION_BASE& session);

// The local client's slot in the current game session; 0 without one.
int32_t mpLocalClientIndex();
// The session the game runs now (mp_game_session.h); null without one.
SESSION_BASE* mpGetCurrentSession();
void mpSetCurrentSession(SESSION_BASE* session);

// CRC-32 (zlib, from 0) of `applicationName` XOR the build number XOR the
// packer registry's statistics signature.
int32_t mpCompatibilityValue(const char* applicationName, uint32_t buildNumber);
