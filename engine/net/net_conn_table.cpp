/*
 * Keeps one record per remote address and turns raw datagrams into a queue of events for the owner
 * to poll. Update drains the transport through Take, which finds or opens a record and feeds its
 * handshake; RunHandshakeResults then translates the handshake's result codes into flags and
 * events. Afterwards Update lets each record in use build at most one handshake packet and frees
 * records that are finished. Application data leaves through Send, outside that pass. Records are
 * addressed by index, because the vector holding them can move when it grows.
 */
#include "engine/net/net_conn_table.h"

#include <cstring>

#include "engine/net/net_clock.h"
#include "engine/net/net_stream.h"

namespace net {

// Both texts are sent to the owner with sizeof, so the event data includes the closing zero: 18
// bytes for this one, 21 for the next.
const char kConnFailedText[] = "CONNECTION_FAILED";
const char kIncompatibleText[] = "INCOMPATIBLE_VERSION";

namespace {

// One handler serves the whole process: each CONN_TABLE hands matching datagrams to it.
QUERY_HANDLER gConnQueryHandler = nullptr;
void* gConnQueryContext = nullptr;

// A socket that reports an error for every datagram it is asked for would
// otherwise keep the receive loop turning: after this many in one update
// the loop ends as if nothing more were waiting.
constexpr int kConnMaxReceiveErrors = 256;
// Result codes taken in one turn of RunHandshakeResults (a hello accepted at
// once gives a second code; nothing gives more).
constexpr int kConnMaxResults = 8;

// Indexed by CONN_DROP, so the order must follow the enum; a reason added there without a name
// here would leave a null pointer.
const char* const kConnDropNames[CONN_DROP_COUNT] = {
    "stranger", "own id", "truncated", "protocol", "old nonce", "length", "bad hello", "closed", "receive error",
};

}   // namespace

uint32_t CONN_DROP_COUNTS::Total() const
{
    uint32_t total = 0;
    for (uint32_t count : counts) {
        total += count;
    }
    return total;
}

const char* CONN_DROP_COUNTS::Name(int reason)
{
    return reason >= 0 && reason < CONN_DROP_COUNT ? kConnDropNames[reason] : "?";
}

void SetQueryHandler(QUERY_HANDLER handler, void* context)
{
    gConnQueryHandler = handler;
    gConnQueryContext = context;
}

// The greeting is serialised once, as the 128-bit id followed by the name, and copied into each
// record's handshake. CheckHello reads the same layout from the peer, so the two must change
// together. The transport is held by reference and must outlive the table.
CONN_TABLE::CONN_TABLE(PHYSICAL& transport, const STATION& station) : m_transport(transport), m_station(station)
{
    NET_STREAM stream(-1);
    stream.WriteBits(&this->m_station.id, 128);
    stream.WriteString16(this->m_station.name);
    const uint8_t* bytes = stream.GetData();
    m_hello.assign(bytes, bytes + stream.GetByteSize());
    m_lastUpdate = Now16();
}

uint16_t CONN_TABLE::Now16() const { return uint16_t(GetTimeMs()); }

const CONN_RECORD* CONN_TABLE::GetRecord(int index) const
{
    return index >= 0 && size_t(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
}

bool CONN_TABLE::IsConnected(int index) const
{
    const CONN_RECORD* record = GetRecord(index);
    return record != nullptr && (record->flags & CONN_IN_USE) && (record->flags & CONN_CONNECTED);
}

int CONN_TABLE::GetLiveCount() const
{
    int count = 0;
    for (const CONN_RECORD& record : m_records) {
        count += (record.flags & CONN_IN_USE) ? 1 : 0;
    }
    return count;
}

// Takes the first free slot, reset to a blank record, before growing the vector. Growth reserves
// 4, 8, 16 and so on, and moves the records, so a CONN_RECORD reference taken before this call
// must not be used after it. Records are never erased, which keeps indices stable.
int CONN_TABLE::AllocRecord()
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (!(m_records[i].flags & CONN_IN_USE)) {
            m_records[i] = CONN_RECORD();
            return int(i);
        }
    }
    if (m_records.size() == m_records.capacity()) {
        m_records.reserve(m_records.empty() ? 4 : m_records.size() * 2);
    }
    m_records.emplace_back();
    return int(m_records.size()) - 1;
}

