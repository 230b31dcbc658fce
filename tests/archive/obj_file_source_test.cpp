/*
 * Checks how a package held in memory becomes a readable file source and how its entries are
 * found. The tests build a block of bytes with BuildPackage, hand it to Create, then open entries
 * by hash and name and compare the text read back. When the ownership argument is false the block
 * stays with the test, so its vector has to outlive the source. The malformed cases patch bytes of
 * a valid block and expect Create to return null instead of a source.
 */
#include "engine/archive/obj_file_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "engine/os/os_heap.h"
#include "tests/support/test_package.h"

using tvxtest::BuildPackage;
using tvxtest::PACKAGE_FILE;
using tvxtest::ReadAll;
using tvxtest::SetLe32;

namespace {

// Reads one entry whole and closes it again. A failed open gives "<null>" rather than an empty
// string, so a missing entry can be told from an existing one of zero bytes such as "empty.ps".
std::string EntryText(const fioFILE_SOURCE* s, uint32_t hash, const char* name)
{
    fioFILE* f = s->Open(hash, name, fioFLAG_READ);
    if (!f)
        return "<null>";
    std::string text = ReadAll(f);
    fioCloseFile(f);
    return text;
}

}   // namespace

TEST(FileSource, HashIsTheCrcOfTheLowerCaseName)
{
    const char* name = "Levels\\Intro.PS";
    const char* lower = "levels\\intro.ps";
    // The expected value starts from a seed of 0 and covers the characters alone; strlen leaves
    // the terminating zero out of the sum.
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(lower), uInt(strlen(lower))));
    EXPECT_EQ(fioFILE_SOURCE::HashName(name, false), crc);
    EXPECT_EQ(fioFILE_SOURCE::HashName(lower, true), crc);
    EXPECT_NE(fioFILE_SOURCE::HashName(name, true), crc);   // taken as given
    // A name of 1000 characters shows that folding to lower case does not stop at some shorter
    // fixed length.
    std::string longName(1000, 'A');
    std::string longLower(1000, 'a');
    EXPECT_EQ(fioFILE_SOURCE::HashName(longName.c_str(), false), fioFILE_SOURCE::HashName(longLower.c_str(), true));
}

TEST(FileSource, StoredAndPackedEntriesAreFoundByHashAndName)
{
    std::string big(70000, '\0');
    // The i / 7 term keeps the bytes from repeating with a period of 256, so data read from a
    // wrong position shows up in the comparison. At i = 7 the value is 217 + 1 = 218.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>(i * 31 + i / 7);
    std::vector<unsigned char> block = BuildPackage({
        {"a.ps", "alpha"},
        {"big.bin", big, true},
        {"empty.ps", ""},
        {"packed.txt", "packed text packed text packed text", true},
    });
    fioFILE_SOURCE* s = fioFILE_SOURCE::Create("pkg", block.data(), int32_t(block.size()), false, 0x30);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetName(), "pkg");
    EXPECT_EQ(s->GetClassMask(), 0x30u);
    EXPECT_EQ(s->GetEntryCount(), 4);
    struct CASE {
        const char* name;
        std::string expected;
    } cases[] = {
        {"a.ps", "alpha"},
        {"A.PS", "alpha"},
        {"big.bin", big},
        {"empty.ps", ""},
        {"packed.txt", "packed text packed text packed text"},
        {"missing.ps", "<null>"},
    };
    // The hash is taken with folding, so "A.PS" gives the same hash as "a.ps"; the comparison with
    // the stored name has to ignore case as well for that row to pass.
    for (const CASE& c : cases)
        EXPECT_EQ(EntryText(s, fioFILE_SOURCE::HashName(c.name, false), c.name), c.expected) << c.name;
    // A right hash with another name is no match; a null name takes the hash alone.
    EXPECT_EQ(EntryText(s, fioFILE_SOURCE::HashName("a.ps", false), "b.ps"), "<null>");
    EXPECT_EQ(EntryText(s, fioFILE_SOURCE::HashName("a.ps", false), nullptr), "alpha");
    // With four entries the valid indices are 0 to 3, so these two calls probe just outside both
    // ends.
    EXPECT_EQ(s->OpenEntry(-1, fioFLAG_READ), nullptr);
    EXPECT_EQ(s->OpenEntry(4, fioFLAG_READ), nullptr);
    delete s;
}

