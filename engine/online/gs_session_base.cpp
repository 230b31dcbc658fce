#include "engine/online/gs_session_base.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sized_bytes.h"
#include "engine/mp/net_relay_records.h"
#include "engine/online/mp_session_forms.h"
#include "engine/os/ds_stopwatch.h"

namespace {

// Longest wire form of a dispatcher message one relay message carries (it
// must fit a datagram with the relay's headers).
constexpr uint32_t kSessionMessageBytes = 1024;
constexpr uint32_t kSessionWireBytes = mpPAYLOAD_MAX_RECORD + 64;

// A dispatcher message's wire form, the payload of the session's relay
// message.
struct SESSION_WIRE_MESSAGE {
    static constexpr const char* kTypeName = "SESSION_WIRE_MESSAGE";
    int32_t globalId = -1;
    uint32_t stamp = 0;
    std::vector<uint8_t> bytes;

    void Write(ds::BIT_STREAM& stream) const
    {
        stream.Write(uint32_t(globalId), 32);
        stream.Write(stamp, 32);
        mpWriteSizedBytes(stream, bytes);
    }
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t id = 0;
        if (!stream.Read(id, 32) || !stream.Read(stamp, 32) || !mpReadSizedBytes(stream, bytes, kSessionMessageBytes))
            return false;
        globalId = int32_t(id);
        return true;
    }
};

// The global message that carries a tool's own wire forms (SendWire).
int32_t SessionWireMessageId()
{
    static const int32_t id =
        mpRegisterGlobalMessageType("SESSION_BASE:Message", 2, &mpRecordType<SESSION_WIRE_MESSAGE>());
    return id;
}

// A dispatcher message's wire form under the global message of its
// (message, variant): the send time and the bytes.
struct SESSION_INTERFACE_MESSAGE {
    static constexpr const char* kTypeName = "SESSION_INTERFACE_MESSAGE";
    uint32_t stamp = 0;
    std::vector<uint8_t> bytes;

    void Write(ds::BIT_STREAM& stream) const
    {
        stream.Write(stamp, 32);
        mpWriteSizedBytes(stream, bytes);
    }
    bool Read(ds::BIT_STREAM& stream)
    {
        return stream.Read(stamp, 32) && mpReadSizedBytes(stream, bytes, kSessionMessageBytes);
    }
};

// Dispatcher global id -> global message, and back (-1: none). Every
// dispatcher of the process numbers the same (message, variant) alike, so
// one table serves them all.
std::vector<int32_t>& InterfaceGlobalIds()
{
    static std::vector<int32_t> ids;
    return ids;
}
std::vector<int32_t>& DispatcherIdsOfGlobal()
{
    static std::vector<int32_t> ids;
    return ids;
}

// The global message of the dispatcher's `dispatcherId`: registered, with
// those below it, in dispatcher-id order the first time one is asked for,
// right after the carrier. Machines that register the same interfaces in
// the same order so agree on every relay id, but only while nothing else
// adds relay types between "SESSION_BASE:Message" and these (a type
// registered in between on one machine shifts every id after it there).
int32_t InterfaceMessageId(const mpDISPATCHER& dispatcher, int32_t dispatcherId)
{
    if (dispatcherId < 0)
        return -1;
    SessionWireMessageId();
    std::vector<int32_t>& ids = InterfaceGlobalIds();
    while (int32_t(ids.size()) <= dispatcherId) {
        const int32_t next = int32_t(ids.size());
        const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(dispatcher.FindIndexByGlobalId(next));
        const dsSTRING name = entry ? dsStrFormat("%s/%d", entry->name.CStr(), int(entry->variant))
                                    : dsStrFormat("SESSION_BASE:Interface%d", int(next));
        const int32_t global = mpRegisterGlobalMessageType(name.CStr(), 2, &mpRecordType<SESSION_INTERFACE_MESSAGE>());
        ids.push_back(global);
        std::vector<int32_t>& back = DispatcherIdsOfGlobal();
        if (global >= 0) {
            if (int32_t(back.size()) <= global)
                back.resize(size_t(global) + 1, -1);
            back[size_t(global)] = next;
        }
    }
    return ids[size_t(dispatcherId)];
}

// The dispatcher global id a global message carries; -1 for any other.
int32_t DispatcherIdOfGlobal(int32_t globalId)
{
    const std::vector<int32_t>& back = DispatcherIdsOfGlobal();
    return globalId >= 0 && size_t(globalId) < back.size() ? back[size_t(globalId)] : -1;
}

}   // namespace

