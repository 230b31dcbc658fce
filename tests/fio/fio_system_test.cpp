/*
 * Stores differing text under the same names in packages, records and disk files, then opens those
 * names through the shared fioSYSTEM and checks which text comes back. The fixture gives each test
 * a scratch folder and clears the process-wide state before and after it, because sources,
 * records, the directory cache and the load-from-disk settings would otherwise carry over. Put()
 * fills the disk, Source() wraps package bytes for AddSource, and OpenText() turns an open, read
 * and close into one string to compare. Later tests cover removal, ownership, name limits and
 * opening files while records change.
 */
#include "engine/fio/fio_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/archive/obj_file_source.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/os/os_heap.h"
#include "tests/support/test_package.h"

namespace fs = std::filesystem;
using tvxtest::BuildPackage;
using tvxtest::BuildPackedRecord;
using tvxtest::ReadAll;

namespace {

// QueryConfig is handed over as a plain function, so a test steers its answers through these two
// globals. Reset() sets both back to false.
bool gLoadFromDisk = false;
bool gHasKey = false;

bool QueryConfig(const char* name, bool& value)
{
    // Returning false means the key is not set and leaves value untouched, which differs from a
    // key that is present and false. The first test has a row for each.
    if (!gHasKey || std::string(name) != "Debug.LoadFromDisk")
        return false;
    value = gLoadFromDisk;
    return true;
}

// A scratch folder tmp/data with a clean file system around every test.
class FileSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tvx_fsys_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp = pattern;
        data = tmp + "/data";
        fs::create_directories(data);
        Reset();
    }
    void TearDown() override
    {
        // Sources and cached directory entries are dropped before the folder they may refer to is
        // deleted.
        Reset();
        fs::remove_all(tmp);
    }
    static void Reset()
    {
        fioSYSTEM::Get().Clear();
        fioDirCacheFreeAll();
        fioSetConfigBoolQuery(nullptr);
        fioSetLoadFromDiskOverride(false);
        gLoadFromDisk = gHasKey = false;
    }
    void Put(const std::string& rel, const std::string& text) const
    {
        fs::path p = fs::path(tmp) / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and a following Open sees the full text. Binary mode keeps the bytes as given.
        std::ofstream(p, std::ios::binary) << text;
    }
    // A package named `name` over a heap copy of the block (owned by the source).
    static fioFILE_SOURCE* Source(const char* name, const std::vector<unsigned char>& block)
    {
        void* copy = dsMalloc(block.size());
        memcpy(copy, block.data(), block.size());
        // With the ownership argument true, the source takes over the copy, which is why it comes
        // from dsMalloc and not from the vector. If Create fails, the copy still belongs to this
        // function and is freed here.
        fioFILE_SOURCE* s = fioFILE_SOURCE::Create(name, copy, static_cast<int32_t>(block.size()), true, 0);
        if (!s)
            dsFree(copy);
        return s;
    }
    // Opens and reads the whole file; "<null>" when nothing has it.
    static std::string OpenText(const std::string& dir, const char* name, const char* ext, uint32_t mode = fioFLAG_READ)
    {
        fioFILE* f = fioSYSTEM::Get().Open(dir.c_str(), name, ext, mode);
        if (!f)
            return "<null>";
        std::string text = ReadAll(f);
        fioCloseFile(f);
        return text;
    }

    std::string tmp, data;
};

}   // namespace

