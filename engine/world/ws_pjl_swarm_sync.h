// The swarm rocket between machines: its launch record SWARM_PJL_SYNC_DATA,
// the value of the replication kind "SWARM_PJL_SYNC_DATA" given by its
// replicator "prop_swarm_pjl_replicator" (under "prop_pjl_replicator"),
// and the interface "wsPJL_SWARM_ROCKET" whose one message
// "wsPJL_SWARM_COLLIDE" (delivery kind 2) tells the other machines where a
// rocket went off.
//
// SWARM_PJL_SYNC_DATA: the PJL_SYNC_DATA fields, then the target, the aim,
// the shooter's up and side axes, each three raw floats (pjlWriteRawVector).
// A receiver makes the rocket from the PJL_SYNC_DATA and gives it the four
// vectors; a record cut anywhere makes no rocket.
//
// The collision record, in a payload whose context is the rocket's network
// id: hasHit (1 bit), the position (three raw floats), and with hasHit the
// hit's dispatch parameters (dspPARAMS wire form). The receiver ends the
// rocket at the position without a hit, then hands the parameters to the
// rocket's dispatcher as a remote hit.
//
// Main thread only.
#pragma once

#include "engine/attack/pjl_sync.h"
#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_vector.h"

class mpSYNC_INTERFACE;
class wsPJL_SWARM_ROCKET;

struct SWARM_PJL_SYNC_DATA : PJL_SYNC_DATA {
    static constexpr const char* kTypeName = "SWARM_PJL_SYNC_DATA";

    m3dV target{0.0f, 0.0f, 0.0f};
    m3dV aim{0.0f, 0.0f, 0.0f};
    m3dV up{0.0f, 0.0f, 0.0f};
    m3dV side{0.0f, 0.0f, 0.0f};

    void Write(ds::BIT_STREAM& stream) const;
    // False on a cut record.
    bool Read(ds::BIT_STREAM& stream);
    // The four vectors alone, as they follow the PJL_SYNC_DATA.
    void WriteSwarm(ds::BIT_STREAM& stream) const;
    bool ReadSwarm(ds::BIT_STREAM& stream);
};

// The payload of "wsPJL_SWARM_COLLIDE".
struct wsSWARM_COLLIDE_DATA {
    bool hasHit = false;
    m3dV position{0.0f, 0.0f, 0.0f};
    // Read only with hasHit.
    dspPARAMS params;

    void Write(ds::BIT_STREAM& stream) const;
    // False on a cut record or parameters that do not read.
    bool Read(ds::BIT_STREAM& stream);
};

// The record's message index.
inline constexpr int32_t wsPJL_SWARM_MSG_COLLIDE = 0;

class propSWARM_PJL_REPLICATOR_DESC : public propPJL_REPLICATOR_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    static dsCLASS_MASK s_classMask;
};

class propSWARM_PJL_REPLICATOR : public propPJL_REPLICATOR {
public:
    // The kind "SWARM_PJL_SYNC_DATA" with the projectile's record and the
    // rocket's four vectors; false when the owner is no swarm rocket.
    bool FillReplicateInfo(REPLICATE_INFO& out) const override;
    // The four vectors onto the rocket (its target's distance anew); false
    // on a cut record or an owner that is no swarm rocket.
    bool ApplyCreation(ds::BIT_STREAM& stream) override;
};

// The interface "wsPJL_SWARM_ROCKET" (made on first use).
mpSYNC_INTERFACE& wsSwarmRocketInterface();
// Sends "wsPJL_SWARM_COLLIDE" about the rocket to every other client;
// nothing without a local client (no session).
void wsSendSwarmCollide(const wsPJL_SWARM_ROCKET& rocket, const m3dV& position, const dspPARAMS* params);
// A received collision record for the rocket (null: dropped): ends it at
// the position, then the remote hit. False when the record does not read.
bool wsReceiveSwarmCollide(wsPJL_SWARM_ROCKET* rocket, const void* record, uint32_t size);
// Registers "prop_swarm_pjl_replicator" (once); true, nothing done,
// without the property registry.
bool wsRegisterSwarmReplicator();
