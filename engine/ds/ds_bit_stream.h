// Bit stream: values of any bit width packed into a byte buffer.
//
// The carrier of every multiplayer message, so the bit format is fixed and
// shared by every peer: stream bit k is bit (k mod 8) of byte k / 8, counting
// from the least significant bit, and an n-bit value goes least significant
// bit first (a byte-aligned value sits in its bytes in little-endian order).
//
// A stream either owns a growable buffer from the engine heap (writing), or
// works over a caller's buffer of fixed capacity (writing or reading). Misuse
// never touches memory outside the buffer: a read past the end or a write
// past a foreign buffer sets a sticky overflow flag, after which reads and
// writes are ignored (readers leave zeros), and the caller checks the flag
// once at the end. A stream belongs to one thread at a time, and so do the
// bytes of its buffer: a write merges its bits into whole 64-bit words of
// the buffer (counted from its start) where there is room for them, storing
// the bytes around the field back as they were.
//
// The byte-swap flag (off by construction) swaps the 16-bit lengths and
// quantised values and the 32-bit words of raw vectors, for a peer of the
// other byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

namespace ds {

// Copies n bits from source bit `sourceBit` to destination bit
// `destinationBit`; destination bits outside the range keep their values.
// Touches only the bytes that hold bits of the two ranges.
void CopyBits(uint8_t* destination, uint32_t destinationBit, const uint8_t* source, uint32_t sourceBit, uint32_t n);

// Bits needed for the values 0..max: 1 for max 0, else the bit length of max.
uint32_t RangedBitCount(uint32_t max);

class BIT_STREAM {
public:
    // Tag that selects the foreign-buffer writer constructor.
    enum WRITE_TO_TAG { WRITE_TO };

    BIT_STREAM() = default;                                                           // empty, not valid
    explicit BIT_STREAM(uint32_t size);                                               // owned writer of size bytes
    BIT_STREAM(const void* buffer, uint32_t size, uint32_t bitPos = 0);               // reader over a caller's bytes
    BIT_STREAM(WRITE_TO_TAG, void* buffer, uint32_t capacity, uint32_t bitPos = 0);   // writer into a caller's bytes
    BIT_STREAM(const BIT_STREAM& other);
    BIT_STREAM& operator=(const BIT_STREAM& other);   // the target keeps its byte-swap flag
    virtual ~BIT_STREAM();

    // Rewinds to an owned writer at position 0. An owned buffer whose
    // capacity does not exceed size stays; otherwise a new owned buffer of
    // size bytes replaces it.
    void ResetForWrite(uint32_t size);
    // Writes into the caller's buffer from bitPos on.
    void SetWriteBuffer(void* buffer, uint32_t capacity, uint32_t bitPos = 0);
    // Reads size bytes from bitPos on: in place with borrow, else from an
    // owned copy. A null buffer reads as empty.
    void SetReadBuffer(const void* buffer, uint32_t size, uint32_t bitPos = 0, bool borrow = true);
    // Exchanges everything but the byte-swap flags.
    void Swap(BIT_STREAM& other);

    // --- accessors ---------------------------------------------------------
    uint8_t* GetData() const { return buffer; }
    uint32_t GetCapacity() const { return capacity; }
    uint32_t GetBitPos() const { return bitPos; }
    uint32_t GetByteSize() const { return uint32_t((uint64_t(bitPos) + 7) / 8); }
    void SetBitPos(uint32_t pos) { bitPos = pos; }
    void Rewind() { bitPos = 0; }
    bool IsOverflow() const { return overflow != 0; }
    bool IsValid() const { return valid != 0; }
    bool IsWriting() const { return writeMode != 0; }
    bool OwnsBuffer() const { return ownsBuffer != 0; }
    uint8_t* GetEnd() const { return buffer + GetByteSize(); }
    // The in-place paths serve unswapped streams only, so the flag moves
    // the bounds too.
    void SetByteSwap(bool on)
    {
        byteSwap = on ? 1 : 0;
        SetFastEnds();
    }
    bool GetByteSwap() const { return byteSwap != 0; }

