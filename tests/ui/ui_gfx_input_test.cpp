// Controller input to movies over the fake keyboard: the navigation
// table, the input modes, the button and direction rules, the lobby's
// sign-in and "OnControllerInput".
#include "engine/ui/ui_gfx_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/user/sys_ui.h"
#include "tests/ui/ui_input_support.h"

using namespace ui_new;

namespace {

// The movie only echoes: each of its two functions passes its argument out again as an external
// call. TapKeys catches these calls, so gKeys shows the key codes the frame really delivered to
// the movie and their order.
const char* const kKeysMovie = R"(gfx 1
stage 640 480 30
function onKeyDown {
  external keyDown $0
}
function onKeyUp {
  external keyUp $0
}
)";

class KEYS_MOVIE_FILES final : public pltUI_FILE_OPENER {
public:
    pltUI_OPEN_RESULT Read(const std::string& name, size_t, std::vector<uint8_t>& bytes) override
    {
        if (name != "keys.gfx")
            return pltUI_OPEN_MISSING;
        // The length comes from strlen, so the closing null character is not part of the movie.
        bytes.assign(kKeysMovie, kKeysMovie + std::strlen(kKeysMovie));
        return pltUI_OPEN_OK;
    }
};

// What reached the movie: "down 13", "up 40" ...
std::vector<std::string> gKeys;

// The tap sees calls by name and drops those that are not key echoes. The code is the first plain
// argument, which has no name and arrives as a float, so 13.0 is cast and recorded as "down 13".
void TapKeys(const char* name, const dsPARAM_LIST_VIEW& params)
{
    const std::string event = name;
    if (event != "keyDown" && event != "keyUp")
        return;
    gKeys.push_back((event == "keyDown" ? "down " : "up ") +
                    std::to_string(static_cast<int>(params.Find(dsSTRID(""))->AsFloat())));
}

// The platform's system interface, with every feature, recording starts.
class RECORDING_SYS_UI final : public sysUI {
public:
    bool HasSystemUI(dsSTRID) const override { return true; }
    bool StartSystemUI(dsSTRID feature, const dsVECTOR_PARAM_LIST::REF&, bool) override
    {
        started.push_back(feature.GetStr());
        return true;
    }
    std::vector<std::string> started;
};

// "OnControllerInput" key codes.
std::vector<int> gControllerInput;
void RecordControllerInput(const dsEVENT* event)
{
    // The parameter is used without a check, so the event must carry "keyCode".
    gControllerInput.push_back(event->FindParam(dsSTRID("keyCode"))->AsInt());
}

// A test adds users, builds one movie frame with Frame, then drives it with Press, which sends key
// changes through the fake keyboard and lets the frame handle its input once. The result is what
// the movie echoed during that single step.
class UiGfxInput : public uitest::UiInputTest {
protected:
    void SetUp() override
    {
        UiInputTest::SetUp();
        gKeys.clear();
        gControllerInput.clear();
        StartUi();
        GFX_GetManager()->SetFileOpener(&m_movies);
        GFX_SetFireTap(&TapKeys);
        // The system interface is global, so the one in place is remembered and put back in
        // TearDown.
        m_previousSysUi = sysGetUI();
        sysSetUI(&m_sysUi);
    }
    void TearDown() override
    {
        sysSetUI(m_previousSysUi);
        GFX_SetFireTap(nullptr);
        // The frame goes before the base class ends the UI. Deleting null is harmless, so a test
        // that never built a frame needs no check.
        delete m_frame;
        UiInputTest::TearDown();
    }
    // The movie frame of player `player`, loaded and started.
    UI_GFX_FRAME* Frame(int32_t player = -1)
    {
        Write("keys.uif", "type = \"ui_gfx_frame\"\n");
        // The fixture holds one frame. A test that wants a second must delete the first and clear
        // the pointer, or the first is lost.
        m_frame = static_cast<UI_GFX_FRAME*>(CreateFrame("keys", "keys", nullptr, player));
        EXPECT_NE(m_frame, nullptr);
        if (m_frame) {
            m_frame->Load();
            m_frame->Activate();
        }
        return m_frame;
    }
    // Keys pressed or released in one input update, then the frame's input;
    // what reached the movie.
    std::vector<std::string> Press(const std::vector<int>& keys, bool down = true)
    {
        Keys(keys, down);
        return Input();
    }
    std::vector<std::string> Input()
    {
        // Cleared just before the input is handled, so the result never holds keys of an earlier
        // step.
        gKeys.clear();
        m_frame->HandleInput();
        return gKeys;
    }

    KEYS_MOVIE_FILES m_movies;
    RECORDING_SYS_UI m_sysUi;
    sysUI* m_previousSysUi = nullptr;
    UI_GFX_FRAME* m_frame = nullptr;
};

