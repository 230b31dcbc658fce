// A run of bytes on the wire with its 16-bit length before it: the session
// and loopback messages that carry another form's bytes write and read it
// so. Reading refuses a length over `maxBytes` or past the stream's end
// before it sizes the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_bit_stream.h"

inline void mpWriteSizedBytes(ds::BIT_STREAM& stream, const std::vector<uint8_t>& bytes)
{
    stream.Write(uint32_t(bytes.size()), 16);
    if (!bytes.empty())
        stream.WriteBits(bytes.data(), uint32_t(bytes.size()) * 8);
}

inline bool mpReadSizedBytes(ds::BIT_STREAM& stream, std::vector<uint8_t>& bytes, uint32_t maxBytes)
{
    uint32_t length = 0;
    if (!stream.Read(length, 16))
        return false;
    const uint64_t bitsLeft = uint64_t(stream.GetCapacity()) * 8u - stream.GetBitPos();
    if (length > maxBytes || uint64_t(length) * 8u > bitsLeft)
        return false;
    bytes.resize(length);
    return length == 0 || stream.ReadBits(bytes.data(), length * 8);
}
