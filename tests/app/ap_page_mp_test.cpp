// The "MP" page: the play mode, the game type list, the texts and
// switches of section "Multiplayer" and the user's names.
#include <gtest/gtest.h>

#include <string>

#include "app/ap_options_page.h"
#include "app/ap_page_mp.h"
#include "platform/plt_controls.h"
#include "ps/ap_config.h"
#include "shell_test_support.h"

namespace {

// Drives the page through a dialog: settings are put into the global and user configurations, the
// page shows them, the test works the controls by number, and OK writes the result back for
// checking. The fixture renews the global configuration for each test. Show both creates the
// dialog and sends the message that fills it, so stored settings have to be in place before it is
// called. Mode, game type and switches go to the global configuration, while the player and server
// names belong to the user's.
enum : int {
    kSinglePlayer = 1079,
    kServer = 1080,
    kClient = 1081,
    kServerName = 1084,
    kGameType = 1435,
    kCheckPoint = 1436,
    kServerIp = 1083,
    kPlayerName = 1085,
    kNoTimeLimit = 1437,
    kColorAllSkins = 1434,
    kTrafficLogging = 1309,
    kLoadGraph = 1312,
    kMinPlayers = 1438,
};

// The section exists from construction on, so SetUp can store keys in it without loading anything
// first.
class MEMORY_CONFIG final : public apCONFIG {
public:
    MEMORY_CONFIG() { m_section.Create(); }
};

int IntKey(const apCONFIG& config, const char* name)
{
    // GetInt's result is ignored: -999 comes back when the call leaves value untouched, a number
    // that no test expects.
    int value = -999;
    config.GetInt(name, value);
    return value;
}

std::string StringKey(const apCONFIG& config, const char* name)
{
    dsSTRING value;
    // A missing key reads differently from an empty one. AnUnknownTypeIsStoredEmpty needs "" while
    // ContinueStoresEverySetting needs "<missing>".
    return config.GetString(name, value) ? value.CStr() : "<missing>";
}

class MpPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        // Only the player name is stored. Tests below rely on the server name being absent, both
        // for the empty text box and for the key that must not appear.
        user.SetString("Multiplayer.PlayerName", "Ada", false);
        apSetOptionsUserConfig(&user);
        page = new apPAGE_MP;
    }
    void TearDown() override
    {
        // The dialog goes before the page because its procedure was handed the page's address. The
        // pointer can be null here, as the loop over odd modes leaves it so.
        pltDestroyDialog(dialog);
        delete page;
        apSetOptionsUserConfig(nullptr);
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
    }
    void Show()
    {
        dialog = pltDIALOG::Create(apPAGE_MP::kResourceId, nullptr, &apOptionsPageProc,
                                   reinterpret_cast<intptr_t>(page));
        ASSERT_NE(dialog, nullptr);
        // This message makes the page read the configuration into its controls. Sending it again
        // refreshes an open dialog.
        dialog->SendMessage(pltWM_USER, 0, 0);
    }
    static apCONFIG& Global() { return *apConfigGetGlobal(); }

    MEMORY_CONFIG user;
    apPAGE_MP* page = nullptr;
    pltDIALOG* dialog = nullptr;
};

TEST_F(MpPageTest, ShowsTheStoredSettings)
{
    Global().SetString("Multiplayer.Mode", "Client", false);
    Global().SetString("Multiplayer.ServerIP", "127.0.0.1", false);
    Global().SetString("Multiplayer.Type", "ctf", false);
    Global().SetString("Multiplayer.CheckPoint", "cp_2", false);
    Global().SetInt("Multiplayer.DBGMinPlayers", 4, false);
    Global().SetInt("Multiplayer.DbgShowLoadGraph", 1, false);
    Global().SetInt("Debug.ColorAllSkins", 1, false);
    Show();
    EXPECT_EQ(dialog->GetCheck(kClient), 1);
    EXPECT_EQ(dialog->GetCheck(kSinglePlayer), 0);
    EXPECT_EQ(dialog->GetItemText(kServerIp), "127.0.0.1");
    ASSERT_EQ(dialog->GetItemCount(kGameType), apMP_GAME_TYPE_COUNT);
    EXPECT_EQ(dialog->GetItemString(kGameType, 10), "pcv");
    // The selection is an index, so it is turned back into its text before the comparison with the
    // stored "ctf".
    EXPECT_EQ(dialog->GetItemString(kGameType, dialog->GetSelection(kGameType)), "ctf");
    EXPECT_EQ(dialog->GetItemText(kCheckPoint), "cp_2");
    EXPECT_EQ(dialog->GetItemText(kMinPlayers), "4");
    EXPECT_EQ(dialog->GetItemText(kPlayerName), "Ada");
    EXPECT_EQ(dialog->GetItemText(kServerName), "");
    EXPECT_EQ(dialog->GetCheck(kLoadGraph), 1);
    EXPECT_EQ(dialog->GetCheck(kTrafficLogging), 0);
    EXPECT_EQ(dialog->GetCheck(kColorAllSkins), 1);
}

