// Named level data blocks: loading from a stream, the table's lookups, the
// side files next to the level file and the level signature.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_sysinfo.h"
#include "engine/render/gsr_blob_pool.h"
#include "engine/render/gsr_named_blob.h"

namespace {

// Sixteen bytes counting up from first: Signature(0x40) is 0x40 to 0x4F. No two are equal, so a
// header read at a wrong offset would not compare equal.
std::vector<uint8_t> Signature(uint8_t first)
{
    std::vector<uint8_t> bytes(16);
    for (int i = 0; i < 16; ++i)
        bytes[size_t(i)] = uint8_t(first + i);
    return bytes;
}

// A memory stream holding the bytes.
struct STREAM {
    // The vector is moved into the member before the buffer is opened, so the stream gets the
    // address of the member's bytes.
    explicit STREAM(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    }
    // Declared before file, so it is destroyed after it, and the buffer outlives the stream that
    // was opened on it.
    std::vector<uint8_t> bytes;
    fioFILE_MEM file;
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads from the current position, not from the start: on a stream from OpenRead, which stands
// after the header, it returns the payload alone.
std::vector<uint8_t> ReadRest(fioFILE& file)
{
    std::vector<uint8_t> out(size_t(file.GetBytesLeft()));
    if (!out.empty())
        file.Read(out.data(), int32_t(out.size()));
    return out;
}

// A level: a scene object with a known id and a level path in a fresh folder.
class NamedBlobLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the folder's name over
        // the XXXXXX.
        char pattern[] = "/tmp/tvx_blob_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        objSCENE_ID id;
        // The scene's id is these 16 bytes, so in the tests of this fixture a header of
        // Signature(0x40) is the one that belongs to the level.
        const std::vector<uint8_t> signature = Signature(0x40);
        std::memcpy(id.words, signature.data(), 16);
        m_scene.Prepare(id);
        objSetScene(&m_scene);
        gsSetCurrentLevelPath((m_dir + "/castle.lvl").c_str());
    }
    void TearDown() override
    {
        // The level's side files: its folder of the cache.
        std::filesystem::remove_all(std::filesystem::path(gsrNAMED_BLOB("x").SidePath().CStr()).parent_path());
        // Scene and path are dropped only now, as SidePath above is empty without a level path.
        // The table is global and is cleared so that no block reaches the next test.
        objSetScene(nullptr);
        gsSetCurrentLevelPath(nullptr);
        gsrGetNamedBlobTable().Clear();
        std::filesystem::remove_all(m_dir);
    }
    // The block's side file with the bytes.
    static void WriteSide(const char* block, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path(gsrNAMED_BLOB(block).SidePath().CStr());
        // The level's folder in the cache need not exist yet, and opening a file for writing does
        // not rely on it being made elsewhere.
        std::filesystem::create_directories(path.parent_path());
        fioFILE_DISK file(path.c_str(), fioFLAG_WRITE);
        ASSERT_TRUE(file.IsOpen());
        file.Write(bytes.data(), int32_t(bytes.size()));
        ASSERT_TRUE(file.Close());
    }
    // Writes beside the level, in the test's own folder, where WriteSide writes to the cache.
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fioFILE_DISK file((m_dir + "/" + name).c_str(), fioFLAG_WRITE);
        ASSERT_TRUE(file.IsOpen());
        file.Write(bytes.data(), int32_t(bytes.size()));
        ASSERT_TRUE(file.Close());
    }

    std::string m_dir;
    objSCENE m_scene;
};

}   // namespace

