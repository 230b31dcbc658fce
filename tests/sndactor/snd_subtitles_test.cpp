// The subtitles manager: the tables of "subtitles.ps", the option, the
// messages to the pipe "hud" and the events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/sndactor/snd_subtitles.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/user/gs_user_mng.h"

namespace {

// Drives the manager through its calls and through configuration events, and checks what it sends
// out. Shown texts go through the pipe to HUD::Deliver and land in gShown, while hiding goes out
// as events that the two plain functions count or note, so the tests run ProcessEvents before they
// check it. These results are globals, which SetUp clears for each test. The event manager is
// created first and destroyed last, around the user manager, the loader, the pipes and the
// subtitles manager.
struct SHOWN {
    std::string text;
    float duration;
    int player;
};
std::vector<SHOWN> gShown;
int gHideAll = 0;
std::vector<std::string> gHidden;

struct HUD {
    // Events other than "ShowText" are accepted and ignored. A "ShowText" message must carry all
    // three parameters, as the results of Find are used directly.
    bool Deliver(dsSTRID event, const dsPARAM_LIST_VIEW& params, bool)
    {
        if (event == dsSTRID("ShowText"))
            gShown.push_back({params.Find(dsSTRID("text"))->AsString().CStr(),
                              params.Find(dsSTRID("duration"))->AsFloat(), params.Find(dsSTRID("player_id"))->AsInt()});
        return true;
    }
};

void CountHideAll(const dsEVENT*) { ++gHideAll; }
void NoteHidden(const dsEVENT* event) { gHidden.emplace_back(event->FindParam(dsSTRID("text"))->AsString().CStr()); }

// The entries conflict on purpose: "vo_line1" is listed twice with opposite flags, and
// "vo_boss_quiet" also fits the category "vo_boss_", which would show it. Category ids are matched
// as the beginning of a sound's id.
constexpr const char* kTables = "subtitles = [ { id = \"vo_line1\"; isHuman = 1; showSubtitles = 1 },\n"
                                "  { id = \"vo_boss_quiet\"; isHuman = 1; showSubtitles = 0 },\n"
                                "  { id = \"vo_line1\"; showSubtitles = 0 } ]\n"
                                "categories = [ { id = \"vo_boss_\"; isHuman = 1; showSubtitles = 1 },\n"
                                "  { id = \"robot_\"; showSubtitles = 1 } ]\n"
                                "default = { id = \"\"; isHuman = 0; showSubtitles = 0 }\n";

class Subtitles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dsEVENT_MGR::Create());
        sslUserMng::Create();
        psLoaderCreate();
        dsPipeMgrCreate();
        dsGetPipeMgr()->CreatePipe(dsSTRID("hud"));
        // The callback object is handed over as owned, but it points at m_hud, which must outlive
        // the pipe; TearDown destroys the pipe manager while the fixture still exists.
        dsGetPipeMgr()->RegisterReader(
            dsSTRID("hud"), dsPIPE_READER_REF::Wrap(new dsPIPE_CLASS_FUNC_CB<HUD>(&m_hud, &HUD::Deliver), dsREF_OWNED));
        dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("HideAll"), CountHideAll, 0);
        dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("HideText"), NoteHidden, 0);
        gShown.clear();
        gHidden.clear();
        gHideAll = 0;
        SetOption(true);
        m_manager = new sndSUBTITLES_MGR;
        // The manager works from its own copy of the option. Changing the configuration later has
        // no effect until an event makes it read again, so the option is set before this call.
        m_manager->ReadOption();
        m_manager->Load(psLOADER::Get()->ParseText(dsSTRING(kTables), "", "", "subtitles.ps"));
    }
    void TearDown() override
    {
        // The manager goes before the pipes, the user configuration and the events that it works
        // with.
        delete m_manager;
        dsPipeMgrDestroy();
        psLoaderDestroy();
        sslUserMng::Destroy();
        dsEVENT_MGR::Destroy();
    }
    static void SetOption(bool on)
    {
        sslUserMng::GetUserConfig(0)->Set("GameOpt.Subtitles", dsDATA::FromBool(on), false);
    }
    HUD m_hud;
    sndSUBTITLES_MGR* m_manager = nullptr;
};

}   // namespace

TEST_F(Subtitles, EntriesComeByIdThenByCategoryThenTheDefault)
{
    const struct {
        const char* id;
        bool shows;
    } cases[] = {
        {"vo_line1", true},         // the first entry of an id wins
        {"vo_boss_quiet", false},   // listed without subtitles, whatever its category
        {"vo_boss_taunt1", true},   // by its category
        {"robot_beep", true},       // not human: shown as well while the option is on
        {"fx_door", false},         // the default
        {"vo_boss", false},         // shorter than the category
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count is 0 or 1 for this id alone.
        gShown.clear();
        m_manager->ShowText(dsSTRID(c.id));
        EXPECT_EQ(gShown.size(), c.shows ? 1u : 0u) << c.id;
    }
    gShown.clear();
    m_manager->ShowText(dsSTRID("vo_line1"));
    ASSERT_EQ(gShown.size(), 1u);
    // The message carries the id itself as its text and a duration of 0, and outside split screen
    // it is for player 0.
    EXPECT_EQ(gShown[0].text, "vo_line1");
    EXPECT_EQ(gShown[0].duration, 0.0f);
    EXPECT_EQ(gShown[0].player, 0);
    // Split screen: player 1.
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsSplitScreen", false), dsDATA::FromBool(true));
    m_manager->ShowText(dsSTRID("vo_line1"));
    ASSERT_EQ(gShown.size(), 2u);
    EXPECT_EQ(gShown[1].player, 1);
    // Hiding needs no showing first.
    m_manager->HideText(dsSTRID("fx_door"));
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gHidden, std::vector<std::string>{"fx_door"});
}

TEST_F(Subtitles, TheOptionOffSendsNothingAndSwitchingItOffHidesAllOnce)
{
    SetOption(false);
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("userID"), dsDATA(0));
    params.Add(dsSTRID("fullName"), dsDATA::FromString(dsSTRING("GameOpt.Subtitles")));
    // The event names user 0 and the full option name; this, and not SetOption above, is what
    // makes the manager read the option.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsCfgVarChanged"), &params);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_FALSE(m_manager->SubtitlesOn());
    EXPECT_EQ(gHideAll, 1);
    m_manager->ShowText(dsSTRID("vo_line1"));
    EXPECT_TRUE(gShown.empty());
    // Another user's change is not ours.
    SetOption(true);
    // The option is already on again in the configuration, so if the manager reacted to user 4
    // here, SubtitlesOn would turn true.
    dsFIXED_PARAM_LIST<1> other;
    other.Add(dsSTRID("userID"), dsDATA(4));
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserConfigChanged"), &other);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_FALSE(m_manager->SubtitlesOn());
    // Sent without parameters: a change of the primary user makes the manager read the option
    // again, and it now finds the value set above.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserPrimaryChanged"));
    dsEVENT_MGR::ProcessEvents();
    EXPECT_TRUE(m_manager->SubtitlesOn());
    // Still the one from switching off; switching on hides nothing.
    EXPECT_EQ(gHideAll, 1);
}

TEST_F(Subtitles, WithoutTheFileNoSubtitleShows)
{
    // The empty section replaces the tables loaded in SetUp. Both ids below would show with them,
    // one by its own entry and one by its category.
    m_manager->Load(psSECTION());
    m_manager->ShowText(dsSTRID("vo_line1"));
    m_manager->ShowText(dsSTRID("vo_boss_taunt1"));
    EXPECT_TRUE(gShown.empty());
}
