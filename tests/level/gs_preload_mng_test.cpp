// The preload manager: its configuration, archives and missing-file hook,
// the texture archive's name, the packages read filtered and unfiltered,
// LoadList in its modes and the level-group test. Blocks go to a recording
// manager, which parses list blocks (kind 0) into the current list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"
#include "engine/archive/arc_writer.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_package_file.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "tests/support/data_runtime.h"
#include "tests/support/memory_config.h"
#include "tests/support/memory_files.h"

namespace fs = std::filesystem;

namespace {

// One call of ProcessBlock as the recorder saw it. The tests compare whole vectors of these, so
// the order of the calls is checked together with the names, kinds and bytes.
struct BLOCK {
    std::string name;
    int kind;
    std::string bytes;
    // Memberwise equality is what lets EXPECT_EQ compare a BLOCK, and a vector of them, in one
    // step.
    bool operator==(const BLOCK&) const = default;
};

// Found by gtest through the argument's namespace, so a failed comparison prints blocks as {name,
// kind, "bytes"} and not as raw memory.
std::ostream& operator<<(std::ostream& out, const BLOCK& b)
{
    return out << "{" << b.name << ", " << b.kind << ", \"" << b.bytes << "\"}";
}

// Stands in for the real block handling: the base class decides which blocks to read and in what
// order, and this override notes what arrives in place of building textures or templates. Blocks
// handed over by LoadKindLoose do not pass through here.
class RECORDING_PRELOAD : public gsPRELOAD_MNG {
public:
    // Reads the whole stream, records it, and parses a list block into m_currentList so that the
    // base class can go on with the names in it. The block is recorded before the result is worked
    // out, so a block that fails is still the last one in `blocks`.
    bool ProcessBlock(const char* name, int kind, fioFILE& stream) override
    {
        std::string bytes(size_t(stream.GetSize()), '\0');
        // An empty block is legal here (several archives below hold one with no bytes) and is
        // recorded with an empty string, without a read of length zero.
        if (!bytes.empty())
            stream.Read(bytes.data(), int32_t(bytes.size()));
        blocks.push_back({name, kind, bytes});
        if (kind == 0)
            m_currentList = psLOADER::Get()->ParseText(dsSTRING(bytes.c_str()), nullptr, nullptr, name);
        // An empty failOn means that nothing fails. It needs its own test because a package's list
        // block arrives with the name "", which would otherwise equal the empty failOn and stop
        // the load.
        return failOn.empty() || failOn != name;
    }
    using gsPRELOAD_MNG::CheckOpen;
    // Puts a list in place without a file, for calls that work from the current list, such as a
    // filtered LoadPackage or LoadKindLoose.
    void SetList(const char* text) { m_currentList = psLOADER::Get()->ParseText(dsSTRING(text), nullptr, nullptr, ""); }

