// Network entity ids: their compact wire form, the network manager's map
// from id to synchronised object, and an entity's id.
//
// A network entity id is 32 bits: the creating client's index in the top
// byte (0xFF for objects made outside any client) and a serial in the low
// 24 bits; -1 is no object. On the wire it takes 1 to 33 bits:
//   1 bit: 1 for -1 (nothing follows), else 0;
//   1 bit: 1 when the top byte is 0x80-0xFF (ownerless), else 0 and the
//          owner in 6 bits;
//   1 bit: 1 when the serial is below the short limit (4095 ownerless, 511
//          otherwise) and then the serial in 12 or 9 bits; else 0 and the
//          serial in 24 bits.
// Owners 64-254 cannot be sent: 128-254 read back as 0xFF, 64-127 lose their
// high bits. Ids made by this system never have such owners.
//
// The map is the network manager's, one per machine (mp/mp_machine.h):
// main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class mpSYNC_STATE;

inline constexpr int32_t mpENTITY_ID_NONE = -1;

// Appends the wire form of id.
void mpWriteEntityId(ds::BIT_STREAM& stream, int32_t id);
// The bits of id's wire form (1 to 33).
uint32_t mpEntityIdBits(int32_t id);
// Reads one wire form into id. False, and id -1, when the stream ends
// before the whole form was read.
bool mpReadEntityId(ds::BIT_STREAM& stream, int32_t& id);

// A synchronised object registered under a network entity id; it leads to
// its entity (null for objects that are not entities).
struct mpSYNC_RECORD {
    int32_t netId = mpENTITY_ID_NONE;
    entENTITY* entity = nullptr;
    // The replicated-object state the record belongs to (mp/mp_sync_state.h);
    // null for plain records.
    mpSYNC_STATE* state = nullptr;
};

class mpENTITY_MAP {
public:
    mpENTITY_MAP();
    ~mpENTITY_MAP();
    mpENTITY_MAP(const mpENTITY_MAP&) = delete;
    mpENTITY_MAP& operator=(const mpENTITY_MAP&) = delete;

    // The current machine's network manager.
    static mpENTITY_MAP& Get();

    // Registers the record under its id. False for -1, a null record, or an
    // id already taken by another record.
    bool Register(mpSYNC_RECORD* record);
    // Forgets the id (nothing when it is not registered).
    void Release(int32_t id);
    void Clear();
    // The record registered under id; null when absent (and for -1).
    mpSYNC_RECORD* FindByUid(int32_t id) const;
    // The first record whose entity is entity; null when none.
    mpSYNC_RECORD* FindByEntity(const entENTITY* entity) const;
    int32_t GetCount() const;
    // Every registered record, in ascending order of id.
    void GetRecords(dsVECTOR<mpSYNC_RECORD*>& out) const;
    // The id an object registered by name gets: ownerless (top byte 0xFF)
    // with a serial taken from the name's hash; on a collision with a
    // registered id, the next free serial. Machines that register the same
    // names in the same order agree on the ids.
    int32_t MakeNamedId(const char* name) const;

    // The session's index of the local client; -1 while it has none.
    int32_t GetLocalClientId() const { return m_localClientId; }
    void SetLocalClientId(int32_t id) { m_localClientId = id; }
    // A session is running (bit 0x2 of the manager's state word).
    bool IsSessionRunning() const { return m_sessionRunning; }
    void SetSessionRunning(bool on) { m_sessionRunning = on; }
    // This machine is the session's host.
    bool IsHost() const { return m_host; }
    void SetHost(bool on) { m_host = on; }
    // The session's index of the host's client; -1 while it is not known
    // (messages only the host may send are then refused from others).
    int32_t GetHostClientId() const { return m_hostClientId; }
    void SetHostClientId(int32_t id) { m_hostClientId = id; }
    // The clients that have joined, bit n for client index n.
    uint64_t GetJoinedClientMask() const { return m_joinedClients; }
    // The client mask of the manager: the joined clients, all 64 bits.
    uint64_t GetClientMask() const { return m_joinedClients; }
    // Client c (0..63) has joined; false for any other index.
    bool IsClientJoined(int32_t client) const
    {
        return client >= 0 && client < 64 && ((m_joinedClients >> client) & 1u) != 0;
    }
    void SetJoinedClientMask(uint64_t mask) { m_joinedClients = mask; }
    // Asks for the object with the id to be destroyed on every machine (the
    // world synchronisation sends it to the machine that owns it). Each id
    // is asked for once; the ids asked for, oldest first.
    void RequestDestroy(int32_t id);
    const dsVECTOR<int32_t>& GetDestroyRequests() const { return m_destroyRequests; }

    // The id the world synchronisation is restoring an object under; -1
    // while it restores none.
    int32_t GetRestoringId() const { return m_restoringId; }
    void SetRestoringId(int32_t id) { m_restoringId = id; }

private:
    struct IMPL;
    IMPL* m_impl;
    dsVECTOR<int32_t> m_destroyRequests;
    int32_t m_localClientId = -1;
    int32_t m_restoringId = -1;
    int32_t m_hostClientId = -1;
    uint64_t m_joinedClients = 0;
    bool m_sessionRunning = false;
    bool m_host = false;
};

// The network entity id of an entity: the id its record is registered under
// in the network manager's map; -1 for null or an entity without one.
int32_t mpGetEntityNetId(const entENTITY* entity);
