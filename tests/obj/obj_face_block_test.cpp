// Compressed face index blocks: hand-made blocks pin the layout, blocks of
// the test writer decode back to their triangles, and damaged blocks are
// refused without a read or write outside the buffer.

#include "engine/obj/obj_face_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/obj/obj_face_block_writer.h"

namespace {

// Runs the face block decoder in place: the packed block is copied to the front of the buffer that
// the 16-bit indices come out of. Most cases reach it through FaceBlockDecode, which asks
// objFaceBlockNeededBytes for the size, decodes, and returns ok with the indices, or ok false with
// none when the decoder gives null. A block does not carry its index count or vertex count, so
// each case passes both beside it. The work buffer test calls the decoder directly because it must
// pass a size that is too small.
struct FaceBlockDecoded {
    bool ok = false;
    std::vector<uint16_t> indices;
};

// Decodes in a buffer of exactly the bytes the decoder asks for (at least
// the block), so that AddressSanitizer sees any access past it.
FaceBlockDecoded FaceBlockDecode(const std::vector<uint8_t>& block, uint32_t indexCount, uint32_t vertexCount,
                                 size_t extraBytes = 0)
{
    // The needed size is 0 for a block shorter than its header, so the larger of the two keeps the
    // copy below within the buffer.
    size_t bytes = std::max(objFaceBlockNeededBytes(indexCount, block.data(), block.size()), block.size());
    bytes += extraBytes;
    // Rounded up to whole indices, so an odd byte count still fits; the decoder is told the
    // unrounded count.
    std::vector<uint16_t> buffer((bytes + 1) / 2);
    std::memcpy(buffer.data(), block.data(), block.size());
    FaceBlockDecoded r;
    uint16_t* end = objDecodeFaceBlock(indexCount, buffer.data(), bytes, block.size(), vertexCount);
    if (!end)
        return r;
    r.ok = true;
    EXPECT_EQ(end, buffer.data() + indexCount);
    r.indices.assign(buffer.data(), buffer.data() + indexCount);
    return r;
}

// Eight bytes, words high byte first: the packed value count P, the bias B, the flag byte count F
// (bytes, not entries), then the bit width W and a zero. Flags, triangle codes and packed values
// follow in that order.
std::vector<uint8_t> FaceBlockHeader(uint16_t p, uint16_t b, uint16_t f, uint8_t w)
{
    return {uint8_t(p >> 8), uint8_t(p), uint8_t(b >> 8), uint8_t(b), uint8_t(f >> 8), uint8_t(f), w, 0};
}

void FaceBlockAppend(std::vector<uint8_t>& to, std::initializer_list<uint8_t> bytes) { to.insert(to.end(), bytes); }

TEST(ObjFaceBlock, AllThreeCodesWithClearFlagsCountUpFromZero)
{
    // P 0, F 2 (16 entries, 12 used), W 1; codes 3, 3, 3, 3.
    std::vector<uint8_t> block = FaceBlockHeader(0, 0, 2, 1);
    FaceBlockAppend(block, {0x00, 0x00, 0xFF});
    FaceBlockDecoded d = FaceBlockDecode(block, 12, 12);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ObjFaceBlock, EdgeCodesTakeTheirEdgeOfThePreviousTriangle)
{
    // Codes 3, 0, 1, 2 over the new vertices 0..5.
    std::vector<uint8_t> block = FaceBlockHeader(0, 0, 1, 1);
    // 0xC6 is 11 00 01 10, first triangle in the top bits. After (0,1,2), code 0 takes the
    // previous first and third index: (0,2,3). Code 1 takes third and second: (3,2,4). Code 2
    // takes second and first: (2,3,5). Only the last index of these comes from the stream.
    FaceBlockAppend(block, {0x00, 0xC6});
    FaceBlockDecoded d = FaceBlockDecode(block, 12, 6);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 3, 2, 4, 2, 3, 5}));
}