    std::vector<BLOCK> blocks;
    std::string failOn;
};

// Input for PackageBytes. The two tags default to empty strings, so {"sign", 6, "any"} is a block
// bound to no language and no variant.
struct PACKAGE_BLOCK {
    std::string name;
    int kind;
    std::string bytes;
    const char* language = "";
    const char* variant = "";
};

// Builds a package in memory in the order given. That order matters to the tests, since the first
// of several blocks with the same name and kind is the one expected to win.
std::vector<uint8_t> PackageBytes(const std::vector<PACKAGE_BLOCK>& blocks)
{
    dsVECTOR<gsPACKAGE_ENTRY> entries;
    // Runs parallel to `entries`: data[i] holds the bytes of entries[i], so both get exactly one
    // push in every pass of the loop.
    dsVECTOR<dsVECTOR<uint8_t>> data;
    for (const PACKAGE_BLOCK& b : blocks) {
        gsPACKAGE_ENTRY e;
        e.name = b.name.c_str();
        e.kind = b.kind;
        // The tag fields are fixed-size arrays; snprintf cuts a longer tag to fit and still ends
        // it with a zero.
        snprintf(e.language, sizeof e.language, "%s", b.language);
        snprintf(e.variant, sizeof e.variant, "%s", b.variant);
        entries.Push(e);
        dsVECTOR<uint8_t> bytes;
        for (char c : b.bytes)
            bytes.Push(uint8_t(c));
        data.Push(bytes);
    }
    const dsVECTOR<uint8_t> out = gsWritePackage(entries, data);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

// The kind comes first here, while in PACKAGE_BLOCK the name does; mind the order when copying
// cases between the two. Kind 0 is a list, 6 a texture and 12 a template.
struct ARCHIVE_ENTRY {
    int kind;
    std::string name;
    std::string bytes;
};

// Sets up the services the manager relies on and gives each test a folder of its own. The manager
// is not made here but in Preload, because every test needs its own configuration.
class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test's body but still run TearDown.
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_preload"));
        psLoaderCreate();
        // The loader now reads scripts out of m_files, so entries such as "additional_paks.ps"
        // exist without touching the disk. The loader keeps no claim past TearDown, which destroys
        // it while m_files is still alive.
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        arcCreateManager();
        // Process id and test name keep the folders of parallel runs and of neighbouring tests
        // apart.
        m_dir = fs::temp_directory_path() / ("tvx_preload_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // Goes first, while the archive manager and the loader still exist. Tests that already
        // deleted their manager set m_preload to null, for which delete does nothing.
        delete m_preload;
        gsSetPreloadMng(nullptr);
        arcDestroyManager();
        psLoaderDestroy();
        fioDirCacheFreeAll();
        fs::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete when the manager opens it next.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Packs the entries with the engine's own writer. A refused entry is reported with the
    // writer's message, but the loop goes on and the archive is still written.
    void WriteArchive(const std::string& name, const std::vector<ARCHIVE_ENTRY>& entries) const
    {
        arcWRITER writer;
        std::string error;
        for (const ARCHIVE_ENTRY& e : entries)
            EXPECT_TRUE(
                writer.Add(uint32_t(e.kind), e.name, std::vector<unsigned char>(e.bytes.begin(), e.bytes.end()), error))
                << error;
        Write(name, writer.Bytes());
    }
    // A manager made the process's one, reading `config`.
    RECORDING_PRELOAD& Preload(const tvxtest::MEMORY_CONFIG& config, bool expectRead = true)
    {
        // The old pointer is overwritten, not freed, so a test that makes a second manager has to
        // delete the first one beforehand. TearDown frees whichever is last.
        m_preload = new RECORDING_PRELOAD;
        gsSetPreloadMng(m_preload);
        // expectRead is false for configurations that must be refused, such as archive mode
        // without its main archive.
        EXPECT_EQ(m_preload->ReadConfigFrom(&config), expectRead);
        return *m_preload;
    }

    tvxtest::MEMORY_FILES m_files;
    fs::path m_dir;
    RECORDING_PRELOAD* m_preload = nullptr;
};

// Four settings of the localized archive's name. A missing key derives it from the main name and
// the language, "out.q3darc" giving "out_en.q3darc"; an empty value asks for none. A name whose
// file does not exist leaves the archive null, yet the configuration is still accepted, unlike a
// missing main archive.
TEST_F(PreloadTest, ArchiveModeOpensTheMainAndTheLocalizedArchive)
{
    WriteArchive("out.q3darc", {{0, "level", ""}});
    WriteArchive("out_en.q3darc", {{6, "sign", "x"}});
    WriteArchive("loc.q3darc", {{6, "sign", "y"}});
    struct CASE {
        const char* arcNameLoc;   // null: the key missing
        const char* opened;       // the localized archive's file name; null: none
    } cases[] = {{nullptr, "out_en.q3darc"}, {"", nullptr}, {"loc.q3darc", "loc.q3darc"}, {"none.q3darc", nullptr}};
    for (const CASE& c : cases) {
        tvxtest::MEMORY_CONFIG config;
        config.SetInt("Preload.useArc", 1, false);
        config.SetString("Preload.arcPath", m_dir.c_str(), false);
        config.SetString("Preload.arcName", "out.q3darc", false);
        // Setting nothing differs from setting "": the first gives the derived name, the second
        // switches the localized archive off, so null must not reach SetString.
        if (c.arcNameLoc)
            config.SetString("Preload.arcNameLoc", c.arcNameLoc, false);
        RECORDING_PRELOAD& preload = Preload(config);
        ASSERT_NE(preload.GetMainArchive(), nullptr);
        EXPECT_EQ(preload.GetPackageFolder(), m_dir.c_str());   // the archive folder in place of the packages'
        arcARCHIVE* localized = preload.GetLocalizedArchive();
        if (c.opened) {
            ASSERT_NE(localized, nullptr) << c.opened;
            EXPECT_EQ(fs::path(localized->GetName()).filename(), c.opened);
        } else {
            EXPECT_EQ(localized, nullptr);
        }
        // Each case needs a fresh manager, and the pointer is cleared so that neither TearDown nor
        // the next Preload meets a deleted one.
        delete m_preload;
        m_preload = nullptr;
    }
    // Without its main archive archive mode fails.
    tvxtest::MEMORY_CONFIG config;
    config.SetInt("Preload.useArc", 1, false);
    config.SetString("Preload.arcPath", m_dir.c_str(), false);
    config.SetString("Preload.arcName", "missing.q3darc", false);
    Preload(config, false);
}

TEST_F(PreloadTest, ModesFollowTheConfigurationAndAPackageFolderIsNeeded)
{
    // The first two columns and pathPaks are input, the last three the expected state. Archive
    // mode stays off in all three rows, so the results depend on usePaks and the folder: both are
    // needed, and the folder alone turns nothing on.
    struct CASE {
        int usePaks, useArc;
        bool pathPaks;
        bool packages, packed, anyMode;
    } cases[] = {
        {1, 0, false, false, false, false},   // no "pathPaks": as if "usePaks" were 0
        {1, 0, true, true, true, true},
        {0, 0, true, false, false, false},
    };
    for (const CASE& c : cases) {
        tvxtest::MEMORY_CONFIG config;
        config.SetInt("Preload.usePaks", c.usePaks, false);
        config.SetInt("Preload.useArc", c.useArc, false);
        if (c.pathPaks)
            config.SetString("Preload.pathPaks", m_dir.c_str(), false);
        RECORDING_PRELOAD& preload = Preload(config);
        EXPECT_EQ(preload.usePaks, c.packages);
        EXPECT_EQ(preload.UsesPackedData(), c.packed);
        EXPECT_EQ(preload.UsesAnyMode(), c.anyMode);
        delete m_preload;
        m_preload = nullptr;
    }
}

// With missFail set the manager installs a hook that file opens pass through. The test checks real
// opens, then CheckOpen directly, then that the earlier hook is back once the manager is gone.
TEST_F(PreloadTest, MissingFileHookRefusesAllButTheAlwaysAllowedWhileNotOpeningArchives)
{
    // All three files really exist, so when "other.dat" does not open the cause is the hook and
    // not an absent file.
    for (const char* name : {"game.ini", "level.lsa", "other.dat"})
        Write(name, {1, 2, 3});
    WriteArchive("main.q3darc", {{0, "x", ""}});
    // Saved before the manager exists, as the value that must be in place again after its
    // deletion.
    const fioOPEN_HOOK before = fioGetOpenHook();
    {
        tvxtest::MEMORY_CONFIG config;
        config.SetInt("Preload.missFail", 1, false);
        config.SetInt("Preload.useArc", 1, false);
        config.SetString("Preload.arcPath", m_dir.c_str(), false);
        config.SetString("Preload.arcName", "main.q3darc", false);
        // The archive is no allowed name, but the manager's own open passes.
        RECORDING_PRELOAD& preload = Preload(config);
        EXPECT_NE(preload.GetMainArchive(), nullptr);
        EXPECT_NE(fioGetOpenHook(), before);
        for (const auto& [name, opens] : {std::pair{"game.ini", true}, {"level.lsa", true}, {"other.dat", false}}) {
            fioFILE_DISK file;
            EXPECT_EQ(file.Open(Path(name).c_str(), fioFLAG_READ, 0), opens) << name;
        }
        // Writing is not the hook's business; nor a name of the always-allowed set.
        EXPECT_EQ(preload.CheckOpen("x\\save\\slot.dat", fioFLAG_READ, 0), 1);
        // The same name that was refused for reading above is allowed once the flag is
        // fioFLAG_WRITE.
        EXPECT_EQ(preload.CheckOpen(Path("other.dat").c_str(), fioFLAG_WRITE, 0), 1);
        EXPECT_EQ(preload.CheckOpen("shaders.cache.bin", fioFLAG_READ, 0), 1);
        EXPECT_EQ(preload.CheckOpen("a.txt", fioFLAG_READ, 0), 0);
    }
    delete m_preload;
    m_preload = nullptr;
    EXPECT_EQ(fioGetOpenHook(), before);   // the manager puts the old hook back
}

// arcNameTex wins over arcName when both are set. Whatever follows the last '_' of the texture
// name is replaced: "big_tex_hi.q3darc" is cut to "big_tex" and becomes "big_tex_nv.q3darc". The
// main name instead gets the vendor added, "out" giving "out_nv", and an empty arcNameTex stays
// empty.
TEST_F(PreloadTest, TextureArchiveNameCarriesTheAdapterVendor)
{
    struct CASE {
        const char* arcName;      // null: missing
        const char* arcNameTex;   // null: missing
        bool ati;
        const char* name;
    } cases[] = {
        {nullptr, nullptr, false, "varnholde_nv.q3darc"},
        {nullptr, nullptr, true, "varnholde_ati.q3darc"},
        {"out.q3darc", nullptr, false, "out_nv.q3darc"},
        {"out.q3darc", "tex_nv.q3darc", true, "tex_ati.q3darc"},
        {"out.q3darc", "big_tex_hi.q3darc", false, "big_tex_nv.q3darc"},   // from the last '_'
        {nullptr, "plain.q3darc", true, "plain_ati.q3darc"},               // no '_': before the extension
        {nullptr, "", false, ""},
    };
    for (const CASE& c : cases) {
        tvxtest::MEMORY_CONFIG config;
        if (c.arcName)
            config.SetString("Preload.arcName", c.arcName, false);
        if (c.arcNameTex)
            config.SetString("Preload.arcNameTex", c.arcNameTex, false);
        EXPECT_STREQ(gsTextureArchiveName(&config, c.ati).CStr(), c.name) << c.name;
    }
    // A null configuration acts like one with neither key set.
    EXPECT_STREQ(gsTextureArchiveName(nullptr, false).CStr(), "varnholde_nv.q3darc");
}

// The same texture name sits in both vendor archives with different bytes, so the bytes received
// tell which archive was opened. An adapter of unknown vendor falls to the "nv" one.
TEST_F(PreloadTest, TheFirstArchiveListOpensTheTextureArchiveOfTheAdapter)
{
    WriteArchive("main.q3darc", {{0, "level", "Textures = [\"wall\"]"}});
    WriteArchive("main_nv.q3darc", {{6, "wall", "nv wall"}});
    WriteArchive("main_ati.q3darc", {{6, "wall", "ati wall"}});
    for (const auto& [gpuClass, bytes] : {std::pair{int32_t(vidGPU_NV_HIGH), "nv wall"},
                                          {int32_t(vidGPU_ATI_LOW), "ati wall"},
                                          {int32_t(vidGPU_UNKNOWN_2_0), "nv wall"}}) {
        // The driver lives for one pass of the loop, so it is withdrawn with vidSetDriver(nullptr)
        // before the pass ends; otherwise the global pointer would outlive it.
        vidDRIVER driver;
        driver.GetCaps().gpuClass = gpuClass;
        vidSetDriver(&driver);
        tvxtest::MEMORY_CONFIG config;
        config.SetInt("Preload.useArc", 1, false);
        config.SetString("Preload.arcPath", m_dir.c_str(), false);
        config.SetString("Preload.arcName", "main.q3darc", false);
        RECORDING_PRELOAD& preload = Preload(config);
        EXPECT_EQ(preload.GetTextureArchive(), nullptr);   // opened by the first list
        EXPECT_TRUE(preload.LoadList("level"));
        ASSERT_NE(preload.GetTextureArchive(), nullptr);
        // The list block "level" is recorded first and the texture it names after it, hence
        // back().
        EXPECT_EQ(preload.blocks.back(), (BLOCK{"wall", 6, bytes}));
        vidSetDriver(nullptr);
        delete m_preload;
        m_preload = nullptr;
    }
}

// A package: the first block of each name and language, in directory order.
class PreloadPackageTest : public PreloadTest {
protected:
    // Package mode needs both keys set here; without the folder usePaks would count as off. The
    // configuration is a local and ends with this call, while the manager returned stays owned by
    // m_preload.
    RECORDING_PRELOAD& PackagePreload()
    {
        tvxtest::MEMORY_CONFIG config;
        config.SetInt("Preload.usePaks", 1, false);
        config.SetString("Preload.pathPaks", m_dir.c_str(), false);
        return Preload(config);
    }
};

// Of four blocks named "sign", the French one and the one for the variant "x360" are skipped. An
// unfiltered read delivers both the "en" block and the untagged one; a filtered read stops at the
// first match and delivers "en" alone.
TEST_F(PreloadPackageTest, LanguageTagsAndVariantsChooseTheBlocks)
{
    // The configured language is the default "en".
    Write("lang.q3dpak", PackageBytes({{"sign", 6, "fr", "fr"},
                                       {"sign", 6, "en", "en"},
                                       {"sign", 6, "any"},
                                       {"sign", 6, "console", "", "x360"}}));
    RECORDING_PRELOAD& preload = PackagePreload();
    EXPECT_EQ(preload.LoadPackage("lang", false), gsPACKAGE_LOADED);
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"sign", 6, "en"}, {"sign", 6, "any"}}));

    preload.blocks.clear();
    // The list says "SIGN" and the package "sign", and the call below uses "LANG.q3dpak" for the
    // file "lang.q3dpak": names match without regard to case, and the extension may be given or
    // left out.
    preload.SetList("Textures = [\"SIGN\"]");
    EXPECT_EQ(preload.LoadPackage("LANG.q3dpak", true), gsPACKAGE_LOADED);
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"sign", 6, "en"}}));
    // A package that is not there has a result of its own, distinct from gsPACKAGE_FAILED, so that
    // a caller can treat it as optional.
    EXPECT_EQ(preload.LoadPackage("absent", false), gsPACKAGE_MISSING);

    // Refusing missing files does not refuse the manager's own packages.
    delete m_preload;
    tvxtest::MEMORY_CONFIG strict;
    strict.SetInt("Preload.usePaks", 1, false);
    strict.SetInt("Preload.missFail", 1, false);
    strict.SetString("Preload.pathPaks", m_dir.c_str(), false);
    EXPECT_EQ(Preload(strict).LoadPackage("lang", false), gsPACKAGE_LOADED);
    // An ordinary open of the very file the manager has just read is refused, which shows that the
    // permission belongs to the manager's own opening and not to the name.
    fioFILE_DISK other;
    EXPECT_FALSE(other.Open(Path("lang.q3dpak").c_str(), fioFLAG_READ, 0));
}

