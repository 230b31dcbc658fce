// Link datagrams: the packet stream's part and the voice frames.
#include "engine/net/net_packet_stream_pc.h"

#include <cstring>

namespace net {

namespace {

int LinkRead16(const uint8_t* p) { return int(p[0]) | (int(p[1]) << 8); }

void LinkWrite16(uint8_t* p, int value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

}   // namespace

// Frames lie in one piece, each behind its 16-bit length, and never wrap round the end. The length
// limit of 254 plus those 2 bytes fills an empty ring exactly.
bool PACKET_STREAM_PC::RingPush(RING& ring, const uint8_t* data, int length)
{
    if (length < 0 || length > kVoiceMaxFrame || (length > 0 && data == nullptr)) {
        return false;
    }
    // With write at 200, a frame of 60 would end at 262, so the ring restarts and all waiting
    // frames are lost. Space already read is not reused before the ring restarts or runs empty.
    if (ring.write + 2 + length > kVoiceRingSize) {
        ring.read = 0;
        ring.write = 0;
    }
    LinkWrite16(ring.bytes + ring.write, length);
    if (length > 0) {
        std::memcpy(ring.bytes + ring.write + 2, data, size_t(length));
    }
    ring.write += 2 + length;
    return true;
}

int PACKET_STREAM_PC::PushVoice(const uint8_t* data, int length) { return RingPush(m_outgoing, data, length) ? 1 : 0; }

int PACKET_STREAM_PC::PopVoice(uint8_t* out)
{
    RING& ring = m_incoming;
    if (ring.read + 2 > ring.write) {
        ring.read = 0;
        ring.write = 0;
        return 0;
    }
    // The length needs no check here, because RingPush let nothing above 254 in.
    const int length = LinkRead16(ring.bytes + ring.read);
    if (length > 0) {
        std::memcpy(out, ring.bytes + ring.read + 2, size_t(length));
    }
    ring.read += 2 + length;
    if (ring.read >= ring.write) {
        ring.read = 0;
        ring.write = 0;
    }
    return length;
}

void PACKET_STREAM_PC::ResetVoice()
{
    m_incoming.read = m_incoming.write = 0;
    m_outgoing.read = m_outgoing.write = 0;
}

int PACKET_STREAM_PC::BuildLinkDatagram(uint8_t* out, int capacity)
{
    if (capacity > kStreamMaxDatagram) {
        capacity = kStreamMaxDatagram;
    }
    if (capacity < 2) {
        return -1;
    }
    // The part is built behind the two length bytes, which are filled in once its size is known.
    // If it fails, the voice frames stay queued.
    const int part = Build(out + 2, capacity - 2);
    if (part < 0) {
        return -1;
    }
    LinkWrite16(out, part);
    int at = 2 + part;
    RING& ring = m_outgoing;
    while (ring.read + 2 <= ring.write) {
        const int length = LinkRead16(ring.bytes + ring.read);
        // The first frame that does not fit stays queued with all behind it, so order is kept: at
        // position 62 with capacity 100, a frame of 40 would end at 104 and waits.
        if (at + 2 + length > capacity) {
            break;
        }
        std::memcpy(out + at, ring.bytes + ring.read, size_t(2 + length));
        at += 2 + length;
        ring.read += 2 + length;
    }
    if (ring.read >= ring.write) {
        ring.read = 0;
        ring.write = 0;
    }
    return at;
}

int PACKET_STREAM_PC::ParseLinkDatagram(const uint8_t* data, int length, bool late, ds::BIT_STREAM& stream,
                                        int& channelBits, uint16_t& sentAt, int32_t& value, uint8_t& sequence)
{
    channelBits = 0;
    sentAt = 0;
    value = -1;
    sequence = 0;
    if (data == nullptr || length < 2 || length > kStreamMaxDatagram) {
        ++m_drops.shortDatagram;
        return -1;
    }
    const int part = LinkRead16(data);
    if (part > length - 2) {
        ++m_drops.length;
        return -1;
    }
    const int remote = Parse(data + 2, part, late, stream, channelBits, sentAt, value, sequence);
    // Leaving here also keeps the voice of a repeated datagram from being queued twice.
    if (WasDropped()) {
        return -1;
    }
    int at = 2 + part;
    while (at + 2 <= length) {
        const int frame = LinkRead16(data + at);
        // Frames before the broken one stay queued and the stream part still counts; only the rest
        // of the datagram is given up.
        if (frame > length - at - 2) {
            ++m_drops.voice;
            break;
        }
        // A longer frame could not enter the ring; it is stepped over and the frames after it are
        // still read.
        if (frame <= kVoiceMaxFrame) {
            RingPush(m_incoming, data + at + 2, frame);
        }
        at += 2 + frame;
    }
    if (at < length && at + 2 > length) {
        ++m_drops.voice;   // a lone byte where a frame length should be
    }
    return remote;
}

}   // namespace net
