// The session membership protocol: control messages on a link's control
// slot, the connection states they move, the delivery notifications and
// the datagrams that arrive for the connections.
//
// Control messages (after an 8-bit type; the 64-bit session id travels
// low word first):
//   0 JOIN       session id, member id (32), attempt (8), slot (32),
//                expected attempt of the receiver (8, 255 any), hello
//                length n (32), hello (n bytes)
//   1 REFUSE     session id, two attempt bytes
//   2 LEAVE      session id, attempt (8), reason length n (8), reason
//   3 LEAVE_ACK  session id, attempt (8)
//   4 keepalive
// A link has one control datagram in flight; its messages go out again
// when it is lost. Every message of a control datagram is read, in order.
#include <algorithm>
#include <cstring>

#include "engine/net/net_clock.h"
#include "engine/net/net_comm_mgr.h"

namespace net {

namespace {

const char kControlRejected[] = "REJECTED";

void ControlWriteId(ds::BIT_STREAM& out, const uint32_t id[2])
{
    out.Write(id[0], 32);
    out.Write(id[1], 32);
}

bool ControlReadId(ds::BIT_STREAM& in, uint32_t id[2]) { return in.Read(id[0], 32) && in.Read(id[1], 32); }

// Counts the unread bits of a stream. A position at or past the end gives 0 instead of a huge
// wrapped difference, so the length checks below can compare against the result directly.
uint32_t ControlBitsLeft(const ds::BIT_STREAM& in)
{
    const uint64_t end = uint64_t(in.GetCapacity()) * 8;
    return in.GetBitPos() >= end ? 0 : uint32_t(end - in.GetBitPos());
}

}   // namespace

// Queues one control message for the link, or counts a drop and returns false. The limit covers
// the bytes in flight as well as those pending, because a lost datagram puts both back into one
// stream.
bool COMM_MGR::AppendControl(int link, const ds::BIT_STREAM& message)
{
    COMM_LINK& carrier = m_links[size_t(link)];
    const uint32_t queued = carrier.pendingControl.GetByteSize() + carrier.inFlightControl.GetByteSize();
    if (queued + message.GetByteSize() > uint32_t(kCommControlMaxBytes)) {
        ++m_drops.queueFull;
        return false;
    }
    // OnLinkUp and CloseLink leave a plain NET_STREAM here, so the stream is opened for writing on
    // its first use.
    if (!carrier.pendingControl.IsValid() || !carrier.pendingControl.IsWriting()) {
        carrier.pendingControl.ResetForWrite(512);
    }
    carrier.pendingControl.WriteStream(message);
    return true;
}

// The receiver's own attempt goes second: OnRefuse compares the second byte with its session and
// the first with the remote attempt it holds. A station at attempt 3 that rejects a peer at
// attempt 7 sends 3, then 7.
void COMM_MGR::WriteRefuse(int link, const uint32_t sessionId[2], uint8_t first, uint8_t second)
{
    NET_STREAM message(-1);
    message.Write(CONTROL_REFUSE, 8);
    ControlWriteId(message, sessionId);
    message.Write(first, 8);
    message.Write(second, 8);
    AppendControl(link, message);
}

bool COMM_MGR::MatchesAttempt(const COMM_CONNECTION& peer, uint8_t attempt) const
{
    // A connection that still expects any attempt takes the answers of
    // whichever attempt answers it.
    return peer.remoteAttempt == attempt || peer.remoteAttempt == 255;
}

// --- the relay's calls ------------------------------------------------------

void COMM_MGR::Accept(int connection)
{
    // A membership needs the relay's consent and proof that the remote has this station's JOIN, in
    // either order. The three branches below cover a JOIN that is already confirmed, one still
    // under way and one not yet sent.
    if (!ValidPeer(connection) || m_connections[size_t(connection)].state != PEER_REQUESTED) {
        return;
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    peer.flags |= PEER_WANTED;
    if (peer.flags & PEER_CONFIRMED) {
        peer.flags &= ~(PEER_CONFIRMED | PEER_WAIT_CONFIRM | PEER_NEED_CONNECT);
        peer.state = PEER_JOINED;
        QueueMessage(connection, COMM_JOINED, peer.remoteHello.data(), int(peer.remoteHello.size()));
    } else if (peer.flags & PEER_WAIT_CONFIRM) {
        // The flag records the consent; ProcessNotifications or OnDatagram completes the join once
        // the proof arrives.
        peer.flags |= PEER_REQ_PENDING;
    } else {
        SendJoin(connection);
        // This must follow SendJoin, which clears the flag.
        m_connections[size_t(connection)].flags |= PEER_REQ_PENDING;
    }
}

void COMM_MGR::Reject(int connection)
{
    if (!ValidPeer(connection)) {
        return;
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.link >= 0 && ValidRow(peer.row)) {
        const COMM_SESSION& session = m_sessions[size_t(peer.row)];
        // The REFUSE is queued ahead of the LEAVE that SendLeave may add. The remote closes the
        // connection on the first, so the second is acknowledged there without a COMM_CLOSED for
        // its relay.
        WriteRefuse(peer.link, session.sessionId, session.attempt, peer.remoteAttempt);
    }
    // Cleared before the LEAVE is answered: OnLeaveAck joins again if PEER_WANTED is set and
    // deletes the connection otherwise.
    m_connections[size_t(connection)].flags &= ~(PEER_NEED_CONNECT | PEER_WANTED);
    SendLeave(connection, kControlRejected);
    // After a queued LEAVE the state is PEER_LEAVING, and the entry must stay so that the
    // acknowledgement can find it. Without a connected link SendLeave goes straight to PEER_IDLE,
    // there is no answer to wait for, and the entry can go now.
    const int32_t state = m_connections[size_t(connection)].state;
    if (state == PEER_IDLE || state == PEER_CLOSED) {
        DeletePeer(connection);
    }
}

// Ends a membership as Reject does, but sends no REFUSE and passes on the caller's text. A null
// reason becomes an empty one, since SendLeave measures it with strlen.
void COMM_MGR::Disconnect(int connection, const char* reason)
{
    if (!ValidPeer(connection)) {
        return;
    }
    m_connections[size_t(connection)].flags &= ~(PEER_NEED_CONNECT | PEER_WANTED);
    SendLeave(connection, reason != nullptr ? reason : "");
    const int32_t state = m_connections[size_t(connection)].state;
    if (state == PEER_IDLE || state == PEER_CLOSED) {
        DeletePeer(connection);
    }
}

// Queues this station's JOIN and moves the connection to PEER_REQUESTED, where it waits for proof
// of delivery. Without a link or a session row it returns with nothing changed; OnLinkUp and
// MaintainLink call it for wanted connections once a link is up.
void COMM_MGR::SendJoin(int connection)
{
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.link < 0 || !ValidRow(peer.row)) {
        return;
    }
    COMM_LINK& link = m_links[size_t(peer.link)];
    // A slot that OnJoin has already taken is kept, because the remote's slot is mapped to it.
    if (peer.slot < 0) {
        peer.slot = link.stream.AllocSlot(connection);
    }
    peer.flags &= ~(PEER_CONFIRMED | PEER_REQ_PENDING | PEER_REACH_ONLY);
    peer.flags |= PEER_WAIT_CONFIRM;
    peer.state = PEER_REQUESTED;
    const COMM_SESSION& session = m_sessions[size_t(peer.row)];
    NET_STREAM message(-1);
    message.Write(CONTROL_JOIN, 8);
    ControlWriteId(message, session.sessionId);
    message.Write(uint32_t(session.memberId), 32);
    message.Write(session.attempt, 8);
    // OnJoin at the other end maps this slot to its own. When no slot could be had, -1 travels as
    // 0xFFFFFFFF, is read back as negative, and no mapping is made.
    message.Write(uint32_t(peer.slot), 32);
    message.Write(peer.remoteAttempt, 8);
    message.Write(uint32_t(session.hello.size()), 32);
    if (!session.hello.empty()) {
        message.WriteBits(session.hello.data(), uint32_t(session.hello.size()) * 8);
    }
    if (!AppendControl(peer.link, message)) {
        // The queue is full: the JOIN starts it afresh.
        link.pendingControl.ResetForWrite(1500);
        AppendControl(peer.link, message);
    }
    // The JOIN sits in the pending stream, which ServiceControl sends as the next control
    // datagram, so its number is one above the current count. ProcessNotifications compares the
    // two to know which arrival confirms this JOIN.
    peer.joinMark = link.controlCount + 1;
}

// Leaves a requested or joined membership; in other states nothing happens. On a connected link
// the slot stays taken and the state is PEER_LEAVING until OnLeaveAck releases both. Otherwise no
// LEAVE can be sent, so the slot is freed and the state is PEER_IDLE at once.
void COMM_MGR::SendLeave(int connection, const char* reason)
{
    if (!ValidPeer(connection)) {
        return;
    }
    COMM_CONNECTION& peer = m_connections[size_t(connection)];
    if (peer.state != PEER_REQUESTED && peer.state != PEER_JOINED) {
        return;
    }
    const bool connected = peer.link >= 0 && (m_links[size_t(peer.link)].flags & LINK_CONNECTED) && ValidRow(peer.row);
    if (connected) {
        const COMM_SESSION& session = m_sessions[size_t(peer.row)];
        // The length travels in 8 bits: a longer text is cut to 255 bytes.
        const size_t length = std::min<size_t>(std::strlen(reason), 255);
        NET_STREAM message(-1);
        message.Write(CONTROL_LEAVE, 8);
        ControlWriteId(message, session.sessionId);
        message.Write(session.attempt, 8);
        message.Write(uint32_t(length), 8);
        if (length > 0) {
            message.WriteBits(reason, uint32_t(length) * 8);
        }
        AppendControl(peer.link, message);
        peer.state = PEER_LEAVING;
    } else {
        peer.state = PEER_IDLE;
        if (peer.link >= 0 && peer.slot >= 0) {
            m_links[size_t(peer.link)].stream.FreeSlot(peer.slot);
        }
        peer.slot = -1;
    }
    // With these flags gone, a late notification for the earlier JOIN cannot complete a membership
    // that is being left.
    peer.flags &= ~(PEER_WAIT_CONFIRM | PEER_CONFIRMED | PEER_REQ_PENDING);
    PurgeData(connection);
}

// --- what arrives -------------------------------------------------------------

void COMM_MGR::ProcessNotifications(int index)
{
    // Settles the sent datagrams whose fate the stream now knows. The value is what AllocSlot was
    // given for the slot: -2 for the control slot, otherwise a connection index.
    uint8_t sequence = 0;
    bool arrived = false;
    int32_t value = 0;
    while (m_links[size_t(index)].stream.NextNotification(sequence, arrived, value) >= 0) {
        COMM_LINK& link = m_links[size_t(index)];
        const uint8_t* history = link.reportHistory;
        // A datagram listed in the report history has met its fate, arrived or lost, and that ends
        // the pending rate report. OnDatagram empties the list when a new rate starts another
        // report.
        if (std::find(history, history + link.reportHistoryCount, sequence) != history + link.reportHistoryCount) {
            link.reportHistoryCount = 0;
            link.reportPending = 0;
        }
        if (value == -2) {
            if (link.inFlightControl.GetBitPos() == 0 || sequence != link.controlSequence) {
                continue;   // a keepalive: it confirms nothing
            }
            if (arrived) {
                const std::vector<int> connections = link.connections;
                for (const int c : connections) {
                    COMM_CONNECTION& peer = m_connections[size_t(c)];
                    // The signed difference is above 0 while the datagram with the JOIN is still
                    // to be sent. With a mark of 5 and a count of 4, the arrival of datagram 4
                    // proves nothing; at a count of 5 the difference is 0 and the JOIN is
                    // confirmed. A resend raises the count, so a mark of 4 confirmed at 5 gives -1
                    // and passes too.
                    if (!(peer.flags & PEER_IN_USE) || !(peer.flags & PEER_WAIT_CONFIRM) ||
                        int32_t(uint32_t(peer.joinMark) - uint32_t(link.controlCount)) > 0) {
                        continue;
                    }
                    // Without the relay's consent the proof is kept as PEER_CONFIRMED, and Accept
                    // completes the join later.
                    if (!(peer.flags & PEER_REQ_PENDING)) {
                        peer.flags = (peer.flags & ~PEER_WAIT_CONFIRM) | PEER_CONFIRMED;
                    } else {
                        peer.state = PEER_JOINED;
                        peer.flags &= ~(PEER_WAIT_CONFIRM | PEER_NEED_CONNECT);
                        QueueMessage(c, COMM_JOINED, peer.remoteHello.data(), int(peer.remoteHello.size()));
                    }
                }
                m_links[size_t(index)].inFlightControl = NET_STREAM();
            } else {
                // Lost: its messages go again, ahead of those queued since.
                NET_STREAM again(-1);
                // Keeping the order matters, as a LEAVE must not overtake the JOIN queued before
                // it. The joined stream goes out under the next control number, which is also the
                // mark of the JOINs that were still pending, so the marks stay right.
                again.WriteStream(link.inFlightControl);
                again.WriteStream(link.pendingControl);
                link.pendingControl.Swap(again);
                link.inFlightControl = NET_STREAM();
            }
        } else if (value >= 0 && ValidPeer(value) && m_connections[size_t(value)].state == PEER_JOINED) {
            // The relay learns the fate of data while the connection is joined; the sequence tells
            // it which datagram is meant.
            if (COMM_MESSAGE* fate = QueueMessage(value, arrived ? COMM_DELIVERED : COMM_UNDELIVERED, nullptr, 0)) {
                fate->sequence = sequence;
            }
        }
    }
}

// Takes one datagram of a link and sends control content to OnControl, or puts data into the queue
// of the connection's session. A rate the stream has ready is fetched first, and its history
// starts empty so that older sequences cannot end the new report.
void COMM_MGR::OnDatagram(int index, const uint8_t* data, int length)
{
    COMM_LINK& link = m_links[size_t(index)];
    STREAM_RATE rate;
    if (link.stream.TakeRate(rate)) {
        link.report = rate;
        link.reportHistoryCount = 0;
        link.reportPending = 1;
    }
    ds::BIT_STREAM content;
    int channelBits = 0;
    uint16_t sentAt = 0;
    int32_t value = -1;
    uint8_t sequence = 0;
    const bool late = m_table.IsLate();
    if (link.stream.ParseLinkDatagram(data, length, late, content, channelBits, sentAt, value, sequence) < 0) {
        return;
    }
    if (value == -2) {
        OnControl(index, content);
        return;
    }
    // The connection must be attached to this very link, so data cannot enter a membership that
    // has since moved to another one.
    if (value < 0 || !ValidPeer(value) || m_connections[size_t(value)].link != index) {
        return;
    }
    const int c = value;
    const int trafficBit = 0x40 << CommTrafficChannel();
    // The two 16-bit values stand ahead of the data. They are read even if they go unused, so that
    // the position ends up at the data, and the channel's bit is removed because the message no
    // longer contains that part.
    if (channelBits & trafficBit) {
        uint32_t latency = 0;
        uint32_t reported = 0;
        content.Read(latency, 16);
        content.Read(reported, 16);
        channelBits &= ~trafficBit;
        const COMM_CONNECTION& peer = m_connections[size_t(c)];
        // Late datagrams, other sessions and connections without a rate entry leave the bandwidth
        // control alone, but their data is still queued below.
        if (!content.IsOverflow() && !late && peer.row == m_currentSession && peer.rateEntry >= 0) {
            m_bandwidth.Adapt(int(reported), peer.rateEntry, int(latency));
        }
    }
    if (content.IsOverflow()) {
        return;
    }
    COMM_CONNECTION& peer = m_connections[size_t(c)];
    // Both flags must be set: the relay has accepted, and the JOIN is still unconfirmed because
    // the data came ahead of the delivery notification. Without consent the state stays
    // PEER_REQUESTED, yet the data is queued all the same.
    const uint32_t proof = PEER_REQ_PENDING | PEER_WAIT_CONFIRM;
    if (peer.state == PEER_REQUESTED && (peer.flags & proof) == proof) {
        // The remote's data proves that it has this station's JOIN.
        peer.flags &= ~(PEER_WAIT_CONFIRM | PEER_CONFIRMED | PEER_NEED_CONNECT);
        peer.state = PEER_JOINED;
        QueueMessage(c, COMM_JOINED, peer.remoteHello.data(), int(peer.remoteHello.size()));
    }
    if ((peer.state == PEER_REQUESTED || peer.state == PEER_JOINED) && ValidRow(peer.row)) {
        auto message = std::make_shared<COMM_MESSAGE>();
        message->tag = peer.tag;
        message->kind = COMM_DATA;
        message->connection = c;
        message->sequence = sequence;
        message->channelBits = channelBits;
        message->sentAt = sentAt;
        const uint32_t bits = ControlBitsLeft(content);
        // The unread part may begin in the middle of a byte, so it is copied from a bit position.
        // The size is rounded up with one byte to spare: 13 bits give 2 + 1 = 3 bytes.
        message->data.ResetForWrite((bits + 7) / 8 + 1);
        if (bits > 0) {
            message->data.WriteBits(content.GetData(), bits, content.GetBitPos());
        }
        m_sessions[size_t(peer.row)].queue.push_back(std::move(message));
    }
}

// Lets a caller hand in control content directly. The index is checked here because OnControl and
// its handlers use it on m_links unchecked.
void COMM_MGR::TakeControl(int link, ds::BIT_STREAM& content)
{
    if (link >= 0 && size_t(link) < m_links.size() && (m_links[size_t(link)].flags & LINK_CONNECTED)) {
        OnControl(link, content);
    }
}

// Reads messages until fewer than 8 bits are left, which can only be padding after the last one. A
// handler returns false when its message is cut short; the start of the next one is then unknown,
// so the rest is dropped.
void COMM_MGR::OnControl(int link, ds::BIT_STREAM& content)
{
    while (ControlBitsLeft(content) >= 8) {
        uint32_t type = 0;
        content.Read(type, 8);
        bool ok = true;
        switch (type) {
        case CONTROL_JOIN: ok = OnJoin(link, content); break;
        case CONTROL_REFUSE: ok = OnRefuse(link, content); break;
        case CONTROL_LEAVE: ok = OnLeave(link, content); break;
        case CONTROL_LEAVE_ACK: ok = OnLeaveAck(link, content); break;
        case CONTROL_KEEPALIVE: break;
        default:
            // Nothing after it can be framed.
            ++m_drops.unknownKind;
            return;
        }
        if (!ok) {
            return;
        }
    }
}

// Handles a remote's JOIN in one of three ways: it updates the connection that sender already has,
// makes a new one for an open session, or refuses. A refusal still returns true, as the message
// was read whole and those behind it can be processed.
bool COMM_MGR::OnJoin(int link, ds::BIT_STREAM& content)
{
    uint32_t id[2] = {0, 0};
    uint32_t member = 0;
    uint32_t attempt = 0;
    uint32_t remoteSlot = 0;
    uint32_t expected = 0;
    uint32_t helloLength = 0;
    // The reads are not checked one by one; the overflow flag is tested once after the last,
    // before a field is used.
    ControlReadId(content, id);
    content.Read(member, 32);
    content.Read(attempt, 8);
    content.Read(remoteSlot, 32);
    content.Read(expected, 8);
    content.Read(helloLength, 32);
    if (content.IsOverflow()) {
        ++m_drops.truncated;
        return false;
    }
    // The count is checked against the bytes present before anything is
    // allocated for it.
    if (uint64_t(helloLength) * 8 > ControlBitsLeft(content)) {
        ++m_drops.joinLength;
        return false;
    }
    // The check above multiplies in 64 bits because a length of 0x20000000 times 8 would wrap to 0
    // in 32 bits and pass. After it, the product below fits in 32 bits.
    std::vector<uint8_t> hello(helloLength);
    if (helloLength > 0) {
        content.ReadBits(hello.data(), helloLength * 8);
    }
    const int32_t memberId = int32_t(member);
    const int32_t slot = int32_t(remoteSlot);
    NET_ADDRESS sender;
    // A sender without a member id is known by its link's endpoint. One with an id is known by
    // session and member, so its connection is found even when the JOIN comes in on a different
    // link.
    if (memberId == -1) {
        sender = NET_ADDRESS::FromIpPort(m_links[size_t(link)].address);
    } else {
        sender.kind = 2;
        sender.a = id[0];
        sender.b = id[1];
        sender.c = uint32_t(memberId);
    }
    // A row matches when its session is open, has the same id, and the JOIN names its attempt or
    // 255.
    auto rowMatches = [&](int row) {
        if (!ValidRow(row)) {
            return false;
        }
        const COMM_SESSION& session = m_sessions[size_t(row)];
        return session.open && session.sessionId[0] == id[0] && session.sessionId[1] == id[1] &&
               (expected == 255 || expected == session.attempt);
    };

    for (size_t i = 0; i < m_connections.size(); ++i) {
        COMM_CONNECTION& peer = m_connections[i];
        if (!(peer.flags & PEER_IN_USE) || !rowMatches(peer.row) || !(peer.address == sender) ||
            !(peer.remoteAttempt == attempt || peer.remoteAttempt == 255)) {
            continue;
        }
        if (peer.state == PEER_JOINED || peer.state == PEER_LEAVING) {
            return true;   // its sender has not seen the confirmation yet
        }
        const int c = int(i);
        // The remote now uses another link, so the connection is taken off the old one. Its slot
        // must be freed before peer.link changes, since slot numbers belong to one link's stream,
        // and -1 makes the code below take a new slot.
        if (peer.link >= 0 && peer.link != link) {
            COMM_LINK& old = m_links[size_t(peer.link)];
            old.connections.erase(std::remove(old.connections.begin(), old.connections.end(), c),
                                  old.connections.end());
            if (peer.slot >= 0) {
                old.stream.FreeSlot(peer.slot);
            }
            peer.slot = -1;
        }
        COMM_LINK& carrier = m_links[size_t(link)];
        peer.remoteAttempt = uint8_t(attempt);
        peer.link = link;
        if (peer.slot < 0) {
            peer.slot = carrier.stream.AllocSlot(c);
        }
        if (std::find(carrier.connections.begin(), carrier.connections.end(), c) == carrier.connections.end()) {
            carrier.connections.push_back(c);
        }
        // The JOIN has supplied a link, so when the address is resolved later, Update clears the
        // flag and does not attach the connection again.
        if (peer.flags & PEER_RESOLVING) {
            peer.flags = (peer.flags & ~PEER_RESOLVING) | PEER_RESOLVING_ATTACHED;
        }
        // The flags of this station's own JOIN are left alone, so that Accept can tell whether it
        // is confirmed, under way or still to be sent.
        peer.state = PEER_REQUESTED;
        if (slot >= 0) {
            carrier.stream.MapRemoteSlot(peer.slot, slot);
        }
        peer.remoteHello = hello;
        QueueMessage(c, COMM_JOIN_REQUEST, hello.data(), int(hello.size()));
        return true;
    }

    int row = -1;
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        if (rowMatches(int(i))) {
            row = int(i);
            break;
        }
    }
    if (row < 0) {
        // No open session of that id here: refused, and no row is opened.
        ++m_drops.refusedJoins;
        // The sender's attempt goes second, where its OnRefuse looks for its own; the attempt it
        // expected here goes first.
        WriteRefuse(link, id, uint8_t(expected), uint8_t(attempt));
        return true;
    }
    const int c = AllocPeer();
    // The connection is allocated first because the slot must be given its index. If no slot is
    // left, clearing the flags is enough to undo that, as neither the link nor the session lists
    // the connection yet.
    const int localSlot = m_links[size_t(link)].stream.AllocSlot(c);
    if (localSlot < 0) {
        // Every slot of the link is taken: no membership can travel on it.
        m_connections[size_t(c)].flags = 0;
        ++m_drops.refusedJoins;
        WriteRefuse(link, id, uint8_t(expected), uint8_t(attempt));
        return true;
    }
    COMM_CONNECTION& peer = m_connections[size_t(c)];
    peer.state = PEER_REQUESTED;
    peer.address = sender;
    peer.remoteAttempt = uint8_t(attempt);
    peer.link = link;
    peer.row = row;
    peer.tag = -1;
    peer.slot = localSlot;
    peer.remoteHello = hello;
    // Both lists need the entry: OnRefuse, OnLeave, OnLeaveAck and the link upkeep search the
    // link's list.
    m_links[size_t(link)].connections.push_back(c);
    m_sessions[size_t(row)].connections.push_back(c);
    if (slot >= 0) {
        m_links[size_t(link)].stream.MapRemoteSlot(localSlot, slot);
    }
    if (row == m_currentSession) {
        peer.rateEntry = m_bandwidth.AddEntry(c);
    }
    QueueMessage(c, COMM_JOIN_REQUEST, hello.data(), int(hello.size()));
    return true;
}

