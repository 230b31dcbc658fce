// The network's bit stream and the client-index byte.
//
// NET_STREAM is the bit stream every network record, relay message and
// session message is written into and read from: a ds::BIT_STREAM with the
// index of the client the stream is being written for (-1: not for one
// client). Fixed-width fields go lowest byte first, strings as a 16-bit
// length and their bytes, station ids as 128 raw bits.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"

namespace net {

class NET_STREAM : public ds::BIT_STREAM {
public:
    // Empty, not valid; client index -1.
    NET_STREAM() = default;
    // Reader over a caller's bytes (borrowed, never freed), position 0.
    NET_STREAM(const void* data, uint32_t size) : ds::BIT_STREAM(data, size) {}
    // Owned writer of 512 bytes that grows, for the given client.
    explicit NET_STREAM(int32_t clientIndex) : ds::BIT_STREAM(512u), m_clientIndex(clientIndex) {}
    // A copy owns its own copy of the source's buffer.
    NET_STREAM(const NET_STREAM& other) = default;
    NET_STREAM& operator=(const NET_STREAM& other) = default;
    ~NET_STREAM() override = default;

    int32_t GetClientIndex() const { return m_clientIndex; }
    void SetClientIndex(int32_t index) { m_clientIndex = index; }

private:
    int32_t m_clientIndex = -1;
};

// The client index as one byte, its low 8 bits: -1 travels as 255.
void WriteClientIndex(int32_t clientIndex, ds::BIT_STREAM& stream);
// Reads that byte: 255 gives -1, any other value itself. False (index -1)
// when the stream cannot deliver the byte.
bool ReadClientIndex(ds::BIT_STREAM& stream, int32_t& clientIndex);

}   // namespace net
