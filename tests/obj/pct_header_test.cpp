/*
 * Writes small chunked picture files to a temporary path and reads their headers back, then checks
 * the size arithmetic on headers filled in by hand. CHUNKS builds the bytes in memory, Valid gives
 * the smallest header the tests accept, and Read saves the bytes and parses them. Bad files are
 * mostly made by appending one more chunk to a valid header, since a later chunk replaces the
 * values of an earlier one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/obj/pct_header.h"

namespace fs = std::filesystem;

namespace {

// Builds a chunked file: each chunk is {id, absolute end offset, payload}.
class CHUNKS {
public:
    CHUNKS& Chunk(uint16_t id, std::vector<int32_t> values)
    {
        // 6 is the chunk head, a 2-byte id and a 4-byte end. In Valid the first chunk ends at 0 +
        // 6 + 4 = 10 and the second at 10 + 6 + 8 = 24.
        const int32_t end = int32_t(bytes.size() + 6 + 4 * values.size());
        Put(&id, 2);
        Put(&end, 4);
        for (int32_t v : values)
            Put(&v, 4);
        return *this;
    }
    // Adds bytes with no head of its own, so a case can state an end offset that the file does not
    // reach.
    CHUNKS& Raw(std::vector<char> raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    std::vector<char> bytes;

private:
    void Put(const void* p, size_t n)
    {
        bytes.insert(bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    }
};

CHUNKS Valid()
{
    CHUNKS c;
    c.Chunk(240, {int32_t(pctMAGIC)}).Chunk(241, {256, 128}).Chunk(242, {17}).Chunk(249, {9});
    return c;
}

class PictureHeaderTest : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side from sharing a file.
    void SetUp() override { file = fs::temp_directory_path() / ("tvx_pct_" + std::to_string(getpid()) + ".pct"); }
    void TearDown() override { fs::remove(file); }
    bool Read(const CHUNKS& chunks, pctHEADER& header)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the reader opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(chunks.bytes.data(), std::streamsize(chunks.bytes.size()));
        return pctReadHeader(file.c_str(), header);
    }
    fs::path file;
};

TEST_F(PictureHeaderTest, ReadsTheHeaderChunksUpToThePixelData)
{
    pctHEADER header;
    // Chunk 255 ends the header: the 1x1 size after it must not replace 256x128.
    ASSERT_TRUE(Read(Valid().Chunk(255, {1, 2, 3}).Chunk(241, {1, 1}), header));
    EXPECT_EQ(header.width, 256);
    EXPECT_EQ(header.height, 128);
    EXPECT_EQ(header.format, 17u);
    EXPECT_EQ(header.levels, 9);
    // Without chunk 258 depth and count are 1.
    EXPECT_EQ(header.depth, 1);
    EXPECT_EQ(header.count, 1);

    // Volume and image count from chunk 258; an unknown chunk is passed over.
    ASSERT_TRUE(Read(Valid().Chunk(300, {7, 7}).Chunk(258, {64, 32, 4, 6}).Chunk(1, {}), header));
    EXPECT_EQ(header.width, 64);
    EXPECT_EQ(header.depth, 4);
    EXPECT_EQ(header.count, 6);
}

TEST_F(PictureHeaderTest, ShortOrBrokenFilesAreRefused)
{
    struct CASE {
        const char* what;
        CHUNKS chunks;
    };
    // In the cut cases the stated end lies past the file: 10 against 8 bytes, and 20 against 18.
    const CASE cases[] = {
        {"empty file", CHUNKS()},
        {"magic chunk cut short", CHUNKS().Raw({char(240), 0, 10, 0, 0, 0, 'T', 'C'})},
        {"wrong magic", CHUNKS().Chunk(240, {0x12345678}).Chunk(241, {8, 8}).Chunk(249, {1})},
        {"magic not first", CHUNKS().Chunk(241, {8, 8}).Chunk(240, {int32_t(pctMAGIC)})},
        {"size chunk cut short", CHUNKS().Chunk(240, {int32_t(pctMAGIC)}).Raw({char(241), 0, 20, 0, 0, 0, 8, 0})},
        {"no levels", CHUNKS().Chunk(240, {int32_t(pctMAGIC)}).Chunk(241, {8, 8})},
        {"levels above 30", Valid().Chunk(249, {31})},
        {"format above 37", Valid().Chunk(242, {38})},
        {"zero width", Valid().Chunk(241, {0, 8})},
        {"no images", Valid().Chunk(258, {8, 8, 1, 0})},
    };
    for (const CASE& c : cases) {
        pctHEADER header;
        EXPECT_FALSE(Read(c.chunks, header)) << c.what;
    }
    pctHEADER header;
    EXPECT_FALSE(pctReadHeader((file.string() + ".none").c_str(), header));
}

TEST_F(PictureHeaderTest, LevelSizesCountBlocksAndPalettes)
{
    // Field order is magic, width, height, depth, count, levels, format.
    const pctHEADER plain = {pctMAGIC, 256, 128, 1, 1, 9, 0};   // 4 bytes a pixel
    EXPECT_EQ(pctLevelSize(plain, 0), 256 * 128 * 4);
    EXPECT_EQ(pctLevelSize(plain, 7), 2 * 1 * 4);
    EXPECT_EQ(pctLevelSize(plain, 8), 1 * 1 * 4);   // the short side stays one pixel
    // Nine levels are numbered 0 to 8, so level 9 has no size.
    EXPECT_EQ(pctLevelSize(plain, 9), 0);
    EXPECT_EQ(pctMemory(plain), pctMipMemory(plain, 9));
    EXPECT_EQ(pctMipMemory(plain, 2), 256 * 128 * 4 + 128 * 64 * 4);

    const pctHEADER block = {pctMAGIC, 8, 8, 1, 6, 3, 17};   // 16 bytes a 4x4 block, six images
    EXPECT_EQ(pctLevelSize(block, 0), 64);
    EXPECT_EQ(pctLevelSize(block, 2), 16);   // 2x2 still takes a whole block
    // A level size covers one image, here 4, 1 and 1 blocks; the image count is applied in the
    // total.
    EXPECT_EQ(pctMemory(block), 6 * (64 + 16 + 16));

    const pctHEADER palette = {pctMAGIC, 3, 3, 1, 1, 1, 19};   // two pixels a byte
    // 9 pixels need 4.5 bytes, rounded up to 5.
    EXPECT_EQ(pctLevelSize(palette, 0), 5);
    EXPECT_EQ(pctPixelFormat(38), nullptr);
    ASSERT_NE(pctPixelFormat(0), nullptr);
}

}   // namespace