TEST(FileSource, EqualHashesAreTellApartByTheStoredName)
{
    std::vector<PACKAGE_FILE> files;
    for (const char* n : {"one", "two", "three"}) {
        PACKAGE_FILE f{n, std::string("content of ") + n};
        // Forcing one hash on three entries makes a collision, which leaves the stored name as the
        // only way to pick the right one.
        f.forceHash = true;
        f.hash = 77;
        files.push_back(f);
    }
    files.push_back({"other", "other"});
    std::vector<unsigned char> block = BuildPackage(files);
    fioFILE_SOURCE* s = fioFILE_SOURCE::Create("pkg", block.data(), int32_t(block.size()), false, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EntryText(s, 77, "two"), "content of two");
    EXPECT_EQ(EntryText(s, 77, "THREE"), "content of three");
    EXPECT_EQ(EntryText(s, 77, "one"), "content of one");
    // A mere prefix of "three" is no match, so the whole length of the name counts.
    EXPECT_EQ(EntryText(s, 77, "thre"), "<null>");
    EXPECT_EQ(EntryText(s, 77, nullptr), "content of one");   // the first of the equal hashes
    EXPECT_EQ(EntryText(s, 78, "two"), "<null>");
    delete s;
}

TEST(FileSource, MalformedBlocksAreRefused)
{
    const std::vector<unsigned char> good = BuildPackage({{"a.ps", "alpha"}, {"b.ps", "beta", true}});
    const size_t table = fioFILE_SOURCE_HEADER_SIZE;
    // Returns a copy of the good block with one 32-bit field overwritten, so each case differs
    // from a valid package in a single place.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<unsigned char> b = good;
        SetLe32(b, at, v);
        return b;
    };
    // Two bytes of the little-endian offset are enough here because this block is far smaller than
    // 64 KB.
    uint32_t firstOffset = uint32_t(good[table + 4]) | uint32_t(good[table + 5]) << 8;
    // The table is in hash order: find which entry is the stored one.
    const size_t stored = table + (good[table + 12] == 0 ? 0 : 16);
    // An entry takes 16 bytes, and its field at +12 is 0 when the data is stored unpacked. The two
    // size cases below need to know which entry is which.
    const size_t packed = table + (good[table + 12] == 0 ? 16 : 0);
    std::vector<unsigned char> unsorted = good;
    // Whole entries are exchanged, so each one stays valid in itself and only the hash order is
    // broken.
    std::swap_ranges(unsorted.begin() + table, unsorted.begin() + table + 16, unsorted.begin() + table + 16);
    std::vector<unsigned char> longName = good;
    // The data at an entry's offset begins with a 16-bit name length; 0xFFFF claims 65535
    // characters, far more than the block holds.
    longName[firstOffset] = 0xFF;
    longName[firstOffset + 1] = 0xFF;
    struct CASE {
        const char* what;
        std::vector<unsigned char> block;
        // Some values are chosen to wrap in 32-bit arithmetic. A count of 0xFFFFFFFF gives 16 + 16
        // * 0xFFFFFFFF, which wraps to 0 and would pass a plain comparison with the block's size.
        int32_t size;   // -1: the whole block
    } cases[] = {
        {"too short", good, 15},
        {"magic", with(0, 0x12345678), -1},
        {"version", with(4, 2), -1},
        {"count beyond the block", with(8, 1000), -1},
        {"count overflowing", with(8, 0xFFFFFFFF), -1},
        {"offset beyond the block", with(table + 4, uint32_t(good.size())), -1},
        {"offset far beyond", with(table + 4, 0xFFFFFFF0), -1},
        {"stored size beyond", with(stored + 8, 0x7FFFFFF0), -1},
        {"size of 2 GB", with(table + 8, 0x80000000), -1},
        {"packed size beyond", with(packed + 12, 0x1000), -1},
        {"name beyond", longName, -1},
        {"unsorted", unsorted, -1},
        {"cut short", good, int32_t(good.size()) - 1},
    };
    for (const CASE& c : cases) {
        int32_t size = c.size < 0 ? int32_t(c.block.size()) : c.size;
        EXPECT_EQ(fioFILE_SOURCE::Create("pkg", c.block.data(), size, false, 0), nullptr) << c.what;
    }
    EXPECT_EQ(fioFILE_SOURCE::Create(nullptr, good.data(), int32_t(good.size()), false, 0), nullptr);
    EXPECT_EQ(fioFILE_SOURCE::Create("pkg", nullptr, 100, false, 0), nullptr);

    // An empty package is well formed.
    std::vector<unsigned char> empty = BuildPackage({});
    fioFILE_SOURCE* s = fioFILE_SOURCE::Create("pkg", empty.data(), int32_t(empty.size()), false, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EntryText(s, 0, nullptr), "<null>");
    delete s;
}

