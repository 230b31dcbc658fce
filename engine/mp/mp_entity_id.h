// Network entity ids: their compact wire form, the network manager's map
// from id to entity record (the world's entity registry), and an entity's
// id.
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
// World entity ids, as the registry assigns them, keep the owner in bits
// 16 and up: (creating client << 16) | 16-bit serial for an own entity, and
// 0x3F0000 | serial for the level's shared farm entities, which every
// machine registers from the same data in the same order. Such ids travel
// in the same wire form (the whole low 24 bits are the serial there).
//
// The map is the network manager's, one per machine (mp/mp_machine.h):
// one `mpENTITY_RECORD` per id with the local object, the entity's name,
// the clients told of it and holding it alive, and its place in the world's
// event domain. Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class mpSYNC_STATE;
class mpMANAGED_EVENT_DOMAIN;
class mpSYNC_SCRIPT;
class mpENTITY_MAP;
class dsVECTOR_PARAM_LIST;

inline constexpr int32_t mpENTITY_ID_NONE = -1;

// The wire form's field widths and short-serial limits.
inline constexpr uint32_t mpENTITY_ID_OWNER_BITS = 6;
inline constexpr uint32_t mpENTITY_ID_SERIAL_BITS = 24;
inline constexpr uint32_t mpENTITY_ID_SERIAL_MASK = 0xFFFFFF;
inline constexpr uint32_t mpENTITY_ID_SHORT_OWNED = 511;
inline constexpr uint32_t mpENTITY_ID_SHORT_OWNERLESS = 4095;

// Appends the wire form of id. Inline: every record of every message with
// an entity writes one.
inline void mpWriteEntityId(ds::BIT_STREAM& stream, int32_t id);
// The bits of id's wire form (1 to 33).
uint32_t mpEntityIdBits(int32_t id);
// Reads one wire form into id. False, and id -1, when the stream ends
// before the whole form was read. Inline where the stream holds the
// longest form; the field-by-field read near the end is
// mpReadEntityIdSlow.
inline bool mpReadEntityId(ds::BIT_STREAM& stream, int32_t& id);
bool mpReadEntityIdSlow(ds::BIT_STREAM& stream, int32_t& id);

// A synchronised object registered under a network entity id; it leads to
// its entity (null for objects that are not entities).
struct mpSYNC_RECORD {
    int32_t netId = mpENTITY_ID_NONE;
    entENTITY* entity = nullptr;
    // The replicated-object state the record belongs to (mp/mp_sync_state.h);
    // null for plain records.
    mpSYNC_STATE* state = nullptr;
    // What the registry sets: the member index in the world's event domain
    // (-1 none) and whether another client keeps the entity alive.
    int32_t domainIndex = -1;
    bool shared = false;
};

// The owner of the farm entities, and the snapshot size of one entity.
inline constexpr int32_t mpFARM_OWNER = 63;
inline constexpr uint32_t mpSNAPSHOT_BYTES = 512;
// The owner of a world entity id: bits 16 and up, arithmetic.
inline int32_t mpEntityOwner(int32_t id) { return id >> 16; }
inline int32_t mpFarmId(int32_t serial) { return int32_t(0x3F0000u | uint32_t(serial & 0xFFFF)); }

// Flags of an entity record.
inline constexpr uint32_t mpENTITY_STATIC = 0x1;               // farm record registered before the world began
inline constexpr uint32_t mpENTITY_REMOVED = 0x2;              // removed, or marked for removal during a join
inline constexpr uint32_t mpENTITY_DESTROY_ANNOUNCED = 0x4;    // DestroyEntity acted
inline constexpr uint32_t mpENTITY_PRISTINE = 0x8;             // still as loaded
inline constexpr uint32_t mpENTITY_DESTROY_REQUESTED = 0x10;   // DestroyRecord ran

