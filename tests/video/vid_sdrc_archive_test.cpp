/*
 * Checks the file that LOCAL_ARCHIVE keeps on disk, from a first save to loads that must be
 * refused. The fixture saves a small sample, and the tests open it again under an equal, reordered
 * or smaller define table, or after a source stamp has changed. Damaged bytes take two routes:
 * straight into ReadLocalArchiveFile for the exact error, and through Open, which must leave an
 * archive with no entries. Tests that load or patch the sample need WriteSample to have run first.
 */
#include "engine/video/vid_sdrc_archive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/video/vid_pass.h"

namespace {

namespace fs = std::filesystem;
using vid_sdrc::LOCAL_ARCHIVE;

// Source stamps as the shader cache would answer them.
class ArcStamps final : public vid_sdrc::ARCHIVE_OWNER {
public:
    uint32_t GetSourceStamp(const char* fileName) override
    {
        auto found = stamps.find(fileName);
        return found == stamps.end() ? 0 : found->second;
    }
    std::map<std::string, uint32_t> stamps{{"a.vsh", 0x11}, {"common.fxh", 0x22}};
};

vidPASS_DEFINES ArcDefines(std::vector<std::pair<int32_t, const char*>> names)
{
    vidPASS_DEFINES table;
    for (const auto& [index, name] : names)
        vidRegisterPassDefine(table, index, name, vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    return table;
}

struct ArcMask {
    uint32_t words[vid_sdrc::SDR_MASK_WORDS] = {};
    // Not explicit, so a call can pass a braced list such as {5, 9} where a mask is expected. Bit
    // 9 sets 1 << 9 in word 0, bit 33 would set 1 << 1 in word 1.
    ArcMask(std::initializer_list<int> bits)
    {
        for (int bit : bits)
            words[bit / 32] |= 1u << (bit % 32);
    }
};

std::string ArcFound(const LOCAL_ARCHIVE& archive, const ArcMask& mask, int32_t kind)
{
    dsVECTOR<uint8_t> out;
    if (!archive.Find(mask.words, kind, out))
        return "<none>";
    return std::string(reinterpret_cast<const char*>(out.begin()), size_t(out.Count()));
}

std::vector<uint8_t> ArcReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ArcWriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct SdrcLocalArchive : ::testing::Test {
    void SetUp() override
    {
        // The process id keeps test processes that run at once out of each other's folder. Neither
        // folder level is made here, so the first Save has to make both.
        root = fs::path(::testing::TempDir()) / ("sdrc_archive_" + std::to_string(getpid()));
        fs::remove_all(root);
        path = (root / "local" / "local_3_0_basic.sdrc").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // An archive of `defines` with three variants and two stamps, saved.
    void WriteSample(const vidPASS_DEFINES& defines)
    {
        LOCAL_ARCHIVE archive(&stamps, &defines);
        archive.Open(path.c_str());
        EXPECT_EQ(archive.GetEntryCount(), 0);
        // Variants and stamps are added in the reverse of their sorted order, so the order seen
        // after loading comes from the archive and not from these calls.
        archive.Add(ArcMask{0, 1}.words, 0, "skin fog", 8);
        archive.Add(ArcMask{1}.words, 1, "fog", 3);
        archive.Add(ArcMask{}.words, 1, "plain", 5);
        archive.AddIncludeStamp("common.fxh", 0x22);
        archive.AddIncludeStamp("a.vsh", 0x11);
        // Had 0x99 replaced the first stamp, the owner's answer of 0x11 would no longer match and
        // the sample would load empty.
        archive.AddIncludeStamp("a.vsh", 0x99);   // kept at its first stamp
        // ASSERT_TRUE returns from this helper alone, which is why the helper must be void; the
        // calling test goes on after a failed save.
        ASSERT_TRUE(archive.Save());              // the folder is made
        EXPECT_FALSE(archive.IsDirty());
    }

    fs::path root;
    std::string path;
    ArcStamps stamps;
};

TEST_F(SdrcLocalArchive, SavedVariantsLoadBackByMaskAndKind)
{
    const vidPASS_DEFINES defines = ArcDefines({{0, "SKIN"}, {1, "FOG"}});
    WriteSample(defines);
    LOCAL_ARCHIVE archive(&stamps, &defines);
    archive.Open(path.c_str());
    ASSERT_EQ(archive.GetEntryCount(), 3);
    EXPECT_FALSE(archive.IsDirty());
    EXPECT_EQ(ArcFound(archive, {0, 1}, 0), "skin fog");
    EXPECT_EQ(ArcFound(archive, {1}, 1), "fog");
    EXPECT_EQ(ArcFound(archive, {}, 1), "plain");   // the zero-length bit list
    EXPECT_EQ(ArcFound(archive, {0, 1}, 1), "<none>");
    EXPECT_EQ(ArcFound(archive, {0}, 0), "<none>");
    ASSERT_EQ(archive.GetIncludeCount(), 2);
    EXPECT_STREQ(archive.GetInclude(0).name.CStr(), "a.vsh");
    EXPECT_EQ(archive.GetInclude(0).stamp, 0x11u);
    EXPECT_STREQ(archive.GetInclude(1).name.CStr(), "common.fxh");

    // Sorted by mask, then kind.
    EXPECT_EQ(archive.GetEntry(0).mask[0], 0u);
    EXPECT_EQ(archive.GetEntry(1).mask[0], 2u);
    EXPECT_EQ(archive.GetEntry(2).mask[0], 3u);

    // A miss leaves the output alone.
    dsVECTOR<uint8_t> out;
    // A byte put in beforehand shows whether a miss clears or overwrites the vector.
    out.Push(5);
    EXPECT_FALSE(archive.Find(ArcMask{7}.words, 0, out));
    EXPECT_EQ(out.Count(), 1);
}

TEST_F(SdrcLocalArchive, DefinesReorderedLoadRemapped)
{
    WriteSample(ArcDefines({{0, "SKIN"}, {1, "FOG"}}));
    // The file stores define names, so a load can move bits to new slots: SKIN goes from 0 to 9
    // and FOG from 1 to 5, and mask 0x3 becomes 0x220. Slots 0 and 1 have no name here, so the old
    // mask finds nothing.
    const vidPASS_DEFINES reordered = ArcDefines({{3, "LIGHTS"}, {5, "FOG"}, {9, "SKIN"}});
    LOCAL_ARCHIVE archive(&stamps, &reordered);
    archive.Open(path.c_str());
    ASSERT_EQ(archive.GetEntryCount(), 3);
    EXPECT_EQ(ArcFound(archive, {5, 9}, 0), "skin fog");
    EXPECT_EQ(ArcFound(archive, {5}, 1), "fog");
    EXPECT_EQ(ArcFound(archive, {0, 1}, 0), "<none>");
}

TEST_F(SdrcLocalArchive, AnUnknownDefineLoadsEmptyAndTheNextSaveRewritesIt)
{
    WriteSample(ArcDefines({{0, "SKIN"}, {1, "FOG"}}));
    const vidPASS_DEFINES fewer = ArcDefines({{0, "SKIN"}});
    LOCAL_ARCHIVE archive(&stamps, &fewer);
    archive.Open(path.c_str());
    // FOG is in the file's name table but not in this pass, and that drops the whole archive, even
    // the "plain" variant that uses no define.
    EXPECT_EQ(archive.GetEntryCount(), 0);
    EXPECT_EQ(archive.GetIncludeCount(), 0);
    EXPECT_TRUE(archive.Save());   // nothing compiled yet: the file stays
    archive.Add(ArcMask{0}.words, 0, "skin", 4);
    ASSERT_TRUE(archive.Save());

    LOCAL_ARCHIVE again(&stamps, &fewer);
    again.Open(path.c_str());
    ASSERT_EQ(again.GetEntryCount(), 1);
    EXPECT_EQ(ArcFound(again, {0}, 0), "skin");
}

TEST_F(SdrcLocalArchive, AChangedSourceStampEmptiesTheArchive)
{
    const vidPASS_DEFINES defines = ArcDefines({{0, "SKIN"}, {1, "FOG"}});
    WriteSample(defines);
    stamps.stamps["common.fxh"] = 0x23;
    LOCAL_ARCHIVE archive(&stamps, &defines);
    archive.Open(path.c_str());
    EXPECT_EQ(archive.GetEntryCount(), 0);
    EXPECT_EQ(archive.GetIncludeCount(), 0);
    // Without an owner no stamp can be checked: nothing is trusted.
    LOCAL_ARCHIVE orphan(nullptr, &defines);
    orphan.Open(path.c_str());
    EXPECT_EQ(orphan.GetEntryCount(), 0);
}

TEST_F(SdrcLocalArchive, DamagedFilesLoadEmptyAndSayWhy)
{
    const vidPASS_DEFINES defines = ArcDefines({{0, "SKIN"}, {1, "FOG"}});
    WriteSample(defines);
    const std::vector<uint8_t> good = ArcReadFile(path);
    vid_sdrc::LOCAL_ARCHIVE_FILE file;
    std::string error;
    ASSERT_TRUE(vid_sdrc::ReadLocalArchiveFile(good.data(), good.size(), file, error)) << error;
    ASSERT_EQ(file.entries.size(), 3u);

    // Every cut of the file is damaged; some of them go through the archive.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(vid_sdrc::ReadLocalArchiveFile(good.data(), cut, file, error)) << cut;
    // The cuts end in different parts of the layout given below: 0 is an empty file, 3 falls in
    // the version, 20 in the first stamp, 500 among the define names, 830 in the first entry's
    // size, and the last drops one byte of bytecode.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), size_t(500), size_t(830), good.size() - 1}) {
        ArcWriteFile(path, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)));
        LOCAL_ARCHIVE archive(&stamps, &defines);
        archive.Open(path.c_str());
        EXPECT_EQ(archive.GetEntryCount(), 0) << cut;
    }

