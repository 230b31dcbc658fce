// mpSYNC_STATE: the synchronised object, the one base every object that
// registers with the network manager embeds (this is the class the world
// registry calls its synchronised object; there is no second one). It holds
// the network id, the state bits "SYNC_JUST_CREATED" (0x1, until Register)
// and "SYNC_TERM_CALLED" (0x4, once the manager was told the object goes)
// and a released mark.
//
// Register takes the manager's pending id when there is one (the world
// synchronisation is restoring or creating the object), else a new id of
// the world registry (mp_entity_id.h): a farm id when
// GetRegistrationOption answers true, so objects every machine makes from
// the same level data get the same id when registered in the same order,
// else an own id of the local client.
//
// Derived states may serialise what a machine that joins must receive
// (`Serialize`, `Deserialize`, `IsReplicated`); the world state a host hands
// to a joining machine (`mpWriteWorldState`, `mpReadWorldState`) carries the
// serialised form of every replicated state.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_entity_id.h"

class FARM_SEED;

inline constexpr uint32_t mpSYNC_JUST_CREATED = 0x1;
inline constexpr uint32_t mpSYNC_TERM_CALLED = 0x4;
// Set by an Unregister that keeps the id known.
inline constexpr uint32_t mpSYNC_KEPT = 0x8;

class mpSYNC_STATE : public mpSYNC_RECORD {
public:
    mpSYNC_STATE() { state = this; }
    // Leaves the network manager's map when still registered there.
    virtual ~mpSYNC_STATE();
    mpSYNC_STATE(const mpSYNC_STATE&) = delete;
    mpSYNC_STATE& operator=(const mpSYNC_STATE&) = delete;

    // Registers with the current machine's network manager under its pending
    // id (allocating nothing), or else under a new id for `name`; clears
    // SYNC_JUST_CREATED and stores the id. False (id -1) when the manager
    // refuses it. The manager is remembered, so the state leaves the right
    // map on any machine.
    bool Register(const char* name);
    // Tells the network manager once (SYNC_TERM_CALLED) that the object
    // goes: keep, its id stops being sent but stays known (bit 0x8); else
    // the record is retired (an own entity's destruction is announced) and
    // the state is marked released. Later calls do nothing.
    void Unregister(bool keep = false);
    // The object leaves the world without destroying the entity: its record
    // is marked removed, the farm's seed under the id (when one exists)
    // loses the id and is disabled, the id becomes -1. Answers that seed;
    // null, nothing changed, for an object without an id.
    FARM_SEED* Detach();
    bool IsDetached() const { return m_detached; }
    // Passed to the id allocation: true for a farm id [false].
    virtual bool GetRegistrationOption() const;
    // Removes the id from the network manager's map, sets it to -1 and marks
    // the state released.
    void ReleaseId();

    int32_t GetNetId() const { return netId; }
    uint32_t GetStateBits() const { return m_bits; }
    bool IsReleased() const { return m_released; }

    // Writes what a joining machine must receive [nothing; false].
    virtual bool Serialize(ds::BIT_STREAM& stream);
    // Reads it back [reads nothing].
    virtual void Deserialize(ds::BIT_STREAM& stream);
    // Whether the state takes part in the world state handed to joining
    // machines [false].
    virtual bool IsReplicated() const;

    // What the world registry calls:
    // the entity is to be destroyed here [Unregister()];
    virtual void OnWorldDestroy();
    // the replication info of the object's creation message, a
    // REPLICATE_INFO value (mp/mp_replicate.h) [false: none];
    virtual bool FillReplicateInfo(dsDATA& info);
    // one entry of the world history, in order, late objects included
    // [nothing].
    virtual void OnWorldHistory(mpWORLD_HISTORY kind, int32_t client);

private:
    mpENTITY_MAP* m_network = nullptr;
    uint32_t m_bits = mpSYNC_JUST_CREATED;
    bool m_released = false;
    bool m_unregistered = false;
    bool m_detached = false;
};

// Writes the world state of the current machine: for every registered
// replicated state in order of id, its id, the bit length of its form and
// the form. Answers the number of states written.
int32_t mpWriteWorldState(ds::BIT_STREAM& stream);
// Applies a world state on the current machine: each state found under its
// id reads its form; an id this machine does not know is skipped by its
// length. Answers the number of states applied; -1 when the stream is
// malformed (a count or length beyond what it holds), after which nothing
// more is read.
int32_t mpReadWorldState(ds::BIT_STREAM& stream);
