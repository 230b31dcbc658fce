#include "engine/mp/net_relay.h"

#include <algorithm>
#include <cstring>

#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_clock.h"

namespace net {
namespace {

// A stream rewound for writing for `client`, keeping its buffer: the
// datagram path writes every message through a few such streams.
void RelayRewindStream(NET_STREAM& stream, int32_t client)
{
    stream.ResetForWrite(std::max<uint32_t>(stream.OwnsBuffer() ? stream.GetCapacity() : 0u, 512u));
    stream.SetClientIndex(client);
}

std::vector<MESSAGE_TYPE>& RelayTypeTable()
{
    static std::vector<MESSAGE_TYPE>* table = new std::vector<MESSAGE_TYPE>();
    return *table;
}

int32_t gRelaySlot = -1;

// Sets the slot global for the reading or building of one link's datagram.
class RELAY_SLOT_SCOPE {
public:
    explicit RELAY_SLOT_SCOPE(int32_t slot) : m_previous(gRelaySlot) { gRelaySlot = slot; }
    ~RELAY_SLOT_SCOPE() { gRelaySlot = m_previous; }
    RELAY_SLOT_SCOPE(const RELAY_SLOT_SCOPE&) = delete;
    RELAY_SLOT_SCOPE& operator=(const RELAY_SLOT_SCOPE&) = delete;

private:
    int32_t m_previous;
};

dsSTRID RelayMessageIdKey()
{
    static const dsSTRID key = mp::PackerKey("relayMessageId", "net_relay");
    return key;
}

void RelayWriteId(ds::BIT_STREAM& stream, int32_t id)
{
    mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(RelayMessageIdKey(), stream, MESSAGE_ID(id));
}

void RelayWrite16(ds::BIT_STREAM& stream, uint16_t value)
{
    stream.Write(stream.GetByteSwap() ? uint16_t(__builtin_bswap16(value)) : value, 16);
}
bool RelayRead16(ds::BIT_STREAM& stream, uint16_t& value)
{
    uint32_t raw = 0;
    if (!stream.Read(raw, 16))
        return false;
    value = uint16_t(raw);
    if (stream.GetByteSwap())
        value = __builtin_bswap16(value);
    return true;
}
void RelayWrite64(ds::BIT_STREAM& stream, uint64_t value)
{
    if (stream.GetByteSwap())
        value = __builtin_bswap64(value);
    stream.Write(uint32_t(value), 32);
    stream.Write(uint32_t(value >> 32), 32);
}
bool RelayRead64(ds::BIT_STREAM& stream, uint64_t& value)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!stream.Read(low, 32) || !stream.Read(high, 32))
        return false;
    value = uint64_t(low) | (uint64_t(high) << 32);
    if (stream.GetByteSwap())
        value = __builtin_bswap64(value);
    return true;
}

uint64_t RelayBit(int32_t index) { return uint64_t(1) << index; }

uint32_t RelayBitsLeft(const ds::BIT_STREAM& stream)
{
    const uint64_t total = uint64_t(stream.GetCapacity()) * 8u;
    return total > stream.GetBitPos() ? uint32_t(total - stream.GetBitPos()) : 0u;
}

// Reads a payload of `type` into `out`; false when it did not read back.
bool RelayReadPayload(const dsDATA_TYPE* type, ds::BIT_STREAM& stream, dsDATA& out)
{
    if (!type) {
        out = dsDATA();
        return true;
    }
    const uint64_t failures = mpRecordReadFailures();
    out.ReadTyped(type, &stream, nullptr);
    return !stream.IsOverflow() && mpRecordReadFailures() == failures;
}

void RelayWritePayload(const dsDATA& payload, ds::BIT_STREAM& stream)
{
    if (const dsDATA_TYPE* type = payload.GetType())
        type->WriteBits(payload.Word(), &stream, nullptr);
}

// The payload of a message whose type this machine did not know when it
// came (or whose payload did not read back as that type): its bits as they
// came and the delivery kind its sender wrote, so that it can travel on
// and be read once the type is known. The bits are read back without the
// link's client-index translation (no interface message carries an index).
struct RELAY_RAW_PAYLOAD {
    static constexpr const char* kTypeName = "RELAY_RAW_PAYLOAD";
    int32_t kind = 0;
    uint32_t bits = 0;
    bool byteSwap = false;
    // The bits did not read back as the type known when they came: counted
    // then, they travel on and run nowhere here.
    bool unreadable = false;
    std::vector<uint8_t> bytes;

    void Write(ds::BIT_STREAM& stream) const
    {
        if (bits)
            stream.WriteBits(bytes.data(), bits);
    }
    // Never read as a record: a raw payload is taken off the wire by its
    // length (RELAY::ReadForeign).
    bool Read(ds::BIT_STREAM&) { return false; }
};

// Reads `bits` bits of `bytes` as `type`: true when they read back as it
// and fill exactly that length. The stream is the bytes' own, so nothing
// past them is ever read.
bool RelayReadBounded(const dsDATA_TYPE* type, const std::vector<uint8_t>& bytes, uint32_t bits, bool byteSwap,
                      dsDATA& out)
{
    ds::BIT_STREAM stream(bytes.data(), uint32_t(bytes.size()));
    stream.SetByteSwap(byteSwap);
    return RelayReadPayload(type, stream, out) && stream.GetBitPos() == bits;
}

// A message length: 12 bits below 4096, else a flag and 24 bits.
constexpr uint32_t kRelayShortLength = 12;
constexpr uint32_t kRelayLongLength = 24;

// The kind a receiver that does not know the type frames the message by:
// 3 unsequenced, 2 with a recipient mask from its origin, 1 to every link,
// 0 anything else (it travels, runs nowhere without the type).
uint32_t RelayWireKind(int32_t kind) { return kind >= 0 && kind <= 3 ? uint32_t(kind) : 0u; }

// A message that is not the relay's own goes as: its id, its wire kind (2
// bits), for kind 2 the recipient mask (in the writer's indices, whoever
// the origin), the payload's length in bits, the payload. `scratch` takes
// the payload first to count it.
void RelayWriteForeign(NET_STREAM& item, NET_STREAM& scratch, int32_t messageId, int32_t kind, const uint64_t* mask,
                       const dsDATA& payload)
{
    RelayWriteId(item, messageId);
    const uint32_t wireKind = RelayWireKind(kind);
    item.Write(wireKind, 2);
    if (wireKind == 2)
        RelayWrite64(item, mask ? *mask : 0);
    RelayRewindStream(scratch, item.GetClientIndex());
    scratch.SetByteSwap(item.GetByteSwap());
    RelayWritePayload(payload, scratch);
    const uint32_t bits = scratch.GetBitPos();
    if (bits < (1u << kRelayShortLength)) {
        item.Write(0u, 1);
        item.Write(bits, kRelayShortLength);
    } else {
        item.Write(1u, 1);
        item.Write(bits, kRelayLongLength);
    }
    item.WriteStream(scratch);
}

bool RelayReadLength(ds::BIT_STREAM& stream, uint32_t& bits)
{
    uint32_t isLong = 0;
    return stream.Read(isLong, 1) && stream.Read(bits, isLong ? kRelayLongLength : kRelayShortLength);
}

// The kind a message's entry travels and runs with: its type's, or for
// a type not known here the one its sender wrote.
int32_t RelayEntryKind(const MESSAGE_TYPE* type, const dsDATA& payload)
{
    if (type)
        return type->kind;
    const RELAY_RAW_PAYLOAD* raw = RelayRecordOf<RELAY_RAW_PAYLOAD>(payload);
    return raw ? raw->kind : 0;
}

// The payload as its type reads it: a raw one is read now (the type may
// have been registered since it came). False when the type is not known
// or the bits do not read back as it.
bool RelayResolvePayload(int32_t messageId, const dsDATA& payload, dsDATA& out)
{
    const RELAY_RAW_PAYLOAD* raw = RelayRecordOf<RELAY_RAW_PAYLOAD>(payload);
    if (!raw) {
        out = payload;
        return true;
    }
    const MESSAGE_TYPE* type = GetMessageType(messageId);
    return type && !raw->unreadable && RelayReadBounded(type->payloadType, raw->bytes, raw->bits, raw->byteSwap, out);
}

}   // namespace

// --- message-type table ---------------------------------------------------

bool RegisterRelayMessages()
{
    std::vector<MESSAGE_TYPE>& table = RelayTypeTable();
    if (!table.empty())
        return true;
    RegisterRelayRecordTypes();
    struct ROW {
        const char* name;
        int32_t kind;
        const dsDATA_TYPE* payload;
    };
    const ROW rows[] = {
        {"SetClientAndExecBlock", 0, nullptr},
        {"SetExecBlock", 0, nullptr},
        {"EmptyMessage", 0, nullptr},
        {"AddClient", 0, &mpRecordType<TOPOLOGY_REF>()},
        {"RemoveClient", 0, &mpRecordType<TOPOLOGY_DEREF>()},
        {"UpdateClient", 0, &mpRecordType<TOPOLOGY_UPDATE_REC>()},
        {"StartRouting", 0, &mpRecordType<SET_ROUTE_PATH>()},
        {"StopRouting", 0, &mpRecordType<NET_CLIENT_REF>()},
        {"InitStreaming", 2, &mpRecordType<STREAMING_INIT_REC>()},
        {"TransitReceipt", 0, &mpRecordType<DELIVERY_RECEIPT>()},
        {"ReleaseQueue", 1, &mpRecordType<EXEC_ID_REF>()},
        {"HostJoinNetwork", 2, &mpRecordType<CLIENT_JOIN_NETWORK>()},
        {"HostClientJoined", 2, &mpRecordType<CLIENT_JOIN_DECLARATION>()},
        {"HostExcommunicate", 2, &mpRecordType<NET_DISCONNECT_MSG>()},
        {"MigrateStart", 0, &mpRecordType<MIGRATE_START_STRUCT>()},
        {"NetworkHistory", 0, &mpRecordType<NETWORK_HISTORY>()},
        {"MigrateAbort", 0, &mpRecordType<EMPTY_DATA>()},
        {"MigrateCommit", 0, &mpRecordType<BOOL_STRUCT>()},
        {"MigrateReject", 0, &mpRecordType<EMPTY_DATA>()},
        {"MigrateFinalize", 2, &mpRecordType<MIGRATE_FINALIZE_STRUCT>()},
        {"EndMessage", 0, nullptr},
    };
    for (const ROW& row : rows) {
        MESSAGE_TYPE type;
        type.payloadType = row.payload;
        type.kind = row.kind;
        type.name = row.name;
        table.push_back(type);
    }
    SetEndMessageId(MESSAGE_ID(RELAY_END_MESSAGE));
    return true;
}

int32_t AddMessageType(int32_t kind, const dsDATA_TYPE* payloadType, const char* name, const dsDATA& defaultValue,
                       uint8_t flag)
{
    RegisterRelayMessages();
    MESSAGE_TYPE type;
    type.payloadType = payloadType;
    type.kind = kind;
    type.defaultValue = defaultValue;
    type.name = name ? name : "";
    type.flag = flag;
    RelayTypeTable().push_back(type);
    return int32_t(RelayTypeTable().size()) - 1;
}

int32_t GetMessageTypeCount() { return int32_t(RelayTypeTable().size()); }

const MESSAGE_TYPE* GetMessageType(int32_t id)
{
    const std::vector<MESSAGE_TYPE>& table = RelayTypeTable();
    return id >= 0 && size_t(id) < table.size() ? &table[size_t(id)] : nullptr;
}

int32_t RelayCurrentSlot() { return gRelaySlot; }

// --- relay --------------------------------------------------------------------

RELAY::RELAY(RELAY_TRANSPORT& transport, const uint8_t stationId[16]) : m_transport(transport)
{
    std::memcpy(m_stationId, stationId, sizeof(m_stationId));
    for (int32_t& slot : m_slots)
        slot = -1;
    RegisterRelayMessages();
}

RELAY::~RELAY() { Stop(); }

void RELAY::Start(int32_t slot, int32_t hostSlot, uint16_t firstExecId)
{
    Stop();
    m_events.Clear();
    if (slot < 0 || slot >= kRelayMaxSlots)
        return;
    m_nextExecId = firstExecId;
    // The table never moves: a datagram being read holds its link's
    // translation table while new records are set up.
    m_clients.reserve(kRelayMaxClients);
    m_clients.resize(1);
    RELAY_CLIENT& local = m_clients[0];
    local.flags = RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED | RELAY_CLIENT_EXEC_BASE;
    local.slot = slot;
    std::memcpy(local.stationId, m_stationId, sizeof(m_stationId));
    local.lastExecuted = uint16_t(m_nextExecId - 1);
    local.confirmed = ~uint64_t(0);
    m_slots[slot] = 0;
    m_localIndex = 0;
    m_hostSlot = hostSlot;
    m_hostIndex = hostSlot == slot ? 0 : -1;
}

void RELAY::StartHost(uint32_t signature, uint16_t firstExecId)
{
    Start(0, 0, firstExecId);
    m_signature = signature & 0x7FFFu;
    m_history.push_back(RELAY_HISTORY_ENTRY{true, 0, 0});
    m_historyNext = 1;
    m_historyOn = true;
}

void RELAY::StartJoin(uint16_t firstExecId)
{
    Stop();
    m_events.Clear();
    m_nextExecId = firstExecId;
    // The table never moves: a datagram being read holds its link's
    // translation table while new records are set up.
    m_clients.reserve(kRelayMaxClients);
    m_clients.resize(1);
    RELAY_CLIENT& local = m_clients[0];
    local.flags = RELAY_CLIENT_IN_USE | RELAY_CLIENT_EXEC_BASE;
    local.slot = -1;
    std::memcpy(local.stationId, m_stationId, sizeof(m_stationId));
    local.lastExecuted = uint16_t(m_nextExecId - 1);
    local.confirmed = ~uint64_t(0);
    m_localIndex = 0;
}

void RELAY::Stop()
{
    m_clients.clear();
    for (int32_t& slot : m_slots)
        slot = -1;
    // The events already raised stay for PopEvent.
    m_localIndex = -1;
    m_hostIndex = -1;
    m_hostSlot = -1;
    m_currentLink = -1;
    m_pending = 0;
    m_admissionBlocked = false;
    m_signature = 0;
    m_migrationEnabled = false;
    m_migrating = false;
    m_proposed = -1;
    m_votes = 0;
    m_oldHost = -1;
    m_historyBase = 0;
    m_historyNext = 0;
    m_replaying = false;
    m_historyOn = false;
    m_historyBaseMask = 0;
    m_historyBroken = false;
    m_history.clear();
}

