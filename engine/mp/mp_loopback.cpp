/*
 * Carries messages between machines in one process: each wire form is cut into parts, sent through
 * the members' relays on an in-memory network and put together again at the receiver. SendMessage
 * queues one waiting entry per receiver before it sends a part, Step moves the network on and lets
 * TakePart fill the entries, and Pump delivers the front entry once it is complete. Delivery is
 * strictly from the front, so an unfinished message holds back the later ones. The first Join
 * builds the network and its clock, and the last Leave takes them down.
 */
#include "engine/mp/mp_loopback.h"

#include <algorithm>
#include <cstring>

#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sized_bytes.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/net_relay_comm.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_station_context.h"
#include "engine/os/ds_stopwatch.h"

namespace {

// Room for the largest payload: context, count and record.
constexpr uint32_t kWireBytes = mpPAYLOAD_MAX_RECORD + 64;
constexpr uint32_t kWorldStateBytes = 64 * 1024;

constexpr uint64_t kLoopbackSessionId = 0x4C4F4F50000000B1ull;
constexpr uint32_t kLoopbackHost = 0x7F000001u;
constexpr uint16_t kLoopbackBasePort = 7600;
constexpr uint32_t kLoopbackStartMs = 100000;
// Network time that one Step adds. A wait of 20000 steps therefore covers 200 s on the network's
// clock, however long it really takes.
constexpr uint32_t kLoopbackTickMs = 10;
// Bytes of a message's wire form one part carries: parts fit a datagram.
constexpr uint32_t kLoopbackPartBytes = 1024;
// Frames a message may take at most before the session gives it up.
constexpr int kLoopbackStepLimit = 20000;
constexpr int kLoopbackLinkRate = 10000000;

// One part of a message's wire form, the payload of the session's relay
// message.
struct mpLOOPBACK_PART {
    static constexpr const char* kTypeName = "mpLOOPBACK_PART";
    // The same in every part of one message; together with the receiver it picks the waiting
    // entry.
    uint32_t serial = 0;
    int32_t globalId = -1;
    uint32_t stamp = 0;
    uint16_t part = 0;
    uint16_t parts = 0;
    std::vector<uint8_t> bytes;

    // Read must take the same fields in the same order and widths. A negative id travels as its
    // 32-bit pattern, so -1 goes out as 0xFFFFFFFF and the cast in Read turns it back into -1.
    void Write(ds::BIT_STREAM& stream) const
    {
        stream.Write(serial, 32);
        stream.Write(uint32_t(globalId), 32);
        stream.Write(stamp, 32);
        stream.Write(part, 16);
        stream.Write(parts, 16);
        mpWriteSizedBytes(stream, bytes);
    }
    // False on any short field or on more bytes than one part may carry. Serial, stamp and bytes
    // may already be changed by then, so a failed record must not be used.
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t id = 0;
        uint32_t index = 0;
        uint32_t count = 0;
        if (!stream.Read(serial, 32) || !stream.Read(id, 32) || !stream.Read(stamp, 32) || !stream.Read(index, 16) ||
            !stream.Read(count, 16) || !mpReadSizedBytes(stream, bytes, kLoopbackPartBytes))
            return false;
        globalId = int32_t(id);
        part = uint16_t(index);
        parts = uint16_t(count);
        return true;
    }
};

// The static registers the type on the first call only, so SendMessage and Step compare against
// the same id.
int32_t LoopbackMessageType()
{
    static const int32_t id = net::AddMessageType(2, &mpRecordType<mpLOOPBACK_PART>(), "mpLOOPBACK_SESSION:Part");
    return id;
}

// Turns the session's member addresses into their endpoints.
}   // namespace

// The machine is not owned and must stay alive until it has left. The relay is built on the
// station's communication manager, so it is declared after the station and destroyed before it.
struct mpLOOPBACK_SESSION::MEMBER {
    mpMACHINE* machine = nullptr;
    int32_t client = -1;
    bool host = false;
    int32_t slot = -1;
    std::unique_ptr<net::STATION_CONTEXT> station;
    std::unique_ptr<net::RELAY_COMM_SESSION> relay;
};

mpLOOPBACK_SESSION::mpLOOPBACK_SESSION() = default;

// Each Leave erases its member, which ends the loop. It may also step the network to bring out
// what the machine sent.
mpLOOPBACK_SESSION::~mpLOOPBACK_SESSION()
{
    while (!m_members.empty())
        Leave(*m_members.back()->machine);
}

