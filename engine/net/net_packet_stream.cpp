// The sequenced packet stream: slots, datagrams, acknowledgements.
#include "engine/net/net_packet_stream.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "engine/net/net_clock.h"

namespace net {

namespace {

// The list is a function-local static, so it exists from the first call on, even if a name is
// registered during static initialisation of another source file.
std::vector<std::string>& StreamChannelNames()
{
    static std::vector<std::string> names;
    return names;
}

// a is newer than b by the signed 8-bit difference.
int StreamSeqDiff(uint8_t a, uint8_t b) { return int8_t(uint8_t(a - b)); }

}   // namespace

// Names are compared by content: registering a known name returns its first index, and indices
// already handed out never shift.
int STREAM_CHANNELS::Register(const char* name)
{
    std::vector<std::string>& names = StreamChannelNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return int(i);
        }
    }
    names.emplace_back(name);
    return int(names.size() - 1);
}

int STREAM_CHANNELS::Count() { return int(StreamChannelNames().size()); }

// Build picks its payload by index 0 and 1, so this must run before any other name is registered.
// A repeated call changes nothing.
void STREAM_CHANNELS::RegisterStandard()
{
    Register("DATA");
    Register("TRAFFIC");
}

// The drop counts are left alone, so they run on across a Reset.
void PACKET_STREAM::Reset()
{
    m_slots.clear();
    m_remoteSlots.clear();
    m_pendingSlot = -1;
    m_channels.clear();
    m_budget = 0;
    m_sendSequence = 0;
    m_history.clear();
    // 255 is the number just before 0: the signed 8-bit difference 0 - 255 is 1, so number 0
    // counts as newer than anything acknowledged or received.
    m_peerAck = 255;
    m_receiveBase = 0;
    m_newestReceived = 255;
    m_trimMark = 255;
    m_received.clear();
    m_stalled = 0;
    m_lastArrival = 0;
    m_arrivalSeen = 0;
    m_window = STREAM_RATE();
    m_windowLatency = 0;
    m_windowBytes = 0;
    m_latency.Reset();
    m_echoAvailable = 0;
    m_echoInFlight = 0;
    m_echoSequence = 0;
    m_echoValue = 0;
    m_lastDropped = false;
}

int PACKET_STREAM::AllocSlot(int32_t value)
{
    int slot = -1;
    for (int i = int(m_slots.size()) - 1; i >= 0; --i) {
        if (!m_slots[size_t(i)].inUse) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (int(m_slots.size()) >= kStreamMaxSlots) {
            return -1;
        }
        m_slots.emplace_back();
        slot = int(m_slots.size()) - 1;
    }
    m_slots[size_t(slot)].inUse = 1;
    m_slots[size_t(slot)].value = value;
    return slot;
}

void PACKET_STREAM::FreeSlot(int slot)
{
    if (slot < 0 || slot >= int(m_slots.size())) {
        return;
    }
    m_slots[size_t(slot)].inUse = 0;
    // Remote numbers that led here are unmapped. Otherwise a later AllocSlot that reuses this slot
    // would give the peer's old slot number the new value.
    for (int32_t& mapped : m_remoteSlots) {
        if (mapped == slot) {
            mapped = -1;
        }
    }
}

bool PACKET_STREAM::MapRemoteSlot(int localSlot, int remoteSlot)
{
    if (localSlot < 0) {
        return true;
    }
    if (remoteSlot < 0 || remoteSlot >= kStreamMaxSlots) {
        ++m_drops.slot;
        return false;
    }
    // Remote numbers skipped by the growth get -1, which GetSlotValue answers with -1, so Parse
    // reports no value for them.
    if (int(m_remoteSlots.size()) <= remoteSlot) {
        m_remoteSlots.resize(size_t(remoteSlot) + 1, -1);
    }
    m_remoteSlots[size_t(remoteSlot)] = localSlot;
    return true;
}

int32_t PACKET_STREAM::GetSlotValue(int slot) const
{
    if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)].inUse) {
        return -1;
    }
    return m_slots[size_t(slot)].value;
}

uint8_t PACKET_STREAM::Prepare(int slot, int budget)
{
    // A slot that cannot travel in the header's three bits sends only an
    // acknowledgement.
    m_pendingSlot = slot >= 0 && slot < kStreamMaxSlots ? slot : -1;
    m_budget = budget;
    // The number of channels follows the registered names only here, so Channel may be used for a
    // newly registered name only after the next Prepare.
    m_channels.resize(size_t(STREAM_CHANNELS::Count()));
    for (ds::BIT_STREAM& channel : m_channels) {
        channel.ResetForWrite(kStreamMaxDatagram);
    }
    return m_sendSequence;
}

