// Compressed face index blocks: the in-place decoder.
//
// Work areas in the caller's buffer, in order: the block (header, flags,
// codes, packed values); the unpacked 16-bit values, from the packed data's
// offset rounded up to 16 bytes, P rounded up to 32 values; the index
// stream, 16-byte aligned behind both the room for the T output triangles
// and the unpacked values; the copy of the triangle codes behind the
// stream. The triangles are written last, from the buffer's start, over the
// block and the values, which are no longer read by then.
#include "engine/obj/obj_face_block.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/ds/ds_hash.h"

namespace {

constexpr size_t kHeaderBytes = 8;

size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }

struct objFACE_BLOCK_LAYOUT {
    uint32_t triangles = 0;
    uint32_t packedCount = 0;   // P
    uint16_t bias = 0;          // B
    uint32_t flagBytes = 0;     // F
    uint32_t width = 0;         // W
    size_t codesAt = 0;
    size_t codeBytes = 0;
    size_t packedAt = 0;
    size_t valuesAt = 0;
    size_t roundedValues = 0;
    size_t streamAt = 0;
    size_t streamEntries = 0;
    size_t codesCopyAt = 0;
    size_t needed = 0;
};

// False when the header's areas do not fit the block or W is out of range.
bool FaceBlockLayout(uint32_t indexCount, uint32_t p, uint16_t b, uint32_t f, uint32_t w, size_t blockBytes,
                     objFACE_BLOCK_LAYOUT& out)
{
    if (indexCount % 3 != 0 || w < 1 || w > 16 || blockBytes < kHeaderBytes)
        return false;
    objFACE_BLOCK_LAYOUT l;
    l.triangles = indexCount / 3;
    l.packedCount = p;
    l.bias = b;
    l.flagBytes = f;
    l.width = w;
    l.codesAt = kHeaderBytes + f;
    l.codeBytes = (size_t(l.triangles) * 2 + 7) / 8;
    l.packedAt = l.codesAt + l.codeBytes;
    const size_t blockEnd = l.packedAt + (size_t(p) * w + 7) / 8;
    if (blockEnd > blockBytes)
        return false;
    l.valuesAt = Align16(l.packedAt);
    l.roundedValues = (size_t(p) + 31) / 32 * 32;
    const size_t valuesEnd = l.valuesAt + 2 * l.roundedValues;
    l.streamAt = Align16(std::max(size_t(l.triangles) * 6, valuesEnd));
    l.streamEntries = size_t(f) * 8;
    l.codesCopyAt = l.streamAt + Align16(2 * l.streamEntries);
    l.needed = l.codesCopyAt + Align16(l.codeBytes);
    out = l;
    return true;
}

uint16_t ReadWord(const uint8_t* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

uint16_t ReadBigEndianWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Value i of width w from the packed data: the bits i*w .. i*w+w-1, most
// significant first. Reads only the bytes those bits lie in, so that the
// backward expansion never reads a byte an earlier step has overwritten.
uint16_t ReadPacked(const uint8_t* packed, size_t i, uint32_t w)
{
    const size_t bit = i * w;
    const uint8_t* at = packed + bit / 8;
    const uint32_t shift = bit % 8;
    const uint32_t byteCount = (shift + w + 7) / 8;
    uint32_t word = 0;
    for (uint32_t k = 0; k < byteCount; ++k)
        word |= uint32_t(at[k]) << (24 - 8 * k);
    return static_cast<uint16_t>((word << shift) >> (32 - w));
}

}   // namespace

size_t objFaceBlockNeededBytes(uint32_t indexCount, const void* data, size_t blockBytes)
{
    if (!data || blockBytes < kHeaderBytes)
        return 0;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    objFACE_BLOCK_LAYOUT l;
    if (!FaceBlockLayout(indexCount, ReadBigEndianWord(b), ReadBigEndianWord(b + 2), ReadBigEndianWord(b + 4), b[6],
                         blockBytes, l))
        return 0;
    return l.needed;
}

uint16_t* objDecodeFaceBlock(uint32_t indexCount, void* buffer, size_t bufferBytes, size_t blockBytes,
                             uint32_t vertexCount)
{
    if (!buffer || blockBytes < kHeaderBytes || blockBytes > bufferBytes)
        return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if constexpr (std::endian::native == std::endian::little)
        dsSwapElementBytes(bytes, 6, 2);
    objFACE_BLOCK_LAYOUT l;
    if (!FaceBlockLayout(indexCount, ReadWord(bytes), ReadWord(bytes + 2), ReadWord(bytes + 4), bytes[6], blockBytes,
                         l) ||
        l.needed > bufferBytes)
        return nullptr;

    // Unpack from the last value backwards: value i lands at or after the
    // bytes it was read from, and after every byte a lower value reads.
    uint16_t* values = reinterpret_cast<uint16_t*>(bytes + l.valuesAt);
    const uint8_t* packed = bytes + l.packedAt;
    for (size_t i = l.roundedValues; i-- > 0;)
        values[i] = i < l.packedCount ? ReadPacked(packed, i, l.width) : 0;

    // Delta decode in 8 interleaved lanes, bias first.
    for (size_t i = 0; i < l.roundedValues; ++i)
        values[i] = static_cast<uint16_t>(values[i] - l.bias + (i >= 8 ? values[i - 8] : 0));

    // The index stream. An entry that would take a value past the P packed
    // ones, or a new vertex past 16 bits, ends the usable stream.
    uint16_t* stream = reinterpret_cast<uint16_t*>(bytes + l.streamAt);
    const uint8_t* flags = bytes + kHeaderBytes;
    size_t usable = l.streamEntries;
    uint32_t nextValue = 0;
    uint32_t counter = 0;
    for (size_t k = 0; k < l.streamEntries; ++k) {
        const bool set = (flags[k / 8] >> (7 - k % 8)) & 1;
        if (set ? nextValue >= l.packedCount : counter > 0xFFFF) {
            usable = k;
            break;
        }
        stream[k] = set ? values[nextValue++] : static_cast<uint16_t>(counter++);
    }

    // The codes move behind the stream before the triangles overwrite them.
    uint8_t* codes = bytes + l.codesCopyAt;
    std::memmove(codes, bytes + l.codesAt, l.codeBytes);

    uint16_t* out = reinterpret_cast<uint16_t*>(bytes);
    uint16_t a0 = 0, a1 = 0, a2 = 0;
    size_t next = 0;
    for (uint32_t t = 0; t < l.triangles; ++t) {
        const uint32_t code = (codes[t / 4] >> (6 - 2 * (t % 4))) & 3;
        if (t == 0 && code != 3)
            return nullptr;
        const size_t take = code == 3 ? 3 : 1;
        if (next + take > usable)
            return nullptr;
        uint16_t tri[3];
        switch (code) {
        case 0: tri[0] = a0, tri[1] = a2, tri[2] = stream[next]; break;
        case 1: tri[0] = a2, tri[1] = a1, tri[2] = stream[next]; break;
        case 2: tri[0] = a1, tri[1] = a0, tri[2] = stream[next]; break;
        default: tri[0] = stream[next], tri[1] = stream[next + 1], tri[2] = stream[next + 2]; break;
        }
        next += take;
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
            return nullptr;
        a0 = tri[0], a1 = tri[1], a2 = tri[2];
        out[3 * size_t(t)] = a0;
        out[3 * size_t(t) + 1] = a1;
        out[3 * size_t(t) + 2] = a2;
    }
    return out + 3 * size_t(l.triangles);
}
