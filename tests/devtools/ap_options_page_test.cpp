/*
 * Drives an options page through its dialog procedure with a test page that binds one control of
 * each kind to a configuration key. Creating the dialog hands the page over and makes the
 * bindings, a pltWM_USER message loads the values into the controls, and the pltIDOK command
 * writes them back. The tests set keys or controls on one side, send the message and read the
 * other side. Global keys and per-user keys live in separate configurations with different rules
 * for missing keys, so both are set up for each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/devtools/ap_options_page.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"
#include "tests/app/shell_test_support.h"

namespace {

constexpr int kPageResource = 950;

enum : int {
    kBox = 100,
    kInvertedBox = 101,
    kFloat = 102,
    kFloatWithDefault = 103,
    kText = 104,
    kUserBox = 105,
    kUserFloat = 106,
    kUserText = 107,
    // BindInt takes no arguments, so the page class itself fixes this id and its key
    // Sound.MaxNSndPlay; the number here has to match.
    kMaxSounds = 1372,
};

// A page binding one control of each kind, counting its operations.
class TEST_PAGE : public apOPTIONS_PAGE {
public:
    TEST_PAGE() : apOPTIONS_PAGE(kPageResource) {}
    // Makes the bindings while the dialog is being initialised, so they exist before the first
    // load or save. Other messages get 0.
    int HandleMessage(uint32_t message, uintptr_t, intptr_t) override
    {
        if (message == pltWM_INITDIALOG) {
            // In BindCheck the fourth argument asks for the negated value and the last one for the
            // per-user configuration. In BindFloat the fourth says whether the default that
            // follows is used.
            BindCheck("OptTest", "Box", kBox, 0, 0);
            BindCheck("OptTest", "Inverted", kInvertedBox, 1, 0);
            BindFloat("OptTest", "Float", kFloat, 0, 0.0f, 0);
            BindFloat("OptTest", "FloatDef", kFloatWithDefault, 1, 2.5f, 0);
            BindDebugText("TestText", kText);
            BindCheck("OptTest", "UserBox", kUserBox, 0, 1);
            // The 9.0 is there to be ignored: a missing per-user value must read as zero and not
            // as this default.
            BindFloat("OptTest", "UserFloat", kUserFloat, 1, 9.0f, 1);
            BindInt();
            return handleResult;
        }
        return 0;
    }
    int OnInit() override
    {
        ++inits;
        return initResult;
    }
    void OnApply() override { ++applies; }
    void OnRefresh() override { ++refreshes; }
    void OnDestroy() override { ++destroys; }

    // The answers that HandleMessage and OnInit give, which a test sets before it sends the init
    // message.
    int handleResult = 0;
    int initResult = 0;
    int inits = 0, applies = 0, refreshes = 0, destroys = 0;
};

// Holds the page, its dialog and the user configuration for one test. Nothing is open after SetUp,
// so a test can set keys before it calls Open.
class OptionsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        // Drops any configuration already there, so that each test starts from the built-in base
        // alone.
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        // The two "untouched" texts let a test see that a load left a control alone, which an
        // empty text could not show for certain.
        pltRegisterDialogTemplate(kPageResource, {
                                                     {kBox, pltCONTROL_KIND::CHECK_BOX, ""},
                                                     {kInvertedBox, pltCONTROL_KIND::CHECK_BOX, ""},
                                                     {kFloat, pltCONTROL_KIND::EDIT, "untouched"},
                                                     {kFloatWithDefault, pltCONTROL_KIND::EDIT, ""},
                                                     {kText, pltCONTROL_KIND::EDIT, "untouched"},
                                                     {kUserBox, pltCONTROL_KIND::CHECK_BOX, ""},
                                                     {kUserFloat, pltCONTROL_KIND::EDIT, ""},
                                                     {kMaxSounds, pltCONTROL_KIND::EDIT, ""},
                                                 });
        // Per-user saves only update keys that exist, so both keys are made here for the save test
        // to change.
        user.SetInt("OptTest.UserBox", 1, false);
        user.SetFloat("OptTest.UserFloat", 4.0f, false);
        apSetOptionsUserConfig(&user);
    }
    void TearDown() override
    {
        // Comes first, while the page the dialog points to and the user configuration are both
        // still there. The dialog may be null when a test has closed it already.
        pltDestroyDialog(dialog);
        apSetOptionsUserConfig(nullptr);
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
    }
    // The page travels as the creation parameter, and the procedure receives it with the init
    // message. A failed assertion here leaves only this helper, not the calling test.
    void Open()
    {
        dialog = pltDIALOG::Create(kPageResource, nullptr, &apOptionsPageProc, reinterpret_cast<intptr_t>(&page));
        ASSERT_NE(dialog, nullptr);
    }
    static apCONFIG& Global() { return *apConfigGetGlobal(); }

    apCONFIG user;
    TEST_PAGE page;
    pltDIALOG* dialog = nullptr;
};

TEST_F(OptionsPageTest, InitStoresThePageAndCombinesTheResults)
{
    Open();
    EXPECT_EQ(page.GetWindow(), dialog);
    // The eight Bind calls of TEST_PAGE, one binding each.
    EXPECT_EQ(page.GetBindings().size(), 8u);
    EXPECT_EQ(page.inits, 1);
    // Neither the handler nor OnInit asked for the default focus: 0.
    pltDestroyDialog(dialog);
    // Keeps TearDown from destroying the same dialog a second time.
    dialog = nullptr;
    EXPECT_EQ(page.destroys, 1);
    EXPECT_EQ(page.GetWindow(), nullptr);

    // A non-zero answer from either side is enough for a result of 1. The window is made without a
    // procedure, so that the direct call below is the one that delivers the init message and its
    // result can be read.
    for (auto [handle, init] : {std::pair{1, 0}, std::pair{0, 1}}) {
        TEST_PAGE other;
        other.handleResult = handle;
        other.initResult = init;
        pltDIALOG* window = pltDIALOG::Create(kPageResource, nullptr, nullptr, 0);
        EXPECT_EQ(apOptionsPageProc(window, pltWM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&other)), 1);
        pltDestroyDialog(window);
    }
    // A dialog without its page answers 0 to everything.
    pltDIALOG* bare = pltDIALOG::Create(kPageResource, nullptr, nullptr, 0);
    EXPECT_EQ(apOptionsPageProc(bare, pltWM_USER, 0, 0), 0);
    pltDestroyDialog(bare);
}

TEST_F(OptionsPageTest, LoadShowsEachKindOfValue)
{
    Global().SetInt("OptTest.Box", 5, false);
    Global().SetInt("OptTest.Inverted", 0, false);
    Global().SetFloat("OptTest.Float", 1.5f, false);
    Global().SetFloat("OptTest.FloatDef", -3.25f, false);
    Global().SetString("Debug.TestText", "hello", false);
    Global().SetInt("Sound.MaxNSndPlay", 40, false);
    Open();
    // Loading happens on this message and not on creation: the refresh count is 1 at the end, not
    // 2.
    dialog->SendMessage(pltWM_USER, 0, 0);

    EXPECT_EQ(dialog->GetCheck(kBox), 1);           // any non-zero value checks
    EXPECT_EQ(dialog->GetCheck(kInvertedBox), 1);   // 0 shown negated
    // Floats are shown with six decimals.
    EXPECT_EQ(dialog->GetItemText(kFloat), "1.500000");
    EXPECT_EQ(dialog->GetItemText(kFloatWithDefault), "-3.250000");
    EXPECT_EQ(dialog->GetItemText(kText), "hello");
    EXPECT_EQ(dialog->GetCheck(kUserBox), 1);
    EXPECT_EQ(dialog->GetItemText(kUserFloat), "4.000000");
    EXPECT_EQ(dialog->GetItemText(kMaxSounds), "40");
    EXPECT_EQ(page.refreshes, 1);
}

TEST_F(OptionsPageTest, MissingGlobalKeysLeaveControlsOrShowTheDefault)
{
    Open();
    // Each box is set against what a zero would show: a missing key read as 0 would clear the
    // first and check the inverted one.
    dialog->SetCheck(kBox, true);
    dialog->SetCheck(kInvertedBox, false);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetCheck(kBox), 1);
    EXPECT_EQ(dialog->GetCheck(kInvertedBox), 0);
    EXPECT_EQ(dialog->GetItemText(kFloat), "untouched");
    EXPECT_EQ(dialog->GetItemText(kText), "untouched");
    // The one float bound with a default shows it when its key is missing; the other keeps its
    // text.
    EXPECT_EQ(dialog->GetItemText(kFloatWithDefault), "2.500000");
    // The built-in base holds the sound limit.
    EXPECT_EQ(dialog->GetItemText(kMaxSounds), "32");
}

TEST_F(OptionsPageTest, MissingPerUserValuesReadAsZero)
{
    apCONFIG empty;
    apSetOptionsUserConfig(&empty);
    Open();
    // Checked beforehand so that the load has something to clear. A global box would have stayed
    // checked here.
    dialog->SetCheck(kUserBox, true);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetCheck(kUserBox), 0);
    EXPECT_EQ(dialog->GetItemText(kUserFloat), "0.000000");   // the default is for global keys
    // The local configuration dies at the end of this body, before TearDown closes the dialog, so
    // the pointer must stop naming it now.
    apSetOptionsUserConfig(&user);
}

TEST_F(OptionsPageTest, SaveWritesEveryKindBackOnTheOkCommand)
{
    Open();
    // No load is sent first, so what gets saved is just what the test puts into the controls.
    dialog->SetCheck(kBox, true);
    // Saved as 0, because the binding stores the negated state.
    dialog->SetCheck(kInvertedBox, true);
    dialog->SetItemText(kFloat, "0.75");
    // Blanks on both sides of a number are accepted.
    dialog->SetItemText(kFloatWithDefault, "  -2 ");
    // Longer than a save keeps: the stored text is cut to 259 characters.
    dialog->SetItemText(kText, std::string(300, 'x').c_str());
    dialog->SetCheck(kUserBox, false);
    dialog->SetItemText(kUserFloat, "6.5");
    // Stored as it stands; a save puts no lower bound on the number.
    dialog->SetItemText(kMaxSounds, "-17");
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(page.applies, 1);

    // The starting values differ from the expected ones, so a read that changes nothing cannot
    // pass for a saved value.
    int box = -1, inverted = -1, maxSounds = 0, userBox = -1;
    float value = 0.0f, withDefault = 0.0f, userFloat = 0.0f;
    dsSTRING text;
    EXPECT_TRUE(Global().GetInt("OptTest.Box", box));
    EXPECT_TRUE(Global().GetInt("OptTest.Inverted", inverted));
    EXPECT_TRUE(Global().GetFloat("OptTest.Float", value));
    EXPECT_TRUE(Global().GetFloat("OptTest.FloatDef", withDefault));
    EXPECT_TRUE(Global().GetString("Debug.TestText", text));
    EXPECT_TRUE(Global().GetInt("Sound.MaxNSndPlay", maxSounds));
    EXPECT_EQ(box, 1);
    EXPECT_EQ(inverted, 0);
    EXPECT_FLOAT_EQ(value, 0.75f);
    EXPECT_FLOAT_EQ(withDefault, -2.0f);
    EXPECT_EQ(std::string(text.CStr()), std::string(259, 'x'));
    EXPECT_EQ(maxSounds, -17);

    // Per-user values go to the user's options, not the global ones.
    EXPECT_TRUE(user.GetInt("OptTest.UserBox", userBox));
    EXPECT_TRUE(user.GetFloat("OptTest.UserFloat", userFloat));
    EXPECT_EQ(userBox, 0);
    EXPECT_FLOAT_EQ(userFloat, 6.5f);
    EXPECT_FALSE(Global().GetInt("OptTest.UserBox", userBox));

    // Another command does not save.
    dialog->SetCheck(kBox, false);
    dialog->SendCommand(pltIDCANCEL);
    EXPECT_TRUE(Global().GetInt("OptTest.Box", box));
    EXPECT_EQ(box, 1);
}

TEST_F(OptionsPageTest, PerUserSavesOnlyUpdateExistingKeys)
{
    apCONFIG empty;
    apSetOptionsUserConfig(&empty);
    Open();
    dialog->SetCheck(kUserBox, true);
    dialog->SetItemText(kUserFloat, "1.0");
    dialog->SendCommand(pltIDOK);
    int box = 0;
    float value = 0.0f;
    // Neither key existed, and the save did not create them. Global keys behave otherwise: the
    // save test above starts without them and finds them written.
    EXPECT_FALSE(empty.GetInt("OptTest.UserBox", box));
    EXPECT_FALSE(empty.GetFloat("OptTest.UserFloat", value));
    apSetOptionsUserConfig(&user);
}

TEST_F(OptionsPageTest, TextThatIsNotANumberKeepsTheStoredValue)
{
    Global().SetFloat("OptTest.Float", 1.25f, false);
    Open();
    dialog->SendMessage(pltWM_USER, 0, 0);
    // Empty text, letters, a number with something after it and a doubled sign all count as no
    // number. The whole text has to parse, so "1.5x" does not become 1.5.
    for (const char* bad : {"", "abc", "1.5x", "--2"}) {
        dialog->SetItemText(kFloat, bad);
        dialog->SetItemText(kMaxSounds, bad);
        dialog->SendCommand(pltIDOK);
        float value = 0.0f;
        int maxSounds = 0;
        EXPECT_TRUE(Global().GetFloat("OptTest.Float", value));
        EXPECT_FLOAT_EQ(value, 1.25f) << bad;
        EXPECT_TRUE(Global().GetInt("Sound.MaxNSndPlay", maxSounds));
        // The 32 comes from the built-in base, which no bad text replaced.
        EXPECT_EQ(maxSounds, 32) << bad;
    }
}

TEST_F(OptionsPageTest, WithoutAUserConfigurationTheGlobalOneStandsIn)
{
    apSetOptionsUserConfig(nullptr);
    EXPECT_EQ(apGetOptionsUserConfig(), apConfigGetGlobal());
    // Makes the key before the save, since a per-user binding updates existing keys only. It
    // starts at 0 so that the 1 read at the end can only come from the checked box.
    Global().SetInt("OptTest.UserBox", 0, false);
    Open();
    dialog->SetCheck(kUserBox, true);
    dialog->SendCommand(pltIDOK);
    int box = 0;
    EXPECT_TRUE(Global().GetInt("OptTest.UserBox", box));
    EXPECT_EQ(box, 1);
    apSetOptionsUserConfig(&user);
}

}   // namespace
