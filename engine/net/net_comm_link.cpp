// The communication manager's links: the tick, the connection table's
// events, opening, re-opening and closing links, and the control traffic
// every connected link sends.
#include <algorithm>

#include "engine/net/net_clock.h"
#include "engine/net/net_comm_mgr.h"

namespace net {

namespace {

// The link timers keep 16 bits. Subtraction in 16 bits survives the wrap: a stamp of 65500 and a
// time of 100 give 136 ms.
uint16_t LinkNow16() { return uint16_t(GetTimeMs()); }

}   // namespace

// Runs one tick in a fixed order: the table's events first, then address resolutions, then each
// link. Links thus act on the connection states that this tick's datagrams have produced.
void COMM_MGR::Update()
{
    m_table.Update();
    m_bandwidth.Tick();
    m_dataMask = 0;

    while (std::shared_ptr<CONN_EVENT> event = m_table.PollEvent()) {
        TakeEvent(*event);
    }

    // Address resolutions under way.
    for (size_t i = 0; i < m_connections.size(); ++i) {
        COMM_CONNECTION& peer = m_connections[i];
        if (!(peer.flags & PEER_IN_USE) || !(peer.flags & (PEER_RESOLVING | PEER_RESOLVING_ATTACHED))) {
            continue;
        }
        IP_PORT endpoint;
        // A negative result is a failure and a positive one an endpoint; on 0 the flags stay and
        // the next tick asks again.
        const int result = m_transport.Resolve(peer.address, endpoint);
        if (result < 0) {
            if (peer.flags & PEER_RESOLVING) {
                peer.flags |= PEER_WANTED;
            }
            peer.flags &= ~(PEER_NEED_CONNECT | PEER_RESOLVING | PEER_RESOLVING_ATTACHED);
        } else if (result > 0) {
            // Read before the flags are cleared. PEER_RESOLVING_ATTACHED means that a JOIN has
            // already given the connection a link.
            const bool attach = (peer.flags & PEER_RESOLVING) != 0;
            peer.flags &= ~(PEER_RESOLVING | PEER_RESOLVING_ATTACHED);
            if (attach) {
                AttachToLink(int(i), endpoint);
            }
        }
    }

    for (size_t i = 0; i < m_links.size(); ++i) {
        if (!(m_links[i].flags & LINK_IN_USE)) {
            continue;
        }
        // MaintainLink can close the link or bring it up, so the flags are tested after it.
        MaintainLink(int(i));
        COMM_LINK& link = m_links[i];
        if (!(link.flags & LINK_CONNECTED)) {
            continue;
        }
        // The mask has 32 bits, so links 1 and 33 share bit 1 and data on either commits both.
        if (m_dataMask & (1u << (i % 32))) {
            link.stream.CommitReceived();
        }
        // Notifications come first: when they settle the control datagram in flight,
        // ServiceControl can send the pending messages in the same tick.
        ProcessNotifications(int(i));
        ServiceControl(int(i));
    }
}

// Routes one event of the connection table to its link. A negative user means that the peer opened
// the record, and a link is found or made for it before the event itself is handled.
void COMM_MGR::TakeEvent(const CONN_EVENT& event)
{
    const int record = event.connection;
    int index = event.user;
    if (index < 0) {
        // A record the peer opened: no link knows it yet.
        if (event.kind == CONN_EVENT_FAILED) {
            return;
        }
        const CONN_RECORD* found = m_table.GetRecord(record);
        IP_PORT address;
        if (found != nullptr && (found->flags & CONN_IN_USE)) {
            address = found->peer;
        }
        index = FindLink(address);
        // The link of that address still has a different record, which the new one replaces. The
        // old record is disconnected, and the connections hear of a failed attempt or a lost link,
        // depending on how far it had come.
        if (index >= 0 && m_links[size_t(index)].record != -1 && m_links[size_t(index)].record != record) {
            const int old = m_links[size_t(index)].record;
            if (m_links[size_t(index)].flags & LINK_CONNECTING) {
                m_table.Disconnect(old);
                OnConnectFailed(index, reinterpret_cast<const uint8_t*>(kConnFailedText), 18);
            } else if (m_links[size_t(index)].flags & LINK_CONNECTED) {
                m_table.Disconnect(old);
                OnLinkDown(index, false);
            }
        }
        if (index < 0) {
            index = AllocLink(address);
        }
        COMM_LINK& link = m_links[size_t(index)];
        link.stream.Reset();
        link.stream.ResetVoice();
        link.address = address;
        // LINK_CONNECTING is the state OnConnectFailed requires, so a failure of this record is
        // handled like that of an attempt made from here.
        link.flags = LINK_IN_USE | LINK_CONNECTING;
        link.record = record;
        link.connectAttempts = 0;
        link.reportPending = 0;
        // Later events of the record carry the link's index and skip this branch.
        m_table.SetUser(record, index);
        // The first event seen may be data on a record that is already up. The link must be up
        // before the switch, or the data would be ignored. A CONNECTED event is left to the
        // switch, so OnLinkUp does not run twice.
        if (event.kind != CONN_EVENT_CONNECTED && m_table.IsConnected(record)) {
            OnLinkUp(index, record);
        }
    }
    if (size_t(index) >= m_links.size() || !(m_links[size_t(index)].flags & LINK_IN_USE) ||
        m_links[size_t(index)].record != record) {
        return;   // an event of a record the link no longer uses
    }
    switch (event.kind) {
    case CONN_EVENT_FAILED: OnConnectFailed(index, event.data.data(), int(event.data.size())); break;
    case CONN_EVENT_CONNECTED: OnLinkUp(index, record); break;
    case CONN_EVENT_CLOSED: OnLinkDown(index, true); break;
    case CONN_EVENT_LOST: OnLinkDown(index, false); break;
    case CONN_EVENT_DATA:
        if (m_links[size_t(index)].flags & LINK_CONNECTED) {
            m_dataMask |= 1u << (index % 32);
            OnDatagram(index, event.data.data(), int(event.data.size()));
        }
        break;
    default: break;
    }
}

// Opens the link while a connection needs it and closes it after an idle spell. A connection
// counts if it is wanted or only keeps the link reachable, and is not closed.
void COMM_MGR::MaintainLink(int index)
{
    const uint16_t now = LinkNow16();
    bool active = false;
    bool idle = false;
    for (const int c : m_links[size_t(index)].connections) {
        const COMM_CONNECTION& peer = m_connections[size_t(c)];
        if ((peer.flags & (PEER_WANTED | PEER_REACH_ONLY)) && peer.state != PEER_CLOSED) {
            active = true;
            idle = idle || peer.state == PEER_IDLE;
        }
    }
    COMM_LINK& link = m_links[size_t(index)];
    if (active) {
        link.flags &= ~LINK_IDLE_TIMER;
        const int16_t since = int16_t(uint16_t(now - link.linkTime));
        // The first attempt starts at once, later ones after kCommRetryMs. A negative value means
        // more than 32767 ms have passed and counts as expired: 40000 ms reads as -25536.
        if (!(link.flags & (LINK_CONNECTING | LINK_CONNECTED)) && link.connectAttempts < kCommMaxAttempts &&
            (link.connectAttempts == 0 || since < 0 || since > kCommRetryMs)) {
            link.flags |= LINK_CONNECTING;
            link.linkTime = now;
            link.record = m_table.Connect(link.address, index);
            if (link.record < 0) {
                link.flags &= ~LINK_CONNECTING;
                ++link.connectAttempts;
            } else {
                m_table.SetUser(link.record, index);
                if (m_table.IsConnected(link.record)) {
                    OnLinkUp(index, link.record);   // the peer's own record, already up
                }
            }
        }
        // A connection can become idle or be added while the link is already up, and its JOIN is
        // sent here. Those that OnLinkUp has just served are in PEER_REQUESTED and are passed
        // over.
        if ((m_links[size_t(index)].flags & LINK_CONNECTED) && idle) {
            const std::vector<int> connections = m_links[size_t(index)].connections;
            for (const int c : connections) {
                const COMM_CONNECTION& peer = m_connections[size_t(c)];
                if ((peer.flags & PEER_IN_USE) && (peer.flags & PEER_WANTED) && peer.state == PEER_IDLE) {
                    SendJoin(c);
                }
            }
        }
        return;
    }
    if (link.flags & (LINK_CONNECTING | LINK_CONNECTED)) {
        // linkTime served as the time of the last attempt until now. The flag marks that it has
        // been restarted as the idle timer, so it is set once and not on every tick.
        if (!(link.flags & LINK_IDLE_TIMER)) {
            link.flags |= LINK_IDLE_TIMER;
            link.linkTime = now;
        }
        const int16_t since = int16_t(uint16_t(now - link.linkTime));
        if (since < 0 || since > kCommIdleCloseMs) {
            CloseLink(index);
        }
    } else if (link.connections.empty()) {
        CloseLink(index);   // nothing on it and nothing to open: free it
    }
}

// Disconnects the record and frees the link. Wanted connections survive without a link, while the
// others are deleted.
void COMM_MGR::CloseLink(int index)
{
    COMM_LINK& link = m_links[size_t(index)];
    if (link.record >= 0) {
        m_table.Disconnect(link.record);
        link.record = -1;
    }
    const std::vector<int> connections = link.connections;
    for (const int c : connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE)) {
            continue;
        }
        if (peer.flags & PEER_WANTED) {
            if (peer.state != PEER_CLOSED) {
                peer.state = PEER_IDLE;
            }
            // The link is freed: a later Connect attaches it afresh.
            peer.slot = -1;
            peer.link = -1;
        } else {
            DeletePeer(c);
        }
    }
    COMM_LINK& closed = m_links[size_t(index)];
    closed.connections.clear();
    closed.flags = 0;
    closed.stream.Reset();
    closed.stream.ResetVoice();
    closed.pendingControl = NET_STREAM();
    closed.inFlightControl = NET_STREAM();
}

