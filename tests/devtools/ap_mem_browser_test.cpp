#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devtools/ap_mem_browser.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/devtools/ap_page_geometry.h"
#include "engine/devtools/ap_page_textures.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "platform/plt_controls.h"
#include "platform/plt_window.h"
#include "tests/devtools/mem_browser_test.h"

namespace {

using memtest::gClipboard;
using MemBrowserTest = memtest::MemBrowserFixture;

TEST_F(MemBrowserTest, WithoutBrowserTheStatsPageDoesNothing)
{
    apMEM_BROWSER* made = new apMEM_BROWSER;   // registers the templates
    delete made;
    stats = pltDIALOG::Create(apMEM_BROWSER_RESOURCE, nullptr, &apMemBrowserPageProc, 0);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetItemCount(apMEM_TAB_ID), 0);
    EXPECT_EQ(stats->GetChildCount(), 0);
    EXPECT_TRUE(stats->Click(apMEM_SCAN_ID));
    EXPECT_EQ(apMEM_BROWSER::Get(), nullptr);
}

TEST_F(MemBrowserTest, OptionsWindowStatsPageMakesTheBrowserWithItsWindow)
{
    apOPTIONS_WINDOW window;
    apAddOptionsPages(window);
    EXPECT_EQ(apMEM_BROWSER::Get(), nullptr);   // pages never shown leave nothing behind
    const int index = window.FindPage(apPAGE_KIND_STATS);
    ASSERT_GE(index, 0);
    stats = pltDIALOG::Create(window.GetSlot(index).resourceId, nullptr, window.GetSlot(index).proc, 0);
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(apMEM_BROWSER::Get(), nullptr);
    EXPECT_EQ(apMEM_BROWSER::Get()->GetWindow(), stats);
    EXPECT_EQ(stats->GetItemCount(apMEM_TAB_ID), 2);
    // TearDown destroys the page's window; the browser goes with it.
}

TEST_F(MemBrowserTest, PagesSortNumericallyAndCopyEveryRowWithTabs)
{
    txmTEXTURE* big = Texture("big", 5000);
    Texture("small", 700);
    Texture("also_small", 700);
    Texture("unused", 90);
    scene.staticObjects.Push(Object("wall", big, 4));
    Open();

    EXPECT_EQ(stats->GetItemCount(apMEM_TAB_ID), 2);
    EXPECT_TRUE(tex->IsVisible());
    EXPECT_FALSE(geom->IsVisible());
    ASSERT_EQ(tex->GetItemCount(apMEM_LIST_ID), 4);
    EXPECT_EQ(Column(tex, 0), (std::vector<std::string>{"also_small", "big", "small", "unused"}));

    // "TexMem": numeric order; the two 700s fall back to the name column.
    tex->SendNotify(pltNOTIFY{apMEM_LIST_ID, pltLVN_COLUMNCLICK, 4});
    EXPECT_EQ(Column(tex, 0), (std::vector<std::string>{"unused", "also_small", "small", "big"}));
    tex->SendNotify(pltNOTIFY{apMEM_LIST_ID, pltLVN_COLUMNCLICK, 4});
    EXPECT_EQ(Column(tex, 0), (std::vector<std::string>{"big", "small", "also_small", "unused"}));

    // Space without a selection: every row, each cell followed by a tab.
    tex->SendNotify(pltNOTIFY{apMEM_LIST_ID, pltLVN_KEYDOWN, -1, pltVK_SPACE});
    std::string expected;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 10; ++column)
            expected += tex->GetSubItemText(apMEM_LIST_ID, row, column) + "\t";
        expected += "\n";
    }
    EXPECT_EQ(gClipboard, expected);
    EXPECT_NE(gClipboard.find("big\t  64.64\t"), std::string::npos);

    // With a selection only the selected rows.
    tex->SetItemSelected(apMEM_LIST_ID, Row(tex, "small"), true);
    tex->SendNotify(pltNOTIFY{apMEM_LIST_ID, pltLVN_KEYDOWN, -1, pltVK_SPACE});
    EXPECT_EQ(gClipboard.rfind("small\t", 0), 0u);
    EXPECT_EQ(std::count(gClipboard.begin(), gClipboard.end(), '\n'), 1);
}

