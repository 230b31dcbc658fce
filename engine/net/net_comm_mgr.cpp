// The communication manager's tables: session rows, connections, and the
// calls of the relay that act on them.
#include "engine/net/net_comm_mgr.h"

#include <algorithm>
#include <cstring>

#include "engine/net/net_clock.h"

namespace net {

namespace {

int gCommDataChannel = 0;
int gCommTrafficChannel = 1;

const char kCommSessionDestroyed[] = "SESSION_DESTROYED";

uint16_t CommNow16() { return uint16_t(GetTimeMs()); }

template <typename T>
void CommRemoveValue(std::vector<T>& values, const T& value)
{
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

}   // namespace

int CommDataChannel() { return gCommDataChannel; }
int CommTrafficChannel() { return gCommTrafficChannel; }

COMM_MGR::COMM_MGR(PHYSICAL& transport, const STATION& station) : m_table(transport, station), m_transport(transport)
{
    gCommDataChannel = STREAM_CHANNELS::Register("DATA");
    gCommTrafficChannel = STREAM_CHANNELS::Register("TRAFFIC");
}

bool COMM_MGR::ValidRow(int row) const
{
    return row >= 0 && size_t(row) < m_sessions.size() && m_sessions[size_t(row)].inUse;
}

bool COMM_MGR::ValidPeer(int connection) const
{
    return connection >= 0 && size_t(connection) < m_connections.size() &&
           (m_connections[size_t(connection)].flags & PEER_IN_USE);
}

const COMM_SESSION* COMM_MGR::GetSession(int row) const
{
    return row >= 0 && size_t(row) < m_sessions.size() ? &m_sessions[size_t(row)] : nullptr;
}

const COMM_LINK* COMM_MGR::GetLink(int link) const
{
    return link >= 0 && size_t(link) < m_links.size() ? &m_links[size_t(link)] : nullptr;
}

const COMM_CONNECTION* COMM_MGR::GetConnection(int connection) const
{
    return connection >= 0 && size_t(connection) < m_connections.size() ? &m_connections[size_t(connection)] : nullptr;
}

// --- session rows ----------------------------------------------------------

int COMM_MGR::AllocRow()
{
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        if (!m_sessions[i].inUse) {
            return int(i);
        }
    }
    m_sessions.emplace_back();
    return int(m_sessions.size()) - 1;
}

void COMM_MGR::FreeRow(int row)
{
    COMM_SESSION& session = m_sessions[size_t(row)];
    session.hello.clear();
    session.queue.clear();
    session.connections.clear();
    session.inUse = 0;
    session.open = 0;
    if (m_currentSession == row) {
        SelectSession(-1);
    }
}

int COMM_MGR::OpenSession(int32_t memberId, uint8_t attempt, const void* hello, int helloLength, uint64_t sessionId)
{
    const uint32_t low = uint32_t(sessionId);
    const uint32_t high = uint32_t(sessionId >> 32);
    int row = -1;
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        const COMM_SESSION& s = m_sessions[i];
        if (s.inUse && s.sessionId[0] == low && s.sessionId[1] == high) {
            row = int(i);
            break;
        }
    }
    if (row < 0) {
        row = AllocRow();
    }
    COMM_SESSION& session = m_sessions[size_t(row)];
    session.inUse = 1;
    session.open = 1;
    session.sessionId[0] = low;
    session.sessionId[1] = high;
    session.memberId = memberId;
    session.attempt = attempt;
    session.hello.clear();
    if (hello != nullptr && helloLength > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(hello);
        session.hello.assign(bytes, bytes + helloLength);
    }
    session.currentConnection = -1;
    return row;
}

void COMM_MGR::CloseSession(int row)
{
    if (!ValidRow(row)) {
        return;
    }
    const std::vector<int> connections = m_sessions[size_t(row)].connections;
    for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
        const int c = *it;
        if (!ValidPeer(c)) {
            continue;
        }
        m_connections[size_t(c)].flags &= ~(PEER_NEED_CONNECT | PEER_WANTED);
        SendLeave(c, kCommSessionDestroyed);
        const int32_t state = m_connections[size_t(c)].state;
        if (state == PEER_IDLE || state == PEER_CLOSED) {
            DeletePeer(c);
        }
    }
    COMM_SESSION& session = m_sessions[size_t(row)];
    if (!session.inUse) {
        return;   // freed by its last DeletePeer
    }
    session.open = 0;
    session.queue.clear();
    if (session.connections.empty()) {
        FreeRow(row);
    }
}