// Counts a failed attempt and lets MaintainLink try again. linkTime is not changed, so the wait
// runs from the start of the attempt, not from its failure. Connections that wait for a result are
// told once and stay on the link.
void COMM_MGR::OnConnectFailed(int index, const uint8_t* reason, int length)
{
    COMM_LINK& link = m_links[size_t(index)];
    if (!(link.flags & LINK_CONNECTING)) {
        return;
    }
    ++link.connectAttempts;
    link.flags &= ~LINK_CONNECTING;
    link.record = -1;
    for (const int c : link.connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if ((peer.flags & PEER_IN_USE) && (peer.flags & PEER_NEED_CONNECT)) {
            QueueMessage(c, COMM_CONNECT_FAILED, reason, length);
            m_connections[size_t(c)].flags &= ~PEER_NEED_CONNECT;
        }
    }
}

// Starts a connected link from nothing: the stream, both control queues and the control count.
// This must come before the JOINs below, which would otherwise be wiped out with the queues. With
// the count at 0 they get mark 1, the number of the first control datagram.
void COMM_MGR::OnLinkUp(int index, int record)
{
    COMM_LINK& link = m_links[size_t(index)];
    link.flags = (link.flags & ~LINK_CONNECTING) | LINK_CONNECTED;
    link.stream.Reset();
    link.stream.ResetVoice();
    link.linkTime = LinkNow16();
    link.lastSendTime = link.linkTime;
    link.pendingControl = NET_STREAM();
    link.inFlightControl = NET_STREAM();
    link.controlCount = 0;
    // Both ends' control slots are slot 0: the first taken on a fresh stream.
    link.controlSlot = link.stream.AllocSlot(-2);
    link.stream.MapRemoteSlot(link.controlSlot, 0);
    link.connectAttempts = 0;
    link.reportPending = 0;
    link.reportHistoryCount = 0;
    link.record = record;
    const std::vector<int> connections = link.connections;
    for (const int c : connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE)) {
            continue;
        }
        // The old slot belonged to the stream before its reset, so SendJoin has to take a new one.
        peer.slot = -1;
        // A connection that only keeps the link open asks for no membership.
        if (peer.flags & PEER_WANTED) {
            SendJoin(c);
        }
    }
}

