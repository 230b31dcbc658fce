// Multiplayer ragdoll synchronisation: the machine that controls a
// simulated ragdoll sends the pose and velocities of its root, and every
// other machine pulls its own ragdoll's root toward that pose with soft
// key-framing (factors 5.0) in its next physics step; received velocities
// are not used.
//
// The interface "physSYSTEM_MP_RAGDOLL" has one message,
// "MP_PHYS_RAGDOLL_UPDATE", with the body state, wire form, change test and
// send path of the rigid bodies (phys_mp_rb.h). Each ragdoll gets one
// update-scheduler node (physMP_RAGDOLL_ENTRY) with its multiplayer object
// embedded, made by the ragdoll's constructor through the maker installed
// here (physInstallRagdollMp) and deleted by its destructor. A node takes
// part in passes only while the ragdoll is simulated and this machine
// controls its entity (the entity of the ragdoll's owner instance). A
// receiver takes an update only from the client that controls the entity,
// and only a whole state.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/physactor/phys_mp_rb.h"

class physRAGDOLL_BASE;
class physMP_RAGDOLL_ENTRY;

// The object a ragdoll keeps; deleting it deletes its whole node.
class physMP_RAGDOLL_OBJECT final : public physMP_OBJECT {
public:
    explicit physMP_RAGDOLL_OBJECT(physMP_RAGDOLL_ENTRY& entry) : m_entry(entry) {}

    mpSYNC_INTERFACE* GetInterface() override;
    // Nothing, not even the flag: ragdolls are not frozen over the network.
    void SetFrozen(bool frozen) override;
    mpSYNC_RECORD* GetSyncRecord() override;
    // The root's world matrix as position and rotation; true.
    bool GetTransform(m3dV& position, m3dQUAT& rotation) override;

    physMP_RAGDOLL_ENTRY& GetEntry() const { return m_entry; }

private:
    physMP_RAGDOLL_ENTRY& m_entry;
};

class physMP_RAGDOLL_ENTRY final : public mpUPDATE_OBJECT {
public:
    // `ragdoll` owns the node (through its object).
    explicit physMP_RAGDOLL_ENTRY(physRAGDOLL_BASE& ragdoll) : m_object(*this), m_ragdoll(ragdoll) {}

    // The root's state to the client when it changed against the client's
    // snapshot; then physMP_SENT.
    void SendUpdate(int32_t client) override;
    // The object's priority when outside [0.2, 1.0], else 1.0.
    float GetPriority(int32_t client) override;
    mpSYNC_RECORD* GetSyncRecord() override;
    // This machine is the entity's floating host (when it has one), else
    // made it; and the ragdoll is simulated.
    bool IsActive() const override;
    mpSYNC_INTERFACE* GetInterface() override;

    physMP_RAGDOLL_OBJECT& GetObject() { return m_object; }
    physRAGDOLL_BASE& GetRagdoll() const { return m_ragdoll; }
    // The entity of the ragdoll's owner instance; null when none.
    entENTITY* GetEntity() const;

private:
    physMP_RAGDOLL_OBJECT m_object;
    physRAGDOLL_BASE& m_ragdoll;
    dsVECTOR<physMP_SNAPSHOT> m_snapshots;
};

// "physSYSTEM_MP_RAGDOLL", built on first use.
mpSYNC_INTERFACE& physSystemMpRagdoll();
enum : int32_t { physMP_MSG_RAGDOLL_UPDATE = 0 };

// Installs the maker and deleter of ragdolls' multiplayer objects (the
// start-up of the engine's systems calls it).
void physInstallRagdollMp();