COMM_MESSAGE_REF COMM_MGR::PopMessage(int row)
{
    if (!ValidRow(row) || m_sessions[size_t(row)].queue.empty()) {
        return nullptr;
    }
    std::vector<COMM_MESSAGE_REF>& queue = m_sessions[size_t(row)].queue;
    COMM_MESSAGE_REF message = std::move(queue.front());
    queue.erase(queue.begin());
    return message;
}

COMM_MESSAGE* COMM_MGR::QueueMessage(int connection, int32_t kind, const void* data, int length)
{
    const COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (!ValidRow(peer.row)) {
        return nullptr;
    }
    auto message = std::make_shared<COMM_MESSAGE>();
    message->tag = peer.tag;
    message->kind = kind;
    message->connection = connection;
    if (data != nullptr && length > 0) {
        message->data.ResetForWrite(uint32_t(length));
        message->data.WriteBits(data, uint32_t(length) * 8);
    }
    COMM_MESSAGE* queued = message.get();
    m_sessions[size_t(peer.row)].queue.push_back(std::move(message));
    return queued;
}

// --- connections ------------------------------------------------------------

int COMM_MGR::AllocPeer()
{
    int index = -1;
    for (size_t i = 0; i < m_connections.size(); ++i) {
        if (!(m_connections[i].flags & PEER_IN_USE)) {
            index = int(i);
            break;
        }
    }
    if (index < 0) {
        m_connections.emplace_back();
        index = int(m_connections.size()) - 1;
    }
    COMM_CONNECTION& peer = m_connections[size_t(index)];
    peer = COMM_CONNECTION();
    peer.flags = PEER_IN_USE;
    peer.lastSendTime = CommNow16();
    return index;
}

void COMM_MGR::DeletePeer(int connection)
{
    if (!ValidPeer(connection)) {
        return;
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (m_currentSession >= 0 && peer.rateEntry >= 0) {
        m_bandwidth.RemoveEntry(peer.rateEntry);
        peer.rateEntry = -1;
    }
    if (peer.row >= 0 && size_t(peer.row) < m_sessions.size()) {
        PurgeData(connection);
        COMM_SESSION& session = m_sessions[size_t(peer.row)];
        CommRemoveValue(session.connections, connection);
        if (session.inUse && !session.open && session.connections.empty()) {
            FreeRow(peer.row);
        }
    }
    if (peer.link >= 0 && size_t(peer.link) < m_links.size()) {
        COMM_LINK& link = m_links[size_t(peer.link)];
        CommRemoveValue(link.connections, connection);
        if (peer.slot >= 0) {
            link.stream.FreeSlot(peer.slot);
        }
        if (link.connections.empty()) {
            link.linkTime = CommNow16();
        }
    }
    peer.slot = -1;
    peer.link = -1;
    peer.row = -1;
    peer.flags = 0;
    peer.remoteHello.clear();
}

void COMM_MGR::PurgeData(int connection)
{
    const COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.row < 0 || size_t(peer.row) >= m_sessions.size()) {
        return;
    }
    std::vector<COMM_MESSAGE_REF>& queue = m_sessions[size_t(peer.row)].queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [connection](const COMM_MESSAGE_REF& m) {
                                   return m->kind == COMM_DATA && m->connection == connection;
                               }),
                queue.end());
}

int COMM_MGR::Connect(int row, const NET_ADDRESS& address, uint8_t expectedAttempt)
{
    if (!ValidRow(row)) {
        return -1;
    }
    for (const int c : m_sessions[size_t(row)].connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE) || !(peer.address == address) || peer.remoteAttempt != expectedAttempt) {
            continue;
        }
        peer.flags |= PEER_NEED_CONNECT | PEER_WANTED;
        peer.tag = -1;
        if (peer.state == PEER_JOINED) {
            for (const COMM_MESSAGE_REF& m : m_sessions[size_t(row)].queue) {
                if (m->kind == COMM_JOINED && m->connection == c) {
                    // The relay learns of the membership from that message.
                    m->tag = -1;
                    peer.flags &= ~PEER_NEED_CONNECT;
                }
            }
        }
        ResolvePeer(c);
        return c;
    }
    const int c = AllocPeer();
    COMM_CONNECTION& peer = m_connections[size_t(c)];
    peer.flags |= PEER_NEED_CONNECT | PEER_WANTED;
    peer.row = row;
    peer.address = address;
    peer.remoteAttempt = expectedAttempt;
    m_sessions[size_t(row)].connections.push_back(c);
    ResolvePeer(c);
    if (row == m_currentSession) {
        m_connections[size_t(c)].rateEntry = m_bandwidth.AddEntry(c);
    }
    return c;
}