TEST_F(MemBrowserTest, FilterClicksRefillOnceAndSelEmptyDisablesUseFilter)
{
    Texture("a", 100);
    Texture("b", 100);
    Open();
    ASSERT_EQ(tex->GetItemCount(apMEM_LIST_ID), 2);

    // "Sel" of one row: the filter shows that row only.
    tex->SetItemSelected(apMEM_LIST_ID, Row(tex, "b"), true);
    tex->Click(apMEM_SEL_ID);
    EXPECT_EQ(tex->GetCheck(apMEM_USE_FILTER_ID), 1);
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
    EXPECT_EQ(Column(tex, 0), (std::vector<std::string>{"b"}));

    // Four clicks within 333 ms: the list refills once, 333 ms after the
    // last one (a marker row survives until then), and the summary 666 ms
    // after it.
    tex->AddItem(apMEM_LIST_ID, "marker", -1);
    for (int i = 0; i < 4; ++i) {
        tex->Click(apMEM_USE_FILTER_ID);
        pltAdvanceDialogTime(100);
    }
    EXPECT_GE(Row(tex, "marker"), 0);
    tex->AddItem(apMEM_SUMMARY_ID, "marker");
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS - 100);
    EXPECT_EQ(Row(tex, "marker"), -1);
    EXPECT_EQ(Column(tex, 0), (std::vector<std::string>{"b"}));   // "Use flt" is checked again
    EXPECT_FALSE(pltHasTimer(tex, apMEM_LIST_TIMER));
    EXPECT_GE(tex->FindItem(apMEM_SUMMARY_ID, "marker"), 0);
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS - apMEM_LIST_DELAY_MS);
    EXPECT_EQ(tex->FindItem(apMEM_SUMMARY_ID, "marker"), -1);
    EXPECT_FALSE(pltHasTimer(tex, apMEM_SUMMARY_TIMER));

    // "Sel" with nothing selected empties the filter and disables "Use flt".
    for (int row = 0; row < tex->GetItemCount(apMEM_LIST_ID); ++row)
        tex->SetItemSelected(apMEM_LIST_ID, row, false);
    tex->Click(apMEM_SEL_ID);
    EXPECT_TRUE(browser->GetTexturePage()->GetFilter().IsEmpty());
    EXPECT_EQ(tex->GetCheck(apMEM_USE_FILTER_ID), 0);
    EXPECT_FALSE(tex->IsControlEnabled(apMEM_USE_FILTER_ID));
    pltAdvanceDialogTime(1000);
    EXPECT_EQ(tex->GetItemCount(apMEM_LIST_ID), 2);
}

TEST_F(MemBrowserTest, CheckedBudgetButtonRefreshesWithoutRescan)
{
    Texture("a", 100);
    Open();
    // A texture that appears after the scan shows only after a rescan.
    Texture("late", 100);
    stats->Click(apMEM_BUDGET_CURRENT_ID);
    EXPECT_EQ(browser->GetScan().GetBudgetMode(), apMEM_BUDGET_CURRENT);
    EXPECT_EQ(tex->GetItemCount(apMEM_LIST_ID), 1);
    stats->Click(apMEM_SCAN_ID);
    EXPECT_EQ(tex->GetItemCount(apMEM_LIST_ID), 2);
    // Another mode: no picture files, so the sizes are unknown.
    stats->Click(apMEM_BUDGET_256_ID);
    EXPECT_EQ(browser->GetScan().GetBudgetMode(), apMEM_BUDGET_256);
    EXPECT_EQ(tex->GetSubItemText(apMEM_LIST_ID, 0, 2), " NOT FOUND ");
    EXPECT_EQ(tex->GetSubItemText(apMEM_LIST_ID, 0, 1), "");
    EXPECT_EQ(tex->GetSubItemText(apMEM_LIST_ID, 0, 4), "");
}