int PACKET_STREAM::Room() const
{
    int used = 0;
    for (const ds::BIT_STREAM& channel : m_channels) {
        used += int(channel.GetByteSize());
    }
    // With a budget of 1400 and 100 bytes written, 1400 - 100 - 22 = 1278 bytes are left. The
    // result can be negative, and Build does not check the budget itself, so the caller has to
    // respect this value while filling the channels.
    const int budget = m_budget < kStreamMaxDatagram ? m_budget : kStreamMaxDatagram;
    return budget - used - kStreamOverhead;
}

int PACKET_STREAM::RoomAny() const
{
    int used = 0;
    for (const ds::BIT_STREAM& channel : m_channels) {
        used += int(channel.GetByteSize());
    }
    return kStreamMaxDatagram - kStreamOverhead - used;
}

void PACKET_STREAM::CommitReceived()
{
    // Searches back from the highest number recorded and stops at the first that arrived: with
    // base 10 and flags 1, 0, 1 the newest becomes 12, and 11 shows as a gap in the next mask.
    for (size_t i = m_received.size(); i-- > 0;) {
        if (m_received[i]) {
            const uint8_t newest = uint8_t(m_receiveBase + i);
            if (StreamSeqDiff(newest, m_newestReceived) > 0) {
                m_newestReceived = newest;
            }
            return;
        }
    }
}

int PACKET_STREAM::Build(uint8_t* out, int capacity)
{
    // After Reset the send number less the peer's acknowledgement is 0 - 255 = 1, so seven
    // unacknowledged data datagrams bring it to 8, and from then on only acknowledgements go out
    // until the peer's acknowledgement moves.
    const bool ackOnly = !HasRoom() || m_pendingSlot < 0;
    m_stalled = ackOnly ? 1 : 0;

    uint32_t header = 0;
    const bool withChannel1 = !ackOnly && m_channels.size() > 1 && m_channels[1].GetBitPos() > 0;
    const bool withChannel0 = !ackOnly && !m_channels.empty() && m_channels[0].GetBitPos() > 0;
    // Only one datagram at a time carries the echo. ProcessAck clears the in-flight mark when that
    // datagram's fate is known, and a lost echo is then sent again.
    const bool withEcho = !ackOnly && m_echoAvailable && !m_echoInFlight;
    if (ackOnly) {
        header = 1;
    } else {
        header = uint32_t(m_pendingSlot) << 3;
        if (withChannel1) {
            header |= 0x80;
        }
        if (withEcho) {
            header |= 0x02;
        }
    }
    uint32_t mask = 0;
    bool maskNeeded = false;
    // Bit k stands for the newest number less k. The walk stops at the receive base, since older
    // flags are gone. The mask is sent only if there is a gap, because Parse takes a missing mask
    // as 255, all arrived.
    for (int k = 0; k < 8; ++k) {
        const uint8_t number = uint8_t(m_newestReceived - k);
        const int rel = StreamSeqDiff(number, m_receiveBase);
        if (rel < 0) {
            break;
        }
        const bool got = size_t(rel) < m_received.size() && m_received[size_t(rel)];
        if (got) {
            mask |= 1u << k;
        } else {
            maskNeeded = true;
        }
    }
    if (maskNeeded) {
        header |= 0x04;
    }

    ds::BIT_STREAM stream;
    stream.ResetForWrite(kStreamMaxDatagram);
    stream.Write(header, 8);
    if (ackOnly) {
        // Repeats the last number used and takes no new one, so an acknowledgement never enters
        // the history and needs no acknowledgement itself.
        stream.Write(uint8_t(m_sendSequence - 1), 8);
    } else {
        stream.Write(m_sendSequence, 8);
        stream.Write(uint16_t(GetTimeMs()), 16);
        if (withEcho) {
            stream.Write(m_echoValue, 16);
        }
    }
    stream.Write(m_newestReceived, 8);
    if (maskNeeded) {
        stream.Write(mask, 8);
    }
    if (withChannel1) {
        stream.WriteStream(m_channels[1]);
    }
    if (withChannel0) {
        stream.WriteStream(m_channels[0]);
    }
    stream.AlignWrite();
    const int size = int(stream.GetByteSize());
    // The checks come before the copy and before any change to the history, echo or send number,
    // so the same number is used by the next datagram. The slot is cleared, so a new Prepare is
    // needed to send data.
    if (stream.IsOverflow() || size > capacity || size > kStreamMaxDatagram) {
        m_pendingSlot = -1;
        return -1;
    }
    std::memcpy(out, stream.GetData(), size_t(size));
    if (!ackOnly) {
        if (withEcho) {
            m_echoInFlight = 1;
            m_echoSequence = m_sendSequence;
        }
        SENT sent;
        sent.slot = m_pendingSlot;
        // Remembers what this datagram tells the peer; once it is known to have arrived,
        // ProcessAck may forget the receive flags below that number.
        sent.ackAtSend = m_newestReceived;
        sent.fate = -1;
        sent.sequence = m_sendSequence;
        m_history.push_front(sent);
        ++m_sendSequence;
    }
    m_pendingSlot = -1;
    return size;
}