    // --- bit transfer ------------------------------------------------------
    // n bits from source bit sourceBit to the stream; position + n.
    void WriteBits(const void* source, uint32_t n, uint32_t sourceBit = 0);
    // n bits from the stream into destination bit destinationBit on; other
    // destination bits keep their values. False (destination untouched)
    // when the stream cannot deliver them.
    bool ReadBits(void* destination, uint32_t n, uint32_t destinationBit = 0);
    // The low n bits (n at most 32) of value. Inline: within the in-place
    // bound (a writer that has not overflowed and writes unswapped, with the
    // word and one spare byte of room), one word is merged in place.
    [[gnu::always_inline]] void Write(uint32_t value, uint32_t n);
    // The low n bits (n at most 64) of value: the bits of Write of the low
    // 32 and then of the rest, in one merge; refused whole at the bound.
    [[gnu::always_inline]] void Write64(uint64_t value, uint32_t n);
    // The low n bits (16 or 32) of value as a word of n / 8 bytes that the
    // byte-swap flag reverses: Write of the value, its bytes reversed while
    // the flag is on. Inline: in place on an unswapped stream.
    [[gnu::always_inline]] void WriteSwappable(uint32_t value, uint32_t n)
    {
        if (__builtin_expect(n - 1 < 32 && bitPos < m_writeEnd, 1)) {
            PutWord(value, n);
            return;
        }
        WriteSwappableSlow(value, n);
    }
    // The reading twin: Read of n bits (16 or 32), the word's bytes
    // reversed while the flag is on; false (out 0) as Read.
    [[gnu::always_inline]] bool ReadSwappable(uint32_t& out, uint32_t n)
    {
        if (__builtin_expect(n - 1 < 32 && bitPos < m_readEnd, 1)) {
            out = uint32_t((LoadWord(bitPos >> 3) >> (bitPos & 7)) & ((uint64_t(1) << n) - 1));
            bitPos += n;
            return true;
        }
        return ReadSwappableSlow(out, n);
    }
    // n bits (at most 32), zero-extended; 0 when the read fails. A read of
    // 0 bits succeeds with 0 on a reader that has not overflowed, at its end
    // too (a field of length 0, such as an empty text, reads as empty); on a
    // writer or after an overflow it fails like any read.
    [[gnu::always_inline]] bool Read(uint32_t& out, uint32_t n);
    // n bits (at most 64), zero-extended; 0 when the read fails. 0 bits as
    // for Read.
    [[gnu::always_inline]] bool Read64(uint64_t& out, uint32_t n);
    // The next n bits (at most 64) of a reader without moving on; false
    // (out 0, no overflow) when fewer are left or the stream cannot read.
    // Answers as Read64 of the same n would: 0 bits give true and 0 where
    // the stream can read.
    [[gnu::always_inline]] bool Peek64(uint64_t& out, uint32_t n) const;
    // The next 121 bits of a reader without moving on, as two words: the
    // first 64 in low, the 57 after them in the low bits of high (its top
    // seven bits are unspecified: callers mask). False (nothing read) unless
    // the sixteen bytes from the position's byte lie in the buffer of a
    // reader that has not overflowed and reads unswapped (the in-place
    // bound); the checked reads serve the rest.
    [[gnu::always_inline]] bool PeekWords(uint64_t& low, uint64_t& high) const
    {
        if (uint64_t(bitPos) + 64 >= m_readEnd)
            return false;
        const uint32_t at = bitPos >> 3;
        const uint32_t shift = bitPos & 7;
        const uint64_t next = LoadWord(at + 8);
        // (next << 1) << (63 - shift) is next << (64 - shift), and 0 for a
        // shift of 0.
        low = LoadWord(at) >> shift | (next << 1) << (63 - shift);
        high = next >> shift;
        return true;
    }
    // Appends the first (other's bit position) bits of another stream.
    void WriteStream(const BIT_STREAM& other);
    void AlignWrite();
    void AlignRead();

    // --- typed forms -------------------------------------------------------
    // value in RangedBitCount(max) bits; the value is not clamped.
    void WriteRanged(uint32_t value, uint32_t max);
    // Reads RangedBitCount(max) bits; the value may exceed max when the
    // writer did not respect it.
    bool ReadRanged(uint32_t& out, uint32_t max);
    uint32_t ReadRanged(uint32_t max);
    // As ReadRanged, but a value above max sets the overflow flag and
    // yields 0: the form for input from a peer.
    bool ReadRangedChecked(uint32_t& out, uint32_t max);

    // 16-bit code of value within [lo, hi]; see the source for the rounding.
    void WriteQuantized(float value, float lo, float hi);
    bool ReadQuantized(float& out, float lo, float hi);
    // x, y, z as quantised floats between the box's bounds on each axis;
    // bits is accepted for the callers' sake and has no effect (48 bits).
    void WriteRangedVector(const m3dV& v, const m3dBOX& box, int bits = 16);
    bool ReadRangedVector(m3dV& out, const m3dBOX& box);
    // Replaces v by the value a receiver decodes from WriteRangedVector.
    static void QuantizeVector(m3dV& v, const m3dBOX& box);
    // A vector by length and direction, three quantised floats: the length
    // in [0, maxLength], the polar angle acos(z / length) in [0, pi] and the
    // azimuth atan2(y, x) in [-pi, pi] (both 0 for a length of at most
    // 0.000001, which arrives as zero). Longer vectors arrive at maxLength
    // in their own direction. 48 bits.
    void WritePolarVector(const m3dV& v, float maxLength);
    // x = cos(azimuth) sin(polar) length, y = sin(azimuth) sin(polar)
    // length, z = cos(polar) length. False (out zero) when the stream ends.
    bool ReadPolarVector(m3dV& out, float maxLength);