int CONN_TABLE::FindRecord(const IP_PORT& peer) const
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if ((m_records[i].flags & CONN_IN_USE) && m_records[i].peer == peer) {
            return int(i);
        }
    }
    return -1;
}

// Leaves the flags to the caller, which sets them before or after deciding who opened the record.
void CONN_TABLE::StartRecord(CONN_RECORD& record, const IP_PORT& peer, int32_t user)
{
    record.peer = peer;
    record.user = user;
    record.handshake.Init(m_hello.data(), int(m_hello.size()), m_station.id);
}

// A live record keeps its user value and handshake, and the user passed in is ignored. It is still
// marked as opened here, so that a later failure is reported to this side even if the peer greeted
// first.
int CONN_TABLE::Connect(const IP_PORT& peer, int32_t user)
{
    int index = FindRecord(peer);
    if (index >= 0) {
        CONN_RECORD& found = m_records[size_t(index)];
        found.flags |= CONN_OPENED_HERE;
        if (!(found.flags & (CONN_CLOSED_HERE | CONN_FAILED))) {
            return index;
        }
        found = CONN_RECORD();   // events of its last life stay queued
    } else {
        index = AllocRecord();
    }
    CONN_RECORD& record = m_records[size_t(index)];
    record.flags = CONN_IN_USE | CONN_OPENED_HERE;
    StartRecord(record, peer, user);
    return index;
}

void CONN_TABLE::Send(int index, const void* data, int length)
{
    if (!IsConnected(index)) {
        return;
    }
    CONN_RECORD& record = m_records[size_t(index)];
    const int result = m_transport.Send(record.peer, data, length);
    if (result >= 0) {
        // Tells the handshake that data went out: this postpones the keep-alive and stands in for
        // a confirm still owed to the peer.
        record.handshake.OnDataSent();
        return;
    }
    if (result == kPhysNotWritable) {
        return;   // not sent this tick; the stream above sends again
    }
    record.flags &= ~CONN_CONNECTED;
    record.flags |= CONN_FAILED;
    record.stateTime = Now16();
    // Events still queued for the connection are discarded first, so the loss is the only one the
    // owner will find.
    DropEvents(index);
    QueueEvent(index, CONN_EVENT_LOST, nullptr, 0);
}

// Closes without queueing an event and removes those still waiting, so the owner hears no more of
// this life of the connection. The handshake is only asked for a close notice here; a later Update
// sends it.
void CONN_TABLE::Disconnect(int index)
{
    if (index < 0 || size_t(index) >= m_records.size()) {
        return;
    }
    DropEvents(index);
    CONN_RECORD& record = m_records[size_t(index)];
    if (record.flags & (CONN_IN_USE | CONN_CONNECTED)) {
        record.flags &= ~(CONN_OPENED_HERE | CONN_CONNECTED);
        record.flags |= CONN_CLOSED_HERE;
        record.handshake.Close();
        record.stateTime = Now16();
    }
}

// Handshakes still under way are left alone: only connected records are closed.
void CONN_TABLE::DisconnectAll()
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if ((m_records[i].flags & CONN_IN_USE) && (m_records[i].flags & CONN_CONNECTED)) {
            Disconnect(int(i));
        }
    }
}

void CONN_TABLE::SetUser(int index, int32_t user)
{
    if (index < 0 || size_t(index) >= m_records.size()) {
        return;
    }
    m_records[size_t(index)].user = user;
    // Each event took its own copy of the user value when it was queued, so the waiting ones have
    // to be rewritten too.
    for (const std::shared_ptr<CONN_EVENT>& event : m_events) {
        if (event->connection == index) {
            event->user = user;
        }
    }
}

