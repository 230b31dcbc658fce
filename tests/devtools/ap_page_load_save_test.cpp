/*
 * Drives the Load/Save options page by clicks and commands, then compares its controls with the
 * stored configuration. Some tests show the page alone in a dialog through OpenPage; the last one
 * builds the whole options window with CreateWindow and runs it modally, because reload requests
 * arise when that window closes. Hooks replace the file chooser and the quality check, and an
 * event handler collects the reload requests. These hooks, the configuration and the application
 * state are global, so SetUp prepares them and TearDown undoes them for the next test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/devtools/ap_page_load_save.h"
#include "engine/ds/ds_event.h"
#include "engine/level/gs_level_files.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"
#include "platform/plt_dialog.h"
#include "tests/app/shell_test_support.h"
#include "tests/devtools/options_page_test.h"

namespace {

// Records every "OnLevelReloadRequest" with its two parameters.
class RELOAD_REQUESTS final : public dsEVENT_HANDLER {
public:
    // The index must be set before the body subscribes with it; the destructor needs the same
    // index, handler and last argument again to unsubscribe, so that no event reaches a destroyed
    // object.
    RELOAD_REQUESTS() : index(dsEVENT_MGR::RegisterEventByText("OnLevelReloadRequest"))
    {
        EXPECT_TRUE(dsEVENT_MGR::Subscribe(index, this, 0));
    }
    ~RELOAD_REQUESTS() override { dsEVENT_MGR::Unsubscribe(index, this, 0); }
    void HandleEvent(const dsEVENT* event) override
    {
        const dsDATA* map = event->FindParam(dsSTRID("map"));
        const dsDATA* checkpoint = event->FindParam(dsSTRID("checkpoint"));
        // The marker tells an absent parameter from one that carries an empty string.
        maps.push_back(map ? map->AsString().CStr() : "<none>");
        checkpoints.push_back(checkpoint ? checkpoint->AsString().CStr() : "<none>");
    }
    const int32_t index;
    std::vector<std::string> maps;
    std::vector<std::string> checkpoints;
};

struct CHOOSER_CALL {
    osCHOOSER_KIND kind;
    std::string title, filter, pattern, path;
    uint32_t flags;
};
// Global because the hook is a plain function without an object to write to; SetUp clears it, so
// counts and indices start at zero in each test.
std::vector<CHOOSER_CALL> gChooserCalls;
// Null stands for a cancelled chooser. The text pointed to must outlive the click that opens the
// chooser; the tests use string literals.
const char* gChooserAnswer = nullptr;

const char* RecordingChooser(osCHOOSER_KIND kind, const char* title, const char* filter, const char*, const char* path,
                             uint32_t flags)
{
    // The filter: the description, then the pattern after its terminator.
    const std::string description = filter ? filter : "";
    // With "Level (*.lg)" the description has 12 characters, so its terminator is at index 12 and
    // the pattern starts at 13. A filter that is not null must therefore hold a second string, or
    // this reads past its end.
    const std::string pattern = filter ? filter + description.size() + 1 : "";
    gChooserCalls.push_back({kind, title ? title : "", description, pattern, path ? path : "", flags});
    return gChooserAnswer;
}

class LoadSavePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apResetState(0);
        gsSetRunningLevelFile("");
        gChooserCalls.clear();
        gChooserAnswer = nullptr;
        osSetFileChooserHook(&RecordingChooser);
    }
    void TearDown() override
    {
        // The dialog goes while the page it was opened with still exists; the page is a member and
        // is destroyed after TearDown.
        if (dialog)
            pltDestroyDialog(dialog);
        window.reset();
        apSetOptionsWindow(nullptr);
        osSetFileChooserHook(nullptr);
        pltDropDialogMessages(nullptr);
        apSetOptionsQualityCheck(nullptr);
        gsSetRunningLevelFile("");
        apResetState(0);
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
    }
    // The page alone in its dialog, shown once (bindings loaded).
    void OpenPage()
    {
        dialog = tvxtest::ShowOptionsPage(apLOAD_SAVE_DIALOG_ID, &page);
        ASSERT_NE(dialog, nullptr);
    }
    // The game's options window with every page, published for the pages.
    void CreateWindow()
    {
        apSetOptionsQualityCheck([](int) { return 1; });
        window = std::make_unique<apOPTIONS_WINDOW>();
        // A failed ASSERT returns from this helper only; the window is then not published, and the
        // caller goes on with its own checks.
        ASSERT_EQ(window->Create(), 1);
        apSetOptionsWindow(window.get());
    }
    // Runs the window as the user would: on the tab of `kind`, press `button`.
    int RunWindowClosingWith(int kind, int button)
    {
        apOPTIONS_WINDOW* w = window.get();
        // RunModal does not return until the window is closed, so the clicks are queued beforehand
        // and run from inside it. The task holds plain copies of its values, with w pointing at
        // the window this fixture owns.
        pltPostDialogTask([w, kind, button] {
            w->SelectPageByKind(kind);
            w->GetDialog()->Click(button);
        });
        return w->RunModal();
    }
    pltDIALOG* LoadSaveWindow() const { return window->GetSlot(window->FindPage(apPAGE_KIND_LOAD_SAVE)).window; }
    static void Set(const char* name, const char* value) { apConfigGetGlobal()->SetString(name, value, false); }
    static void SetInt(const char* name, int value) { apConfigGetGlobal()->SetInt(name, value, false); }
    static std::string Get(const char* name)
    {
        // Preset so that a value left untouched by the lookup shows up in a failed comparison
        // instead of passing for an empty string.
        dsSTRING value("<missing>");
        apConfigGetGlobal()->GetString(name, value);
        return value.CStr();
    }

    apPAGE_LOAD_SAVE page;
    pltDIALOG* dialog = nullptr;
    std::unique_ptr<apOPTIONS_WINDOW> window;
};

TEST_F(LoadSavePageTest, OpeningShowsTheStoredSlotAndSelectsTheFirstRowOfTheCurrentFile)
{
    SetInt("Level.CurLevel", 12);
    Set("Level.Level_12_0", "maps\\a.lg");
    Set("Level.Level_12_2", "Maps\\B.lg");
    Set("Level.Level_12_5", "maps\\b.LG");   // the same file again: not selected
    Set("Level.Level_3_0", "other.lg");
    // Paths are matched without regard to case: this equals the entries of rows 2 and 5, and the
    // lower row wins.
    Set("Level.File", "MAPS\\b.lg");
    Set("Debug.UseCPoint", "cp_bridge");
    SetInt("Preload.missMsg", 1);
    OpenPage();

    for (int slot = 0; slot < apLOAD_SAVE_LEVEL_SLOTS; ++slot)
        EXPECT_EQ(dialog->GetCheck(apLevelSlotRadio(slot)), slot == 12 ? 1 : 0) << slot;
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(0)), "maps\\a.lg");
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(1)), "");
    for (int row = 0; row < apLOAD_SAVE_FILE_ROWS; ++row) {
        const bool selected = row == 2;
        EXPECT_EQ(dialog->GetCheck(apFileRowRadio(row)), selected ? 1 : 0) << row;
        EXPECT_EQ(dialog->IsControlEnabled(apFileRowEdit(row)), selected) << row;
        EXPECT_EQ(dialog->IsControlEnabled(apFileRowBrowse(row)), selected) << row;
    }
    EXPECT_EQ(dialog->GetItemText(apLOAD_SAVE_CHECKPOINT_ID), "cp_bridge");
    EXPECT_EQ(dialog->GetCheck(apLOAD_SAVE_MISS_MSG_ID), 1);

    // The bindings in their order; the keys are those of the page's table.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Level.ForceReload", 1072}, {"Preload.genLsa", 1091},    {"Preload.usePaks", 1095},
        {"Preload.useLsa", 1092},    {"Preload.missMsg", 1096},   {"Preload.missFail", 1097},
        {"Debug.ScrShotPath", 1044}, {"Debug.UseStartPos", 1434}, {"Debug.UseCPoint", 1435},
    };
    ASSERT_EQ(page.GetBindings().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const apOPTIONS_BINDING& binding = page.GetBindings()[i];
        EXPECT_EQ(std::string(binding.section.CStr()) + "." + binding.key.CStr(), expected[i].first);
        EXPECT_EQ(binding.control, expected[i].second);
        EXPECT_EQ(binding.kind, i < 6 ? apBIND_CHECK : apBIND_TEXT);
    }

    // Loading a slot empties the edits of rows without a key.
    dialog->SetItemText(apFileRowEdit(1), "typed");
    apLoadLevelFiles(dialog, 3);
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(0)), "other.lg");
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(1)), "");
}

TEST_F(LoadSavePageTest, ChoosingAnotherSlotKeepsTheEditsOfThePreviousSlot)
{
    Set("Level.Level_4_1", "four.lg");
    OpenPage();   // "CurLevel" missing: slot 0
    EXPECT_EQ(dialog->GetCheck(apLevelSlotRadio(0)), 1);
    dialog->SetItemText(apFileRowEdit(0), "zero.lg");
    dialog->Click(apFileRowRadio(1));
    EXPECT_TRUE(dialog->IsControlEnabled(apFileRowEdit(1)));
    EXPECT_FALSE(dialog->IsControlEnabled(apFileRowEdit(0)));

    // The click stores slot 0's edits before it loads slot 4 over them; in the other order
    // "zero.lg" would be lost.
    ASSERT_TRUE(dialog->Click(apLevelSlotRadio(4)));
    EXPECT_EQ(Get("Level.Level_0_0"), "zero.lg");
    EXPECT_EQ(Get("Level.Level_0_7"), "");   // every row is stored, created when missing
    EXPECT_EQ(Get("Level.CurLevel"), "4");
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(0)), "");
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(1)), "four.lg");
    EXPECT_EQ(dialog->GetCheck(apLevelSlotRadio(0)), 0);

    // Another row radio checked: only it stays checked and usable.
    dialog->Click(apFileRowRadio(6));
    EXPECT_EQ(dialog->GetCheck(apFileRowRadio(1)), 0);
    EXPECT_TRUE(dialog->IsControlEnabled(apFileRowBrowse(6)));
    EXPECT_FALSE(dialog->IsControlEnabled(apFileRowBrowse(1)));

    // Apply stores the slot, its files and the checked row's file.
    dialog->SetItemText(apFileRowEdit(6), std::string(300, 'x').c_str());
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(Get("Level.CurLevel"), "4");
    EXPECT_EQ(Get("Level.Level_4_1"), "four.lg");
    EXPECT_EQ(Get("Level.File"), std::string(259, 'x'));
}

TEST_F(LoadSavePageTest, BrowseButtonsWriteTheChosenPathIntoTheirEdits)
{
    Set("Level.Level_0_0", "maps\\sub\\a.lg");
    Set("Level.File", "maps\\sub\\a.lg");
    Set("Debug.ScrShotPath", "shots\\shot.bmp");
    OpenPage();

    gChooserAnswer = "maps\\other.lg";
    dialog->Click(apFileRowBrowse(0));
    ASSERT_EQ(gChooserCalls.size(), 1u);
    EXPECT_EQ(gChooserCalls[0].kind, osCHOOSER_KIND::OPEN_FILE);
    EXPECT_EQ(gChooserCalls[0].title, "Choose Level ");
    EXPECT_EQ(gChooserCalls[0].filter, "Level (*.lg)");
    EXPECT_EQ(gChooserCalls[0].pattern, "*.lg");
    EXPECT_EQ(gChooserCalls[0].path, "maps\\sub\\");
    EXPECT_EQ(gChooserCalls[0].flags, osCHOOSE_FILE_MUST_EXIST);
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(0)), "maps\\other.lg");

    // A browse button acts on any notification; a cancelled chooser changes nothing.
    gChooserAnswer = nullptr;
    dialog->SendCommand(apFileRowBrowse(0), 5);
    EXPECT_EQ(gChooserCalls.size(), 2u);
    EXPECT_EQ(dialog->GetItemText(apFileRowEdit(0)), "maps\\other.lg");

    gChooserAnswer = "shots2\\x.bmp";
    dialog->Click(apLOAD_SAVE_SHOT_BROWSE_ID);
    ASSERT_EQ(gChooserCalls.size(), 3u);
    EXPECT_EQ(gChooserCalls[2].title, "Choose Screen Shot path");
    EXPECT_EQ(gChooserCalls[2].filter, "Screen Shot (*.bmp)");
    EXPECT_EQ(gChooserCalls[2].pattern, "*.bmp");
    EXPECT_EQ(gChooserCalls[2].path, "shots\\");
    EXPECT_EQ(gChooserCalls[2].flags, osCHOOSE_HIDE_READ_ONLY);
    EXPECT_EQ(dialog->GetItemText(apLOAD_SAVE_SHOT_PATH_ID), "shots2\\x.bmp");
}

// Closing the window: a reload is asked for only from the Load/Save tab,
// while a level runs, for another file than the running one or with
// "Force reload"; Exit applies as Continue does.
TEST_F(LoadSavePageTest, ClosingTheWindowRequestsAReloadOnlyFromThisTab)
{
    // One way of closing the window: tab and button say how, running is the level file in use,
    // force is the "Force reload" setting, and fires tells whether a request is expected.
    struct CASE {
        const char* what;
        int tab;
        int button;
        const char* running;
        int force;
        bool levelRunning;
        bool fires;
    };
    const CASE cases[] = {
        {"changed, Continue", apPAGE_KIND_LOAD_SAVE, pltIDOK, "maps\\old.lg", 0, true, true},
        {"changed, Exit", apPAGE_KIND_LOAD_SAVE, pltIDCANCEL, "maps\\old.lg", 0, true, true},
        {"same file but case", apPAGE_KIND_LOAD_SAVE, pltIDOK, "MAPS\\NEW.LG", 0, true, false},
        {"same file, forced", apPAGE_KIND_LOAD_SAVE, pltIDOK, "maps\\new.lg", 1, true, true},
        {"changed, from Video", apPAGE_KIND_VIDEO, pltIDOK, "maps\\old.lg", 1, true, false},
        {"changed, no level", apPAGE_KIND_LOAD_SAVE, pltIDOK, "maps\\old.lg", 0, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything is stored anew for each case, since closing the window writes "Level.File";
        // without this the second case would start from maps\new.lg and not from row 0's file.
        Set("Level.Level_2_0", "maps\\first.lg");
        Set("Level.Level_2_3", "maps\\new.lg");
        SetInt("Level.CurLevel", 2);
        Set("Level.File", "maps\\first.lg");
        SetInt("Level.ForceReload", c.force);
        Set("Debug.UseCPoint", ("cp_" + std::string(80, 'z')).c_str());
        gsSetRunningLevelFile(c.running);
        apResetState(c.levelRunning ? uint32_t{APP_LEVEL_RUNNING} : 0u);
        CreateWindow();
        pltDIALOG* page = LoadSaveWindow();
        ASSERT_NE(page, nullptr);
        // Queued ahead of the closing clicks, so row 3 is checked before the window stores the
        // page.
        pltPostDialogTask([page] { page->Click(apFileRowRadio(3)); });

        // Created for each case so that its lists start empty, and before the window runs so that
        // no request is missed.
        RELOAD_REQUESTS requests;
        RunWindowClosingWith(c.tab, c.button);
        // The new file is stored in all six cases, even from the Video tab or with no level
        // running; only the request depends on the conditions.
        EXPECT_EQ(Get("Level.File"), "maps\\new.lg");
        ASSERT_EQ(requests.maps.size(), c.fires ? 1u : 0u);
        if (c.fires) {
            EXPECT_EQ(requests.maps[0], "maps\\new.lg");
            EXPECT_EQ(requests.checkpoints[0], "cp_" + std::string(60, 'z'));   // at most 63 characters
        }
        // Destroyed before the next pass builds its window, as assigning a new one in CreateWindow
        // would otherwise have two alive at once.
        window.reset();
        apSetOptionsWindow(nullptr);
    }
}

}   // namespace