// One synchronised entity the machine knows.
struct mpENTITY_RECORD {
    int32_t id = mpENTITY_ID_NONE;
    // The local object; null while the entity has none here.
    mpSYNC_RECORD* object = nullptr;
    dsSTRING name;
    uint32_t flags = 0;
    // The clients sent its creation, and those that keep it alive.
    uint64_t sentMask = 0;
    uint64_t presenceMask = 0;
    // How many entries of the world history the object was given.
    int32_t historyPos = 0;
    int32_t domainIndex = -1;
    // The object's state at its last creation message (at most 512 bytes).
    std::vector<uint8_t> stateBytes;

    // The presence mask holds a client other than `localClient`.
    bool IsShared(int32_t localClient) const
    {
        const uint64_t local = localClient >= 0 && localClient < 64 ? uint64_t(1) << localClient : 0;
        return (presenceMask & ~local) != 0;
    }
};

// What happened to the world's event domain, replayed onto objects that
// arrive late, in this order.
enum class mpWORLD_HISTORY : uint8_t { DOMAIN_STARTED, PREPARE, FINISH, CLIENT_JOINED, CLIENT_LEFT, HOST_CHANGED };

// A message of the world the registry hands to the world synchronisation.
enum class mpWORLD_OUT_KIND : uint8_t {
    ENTITY_CREATION,   // SYNC_RT_ENTITY: info is a REPLICATE_INFO value, state the snapshot
    DESTROY_ENTITY,    // SYNC_DESTROY_ENTITY
    SET_FARM_STATE,    // SYNC_SET_FARM_STATE {id, present}
    DOMAIN_DESTROY     // the domain event msgDestroyEntity {id}
};
struct mpWORLD_OUT {
    mpWORLD_OUT_KIND kind = mpWORLD_OUT_KIND::DESTROY_ENTITY;
    uint64_t mask = 0;
    int32_t id = mpENTITY_ID_NONE;
    bool present = false;
    dsDATA info;
    std::vector<uint8_t> state;
};

// How the registry reaches the entity farm's seeds, which live above it:
// create the entity of the seed filed under an id (its object registers
// itself through AttachObject; false without such a seed), and remove that
// seed (false without one). The farm seeds install them.
// The third clears the id of the seed filed under it and disables the seed,
// answering it (null without one).
class FARM_SEED;
struct mpFARM_SEED_HOOKS {
    bool (*createFromSeed)(int32_t id) = nullptr;
    bool (*removeSeed)(int32_t id) = nullptr;
    FARM_SEED* (*detachSeed)(int32_t id) = nullptr;
};

// How the network manager reaches the session sync object, which lives
// above it (mpactor/mp_sync_script.h): make one for a starting world (it
// attaches to the world's domain), and ask every machine to create the
// entity a script-synchronisation "evtCreateEntity" names (false: not
// sent). The sync object's start-up installs them.
struct mpSESSION_SCRIPT_HOOKS {
    std::shared_ptr<mpSYNC_SCRIPT> (*make)(mpENTITY_MAP& world) = nullptr;
    bool (*requestCreation)(mpENTITY_MAP& world, const dsVECTOR_PARAM_LIST& params) = nullptr;
};

class mpENTITY_MAP {
public:
    mpENTITY_MAP();
    ~mpENTITY_MAP();
    mpENTITY_MAP(const mpENTITY_MAP&) = delete;
    mpENTITY_MAP& operator=(const mpENTITY_MAP&) = delete;

    // The current machine's network manager.
    static mpENTITY_MAP& Get();

    // Files the object under the id it carries (a plain record: no name,
    // no masks). False for -1, a null record, or an id whose record has
    // another object.
    bool Register(mpSYNC_RECORD* record);
    // Forgets the id and its record (nothing when it is not registered).
    void Release(int32_t id);
    // Forgets every record, the allocators, the history, the domain, the
    // static list and checksum, the outgoing messages, and the world
    // synchronisation's flags and masks.
    void Clear();
    // The object registered under id; null when absent, when the record has
    // no object here (and for -1).
    mpSYNC_RECORD* FindByUid(int32_t id) const;
    // The record of the id, with or without object; null when absent.
    mpENTITY_RECORD* FindRecord(int32_t id) const;