std::shared_ptr<CONN_EVENT> CONN_TABLE::PollEvent()
{
    if (m_events.empty()) {
        return nullptr;
    }
    std::shared_ptr<CONN_EVENT> event = std::move(m_events.front());
    m_events.erase(m_events.begin());
    return event;
}

// Compacts the queue in place and keeps the order of the rest: with events for connections 2, 5,
// 2, 7, dropping 2 leaves 5, 7. Until the first match an element is moved onto itself, which
// shared_ptr permits.
void CONN_TABLE::DropEvents(int index)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i]->connection != index) {
            m_events[kept++] = std::move(m_events[i]);
        }
    }
    m_events.resize(kept);
}

void CONN_TABLE::QueueEvent(int index, int32_t kind, const uint8_t* data, int length)
{
    auto event = std::make_shared<CONN_EVENT>();
    event->user = m_records[size_t(index)].user;
    event->kind = kind;
    event->connection = index;
    if (data != nullptr && length > 0) {
        event->data.assign(data, data + length);
    }
    m_events.push_back(std::move(event));
}

// Marks the record failed but leaves it in use. Because it also empties the record's waiting
// events, a caller that reports the outcome must queue its event after this call, or it would be
// lost.
void CONN_TABLE::Fail(int index, bool loseConnected)
{
    CONN_RECORD& record = m_records[size_t(index)];
    if (loseConnected) {
        record.flags &= ~CONN_CONNECTED;
    }
    record.flags |= CONN_FAILED;
    record.stateTime = Now16();
    DropEvents(index);
}

void CONN_TABLE::CheckHello(int index, const std::vector<uint8_t>& peerHello)
{
    CONN_RECORD& record = m_records[size_t(index)];
    NET_STREAM stream(peerHello.data(), uint32_t(peerHello.size()));
    dsGUID peerId;
    dsSTRING name;
    stream.ReadBits(&peerId, 128);
    stream.ReadString16(name);
    // An empty payload is refused along with one that ends early. Only a side that opened the
    // connection gets a failure event, since the other was never told of an attempt.
    if (stream.IsOverflow() || peerHello.empty()) {
        // A hello that does not read: one close notice, and the record goes
        // the way of a failed one so that its slot is freed.
        ++m_drops.counts[CONN_DROP_BAD_HELLO];
        record.handshake.Close();
        record.handshake.DropHello();
        const bool opener = (record.flags & CONN_OPENED_HERE) != 0;
        Fail(index, true);
        if (opener) {
            QueueEvent(index, CONN_EVENT_FAILED, reinterpret_cast<const uint8_t*>(kConnFailedText),
                       int(sizeof kConnFailedText));
        }
        return;
    }
    record.peerId = peerId;
    record.peerName = name;
    // If the peer has confirmed already, this stores result 1 at once, which the next turn of
    // RunHandshakeResults picks up.
    record.handshake.OnHelloAccepted();
}