// Takes a link out of use and tells the relay: joined connections get COMM_CLOSED or COMM_LOST
// according to the flag, and those still waiting for a connect result get a failure.
void COMM_MGR::OnLinkDown(int index, bool closed)
{
    COMM_LINK& link = m_links[size_t(index)];
    if (!(link.flags & LINK_CONNECTED)) {
        return;
    }
    link.flags &= ~LINK_CONNECTED;
    link.record = -1;
    const uint16_t now = LinkNow16();
    bool reconnect = false;
    const std::vector<int> connections = link.connections;
    for (const int c : connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE)) {
            continue;
        }
        m_links[size_t(index)].linkTime = now;
        if ((peer.flags & PEER_WANTED) && peer.state != PEER_CLOSED) {
            reconnect = true;
        }
        if (peer.state == PEER_JOINED) {
            QueueMessage(c, closed ? COMM_CLOSED : COMM_LOST, nullptr, 0);
        } else if (peer.flags & PEER_NEED_CONNECT) {
            QueueMessage(c, COMM_CONNECT_FAILED, nullptr, 0);
            m_connections[size_t(c)].flags &= ~PEER_NEED_CONNECT;
        }
        COMM_CONNECTION& after = m_connections[size_t(c)];
        after.flags &= ~(PEER_WAIT_CONFIRM | PEER_CONFIRMED | PEER_REQ_PENDING);
        // Back in PEER_IDLE, a wanted connection joins again when the link returns. A closed one
        // stays closed, and the rest are deleted.
        if (after.flags & PEER_WANTED) {
            if (after.state != PEER_CLOSED) {
                after.state = PEER_IDLE;
            }
            after.slot = -1;
        } else {
            DeletePeer(c);
        }
    }
    // The first new attempt is made at once, without the retry wait. If it cannot start it counts
    // as failed, and MaintainLink takes over.
    if (reconnect) {
        COMM_LINK& again = m_links[size_t(index)];
        again.flags |= LINK_CONNECTING;
        again.linkTime = now;
        again.record = m_table.Connect(again.address, index);
        if (again.record < 0) {
            again.flags &= ~LINK_CONNECTING;
            ++again.connectAttempts;
        } else {
            m_table.SetUser(again.record, index);
        }
    }
}