int32_t RELAY::FindClientByConnection(int connection) const
{
    if (connection < 0)
        return -1;
    for (size_t i = 1; i < m_clients.size(); ++i)
        if ((m_clients[i].flags & RELAY_CLIENT_IN_USE) && m_clients[i].connection == connection)
            return int32_t(i);
    return -1;
}

int32_t RELAY::AllocClient()
{
    for (size_t i = 1; i < m_clients.size(); ++i)
        if (!(m_clients[i].flags & RELAY_CLIENT_IN_USE)) {
            m_clients[i] = RELAY_CLIENT();
            return int32_t(i);
        }
    // Client indices stay below 32: the joined mask of host migration
    // carries only 32 bits.
    if (int32_t(m_clients.size()) >= kRelayMaxSlots)
        return -1;
    m_clients.emplace_back();
    return int32_t(m_clients.size()) - 1;
}

int32_t RELAY::FindClientByStation(const uint8_t stationId[16]) const
{
    for (size_t i = 1; i < m_clients.size(); ++i)
        if ((m_clients[i].flags & RELAY_CLIENT_IN_USE) &&
            std::memcmp(m_clients[i].stationId, stationId, sizeof(m_clients[i].stationId)) == 0)
            return int32_t(i);
    return -1;
}

bool RELAY::NextGen(const uint8_t stationId[16])
{
    for (auto& known : m_generations)
        if (std::memcmp(known.first.data(), stationId, 16) == 0) {
            known.second = !known.second;
            return known.second;
        }
    // Stations seen long ago are forgotten first; their next record starts
    // a fresh generation, which a link's stale reference cannot match by
    // identity anyway.
    if (m_generations.size() >= 256)
        m_generations.erase(m_generations.begin());
    m_generations.emplace_back(std::vector<uint8_t>(stationId, stationId + 16), true);
    return true;
}

int32_t RELAY::SetUpClient(const uint8_t stationId[16])
{
    const int32_t index = AllocClient();
    if (index < 0)
        return -1;
    RELAY_CLIENT& client = m_clients[size_t(index)];
    client.flags = RELAY_CLIENT_IN_USE;
    client.slot = -1;
    std::memcpy(client.stationId, stationId, sizeof(client.stationId));
    client.translation.Resize(kRelayMaxClients, -1);
    client.translation[0] = index;   // every relay's own index is 0
    client.topologySerial = m_datagramSerial;
    client.lastReceiveTime = GetTimeMs();
    client.gen = NextGen(stationId);
    // Every link must hear of the new client before it can name it.
    for (RELAY_CLIENT& other : m_clients)
        other.confirmed &= ~RelayBit(index);
    m_clients[0].confirmed = ~uint64_t(0);
    m_topologyChanged = true;
    return index;
}

int32_t RELAY::FirstFreeSlot() const
{
    for (int32_t slot = 0; slot < kRelayMaxSlots; ++slot)
        if (m_slots[slot] < 0)
            return slot;
    return -1;
}

uint64_t RELAY::JoinedMask() const
{
    uint64_t mask = 0;
    for (size_t i = 0; i < m_clients.size(); ++i)
        if ((m_clients[i].flags & (RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED)) ==
            (RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED))
            mask |= RelayBit(int32_t(i));
    return mask;
}

uint64_t RELAY::MemberMask() const
{
    uint64_t mask = JoinedMask();
    for (size_t i = 1; i < m_clients.size(); ++i)
        if (m_clients[i].flags & RELAY_CLIENT_LEAVING)
            mask &= ~RelayBit(int32_t(i));
    return mask;
}

uint64_t RELAY::StreamTargets() const
{
    uint64_t mask = 0;
    for (size_t i = 1; i < m_clients.size(); ++i) {
        const uint32_t flags = m_clients[i].flags;
        if ((flags & RELAY_CLIENT_IN_USE) && (flags & RELAY_CLIENT_STREAMING) &&
            !(flags & (RELAY_CLIENT_LEAVING | RELAY_CLIENT_LEFT)))
            mask |= RelayBit(int32_t(i));
    }
    return mask;
}

int32_t RELAY::AttachLink(int connection, int32_t slot, const uint8_t stationId[16])
{
    if (!IsRunning() || slot < 0 || slot >= kRelayMaxSlots || FindClientByConnection(connection) >= 0 ||
        connection < 0 || (stationId && IsExcommunicated(stationId)))
        return -1;
    // A client still held through a neighbour gets its direct link back;
    // the route ends at the next recomputation.
    const int32_t held = m_slots[slot];
    if (held > 0 && stationId) {
        RELAY_CLIENT& client = m_clients[size_t(held)];
        if ((client.flags & RELAY_CLIENT_LINKED) || client.connection >= 0 ||
            std::memcmp(client.stationId, stationId, sizeof(client.stationId)) != 0)
            return -1;
        client.flags |= RELAY_CLIENT_LINKED;
        client.connection = connection;
        client.linkTag = -1;
        AnnounceLink(held);
        return held;
    }
    if (m_slots[slot] >= 0)
        return -1;
    static const uint8_t kNoStation[16] = {};
    const uint8_t* station = stationId ? stationId : kNoStation;
    // A station another link announced already has its record.
    int32_t index = stationId ? FindClientByStation(stationId) : -1;
    if (index > 0) {
        const RELAY_CLIENT& known = m_clients[size_t(index)];
        if (known.connection >= 0 || (known.flags & RELAY_CLIENT_JOINED))
            return -1;
    } else
        index = SetUpClient(station);
    if (index < 0)
        return -1;
    RELAY_CLIENT& client = m_clients[size_t(index)];
    client.flags |= RELAY_CLIENT_JOINED | RELAY_CLIENT_LINKED;
    client.slot = slot;
    client.connection = connection;
    client.address = m_transport.LinkAddress(connection);
    client.lastReceiveTime = GetTimeMs();
    m_slots[slot] = index;
    if (slot == m_hostSlot)
        m_hostIndex = index;
    if (!(client.flags & RELAY_CLIENT_STREAMING))
        StartStreaming(index);
    AnnounceLink(index);
    return index;
}

int32_t RELAY::AttachPeer(int connection, const uint8_t stationId[16])
{
    if (!IsRunning() || connection < 0 || !stationId || FindClientByConnection(connection) >= 0 ||
        IsExcommunicated(stationId) || std::memcmp(stationId, m_stationId, sizeof(m_stationId)) == 0)
        return -1;
    int32_t index = FindClientByStation(stationId);
    if (index > 0 && m_clients[size_t(index)].connection >= 0)
        return -1;
    if (index < 0)
        index = SetUpClient(stationId);
    if (index < 0)
        return -1;
    RELAY_CLIENT& client = m_clients[size_t(index)];
    client.flags |= RELAY_CLIENT_LINKED;
    client.flags &= ~RELAY_CLIENT_TIMED_OUT;
    client.connection = connection;
    client.linkTag = -1;
    client.lastReceiveTime = GetTimeMs();
    const NET_ADDRESS address = m_transport.LinkAddress(connection);
    if (address != NET_ADDRESS())
        client.address = address;
    // A fresh link is told every client this relay announces.
    client.confirmed = 0;
    if (!(client.flags & RELAY_CLIENT_STREAMING))
        StartStreaming(index);
    AnnounceLink(index);
    return index;
}

void RELAY::AnnounceLink(int32_t index)
{
    RELAY_CLIENT& client = m_clients[size_t(index)];
    const bool linked = (client.flags & RELAY_CLIENT_LINKED) != 0;
    if (linked) {
        m_clients[0].links |= RelayBit(index);
        client.links |= 1u;
    } else {
        m_clients[0].links &= ~RelayBit(index);
        client.links &= ~uint64_t(1);
    }
    // Every other client learns whom this one links to, in order with the
    // local messages.
    dsDATA payload;
    TOPOLOGY_UPDATE_REC* update = RelayMakeRecord<TOPOLOGY_UPDATE_REC>(payload);
    update->index = index;
    update->hasLink = linked;
    update->isNeedRef = IsNeeded(index);
    client.reportedNeed = update->isNeedRef;
    QueueOwn(RELAY_UPDATE_CLIENT, JoinedMask() & ~RelayBit(index), StreamTargets(), payload);
    m_topologyChanged = true;
}

bool RELAY::DetachLink(int connection, bool departed, const char* reason)
{
    const int32_t index = FindClientByConnection(connection);
    if (index < 0)
        return false;
    RELAY_CLIENT& client = m_clients[size_t(index)];
    client.flags &= ~(RELAY_CLIENT_LINKED | RELAY_CLIENT_TIMED_OUT);
    client.connection = -1;
    client.linkTag = -1;
    client.sentDatagrams.clear();
    client.confirmed = 0;
    client.routedVia = 0;
    const uint64_t bit = RelayBit(index);
    // What it never acknowledged goes again, through a route or a new link.
    for (RELAY_QUEUE_ENTRY& entry : m_clients[0].queue)
        if (!(entry.acknowledged & bit))
            entry.sent &= ~bit;
    // The clients reached through it need a new route.
    for (RELAY_CLIENT& other : m_clients)
        if (other.routeVia == index)
            other.routeVia = -1;
    bool reachable = false;
    for (size_t i = 1; i < m_clients.size(); ++i)
        if (int32_t(i) != index && (m_clients[i].flags & RELAY_CLIENT_LINKED) && (m_clients[i].links & bit))
            reachable = true;
    AnnounceLink(index);
    const char* why = reason ? reason : departed ? "DEACTIVATED" : "LOST";
    client.flags &= ~RELAY_CLIENT_MIGRATION_CANDIDATE;
    if (m_migrating) {
        // A lost proposed host: its voters propose themselves again.
        m_votes &= ~bit;
        if (m_proposed == index)
            m_proposed = 0;
    }
    // Every link stops counting on it needing anybody.
    for (RELAY_CLIENT& other : m_clients)
        other.neededBy &= ~bit;
    const bool migrates = m_migrationEnabled && (index == m_hostIndex || index == m_oldHost);
    const bool member = (client.flags & RELAY_CLIENT_JOINED) && index != m_hostIndex;
    if (migrates)
        m_topologyChanged = true;
    else if (m_historyOn && member) {
        // The host decides a member's leave for everybody; another member
        // that still reaches it keeps it routed until the host's word.
        if (!reachable || (departed && m_hostIndex == 0))
            MarkDeparted(index, why);
    } else if (departed || !reachable || !(client.flags & RELAY_CLIENT_JOINED))
        ReleaseClient(index, why);
    // The last path to the host went with this link: the session ends here
    // with the link's reason.
    if (reason && !m_migrationEnabled && IsRunning() && m_hostIndex > 0 &&
        !(m_clients[size_t(m_hostIndex)].flags & RELAY_CLIENT_LINKED)) {
        const uint64_t hostBit = RelayBit(m_hostIndex);
        bool hostReachable = false;
        for (size_t i = 1; i < m_clients.size(); ++i)
            if ((m_clients[i].flags & RELAY_CLIENT_LINKED) && (m_clients[i].links & hostBit))
                hostReachable = true;
        if (!hostReachable) {
            Stop();
            RaiseStatus(kRelayEventStopped, -1, dsSTRID(why));
        }
    }
    return true;
}

void RELAY::RaiseStatus(int32_t kind, int32_t slot, const dsSTRID& reason)
{
    RELAY_EVENT_REF event(new RELAY_EVENT());
    event->kind = kind;
    event->slot = slot;
    event->reason = reason;
    m_events.PushBack(event);
}

void RELAY::ReleaseClient(int32_t index, const char* reason)
{
    RELAY_CLIENT& client = m_clients[size_t(index)];
    const bool wasHost = m_hostIndex == index;
    // Losing the host ends the session instead (event 5 below).
    if ((client.flags & RELAY_CLIENT_JOINED) && client.slot >= 0 && !wasHost)
        RaiseStatus(kRelayEventClientLeft, client.slot, dsSTRID(reason));
    if (client.slot >= 0)
        m_slots[client.slot] = -1;
    if (wasHost)
        m_hostIndex = -1;
    // The links that were told of it hear it withdrawn, under its
    // generation, so that a later record at the same index is not undone.
    for (size_t link = 1; link < m_clients.size(); ++link)
        if (int32_t(link) != index && (m_clients[link].flags & RELAY_CLIENT_LINKED))
            m_clients[link].removals.emplace_back(index, client.gen);
    client = RELAY_CLIENT();
    m_pending &= ~RelayBit(index);
    const uint64_t keep = ~RelayBit(index);
    // Nobody waits for it any more: its bits leave every kept message and
    // every mask.
    for (RELAY_CLIENT& other : m_clients) {
        for (RELAY_QUEUE_ENTRY& entry : other.queue) {
            entry.targets &= keep;
            entry.acknowledged &= keep;
            entry.sent &= keep;
            entry.sentWithPayload &= keep;
            entry.recipients &= keep;
        }
        other.links &= keep;
        other.neededBy &= keep;
        other.routeTargets &= keep;
        other.routedVia &= keep;
        other.receiptSentMask &= keep;
        if (other.routeVia == index)
            other.routeVia = -1;
        for (int32_t& mapped : other.translation)
            if (mapped == index)
                mapped = -1;
    }
    m_topologyChanged = true;
    // Without its host the session is over here.
    if (wasHost) {
        Stop();
        RaiseStatus(kRelayEventStopped, -1, dsSTRID(reason));
        return;
    }
    FoldHistory(index);
}

void RELAY::MarkDeparted(int32_t index, const char* reason)
{
    RELAY_CLIENT& client = m_clients[size_t(index)];
    if (client.flags & RELAY_CLIENT_LEAVING)
        return;
    client.flags |= RELAY_CLIENT_LEAVING;
    client.leaveReason = dsSTRID(reason);
    client.routeVia = -1;
    // Nothing waits for it any more, and nothing is forwarded to it.
    const uint64_t keep = ~RelayBit(index);
    for (RELAY_CLIENT& other : m_clients) {
        for (RELAY_QUEUE_ENTRY& entry : other.queue) {
            entry.targets &= keep;
            entry.sent &= keep;
            entry.sentWithPayload &= keep;
        }
        other.routeTargets &= keep;
        other.routedVia &= keep;
        if (other.routeVia == index)
            other.routeVia = -1;
    }
    m_topologyChanged = true;
}