TEST(ObjFaceBlock, PackedValuesAreBiasedLaneDeltas)
{
    // Three triangles of code 3 over nine set flags: value i is
    // (packed i - B) + value (i - 8), so value 8 repeats value 0 when its
    // packed field is B.
    struct Case {
        const char* what;
        uint16_t bias;
        uint8_t width;
        std::vector<uint16_t> packed;
        std::vector<uint16_t> expect;
    };
    // In the wrap-around case value 0 is 0 - 1 = 65535 and value 8 is 0 - 1 + 65535 = 65534, both
    // modulo 65536.
    const Case cases[] = {
        {"B 0, equal lane values code as zero deltas",
         0,
         16,
         {5, 6, 7, 8, 9, 10, 11, 12, 0},
         {5, 6, 7, 8, 9, 10, 11, 12, 5}},
        {"B is subtracted before the lane sum",
         2,
         16,
         {7, 8, 9, 10, 11, 12, 13, 14, 2},
         {5, 6, 7, 8, 9, 10, 11, 12, 5}},
        {"W 16 reads full 16-bit values",
         0,
         16,
         {1000, 40000, 65535, 0, 1, 2, 3, 4, 1},
         {1000, 40000, 65535, 0, 1, 2, 3, 4, 1001}},
        {"W 5 crosses byte borders", 1, 5, {1, 2, 3, 4, 5, 6, 7, 31, 1}, {0, 1, 2, 3, 4, 5, 6, 30, 0}},
        {"16-bit wrap-around", 1, 16, {0, 2, 2, 2, 2, 2, 2, 2, 0}, {65535, 1, 1, 1, 1, 1, 1, 1, 65534}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = FaceBlockHeader(9, c.bias, 2, c.width);
        // Nine set flags, then codes 3, 3, 3; the low two bits of 0xFC are padding.
        FaceBlockAppend(block, {0xFF, 0x80, 0xFC});
        // Fields are written high bit first with no gaps: at W 5 the nine take 45 bits, so 6
        // bytes, and field 1 covers bits 5 to 9.
        std::vector<uint8_t> packed((9 * c.width + 7) / 8, 0);
        for (size_t i = 0; i < 9; ++i)
            for (int b = 0; b < c.width; ++b)
                if ((c.packed[i] >> (c.width - 1 - b)) & 1)
                    packed[(i * c.width + b) / 8] |= uint8_t(0x80 >> ((i * c.width + b) % 8));
        block.insert(block.end(), packed.begin(), packed.end());
        // A vertex count of 65536 lets every 16-bit index through, so only the arithmetic is
        // tested.
        FaceBlockDecoded d = FaceBlockDecode(block, 9, 65536);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.indices, c.expect);
    }
}

// A strip over a grid of rows x columns vertices, in the order a stripifier
// gives: each triangle shares an edge with the one before it.
std::vector<uint16_t> FaceBlockGridStrip(int rows, int columns)
{
    std::vector<uint16_t> out;
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const uint16_t a = uint16_t(r * columns + c), b = uint16_t(a + 1), d = uint16_t(a + columns),
                           e = uint16_t(d + 1);
            // For 2 rows of 3 this gives (0,3,1), (1,3,4), (1,4,2), (2,4,5), which the writer
            // codes as 3, 1, 0, 1. Each new row starts with code 3 again.
            out.insert(out.end(), {a, d, b, b, d, e});
        }
    }
    return out;
}

std::vector<uint16_t> FaceBlockRandomTriangles(int triangles, int vertexCount, uint32_t seed)
{
    uint32_t state = seed;
    std::vector<uint16_t> out;
    for (int i = 0; i < triangles * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the lowest 8 are dropped; the 24
        // left still cover a vertex count of 65536. The fixed seed makes every run the same.
        out.push_back(uint16_t((state >> 8) % uint32_t(vertexCount)));
    }
    return out;
}

