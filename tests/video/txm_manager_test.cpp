/*
 * Exercises the texture manager from its name table to device resets, with software textures and
 * picture files in a temporary folder. TextureManagerTest sets up the loader, the folder and the
 * global manager that textures load through; ResolutionPolicyTest and TextureLoaderTest add a
 * driver, whose settings decide how many mip levels are dropped and whether two-channel pictures
 * are converted. Manager subclasses that return their own texture types, and a render-state
 * interface that records its bindings, make visible what the manager does. Manager, driver and
 * block transcoder are globals, so the fixtures clear them again after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/os/os_file.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_header.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_desc.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_name_index.h"
#include "engine/video/txm_texture.h"
#include "engine/video/txm_texture_sw.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/cache_home.h"
#include "tests/support/picture_file.h"

namespace fs = std::filesystem;

namespace {

using tvxtest::WritePicture;

// The data runtime and the picture formats start once per process; the loader is looked for on
// each call, since it may have been destroyed in between. The ASSERT needs a void function.
void StartServices()
{
    static const bool started = [] {
        dsDataRuntimeInit();
        pctInitFormats();
        return true;
    }();
    ASSERT_TRUE(started);
    if (!psLOADER::Get())
        psLoaderCreate();
}

psSECTION Parse(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"); }

pctHEADER Header(int32_t width, int32_t height, int32_t levels) { return {pctMAGIC, width, height, 1, 1, levels, 0}; }

// A picture file whose pixels are zero but for the first byte, mark.
void SavePicture(const fs::path& path, int32_t format, int32_t width, int32_t height, int32_t levels = 1,
                 uint8_t mark = 0)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, width, height, levels);
    ASSERT_NE(picture, nullptr);
    // The pixels are cleared before the mark is set, so the first byte alone differs from one file
    // to another and tells a test which file, or which conversion, a loaded picture came from.
    std::memset(picture->images[0], 0, size_t(pctPICTURE::ImageSize(picture)));
    picture->images[0][0] = mark;
    ASSERT_TRUE(pctSavePicture(path.c_str(), picture));
    pctPICTURE::Delete(picture);
}

// Each test gets a fresh manager and an empty folder named after the process id; the pictures go
// into its tex folder, the description files beside it.
class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartServices();
        root = fs::temp_directory_path() / ("tvx_txm_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tex");
        manager.SetFolders((root / "tex").c_str());
        txmSetManager(&manager);   // textures load through the manager global
    }
    void TearDown() override
    {
        // The manager member is destroyed after TearDown, so the global must not point to it any
        // longer.
        txmSetManager(nullptr);
        fs::remove_all(root);
    }

    // Walks the manager's own iteration, so the result shows its order and whether destroyed
    // textures are passed over.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (txmTEXTURE* texture : manager.BeginTextures())
            names.emplace_back(texture->GetName().CStr());
        return names;
    }

    fs::path root;
    txmMANAGER manager;
};

TEST_F(TextureManagerTest, TableStaysInNameOrderAndSkipsDestroyedSlots)
{
    EXPECT_EQ(manager.GetTexture("", 0), nullptr);
    txmTEXTURE* wall = manager.GetTexture("Wall", 0);
    manager.GetTexture("rock", 0);
    manager.GetTexture("moss", 0);
    manager.GetTexture("zinc", 0);
    EXPECT_EQ(manager.GetTexture("WALL", 0x10), wall);   // same texture, flags added
    EXPECT_EQ(wall->flags, 0x10u);
    EXPECT_EQ(manager.FindTexture("wAll"), wall);
    // The third argument asks for a lookup alone: nothing is made, and the FindTexture after it
    // proves that nothing was registered.
    EXPECT_EQ(manager.GetTexture("sand", 0, true), nullptr);
    EXPECT_EQ(manager.FindTexture("sand"), nullptr);

    EXPECT_TRUE(manager.DestroyTexture(manager.FindTexture("moss")));
    EXPECT_FALSE(manager.DestroyTexture(manager.FindTexture("moss")));
    // The order ignores case: by character code "Wall" would stand before "rock".
    EXPECT_EQ(Names(), (std::vector<std::string>{"rock", "Wall", "zinc"}));
    EXPECT_EQ(manager.GetTextureCount(), 3);

    // An insertion after removals keeps the order and the walk skips nothing.
    manager.DestroyTexture(manager.FindTexture("zinc"));
    manager.GetTexture("apple", 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"apple", "rock", "Wall"}));
    EXPECT_EQ(manager.FindTexture("rock")->GetName(), "rock");
}

TEST_F(TextureManagerTest, SizeListsReadPlatformsWithTheLaterKeyWinning)
{
    // Lists size_1x2, size_1x4 and size_1x8 drop 1, 2 and 3 levels; size_2x1 and size_4x1 give
    // back 1 and 2 and so read as -1 and -2. The first argument of ListedValue picks the platform:
    // 0 for pc, 1 for xenon, 2 for ps3. Any name without an entry reads as 0, and so does platform
    // 3.
    manager.ReadSizeLists(Parse(R"(
        size_1x4 = ["Shared"]
        pc = {
            size_1x2 = ["Both", "Half"]
            size_1x8 = ["eighth"]
            size_2x1 = ["both", "up"]
        }
        xenon = { size_4x1 = ["x"] }
        ps3 = { size_1x2 = [] }
    )"));
    EXPECT_EQ(manager.ListedValue(0, "half"), 1);
    EXPECT_EQ(manager.ListedValue(0, "EIGHTH"), 3);
    EXPECT_EQ(manager.ListedValue(0, "both"), -1);
    EXPECT_EQ(manager.ListedValue(0, "up"), -1);
    EXPECT_EQ(manager.ListedValue(0, "shared"), 0);   // the platform list has names
    EXPECT_EQ(manager.ListedValue(1, "x"), -2);
    EXPECT_EQ(manager.ListedValue(2, "shared"), 2);   // empty platform list: the section's own keys
    EXPECT_EQ(manager.ListedValue(3, "half"), 0);

    // Reading again replaces the lists, so an empty section clears them.
    manager.ReadSizeLists(psSECTION());
    EXPECT_EQ(manager.ListedValue(0, "half"), 0);
}

// The running driver carries the texture-quality setting the policy reads.
class ResolutionPolicyTest : public TextureManagerTest {
protected:
    void SetUp() override
    {
        TextureManagerTest::SetUp();
        vidSetDriver(&m_driver);
        SetQuality(0);
    }
    void TearDown() override
    {
        vidSetDriver(nullptr);
        TextureManagerTest::TearDown();
    }
    void SetQuality(int setting)
    {
        // Changes a copy and hands it back, so the driver's other settings stay as they are.
        vidSETTINGS settings = m_driver.GetCurrentSettings();
        settings.textureQuality = setting;
        m_driver.SetCurrentSettings(settings);
    }

    vidDRIVER m_driver;
};

TEST_F(ResolutionPolicyTest, DropCountFollowsModeListsAndDescription)
{
    manager.ReadSizeLists(Parse(R"(
        pc = {
            size_1x4 = ["quarter"]
            size_2x1 = ["ultra", "both"]
            size_1x2 = ["half", "Both"]
        }
        xenon = { size_1x2 = ["half"] }
    )"));
    // The static DropCount gets these lists and the texture's data as arguments; the quality
    // setting is the one thing it takes from the running driver.
    const txmMANAGER::SIZE_LISTS& lists = manager.GetSizeLists();
    EXPECT_EQ(lists.Value(0, "BOTH"), -1);   // under "size_1x2" and "size_2x1": the later key wins

    struct CASE {
        const char* name;
        bool ultraHiRes, isDetail;
        int32_t width, height;
        int mode;
        int32_t drops;
    };
    // Modes 0 to 2 read the pc list, 3 the xenon list and 4 the ps3 list; 5 and -1 drop nothing.
    // In mode 0 one more level goes when both sides, after the listed drops, are still above 256,
    // so 1024 x 256 keeps its levels. In modes 1 and 2 the ultra-high resolution flag asks for 1
    // drop, from which mode 2 takes the level given back. Modes 3 and 4 add one level at setting
    // 0: "half" in mode 3 is 1 + 1 = 2.
    const CASE cases[] = {
        // clang-format off
        {"quarter",  false, false, 512,  512,  1,  2},
        {"unlisted", true,  false, 512,  512,  1,  1},
        {"ultra",    true,  false, 512,  512,  2,  0},   // 1 - 1
        {"half",     false, false, 512,  512,  2,  0},   // mode 2 only gives levels back
        {"Both",     false, false, 512,  512,  2,  0},   // never below 0
        {"unlisted", false, false, 1024, 1024, 0,  1},
        {"unlisted", false, false, 1024, 256,  0,  0},
        {"unlisted", false, true,  1024, 1024, 0,  0},   // detail: never the extra level
        {"HALF",     false, false, 1024, 1024, 0,  2},   // 1024 >> 1 is still above 256
        {"half",     false, false, 512,  512,  0,  1},   // 512 >> 1 is not
        {"half",     false, false, 64,   64,   3,  2},   // the setting 0 drops one more
        {"half",     false, false, 64,   64,   4,  1},   // not on the "ps3" list
        {"half",     false, false, 64,   64,   5,  0},
        {"half",     false, false, 64,   64,   -1, 0},
        // clang-format on
    };
    for (const CASE& c : cases)
        EXPECT_EQ(txmMANAGER::DropCount(c.name, c.ultraHiRes, c.isDetail, c.width, c.height, c.mode, lists), c.drops)
            << c.name << " at mode " << c.mode;

    SetQuality(2);
    EXPECT_EQ(txmMANAGER::DropCount("half", false, false, 64, 64, 3, lists), 1);
    SetQuality(7);   // neither 1 nor 2 reads as 0 for the quality mode, but only 0 drops one more
    EXPECT_EQ(txmMANAGER::QualityMode(), 0);
    EXPECT_EQ(txmMANAGER::DropCount("half", false, false, 64, 64, 3, lists), 1);
    vidSetDriver(nullptr);   // no driver: setting 0
    EXPECT_EQ(txmMANAGER::TextureQualitySetting(), 0);
    EXPECT_EQ(txmMANAGER::DropCount("half", false, false, 64, 64, 3, lists), 2);
}

TEST_F(ResolutionPolicyTest, PictureCountReadsTheSettingAndTheTexturesDescription)
{
    manager.ReadSizeLists(Parse(R"(
        pc = {
            size_1x4 = ["quarter"]
            size_2x1 = ["ultra"]
            size_1x2 = ["plain"]
        }
    )"));
    txmTEXTURE* quarter = manager.GetTexture("Quarter", 0);
    txmTEXTURE* ultra = manager.GetTexture("ultra", 0);
    ultra->desc.ultraHiRes = 1;
    txmTEXTURE* plain = manager.GetTexture("plain", 0);
    txmTEXTURE* detail = manager.GetTexture("detail", 0);
    detail->desc.usage = txmUSAGE_DETAIL | 0x1;

    struct CASE {
        int setting;
        txmTEXTURE* texture;
        int shift;
        int32_t side;
        int32_t drops;
    };
    // The shift scales the sides up before the rule: 256 << 2 is 1024, the listed level leaves
    // 512, still above 256, so the count is 1 + 1 = 2. 1024 << 30 would overflow an int; the side
    // is held at the limit and the count is again 2.
    const CASE cases[] = {
        // clang-format off
        {1, quarter, 0,  512,  2},
        {1, ultra,   0,  512,  1},   // ultra-high resolution; mode 1 ignores the level given back
        {2, ultra,   0,  512,  0},   // 1 - 1
        {2, plain,   0,  512,  0},
        {0, plain,   0,  1024, 2},   // listed 1, then 1024 >> 1 is above 256
        {0, plain,   0,  256,  1},
        {0, plain,   2,  256,  2},   // the shift makes the picture 1024 wide
        {0, detail,  0,  1024, 0},   // detail: never the extra level
        {0, plain,   30, 1024, 2},   // a shift past the int range holds the side
        {5, quarter, 0,  512,  2},   // an unknown setting is mode 0
        // clang-format on
    };
    for (const CASE& c : cases) {
        // The mode follows from the setting here: 1 and 2 are modes 1 and 2, while 0 and 5 give
        // mode 0.
        SetQuality(c.setting);
        EXPECT_EQ(manager.DropCountForPicture(*c.texture, c.shift, Header(c.side, c.side, 11)), c.drops)
            << c.texture->GetName().CStr() << " at setting " << c.setting << " shift " << c.shift;
    }
}

TEST_F(ResolutionPolicyTest, FixedCountsHoldOnceLoaded)
{
    manager.ReadSizeLists(Parse("pc = { size_1x4 = [\"kept\"] }"));
    // The fixed count takes two conditions, this flag and txmFLAG_LOADED. Until the texture is
    // loaded, its entry under size_1x4 gives 2; afterwards the count it was loaded with, 3, is
    // returned whatever the lists say.
    txmTEXTURE* kept = manager.GetTexture("kept", txmFLAG_FIXED_DROP);
    SetQuality(1);
    EXPECT_EQ(manager.DropCountForPicture(*kept, 0, Header(64, 64, 7)), 2);   // not loaded yet: the rule
    kept->flags |= txmFLAG_LOADED;
    kept->droppedLevels = 3;
    EXPECT_EQ(manager.DropCountForPicture(*kept, 0, Header(64, 64, 7)), 3);
    // The statistics view asks the rule under a name no list holds.
    EXPECT_EQ(manager.DropCountForHeader(1, *kept, Header(64, 64, 7)), 0);
    // Sides of 1024 are above 256, so mode 0 drops one level; the 2 listed for "kept" plays no
    // part.
    EXPECT_EQ(manager.DropCountForHeader(0, *kept, Header(1024, 1024, 11)), 1);
    kept->desc.ultraHiRes = 1;
    EXPECT_EQ(manager.DropCountForHeader(1, *kept, Header(64, 64, 7)), 1);

    // Without the fixed flag the texture's own name is looked up, so the xenon list's size_1x8
    // gives 3. The setting is 1, so mode 3 adds no further level.
    txmTEXTURE* loose = manager.GetTexture("Kept_too", txmFLAG_LOADED);
    manager.ReadSizeLists(Parse("xenon = { size_1x8 = [\"kept_too\"] }"));
    EXPECT_EQ(manager.DropCountForHeader(3, *loose, Header(64, 64, 7)), 3);
    EXPECT_EQ(manager.DropCountForHeader(1, *loose, Header(64, 64, 7)), 0);   // the "pc" list is empty now
}

TEST_F(TextureManagerTest, ResolveFileTakesOnlyTheFileNameAndFitsTheBuffer)
{
    // Were "." and ".." taken as file names, the two files after this one would make them resolve.
    std::ofstream(root / "tex" / "wall.pct") << "x";
    std::ofstream(root / "tex" / "..pct") << "x";    // what "." would name
    std::ofstream(root / "tex" / "...pct") << "x";   // what ".." would name
    dsSTRING path;
    EXPECT_TRUE(manager.ResolveFile("wall", path));
    const std::string found = path.CStr();
    // The folder stays in front as it was given and the name is joined with a backslash: the last
    // 9 characters are the separator, "wall" and ".pct".
    EXPECT_EQ(found.rfind((root / "tex").string(), 0), 0u) << found;
    EXPECT_EQ(found.substr(found.size() - 9), "\\wall.pct");
    EXPECT_TRUE(manager.ResolveFile("..\\other\\wall", path));
    EXPECT_TRUE(manager.ResolveFile("a/b/wall", path));
    // What follows the last separator counts, so "tex\.." is ".." and "wall\" is an empty name;
    // both are refused. A refused call also empties the path, so the earlier result does not
    // linger.
    for (const char* bad : {"", "..", ".", "tex\\..", "missing", "wall\\"})
        EXPECT_FALSE(manager.ResolveFile(bad, path)) << bad;
    EXPECT_TRUE(path.IsEmpty());

    // The path cannot fit into 8 bytes. The buffer has to come back as an empty string, since a
    // cut path could name another file.
    char small[8] = "junk";
    EXPECT_FALSE(manager.ResolveFile("wall", small, sizeof small));
    EXPECT_STREQ(small, "");

    // A folder longer than any fixed buffer is used whole, never cut.
    fs::path deep = root;
    // Six folders of 100 characters pass MAX_PATH in total, while each single name stays within
    // the 255 bytes that file systems commonly allow.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(100, char('a' + i));
    fs::create_directories(deep);
    WritePicture(deep / "wall.pct", 8, 8, 4, 0);
    manager.SetFolders(deep.c_str());
    ASSERT_TRUE(manager.ResolveFile("wall", path));
    EXPECT_GT(path.Length(), txmMANAGER::MAX_PATH);
    char buffer[txmMANAGER::MAX_PATH];
    EXPECT_FALSE(manager.ResolveFile("wall", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST_F(TextureManagerTest, RequestLoadReadsThePictureAndDropsLevels)
{
    // A 256 x 128 picture has 9 levels down to 1 x 1. One listed drop leaves 128 x 64 with 8
    // levels, which the checks after the load expect.
    SavePicture(root / "tex" / "big.pct", 0, 256, 128, 9);
    std::ofstream(root / "tex" / "broken.pct") << "not a picture";
    manager.ReadSizeLists(Parse("pc = { size_1x2 = [\"big\"] }"));
    // A local driver carries the setting: at quality 1 the lists apply without the extra level for
    // big pictures. The global is cleared at the end, before the driver goes out of scope.
    vidDRIVER driver;
    vidSETTINGS settings;
    settings.textureQuality = 1;
    driver.SetCurrentSettings(settings);
    vidSetDriver(&driver);

    txmTEXTURE* big = manager.GetTexture("big", 0);
    ASSERT_EQ(manager.RequestLoad(big), 1);
    EXPECT_TRUE(big->flags & txmFLAG_LOADED);
    EXPECT_EQ(big->GetWidth(), 128);
    EXPECT_EQ(big->GetHeight(), 64);
    EXPECT_EQ(big->mipLevels, 8);
    EXPECT_EQ(big->droppedLevels, 1);

    // There is no file, so the first request fails and sets txmFLAG_MISSING. With the flag set a
    // further request answers 1 without another try, so an answer of 1 does not prove that a
    // texture is loaded.
    txmTEXTURE* missing = manager.GetTexture("missing", 0);
    EXPECT_EQ(manager.RequestLoad(missing), 0);
    EXPECT_TRUE(missing->flags & txmFLAG_MISSING);
    EXPECT_EQ(manager.RequestLoad(missing), 1);   // not tried again

    txmTEXTURE* broken = manager.GetTexture("broken", 0);
    EXPECT_EQ(manager.RequestLoad(broken), 0);
    EXPECT_FALSE(broken->flags & txmFLAG_LOADED);
    EXPECT_EQ(manager.RequestLoad(nullptr), 0);
    vidSetDriver(nullptr);
}

TEST_F(TextureManagerTest, CreationFollowsLookupOnlyGeneratedAndCreationAllowed)
{
    EXPECT_EQ(manager.GetTexture(nullptr, 0), nullptr);
    EXPECT_EQ(manager.GetTexture("", 0x40), nullptr);
    EXPECT_EQ(manager.GetTexture("plain", 0, true), nullptr);
    // The generated flag makes the texture in spite of lookup-only; SetCreationAllowed below does
    // the same for a plain name.
    txmTEXTURE* generated = manager.GetTexture("made_in_code", txmFLAG_GENERATED, true);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->flags, txmFLAG_GENERATED);
    manager.SetCreationAllowed(true);
    txmTEXTURE* allowed = manager.GetTexture("plain", 0, true);
    ASSERT_NE(allowed, nullptr);
    manager.SetCreationAllowed(false);
    EXPECT_EQ(manager.GetTexture("PLAIN", 0, true), allowed);   // found needs no creation
    EXPECT_EQ(manager.GetTexture("other", 0, true), nullptr);
    EXPECT_EQ(manager.GetTextureCount(), 2);
}

TEST_F(TextureManagerTest, AFailedLoadIsRetriedWhenTheCubeFlagChanges)
{
    // GetTexture compares the cube flag of the request with the texture's own: a difference clears
    // txmFLAG_MISSING, so the next RequestLoad tries the file again. The comparison works both
    // ways, as the last request shows: 0 against a cube texture clears the mark just as cube
    // against 0 did.
    txmTEXTURE* sky = manager.GetTexture("sky", 0);
    EXPECT_EQ(manager.RequestLoad(sky), 0);
    ASSERT_TRUE(sky->flags & txmFLAG_MISSING);
    manager.GetTexture("sky", 0);   // same cube flag: still failed
    EXPECT_TRUE(sky->flags & txmFLAG_MISSING);
    manager.GetTexture("sky", txmFLAG_CUBE);
    EXPECT_FALSE(sky->flags & txmFLAG_MISSING);
    EXPECT_TRUE(sky->flags & txmFLAG_CUBE);
    EXPECT_EQ(manager.RequestLoad(sky), 0);   // tried again
    manager.GetTexture("sky", txmFLAG_CUBE);
    EXPECT_TRUE(sky->flags & txmFLAG_MISSING);
    manager.GetTexture("sky", 0);   // a request without the cube flag differs again
    EXPECT_FALSE(sky->flags & txmFLAG_MISSING);
}

TEST_F(TextureManagerTest, NewTexturesTakeTheirDescription)
{
    std::ofstream(root / "default_texdesc.td") << "version = 1\nusage = \"MD\"\n";
    std::ofstream(root / "default_texdesc_nm.td") << "version = 1\nusage = \"MNM\"\n";
    std::ofstream(root / "door_nm.td") << "version = 1\nusage = \"MSP\"\n";
    psLOADER::Get()->AddSearchDirectory(root.c_str(), true);
    // Defaults read by an earlier test would hide the files just written.
    ResetDefaultDescriptions();
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t usage;
    } cases[] = {
        {"door_nm", 0, 0x4},                    // its own file
        {"gate_nm", 0, 0x8},                    // no file: the suffix default
        {"wall", 0, 0x1},                       // no suffix: entry 0
        {"rock_xyz", 0, 0x0},                   // an unknown suffix: the fallback
        {"door2_nm", txmFLAG_GENERATED, 0x8},   // generated: the suffix default only
    };
    // The file exists, yet the generated door2_nm must get 0x8 from the suffix default: a
    // generated texture does not read a file of its own name.
    std::ofstream(root / "door2_nm.td") << "version = 1\nusage = \"MSP\"\n";
    for (const auto& c : cases) {
        txmTEXTURE* texture = manager.GetTexture(c.name, c.flags);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->desc.usage, c.usage) << c.name;
    }
    // The description is taken once, at creation.
    std::ofstream(root / "gate_nm.td") << "version = 1\nusage = \"MSP\"\n";
    // The file written just before would give 0x4; the texture exists already and keeps 0x8.
    EXPECT_EQ(manager.GetTexture("gate_nm", 0)->desc.usage, 0x8u);
    psLOADER::Get()->RemoveSearchDirectory(root.c_str());
    ResetDefaultDescriptions();
}

TEST(TxmNameIndex, MatchesAnOrderedMapThroughInsertionsAndRemovals)
{
    // Names that crowd few slots (short, similar) exercise the probe runs
    // and the back shifts of removal.
    std::vector<std::unique_ptr<txmTEXTURE>> textures;
    // The vector owns the textures; the index is given raw pointers. The names are in upper case
    // here and searched in lower case below, so each lookup also tests that case is ignored.
    for (int i = 0; i < 600; ++i)
        textures.push_back(std::make_unique<txmTEXTURE>(("T" + std::to_string(i)).c_str()));
    txmNAME_INDEX index;
    std::map<int, bool> present;
    std::mt19937 random(11);
    for (int step = 0; step < 6000; ++step) {
        const int i = int(random() % textures.size());
        // Each step toggles one texture; the map says which way, and the index has to agree by
        // answering true.
        if (present[i]) {
            EXPECT_TRUE(index.Remove(textures[i].get()));
            present[i] = false;
        } else {
            EXPECT_TRUE(index.Insert(textures[i].get()));
            present[i] = true;
        }
        // Comparing all 600 names is slow, so it happens at every 500th step and at the last 99
        // steps, 5901 to 5999.
        if (step % 500 == 0 || step > 5900) {
            int32_t count = 0;
            for (int k = 0; k < int(textures.size()); ++k) {
                std::string lower = "t" + std::to_string(k);
                EXPECT_EQ(index.Find(lower.c_str()), present[k] ? textures[k].get() : nullptr) << lower;
                count += present[k];
            }
            EXPECT_EQ(index.Count(), count);
        }
    }
    txmTEXTURE twin("t1");
    // twin has the name of textures[1] in another case, so it gets in only if that one is out.
    // Removing it must fail while textures[1] holds the name: the index matches the object, not
    // the name alone.
    EXPECT_EQ(index.Insert(&twin), !present[1]);   // one texture per name
    EXPECT_FALSE(index.Remove(&twin) && present[1]);
    EXPECT_EQ(txmNAME_INDEX::Hash("Level_01_WALL"), txmNAME_INDEX::Hash("level_01_wall"));
    index.Clear();
    EXPECT_EQ(index.Find("t1"), nullptr);
}

// Pictures in memory and on disk; the two-channel switch of the driver's
// settings.
class TextureLoaderTest : public TextureManagerTest {
protected:
    void SetUp() override
    {
        TextureManagerTest::SetUp();
        // The replacement transcoder marks its output, so a test can tell a converted picture from
        // one read as it was. It is a process-wide hook and has to be reset in TearDown.
        pctSetBlockTranscoder(MarkedTranscode);
        manager.SetFolders((root / "tex").c_str());
        vidSetDriver(&m_driver);
        SetTwoChannel(false);
    }
    void TearDown() override
    {
        vidSetDriver(nullptr);
        pctSetBlockTranscoder(nullptr);
        TextureManagerTest::TearDown();
    }
    void SetTwoChannel(bool on)
    {
        vidSETTINGS settings = m_driver.GetCurrentSettings();
        settings.normalMapMode = on ? 1 : 0;
        m_driver.SetCurrentSettings(settings);
    }
    void SetQuality(int setting)
    {
        vidSETTINGS settings = m_driver.GetCurrentSettings();
        settings.textureQuality = setting;
        m_driver.SetCurrentSettings(settings);
    }
    static void Save(const fs::path& path, int32_t format, int32_t side, uint8_t mark)
    {
        SavePicture(path, format, side, side, 1, mark);
    }
    // Every block pair the loader asks for: the bytes copied, the first
    // one raised by 100 so the converted picture shows.
    static bool MarkedTranscode(int32_t width, int32_t height, const uint8_t* source, int32_t, uint8_t* destination,
                                int32_t, int32_t pitch, int32_t depth)
    {
        // Blocks cover 4 rows: a height of 8 gives (8 + 3) / 4 = 2 block rows. Source and
        // destination take the same number of bytes, so one copy does.
        const size_t bytes = size_t(pitch) * size_t((height + 3) / 4) * size_t(depth);
        (void)width;
        std::memcpy(destination, source, bytes);
        // The sum is cut to a byte; the marks used here are small enough not to wrap, so 7 becomes
        // 107.
        destination[0] = uint8_t(source[0] + 100);
        return true;
    }
    pctPICTURE* Load(const char* name, bool keep = false)
    {
        txmTEXTURE* texture = manager.GetTexture(name, 0);
        return manager.LoadPictureForTexture((root / "tex").c_str(), name, *texture, "pct", keep);
    }
    void SetTime(const fs::path& path, uint64_t time) { ASSERT_TRUE(osSetFileTime(path.c_str(), time)); }

    static constexpr uint64_t kYear2000 = 125911584000000000ULL;   // 100-ns units since 1601
    vidDRIVER m_driver;
};

TEST_F(TextureLoaderTest, TwoChannelPicturesConvertThroughTheCacheUnlessTheSourceIsNewer)
{
    // Gives the test a user cache folder of its own. SetFolders is called again after it, because
    // the call in SetUp worked the cache folder out from the earlier environment.
    const tvxtest::CACHE_HOME cacheHome("txm_cache_convert");
    manager.SetFolders((root / "tex").c_str());
    const fs::path folder = manager.GetCacheFolder().CStr();
    EXPECT_EQ(folder.parent_path().parent_path(), fs::path(cacheHome.Folder() + "textures"));
    const fs::path source = root / "tex" / "floor_nm.pct";
    const fs::path cached = folder / "floor_nm_cached.pct";
    Save(source, 36, 8, 7);

    pctPICTURE* first = Load("floor_nm");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->format, 17u);
    // 7 from the file plus 100 from MarkedTranscode: the picture was converted.
    EXPECT_EQ(first->images[0][0], 107);
    pctPICTURE::Delete(first);
    ASSERT_TRUE(fs::exists(cached));   // the cache folder was made

    // The cached picture is read while the source is not newer than it.
    Save(cached, 17, 8, 55);
    // The cache file now holds 55, which a conversion of this source (107) cannot give, so the
    // result tells which of the two was read. Equal times count as not newer.
    SetTime(source, kYear2000);
    SetTime(cached, kYear2000);
    pctPICTURE* reused = Load("floor_nm");
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->images[0][0], 55);
    pctPICTURE::Delete(reused);

    // A newer source (by less than a second) is converted again.
    SetTime(source, kYear2000 + 10);
    // 10 units of 100 ns are one microsecond, which a comparison in whole seconds would miss.
    pctPICTURE* again = Load("floor_nm");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->images[0][0], 107);
    pctPICTURE::Delete(again);

    // With the switch on the picture loads as it is, and the cache is left alone.
    SetTwoChannel(true);
    // Removed so that its absence after the load proves nothing was written to the cache.
    fs::remove(cached);
    pctPICTURE* direct = Load("floor_nm");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->format, 36u);
    pctPICTURE::Delete(direct);
    EXPECT_FALSE(fs::exists(cached));

    // Format 37 becomes 12; other formats never reach the cache.
    SetTwoChannel(false);
    Save(root / "tex" / "mask.pct", 37, 8, 1);
    Save(root / "tex" / "plain.pct", 0, 8, 1);
    pctPICTURE* mask = Load("mask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->format, 12u);
    pctPICTURE::Delete(mask);
    pctPICTURE* plain = Load("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->format, 0u);
    pctPICTURE::Delete(plain);
    EXPECT_FALSE(fs::exists(folder / "plain_cached.pct"));
    EXPECT_EQ(Load("absent"), nullptr);
    // Nothing was written beside the textures.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

// Each texture folder has a cache folder of its own, made with its
// parents; without a user cache folder nothing is cached and the picture
// still converts.
TEST_F(TextureLoaderTest, CacheFolderIsMadeWithItsParentsAndNamesStayInTheirFolders)
{
    const tvxtest::CACHE_HOME cacheHome("txm_cache_parents");
    // This folder does not exist; its cache folder is still worked out, and it is made on the
    // first conversion.
    manager.SetFolders((root / "deep" / "er" / "tex").c_str());
    const fs::path folder = manager.GetCacheFolder().CStr();
    EXPECT_NE(txmTextureCacheFolder((root / "tex").c_str()), manager.GetCacheFolder());
    // A relative folder and its absolute form must share one cache folder.
    EXPECT_EQ(txmTextureCacheFolder("tex"), txmTextureCacheFolder((fs::current_path() / "tex").c_str()));
    Save(root / "tex" / "grid_nm.pct", 36, 8, 3);
    // The picture is read from root / tex, which Load passes itself, while the converted copy goes
    // into the cache folder that belongs to the manager's folder.
    pctPICTURE* picture = Load("..\\..\\grid_nm");   // only the file name counts
    ASSERT_NE(picture, nullptr);
    pctPICTURE::Delete(picture);
    EXPECT_TRUE(fs::exists(folder / "grid_nm_cached.pct"));
    EXPECT_EQ(Load(".."), nullptr);

    const char* home = std::getenv("HOME");
    // Copied, because the pointer from getenv need not stay valid once the variable is removed.
    const std::string oldHome = home ? home : "";
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    manager.SetFolders((root / "tex").c_str());
    EXPECT_TRUE(manager.GetCacheFolder().IsEmpty());
    pctPICTURE* uncached = Load("grid_nm");
    // Put back before the next ASSERT, so a failure there does not leave the process without HOME.
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    ASSERT_NE(uncached, nullptr);
    EXPECT_EQ(uncached->format, 17u);
    pctPICTURE::Delete(uncached);
}

TEST_F(TextureLoaderTest, AdaptDropsLevelsTheRuleAsksAndThePictureAllows)
{
    manager.ReadSizeLists(Parse("pc = { size_1x4 = [\"quarter\", \"odd\", \"block\"] }"));
    SetQuality(1);
    // The list asks for 2 drops and the picture limits them. 64 >> 2 = 16 leaves 7 - 2 = 5 levels,
    // a chain of 2 gives up 1, a block picture of side 8 stops at 4 after one drop, and 48 is not
    // cut at all.
    const struct {
        const char* name;
        int32_t format, width, height, levels;
        int32_t dropped, outWidth, outLevels;
    } cases[] = {
        // clang-format off
        {"quarter", 0,  64, 64, 7, 2, 16, 5},
        {"quarter", 0,  64, 64, 2, 1, 32, 1},   // one level stays
        {"odd",     0,  48, 48, 4, 0, 48, 4},   // not a power of two
        {"block",   17, 8,  8,  2, 1, 4,  1},   // a block side stays 4 at least
        {"plain",   0,  64, 64, 7, 0, 64, 7},
        // clang-format on
    };
    for (const auto& c : cases) {
        txmTEXTURE* texture = manager.GetTexture(c.name, 0);
        pctPICTURE* picture = pctPICTURE::CreateWithFormat(c.format, c.width, c.height, c.levels);
        ASSERT_NE(picture, nullptr);
        std::memset(picture->images[0], 0, size_t(pctPICTURE::ImageSize(picture)));
        // AdaptPicture takes the picture over and may return another; the old pointer must not be
        // used or deleted afterwards.
        picture = manager.AdaptPicture(picture, *texture, false);
        ASSERT_NE(picture, nullptr) << c.name;
        EXPECT_EQ(texture->droppedLevels, c.dropped) << c.name;
        EXPECT_EQ(picture->width, c.outWidth) << c.name;
        EXPECT_EQ(picture->levels, c.outLevels) << c.name;
        pctPICTURE::Delete(picture);
    }
}

TEST_F(TextureLoaderTest, AdaptFitsAPictureToACreatedTexture)
{
    txmTEXTURE* texture = manager.GetTexture("target", 0);
    // Setting the fields by hand stands in for a created 32 x 32 texture with its full chain of 6
    // levels (32, 16, 8, 4, 2, 1).
    texture->width = 32;
    texture->height = 32;
    texture->format = 0;
    texture->mipLevels = 6;
    const struct {
        int32_t format, side, levels;
        int32_t outSide, outLevels;
    } cases[] = {
        {0, 32, 6, 32, 6},   // already fitting: kept
        {5, 32, 6, 32, 6},   // converted
        {0, 20, 1, 32, 6},   // resized, mips rebuilt
        {0, 16, 5, 16, 5},   // a mip level of the target: kept at its size
        {0, 32, 1, 32, 6},   // mips rebuilt
    };
    for (const auto& c : cases) {
        pctPICTURE* picture = pctPICTURE::CreateWithFormat(c.format, c.side, c.side, c.levels);
        ASSERT_NE(picture, nullptr);
        pctPICTURE::Fill(picture, pctCOLOR{255, 200, 100, 50});
        picture = manager.AdaptPicture(picture, *texture, true);
        ASSERT_NE(picture, nullptr) << c.side;
        EXPECT_EQ(picture->format, 0u) << c.side;
        EXPECT_EQ(picture->width, c.outSide) << c.side;
        EXPECT_EQ(picture->levels, c.outLevels) << c.side;
        pctCOLOR colour{};
        // The last level is read because a rebuilt chain could have the right sizes and still hold
        // no picture there. One colour all over survives resizing, and the tolerance of 8 leaves
        // room for the rounding of format conversion.
        ASSERT_TRUE(pctPICTURE::GetPixel(picture, 0, 0, picture->levels - 1, colour));
        EXPECT_NEAR(colour.r, 200, 8) << c.side;
        pctPICTURE::Delete(picture);
    }
}

TEST_F(TextureManagerTest, PurgeKeepsUsedKeptFixedGeneratedAndRenderTargetTextures)
{
    const struct {
        const char* name;
        uint32_t flags;
        int refs;
        bool stays;
    } cases[] = {
        {"used", 0, 1, true},       {"kept", 0x80, 0, true}, {"fixed", 0x4000, 0, true}, {"generated", 0x40, 0, true},
        {"target", 0x200, 0, true}, {"idle", 0, 0, false},   {"released", 0, -1, false},
    };
    for (const auto& c : cases) {
        txmTEXTURE* texture = manager.GetTexture(c.name, c.flags);
        // For refs = -1 this loop does nothing and DropRef runs on a count that was never raised;
        // the texture must still pass as unused.
        for (int r = 0; r < c.refs; ++r)
            texture->AddRef();
        if (c.refs < 0)
            texture->DropRef();
    }
    EXPECT_EQ(manager.PurgeUnused(), 2);
    for (const auto& c : cases)
        EXPECT_EQ(manager.FindTexture(c.name) != nullptr, c.stays) << c.name;
    EXPECT_EQ(manager.GetTextureCount(), 5);
    EXPECT_EQ(manager.PurgeUnused(), 0);
}

TEST_F(TextureManagerTest, PreloadLoadsFlaggedTexturesAndStopsWhenProgressSaysSo)
{
    SavePicture(root / "tex" / "b_here.pct", 0, 16, 16, 5);
    SavePicture(root / "tex" / "d_here.pct", 0, 16, 16, 5);
    manager.GetTexture("a_gone", 0x2000);
    manager.GetTexture("b_here", 0x2000);
    manager.GetTexture("c_unflagged", 0);
    manager.GetTexture("d_here", 0x2000);
    manager.GetTexture("e_gone", 0x2000);
    struct LOG {
        std::vector<std::string> failed;
        std::vector<int32_t> progress;
        int32_t stopAt = -1;
    } log;
    // Lambdas without captures convert to plain function pointers; the log travels through the
    // context pointer instead.
    const auto onFail = [](txmTEXTURE* texture, void* context) {
        static_cast<LOG*>(context)->failed.emplace_back(texture->GetName().CStr());
    };
    const auto onProgress = [](int32_t index, void* context) {
        LOG* l = static_cast<LOG*>(context);
        l->progress.push_back(index);
        return index == l->stopAt ? 0 : 1;
    };
    // The walk goes in name order: a_gone fails and reports 0, b_here reports 1, and the 0
    // answered there ends it, so d_here and e_gone are not reached.
    log.stopAt = 1;
    EXPECT_EQ(manager.PreloadFlagged(onFail, onProgress, &log), 1);
    EXPECT_EQ(log.failed, (std::vector<std::string>{"a_gone"}));
    EXPECT_EQ(log.progress, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(manager.FindTexture("d_here")->flags & txmFLAG_LOADED);

    // Loaded ones are skipped; a failed one is not tried again but still
    // counts as loaded by the request.
    log = LOG{};
    // Without a progress callback nothing stops the walk. e_gone is the one failure reported now,
    // as a_gone was marked missing by the first walk.
    EXPECT_EQ(manager.PreloadFlagged(onFail, nullptr, &log), 1);
    EXPECT_EQ(log.failed, (std::vector<std::string>{"e_gone"}));
    EXPECT_TRUE(manager.FindTexture("d_here")->flags & txmFLAG_LOADED);
    EXPECT_FALSE(manager.FindTexture("c_unflagged")->flags & txmFLAG_LOADED);
    EXPECT_EQ(manager.PreloadFlagged(nullptr, nullptr), 0);
}

// A device of the recording null system, for the render-state interface.
struct NULL_DEVICE {
    NULL_DEVICE()
    {
        system = new d3d9NULL_SYSTEM();
        system->CreateWindowedDevice(&device);
    }
    ~NULL_DEVICE()
    {
        if (device)
            device->Release();
        system->Release();
    }
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
};

// Records the bindings that reach the render-state interface.
class RECORDING_STATES : private NULL_DEVICE, public d3dDRIVER_INTERFACE {
public:
    // NULL_DEVICE is the first base, so its device exists before the interface's constructor takes
    // it, and it is released after the interface is destroyed.
    explicit RECORDING_STATES(vidINTERFACE_HOST* host) : d3dDRIVER_INTERFACE(device, host) {}
    void SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t, int32_t) override
    {
        // Records instead of passing on, so the order and the sampler of each binding can be
        // compared and the device is not touched.
        bound.push_back({texture, sampler});
    }
    struct BINDING {
        txmTEXTURE* texture;
        uint32_t sampler;
        bool operator==(const BINDING&) const = default;
    };
    std::vector<BINDING> bound;
};
using BINDINGS = std::vector<RECORDING_STATES::BINDING>;

TEST_F(TextureLoaderTest, BindingLoadsOnDemandOrBindsTheDefaultTexture)
{
    RECORDING_STATES states(&m_driver);
    SavePicture(root / "tex" / "stone.pct", 0, 16, 16, 5);
    txmTEXTURE* stone = manager.GetTexture("stone", 0);
    txmTEXTURE* lost = manager.GetTexture("lost", 0);
    txmTEXTURE* made = manager.GetTexture("made", txmFLAG_GENERATED, true);
    txmTEXTURE* fallback = manager.GetTexture("__flat_dir_LM__", 0xC0, true);
    // Setting a built-in takes a reference and setting it to null gives it back; the count goes
    // from 1 to 0 below.
    manager.SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, fallback);
    EXPECT_EQ(fallback->GetRefCount(), 1);

    // With bindLoadedOnly (set with the folders) nothing unloaded is bound
    // or loaded; generated textures are.
    ASSERT_TRUE(manager.GetBindLoadedOnly());
    // An unloaded file texture is passed over without any binding, not even null: the record holds
    // the generated texture alone.
    txmBindTexture(stone, states, 0, 0, -1, false);
    txmBindTexture(made, states, 1, 0, -1, false);
    EXPECT_EQ(states.bound, (BINDINGS{{made, 1}}));
    EXPECT_FALSE(stone->flags & txmFLAG_LOADED);

    // Without it a texture loads on demand; one that cannot binds the default.
    manager.SetBindLoadedOnly(false);
    states.bound.clear();
    // Two frames on, the frame number is 2, which a bound texture notes in lastUsedFrame. The lost
    // texture keeps -1, because the default texture was bound in its place and is the one marked.
    manager.NextFrame();
    manager.NextFrame();
    txmBindTexture(stone, states, 2, 0, -1, true);
    txmBindTexture(lost, states, 3, 0, -1, true);
    // A null texture is bound as null; the default replaces failed textures, not absent ones.
    txmBindTexture(nullptr, states, 4, 0, -1, true);
    EXPECT_EQ(states.bound, (BINDINGS{{stone, 2}, {fallback, 3}, {nullptr, 4}}));
    EXPECT_TRUE(stone->flags & txmFLAG_LOADED);
    EXPECT_TRUE(lost->flags & txmFLAG_MISSING);
    EXPECT_EQ(stone->lastUsedFrame, 2);
    EXPECT_EQ(fallback->lastUsedFrame, 2);
    EXPECT_EQ(lost->lastUsedFrame, -1);

    // Without a default texture an unloadable one binds nothing.
    manager.SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, nullptr);
    EXPECT_EQ(fallback->GetRefCount(), 0);
    states.bound.clear();
    txmBindTexture(lost, states, 5, 0, -1, false);
    EXPECT_EQ(states.bound, (BINDINGS{{nullptr, 5}}));
}

TEST_F(TextureLoaderTest, BindingUploadsAPendingPictureFirst)
{
    RECORDING_STATES states(&m_driver);
    txmTEXTURE* streamed = manager.GetTexture("streamed", 0);
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 8, 8);
    ASSERT_NE(picture, nullptr);
    // The second argument puts the upload off until the texture is bound. The picture is deleted
    // straight after, so the texture must not depend on it.
    ASSERT_TRUE(streamed->Upload(picture, true));
    pctPICTURE::Delete(picture);
    ASSERT_TRUE(streamed->flags & txmFLAG_UPLOAD_PENDING);
    txmBindTexture(streamed, states, 0, 0, -1, false);   // bindLoadedOnly: loaded by then
    EXPECT_EQ(states.bound, (BINDINGS{{streamed, 0}}));
    EXPECT_TRUE(streamed->flags & txmFLAG_LOADED);
    EXPECT_FALSE(streamed->flags & txmFLAG_UPLOAD_PENDING);
    EXPECT_EQ(streamed->width, 8);
}

TEST_F(TextureLoaderTest, SplitViewBindsTheHalfBeingDrawn)
{
    RECORDING_STATES states(&m_driver);
    txmTEXTURE* screen = manager.GetTexture("screen", txmFLAG_GENERATED);
    txmTEXTURE* first = manager.GetTexture("screen_SPLIT_1", txmFLAG_GENERATED);
    txmTEXTURE* second = manager.GetTexture("screen_SPLIT_2", txmFLAG_GENERATED);
    screen->half1 = first;
    screen->half2 = second;
    // Set on the whole texture alone; the binding passes it on to the halves, which hold the same
    // value after the loop.
    screen->flags2 = 0x48;
    vidMODE_INFO mode;
    mode.width = 1280;
    mode.height = 720;
    m_driver.GetCaps().modes.push_back(mode);
    // The mode is appended and made current by its index, the last one; the loop then changes its
    // request flags in place.
    m_driver.SetCurrentMode(int32_t(m_driver.GetCaps().modes.size()) - 1);

    // A half is bound when both the current mode (0x800 or 0x400) and the manager's split-view
    // flag ask for it; txmMODE_SECOND_HALF chooses which.
    const struct {
        uint32_t request, modeFlags;
        txmTEXTURE* bound;
    } cases[] = {
        {0x800, 0, screen},                                          // not drawing a split view
        {0x800, txmMODE_SPLIT_VIEW, first},                          //
        {0x400, txmMODE_SPLIT_VIEW | txmMODE_SECOND_HALF, second},   //
        {0, txmMODE_SPLIT_VIEW | txmMODE_SECOND_HALF, screen},       // the mode does not split
    };
    for (const auto& c : cases) {
        m_driver.GetCaps().modes.back().requestFlags = c.request;
        manager.SetModeFlags(c.modeFlags);
        states.bound.clear();
        txmBindTexture(screen, states, 0, 0, -1, false);
        EXPECT_EQ(states.bound, (BINDINGS{{c.bound, 0}})) << c.request << " " << c.modeFlags;
    }
    EXPECT_EQ(first->flags2, 0x48u);
    EXPECT_EQ(second->flags2, 0x48u);

    // Destroying the texture destroys its halves.
    manager.SetModeFlags(0);
    // The halves go with it, so the pointers to them must not be used after this.
    EXPECT_TRUE(manager.DestroyTexture(screen));
    EXPECT_EQ(manager.FindTexture("screen_SPLIT_1"), nullptr);
    EXPECT_EQ(manager.FindTexture("screen_SPLIT_2"), nullptr);
    EXPECT_EQ(manager.GetTextureCount(), 0);
}

TEST_F(TextureLoaderTest, UnloadAllLeavesKeptGeneratedAndRenderTargets)
{
    const struct {
        const char* name;
        uint32_t flags;
        bool staysLoaded;
    } cases[] = {
        {"plain", 0, false},
        {"preloaded", txmFLAG_PRELOAD, false},
        {"kept", txmFLAG_KEPT, true},
        {"generated", txmFLAG_GENERATED, true},
        {"target", txmFLAG_NO_MIPS, true},
    };
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 4, 4);
    ASSERT_NE(picture, nullptr);
    for (const auto& c : cases)
        ASSERT_TRUE(manager.GetTexture(c.name, c.flags)->Upload(picture, false)) << c.name;
    // One picture serves the five uploads; the textures do not need it any more, so it can go
    // before UnloadAll.
    pctPICTURE::Delete(picture);
    // The textures stay registered and only their contents go, which is why the results of
    // FindTexture are used without a null check.
    manager.UnloadAll();
    for (const auto& c : cases)
        EXPECT_EQ((manager.FindTexture(c.name)->flags & txmFLAG_LOADED) != 0, c.staysLoaded) << c.name;
}

// A software texture whose level 0 locks, as a device texture's does.
class LOCKABLE_TEXTURE : public txmTEXTURE_SW {
public:
    using txmTEXTURE_SW::txmTEXTURE_SW;
    uint8_t* Lock(int32_t face, int32_t level, int32_t& pitch) override
    {
        // The view is a local, but LevelData returns an address in the texture's own texels, so
        // writes through the lock reach the texture. The pitch assumes 4 bytes a texel.
        pctPICTURE view{};
        if (!GetPicture(view))
            return nullptr;
        pitch = pctPICTURE::LevelWidth(&view, level) * 4;
        // Goes back to 0 once each Lock has its Unlock; counted after the early return, so a
        // failed lock needs no Unlock.
        ++locks;
        return pctPICTURE::LevelData(&view, level, face);
    }
    void Unlock(int32_t) override { --locks; }
    int locks = 0;
};

class LOCKABLE_TEXTURES : public txmMANAGER {
protected:
    // This is the one type the manager makes, which the static_casts in the test below rely on.
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override { return new LOCKABLE_TEXTURE(name, flags); }
};

TEST(TxmMergeLightmaps, DiffuseRowsOverDirectionalRowsWhenTheSizesAgree)
{
    StartServices();
    LOCKABLE_TEXTURES manager;
    txmSetManager(&manager);
    const auto load = [&](const char* name, uint32_t usage, int32_t width, int32_t height, uint8_t red) {
        txmTEXTURE* texture = manager.GetTexture(name, 0);
        texture->desc.usage = usage;
        // Each round finds the same texture under the name; Unload drops the picture of the round
        // before, so the new one can have another size.
        texture->Unload();
        pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, width, height);
        pctPICTURE::Fill(picture, pctCOLOR{255, red, 0, 0});
        EXPECT_TRUE(texture->Upload(picture, false));
        pctPICTURE::Delete(picture);
        return texture;
    };
    const auto red = [](txmTEXTURE* texture, int32_t x, int32_t y) {
        pctCOLOR colour{};
        texture->ReadPixel(x, y, colour, 0, 0);
        return colour.r;
    };
    const struct {
        int32_t dirWidth, dirHeight, difWidth, difHeight;
        bool merged;
    } cases[] = {
        {4, 4, 4, 4, true},
        {8, 8, 4, 4, false},   // the directional rows would be cut
        {2, 2, 4, 4, false},   // ... or read past their end
        {4, 2, 4, 2, false},   // the diffuse map is not square
    };
    // For two 4 x 4 maps the merged picture is 4 x 8: rows 0 to 3 keep the diffuse red 10 and rows
    // 4 to 7 take the directional 20, so (3, 7) is the last texel of the copy. The directional map
    // is unloaded after a merge and stays loaded otherwise. Merged or refused, no lock may be left
    // open.
    for (const auto& c : cases) {
        txmTEXTURE* directional = load("room_lmdir", txmUSAGE_LIGHTMAP_DIR, c.dirWidth, c.dirHeight, 20);
        txmTEXTURE* diffuse = load("room_lmdif", txmUSAGE_LIGHTMAP_DIF, c.difWidth, c.difHeight, 10);
        manager.MergeLightmaps();
        EXPECT_EQ(static_cast<LOCKABLE_TEXTURE*>(diffuse)->locks, 0);
        EXPECT_EQ(static_cast<LOCKABLE_TEXTURE*>(directional)->locks, 0);
        if (c.merged) {
            EXPECT_EQ(diffuse->height, 2 * c.difHeight);
            EXPECT_EQ(red(diffuse, 1, 0), 10);
            EXPECT_EQ(red(diffuse, 1, c.difHeight), 20);
            EXPECT_EQ(red(diffuse, 3, 2 * c.difHeight - 1), 20);
            EXPECT_FALSE(directional->flags & txmFLAG_LOADED);
        } else {
            EXPECT_EQ(diffuse->height, c.difHeight) << c.dirWidth;
            EXPECT_TRUE(directional->flags & txmFLAG_LOADED) << c.dirWidth;
        }
    }
    // Only one of the two: nothing to merge.
    EXPECT_TRUE(manager.DestroyTexture(manager.FindTexture("room_lmdir")));
    txmTEXTURE* diffuse = load("room_lmdif", txmUSAGE_LIGHTMAP_DIF, 4, 4, 10);
    manager.MergeLightmaps();
    EXPECT_EQ(diffuse->height, 4);
    txmSetManager(nullptr);
}

TEST(TxmManagerLifetime, DestructionReleasesBuiltInsAndLeavesOutsideReferencesAlone)
{
    StartServices();
    txmTEXTURE_REF outside;
    {
        txmMANAGER manager;
        txmSetManager(&manager);
        txmTEXTURE* white = manager.GetTexture("__white__", 0xC0, true);
        manager.SetBuiltIn(txmBUILT_IN_WHITE, white);
        manager.SetBuiltIn(txmBUILT_IN_SPARE_3, white);
        // Two slots hold the same texture, and each counts.
        EXPECT_EQ(white->GetRefCount(), 2);
        EXPECT_EQ(manager.GetBuiltIn(txmBUILT_IN_SPARE_3), white);
        // An index equal to the count is out of range and answers null.
        EXPECT_EQ(manager.GetBuiltIn(txmBUILT_IN_COUNT), nullptr);
        txmTEXTURE* used = manager.GetTexture("used", 0);
        outside.Assign(used);
        EXPECT_EQ(manager.PurgeUnused(), 0);
    }
    // The manager's destructor clears the global that pointed to it.
    EXPECT_EQ(txmGetManager(), nullptr);
    outside.Release();   // the manager is gone: nothing is touched
    EXPECT_EQ(outside.Get(), nullptr);
}

// Records the device resets it goes through.
class RESET_TEXTURE : public txmTEXTURE {
public:
    RESET_TEXTURE(const char* name, uint32_t flags, std::vector<std::string>& log) : txmTEXTURE(name, flags), m_log(log)
    {
    }
    bool RestoreDeviceObject() override
    {
        m_log.push_back("restore " + std::string(GetName().CStr()));
        return true;
    }
    void ReleaseDeviceObject() override { m_log.push_back("release " + std::string(GetName().CStr())); }

private:
    // Belongs to the derived manager and is destroyed before the txmMANAGER destructor runs, so a
    // texture must not write to it while it is being destroyed.
    std::vector<std::string>& m_log;
};

class RESET_TEXTURES : public txmMANAGER {
public:
    std::vector<std::string> log;

protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override { return new RESET_TEXTURE(name, flags, log); }
};

TEST(TxmDeviceReset, RenderTargetsAreRestoredFirst)
{
    StartServices();
    RESET_TEXTURES manager;
    manager.GetTexture("a_plain", 0);
    manager.GetTexture("b_target", txmFLAG_NO_MIPS);
    manager.GetTexture("c_plain", 0);
    manager.GetTexture("d_target", txmFLAG_NO_MIPS);
    // Release walks in name order. Restore makes two passes, each in name order: textures with
    // txmFLAG_NO_MIPS first, then the others.
    manager.ReleaseDeviceObjects();
    EXPECT_EQ(manager.RestoreDeviceObjects(), 1);
    EXPECT_EQ(manager.log,
              (std::vector<std::string>{"release a_plain", "release b_target", "release c_plain", "release d_target",
                                        "restore b_target", "restore d_target", "restore a_plain", "restore c_plain"}));
}

TEST_F(TextureManagerTest, StreamLoadsClearTheFailedFlagAndSkipLoadedOrMadeTextures)
{
    SavePicture(root / "tex" / "packed.pct", 0, 8, 8);
    txmTEXTURE* packed = manager.GetTexture("packed", 0);
    packed->flags |= txmFLAG_MISSING;   // an earlier file load failed
    // The rows run in order and share one texture: the load of the first makes the second answer
    // 0. Generated, render-target and null textures are refused.
    const struct {
        txmTEXTURE* texture;
        int answer;
    } cases[] = {
        {packed, 1},
        {packed, 0},   // loaded now
        {manager.GetTexture("made", txmFLAG_GENERATED), 0},
        {manager.GetTexture("target", txmFLAG_NO_MIPS), 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        // Opened again for each row, so each attempt reads from the start of the file.
        fioFILE_DISK file((root / "tex" / "packed.pct").c_str(), fioFLAG_READ);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(manager.LoadTextureFromStream(c.texture, &file, 0), c.answer);
    }
    EXPECT_EQ(packed->flags & (txmFLAG_LOADED | txmFLAG_MISSING), txmFLAG_LOADED);
    EXPECT_EQ(packed->width, 8);
}

}   // namespace