int COMM_MGR::Reach(int row, const NET_ADDRESS& address)
{
    if (!ValidRow(row)) {
        return -1;
    }
    int c = -1;
    for (const int candidate : m_sessions[size_t(row)].connections) {
        if ((m_connections[size_t(candidate)].flags & PEER_IN_USE) &&
            m_connections[size_t(candidate)].address == address) {
            c = candidate;
            break;
        }
    }
    if (c < 0) {
        c = AllocPeer();
        COMM_CONNECTION& fresh = m_connections[size_t(c)];
        fresh.row = row;
        fresh.address = address;
        fresh.remoteAttempt = 255;
        m_sessions[size_t(row)].connections.push_back(c);
        if (row == m_currentSession) {
            fresh.rateEntry = m_bandwidth.AddEntry(c);
        }
    }
    m_connections[size_t(c)].flags |= PEER_REACH_ONLY;
    ResolvePeer(c);
    return c;
}

void COMM_MGR::ResolvePeer(int connection)
{
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.link >= 0) {
        m_links[size_t(peer.link)].connectAttempts = 0;
        return;
    }
    IP_PORT endpoint;
    const int result = m_transport.Resolve(peer.address, endpoint);
    if (result < 0) {
        // Nothing to reach: the connection stays wanted, without a link.
        m_connections[size_t(connection)].flags &= ~PEER_NEED_CONNECT;
        m_connections[size_t(connection)].flags |= PEER_WANTED;
    } else if (result == 0) {
        m_connections[size_t(connection)].flags |= PEER_RESOLVING;
    } else {
        AttachToLink(connection, endpoint);
    }
}

int COMM_MGR::FindLink(const IP_PORT& address) const
{
    for (size_t i = 0; i < m_links.size(); ++i) {
        const COMM_LINK& link = m_links[i];
        if ((link.flags & LINK_IN_USE) && link.address == address) {
            return int(i);
        }
    }
    return -1;
}

int COMM_MGR::AllocLink(const IP_PORT& address)
{
    int index = -1;
    for (size_t i = 0; i < m_links.size(); ++i) {
        if (!(m_links[i].flags & LINK_IN_USE)) {
            index = int(i);
            break;
        }
    }
    if (index < 0) {
        m_links.emplace_back();
        index = int(m_links.size()) - 1;
    }
    COMM_LINK& link = m_links[size_t(index)];
    link.flags = LINK_IN_USE;
    link.record = -1;
    link.address = address;
    link.connectAttempts = 0;
    link.connections.clear();
    link.stream.Reset();
    link.stream.ResetVoice();
    link.pendingControl = NET_STREAM();
    link.inFlightControl = NET_STREAM();
    link.reportPending = 0;
    link.reportHistoryCount = 0;
    link.controlSlot = -1;
    return index;
}

void COMM_MGR::AttachToLink(int connection, const IP_PORT& address)
{
    int link = FindLink(address);
    if (link < 0) {
        link = AllocLink(address);
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    peer.link = link;
    COMM_LINK& carrier = m_links[size_t(link)];
    if (std::find(carrier.connections.begin(), carrier.connections.end(), connection) == carrier.connections.end()) {
        carrier.connections.push_back(connection);
    }
    carrier.connectAttempts = 0;
}

void COMM_MGR::SetTag(int connection, int32_t tag)
{
    if (!ValidPeer(connection)) {
        return;
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    peer.tag = tag;
    if (!ValidRow(peer.row)) {
        return;
    }
    for (const COMM_MESSAGE_REF& m : m_sessions[size_t(peer.row)].queue) {
        if (m->connection == connection) {
            m->tag = tag;
        }
    }
}

int COMM_MGR::QuietTime(int connection) const
{
    if (!ValidPeer(connection)) {
        return -1;
    }
    const COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.link < 0 || size_t(peer.link) >= m_links.size()) {
        return -1;
    }
    const COMM_LINK& link = m_links[size_t(peer.link)];
    if (!(link.flags & LINK_CONNECTED)) {
        return -1;
    }
    const CONN_RECORD* record = m_table.GetRecord(link.record);
    if (record == nullptr || !(record->flags & CONN_IN_USE) || !(record->flags & (CONN_CONNECTED | CONN_FAILED))) {
        return -1;
    }
    return int(GetTimeMs() - record->handshake.GetLastReceive());
}

VOICE_DRIVER* COMM_MGR::GetVoiceDriver(int connection)
{
    if (!ValidPeer(connection)) {
        return nullptr;
    }
    const int link = m_connections[size_t(connection)].link;
    if (link < 0 || size_t(link) >= m_links.size()) {
        return nullptr;
    }
    return &m_links[size_t(link)].stream;
}

void COMM_MGR::GetLocalAddress(NET_ADDRESS& out) const
{
    out.Clear();
    out.kind = 1;
    m_transport.MakeAddress(m_transport.GetLocalAddress(), out);
}

}   // namespace net