mpLOOPBACK_SESSION::MEMBER* mpLOOPBACK_SESSION::FindMember(const mpMACHINE* machine)
{
    for (auto& member : m_members)
        if (member->machine == machine)
            return member.get();
    return nullptr;
}

mpLOOPBACK_SESSION::MEMBER* mpLOOPBACK_SESSION::FindClient(int32_t client)
{
    for (auto& member : m_members)
        if (member->client == client)
            return member.get();
    return nullptr;
}

mpLOOPBACK_SESSION::MEMBER* mpLOOPBACK_SESSION::FindSlot(int32_t slot)
{
    for (auto& member : m_members)
        if (member->slot == slot)
            return member.get();
    return nullptr;
}

void mpLOOPBACK_SESSION::UpdateMasks()
{
    uint64_t joined = 0;
    for (const auto& member : m_members)
        joined |= mpClientBit(member->client);
    for (const auto& member : m_members)
        member->machine->GetNetwork().SetJoinedClientMask(joined);
}

// Every member must be linked to every other: with three members each relay reports 2. A lone
// member needs 0 links.
bool mpLOOPBACK_SESSION::AllLinked() const
{
    for (const auto& member : m_members)
        if (member->relay->GetLinkCount() != int(m_members.size()) - 1)
            return false;
    return true;
}

// Adds one part to the entry with its serial and receiver. A part whose entry is already gone is
// ignored and not counted as dropped.
void mpLOOPBACK_SESSION::TakePart(MEMBER& receiver, int32_t originSlot, const dsDATA& payload)
{
    const mpLOOPBACK_PART* part = net::RelayRecordOf<mpLOOPBACK_PART>(payload);
    const MEMBER* origin = FindSlot(originSlot);
    if (!part || !origin) {
        ++m_dropped;
        return;
    }
    for (WAITING& waiting : m_waiting) {
        if (waiting.serial != part->serial || waiting.receiver != receiver.client)
            continue;
        // Parts come in the sender's order: the next one or nothing.
        if (waiting.sender != origin->client || part->part != waiting.arrived || part->parts != waiting.parts) {
            // The entry keeps its count, so it stays unfinished until the expected part arrives.
            ++m_dropped;
            return;
        }
        waiting.bytes.insert(waiting.bytes.end(), part->bytes.begin(), part->bytes.end());
        ++waiting.arrived;
        return;
    }
}

// Time moves first, so the managers and relays work at the new time; datagrams go last, so they
// carry what this frame's updates produced. Events other than part messages are popped and
// discarded.
void mpLOOPBACK_SESSION::Step()
{
    m_network->Advance(kLoopbackTickMs);
    const int32_t type = LoopbackMessageType();
    for (size_t i = 0; i < m_members.size(); ++i) {
        MEMBER& member = *m_members[i];
        member.station->GetCommMgr()->Update();
        member.relay->Update();
        net::RELAY& relay = member.relay->GetRelay();
        while (net::RELAY_EVENT_REF event = relay.PopEvent()) {
            if (event->kind == net::kRelayEventMessage && event->messageId == type)
                TakePart(member, event->slot, event->payload);
        }
        member.relay->SendDatagrams();
    }
}