// The second byte must be this session's own attempt and the first the remote's, so a REFUSE meant
// for an earlier attempt does not touch the current one. A REFUSE that matches nothing is counted
// and reading goes on.
bool COMM_MGR::OnRefuse(int link, ds::BIT_STREAM& content)
{
    uint32_t id[2] = {0, 0};
    uint32_t first = 0;
    uint32_t second = 0;
    ControlReadId(content, id);
    content.Read(first, 8);
    content.Read(second, 8);
    if (content.IsOverflow()) {
        ++m_drops.truncated;
        return false;
    }
    for (const int c : m_links[size_t(link)].connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE) || !ValidRow(peer.row)) {
            continue;
        }
        const COMM_SESSION& session = m_sessions[size_t(peer.row)];
        if (session.sessionId[0] != id[0] || session.sessionId[1] != id[1] || session.attempt != second ||
            !MatchesAttempt(peer, uint8_t(first))) {
            continue;
        }
        // The relay is told of the failure once; clearing the flag keeps OnConnectFailed and
        // OnLinkDown from reporting it again.
        if (peer.flags & PEER_NEED_CONNECT) {
            QueueMessage(c, COMM_CONNECT_FAILED, nullptr, 0);
            peer.flags &= ~PEER_NEED_CONNECT;
        }
        // A leaving connection goes on waiting for its LEAVE_ACK. Others become PEER_CLOSED, which
        // MaintainLink does not count as a reason to keep the link open or to join again.
        if (peer.state != PEER_LEAVING) {
            peer.flags &= ~(PEER_WAIT_CONFIRM | PEER_CONFIRMED | PEER_NEED_CONNECT);
            peer.state = PEER_CLOSED;
        }
        return true;
    }
    ++m_drops.strayLeave;
    return true;
}

