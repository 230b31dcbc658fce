/*
 * Builds dialogs from registered templates, drives them through their own calls, and checks both
 * what they answer and which messages their procedure gets. RecordingProc writes one line per
 * message into the running test's log, reached through gLog, and the tests compare whole logs, so
 * order and count matter as much as content. Templates, the message queue and the modal hook
 * outlive a single dialog, so the fixture registers the templates before a test and resets all
 * three after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plt_controls.h"

namespace {

// These two numbers also appear as text in the expected log lines ("900 destroy", "901 destroy"),
// so a change here has to be made there too.
constexpr int kTemplate = 900;
constexpr int kChildTemplate = 901;

// Records the messages a dialog procedure receives.
struct LOG {
    std::vector<std::string> lines;
};
// RecordingProc is passed as a plain function pointer and carries no state of its own, so it finds
// the current test's log here. Null outside a test.
LOG* gLog = nullptr;

// Turns a message into the text the tests compare. A command packs two numbers into wparam, the
// control id in the low word and the notification code in the high word, so a click on control 10
// reads "command 10/0". Messages without a case show their bare number.
std::string Describe(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case pltWM_INITDIALOG: return "init " + std::to_string(lparam);
    case pltWM_DESTROY: return "destroy";
    case pltWM_COMMAND:
        return "command " + std::to_string(pltLowWord(wparam)) + "/" + std::to_string(pltHighWord(wparam));
    case pltWM_NOTIFY: {
        // Here lparam carries a pointer. It is read at once into the string, so nothing keeps it
        // after the procedure returns.
        const auto* notify = reinterpret_cast<const pltNOTIFY*>(lparam);
        return "notify " + std::to_string(notify->controlId) + "/" + std::to_string(notify->code);
    }
    default: return "message " + std::to_string(message);
    }
}

// Puts the dialog's template id in front of the line, which lets one log tell a parent's messages
// from its child's. It answers 1 to the init message and 0 to the rest.
intptr_t RecordingProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (gLog)
        gLog->lines.push_back(std::to_string(dialog->GetResourceId()) + " " + Describe(message, wparam, lparam));
    return message == pltWM_INITDIALOG ? 1 : 0;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is a member of the fixture, and gtest builds a new fixture for each test, so it
        // starts empty.
        gLog = &log;
        // The tests address controls by these ids. List, combo and tab are the ones given items,
        // 15 and 16 form a radio pair, and 999 stays unused because it serves as the missing
        // control.
        pltRegisterDialogTemplate(kTemplate, {
                                                 {10, pltCONTROL_KIND::CHECK_BOX, "Box"},
                                                 {11, pltCONTROL_KIND::EDIT, "start"},
                                                 {12, pltCONTROL_KIND::LIST, nullptr},
                                                 {13, pltCONTROL_KIND::COMBO, nullptr},
                                                 {14, pltCONTROL_KIND::SLIDER, nullptr},
                                                 {15, pltCONTROL_KIND::RADIO, "A"},
                                                 {16, pltCONTROL_KIND::RADIO, "B"},
                                                 {17, pltCONTROL_KIND::TAB, "Tab", {10, 10, 110, 90}},
                                                 {pltIDOK, pltCONTROL_KIND::BUTTON, "OK"},
                                             });
        pltRegisterDialogTemplate(kChildTemplate, {{20, pltCONTROL_KIND::EDIT, ""}});
    }
    void TearDown() override
    {
        // Queued tasks can capture the fixture or locals of the test by reference, so none may
        // stay queued for a later test to run.
        pltDropDialogMessages(nullptr);
        pltSetModalDialogHook(nullptr);
        pltClearDialogTemplates();
        // The log dies with the fixture, so the pointer must not survive it.
        gLog = nullptr;
    }
    LOG log;
};

// An unknown template id gives null. The last argument of Create arrives as the lparam of the init
// message, hence "900 init 77", and as that is the sole line, the failed Create sent nothing.
TEST_F(ControlsTest, CreateBuildsTheTemplateHiddenAndSendsInitWithTheParameter)
{
    EXPECT_EQ(pltDIALOG::Create(12345, nullptr, &RecordingProc, 0), nullptr);
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, &RecordingProc, 77);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(dialog->GetItemText(11), "start");
    EXPECT_EQ(dialog->GetCheck(10), 0);
    // A missing control answers -1, which keeps it apart from an unchecked box with its 0.
    EXPECT_EQ(dialog->GetCheck(999), -1);
    EXPECT_EQ(dialog->GetControlRect(17), (pltDLG_RECT{10, 10, 110, 90}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"900 init 77"});
    pltDestroyDialog(dialog);
    EXPECT_EQ(log.lines.back(), "900 destroy");
}

// Destroying the parent is enough: the child goes with it and must not be used or destroyed
// afterwards. The parent hears of its end first, so its procedure runs while the child has not yet
// been told.
TEST_F(ControlsTest, ChildrenAreDestroyedWithTheirParentAfterIt)
{
    pltDIALOG* parent = pltDIALOG::Create(kTemplate, nullptr, &RecordingProc, 0);
    pltDIALOG* child = pltDIALOG::Create(kChildTemplate, parent, &RecordingProc, 5);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(parent->GetChildCount(), 1);
    // A message queued for a dialog that goes away is dropped with it.
    pltPostDialogMessage(child, pltWM_USER, 0, 0);
    // Removes the two init lines, so that the comparison below covers the destruction alone.
    log.lines.clear();
    pltDestroyDialog(parent);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"900 destroy", "901 destroy"}));
    EXPECT_EQ(pltQueuedDialogMessageCount(), 0);
}

// A null procedure is accepted, as this test needs no messages. The buffer's size includes the
// terminator: with 4 bytes, "abcdefgh" becomes "abc", and the result is the 3 characters copied,
// not the 8 available.
TEST_F(ControlsTest, TextIsCutToTheBufferAndMissingControlsAnswerFailure)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, nullptr, 0);
    ASSERT_TRUE(dialog->SetItemText(11, "abcdefgh"));
    char small[4] = "xyz";
    EXPECT_EQ(dialog->GetItemText(11, small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    char buffer[8] = "xyz";
    EXPECT_EQ(dialog->GetItemText(999, buffer, sizeof buffer), -1);
    // The failed read also empties the buffer, so a caller that ignores the -1 does not go on with
    // old text.
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(dialog->SetItemText(999, "x"));
    EXPECT_FALSE(dialog->SetCheck(999, true));
    EXPECT_EQ(dialog->GetItemCount(999), -1);
    // Id 11 is already taken by the template's edit, and a second control with the same id is
    // refused.
    EXPECT_FALSE(dialog->AddControl(11, pltCONTROL_KIND::EDIT, "again"));
    pltDestroyDialog(dialog);
}

// A click flips a check box, 0 to 1 and back to 0, but leaves an already checked radio at 1. The
// command goes out either way, so the second click on 15 is logged although nothing changed.
TEST_F(ControlsTest, ClicksToggleBoxesCheckRadiosAndSendCommands)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, &RecordingProc, 0);
    log.lines.clear();
    EXPECT_TRUE(dialog->Click(10));
    EXPECT_EQ(dialog->GetCheck(10), 1);
    EXPECT_TRUE(dialog->Click(10));
    EXPECT_EQ(dialog->GetCheck(10), 0);
    EXPECT_TRUE(dialog->Click(15));
    EXPECT_TRUE(dialog->Click(15));
    EXPECT_EQ(dialog->GetCheck(15), 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"900 command 10/0", "900 command 10/0", "900 command 15/0",
                                                   "900 command 15/0"}));

    // The arguments are the first and last id of the group and then the one to check; the other
    // radio in that span loses its mark.
    EXPECT_TRUE(dialog->CheckRadio(15, 16, 16));
    EXPECT_EQ(dialog->GetCheck(15), 0);
    EXPECT_EQ(dialog->GetCheck(16), 1);

    // A disabled control takes no click; a missing one neither.
    EXPECT_TRUE(dialog->EnableControl(10, false));
    EXPECT_FALSE(dialog->IsControlEnabled(10));
    EXPECT_FALSE(dialog->Click(10));
    EXPECT_EQ(dialog->GetCheck(10), 0);
    EXPECT_FALSE(dialog->Click(999));
    pltDestroyDialog(dialog);
}

// The selection belongs to an item, not to an index. With "one" selected at 1, an insert at 0
// moves the selection to 2 and the delete at 0 moves it back to 1.
TEST_F(ControlsTest, ItemsKeepDataAndTheSelectionFollowsInsertsAndDeletes)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, nullptr, 0);
    EXPECT_EQ(dialog->AddItem(12, "one", 1), 0);
    EXPECT_EQ(dialog->AddItem(12, "two", 2), 1);
    EXPECT_EQ(dialog->InsertItem(12, 0, "zero", 0), 0);
    EXPECT_EQ(dialog->InsertItem(12, 99, "three", 3), 3);   // past the end: appended
    ASSERT_TRUE(dialog->SetSelection(12, 1));               // "one"
    EXPECT_EQ(dialog->InsertItem(12, 0, "first", 9), 0);
    EXPECT_EQ(dialog->GetSelection(12), 2);
    EXPECT_EQ(dialog->GetItemString(12, 2), "one");
    EXPECT_TRUE(dialog->DeleteItem(12, 0));
    EXPECT_EQ(dialog->GetSelection(12), 1);
    // This removes the selected item itself. The selection becomes -1 instead of passing to a
    // neighbour, and "zero", "two" and "three" remain.
    EXPECT_TRUE(dialog->DeleteItem(12, 1));
    EXPECT_EQ(dialog->GetSelection(12), -1);
    EXPECT_EQ(dialog->GetItemCount(12), 3);
    EXPECT_EQ(dialog->FindItem(12, "three"), 2);
    // The search respects case.
    EXPECT_EQ(dialog->FindItem(12, "THREE"), -1);
    EXPECT_EQ(dialog->GetItemData(12, 2), 3);
    // An index out of range answers 0, which an item may also hold as its data, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(dialog->GetItemData(12, 7), 0);
    EXPECT_TRUE(dialog->SetItemData(12, 2, 33));
    EXPECT_EQ(dialog->GetItemData(12, 2), 33);
    // With three items the last valid index is 2, so an index equal to the count is refused.
    EXPECT_FALSE(dialog->SetSelection(12, 3));
    EXPECT_FALSE(dialog->DeleteItem(12, 3));
    pltDestroyDialog(dialog);
}

// SetItemSelected adds to the selected items, while SetSelection replaces them, so the count falls
// from 2 to 1.
TEST_F(ControlsTest, ListsHoldSeveralSelectedItemsAndATopIndex)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, nullptr, 0);
    for (const char* text : {"a", "b", "c", "d"})
        dialog->AddItem(12, text);
    EXPECT_TRUE(dialog->SetItemSelected(12, 1, true));
    EXPECT_TRUE(dialog->SetItemSelected(12, 3, true));
    EXPECT_EQ(dialog->GetSelectedCount(12), 2);
    EXPECT_TRUE(dialog->IsItemSelected(12, 3));
    EXPECT_FALSE(dialog->IsItemSelected(12, 9));
    // Choosing one item makes it the only selected one.
    EXPECT_TRUE(dialog->SetSelection(12, 0));
    EXPECT_EQ(dialog->GetSelectedCount(12), 1);
    EXPECT_TRUE(dialog->IsItemSelected(12, 0));

    EXPECT_TRUE(dialog->SetTopIndex(12, 2));
    EXPECT_EQ(dialog->GetTopIndex(12), 2);
    // A top index past the end is brought to the last of the four items, 3, and still counts as
    // success.
    EXPECT_TRUE(dialog->SetTopIndex(12, 50));
    EXPECT_EQ(dialog->GetTopIndex(12), 3);
    EXPECT_TRUE(dialog->ClearItems(12));
    EXPECT_EQ(dialog->GetTopIndex(12), 0);
    EXPECT_EQ(dialog->GetSelectedCount(12), 0);
    pltDestroyDialog(dialog);
}

// A list reports a choice with one command, a combo with two, code 1 and then code 9, and a tab
// with a notify message instead. The two refused choices add no line.
TEST_F(ControlsTest, UserSelectionSendsEachControlsNotification)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, &RecordingProc, 0);
    for (int id : {12, 13, 17}) {
        dialog->AddItem(id, "x");
        dialog->AddItem(id, "y");
    }
    // Drops the init line, so the log compared below starts with the first choice.
    log.lines.clear();
    EXPECT_TRUE(dialog->UserSelect(12, 1));
    EXPECT_TRUE(dialog->UserSelect(13, 0));
    EXPECT_TRUE(dialog->UserSelect(17, 1));
    EXPECT_FALSE(dialog->UserSelect(12, 5));
    EXPECT_FALSE(dialog->UserSelect(11, 0));   // an edit has no items
    EXPECT_EQ(log.lines, (std::vector<std::string>{"900 command 12/1", "900 command 13/1", "900 command 13/9",
                                                   "900 notify 17/" + std::to_string(pltTCN_SELCHANGE)}));
    EXPECT_EQ(dialog->GetSelection(12), 1);
    EXPECT_EQ(dialog->GetSelection(13), 0);
    EXPECT_EQ(dialog->GetSelection(17), 1);
    pltDestroyDialog(dialog);
}

// Limits given the wrong way round are exchanged, so 52 and 2 become the range 2 to 52. A position
// outside it is moved to the nearer end, 80 to 52, and the call still succeeds.
TEST_F(ControlsTest, SliderPositionsStayInTheirRange)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, &RecordingProc, 0);
    EXPECT_TRUE(dialog->SetRange(14, 52, 2));   // swapped
    EXPECT_EQ(dialog->GetRangeMin(14), 2);
    EXPECT_EQ(dialog->GetRangeMax(14), 52);
    EXPECT_EQ(dialog->GetPos(14), 2);   // the old position is brought into range
    EXPECT_TRUE(dialog->SetPos(14, 80));
    EXPECT_EQ(dialog->GetPos(14), 52);
    log.lines.clear();
    // Moves the slider as a user would, which also notifies the dialog.
    EXPECT_TRUE(dialog->UserSetPos(14, 10));
    EXPECT_EQ(dialog->GetPos(14), 10);
    EXPECT_EQ(log.lines, std::vector<std::string>{"900 notify 14/" + std::to_string(pltNM_RELEASEDCAPTURE)});
    EXPECT_TRUE(dialog->SetTickFrequency(14, 5));
    EXPECT_EQ(dialog->GetTickFrequency(14), 5);
    pltDestroyDialog(dialog);
}

// Messages and tasks share one queue and come out in the order they were posted. The post to a
// null dialog adds no entry, so three are counted, not four.
TEST_F(ControlsTest, TheQueueDeliversMessagesAndTasksInOrder)
{
    pltDIALOG* dialog = pltDIALOG::Create(kTemplate, nullptr, &RecordingProc, 0);
    log.lines.clear();
    pltPostDialogMessage(dialog, pltWM_COMMAND, pltMakeCommand(10, 0), 0);
    pltPostDialogTask([&] { log.lines.push_back("task"); });
    pltPostDialogMessage(dialog, pltWM_USER, 0, 0);
    pltPostDialogMessage(nullptr, pltWM_USER, 0, 0);   // ignored
    EXPECT_EQ(pltQueuedDialogMessageCount(), 3);
    // One call delivers one entry, and false ends the loop once the queue is empty.
    while (pltPumpDialogMessage()) {
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{"900 command 10/0", "task", "900 message 1024"}));
    pltDestroyDialog(dialog);
}

// The area loses the header's height at the top and the border's width on the other three sides.
TEST_F(ControlsTest, TabDisplayAreaLeavesTheHeaderAndBorder)
{
    EXPECT_EQ(pltTabDisplayRect({10, 10, 110, 90}),
              (pltDLG_RECT{10 + pltTAB_BORDER, 10 + pltTAB_HEADER_HEIGHT, 110 - pltTAB_BORDER, 90 - pltTAB_BORDER}));
    // Too small a tab gives an empty area, never a negative one.
    const pltDLG_RECT tiny = pltTabDisplayRect({0, 0, 1, 1});
    EXPECT_GE(tiny.right, tiny.left);
    EXPECT_GE(tiny.bottom, tiny.top);
}

// A modal dialog's procedure: OK ends it with the edit's length.
intptr_t ModalProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t)
{
    // The low word is the control's id; the notification code in the high word is not looked at.
    if (message == pltWM_COMMAND && pltLowWord(wparam) == pltIDOK)
        pltEndDialog(dialog, static_cast<intptr_t>(dialog->GetItemText(11).size()));
    return 0;
}

// The hook gets the dialog already visible and posts work for the modal loop to run. The first
// task sets "hello" and clicks OK, ModalProc ends the dialog with the text's length, and the run
// returns 5.
TEST_F(ControlsTest, AModalDialogRunsUntilEndedAndTheHookDrivesIt)
{
    pltSetModalDialogHook([](pltDIALOG* dialog) {
        EXPECT_TRUE(dialog->IsVisible());
        pltPostDialogTask([dialog] {
            dialog->SetItemText(11, "hello");
            dialog->Click(pltIDOK);
        });
        // Never reached: the dialog ends first.
        pltPostDialogTask([] { ADD_FAILURE() << "ran after the end"; });
    });
    EXPECT_EQ(pltRunModalDialog(kTemplate, nullptr, &ModalProc, 0), 5);
    // The loop stops as soon as the dialog has ended, which leaves the second task queued.
    EXPECT_EQ(pltQueuedDialogMessageCount(), 1);
    // Without this the next modal run would execute the leftover task and fail the test.
    pltDropDialogMessages(nullptr);

    // A queue that runs dry ends the run with 0; an unknown template is -1.
    pltSetModalDialogHook(nullptr);
    EXPECT_EQ(pltRunModalDialog(kTemplate, nullptr, &ModalProc, 0), 0);
    EXPECT_EQ(pltRunModalDialog(4242, nullptr, &ModalProc, 0), -1);
    EXPECT_FALSE(pltEndDialog(nullptr, 1));
}

}   // namespace
