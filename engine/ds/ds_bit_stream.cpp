#include "engine/ds/ds_bit_stream.h"

#include <algorithm>

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/ds/ds_hash.h"

namespace ds {

namespace {

uint16_t Swap16(uint32_t v) { return uint16_t(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }

uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// k (1..8) bits of source starting at bit p, in the low bits of the result.
// Reads the second byte only when the field reaches into it.
inline uint32_t FetchBits(const uint8_t* source, uint32_t p, uint32_t k)
{
    const uint32_t byte = p >> 3;
    const uint32_t shift = p & 7;
    uint32_t v = uint32_t(source[byte]) >> shift;
    if (shift + k > 8) {
        v |= uint32_t(source[byte + 1]) << (8 - shift);
    }
    return v & ((1u << k) - 1);
}

}   // namespace

void CopyBits(uint8_t* destination, uint32_t destinationBit, const uint8_t* source, uint32_t sourceBit, uint32_t n)
{
    if (n == 0) {
        return;
    }
    if (((n | destinationBit | sourceBit) & 7) == 0) {
        std::memmove(destination + destinationBit / 8, source + sourceBit / 8, n / 8);
        return;
    }
    // One destination byte per step: the rest of the first byte, then whole
    // bytes, then the head of the last byte, each merged under its mask.
    uint32_t q = destinationBit;
    uint32_t p = sourceBit;
    uint32_t left = n;
    while (left > 0) {
        const uint32_t offset = q & 7;
        uint32_t k = 8 - offset;
        if (k > left) {
            k = left;
        }
        uint8_t& target = destination[q >> 3];
        if (k == 8) {
            target = uint8_t(FetchBits(source, p, 8));
        } else {
            const uint32_t mask = ((1u << k) - 1) << offset;
            target = uint8_t((target & ~mask) | ((FetchBits(source, p, k) << offset) & mask));
        }
        q += k;
        p += k;
        left -= k;
    }
}

uint32_t RangedBitCount(uint32_t max) { return max == 0 ? 1u : uint32_t(std::bit_width(max)); }

// --- construction ----------------------------------------------------------

BIT_STREAM::BIT_STREAM(uint32_t size)
{
    buffer = new uint8_t[size]();
    capacity = size;
    writeMode = 1;
    ownsBuffer = 1;
    valid = 1;
    SetFastEnds();
}

BIT_STREAM::BIT_STREAM(const void* source, uint32_t size, uint32_t pos) { SetReadBuffer(source, size, pos, true); }

BIT_STREAM::BIT_STREAM(WRITE_TO_TAG, void* target, uint32_t cap, uint32_t pos) { SetWriteBuffer(target, cap, pos); }

BIT_STREAM::BIT_STREAM(const BIT_STREAM& other)
{
    TakeCopyOf(other);
    if (other.valid) {
        SetByteSwap(other.byteSwap != 0);
    }
}

BIT_STREAM& BIT_STREAM::operator=(const BIT_STREAM& other)
{
    if (this == &other) {
        return *this;
    }
    FreeOwned();
    capacity = 0;
    bitPos = 0;
    writeMode = 0;
    overflow = 0;
    valid = 0;
    SetFastEnds();
    TakeCopyOf(other);
    return *this;
}

BIT_STREAM::~BIT_STREAM() { FreeOwned(); }

void BIT_STREAM::FreeOwned()
{
    if (ownsBuffer) {
        delete[] buffer;
    }
    buffer = nullptr;
    ownsBuffer = 0;
}

// Expects a cleared stream; copies the other's state and an owned copy of
// its buffer when the other is valid.
void BIT_STREAM::TakeCopyOf(const BIT_STREAM& other)
{
    if (!other.valid) {
        return;
    }
    writeMode = other.writeMode;
    bitPos = other.bitPos;
    overflow = other.overflow;
    valid = 1;
    if (other.capacity != 0) {
        buffer = new uint8_t[other.capacity];
        std::memcpy(buffer, other.buffer, other.capacity);
        capacity = other.capacity;
        ownsBuffer = 1;
    }
    SetFastEnds();
}

void BIT_STREAM::ResetForWrite(uint32_t size)
{
    if (!ownsBuffer || capacity > size) {
        FreeOwned();
        buffer = new uint8_t[size]();
        capacity = size;
        ownsBuffer = 1;
    }
    bitPos = 0;
    writeMode = 1;
    overflow = 0;
    valid = 1;
    SetFastEnds();
}

void BIT_STREAM::SetWriteBuffer(void* target, uint32_t cap, uint32_t pos)
{
    FreeOwned();
    buffer = static_cast<uint8_t*>(target);
    capacity = target ? cap : 0;
    bitPos = pos;
    writeMode = 1;
    overflow = 0;
    valid = 1;
    SetFastEnds();
}

void BIT_STREAM::SetReadBuffer(const void* source, uint32_t size, uint32_t pos, bool borrow)
{
    FreeOwned();
    if (source == nullptr) {
        size = 0;
    }
    if (borrow) {
        // Read mode never writes through the pointer.
        buffer = static_cast<uint8_t*>(const_cast<void*>(source));
    } else {
        buffer = new uint8_t[size];
        if (size) {
            std::memcpy(buffer, source, size);
        }
        ownsBuffer = 1;
    }
    capacity = size;
    bitPos = pos;
    writeMode = 0;
    overflow = 0;
    valid = 1;
    SetFastEnds();
}

void BIT_STREAM::Swap(BIT_STREAM& other)
{
    std::swap(buffer, other.buffer);
    std::swap(capacity, other.capacity);
    std::swap(bitPos, other.bitPos);
    std::swap(writeMode, other.writeMode);
    std::swap(ownsBuffer, other.ownsBuffer);
    std::swap(overflow, other.overflow);
    std::swap(valid, other.valid);
    SetFastEnds();
    other.SetFastEnds();
}

// --- bounds ------------------------------------------------------------------

void BIT_STREAM::SetFastEnds()
{
    // A position p is below m_writeEnd when the word of p and the next one
    // lie in the buffer with a byte to spare (so that the need of a 64-bit
    // field stays below the capacity): ((p >> 6) << 3) + 17 <= capacity.
    // Below m_readEnd when eight bytes from p's byte lie in the buffer:
    // (p >> 3) + 8 <= capacity. Ends past
    // the reach of a 32-bit position are cut to its largest value (the
    // checked paths serve what lies past them).
    const bool inPlace = !overflow && !byteSwap;
    const uint64_t writeBits = writeMode && inPlace && capacity >= 17 ? (uint64_t(capacity - 17) / 8 + 1) * 64 : 0;
    const uint64_t readBits = !writeMode && inPlace && capacity >= 8 ? uint64_t(capacity - 7) * 8 : 0;
    m_writeEnd = uint32_t(std::min<uint64_t>(writeBits, UINT32_MAX));
    m_readEnd = uint32_t(std::min<uint64_t>(readBits, UINT32_MAX));
}

void BIT_STREAM::SetOverflow()
{
    overflow = 1;
    m_writeEnd = 0;
    m_readEnd = 0;
}

// A write needs (position + n + 7) / 8 bytes and is refused unless that is
// below the capacity: a foreign buffer of N bytes takes at most N - 1 bytes,
// an owned one grows to the smallest power of two above the need.
bool BIT_STREAM::PrepareWrite(uint32_t n)
{
    if (!writeMode || overflow || n == 0) {
        return false;
    }
    const uint64_t needed = (uint64_t(bitPos) + n + 7) / 8;
    if (needed < capacity) {
        return true;
    }
    uint64_t grown = 1;
    while (grown <= needed) {
        grown <<= 1;
    }
    if (!ownsBuffer || grown > 0x80000000ull) {
        SetOverflow();
        return false;
    }
    uint8_t* bigger = new uint8_t[grown]();
    if (capacity) {
        std::memcpy(bigger, buffer, capacity);
    }
    delete[] buffer;
    buffer = bigger;
    capacity = uint32_t(grown);
    SetFastEnds();
    return true;
}

// Reading exactly to the last bit of the buffer is allowed.
bool BIT_STREAM::PrepareRead(uint32_t n)
{
    if (writeMode || overflow) {
        return false;
    }
    if (uint64_t(capacity) * 8 < uint64_t(bitPos) + n) {
        SetOverflow();
        return false;
    }
    return true;
}

// --- bit transfer ------------------------------------------------------------

void BIT_STREAM::Put(uint32_t value, uint32_t n)
{
    if (uint64_t((bitPos >> 6) << 3) + 16 <= capacity) {
        PutWord(value, n);
        return;
    }
    const uint32_t at = bitPos >> 3;
    const uint32_t shift = bitPos & 7;
    const uint64_t mask = ((uint64_t(1) << n) - 1) << shift;
    const uint64_t bits = (uint64_t(value) << shift) & mask;
    // Near the end of the buffer: only the bytes the bits reach.
    const uint32_t last = (bitPos + n - 1) >> 3;
    for (uint32_t i = at; i <= last; ++i) {
        const uint32_t k = (i - at) * 8;
        const uint8_t m = uint8_t(mask >> k);
        buffer[i] = uint8_t((buffer[i] & ~m) | (uint8_t(bits >> k) & m));
    }
    bitPos += n;
}

uint32_t BIT_STREAM::Get(uint32_t n)
{
    const uint32_t at = bitPos >> 3;
    uint64_t word = 0;
    if (uint64_t(at) + 8 <= capacity) {
        word = LoadWord(at);
    } else {
        const uint32_t last = (bitPos + n - 1) >> 3;
        for (uint32_t i = at; i <= last; ++i)
            word |= uint64_t(buffer[i]) << ((i - at) * 8);
    }
    const uint32_t value = uint32_t((word >> (bitPos & 7)) & ((uint64_t(1) << n) - 1));
    bitPos += n;
    return value;
}

void BIT_STREAM::PutBytes(const uint8_t* source, uint32_t n)
{
    // With room for every word the run reaches (its last chunk starts at
    // most n / 8 + 8 bytes past the first word), no chunk needs the check.
    const bool roomy = uint64_t((bitPos >> 6) << 3) + 24 + n / 8 <= capacity;
    for (; n >= 32; n -= 32, source += 4) {
        const uint32_t chunk =
            uint32_t(source[0]) | uint32_t(source[1]) << 8 | uint32_t(source[2]) << 16 | uint32_t(source[3]) << 24;
        if (roomy)
            PutWord(chunk, 32);
        else
            Put(chunk, 32);
    }
    if (n == 0)
        return;
    uint32_t tail = 0;
    for (uint32_t i = 0; i * 8 < n; ++i)
        tail |= uint32_t(source[i]) << (i * 8);
    if (roomy)
        PutWord(tail, n);
    else
        Put(tail, n);
}

void BIT_STREAM::GetBytes(uint8_t* destination, uint32_t n)
{
    for (; n >= 32; n -= 32, destination += 4) {
        const uint32_t v = Get(32);
        destination[0] = uint8_t(v);
        destination[1] = uint8_t(v >> 8);
        destination[2] = uint8_t(v >> 16);
        destination[3] = uint8_t(v >> 24);
    }
    if (n == 0)
        return;
    const uint32_t v = Get(n);
    for (uint32_t i = 0; i * 8 < n; ++i) {
        const uint32_t left = n - i * 8;
        const uint8_t mask = left >= 8 ? uint8_t(0xFF) : uint8_t((1u << left) - 1);
        destination[i] = uint8_t((destination[i] & ~mask) | (uint8_t(v >> (i * 8)) & mask));
    }
}

void BIT_STREAM::WriteBits(const void* source, uint32_t n, uint32_t sourceBit)
{
    if (source == nullptr || !PrepareWrite(n)) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if ((sourceBit & 7) == 0 && (bitPos & 7) != 0) {
        PutBytes(bytes + sourceBit / 8, n);
        return;
    }
    CopyBits(buffer, bitPos, bytes, sourceBit, n);
    bitPos += n;
}

bool BIT_STREAM::ReadBits(void* destination, uint32_t n, uint32_t destinationBit)
{
    if (destination == nullptr || !PrepareRead(n)) {
        return false;
    }
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    if ((destinationBit & 7) == 0 && (bitPos & 7) != 0) {
        GetBytes(bytes + destinationBit / 8, n);
        return true;
    }
    CopyBits(bytes, destinationBit, buffer, bitPos, n);
    bitPos += n;
    return true;
}

void BIT_STREAM::WriteSlow(uint32_t value, uint32_t n)
{
    if (n > 32) {
        if (writeMode) {
            SetOverflow();
        }
        return;
    }
    if (PrepareWrite(n)) {
        Put(value, n);
    }
}

void BIT_STREAM::Write64Slow(uint64_t value, uint32_t n)
{
    if (n <= 32) {
        WriteSlow(uint32_t(value), n);
        return;
    }
    if (n > 64) {
        if (writeMode) {
            SetOverflow();
        }
        return;
    }
    if (PrepareWrite(n)) {
        Put(uint32_t(value), 32);
        Put(uint32_t(value >> 32), n - 32);
    }
}

void BIT_STREAM::WriteSwappableSlow(uint32_t value, uint32_t n)
{
    // n / 8 bytes reversed: the low n bits of the word, turned, at its top.
    Write(byteSwap && n - 1 < 32 ? Swap32(value) >> (32 - n) : value, n);
}

bool BIT_STREAM::ReadSwappableSlow(uint32_t& out, uint32_t n)
{
    if (!Read(out, n))
        return false;
    if (byteSwap && n - 1 < 32)
        out = Swap32(out) >> (32 - n);
    return true;
}

bool BIT_STREAM::ReadSlow(uint32_t& out, uint32_t n)
{
    out = 0;
    if (n > 32) {
        if (!writeMode) {
            SetOverflow();
        }
        return false;
    }
    if (!PrepareRead(n)) {
        return false;
    }
    if (n > 0) {
        out = Get(n);
    }
    return true;
}

bool BIT_STREAM::Read64Slow(uint64_t& out, uint32_t n)
{
    out = 0;
    if (n <= 32) {
        uint32_t low = 0;
        const bool ok = ReadSlow(low, n);
        out = low;
        return ok;
    }
    if (n > 64) {
        if (!writeMode) {
            SetOverflow();
        }
        return false;
    }
    if (!PrepareRead(n)) {
        return false;
    }
    const uint32_t low = Get(32);
    out = uint64_t(low) | uint64_t(Get(n - 32)) << 32;
    return true;
}

bool BIT_STREAM::Peek64Slow(uint64_t& out, uint32_t n) const
{
    out = 0;
    if (writeMode || overflow || n > 64 || uint64_t(capacity) * 8 < uint64_t(bitPos) + n) {
        return false;
    }
    // No bits: there is nothing to deliver, as with Read64.
    if (n == 0) {
        return true;
    }
    // Near the end: only the bytes the bits reach.
    const uint32_t at = bitPos >> 3;
    const uint32_t last = (bitPos + n - 1) >> 3;
    uint64_t word = 0;
    for (uint32_t i = last + 1; i-- > at;) {
        word = (word << 8) | buffer[i];
    }
    // At most nine bytes: the ninth's bits past the first 64 fall away.
    word >>= bitPos & 7;
    if (last - at == 8) {
        word |= uint64_t(buffer[last]) << (64 - (bitPos & 7));
    }
    out = n == 64 ? word : word & ((uint64_t(1) << n) - 1);
    return true;
}

void BIT_STREAM::WriteStream(const BIT_STREAM& other)
{
    const uint32_t n = other.bitPos;
    if (uint64_t(n) > uint64_t(other.capacity) * 8) {
        // The other's position lies past its bytes: nothing sound to copy.
        if (writeMode) {
            SetOverflow();
        }
        return;
    }
    if (&other == this) {
        // Growing would free the bytes being copied: copy them first.
        const uint32_t bytes = GetByteSize();
        uint8_t* copy = new uint8_t[bytes ? bytes : 1];
        std::memcpy(copy, buffer, bytes);
        WriteBits(copy, n, 0);
        delete[] copy;
        return;
    }
    WriteBits(other.buffer, n, 0);
}

void BIT_STREAM::AlignWrite()
{
    if (bitPos & 7) {
        Write(0, 8 - (bitPos & 7));
    }
}

void BIT_STREAM::AlignRead()
{
    if ((bitPos & 7) && PrepareRead(8 - (bitPos & 7))) {
        bitPos += 8 - (bitPos & 7);
    }
}

// --- typed forms -------------------------------------------------------------

void BIT_STREAM::WriteRanged(uint32_t value, uint32_t max) { Write(value, RangedBitCount(max)); }

bool BIT_STREAM::ReadRanged(uint32_t& out, uint32_t max) { return Read(out, RangedBitCount(max)); }

uint32_t BIT_STREAM::ReadRanged(uint32_t max)
{
    uint32_t v;
    ReadRanged(v, max);
    return v;
}

bool BIT_STREAM::ReadRangedChecked(uint32_t& out, uint32_t max)
{
    if (!ReadRanged(out, max)) {
        return false;
    }
    if (out > max) {
        out = 0;
        SetOverflow();
        return false;
    }
    return true;
}

// q = (v - lo) * 65536 / (hi - lo) in single precision, v clamped to the
// range; below 0 gives 0, 65536 and above 65535, else truncation. An empty
// range (hi == lo) and a value that is not a number give code 0, which
// decodes to lo.
void BIT_STREAM::WriteQuantized(float value, float lo, float hi)
{
    const float mn = lo < hi ? lo : hi;
    const float mx = lo < hi ? hi : lo;
    float v = value;
    if (v < mn) {
        v = mn;
    }
    if (v > mx) {
        v = mx;
    }
    uint32_t q = 0;
    if (hi != lo) {
        const float f = (v - lo) * 65536.0f / (hi - lo);
        if (!(f >= 0.0f)) {
            q = 0;
        } else if (f >= 65536.0f) {
            q = 65535;
        } else {
            q = uint32_t(f);
        }
    }
    Write(byteSwap ? Swap16(q) : q, 16);
}

bool BIT_STREAM::ReadQuantized(float& out, float lo, float hi)
{
    uint32_t q;
    if (!Read(q, 16)) {
        return false;
    }
    if (byteSwap) {
        q = Swap16(q);
    }
    out = lo + (hi - lo) * float(q) / 65536.0f;
    return true;
}

void BIT_STREAM::WriteRangedVector(const m3dV& v, const m3dBOX& box, int /*bits*/)
{
    WriteQuantized(v.x, box.min.x, box.max.x);
    WriteQuantized(v.y, box.min.y, box.max.y);
    WriteQuantized(v.z, box.min.z, box.max.z);
}

bool BIT_STREAM::ReadRangedVector(m3dV& out, const m3dBOX& box)
{
    bool ok = ReadQuantized(out.x, box.min.x, box.max.x);
    ok = ReadQuantized(out.y, box.min.y, box.max.y) && ok;
    ok = ReadQuantized(out.z, box.min.z, box.max.z) && ok;
    return ok;
}

void BIT_STREAM::QuantizeVector(m3dV& v, const m3dBOX& box)
{
    uint8_t bytes[8] = {};
    BIT_STREAM writer(WRITE_TO, bytes, sizeof bytes);
    writer.WriteRangedVector(v, box);
    BIT_STREAM reader(bytes, 6);
    reader.ReadRangedVector(v, box);
}

namespace {
constexpr float kPolarPi = 3.1415927f;
}   // namespace

void BIT_STREAM::WritePolarVector(const m3dV& v, float maxLength)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    float polar = 0.0f;
    float azimuth = 0.0f;
    if (length > 0.000001f) {
        const float cosine = v.z / length;
        polar = std::acos(cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine));
        azimuth = std::atan2(v.y, v.x);
    }
    WriteQuantized(length, 0.0f, maxLength);
    WriteQuantized(polar, 0.0f, kPolarPi);
    WriteQuantized(azimuth, -kPolarPi, kPolarPi);
}