    // --- the world's entity registry ---
    // A new id for the object: an own id (local client << 16 | serial, not
    // reused before 256 other own ids were released) or, isFarm, a farm id
    // 0x3F0000 | serial. A farm entity is refused (-1) once the world began
    // unless a domain event is being applied (APP_APPLYING_HOST_STATE); it
    // is then named "%s_u%x" (name, serial). Before the world began a farm
    // entity's name enters the static-name checksum and the static list.
    // -1 also when the allocator is exhausted; no record is filed then.
    int32_t RegisterNewEntity(const char* name, mpSYNC_RECORD* object, bool isFarm);
    // Files the object under an id another machine assigned (a farm id's
    // name becomes "%s_u%x"). False, nothing filed, for -1, an owner that is
    // neither the farm, this machine's client nor a joined client, or an id
    // whose record holds another object.
    bool RegisterEntityWithId(mpSYNC_RECORD* object, const char* name, int32_t id);
    // Gives a record its object again (a farm seed's re-creation) and
    // replays the history it missed; false for an unknown or removed id.
    bool AttachObject(int32_t id, mpSYNC_RECORD* object);
    // The object leaves, the record stays (farmed out here).
    void DetachObject(int32_t id);
    // The object is released here: an own entity's destruction goes to the
    // others, then the record is retired (RemoveRecord).
    void Unregister(int32_t id);
    void UnregisterById(int32_t id);
    // Asks every machine to destroy the entity, once (flag 0x4): a farm
    // entity through the domain event (at once inside one, or with no other
    // client joined); an own entity is destroyed here and, once the world
    // is joined, announced to the others; another client's entity is left
    // alone.
    void DestroyEntity(int32_t id);
    // Destroys what the record stands for here (the object's OnWorldDestroy,
    // or the farm's seed and the record).
    void DestroyRecord(mpENTITY_RECORD& record);
    // Retires the record: own serials go back to the allocator (delayed),
    // another client's record keeps its id unless destruction was
    // requested, a domain member leaves the domain and gets id -1.
    void RemoveRecord(mpENTITY_RECORD& record);
    // The local client's presence bit becomes !released, told to the others.
    void SetFarmState(int32_t id, bool released);

    // The world begins: the farm ids and the domain start afresh and the
    // farm entities registered before it (the static list) get their ids
    // again in their order, so every machine that loaded the same level
    // agrees. Answers the number of static entities.
    int32_t StartWorld();
    // The level ended: farm entities register as static ones again until
    // the next StartWorld (the static list keeps the objects still alive).
    void EndWorld() { m_worldBegun = false; }
    bool HasWorldBegun() const { return m_worldBegun; }
    // CRC-32 (zlib, from 0) of the static farm entities' names, in their
    // order; computed afresh by StartWorld.
    uint32_t GetStaticChecksum() const { return m_staticChecksum; }
    int32_t GetStaticCount() const;
    // Appends to the world history and gives the entry to every domain
    // member that has an object.
    void AppendHistory(mpWORLD_HISTORY kind, int32_t client);
    int32_t GetHistoryLength() const;
    // Gives the record's object the history entries it has not had.
    void ReplayHistory(mpENTITY_RECORD& record);
    // Creates the entity from the farm's seed of the record's id, while the
    // replicating bit is set; false without a seed.
    bool CreateFromSeed(mpENTITY_RECORD& record);
    // Process-wide: every machine's farm is reached the same way.
    static void SetFarmSeedHooks(const mpFARM_SEED_HOOKS& hooks);
    static const mpFARM_SEED_HOOKS& GetFarmSeedHooks();
    // The domain member at index; null for a retired or absent one.
    mpENTITY_RECORD* GetDomainMember(int32_t index) const;
    int32_t GetDomainSize() const;
    // The joined clients other than the local one.
    uint64_t GetAnnounceMask() const;
    // The last world messages the registry sent (at most 64, oldest
    // first; none for an empty mask). They leave at once through the world
    // synchronisation (mp/mp_world_sync.h); this is what went out.
    const std::vector<mpWORLD_OUT>& GetOutgoing() const { return m_outgoing; }
    void ClearOutgoing() { m_outgoing.clear(); }