TEST_F(FileSystemTest, PackageBeforeRecordBeforeDiskUnlessLoadingFromDisk)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    Put("data/a.ps", "disk a");
    Put("data/b.ps", "disk b");
    Put("data/c.ps", "disk c");
    // a.ps is in the package, a record and on disk, b.ps in the package and on disk, c.ps in a
    // record and on disk. Each text names its place, so the string read back shows which one
    // answered.
    fsys.AddSource(Source("data", BuildPackage({{"a.ps", "package a"}, {"b.ps", "package b", true}})));
    const char rec[] = "record a";
    const char recC[] = "record c";
    // The size is 8 because "record a" has eight characters; the array's terminator is not part of
    // the record.
    fsys.AddRecord("a.ps", rec, 8, 0, false);
    fsys.AddRecord("C.PS", recC, 8, 0, false);

    EXPECT_EQ(OpenText(data, "a", "ps"), "package a");
    // Case does not matter in the name or the extension, and an extension may come with or without
    // its dot.
    EXPECT_EQ(OpenText(data, "A", ".PS"), "package a");
    EXPECT_EQ(OpenText(data, "b", "ps"), "package b");   // compressed entry
    EXPECT_EQ(OpenText(data, "c", "ps"), "record c");    // records answer by name alone
    EXPECT_EQ(OpenText(tmp + "/other", "c", "ps"), "record c");
    EXPECT_EQ(OpenText(data, "d", "ps"), "<null>");

    struct CASE {
        const char* what;
        bool hasKey, value, override;
        const char* a;
    } cases[] = {
        {"no key", false, false, false, "package a"},
        {"key false", true, false, false, "package a"},
        {"key true", true, true, false, "disk a"},
        {"override", false, false, true, "disk a"},
    };
    fioSetConfigBoolQuery(QueryConfig);
    for (const CASE& c : cases) {
        // The query is installed once and just the globals change per row, so the expected texts
        // hold only if the setting is looked up again after each change.
        gHasKey = c.hasKey;
        gLoadFromDisk = c.value;
        fioSetLoadFromDiskOverride(c.override);
        EXPECT_EQ(OpenText(data, "a", "ps"), c.a) << c.what;
    }
    // Loading from disk still falls back to the package for what the disk lacks.
    gHasKey = gLoadFromDisk = true;
    // The override is still on from the last row, so the disk is preferred here. With a.ps gone
    // from it, the package text must come back.
    fs::remove(data + "/a.ps");
    EXPECT_EQ(OpenText(data, "a", "ps"), "package a");
}

TEST_F(FileSystemTest, SourcesAnswerForTheLastComponentOfTheDirectory)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    fsys.AddSource(Source("pkg", BuildPackage({{"x.ps", "x"}, {"Mixed.PS", "mixed"}})));
    // Backslash, slash and a drive colon all end a component. So "levels\pkg" and "c:pkg" reach
    // the package "pkg", while "pkg\levels" is looked up as "levels" and misses. "pkg2" shows that
    // a shared beginning is not enough.
    struct CASE {
        std::string dir;
        const char* name;
        const char* expected;
    } cases[] = {
        {"levels\\pkg", "x.ps", "x"},
        {"levels/PKG", "x.ps", "x"},
        {"c:pkg", "x.ps", "x"},
        {"pkg", "x.ps", "x"},
        {"levels\\pkg\\", "x.ps", "x"},   // a trailing separator names the same folder
        {"levels\\pkg", "mixed.ps", "mixed"},
        {"levels\\pkg2", "x.ps", "<null>"},
        {"pkg\\levels", "x.ps", "<null>"},
        {"levels\\pkg", "y.ps", "<null>"},
    };
    for (const CASE& c : cases) {
        fioFILE* f = fsys.OpenFromSources(c.dir.c_str(), c.name, fioFLAG_READ);
        EXPECT_EQ(f ? ReadAll(f) : "<null>", c.expected) << c.dir << " " << c.name;
        // The rows that expect "<null>" arrive here with a null pointer, so this test also relies
        // on fioCloseFile accepting null.
        fioCloseFile(f);
    }
}