void RELAY::DeclareDepartures()
{
    if (m_hostIndex != 0 || m_migrating || !m_historyOn)
        return;
    // Declared once (the left flag); the leave runs here too, in order
    // with the host's other messages.
    const uint32_t wanted = RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED | RELAY_CLIENT_LEAVING;
    for (size_t i = 1; i < m_clients.size(); ++i) {
        RELAY_CLIENT& client = m_clients[i];
        if ((client.flags & wanted) != wanted || (client.flags & RELAY_CLIENT_LEFT))
            continue;
        client.flags |= RELAY_CLIENT_LEFT;
        // The relay's own departure reasons tell the members it left
        // rather than was sent away.
        const bool lost = client.leaveReason == dsSTRID("LOST");
        SendExcommunicate(int32_t(i), dsSTRID(lost ? "LOST" : "DEACTIVATED"));
    }
}

void RELAY::FoldHistory(int32_t index)
{
    if (!m_historyOn || !IsRunning())
        return;
    const auto apply = [](uint64_t mask, const RELAY_HISTORY_ENTRY& entry) {
        if (entry.index < 0 || entry.index >= kRelayMaxClients)
            return mask;
        return entry.isJoin ? mask | RelayBit(entry.index) : mask & ~RelayBit(entry.index);
    };
    // Only applied entries fold; pending ones wait for an election's end.
    // The newest kRelayHistoryKept applied ones stay too: a member that
    // missed the host's last declarations before losing it is sent them
    // by the candidates ("NetworkHistory").
    const int32_t applied = std::clamp(m_historyNext - m_historyBase, 0, int32_t(m_history.size()));
    int32_t last = -1;
    for (int32_t k = 0; k < applied; ++k)
        if (m_history[size_t(k)].index == index)
            last = k;
    const int32_t fold = std::min(last + 1, applied - kRelayHistoryKept);
    for (int32_t k = 0; k < fold; ++k)
        m_historyBaseMask = apply(m_historyBaseMask, m_history[size_t(k)]);
    if (fold > 0) {
        m_history.erase(m_history.begin(), m_history.begin() + fold);
        m_historyBase += fold;
    }
    uint64_t mask = m_historyBaseMask;
    for (int32_t k = 0; k < applied - std::max(fold, 0); ++k)
        mask = apply(mask, m_history[size_t(k)]);
    if (m_historyNext < m_historyBase || mask != JoinedMask())
        m_historyBroken = true;
}

bool RELAY::Excommunicate(int32_t slot, const dsSTRID& reason)
{
    if (!IsRunning() || slot < 0 || slot >= kRelayMaxSlots || m_slots[slot] < 0)
        return false;
    return SendExcommunicate(m_slots[slot], reason);
}

bool RELAY::SendExcommunicate(int32_t index, const dsSTRID& reason)
{
    // Only the host's word counts; the others would ignore it.
    if (!IsRunning() || m_hostIndex != 0 || index < 0 || index >= int32_t(m_clients.size()) ||
        !(m_clients[size_t(index)].flags & RELAY_CLIENT_JOINED))
        return false;
    dsDATA payload;
    NET_DISCONNECT_MSG* message = RelayMakeRecord<NET_DISCONNECT_MSG>(payload);
    message->idxClient = index;
    message->reason = reason;
    QueueOwn(RELAY_HOST_EXCOMMUNICATE, JoinedMask(), StreamTargets(), payload);
    return true;
}

bool RELAY::IsExcommunicated(const uint8_t stationId[16]) const
{
    for (size_t i = 1; i < m_clients.size(); ++i)
        if ((m_clients[i].flags & RELAY_CLIENT_EXCOMMUNICATED) &&
            std::memcmp(m_clients[i].stationId, stationId, sizeof(m_clients[i].stationId)) == 0)
            return true;
    return false;
}

void RELAY::OnHostExcommunicate(int32_t origin, const dsDATA& payload)
{
    const NET_DISCONNECT_MSG* message = RelayRecordOf<NET_DISCONNECT_MSG>(payload);
    // Obeyed only from the host; the host never excommunicates itself.
    if (!message || origin != m_hostIndex || message->idxClient < 0 ||
        message->idxClient >= int32_t(m_clients.size()) || message->idxClient == origin)
        return;
    const int32_t index = message->idxClient;
    const RELAY_CLIENT& client = m_clients[size_t(index)];
    if (!(client.flags & RELAY_CLIENT_IN_USE) || (client.flags & RELAY_CLIENT_EXCOMMUNICATED))
        return;
    if (m_migrating) {
        // Declared while an election runs: kept for the new host's choice.
        RecordHistory(false, index, client.slot);
        return;
    }
    ApplyHistoryLeave(index, message->reason);
}

void RELAY::ApplyHistoryLeave(int32_t index, const dsSTRID& reason)
{
    const bool known = index >= 0 && index < int32_t(m_clients.size());
    // The declared leave goes into the membership history first.
    RecordHistory(false, index, known ? m_clients[size_t(index)].slot : -1);
    if (!known)
        return;
    RELAY_CLIENT& client = m_clients[size_t(index)];
    if (!(client.flags & RELAY_CLIENT_IN_USE) || (client.flags & RELAY_CLIENT_EXCOMMUNICATED))
        return;
    // A member the host declares gone with the relay's own departure
    // reasons left and is not refused when it comes back; its event keeps
    // the reason this relay saw it go with.
    const bool departed = reason == dsSTRID("DEACTIVATED") || reason == dsSTRID("LOST");
    const dsSTRID why = departed && (client.flags & RELAY_CLIENT_LEAVING) && client.leaveReason.GetStr()[0]
                            ? client.leaveReason
                            : reason;
    if (index == 0) {
        Stop();
        RaiseStatus(kRelayEventStopped, -1, why);
        return;
    }
    if (client.connection >= 0)
        m_transport.CloseLink(client.connection, why.GetStr());
    if (index == m_oldHost)
        m_oldHost = -1;
    m_admissionBlocked = false;
    uint8_t station[16];
    std::memcpy(station, client.stationId, sizeof(station));
    const bool linked = (client.flags & RELAY_CLIENT_LINKED) != 0;
    client.flags &= ~RELAY_CLIENT_LINKED;
    if (linked)
        AnnounceLink(index);
    ReleaseClient(index, why.GetStr());
    if (!IsRunning() || departed)
        return;
    // The record stays, so that the station is refused from now on.
    RELAY_CLIENT& kept = m_clients[size_t(index)];
    kept.flags = RELAY_CLIENT_IN_USE | RELAY_CLIENT_EXCOMMUNICATED;
    std::memcpy(kept.stationId, station, sizeof(station));
}

int32_t RELAY::QueueOwn(int32_t messageId, uint64_t recipients, uint64_t targets, const dsDATA& payload)
{
    RELAY_QUEUE_ENTRY& entry = m_clients[0].queue.PushDefault();
    entry.messageId = messageId;
    entry.execId = m_nextExecId++;
    entry.arrivedVia = 0;
    entry.targets = targets;
    entry.recipients = recipients;
    entry.payload = payload;
    m_pending |= 1u;
    return entry.execId;
}

void RELAY::StartStreaming(int32_t client)
{
    m_clients[size_t(client)].flags |= RELAY_CLIENT_STREAMING;
    dsDATA payload;
    RelayMakeRecord<STREAMING_INIT_REC>(payload)->execId = m_nextExecId;
    // Sequenced like any own message, and like every kind 2 message it goes
    // whole to every link with its recipient: the others only hold its exec
    // id, so that their run has no hole.
    QueueOwn(RELAY_INIT_STREAMING, RelayBit(client), StreamTargets(), payload);
}

int32_t RELAY::Send(uint32_t slotMask, int32_t messageId, const dsDATA& payload)
{
    const MESSAGE_TYPE* type = GetMessageType(messageId);
    if (!IsRunning() || !type || messageId == RELAY_END_MESSAGE)
        return -1;
    uint64_t recipients = 0;
    if (type->kind == 2) {
        for (int32_t slot = 0; slot < kRelayMaxSlots; ++slot)
            if ((slotMask & (1u << slot)) && m_slots[slot] >= 0)
                recipients |= RelayBit(m_slots[slot]);
    } else
        recipients = JoinedMask();
    if (type->kind == 3 && m_currentLink >= 0) {
        const int32_t linkSlot = m_clients[size_t(m_currentLink)].slot;
        if (slotMask & (1u << (linkSlot < 0 ? 31 : linkSlot))) {
            NET_STREAM item(m_currentLink);
            WriteMessage(item, messageId, type->kind, nullptr, payload);
            if (int64_t(item.GetBitPos()) <= m_datagramBits && int64_t(item.GetBitPos()) <= m_windowBits) {
                m_directStream.WriteStream(item);
                m_datagramBits -= item.GetBitPos();
                m_windowBits -= item.GetBitPos();
            }
            return -1;
        }
    }
    return QueueOwn(messageId, recipients, StreamTargets(), payload);
}

bool RELAY::IsRecipient(int32_t origin, const RELAY_QUEUE_ENTRY& entry, int32_t kind) const
{
    switch (kind) {
    case 0: return origin != 0 || (entry.recipients & 1u);
    case 1: return m_hostIndex >= 0;
    case 2: return (entry.recipients & 1u) != 0;
    case 3: return true;
    default: return false;
    }
}

void RELAY::RaiseMessage(int32_t origin, int32_t messageId, const dsDATA& payload)
{
    RELAY_CLIENT& client = m_clients[size_t(origin)];
    RELAY_EVENT_REF event(new RELAY_EVENT());
    event->messageId = messageId;
    event->payload = payload;
    event->slot = client.slot;
    event->kind = kRelayEventMessage;
    event->tag = client.connection >= 0 || origin == 0 ? client.linkTag : -1;
    if (client.slot < 0)
        client.pendingEvents.push_back(event);
    else
        m_events.PushBack(event);
}

void RELAY::RaiseResolved(int32_t origin, int32_t messageId, const dsDATA& payload)
{
    if (!RelayRecordOf<RELAY_RAW_PAYLOAD>(payload)) {
        RaiseMessage(origin, messageId, payload);
        return;
    }
    dsDATA read;
    if (RelayResolvePayload(messageId, payload, read))
        RaiseMessage(origin, messageId, read);
    else if (RelayRecordOf<RELAY_RAW_PAYLOAD>(payload)->unreadable)
        return;   // counted when it came
    else if (GetMessageType(messageId))
        ++m_drops.badPayload;
    else
        ++m_drops.unknownType;
}

void RELAY::WriteMessage(NET_STREAM& item, int32_t messageId, int32_t kind, const uint64_t* mask, const dsDATA& payload)
{
    if (messageId > RELAY_END_MESSAGE) {
        RelayWriteForeign(item, m_payloadStream, messageId, kind, mask, payload);
        return;
    }
    RelayWriteId(item, messageId);
    if (mask)
        RelayWrite64(item, *mask);
    RelayWritePayload(payload, item);
}

void RELAY::ExecuteRelayMessage(int32_t origin, const RELAY_QUEUE_ENTRY& entry)
{
    // Each handler reads its record through RelayRecordOf: a payload of
    // another type is dropped, never read as this one.
    switch (entry.messageId) {
    case RELAY_RELEASE_QUEUE:
        if (origin == 0)
            break;
        if (const EXEC_ID_REF* record = RelayRecordOf<EXEC_ID_REF>(entry.payload)) {
            RELAY_CLIENT& client = m_clients[size_t(origin)];
            client.released = record->execId;
            client.flags |= 0x1000u;
        }
        break;
    case RELAY_UPDATE_CLIENT: OnUpdateClient(origin, entry.payload); break;
    case RELAY_START_ROUTING: OnStartRouting(origin, entry.payload); break;
    case RELAY_STOP_ROUTING: OnStopRouting(origin, entry.payload); break;
    case RELAY_TRANSIT_RECEIPT: OnTransitReceipt(origin, entry.payload); break;
    case RELAY_HOST_EXCOMMUNICATE: OnHostExcommunicate(origin, entry.payload); break;
    case RELAY_HOST_JOIN_NETWORK: OnHostJoinNetwork(origin, entry.payload); break;
    case RELAY_HOST_CLIENT_JOINED: OnHostClientJoined(origin, entry.payload); break;
    case RELAY_MIGRATE_START: OnMigrateStart(origin, entry.payload); break;
    case RELAY_MIGRATE_COMMIT: OnMigrateCommit(origin, entry.payload); break;
    case RELAY_MIGRATE_ABORT: OnMigrateAbort(origin); break;
    case RELAY_MIGRATE_REJECT: OnMigrateReject(origin); break;
    case RELAY_MIGRATE_FINALIZE: OnMigrateFinalize(origin, entry.payload); break;
    case RELAY_NETWORK_HISTORY: OnNetworkHistory(origin, entry.payload); break;
    default:
        // "InitStreaming" did its work when the queue found its base.
        break;
    }
}

// --- topology and routing ---------------------------------------------------

void RELAY::OnUpdateClient(int32_t origin, const dsDATA& payload)
{
    const TOPOLOGY_UPDATE_REC* update = RelayRecordOf<TOPOLOGY_UPDATE_REC>(payload);
    if (origin == 0 || !update || update->index < 0 || update->index >= int32_t(m_clients.size()) ||
        update->index == origin)
        return;
    RELAY_CLIENT& source = m_clients[size_t(origin)];
    const uint64_t bit = RelayBit(update->index);
    const uint64_t before = source.links;
    const uint64_t timedBefore = source.timedOutLinks;
    if (update->hasLink)
        source.links |= bit;
    else
        source.links &= ~bit;
    if (update->hasLink && update->isTimedOut)
        source.timedOutLinks |= bit;
    else
        source.timedOutLinks &= ~bit;
    if (source.links != before || source.timedOutLinks != timedBefore)
        m_topologyChanged = true;
    // The sender's need of the client: a record nobody needs any more,
    // and that nothing else holds, is forgotten.
    RELAY_CLIENT& client = m_clients[size_t(update->index)];
    if (!(client.flags & RELAY_CLIENT_IN_USE))
        return;
    const bool neededBefore = client.neededBy != 0;
    if (update->isNeedRef)
        client.neededBy |= RelayBit(origin);
    else
        client.neededBy &= ~RelayBit(origin);
    if (neededBefore != (client.neededBy != 0)) {
        m_topologyChanged = true;
        if (update->index > 0 && !client.neededBy)
            ForgetIfUnneeded(update->index);
    }
}

