#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/picture/pct_file.h"
#include "tests/picture/pct_counting_allocator.h"

namespace fs = std::filesystem;

namespace {

// Builds a chunked file: each chunk is {id, absolute end offset, payload}.
class CHUNKS {
public:
    CHUNKS& Chunk(uint16_t id, std::vector<int32_t> values)
    {
        const int32_t end = int32_t(bytes.size() + 6 + 4 * values.size());
        Put(&id, 2);
        Put(&end, 4);
        for (int32_t v : values)
            Put(&v, 4);
        return *this;
    }
    // A chunk of raw payload bytes.
    CHUNKS& Bytes(uint16_t id, const std::vector<uint8_t>& payload)
    {
        const int32_t end = int32_t(bytes.size() + 6 + payload.size());
        Put(&id, 2);
        Put(&end, 4);
        Put(payload.data(), payload.size());
        return *this;
    }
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

CHUNKS Magic() { return CHUNKS().Chunk(240, {int32_t(pctMAGIC)}); }

// A header of a w x h picture in format with levels, before its pixels.
CHUNKS Header(int32_t w, int32_t h, int32_t format, int32_t levels, int32_t count = 1)
{
    return Magic().Chunk(258, {w, h, 1, count}).Chunk(242, {format}).Chunk(249, {levels});
}

class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("tvx_pct_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        m_file = m_folder / "picture.pct";
        pctSetAllocator(&m_allocator);
    }
    void TearDown() override
    {
        pctSetAllocator(nullptr);
        pctResetFileTypes();
        fs::remove_all(m_folder);
        EXPECT_TRUE(m_allocator.live.empty());
    }
    void Put(const CHUNKS& chunks) { Put(m_file, chunks.bytes); }
    static void Put(const fs::path& path, const std::vector<char>& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::vector<char> Get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool ReadInfo(const CHUNKS& chunks, pctHEADER& header)
    {
        Put(chunks);
        return pctReadPictureInfo(m_file.c_str(), header);
    }
    pctPICTURE* Load(const CHUNKS& chunks)
    {
        Put(chunks);
        return pctLoadPicture(m_file.c_str());
    }

    pctCOUNTING_ALLOCATOR m_allocator;
    fs::path m_folder, m_file;
};

uint32_t Le32(const std::vector<char>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(PictureFileTest, HeaderReadStopsAtNothingAndAllocatesNothing)
{
    pctHEADER header;
    // The old size chunk, a block format, the pixel data skipped.
    CHUNKS c = Magic().Chunk(241, {16, 8}).Chunk(242, {17}).Chunk(249, {2});
    c.Bytes(255, std::vector<uint8_t>(size_t(16 * 8 + 8 * 4), 7)).Chunk(1, {});
    ASSERT_TRUE(ReadInfo(c, header));
    EXPECT_EQ(header.width, 16);
    EXPECT_EQ(header.height, 8);
    EXPECT_EQ(header.format, 17u);
    EXPECT_EQ(header.levels, 2);   // 8 >> 1 still holds whole blocks
    EXPECT_EQ(header.depth, 1);
    EXPECT_EQ(header.count, 1);
    EXPECT_EQ(m_allocator.calls, 0);

    // Volume and image count from chunk 258; the ignored chunks are read over.
    c = Magic().Chunk(258, {64, 32, 4, 6}).Chunk(245, {1}).Chunk(244, {}).Chunk(242, {0}).Chunk(249, {3});
    c.Bytes(257, std::vector<uint8_t>(29, 1)).Chunk(1, {});
    ASSERT_TRUE(ReadInfo(c, header));
    EXPECT_EQ(header.width, 64);
    EXPECT_EQ(header.depth, 4);
    EXPECT_EQ(header.count, 6);
    EXPECT_EQ(m_allocator.calls, 0);
}

TEST_F(PictureFileTest, BrokenHeadersAreRefusedBeforeAnyAllocation)
{
    struct CASE {
        const char* what;
        CHUNKS chunks;
    };
    const std::vector<uint8_t> pixels(64 * 4, 0);
    const CASE cases[] = {
        {"empty file", CHUNKS()},
        {"starts with chunk 258", CHUNKS().Chunk(258, {8, 8, 1, 1}).Chunk(240, {int32_t(pctMAGIC)})},
        {"magic chunk cut short", CHUNKS().Raw({char(240), 0, 10, 0, 0, 0, 'T', 'C'})},
        {"wrong magic", CHUNKS().Chunk(240, {0x12345678}).Chunk(241, {8, 8}).Chunk(249, {1})},
        {"size chunk cut short", Magic().Raw({char(241), 0, 20, 0, 0, 0, 8, 0})},
        {"levels above 30", Header(8, 8, 0, 31).Bytes(255, pixels)},
        {"format above 37", Header(8, 8, 38, 1).Bytes(255, pixels)},
        {"negative format", Header(8, 8, -1, 1).Bytes(255, pixels)},
        {"zero width", Header(0, 8, 0, 1).Bytes(255, pixels)},
        {"negative height", Header(8, -8, 0, 1).Bytes(255, pixels)},
        {"no images", Header(8, 8, 0, 1, 0).Bytes(255, pixels)},
        {"seven images", Header(8, 8, 0, 1, 7).Bytes(255, pixels)},
        {"side too large", Header(1 << 17, 1, 3, 1).Bytes(255, pixels)},
        {"swizzled pixels of sides not powers of two", Header(6, 6, 30, 1).Bytes(255, pixels)},
        {"more pixels than the file holds", Header(65536, 65536, 0, 1).Bytes(255, pixels)},
        {"unknown chunk", Header(8, 8, 0, 1).Chunk(300, {1}).Bytes(255, pixels)},
        {"pixel data cut short", Header(8, 8, 0, 1).Bytes(255, std::vector<uint8_t>(64 * 4 - 1, 0))},
        {"palette count cut short", Header(8, 8, 18, 1).Chunk(253, {4, 1})},
        {"size after the pixels", Header(8, 8, 0, 1).Bytes(255, pixels).Chunk(258, {64, 64, 1, 1})},
        {"levels after the pixels", Header(8, 8, 0, 1).Bytes(255, pixels).Chunk(249, {4})},
    };
    for (const CASE& c : cases) {
        m_allocator.calls = 0;
        EXPECT_EQ(Load(c.chunks), nullptr) << c.what;
        EXPECT_TRUE(m_allocator.live.empty()) << c.what;
        pctHEADER header;
        EXPECT_FALSE(pctReadPictureInfo(m_file.c_str(), header)) << c.what;
        // The last cases fail only after something was allocated for them.
        if (&c < &cases[std::size(cases) - 4]) {
            EXPECT_EQ(m_allocator.calls, 0) << c.what;
        }
    }
    // Without chunk 249 a loaded picture has one level; the header read
    // keeps levels 0 and refuses it.
    pctPICTURE* oneLevel = Load(Magic().Chunk(241, {8, 8}).Bytes(255, pixels).Chunk(1, {}));
    ASSERT_NE(oneLevel, nullptr);
    EXPECT_EQ(oneLevel->levels, 1);
    pctPICTURE::Delete(oneLevel);
    pctHEADER header;
    EXPECT_FALSE(pctReadPictureInfo(m_file.c_str(), header));
    EXPECT_FALSE(pctReadPictureInfo((m_file.string() + ".none").c_str(), header));
    EXPECT_EQ(pctLoadPicture((m_file.string() + ".none").c_str()), nullptr);
}

TEST_F(PictureFileTest, WritesTheChunksInOrderAndReadsBackByteForByte)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 256, 256);
    ASSERT_NE(picture, nullptr);
    for (int32_t i = 0; i < 256 * 256 * 4; ++i)
        picture->images[0][i] = uint8_t(i * 7 + (i >> 10));
    ASSERT_TRUE(pctSavePicture(m_file.c_str(), picture));

