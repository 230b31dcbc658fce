// The team appearance of a versus match: the local team's colour and part
// names from the active user's options (the built-in defaults and the
// user's own values), gated by the event variables, and the received part
// list.
#include "engine/player/plr_team_appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/ps/ps_loader.h"
#include "engine/user/cfg_user_vars.h"

namespace {

// Checks how the local team's look is worked out from two global sources, the event variables that
// describe the match and the options of user 0. A test sets the variables with Match or Set, then
// asks for the colour and, through Parts, for the part names. The received part list is a store of
// its own, filled by its setter. SetUp creates the loader and the event manager before anything is
// set, and TearDown undoes the steps in reverse order.
class PlrTeamAppearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        plrTEAM_APPEARANCE::Reset();
        cfgResetUserConfigs();
    }
    void TearDown() override
    {
        cfgResetUserConfigs();
        plrTEAM_APPEARANCE::Reset();
        dsEVENT_MGR::Destroy();
        psLoaderDestroy();
    }
    static void Set(const char* name, const dsDATA& value)
    {
        ASSERT_TRUE(dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), value));
    }
    // The match: multiplayer, co-operative, team mode, the local team (0:
    // left unset).
    static void Match(bool mp, bool coop, bool teamMode, int team)
    {
        Set("IsMP", dsDATA::FromBool(mp));
        Set("IsCoop", dsDATA::FromBool(coop));
        Set("IsTeamMode", dsDATA::FromBool(teamMode));
        if (team != 0)
            Set("HackTeamID", dsDATA(team));
    }
    static std::string Parts()
    {
        dsVECTOR<dsSTRING> names;
        // The entry put in beforehand shows that the part names are appended and that the caller's
        // own entries stay in front.
        names.Push(dsSTRING("kept"));
        plrTEAM_APPEARANCE::GetTeamPartNames(names);
        std::string text;
        for (int32_t i = 0; i < names.Count(); ++i)
            text += std::string(i ? " " : "") + names[i].CStr();
        return text;
    }
};

TEST_F(PlrTeamAppearance, TheMatchDecidesColourAndParts)
{
    const std::string team1 = "kept ally_legs_01 mch_eye_01_l mch_eye_01_r ally_head_01 ally_torso_01 "
                              "ally_acc_bag_01 ally_acc_bag_02 ally_arms_01 mch_hands_02";
    struct CASE {
        const char* what;
        bool mp, coop, teamMode;
        int team;
        bool coloured;
        int32_t colour;   // after a start at 7
        std::string parts;
    };
    // The colour depends on team mode and a team, the parts on multiplayer without co-op and a
    // team. A false result has two forms: with team mode off the colour is overwritten with -1,
    // with no team it keeps the 7 it started with.
    const CASE cases[] = {
        {"a team match", true, false, true, 1, true, 3158064, team1},
        {"team mode off: no colour, the parts still", true, false, false, 1, false, -1, team1},
        {"no team: neither", true, false, true, 0, false, 7, "kept"},
        {"co-op: colour, no parts", true, true, true, 2, true, 3158064, "kept"},
        {"single play: no parts", false, false, true, 2, true, 3158064, "kept"},
        {"the second team", true, false, true, 2, true, 3158064,
         "kept opp_body_01 opp_legs_01 opp_feet_01 mch_eye_01_l mch_eye_01_r opp_head_01"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Match leaves HackTeamID alone for team 0, so without a new event manager the third row
        // would still see the team 1 of the row before.
        dsEVENT_MGR::Destroy();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        plrTEAM_APPEARANCE::Reset();
        Match(c.mp, c.coop, c.teamMode, c.team);
        int32_t colour = 7;
        EXPECT_EQ(plrTEAM_APPEARANCE::GetTeamColor(colour), c.coloured);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(Parts(), c.parts);
    }
}

TEST_F(PlrTeamAppearance, AnEmptyPartDoesNotEndTheListAMissingKeyDoes)
{
    Match(true, false, true, 1);
    // Numbering starts at p0, so p3 is the fourth default, ally_head_01. The user's empty value
    // hides it, and the list goes on with p4.
    ASSERT_TRUE(cfgSetVar(0, "GameOpt.Team1.p3", dsDATA::FromString(dsSTRING(""))));
    ASSERT_TRUE(cfgSetVar(0, "GameOpt.Team1.p9", dsDATA::FromString(dsSTRING("ally_cap_01"))));
    // The defaults end at p8 and p9 is added above, so the search stops at the missing p10 and
    // does not get as far as p31.
    ASSERT_TRUE(cfgSetVar(0, "GameOpt.Team1.p31", dsDATA::FromString(dsSTRING("past_the_gap"))));
    ASSERT_TRUE(cfgSetVar(0, "GameOpt.Team1.color", dsDATA(255)));
    EXPECT_EQ(Parts(), "kept ally_legs_01 mch_eye_01_l mch_eye_01_r ally_torso_01 ally_acc_bag_01 "
                       "ally_acc_bag_02 ally_arms_01 mch_hands_02 ally_cap_01");
    int32_t colour = 0;
    EXPECT_TRUE(plrTEAM_APPEARANCE::GetTeamColor(colour));
    EXPECT_EQ(colour, 255);
    // A team without options has neither.
    Set("HackTeamID", dsDATA(3));
    EXPECT_EQ(Parts(), "kept");
    EXPECT_FALSE(plrTEAM_APPEARANCE::GetTeamColor(colour));
    // The 255 of the earlier call is still there: a team without options leaves the caller's
    // colour untouched.
    EXPECT_EQ(colour, 255);
}

TEST_F(PlrTeamAppearance, TheReceivedListIsReplacedAsAWhole)
{
    EXPECT_TRUE(plrTEAM_APPEARANCE::GetReceivedPartNames().IsEmpty());
    dsVECTOR<dsSTRING> names;
    names.Push(dsSTRING("a"));
    names.Push(dsSTRING("b"));
    plrTEAM_APPEARANCE::SetReceivedPartNames(names);
    // Changing the caller's list after the call must not reach the stored one, which still has to
    // count 2 below.
    names.Clear();
    names.Push(dsSTRING("c"));
    ASSERT_EQ(plrTEAM_APPEARANCE::GetReceivedPartNames().Count(), 2) << "a copy";
    plrTEAM_APPEARANCE::SetReceivedPartNames(names);
    // One entry, not three: the second call replaces the list and does not append to it.
    ASSERT_EQ(plrTEAM_APPEARANCE::GetReceivedPartNames().Count(), 1);
    EXPECT_EQ(plrTEAM_APPEARANCE::GetReceivedPartNames()[0], dsSTRING("c"));
}

}   // namespace