    // Three raw 32-bit floats.
    void WriteV3(const m3dV& v);
    bool ReadV3(m3dV& out);
    // A 12-byte value as 96 raw bits; with the byte-swap flag each element
    // of elementSize bytes is reversed on the way (in a copy when writing).
    void WriteRaw96(const void* value, size_t elementSize);
    // False (destination untouched) when the stream cannot deliver 96 bits.
    bool ReadRaw96(void* destination, size_t elementSize);

    // A 16-bit length L (the low 16 bits of the length), then L bytes.
    void WriteString16(const dsSTRING& text);
    // The same, after leadBits (at most 16) bits of lead: the bits of
    // Write(lead, leadBits) and then the string.
    void WriteString16(const char* text, uint32_t length, uint32_t lead = 0, uint32_t leadBits = 0);
    // Reads L bytes; the string ends at its first zero byte. Empty on failure.
    bool ReadString16(dsSTRING& text);

    // A run of writes whose room is checked once: Fits answers whether a
    // writer can take `bits` more bits from its position with every field
    // merged into whole words as Write does; while a run lives, Put writes
    // each field with no check and End gives the stream its new position.
    // The fields' total must stay within the bits Fits was asked for, and
    // the stream is not written by anything else until End. The run writes
    // the bits Write64 of the same fields writes; Fits is false while the
    // byte-swap flag is on, so a run never meets a word to turn.
    class WRITE_RUN {
    public:
        static bool Fits(const BIT_STREAM& s, uint32_t bits) { return uint64_t(s.bitPos) + bits < s.m_writeEnd; }
        explicit WRITE_RUN(BIT_STREAM& s) : m_stream(s), m_buffer(s.buffer), m_pos(s.bitPos) {}
        // The low n bits (1..64) of value, merged into words of the buffer
        // counted from its start, so that the writes that follow one another
        // merge into the same eight bytes (a load of a word just stored then
        // comes straight from the store).
        [[gnu::always_inline]] void Put(uint64_t value, uint32_t n)
        {
            const uint32_t at = (m_pos >> 6) << 3;
            const uint32_t shift = m_pos & 63;
            const uint64_t field = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
            const uint64_t bits = value & field;
            StoreWordAt(m_buffer + at, (LoadWordAt(m_buffer + at) & ~(field << shift)) | (bits << shift));
            if (shift > 64 - n) {
                // shift is above 0 here, so done is 1..63.
                const uint32_t done = 64 - shift;
                StoreWordAt(m_buffer + at + 8, (LoadWordAt(m_buffer + at + 8) & ~(field >> done)) | (bits >> done));
            }
            m_pos += n;
        }
        void End() { m_stream.bitPos = m_pos; }

    private:
        BIT_STREAM& m_stream;
        uint8_t* m_buffer;
        uint32_t m_pos;
    };

    // A run of reads whose bounds are checked once, the twin of WRITE_RUN:
    // Fits answers whether a reader holds `bits` more bits from its
    // position (with room for a word load at each field's byte); while a
    // run lives, Get reads each field with no check and End gives the
    // stream its new position. The fields' total must stay within the bits
    // Fits was asked for. Each Get answers what Read of the same width
    // answers there (Fits is false while the byte-swap flag is on), so a
    // run is taken only where every read of it succeeds.
    class READ_RUN {
    public:
        static bool Fits(const BIT_STREAM& s, uint32_t bits) { return uint64_t(s.bitPos) + bits < s.m_readEnd; }
        explicit READ_RUN(BIT_STREAM& s) : m_stream(s), m_buffer(s.buffer), m_pos(s.bitPos) {}
        // The next n bits (1..32), zero-extended.
        [[gnu::always_inline]] uint32_t Get(uint32_t n)
        {
            const uint64_t word = LoadWordAt(m_buffer + (m_pos >> 3)) >> (m_pos & 7);
            m_pos += n;
            return uint32_t(word & ((uint64_t(1) << n) - 1));
        }
        void End() { m_stream.bitPos = m_pos; }