// The filter goes by kind and name together: "beta" is listed as a template, so its texture block
// of kind 6 is passed over, and the second "alpha" loses to the first. Blocks arrive in file
// order, a1, b1, g, although the list names gamma first and beta before alpha. "missing" is in no
// entry and is no error.
TEST_F(PreloadPackageTest, FilteredReadKeepsTheFirstListedEntryInOffsetOrder)
{
    Write("level.q3dpak", PackageBytes({{"alpha", 12, "a1"},
                                        {"unlisted", 12, "u"},
                                        {"beta", 12, "b1"},
                                        {"alpha", 12, "a2"},
                                        {"beta", 6, "texture beta"},
                                        {"gamma", 6, "g"}}));
    RECORDING_PRELOAD& preload = PackagePreload();
    // Kinds in their order, names in the list's order; read front to back.
    preload.SetList("Textures = [\"gamma\"]\nTemplates = [\"beta\", \"alpha\", \"missing\"]");
    EXPECT_EQ(preload.LoadPackage("level", true), gsPACKAGE_LOADED);
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"alpha", 12, "a1"}, {"beta", 12, "b1"}, {"gamma", 6, "g"}}));

    // A failing block stops the package; the blocks before it stay done.
    preload.blocks.clear();
    preload.failOn = "beta";
    EXPECT_EQ(preload.LoadPackage("level", false), gsPACKAGE_FAILED);
    // The unfiltered read delivers alpha, unlisted and beta. The third is counted because it is
    // recorded before its failure is returned.
    EXPECT_EQ(preload.blocks.size(), 3u);
}

