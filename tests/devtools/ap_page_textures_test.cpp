#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "engine/devtools/ap_page_textures.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/plt_controls.h"
#include "platform/plt_window.h"
#include "tests/devtools/mem_browser_test.h"
#include "tests/support/replaced_file.h"

namespace fs = std::filesystem;

namespace {

// The texture page over a configuration whose "Level.pathPS" and
// "DEBUG.LumoscanPath" point into the temporary folder.
class TexturePageTest : public memtest::MemBrowserFixture {
protected:
    void SetUp() override
    {
        MemBrowserFixture::SetUp();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigGetGlobal()->SetString("Level.pathPS", (root / "ps").c_str(), false);
        apConfigGetGlobal()->SetString("DEBUG.LumoscanPath", (root / "viewer").c_str(), false);
        fs::create_directories(root / "ps");
        fs::create_directories(root / "viewer");
    }
    void TearDown() override
    {
        apSetTexturePageServices({nullptr});
        apConfigDestroyGlobal();
        MemBrowserFixture::TearDown();
    }

    apTEX_MEM_PAGE& Page() const { return *browser->GetTexturePage(); }
    std::string TablePath() const { return (root / "ps" / "txm_downsample.ps").string(); }
    // The names of one size key of section "<level>.<platform>" of the table.
    std::vector<std::string> Listed(const char* section, const char* key) const
    {
        std::vector<std::string> names;
        psARRAY array;
        const psSECTION table = psLOADER::Get()->LoadFile(TablePath().c_str(), "root", "");
        if (!table.IsNull() && table.GetSectionDef(section).ReadArray(key, array))
            for (int i = 0; i < array.Count(); ++i)
                names.emplace_back(array.GetString(i, dsSTRING()).CStr());
        return names;
    }
    std::string ReadViewerList() const
    {
        std::ifstream file(root / "viewer" / "tex_list.tmp", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

TEST_F(TexturePageTest, DownsampleButtonsRewriteTheLevelTableAtTheNextSummary)
{
    std::ofstream(TablePath()) << "m01 = {\n  pc = {\n    size_1x4 = [\"rock\", \"wall\"]\n  }\n"
                                  "  xenon = { size_1x4 = [\"rock\"] }\n}\n";
    Texture("rock", 100);
    Texture("moss", 100);
    Texture("wall", 100);
    Open();
    ASSERT_EQ(tex->GetItemText(apTEX_LEVEL_ID), "m01");

    // "1:1" on rock; "1/8" then "1/2" on moss: one request per name, the
    // later one kept, sorted by name.
    Select(tex, {"rock"});
    tex->Click(apTEX_FULL_ID);
    Select(tex, {"moss"});
    tex->Click(apTEX_EIGHTH_ID);
    tex->Click(apTEX_HALF_ID);
    ASSERT_EQ(Page().GetRequests().Count(), 2);
    EXPECT_EQ(Page().GetRequests()[0].name, "moss");
    EXPECT_EQ(Page().GetRequests()[0].level, 1);
    EXPECT_EQ(Page().GetRequests()[1].name, "rock");
    EXPECT_EQ(Page().GetRequests()[1].level, 0);
    EXPECT_EQ(Listed("m01.pc", "size_1x4"), (std::vector<std::string>{"rock", "wall"}));   // not yet written

    // Budget mode 5 ("Current"): the "pc" section.
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    EXPECT_TRUE(Page().GetRequests().IsEmpty());
    EXPECT_EQ(Listed("m01.pc", "size_1x4"), (std::vector<std::string>{"wall"}));
    EXPECT_EQ(Listed("m01.pc", "size_1x2"), (std::vector<std::string>{"moss"}));
    EXPECT_TRUE(Listed("m01.pc", "size_1x8").empty());
    EXPECT_TRUE(Listed("m01.pc", "size_2x1").empty());
    EXPECT_EQ(Listed("m01.xenon", "size_1x4"), (std::vector<std::string>{"rock"}));
    EXPECT_EQ(m_textures.ListedValue(0, "moss"), 1);
    EXPECT_EQ(m_textures.ListedValue(0, "rock"), 0);
    EXPECT_EQ(m_textures.ListedValue(1, "rock"), 2);   // the tables were reloaded from the whole level section

    // In the Xenon mode the requests go to "xenon". (The rescan lists only
    // textures still loaded: rock and moss were reloaded without a file.)
    stats->Click(apMEM_BUDGET_XENON_ID);
    Select(tex, {"wall"});
    tex->Click(apTEX_ULTRA_ID);
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    EXPECT_EQ(Listed("m01.xenon", "size_2x1"), (std::vector<std::string>{"wall"}));
    EXPECT_EQ(Listed("m01.pc", "size_1x4"), (std::vector<std::string>{"wall"}));
}

TEST_F(TexturePageTest, ViewerListHoldsTheResolvedPathsOfTheSelectedRows)
{
    std::ofstream(root / "rock.pct") << "x";
    std::ofstream(root / "wall.pct") << "x";
    Texture("rock", 100);
    Texture("moss", 100);   // no picture file
    Texture("wall", 100);
    Texture("other", 100);   // not selected
    std::ofstream(root / "other.pct") << "x";
    Open();

    // List order (by name): moss (left out), rock, wall.
    Select(tex, {"wall", "moss", "rock"});
    tex->Click(apTEX_VIEWER_ID);
    std::string expected;
    for (const char* name : {"rock", "wall"}) {
        dsSTRING path;
        ASSERT_TRUE(m_textures.ResolveFile(name, path));
        const uint32_t length = static_cast<uint32_t>(path.Length());
        for (int shift = 0; shift < 32; shift += 8)
            expected += static_cast<char>((length >> shift) & 0xFF);
        expected += path.CStr();
    }
    EXPECT_EQ(ReadViewerList(), expected);

    // Without a selection the file is emptied.
    Select(tex, {});
    tex->Click(apTEX_VIEWER_ID);
    EXPECT_TRUE(fs::exists(root / "viewer" / "tex_list.tmp"));
    EXPECT_EQ(ReadViewerList(), "");

    // A folder that does not exist: nothing is written anywhere.
    apConfigGetGlobal()->SetString("DEBUG.LumoscanPath", (root / "absent").c_str(), false);
    Select(tex, {"rock"});
    tex->Click(apTEX_VIEWER_ID);
    EXPECT_FALSE(fs::exists(root / "absent"));
    EXPECT_EQ(apTEX_MEM_PAGE::ListFilePath("dir"), "dir/tex_list.tmp");
}

namespace {
int gViewerListErrors = 0;
void CountViewerListError(const char*) { ++gViewerListErrors; }
}   // namespace

// The viewer list is written as every file of the engine is: a link planted
// at its temporary's name is not followed, a write cut short keeps the old
// list and says so on the error output.
TEST_F(TexturePageTest, ViewerListIsReplacedSafely)
{
    std::ofstream(root / "rock.pct") << "x";
    std::ofstream(root / "wall.pct") << "x";
    Texture("rock", 100);
    Texture("wall", 100);
    Open();
    Select(tex, {"rock", "wall"});
    const osOUTPUT_HOOK old = osSetErrorOutputHook(&CountViewerListError);
    tvxtest::ExpectReplacesSafely((root / "viewer").string(), "tex_list.tmp", [this](const std::string&) {
        gViewerListErrors = 0;
        tex->Click(apTEX_VIEWER_ID);
        return gViewerListErrors == 0;
    });
    osSetErrorOutputHook(old);
}

TEST_F(TexturePageTest, MipButtonsStopAtTheLimits)
{
    txmTEXTURE* full = Texture("full", 100);
    txmTEXTURE* single = Texture("single", 100);
    single->mipLevels = 1;
    txmTEXTURE* three = Texture("three", 100);
    three->mipLevels = 3;
    Open();
    Select(tex, {"full", "single", "three"});
    auto skipped = [&] { return std::vector<int32_t>{full->GetLod(), single->GetLod(), three->GetLod()}; };

    tex->Click(apTEX_MORE_DETAIL_ID);   // all at full size already
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 0, 0}));
    for (int i = 0; i < 3; ++i)
        tex->Click(apTEX_LESS_DETAIL_ID);   // at most mip count - 1 levels skipped
    EXPECT_EQ(skipped(), (std::vector<int32_t>{3, 0, 2}));
    tex->Click(apTEX_MORE_DETAIL_ID);
    EXPECT_EQ(skipped(), (std::vector<int32_t>{2, 0, 1}));