    private:
        BIT_STREAM& m_stream;
        const uint8_t* m_buffer;
        uint32_t m_pos;
    };

private:
    bool PrepareWrite(uint32_t n);   // false: the write is to be ignored
    bool PrepareRead(uint32_t n);    // false: the read is to be ignored
    void WriteSlow(uint32_t value, uint32_t n);
    void WriteSwappableSlow(uint32_t value, uint32_t n);
    bool ReadSwappableSlow(uint32_t& out, uint32_t n);
    void Write64Slow(uint64_t value, uint32_t n);
    bool ReadSlow(uint32_t& out, uint32_t n);
    bool Read64Slow(uint64_t& out, uint32_t n);
    bool Peek64Slow(uint64_t& out, uint32_t n) const;
    // The 64 bits from the position on, with nine bytes of room at its byte.
    uint64_t LoadBitsAt(uint32_t at) const
    {
        const uint32_t shift = bitPos & 7;
        uint64_t word = LoadWord(at) >> shift;
        if (shift != 0)
            word |= uint64_t(buffer[at + 8]) << (64 - shift);
        return word;
    }
    // The eight bytes from `bytes` on as a little-endian word, and back.
    static uint64_t LoadWordAt(const uint8_t* bytes)
    {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        return word;
    }
    static void StoreWordAt(uint8_t* bytes, uint64_t word)
    {
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        std::memcpy(bytes, &word, 8);
    }
    // The same at byte index `at` of the buffer.
    uint64_t LoadWord(uint32_t at) const { return LoadWordAt(buffer + at); }
    // After a successful Prepare for at least n bits (1..32) from the
    // position: puts or gets them and advances. Other bits keep their values.
    void Put(uint32_t value, uint32_t n);
    // Put of n bits (1..64) with two whole words of room from the
    // position's word on.
    [[gnu::always_inline]] void PutWord(uint64_t value, uint32_t n);
    uint32_t Get(uint32_t n);
    // After a successful Prepare for n bits: n bits from (or to) a byte
    // array from its first bit on, 32 at a time. The destination's bits past
    // the n keep their values.
    void PutBytes(const uint8_t* source, uint32_t n);
    void GetBytes(uint8_t* destination, uint32_t n);
    void FreeOwned();
    void TakeCopyOf(const BIT_STREAM& other);
    // Recomputes m_writeEnd and m_readEnd after a change of mode, capacity,
    // byte-swap flag or overflow; SetOverflow sets the flag and clears both.
    void SetFastEnds();
    void SetOverflow();

    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t bitPos = 0;
    uint8_t writeMode = 0;
    uint8_t ownsBuffer = 0;
    uint8_t overflow = 0;
    uint8_t valid = 0;
    uint8_t byteSwap = 0;
    // The positions below which a field is written (of up to 64 bits) or
    // read (of up to 32 bits) in place: 0 unless the stream is a writer (a
    // reader) that has not overflowed and whose byte-swap flag is off, so
    // the inline paths check one bound (and swap nothing).
    uint32_t m_writeEnd = 0;
    uint32_t m_readEnd = 0;
};

inline void BIT_STREAM::PutWord(uint64_t value, uint32_t n)
{
    WRITE_RUN run(*this);
    run.Put(value, n);
    run.End();
}

inline void BIT_STREAM::Write(uint32_t value, uint32_t n)
{
    // Below the bound, the two words of the position hold any field and the
    // bound PrepareWrite keeps (the need stays below the capacity).
    if (__builtin_expect(n - 1 < 32 && bitPos < m_writeEnd, 1)) {
        PutWord(value, n);
        return;
    }
    WriteSlow(value, n);
}

inline void BIT_STREAM::Write64(uint64_t value, uint32_t n)
{
    // The bound keeps the need of a 64-bit field below the capacity too.
    if (__builtin_expect(n - 1 < 64 && bitPos < m_writeEnd, 1)) {
        PutWord(value, n);
        return;
    }
    Write64Slow(value, n);
}

inline bool BIT_STREAM::Read(uint32_t& out, uint32_t n)
{
    if (n - 1 < 32 && bitPos < m_readEnd) {
        out = uint32_t((LoadWord(bitPos >> 3) >> (bitPos & 7)) & ((uint64_t(1) << n) - 1));
        bitPos += n;
        return true;
    }
    return ReadSlow(out, n);
}

inline bool BIT_STREAM::Read64(uint64_t& out, uint32_t n)
{
    const uint32_t at = bitPos >> 3;
    if (n - 1 < 64 && uint64_t(bitPos) + 8 < m_readEnd) {
        const uint64_t word = LoadBitsAt(at);
        out = n == 64 ? word : word & ((uint64_t(1) << n) - 1);
        bitPos += n;
        return true;
    }
    return Read64Slow(out, n);
}

inline bool BIT_STREAM::Peek64(uint64_t& out, uint32_t n) const
{
    const uint32_t at = bitPos >> 3;
    if (n - 1 < 64 && uint64_t(bitPos) + 8 < m_readEnd) {
        const uint64_t word = LoadBitsAt(at);
        out = n == 64 ? word : word & ((uint64_t(1) << n) - 1);
        return true;
    }
    return Peek64Slow(out, n);
}

}   // namespace ds