// Sends what the stream has ready. If that is nothing, lastSendTime stays as it was and the
// keepalive remains due. A negative bookOnEntry keeps the bytes out of the bandwidth account.
void COMM_MGR::SendLinkDatagram(int index, int bookOnEntry)
{
    COMM_LINK& link = m_links[size_t(index)];
    uint8_t buffer[kStreamMaxDatagram];
    const int length = link.stream.BuildLinkDatagram(buffer, int(sizeof buffer));
    if (length <= 0) {
        return;
    }
    link.lastSendTime = LinkNow16();
    m_table.Send(link.record, buffer, length);
    if (bookOnEntry >= 0 && m_currentSession >= 0) {
        m_bandwidth.AccountSent(bookOnEntry, length + kStreamUdpOverhead);
    }
}

void COMM_MGR::ServiceControl(int index)
{
    COMM_LINK& link = m_links[size_t(index)];
    const uint16_t now = LinkNow16();
    const bool pending = link.pendingControl.GetBitPos() > 0;
    const bool inFlight = link.inFlightControl.GetBitPos() > 0;
    // Pending messages go out at once if no control datagram is in flight. Otherwise the link
    // waits until kCommKeepaliveMs have passed since its last datagram and then sends a keepalive.
    if (uint16_t(now - link.lastSendTime) <= uint16_t(kCommKeepaliveMs) && (inFlight || !pending)) {
        return;
    }
    if (link.stream.HasRoom()) {
        const uint8_t sequence = link.stream.Prepare(link.controlSlot, 0);
        ds::BIT_STREAM& data = link.stream.Channel(CommDataChannel());
        if (!inFlight && pending) {
            ++link.controlCount;
            link.controlSequence = sequence;
            data.WriteStream(link.pendingControl);
            // The messages are kept as the in-flight stream until their fate is known, since a
            // loss must send them again. After the swap the pending stream is the old, empty one
            // and is opened for new messages.
            link.inFlightControl.Swap(link.pendingControl);
            link.pendingControl.ResetForWrite(512);
        } else {
            // The keepalive's sequence is not stored, so its notification cannot be taken for that
            // of the messages in flight.
            data.Write(CONTROL_KEEPALIVE, 8);
        }
    }
    SendLinkDatagram(index, -1);
}

}   // namespace net