bool RELAY::IsNeeded(int32_t index) const
{
    const RELAY_CLIENT& client = m_clients[size_t(index)];
    if (client.flags & RELAY_CLIENT_JOINED)
        return true;
    if (client.flags & RELAY_CLIENT_EXCOMMUNICATED)
        return false;
    if (index == 0 || (client.flags & RELAY_CLIENT_LINKED))
        return true;
    for (size_t i = 1; i < m_clients.size(); ++i)
        if (int32_t(i) != index && (m_clients[i].flags & RELAY_CLIENT_LINKED) && (m_clients[i].links & RelayBit(index)))
            return true;
    return false;
}

void RELAY::EvaluateNeeds()
{
    for (size_t i = 1; i < m_clients.size() && IsRunning(); ++i) {
        RELAY_CLIENT& client = m_clients[i];
        if (!(client.flags & RELAY_CLIENT_IN_USE) || (client.flags & RELAY_CLIENT_EXCOMMUNICATED))
            continue;
        const int32_t index = int32_t(i);
        const bool needed = IsNeeded(index);
        if (needed != client.reportedNeed) {
            // The links learn the change: one that only kept the record for
            // this relay's sake may let it go.
            client.reportedNeed = needed;
            dsDATA payload;
            TOPOLOGY_UPDATE_REC* update = RelayMakeRecord<TOPOLOGY_UPDATE_REC>(payload);
            update->index = index;
            update->hasLink = (client.flags & RELAY_CLIENT_LINKED) != 0;
            update->isNeedRef = needed;
            update->isTimedOut = (client.flags & RELAY_CLIENT_TIMED_OUT) != 0;
            QueueOwn(RELAY_UPDATE_CLIENT, JoinedMask() & ~RelayBit(index), StreamTargets(), payload);
        }
        // Needed neither here nor by a link: withdrawn from the links (two
        // relays that only announce it to each other let it go too).
        if (!needed && client.neededBy == 0 && client.connection < 0 &&
            !(client.flags & (RELAY_CLIENT_JOINED | RELAY_CLIENT_LINKED)))
            ReleaseClient(index, "DEACTIVATED");
    }
}

void RELAY::ForgetIfUnneeded(int32_t index)
{
    // A client nobody announces, links to, needs or declared joined.
    const RELAY_CLIENT& client = m_clients[size_t(index)];
    if ((client.flags & RELAY_CLIENT_IN_USE) && client.referencedBy == 0 && client.neededBy == 0 &&
        client.connection < 0 &&
        !(client.flags & (RELAY_CLIENT_JOINED | RELAY_CLIENT_LINKED | RELAY_CLIENT_EXCOMMUNICATED)))
        ReleaseClient(index, "DEACTIVATED");
}

// --- admission ----------------------------------------------------------------

bool RELAY::CanReach(int32_t a, int32_t b, bool viaHost) const
{
    const uint64_t bitA = RelayBit(a);
    const uint64_t bitB = RelayBit(b);
    if ((m_clients[size_t(a)].links & bitB) || (m_clients[size_t(b)].links & bitA))
        return true;
    const uint64_t joined = JoinedMask();
    for (size_t j = 0; j < m_clients.size(); ++j) {
        const int32_t index = int32_t(j);
        if (index == a || index == b || !(joined & RelayBit(index)) || (index == 0 && !viaHost))
            continue;
        if (index != 0 && !(m_clients[j].flags & RELAY_CLIENT_LINKED))
            continue;
        if ((m_clients[j].links & bitA) && (m_clients[j].links & bitB))
            return true;
    }
    return false;
}

int32_t RELAY::CountUnreachable(int32_t client, bool viaHost) const
{
    const uint64_t joined = JoinedMask();
    int32_t count = 0;
    for (size_t k = 0; k < m_clients.size(); ++k)
        if (int32_t(k) != client && (joined & RelayBit(int32_t(k))) && !CanReach(client, int32_t(k), viaHost))
            ++count;
    return count;
}

void RELAY::Admit()
{
    if (m_hostIndex != 0 || m_admissionBlocked)
        return;
    // A departed member's leave runs first: a joiner is told of members
    // that are still in the session only.
    const uint64_t joined = MemberMask();
    if (joined != JoinedMask())
        return;
    // A member that cannot reach another splits the session: the one with
    // the most unreachable peers goes.
    int32_t worst = -1;
    int32_t worstCount = 0;
    for (size_t i = 1; i < m_clients.size(); ++i)
        if (joined & RelayBit(int32_t(i))) {
            const int32_t count = CountUnreachable(int32_t(i), true);
            if (count > worstCount) {
                worst = int32_t(i);
                worstCount = count;
            }
        }
    if (worst >= 0) {
        m_admissionBlocked = true;
        SendExcommunicate(worst, dsSTRID("INCONSISTENT_TOPOLOGY"));
        return;
    }
    // A joiner is admitted once it reaches every member directly or through
    // a member both link to; the host does not count as that member, so a
    // joiner linked to the host only waits for its own links.
    for (size_t i = 1; i < m_clients.size(); ++i) {
        const uint32_t flags = m_clients[i].flags;
        if (!(flags & RELAY_CLIENT_IN_USE) || (flags & (RELAY_CLIENT_JOINED | RELAY_CLIENT_EXCOMMUNICATED)) ||
            !(flags & RELAY_CLIENT_LINKED))
            continue;
        if (CountUnreachable(int32_t(i), false) == 0) {
            AdmitClient(int32_t(i));
            return;
        }
    }
}

void RELAY::MarkJoined(int32_t index, int32_t slot)
{
    RELAY_CLIENT& client = m_clients[size_t(index)];
    client.flags |= RELAY_CLIENT_JOINED;
    client.slot = slot;
    m_slots[slot] = index;
    if (index != 0)
        RaiseStatus(kRelayEventClientJoined, slot, dsSTRID());
    // Its messages that ran before it had a slot reach the session now, in order.
    std::vector<RELAY_EVENT_REF> held;
    held.swap(m_clients[size_t(index)].pendingEvents);
    for (RELAY_EVENT_REF& event : held) {
        event->slot = slot;
        m_events.PushBack(event);
    }
}

void RELAY::AdmitClient(int32_t index)
{
    const int32_t slot = FirstFreeSlot();
    if (slot < 0)
        return;
    const uint64_t othersBefore = JoinedMask() & ~uint64_t(1);
    const int32_t revision = GetHistoryRevision();
    dsDATA joinNetwork;
    CLIENT_JOIN_NETWORK* network = RelayMakeRecord<CLIENT_JOIN_NETWORK>(joinNetwork);
    network->clientId = slot;
    network->revision = revision;
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (JoinedMask() & RelayBit(int32_t(i))) {
            CLIENT_JOIN_DECLARATION declaration;
            declaration.idxClient = int32_t(i);
            declaration.clientId = m_clients[i].slot;
            network->declarations.Push(declaration);
        }
    RecordHistory(true, index, slot);
    if (!(m_clients[size_t(index)].flags & RELAY_CLIENT_STREAMING))
        StartStreaming(index);
    dsDATA joined;
    CLIENT_JOIN_DECLARATION* declaration = RelayMakeRecord<CLIENT_JOIN_DECLARATION>(joined);
    declaration->idxClient = index;
    declaration->clientId = slot;
    if (othersBefore)
        QueueOwn(RELAY_HOST_CLIENT_JOINED, othersBefore, StreamTargets(), joined);
    QueueOwn(RELAY_HOST_JOIN_NETWORK, RelayBit(index), StreamTargets(), joinNetwork);
    MarkJoined(index, slot);
    m_topologyChanged = true;
    m_admissionBlocked = false;
}

void RELAY::OnHostJoinNetwork(int32_t origin, const dsDATA& payload)
{
    const CLIENT_JOIN_NETWORK* network = RelayRecordOf<CLIENT_JOIN_NETWORK>(payload);
    // Only a joining client takes it, once; the slots it names must be
    // distinct session slots and name the sender.
    // (A revision far beyond any session's is a lie that would overflow.)
    bool valid = network && origin > 0 && m_hostIndex < 0 && !(m_clients[0].flags & RELAY_CLIENT_JOINED) &&
                 network->clientId >= 0 && network->clientId < kRelayMaxSlots && network->revision >= 0 &&
                 network->revision < kRelayMaxRevision;
    uint32_t slots = valid ? 1u << network->clientId : 0u;
    bool namesSender = false;
    bool unknown = false;
    for (int32_t d = 0; valid && d < network->declarations.Count(); ++d) {
        const CLIENT_JOIN_DECLARATION& declaration = network->declarations[d];
        if (declaration.clientId < 0 || declaration.clientId >= kRelayMaxSlots ||
            (slots & (1u << declaration.clientId)) || declaration.idxClient == 0 ||
            declaration.idxClient >= int32_t(m_clients.size())) {
            valid = false;
            break;
        }
        slots |= 1u << declaration.clientId;
        namesSender = namesSender || declaration.idxClient == origin;
        unknown = unknown || declaration.idxClient < 0 ||
                  (m_clients[size_t(declaration.idxClient)].flags & RELAY_CLIENT_EXCOMMUNICATED) ||
                  !(m_clients[size_t(declaration.idxClient)].flags & RELAY_CLIENT_IN_USE);
    }
    if (!valid || (!namesSender && !unknown)) {
        ++m_drops.badControl;
        return;
    }
    if (unknown) {
        // The host declared a member this client never heard of.
        const int32_t offered = network->clientId;
        Stop();
        RaiseStatus(kRelayEventJoinFailed, offered, dsSTRID());
        return;
    }
    const CLIENT_JOIN_NETWORK record = *network;
    RELAY_CLIENT& local = m_clients[0];
    local.flags |= RELAY_CLIENT_JOINED;
    local.slot = record.clientId;
    m_slots[record.clientId] = 0;
    m_signature = record.signature;
    m_hostIndex = origin;
    RaiseStatus(kRelayEventJoined, record.clientId, dsSTRID());
    MarkJoined(0, record.clientId);
    for (const CLIENT_JOIN_DECLARATION& declaration : record.declarations) {
        MarkJoined(declaration.idxClient, declaration.clientId);
        if (!(m_clients[size_t(declaration.idxClient)].flags & RELAY_CLIENT_STREAMING))
            StartStreaming(declaration.idxClient);
    }
    m_hostSlot = m_clients[size_t(origin)].slot;
    m_history.clear();
    m_historyOn = true;
    m_historyBaseMask = JoinedMask() & ~uint64_t(1);
    m_historyBase = record.revision;
    m_history.push_back(RELAY_HISTORY_ENTRY{true, 0, record.clientId});
    m_historyNext = record.revision + 1;
    m_topologyChanged = true;
}

void RELAY::OnHostClientJoined(int32_t origin, const dsDATA& payload)
{
    const CLIENT_JOIN_DECLARATION* declaration = RelayRecordOf<CLIENT_JOIN_DECLARATION>(payload);
    if (!declaration || origin == 0 || origin != m_hostIndex || declaration->clientId < 0 ||
        declaration->clientId >= kRelayMaxSlots || declaration->idxClient < 0 ||
        declaration->idxClient >= int32_t(m_clients.size())) {
        ++m_drops.badControl;
        return;
    }
    const int32_t index = declaration->idxClient;
    const int32_t slot = declaration->clientId;
    if (index == 0)
        return;
    if (m_migrating) {
        // Declared while an election runs: kept for the new host's choice,
        // and the candidates hear of it.
        RecordHistory(true, index, slot);
        for (size_t c = 1; c < m_clients.size(); ++c)
            if ((m_clients[c].flags & RELAY_CLIENT_MIGRATION_CANDIDATE) &&
                m_clients[c].migrateReport.signature == m_signature)
                SendHistoryTo(int32_t(c));
        return;
    }
    const RELAY_CLIENT& client = m_clients[size_t(index)];
    if (!(client.flags & RELAY_CLIENT_IN_USE) || (client.flags & (RELAY_CLIENT_EXCOMMUNICATED | RELAY_CLIENT_JOINED)) ||
        m_slots[slot] >= 0) {
        ++m_drops.badControl;
        return;
    }
    ApplyHistoryJoin(index, slot);
}

void RELAY::ApplyHistoryJoin(int32_t index, int32_t slot)
{
    RecordHistory(true, index, slot);
    if (index <= 0 || index >= int32_t(m_clients.size()) || slot < 0 || slot >= kRelayMaxSlots || m_slots[slot] >= 0)
        return;
    const uint32_t flags = m_clients[size_t(index)].flags;
    if (!(flags & RELAY_CLIENT_IN_USE) || (flags & (RELAY_CLIENT_EXCOMMUNICATED | RELAY_CLIENT_JOINED)))
        return;
    MarkJoined(index, slot);
    if (!(m_clients[size_t(index)].flags & RELAY_CLIENT_STREAMING))
        StartStreaming(index);
    m_topologyChanged = true;
}

// --- host migration ---------------------------------------------------------

void RELAY::SetHostMigration(bool enabled, int (*newSignature)())
{
    m_migrationEnabled = enabled;
    m_newSignature = newSignature;
    m_topologyChanged = true;
}

int32_t RELAY::Priority(int32_t index) const
{
    const RELAY_CLIENT& client = m_clients[size_t(index)];
    const uint64_t live = client.links & ~client.timedOutLinks & JoinedMask();
    return 32 * __builtin_popcountll(live) - client.slot + 31;
}

bool RELAY::IsHostReachable() const
{
    if (m_hostIndex <= 0)
        return true;
    const RELAY_CLIENT& host = m_clients[size_t(m_hostIndex)];
    if ((host.flags & RELAY_CLIENT_LINKED) && !(host.flags & RELAY_CLIENT_TIMED_OUT))
        return true;
    const uint64_t bit = RelayBit(m_hostIndex);
    for (size_t i = 1; i < m_clients.size(); ++i) {
        const RELAY_CLIENT& client = m_clients[i];
        if ((client.flags & RELAY_CLIENT_LINKED) && !(client.flags & RELAY_CLIENT_TIMED_OUT) && (client.links & bit) &&
            !(client.timedOutLinks & bit))
            return true;
    }
    return false;
}

void RELAY::SendToLinked(int32_t messageId, const dsDATA& payload, uint64_t only)
{
    uint64_t linked = 0;
    for (size_t i = 1; i < m_clients.size(); ++i)
        if (m_clients[i].flags & RELAY_CLIENT_LINKED)
            linked |= RelayBit(int32_t(i));
    if (linked & only)
        QueueOwn(messageId, linked & only, StreamTargets(), payload);
}