bool mpLOOPBACK_SESSION::Join(mpMACHINE& machine, int32_t clientIndex, bool host)
{
    // All refusals up to the network's creation come before any change, so a refused call leaves
    // the session as it was. A client bit of 0 marks an index out of range.
    if (mpClientBit(clientIndex) == 0 || FindClient(clientIndex) || FindMember(&machine) ||
        m_members.size() >= size_t(net::kRelayMaxSlots))
        return false;
    MEMBER* hostMember = nullptr;
    for (auto& member : m_members)
        if (member->host)
            hostMember = member.get();
    if (host && hostMember)
        return false;

    if (!m_network) {
        m_network = std::make_unique<net::MEM_NETWORK>(net::MEM_NETWORK_SETTINGS(), kLoopbackStartMs);
        m_clock = m_network->InstallClock();
        m_resolver =
            std::make_unique<net::MEM_SESSION_RESOLVER>(kLoopbackSessionId, kLoopbackHost, kLoopbackBasePort, 32);
    }
    // The slot also gives the port: slot 3 listens on 7603. Slots of members that left are used
    // again.
    int32_t slot = 0;
    while (FindSlot(slot))
        ++slot;
    auto member = std::make_unique<MEMBER>();
    member->machine = &machine;
    member->client = clientIndex;
    member->host = host;
    member->slot = slot;
    const net::IP_PORT local(kLoopbackHost, uint16_t(kLoopbackBasePort + slot));
    net::MEM_PHYSICAL* transport = m_network->CreateStation(local);
    transport->SetResolver(m_resolver.get());
    member->station = std::make_unique<net::STATION_CONTEXT>(transport, local, kLoopbackLinkRate);
    uint8_t stationId[16] = {'l', 'o', 'o', 'p', 'b', 'a', 'c', 'k', uint8_t(slot), uint8_t(clientIndex)};
    member->relay = std::make_unique<net::RELAY_COMM_SESSION>(*member->station->GetCommMgr(), stationId);
    // A host names its own slot, a client that of the present host, or -1 while there is none.
    const int32_t hostSlot = host ? slot : (hostMember ? hostMember->slot : -1);
    if (!member->station->IsOpen() || !member->relay->Start(kLoopbackSessionId, slot, hostSlot))
        return false;
    // The newcomer connects to everyone already present, so each pair is connected from one side
    // only.
    for (const auto& other : m_members)
        member->relay->Connect(net::NET_ADDRESS::SessionMember(kLoopbackSessionId, other->slot));
    // Added before the links are up, because Step and AllLinked go through m_members.
    m_members.push_back(std::move(member));
    for (int step = 0; step < kLoopbackStepLimit && !AllLinked(); ++step)
        Step();
    // The machine's network manager and dispatcher are still untouched here, so a failed join has
    // nothing to undo in them.
    if (!AllLinked()) {
        m_members.pop_back();
        return false;
    }

    mpENTITY_MAP& network = machine.GetNetwork();
    network.SetLocalClientId(clientIndex);
    network.SetHost(host);
    network.SetSessionRunning(true);
    {
        mpMACHINE_SCOPE scope(machine);
        machine.GetDispatcher().RegisterAllInterfaces();
    }
    machine.GetDispatcher().AttachSession(this);

    // The pointer is still good after the push_back above, since the members are held by
    // unique_ptr and do not move. Only a newcomer that finds a host gets the state here; clients
    // that came before the host get none when it joins.
    if (hostMember) {
        ds::BIT_STREAM world(kWorldStateBytes);
        {
            // Writing needs the host current and reading the newcomer, so this scope ends before
            // the next begins.
            mpMACHINE_SCOPE scope(*hostMember->machine);
            mpWriteWorldState(world);
        }
        ds::BIT_STREAM reader(world.GetData(), world.GetByteSize());
        mpMACHINE_SCOPE scope(machine);
        mpReadWorldState(reader);
    }
    UpdateMasks();
    return true;
}

void mpLOOPBACK_SESSION::Leave(mpMACHINE& machine)
{
    MEMBER* member = FindMember(&machine);
    if (!member)
        return;
    const int32_t client = member->client;
    // What the machine sent reaches the others before its links close.
    auto fromLeaver = [&] {
        for (const WAITING& waiting : m_waiting)
            if (waiting.sender == client && waiting.receiver != client && waiting.arrived < waiting.parts)
                return true;
        return false;
    };
    // Stepping only completes the leaver's messages. They stay queued, and a later Pump delivers
    // them even though the sender is gone.
    for (int step = 0; step < kLoopbackStepLimit && fromLeaver(); ++step)
        Step();
    // Entries that can no longer be delivered or completed must go, or they would block the front
    // of the queue.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [&](const WAITING& waiting) {
                                       return waiting.receiver == client ||
                                              (waiting.sender == client && waiting.arrived < waiting.parts);
                                   }),
                    m_waiting.end());
    // The others drop their connection to this slot, which the next machine to join may be given.
    for (auto& other : m_members) {
        if (other.get() == member)
            continue;
        net::RELAY& relay = other->relay->GetRelay();
        for (int32_t c = 0; c < relay.GetClientCount(); ++c) {
            const net::RELAY_CLIENT* record = relay.GetClient(c);
            if (c > 0 && record && record->slot == member->slot && record->connection >= 0) {
                const int connection = record->connection;
                other->relay->Detach(connection);
                break;
            }
        }
    }
    // Another session may have been attached since; that one is left alone.
    if (machine.GetDispatcher().GetSession() == this)
        machine.GetDispatcher().DetachSession();
    mpENTITY_MAP& network = machine.GetNetwork();
    network.SetSessionRunning(false);
    network.SetHost(false);
    network.SetJoinedClientMask(0);
    // Frees the member's relay and station, so it comes after the last use of member, and before
    // UpdateMasks so that the leaver's bit is gone.
    m_members.erase(std::find_if(m_members.begin(), m_members.end(),
                                 [&](const std::unique_ptr<MEMBER>& m) { return m.get() == member; }));
    UpdateMasks();
    // The machines share the interface objects, which keep the ids and
    // message indices of the last machine that registered them: once the
    // session is empty the machine current now takes them back.
    if (m_members.empty()) {
        m_waiting.clear();
        // The clock was installed by the network, so it goes first.
        m_clock.reset();
        m_network.reset();
        mpDISPATCHER::Instance().RegisterAllInterfaces();
    }
}