    const std::vector<char> bytes = Get(m_file);
    ASSERT_EQ(bytes.size(), 262208u);
    const uint16_t ids[] = {240, 258, 242, 249, 255, 1};
    const uint32_t ends[] = {10, 32, 42, 52, 262202, 262208};
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        uint16_t id = 0;
        std::memcpy(&id, bytes.data() + at, 2);
        EXPECT_EQ(id, ids[i]);
        EXPECT_EQ(Le32(bytes, at + 2), ends[i]);
        at = ends[i];
    }
    EXPECT_EQ(Le32(bytes, 6), pctMAGIC);
    EXPECT_EQ(std::string(bytes.data() + 6, 4), "TCIP");

    pctPICTURE* back = pctLoadPicture(m_file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 256);
    EXPECT_EQ(back->height, 256);
    EXPECT_EQ(back->levels, 1);
    EXPECT_EQ(back->format, 0u);
    EXPECT_EQ(std::memcmp(back->images[0], picture->images[0], 256 * 256 * 4), 0);
    pctPICTURE::Delete(back);

    // A file without pixel data is not a picture.
    CHUNKS headerOnly = Header(4, 4, 0, 1).Chunk(1, {});
    EXPECT_EQ(Load(headerOnly), nullptr);
    pctPICTURE::Delete(picture);
}

