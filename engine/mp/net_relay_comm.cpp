/*
 * Joins one COMM_MGR session row to a relay. Update pops the row's messages and turns them into
 * attach, detach, receive and delivery calls on the relay, which reaches the manager back through
 * the RELAY_TRANSPORT overrides. A start call has to succeed first: while m_row is negative,
 * Update returns at once. m_admission, set by the start that ran, decides how a joined connection
 * is attached and whether announced stations are connected to.
 */
#include "engine/mp/net_relay_comm.h"

#include <cstring>
#include <string>

namespace net {

// The relay takes the id from the parameter because m_stationId is declared after m_relay and is
// not yet filled when the relay is constructed.
RELAY_COMM_SESSION::RELAY_COMM_SESSION(COMM_MGR& comm, const uint8_t stationId[16])
    : m_comm(comm), m_relay(*this, stationId)
{
    std::memcpy(m_stationId, stationId, sizeof(m_stationId));
}

RELAY_COMM_SESSION::~RELAY_COMM_SESSION()
{
    // Stopped while the row is still open, so a transport call made during the stop still finds
    // its connections.
    m_relay.Stop();
    if (m_row >= 0)
        m_comm.CloseSession(m_row);
}

bool RELAY_COMM_SESSION::Start(uint64_t sessionId, int32_t slot, int32_t hostSlot, uint16_t firstExecId,
                               int32_t memberId)
{
    if (slot < 0 || slot >= kRelayMaxSlots)
        return false;
    uint8_t hello[kRelayHelloBytes];
    std::memcpy(hello, m_stationId, 16);
    hello[16] = uint8_t(slot);
    m_row = m_comm.OpenSession(memberId == -2 ? slot : memberId, 1, hello, int(sizeof hello), sessionId);
    if (m_row < 0)
        return false;
    m_comm.SelectSession(m_row);
    // With this false, OnJoined reads hello byte 16 as a slot and ConnectStation does nothing.
    m_admission = false;
    m_relay.Start(slot, hostSlot, firstExecId);
    return true;
}

bool RELAY_COMM_SESSION::OpenRow(uint64_t sessionId, int32_t memberId, uint8_t helloByte)
{
    uint8_t hello[kRelayHelloBytes];
    std::memcpy(hello, m_stationId, 16);
    hello[16] = helloByte;
    if (m_row >= 0)
        m_comm.CloseSession(m_row);
    m_row = m_comm.OpenSession(memberId, helloByte, hello, int(sizeof hello), sessionId);
    if (m_row < 0)
        return false;
    m_comm.SelectSession(m_row);
    m_admission = true;
    m_links = 0;
    return true;
}

bool RELAY_COMM_SESSION::StartHost(uint64_t sessionId, uint32_t signature, int32_t memberId)
{
    if (!OpenRow(sessionId, memberId, 0))
        return false;
    m_relay.StartHost(signature);
    return true;
}

bool RELAY_COMM_SESSION::StartJoin(uint64_t sessionId, const NET_ADDRESS& host, int32_t memberId)
{
    // One counter for the process: each join takes the next attempt number
    // (1-254; 0 is the host's, 255 means any).
    static uint8_t attempts = 0;
    // Steps 0 to 1, 253 to 254 and 254 back to 1, so 0 and 255 never come out. The number is used
    // up even when no row opens.
    attempts = uint8_t(attempts % 254 + 1);
    if (!OpenRow(sessionId, memberId, attempts))
        return false;
    m_relay.StartJoin();
    m_comm.Connect(m_row, host, 255);
    return true;
}

// The new connection number is dropped here: the link counts once COMM_JOINED arrives and OnJoined
// attaches it.
void RELAY_COMM_SESSION::ConnectStation(const uint8_t*, const NET_ADDRESS& address)
{
    // With slots given beforehand the owner links the members itself.
    if (m_admission && m_row >= 0 && address != NET_ADDRESS())
        m_comm.Connect(m_row, address, 255);
}

NET_ADDRESS RELAY_COMM_SESSION::LinkAddress(int connection) const
{
    const COMM_CONNECTION* link = m_comm.GetConnection(connection);
    return link ? link->address : NET_ADDRESS();
}

int RELAY_COMM_SESSION::Connect(const NET_ADDRESS& address)
{
    return m_row < 0 ? -1 : m_comm.Connect(m_row, address, 255);
}

void RELAY_COMM_SESSION::OnJoined(const COMM_MESSAGE& message)
{
    const int connection = message.connection;
    const uint8_t* hello = message.data.GetData();
    // Guards the reads of hello below: null or fewer than 17 bytes gives index -1 without touching
    // the data.
    const bool whole = hello && message.data.GetByteSize() >= uint32_t(kRelayHelloBytes);
    const int32_t index = !whole        ? -1
                          : m_admission ? m_relay.AttachPeer(connection, hello)
                                        : m_relay.AttachLink(connection, int32_t(hello[16]), hello);
    if (index < 0) {
        ++m_rejected;
        m_comm.Disconnect(connection, whole && m_relay.IsExcommunicated(hello) ? "EXCOMMUNICATED" : "REJECTED");
        return;
    }
    m_comm.SetTag(connection, index);
    ++m_links;
}

void RELAY_COMM_SESSION::Detach(int connection)
{
    // The count follows the relay's answer, so a connection it did not hold leaves m_links alone.
    if (m_relay.DetachLink(connection))
        --m_links;
    m_comm.Disconnect(connection, "DEACTIVATED");
}

void RELAY_COMM_SESSION::Update()
{
    if (m_row < 0)
        return;
    // The queue is emptied before the relay runs, so the relay's own update sees every arrival and
    // delivery report popped here.
    while (COMM_MESSAGE_REF message = m_comm.PopMessage(m_row)) {
        switch (message->kind) {
        case COMM_JOIN_REQUEST: m_comm.Accept(message->connection); break;
        case COMM_JOINED: OnJoined(*message); break;
        case COMM_CLOSED:
        case COMM_LOST:
            // A member that closed its link has left; a lost link's member
            // may still be reached through a neighbour.
            {
                std::string reason;
                const uint8_t* data = message->data.GetData();
                const uint32_t size = data ? message->data.GetByteSize() : 0u;
                // The reason is a length byte followed by its text. With size 6, a length of 5
                // fits (bytes 1 to 5), while 6 would run past the end and leaves the reason empty,
                // passed on as null.
                if (message->kind == COMM_CLOSED && size > 0 && data[0] > 0 && uint32_t(data[0]) < size)
                    reason.assign(reinterpret_cast<const char*>(data + 1), data[0]);
                if (m_relay.DetachLink(message->connection, message->kind == COMM_CLOSED,
                                       reason.empty() ? nullptr : reason.c_str()))
                    --m_links;
                break;
            }
        case COMM_DATA: {
            NET_STREAM reader(message->data.GetData(), message->data.GetByteSize());
            m_relay.Receive(message->connection, reader, message->tag, uint8_t(message->channelBits));
            break;
        }
        case COMM_DELIVERED: m_relay.OnDelivered(message->connection, message->sequence); break;
        case COMM_UNDELIVERED: m_relay.OnLost(message->connection, message->sequence); break;
        default: break;
        }
    }
    m_relay.Update();
}

void RELAY_COMM_SESSION::SendDatagrams()
{
    // Each opened datagram is flushed before the next is opened; a negative answer ends the loop.
    while (m_relay.OpenNextDatagram() >= 0)
        m_relay.FlushDatagram();
}

// Lowers the count without a check, so it must be called once at most for a link counted in
// OnJoined.
void RELAY_COMM_SESSION::CloseLink(int connection, const char* reason)
{
    --m_links;
    m_comm.Disconnect(connection, reason);
}

void RELAY_COMM_SESSION::SendDatagram(int connection, uint8_t, const ds::BIT_STREAM& datagram)
{
    m_comm.AppendData(connection, datagram);
    m_comm.EndSend(connection);
}

}   // namespace net