// Damages one directory field at a time in a valid package. The directory has to be checked as a
// whole before blocks are delivered, so the recorder must stay empty after every one of these
// loads.
TEST_F(PreloadPackageTest, BadDirectoryFailsBeforeAnyBlock)
{
    std::vector<uint8_t> good = PackageBytes({{"a", 6, "aaaa"}, {"b", 6, "bbbb"}});
    // Offsets into the file: the block count is at 0, and the first entry's data offset, size and
    // name length follow at 4, 8 and 12.
    struct CASE {
        const char* what;
        size_t at;   // the 4-byte field overwritten
        uint32_t value;
    } cases[] = {
        {"count past the end", 0, 0x10000},
        {"offset past the end", 4, 0x7FFFFF00},
        {"size past the end", 8, 0x7FFFFF00},
        {"name length past the end", 12, 0x7FFFFFF0},
    };
    int i = 0;
    for (const CASE& c : cases) {
        std::vector<uint8_t> bad = good;
        // Writes the value lowest byte first, as the format stores it: 0x7FFFFF00 becomes 00 FF FF
        // 7F.
        for (int b = 0; b < 4; ++b)
            bad[c.at + size_t(b)] = uint8_t(c.value >> (8 * b));
        Write("bad" + std::to_string(i++) + ".q3dpak", bad);
    }
    // Twenty bytes hold the count, the first entry's three numbers and four bytes more, so the
    // file ends inside a directory that promises two entries.
    Write("cut.q3dpak", std::vector<uint8_t>(good.begin(), good.begin() + 20));
    RECORDING_PRELOAD& preload = PackagePreload();
    // File number n was made from cases[n], so the index gives the right label when an expectation
    // fails.
    for (int n = 0; n < i; ++n)
        EXPECT_EQ(preload.LoadPackage(("bad" + std::to_string(n)).c_str(), false), gsPACKAGE_FAILED) << cases[n].what;
    EXPECT_EQ(preload.LoadPackage("cut", false), gsPACKAGE_FAILED);
    EXPECT_TRUE(preload.blocks.empty());
}

