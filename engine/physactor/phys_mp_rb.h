// Multiplayer rigid-body synchronisation: the machine that controls a
// physics-driven entity keeps every other machine's copy of the entity's
// main body in step with its own.
//
// The interface "physSYSTEM_MP" has two messages: "MP_FREEZE" (index 0,
// a frozen flag for every other machine) and "MP_PHYS_UPDATE" (index 1,
// the main body's state to one client). Both address the entity by its
// network entity id ("UID_CONTEXT").
//
// Each physics object gets a multiplayer object (physMP_RB_OBJECT, owned by
// the rigid-body link) and, when its description syncs updates
// ("isMPSyncUpdate") and it has a main body, one update-scheduler node
// (physMP_RB_ENTRY). The node sends a client the body's state only when it
// changed against the last state sent to that client: a move of at least
// 0.05, or a turn of the body's x axis by more than about 2.56 degrees
// away from both the last direction sent and its opposite.
//
// The state and its 216-bit wire form are phys_mp_state.h's.
//
// A receiver takes an update or a freeze only from the client that controls
// the entity (its floating host, else the client that made it; the host
// for entities made outside any client), only when the record holds a
// whole state, and makes the received rotation a unit quaternion (identity
// when it is shorter than 0.000001) before it becomes the body's
// transform; the state reaches the body through its deferred operations.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_update_object.h"
#include "engine/physactor/phys_mp_state.h"

class entENTITY;
class mpSYNC_INTERFACE;
class physBODY;
class physBODY_SET;
struct mpSYNC_RECORD;

// The flags of a multiplayer object.
enum : uint8_t {
    physMP_SENT = 0x02,       // this machine sent an update of the object
    physMP_RECEIVED = 0x04,   // an update arrived for it
    physMP_USER = 0x08,       // SetUserFlag
    physMP_FROZEN = 0x10,     // SetFrozen
};

// The base of the per-object multiplayer objects.
class physMP_OBJECT {
public:
    physMP_OBJECT() = default;
    physMP_OBJECT(const physMP_OBJECT&) = delete;
    physMP_OBJECT& operator=(const physMP_OBJECT&) = delete;
    virtual ~physMP_OBJECT() = default;

    // The sync interface of the object's kind.
    virtual mpSYNC_INTERFACE* GetInterface() = 0;
    // Sets or clears physMP_FROZEN.
    virtual void SetFrozen(bool frozen);
    // The entity's record in the network manager's map; null when none.
    virtual mpSYNC_RECORD* GetSyncRecord() = 0;
    // The synchronised body's world position and rotation; false when none.
    virtual bool GetTransform(m3dV& position, m3dQUAT& rotation) = 0;
    // Sets or clears physMP_USER.
    virtual void SetUserFlag(bool on);

    uint8_t GetFlags() const { return m_flags; }
    void AddFlags(uint8_t flags) { m_flags |= flags; }
    uint8_t GetState() const { return m_state; }
    void SetState(uint8_t state) { m_state = state; }
    float GetPriority() const { return m_priority; }
    void SetPriority(float priority) { m_priority = priority; }

protected:
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag); }

private:
    uint8_t m_flags = 0;
    uint8_t m_state = 0;
    float m_priority = 1.0f;
};

// The base of the two multiplayer physics interfaces (rigid bodies and
// ragdolls): the joined clients are the active ones, and a payload names
// its physMP_OBJECT by the entity's network id.
class physMP_SYNC_INTERFACE : public mpSYNC_INTERFACE {
public:
    explicit physMP_SYNC_INTERFACE(const char* name) : mpSYNC_INTERFACE(name) {}

    // The joined clients, low 32 bits.
    uint64_t GetActiveClientMask() override;
    bool IsClientActive(int32_t client) override;
    // The object's network id, -1 without a record.
    int PreparePayload(void* object, mpPAYLOAD& payload) override;
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
};

class physMP_RB_OBJECT;

// The scheduler node of a synchronised rigid body.
class physMP_RB_ENTRY final : public mpUPDATE_OBJECT {
public:
    explicit physMP_RB_ENTRY(physMP_RB_OBJECT& object) : m_object(object) {}

