/*
 * Each test builds the bytes of a packers.dat in memory, imports them into the process-wide packer
 * registry and checks both the result and the signature left in that registry. The PackerImport
 * helpers append integers and length-prefixed texts to a byte vector, and PackerImportFile frames
 * them with header and checksum. The fixture gives the loader a temporary search directory, so the
 * scripts saved by Write take part in the signature. As the registry outlives a test, TearDown
 * clears its keyed packers and signature.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/ps/ps_loader.h"

namespace {

namespace fs = std::filesystem;
using BYTES = std::vector<unsigned char>;

// Appends the low byte first: 5000 (0x1388) becomes 88 13 00 00. Shifting as unsigned keeps
// negative values well defined.
void PackerImportInt(BYTES& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// The length prefix leaves out the terminating zero, which is not written either:
// "IMPORT_TEST::first" takes 4 + 18 bytes.
void PackerImportText(BYTES& b, const char* text)
{
    PackerImportInt(b, int32_t(std::strlen(text)));
    b.insert(b.end(), text, text + std::strlen(text));
}

// Passing one call's result as the next call's start gives the checksum of both buffers joined; 0
// starts afresh.
uint32_t PackerImportCrc(uint32_t start, const void* bytes, size_t size)
{
    return uint32_t(crc32(uLong(start), static_cast<const Bytef*>(bytes), uInt(size)));
}

// Version, count, the entries' bytes, and the right checksum.
BYTES PackerImportFile(int32_t count, const BYTES& entries, int32_t version = mp::kPackerFileVersion)
{
    BYTES out;
    PackerImportInt(out, version);
    PackerImportInt(out, count);
    out.insert(out.end(), entries.begin(), entries.end());
    // The checksum covers version, count and entries but not itself, so it has to be appended
    // last. A wrong version or count still gets a matching checksum.
    PackerImportInt(out, int32_t(PackerImportCrc(0, out.data(), out.size())));
    return out;
}

class PackerImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        dsSTATISTICS_REGISTRY::Instance().RegisterAll();
        ASSERT_TRUE(mp::PACKER_REGISTRY::Instance().Init());
        // The process id keeps test processes running at the same time out of each other's files.
        m_root = fs::temp_directory_path() / ("tvx_packer_import_" + std::to_string(::getpid()));
        fs::create_directories(m_root);
        psLoaderCreate();
        psLOADER::Get()->AddSearchDirectory(m_root.c_str(), false);
        Write("mp_strid_dict.ps", "Dictionaries { names = [\"alpha\", \"beta\"] }\n");
        Write("mp_paramsync.ps", "{ numcalls = 1; { name = \"who\"; type = 11 } }\n");
    }
    void TearDown() override
    {
        psLoaderDestroy();
        mp::PACKER_REGISTRY::Instance().ReleaseKeyedPackers();
        mp::PACKER_REGISTRY::Instance().SetStatisticsSignature(0);
        fs::remove_all(m_root);
    }
    void Write(const char* name, const std::string& text) { std::ofstream(m_root / name, std::ios::binary) << text; }
    mp::PACKER_FILE_RESULT Import(const BYTES& bytes)
    {
        const fs::path path = m_root / "packers.dat";
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the import opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return mp::ImportPackers(mp::PACKER_REGISTRY::Instance(), path.c_str());
    }
    uint32_t Signature() const { return mp::PACKER_REGISTRY::Instance().GetStatisticsSignature(); }

    fs::path m_root;
};

TEST_F(PackerImportTest, AnEmptyFileSignsWithTheTwoScriptsAndFollowsTheirEdits)
{
    const BYTES file = PackerImportFile(0, {});
    uint32_t stored = 0;
    std::memcpy(&stored, file.data() + file.size() - 4, 4);
    // The scripts' texts as the include preprocessor gives them: with one
    // more line feed at the end.
    const std::string dict = "Dictionaries { names = [\"alpha\", \"beta\"] }\n\n";
    const std::string params = "{ numcalls = 1; { name = \"who\"; type = 11 } }\n\n";
    const mp::PACKER_FILE_RESULT read = Import(file);
    EXPECT_TRUE(read.checksumOk);
    EXPECT_EQ(read.read, 0);
    // The order counts: the file's stored checksum seeds the dictionary script's, and that result
    // seeds the parameter script's.
    const uint32_t expected =
        PackerImportCrc(PackerImportCrc(stored, dict.data(), dict.size()), params.data(), params.size());
    EXPECT_EQ(Signature(), expected);
    EXPECT_STREQ(mp::PackerImportSummary(read, mp::PACKER_REGISTRY::Instance()).CStr(),
                 (std::string("packers.dat: 0 entries, signature 0x") +
                  [&] {
                      char hex[16];
                      // Padding to eight digits keeps leading zeros; with the terminator that is 9
                      // of the 16 chars.
                      std::snprintf(hex, sizeof hex, "%08X", expected);
                      return std::string(hex);
                  }())
                     .c_str());

    Write("mp_paramsync.ps", "{ numcalls = 1; { name = \"who\"; type = 6 } }\n");
    Import(file);
    EXPECT_NE(Signature(), expected);

    // Without the scripts the signature is the file's own checksum.
    fs::remove(m_root / "mp_strid_dict.ps");
    fs::remove(m_root / "mp_paramsync.ps");
    Import(file);
    EXPECT_EQ(Signature(), stored);
}

TEST_F(PackerImportTest, ANullPackerEntryHasAnEmptyBlock)
{
    // No block bytes stand between the two entries, so a reader that consumed some for the null
    // packer would misread the second key.
    BYTES entries;
    PackerImportText(entries, "IMPORT_TEST::a_null");
    PackerImportText(entries, "mp::PACKER_NULL_INT32");
    PackerImportText(entries, "IMPORT_TEST::b_default");
    PackerImportText(entries, "mp::PACKER_DEFAULT_BYTE");
    const mp::PACKER_FILE_RESULT read = Import(PackerImportFile(2, entries));
    EXPECT_EQ(read.read, 2);
    EXPECT_EQ(read.error.Length(), 0);
    ASSERT_EQ(read.packers.size(), 2u);
    EXPECT_STREQ(read.packers[1]->GetName().GetStr(), "IMPORT_TEST::b_default");
    EXPECT_NE(Signature(), 0u);
}

TEST_F(PackerImportTest, BadFilesStopAtTheBadEntryKeepWhatCameBeforeAndSignZero)
{
    BYTES good;
    PackerImportText(good, "IMPORT_TEST::first");
    PackerImportText(good, "mp::PACKER_NULL_INT32");
    struct CASE {
        const char* what;
        BYTES file;
        int32_t kept;
        const char* error;   // the start of the refusal; null: no entry read
    };
    // The count is independent of the entries, so the header can promise 40 while only one is
    // present.
    const auto withSecond = [&](const BYTES& second, int32_t count = 2) {
        BYTES entries = good;
        entries.insert(entries.end(), second.begin(), second.end());
        return PackerImportFile(count, entries);
    };
    BYTES unknown;
    PackerImportText(unknown, "IMPORT_TEST::second");
    PackerImportText(unknown, "mp::NO_SUCH_PACKER");
    BYTES longKey;
    // The prefix promises 5000 bytes of key, but one follows.
    PackerImportInt(longKey, 5000);
    longKey.push_back('k');
    BYTES shortBlock;
    PackerImportText(shortBlock, "IMPORT_TEST::second");
    // Nothing is added after the factory name, so the packer's block is missing.
    PackerImportText(shortBlock, "mp::STATISTICS_PACKER_HUFFMAN_BYTE");
    BYTES truncated = withSecond({}, 1);
    // Removes the 4 checksum bytes and the last 5 of the factory name, leaving 16 letters where
    // its prefix says 21.
    truncated.resize(truncated.size() - 9);
    const CASE cases[] = {
        {"another version", PackerImportFile(1, good, 3), 0, nullptr},
        {"truncated", truncated, 0, "entry 0:"},
        {"a count above what the file holds", withSecond({}, 40), 1, "entry 1:"},
        {"a key length past the end", withSecond(longKey), 1, "entry 1:"},
        {"an unknown factory", withSecond(unknown), 1, "entry 1:"},
        {"a block shorter than its packer reads", withSecond(shortBlock), 1, "entry 1:"},
    };
    for (const CASE& c : cases) {
        // The cases share the key IMPORT_TEST::first, so packers kept from the previous case must
        // go first.
        mp::PACKER_REGISTRY::Instance().ReleaseKeyedPackers();
        const mp::PACKER_FILE_RESULT read = Import(c.file);
        EXPECT_EQ(read.read, c.kept) << c.what;
        EXPECT_EQ(Signature(), 0u) << c.what;
        if (c.error)
            EXPECT_EQ(std::string(read.error.CStr()).rfind(c.error, 0), 0u) << c.what << ": " << read.error.CStr();
        else
            EXPECT_FALSE(read.versionOk) << c.what;
    }
}

}   // namespace