// A picture ends with its end chunk: cut anywhere before it, even just
// before it, the file is refused by every reader with the offset where it
// ended; whole, it loads and leaves no early end behind.
TEST_F(PictureFileTest, AFileCutShortIsRefusedWithWhereItEnded)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 8, 4);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(pctSavePicture(m_file.c_str(), picture));
    pctPICTURE::Delete(picture);
    // 240 at 0, 258 at 10, 242 at 32, 249 at 42, 255 at 52, 1 at 186.
    const std::vector<char> full = Get(m_file);
    ASSERT_EQ(full.size(), 192u);
    struct CUT {
        const char* what;
        size_t keep;
        const char* due;
    };
    const CUT cuts[] = {
        {"empty", 0, "a chunk header due at byte 0"},
        {"a header cut short", 3, "a chunk header cut short at byte 0"},
        {"the magic only", 10, "no end chunk"},
        {"inside the size chunk", 20, "chunk 258 at byte 10 runs to byte 32"},
        {"the header chunks only", 52, "no end chunk"},
        {"inside the pixels", 100, "chunk 255 at byte 52 runs to byte 186"},
        {"without its end chunk", 186, "no end chunk"},
        {"inside the end chunk", 189, "a chunk header cut short at byte 186"},
    };
    for (const CUT& cut : cuts) {
        const std::vector<char> bytes(full.begin(), full.begin() + long(cut.keep));
        Put(m_file, bytes);
        EXPECT_EQ(pctLoadPicture(m_file.c_str()), nullptr) << cut.what;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << cut.what;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(cut.keep)) << cut.what;
        EXPECT_STREQ(fioGetEarlyEnd()->due, cut.due) << cut.what;
        pctHEADER header;
        EXPECT_FALSE(pctReadPictureInfo(m_file.c_str(), header)) << cut.what;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << cut.what;
        EXPECT_STREQ(fioGetEarlyEnd()->due, cut.due) << cut.what;

        std::vector<uint8_t> level(128, 0);
        pctLEVEL_TARGET target = {level.data(), 0, 32, int64_t(level.size())};
        const pctLEVEL_REQUEST request = {0, 1, &target};
        std::vector<char> copy = bytes;
        fioFILE_MEM memory;
        memory.OpenBuffer(copy.empty() ? nullptr : copy.data(), int32_t(copy.size()), fioFLAG_READ);
        EXPECT_FALSE(pctReadLevels(&memory, request)) << cut.what;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << cut.what;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(cut.keep)) << cut.what;
    }
    for (size_t keep = 0; keep < full.size(); ++keep) {
        Put(m_file, std::vector<char>(full.begin(), full.begin() + long(keep)));
        EXPECT_EQ(pctLoadPicture(m_file.c_str()), nullptr) << keep;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << keep;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(keep));
    }
    Put(m_file, full);
    pctPICTURE* whole = pctLoadPicture(m_file.c_str());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(fioGetEarlyEnd(), nullptr);
    pctPICTURE::Delete(whole);

    // Ends never filled in (0): the content is read by its ids, and a cut
    // is told by the bytes the content still needs.
    std::vector<char> unpatched = full;
    for (size_t at : {size_t(0), size_t(10), size_t(32), size_t(42), size_t(52), size_t(186)})
        std::memset(&unpatched[at + 2], 0, 4);
    Put(m_file, unpatched);
    whole = pctLoadPicture(m_file.c_str());
    ASSERT_NE(whole, nullptr);
    pctPICTURE::Delete(whole);
    Put(m_file, std::vector<char>(unpatched.begin(), unpatched.begin() + 100));
    EXPECT_EQ(pctLoadPicture(m_file.c_str()), nullptr);
    ASSERT_NE(fioGetEarlyEnd(), nullptr);
    EXPECT_STREQ(fioGetEarlyEnd()->due, "128 bytes due at byte 58");
}