TEST_F(FileSystemTest, HashAndLowerCaseModesSearchOnlyTheSources)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    Put("data/x.ps", "disk");
    fsys.AddRecord("x.ps", "rec", 3, 0, false);
    fsys.AddSource(Source("data", BuildPackage({{"x.ps", "package"}})));
    // The second argument says that the name is already lower case. With false the name is folded
    // first, so "X.PS" and "x.ps" give the same hash.
    uint32_t hash = fioFILE_SOURCE::HashName("x.ps", true);
    EXPECT_EQ(hash, fioFILE_SOURCE::HashName("X.PS", false));

    // In hash mode the name parameter carries the hash itself instead of text, so there is no
    // extension to add and null is passed for it.
    EXPECT_EQ(OpenText(data, fioHashAsName(hash), nullptr, fioFLAG_READ | fioOPEN_NAME_IS_HASH), "package");
    EXPECT_EQ(OpenText(data, "x.ps", nullptr, fioFLAG_READ | fioOPEN_NAME_IS_LOWER), "package");
    // Lower case is trusted: "X.PS" is hashed as given and misses.
    EXPECT_EQ(OpenText(data, "X.PS", nullptr, fioFLAG_READ | fioOPEN_NAME_IS_LOWER), "<null>");
    // The package holds a single entry, so a hash that is off by one matches nothing.
    EXPECT_EQ(OpenText(data, fioHashAsName(hash + 1), nullptr, fioFLAG_READ | fioOPEN_NAME_IS_HASH), "<null>");
    fsys.RemoveSource("data");
    // Neither the record nor the disk answers in these modes.
    EXPECT_EQ(OpenText(data, "x.ps", nullptr, fioFLAG_READ | fioOPEN_NAME_IS_LOWER), "<null>");
    // The same name in the ordinary mode does reach the record, which comes before the disk file.
    // Removing the record by its name then uncovers the disk file.
    EXPECT_EQ(OpenText(data, "x", "ps"), "rec");
    fsys.RemoveSource("x.ps");
    EXPECT_EQ(OpenText(data, "x", "ps"), "disk");
}

TEST_F(FileSystemTest, RemoveSourceRemovesTheRecordAndEverySourceOfThatName)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    fsys.AddSource(Source("lev", BuildPackage({{"a.ps", "first"}})));
    fsys.AddSource(Source("Lev", BuildPackage({{"a.ps", "other case"}})));
    fsys.AddSource(Source("lev", BuildPackage({{"a.ps", "second"}})));
    fsys.AddRecord("LEV", "r", 1, 0, false);
    fsys.AddRecord("keep", "k", 1, 0, false);
    ASSERT_EQ(fsys.GetSourceCount(), 3);

    // Three sources and two records go in. Both "lev" packages and the record "LEV" leave, while
    // the package "Lev" and the record "keep" stay.
    fsys.RemoveSource("lev");
    EXPECT_EQ(fsys.GetSourceCount(), 1);   // the exact name only
    EXPECT_EQ(fsys.GetRecordCount(), 1);   // the record without regard to case
    // Lookup ignores case although removal of sources does not, so the surviving "Lev" answers for
    // the folder "lev".
    EXPECT_EQ(OpenText("lev", "a.ps", nullptr), "other case");
    EXPECT_EQ(OpenText("", "keep", nullptr), "k");
    EXPECT_EQ(OpenText("", "lev", nullptr), "<null>");
    fsys.RemoveSource("nothing");
    EXPECT_EQ(fsys.GetSourceCount(), 1);
}

TEST_F(FileSystemTest, RecordsStaySortedAndReplaceEqualNames)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    const char* names[] = {"m.ps", "B.ps", "z.ps", "a.ps", "b.PS"};
    static const char* texts[] = {"m", "B", "z", "a", "b2"};
    for (int i = 0; i < 5; i++)
        fsys.AddRecord(names[i], texts[i], static_cast<int32_t>(strlen(texts[i])), 0, false);
    // Five adds leave four records: "b.PS" equals "B.ps" without regard to case and replaces it,
    // so "b.ps" reads "b2" below.
    EXPECT_EQ(fsys.GetRecordCount(), 4);
    for (auto [name, text] : {std::pair{"a.ps", "a"}, {"b.ps", "b2"}, {"M.PS", "m"}, {"z.ps", "z"}})
        EXPECT_EQ(OpenText("", name, nullptr), text) << name;
}

