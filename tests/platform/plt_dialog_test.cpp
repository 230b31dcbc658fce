/*
 * Checks the dialog helpers without opening a real box: a hook records the message boxes and
 * supplies their answer, and the file, list and window helpers are called for their failure
 * values. The walk over a multiple file selection runs on hand-made buffers, and the clipboard
 * runs on SDL's dummy video driver. g_shown is cleared before each test of the fixture, but
 * g_answer keeps its value, so a test that checks an answer sets it first.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/plt_dialog.h"

namespace {

// Caption and text are copied into strings, so a record does not depend on the pointers the hook
// was given. The owner is compared by address and never dereferenced.
struct SHOWN {
    osMSG_KIND kind;
    std::string caption;
    std::string text;
    void* owner;
};
std::vector<SHOWN> g_shown;
int g_answer = 0;

// What this returns becomes the result of the osMsg call that reached it.
int RecordMessageBox(osMSG_KIND kind, const char* caption, const char* text, void* owner)
{
    g_shown.push_back({kind, caption, text, owner});
    return g_answer;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_shown.clear();
        m_previous = osSetMessageBoxHook(RecordMessageBox);
        osSetMessageCaption("Tool");
    }
    void TearDown() override
    {
        osSetMessageBoxHook(m_previous);
        // A test may have set the address of one of its locals as the main window, which is gone
        // by now.
        osSetDialogMainWindow(nullptr);
    }
    osMESSAGE_BOX_HOOK m_previous = nullptr;
};

}   // namespace

// The boxes are recorded in call order, so the index into g_shown follows the calls. A call
// without an owner gets the main window, and an Owned one gets the owner passed.
TEST_F(Dialogs, MessageBoxesFormatTheirTextAndUseCaptionAndOwner)
{
    // The addresses of these two variables serve as distinct window handles.
    int mainWindow = 0, other = 0;
    osSetDialogMainWindow(&mainWindow);
    g_answer = osID_YES;
    EXPECT_EQ(osMsgQuestion("Save %d files?", 3), osID_YES);
    g_answer = osID_OK;
    EXPECT_EQ(osMsgInfoOwned(&other, "%s", "hi"), osID_OK);
    // This variant takes its text as it is. Read as a format, the percent sign would begin a
    // conversion.
    osMsgErrorText("100% raw");
    osMsgWarning("w");
    osMsgQuestionCancel("q");
    osMsgError("e%c", '!');
    osMsgInfo("i");
    ASSERT_EQ(g_shown.size(), 7u);
    EXPECT_EQ(g_shown[0].kind, osMSG_KIND::QUESTION);
    EXPECT_EQ(g_shown[0].text, "Save 3 files?");
    EXPECT_EQ(g_shown[0].caption, "Tool");
    EXPECT_EQ(g_shown[0].owner, &mainWindow);
    EXPECT_EQ(g_shown[1].owner, &other);
    EXPECT_EQ(g_shown[2].text, "100% raw");   // not formatted
    EXPECT_EQ(g_shown[2].kind, osMSG_KIND::ERROR);
    EXPECT_EQ(g_shown[3].kind, osMSG_KIND::WARNING);
    EXPECT_EQ(g_shown[4].kind, osMSG_KIND::QUESTION_CANCEL);
    EXPECT_EQ(g_shown[5].text, "e!");
    EXPECT_EQ(g_shown[6].kind, osMSG_KIND::INFORMATION);
}

// One place in the buffer goes to the terminator, so size minus one characters remain, for
// formatted and for raw text alike.
TEST_F(Dialogs, LongTextsAreCutToTheBoxBuffer)
{
    const std::string longText(1000, 'x');
    osMsgInfo("%s", longText.c_str());
    osMsgErrorText(longText.c_str());
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text.size(), static_cast<size_t>(osMSG_TEXT_SIZE - 1));
    EXPECT_EQ(g_shown[1].text.size(), static_cast<size_t>(osMSG_TEXT_SIZE - 1));
}

TEST_F(Dialogs, WindowsOnlyHelpersAnswerTheirFailureValues)
{
    EXPECT_EQ(osChooseOpenFile("t", "*.ps", ".", 0), nullptr);
    EXPECT_EQ(osChooseSaveFileOwned(nullptr, "t", "*.ps", "ps", "a", 0), nullptr);
    EXPECT_EQ(osChooseFolder(nullptr, "t", "."), nullptr);
    uint32_t colour = 0x123456;
    EXPECT_FALSE(osChooseColor(nullptr, &colour, nullptr));
    // A failed choice leaves the caller's colour as it was.
    EXPECT_EQ(colour, 0x123456u);
    EXPECT_STREQ(osPromptText("Name", "initial"), "initial");
    EXPECT_FALSE(osDlgGetCheck(nullptr, 1));
    EXPECT_EQ(osListFindText(nullptr, 1, "a"), -1);
    // Starts as some non-null pointer, so that the check below can see the call reset it to null.
    int* indexes = reinterpret_cast<int*>(&colour);
    EXPECT_EQ(osListGetSelection(nullptr, 1, &indexes), -1);
    EXPECT_EQ(indexes, nullptr);
    EXPECT_EQ(osComboGetSelectedData(nullptr, 1), 0);
    EXPECT_EQ(osListViewFindData(nullptr, 5), -1);
    EXPECT_EQ(osCopyWindowBitmap(nullptr, 4, 4), nullptr);
    EXPECT_TRUE(g_shown.empty());
}

// The buffer holds the folder, then the names, with a NUL after each and an empty string at the
// end. A null cursor starts the walk, and the call moves the cursor on.
TEST_F(Dialogs, MultiSelectionWalkJoinsFolderAndNames)
{
    const char multi[] = "C:\\dir\0a.ps\0b.ps\0";
    const char* cursor = nullptr;
    std::vector<std::string> got;
    while (const char* path = osNextSelectedFile(multi, &cursor))
        got.push_back(path);
    EXPECT_EQ(got, (std::vector<std::string>{"C:\\dir\\a.ps", "C:\\dir\\b.ps"}));

    // With no name after the first string, that string is itself the full path. The very same
    // pointer comes back, and the next call ends the walk.
    const char single[] = "C:\\dir\\one.ps\0";
    cursor = nullptr;
    EXPECT_EQ(osNextSelectedFile(single, &cursor), single);
    EXPECT_EQ(osNextSelectedFile(single, &cursor), nullptr);

    // A folder that fills the whole shared buffer leaves no room for a name. The walk then gives
    // null and stays ended instead of returning a cut path.
    std::string tooLong(osSHARED_TEXT_SIZE, 'd');
    tooLong += '\0';
    tooLong += "name";
    tooLong += '\0';
    tooLong += '\0';
    cursor = nullptr;
    EXPECT_EQ(osNextSelectedFile(tooLong.data(), &cursor), nullptr);
    EXPECT_EQ(osNextSelectedFile(tooLong.data(), &cursor), nullptr);
}

TEST(Clipboard, TextRoundTripsThroughSdlAndFailsWithoutVideo)
{
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_FALSE(osCopyTextToClipboard("x"));
    EXPECT_EQ(osPasteTextFromClipboard(), nullptr);

    // The dummy driver needs no display. The hint must be set before the video subsystem starts,
    // and override priority puts it above the environment variable.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(osCopyTextToClipboard("copied text"));
    char* pasted = osPasteTextFromClipboard();
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted, "copied text");
    // The pasted text belongs to the caller, who releases it with free.
    std::free(pasted);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