void RELAY::ElectionStep()
{
    if (!m_migrationEnabled) {
        if (m_migrating)
            EndMigration();
        return;
    }
    if (m_hostIndex <= 0 || !(m_clients[0].flags & RELAY_CLIENT_JOINED))
        return;
    const bool reachable = IsHostReachable();
    if (!m_migrating) {
        if (reachable)
            return;
        m_migrating = true;
        m_oldHost = m_hostIndex;
        m_requiredVotes = (__builtin_popcountll(JoinedMask()) + 1) / 2 - 1;
        m_voteStart = uint16_t(GetTimeMs());
        m_proposed = 0;
        m_votes = 0;
        SendMigrateStart();
    } else if (reachable) {
        // The old host is back: everyone aborts and it stays.
        dsDATA payload;
        RelayMakeRecord<EMPTY_DATA>(payload);
        SendToLinked(RELAY_MIGRATE_ABORT, payload);
        EndMigration();
        return;
    }
    // A change of this client's links during the election is reported
    // again, so that the others compare what it compares.
    if (Priority(0) != m_reportedPriority)
        SendMigrateStart();
    int32_t best = 0;
    int32_t bestPriority = m_reportedPriority;
    for (size_t i = 1; i < m_clients.size(); ++i) {
        const RELAY_CLIENT& client = m_clients[i];
        if (!IsElectionMember(i) || !(client.flags & RELAY_CLIENT_MIGRATION_CANDIDATE))
            continue;
        if (client.migrateReport.priority > bestPriority) {
            best = int32_t(i);
            bestPriority = client.migrateReport.priority;
        }
    }
    if (best != m_proposed) {
        dsDATA payload;
        BOOL_STRUCT* commit = RelayMakeRecord<BOOL_STRUCT>(payload);
        commit->sessionSignature = m_signature;
        if (m_proposed > 0) {
            commit->val = false;
            SendToLinked(RELAY_MIGRATE_COMMIT, payload, RelayBit(m_proposed));
        }
        m_proposed = best;
        if (best > 0) {
            dsDATA vote;
            BOOL_STRUCT* yes = RelayMakeRecord<BOOL_STRUCT>(vote);
            yes->sessionSignature = m_signature;
            yes->val = true;
            SendToLinked(RELAY_MIGRATE_COMMIT, vote, RelayBit(best));
        }
    }
    if (m_proposed == 0) {
        const int16_t since = int16_t(uint16_t(uint16_t(GetTimeMs()) - m_voteStart));
        const int32_t wait = m_clients[0].slot * 200 + 16000;
        // Votes elect only once every linked member has reported: until
        // then a better candidate may be unheard of here, and two members
        // taking over at once would split the session.
        if (since < 0 || since > wait || (__builtin_popcountll(m_votes) >= m_requiredVotes && AllCandidatesReported()))
            Finalize();
    }
}

void RELAY::SendMigrateStart()
{
    dsDATA payload;
    MIGRATE_START_STRUCT* start = RelayMakeRecord<MIGRATE_START_STRUCT>(payload);
    start->signature = m_signature;
    start->revision = GetHistoryRevision();
    start->historyEnd = GetHistoryEnd();
    start->priority = Priority(0);
    m_reportedPriority = start->priority;
    SendToLinked(RELAY_MIGRATE_START, payload);
}

bool RELAY::IsElectionMember(size_t index) const
{
    const uint32_t member = RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED | RELAY_CLIENT_LINKED;
    const uint32_t flags = m_clients[index].flags;
    return (flags & member) == member && !(flags & RELAY_CLIENT_TIMED_OUT) && int32_t(index) != m_oldHost;
}

bool RELAY::AllCandidatesReported() const
{
    for (size_t i = 1; i < m_clients.size(); ++i) {
        const RELAY_CLIENT& client = m_clients[i];
        if (IsElectionMember(i) &&
            (!(client.flags & RELAY_CLIENT_MIGRATION_CANDIDATE) || client.migrateReport.signature != m_signature))
            return false;
    }
    return true;
}

void RELAY::RecordHistory(bool isJoin, int32_t index, int32_t slot)
{
    // A replayed entry is in the log already.
    if (!m_replaying)
        m_history.push_back(RELAY_HISTORY_ENTRY{isJoin, index, slot});
    if (!m_migrating || m_replaying)
        ++m_historyNext;
}

void RELAY::ReplayHistory(int32_t revision)
{
    if (revision >= m_historyBase && revision < GetHistoryEnd())
        m_history.resize(size_t(revision - m_historyBase));
    // Each pending entry runs as the host's declaration would; a leave
    // replayed here is an inconsistency of the old host's session.
    m_replaying = true;
    while (IsRunning() && m_historyNext < GetHistoryEnd()) {
        const RELAY_HISTORY_ENTRY entry = m_history[size_t(m_historyNext - m_historyBase)];
        if (entry.isJoin)
            ApplyHistoryJoin(entry.index, entry.slot);
        else
            ApplyHistoryLeave(entry.index, dsSTRID("INCONSISTENT_TOPOLOGY"));
    }
    m_replaying = false;
}

int32_t RELAY::ChooseFinalRevision(uint64_t& joined) const
{
    // The revision most candidates reached (the later one on a tie),
    // walking the pending entries from the applied membership on; the
    // walk stops before a leave of this client, which holds every entry
    // and so reaches any of them.
    uint64_t mask = JoinedMask();
    const auto reached = [&](int32_t revision, uint64_t members) {
        int32_t count = 0;
        for (size_t i = 1; i < m_clients.size(); ++i)
            if ((members & RelayBit(int32_t(i))) && (m_clients[i].flags & RELAY_CLIENT_MIGRATION_CANDIDATE) &&
                m_clients[i].migrateReport.revision >= revision)
                ++count;
        return count;
    };
    int32_t best = m_historyNext;
    int32_t bestCount = reached(best, mask);
    joined = mask;
    for (int32_t revision = m_historyNext; revision < GetHistoryEnd(); ++revision) {
        const RELAY_HISTORY_ENTRY& entry = m_history[size_t(revision - m_historyBase)];
        if (!entry.isJoin && entry.index == 0)
            break;
        if (entry.index >= 0 && entry.index < kRelayMaxClients) {
            if (entry.isJoin)
                mask |= RelayBit(entry.index);
            else
                mask &= ~RelayBit(entry.index);
        }
        const int32_t count = reached(revision + 1, mask);
        if (count >= bestCount) {
            best = revision + 1;
            bestCount = count;
            joined = mask;
        }
    }
    return best;
}

void RELAY::SendHistoryTo(int32_t client)
{
    // The candidate gets the joins and leaves it lacks, 16 at most.
    const int32_t end = GetHistoryEnd();
    const int32_t from = m_clients[size_t(client)].migrateReport.historyEnd;
    if (from < m_historyBase || from >= end)
        return;
    dsDATA history;
    NETWORK_HISTORY* record = RelayMakeRecord<NETWORK_HISTORY>(history);
    record->signature = m_signature;
    record->startRev = from;
    record->num = std::min(end - from, NETWORK_HISTORY::kMaxCommands);
    for (int32_t k = 0; k < record->num; ++k) {
        const RELAY_HISTORY_ENTRY& entry = m_history[size_t(from - m_historyBase + k)];
        record->commands[k].isJoin = entry.isJoin;
        record->commands[k].idxClient = entry.index;
        record->commands[k].clientId = entry.slot;
    }
    m_clients[size_t(client)].migrateReport.historyEnd = end;
    SendToLinked(RELAY_NETWORK_HISTORY, history, RelayBit(client));
}

void RELAY::EndMigration()
{
    m_migrating = false;
    m_proposed = -1;
    m_votes = 0;
    m_oldHost = -1;
    m_topologyChanged = true;
    // What the old host declared during the election now applies.
    ReplayHistory(GetHistoryEnd());
}

void RELAY::Finalize()
{
    const int32_t oldHost = m_oldHost;
    dsDATA payload;
    MIGRATE_FINALIZE_STRUCT* finalize = RelayMakeRecord<MIGRATE_FINALIZE_STRUCT>(payload);
    finalize->signature = m_signature;
    const int drawn = m_newSignature ? m_newSignature() : int((m_signature * 214013u + 2531011u) >> 16);
    finalize->newSignature = uint32_t(drawn) & 0x7FFFu;
    uint64_t joined = 0;
    finalize->startFromRev = ChooseFinalRevision(joined);
    finalize->joinedClients = joined;
    const dsDATA sent = payload;
    QueueOwn(RELAY_MIGRATE_FINALIZE, JoinedMask() & ~uint64_t(1), StreamTargets(), sent);
    OnMigrateFinalize(0, payload);
    if (IsRunning() && oldHost > 0 && m_hostIndex == 0)
        SendExcommunicate(oldHost, dsSTRID("MIGRATION"));
}

void RELAY::OnMigrateStart(int32_t origin, const dsDATA& payload)
{
    const MIGRATE_START_STRUCT* start = RelayRecordOf<MIGRATE_START_STRUCT>(payload);
    if (!start || origin == 0) {
        ++m_drops.badControl;
        return;
    }
    RELAY_CLIENT& client = m_clients[size_t(origin)];
    if (!(client.flags & RELAY_CLIENT_LINKED) || !(client.flags & RELAY_CLIENT_JOINED))
        return;
    client.flags |= RELAY_CLIENT_MIGRATION_CANDIDATE;
    client.migrateReport = *start;
    if (!m_migrating || start->signature != m_signature)
        return;
    SendHistoryTo(origin);
    ElectionStep();
}

void RELAY::OnMigrateCommit(int32_t origin, const dsDATA& payload)
{
    const BOOL_STRUCT* commit = RelayRecordOf<BOOL_STRUCT>(payload);
    if (!commit || origin == 0 || commit->sessionSignature != m_signature) {
        ++m_drops.badControl;
        return;
    }
    if (!m_migrating)
        return;
    if (commit->val)
        m_votes |= RelayBit(origin);
    else
        m_votes &= ~RelayBit(origin);
    ElectionStep();
}

void RELAY::OnMigrateAbort(int32_t origin)
{
    if (origin == 0)
        return;
    m_clients[size_t(origin)].flags &= ~RELAY_CLIENT_MIGRATION_CANDIDATE;
    if (!m_migrating)
        return;
    m_votes &= ~RelayBit(origin);
    if (m_proposed == origin)
        m_proposed = 0;
    ElectionStep();
}

void RELAY::OnMigrateFinalize(int32_t origin, const dsDATA& payload)
{
    const MIGRATE_FINALIZE_STRUCT* finalize = RelayRecordOf<MIGRATE_FINALIZE_STRUCT>(payload);
    if (!finalize) {
        ++m_drops.badControl;
        return;
    }
    // Only a candidate of this election takes over: a joined client that
    // reported itself, never the old host.
    const bool candidate =
        origin == 0 || ((m_clients[size_t(origin)].flags & (RELAY_CLIENT_JOINED | RELAY_CLIENT_MIGRATION_CANDIDATE)) ==
                            (RELAY_CLIENT_JOINED | RELAY_CLIENT_MIGRATION_CANDIDATE) &&
                        origin != m_oldHost);
    if (!m_migrating || !m_migrationEnabled || finalize->signature != m_signature || !candidate) {
        ++m_drops.badControl;
        if (origin != 0 && (m_clients[size_t(origin)].flags & RELAY_CLIENT_JOINED)) {
            dsDATA reject;
            RelayMakeRecord<EMPTY_DATA>(reject);
            SendToLinked(RELAY_MIGRATE_REJECT, reject, RelayBit(origin));
        }
        return;
    }
    const uint64_t joined = finalize->joinedClients;
    const int32_t revision = finalize->startFromRev;
    m_signature = finalize->newSignature & 0x7FFFu;
    m_hostIndex = origin;
    m_hostSlot = m_clients[size_t(origin)].slot;
    const int32_t oldHost = m_oldHost;
    m_migrating = false;
    // Applied entries cannot be taken back, and missing ones not invented:
    // a revision outside what this client holds cannot be followed.
    if (revision < m_historyNext || revision > GetHistoryEnd()) {
        Stop();
        RaiseStatus(kRelayEventStopped, -1, dsSTRID("INCONSISTENT_TOPOLOGY"));
        return;
    }
    ReplayHistory(revision);
    if (!IsRunning())
        return;
    EndMigration();
    // A replayed leave may have taken the old host already.
    const bool oldHostKept = oldHost > 0 && oldHost < int32_t(m_clients.size()) &&
                             (m_clients[size_t(oldHost)].flags & RELAY_CLIENT_IN_USE) &&
                             !(m_clients[size_t(oldHost)].flags & RELAY_CLIENT_EXCOMMUNICATED);
    m_oldHost = oldHostKept ? oldHost : -1;
    if (JoinedMask() != joined) {
        // The new host's members are not this client's: it cannot follow,
        // and says so (the session layer would otherwise wait on a relay
        // that stopped).
        Stop();
        RaiseStatus(kRelayEventStopped, -1, dsSTRID("INCONSISTENT_TOPOLOGY"));
        return;
    }
    dsDATA abort;
    RelayMakeRecord<EMPTY_DATA>(abort);
    SendToLinked(RELAY_MIGRATE_ABORT, abort);
    // The old host's record stays until the new host's excommunication
    // of it runs here.
    RaiseStatus(kRelayEventHostMigrated, m_hostSlot, dsSTRID());
}

void RELAY::OnMigrateReject(int32_t origin)
{
    if (origin > 0 && m_hostIndex == 0)
        SendExcommunicate(origin, dsSTRID("MIGRATION"));
}

void RELAY::OnNetworkHistory(int32_t origin, const dsDATA& payload)
{
    const NETWORK_HISTORY* history = RelayRecordOf<NETWORK_HISTORY>(payload);
    const int32_t end = GetHistoryEnd();
    // Only a candidate's history counts, and only a part that continues
    // this client's and goes no further than the sender reported.
    const int64_t startRev = history ? history->startRev : 0;
    const int64_t stop = history ? startRev + history->num : 0;
    if (!history || origin == 0 || !m_migrating ||
        !(m_clients[size_t(origin)].flags & RELAY_CLIENT_MIGRATION_CANDIDATE) || end < startRev || end >= stop ||
        stop > m_clients[size_t(origin)].migrateReport.historyEnd) {
        ++m_drops.badControl;
        return;
    }
    // The entries stay pending: the new host chooses how far they apply.
    for (int32_t k = int32_t(end - startRev); k < history->num; ++k) {
        const NETWORK_HISTORY_COMMAND& command = history->commands[k];
        m_history.push_back(RELAY_HISTORY_ENTRY{command.isJoin, command.idxClient, command.clientId});
    }
    for (size_t c = 1; c < m_clients.size(); ++c)
        if ((m_clients[c].flags & (RELAY_CLIENT_LINKED | RELAY_CLIENT_MIGRATION_CANDIDATE)) ==
                (RELAY_CLIENT_LINKED | RELAY_CLIENT_MIGRATION_CANDIDATE) &&
            m_clients[c].migrateReport.signature == m_signature)
            SendHistoryTo(int32_t(c));
    m_topologyChanged = true;
}