SESSION_BASE::SESSION_BASE(net::COMM_MGR& comm, const uint8_t stationId[16], uint32_t seed)
    : m_comm(comm), m_random{seed}
{
    std::memcpy(m_stationId, stationId, sizeof m_stationId);
    SessionWireMessageId();
}

SESSION_BASE::~SESSION_BASE()
{
    if (m_receiver)
        m_receiver->DetachSession();
    if (mpGetCurrentSession() == this)
        mpSetCurrentSession(nullptr);
    End();
}

bool SESSION_BASE::Begin()
{
    if (m_relay)
        return false;
    m_relay = std::make_unique<net::RELAY_COMM_SESSION>(m_comm, m_stationId);
    return true;
}

bool SESSION_BASE::Create(uint64_t sessionId, int32_t memberId)
{
    if (!Begin())
        return false;
    const uint32_t signature = uint32_t(m_random.NextInt());
    if (!m_relay->StartHost(sessionId, signature, memberId)) {
        m_relay.reset();
        return false;
    }
    return true;
}

bool SESSION_BASE::Join(uint64_t sessionId, int32_t memberId, const net::NET_ADDRESS& host)
{
    if (!Begin())
        return false;
    if (!m_relay->StartJoin(sessionId, host, memberId)) {
        m_relay.reset();
        return false;
    }
    return true;
}

void SESSION_BASE::End() { m_relay.reset(); }

void SESSION_BASE::Update()
{
    if (!m_relay)
        return;
    // An interface built here since the last frame registers its messages
    // (and so their relay types) before the frame's datagrams are read:
    // the relay skips a message whose type is not known when it runs.
    mpDISPATCHER::RegisterLateInterfaces();
    m_relay->Update();
    net::RELAY& relay = m_relay->GetRelay();
    mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get();
    for (int32_t slot = relay.OpenNextDatagram(); slot >= 0; slot = relay.OpenNextDatagram()) {
        // The world's updates for that client ride in the room left.
        if (updater && updater->IsAttached())
            updater->SendUpdates(slot, kSessionMessageBytes);
        relay.FlushDatagram();
    }
    mpSessionPumpEvents(*this);
}

void SESSION_BASE::SetHostMigration(bool enabled)
{
    if (m_relay)
        m_relay->GetRelay().SetHostMigration(enabled);
}

bool SESSION_BASE::Excommunicate(int32_t slot, const dsSTRID& reason)
{
    if (!IsHostedHere())
        return false;
    net::RELAY& relay = m_relay->GetRelay();
    const int32_t local = relay.GetClient(0) ? relay.GetClient(0)->slot : -1;
    if (slot >= 0)
        return slot != local && relay.IsSlotJoined(slot) == 1 && relay.Excommunicate(slot, reason);
    bool any = false;
    for (int32_t other = 0; other < net::kRelayMaxSlots; ++other)
        if (other != local && relay.IsSlotJoined(other) == 1)
            any = relay.Excommunicate(other, reason) || any;
    return any;
}

bool SESSION_BASE::IsHostedHere() const
{
    const net::RELAY* relay = GetRelay();
    if (!relay || !relay->IsRunning())
        return false;
    const net::RELAY_CLIENT* local = relay->GetClient(0);
    return local && local->slot >= 0 && local->slot == relay->GetHostSlot();
}

int32_t SESSION_BASE::GetLocalSlot() const
{
    const net::RELAY* relay = GetRelay();
    const net::RELAY_CLIENT* local = relay && relay->IsRunning() ? relay->GetClient(0) : nullptr;
    return local && (local->flags & net::RELAY_CLIENT_JOINED) ? local->slot : -1;
}

namespace {

uint32_t SessionSlotMask(const net::RELAY* relay, bool linked)
{
    const net::RELAY_CLIENT* local = relay && relay->IsRunning() ? relay->GetClient(0) : nullptr;
    if (!local || !(local->flags & net::RELAY_CLIENT_JOINED))
        return 0;
    const uint32_t joined = net::RELAY_CLIENT_IN_USE | net::RELAY_CLIENT_JOINED;
    uint32_t mask = 0;
    for (int32_t i = 1; i < relay->GetClientCount(); ++i) {
        const net::RELAY_CLIENT& client = *relay->GetClient(i);
        if ((client.flags & joined) != joined || client.slot < 0 || client.slot >= net::kRelayMaxSlots)
            continue;
        if (linked && (!(client.flags & net::RELAY_CLIENT_LINKED) || (client.flags & net::RELAY_CLIENT_TIMED_OUT)))
            continue;
        mask |= 1u << client.slot;
    }
    return mask;
}

}   // namespace