TEST_F(PictureFileTest, PalettesUpTo256EntriesRoundTrip)
{
    std::vector<int32_t> entries(1, 256);
    for (int32_t i = 0; i < 256; ++i)
        entries.push_back(int32_t(0xFF000000u | uint32_t(i)));
    const std::vector<uint8_t> indices(16, 3);
    pctPICTURE* picture = Load(Header(4, 4, 18, 1).Chunk(253, entries).Bytes(255, indices).Chunk(1, {}));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->palette, nullptr);
    EXPECT_EQ(picture->palette->count, 256);
    pctCOLOR colour{};
    ASSERT_TRUE(pctPICTURE::GetPixel(picture, 1, 1, 0, colour));
    uint32_t word = 0;
    std::memcpy(&word, &colour, 4);
    EXPECT_EQ(word, 0xFF000003u);

    // Written back with its palette; read again the same.
    fs::path copy = m_folder / "copy.pct";
    ASSERT_TRUE(pctSavePicture(copy.c_str(), picture));
    pctPICTURE* back = pctLoadPicture(copy.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->palette, nullptr);
    EXPECT_EQ(std::memcmp(back->palette->entries, picture->palette->entries, 256 * 4), 0);
    pctPICTURE::Delete(back);
    pctPICTURE::Delete(picture);

    entries[0] = 257;
    entries.push_back(0);
    EXPECT_EQ(Load(Header(4, 4, 18, 1).Chunk(253, entries).Bytes(255, indices).Chunk(1, {})), nullptr);
}

TEST_F(PictureFileTest, BlockPicturesKeepLevelsOfWholeBlocks)
{
    // 256 x 8 "OXT1" declaring 4 levels: 8 >> 3 and 8 >> 2 are below 4.
    pctHEADER declared = {pctMAGIC, 256, 8, 1, 1, 4, 12};
    std::vector<uint8_t> pixels(size_t(pctMemory(declared)), 5);
    pctPICTURE* picture = Load(Header(256, 8, 12, 4).Bytes(255, pixels).Chunk(1, {}));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->levels, 2);
    pctPICTURE::Delete(picture);
}

