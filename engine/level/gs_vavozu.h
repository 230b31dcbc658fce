// The cinematics' network side: the actor reference the start and stop
// messages carry, its wire form, who may send them, and how a cinematic
// actor's start request and a skip or abort request travel.
//
// On the wire the reference is its actor name alone, packed under the key
// "MP_VAVOZU_ACTOR_REF::actorName_gs_vavozu.cpp" (the field key and the
// defining source file's name, whatever the build path).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

struct MP_VAVOZU_ACTOR_REF {
    // The actor on this machine, or null; never sent.
    void* actor = nullptr;
    // Empty: no actor (a stop then stops whatever runs).
    dsSTRING actorName;
};

// The packer key of the actor name.
dsSTRID gsVavozuActorRefKey();
void gsVavozuWriteActorRef(ds::BIT_STREAM& stream, const MP_VAVOZU_ACTOR_REF& ref);
// Reads the name; the actor stays null for the receiver to resolve. False
// (name empty) when the stream ends first.
bool gsVavozuReadActorRef(ds::BIT_STREAM& stream, MP_VAVOZU_ACTOR_REF& ref);

// A start message is taken only from the host's client; a stop from any
// member of the session (clients broadcast their skips).
bool gsVavozuAcceptsStart(int32_t sender, int32_t hostClient);
bool gsVavozuAcceptsStop(int32_t sender, uint64_t activeClientMask);

// What a cinematic actor's start request does.
enum class gsVAVOZU_START_ROUTE {
    NONE,          // already started, or a client outside a synchronised context
    START_LOCAL,   // synchronised: every machine runs the same code and starts it itself
    SEND_START,    // the host outside a synchronised context: one message to all
};

// `started`: the actor's started flag; `synchronised`: the script context
// is "sync" or "local".
gsVAVOZU_START_ROUTE gsVavozuStartRoute(bool started, bool isHost, bool synchronised);

// Whether a stop naming `refName` stops the cinematic of `runningName`: an
// empty name stops whatever runs, another must equal it exactly.
bool gsVavozuStopMatches(const dsSTRING& runningName, const dsSTRING& refName);

// What a skip (isForce false) or an abort request does.
enum class gsVAVOZU_STOP_ROUTE {
    NONE,         // nothing runs, or it may not be interrupted and isForce is clear
    STOP_LOCAL,   // "local_cin": on this machine only
    SEND_STOP,    // one stop message to all machines
};

gsVAVOZU_STOP_ROUTE gsVavozuStopRoute(bool running, bool canInterrupt, bool isForce, bool localCin);

// The sync interface "gsVAVOZU_SYS" with its two messages, 0
// "MP_VAVOZU_CINE_START" and 1 "MP_VAVOZU_CINE_STOP" (flags 2, one variant),
// each carrying the reference. On first use it registers the dispatcher's
// interfaces. The handlers resolve the actor by its exact name and call
// StartLocal or StopByRef of the system's instance; a start is taken from
// this machine when it is the host or has no session, else only from the
// host's client; a stop from this machine or any joined client.
enum : int32_t { gsVAVOZU_MSG_CINE_START = 0, gsVAVOZU_MSG_CINE_STOP = 1 };

// The interface's id in the dispatcher (-1 when it could not register).
int32_t gsVavozuInterfaceId();
// Sends the message to every client through the dispatcher; without a
// session that relays, it is delivered on this machine at once (or after
// the delivery in progress).
void gsVavozuSendStart(const MP_VAVOZU_ACTOR_REF& ref);
void gsVavozuSendStop(const MP_VAVOZU_ACTOR_REF& ref);