TEST_F(MemBrowserTest, GeometrySummaryAndJumpsBetweenPages)
{
    txmTEXTURE* rock = Texture("rock", 400);
    txmTEXTURE* moss = Texture("moss", 50);
    m3dOBJECT* crateRoot = Object("lid", rock, 2);
    crateRoot->AddChild(Object("", moss, 1));
    Template("crate", crateRoot);
    Template("barrel", Object("hoop", rock, 3));
    Open();

    stats->UserSelect(apMEM_TAB_ID, 1);
    EXPECT_TRUE(geom->IsVisible());
    EXPECT_FALSE(tex->IsVisible());
    // Every scene has its default template, listed like the others.
    ASSERT_EQ(Column(geom, 0), (std::vector<std::string>{"__DUMMY__", "barrel", "crate"}));
    EXPECT_EQ(geom->GetColumnCount(apMEM_LIST_ID), 10);

    // One template: its objects are listed (an unnamed one as an empty name).
    geom->SetItemSelected(apMEM_LIST_ID, Row(geom, "crate"), true);
    geom->SendNotify(apMEM_LIST_ID, pltLVN_ITEMCHANGED);
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    std::vector<std::string> lines = Summary(geom);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Summary info for 1 tpls");
    EXPECT_TRUE(Has(lines, "Objects:"));
    EXPECT_TRUE(Has(lines, " lid"));
    EXPECT_TRUE(Has(lines, " "));

    // Two templates sharing "rock": listed once, its memory counted once.
    geom->SetItemSelected(apMEM_LIST_ID, Row(geom, "barrel"), true);
    geom->SendNotify(apMEM_LIST_ID, pltLVN_ITEMCHANGED);
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    lines = Summary(geom);
    EXPECT_EQ(lines[0], "Summary info for 2 tpls");
    EXPECT_FALSE(Has(lines, "Objects:"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " rock"), 1);
    EXPECT_TRUE(Has(lines, "Mem:      450         0         0         0         0       450"));

    // "Show texures": the texture page filtered to rock and moss.
    geom->Click(apGEOM_SHOW_TEXTURES_ID);
    EXPECT_TRUE(tex->IsVisible());
    EXPECT_EQ(stats->GetSelection(apMEM_TAB_ID), 0);
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
    EXPECT_EQ(Column(tex, 0), (std::vector<std::string>{"moss", "rock"}));

    // Back: "Show geom" of the summary of "moss" keeps only "crate".
    tex->SetItemSelected(apMEM_LIST_ID, Row(tex, "moss"), true);
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    tex->Click(apTEX_SHOW_GEOM_ID);
    EXPECT_TRUE(geom->IsVisible());
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
    EXPECT_EQ(Column(geom, 0), (std::vector<std::string>{"crate"}));
}

TEST_F(MemBrowserTest, ShowInSceneMovesTheMainCameraAndPressesContinue)
{
    pltRegisterDialogTemplate(7001, {});
    int continues = 0;
    static int* counter = nullptr;
    counter = &continues;
    pltDIALOG* holder = pltDIALOG::Create(
        7001, nullptr,
        [](pltDIALOG*, uint32_t message, uintptr_t wparam, intptr_t) -> intptr_t {
            if (message == pltWM_COMMAND && pltLowWord(wparam) == pltIDOK)
                ++*counter;
            return 0;
        },
        0);
    Texture("a", 100);
    new apMEM_BROWSER;
    stats = pltDIALOG::Create(apMEM_BROWSER_RESOURCE, holder, &apMemBrowserPageProc, 0);
    browser = apMEM_BROWSER::Get();
    tex = browser->GetTexturePage()->GetWindow();
    stats->Click(apMEM_SCAN_ID);
    gsAddCamera();

    // Nothing selected: nothing happens.
    tex->Click(apMEM_SHOW_IN_SCENE_ID);
    EXPECT_EQ(continues, 0);

    // A record never placed: the camera goes to the origin.
    gsGetCamera(0)->SetPosition(5, 5, 5);
    tex->SetItemSelected(apMEM_LIST_ID, 0, true);
    tex->Click(apMEM_SHOW_IN_SCENE_ID);
    EXPECT_EQ(continues, 1);
    const m3dV p = gsGetCamera(0)->GetPosition();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    pltDestroyDialog(holder);   // takes the "Stats" page with it
    stats = nullptr;
}

TEST(MemCameraTest, SetDirectionLooksAlongTheVectorWithYUp)
{
    m3dCAMERA camera;
    camera.SetPosition(1, 2, 3);
    camera.SetDirection({0, 0, 5});
    EXPECT_FLOAT_EQ(camera.GetDirection().z, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetPlacement().m[1][1], 1.0f);
    // Straight down: y becomes unit x; the position stays.
    camera.SetDirection({0, -2, 0});
    EXPECT_FLOAT_EQ(camera.GetPlacement().m[1][0], 1.0f);
    EXPECT_FLOAT_EQ(camera.GetPosition().y, 2.0f);
    // The view brings the camera's position to the origin.
    m3dV origin = camera.GetPosition();
    camera.GetView().TransformPoint(origin);
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-5f);
}

}   // namespace