// Writes the payload at once but delivers nothing itself; handlers run only from Pump.
void mpLOOPBACK_SESSION::SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload)
{
    MEMBER* sender = nullptr;
    for (auto& member : m_members)
        if (&member->machine->GetDispatcher() == &from)
            sender = member.get();
    ds::BIT_STREAM wire(kWireBytes);
    if (!sender || !from.WritePayloadWire(globalId, payload, wire)) {
        ++m_dropped;
        return;
    }
    const uint8_t* data = wire.GetData();
    const uint32_t size = wire.GetByteSize();
    const uint32_t stamp = dsGetTimeMs();
    const uint32_t serial = m_nextSerial++;
    // Rounds up: 2500 bytes give (2500 + 1023) / 1024 = 3 parts of 1024, 1024 and 452 bytes. An
    // empty wire form still takes one part, so its arrival can be seen.
    const uint16_t parts = uint16_t(size == 0 ? 1 : (size + kLoopbackPartBytes - 1) / kLoopbackPartBytes);
    uint32_t slotMask = 0;
    for (const auto& member : m_members) {
        if (!(mask & mpClientBit(member->client)))
            continue;
        slotMask |= 1u << member->slot;
        // Queued before the parts are sent, because TakePart fills only entries that exist.
        m_waiting.push_back(WAITING{serial, sender->client, member->client, globalId, stamp, parts, 0, {}});
    }
    // No joined client is in the mask; this does not count as a drop.
    if (slotMask == 0)
        return;
    for (uint16_t i = 0; i < parts; ++i) {
        dsDATA value;
        mpLOOPBACK_PART* part = net::RelayMakeRecord<mpLOOPBACK_PART>(value);
        part->serial = serial;
        part->globalId = globalId;
        part->stamp = stamp;
        part->part = i;
        part->parts = parts;
        const uint32_t begin = uint32_t(i) * kLoopbackPartBytes;
        const uint32_t end = std::min(size, begin + kLoopbackPartBytes);
        part->bytes.assign(data + begin, data + end);
        sender->relay->GetRelay().Send(slotMask, LoopbackMessageType(), value);
    }
}

int32_t mpLOOPBACK_SESSION::Pump(int32_t limit)
{
    int32_t delivered = 0;
    int steps = 0;
    while (!m_waiting.empty() && delivered < limit) {
        WAITING& front = m_waiting.front();
        if (front.arrived < front.parts) {
            // The count runs over the whole call and is not reset between messages. Passing the
            // limit drops the entire queue, finished entries included.
            if (++steps > kLoopbackStepLimit) {
                // The relays gave up on it: nothing will come.
                m_dropped += int32_t(m_waiting.size());
                m_waiting.clear();
                break;
            }
            Step();
            continue;
        }
        // Handlers may send while this one is delivered: take it out first.
        const WAITING message = std::move(front);
        m_waiting.pop_front();
        MEMBER* receiver = FindClient(message.receiver);
        if (!receiver)
            continue;
        // Handlers that ask for the current network manager or dispatcher must get the receiver's.
        mpMACHINE_SCOPE scope(*receiver->machine);
        mpDISPATCHER& dispatcher = receiver->machine->GetDispatcher();
        ds::BIT_STREAM reader(message.bytes.data(), uint32_t(message.bytes.size()));
        // A refused message counts as dropped and does not use up the limit.
        if (!dispatcher.OnReceiveWire(message.sender, message.globalId, reader, message.stamp)) {
            ++m_dropped;
            continue;
        }
        ++delivered;
    }
    return delivered;
}
