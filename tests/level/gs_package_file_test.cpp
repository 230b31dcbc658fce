// The package directory, the package list's head and "TexturesInfo"
// records: what a sound file gives, and every count, length, offset and
// size that points past the end refused before it is used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_package_file.h"

namespace {

using BYTES = std::vector<uint8_t>;

// The least significant byte goes out first, whatever the host's own byte order: 0x7FFFFFFF
// becomes FF FF FF 7F.
void U32(BYTES& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// A name is a 4-byte length and then its characters, with no terminator. A length of 0 or more
// replaces the real one while the characters stay as given, so a test can write a name that claims
// more bytes than follow it.
void Name(BYTES& out, const std::string& name, int64_t length = -1)
{
    U32(out, length >= 0 ? uint32_t(length) : uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}
// Four characters, zero-padded.
void Tag(BYTES& out, const std::string& tag)
{
    for (size_t i = 0; i < 4; ++i)
        out.push_back(uint8_t(i < tag.size() ? tag[i] : 0));
}

// One directory entry as a test wants it written, sound or not. On file it takes 24 bytes plus the
// name's characters, so "Stone" makes 29 and "a" makes 25. A nameLength of -1 writes the true
// length.
struct ENTRY {
    uint32_t offset;
    uint32_t size;
    std::string name;
    int64_t nameLength = -1;
    uint32_t kind = 6;
    const char* language = "";
    const char* variant = "";
};

// The count is written as given and not compared with the entries, so a test can claim 1000 and
// supply one. Offsets are not worked out here either: the caller counts the directory's bytes and
// gives offsets from the start of the file.
BYTES Package(uint32_t count, const std::vector<ENTRY>& entries, size_t tail)
{
    BYTES out;
    U32(out, count);
    for (const ENTRY& e : entries) {
        U32(out, e.offset);
        U32(out, e.size);
        Name(out, e.name, e.nameLength);
        U32(out, e.kind);
        Tag(out, e.language);
        Tag(out, e.variant);
    }
    out.resize(out.size() + tail, 0xAB);
    return out;
}

struct MEM {
    // `bytes` is declared before `file`, so it is destroyed after it and the buffer outlives the
    // file opened on it. Keep that order.
    explicit MEM(BYTES b) : bytes(std::move(b)) { file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ); }
    BYTES bytes;
    fioFILE_MEM file;
};

TEST(GsPackageFile, TheDirectoryReadsItsEntriesWithLowercasedNames)
{
    // A directory of 4 + 2 * 29 bytes, 20 bytes of blocks after it.
    MEM mem(Package(2, {{62, 8, "Stone", -1, 6, "en", ""}, {70, 0, "crate", -1, 12, "", "x360"}}, 20));
    dsVECTOR<gsPACKAGE_ENTRY> entries;
    // Guards the offsets written by hand above: the first block covers bytes 62 to 69, and the
    // second, of size 0, starts at 70.
    ASSERT_EQ(mem.bytes.size(), 82u);
    ASSERT_TRUE(gsReadPackageDirectory(mem.file, entries));
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_STREQ(entries[0].name.CStr(), "stone");
    EXPECT_EQ(entries[0].offset, 62u);
    EXPECT_EQ(entries[0].size, 8u);
    EXPECT_EQ(entries[0].kind, 6);
    EXPECT_STREQ(entries[0].language, "en");
    EXPECT_STREQ(entries[0].variant, "");
    EXPECT_EQ(entries[1].kind, 12);
    EXPECT_STREQ(entries[1].variant, "x360");
}

// Each damage is refused with no entry kept, whatever was read before it.
TEST(GsPackageFile, ADirectoryPointingPastTheEndIsRefused)
{
    // Inside every file below: the first 4 bytes.
    const ENTRY good{0, 4, "a"};
    // With a tail of 8, a file of one entry named "a" has 4 + 25 + 8 = 37 bytes. Offset 30 is
    // inside it, and only the sum with size 100 passes the end. With size 0xFFFFFFF0 the sum wraps
    // to 14 in 32 bits, which looks in range, so the check must not rely on a plain 32-bit
    // addition.
    const struct {
        const char* what;
        BYTES bytes;
    } cases[] = {
        {"count beyond the file", Package(1000, {good}, 8)},
        {"count of -1", Package(0xFFFFFFFF, {good}, 8)},
        {"offset past the end", Package(2, {good, {1000, 0, "b"}}, 8)},
        {"size past the end", Package(1, {{30, 100, "a"}}, 8)},
        {"offset and size wrapping", Package(1, {{30, 0xFFFFFFF0, "a"}}, 8)},
        {"name length past the end", Package(1, {{0, 0, "a", 0x7FFFFFFF}}, 8)},
        {"entry cut short",
         [&] {
             BYTES b = Package(1, {good}, 0);
             // The 29 bytes become 26, so the file ends after the first byte of the variant tag.
             b.resize(b.size() - 3);
             return b;
         }()},
        {"empty file", BYTES()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MEM mem(c.bytes);
        dsVECTOR<gsPACKAGE_ENTRY> entries;
        // An entry already in the list shows that a failed read empties it too, instead of leaving
        // old entries behind.
        entries.Push(gsPACKAGE_ENTRY());
        EXPECT_FALSE(gsReadPackageDirectory(mem.file, entries));
        EXPECT_EQ(entries.Count(), 0);
    }
}

TEST(GsPackageFile, TheListHeadIsBoundedByTheFile)
{
    BYTES good;
    Name(good, "shared");
    const std::string text = "Textures = [\"stone\"]\n";
    good.insert(good.end(), text.begin(), text.end());
    MEM mem(good);
    dsSTRING name;
    ASSERT_TRUE(gsReadPackageListHead(mem.file, name));
    EXPECT_STREQ(name.CStr(), "shared");
    // The read stops right after the name, so the list's text is still there for whoever parses it
    // next.
    EXPECT_EQ(mem.file.GetBytesLeft(), int32_t(text.size()));

    BYTES empty;
    Name(empty, "");
    MEM emptyName(empty);
    // An empty name is valid. `name` still holds "shared" here, so the read has to overwrite it.
    EXPECT_TRUE(gsReadPackageListHead(emptyName.file, name));
    EXPECT_TRUE(name.IsEmpty());

    // The text after the length field is 21 bytes. A length of 28 overruns it by 7, and 0x7FFFFFFF
    // would overflow a signed 32-bit sum with the file position.
    for (const uint32_t length : {0x7FFFFFFFu, uint32_t(text.size()) + 7u}) {
        BYTES bad;
        Name(bad, "", length);
        bad.insert(bad.end(), text.begin(), text.end());
        MEM badMem(bad);
        EXPECT_FALSE(gsReadPackageListHead(badMem.file, name)) << length;
    }
}

TEST(GsPackageFile, TextureInfoRecordsReadToTheEndAndAShortOneFails)
{
    BYTES one;
    Name(one, "stone");
    for (uint32_t v = 1; v <= 7; ++v)
        U32(one, v * 10);
    BYTES two = one;
    two.insert(two.end(), one.begin(), one.end());
    MEM mem(two);
    dsVECTOR<gsTEXTURE_INFO_RECORD> records;
    ASSERT_TRUE(gsReadTextureInfoRecords(mem.file, records));
    ASSERT_EQ(records.Count(), 2);
    EXPECT_STREQ(records[1].name.CStr(), "stone");
    EXPECT_EQ(records[1].values[6], 70);

    BYTES cut = two;
    // Each record is 4 + 5 + 28 = 37 bytes and no count precedes them. At 73 bytes the second
    // lacks the last byte of its seventh value. Unlike the directory, the records read before the
    // damage are kept; the two from the earlier read are not.
    cut.resize(cut.size() - 1);
    MEM cutMem(cut);
    EXPECT_FALSE(gsReadTextureInfoRecords(cutMem.file, records));
    EXPECT_EQ(records.Count(), 1);

    BYTES longName;
    // The name claims 65536 bytes, but only 28 follow, as many as the seven values alone would
    // take.
    Name(longName, "", 0x10000);
    longName.resize(longName.size() + 28, 0);
    MEM longMem(longName);
    EXPECT_FALSE(gsReadTextureInfoRecords(longMem.file, records));
    EXPECT_EQ(records.Count(), 0);

    const gsTEXTURE_INFO_RECORD fresh;
    EXPECT_EQ(fresh.values[3], 1);
    EXPECT_EQ(fresh.values[6], 0);
}

}   // namespace

namespace {

// What the writer lays out the reader gives back, each block at its offset.
TEST(GsPackageFile, AWrittenPackageReadsBack)
{
    // The entries get no offset or size in this test, so those read back have to come from the
    // writer's own layout of the blocks.
    dsVECTOR<gsPACKAGE_ENTRY> entries;
    dsVECTOR<dsVECTOR<uint8_t>> blocks;
    const char* const names[] = {"stone", "crate", "empty"};
    for (int i = 0; i < 3; ++i) {
        gsPACKAGE_ENTRY e;
        e.name = names[i];
        e.kind = 6 + i;
        std::snprintf(e.language, sizeof e.language, "%s", i == 1 ? "en" : "");
        entries.Push(e);
        dsVECTOR<uint8_t> block;
        // The blocks hold 6, 3 and 0 bytes, so the last entry covers an empty block.
        for (int b = 0; b < (2 - i) * 3; ++b)
            block.Push(uint8_t('a' + i));
        blocks.Push(block);
    }
    dsVECTOR<uint8_t> bytes = gsWritePackage(entries, blocks);
    ASSERT_FALSE(bytes.IsEmpty());
    fioFILE_MEM file;
    file.OpenBuffer(bytes.Data(), bytes.Count(), fioFLAG_READ);
    dsVECTOR<gsPACKAGE_ENTRY> read;
    ASSERT_TRUE(gsReadPackageDirectory(file, read));
    ASSERT_EQ(read.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(read[i].name.CStr(), names[i]);
        EXPECT_EQ(read[i].kind, 6 + i);
        EXPECT_STREQ(read[i].language, i == 1 ? "en" : "");
        ASSERT_EQ(read[i].size, uint32_t(blocks[i].Count()));
        for (uint32_t b = 0; b < read[i].size; ++b)
            EXPECT_EQ(bytes[int32_t(read[i].offset + b)], uint8_t('a' + i));
    }
    // Three entries with two blocks cannot be paired, and the writer reports that by returning no
    // bytes.
    blocks.Pop();
    EXPECT_TRUE(gsWritePackage(entries, blocks).IsEmpty());
}

}   // namespace
