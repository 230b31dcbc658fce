// A sequenced stream of datagrams over one connection.
//
// Every datagram carries an 8-bit sequence number, the newest number this
// side received with a mask of which of the 8 before it arrived, the low 16
// bits of the send clock and the payload of up to two channels for one of
// up to eight multiplexed slots. The receiver takes only datagrams newer
// than the newest it has (all datagrams of one tick count: the newest moves
// in CommitReceived, once a tick); the sender learns, strictly in send
// order, which of its datagrams arrived and which were lost
// (NextNotification), and the layer above re-sends what must be reliable.
//
// Datagram: header byte (1: acknowledgement-only; else slot in bits 3-5,
// bit 7 channel 1 present, bit 1 echo present; bit 2 mask present),
// sequence (8; acknowledgement-only: the last number sent), then for data
// the send stamp (16) and with bit 1 the echo (16); then the newest
// received (8) and with bit 2 its mask (8); then channel 1 bit for bit and
// channel 0 to the end. At most 8 datagrams are unacknowledged; with 8 out,
// Build sends acknowledgement-only datagrams (the stalled flag) and the
// history does not grow.
//
// Hostile datagrams never change the stream: truncated ones, old or
// repeated numbers, acknowledgements of numbers never sent, and remote slot
// numbers of 8 or more are dropped and counted (GetDropCounts).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/net/net_latency_estimator.h"

namespace net {

constexpr int kStreamMaxDatagram = 1500;
constexpr int kStreamOverhead = 22;      // Room keeps this much for the header
constexpr int kStreamWindow = 8;         // datagrams unacknowledged at most
constexpr int kStreamMaxSlots = 8;       // slot numbers travel in 3 bits
constexpr int kStreamUdpOverhead = 28;   // IP and UDP headers, for the rate

// The process-wide list of payload channels; every stream has one bit
// stream for each. "DATA" is registered first (channel 0), "TRAFFIC"
// second (channel 1); only these two travel.
class STREAM_CHANNELS {
public:
    // The index of a name (case-sensitive), appended when new.
    static int Register(const char* name);
    static int Count();
    // Registers "DATA" and "TRAFFIC" in that order.
    static void RegisterStandard();
};

struct STREAM_RATE {
    int latency = 0;          // average one-way latency, ms
    int bytesPerSecond = 0;   // incoming, with 28 bytes a datagram for IP and UDP
    int samples = 0;
    int elapsedMs = 0;
};

struct STREAM_DROP_COUNTS {
    uint32_t shortDatagram = 0;   // ends inside its header, or too long
    uint32_t replay = 0;          // not newer than the newest, or repeated
    uint32_t ack = 0;             // acknowledges a number never sent
    uint32_t slot = 0;            // remote slot number of 8 or more
    uint32_t length = 0;          // link datagram: stream part longer than the datagram
    uint32_t voice = 0;           // link datagram: voice frame longer than what is left
};

class PACKET_STREAM {
public:
    PACKET_STREAM() { Reset(); }
    virtual ~PACKET_STREAM() = default;

    void Reset();

    // The highest-numbered free slot, else a new one, bound to value; -1
    // when all eight are in use.
    int AllocSlot(int32_t value);
    void FreeSlot(int slot);
    // Maps the peer's slot number to a local slot; false (counted) for a
    // remote slot outside 0..7. A negative local slot does nothing.
    bool MapRemoteSlot(int localSlot, int remoteSlot);
    // The value of a local slot in use, else -1.
    int32_t GetSlotValue(int slot) const;

    // Starts a datagram for slot (-1: acknowledgement-only) with a payload
    // budget; empties the channels. Returns the number it will carry.
    uint8_t Prepare(int slot, int budget);
    ds::BIT_STREAM& Channel(int index) { return m_channels[size_t(index)]; }
    int GetChannelCount() const { return int(m_channels.size()); }
    int Room() const;
    int RoomAny() const;
    bool HasRoom() const { return int8_t(uint8_t(m_sendSequence - m_peerAck)) < kStreamWindow; }
    void CommitReceived();

    // Writes the prepared datagram; its byte count, or -1 (nothing sent,
    // no number used) when it does not fit in capacity.
    int Build(uint8_t* out, int capacity);
    // Reads a received datagram. With data left for the channels, returns
    // the peer's slot number with stream positioned at the payload (bits 6
    // and 7 of the header in channelBits) and value = the mapped local
    // slot's value (-1 none); else -1 (acknowledgement-only, or dropped:
    // WasDropped). `late`: the datagram waited; it is not counted in the
    // rate.
    int Parse(const uint8_t* data, int length, bool late, ds::BIT_STREAM& stream, int& channelBits, uint16_t& sentAt,
              int32_t& value, uint8_t& sequence);
    bool WasDropped() const { return m_lastDropped; }
    // The fate of the oldest datagram sent: its slot (arrived: true when
    // delivered), or -1 while it is unknown or nothing is waiting.
    int NextNotification(uint8_t& sequence, bool& arrived, int32_t& value);
    bool TakeRate(STREAM_RATE& out);

    bool IsStalled() const { return m_stalled != 0; }
    uint8_t GetSendSequence() const { return m_sendSequence; }
    uint8_t GetNewestReceived() const { return m_newestReceived; }
    uint8_t GetPeerAck() const { return m_peerAck; }
    size_t GetHistorySize() const { return m_history.size(); }
    const LATENCY_ESTIMATOR& GetLatency() const { return m_latency; }
    const STREAM_DROP_COUNTS& GetDropCounts() const { return m_drops; }

protected:
    STREAM_DROP_COUNTS m_drops;

private:
    struct SLOT {
        uint8_t inUse = 0;
        int32_t value = 0;
    };
    struct SENT {
        int32_t slot = -1;
        uint8_t ackAtSend = 0;
        int32_t fate = -1;   // -1 unknown, 0 arrived, 1 lost
        uint8_t sequence = 0;
    };

    void ProcessAck(uint8_t newest, uint8_t mask);
    void TrimReceived();

    std::vector<SLOT> m_slots;
    std::vector<int32_t> m_remoteSlots;
    int32_t m_pendingSlot = -1;
    std::vector<ds::BIT_STREAM> m_channels;
    int32_t m_budget = 0;
    uint8_t m_sendSequence = 0;
    std::deque<SENT> m_history;   // newest first
    uint8_t m_peerAck = 255;
    uint8_t m_receiveBase = 0;
    uint8_t m_newestReceived = 255;
    uint8_t m_trimMark = 255;
    std::vector<uint8_t> m_received;
    uint8_t m_stalled = 0;
    uint16_t m_lastArrival = 0;
    uint8_t m_arrivalSeen = 0;
    STREAM_RATE m_window;
    int64_t m_windowLatency = 0;
    int64_t m_windowBytes = 0;
    LATENCY_ESTIMATOR m_latency;
    uint8_t m_echoAvailable = 0;
    uint8_t m_echoInFlight = 0;
    uint8_t m_echoSequence = 0;
    uint16_t m_echoValue = 0;
    bool m_lastDropped = false;
};

}   // namespace net
