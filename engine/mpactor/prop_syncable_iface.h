// The static interface "propSYNCABLE" of the synchronised properties and
// the rules by which a syncable property's message names its target: its
// entity's network id, with a key when the property lives in a part that
// speaks under an owner reference. Main thread only.
#pragma once

#include <cstdint>

#include "engine/mp/mp_entity_id.h"

class mpSYNC_INTERFACE;
class propBASE;
class propSYNCABLE;
class propSYNCABLE_ENTITY;
struct mpPAYLOAD;

// The static interface "propSYNCABLE", the handle of a syncable property
// without an interface of its own. It registers no message; the interfaces
// of the derived classes share its rules, given below. Built on first use.
mpSYNC_INTERFACE& mpSyncablePropInterface();
// Builds it and has mpGetEntityNetId read an entity's id from its own
// identity (children before their container); propRegisterSyncable calls it.
void mpInstallSyncablePropInterface();
// Its skip test: a property whose owner has an owner reference is skipped
// when the referenced entity has no registered record or its identity was
// removed; else when the owner's identity was removed; always when the
// owner has neither (with the line "Missing prop_syncable_entity ...").
bool mpSyncablePropSkip(const propSYNCABLE* property);
// Its context: an owner reference gives the extended context {referenced
// id, key} (variant 1), a syncable identity the id context (variant 0);
// with neither the line above and the id context of -1.
int mpSyncablePropPrepare(const propSYNCABLE* property, mpPAYLOAD& payload);
// The property a received context addresses for the interface id: for an
// id context the entity's identity when its own interface has the id, else
// the first syncable property of its tree whose interface accepts the id;
// for an extended context the same search in the part paired under the key
// alone. Null for an unknown id or key, or no property accepting the id
// (with "Missing interface ..."). mpSyncablePropResolve is the local side:
// the interface the property's messages of that id travel through.
propSYNCABLE* mpSyncablePropTarget(const mpPAYLOAD& payload, int32_t interfaceId);
mpSYNC_INTERFACE* mpSyncablePropResolve(const propSYNCABLE* property, int32_t interfaceId);
// The first syncable property of the tree (children before their
// container) whose interface accepts the id; null when none.
propSYNCABLE* mpFindSyncablePropFor(int32_t interfaceId, propBASE* tree);
// The world's client changes, handed by an entity's identity to the
// syncable properties of its tree that take part (IsSyncParticipant):
// its own client joining gives OnWorldJoined with the joined clients,
// another's OnClientSynchronised, a client leaving OnClientLeft.
void mpNotifySyncParticipants(const propSYNCABLE_ENTITY& identity, mpWORLD_HISTORY kind, int32_t client);