    // "MipMap" colours from the first shown level down; a texture that is
    // not loaded is left alone.
    single->flags &= ~txmFLAG_LOADED;
    Select(tex, {"full", "single"});
    tex->Click(apTEX_MIPMAP_ID);
    const std::array<uint8_t, 4> first = {0, 0, 0, 255}, second = {0, 0, 255, 0}, other = {0, 255, 0, 0};
    using FILLS = std::vector<std::pair<int32_t, std::array<uint8_t, 4>>>;
    EXPECT_EQ(static_cast<MEM_TEST_TEXTURE*>(full)->filledLevels,
              (FILLS{{2, first}, {3, second}, {4, other}, {5, other}, {6, other}}));
    EXPECT_TRUE(static_cast<MEM_TEST_TEXTURE*>(single)->filledLevels.empty());
    EXPECT_TRUE(full->flags & txmFLAG_MIPS_COLOURED);
    EXPECT_FALSE(single->flags & txmFLAG_MIPS_COLOURED);
}

TEST_F(TexturePageTest, ShowOnlyAndOtherPickTexturesByUse)
{
    Texture("lonely", 100);
    scene.staticObjects.Push(Object("wall", Texture("rock", 100), 2));
    Template("crate", Object("lid", Texture("moss", 100), 2));   // an external template
    Open();

    const struct {
        bool staticScene, sceneTpl, externalTpl, showOnly, other;
        std::vector<std::string> rows;
    } cases[] = {
        {true, true, true, false, false, {"lonely", "moss", "rock"}},
        {true, true, true, true, false, {"moss", "rock"}},
        {true, false, false, true, false, {"rock"}},
        {false, true, false, true, false, {}},
        {false, false, true, true, true, {"lonely", "moss"}},
        {false, false, false, true, true, {"lonely"}},
        {false, false, false, true, false, {}},
        {false, false, false, false, true, {"lonely", "moss", "rock"}},
    };
    for (const auto& c : cases) {
        tex->SetCheck(apMEM_STATIC_SCENE_ID, c.staticScene);
        tex->SetCheck(apMEM_SCENE_TPL_ID, c.sceneTpl);
        tex->SetCheck(apMEM_EXT_TPL_ID, c.externalTpl);
        tex->SetCheck(apTEX_SHOW_ONLY_ID, c.showOnly);
        tex->SetCheck(apTEX_OTHER_ID, c.other);
        tex->SendCommand(apTEX_OTHER_ID);
        pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
        EXPECT_EQ(Column(tex, 0), c.rows) << c.staticScene << c.sceneTpl << c.externalTpl << c.showOnly << c.other;
    }
}

TEST_F(TexturePageTest, ShowGeomFiltersToTheStaticRowsAndTemplatesUsingTheTextures)
{
    txmTEXTURE* rock = Texture("rock", 100);
    m3dOBJECT* wall = Object("wall", rock, 2);
    wall->properties = "w";
    scene.staticObjects.Push(wall);
    scene.staticObjects.Push(Object("floor", nullptr, 1));
    scene.staticRoot = wall;
    Template("crate", Object("lid", rock, 2));
    Template("barrel", Object("hoop", nullptr, 2));
    Open();

    Select(tex, {"rock"});
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    const std::vector<std::string> lines = Summary(tex);
    EXPECT_TRUE(Has(lines, " Scene objects:"));
    EXPECT_TRUE(Has(lines, "  wall"));
    EXPECT_TRUE(Has(lines, " External templates:"));
    EXPECT_TRUE(Has(lines, "  crate"));

    // The geometry page names static objects as its rows do.
    tex->Click(apTEX_SHOW_GEOM_ID);
    EXPECT_TRUE(geom->IsVisible());
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
    EXPECT_EQ(Column(geom, 0), (std::vector<std::string>{" ss: wall  (w)", "crate"}));
}

}   // namespace
