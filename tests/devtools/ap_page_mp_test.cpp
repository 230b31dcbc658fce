// The "MP" page: the play mode, the game type list, the texts and
// switches of section "Multiplayer" and the user's names.
#include <gtest/gtest.h>

#include <string>

#include "engine/devtools/ap_page_mp.h"
#include "tests/devtools/options_page_test.h"

namespace {

using tvxtest::IntKey;
using tvxtest::StringKey;

class MpPageTest : public tvxtest::OptionsPageTest<apPAGE_MP> {
protected:
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        user.SetString("Multiplayer.PlayerName", "Ada", false);
    }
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
    EXPECT_EQ(dialog->GetCheck(apMP_CLIENT_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apMP_SINGLE_PLAYER_ID), 0);
    EXPECT_EQ(dialog->GetItemText(apMP_SERVER_IP_ID), "127.0.0.1");
    ASSERT_EQ(dialog->GetItemCount(apMP_GAME_TYPE_ID), apMP_GAME_TYPE_COUNT);
    EXPECT_EQ(dialog->GetItemString(apMP_GAME_TYPE_ID, 10), "pcv");
    EXPECT_EQ(dialog->GetItemString(apMP_GAME_TYPE_ID, dialog->GetSelection(apMP_GAME_TYPE_ID)), "ctf");
    EXPECT_EQ(dialog->GetItemText(apMP_CHECKPOINT_ID), "cp_2");
    EXPECT_EQ(dialog->GetItemText(apMP_MIN_PLAYERS_ID), "4");
    EXPECT_EQ(dialog->GetItemText(apMP_PLAYER_NAME_ID), "Ada");
    EXPECT_EQ(dialog->GetItemText(apMP_SERVER_NAME_ID), "");
    EXPECT_EQ(dialog->GetCheck(apMP_LOAD_GRAPH_ID), 1);
    EXPECT_EQ(dialog->GetCheck(apMP_TRAFFIC_LOGGING_ID), 0);
    EXPECT_EQ(dialog->GetCheck(apMP_COLOR_ALL_SKINS_ID), 1);
}

TEST_F(MpPageTest, MissingOrOddKeysShowTheirDefaults)
{
    struct CASE {
        const char* mode;   // null: missing
        int radio;
    };
    for (CASE c : {CASE{nullptr, apMP_SINGLE_PLAYER_ID}, CASE{"server", apMP_SINGLE_PLAYER_ID},
                   CASE{"Server", apMP_SERVER_ID}}) {
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        if (c.mode)
            Global().SetString("Multiplayer.Mode", c.mode, false);
        else
            Global().Set("Multiplayer.Mode", dsDATA(), false);
        Show();
        EXPECT_EQ(dialog->GetCheck(c.radio), 1) << (c.mode ? c.mode : "missing");
        EXPECT_EQ(dialog->GetItemString(apMP_GAME_TYPE_ID, dialog->GetSelection(apMP_GAME_TYPE_ID)), "dm");
        EXPECT_EQ(dialog->GetItemText(apMP_MIN_PLAYERS_ID), "1");
        pltDestroyDialog(dialog);
        dialog = nullptr;
    }
}

TEST_F(MpPageTest, ContinueStoresEverySetting)
{
    Show();
    dialog->Click(apMP_SERVER_ID);
    dialog->Click(apMP_CLIENT_ID);   // one mode at a time
    EXPECT_EQ(dialog->GetCheck(apMP_SERVER_ID), 0);
    dialog->SetItemText(apMP_SERVER_IP_ID, "127.0.0.2");
    dialog->UserSelect(apMP_GAME_TYPE_ID, 2);
    dialog->SetItemText(apMP_CHECKPOINT_ID, std::string(80, 'c').c_str());
    dialog->SetItemText(apMP_MIN_PLAYERS_ID, "6");
    dialog->SetItemText(apMP_PLAYER_NAME_ID, "Grace");
    dialog->SetItemText(apMP_SERVER_NAME_ID, "Hall");
    dialog->Click(apMP_TRAFFIC_LOGGING_ID);
    dialog->Click(apMP_NO_TIME_LIMIT_ID);
    dialog->SendCommand(pltIDOK);

    EXPECT_EQ(StringKey(Global(), "Multiplayer.Mode"), "Client");
    EXPECT_EQ(StringKey(Global(), "Multiplayer.ServerIP"), "127.0.0.2");
    EXPECT_EQ(StringKey(Global(), "Multiplayer.Type"), "coop");
    EXPECT_EQ(StringKey(Global(), "Multiplayer.CheckPoint"), std::string(63, 'c'));
    EXPECT_EQ(IntKey(Global(), "Multiplayer.DBGMinPlayers"), 6);
    EXPECT_EQ(IntKey(Global(), "Multiplayer.TrafficLogging"), 1);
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
    EXPECT_EQ(dialog->GetSelection(apMP_GAME_TYPE_ID), -1);
    dialog->SendCommand(pltIDOK);
    EXPECT_EQ(StringKey(Global(), "Multiplayer.Type"), "");
}

TEST_F(MpPageTest, APlayerCountThatIsNotANumberKeepsTheStoredOne)
{
    Global().SetInt("Multiplayer.DBGMinPlayers", 3, false);
    Show();
    for (const char* text : {"", "abc", "-2", "5x", "99999999999"}) {
        dialog->SetItemText(apMP_MIN_PLAYERS_ID, text);
        dialog->SendCommand(pltIDOK);
        EXPECT_EQ(IntKey(Global(), "Multiplayer.DBGMinPlayers"), 3) << text;
    }
}

TEST_F(MpPageTest, ABindingWhoseKeyIsMissingLeavesItsBoxAlone)
{
    Global().Set("Multiplayer.NoTimeLimit", dsDATA(), false);
    Show();
    dialog->SetCheck(apMP_NO_TIME_LIMIT_ID, true);
    dialog->SendMessage(pltWM_USER, 0, 0);
    EXPECT_EQ(dialog->GetCheck(apMP_NO_TIME_LIMIT_ID), 1);
}

}   // namespace
