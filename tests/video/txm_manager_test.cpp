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
    manager.LoadDownsampleTables(Parse(R"(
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

    manager.LoadDownsampleTables(psSECTION());
    EXPECT_EQ(manager.ListedValue(0, "half"), 0);
}

TEST_F(TextureManagerTest, DownsampleLevelsFollowQualityListsAndDescription)
{
    manager.LoadDownsampleTables(Parse(R"(
        pc = {
            size_1x4 = ["quarter"]
            size_2x1 = ["ultra"]
            size_1x2 = ["half"]
        }
        xenon = { size_1x2 = ["half"] }
    )"));
    txmTEXTURE* quarter = manager.GetTexture("quarter", 0);
    txmTEXTURE* ultra = manager.GetTexture("ultra", 0);
    ultra->ultraHiRes = true;
    txmTEXTURE* half = manager.GetTexture("half", 0);
    txmTEXTURE* plain = manager.GetTexture("plain", 0);
    txmTEXTURE* detail = manager.GetTexture("detail", 0);
    detail->usage = txmUSAGE_DETAIL;
    txmTEXTURE* fixed = manager.GetTexture("quarter_fixed", txmFLAG_FIXED_DROP | txmFLAG_LOADED);

    struct CASE {
        int quality;
        txmTEXTURE* texture;
        pctHEADER header;
        int32_t levels;
    };
    const CASE cases[] = {
        {1, quarter, Header(512, 512, 10), 2}, {1, ultra, Header(512, 512, 10), 1},
        {2, ultra, Header(512, 512, 10), 0},   // 1 - 1
        {2, half, Header(512, 512, 10), 0},    // quality 2 gives only levels back
        {2, plain, Header(512, 512, 10), 0},   {0, plain, Header(1024, 1024, 11), 1},
        {0, plain, Header(1024, 256, 11), 0},  {0, detail, Header(1024, 1024, 11), 0},
        {0, half, Header(1024, 1024, 11), 2},  {0, half, Header(512, 512, 10), 1},   // 512 >> 1 is not above 256
        {3, half, Header(64, 64, 7), 2},                                             // the setting 0 drops one more
        {4, half, Header(64, 64, 7), 1},                                             // not on the "ps3" list
        {5, half, Header(64, 64, 7), 0},       {-1, half, Header(64, 64, 7), 0},
        {1, fixed, Header(64, 64, 7), 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(manager.DownsampleLevels(c.quality, *c.texture, c.header), c.levels)
            << c.texture->GetName().CStr() << " at quality " << c.quality;

    manager.SetTextureQuality(2);
    EXPECT_EQ(manager.DownsampleLevels(3, *half, Header(64, 64, 7)), 1);
    manager.SetTextureQuality(7);   // neither 1 nor 2: read as 0
    EXPECT_EQ(manager.DownsampleLevels(3, *half, Header(64, 64, 7)), 2);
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
    manager.LoadDownsampleTables(Parse("pc = { size_1x2 = [\"big\"] }"));
    manager.SetTextureQuality(1);

    txmTEXTURE* big = manager.GetTexture("big", 0);
    ASSERT_EQ(manager.RequestLoad(big), 1);
    EXPECT_TRUE(big->flags & txmFLAG_LOADED);
    EXPECT_EQ(big->GetWidth(), 512);
    EXPECT_EQ(big->GetHeight(), 256);
    EXPECT_EQ(big->mipCount, 10);
    EXPECT_EQ(big->GetSkippedLevels(), 1);
    const pctHEADER header = {pctMAGIC, 1024, 512, 1, 1, 11, 0};
    EXPECT_EQ(big->memory, pctMemory(header) - pctMipMemory(header, 1));

    txmTEXTURE* missing = manager.GetTexture("missing", 0);
    EXPECT_EQ(manager.RequestLoad(missing), 0);
    EXPECT_TRUE(missing->flags & txmFLAG_MISSING);
    EXPECT_EQ(manager.RequestLoad(missing), 1);   // not tried again

    txmTEXTURE* broken = manager.GetTexture("broken", 0);
    EXPECT_EQ(manager.RequestLoad(broken), 0);
    EXPECT_FALSE(broken->flags & txmFLAG_LOADED);
    EXPECT_EQ(manager.RequestLoad(nullptr), 0);
}

}   // namespace
