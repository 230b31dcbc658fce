/*
 * Runs the options window with counting test pages in place of most of the game's own, and checks
 * its slots, its dialog, its modal loop and who deletes the pages. RunModal blocks until a button
 * ends it or its queue is empty, so the tests post their clicks and checks first, and the loop
 * carries them out in order. The pages record how often they were loaded and applied, and the
 * configuration keys show what was really saved. A global count of live pages lets the fixture
 * verify after each test that none is left over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/devtools/ap_options_page.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/ps/ap_config.h"
#include "engine/sound/snd_system.h"
#include "platform/plt_controls.h"
#include "tests/app/shell_test_support.h"

namespace {

constexpr int kWindowPageResource = 960;
constexpr int kWindowBox = 100;

// Raised and lowered by the page's constructor and destructor. It shows ownership: a page handed
// to the window must be gone when the window is.
int gLivePages = 0;
// Filled by the callback that SetUp installs; a lambda without captures can reach it because it is
// global.
std::vector<int> gQualityChecks;

// A page with one global check-box binding per kind, recording what the
// framework does to it.
class COUNTING_PAGE : public apOPTIONS_PAGE {
public:
    explicit COUNTING_PAGE(int kind) : apOPTIONS_PAGE(kWindowPageResource), m_kind(kind) { ++gLivePages; }
    ~COUNTING_PAGE() override { --gLivePages; }
    int HandleMessage(uint32_t message, uintptr_t, intptr_t) override
    {
        // The pages share one template and one box id and differ only in their key, so kind 8
        // saves to "OptWin.Page8" and a test can tell which page wrote what.
        if (message == pltWM_INITDIALOG)
            BindCheck("OptWin", ("Page" + std::to_string(m_kind)).c_str(), kWindowBox, 0, 0);
        return 0;
    }
    void OnApply() override { ++applies; }
    void OnRefresh() override { ++refreshes; }

    int applies = 0;
    int refreshes = 0;

private:
    int m_kind;
};

int gTemplateUsers = 0;
intptr_t TemplateProc(pltDIALOG*, uint32_t message, uintptr_t, intptr_t)
{
    if (message == pltWM_INITDIALOG)
        ++gTemplateUsers;
    return 0;
}

// The window with test pages in place of the game's (kinds 0, 1 and 8): of
// the game's pages only "Anim" is let in. Kind 5 is disabled.
class TEST_WINDOW : public apOPTIONS_WINDOW {
public:
    // Closes the gate before the base class adds the game's pages, so that only "Anim" gets
    // through. OnPagesAdded opens it again for the test pages. Setting it on every call keeps this
    // right for a second Create too.
    int Create() override
    {
        m_testPages = false;
        return apOPTIONS_WINDOW::Create();
    }
    void OnPagesAdded() override
    {
        m_testPages = true;
        for (int kind : {apPAGE_KIND_LOAD_SAVE, apPAGE_KIND_VIDEO, apPAGE_KIND_LOG}) {
            // The pointer is noted before the page is handed over. From then on the window owns
            // the page.
            pages.push_back(new COUNTING_PAGE(kind));
            AddObjectPage(kind, "Test", pages.back());
        }
    }
    int IsPageEnabled(int kind) override { return kind != 5 && (m_testPages || kind == apPAGE_KIND_ANIM); }
    // The cast holds only for the kinds that OnPagesAdded puts in. The Anim slot holds the game's
    // own page, so it must not be asked for here. A kind without a slot gives null.
    COUNTING_PAGE* Page(int kind) const
    {
        const int index = FindPage(kind);
        return index < 0 ? nullptr : static_cast<COUNTING_PAGE*>(GetSlot(index).page);
    }
    // Borrowed pointers, good until the window is destroyed or created again.
    std::vector<COUNTING_PAGE*> pages;

private:
    // Starts true so that a window that was never created accepts pages added directly.
    bool m_testPages = true;   // false while Create adds the game's pages
};

// Gives each test a fresh configuration, application state and page template. The window itself is
// not made until a test calls Create, so a test can prepare files or pages first.
class OptionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apSetOptionsQualityCheck([](int type) {
            gQualityChecks.push_back(type);
            return 1;
        });
        // The list is global and would otherwise carry over the calls of the previous test.
        gQualityChecks.clear();
        pltRegisterDialogTemplate(kWindowPageResource, {{kWindowBox, pltCONTROL_KIND::CHECK_BOX, ""}});
        apResetState(0);
    }
    void TearDown() override
    {
        // The window goes first, while the configuration and dialog templates it was built with
        // still exist. The live count at the end is only meaningful after this.
        window.reset();
        snd::SetSystem(nullptr);
        pltDropDialogMessages(nullptr);
        apSetOptionsQualityCheck(nullptr);
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
        EXPECT_EQ(gLivePages, 0);
    }
    // A failed assertion here leaves only this helper, and the calling test goes on.
    void Create()
    {
        window = std::make_unique<TEST_WINDOW>();
        ASSERT_EQ(window->Create(), 1);
    }
    pltDIALOG* Dialog() const { return window->GetDialog(); }
    // Queues the user's click on Continue (IDOK) or Exit (IDCANCEL).
    void PostButton(int id)
    {
        pltDIALOG* dialog = Dialog();
        pltPostDialogTask([dialog, id] { dialog->Click(id); });
    }
    static int GlobalInt(const char* name)
    {
        // Starts at -1, a value that no check box saves.
        int value = -1;
        apConfigGetGlobal()->GetInt(name, value);
        return value;
    }

    std::unique_ptr<TEST_WINDOW> window;
};

TEST_F(OptionsWindowTest, PagesFillAtMostTwentySlotsAndDisabledKindsAreSkipped)
{
    apOPTIONS_WINDOW plain;
    EXPECT_EQ(plain.GetPageCount(), 0);
    EXPECT_EQ(plain.GetLogPageIndex(), -1);
    // An unused slot has kind -1 and counts as a template page.
    EXPECT_EQ(plain.GetSlot(0).kind, -1);
    EXPECT_EQ(plain.GetSlot(0).isTemplate, 1);

    TEST_WINDOW full;   // OnPagesAdded runs only from Create
    // The window takes the page even when its kind is disabled, and deletes it rather than storing
    // it.
    full.AddObjectPage(5, "Off", new COUNTING_PAGE(5));
    full.AddTemplatePage(5, 125, "Off", &TemplateProc);
    EXPECT_EQ(full.GetPageCount(), 0);
    // 24 kinds less the disabled 5 make 23 pages for 20 slots. Kinds 0 to 4 match their slot
    // numbers, later ones sit one lower, so kind 20 takes the last slot, 19, and kinds 21 to 23
    // are turned away.
    for (int i = 0; i < 24; ++i) {
        if (i % 2)
            full.AddObjectPage(i, "Object", new COUNTING_PAGE(i));
        else
            full.AddTemplatePage(i, 125, "Template", &TemplateProc);
    }
    EXPECT_EQ(full.GetPageCount(), apOPTIONS_MAX_PAGES);
    // Kind 5 was skipped, so slot 5 holds kind 6; what did not fit is gone.
    EXPECT_EQ(full.GetSlot(5).kind, 6);
    EXPECT_EQ(full.FindPage(20), 19);
    EXPECT_EQ(full.FindPage(21), -1);
    EXPECT_EQ(full.FindPage(5), -1);
    EXPECT_EQ(full.GetSlot(1).isTemplate, 0);
    EXPECT_EQ(full.GetSlot(2).resourceId, 125);
    // Rejected pages are deleted at once, both the disabled kind and the odd kinds 21 and 23 that
    // found no slot.
    EXPECT_EQ(gLivePages, 9);   // the odd kinds 1 to 19 but 5
}

TEST_F(OptionsWindowTest, CreateBuildsTheHiddenDialogWithOneTabPerPage)
{
    Create();
    // Creating the window runs the quality check exactly once, for type 0.
    EXPECT_EQ(gQualityChecks, std::vector<int>{0});
    EXPECT_EQ(window->GetFirstShow(), 1);
    // The game's own Anim page comes first, then the test pages.
    ASSERT_EQ(window->GetPageCount(), 4);
    EXPECT_EQ(window->GetSlot(0).kind, apPAGE_KIND_ANIM);
    EXPECT_EQ(window->GetLogPageIndex(), 3);

    pltDIALOG* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetResourceId(), apOPTIONS_DIALOG_ID);
    EXPECT_FALSE(dialog->IsVisible());
    ASSERT_EQ(dialog->GetItemCount(apOPTIONS_TAB_ID), 4);
    EXPECT_EQ(dialog->GetItemString(apOPTIONS_TAB_ID, 0), "Anim");
    EXPECT_EQ(dialog->GetItemString(apOPTIONS_TAB_ID, 2), "Test");
    for (int i = 0; i < 4; ++i) {
        pltDIALOG* child = window->GetSlot(i).window;
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(child->GetParent(), dialog);
    }
    EXPECT_EQ(window->Page(apPAGE_KIND_VIDEO)->GetWindow(), window->GetSlot(2).window);
    // The binding is already there because creating the child dialog sent it the init message.
    EXPECT_EQ(window->Page(apPAGE_KIND_VIDEO)->GetBindings().size(), 1u);
    // "Video.VIDEO_Show" is 1 in the built-in base.
    EXPECT_EQ(dialog->GetCheck(apOPTIONS_SHOW_BOX_ID), 1);
    // No "debug.ini" in the working folder: an empty section.
    EXPECT_TRUE(window->GetDebugSection().IsNull());
}

TEST_F(OptionsWindowTest, CreateReadsDebugIniFromTheWorkingFolder)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tvx_optwin_debug_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "debug.ini") << "log = {\n  logMatchAllFlt = true\n}\n";
    // The file is looked up in the working folder during Create, so the folder is switched for
    // that call only and put back before it is deleted.
    std::filesystem::current_path(folder);
    Create();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    int matchAll = 0;
    // The file is gone by now; the window kept what it had read.
    EXPECT_TRUE(window->GetDebugSection().GetBool("log.logMatchAllFlt", matchAll));
    EXPECT_EQ(matchAll, 1);
}

TEST_F(OptionsWindowTest, ContinueAppliesEveryPageAndAnswersOne)
{
    Create();
    // The test keeps this driver and deletes it itself at the end. It is there to count the
    // pauses.
    auto* sound = new shelltest::RECORDING_SOUND_DRIVER;
    snd::SetSystem(sound);
    // Set after Create, so the box can only show it if the pages are loaded again when the window
    // is shown.
    apConfigSetInt("OptWin", "Page1", 1);

    // Queued ahead of the button, so it runs with the window open and before anything is saved.
    pltPostDialogTask([this] {
        EXPECT_TRUE(apTestState(APP_DEV_WINDOW));
        EXPECT_TRUE(Dialog()->IsVisible());
        // Loaded on show: the bound box reflects the key.
        EXPECT_EQ(window->GetSlot(2).window->GetCheck(kWindowBox), 1);
        // Slot 1 is the load/save page of kind 0, so this box ends up in "OptWin.Page0".
        window->GetSlot(1).window->SetCheck(kWindowBox, true);
        Dialog()->SetCheck(apOPTIONS_SHOW_BOX_ID, false);
    });
    PostButton(pltIDOK);
    EXPECT_EQ(window->RunModal(), 1);

    EXPECT_FALSE(apTestState(APP_DEV_WINDOW));
    EXPECT_FALSE(Dialog()->IsVisible());
    EXPECT_EQ(sound->pauses, 1);
    // The mask leaves just the two button bits, and only the one for the pressed button may be
    // set.
    EXPECT_EQ(window->GetStateFlags() & (apOPTIONS_CONTINUE | apOPTIONS_EXIT), apOPTIONS_CONTINUE);
    for (COUNTING_PAGE* page : window->pages) {
        EXPECT_EQ(page->refreshes, 1);
        EXPECT_EQ(page->applies, 1);
    }
    EXPECT_EQ(GlobalInt("OptWin.Page0"), 1);
    EXPECT_EQ(GlobalInt("OptWin.Page1"), 1);
    // The built-in base has 1 here, so the 0 must come from the box cleared in the task.
    EXPECT_EQ(GlobalInt("Video.VIDEO_Show"), 0);
    delete sound;
}

TEST_F(OptionsWindowTest, ExitAppliesEveryPageLikeContinueAndAnswersZero)
{
    Create();
    pltPostDialogTask([this] {
        // Slot 3 is the log page of kind 8, checked below as "OptWin.Page8".
        window->GetSlot(3).window->SetCheck(kWindowBox, true);
        Dialog()->SetCheck(apOPTIONS_SHOW_BOX_ID, true);
    });
    PostButton(pltIDCANCEL);
    EXPECT_EQ(window->RunModal(), 0);
    EXPECT_EQ(window->GetStateFlags() & (apOPTIONS_CONTINUE | apOPTIONS_EXIT), apOPTIONS_EXIT);
    for (COUNTING_PAGE* page : window->pages)
        EXPECT_EQ(page->applies, 1);
    EXPECT_EQ(GlobalInt("OptWin.Page8"), 1);
    EXPECT_EQ(GlobalInt("Video.VIDEO_Show"), 1);
    EXPECT_FALSE(apTestState(APP_DEV_WINDOW));
    // The window stays up: the game is about to quit.
    EXPECT_TRUE(Dialog()->IsVisible());
}

TEST_F(OptionsWindowTest, ALoopThatRunsDryAnswersZeroWithoutApplying)
{
    Create();
    // With no button posted the queue is empty at once. The pages have been loaded by then, but
    // nothing is saved.
    EXPECT_EQ(window->RunModal(), 0);
    for (COUNTING_PAGE* page : window->pages) {
        EXPECT_EQ(page->refreshes, 1);
        EXPECT_EQ(page->applies, 0);
    }
    EXPECT_FALSE(apTestState(APP_DEV_WINDOW));
}

TEST_F(OptionsWindowTest, TheFirstRunShowsPageZeroAndLaterRunsKeepTheLastTab)
{
    Create();
    PostButton(pltIDOK);
    // The first run resets the selection to page 0 and clears the first-show flag, so later runs
    // leave the tab alone.
    window->RunModal();
    EXPECT_EQ(window->GetFirstShow(), 0);
    EXPECT_EQ(Dialog()->GetSelection(apOPTIONS_TAB_ID), 0);
    EXPECT_TRUE(window->GetSlot(0).window->IsVisible());
    EXPECT_FALSE(window->GetSlot(1).window->IsVisible());

    // The user picks the third tab; the next run opens on it.
    pltPostDialogTask([this] { Dialog()->UserSelect(apOPTIONS_TAB_ID, 2); });
    PostButton(pltIDOK);
    window->RunModal();
    PostButton(pltIDOK);
    window->RunModal();
    EXPECT_EQ(Dialog()->GetSelection(apOPTIONS_TAB_ID), 2);
    // Just the selected page is visible; the others are hidden, not destroyed.
    for (int i = 0; i < window->GetPageCount(); ++i)
        EXPECT_EQ(window->GetSlot(i).window->IsVisible(), i == 2) << i;

    window->SelectPageByKind(apPAGE_KIND_LOG);
    EXPECT_EQ(Dialog()->GetSelection(apOPTIONS_TAB_ID), 3);
    window->SelectPageByKind(apPAGE_KIND_MP);   // not there: nothing changes
    EXPECT_EQ(Dialog()->GetSelection(apOPTIONS_TAB_ID), 3);
}

TEST_F(OptionsWindowTest, TheButtonsRecordWhetherTheLoadSavePageWasSelected)
{
    Create();
    struct CASE {
        int kind;
        int button;
        bool leftOther;
    };
    // Each button is tried with the load/save page and with another one, so the result can only
    // depend on the page. The expected values alternate, so a flag left over from the click before
    // would fail.
    for (const CASE& c : {CASE{apPAGE_KIND_LOAD_SAVE, pltIDOK, false}, CASE{apPAGE_KIND_VIDEO, pltIDOK, true},
                          CASE{apPAGE_KIND_LOAD_SAVE, pltIDCANCEL, false}, CASE{apPAGE_KIND_ANIM, pltIDCANCEL, true}}) {
        window->SelectPageByKind(c.kind);
        // Clicked directly, without a modal loop, as the flag is set by the button handler itself.
        Dialog()->Click(c.button);
        EXPECT_EQ(window->GetLeftOtherPage(), c.leftOther) << c.kind << " " << c.button;
    }
}

TEST_F(OptionsWindowTest, SizingMovesEveryPageIntoTheTabArea)
{
    Create();
    Dialog()->SendMessage(pltWM_SIZE, 0, 0);
    // The expected area is derived from the tab control's rectangle as it stands after the size
    // message. Hidden pages have to be moved too, or they would show up misplaced when selected.
    const pltDLG_RECT area = pltTabDisplayRect(Dialog()->GetControlRect(apOPTIONS_TAB_ID));
    for (int i = 0; i < window->GetPageCount(); ++i)
        EXPECT_EQ(window->GetSlot(i).window->GetRect(), area) << i;
}

TEST_F(OptionsWindowTest, DestroyingTheWindowDestroysPagesAfterTheirDialogs)
{
    Create();
    // The fixture's own reset in TearDown then finds nothing left to do.
    window.reset();
    EXPECT_EQ(gLivePages, 0);
}

TEST_F(OptionsWindowTest, ASecondCreateBuildsTheWindowAfresh)
{
    Create();
    ASSERT_EQ(window->Create(), 1);
    EXPECT_EQ(window->GetPageCount(), 4);
    // Three test pages and not six: the second Create deleted those of the first. The Anim page is
    // not a counting page, so it is missing from this number but is among the four slots.
    EXPECT_EQ(gLivePages, 3);
    EXPECT_EQ(window->GetLogPageIndex(), 3);
    EXPECT_EQ(window->GetDialog()->GetItemCount(apOPTIONS_TAB_ID), 4);
}

}   // namespace