bool BIT_STREAM::ReadPolarVector(m3dV& out, float maxLength)
{
    float length = 0.0f;
    float polar = 0.0f;
    float azimuth = 0.0f;
    if (!ReadQuantized(length, 0.0f, maxLength) || !ReadQuantized(polar, 0.0f, kPolarPi) ||
        !ReadQuantized(azimuth, -kPolarPi, kPolarPi)) {
        out = m3dV{0.0f, 0.0f, 0.0f};
        return false;
    }
    out.x = std::cos(azimuth) * std::sin(polar) * length;
    out.y = std::sin(azimuth) * std::sin(polar) * length;
    out.z = std::cos(polar) * length;
    return true;
}

void BIT_STREAM::WriteV3(const m3dV& v)
{
    const float parts[3] = {v.x, v.y, v.z};
    for (float f : parts) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        Write(byteSwap ? Swap32(w) : w, 32);
    }
}

bool BIT_STREAM::ReadV3(m3dV& out)
{
    float parts[3];
    for (float& f : parts) {
        uint32_t w;
        if (!Read(w, 32)) {
            return false;
        }
        if (byteSwap) {
            w = Swap32(w);
        }
        std::memcpy(&f, &w, 4);
    }
    out.x = parts[0];
    out.y = parts[1];
    out.z = parts[2];
    return true;
}