    // --- the world synchronisation (mp_world_sync_manager.cpp) ---
    // Flags: active (Start to Stop), begun (Begin), joined (the local
    // client joined the world's domain), ready (CheckReady succeeded).
    static constexpr uint32_t kSyncActive = 0x1;
    static constexpr uint32_t kSyncBegun = 0x2;
    static constexpr uint32_t kSyncJoined = 0x4;
    static constexpr uint32_t kSyncReady = 0x8;
    // The manager's own member index in the world's domain (records use
    // 0 and up).
    static constexpr int32_t kManagerMember = 0x7FFF;
    // Starts the world: client values -1, Reset, the static list registered
    // again (StartWorld), flags active, the stream masks clear, waitMask =
    // joinMask without the local client. Without other clients in the join
    // mask the local client joins at once (a local game is then ready);
    // otherwise it joins at Begin. Messages to clients 32 and above never
    // leave (sends take the low 32 bits of the masks).
    void Start(int32_t hostClient, int32_t localClient, uint64_t joinMask);
    // Flags begun (SYNC_START_STREAMING is accepted from now); the local
    // client joins when it has not yet: its world streams to the others.
    void Begin();
    // Stops announcing: announceMask empty, the world's state bits clear.
    void End();
    // Back to inactive; twice does the work once.
    void Stop();
    // Inactive and empty; the static list and the listeners stay.
    void Reset();
    // A client left the session: it is no longer waited for, the others
    // forget it and its entities go (also mid-stream).
    void OnClientLeft(int32_t client);
    // Another client joined the session: it is announced to and streamed
    // the world once the local client has joined.
    void OnClientJoined(int32_t client);
    // Ready once every waited client ended its stream and confirmed ours:
    // "MPWorldReady" fires once per Start.
    void CheckReady();
    // "mp: world ready, N clients, M entities" on the debug output.
    void SayWorldReady() const;
    // SYNC_START_STREAMING, own entities' creations, farm states,
    // SYNC_END_INITIAL_SYNC to the low 32 bits of mask.
    void SendWorldTo(uint64_t mask);
    uint32_t GetSyncFlags() const { return m_syncFlags; }
    bool IsSyncActive() const { return (m_syncFlags & kSyncActive) != 0; }
    bool IsWorldReady() const { return (m_syncFlags & kSyncReady) != 0; }
    uint64_t GetWaitMask() const { return m_waitMask; }
    uint64_t GetStreamMask() const { return m_streamMask; }
    uint64_t GetEndSyncMask() const { return m_endSyncMask; }
    uint64_t GetConfirmMask() const { return m_confirmMask; }
    int32_t GetOwnMemberIndex() const { return m_ownMember; }
    // The events fired since Start ("MPWorldSyncronized", "MPWorldJoined",
    // "MPWorldReady"), in order.
    const std::vector<dsSTRING>& GetFiredEvents() const { return m_firedEvents; }
    // The client whose SYNC_RT_ENTITY is being applied; -1 otherwise.
    int32_t GetApplyingSender() const { return m_applyingSender; }
    // Per-client values of the client updater (index 0-31, -1 unset); 0
    // for a negative index.
    int32_t GetClientValue(int32_t index) const;
    void SetClientValue(int32_t index, int32_t value);
    // A listener of the world's domain events, kept once; its index.
    class EVENT_LISTENER {
    public:
        virtual ~EVENT_LISTENER() = default;
        virtual void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) = 0;
    };
    int32_t AddEventListener(EVENT_LISTENER* listener);
    void RemoveEventListener(EVENT_LISTENER* listener);
    // The session sync object: made by the installed hook when the world
    // starts, right after the world synchronisation's own listener, so it
    // has the same listener id on every machine; dropped at Reset and with
    // the manager. Null outside a session or without the hook.
    mpSYNC_SCRIPT* GetSessionSyncScript() const { return m_sessionScript.get(); }
    // Process-wide: every machine makes its session sync object the same way.
    static void SetSessionScriptHooks(const mpSESSION_SCRIPT_HOOKS& hooks);
    static const mpSESSION_SCRIPT_HOOKS& GetSessionScriptHooks();
    // The machine's event domain and the world synchronisation's listener
    // id in it (-1 before Start); mp_world_sync.h.
    mpMANAGED_EVENT_DOMAIN& GetEventDomain();
    int32_t GetWorldListenerId() const;
    // A domain event executes here (the manager's domain member).
    void ExecuteDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload);
    // What the "SYNC_WORLD" handlers do, from `sender`.
    void OnStartStreaming(int32_t sender);
    void OnEndInitialSync(int32_t sender);
    void OnSyncConfirm(int32_t sender);
    void OnRtEntity(int32_t sender, ds::BIT_STREAM& record);
    void OnSetFarmState(int32_t sender, ds::BIT_STREAM& record);
    void OnDestroyEntity(int32_t sender, ds::BIT_STREAM& record);
    // World messages dropped (bad record, unknown kind or id, a sender that
    // does not own the id or is not streaming).
    uint64_t GetWorldDropCount() const { return m_worldDrops; }
    void CountWorldDrop() { ++m_worldDrops; }

    // The world synchronisation is restoring or replicating entities: a
    // pending id (GetRestoringId) is then registered as a replicated one.
    static constexpr uint32_t kRestoring = 0x04000000;
    static constexpr uint32_t kReplicating = 0x10000000;
    uint32_t GetWorldBits() const { return m_worldBits; }
    void SetWorldBits(uint32_t bits) { m_worldBits = bits; }
    // The first record whose entity is entity; null when none.
    mpSYNC_RECORD* FindByEntity(const entENTITY* entity) const;
    int32_t GetCount() const;
    // Every registered record, in ascending order of id.
    void GetRecords(dsVECTOR<mpSYNC_RECORD*>& out) const;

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

    // The pending id: the one the world synchronisation is restoring or
    // creating an object under; -1 while there is none.
    int32_t GetRestoringId() const { return m_restoringId; }
    void SetRestoringId(int32_t id) { m_restoringId = id; }

