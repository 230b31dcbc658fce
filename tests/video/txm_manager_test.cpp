#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/obj/pct_header.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"
#include "tests/support/picture_file.h"

namespace fs = std::filesystem;

namespace {

using tvxtest::WritePicture;

void StartServices()
{
    static const bool started = [] {
        dsDataRuntimeInit();
        psLoaderCreate();
        return true;
    }();
    ASSERT_TRUE(started);
}

psSECTION Parse(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"); }

pctHEADER Header(int32_t width, int32_t height, int32_t levels) { return {pctMAGIC, width, height, 1, 1, levels, 0}; }

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartServices();
        root = fs::temp_directory_path() / ("tvx_txm_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tex");
        manager.SetSearchFolder((root / "tex").c_str());
    }
    void TearDown() override { fs::remove_all(root); }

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
    EXPECT_EQ(manager.GetTexture("sand", 0, true), nullptr);
    EXPECT_EQ(manager.FindTexture("sand"), nullptr);

    EXPECT_TRUE(manager.DestroyTexture(manager.FindTexture("moss")));
    EXPECT_FALSE(manager.DestroyTexture(manager.FindTexture("moss")));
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
    const txmMANAGER::SIZE_LISTS& lists = manager.GetSizeLists();
    EXPECT_EQ(lists.Value(0, "BOTH"), -1);   // under "size_1x2" and "size_2x1": the later key wins

    struct CASE {
        const char* name;
        bool ultraHiRes, isDetail;
        int32_t width, height;
        int mode;
        int32_t drops;
    };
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
        SetQuality(c.setting);
        EXPECT_EQ(manager.DropCountForPicture(*c.texture, c.shift, Header(c.side, c.side, 11)), c.drops)
            << c.texture->GetName().CStr() << " at setting " << c.setting << " shift " << c.shift;
    }
}

TEST_F(ResolutionPolicyTest, FixedCountsHoldOnceLoaded)
{
    manager.ReadSizeLists(Parse("pc = { size_1x4 = [\"kept\"] }"));
    txmTEXTURE* kept = manager.GetTexture("kept", txmFLAG_FIXED_DROP);
    SetQuality(1);
    EXPECT_EQ(manager.DropCountForPicture(*kept, 0, Header(64, 64, 7)), 2);   // not loaded yet: the rule
    kept->flags |= txmFLAG_LOADED;
    kept->droppedLevels = 3;
    EXPECT_EQ(manager.DropCountForPicture(*kept, 0, Header(64, 64, 7)), 3);
    // The statistics view asks the rule under a name no list holds.
    EXPECT_EQ(manager.DropCountForHeader(1, *kept, Header(64, 64, 7)), 0);
    EXPECT_EQ(manager.DropCountForHeader(0, *kept, Header(1024, 1024, 11)), 1);
    kept->desc.ultraHiRes = 1;
    EXPECT_EQ(manager.DropCountForHeader(1, *kept, Header(64, 64, 7)), 1);

    txmTEXTURE* loose = manager.GetTexture("Kept_too", txmFLAG_LOADED);
    manager.ReadSizeLists(Parse("xenon = { size_1x8 = [\"kept_too\"] }"));
    EXPECT_EQ(manager.DropCountForHeader(3, *loose, Header(64, 64, 7)), 3);
    EXPECT_EQ(manager.DropCountForHeader(1, *loose, Header(64, 64, 7)), 0);   // the "pc" list is empty now
}

TEST_F(TextureManagerTest, ResolveFileTakesOnlyTheFileNameAndFitsTheBuffer)
{
    std::ofstream(root / "tex" / "wall.pct") << "x";
    std::ofstream(root / "tex" / "..pct") << "x";    // what "." would name
    std::ofstream(root / "tex" / "...pct") << "x";   // what ".." would name
    dsSTRING path;
    EXPECT_TRUE(manager.ResolveFile("wall", path));
    const std::string found = path.CStr();
    EXPECT_EQ(found.rfind((root / "tex").string(), 0), 0u) << found;
    EXPECT_EQ(found.substr(found.size() - 9), "\\wall.pct");
    EXPECT_TRUE(manager.ResolveFile("..\\other\\wall", path));
    EXPECT_TRUE(manager.ResolveFile("a/b/wall", path));
    for (const char* bad : {"", "..", ".", "tex\\..", "missing", "wall\\"})
        EXPECT_FALSE(manager.ResolveFile(bad, path)) << bad;
    EXPECT_TRUE(path.IsEmpty());

    char small[8] = "junk";
    EXPECT_FALSE(manager.ResolveFile("wall", small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST_F(TextureManagerTest, RequestLoadReadsTheHeaderAndDropsLevels)
{
    WritePicture(root / "tex" / "big.pct", 1024, 512, 11, 0);
    std::ofstream(root / "tex" / "broken.pct") << "not a picture";
    manager.ReadSizeLists(Parse("pc = { size_1x2 = [\"big\"] }"));
    vidDRIVER driver;
    vidSETTINGS settings;
    settings.textureQuality = 1;
    driver.SetCurrentSettings(settings);
    vidSetDriver(&driver);

    txmTEXTURE* big = manager.GetTexture("big", 0);
    ASSERT_EQ(manager.RequestLoad(big), 1);
    EXPECT_TRUE(big->flags & txmFLAG_LOADED);
    EXPECT_EQ(big->GetWidth(), 512);
    EXPECT_EQ(big->GetHeight(), 256);
    EXPECT_EQ(big->mipLevels, 10);
    EXPECT_EQ(big->droppedLevels, 1);
    const pctHEADER header = {pctMAGIC, 1024, 512, 1, 1, 11, 0};
    EXPECT_EQ(big->memorySize, pctMemory(header) - pctMipMemory(header, 1));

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

}   // namespace