    // The state to the client when it changed against the client's
    // snapshot; then physMP_SENT.
    void SendUpdate(int32_t client) override;
    // The object's priority when outside [0.2, 1.0]; else 0.2 when the
    // visibility system cannot see the main body, 1.0 when it can, and 1.0
    // for the served client (mpCLIENT_UPDATER) while its view position is
    // not known.
    float GetPriority(int32_t client) override;
    mpSYNC_RECORD* GetSyncRecord() override;
    // This machine is the entity's floating host or made it, and the main
    // body is awake.
    bool IsActive() const override;
    // The entity's name; "unknown" without a record.
    dsSTRING GetName() const override;
    void SetUserFlag(bool on) override;
    mpSYNC_INTERFACE* GetInterface() override;

    const dsVECTOR<physMP_SNAPSHOT>& GetSnapshots() const { return m_snapshots; }

private:
    physMP_RB_OBJECT& m_object;
    dsVECTOR<physMP_SNAPSHOT> m_snapshots;
};

// The multiplayer object of one physics object (the body set, held weakly)
// of an entity.
class physMP_RB_OBJECT final : public physMP_OBJECT {
public:
    physMP_RB_OBJECT(physBODY_SET* set, entENTITY* owner);
    ~physMP_RB_OBJECT() override;

    mpSYNC_INTERFACE* GetInterface() override;
    // The flag, then "MP_FREEZE" to every client but this one (nothing
    // while a session gives this machine no client index).
    void SetFrozen(bool frozen) override;
    mpSYNC_RECORD* GetSyncRecord() override;
    bool GetTransform(m3dV& position, m3dQUAT& rotation) override;

    // The main body's state (velocities and transform read directly or
    // from its mirror) with the relayed state byte; false without a main
    // body.
    bool ReadState(physMP_BODY_STATE& out) const;
    // The main body; null when the set is gone or has none.
    physBODY* GetMainBody() const;
    physBODY_SET* GetBodySet() const;
    entENTITY* GetOwner() const { return m_owner; }
    // The scheduler node; null when the object sends no updates.
    physMP_RB_ENTRY* GetEntry() const { return m_entries.Count() > 0 ? m_entries[0] : nullptr; }
    void AddEntry(physMP_RB_ENTRY* entry) { m_entries.Push(entry); }

private:
    dsWEAK_REF<physBODY_SET> m_set;
    entENTITY* m_owner;
    dsVECTOR<physMP_RB_ENTRY*> m_entries;   // owned; at most one
};

// A physics object's multiplayer object (the caller owns it): a node when
// `syncUpdate` and the set has a main body.
std::unique_ptr<physMP_RB_OBJECT> physMpRegisterRigidBody(physBODY_SET* set, entENTITY* owner, bool syncUpdate);

// "physSYSTEM_MP", built on first use.
mpSYNC_INTERFACE& physSystemMp();
enum : int32_t { physMP_MSG_FREEZE = 0, physMP_MSG_PHYS_UPDATE = 1 };

// --- shared with the ragdoll synchronisation ----------------------------

// The client that controls the entity: its floating host, else the client
// in its network id's top byte, the host's client for an id made outside
// any client; -1 when not known.
int32_t physMpControllingClient(const entENTITY* entity);
// The entity's record in the current machine's map, when the entity has a
// synchronised property; null otherwise.
mpSYNC_RECORD* physMpSyncRecordOf(entENTITY* entity);
// Whether this machine is the entity's floating host / made it.
bool physMpIsFloatingHost(const entENTITY* entity);
bool physMpCreatedHere(const entENTITY* entity);
// This machine's client index: the session's, 0 without a session; -1
// while a running session gives it none.
int32_t physMpLocalClient();
// Sends the record as message `index` of the interface about `object`
// (with `netId`) to the mask restricted to the interface's clients and
// this machine.
void physMpSend(mpSYNC_INTERFACE& iface, void* object, uint64_t mask, int32_t index, const ds::BIT_STREAM& record);
// physMpSend of the state's record to one client; the record is written in
// place, so a send allocates no stream.
void physMpSendState(mpSYNC_INTERFACE& iface, void* object, int32_t client, int32_t index,
                     const physMP_BODY_STATE& state);
// The entity registered under the id on this machine; null when none.
entENTITY* physMpEntityOf(int32_t netId);