private:
    struct IMPL;
    void Send(mpWORLD_OUT_KIND kind, uint64_t mask, int32_t id, bool present = false);
    void SendOut(mpWORLD_OUT&& out);
    void SendEntityCreation(uint64_t mask, mpENTITY_RECORD& record);
    int32_t JoinDomain(mpENTITY_RECORD& record);
    void LeaveDomain(mpENTITY_RECORD& record);
    void RefreshShared(mpENTITY_RECORD& record) const;
    void ForgetStatic(const mpSYNC_RECORD* object);
    void OnLocalJoined();
    void FireWorldEvent(const char* name);
    void RemoveClientEntities(uint64_t mask);
    IMPL* m_impl;
    std::vector<EVENT_LISTENER*> m_listeners;
    std::shared_ptr<mpSYNC_SCRIPT> m_sessionScript;
    std::vector<dsSTRING> m_firedEvents;
    int32_t m_clientValues[32];
    uint64_t m_announceMask = 0;
    uint64_t m_endSyncMask = 0;
    uint64_t m_confirmMask = 0;
    uint64_t m_waitMask = 0;
    uint64_t m_streamMask = 0;
    uint64_t m_worldDrops = 0;
    uint32_t m_syncFlags = 0;
    int32_t m_ownMember = -1;
    int32_t m_applyingSender = -1;
    std::vector<mpWORLD_OUT> m_outgoing;
    uint32_t m_staticChecksum = 0;
    uint32_t m_worldBits = 0;
    bool m_worldBegun = false;
    int32_t m_localClientId = -1;
    int32_t m_restoringId = -1;
    int32_t m_hostClientId = -1;
    uint64_t m_joinedClients = 0;
    bool m_sessionRunning = false;
    bool m_host = false;
};