TEST_F(MpPageTest, MissingOrOddKeysShowTheirDefaults)
{
    struct CASE {
        const char* mode;   // null: missing
        int radio;
    };
    // The match is case-sensitive: "server" falls back to single player just as a missing key
    // does, and only "Server" checks the server button.
    for (CASE c : {CASE{nullptr, kSinglePlayer}, CASE{"server", kSinglePlayer}, CASE{"Server", kServer}}) {
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        if (c.mode)
            Global().SetString("Multiplayer.Mode", c.mode, false);
        else
            Global().Set("Multiplayer.Mode", dsDATA(), false);
        Show();
        EXPECT_EQ(dialog->GetCheck(c.radio), 1) << (c.mode ? c.mode : "missing");
        EXPECT_EQ(dialog->GetItemString(kGameType, dialog->GetSelection(kGameType)), "dm");
        EXPECT_EQ(dialog->GetItemText(kMinPlayers), "1");
        // The next pass overwrites the pointer in Show, so this dialog is destroyed first.
        // Clearing the pointer keeps TearDown from destroying the last one twice.
        pltDestroyDialog(dialog);
        dialog = nullptr;
    }
}

TEST_F(MpPageTest, ContinueStoresEverySetting)
{
    Show();
    dialog->Click(kServer);
    dialog->Click(kClient);   // one mode at a time
    EXPECT_EQ(dialog->GetCheck(kServer), 0);
    dialog->SetItemText(kServerIp, "127.0.0.2");
    dialog->UserSelect(kGameType, 2);
    // The check point is cut to 63 characters on storing: of the 80 typed here, 63 are expected
    // below.
    dialog->SetItemText(kCheckPoint, std::string(80, 'c').c_str());
    dialog->SetItemText(kMinPlayers, "6");
    dialog->SetItemText(kPlayerName, "Grace");
    dialog->SetItemText(kServerName, "Hall");
    dialog->Click(kTrafficLogging);
    dialog->Click(kNoTimeLimit);
    dialog->SendCommand(pltIDOK);

    EXPECT_EQ(StringKey(Global(), "Multiplayer.Mode"), "Client");
    EXPECT_EQ(StringKey(Global(), "Multiplayer.ServerIP"), "127.0.0.2");
    EXPECT_EQ(StringKey(Global(), "Multiplayer.Type"), "coop");
    EXPECT_EQ(StringKey(Global(), "Multiplayer.CheckPoint"), std::string(63, 'c'));
    EXPECT_EQ(IntKey(Global(), "Multiplayer.DBGMinPlayers"), 6);
    EXPECT_EQ(IntKey(Global(), "Multiplayer.TrafficLogging"), 1);
    // This box was never clicked, yet its key must read 0 after OK.
    EXPECT_EQ(IntKey(Global(), "Multiplayer.DbgShowPlrError"), 0);
    EXPECT_EQ(IntKey(Global(), "Multiplayer.NoTimeLimit"), 1);
    EXPECT_EQ(StringKey(user, "Multiplayer.PlayerName"), "Grace");
    // The user had no server name: it is not created.
    EXPECT_EQ(StringKey(user, "Multiplayer.ServerName"), "<missing>");
}

TEST_F(MpPageTest, AnUnknownTypeIsStoredEmpty)
{
    Global().SetString("Multiplayer.Type", "race", false);
    Show();
    // No list entry matches "race", so nothing is selected (-1), and OK then replaces the stored
    // text with an empty one.
    EXPECT_EQ(dialog->GetSelection(kGameType), -1);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(StringKey(Global(), "Multiplayer.Type"), "");
}

TEST_F(MpPageTest, APlayerCountThatIsNotANumberKeepsTheStoredOne)
{
    Global().SetInt("Multiplayer.DBGMinPlayers", 3, false);
    Show();
    // Each text fails in its own way: empty, letters, a negative number, trailing characters, and
    // a value beyond a 32-bit int. One dialog serves all five, so it must stay usable after OK.
    for (const char* text : {"", "abc", "-2", "5x", "99999999999"}) {
        dialog->SetItemText(kMinPlayers, text);
        dialog->SendCommand(pltIDOK);
        EXPECT_EQ(IntKey(Global(), "Multiplayer.DBGMinPlayers"), 3) << text;
    }
}

TEST_F(MpPageTest, ABindingWhoseKeyIsMissingLeavesItsBoxAlone)
{
    Global().Set("Multiplayer.NoTimeLimit", dsDATA(), false);
    Show();
    // The box is checked by hand and the page refreshed. Reading the missing key as 0 would clear
    // it, so a box still checked proves that it was skipped.
    dialog->SetCheck(kNoTimeLimit, true);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetCheck(kNoTimeLimit), 1);
}

} // namespace