void BIT_STREAM::WriteString16(const dsSTRING& text) { WriteString16(text.CStr(), uint32_t(text.Length())); }

namespace {

// k (0..8) bytes from p as a little-endian word, reading only those bytes.
inline uint64_t LoadLowBytes(const uint8_t* p, uint32_t k)
{
    if (k >= 4) {
        // Two four-byte loads that overlap when k is below 8: the shared
        // bytes land on the same bits.
        uint32_t lo;
        uint32_t hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + k - 4, 4);
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        return uint64_t(lo) | uint64_t(hi) << ((k - 4) * 8);
    }
    if (k == 0)
        return 0;
    return uint64_t(p[0]) | uint64_t(p[k / 2]) << (k / 2 * 8) | uint64_t(p[k - 1]) << ((k - 1) * 8);
}

}   // namespace

void BIT_STREAM::WriteString16(const char* text, uint32_t length, uint32_t lead, uint32_t leadBits)
{
    length &= 0xFFFF;
    leadBits = leadBits > 16 ? 16 : leadBits;
    const uint32_t leadMask = (1u << leadBits) - 1;
    const uint32_t size = byteSwap ? Swap16(length) : length;
    // With room for every word the lead, the length and the bytes reach,
    // all go in whole words with no bound check between them (the bits are
    // those of the checked writes below): the head with the first bytes
    // that fit beside it, then eight bytes at a time.
    if (writeMode && !overflow && text && uint64_t((bitPos >> 6) << 3) + 26 + length <= capacity) {
        const uint32_t headBits = leadBits + 16;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        uint32_t first = (64 - headBits) / 8;
        first = first < length ? first : length;
        PutWord(uint64_t((lead & leadMask) | size << leadBits) | LoadLowBytes(bytes, first) << headBits,
                headBits + first * 8);
        bytes += first;
        uint32_t left = length - first;
        for (; left >= 8; left -= 8, bytes += 8)
            PutWord(LoadLowBytes(bytes, 8), 64);
        if (left != 0)
            PutWord(LoadLowBytes(bytes, left), left * 8);
        return;
    }
    if (leadBits != 0)
        Write(lead, leadBits);
    Write(size, 16);
    if (length != 0) {
        WriteBits(text, length * 8, 0);
    }
}

