// mpSYNC_STATE: the replicated-object state an object embeds to have a
// network identity on every machine: its network id, its state bits and a
// released mark. Registered by name, the object gets the same id on every
// machine that registers the same names in the same order (or the id the
// world synchronisation is restoring it under), so messages that name the
// id reach the object's copy on each machine.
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

inline constexpr uint32_t mpSYNC_STATE_UNREGISTERED = 0x4;

class mpSYNC_STATE : public mpSYNC_RECORD {
public:
    mpSYNC_STATE() { state = this; }
    // Leaves the network manager's map when still registered there.
    virtual ~mpSYNC_STATE();
    mpSYNC_STATE(const mpSYNC_STATE&) = delete;
    mpSYNC_STATE& operator=(const mpSYNC_STATE&) = delete;

    // Registers with the current machine's network manager under the id the
    // world synchronisation is restoring, or else under `name`; stores the
    // id. False (id -1) when the manager refuses it. The manager is
    // remembered, so the state leaves the right map on any machine.
    bool Register(const char* name);
    // Tells the network manager once that the id is gone: the map forgets
    // it, the state is marked released and unregistered.
    void Unregister();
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

private:
    mpENTITY_MAP* m_network = nullptr;
    uint32_t m_bits = mpSYNC_STATE_UNREGISTERED;
    bool m_released = false;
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