TEST(ObjFaceBlock, WrittenBlocksDecodeToTheirTriangles)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> indices;
        uint32_t vertexCount;
        objFACE_BLOCK_WRITE_OPTIONS options;
    };
    std::vector<uint16_t> sequential;
    for (uint16_t i = 0; i < 300; ++i)
        sequential.push_back(i);
    // Each vertex count is above the largest index its case can hold. Over all 16 bits the lane
    // deltas can span more than 65536 values, so those blocks rely on the sums wrapping at width
    // 16.
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, 3, {}},
        {"one triangle of old vertices", {7, 3, 9}, 10, {}},
        {"no triangles", {}, 1, {}},
        {"grid strip", FaceBlockGridStrip(9, 12), 108, {}},
        {"grid strip without edge codes", FaceBlockGridStrip(9, 12), 108, {false, 0}},
        {"grid strip at width 16", FaceBlockGridStrip(5, 5), 25, {true, 16}},
        {"new vertices only", sequential, 300, {}},
        {"random triangles", FaceBlockRandomTriangles(150, 400, 7), 400, {}},
        {"random triangles over all 16 bits", FaceBlockRandomTriangles(40, 65536, 11), 65536, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = objWriteFaceBlock(c.indices, c.options);
        FaceBlockDecoded d = FaceBlockDecode(block, uint32_t(c.indices.size()), c.vertexCount);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.indices, c.indices);
    }
}

TEST(ObjFaceBlock, DamagedBlocksAreRefused)
{
    const std::vector<uint16_t> strip = FaceBlockGridStrip(4, 6);
    const std::vector<uint8_t> good = objWriteFaceBlock(strip);
    const uint32_t count = uint32_t(strip.size());
    // The undamaged block must decode first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(FaceBlockDecode(good, count, 24).ok);

    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint32_t indexCount;
        uint32_t vertexCount;
    };
    // Patches one byte of a fresh copy, so damage does not add up between cases. Byte 1 is the low
    // half of P, byte 5 the low half of F, byte 6 is W.
    auto with = [&good](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // The first triangle has no previous one to take an edge from.
    std::vector<uint8_t> firstCodeZero = FaceBlockHeader(0, 0, 1, 1);
    FaceBlockAppend(firstCodeZero, {0x00, 0x00});
    std::vector<uint8_t> setFlagsPastValues = FaceBlockHeader(1, 0, 1, 4);
    // Flags 0x60 set entries 1 and 2, but P is 1, so entry 2 has no packed value left.
    FaceBlockAppend(setFlagsPastValues, {0x60, 0xC0, 0x10});
    std::vector<uint8_t> shortStream = FaceBlockHeader(0, 0, 1, 1);
    // One flag byte gives 8 stream entries, while five triangles of code 3 need 15; the third
    // already runs out.
    FaceBlockAppend(shortStream, {0x00, 0xFF, 0xC0});
    const Case cases[] = {
        {"W 0", with(6, 0), count, 24},
        {"W 17", with(6, 17), count, 24},
        {"index count not a multiple of 3", good, count - 1, 24},
        {"an index at the vertex count", good, count, 23},
        {"packed values past the block", std::vector<uint8_t>(good.begin(), good.end() - 1), count, 24},
        {"flags past the block", with(5, 200), count, 24},
        {"P past the block", with(1, 250), count, 24},
        {"first code not 3", firstCodeZero, 3, 3},
        {"a set flag past the packed values", setFlagsPastValues, 6, 8},
        {"triangles past the index stream", shortStream, 15, 100},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 7), 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(FaceBlockDecode(c.block, c.indexCount, c.vertexCount).ok);
    }
}

TEST(ObjFaceBlock, TooSmallAWorkBufferIsRefused)
{
    const std::vector<uint16_t> strip = FaceBlockGridStrip(6, 6);
    const std::vector<uint8_t> block = objWriteFaceBlock(strip);
    const uint32_t count = uint32_t(strip.size());
    const size_t needed = objFaceBlockNeededBytes(count, block.data(), block.size());
    // The block alone fits with room to spare, so the refusal below concerns the room for
    // decoding, not the copy.
    ASSERT_GT(needed, block.size());
    EXPECT_GE(needed, count * 2u);
    std::vector<uint16_t> buffer(needed / 2);
    std::memcpy(buffer.data(), block.data(), block.size());
    // Only the stated size is short, by one index.
    EXPECT_EQ(objDecodeFaceBlock(count, buffer.data(), needed - 2, block.size(), 36), nullptr);
    EXPECT_EQ(objFaceBlockNeededBytes(count, block.data(), 7), 0u);
}

}   // namespace
