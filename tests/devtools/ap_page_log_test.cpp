/*
 * Tests the log page at two levels. LogPageTest puts the page on its own dialog over a store that
 * the test fills, and checks filters, drawing, find, copy, excluders, export and import, with the
 * choosers and the clipboard replaced by test services. LogWindowTest creates the real options
 * window instead and checks what it reads from the ini file and how engine output gets into its
 * store. Lines reach the list when the page refreshes, so the tests add lines first and then open,
 * paint or click.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/devtools/ap_log_store.h"
#include "engine/devtools/ap_options_page.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/devtools/ap_page_log.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"
#include "tests/app/shell_test_support.h"

namespace {

std::string gLogClipboard;
bool gClipboardWorks = true;
std::string gChosenFile;

// The lambdas have no captures and work through the globals above. Both choosers answer with the
// same path, which lets an import read back what was exported; an empty path counts as a cancelled
// dialog.
const apLOG_PAGE_SERVICES kTestServices = {
    [] { return gChosenFile.empty() ? static_cast<const char*>(nullptr) : gChosenFile.c_str(); },
    [] { return gChosenFile.empty() ? static_cast<const char*>(nullptr) : gChosenFile.c_str(); },
    [](const char* text) {
        if (gClipboardWorks)
            gLogClipboard = text;
        return gClipboardWorks;
    },
};

// The page on its own dialog over a store set up as the window does it.
class LogPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLogClipboard.clear();
        gClipboardWorks = true;
        gChosenFile.clear();
        apSetLogPageServices(&kTestServices);
        store.SetAcceptLines(true);
        // The order gives Unknown bit 0, Error bit 1 and Dbgout bit 2, the same as in the options
        // window; later channels follow from 3.
        store.ChannelBit("Unknown");
        store.SetErrorBit(store.ChannelBit("Error"));
        store.ChannelBit("Dbgout");
        page = std::make_unique<apPAGE_LOG>(store);
    }
    void TearDown() override
    {
        // The dialog got a raw pointer to the page in Open, so it has to go before the page does.
        pltDestroyDialog(dialog);
        page.reset();
        pltSetModalDialogHook(nullptr);
        pltDropDialogMessages(nullptr);
        apSetLogPageServices(nullptr);
        pltClearDialogTemplates();
    }
    void Open()
    {
        dialog =
            pltDIALOG::Create(apLOG_PAGE_RESOURCE, nullptr, &apOptionsPageProc, reinterpret_cast<intptr_t>(page.get()));
        ASSERT_NE(dialog, nullptr);
        apRebuildLogChannelList(dialog, store);
        dialog->SendMessage(pltWM_USER, 0, 0);
    }
    // The texts the line list shows, in item order.
    std::vector<std::string> Lines() const
    {
        // The items hold ring slots and no text, so each line is read by having the page draw it.
        std::vector<std::string> lines;
        for (int i = 0; i < dialog->GetItemCount(apLOG_LINES_ID); ++i)
            lines.push_back(Draw(i, false).text);
        return lines;
    }
    pltDRAW_ITEM Draw(int index, bool selected) const
    {
        pltDRAW_ITEM item;
        item.controlId = apLOG_LINES_ID;
        item.itemIndex = index;
        item.itemData = dialog->GetItemData(apLOG_LINES_ID, index);
        item.selected = selected;
        EXPECT_EQ(dialog->SendMessage(pltWM_DRAWITEM, apLOG_LINES_ID, reinterpret_cast<intptr_t>(&item)), 1);
        return item;
    }
    int ChannelItem(const char* name) const
    {
        for (int i = 0; i < dialog->GetItemCount(apLOG_CHANNELS_ID); ++i) {
            const std::string text = dialog->GetItemString(apLOG_CHANNELS_ID, i);
            // Skips the mark in front of the name: in "[*] net" the bracket is at index 2 and the
            // name starts at 4, in "[  ] Error" they are at 3 and 5. The comparison is exact and
            // case-sensitive.
            if (text.substr(text.find("] ") + 2) == name)
                return i;
        }
        return -1;
    }

    // Declared before the page so that it is destroyed after it, since the page refers to the
    // store.
    apLOG_STORE store;
    std::unique_ptr<apPAGE_LOG> page;
    pltDIALOG* dialog = nullptr;
};

TEST_F(LogPageTest, LinesAreDrawnFromTheRingAndErrorsInRed)
{
    // The channel tag may stand inside a line; it is cut out and the parts join to "ab".
    store.AddLine("a~Error~b");
    store.AddLine("normal");
    Open();
    ASSERT_EQ(dialog->GetItemCount(apLOG_LINES_ID), 2);
    EXPECT_EQ(dialog->GetItemString(apLOG_LINES_ID, 0), "");   // the list holds slots, not text

    const pltDRAW_ITEM error = Draw(0, false);
    EXPECT_EQ(error.text, "ab");
    EXPECT_EQ(error.textColor, 0x0000FFu);
    EXPECT_EQ(error.fillBrush, 0);
    const pltDRAW_ITEM selectedError = Draw(0, true);
    EXPECT_EQ(selectedError.textColor, 0x0000FFu);
    EXPECT_EQ(selectedError.fillBrush, pltCOLOR_BACKGROUND + 1);

    EXPECT_EQ(Draw(1, false).textColor, 0u);
    EXPECT_EQ(Draw(1, true).textColor, 0xFFFFFFu);

    pltDRAW_ITEM outside;
    // The first index past the ring. The page still answers 1, as the item belongs to its line
    // list, but draws nothing; the same item sent for the channel list gets 0.
    outside.itemData = apLOG_RING_CAPACITY;
    outside.selected = true;
    EXPECT_EQ(dialog->SendMessage(pltWM_DRAWITEM, apLOG_LINES_ID, reinterpret_cast<intptr_t>(&outside)), 1);
    EXPECT_TRUE(outside.text.empty());
    EXPECT_EQ(outside.fillBrush, 0);
    EXPECT_EQ(dialog->SendMessage(pltWM_DRAWITEM, apLOG_CHANNELS_ID, reinterpret_cast<intptr_t>(&outside)), 0);
}

TEST_F(LogPageTest, TheListFollowsTheFiltersAndKeepsExactlyTheShownLines)
{
    store.AddLine("one");
    store.AddLine("~Error~two");
    store.AddLine("~net~three");
    store.AddLine("four");
    Open();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(dialog->GetCheck(apLOG_ANY_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apLOG_EXACT_ID), 0);

    // "- All" with "Any": nothing; "Exact": everything.
    dialog->Click(apLOG_ALL_OFF_ID);
    EXPECT_EQ(dialog->GetItemCount(apLOG_LINES_ID), 0);
    EXPECT_EQ(dialog->GetItemString(apLOG_CHANNELS_ID, ChannelItem("Error")), "[  ] Error");
    dialog->Click(apLOG_EXACT_ID);
    EXPECT_EQ(Lines().size(), 4u);
    dialog->Click(apLOG_ANY_ID);

    // Selecting a channel's item toggles it: only its lines are left.
    ASSERT_TRUE(dialog->UserSelect(apLOG_CHANNELS_ID, ChannelItem("Unknown")));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "four"}));
    EXPECT_EQ(dialog->GetItemString(apLOG_CHANNELS_ID, ChannelItem("Unknown")), "[*] Unknown");
    EXPECT_EQ(dialog->GetSelection(apLOG_CHANNELS_ID), ChannelItem("Unknown"));
    ASSERT_TRUE(dialog->UserSelect(apLOG_CHANNELS_ID, ChannelItem("net")));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "three", "four"}));

    // The substring filter applies on "Update" and is case-sensitive.
    dialog->SetItemText(apLOG_SUBSTRING_ID, "o");
    // Both filters apply together: "one" and "four" contain an o, "three" does not, and "two"
    // would match but its channel Error is still off.
    dialog->SendCommand(apLOG_UPDATE_ID, 5);   // any notification
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "four"}));
    dialog->SetItemText(apLOG_SUBSTRING_ID, "O");
    dialog->Click(apLOG_UPDATE_ID);
    EXPECT_EQ(dialog->GetItemCount(apLOG_LINES_ID), 0);

    dialog->SetItemText(apLOG_SUBSTRING_ID, "");
    dialog->Click(apLOG_UPDATE_ID);
    dialog->Click(apLOG_ALL_ON_ID);
    EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(LogPageTest, NewLinesAndChannelsAppearWhenThePageIsShownOrPainted)
{
    Open();
    EXPECT_EQ(dialog->GetItemCount(apLOG_LINES_ID), 0);
    EXPECT_EQ(dialog->GetItemCount(apLOG_CHANNELS_ID), 3);
    store.AddLine("~late~line");
    EXPECT_EQ(dialog->GetItemCount(apLOG_LINES_ID), 0);   // not before the page asks
    // Painting brings in new lines but not new channels; pltWM_USER brings in both and clears the
    // store's changed flag.
    dialog->SendMessage(pltWM_PAINT, 0, 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"line"});
    EXPECT_EQ(dialog->GetItemCount(apLOG_CHANNELS_ID), 3);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetItemCount(apLOG_CHANNELS_ID), 4);
    EXPECT_EQ(dialog->GetItemString(apLOG_CHANNELS_ID, 3), "[*] late");
    EXPECT_EQ(dialog->GetItemData(apLOG_CHANNELS_ID, 3), 3);
    EXPECT_FALSE(store.HasChannelsChanged());

    dialog->Click(apLOG_CLEAR_ID);
    EXPECT_EQ(dialog->GetItemCount(apLOG_LINES_ID), 0);
    EXPECT_EQ(store.GetCount(), 0);
}

TEST_F(LogPageTest, FindSelectsTheMatchingLinesAndCopyTakesThem)
{
    for (const char* line : {"alpha", "Beta one", "gamma", "beta two", "delta"})
        store.AddLine(line);
    Open();
    // Find ignores case, so "BETA" matches items 1 and 3. Both are selected at once, and the first
    // becomes the top item; a second click moves on to the next match below the top.
    dialog->SetItemText(apLOG_FIND_TEXT_ID, "BETA");
    dialog->Click(apLOG_FIND_ID);
    std::vector<bool> selected;
    for (int i = 0; i < 5; ++i)
        selected.push_back(dialog->IsItemSelected(apLOG_LINES_ID, i));
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(dialog->GetTopIndex(apLOG_LINES_ID), 1);
    dialog->Click(apLOG_FIND_ID);   // the next match below the top item
    EXPECT_EQ(dialog->GetTopIndex(apLOG_LINES_ID), 3);

    gClipboardWorks = false;
    dialog->Click(apLOG_COPY_ID);
    EXPECT_EQ(dialog->GetSelectedCount(apLOG_LINES_ID), 2);   // kept when the clipboard fails
    gClipboardWorks = true;
    dialog->Click(apLOG_COPY_ID);
    EXPECT_EQ(gLogClipboard, "Beta one\r\nbeta two\r\n");
    EXPECT_EQ(dialog->GetSelectedCount(apLOG_LINES_ID), 0);

    gLogClipboard = "untouched";
    dialog->Click(apLOG_COPY_ID);   // nothing selected
    EXPECT_EQ(gLogClipboard, "untouched");
    // An empty search text must not count as contained in every line, which would select all five.
    dialog->SetItemText(apLOG_FIND_TEXT_ID, "");
    dialog->Click(apLOG_FIND_ID);
    EXPECT_EQ(dialog->GetSelectedCount(apLOG_LINES_ID), 0);
}

// The user's work in the "Log excluders" dialog.
void EditExcluders(pltDIALOG* excluders)
{
    // The edits are posted as a task so that they run in the dialog's own modal loop. The final
    // pltWM_CLOSE ends that loop and lets the click that opened the dialog return.
    pltPostDialogTask([excluders] {
        EXPECT_EQ(excluders->GetItemCount(apLOG_EXCLUDER_LIST_ID), 1);   // "[*]noise"
        excluders->SetItemText(apLOG_EXCLUDER_TEXT_ID, "gamma");
        excluders->Click(apLOG_EXCLUDER_ADD_ID);
        excluders->SetItemText(apLOG_EXCLUDER_TEXT_ID, "");
        excluders->Click(apLOG_EXCLUDER_ADD_ID);   // empty: not added
        excluders->SetItemText(apLOG_EXCLUDER_TEXT_ID, "delta");
        excluders->Click(apLOG_EXCLUDER_ADD_ID);
        EXPECT_EQ(excluders->GetItemString(apLOG_EXCLUDER_LIST_ID, 2), "[*]delta");
        // Double click: "delta" disabled.
        excluders->SetSelection(apLOG_EXCLUDER_LIST_ID, 2);
        excluders->SendCommand(apLOG_EXCLUDER_LIST_ID, pltLBN_DBLCLK);
        EXPECT_EQ(excluders->GetItemString(apLOG_EXCLUDER_LIST_ID, 2), "[  ]delta");
        // Removing the last item selects the one before it.
        excluders->Click(apLOG_EXCLUDER_REMOVE_ID);
        EXPECT_EQ(excluders->GetItemCount(apLOG_EXCLUDER_LIST_ID), 2);
        EXPECT_EQ(excluders->GetSelection(apLOG_EXCLUDER_LIST_ID), 1);
        excluders->SetSelection(apLOG_EXCLUDER_LIST_ID, 0);
        excluders->Click(apLOG_EXCLUDER_REMOVE_ID);   // "noise" goes
        EXPECT_EQ(excluders->GetSelection(apLOG_EXCLUDER_LIST_ID), 0);
        excluders->SendMessage(pltWM_CLOSE, 0, 0);
    });
}

TEST_F(LogPageTest, TheExcludersDialogEditsTheExcludersAndTheListFollows)
{
    store.AddExcluder("noise");
    for (const char* line : {"noise here", "Gamma ray", "delta"})
        store.AddLine(line);
    Open();
    EXPECT_EQ(dialog->GetItemText(apLOG_EXCLUDERS_ID), "Excluders (1)");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Gamma ray", "delta"}));

    // Must be installed before the click, which opens the dialog and does not return until the
    // hook's task has closed it.
    pltSetModalDialogHook(&EditExcluders);
    dialog->Click(apLOG_EXCLUDERS_ID);
    ASSERT_EQ(store.GetExcluders().size(), 1u);
    EXPECT_STREQ(store.GetExcluders()[0].text.CStr(), "gamma");
    EXPECT_EQ(dialog->GetItemText(apLOG_EXCLUDERS_ID), "Excluders (1)");
    // Excluded lines stay in the store, so "noise here" returns once its excluder is gone. "gamma"
    // hides "Gamma ray", as excluders ignore case, and "delta" shows because its excluder was
    // removed.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"noise here", "delta"}));
}

TEST_F(LogPageTest, ExportAndImportGoThroughTheChosenFile)
{
    store.AddLine("~Error~kept");
    store.AddLine("plain");
    Open();
    dialog->Click(apLOG_EXPORT_ID);   // cancelled: nothing
    // The process id keeps test runs going on side by side from sharing a file.
    gChosenFile =
        (std::filesystem::temp_directory_path() / ("tvx_logpage_" + std::to_string(getpid()) + ".slog")).string();
    dialog->Click(apLOG_EXPORT_ID);
    ASSERT_TRUE(std::filesystem::exists(gChosenFile));

    dialog->Click(apLOG_CLEAR_ID);
    dialog->Click(apLOG_IMPORT_ID);
    std::filesystem::remove(gChosenFile);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"kept", "plain"}));
    // The channel travels with the line through the file, so the error line is red again after the
    // import.
    EXPECT_EQ(Draw(0, false).textColor, 0x0000FFu);
}

// The window's side: the page in its tab, the settings of "debug.ini", the
// built-in channels and the engine's log output.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apSetOptionsQualityCheck([](int) { return 1; });
        // Switches the log hook off and remembers the old one; creating a window installs a hook
        // that outlives it, so TearDown has to put this one back.
        previousHook = osSetLogOutputHook(nullptr);
    }
    void TearDown() override
    {
        apSetOptionsWindow(nullptr);
        window.reset();
        osSetLogOutputHook(previousHook);
        osSetErrorOutputHook(nullptr);
        pltDropDialogMessages(nullptr);
        apSetOptionsQualityCheck(nullptr);
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
    }
    // Create with `ini` as "debug.ini" in the working folder (none: empty).
    void Create(const char* ini)
    {
        // The window looks for "debug.ini" in the working folder, which belongs to the whole
        // process. It is therefore changed just around the creation and restored before the
        // assertion, so that a failure does not leave later tests in a removed folder.
        const std::filesystem::path previous = std::filesystem::current_path();
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tvx_logpage_window_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of its statement, so the text is written out
        // before the window reads it.
        if (ini)
            std::ofstream(folder / "debug.ini") << ini;
        std::filesystem::current_path(folder);
        window = std::make_unique<apOPTIONS_WINDOW>();
        const int created = window->Create();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(created, 1);
    }
    pltDIALOG* Page() const { return window->GetSlot(window->GetLogPageIndex()).window; }

    std::unique_ptr<apOPTIONS_WINDOW> window;
    osOUTPUT_HOOK previousHook = nullptr;
};

TEST_F(LogWindowTest, CreateRegistersTheBuiltInChannelsAndFillsTheChannelList)
{
    Create(nullptr);
    ASSERT_GE(window->GetLogPageIndex(), 0);
    EXPECT_STREQ(window->GetSlot(window->GetLogPageIndex()).title, "Log");
    const apLOG_STORE& store = window->GetLogStore();
    EXPECT_EQ(store.GetMatchAll(), 0);
    EXPECT_TRUE(store.GetExcluders().empty());
    EXPECT_EQ(store.GetErrorBit(), 1);
    // The channels are listed in a different order from their bits: Dbgout has bit 2 but comes
    // first, and Unknown comes last.
    ASSERT_EQ(store.GetChannels().size(), 3u);
    EXPECT_EQ(store.GetChannels()[0].name, "Dbgout");
    EXPECT_EQ(store.GetChannels()[0].bit, 2);
    EXPECT_TRUE(window->GetStateFlags() & apOPTIONS_CHANNELS_CHANGED);

    pltDIALOG* page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetItemCount(apLOG_CHANNELS_ID), 3);
    EXPECT_EQ(page->GetItemString(apLOG_CHANNELS_ID, 2), "[*] Unknown");
    EXPECT_EQ(page->GetItemText(apLOG_EXCLUDERS_ID), "Excluders (0)");
}

TEST_F(LogWindowTest, SettingsComeFromSectionLogOfDebugIni)
{
    // The sign before an excluder's text is its state, plus for enabled and minus for disabled,
    // and is not part of the text. Both excluders are kept, but the button counts just the enabled
    // one.
    Create("log = {\n  logMatchAllFlt = true\n  excluders = [\"+noise\", \"-off\"]\n"
           "  fltDbgout = false\n  fltnet = false\n}\n");
    apLOG_STORE& store = window->GetLogStore();
    EXPECT_EQ(store.GetMatchAll(), 1);
    const std::vector<apLOG_EXCLUDER> excluders = store.GetExcluders();
    ASSERT_EQ(excluders.size(), 2u);
    EXPECT_STREQ(excluders[0].text.CStr(), "noise");
    EXPECT_EQ(excluders[0].enabled, 1);
    EXPECT_STREQ(excluders[1].text.CStr(), "off");
    EXPECT_EQ(excluders[1].enabled, 0);
    // A channel seen later takes its flag from "flt" + name, true when absent.
    store.ChannelBit("net");
    store.ChannelBit("ai");
    // Dbgout and net are false in the section and are expected hidden; Unknown, Error and ai have
    // no entry and are shown.
    for (const apLOG_CHANNEL_INFO& channel : store.GetChannels())
        EXPECT_EQ(channel.shown, channel.name == "Dbgout" || channel.name == "net" ? 0 : 1) << channel.name;
    EXPECT_EQ(Page()->GetCheck(apLOG_EXACT_ID), 1);
    EXPECT_EQ(Page()->GetItemText(apLOG_EXCLUDERS_ID), "Excluders (1)");
}

TEST_F(LogWindowTest, TheEngineLogReachesTheStoreWhileTheWindowExists)
{
    Create(nullptr);
    osLogOutput("~Error~%d failures", 3);   // the window is not the application's yet
    EXPECT_EQ(window->GetLogStore().GetCount(), 0);
    apSetOptionsWindow(window.get());
    // The installed hook reaches the window published by apSetOptionsWindow, so the earlier line
    // was dropped and this one is stored; the null format adds nothing, which leaves one line.
    osLogOutput("~Error~%d failures", 3);
    osLogOutput(nullptr);
    EXPECT_EQ(window->GetLogStore().GetCount(), 1);
    Page()->SendMessage(pltWM_USER, 0, 0);
    ASSERT_EQ(Page()->GetItemCount(apLOG_LINES_ID), 1);

    // Destroying the window also withdraws it as the application's options window, so the hook
    // finds none and the last line goes nowhere.
    window.reset();   // the hook stays installed but reaches no window
    EXPECT_EQ(apGetOptionsWindow(), nullptr);
    osLogOutput("after");
}

}   // namespace
