// What the actor layer asks of an entity's network identity, which lives
// above it (the syncable entity property of engine/mpactor). The network
// side installs the hooks at start-up; without them every entity is a
// local one: placements stay here, terminations end it here.
//
// Main thread only.
#pragma once

#include <cstdint>

class dsVECTOR_PARAM_LIST;
class entENTITY;
class iaIACTOR;
class iaOBJECT;
struct m3dMATR;

struct entSYNC_HOOKS {
    // A placement made here goes to the other machines (entSetWorldMatrix
    // without noSync).
    void (*sendTransport)(entENTITY* entity, const m3dMATR& matrix) = nullptr;
    // The entity's termination was queued (entENTITY::OnTermQueued): the
    // network identity lets the other machines know.
    void (*termQueued)(entENTITY* entity, iaOBJECT* sender) = nullptr;
    // Whether the actor's termination belongs to the network: it has a
    // registered identity whose removal has not started.
    bool (*isNetworkTerminated)(const iaIACTOR* actor) = nullptr;
    // The delayed termination arrived (message 1017): the destruction of
    // the actor's network id is asked of every machine. False when the
    // actor has no registered identity any more.
    bool (*destroyNetworked)(iaIACTOR* actor) = nullptr;
    // The script method MPSendEvent: the entity's network identity sends the
    // event `name` with the named list to the target (a client index, -1
    // every machine with this one, -2 every other). False when the entity
    // has no identity or nothing could go out.
    bool (*sendScriptEvent)(entENTITY* entity, int32_t target, const char* name,
                            const dsVECTOR_PARAM_LIST& params) = nullptr;
    // The script method MPRemoveSelf: the identity's remove operation. False
    // when the entity has no identity.
    bool (*removeSelf)(entENTITY* entity) = nullptr;
};

void entSetSyncHooks(const entSYNC_HOOKS& hooks);
const entSYNC_HOOKS& entGetSyncHooks();