TEST(NamedBlob, LoadKeepsHeaderAndTheRestAsData)
{
    // 19 bytes in all: the first 16 become the header and the remaining 3 the data, so size counts
    // the data alone.
    STREAM stream(Concat(Signature(1), {9, 8, 7}));
    gsrNAMED_BLOB block("rain");
    ASSERT_TRUE(block.Load(stream.file));
    EXPECT_EQ(std::vector<uint8_t>(block.header, block.header + 16), Signature(1));
    ASSERT_EQ(block.size, 3);
    EXPECT_EQ(std::vector<uint8_t>(block.data, block.data + 3), (std::vector<uint8_t>{9, 8, 7}));
    // No pool exists in this test, so the data lies on the heap, which -1 stands for.
    EXPECT_EQ(block.poolIndex, -1);

    block.Free();
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.size, 0);
    EXPECT_EQ(std::vector<uint8_t>(block.header, block.header + 16), std::vector<uint8_t>(16, 0));
}

TEST(NamedBlob, StreamShorterThanAHeaderLoadsNothing)
{
    for (size_t length : {size_t(0), size_t(1), size_t(15)}) {
        // The block first loads well, so the checks below show that a failed load also drops the
        // old data and header instead of leaving them.
        STREAM full(Concat(Signature(1), {5, 5}));
        gsrNAMED_BLOB block("grs");
        ASSERT_TRUE(block.Load(full.file));
        STREAM shortStream(std::vector<uint8_t>(length, 0xAB));
        EXPECT_FALSE(block.Load(shortStream.file)) << length;
        EXPECT_EQ(block.data, nullptr);
        EXPECT_EQ(block.size, 0);
        EXPECT_EQ(block.header[0], 0);
    }
    STREAM exact(Signature(3));
    gsrNAMED_BLOB block("grs");
    EXPECT_TRUE(block.Load(exact.file));
    // Exactly 16 bytes is the shortest stream that loads: a header and no data.
    EXPECT_EQ(block.size, 0);
    EXPECT_EQ(block.header[0], 3);
}

TEST(NamedBlob, LoadPlacesDataInTheFirstPoolWithRoomElseTheHeap)
{
    // 50 bytes do not fit the pool of 40 and go to the one of 200; 500 fit neither and go to the
    // heap. The buffers are locals, so both pools are removed before the test returns.
    alignas(4) uint8_t small[40];
    alignas(4) uint8_t large[200];
    const int32_t smallId = gsrBlobPoolCreate(small, sizeof small);
    const int32_t largeId = gsrBlobPoolCreate(large, sizeof large);
    {
        STREAM stream(Concat(Signature(1), std::vector<uint8_t>(50, 6)));
        gsrNAMED_BLOB block("vis");
        ASSERT_TRUE(block.Load(stream.file));
        EXPECT_EQ(block.poolIndex, largeId);
        EXPECT_GE(block.data, large);
        EXPECT_LT(block.data, large + sizeof large);
        EXPECT_EQ(block.data[49], 6);

        STREAM big(Concat(Signature(1), std::vector<uint8_t>(500, 1)));
        gsrNAMED_BLOB heap("data");
        ASSERT_TRUE(heap.Load(big.file));
        EXPECT_EQ(heap.poolIndex, -1);
        // Freed while its pool still exists; the pool's count of used nodes then shows that the
        // space was given back.
        block.Free();
        EXPECT_EQ(gsrBlobPoolFind(largeId)->usedNodes.count, 0);
    }
    EXPECT_TRUE(gsrBlobPoolRemove(smallId));
    EXPECT_TRUE(gsrBlobPoolRemove(largeId));
}

