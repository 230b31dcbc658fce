/*
 * Exercises the process-wide file system object: its records, packages, blocks and fallback to
 * disk. Tests build file images in memory, wrap them in BYTES_FILE, add them under a name and then
 * check what loading, finding or listing gives back. Because the object is shared by the whole
 * process, the fixture clears it, the directory cache and the load-from-disk settings before and
 * after each test. Disk files live in a temporary folder that is removed at the end. Block images
 * come from one writer whose header can be overridden, so the same code makes sound and
 * inconsistent files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/archive/obj_file_source.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/fio_system_block.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_heap.h"
#include "tests/support/test_package.h"

namespace {

namespace cfs = std::filesystem;

// The answer QueryCacheConfig gives; it takes effect only while that function is installed, and
// Reset puts it back to false.
bool gCacheLoadFromDisk = false;

bool QueryCacheConfig(const char* name, bool& value)
{
    // Other setting names are reported as unknown and value is left untouched.
    if (std::string(name) != "Debug.LoadFromDisk")
        return false;
    value = gCacheLoadFromDisk;
    return true;
}

// A memory file over a copy of some bytes, read from its start.
class BYTES_FILE {
public:
    // The file is opened over m_bytes, not over the argument, which has been moved from by then.
    // An empty string must open too, since the cut tests start at length 0.
    explicit BYTES_FILE(std::string bytes) : m_bytes(std::move(bytes))
    {
        EXPECT_TRUE(m_file.OpenBuffer(m_bytes.data(), static_cast<int32_t>(m_bytes.size()), fioFLAG_READ));
    }
    fioFILE* operator->() { return &m_file; }
    operator fioFILE*() { return &m_file; }

private:
    // Declared before m_file so that it is destroyed after it; the buffer outlives the file opened
    // on it.
    std::string m_bytes;
    fioFILE_MEM m_file;
};

// Converts the packed record to a string so that BYTES_FILE can take it and tests can patch or cut
// single bytes.
std::string PackedRecordBytes(const std::string& text)
{
    std::vector<unsigned char> bytes = tvxtest::BuildPackedRecord(text);
    return std::string(bytes.begin(), bytes.end());
}

// Block files as the package tools write them.
struct BLOCK_ITEM_SPEC {
    uint32_t value1, value2;
    std::string name;
};
// countValue is written as given and need not match the number of items, which the writer takes
// from the vector.
struct BLOCK_ENTRY_SPEC {
    uint32_t countValue;
    std::vector<BLOCK_ITEM_SPEC> items;
};

// Writes the lowest byte first whatever the host's byte order: 0x10000000 becomes 00 00 00 10.
void AppendLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The header is computed from the entries unless given.
std::string BlockFileBytes(const std::vector<BLOCK_ENTRY_SPEC>& entries, const std::string& data,
                           const uint32_t* header = nullptr)
{
    // The layout is a 16-byte header, then per entry 8 bytes followed by its items, each 12 bytes
    // plus the name, then the data. Names are stored by length without a terminator.
    uint32_t items = 0, nameArea = 0;
    std::string body;
    for (const BLOCK_ENTRY_SPEC& entry : entries) {
        AppendLe32(body, entry.countValue);
        AppendLe32(body, static_cast<uint32_t>(entry.items.size()));
        for (const BLOCK_ITEM_SPEC& item : entry.items) {
            AppendLe32(body, item.value1);
            AppendLe32(body, item.value2);
            AppendLe32(body, static_cast<uint32_t>(item.name.size()));
            body += item.name;
            items++;
            // The name area counts one extra byte for each name that is present and nothing for an
            // empty one. SampleEntries gives (5 + 1) + 0 + (5 + 1) = 12.
            if (!item.name.empty())
                nameArea += static_cast<uint32_t>(item.name.size()) + 1;
        }
    }
    std::string out;
    // Header order is entries, items, data size, name area. A caller's header replaces all four
    // numbers but leaves the body as it is, which is how the two are made to disagree.
    uint32_t computed[4] = {static_cast<uint32_t>(entries.size()), items, static_cast<uint32_t>(data.size()), nameArea};
    for (int i = 0; i < 4; ++i)
        AppendLe32(out, header ? header[i] : computed[i]);
    return out + body + data;
}

// Two entries: "first" with items "a.tex" and an unnamed one, "second" with
// "b.snd"; 50 data bytes.
std::vector<BLOCK_ENTRY_SPEC> SampleEntries()
{
    // The count values 7 and 5 differ from the item counts 2 and 1, so a mix-up of the two shows
    // in the results.
    return {{7, {{1, 10, "a.tex"}, {2, 20, ""}}}, {5, {{3, 30, "b.snd"}}}};
}

std::string SampleData()
{
    std::string data;
    // The letters run A to Z and start again, ending with X at index 49, so data taken from a
    // slightly wrong offset does not compare equal.
    for (int i = 0; i < 50; ++i)
        data.push_back(static_cast<char>('A' + i % 26));
    return data;
}

struct CHANNEL_LOG {
    std::vector<std::string> lines;
};

// Log sink that joins channel and line with a space. The context is the CHANNEL_LOG a test passes
// to DumpStats.
void CollectCacheLine(void* context, const char* channel, const char* line)
{
    static_cast<CHANNEL_LOG*>(context)->lines.push_back(std::string(channel) + " " + line);
}

// A scratch folder tmp/data and an empty cache around every test.
class FileCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tvx_fcache_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
        m_data = m_tmp + "/data";
        cfs::create_directories(m_data);
        Reset();
    }
    void TearDown() override
    {
        // The cache is emptied before the folder goes away, and the log sink is removed so that
        // later tests do not call it with another context.
        Reset();
        dbgSetChannelLogSink(nullptr);
        cfs::remove_all(m_tmp);
    }
    // Returns the shared state to its defaults. A query function or override left behind would
    // change the search order in the next test.
    static void Reset()
    {
        fioSYSTEM::Get().Clear();
        fioDirCacheFreeAll();
        fioSetConfigBoolQuery(nullptr);
        fioSetLoadFromDiskOverride(false);
        gCacheLoadFromDisk = false;
    }
    // The path is relative to m_tmp, not m_data, so names start with "data/". Missing folders are
    // created and an existing file is overwritten.
    void Put(const std::string& rel, const std::string& text) const
    {
        cfs::path p = cfs::path(m_tmp) / rel;
        cfs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // LoadFile's text; "<none>" when it fails (which must give null and 0).
    std::string Load(const char* name) const
    {
        // Starting from a non-null pointer and size -1 proves that a failed load writes null and 0
        // itself; otherwise untouched arguments would pass the check.
        const void* bytes = reinterpret_cast<const void*>(1);
        int32_t size = -1;
        if (!fioSYSTEM::Get().LoadFile(m_data.c_str(), name, bytes, size)) {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(size, 0);
            return "<none>";
        }
        // Built from pointer and size because the loaded bytes need not end in a zero. The copy
        // also stays valid when the cache is cleared later.
        return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
    }
    // The file is destroyed on return, so a record that loads afterwards cannot depend on it.
    // Returns what AddRecord returns: a negative number means failure.
    static int32_t AddText(const char* name, const std::string& text)
    {
        BYTES_FILE file(text);
        return fioSYSTEM::Get().AddRecord(name, file, 0);
    }
    // Like AddText, but the bytes handed over are the packed form, and loading must give the
    // original text back.
    static int32_t AddPacked(const char* name, const std::string& text)
    {
        BYTES_FILE file(PackedRecordBytes(text));
        return fioSYSTEM::Get().AddPackedRecord(name, file, 0);
    }

    std::string m_tmp, m_data;
};

}   // namespace

// Each name exists in a different set of places, so the text that comes back tells which place
// answered. Normally a package wins over a record and a record over the disk; with the switch on,
// the disk comes first.
TEST_F(FileCacheTest, SearchOrderAndTheLoadFromDiskSwitch)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    Put("data/both.ps", "disk both");
    Put("data/disk.ps", "disk only");
    Put("data/pkg.ps", "disk pkg");
    ASSERT_EQ(AddText("both.ps", "record both"), 0);
    AddText("pkg.ps", "record pkg");
    std::vector<unsigned char> package = tvxtest::BuildPackage({{"pkg.ps", "package pkg"}});
    // The source gets its own dsMalloc block rather than the vector's memory; the test does not
    // free it.
    void* copy = dsMalloc(package.size());
    memcpy(copy, package.data(), package.size());
    fsys.AddSource(fioFILE_SOURCE::Create("data", copy, static_cast<int32_t>(package.size()), true, 0));

    EXPECT_EQ(Load("both.ps"), "record both");
    // Records are found without regard to case.
    EXPECT_EQ(Load("BOTH.PS"), "record both");
    EXPECT_EQ(Load("pkg.ps"), "package pkg");
    EXPECT_EQ(Load("disk.ps"), "disk only");   // the last step, the disk
    EXPECT_EQ(Load("missing.ps"), "<none>");

    // Installing the query is not enough to change the order; the value it reports must be true
    // when a load runs.
    fioSetConfigBoolQuery(QueryCacheConfig);
    gCacheLoadFromDisk = true;
    EXPECT_EQ(Load("both.ps"), "disk both");
    EXPECT_EQ(Load("pkg.ps"), "disk pkg");
    EXPECT_TRUE(fsys.GetLoadFromDisk());
    gCacheLoadFromDisk = false;
    EXPECT_EQ(Load("both.ps"), "record both");   // refreshed at every load
    EXPECT_FALSE(fsys.GetLoadFromDisk());
    // The override works alone: the query still reports false here, yet the disk file is chosen.
    fioSetLoadFromDiskOverride(true);
    EXPECT_EQ(Load("both.ps"), "disk both");
    fioSetLoadFromDiskOverride(false);

    const void* bytes = nullptr;
    int32_t size = 0;
    // Name and extension are given apart and must lead to the same record as "both.ps".
    ASSERT_TRUE(fsys.LoadFileExt(m_data.c_str(), "both", "ps", bytes, size));
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), size_t(size)), "record both");
}

TEST_F(FileCacheTest, NamesDifferingOnlyInCaseReplaceEachOther)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    AddText("Level.PS", "first");
    // A packed record can replace a plain one and the reverse; the count stays at 1 and the last
    // one added is the one loaded.
    AddPacked("level.ps", "second, packed");
    EXPECT_EQ(fsys.GetRecordCount(), 1);
    EXPECT_EQ(Load("LEVEL.ps"), "second, packed");
    AddText("LEVEL.PS", "third");
    EXPECT_EQ(fsys.GetRecordCount(), 1);
    EXPECT_EQ(Load("level.ps"), "third");

    // Records stay sorted: each name is found among others.
    const char* names[] = {"m.ps", "B.ps", "z.ps", "a.ps"};
    for (const char* name : names)
        AddText(name, name);
    for (const char* name : names)
        EXPECT_EQ(Load(name), name);
}

// A plain record gives out its own bytes, which the caller must not free. Each load of a packed
// record makes a new buffer that is counted as loaded until FreeLoaded or ClearCache releases it.
TEST_F(FileCacheTest, PlainRecordsAreHandedOutPackedOnesInflateIntoNewBuffersThatAreFreed)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::string big(100000, 'q');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    // Taken before the first record is added, so the final comparison covers record bytes as well
    // as inflated buffers.
    int64_t before = dsHeapGetBytesInUse();
    AddText("plain.bin", "plain bytes");
    AddPacked("packed.bin", big);

    const void* plain1 = nullptr;
    const void* plain2 = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(fsys.LoadFile("", "plain.bin", plain1, size));
    ASSERT_TRUE(fsys.LoadFile("", "plain.bin", plain2, size));
    EXPECT_EQ(plain1, plain2);   // no copy
    EXPECT_EQ(fsys.GetLoadedCount(), 0);
    // False because the pointer belongs to the record and is not in the list of loaded buffers.
    EXPECT_FALSE(fsys.FreeLoaded(plain1));

    const void* packed1 = nullptr;
    const void* packed2 = nullptr;
    ASSERT_TRUE(fsys.LoadFile("", "packed.bin", packed1, size));
    ASSERT_TRUE(fsys.LoadFile("", "packed.bin", packed2, size));
    EXPECT_NE(packed1, packed2);
    ASSERT_EQ(size, static_cast<int32_t>(big.size()));
    EXPECT_EQ(std::string(static_cast<const char*>(packed2), size_t(size)), big);
    EXPECT_EQ(fsys.GetLoadedCount(), 2);
    EXPECT_TRUE(fsys.FreeLoaded(packed1));
    // A second free of the same pointer is refused, since the first one took it off the list.
    EXPECT_FALSE(fsys.FreeLoaded(packed1));
    EXPECT_EQ(fsys.GetLoadedCount(), 1);

    // packed2 is still held at this point. Clearing releases it along with the records, so neither
    // it nor the plain pointers may be read afterwards.
    fsys.ClearCache();
    EXPECT_EQ(fsys.GetLoadedCount(), 0);
    EXPECT_EQ(fsys.GetRecordCount(), 0);
    EXPECT_EQ(dsHeapGetBytesInUse(), before);
}

TEST_F(FileCacheTest, DamagedPackedRecordsLoadNothing)
{
    std::string good = PackedRecordBytes("some text that packs");
    // Patches a fresh copy of the sound record, so each case has one damaged field. Offset 0 holds
    // the unpacked size and offset 4 the packed size, both low byte first.
    auto withLe32 = [&](size_t at, uint32_t v) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return bytes;
    };
    // The length of "some text that packs". The first two cases miss it by one in each direction,
    // so a size that is merely close must fail as well.
    uint32_t unpacked = 20;
    struct CASE {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unpacked size too large", withLe32(0, unpacked + 1)},
        {"unpacked size too small", withLe32(0, unpacked - 1)},
        {"unbelievable unpacked size", withLe32(0, 0x7FFFFFF0)},
        {"packed size past the bytes", withLe32(4, 1000)},
        {"not zlib", good.substr(0, 10) + std::string(good.size() - 10, '\x55')},
        {"head cut", good.substr(0, 6)},
    };
    for (const CASE& c : cases) {
        BYTES_FILE file(c.bytes);
        // The result is not checked, because what counts is that the later load gives nothing and
        // leaves no half-filled buffer in the loaded list.
        fioSYSTEM::Get().AddPackedRecord("bad.bin", file, 0);
        EXPECT_EQ(Load("bad.bin"), "<none>") << c.what;
        EXPECT_EQ(fioSYSTEM::Get().GetLoadedCount(), 0) << c.what;
    }
    // A sound record under the same name loads, so the damaged ones leave nothing behind that
    // blocks it.
    AddPacked("bad.bin", "some text that packs");
    EXPECT_EQ(Load("bad.bin"), "some text that packs");
}

TEST_F(FileCacheTest, RecordsFromDiskCopyTheFileAndOpenPathSplitsThePath)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    Put("data/src.txt", "on disk");
    EXPECT_EQ(fsys.AddRecordFromDisk("copy.txt", (m_data + "/src.txt").c_str(), 0), 0);
    // A missing file gives -1 and adds no record, which the count of 1 confirms.
    EXPECT_EQ(fsys.AddRecordFromDisk("none.txt", (m_data + "/absent.txt").c_str(), 0), -1);
    EXPECT_EQ(fsys.GetRecordCount(), 1);
    // Rewriting the file does not reach the record, since its bytes were taken when it was added.
    Put("data/src.txt", "changed");
    EXPECT_EQ(Load("copy.txt"), "on disk");

    // Two dots in the name: splitting and joining the path again must keep "a.b" whole and take
    // only "ps" as the extension.
    Put("data/sub/a.b.ps", "dotted name");
    fioFILE* file = fsys.OpenPath((m_data + "/sub/a.b.ps").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(tvxtest::ReadAll(file), "dotted name");
    fioCloseFile(file);
    file = fsys.OpenPath("copy.txt");   // records answer by name
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(tvxtest::ReadAll(file), "on disk");
    fioCloseFile(file);
    EXPECT_EQ(fsys.OpenPath((m_data + "/sub/none.ps").c_str()), nullptr);
}

TEST_F(FileCacheTest, BlocksHoldTheirItemsEntriesAndDataOnTheHeapOrInThePool)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    for (uint32_t flags : {0u, fioBLOCK_IN_POOL}) {
        // Without this the second round would add a second "level1"; the returned index would not
        // be 0 and FindBlock could give the block of the first round.
        fsys.ClearCache();
        BYTES_FILE file(BlockFileBytes(SampleEntries(), SampleData()));
        ASSERT_EQ(fsys.AddBlock("level1", file, flags), 0) << flags;
        const fioCACHE_BLOCK* block = fsys.FindBlock("LEVEL1");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->IsInPool(), flags == fioBLOCK_IN_POOL);
        EXPECT_EQ(block->GetFlags(), flags);
        EXPECT_STREQ(block->GetName(), "level1");
        ASSERT_EQ(block->GetEntryCount(), 2);
        ASSERT_EQ(block->GetItemCount(), 3);
        ASSERT_EQ(block->GetDataSize(), 50);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->GetData()), 50), SampleData());

        const fioCACHE_ENTRY* entries = block->GetEntries();
        EXPECT_EQ(entries[0].countValue, 7u);
        EXPECT_EQ(entries[0].itemIndex, 0u);
        EXPECT_EQ(entries[1].countValue, 5u);
        EXPECT_EQ(entries[1].itemIndex, 7u);   // the sum of the earlier count values
        // The first item is found by counting real items, not by itemIndex: entry 0 has two items,
        // so entry 1 starts at position 2 although its itemIndex is 7.
        EXPECT_EQ(entries[1].GetFirstItem(), &block->GetItems()[2]);

        dsVECTOR<const fioCACHE_ITEM*> items;
        fsys.ListBlockItems("data/pkg/level1", items);
        ASSERT_EQ(items.Count(), 3);
        struct EXPECTED {
            uint32_t value1, value2;
            const char* name;
            int entry;
        } expected[] = {{1, 10, "a.tex", 0}, {2, 20, "", 0}, {3, 30, "b.snd", 1}};
        for (int i = 0; i < 3; ++i) {
            // The list holds pointers into the block, not copies, so they are good only as long as
            // the block is kept.
            EXPECT_EQ(items[i], &block->GetItems()[i]);
            EXPECT_EQ(items[i]->value1, expected[i].value1);
            EXPECT_EQ(items[i]->value2, expected[i].value2);
            EXPECT_STREQ(items[i]->GetName(), expected[i].name);
            EXPECT_EQ(items[i]->GetEntry(), &entries[expected[i].entry]);
        }
    }
}

// Only the part after the last slash, backslash or colon is compared, without case. "data/pkg/"
// leaves an empty name and "data/level1/x" leaves "x", so both list nothing.
TEST_F(FileCacheTest, ListingLooksTheFileNamePartUp)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    BYTES_FILE file(BlockFileBytes(SampleEntries(), SampleData()));
    fsys.AddBlock("level1", file, 0);
    struct CASE {
        const char* name;
        int32_t count;
    } cases[] = {
        {"level1", 3},    {"data/pkg/level1", 3}, {"data\\pkg\\LEVEL1", 3}, {"c:level1", 3},
        {"data/pkg/", 0}, {"level2", 0},          {"data/level1/x", 0},     {"", 0},
    };
    for (const CASE& c : cases) {
        dsVECTOR<const fioCACHE_ITEM*> items;
        items.Push(nullptr);   // emptied first
        fsys.ListBlockItems(c.name, items);
        EXPECT_EQ(items.Count(), c.count) << c.name;
    }
    // A name of 300 characters must simply find nothing.
    std::string longName(300, 'x');
    dsVECTOR<const fioCACHE_ITEM*> items;
    fsys.ListBlockItems(longName.c_str(), items);
    EXPECT_EQ(items.Count(), 0);
}

TEST_F(FileCacheTest, ACutDataAreaKeepsWhatItHasAndBlocksOfOneNameAreAllKept)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::string whole = BlockFileBytes(SampleEntries(), SampleData());
    // Removes 30 of the 50 data bytes and leaves the tables whole. The block is accepted with 20
    // bytes, while the declared size still tells what the header promised.
    BYTES_FILE cut(whole.substr(0, whole.size() - 30));
    ASSERT_GE(fsys.AddBlock("cut", cut, fioBLOCK_IN_POOL), 0);
    const fioCACHE_BLOCK* block = fsys.FindBlock("cut");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetDeclaredDataSize(), 50u);
    ASSERT_EQ(block->GetDataSize(), 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->GetData()), 20), SampleData().substr(0, 20));

    BYTES_FILE again1(whole);
    BYTES_FILE again2(whole);
    fsys.AddBlock("twice", again1, 0);
    fsys.AddBlock("TWICE", again2, fioBLOCK_IN_POOL);
    // One cut block and two that differ only in case: unlike records, blocks do not replace each
    // other.
    EXPECT_EQ(fsys.GetBlockCount(), 3);
}

TEST_F(FileCacheTest, RemoveFlaggedDropsTheLevelScopedRecordsAndBlocksOnly)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    const std::string block = BlockFileBytes(SampleEntries(), SampleData());
    for (uint32_t flags : {0u, fioBLOCK_IN_POOL, fioCACHE_LEVEL_SCOPED, fioCACHE_LEVEL_SCOPED | fioBLOCK_IN_POOL}) {
        BYTES_FILE file(block);
        // The flags are part of the name, so the lookups of "block0" and "block2" below rely on
        // fioBLOCK_IN_POOL having the value 2.
        ASSERT_GE(fsys.AddBlock(("block" + std::to_string(flags)).c_str(), file, flags), 0);
    }
    BYTES_FILE kept("kept"), level("level");
    ASSERT_GE(fsys.AddRecord("kept", kept, 0), 0);
    ASSERT_GE(fsys.AddRecord("level", level, fioCACHE_LEVEL_SCOPED), 0);
    static const char kBorrowed[] = "borrowed";
    // The last argument is false: the record only points at the array, which is static and so
    // outlives it.
    fsys.AddRecord("borrowed", kBorrowed, 8, fioCACHE_LEVEL_SCOPED, false);

    // Two blocks and two records carry the flag, with or without the pool flag beside it, which
    // makes 4.
    EXPECT_EQ(fsys.RemoveFlagged(fioCACHE_LEVEL_SCOPED), 4);
    EXPECT_EQ(Load("kept"), "kept");
    EXPECT_EQ(Load("level"), "<none>");
    EXPECT_EQ(Load("borrowed"), "<none>");
    EXPECT_EQ(std::string(kBorrowed), "borrowed");   // borrowed bytes are left alone
    EXPECT_NE(fsys.FindBlock("block0"), nullptr);
    EXPECT_NE(fsys.FindBlock("block2"), nullptr);
    EXPECT_EQ(fsys.GetBlockCount(), 2);
    EXPECT_EQ(fsys.RemoveFlagged(fioCACHE_LEVEL_SCOPED), 0);
}

TEST_F(FileCacheTest, StatisticsDumpRecordsAndBlocksOnlyWhenThereAreRecords)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    CHANNEL_LOG log;
    dbgSetChannelLogSink(CollectCacheLine);

    // This image is 16 + 8 + 2 * 13 + 50 = 100 bytes long, so the 134 expected below is not the
    // file's length.
    BYTES_FILE blockFile(BlockFileBytes({{1, {{1, 2, "x"}, {3, 4, "y"}}}}, std::string(50, 'd')));
    ASSERT_EQ(fsys.AddBlock("abc", blockFile, 0), 0);
    // A block alone produces no output, not even the blocks section.
    fsys.DumpStats(&log);
    EXPECT_TRUE(log.lines.empty());

    AddText("r.bin", std::string(100, 'r'));
    fsys.DumpStats(&log);
    std::vector<std::string> expected = {
        "fio_cache/records path, size", "fio_cache/records r.bin, 100", "fio_cache/records TOTAL, 100",
        "fio_cache/blocks path, size",  "fio_cache/blocks abc, 134",    "fio_cache/blocks TOTAL, 134",
    };
    EXPECT_EQ(log.lines, expected);
}

// Each header number is checked against the file and against what the entries really list. A
// refused block returns -1 and leaves no trace in the block count, on the heap as in the pool.
TEST_F(FileCacheTest, BadBlockFilesAreRefusedWithNothingReadOutside)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::vector<BLOCK_ENTRY_SPEC> entries = SampleEntries();
    // The sound header is 2 entries, 3 items, 50 data bytes, 12 name bytes.
    struct CASE {
        const char* what;
        uint32_t header[4];
        std::vector<BLOCK_ENTRY_SPEC> entries;
    } cases[] = {
        {"more entries than the file holds", {0x10000000, 3, 50, 12}, entries},
        {"more items than the file holds", {2, 0x20000000, 50, 12}, entries},
        {"fewer items than the entries list", {2, 2, 50, 12}, entries},
        {"more items than the entries list", {2, 4, 50, 12}, entries},
        {"names larger than the name area", {2, 3, 50, 6}, entries},
        {"name area beyond the file", {2, 3, 50, 0xFFFFFFF0}, entries},
        {"item count of an entry beyond the header", {1, 1, 50, 12}, {{1, {{1, 1, "a"}, {2, 2, "b"}}}}},
        {"count values overflow", {2, 2, 0, 4}, {{0xFFFFFFFF, {{1, 1, "a"}}}, {2, {{2, 2, "b"}}}}},
        {"name length beyond the file", {1, 1, 0, 2}, {{1, {{1, 1, std::string(5, 'n')}}}}},
    };
    for (CASE& c : cases) {
        std::string bytes = BlockFileBytes(c.entries, SampleData(), c.header);
        // Keeps the header, the entry's 8 bytes, two item values, the name length 5 and only two
        // of the five name bytes.
        if (std::string(c.what) == "name length beyond the file")
            bytes = bytes.substr(0, 16 + 8 + 8 + 4 + 2);
        for (uint32_t flags : {0u, fioBLOCK_IN_POOL}) {
            BYTES_FILE file(bytes);
            EXPECT_EQ(fsys.AddBlock("bad", file, flags), -1) << c.what;
        }
    }
    EXPECT_EQ(fsys.GetBlockCount(), 0);

    // Every cut of a sound file: refused before the data area, kept inside it.
    std::string whole = BlockFileBytes(entries, SampleData());
    // For the sample this is 16 + 2 * 8 + 3 * 12 + 10 = 78 of 128 bytes. A cut at exactly 78 is
    // accepted with a data size of 0; 77 is refused.
    size_t dataStart = whole.size() - 50;
    for (size_t length = 0; length <= whole.size(); ++length) {
        BYTES_FILE file(whole.substr(0, length));
        // Odd lengths go to the pool and even ones to the heap, so both ways of storing meet cuts
        // throughout the file.
        int32_t at = fsys.AddBlock("cut", file, length % 2 ? fioBLOCK_IN_POOL : 0);
        EXPECT_EQ(at >= 0, length >= dataStart) << length;
        if (at >= 0) {
            EXPECT_EQ(fsys.FindBlock("cut")->GetDataSize(), static_cast<int32_t>(length - dataStart));
        }
        // Keeps FindBlock on the block of this round, as blocks of one name pile up.
        fsys.ClearCache();
    }
}

TEST_F(FileCacheTest, AddingAndLoadingFromSeveralThreads)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::string block = BlockFileBytes(SampleEntries(), SampleData());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; block and fsys are shared, and the
        // joins below come before they go out of scope.
        threads.emplace_back([t, &block, &fsys]() {
            for (int i = 0; i < 40; ++i) {
                // Names such as "t2_17" are unique, so no thread replaces another's record and the
                // totals come to 4 * 40 = 160.
                std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                BYTES_FILE record(name);
                fsys.AddRecord(name.c_str(), record, 0);
                BYTES_FILE blockFile(block);
                fsys.AddBlock(name.c_str(), blockFile, i % 2 ? fioBLOCK_IN_POOL : 0);
                const void* bytes = nullptr;
                int32_t size = 0;
                EXPECT_TRUE(fsys.LoadFile("", name.c_str(), bytes, size));
                // Read through the pointer LoadFile gave while other threads keep adding, so
                // inserting a record must not move the bytes of existing ones.
                EXPECT_EQ(std::string(static_cast<const char*>(bytes), size_t(size)), name);
                dsVECTOR<const fioCACHE_ITEM*> items;
                fsys.ListBlockItems(name.c_str(), items);
                EXPECT_EQ(items.Count(), 3);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(fsys.GetRecordCount(), 160);
    EXPECT_EQ(fsys.GetBlockCount(), 160);
}