// Four levels cover the order of loading. Without a list the level's package is read whole and its
// "_stream" package follows if there is one. With a list, the package named in it is read filtered
// first, then the level's own.
TEST_F(PreloadPackageTest, LevelWithoutListLoadsItsPackageThenItsStreamPackage)
{
    Write("farm.q3dpak", PackageBytes({{"barn", 12, "b"}}));
    Write("farm_stream.q3dpak", PackageBytes({{"music", 8, "m"}}));
    Write("town.q3dpak", PackageBytes({{"hall", 12, "h"}}));
    // A list whose own package carries the shared blocks, read filtered.
    std::vector<uint8_t> list = {6, 0, 0, 0, 's', 'h', 'a', 'r', 'e', 'd'};
    const std::string text = "Templates = [\"tree\"]";
    list.insert(list.end(), text.begin(), text.end());
    Write("wood.q3dlst", list);
    Write("shared.q3dpak", PackageBytes({{"rock", 12, "r"}, {"tree", 12, "t"}}));
    Write("wood.q3dpak", PackageBytes({{"hut", 12, "w"}}));
    RECORDING_PRELOAD& preload = PackagePreload();

    EXPECT_TRUE(preload.LoadList("farm"));
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"barn", 12, "b"}, {"music", 8, "m"}}));
    preload.blocks.clear();
    EXPECT_TRUE(preload.LoadList("town"));   // no "_stream" package: fine
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"hall", 12, "h"}}));
    preload.blocks.clear();
    EXPECT_TRUE(preload.LoadList("wood"));
    // From "shared" comes "tree", which the list names, but not "rock". "hut" is in no list and
    // still arrives, since the level's own package is read unfiltered. The list block has no name.
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"", 0, text}, {"tree", 12, "t"}, {"hut", 12, "w"}}));
    preload.blocks.clear();
    EXPECT_FALSE(preload.LoadList("nowhere"));   // the level's package is missing
    EXPECT_TRUE(preload.blocks.empty());
}