TEST_F(FileSystemTest, PackedRecordsInflate)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::string big;
    // The text comes to 208890 bytes: 20000 lines with six fixed characters each, plus 88890
    // digits.
    for (int i = 0; i < 20000; i++)
        big += "line " + std::to_string(i) + "\n";
    std::vector<unsigned char> packed = BuildPackedRecord(big);
    fsys.AddRecord("big.txt", packed.data(), static_cast<int32_t>(packed.size()), 0, true);
    fioFILE* f = fsys.Open("", "big", "txt", fioFLAG_READ);
    ASSERT_NE(f, nullptr);
    // GetSize reports the unpacked length, not the number of packed bytes handed to AddRecord.
    EXPECT_EQ(f->GetSize(), static_cast<int32_t>(big.size()));
    EXPECT_EQ(ReadAll(f), big);
    fioCloseFile(f);

    // Heads that do not fit the data give no file.
    std::vector<unsigned char> tooLong = packed;
    tooLong[4] = 0xFF;   // packed size beyond the data
    std::vector<unsigned char> hugeSize = packed;
    // Setting the top bit of a 32-bit size makes it at least 2147483648, one more than an int32_t
    // can hold.
    hugeSize[3] = 0x80;   // unpacked size of 2 GB and more
    // The "short" row points at a good record but passes a length one byte less than the head, so
    // the check has to go by the length given and not by what lies behind the pointer.
    struct CASE {
        const char* name;
        const unsigned char* bytes;
        int32_t size;
    } bad[] = {
        {"short", packed.data(), fioPACKED_RECORD_HEAD - 1},
        {"toolong", tooLong.data(), static_cast<int32_t>(tooLong.size())},
        {"huge", hugeSize.data(), static_cast<int32_t>(hugeSize.size())},
    };
    for (const CASE& c : bad) {
        // AddRecord takes the bad data without complaint; the refusal shows up when the record is
        // opened.
        fsys.AddRecord(c.name, c.bytes, c.size, 0, true);
        EXPECT_EQ(fsys.Open("", c.name, nullptr, fioFLAG_READ), nullptr) << c.name;
    }
}

TEST_F(FileSystemTest, FilesFromPackagesAndRecordsAreReadOnly)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    fsys.AddSource(Source("data", BuildPackage({{"p.ps", "package"}})));
    char rec[] = "record";
    fsys.AddRecord("r.ps", rec, 6, 0, false);
    for (const char* name : {"p", "r"}) {
        fioFILE* f = fsys.Open(data.c_str(), name, "ps", fioFLAG_WRITE | fioFLAG_APPEND | fioFLAG_SWAP);
        ASSERT_NE(f, nullptr) << name;
        // Write and append are dropped, read is added although it was not asked for, and the swap
        // flag passes through because it does not ask to change the file.
        EXPECT_EQ(f->GetFlags(), fioFLAG_READ | fioFLAG_SWAP) << name;
        EXPECT_NE(f->GetSize(), 0) << name;
        fioCloseFile(f);
    }
}

TEST_F(FileSystemTest, DiskFilesAreFoundThroughTheDirectoryCache)
{
    Put("data/sub/deep/a.ps", "deep a");
    Put("data/b.txt.ps", "b with dots");
    EXPECT_EQ(OpenText(data, "a", "ps"), "<null>");
    // a.ps lies two folders below data, so a direct path lookup misses it. Once data is a root,
    // asking for a folder above the file is enough to find it.
    ASSERT_TRUE(fioDirCacheAddRoot(data.c_str()));
    EXPECT_EQ(OpenText(data, "a", "ps"), "deep a");
    EXPECT_EQ(OpenText(data + "\\sub", "A", "PS"), "deep a");
    // The name's own extension is replaced by the one asked for...
    EXPECT_EQ(OpenText(data, "a.dds", "ps"), "deep a");
    // ...and kept whole when none is asked for.
    EXPECT_EQ(OpenText(data, "b.txt.ps", nullptr), "b with dots");
    EXPECT_EQ(OpenText(data, "b.txt.ps", ""), "b with dots");
    // A folder of the file's name is no file.
    fs::create_directories(data + "/sub/dir.ps");
    EXPECT_EQ(OpenText(data + "\\sub", "dir", "ps"), "<null>");
}