bool COMM_MGR::OnLeave(int link, ds::BIT_STREAM& content)
{
    uint32_t id[2] = {0, 0};
    uint32_t attempt = 0;
    uint32_t length = 0;
    ControlReadId(content, id);
    content.Read(attempt, 8);
    content.Read(length, 8);
    if (content.IsOverflow() || uint64_t(length) * 8 > ControlBitsLeft(content)) {
        ++m_drops.truncated;
        return false;
    }
    uint8_t reason[1 + 255] = {};
    // The whole text is read, even the part the relay will not get, so that the position reaches
    // the next message. Byte 0 is the length and the text follows: of a 100-byte reason all 100
    // bytes are read, but 1 + 32 are passed on.
    content.ReadBits(reason + 1, length * 8);
    // The relay is given at most 32 bytes of the reason.
    reason[0] = uint8_t(std::min<uint32_t>(length, kCommLeaveReasonMax));
    const std::vector<int> connections = m_links[size_t(link)].connections;
    for (const int c : connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE) || !ValidRow(peer.row)) {
            continue;
        }
        const COMM_SESSION& session = m_sessions[size_t(peer.row)];
        if (session.sessionId[0] != id[0] || session.sessionId[1] != id[1] || !MatchesAttempt(peer, uint8_t(attempt))) {
            continue;
        }
        // Before the join was complete the relay has had no COMM_JOINED, so it gets no COMM_CLOSED
        // either.
        if (peer.state == PEER_JOINED) {
            QueueMessage(c, COMM_CLOSED, reason, 1 + reason[0]);
        }
        // The acknowledgement returns the attempt of the LEAVE, by which the sender finds its own
        // session. It is sent whatever state the connection was in, so two ends that leave at once
        // both get their answer.
        if (m_links[size_t(link)].flags & LINK_CONNECTED) {
            NET_STREAM ack(-1);
            ack.Write(CONTROL_LEAVE_ACK, 8);
            ControlWriteId(ack, id);
            ack.Write(attempt, 8);
            AppendControl(link, ack);
        }
        PurgeData(c);
        COMM_CONNECTION& left = m_connections[size_t(c)];
        left.flags &= ~(PEER_WAIT_CONFIRM | PEER_CONFIRMED | PEER_REQ_PENDING);
        left.state = PEER_CLOSED;
        if (left.slot >= 0) {
            m_links[size_t(link)].stream.FreeSlot(left.slot);
        }
        left.slot = -1;
        // A wanted connection stays as PEER_CLOSED, and a later Disconnect or Reject deletes it at
        // once.
        if (!(left.flags & PEER_WANTED)) {
            DeletePeer(c);
        }
        return true;
    }
    ++m_drops.strayLeave;
    return true;
}