// "additional_paks.ps" maps a level to packages that are read before its own. The level is looked
// up by its stem in any case, "FARM.lg" finding the key farm.
TEST_F(PreloadPackageTest, AdditionalPackagesComeBeforeTheLevelsOwn)
{
    Write("farm.q3dpak", PackageBytes({{"barn", 12, "b"}}));
    Write("extra.q3dpak", PackageBytes({{"cart", 12, "c"}}));
    // After both levels of escaping the entry is sub\Extra.q3dpak. Its folder is dropped and the
    // case ignored, which leads to "extra.q3dpak" in the package folder. The entry "missing" has
    // no file and does not make the level fail.
    m_files.files["additional_paks.ps"] = "farm = [\"sub\\\\Extra.q3dpak\", \"missing\"]";
    RECORDING_PRELOAD& preload = PackagePreload();
    EXPECT_TRUE(preload.LoadList("FARM.lg"));
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"cart", 12, "c"}, {"barn", 12, "b"}}));
}

TEST_F(PreloadTest, LooseListsAreTheSectionPcOfTheirLsaFile)
{
    // m_files is keyed by bare file names, while the manager looks for the list under the folder
    // from "Preload.pathLsa".
    m_files.ignoreFolders = true;
    m_files.files["farm.lsa"] = "PC = {\n  Textures = [\"wall\"]\n}\n";
    m_files.files["town.lsa"] = "XENON = {\n  Textures = [\"wall\"]\n}\n";
    tvxtest::MEMORY_CONFIG config;
    config.SetInt("Preload.useLsa", 1, false);
    config.SetString("Preload.pathLsa", "..\\preload\\lsa", false);
    RECORDING_PRELOAD& preload = Preload(config);
    EXPECT_TRUE(preload.UsesAnyMode());
    EXPECT_FALSE(preload.UsesPackedData());
    EXPECT_TRUE(preload.LoadList("farm.lg"));
    // In this mode the list is still the current one after LoadList, whereas archive mode leaves
    // the current list null.
    EXPECT_EQ(preload.GetCurrentList().GetArray("Textures").Count(), 1);
    EXPECT_FALSE(preload.LoadList("town"));      // no section "PC"
    EXPECT_FALSE(preload.LoadList("nowhere"));   // no file
    EXPECT_TRUE(preload.blocks.empty());         // loose blocks go to their subsystems
}

TEST_F(PreloadTest, LooseListsHandTheirTemplatesToTheLevelsLoader)
{
    // Static so that the lambda can reach it without a capture; a lambda with none converts to a
    // plain function pointer.
    static std::vector<std::string> gLoaded;
    // The variable outlives the test, so a repeated run in the same process would otherwise start
    // with the names of the last one.
    gLoaded.clear();
    tvxtest::MEMORY_CONFIG config;
    RECORDING_PRELOAD& preload = Preload(config);
    preload.SetList("Templates = [\"crate\", \"barrel\"]");
    EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_TEMPLATES));   // no loader: nothing
    gsSetLooseTemplateLoader([](const char* name) {
        gLoaded.push_back(name);
        return true;
    });
    EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_TEMPLATES));
    // The loader function is set outside the manager, so it is taken back here and does not stay
    // in place for later tests.
    gsSetLooseTemplateLoader(nullptr);
    EXPECT_EQ(gLoaded, (std::vector<std::string>{"crate", "barrel"}));
}