TEST_F(FileSystemTest, OpenPlaceAnswersWhereOpenReads)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    Put("data/sub/deep/below.ps", "disk below");
    Put("data/both.ps", "disk both");
    Put("data/b.txt.ps", "disk dots");
    Put("data/only.ps", "disk only");
    fsys.AddSource(Source("data", BuildPackage({{"both.ps", "package both"}, {"packed.ps", "package packed", true}})));
    const char rec[] = "record";
    fsys.AddRecord("rec.ps", rec, 6, 0, false);
    ASSERT_TRUE(fioDirCacheAddRoot(data.c_str()));
    const std::string overlong(fioMAX_PATH, 'n');

    // Where Open's text came from, and what OpenPlace says of the same name.
    auto place = [&](const std::string& dir, const char* name, const char* ext) {
        // The path starts with old text to show that OpenPlace empties it when there is no disk
        // path. If it did not, the result would read "nonestale" or "storedstale" and fail.
        dsSTRING path("stale");
        switch (fsys.OpenPlace(dir.c_str(), name, ext, &path)) {
        case fioSYSTEM::fioPLACE_NONE: return "none" + std::string(path.CStr());
        case fioSYSTEM::fioPLACE_STORED: return "stored" + std::string(path.CStr());
        case fioSYSTEM::fioPLACE_DISK: return "disk " + std::string(path.CStr());
        }
        return std::string("?");
    };
    // Each row holds the text Open must give and the place OpenPlace must report under the same
    // setting, so the two functions cannot drift apart unnoticed. The "levels/data" row names a
    // folder that does not exist on disk; the package answers for its last component.
    struct CASE {
        std::string dir;
        const char* name;
        const char* ext;
        bool fromDisk;
        const char* read;
        std::string place;
    } cases[] = {
        // Below the folder, found through the directory cache.
        {data, "below", "ps", false, "disk below", "disk " + data + "/sub/deep/below.ps"},
        {data, "below", "ps", true, "disk below", "disk " + data + "/sub/deep/below.ps"},
        {data, "both", "ps", false, "package both", "stored"},
        {data, "both", "ps", true, "disk both", "disk " + data + "/both.ps"},
        // Loading from disk, the disk lacking it: the package still answers.
        {data, "packed", "ps", true, "package packed", "stored"},
        {tmp + "/levels/data", "packed", "ps", false, "package packed", "stored"},
        {data, "rec", "ps", true, "record", "stored"},
        {data, "b.txt.ps", nullptr, false, "disk dots", "disk " + data + "/b.txt.ps"},
        {data, "only.ps", nullptr, false, "disk only", "disk " + data + "/only.ps"},
        {data, "nowhere", "ps", false, "<null>", "none"},
        {data, overlong.c_str(), "ps", false, "<null>", "none"},
    };
    for (const CASE& c : cases) {
        fioSetLoadFromDiskOverride(c.fromDisk);
        EXPECT_EQ(OpenText(c.dir, c.name, c.ext), c.read) << c.name << " " << c.fromDisk;
        EXPECT_EQ(place(c.dir, c.name, c.ext), c.place) << c.name << " " << c.fromDisk;
    }
}

TEST_F(FileSystemTest, OverlongNamesAnswerNull)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::string name(255, 'n');
    fsys.AddRecord((name + ".ps").c_str(), "r", 1, 0, false);
    EXPECT_EQ(OpenText("", name.c_str(), "ps"), "r");   // 258 characters fit
    // 260 characters and ".ps" make 263, which is too long for a path buffer, so Open gives null
    // instead of searching for a shortened name.
    std::string longer(260, 'n');
    EXPECT_EQ(OpenText("", longer.c_str(), "ps"), "<null>");
    EXPECT_EQ(OpenText(std::string(300, 'd'), "a", "ps"), "<null>");
    EXPECT_EQ(fsys.Open("", nullptr, "ps", fioFLAG_READ), nullptr);
}

TEST_F(FileSystemTest, AdoptedBlocksAndRecordsGoWithClear)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    char* block = static_cast<char*>(dsMalloc(4));
    memcpy(block, "abcd", 4);
    // From here on the system owns the block, so the test must not free it. The record refers to
    // four bytes with no terminator, and its size alone ends the text.
    fsys.AdoptBlock(block);
    fsys.AddRecord("adopted", block, 4, 0, false);
    EXPECT_EQ(OpenText("", "adopted", nullptr), "abcd");
    fsys.Clear();   // frees the block (the address sanitizer reports a leak otherwise)
    EXPECT_EQ(fsys.GetRecordCount(), 0);
    EXPECT_EQ(OpenText("", "adopted", nullptr), "<null>");
}