using KEYS = std::vector<std::string>;

}   // namespace

TEST(UiNavTable, CommandsMapToKeyCodesAndTheSwapExchangesEnterAndEscape)
{
    const GFX_NAV_TABLE plain(false);
    const GFX_NAV_TABLE swapped(true);
    struct CASE {
        const char* command;
        int32_t plain, swapped;
    };
    // The swap exchanges only 13 and 27 between enter and escape; the other rows must be equal in
    // both tables. An unknown command gives 0, which stands for no key code.
    const CASE cases[] = {
        {"ui_enter", 13, 27},  {"ui_esc", 27, 13},       {"ui_down", 40, 40},    {"ui_start", 112, 112},
        {"ui_up_1", 104, 104}, {"ui_dpad_down", 99, 99}, {"ui_backspace", 8, 8}, {"ui_nothing", 0, 0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(plain.KeyCode(dsSTRID(c.command)), c.plain) << c.command;
        EXPECT_EQ(swapped.KeyCode(dsSTRID(c.command)), c.swapped) << c.command;
    }
    EXPECT_TRUE(GFX_NAV_TABLE::IsButton(dsSTRID("ui_delete")));
    EXPECT_FALSE(GFX_NAV_TABLE::IsButton(dsSTRID("ui_down")));
    EXPECT_TRUE(GFX_NAV_TABLE::IsDirection(dsSTRID("ui_left")));
    // The stick commands with a number, such as "ui_down_1", have key codes but do not count as
    // directions.
    EXPECT_FALSE(GFX_NAV_TABLE::IsDirection(dsSTRID("ui_down_1")));
}

// The built-in user defaults hold "Input.SwapNavBtns" 0; 1 in a user's
// configuration swaps.
TEST_F(UiGfxInput, TheUserConfigurationSwapsTheNavigationButtons)
{
    EXPECT_FALSE(GFX_NAV_TABLE::ReadSwap(nullptr));
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(apGetBuiltinUserConfig().GetIntDef("Input.SwapNavBtns", -1), 0);
    apCONFIG* config = sslUserMng::GetUserConfig(0);
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(GFX_NAV_TABLE::ReadSwap(config));
    ASSERT_TRUE(config->Set("Input.SwapNavBtns", dsDATA(1), false));
    EXPECT_TRUE(GFX_NAV_TABLE::ReadSwap(config));
}

TEST_F(UiGfxInput, AnyActiveUserDrivesTheMovie)
{
    const int user = AddUser({"keyboard"});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Press({uitest::kEnterKey}), KEYS{"down 13"});
    EXPECT_EQ(Press({uitest::kEnterKey}, false), KEYS{"up 13"});
    // A command without a key code sends nothing but counts as input.
    Keys({0x39}, true);
    gKeys.clear();
    // The return value says whether the user's input was handled, not whether a key was sent: true
    // here, although the movie got nothing.
    EXPECT_TRUE(m_frame->SendControllerInput(user));
    EXPECT_TRUE(gKeys.empty());
    struct CASE {
        int32_t user;
        const char* why;
    };
    // The user added above is the only active one, so the index below the range, the idle index 0
    // and the index after the user are all refused.
    for (const CASE& c : {CASE{-1, "negative"}, CASE{0, "inactive"}, CASE{user + 1, "outside"}})
        EXPECT_FALSE(m_frame->SendControllerInput(c.user)) << c.why;
    UiContext(user)->Activate(false);
    // Enter is pressed again after the context was switched off, so the refusal comes from the
    // context and not from a lack of input.
    Keys({uitest::kEnterKey}, true);
    EXPECT_FALSE(m_frame->SendControllerInput(user));
}

// One button a frame, the first in the context's order; a direction
// beside it still goes.
TEST_F(UiGfxInput, TwoButtonsInOneFrameSendOnlyTheFirst)
{
    const int user = AddUser({"keyboard"});
    ASSERT_TRUE(Frame());
    const KEYS keys = Press({uitest::kEnterKey, uitest::kEscapeKey, uitest::kF1Key, uitest::kDownKey});
    std::string first;
    // The order of commands belongs to the context, so the expected button is looked up there
    // instead of being fixed in the test.
    for (int32_t i = 0; i < UiContext(user)->CmdCount() && first.empty(); ++i) {
        const dsSTRID name = UiContext(user)->GetCmdAt(i)->name;
        if (GFX_NAV_TABLE::IsButton(name))
            first = "down " + std::to_string(GFX_NAV_TABLE(false).KeyCode(name));
    }
    // Three buttons shrink to one and the direction is added, which makes two. Either may come
    // first.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0] == first || keys[1] == first) << first;
    EXPECT_TRUE(keys[0] == "down 40" || keys[1] == "down 40");
}