TEST_F(PictureFileTest, LevelsWhoseSideReachedZeroTakeNoBytes)
{
    struct CASE {
        int32_t width, height, levels;
        std::vector<int64_t> sizes;
    };
    const CASE cases[] = {
        {4, 1, 3, {16, 0, 0}},
        {256, 1, 3, {1024, 0, 0}},
        {8, 2, 4, {64, 16, 0, 0}},
    };
    for (const CASE& c : cases) {
        int64_t total = 0;
        for (int64_t size : c.sizes)
            total += size;
        // Exactly the bytes the levels take: a byte more or less is refused.
        std::vector<uint8_t> pixels(size_t(total), 7);
        pctPICTURE* picture = Load(Header(c.width, c.height, 0, c.levels).Bytes(255, pixels).Chunk(1, {}));
        ASSERT_NE(picture, nullptr) << c.width << " x " << c.height;
        for (int32_t level = 0; level < c.levels; ++level)
            EXPECT_EQ(pctPICTURE::LevelSize(picture, level), c.sizes[size_t(level)]) << level;
        EXPECT_EQ(pctPICTURE::LevelWidth(picture, c.levels - 1), c.width >> (c.levels - 1));
        EXPECT_EQ(pctPICTURE::LevelHeight(picture, c.levels - 1), 0);
        EXPECT_EQ(pctPICTURE::PixelAddress(picture, 0, 0, c.levels - 1), nullptr);
        pctPICTURE::Delete(picture);
        pixels.push_back(7);
        EXPECT_EQ(Load(Header(c.width, c.height, 0, c.levels).Bytes(255, pixels).Chunk(1, {})), nullptr);
    }

    // Streaming a level of no pixels reads nothing and succeeds.
    CHUNKS c = Header(4, 1, 0, 3).Bytes(255, std::vector<uint8_t>(16, 3)).Chunk(1, {});
    uint8_t untouched[4] = {9, 9, 9, 9};
    pctLEVEL_TARGET targets[2] = {{untouched, 0, 8, 4}, {untouched, 0, 4, 4}};
    pctLEVEL_REQUEST request = {1, 2, targets};
    fioFILE_MEM memory;
    memory.OpenBuffer(c.bytes.data(), int32_t(c.bytes.size()), fioFLAG_READ);
    ASSERT_TRUE(pctReadLevels(&memory, request));
    EXPECT_EQ(untouched[0], 9);
}

TEST_F(PictureFileTest, BlockLevelCountsBeyondAnyPictureAreCutToWholeBlocks)
{
    // Counts a damaged file can declare, up to ones that would shift the
    // side by 31 bits and more.
    for (int32_t levels : {3, 33, 40, 1 << 20, INT32_MAX}) {
        pctHEADER header{};
        ASSERT_TRUE(ReadInfo(Header(256, 8, 12, levels).Chunk(1, {}), header)) << levels;
        EXPECT_EQ(header.levels, 2) << levels;
    }
}

TEST_F(PictureFileTest, ExtraInformationGoesToTheCallerThatAsks)
{
    CHUNKS c = Header(2, 2, 0, 1).Chunk(250, {77}).Chunk(251, {0x3F800000}).Chunk(252, {0x40000000});
    c.Bytes(256, {9}).Bytes(255, std::vector<uint8_t>(16, 1)).Chunk(1, {});
    Put(c);
    pctEXTRA_INFO extra{};
    dsSTRING loaded;
    pctPICTURE* picture = pctLoadByNameWithExtra(m_file.c_str(), "pct", extra, &loaded);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(extra.value, 77);
    EXPECT_EQ(extra.a, 1.0f);
    EXPECT_EQ(extra.b, 2.0f);
    EXPECT_EQ(extra.flag, 9);
    EXPECT_STREQ(loaded.CStr(), m_file.c_str());
    pctPICTURE::Delete(picture);
}