int32_t RELAY::LinkQuietTime(int32_t index, uint32_t now) const
{
    const RELAY_CLIENT& client = m_clients[size_t(index)];
    // The transport's time counts where it keeps one and heard later.
    int32_t quietMs = int32_t(now - client.lastReceiveTime);
    const int linkQuiet = m_transport.QuietTime(client.connection);
    if (linkQuiet >= 0 && linkQuiet < quietMs)
        quietMs = linkQuiet;
    return quietMs < 0 ? 0 : quietMs;
}

int32_t RELAY::GetSlotQuietTime(int32_t slot) const
{
    if (!IsRunning() || slot < 0 || slot >= kRelayMaxSlots || m_slots[slot] <= 0)
        return -1;
    const int32_t index = m_slots[slot];
    if (!(m_clients[size_t(index)].flags & RELAY_CLIENT_LINKED))
        return -1;
    return LinkQuietTime(index, GetTimeMs());
}

void RELAY::CheckQuietLinks()
{
    const uint32_t now = GetTimeMs();
    for (size_t i = 1; i < m_clients.size(); ++i) {
        RELAY_CLIENT& client = m_clients[i];
        if (!(client.flags & RELAY_CLIENT_LINKED))
            continue;
        const bool quiet = LinkQuietTime(int32_t(i), now) > int32_t(kRelayLinkQuietMs);
        if (quiet == ((client.flags & RELAY_CLIENT_TIMED_OUT) != 0))
            continue;
        const int32_t index = int32_t(i);
        client.flags ^= RELAY_CLIENT_TIMED_OUT;
        m_clients[0].timedOutLinks ^= RelayBit(index);
        // A timed-out link still counts as linked: the others only learn it.
        dsDATA payload;
        TOPOLOGY_UPDATE_REC* update = RelayMakeRecord<TOPOLOGY_UPDATE_REC>(payload);
        update->index = index;
        update->hasLink = true;
        update->isNeedRef = IsNeeded(index);
        update->isTimedOut = quiet;
        client.reportedNeed = update->isNeedRef;
        QueueOwn(RELAY_UPDATE_CLIENT, JoinedMask() & ~RelayBit(index), StreamTargets(), payload);
        m_topologyChanged = true;
    }
}

void RELAY::OnStartRouting(int32_t origin, const dsDATA& payload)
{
    const SET_ROUTE_PATH* path = RelayRecordOf<SET_ROUTE_PATH>(payload);
    if (origin == 0 || !path || path->idxClient <= 0 || path->idxClient == origin ||
        path->idxClient >= int32_t(m_clients.size()) ||
        !(m_clients[size_t(path->idxClient)].flags & RELAY_CLIENT_IN_USE))
        return;
    RELAY_CLIENT& source = m_clients[size_t(origin)];
    const uint64_t bit = RelayBit(path->idxClient);
    source.routeTargets |= bit;
    for (RELAY_QUEUE_ENTRY& entry : source.queue)
        if (Compare16(entry.execId, path->startingExecId) >= 0) {
            entry.targets |= bit;
            entry.sent &= ~bit;
        }
}

void RELAY::OnStopRouting(int32_t origin, const dsDATA& payload)
{
    const NET_CLIENT_REF* ref = RelayRecordOf<NET_CLIENT_REF>(payload);
    if (origin == 0 || !ref || ref->idxClient <= 0 || ref->idxClient >= int32_t(m_clients.size()))
        return;
    RELAY_CLIENT& source = m_clients[size_t(origin)];
    const uint64_t keep = ~RelayBit(ref->idxClient);
    source.routeTargets &= keep;
    source.receiptSentMask &= keep;
    for (RELAY_QUEUE_ENTRY& entry : source.queue)
        entry.targets &= keep;
}

void RELAY::OnTransitReceipt(int32_t origin, const dsDATA& payload)
{
    const DELIVERY_RECEIPT* receipt = RelayRecordOf<DELIVERY_RECEIPT>(payload);
    if (origin == 0 || !receipt || receipt->idxClient <= 0 || receipt->idxClient >= int32_t(m_clients.size()))
        return;
    const uint64_t bit = RelayBit(receipt->idxClient);
    // Only the neighbour this relay routes the client through speaks for it.
    if (!(m_clients[size_t(origin)].routedVia & bit))
        return;
    for (RELAY_QUEUE_ENTRY& entry : m_clients[0].queue)
        if (Compare16(entry.execId, receipt->execId) <= 0)
            entry.acknowledged |= bit;
}

void RELAY::EndRoute(int32_t client)
{
    RELAY_CLIENT& target = m_clients[size_t(client)];
    const int32_t via = target.routeVia;
    target.routeVia = -1;
    if (via < 0 || size_t(via) >= m_clients.size())
        return;
    const uint64_t bit = RelayBit(client);
    m_clients[size_t(via)].routedVia &= ~bit;
    if ((m_clients[size_t(via)].flags & RELAY_CLIENT_LINKED) && (target.flags & RELAY_CLIENT_LINKED)) {
        // The direct link sends what the route has not delivered yet.
        for (RELAY_QUEUE_ENTRY& entry : m_clients[0].queue)
            if (!(entry.acknowledged & bit))
                entry.sent &= ~bit, entry.sentWithPayload &= ~bit;
        dsDATA payload;
        RelayMakeRecord<NET_CLIENT_REF>(payload)->idxClient = client;
        QueueOwn(RELAY_STOP_ROUTING, RelayBit(via), StreamTargets(), payload);
    }
}

bool RELAY::FindRoute(int32_t client)
{
    const uint64_t bit = RelayBit(client);
    const uint32_t wanted = RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED | RELAY_CLIENT_LINKED;
    for (size_t n = 1; n < m_clients.size(); ++n) {
        RELAY_CLIENT& neighbour = m_clients[n];
        if (int32_t(n) == client || (neighbour.flags & wanted) != wanted || !(neighbour.links & bit))
            continue;
        const int32_t via = int32_t(n);
        const uint64_t viaBit = RelayBit(via);
        neighbour.routedVia |= bit;
        m_clients[size_t(client)].routeVia = via;
        uint16_t start = m_nextExecId;
        bool found = false;
        for (RELAY_QUEUE_ENTRY& entry : m_clients[0].queue) {
            if (!found && (entry.targets & bit) && !(entry.acknowledged & bit)) {
                start = entry.execId;
                found = true;
            }
            // The neighbour holds only a placeholder for what was not its
            // own: it gets the payload now, to forward it.
            if (!(entry.sentWithPayload & viaBit)) {
                if ((entry.sent & viaBit) && !(entry.acknowledged & viaBit))
                    for (RELAY_SENT_DATAGRAM& record : neighbour.sentDatagrams)
                        for (RELAY_SENT_ORIGIN& origin : record.origins)
                            if (origin.origin == 0)
                                origin.execIds.erase(
                                    std::remove(origin.execIds.begin(), origin.execIds.end(), entry.execId),
                                    origin.execIds.end());
                entry.sent &= ~viaBit;
                entry.acknowledged &= ~viaBit;
            }
        }
        dsDATA payload;
        SET_ROUTE_PATH* path = RelayMakeRecord<SET_ROUTE_PATH>(payload);
        path->idxClient = client;
        path->startingExecId = start;
        QueueOwn(RELAY_START_ROUTING, viaBit, StreamTargets(), payload);
        return true;
    }
    return false;
}

void RELAY::RecomputeRoutes()
{
    for (size_t c = 1; c < m_clients.size() && IsRunning(); ++c) {
        RELAY_CLIENT& client = m_clients[c];
        if ((client.flags & (RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED)) != (RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED))
            continue;
        const int32_t index = int32_t(c);
        if (client.flags & RELAY_CLIENT_LEAVING)
            continue;
        if (client.flags & RELAY_CLIENT_LINKED) {
            if (client.routeVia >= 0)
                EndRoute(index);
            continue;
        }
        if (client.routeVia >= 0) {
            const RELAY_CLIENT& via = m_clients[size_t(client.routeVia)];
            const uint32_t wanted = RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED | RELAY_CLIENT_LINKED;
            if ((via.flags & wanted) == wanted && (via.links & RelayBit(index)))
                continue;
            EndRoute(index);
        }
        // Nobody links to it any more: it has left the session, unless it
        // is the host and the others elect a new one.
        if (!FindRoute(index) && !(m_migrationEnabled && (index == m_hostIndex || index == m_oldHost))) {
            if (m_historyOn && index != m_hostIndex)
                MarkDeparted(index, "LOST");
            else
                ReleaseClient(index, "LOST");
        }
    }
}

void RELAY::SendReceipts()
{
    const uint32_t now = GetTimeMs();
    for (size_t n = 1; n < m_clients.size(); ++n) {
        RELAY_CLIENT& neighbour = m_clients[n];
        if (!(neighbour.flags & RELAY_CLIENT_LINKED) || neighbour.routeTargets == 0)
            continue;
        const int32_t since = int32_t(uint16_t(now - neighbour.lastReceiptTime));
        if (int16_t(since) >= 0 && since <= 1000 && neighbour.receiptSentMask != 0)
            continue;
        // The next client, in turn, that this relay forwards the
        // neighbour's messages to.
        int32_t pick = -1;
        for (int32_t step = 1; step <= kRelayMaxClients && pick < 0; ++step) {
            const int32_t c = (neighbour.receiptCursor + step) % kRelayMaxClients;
            if ((neighbour.routeTargets & RelayBit(c)) && size_t(c) < m_clients.size() &&
                (m_clients[size_t(c)].flags & RELAY_CLIENT_IN_USE))
                pick = c;
        }
        if (pick < 0)
            continue;
        neighbour.receiptCursor = pick;
        const uint64_t bit = RelayBit(pick);
        // The last executed message before the first the client still lacks.
        uint16_t upTo = uint16_t(neighbour.lastExecuted - 1);
        bool any = false;
        for (const RELAY_QUEUE_ENTRY& entry : neighbour.queue) {
            if (Compare16(entry.execId, neighbour.lastExecuted) > 0)
                break;
            if ((entry.targets & bit) && !(entry.acknowledged & bit)) {
                if (!any)
                    upTo = uint16_t(entry.execId - 1);
                any = true;
                break;
            }
            upTo = entry.execId;
            any = true;
        }
        if ((neighbour.receiptSentMask & bit) && neighbour.receiptSent[pick] == upTo)
            continue;
        neighbour.receiptSentMask |= bit;
        neighbour.receiptSent[pick] = upTo;
        neighbour.lastReceiptTime = now;
        dsDATA payload;
        DELIVERY_RECEIPT* receipt = RelayMakeRecord<DELIVERY_RECEIPT>(payload);
        receipt->idxClient = pick;
        receipt->execId = upTo;
        QueueOwn(RELAY_TRANSIT_RECEIPT, RelayBit(int32_t(n)), StreamTargets(), payload);
    }
}

void RELAY::ExecuteQueue(int32_t origin)
{
    RELAY_CLIENT* client = &m_clients[size_t(origin)];
    RELAY_TRANSLATION_SCOPE scope(nullptr);
    if (!(client->flags & RELAY_CLIENT_EXEC_BASE)) {
        // Every link hears each "InitStreaming" (kind 2): only the one
        // addressed here starts this origin's run.
        for (const RELAY_QUEUE_ENTRY& entry : client->queue)
            if (entry.messageId == RELAY_INIT_STREAMING && (entry.recipients & 1u))
                if (const STREAMING_INIT_REC* record = RelayRecordOf<STREAMING_INIT_REC>(entry.payload)) {
                    client->lastExecuted = record->execId;
                    client->flags |= RELAY_CLIENT_EXEC_BASE;
                    break;
                }
        if (!(client->flags & RELAY_CLIENT_EXEC_BASE))
            return;
    }
    const uint16_t next = uint16_t(client->lastExecuted + 1);
    int32_t at = RelayFind<RELAY_QUEUE_ENTRY, &RELAY_QUEUE_ENTRY::execId>(client->queue, next);
    if (at < 0) {
        if (!client->queue.IsEmpty() && Compare16(client->queue.Last().execId, client->lastExecuted) > 0)
            client->flags |= RELAY_CLIENT_WAITING;
    } else {
        for (; at < client->queue.Count(); ++at) {
            client = &m_clients[size_t(origin)];
            RELAY_QUEUE_ENTRY& entry = client->queue[at];
            if (Compare16(entry.execId, client->lastExecuted) <= 0)
                continue;
            if (entry.execId != uint16_t(client->lastExecuted + 1)) {
                client->flags |= RELAY_CLIENT_WAITING;
                break;
            }
            client->flags &= ~RELAY_CLIENT_WAITING;
            const MESSAGE_TYPE* type = GetMessageType(entry.messageId);
            const int32_t kind = RelayEntryKind(type, entry.payload);
            // A type not known here is skipped: its exec id is held, the
            // origin goes on, the sender has its acknowledgement.
            const bool recipient = IsRecipient(origin, entry, kind);
            if (!type && recipient)
                ++m_drops.unknownType;
            if (type && recipient) {
                if (origin == 0)
                    entry.acknowledged |= 1u;
                if (entry.messageId <= RELAY_LAST_RELAY_ID) {
                    const RELAY_QUEUE_ENTRY copy = entry;
                    ExecuteRelayMessage(origin, copy);
                    if (!IsRunning())
                        return;
                    client = &m_clients[size_t(origin)];
                } else if (entry.messageId != RELAY_EMPTY_MESSAGE &&
                           !(origin == 0 && entry.recipients == 0x00000000FFFFFFFFull)) {
                    // Raising an event touches no queue: the entry's
                    // payload is copied once, into the event.
                    RaiseResolved(origin, entry.messageId, entry.payload);
                    client = &m_clients[size_t(origin)];
                }
            }
            // Another origin's message travels on to the clients it is
            // routed to now.
            if (origin != 0)
                client->queue[at].targets = client->routeTargets;
            client->lastExecuted = uint16_t(client->lastExecuted + 1);
        }
    }
    client = &m_clients[size_t(origin)];
    if (!client->unsequenced.IsEmpty()) {
        dsRING_QUEUE<RELAY_UNSEQUENCED> items;
        std::swap(items, client->unsequenced);
        for (int32_t i = 0; i < items.Count(); ++i)
            if (m_clients[size_t(origin)].slot >= 0)
                RaiseResolved(origin, items.At(i).messageId, items.At(i).payload);
        items.Clear();
    }
}

