#include "engine/mp/mp_loopback.h"

#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/os/ds_stopwatch.h"

namespace {

// Room for the largest payload: context, count and record.
constexpr uint32_t kWireBytes = mpPAYLOAD_MAX_RECORD + 64;
constexpr uint32_t kWorldStateBytes = 64 * 1024;

}   // namespace

mpLOOPBACK_SESSION::~mpLOOPBACK_SESSION()
{
    while (!m_members.empty())
        Leave(*m_members.back().machine);
}

const mpLOOPBACK_SESSION::MEMBER* mpLOOPBACK_SESSION::FindMember(const mpMACHINE* machine) const
{
    for (const MEMBER& member : m_members)
        if (member.machine == machine)
            return &member;
    return nullptr;
}

const mpLOOPBACK_SESSION::MEMBER* mpLOOPBACK_SESSION::FindClient(int32_t client) const
{
    for (const MEMBER& member : m_members)
        if (member.client == client)
            return &member;
    return nullptr;
}

void mpLOOPBACK_SESSION::UpdateMasks()
{
    uint64_t joined = 0;
    for (const MEMBER& member : m_members)
        joined |= mpClientBit(member.client);
    for (const MEMBER& member : m_members)
        member.machine->GetNetwork().SetJoinedClientMask(joined);
}

bool mpLOOPBACK_SESSION::Join(mpMACHINE& machine, int32_t clientIndex, bool host)
{
    if (mpClientBit(clientIndex) == 0 || FindClient(clientIndex) || FindMember(&machine))
        return false;
    const MEMBER* hostMember = nullptr;
    for (const MEMBER& member : m_members)
        if (member.host)
            hostMember = &member;
    if (host && hostMember)
        return false;

    mpENTITY_MAP& network = machine.GetNetwork();
    network.SetLocalClientId(clientIndex);
    network.SetHost(host);
    network.SetSessionRunning(true);
    {
        mpMACHINE_SCOPE scope(machine);
        machine.GetDispatcher().RegisterAllInterfaces();
    }
    machine.GetDispatcher().AttachSession(this);

    if (hostMember) {
        ds::BIT_STREAM world(kWorldStateBytes);
        {
            mpMACHINE_SCOPE scope(*hostMember->machine);
            mpWriteWorldState(world);
        }
        ds::BIT_STREAM reader(world.GetData(), world.GetByteSize());
        mpMACHINE_SCOPE scope(machine);
        mpReadWorldState(reader);
    }
    m_members.push_back(MEMBER{&machine, clientIndex, host});
    UpdateMasks();
    return true;
}

void mpLOOPBACK_SESSION::Leave(mpMACHINE& machine)
{
    const MEMBER* member = FindMember(&machine);
    if (!member)
        return;
    const int32_t client = member->client;
    m_members.erase(m_members.begin() + (member - m_members.data()));
    if (machine.GetDispatcher().GetSession() == this)
        machine.GetDispatcher().DetachSession();
    mpENTITY_MAP& network = machine.GetNetwork();
    network.SetSessionRunning(false);
    network.SetHost(false);
    network.SetJoinedClientMask(0);
    for (size_t i = size_t(m_queueHead); i < m_queue.size(); ++i)
        if (m_queue[i].receiver == client)
            m_queue[i].receiver = -1;
    UpdateMasks();
    // The machines share the interface objects, which keep the ids and
    // message indices of the last machine that registered them: once the
    // session is empty the machine current now takes them back.
    if (m_members.empty())
        mpDISPATCHER::Instance().RegisterAllInterfaces();
}

void mpLOOPBACK_SESSION::SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload)
{
    int32_t sender = -1;
    for (const MEMBER& member : m_members)
        if (&member.machine->GetDispatcher() == &from)
            sender = member.client;
    ds::BIT_STREAM wire(kWireBytes);
    if (!from.WritePayloadWire(globalId, payload, wire)) {
        ++m_dropped;
        return;
    }
    const uint8_t* data = wire.GetData();
    const uint32_t stamp = dsGetTimeMs();
    for (const MEMBER& member : m_members) {
        if (!(mask & mpClientBit(member.client)))
            continue;
        m_queue.push_back(
            QUEUED{sender, member.client, globalId, stamp, std::vector<uint8_t>(data, data + wire.GetByteSize())});
    }
}

int32_t mpLOOPBACK_SESSION::Pump(int32_t limit)
{
    int32_t delivered = 0;
    while (m_queueHead < int32_t(m_queue.size()) && limit-- > 0) {
        // Handlers may send while this one is delivered: take a copy.
        const QUEUED message = m_queue[size_t(m_queueHead++)];
        const MEMBER* receiver = FindClient(message.receiver);
        if (!receiver)
            continue;
        mpMACHINE_SCOPE scope(*receiver->machine);
        mpDISPATCHER& dispatcher = receiver->machine->GetDispatcher();
        ds::BIT_STREAM reader(message.bytes.data(), uint32_t(message.bytes.size()));
        if (!dispatcher.OnReceiveWire(message.sender, message.globalId, reader, message.stamp)) {
            ++m_dropped;
            continue;
        }
        ++delivered;
    }
    if (m_queueHead == int32_t(m_queue.size())) {
        m_queue.clear();
        m_queueHead = 0;
    }
    return delivered;
}