int PACKET_STREAM::Parse(const uint8_t* data, int length, bool late, ds::BIT_STREAM& stream, int& channelBits,
                         uint16_t& sentAt, int32_t& value, uint8_t& sequence)
{
    channelBits = 0;
    sentAt = 0;
    value = -1;
    sequence = 0;
    // Stays true until every check has passed. A return of -1 alone does not tell a dropped
    // datagram from a good one without payload.
    m_lastDropped = true;
    if (data == nullptr || length <= 0 || length > kStreamMaxDatagram) {
        ++m_drops.shortDatagram;
        return -1;
    }
    // Every header field is read before anything changes, so a truncated
    // datagram leaves the stream as it was.
    stream.SetReadBuffer(data, uint32_t(length));
    uint32_t header = 0;
    uint32_t number = 0;
    uint32_t stamp = 0;
    uint32_t echo = 0;
    uint32_t peerNewest = 0;
    uint32_t peerMask = 255;
    stream.Read(header, 8);
    stream.Read(number, 8);
    const bool ackOnly = (header & 1) != 0;
    if (!ackOnly) {
        stream.Read(stamp, 16);
        if (header & 0x02) {
            stream.Read(echo, 16);
        }
    }
    stream.Read(peerNewest, 8);
    if (header & 0x04) {
        stream.Read(peerMask, 8);
    }
    if (stream.IsOverflow()) {
        ++m_drops.shortDatagram;
        return -1;
    }
    sequence = uint8_t(number);
    const int rel = StreamSeqDiff(uint8_t(number), m_receiveBase);
    if (!ackOnly) {
        const bool repeated = rel >= 0 && size_t(rel) < m_received.size() && m_received[size_t(rel)];
        // The newest number stands still until CommitReceived, so with newest 5 both 7 and then 6
        // are taken in one tick, while a second 7 is caught by its flag.
        if (StreamSeqDiff(uint8_t(number), m_newestReceived) <= 0 || rel < 0 || repeated) {
            ++m_drops.replay;
            return -1;
        }
    }
    // An acknowledgement beyond the last number sent comes from no honest
    // peer; taking it would move the window past the history.
    if (StreamSeqDiff(uint8_t(peerNewest), uint8_t(m_sendSequence - 1)) > 0) {
        ++m_drops.ack;
        return -1;
    }
    m_lastDropped = false;

    const uint16_t now = uint16_t(GetTimeMs());
    // The 16-bit difference survives the wrap of the clock: now 10 and last 65530 give 16 ms.
    const int dt = int16_t(uint16_t(now - m_lastArrival));
    // The first arrival only starts the window: the time since a clock value
    // of 0 is no gap (its 16 bits may even read as a negative one, which
    // would hold the window below a second for up to half a minute).
    const bool counted = !late && m_arrivalSeen && dt >= 0 && dt <= 2000;
    m_lastArrival = now;
    m_arrivalSeen = 1;
    // A late datagram or a gap above two seconds starts the window anew, so idle time does not
    // dilute the rate. The datagram that starts a window is not counted, as its bytes came before
    // the measured time.
    if (counted) {
        m_window.elapsedMs += dt;
        m_windowBytes += length + kStreamUdpOverhead;
    } else {
        m_window = STREAM_RATE();
        m_windowLatency = 0;
        m_windowBytes = 0;
    }

    if (!ackOnly) {
        if (header & 0x02) {
            m_latency.SetEchoed(int16_t(uint16_t(echo)));
        }
        const int latency = m_latency.Estimate(uint16_t(stamp));
        sentAt = uint16_t(now - latency);
        uint16_t minimum = 0;
        if (m_latency.TakeReport(minimum)) {
            // A new value replaces the old one and clears the in-flight mark, so the fate of the
            // datagram that carried the old value cannot retire the new one.
            m_echoValue = minimum;
            m_echoAvailable = 1;
            m_echoInFlight = 0;
        }
        if (counted) {
            m_windowLatency += latency;
            ++m_window.samples;
        }
        channelBits = int(header & 0xC0);
    }

    // Skipped numbers are entered as not arrived. If the number lies more than 8 past the base,
    // the trim mark follows: base 0 and number 9 give ten flags and mark 2, which leaves 2 to 9,
    // as many as a mask covers.
    if (rel >= 0 && size_t(rel) >= m_received.size()) {
        m_received.resize(size_t(rel) + 1, 0);
        if (rel > 8) {
            m_trimMark = uint8_t(m_receiveBase + rel + 1 - 8);
        }
    }
    // The number here is the last data datagram the peer sent, not one that has just arrived, so
    // it gets no flag. If it was lost, the next mask says so, which lets a stalled peer settle its
    // window.
    if (ackOnly) {
        m_newestReceived = uint8_t(m_receiveBase + rel);
    } else {
        m_received[size_t(rel)] = 1;
    }

    // This may trim m_received and move the base, so rel must not be used as an index afterwards.
    ProcessAck(uint8_t(peerNewest), uint8_t(peerMask));

    if (!ackOnly && stream.GetBitPos() < uint32_t(length) * 8) {
        const int remote = int((header >> 3) & 7);
        if (remote < int(m_remoteSlots.size())) {
            value = GetSlotValue(m_remoteSlots[size_t(remote)]);
        }
        return remote;
    }
    return -1;
}