uint32_t SESSION_BASE::GetOtherJoinedSlots() const { return SessionSlotMask(GetRelay(), false); }

uint32_t SESSION_BASE::GetLinkedSlots() const { return SessionSlotMask(GetRelay(), true); }

std::string SESSION_BASE::TakeLinkedToEveryMember()
{
    const uint32_t joined = GetOtherJoinedSlots();
    if (joined == 0 || GetLinkedSlots() != joined || joined == m_saidLinked)
        return std::string();
    m_saidLinked = joined;
    std::string slots;
    for (int32_t slot = 0; slot < net::kRelayMaxSlots; ++slot)
        if (joined & (1u << slot)) {
            if (!slots.empty())
                slots += ' ';
            slots += std::to_string(slot);
        }
    return slots;
}

net::RELAY* SESSION_BASE::GetRelay() { return m_relay ? &m_relay->GetRelay() : nullptr; }
const net::RELAY* SESSION_BASE::GetRelay() const { return m_relay ? &m_relay->GetRelay() : nullptr; }

bool SESSION_BASE::HasRelay() const
{
    const net::RELAY* relay = GetRelay();
    return relay && relay->IsRunning();
}

void SESSION_BASE::SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload)
{
    ds::BIT_STREAM wire(kSessionWireBytes);
    if (!from.WritePayloadWire(globalId, payload, wire) || wire.GetByteSize() > kSessionMessageBytes) {
        ++m_droppedMessages;
        std::fprintf(stderr, "mp: message %d not sent: its wire form is over %u bytes\n", int(globalId),
                     kSessionMessageBytes);
        return;
    }
    dsDATA value;
    SESSION_INTERFACE_MESSAGE* message = net::RelayMakeRecord<SESSION_INTERFACE_MESSAGE>(value);
    message->stamp = dsGetTimeMs();
    message->bytes.assign(wire.GetData(), wire.GetData() + wire.GetByteSize());
    // Clients are slots in a network session: the mask's low 32 bits.
    if (!mpSessionSend(this, uint32_t(mask & 0xFFFFFFFFu), InterfaceMessageId(from, globalId), value))
        ++m_droppedMessages;
}

bool SESSION_BASE::SendWire(uint32_t slotMask, int32_t wireId, const uint8_t* bytes, uint32_t size)
{
    if (size > kSessionMessageBytes || (size > 0 && !bytes))
        return false;
    dsDATA value;
    SESSION_WIRE_MESSAGE* message = net::RelayMakeRecord<SESSION_WIRE_MESSAGE>(value);
    message->globalId = wireId;
    message->stamp = dsGetTimeMs();
    if (size > 0)
        message->bytes.assign(bytes, bytes + size);
    return mpSessionSend(this, slotMask, SessionWireMessageId(), value);
}

void SESSION_BASE::AddReceiver(mpDISPATCHER& dispatcher, int32_t globalId, int32_t index)
{
    (void)index;
    m_receiver = &dispatcher;
    // The relay reads the message's type from now on.
    InterfaceMessageId(dispatcher, globalId);
}

void SESSION_BASE::RemoveReceivers(mpDISPATCHER& dispatcher)
{
    if (m_receiver == &dispatcher)
        m_receiver = nullptr;
}

void SESSION_BASE::OnMessage(int32_t originSlot, int32_t globalId, const dsDATA& payload, int32_t tag)
{
    (void)tag;
    const int32_t dispatcherId = DispatcherIdOfGlobal(globalId);
    if (const SESSION_INTERFACE_MESSAGE* message = net::RelayRecordOf<SESSION_INTERFACE_MESSAGE>(payload);
        message && dispatcherId >= 0) {
        ds::BIT_STREAM wire(message->bytes.data(), uint32_t(message->bytes.size()));
        if (!OnWireMessage(originSlot, dispatcherId, wire, message->stamp))
            ++m_droppedMessages;
        return;
    }
    const SESSION_WIRE_MESSAGE* message = net::RelayRecordOf<SESSION_WIRE_MESSAGE>(payload);
    if (globalId != SessionWireMessageId() || !message) {
        ++m_droppedMessages;
        return;
    }
    ds::BIT_STREAM wire(message->bytes.data(), uint32_t(message->bytes.size()));
    if (!OnWireMessage(originSlot, message->globalId, wire, message->stamp))
        ++m_droppedMessages;
}

bool SESSION_BASE::OnWireMessage(int32_t originSlot, int32_t wireId, ds::BIT_STREAM& wire, uint32_t stamp)
{
    return m_receiver && m_receiver->OnReceiveWire(originSlot, wireId, wire, stamp);
}
