// A stream of boolean flags kept in a file as packed bits, written and read
// one at a time: a 16-bit count n (one 2-byte element, swapped with the
// file), then (n + 7) / 8 bytes, bit i in bit (i mod 8) of byte i / 8, least
// significant first, the unused high bits of the last byte 0.
//
// The object files store their per-element flags this way (kind flags,
// geometry format, second flags, the matrix table, light records).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class fioFILE;

class cgmBIT_STREAM {
public:
    // The most bits the 16-bit count can say.
    static constexpr int32_t MAX_BITS = 0xFFFF;

    // Writing: an empty stream on the file. Reading: the count and the bytes
    // at the file's position. False, with the file's read error set, when
    // the count is missing or promises more bytes than the file holds; the
    // bits of the bytes that were there can still be read.
    bool Open(fioFILE& file, bool writing);
    // The next bit; false once every bit was read (the position stays).
    bool ReadBit();
    // Appends a bit. False, nothing stored and a line logged, for a bit past
    // MAX_BITS: the count could not say it.
    bool WriteBit(bool value);
    // Writing: the count (the bits written) and the bytes. Reading: nothing.
    void Flush();

    int32_t GetBitCount() const { return m_bitCount; }
    int32_t GetPosition() const { return m_position; }

private:
    fioFILE* m_file = nullptr;
    bool m_writing = false;
    int32_t m_bitCount = 0;
    int32_t m_position = 0;
    dsVECTOR<uint8_t> m_bytes;
};
