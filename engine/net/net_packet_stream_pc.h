// The link datagram: a packet stream with voice frames beside it.
//
// Link datagram (at most 1500 bytes): the 16-bit length L of the packet
// stream's part (little-endian), the part itself, then voice frames
// {16-bit length, bytes} while they fit. Voice travels in two 256-byte
// rings of frames: PushVoice queues for sending, PopVoice hands out what
// arrived. Voice is lossy by nature: a frame that does not fit at the end
// of a ring restarts the ring with it alone, so the frames older than it
// are dropped and never overwritten in place.
#pragma once

#include <cstdint>

#include "engine/net/net_packet_stream.h"

namespace net {

constexpr int kVoiceMaxFrame = 254;
constexpr int kVoiceRingSize = 256;

class VOICE_DRIVER {
public:
    virtual ~VOICE_DRIVER() = default;
    // Queues a frame for the link; 1 when queued, 0 when dropped (more
    // than 254 bytes).
    virtual int PushVoice(const uint8_t* data, int length) = 0;
    // Copies the oldest frame that arrived into out (room for 254 bytes)
    // and returns its length; 0 when none waits.
    virtual int PopVoice(uint8_t* out) = 0;
};

class PACKET_STREAM_PC : public VOICE_DRIVER, public PACKET_STREAM {
public:
    int PushVoice(const uint8_t* data, int length) override;
    int PopVoice(uint8_t* out) override;

    // Builds the prepared stream datagram and the waiting voice frames into
    // out; the byte count, or -1 when the stream part does not fit.
    int BuildLinkDatagram(uint8_t* out, int capacity);
    // Reads a link datagram: the stream part as Parse, then the voice
    // frames into the incoming ring (frames of a dropped stream part are
    // dropped with it).
    int ParseLinkDatagram(const uint8_t* data, int length, bool late, ds::BIT_STREAM& stream, int& channelBits,
                          uint16_t& sentAt, int32_t& value, uint8_t& sequence);

    void ResetVoice();
    // Bytes of the frames waiting in the outgoing ring, with their lengths.
    int GetQueuedVoiceBytes() const { return m_outgoing.write - m_outgoing.read; }

private:
    struct RING {
        uint8_t bytes[kVoiceRingSize] = {};
        int read = 0;
        int write = 0;
    };
    static bool RingPush(RING& ring, const uint8_t* data, int length);

    RING m_incoming;
    RING m_outgoing;
};

}   // namespace net