    // Offsets in the sample: version 0, include count 4, "a.vsh" 8..16,
    // stamp 17, "common.fxh" 21..34, stamp 35, slot count 39, names from 43
    // ("SKIN" 8 bytes, "FOG" 7, 190 empty ones of 4), entry count 818, first
    // entry at 822: kind, bit-list length 823, its bytes 827...
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(at));
        return copy;
    };
    // Stops the test if the layout has moved, since the patches below would then hit other bytes
    // than intended.
    ASSERT_EQ(good[822], 1);   // the first entry: pixel, no bits ("plain")
    // Numbers are little-endian: 6, 1, 0, 0 reads as 0x106 = 262. Counts of 0x7FFFFFFF and
    // 0xFFFFFFFF cover the largest signed value and -1. The 0xC1 patch claims 193 bit bytes from
    // offset 827, which runs past the 868-byte sample, so the end of the file is reported and not
    // the count.
    const struct {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {patched(0, {6, 1, 0, 0}), "version 262, not 261"},
        {patched(4, {0xFF, 0xFF, 0xFF, 0x7F}), "include count past the end"},
        {patched(4, {0xFF, 0xFF, 0xFF, 0xFF}), "include count past the end"},
        {patched(8, {0, 0xF0, 0, 0}), "include 0 past the end"},
        {patched(39, {191, 0, 0, 0}), "define slot count 191, not 192"},
        {patched(818, {0, 0, 0, 0x10}), "entry count past the end"},
        {patched(822, {2}), "entry 0: kind 2"},
        {patched(823, {0xC1, 0, 0, 0}), "entry 0 past the end"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(vid_sdrc::ReadLocalArchiveFile(c.bytes.data(), c.bytes.size(), file, error)) << c.reason;
        EXPECT_EQ(error, c.reason);
        ArcWriteFile(path, c.bytes);
        LOCAL_ARCHIVE archive(&stamps, &defines);
        archive.Open(path.c_str());
        EXPECT_EQ(archive.GetEntryCount(), 0) << c.reason;
    }
}