bool BIT_STREAM::ReadString16(dsSTRING& text)
{
    text.Clear();
    uint32_t length;
    if (!Read(length, 16)) {
        return false;
    }
    if (byteSwap) {
        length = Swap16(length);
    }
    if (!PrepareRead(length * 8)) {
        return false;
    }
    char* characters = text.GetBuffer(int(length));
    if (bitPos & 7) {
        GetBytes(reinterpret_cast<uint8_t*>(characters), length * 8);
    } else {
        CopyBits(reinterpret_cast<uint8_t*>(characters), 0, buffer, bitPos, length * 8);
        bitPos += length * 8;
    }
    text.ReleaseBuffer();
    return true;
}

void BIT_STREAM::WriteRaw96(const void* value, size_t elementSize)
{
    uint8_t copy[12];
    std::memcpy(copy, value, sizeof(copy));
    if (byteSwap)
        dsSwapElementBytes(copy, sizeof(copy), elementSize);
    WriteBits(copy, 96);
}

bool BIT_STREAM::ReadRaw96(void* destination, size_t elementSize)
{
    uint8_t copy[12] = {};
    if (!ReadBits(copy, 96))
        return false;
    if (byteSwap)
        dsSwapElementBytes(copy, sizeof(copy), elementSize);
    std::memcpy(destination, copy, sizeof(copy));
    return true;
}

}   // namespace ds
