// The join sweep: how a client that joins the world's event domain ends
// with the host's shared (farm) entities and no others.
//
// On the host, when a client asks to synchronise (the domain's sync
// callback), SendStateTo sends that client, through the domain, the
// static-name checksum ("msgWorldSync", WORL_SYNC_STATE_DATA, which the
// receiver does not compare) and one message per farm record, in member
// order:
//   pristine (as loaded)        "msgSyncEntity"       0, SYNC_ENTITY_DATA {id, no state}
//   no object (farmed out)      "msgSyncFarmedEntity" UID_DATA {id}
//   static, with object         "msgSyncEntity"       0, SYNC_ENTITY_DATA {id, state}
//   made in play, with object   "msgSyncEntity"       1, REPLICATE_DATA {id, state, info}
// (a record made in play whose object gives no replication info goes as a
// static one). Each travels as a world event's record bytes; a state
// message starts with one bit for its form. The state is what the object
// serialises into 512 bytes. The farmed-out message reaches the client's
// event listeners, as other world events do.
//
// On the joining client the domain calls PrepareJoin before the host's
// state and FinishJoin after it. PrepareJoin appends "prepare" to the
// world history and marks every farm record removed; a "msgSyncEntity"
// from the domain's host clears the mark of the record it names (reading
// the state when there is one; a SYNC_ENTITY_DATA with state also clears
// the pristine flag), and a REPLICATE_DATA the client lacks is made by its
// replication kind under that id. FinishJoin appends "finish" and destroys
// what is still marked: the object's destruction (an entity ends), or the
// farm's seed of the id when the record has no object; a plain record's
// entity stays. Each such record leaves the map and the static list, and
// its farm serial is free again. A farmed-out entity of the host therefore
// goes on the client.
//
// A state message from a machine that is not the domain's host, that does
// not read back, for an id that is no farm record here (SYNC_ENTITY_DATA)
// or no farm id, or whose creation makes nothing is dropped and counted
// (the world's drop count), the world unchanged.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"

class mpENTITY_MAP;

// Host side: the state of every farm record to `client` (0-31; nothing
// for another index or while the domain has not started).
void mpWorldSendStateTo(mpENTITY_MAP& world, int32_t client);
// Client side, around the host's state.
void mpWorldPrepareJoin(mpENTITY_MAP& world);
void mpWorldFinishJoin(mpENTITY_MAP& world);
// A "msgSyncEntity" or "msgWorldSync" with its record bytes that arrived
// from `sender`: true when it was one of them (handled or dropped), false
// for any other event.
bool mpWorldReceiveJoinState(mpENTITY_MAP& world, int32_t sender, dsSTRID eventId, const std::vector<uint8_t>& payload);