void RELAY::TrimQueues()
{
    for (size_t i = 0; i < m_clients.size(); ++i) {
        RELAY_CLIENT& client = m_clients[i];
        if (!(client.flags & RELAY_CLIENT_IN_USE))
            continue;
        int32_t drop = 0;
        if (i == 0) {
            std::vector<std::pair<uint16_t, uint64_t>> releases;
            while (drop < client.queue.Count()) {
                const RELAY_QUEUE_ENTRY& entry = client.queue[drop];
                if (Compare16(entry.execId, client.lastExecuted) > 0 ||
                    (entry.acknowledged & entry.targets) != entry.targets)
                    break;
                if ((entry.execId & 63u) == 0 && entry.messageId != RELAY_RELEASE_QUEUE)
                    releases.emplace_back(entry.execId, entry.targets);
                ++drop;
            }
            client.queue.Erase(0, drop);
            for (const auto& release : releases) {
                dsDATA payload;
                RelayMakeRecord<EXEC_ID_REF>(payload)->execId = release.first;
                QueueOwn(RELAY_RELEASE_QUEUE, JoinedMask(), StreamTargets(), payload);
            }
        } else {
            if (!(client.flags & 0x1000u))
                continue;
            while (drop < client.queue.Count()) {
                const uint16_t id = client.queue[drop].execId;
                if (Compare16(id, client.released) > 0 || Compare16(id, client.lastExecuted) > 0)
                    break;
                ++drop;
            }
            client.queue.Erase(0, drop);
        }
    }
}

bool RELAY::StopIfHistoryBroken()
{
    if (!IsRunning() || !m_historyBroken)
        return false;
    Stop();
    RaiseStatus(kRelayEventStopped, -1, dsSTRID("FATAL_ERROR"));
    return true;
}

void RELAY::Update()
{
    if (!IsRunning() || StopIfHistoryBroken())
        return;
    CheckQuietLinks();
    SendReceipts();
    for (size_t i = 0; i < m_clients.size() && IsRunning(); ++i) {
        if (!(m_clients[i].flags & RELAY_CLIENT_IN_USE) || !(m_pending & RelayBit(int32_t(i))))
            continue;
        m_pending &= ~RelayBit(int32_t(i));
        ExecuteQueue(int32_t(i));
    }
    StopIfHistoryBroken();
    if (!IsRunning())
        return;
    const bool changed = m_topologyChanged;
    if (m_topologyChanged) {
        m_topologyChanged = false;
        RecomputeRoutes();
        if (IsRunning())
            EvaluateNeeds();
        if (IsRunning())
            Admit();
    }
    if (IsRunning())
        DeclareDepartures();
    if (IsRunning() && (changed || m_migrating))
        ElectionStep();
    if (!IsRunning())
        return;
    TrimQueues();
    // Trimming may have queued "ReleaseQueue": the local client runs it.
    if (m_pending & 1u) {
        m_pending &= ~uint64_t(1);
        ExecuteQueue(0);
    }
}

// --- datagrams --------------------------------------------------------------

bool RELAY::ConsumeBudget(uint32_t bits)
{
    if (int64_t(bits) > m_windowBits)
        return false;
    m_datagramBits -= bits;
    m_windowBits -= bits;
    return true;
}

bool RELAY::FillTopology(int32_t link)
{
    RELAY_CLIENT& target = m_clients[size_t(link)];
    RELAY_SENT_DATAGRAM& record = target.sentDatagrams.back();
    // Withdrawals first: a record that takes a withdrawn one's index is
    // announced after it.
    for (const auto& removal : target.removals) {
        dsDATA payload;
        TOPOLOGY_DEREF* deref = RelayMakeRecord<TOPOLOGY_DEREF>(payload);
        deref->idxClient = removal.first;
        deref->gen = removal.second;
        NET_STREAM& item = m_itemStream;
        RelayRewindStream(item, link);
        RelayWriteId(item, RELAY_REMOVE_CLIENT);
        RelayWritePayload(payload, item);
        if (int64_t(item.GetBitPos()) > m_datagramBits || !ConsumeBudget(item.GetBitPos()))
            return false;
        target.originStream.WriteStream(item);
        record.removals.push_back(removal);
    }
    for (size_t i = 0; i < m_clients.size(); ++i) {
        const RELAY_CLIENT& client = m_clients[i];
        // The link's own record too: it tells the link which of the
        // sender's indices is itself.
        if (!(client.flags & RELAY_CLIENT_IN_USE) || (client.flags & RELAY_CLIENT_EXCOMMUNICATED) ||
            (target.confirmed & RelayBit(int32_t(i))))
            continue;
        dsDATA payload;
        TOPOLOGY_REF* ref = RelayMakeRecord<TOPOLOGY_REF>(payload);
        ref->index = int32_t(i);
        std::memcpy(ref->joinId.stationId, client.stationId, sizeof(client.stationId));
        ref->joinId.subId = uint8_t(client.slot & 0xFF);
        ref->address = client.address;
        ref->gen = client.gen;
        ref->hasLink = (client.flags & RELAY_CLIENT_LINKED) != 0;
        ref->isTimedOut = (client.flags & RELAY_CLIENT_TIMED_OUT) != 0;
        NET_STREAM& item = m_itemStream;
        RelayRewindStream(item, link);
        RelayWriteId(item, RELAY_ADD_CLIENT);
        RelayWritePayload(payload, item);
        if (int64_t(item.GetBitPos()) > m_datagramBits || !ConsumeBudget(item.GetBitPos()))
            return false;
        target.originStream.WriteStream(item);
        record.referenced |= RelayBit(int32_t(i));
    }
    return true;
}

bool RELAY::FillOrigin(int32_t origin, int32_t link)
{
    RELAY_CLIENT& source = m_clients[size_t(origin)];
    RELAY_CLIENT& target = m_clients[size_t(link)];
    const uint64_t linkBit = RelayBit(link);
    RELAY_SENT_DATAGRAM& record = target.sentDatagrams.back();
    RELAY_SENT_ORIGIN* sentOrigin = nullptr;
    const bool own = origin == 0;
    // Another origin's messages go only to the clients it is routed to, in
    // their own stream after the direct one.
    if (!own && !(source.routeTargets & linkBit))
        return true;
    NET_STREAM& out = own ? target.originStream : m_forwardStream;
    const uint64_t reached = own ? linkBit | target.routedVia : linkBit;
    bool first = true;
    bool haveLast = false;
    uint16_t lastWritten = 0;
    for (RELAY_QUEUE_ENTRY& entry : source.queue) {
        if (Compare16(entry.execId, source.lastExecuted) > 0)
            break;
        if ((entry.sent & linkBit) || !(entry.targets & linkBit))
            continue;
        const int32_t kind = RelayEntryKind(GetMessageType(entry.messageId), entry.payload);
        // Kinds 1 and 2 and every message that is not the relay's own go
        // whole to every link, kind 2 with its recipients: a link may be
        // asked to forward it later, and a placeholder it forwarded would
        // run as nothing at the recipient. The relay's own others carry
        // their payload only to a recipient (or a link that routes for
        // one), and an "EmptyMessage" holds the exec id elsewhere.
        const bool foreign = entry.messageId > RELAY_END_MESSAGE;
        const bool payload = entry.messageId != RELAY_EMPTY_MESSAGE &&
                             (kind == 1 || kind == 2 || foreign || (entry.recipients & reached) != 0);
        NET_STREAM& item = m_itemStream;
        RelayRewindStream(item, link);
        if (!own && !haveLast) {
            RelayWriteId(item, RELAY_SET_CLIENT_AND_EXEC_BLOCK);
            item.Write(uint32_t(origin), 8);
            RelayWrite16(item, entry.execId);
        } else if (!haveLast || entry.execId != uint16_t(lastWritten + 1)) {
            RelayWriteId(item, RELAY_SET_EXEC_BLOCK);
            RelayWrite16(item, entry.execId);
        }
        if (kind == 3 || !payload)
            RelayWriteId(item, RELAY_EMPTY_MESSAGE);
        // A kind 3 message that waited in the queue holds its exec id with
        // an "EmptyMessage" and follows it: readers take kind 3 without an
        // exec id, and the origin's run must not lose one.
        if (payload)
            WriteMessage(item, entry.messageId, kind, kind == 2 ? &entry.recipients : nullptr, entry.payload);
        const uint32_t bits = item.GetBitPos();
        if (int64_t(bits) > m_datagramBits && !first)
            return false;
        if (!ConsumeBudget(bits))
            return false;
        out.WriteStream(item);
        entry.sent |= reached;
        if (payload)
            entry.sentWithPayload |= linkBit;
        else
            entry.sentWithPayload &= ~linkBit;
        if (!sentOrigin) {
            record.origins.push_back(RELAY_SENT_ORIGIN());
            sentOrigin = &record.origins.back();
            sentOrigin->origin = origin;
        }
        sentOrigin->execIds.push_back(entry.execId);
        haveLast = true;
        lastWritten = entry.execId;
        const bool overDatagram = m_datagramBits < 0;
        first = false;
        if (overDatagram)
            return false;
    }
    return true;
}

int32_t RELAY::OpenNextDatagram()
{
    if (!IsRunning())
        return -1;
    if (m_currentLink >= 0)
        FlushDatagram();
    for (;;) {
        uint8_t sequence = 0;
        const int connection = m_transport.NextSend(sequence);
        if (connection < 0)
            return -1;
        const int32_t link = FindClientByConnection(connection);
        if (link < 0) {
            // Not a member yet: the prepared datagram goes without relay content.
            NET_STREAM empty(-1);
            RelayWriteId(empty, RELAY_END_MESSAGE);
            m_transport.SendDatagram(connection, sequence, empty);
            continue;
        }
        RELAY_CLIENT& target = m_clients[size_t(link)];
        m_currentLink = link;
        m_datagramSequence = sequence;
        m_datagramBits = int64_t(m_transport.DatagramRoom(connection)) * 8;
        m_windowBits = int64_t(m_transport.WindowRoom(connection)) * 8;
        RelayRewindStream(m_directStream, link);
        // A link that never reports keeps no more than one window of records.
        if (target.sentDatagrams.size() >= 255)
            Report(connection, target.sentDatagrams.front().sequence, false);
        RELAY_SENT_DATAGRAM record;
        record.sequence = sequence;
        record.serial = m_datagramSerial++;
        target.sentDatagrams.push_back(record);
        RelayRewindStream(target.originStream, link);
        gRelaySlot = target.slot;
        RelayRewindStream(m_forwardStream, link);
        // Topology that did not fit ends the datagram's filling.
        if (FillTopology(link) && FillOrigin(0, link))
            for (size_t origin = 1; origin < m_clients.size(); ++origin)
                if (int32_t(origin) != link && (m_clients[origin].flags & RELAY_CLIENT_IN_USE) &&
                    !FillOrigin(int32_t(origin), link))
                    break;
        if (target.slot >= 0)
            return target.slot;
        FlushDatagram();
    }
}

void RELAY::FlushDatagram()
{
    if (m_currentLink < 0)
        return;
    RELAY_CLIENT& target = m_clients[size_t(m_currentLink)];
    NET_STREAM& datagram = m_datagramStream;
    RelayRewindStream(datagram, m_currentLink);
    datagram.WriteStream(target.originStream);
    datagram.WriteStream(m_directStream);
    datagram.WriteStream(m_forwardStream);
    RelayWriteId(datagram, RELAY_END_MESSAGE);
    // The streams keep their buffers for the next datagram.
    target.originStream.Rewind();
    m_directStream.Rewind();
    m_forwardStream.Rewind();
    const int connection = target.connection;
    const uint8_t sequence = m_datagramSequence;
    m_currentLink = -1;
    gRelaySlot = -1;
    m_transport.SendDatagram(connection, sequence, datagram);
}

void RELAY::SetAnnouncedLink(int32_t link, int32_t client, bool hasLink)
{
    // Whom the link links to; the sequenced "UpdateClient" keeps it current
    // afterwards.
    if (client == link)
        return;
    RELAY_CLIENT& source = m_clients[size_t(link)];
    const uint64_t before = source.links;
    if (hasLink)
        source.links |= RelayBit(client);
    else
        source.links &= ~RelayBit(client);
    m_topologyChanged = m_topologyChanged || source.links != before;
}

void RELAY::Unreference(int32_t link, int32_t client)
{
    const uint64_t linkBit = RelayBit(link);
    const uint64_t bit = RelayBit(client);
    m_clients[size_t(link)].links &= ~bit;
    m_clients[size_t(link)].timedOutLinks &= ~bit;
    m_clients[size_t(client)].referencedBy &= ~linkBit;
    m_clients[size_t(client)].referencedGen &= ~linkBit;
    m_clients[size_t(client)].neededBy &= ~linkBit;
    m_topologyChanged = true;
}

void RELAY::ApplyAddClient(int32_t link, const dsDATA& payload)
{
    const TOPOLOGY_REF* ref = RelayRecordOf<TOPOLOGY_REF>(payload);
    if (!ref || ref->index < 0 || ref->index >= kRelayMaxClients) {
        ++m_drops.badPayload;
        return;
    }
    const TOPOLOGY_REF announced = *ref;
    const uint64_t linkBit = RelayBit(link);
    int32_t local = std::memcmp(announced.joinId.stationId, m_stationId, sizeof(m_stationId)) == 0
                        ? 0
                        : FindClientByStation(announced.joinId.stationId);
    if (local > 0) {
        // The link announced the client before under another generation:
        // that reference is stale and goes first.
        const RELAY_CLIENT& known = m_clients[size_t(local)];
        if ((known.referencedBy & linkBit) && ((known.referencedGen & linkBit) != 0) != announced.gen)
            Unreference(link, local);
    } else if (local < 0) {
        // A station met through another: a record of its own, and a direct
        // link asked for at the announced address.
        local = SetUpClient(announced.joinId.stationId);
        if (local < 0) {
            ++m_drops.overflow;
            return;
        }
        m_clients[size_t(local)].address = announced.address;
        m_transport.ConnectStation(announced.joinId.stationId, announced.address);
    }
    m_clients[size_t(link)].translation[announced.index] = local;
    if (local == 0 || local == link)
        return;
    RELAY_CLIENT& client = m_clients[size_t(local)];
    if (client.flags & RELAY_CLIENT_EXCOMMUNICATED)
        return;
    // A repeated announcement (same generation) adds no need the link
    // has since taken back.
    const bool repeated = (client.referencedBy & linkBit) && ((client.referencedGen & linkBit) != 0) == announced.gen;
    client.referencedBy |= linkBit;
    if (!repeated)
        client.neededBy |= linkBit;
    if (announced.gen)
        client.referencedGen |= linkBit;
    else
        client.referencedGen &= ~linkBit;
    SetAnnouncedLink(link, local, announced.hasLink);
    RELAY_CLIENT& source = m_clients[size_t(link)];
    if (announced.hasLink && announced.isTimedOut)
        source.timedOutLinks |= RelayBit(local);
    else
        source.timedOutLinks &= ~RelayBit(local);
}