// The network entity id of an entity: the id its record is registered
// under in the network manager's map, else the id the first syncable
// identity of its property tree holds (children searched before their
// container; the actor side installs that search, mpSetEntityNetIdSource);
// -1 for null or an entity without one.
int32_t mpGetEntityNetId(const entENTITY* entity);
// The search of an entity's own identity: answers its id, -1 for none.
using mpENTITY_NET_ID_SOURCE = int32_t (*)(const entENTITY* entity);
void mpSetEntityNetIdSource(mpENTITY_NET_ID_SOURCE source);

inline void mpWriteEntityId(ds::BIT_STREAM& stream, int32_t id)
{
    if (id == mpENTITY_ID_NONE) {
        stream.Write(1, 1);
        return;
    }
    // The flags and the owner go out as one field, first bit lowest: 0 (an
    // id follows), the ownerless flag, the owner (6 bits, owned ids only),
    // the short-serial flag; then the serial.
    const uint32_t bits = uint32_t(id);
    const bool ownerless = (bits >> 24) >= 0x80;
    const uint32_t serial = bits & mpENTITY_ID_SERIAL_MASK;
    const uint32_t limit = ownerless ? mpENTITY_ID_SHORT_OWNERLESS : mpENTITY_ID_SHORT_OWNED;
    const bool isShort = serial < limit;
    uint32_t head = ownerless ? 0x2u : ((bits >> 24) & ((1u << mpENTITY_ID_OWNER_BITS) - 1)) << 2;
    const uint32_t flagBit = ownerless ? 2 : 2 + mpENTITY_ID_OWNER_BITS;
    head |= uint32_t(isShort) << flagBit;
    // The serial follows the head's last bit, in one field (at most 33
    // bits: the bits of the two writes in order).
    const uint32_t headBits = flagBit + 1;
    const uint32_t serialBits = isShort ? uint32_t(std::bit_width(limit)) : mpENTITY_ID_SERIAL_BITS;
    stream.Write64(head | uint64_t(serial) << headBits, headBits + serialBits);
}

inline bool mpReadEntityId(ds::BIT_STREAM& stream, int32_t& id)
{
    // With the longest form's 33 bits in the stream, no field can be cut:
    // they are all taken from one look at them.
    uint64_t bits = 0;
    if (!stream.Peek64(bits, 33))
        return mpReadEntityIdSlow(stream, id);
    if (bits & 1) {
        id = mpENTITY_ID_NONE;
        stream.SetBitPos(stream.GetBitPos() + 1);
        return true;
    }
    const bool ownerless = (bits >> 1) & 1;
    const uint32_t headBits = ownerless ? 3 : 3 + mpENTITY_ID_OWNER_BITS;
    const bool isShort = (bits >> (headBits - 1)) & 1;
    const uint32_t limit = ownerless ? mpENTITY_ID_SHORT_OWNERLESS : mpENTITY_ID_SHORT_OWNED;
    const uint32_t serialBits = isShort ? uint32_t(std::bit_width(limit)) : mpENTITY_ID_SERIAL_BITS;
    const uint32_t serial = uint32_t(bits >> headBits) & ((1u << serialBits) - 1);
    const uint32_t owner = ownerless ? 0 : uint32_t(bits >> 2) & ((1u << mpENTITY_ID_OWNER_BITS) - 1);
    stream.SetBitPos(stream.GetBitPos() + headBits + serialBits);
    id = int32_t((ownerless ? 0xFF000000u : owner << 24) | serial);
    return true;
}