TEST_F(SdrcLocalArchive, BitListsAndSizesAreChecked)
{
    // Built by hand: one entry with the given bit list and size.
    auto build = [](std::vector<uint8_t> bits, int32_t size, size_t codeBytes) {
        // The size parameter is what the entry claims and codeBytes is what really follows it, so
        // a case can make the two disagree.
        std::vector<uint8_t> out;
        auto word = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        word(261);
        word(0);
        word(192);
        for (int i = 0; i < 192; ++i) {
            const char* name = i == 0 ? "SKIN" : (i == 1 ? "FOG" : "");
            word(uint32_t(std::strlen(name)));
            out.insert(out.end(), name, name + std::strlen(name));
        }
        word(1);
        out.push_back(0);
        word(uint32_t(bits.size()));
        out.insert(out.end(), bits.begin(), bits.end());
        word(uint32_t(size));
        out.resize(out.size() + codeBytes, 0xAB);
        return out;
    };
    // A bit byte is the slot number plus one: 1 is SKIN, 2 is FOG, 3 lands on an unnamed slot, 193
    // is beyond the table and 0 is no slot at all. The list of 193 bytes is fully present here, so
    // its count is what gets reported. A size equal to the 1048576 limit passes and one more
    // fails, though all its bytes are there.
    const struct {
        std::vector<uint8_t> bytes;
        const char* reason;   // null: good
    } cases[] = {
        {build({1, 2}, 2, 2), nullptr},
        {build({0}, 2, 2), "entry 0: bit byte 0 names no define"},
        {build({3}, 2, 2), "entry 0: bit byte 3 names no define"},
        {build({193}, 2, 2), "entry 0: bit byte 193 names no define"},
        {build(std::vector<uint8_t>(193, 1), 2, 2), "entry 0: 193 bits"},
        {build({1}, -1, 2), "entry 0: bytecode past the end"},
        {build({1}, 3, 2), "entry 0: bytecode past the end"},
        {build({1}, 0x100001, 0x100001), "entry 0: 1048577 bytes, over 1048576"},
        {build({1}, 0x100000, 0x100000), nullptr},
    };
    for (const auto& c : cases) {
        vid_sdrc::LOCAL_ARCHIVE_FILE file;
        std::string error;
        const bool ok = vid_sdrc::ReadLocalArchiveFile(c.bytes.data(), c.bytes.size(), file, error);
        EXPECT_EQ(ok, c.reason == nullptr) << (c.reason ? c.reason : "good");
        if (c.reason) {
            EXPECT_EQ(error, c.reason);
        }
    }
}

TEST_F(SdrcLocalArchive, AFailedSaveStaysDirty)
{
    const vidPASS_DEFINES defines = ArcDefines({{0, "SKIN"}});
    fs::create_directories(root);
    // A regular file stands where the archive's folder would have to be, so Save can't make that
    // folder. The temporary stream closes at the end of the statement, leaving the file in place.
    std::ofstream(root / "a_file") << "x";
    LOCAL_ARCHIVE archive(&stamps, &defines);
    archive.Open((root / "a_file" / "local.sdrc").string().c_str());
    archive.Add(ArcMask{0}.words, 0, "skin", 4);
    EXPECT_FALSE(archive.Save());
    EXPECT_TRUE(archive.IsDirty());
}

}   // namespace