// Acts on the handshake's results until none is waiting. The codes are: 0 the peer's hello has
// arrived, 1 established, 2 refused by the peer, 3 out of sends, 4 an unusable packet, 5 silent or
// restarted peer, 6 closed by the peer after connecting.
void CONN_TABLE::RunHandshakeResults(int index)
{
    for (int turn = 0; turn < kConnMaxResults; ++turn) {
        CONN_RECORD& record = m_records[size_t(index)];
        HANDSHAKE& handshake = record.handshake;
        const int code = handshake.GetResultCode();
        if (code < 0) {
            return;
        }
        // The payload is copied and the result cleared before acting on it. CheckHello can make
        // the handshake store a new result, and clearing afterwards would wipe that one out.
        const std::vector<uint8_t> payload = handshake.GetResultPayload();
        handshake.ClearResult();
        // Read before the switch, because Fail may clear the connected flag that the cases below
        // still ask about.
        const bool opener = (record.flags & CONN_OPENED_HERE) != 0;
        const bool wasConnected = (record.flags & CONN_CONNECTED) != 0;
        switch (code) {
        case 0: CheckHello(index, payload); break;
        case 1:
            record.flags |= CONN_CONNECTED;
            QueueEvent(index, CONN_EVENT_CONNECTED, nullptr, 0);
            break;
        case 2:
            Fail(index, false);
            if (opener) {
                QueueEvent(index, CONN_EVENT_FAILED, payload.data(), int(payload.size()));
            }
            break;
        case 3:
            Fail(index, true);
            if (opener) {
                QueueEvent(index, CONN_EVENT_FAILED, reinterpret_cast<const uint8_t*>(kConnFailedText),
                           int(sizeof kConnFailedText));
            }
            break;
        case 4:
            // A connected record that fails is reported lost: its slot is
            // freed later and its user must not keep sending to it.
            Fail(index, wasConnected);
            if (wasConnected) {
                QueueEvent(index, CONN_EVENT_LOST, nullptr, 0);
            }
            if (opener) {
                QueueEvent(index, CONN_EVENT_FAILED, reinterpret_cast<const uint8_t*>(kIncompatibleText),
                           int(sizeof kIncompatibleText));
            }
            break;
        case 5:
            if (wasConnected) {
                Fail(index, true);
                QueueEvent(index, CONN_EVENT_LOST, nullptr, 0);
            } else if (!(record.flags & CONN_FAILED)) {
                Fail(index, false);   // never reported connected: freed quietly
            }
            break;
        case 6:
            Fail(index, true);
            // Reported whichever side opened the connection, unlike a refusal, since both owners
            // have seen it connected.
            QueueEvent(index, CONN_EVENT_CLOSED, payload.data(), int(payload.size()));
            break;
        default: break;
        }
    }
}

// ProcessPacket resets the reason at its start, so reading it once after each call counts a
// replayed packet once.
void CONN_TABLE::CountIgnored(const HANDSHAKE& handshake)
{
    if (handshake.GetLastIgnored() == HS_OLD_NONCE) {
        ++m_drops.counts[CONN_DROP_OLD_NONCE];
    }
}

// Routes one datagram. Queries go to their handler before any record is looked up, so they neither
// open nor refresh a connection. A sender without a live record gets one only for a greeting;
// anything else is counted and dropped.
void CONN_TABLE::Take(const uint8_t* data, int length, const IP_PORT& from)
{
    if (length >= 2 && data[0] == 0xFE && data[1] == 0xFD && gConnQueryHandler != nullptr) {
        gConnQueryHandler(gConnQueryContext, data, length, from);
        return;
    }
    HS_HEADER header;
    const bool isHandshake = HANDSHAKE::ParseHeader(data, length, header) >= 0;
    int index = FindRecord(from);
    if (index < 0 || (m_records[size_t(index)].flags & (CONN_CLOSED_HERE | CONN_FAILED))) {
        if (!HANDSHAKE::IsHello(data, length)) {
            ++m_drops.counts[index < 0 ? CONN_DROP_STRANGER : CONN_DROP_CLOSED];
            return;
        }
        // A greeting with our own id is our own datagram come back, and must not open a connection
        // to ourselves.
        if (header.haveStationId && std::memcmp(header.stationId, &m_station.id, 16) == 0) {
            ++m_drops.counts[CONN_DROP_OWN_ID];
            return;
        }
        if (index < 0) {
            index = AllocRecord();
        } else {
            m_records[size_t(index)] = CONN_RECORD();   // events of its last life stay queued
        }
        CONN_RECORD& fresh = m_records[size_t(index)];
        fresh.flags = CONN_IN_USE;
        // The user value is -1 until the owner sets one with SetUser.
        StartRecord(fresh, from, -1);
    }
    // These packets are counted here but still go on to the handshake, which decides what becomes
    // of the connection.
    if (isHandshake && header.type == HS_TRUNCATED) {
        ++m_drops.counts[header.lengthAboveDatagram ? CONN_DROP_LENGTH : CONN_DROP_TRUNCATED];
    } else if (isHandshake && header.type == HS_OTHER_PROTOCOL) {
        ++m_drops.counts[CONN_DROP_PROTOCOL];
    }
    CONN_RECORD& record = m_records[size_t(index)];
    const bool taken = record.handshake.ProcessPacket(data, length);
    CountIgnored(record.handshake);
    if (taken) {
        // Acted on at once, so that a second packet of the same update
        // cannot overwrite this one's result.
        RunHandshakeResults(index);
        return;
    }
    if (!(record.flags & CONN_CONNECTED)) {
        RunHandshakeResults(index);   // data that completes the handshake connects first
    }
    // The record is looked up again, since the results may have just connected it. Data for a
    // record that is still not connected is dropped.
    if (m_records[size_t(index)].flags & CONN_CONNECTED) {
        QueueEvent(index, CONN_EVENT_DATA, data, length);
    }
}