TEST_F(FileSystemTest, ThreadsOpenFilesWhileRecordsChange)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    Put("data/disk.ps", "from disk");
    fsys.AddSource(Source("data", BuildPackage({{"pkg.ps", "from package", true}})));
    static const char rec[] = "from record";
    fsys.AddRecord("rec.ps", rec, static_cast<int32_t>(strlen(rec)), 0, false);
    ASSERT_TRUE(fioDirCacheAddRoot(data.c_str()));

    constexpr int kReaders = 4, kRounds = 150;
    // The count covers the four readers and the one thread that changes records, so all five start
    // together and their work overlaps.
    std::latch start(kReaders + 1);
    // Readers count mismatches here and the check runs after the joins. The joins must also come
    // before the test returns, since the threads use its locals by reference.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; t++)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; i++) {
                if (OpenText(data, "disk", "ps") != "from disk" || OpenText(data, "pkg", "ps") != "from package" ||
                    OpenText(data, "rec", "ps") != "from record")
                    wrong++;
            }
        });
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; i++) {
            // Seven names are added and removed in turn, and none of them is a name the readers
            // open. Every read must therefore give its usual text, whatever stage the record list
            // is in.
            std::string name = "churn" + std::to_string(i % 7);
            fsys.AddRecord(name.c_str(), rec, 1, 0, false);
            fsys.RemoveSource(name.c_str());
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FileSystemTest, RemoveByMaskTakesOnlyMatchingRecordsAndSources)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    auto source = [](const char* name, uint32_t mask) {
        // The entry's content is the source's own name, so the text read later tells which package
        // answered.
        std::vector<unsigned char> block = BuildPackage({{"f.ps", name}});
        void* copy = dsMalloc(block.size());
        memcpy(copy, block.data(), block.size());
        return fioFILE_SOURCE::Create(name, copy, static_cast<int32_t>(block.size()), true, mask);
    };
    fsys.AddSource(source("level", 0x4));
    fsys.AddSource(source("common", 0x2));
    fsys.AddRecord("a.ps", "a", 1, 0x4, false);
    fsys.AddRecord("b.ps", "b", 1, 0x1, false);
    fioFILE_MEM file;
    file.OpenBuffer(const_cast<char*>("owned"), 5, fioFLAG_READ);
    // This overload registers a file object that the caller already has. It is a local, and the
    // removal by mask below drops the record while the object is still alive.
    fsys.AddRecord("c.ps", &file, 0x6);
    // One shared bit is enough: the package "level" (0x4), record a (0x4) and record c (0x6) go,
    // three in all. "common" (0x2) and b (0x1) share no bit with 0x4 and stay.
    EXPECT_EQ(fsys.RemoveByMask(0x4), 3);
    EXPECT_EQ(fsys.GetSourceCount(), 1);
    EXPECT_EQ(fsys.GetRecordCount(), 1);
    EXPECT_EQ(OpenText("x/common", "f", "ps"), "common");
    EXPECT_EQ(OpenText("x/level", "f", "ps"), "<null>");
    EXPECT_EQ(OpenText("", "b", "ps"), "b");
    EXPECT_EQ(OpenText("", "c", "ps"), "<null>");
    EXPECT_EQ(fsys.RemoveByMask(0x8), 0);

    // Adopted blocks go one by one.
    void* block = dsMalloc(16);
    fsys.AdoptBlock(block);
    int other = 0;
    // An address that was not adopted is refused, and so is the block on the second try below,
    // because the first removal took it off the list.
    EXPECT_FALSE(fsys.RemoveBuffer(&other));
    EXPECT_TRUE(fsys.RemoveBuffer(block));
    EXPECT_FALSE(fsys.RemoveBuffer(block));
}

// A source's name matches at most the directory component's first 259
// characters.
TEST_F(FileSystemTest, LongDirectoryComponentsAreCutAt259Characters)
{
    fioSYSTEM& fsys = fioSYSTEM::Get();
    const std::string name(259, 'p');
    fsys.AddSource(Source(name.c_str(), BuildPackage({{"f.ps", "found"}})));
    EXPECT_EQ(OpenText("x/" + name, "f", "ps"), "found");
    // The component has 262 characters, and its first 259 equal the package name. The next check
    // shows that this is a cut and not a prefix match: 258 characters do not match a name of 259.
    EXPECT_EQ(OpenText("x/" + name + "QQQ", "f", "ps"), "found");
    EXPECT_EQ(OpenText("x/" + std::string(258, 'p'), "f", "ps"), "<null>");
    EXPECT_EQ(OpenText("x/" + std::string(259, 'P'), "f", "ps"), "found");   // case-insensitively
}