void RELAY::OnRemoveClient(int32_t link, const dsDATA& payload)
{
    const TOPOLOGY_DEREF* deref = RelayRecordOf<TOPOLOGY_DEREF>(payload);
    if (!deref || deref->idxClient <= 0 || deref->idxClient >= int32_t(m_clients.size()) || deref->idxClient == link)
        return;
    const int32_t index = deref->idxClient;
    const uint64_t linkBit = RelayBit(link);
    RELAY_CLIENT& client = m_clients[size_t(index)];
    // A late withdrawal of an older generation leaves the new reference.
    if (!(client.referencedBy & linkBit) || ((client.referencedGen & linkBit) != 0) != deref->gen)
        return;
    // The link's index keeps its meaning until the link announces another
    // client there: its messages already on the way may still name it.
    Unreference(link, index);
    ForgetIfUnneeded(index);
}

void RELAY::ReadDatagram(int32_t link, ds::BIT_STREAM& stream, uint8_t channel)
{
    int32_t origin = link;
    bool haveExec = false;
    uint16_t running = 0;
    const int32_t end = GetEndMessageId().id;
    while (RelayBitsLeft(stream) > 0) {
        MESSAGE_ID read;
        if (!mp::PACKER_REGISTRY::Unpack<MESSAGE_ID>(RelayMessageIdKey(), stream, read) || read.id == end)
            return;
        const int32_t id = read.id;
        const MESSAGE_TYPE* type = GetMessageType(id);
        if (id > RELAY_END_MESSAGE) {
            if (!ReadForeign(link, origin, haveExec, running, id, type, stream, channel))
                return;
            continue;
        }
        if (!type) {
            ++m_drops.badMessageId;
            return;
        }
        if (id == RELAY_SET_CLIENT_AND_EXEC_BLOCK) {
            uint32_t index = 0;
            if (!stream.Read(index, 8) || !RelayRead16(stream, running)) {
                ++m_drops.badPayload;
                return;
            }
            const RELAY_CLIENT& source = m_clients[size_t(link)];
            const int32_t local =
                index < uint32_t(source.translation.Count()) ? source.translation[int32_t(index)] : -1;
            if (local <= 0 || local >= int32_t(m_clients.size()) ||
                !(m_clients[size_t(local)].flags & RELAY_CLIENT_IN_USE)) {
                ++m_drops.badOrigin;
                return;
            }
            origin = local;
            haveExec = true;
            continue;
        }
        if (id == RELAY_SET_EXEC_BLOCK) {
            if (!RelayRead16(stream, running)) {
                ++m_drops.badPayload;
                return;
            }
            haveExec = true;
            continue;
        }
        if (id == RELAY_ADD_CLIENT || id == RELAY_REMOVE_CLIENT) {
            dsDATA payload;
            if (!RelayReadPayload(type->payloadType, stream, payload)) {
                ++m_drops.badPayload;
                return;
            }
            if (id == RELAY_ADD_CLIENT)
                ApplyAddClient(link, payload);
            else
                OnRemoveClient(link, payload);
            continue;
        }
        if (type->kind == 3) {
            dsDATA payload;
            if (!RelayReadPayload(type->payloadType, stream, payload)) {
                ++m_drops.badPayload;
                return;
            }
            RELAY_CLIENT& source = m_clients[size_t(origin)];
            if (source.unsequenced.Count() >= kRelayMaxKept) {
                ++m_drops.overflow;
                continue;
            }
            RELAY_UNSEQUENCED item;
            item.messageId = id;
            item.channel = channel;
            item.payload = payload;
            source.unsequenced.PushBack(item);
            m_pending |= RelayBit(origin);
            continue;
        }
        if (!haveExec || id == RELAY_END_MESSAGE) {
            ++m_drops.badOrigin;
            return;
        }
        // The mask names the recipients in the link's indices, forwarded
        // or not.
        uint64_t recipients = JoinedMask();
        if (type->kind == 2) {
            uint64_t mask = 0;
            if (!RelayRead64(stream, mask)) {
                ++m_drops.badPayload;
                return;
            }
            recipients = RelayTranslateMask(mask);
        }
        dsDATA payload;
        if (id != RELAY_EMPTY_MESSAGE && !RelayReadPayload(type->payloadType, stream, payload)) {
            ++m_drops.badPayload;
            return;
        }
        StoreSequenced(link, origin, running, id, recipients, payload);
    }
}

bool RELAY::ReadForeign(int32_t link, int32_t origin, bool haveExec, uint16_t& running, int32_t id,
                        const MESSAGE_TYPE* type, ds::BIT_STREAM& stream, uint8_t channel)
{
    uint32_t kind = 0;
    uint64_t mask = 0;
    uint32_t bits = 0;
    if (!stream.Read(kind, 2) || (kind == 2 && !RelayRead64(stream, mask)) || !RelayReadLength(stream, bits) ||
        bits > RelayBitsLeft(stream)) {
        ++m_drops.badPayload;
        return false;
    }
    if (kind != 3 && !haveExec) {
        ++m_drops.badOrigin;
        return false;
    }
    // The bits are copied out by their length first (the next message
    // starts after them whatever they hold), then read as the type when it
    // is known here. Kept raw when it is not; when they do not read back as
    // it, the message is a bad payload: counted, and kept raw too, so that
    // its exec id is taken and the sender stops resending it.
    const uint32_t start = stream.GetBitPos();
    std::vector<uint8_t>& bytes = m_rawBytes;
    bytes.assign((bits + 7) / 8, 0);
    if (bits && !stream.ReadBits(bytes.data(), bits)) {
        ++m_drops.badPayload;
        return false;
    }
    stream.SetBitPos(start + bits);
    dsDATA payload;
    const bool readable = type && RelayReadBounded(type->payloadType, bytes, bits, stream.GetByteSwap(), payload);
    if (type && !readable)
        ++m_drops.badPayload;
    if (!readable) {
        RELAY_RAW_PAYLOAD* raw = RelayMakeRecord<RELAY_RAW_PAYLOAD>(payload);
        raw->kind = int32_t(kind);
        raw->bits = bits;
        raw->byteSwap = stream.GetByteSwap();
        raw->unreadable = type != nullptr;
        raw->bytes.swap(bytes);
    }
    if (kind == 3) {
        RELAY_CLIENT& source = m_clients[size_t(origin)];
        if (source.unsequenced.Count() >= kRelayMaxKept) {
            ++m_drops.overflow;
            return true;
        }
        RELAY_UNSEQUENCED item;
        item.messageId = id;
        item.channel = channel;
        item.payload = std::move(payload);
        source.unsequenced.PushBack(item);
        m_pending |= RelayBit(origin);
        return true;
    }
    // The mask names the recipients in the link's indices, forwarded or not.
    const uint64_t recipients = kind == 2 ? RelayTranslateMask(mask) : JoinedMask();
    StoreSequenced(link, origin, running, id, recipients, payload);
    return true;
}

void RELAY::StoreSequenced(int32_t link, int32_t origin, uint16_t& running, int32_t id, uint64_t recipients,
                           dsDATA& payload)
{
    const uint16_t execId = running;
    running = uint16_t(running + 1);
    RELAY_CLIENT& source = m_clients[size_t(origin)];
    int32_t at = RelayFind<RELAY_QUEUE_ENTRY, &RELAY_QUEUE_ENTRY::execId>(source.queue, execId);
    if (at < 0) {
        if ((source.flags & RELAY_CLIENT_EXEC_BASE) && Compare16(execId, source.lastExecuted) <= 0) {
            ++m_drops.replay;
            return;
        }
        if (source.queue.Count() >= kRelayMaxKept) {
            ++m_drops.overflow;
            return;
        }
        RELAY_QUEUE_ENTRY fresh;
        fresh.execId = execId;
        fresh.arrivedVia = link;
        fresh.messageId = RELAY_EMPTY_MESSAGE;
        at = RelayInsertIfAbsent<RELAY_QUEUE_ENTRY, &RELAY_QUEUE_ENTRY::execId>(source.queue, fresh);
        if (id != RELAY_EMPTY_MESSAGE) {
            RELAY_QUEUE_ENTRY& entry = source.queue[at];
            entry.messageId = id;
            entry.recipients = recipients;
            entry.payload = std::move(payload);
        }
    } else {
        RELAY_QUEUE_ENTRY& entry = source.queue[at];
        // A placeholder takes the payload even once executed (it then
        // only travels on to the clients this relay routes for).
        if (id != RELAY_EMPTY_MESSAGE && entry.messageId == RELAY_EMPTY_MESSAGE) {
            entry.messageId = id;
            entry.recipients = recipients;
            entry.payload = std::move(payload);
            entry.arrivedVia = link;
            // Links the placeholder went on to get the message again,
            // whole, whether or not they reported it (a neighbour that did
            // may still have to forward the payload); a late report of the
            // placeholder's datagram no longer speaks for it.
            const uint64_t again = entry.sent & ~entry.sentWithPayload;
            entry.sent &= ~again;
            entry.acknowledged &= ~again;
            for (size_t target = 1; again && target < m_clients.size(); ++target) {
                if (!(again & RelayBit(int32_t(target))))
                    continue;
                for (RELAY_SENT_DATAGRAM& record : m_clients[target].sentDatagrams)
                    for (RELAY_SENT_ORIGIN& sentOrigin : record.origins)
                        if (sentOrigin.origin == origin)
                            sentOrigin.execIds.erase(
                                std::remove(sentOrigin.execIds.begin(), sentOrigin.execIds.end(), execId),
                                sentOrigin.execIds.end());
            }
        }
    }
    m_pending |= RelayBit(origin);
}

void RELAY::Receive(int connection, ds::BIT_STREAM& datagram, int32_t tag, uint8_t channel)
{
    if (!IsRunning())
        return;
    const int32_t link = FindClientByConnection(connection);
    if (link < 0) {
        ++m_drops.badLink;
        return;
    }
    RELAY_CLIENT& client = m_clients[size_t(link)];
    client.linkTag = tag;
    client.lastReceiveTime = GetTimeMs();
    RELAY_TRANSLATION_SCOPE scope(&client.translation);
    RELAY_SLOT_SCOPE slotScope(client.slot);
    ReadDatagram(link, datagram, channel);
}

void RELAY::Report(int connection, uint8_t sequence, bool delivered)
{
    const int32_t link = FindClientByConnection(connection);
    if (link < 0) {
        ++m_drops.unknownReport;
        return;
    }
    RELAY_CLIENT& target = m_clients[size_t(link)];
    size_t at = 0;
    while (at < target.sentDatagrams.size() && target.sentDatagrams[at].sequence != sequence)
        ++at;
    if (at == target.sentDatagrams.size()) {
        ++m_drops.unknownReport;
        return;
    }
    const RELAY_SENT_DATAGRAM record = target.sentDatagrams[at];
    target.sentDatagrams.erase(target.sentDatagrams.begin() + std::ptrdiff_t(at));
    const uint64_t linkBit = RelayBit(link);
    if (delivered) {
        target.confirmed |= record.referenced;
        for (const auto& removal : record.removals) {
            auto told = std::find(target.removals.begin(), target.removals.end(), removal);
            if (told != target.removals.end())
                target.removals.erase(told);
        }
    }
    for (const RELAY_SENT_ORIGIN& origin : record.origins) {
        if (origin.origin < 0 || size_t(origin.origin) >= m_clients.size())
            continue;
        RELAY_CLIENT& source = m_clients[size_t(origin.origin)];
        for (uint16_t execId : origin.execIds) {
            const int32_t entryAt = RelayFind<RELAY_QUEUE_ENTRY, &RELAY_QUEUE_ENTRY::execId>(source.queue, execId);
            if (entryAt < 0)
                continue;
            RELAY_QUEUE_ENTRY& entry = source.queue[entryAt];
            if (delivered)
                entry.acknowledged |= linkBit;
            else if (!(entry.acknowledged & linkBit))
                entry.sent &= ~linkBit;
        }
    }
}

void RELAY::OnDelivered(int connection, uint8_t sequence) { Report(connection, sequence, true); }
void RELAY::OnLost(int connection, uint8_t sequence) { Report(connection, sequence, false); }

RELAY_EVENT_REF RELAY::PopEvent()
{
    if (m_events.IsEmpty())
        return RELAY_EVENT_REF();
    RELAY_EVENT_REF event = m_events.At(0);
    m_events.PopFront();
    return event;
}

int32_t RELAY::IsSlotJoined(int32_t slot) const
{
    if (slot < 0 || slot >= kRelayMaxSlots || m_slots[slot] < 0)
        return -1;
    return (m_clients[size_t(m_slots[slot])].flags & RELAY_CLIENT_JOINED) ? 1 : 0;
}

int32_t RELAY::GetHostSlot() const
{
    return m_hostIndex >= 0 && size_t(m_hostIndex) < m_clients.size() ? m_clients[size_t(m_hostIndex)].slot : -1;
}

int32_t RELAY::GetSlotTag(int32_t slot) const
{
    if (slot < 0 || slot >= kRelayMaxSlots || m_slots[slot] < 0)
        return -1;
    return m_clients[size_t(m_slots[slot])].linkTag;
}

const RELAY_CLIENT* RELAY::GetClient(int32_t index) const
{
    return index >= 0 && size_t(index) < m_clients.size() ? &m_clients[size_t(index)] : nullptr;
}

int32_t RELAY::GetKeptCount() const { return m_clients.empty() ? 0 : m_clients[0].queue.Count(); }

bool RELAY::IsIdle() const
{
    if (m_clients.empty())
        return true;
    for (const RELAY_QUEUE_ENTRY& entry : m_clients[0].queue)
        if ((entry.acknowledged & entry.targets) != entry.targets)
            return false;
    for (size_t i = 1; i < m_clients.size(); ++i)
        if ((m_clients[i].flags & RELAY_CLIENT_LINKED) && (~m_clients[i].confirmed & JoinedMask()))
            return false;
    return m_pending == 0;
}

}   // namespace net