// Sound data and memory wave banks of a loose list go to the sound system
// by name (nothing without one); the initial lists' banks are marked so.
TEST_F(PreloadTest, LooseListsHandTheirSoundsToTheSoundSystem)
{
    // Notes each registration and the resident flag of the banks. The streams are left unnamed and
    // unused: the test is about names, order and the flag.
    class SOUND_LOG final : public snd::SYSTEM {
    public:
        bool RegisterData(const char* name, fioFILE*) override
        {
            loaded.push_back(std::string("data ") + name);
            return true;
        }
        bool RegisterWavebank(const char* name, fioFILE*, uint8_t resident) override
        {
            loaded.push_back(std::string(resident ? "initial bank " : "bank ") + name);
            return true;
        }
        std::vector<std::string> loaded;
    };
    tvxtest::MEMORY_CONFIG config;
    RECORDING_PRELOAD& preload = Preload(config);
    const char* const list = "SoundData = [\"steps\", \"voices\"]\nWaveBanks_mem = [\"menu\"]";
    preload.SetList(list);
    EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_SOUND_DATA));   // no sound system: nothing
    SOUND_LOG sound;
    snd::SetSystem(&sound);
    for (const char* name : {"initial_sounds", "farm"}) {
        // With no mode configured this loads nothing, but it makes `name` the list that counts as
        // initial or not. SetList comes after it so that LoadKindLoose works on the sounds and not
        // on whatever LoadList left.
        preload.LoadList(name);
        preload.SetList(list);
        EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_SOUND_DATA));
        EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_MEMORY_WAVEBANKS));
    }
    snd::SetSystem(nullptr);
    // The first pass runs under "initial_sounds" and marks its bank; the second, under "farm",
    // does not. Sound data carries no such mark in either pass.
    EXPECT_EQ(sound.loaded, (std::vector<std::string>{"data steps", "data voices", "initial bank menu", "data steps",
                                                      "data voices", "bank menu"}));
}

TEST_F(PreloadTest, WithNoModeListsLoadNothing)
{
    tvxtest::MEMORY_CONFIG config;
    RECORDING_PRELOAD& preload = Preload(config);
    EXPECT_TRUE(preload.LoadList("any_level"));
    EXPECT_TRUE(preload.LoadList("initial_ps"));
    EXPECT_TRUE(preload.blocks.empty());
    // Goes by the last call: "any_level" came first, "initial_ps" last. The mark is set even
    // though no mode is on.
    EXPECT_TRUE(preload.IsInitialList());
}

// Follows one list through archive mode, from its block to the blocks it names. "lost" is in no
// archive and does not fail the load, while a list that is itself absent does.
TEST_F(PreloadTest, ArchiveListsBringTheirBlocksFromTheArchives)
{
    WriteArchive("main.q3darc", {{0, "level", "Templates = [\"crate\"]\nTextures = [\"wall\", \"lost\"]"},
                                 {12, "crate", "template"},
                                 {6, "sign", "not listed"}});
    // The configuration names no localized archive, so this file is found by the derived name.
    WriteArchive("main_en.q3darc", {{6, "wall", "localized wall"}});
    tvxtest::MEMORY_CONFIG config;
    config.SetInt("Preload.useArc", 1, false);
    config.SetString("Preload.arcPath", m_dir.c_str(), false);
    config.SetString("Preload.arcName", "main.q3darc", false);
    RECORDING_PRELOAD& preload = Preload(config);
    EXPECT_TRUE(preload.LoadList("level"));
    // The list, then its names in kind order (textures 6, templates 12),
    // each from the first archive that has it; "lost" is in none.
    EXPECT_EQ(preload.blocks,
              (std::vector<BLOCK>{{"level", 0, "Templates = [\"crate\"]\nTextures = [\"wall\", \"lost\"]"},
                                  {"wall", 6, "localized wall"},
                                  {"crate", 12, "template"}}));
    ASSERT_EQ(preload.GetBatchLists().Count(), 2);   // the additional packages' and the level's
    // A loaded list moves on into the batch lists, where its names stay available; the current
    // list is empty again afterwards.
    EXPECT_EQ(preload.GetBatchLists()[1].GetArray("Templates").Count(), 1);
    EXPECT_TRUE(preload.GetCurrentList().IsNull());
    EXPECT_FALSE(preload.LoadList("no_such_list"));

    // The level-group test: the archive's lists.
    EXPECT_TRUE(gsLevelGroupExists("level"));
    EXPECT_TRUE(gsLevelGroupExists("level.lg"));
    // "crate" is in the archive, but as a template of kind 12, and a level group has to be a list
    // of kind 0.
    EXPECT_FALSE(gsLevelGroupExists("crate"));
}