TEST(NamedBlobTable, StoreUnderAnExistingNameReplacesItsData)
{
    gsrNAMED_BLOB_TABLE table;
    STREAM first(Concat(Signature(1), {1, 1, 1, 1}));
    STREAM second(Concat(Signature(2), {2, 2}));
    ASSERT_TRUE(table.Store(first.file, "rain"));
    // Adds an empty block. The reference is kept to show, after the next Store and a second
    // lookup, that the block has not moved.
    gsrNAMED_BLOB& grass = table.FindOrAdd("grs");
    EXPECT_EQ(grass.size, 0);
    ASSERT_TRUE(table.Store(second.file, "rain"));

    // Two blocks after three calls: the second "rain" went into the block at index 0, leaving 2
    // bytes where there were 4. Lookups respect case, so "RAIN" is not found.
    EXPECT_EQ(table.Count(), 2);
    const int32_t index = table.Find("rain");
    ASSERT_EQ(index, 0);
    EXPECT_EQ(table.At(index)->size, 2);
    EXPECT_EQ(table.At(index)->header[0], 2);
    EXPECT_EQ(table.Find("RAIN"), -1);
    EXPECT_EQ(&table.FindOrAdd("grs"), &grass);

    dsNamedBlockRelease(*table.At(0));
    // Releasing empties the block and its name but leaves its place in the table, so At(0) can
    // still be read.
    EXPECT_EQ(table.At(0)->data, nullptr);
    EXPECT_TRUE(table.At(0)->name.IsEmpty());
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find("grs"), -1);
}

TEST(NamedBlobTable, StoreLoadsAStreamAndABlockThatDoesNotLoadKeepsNoData)
{
    gsrNAMED_BLOB_TABLE table;
    STREAM whole(Concat(Signature(5), {4, 4}));
    ASSERT_TRUE(table.Store(whole.file, "grs"));
    const int32_t index = table.Find("grs");
    ASSERT_GE(index, 0);
    gsrNAMED_BLOB* block = table.At(index);
    EXPECT_EQ(block->size, 2);
    EXPECT_EQ(block->header[0], 5);
    // Fewer than the header's 16 bytes: no data, one block of that name.
    STREAM cut({1, 2, 3});
    // The failed load has already dropped the 2 bytes stored before. The block itself stays under
    // its name, at the same address, so callers holding a pointer find it empty, not gone.
    EXPECT_FALSE(table.Store(cut.file, "grs"));
    EXPECT_EQ(table.At(table.Find("grs")), block);
    EXPECT_EQ(block->data, nullptr);
    EXPECT_EQ(table.Count(), 1);
}

TEST(NamedBlob, WithoutALevelSideFilesGiveNullHandles)
{
    objSetScene(nullptr);
    gsrNAMED_BLOB block("rain");
    // Both calls answer with a null handle when there is no level, so callers must test the handle
    // before using it.
    EXPECT_EQ(block.OpenRead(), nullptr);
    EXPECT_EQ(block.OpenWrite(), nullptr);
    const std::vector<uint8_t> zero(16, 0);
    EXPECT_FALSE(gsrIsLevelSignature(zero.data()));
}

// Side files are caches: in the user's cache folder, never beside the
// level.
TEST_F(NamedBlobLevel, SideFileIsTheLevelsBaseNameWithTheBlockNameInTheCache)
{
    gsrNAMED_BLOB block("rain");
    const std::string path = block.SidePath().CStr();
    char cache[fioMAX_PATH];
    ASSERT_TRUE(osGetCacheFolder(cache, int(sizeof cache)));
    // rfind from position 0 matches only at the start, so this tests that the path begins with the
    // cache folder.
    EXPECT_EQ(path.rfind(cache, 0), 0u) << path;
    // 12 is the length of "/castle.rain": 1 + 6 + 1 + 4.
    EXPECT_EQ(path.substr(path.size() - 12), "/castle.rain");
    EXPECT_EQ(path.find(m_dir), std::string::npos);
    EXPECT_EQ(std::string(block.LevelSidePath().CStr()), m_dir + "/castle.rain");
    gsSetCurrentLevelPath(nullptr);
    // The path is worked out at each call from the current level path, not stored in the block.
    // The level path is set again afterwards, since TearDown needs it to find the cache folder.
    EXPECT_TRUE(block.SidePath().IsEmpty());
    gsSetCurrentLevelPath((m_dir + "/castle.lvl").c_str());
    const std::vector<uint8_t> signature = Signature(0x40);
    EXPECT_TRUE(gsrIsLevelSignature(signature.data()));
    EXPECT_FALSE(gsrIsLevelSignature(Signature(0x41).data()));
}