TEST_F(PictureFileTest, LevelsStreamIntoCallerMemory)
{
    // 8 x 4 "ARGB8888", 3 levels: 128 + 32 + 8 bytes; each level's bytes
    // carry the level number.
    std::vector<uint8_t> pixels;
    for (uint8_t level = 0; level < 3; ++level)
        pixels.insert(pixels.end(), size_t((8 >> level) * (4 >> level) * 4), uint8_t(level + 1));
    CHUNKS c = Header(8, 4, 0, 3).Chunk(246, {0}).Bytes(255, pixels).Chunk(1, {});

    std::vector<uint8_t> level1(2 * 24, 0), level2(1 * 8, 0);
    pctLEVEL_TARGET targets[2] = {{level1.data(), 0, 24, int64_t(level1.size())}, {level2.data(), 0, 8, 8}};
    pctLEVEL_REQUEST request = {1, 2, targets};
    fioFILE_MEM memory;
    memory.OpenBuffer(c.bytes.data(), int32_t(c.bytes.size()), fioFLAG_READ);
    pctHEADER header{};
    ASSERT_TRUE(pctReadLevels(&memory, request, &header));
    EXPECT_EQ(header.levels, 3);
    // Rows of 16 bytes at a pitch of 24: the gaps stay untouched.
    for (size_t i = 0; i < level1.size(); ++i)
        EXPECT_EQ(level1[i], (i % 24) < 16 ? 2 : 0) << i;
    EXPECT_EQ(level2, std::vector<uint8_t>(8, 3));

    struct CASE {
        const char* what;
        pctLEVEL_TARGET target;
        int32_t first;
        std::vector<char> bytes;
    };
    std::vector<uint8_t> big(4096, 0);
    const CASE refused[] = {
        {"rows beyond the capacity", {big.data(), 0, 24, 39}, 1, c.bytes},
        {"pitch below a row", {big.data(), 0, 8, 4096}, 1, c.bytes},
        {"level not in the file", {big.data(), 0, 32, 4096}, 3, c.bytes},
        {"stop chunk", {big.data(), 0, 32, 4096}, 0, Header(8, 4, 0, 3).Chunk(254, {}).Bytes(255, pixels).bytes},
        {"chunk outside 241..258", {big.data(), 0, 32, 4096}, 0, Header(8, 4, 0, 3).Chunk(300, {}).bytes},
        {"pixel data cut short", {big.data(), 0, 32, 4096}, 0, Header(8, 4, 0, 3).Bytes(255, {1, 2, 3}).bytes},
        {"no pixel data", {big.data(), 0, 32, 4096}, 0, Header(8, 4, 0, 3).Chunk(1, {}).bytes},
        {"no magic", {big.data(), 0, 32, 4096}, 0, CHUNKS().Chunk(258, {8, 4, 1, 1}).bytes},
        {"chunk end pointing back",
         {big.data(), 0, 32, 4096},
         0,
         Header(8, 4, 0, 3).Raw({char(250), 0, 0, 0, 0, 0}).bytes},
        {"chunk end beyond the file",
         {big.data(), 0, 32, 4096},
         0,
         Header(8, 4, 0, 3).Raw({char(250), 0, 0, 0, 1, 0}).bytes},
    };
    for (const CASE& r : refused) {
        std::vector<char> bytes = r.bytes;
        pctLEVEL_TARGET target = r.target;
        pctLEVEL_REQUEST one = {r.first, 1, &target};
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        EXPECT_FALSE(pctReadLevels(&in, one)) << r.what;
    }
}

TEST_F(PictureFileTest, RowsOfBlockFormatsCountWholeBlocks)
{
    // 8 x 8 "XT5": two rows of two 16-byte blocks; "OXT1" 8 bytes a block.
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    fioFILE_MEM in;
    in.OpenBuffer(data.data(), 64, fioFLAG_READ);
    std::vector<uint8_t> out(80, 0);
    ASSERT_TRUE(pctReadRows(&in, out.data(), 17, 8, 8, 40, 80));
    EXPECT_EQ(out[31], 31);
    EXPECT_EQ(out[32], 0);
    EXPECT_EQ(out[40], 32);
    fioFILE_MEM again;
    again.OpenBuffer(data.data(), 64, fioFLAG_READ);
    EXPECT_TRUE(pctReadRows(&again, out.data(), 12, 2, 2, 8, 8));   // one block for a 2 x 2 level
    EXPECT_FALSE(pctReadRows(&again, out.data(), 17, 8, 8, 40, 79));
}