// Completes a LEAVE this station sent. Just connections in PEER_LEAVING qualify, so an answer that
// comes after the remote's own LEAVE has closed the connection is counted as stray.
bool COMM_MGR::OnLeaveAck(int link, ds::BIT_STREAM& content)
{
    uint32_t id[2] = {0, 0};
    uint32_t attempt = 0;
    ControlReadId(content, id);
    content.Read(attempt, 8);
    if (content.IsOverflow()) {
        ++m_drops.truncated;
        return false;
    }
    const std::vector<int> connections = m_links[size_t(link)].connections;
    for (const int c : connections) {
        COMM_CONNECTION& peer = m_connections[size_t(c)];
        if (!(peer.flags & PEER_IN_USE) || peer.state != PEER_LEAVING || !ValidRow(peer.row)) {
            continue;
        }
        const COMM_SESSION& session = m_sessions[size_t(peer.row)];
        // The acknowledgement carries the attempt of the LEAVE it answers:
        // this row's own.
        if (session.sessionId[0] != id[0] || session.sessionId[1] != id[1] ||
            !(session.attempt == attempt || MatchesAttempt(peer, uint8_t(attempt)))) {
            continue;
        }
        peer.state = PEER_IDLE;
        if (peer.slot >= 0) {
            m_links[size_t(link)].stream.FreeSlot(peer.slot);
        }
        // The old slot is given up before a new JOIN, so that SendJoin takes a fresh one and
        // announces it.
        peer.slot = -1;
        // If the connection is wanted by now, the new JOIN had to wait for this point, as the
        // LEAVE was still unanswered.
        if (peer.flags & PEER_WANTED) {
            SendJoin(c);
        } else {
            DeletePeer(c);
        }
        return true;
    }
    ++m_drops.strayLeave;
    return true;
}

}   // namespace net
