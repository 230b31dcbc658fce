// The communication manager's sending side: which connection sends next,
// the datagram the relay fills, and the bandwidth control of the current
// session.
#include <algorithm>

#include "engine/net/net_clock.h"
#include "engine/net/net_comm_mgr.h"

namespace net {

namespace {

uint16_t SendNow16() { return uint16_t(GetTimeMs()); }

}   // namespace

// Chooses which connection of the row gets the next datagram and prepares its stream, returning
// the index, or -1 when none can send now. Bandwidth control paces the current session; other rows
// use a fixed interval. The caller then fills the datagram with AppendData and sends it with
// EndSend.
int COMM_MGR::NextSend(int row, uint8_t& sequence)
{
    if (!ValidRow(row)) {
        return -1;
    }
    if (row == m_currentSession) {
        int bytes = 0;
        int32_t value = -1;
        int entry = -1;
        // The value returned with an entry is the connection index that SelectSession stored in
        // it. Entries whose connection cannot send are passed over until PickNext returns a
        // negative entry.
        while ((entry = m_bandwidth.PickNext(bytes, value)) >= 0) {
            const int c = value;
            m_sessions[size_t(row)].currentConnection = c;
            if (!ValidPeer(c) || m_connections[size_t(c)].state != PEER_JOINED || m_connections[size_t(c)].link < 0) {
                continue;
            }
            const COMM_CONNECTION& peer = m_connections[size_t(c)];
            COMM_LINK& link = m_links[size_t(peer.link)];
            if (!link.stream.HasRoom()) {
                // A full window: only the acknowledgements go.
                SendLinkDatagram(peer.link, entry);
                continue;
            }
            sequence = link.stream.Prepare(peer.slot, bytes);
            if (link.reportPending) {
                ds::BIT_STREAM& traffic = link.stream.Channel(CommTrafficChannel());
                // Each figure gets 16 bits, so it is clamped first: 70,000 goes out as 65,535
                // instead of wrapping to 4,464.
                traffic.Write(uint32_t(std::clamp(link.report.latency, 0, 65535)), 16);
                traffic.Write(uint32_t(std::clamp(link.report.bytesPerSecond, 0, 65535)), 16);
                // Holds the last eight sequences that carried a report, oldest first. When full,
                // the first is shifted out, the count drops to 7 and the new sequence lands at
                // index 7.
                if (link.reportHistoryCount == 8) {
                    std::copy(link.reportHistory + 1, link.reportHistory + 8, link.reportHistory);
                    --link.reportHistoryCount;
                }
                link.reportHistory[link.reportHistoryCount++] = sequence;
            }
            return c;
        }
        return -1;
    }
    const uint16_t now = SendNow16();
    for (const int c : m_sessions[size_t(row)].connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE) || peer.state != PEER_JOINED || peer.link < 0) {
            continue;
        }
        // The signed difference holds across the 16-bit wrap: from 65,500 to 100 it is 136. Gaps
        // of 32,768 to 65,535 ms come out negative and count as due.
        const int16_t since = int16_t(uint16_t(now - peer.lastSendTime));
        if (since >= 0 && since <= kCommOtherRowPacingMs) {
            continue;
        }
        // Stamped before the room check, so a peer with a full window is paced too, and repeated
        // calls move along the row instead of stopping at the same peer.
        peer.lastSendTime = now;
        COMM_LINK& link = m_links[size_t(peer.link)];
        if (link.stream.HasRoom()) {
            sequence = link.stream.Prepare(peer.slot, kCommOtherRowBudget);
            m_sessions[size_t(row)].currentConnection = c;
            return c;
        }
        SendLinkDatagram(peer.link, -1);
    }
    return -1;
}

// Prepares a datagram for one given connection without the pacing test. It still stamps
// lastSendTime, so NextSend then holds that connection back if its row is not the current one.
bool COMM_MGR::BeginSend(int row, int connection, uint8_t& sequence)
{
    if (!ValidRow(row) || !ValidPeer(connection)) {
        return false;
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.state != PEER_JOINED || peer.link < 0) {
        return false;
    }
    peer.lastSendTime = SendNow16();
    COMM_LINK& link = m_links[size_t(peer.link)];
    if (!link.stream.HasRoom()) {
        SendLinkDatagram(peer.link, -1);
        return false;
    }
    sequence = link.stream.Prepare(peer.slot, kCommOtherRowBudget);
    m_sessions[size_t(row)].currentConnection = connection;
    return true;
}

// Voice already queued on the link is taken off the room, and the difference is not clamped at
// zero.
int COMM_MGR::DatagramRoom(int connection) const
{
    if (!ValidPeer(connection) || m_connections[size_t(connection)].link < 0) {
        return 0;
    }
    const PACKET_STREAM_PC& stream = m_links[size_t(m_connections[size_t(connection)].link)].stream;
    return stream.Room() - stream.GetQueuedVoiceBytes();
}

int COMM_MGR::WindowRoom(int connection) const
{
    if (!ValidPeer(connection) || m_connections[size_t(connection)].link < 0) {
        return 0;
    }
    const PACKET_STREAM_PC& stream = m_links[size_t(m_connections[size_t(connection)].link)].stream;
    return stream.RoomAny() - stream.GetQueuedVoiceBytes();
}

void COMM_MGR::AppendData(int connection, const ds::BIT_STREAM& stream)
{
    if (!ValidPeer(connection)) {
        return;
    }
    const COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (!(peer.flags & PEER_WANTED) || peer.link < 0) {
        return;
    }
    m_links[size_t(peer.link)].stream.Channel(CommDataChannel()).WriteStream(stream);
}

void COMM_MGR::EndSend(int connection)
{
    if (!ValidPeer(connection)) {
        return;
    }
    const COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.link < 0) {
        return;
    }
    const int entry = peer.row == m_currentSession ? peer.rateEntry : -1;
    SendLinkDatagram(peer.link, entry);
}

int COMM_MGR::SelectSession(int row)
{
    // The old session's entries are cleared while m_currentSession still names it. Left in place,
    // they would make EndSend charge a stale entry number if that session became current again
    // without being entered anew.
    if (m_currentSession >= 0 && size_t(m_currentSession) < m_sessions.size()) {
        for (const int c : m_sessions[size_t(m_currentSession)].connections) {
            m_connections[size_t(c)].rateEntry = -1;
        }
    }
    m_bandwidth.Reset();
    m_currentSession = -1;
    if (!ValidRow(row)) {
        return 0;
    }
    m_currentSession = row;
    int entered = 0;
    for (const int c : m_sessions[size_t(row)].connections) {
        m_connections[size_t(c)].rateEntry = m_bandwidth.AddEntry(c);
        ++entered;
    }
    return entered;
}

void COMM_MGR::SetWorldReady(bool ready)
{
    // Without a current session the value is not remembered, so this has to be called after
    // SelectSession.
    if (m_currentSession >= 0) {
        m_bandwidth.SetStrictLatency(ready);
    }
}

}   // namespace net
