// Creation on receipt of the managed-creation event: a machine in a
// synchronised world sends a network-managed creation (entCreateManaged) as
// the world domain event "evtEntCreate" {data: MANAGED_ENTITY_CREATE_DATA}
// (mpWORLD_SYNC, mp/mp_world_sync.h) in place of making the entity; this
// listener makes it on the host, with its name, placement and parameter
// list, when the event executes there. The host's entity then reaches the
// others as its own synchronised entity (its creation record,
// mp_entity_creation.h). Only the host makes it, so no two machines make
// one entity twice. An event whose list does not read back or carries a bad
// record is dropped and counted (mpENTITY_MAP::CountWorldDrop), with a line
// on stderr. The script's "evtCreateEntity" is the session sync object's
// (mp_sync_script.h), whose hooks mpInstallWorldCreation installs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"

// Adds the listener to the current machine's network manager (kept once)
// and installs the session sync object's hooks.
void mpInstallWorldCreation();
// What the listener does with one executed event; true when an entity was
// made. For tests and tools.
bool mpWorldCreateOnReceipt(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload);