// A direction whose stick points the other way is not pressed, but its
// release still goes.
TEST_F(UiGfxInput, ADirectionOfTheWrongSignIsSkippedOnPressOnly)
{
    const int user = AddUser({"keyboard"});
    ASSERT_TRUE(Frame());
    Keys({uitest::kDownKey}, true);
    // The value is changed after the key update and before the frame reads its input, so the
    // command is pressed but points the wrong way.
    SetValue(user, "ui_down", -0.5f);
    EXPECT_EQ(Input(), KEYS{});
    Keys({uitest::kDownKey}, false);
    SetValue(user, "ui_down", -0.5f);
    EXPECT_EQ(Input(), KEYS{"up 40"});
    Keys({uitest::kUpKey}, true);
    SetValue(user, "ui_up", 0.5f);
    // "down" means pressed here: 38 is the key code of the up direction, and the value 0.5 has the
    // sign it needs.
    EXPECT_EQ(Input(), KEYS{"down 38"});
}

TEST_F(UiGfxInput, TheLobbyOpensTheSignInForAUserNotSignedIn)
{
    const int guest = AddUser({"keyboard"}, false);
    ASSERT_TRUE(Frame());
    m_frame->SetInputMode(dsSTRID("lobby"), 0);
    EXPECT_EQ(m_frame->GetInputMode(), 1);
    // The press alone does nothing. The sign-in opens on the release, and neither of the two
    // reaches the movie.
    EXPECT_EQ(Press({uitest::kEnterKey}), KEYS{});
    EXPECT_TRUE(m_sysUi.started.empty());
    EXPECT_EQ(Press({uitest::kEnterKey}, false), KEYS{});
    EXPECT_EQ(m_sysUi.started, std::vector<std::string>{"signin"});
    // A signed-in user drives the movie instead.
    UiContext(guest)->Activate(false);
    AddUser({"keyboard"}, true);
    m_sysUi.started.clear();
    EXPECT_EQ(Press({uitest::kEnterKey}), KEYS{"down 13"});
    EXPECT_EQ(Press({uitest::kEnterKey}, false), KEYS{"up 13"});
    EXPECT_TRUE(m_sysUi.started.empty());
}

TEST_F(UiGfxInput, PlayerFramesAndTheExclusiveModeReadTheirUser)
{
    const int first = AddUser({"keyboard"});
    const int second = AddUser({"keyboard"});
    sslUserMng::Get()->SetSecondaryUserIdx(second);
    // With the first user off, only the second can deliver Enter. The frame of player 1 getting it
    // shows that it reads the secondary user.
    UiContext(first)->Activate(false);
    ASSERT_TRUE(Frame(1));
    m_frame->SetInputMode(dsSTRID("exclusive"), first);   // a player's frame keeps its mode
    EXPECT_EQ(m_frame->GetInputMode(), 0);
    EXPECT_EQ(Press({uitest::kEnterKey}), KEYS{"down 13"});
    // Enter is released first, so that the press at the end is a new one.
    Keys({uitest::kEnterKey}, false);
    delete m_frame;
    // Cleared so that TearDown does not delete the frame a second time, should building the next
    // one fail.
    m_frame = nullptr;
    ASSERT_TRUE(Frame());
    m_frame->SetInputMode(dsSTRID("exclusive"), first);
    m_frame->SetInputMode(dsSTRID("nonsense"), second);   // unknown: no change
    EXPECT_EQ(m_frame->GetInputMode(), 2);
    // The second user is active and presses Enter too, but the exclusive mode looks at the first
    // user alone.
    EXPECT_EQ(Press({uitest::kEnterKey}), KEYS{});   // the exclusive user's context is off
}

TEST_F(UiGfxInput, KinectModeFiresOnControllerInputForEveryCommand)
{
    AddUser({"keyboard"});
    ASSERT_TRUE(Frame());
    const int32_t event = dsEVENT_MGR::RegisterEventByText("OnControllerInput");
    dsEVENT_MGR::SubscribeFunction(event, &RecordControllerInput, 0);
    Press({uitest::kEnterKey});
    // The events are delivered from a queue, so it is emptied before the check; otherwise an empty
    // record would prove nothing.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_TRUE(gControllerInput.empty());
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("KinectMode", false), dsDATA::FromBool(true));
    Press({0x39});
    Press({uitest::kEnterKey}, false);
    dsEVENT_MGR::ProcessEvents();
    // The command without a key code is reported as 0, and the release of Enter as 13, so releases
    // count as well as presses.
    EXPECT_EQ(gControllerInput, (std::vector<int>{0, 13}));
    dsEVENT_MGR::Unsubscribe(event, &RecordControllerInput, 0);
}
