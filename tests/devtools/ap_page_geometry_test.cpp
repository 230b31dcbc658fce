/*
 * Builds a small scene of two static objects and one template with an instance, opens the memory
 * browser on it and checks the geometry page's list and summary against known counts. The shared
 * fixture supplies the scene, the browser and helpers such as Object, Row and Summary. The single
 * test works through one page state in sequence, so its toggles and selections build on each
 * other. List and summary refresh after a delay, which the test passes by advancing the dialog
 * clock before it reads them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/devtools/ap_page_geometry.h"
#include "platform/plt_controls.h"
#include "platform/plt_window.h"
#include "tests/devtools/mem_browser_test.h"

namespace {

std::string Trim(const std::string& text)
{
    // Strips leading blanks only, since the cells are padded on the left; text made of blanks
    // alone gives an empty string.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

std::string PairLine(const char* title, int tpl, int inst)
{
    char line[128];
    // The last number is the sum of the two parts: 0 and 6 give a total of 6. The blank runs must
    // match the page's layout exactly, as whole lines are compared.
    std::snprintf(line, sizeof line, "%s%9i %9i                     %9i", title, tpl, inst, tpl + inst);
    return line;
}

using GeometryPageTest = memtest::MemBrowserFixture;

TEST_F(GeometryPageTest, StaticSceneRowsShowTheirNumbersOnlyWithShowInst)
{
    m3dOBJECT* wall = Object("wall", Texture("rock", 400), 4);
    wall->properties = "w";
    m3dOBJECT* floor = Object("floor", nullptr, 2);
    floor->properties = "f";
    scene.staticObjects.Push(wall);
    scene.staticObjects.Push(floor);
    objTEMPLATE* crate = Template("crate", Object("lid", nullptr, 2));
    Instance("box", crate, Object("lid", nullptr, 2));
    Open();
    stats->UserSelect(apMEM_TAB_ID, 1);
    // The scene's default template is listed like the others.
    ASSERT_EQ(Column(geom, 0), (std::vector<std::string>{" ss: floor  (f)", " ss: wall  (w)", "__DUMMY__", "crate"}));
    // Both indices are reused after "Show inst" is turned on, so that toggle must leave the row
    // order alone.
    const int wallRow = Row(geom, " ss: wall  (w)");
    const int crateRow = Row(geom, "crate");

    // Without "Show inst" the static rows keep every number in the instance
    // part and show zeros; only the texture memory, which has no parts,
    // shows. The template shows its own part.
    for (const char* name : {" ss: floor  (f)", " ss: wall  (w)"}) {
        for (int column = 1; column < 10; ++column) {
            if (column != 7) {
                EXPECT_EQ(Trim(geom->GetSubItemText(apMEM_LIST_ID, Row(geom, name), column)), "0")
                    << name << " column " << column;
            }
        }
    }
    EXPECT_EQ(Trim(geom->GetSubItemText(apMEM_LIST_ID, wallRow, 7)), "400");
    EXPECT_EQ(geom->GetSubItemText(apMEM_LIST_ID, crateRow, 1), "     1");
    EXPECT_EQ(geom->GetSubItemText(apMEM_LIST_ID, crateRow, 2), "      1");

    geom->Click(apGEOM_SHOW_INST_ID);
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
    const apMEM_OBJ_REC* record = nullptr;
    for (const apMEM_OBJ_REC* r : browser->GetScan().GetObjectRecords())
        if (r->name == " ss: wall  (w)")
            record = r;
    // Stops here if the record is missing, because the next checks dereference it.
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->TotalMemory(apMEM_PART_BOTH), 0);
    EXPECT_EQ(geom->GetSubItemText(apMEM_LIST_ID, wallRow, 2), "      1");
    EXPECT_EQ(Trim(geom->GetSubItemText(apMEM_LIST_ID, wallRow, 3)),
              std::to_string(record->TotalMemory(apMEM_PART_BOTH)));
    EXPECT_EQ(geom->GetSubItemText(apMEM_LIST_ID, wallRow, 8), "       4");
    // Three vertices per face: the wall's 4 faces give 12, the floor's 2 give 6, hence 18 in the
    // summary below.
    EXPECT_EQ(geom->GetSubItemText(apMEM_LIST_ID, wallRow, 9), "      12");
    EXPECT_EQ(geom->GetSubItemText(apMEM_LIST_ID, crateRow, 2), "      2");   // with the instance's object

    // The static rows' summary: everything in the instance column.
    Select(geom, {" ss: floor  (f)", " ss: wall  (w)"});
    geom->SendNotify(apMEM_LIST_ID, pltLVN_ITEMCHANGED);
    pltAdvanceDialogTime(apMEM_SUMMARY_DELAY_MS);
    const std::vector<std::string> lines = Summary(geom);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Summary info for static scene");
    EXPECT_TRUE(Has(lines, PairLine("Objects:     ", 0, 2)));
    EXPECT_TRUE(Has(lines, PairLine("Faces:       ", 0, 6)));
    EXPECT_TRUE(Has(lines, PairLine("Vertices:    ", 0, 18)));
    EXPECT_TRUE(Has(lines, "Textures:"));
    EXPECT_TRUE(Has(lines, " rock"));

    // Without "Static scene" only the templates are left.
    geom->Click(apMEM_STATIC_SCENE_ID);
    pltAdvanceDialogTime(apMEM_LIST_DELAY_MS);
    EXPECT_EQ(Column(geom, 0), (std::vector<std::string>{"__DUMMY__", "crate"}));
}

}   // namespace