// Two sources are read again: textures named by the batch's lists, and textures flagged as initial
// that are not loaded. The batch's come first.
TEST_F(PreloadTest, AfterADeviceResetTheBatchsTexturesAndTheInitialOnesAreReadAgain)
{
    WriteArchive("main.q3darc", {{0, "level", "Textures = [\"wall\"]"},
                                 {6, "wall", "wall"},
                                 {6, "start", "start"},
                                 {6, "resident", "resident"}});
    tvxtest::MEMORY_CONFIG config;
    config.SetInt("Preload.useArc", 1, false);
    config.SetString("Preload.arcPath", m_dir.c_str(), false);
    config.SetString("Preload.arcName", "main.q3darc", false);
    txmMANAGER textures;
    txmSetManager(&textures);
    txmTEXTURE* start = textures.GetTexture("start", 0);
    txmTEXTURE* resident = textures.GetTexture("resident", 0);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(resident, nullptr);
    // Both are initial, but "resident" is also flagged as loaded and so must not be read again;
    // "start" must.
    start->flags |= gsTEXTURE_INITIAL;
    resident->flags |= gsTEXTURE_INITIAL | txmFLAG_LOADED;

    RECORDING_PRELOAD& preload = Preload(config);
    ASSERT_TRUE(preload.LoadList("level"));
    // Drops the list and the first reading of "wall", so that what follows comes from the reload
    // alone.
    preload.blocks.clear();
    preload.ReloadArchiveTextures();
    EXPECT_EQ(preload.blocks, (std::vector<BLOCK>{{"wall", 6, "wall"}, {"start", 6, "start"}}));

    // Outside archive mode nothing is read.
    preload.blocks.clear();
    preload.useArc = false;
    preload.ReloadArchiveTextures();
    EXPECT_TRUE(preload.blocks.empty());
    // The texture manager is a local of this test, so the global pointer is cleared before it
    // goes.
    txmSetManager(nullptr);
}

// Outside the packed modes a level group is a scene file in the scene folder. With missFail set
// the same file no longer counts, so "farm" exists in the first pass and not in the second; "town"
// has no file and exists in neither.
TEST_F(PreloadTest, LevelGroupsAreLooseScenesUnlessMissingFilesFail)
{
    fs::create_directories(m_dir / "scenes");
    Write("scenes/farm.lg", {0});
    for (int missFail : {0, 1}) {
        tvxtest::MEMORY_CONFIG config;
        config.SetInt("Preload.missFail", missFail, false);
        RECORDING_PRELOAD& preload = Preload(config);
        fioDirCacheAddRoot(Path("scenes").c_str());
        preload.SetSceneFolder(Path("scenes").c_str());
        EXPECT_EQ(gsLevelGroupExists("farm"), missFail == 0);
        EXPECT_FALSE(gsLevelGroupExists("town"));
        delete m_preload;
        m_preload = nullptr;
        // Done in the loop so that the check after it runs with no manager at all.
        gsSetPreloadMng(nullptr);
    }
    EXPECT_FALSE(gsLevelGroupExists("farm"));   // no manager: no group
}

// The two flags exclude each other. Loading "initial_textures" marks the known textures as
// initial, while those named in "exclude_initial.ps" get the opposite flag.
TEST_F(PreloadTest, InitialTexturesAreMarkedExceptTheExcludedOnes)
{
    txmMANAGER textures;
    txmSetManager(&textures);
    txmTEXTURE* keep = textures.GetTexture("menu_back", txmFLAG_NO_DEVICE_OBJECT);
    txmTEXTURE* skip = textures.GetTexture("splash", txmFLAG_NO_DEVICE_OBJECT);
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(skip, nullptr);
    // Starts with the wrong flag on purpose: the load has to clear it as well as set
    // gsTEXTURE_INITIAL.
    keep->flags |= gsTEXTURE_NOT_INITIAL;
    m_files.files["exclude_initial.ps"] = "Textures = [\"splash\"]";
    tvxtest::MEMORY_CONFIG config;
    RECORDING_PRELOAD& preload = Preload(config);
    EXPECT_TRUE(preload.LoadList("initial_textures"));
    // The mask keeps the two flags under test and hides the others, such as the one the textures
    // were made with.
    EXPECT_EQ(keep->flags & (gsTEXTURE_INITIAL | gsTEXTURE_NOT_INITIAL), gsTEXTURE_INITIAL);
    EXPECT_EQ(skip->flags & (gsTEXTURE_INITIAL | gsTEXTURE_NOT_INITIAL), gsTEXTURE_NOT_INITIAL);
    txmSetManager(nullptr);
}

// Folder and extension are cut off before names are compared, so "ui\hud_b.pct" and
// "menu\hud_b.dds" both become "hud_b". Three paths give two names, sorted.
TEST_F(PreloadTest, UiTextureNamesAreSortedStemsWithoutDuplicates)
{
    m_files.files["auto_gen_ui_tex_list.ps"] = "paths = [\"ui\\\\hud_b.pct\", \"hud_a.pct\", \"menu\\\\hud_b.dds\"]";
    tvxtest::MEMORY_CONFIG config;
    RECORDING_PRELOAD& preload = Preload(config);
    EXPECT_TRUE(preload.LoadUiTextureList());
    ASSERT_EQ(preload.GetUiTextureNames().Count(), 2);
    EXPECT_STREQ(preload.GetUiTextureNames()[0].CStr(), "hud_a");
    EXPECT_STREQ(preload.GetUiTextureNames()[1].CStr(), "hud_b");
    // A missing list keeps the names.
    m_files.files.clear();
    // The list is optional: its absence is reported as success and leaves the names from the first
    // load untouched.
    EXPECT_TRUE(preload.LoadUiTextureList());
    EXPECT_EQ(preload.GetUiTextureNames().Count(), 2);
}

}   // namespace