void CONN_TABLE::Update()
{
    const uint16_t now = Now16();
    // The 16-bit difference survives the clock's wrap: from 65,500 to 30 is 66 ms, which is late.
    m_late = int16_t(uint16_t(now - m_lastUpdate)) > 60;
    m_lastUpdate = now;

    uint8_t buffer[kMaxDatagram];
    int result = 0;
    int errors = 0;
    for (;;) {
        int length = 0;
        IP_PORT from;
        result = m_transport.Receive(buffer, kMaxDatagram, length, from);
        if (result == kPhysNetworkError) {
            // One datagram failed (too long, a peer's refusal): the others
            // and the connections are fine.
            ++m_drops.counts[CONN_DROP_RECEIVE_ERROR];
            if (++errors > kConnMaxReceiveErrors) {
                // Zero makes the pass end like an empty socket. Keeping the error code would run
                // the branch below and lose every connection.
                result = 0;
                break;
            }
            continue;
        }
        if (result != 0 || length <= 0) {
            break;
        }
        Take(buffer, length, from);
    }
    if (result != 0) {
        // The socket failed: every connection is lost.
        for (size_t i = 0; i < m_records.size(); ++i) {
            CONN_RECORD& record = m_records[i];
            // Records that failed earlier are skipped, so their stateTime is not started afresh
            // and no second outcome is queued.
            if (!(record.flags & CONN_IN_USE) || (record.flags & CONN_FAILED)) {
                continue;
            }
            const bool wasConnected = (record.flags & CONN_CONNECTED) != 0;
            Fail(int(i), true);
            if (wasConnected) {
                QueueEvent(int(i), CONN_EVENT_LOST, nullptr, 0);
            }
        }
        return;
    }
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (!(m_records[i].flags & CONN_IN_USE)) {
            continue;
        }
        RunHandshakeResults(int(i));
        CONN_RECORD& record = m_records[i];
        const int length = record.handshake.BuildPacket(buffer, kMaxDatagram);
        if (length > 0) {
            // The send result is not needed: requests, accepts, confirms and keep-alives are built
            // again after the resend interval.
            m_transport.Send(record.peer, buffer, length);
        }
        // BuildPacket can itself end the handshake, by running out of sends or finding the peer
        // silent. Asking again here reports that in this tick instead of the next.
        RunHandshakeResults(int(i));
        CONN_RECORD& after = m_records[i];
        if (after.flags & (CONN_CLOSED_HERE | CONN_FAILED)) {
            const int16_t age = int16_t(uint16_t(now - after.stateTime));
            if (age < 0 || age > 3000) {
                after.flags = 0;
            }
        }
    }
    m_transport.EndReceivePass();
}

}   // namespace net