TEST_F(PictureFileTest, RoutingByNameTriesTheTableInOrder)
{
    static std::vector<std::string> tried;
    tried.clear();
    auto load = [](const char* path) -> pctPICTURE* {
        tried.push_back(path);
        return nullptr;
    };
    auto info = [](const char* path, pctHEADER&) {
        tried.push_back(std::string("info ") + path);
        return false;
    };
    for (int32_t i = 0; i < pctFILE_TYPE_COUNT; ++i) {
        pctFILE_TYPE entry = pctGetFileType(i);
        entry.load = load;
        entry.readInfo = info;
        ASSERT_TRUE(pctSetFileType(entry));
    }
    EXPECT_EQ(pctLoadByName("dir.v2/stone", "pct"), nullptr);
    const std::vector<std::string> expected = {"dir.v2/stone.pct", "dir.v2/stone.pic", "dir.v2/stone.tga",
                                               "dir.v2/stone.pct", "dir.v2/stone.bmp", "dir.v2/stone.dds",
                                               "dir.v2/stone.png"};
    EXPECT_EQ(tried, expected);

    // The own extension first (case-insensitive), then the default replaces it.
    tried.clear();
    pctHEADER header;
    EXPECT_FALSE(pctReadInfoByName("a\\b.PNG", "bmp", header));
    ASSERT_GE(tried.size(), 3u);
    EXPECT_EQ(tried[0], "info a\\b.PNG");
    EXPECT_EQ(tried[1], "info a\\b.bmp");
    EXPECT_EQ(tried[2], "info a\\b.pic");
    EXPECT_EQ(pctFindFileType("DDS"), &pctGetFileType(4));
    EXPECT_EQ(pctFindFileType("jpg"), nullptr);
    pctFILE_TYPE unknown = {"jpg", load, load, nullptr, info};
    EXPECT_FALSE(pctSetFileType(unknown));
    pctResetFileTypes();

    // With the built-in table only the ".pct" file there loads; the name found
    // is reported.
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(2, 4, 4);
    ASSERT_NE(picture, nullptr);
    std::memset(picture->images[0], 0x40, 48);
    const std::string stem = (m_folder / "stone").string();
    ASSERT_TRUE(pctSavePicture((stem + ".pct").c_str(), picture));
    dsSTRING found;
    pctPICTURE* loaded = pctLoadByName((stem + ".bmp").c_str(), "dds", &found);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(found, (stem + ".pct").c_str());
    pctPICTURE::Delete(loaded);
    loaded = pctLoadByNameFromMemory(stem.c_str(), nullptr, &found);
    ASSERT_NE(loaded, nullptr);
    pctPICTURE::Delete(loaded);
    ASSERT_TRUE(pctReadInfoByName(stem.c_str(), "pct", header, &found));
    EXPECT_EQ(header.format, 2u);

    // Saving: "tga" has no writer, so the default extension replaces it.
    dsSTRING saved;
    ASSERT_TRUE(pctSaveByName((m_folder / "a.tga").c_str(), picture, "pct", &saved));
    EXPECT_TRUE(fs::exists(m_folder / "a.pct"));
    EXPECT_FALSE(fs::exists(m_folder / "a.tga"));
    EXPECT_EQ(saved, (m_folder / "a.pct").c_str());
    EXPECT_FALSE(pctSaveByName((m_folder / "b.tga").c_str(), picture, "dds"));
    pctPICTURE::Delete(picture);
}

TEST(PicturePaths, ExtensionsFollowTheLastSeparator)
{
    struct CASE {
        const char* path;
        const char* extension;
        const char* withPct;
    };
    const CASE cases[] = {
        {"stone", "", "stone.pct"},  {"a.b/stone", "", "a.b/stone.pct"}, {"a.b\\stone.tga", "tga", "a.b\\stone.pct"},
        {"stone.", "", "stone.pct"}, {"x/.hidden", "hidden", "x/.pct"},
    };
    for (const CASE& c : cases) {
        EXPECT_STREQ(pctPathExtension(c.path), c.extension) << c.path;
        dsSTRING out;
        pctPathWithExtension(c.path, "pct", out);
        EXPECT_STREQ(out.CStr(), c.withPct) << c.path;
    }
}

}   // namespace