TEST_F(NamedBlobLevel, WrittenSideFileReadsBackAfterItsHeader)
{
    gsrNAMED_BLOB block("grs");
    {
        std::unique_ptr<fioFILE> out = block.OpenWrite();
        ASSERT_NE(out, nullptr);
        // Only the payload is written here; OpenWrite has already put the 16-byte header in front.
        // The zero bytes check that the data is not treated as text.
        const uint8_t payload[] = {0x2a, 0, 0, 0, 5};
        out->Write(payload, 5);
        ASSERT_TRUE(out->Close());
    }
    std::unique_ptr<fioFILE> in = block.OpenRead();
    ASSERT_NE(in, nullptr);
    // OpenRead has filled the block's header from the file and left the stream at byte 16, so the
    // reader can go straight to the payload.
    EXPECT_TRUE(gsrIsLevelSignature(block.header));
    EXPECT_EQ(in->GetPosition(), 16);
    EXPECT_EQ(ReadRest(*in), (std::vector<uint8_t>{0x2a, 0, 0, 0, 5}));
}

TEST_F(NamedBlobLevel, SideFileOfJustAHeaderGivesSizeZeroAndAShortOneNothing)
{
    WriteFile("castle.grs", Signature(0x40));
    // Opened directly and given to Load, so the file beside the level is used without the search
    // that OpenRead does.
    fioFILE_DISK file((m_dir + "/castle.grs").c_str(), fioFLAG_READ);
    gsrNAMED_BLOB loaded("grs");
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.size, 0);
    EXPECT_TRUE(gsrIsLevelSignature(loaded.header));

    WriteSide("vis", {1, 2, 3});
    gsrNAMED_BLOB shortFile("vis");
    // 3 bytes are less than a header, so the file counts as absent: a null handle, and nothing of
    // it is left in the block's header.
    EXPECT_EQ(shortFile.OpenRead(), nullptr);
    EXPECT_EQ(shortFile.header[0], 0);
    gsrNAMED_BLOB missing("none");
    EXPECT_EQ(missing.OpenRead(), nullptr);
}

// A block the level ships beside it is read while the cache has none.
TEST_F(NamedBlobLevel, OpenReadTakesTheCachesFileElseTheOneBesideTheLevel)
{
    WriteFile("castle.vis", Concat(Signature(0x40), {1}));
    gsrNAMED_BLOB block("vis");
    // The handle is a temporary that lives to the end of the full expression, so the file stays
    // open while ReadRest runs.
    EXPECT_EQ(ReadRest(*block.OpenRead()), (std::vector<uint8_t>{1}));
    WriteSide("vis", Concat(Signature(0x40), {2}));
    // The same block object now gets the cached file, so the choice is made anew at each OpenRead
    // and not remembered.
    EXPECT_EQ(ReadRest(*block.OpenRead()), (std::vector<uint8_t>{2}));
}

TEST_F(NamedBlobLevel, OpenReadOfABlockWithDataReadsTheDataNotTheDisk)
{
    // The file's 7, 7, 7 differ from the loaded 1, 2, and it is removed before the read, so the
    // result can only come from memory.
    WriteSide("rain", Concat(Signature(0x40), {7, 7, 7}));
    STREAM stream(Concat(Signature(0x40), {1, 2}));
    gsrNAMED_BLOB& block = gsrGetNamedBlobTable().FindOrAdd("rain");
    ASSERT_TRUE(block.Load(stream.file));
    std::filesystem::remove(block.SidePath().CStr());
    std::unique_ptr<fioFILE> in = block.OpenRead();
    ASSERT_NE(in, nullptr);
    // Only the payload comes back: a stream over the block's own data leaves the header out, as
    // one from disk does.
    EXPECT_EQ(ReadRest(*in), (std::vector<uint8_t>{1, 2}));
}