void PACKET_STREAM::ProcessAck(uint8_t newest, uint8_t mask)
{
    const int count = StreamSeqDiff(newest, m_peerAck);
    // Acknowledgements that are not newer are ignored, so a fate is settled once. With peer
    // acknowledgement 4 and newest 7, the numbers 7, 6 and 5 are settled by mask bits 0, 1 and 2.
    if (count > 0) {
        for (int i = 0; i < count; ++i) {
            const uint8_t number = uint8_t(newest - i);
            // The history holds consecutive numbers, the newest first.
            const size_t at = uint8_t(m_sendSequence - 1 - number);
            if (at >= m_history.size() || m_history[at].sequence != number) {
                continue;
            }
            SENT& entry = m_history[at];
            const bool arrived = i < 8 && (mask & (1u << i)) != 0;
            entry.fate = arrived ? 0 : 1;
            // The peer has seen our acknowledgement up to ackAtSend, so flags below it will not be
            // asked for again.
            if (arrived && StreamSeqDiff(entry.ackAtSend, m_trimMark) > 0) {
                m_trimMark = entry.ackAtSend;
            }
            if (m_echoInFlight && m_echoSequence == number) {
                m_echoInFlight = 0;
                if (arrived) {
                    m_echoAvailable = 0;
                }
            }
        }
        m_peerAck = newest;
    }
    TrimReceived();
}

void PACKET_STREAM::TrimReceived()
{
    const int ahead = StreamSeqDiff(m_trimMark, m_receiveBase);
    if (ahead <= 0) {
        return;
    }
    // The mark can lie beyond the recorded flags. The erase is then limited to what exists, but
    // the base still moves the full distance, so that index 0 keeps matching the base number.
    const size_t drop = size_t(ahead) < m_received.size() ? size_t(ahead) : m_received.size();
    m_received.erase(m_received.begin(), m_received.begin() + std::ptrdiff_t(drop));
    m_receiveBase = uint8_t(m_receiveBase + ahead);
}

// Each call hands out and removes one entry, so the caller repeats it until -1. An oldest entry
// without a fate holds back all newer ones, which keeps the reports in send order.
int PACKET_STREAM::NextNotification(uint8_t& sequence, bool& arrived, int32_t& value)
{
    while (!m_history.empty()) {
        const SENT& oldest = m_history.back();
        if (oldest.fate < 0) {
            return -1;
        }
        if (oldest.slot < 0) {
            m_history.pop_back();
            continue;
        }
        // The history is consecutive, so its size gives the oldest number: send number 5 with
        // three entries gives 2. This must be read before the pop.
        sequence = uint8_t(m_sendSequence - m_history.size());
        arrived = oldest.fate == 0;
        value = GetSlotValue(oldest.slot);
        const int slot = oldest.slot;
        m_history.pop_back();
        return slot;
    }
    return -1;
}

bool PACKET_STREAM::TakeRate(STREAM_RATE& out)
{
    // Needs at least four data datagrams and a full second; until then the window keeps growing
    // and out is untouched. The sample check also keeps the division below from dividing by zero.
    if (m_window.samples <= 3 || m_window.elapsedMs < 1000) {
        return false;
    }
    out.latency = int(m_windowLatency / m_window.samples);
    // 30000 bytes in 1200 ms give 25000 bytes per second. The sum is 64 bits wide, so the factor
    // 1000 does not overflow it.
    out.bytesPerSecond = int(m_windowBytes * 1000 / m_window.elapsedMs);
    out.samples = m_window.samples;
    out.elapsedMs = m_window.elapsedMs;
    m_window = STREAM_RATE();
    m_windowLatency = 0;
    m_windowBytes = 0;
    return true;
}

}   // namespace net