TEST(FileSource, OwnedBlockIsFreedWithTheSource)
{
    std::vector<unsigned char> block = BuildPackage({{"a.ps", "alpha"}});
    // The copy comes from dsMalloc because the source is to release it; a vector's own storage
    // could not be handed over, since the vector frees it too.
    void* copy = dsMalloc(block.size());
    memcpy(copy, block.data(), block.size());
    fioFILE_SOURCE* s = fioFILE_SOURCE::Create("pkg", copy, int32_t(block.size()), true, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EntryText(s, fioFILE_SOURCE::HashName("a.ps", false), "a.ps"), "alpha");
    delete s;   // the address sanitizer reports the block if it stays
}

// Version 2 entries list their parts; the file is the last one, stored or
// packed, and an aligned open reads a 16-byte aligned copy.
TEST(FileSource, AnEntryOfSeveralPartsShowsItsLastPart)
{
    std::string first(70000, 'x');
    PACKAGE_FILE packed{"parts.bin", "the last part", true};
    packed.earlier = {first, "second"};
    PACKAGE_FILE stored{"stored.bin", "tail", false};
    stored.earlier = {"head-"};
    std::vector<unsigned char> block = BuildPackage({packed, stored, {"one.txt", "whole"}}, fioFILE_SOURCE_VERSION);
    fioFILE_SOURCE* s = fioFILE_SOURCE::Create("pkg", block.data(), int32_t(block.size()), false, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetVersion(), fioFILE_SOURCE_VERSION);
    EXPECT_EQ(EntryText(s, fioSOURCE::HashName("parts.bin", false), "parts.bin"), "the last part");
    EXPECT_EQ(EntryText(s, fioSOURCE::HashName("stored.bin", false), "stored.bin"), "tail");
    EXPECT_EQ(EntryText(s, fioSOURCE::HashName("one.txt", false), "one.txt"), "whole");

    fioFILE* f = s->Open(fioSOURCE::HashName("parts.bin", false), "parts.bin", fioFLAG_READ | fioFLAG_ALIGNED);
    ASSERT_NE(f, nullptr);
    // GetAlignedCopy is reached through the archive file type, so the cast also checks which kind
    // of file the open returned.
    auto* archive = dynamic_cast<fioFILE_ARCHIVE*>(f);
    ASSERT_NE(archive, nullptr);
    ASSERT_NE(archive->GetAlignedCopy(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(archive->GetAlignedCopy()) % 16, 0u);
    // "the last part" has 13 characters; the earlier parts of 70000 and 6 bytes do not count
    // towards the size.
    EXPECT_EQ(f->GetSize(), 13);
    EXPECT_EQ(ReadAll(f), "the last part");
    // The aligned request is not carried over into the flags of the opened file.
    EXPECT_EQ(f->GetFlags() & fioFLAG_ALIGNED, 0u);
    fioCloseFile(f);
    delete s;

    // A part list that does not add up to the entry's size is refused.
    std::vector<unsigned char> bad = block;
    // The first table entry starts at byte 16. Three bytes of its offset are read because a part
    // of 70000 bytes can push later offsets past 65535.
    const uint32_t offset = uint32_t(bad[16 + 4]) | uint32_t(bad[16 + 5]) << 8 | uint32_t(bad[16 + 6]) << 16;
    const uint32_t nameLength = uint32_t(bad[offset]) | uint32_t(bad[offset + 1]) << 8;
    // After the name come a 16-bit part count and then the first part's size. No entry here begins
    // with a part of one byte (they are 70000, 5 and 5), so writing 1 breaks the sum whichever
    // entry sorts first.
    SetLe32(bad, offset + 2 + nameLength + 2, 1);
    EXPECT_EQ(fioFILE_SOURCE::Create("pkg", bad.data(), int32_t(bad.size()), false, 0), nullptr);
    // A part count of 0 too.
    bad = block;
    // Starting again from the intact block leaves the zero count as the only defect; both bytes of
    // the 16-bit field are cleared.
    bad[offset + 2 + nameLength] = 0;
    bad[offset + 2 + nameLength + 1] = 0;
    EXPECT_EQ(fioFILE_SOURCE::Create("pkg", bad.data(), int32_t(bad.size()), false, 0), nullptr);
}
