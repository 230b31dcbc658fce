// The bit flag stream: its bytes, reading back, the count's limit and a
// count that promises more than the file holds.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/cgm_bit_stream.h"

namespace {

// Writes flags to a memory file and checks the raw bytes, then opens such bytes for reading,
// including damaged ones. The layout is a 16-bit count followed by the bits, eight to a byte. This
// helper flushes before it copies the buffer out, so the result outlives its local file.
std::vector<uint8_t> BitsWritten(const std::vector<bool>& bits, uint32_t extraFlags = 0)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(0, fioFLAG_WRITE | extraFlags));
    cgmBIT_STREAM stream;
    stream.Open(file, true);
    for (bool bit : bits)
        EXPECT_TRUE(stream.WriteBit(bit));
    stream.Flush();
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

}   // namespace

TEST(BitStream, WritesTheCountThenTheBitsLeastSignificantFirst)
{
    // Nine bits give the count 0x09 and spill into a second byte, which is 0x00 as the ninth is
    // false. False, true, true sets bits 1 and 2: 2 + 4 = 0x06. No bits still write the two count
    // bytes.
    struct CASE {
        std::vector<bool> bits;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{}, {0x00, 0x00}},
        {{true, false, false, false, false, false, false, false, false}, {0x09, 0x00, 0x01, 0x00}},
        {{false, true, true}, {0x03, 0x00, 0x06}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(BitsWritten(c.bits), c.bytes) << c.bits.size() << " bits";
    // A big-endian file swaps the count, not the bits.
    EXPECT_EQ(BitsWritten({true, true}, fioFLAG_SWAP), (std::vector<uint8_t>{0x00, 0x02, 0x03}));
}

TEST(BitStream, ReadsTheBitsInOrderThenFalse)
{
    std::vector<uint8_t> bytes = BitsWritten({true, false, true});
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    cgmBIT_STREAM stream;
    ASSERT_TRUE(stream.Open(file, false));
    EXPECT_EQ(stream.GetBitCount(), 3);
    EXPECT_TRUE(stream.ReadBit());
    EXPECT_FALSE(stream.ReadBit());
    EXPECT_TRUE(stream.ReadBit());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(stream.ReadBit());
    // The three reads past the end returned false without moving the position.
    EXPECT_EQ(stream.GetPosition(), 3);
}

TEST(BitStream, RefusesTheBitPastTheCountsLimit)
{
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenWrite(0, fioFLAG_WRITE));
    cgmBIT_STREAM stream;
    stream.Open(file, true);
    for (int32_t i = 0; i < cgmBIT_STREAM::MAX_BITS; ++i)
        ASSERT_TRUE(stream.WriteBit(i % 3 == 0));
    EXPECT_FALSE(stream.WriteBit(true));
    EXPECT_EQ(stream.GetBitCount(), cgmBIT_STREAM::MAX_BITS);
    stream.Flush();
    // The limit is 65535, the largest 16-bit count, so the bits take (65535 + 7) / 8 = 8192 bytes
    // and the file 8194. Only seven bits of the last byte are used; the refused bit was true and
    // would have set the eighth.
    ASSERT_EQ(file.GetSize(), 2 + (cgmBIT_STREAM::MAX_BITS + 7) / 8);
    EXPECT_EQ(file.GetBuffer()[0], 0xFF);
    EXPECT_EQ(file.GetBuffer()[1], 0xFF);
    // The last byte's unused high bit stays 0.
    EXPECT_EQ(file.GetBuffer()[file.GetSize() - 1] & 0x80, 0);
}

TEST(BitStream, ACountBeyondTheFileReadsTheBytesPresentThenFalse)
{
    // 40 bits promised, one byte there (bits 0 and 2 set).
    std::vector<uint8_t> bytes = {40, 0, 0x05};
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    cgmBIT_STREAM stream;
    EXPECT_FALSE(stream.Open(file, false));
    EXPECT_TRUE(file.HasError());
    // Open reports the failure but leaves the stream usable, with the count cut from 40 to the 8
    // bits that the single byte holds.
    EXPECT_EQ(stream.GetBitCount(), 8);
    const bool expected[8] = {true, false, true, false, false, false, false, false};
    for (bool bit : expected)
        EXPECT_EQ(stream.ReadBit(), bit);
    EXPECT_FALSE(stream.ReadBit());

    // No count at all.
    std::vector<uint8_t> one = {7};
    fioFILE_MEM shortFile;
    ASSERT_TRUE(shortFile.OpenBuffer(one.data(), 1, fioFLAG_READ));
    // The same stream is opened again, so the count of 0 also shows that nothing is left of the 8
    // bits from before. A lone byte is half a count and is not taken as 7.
    EXPECT_FALSE(stream.Open(shortFile, false));
    EXPECT_EQ(stream.GetBitCount(), 0);
    EXPECT_FALSE(stream.ReadBit());
}
