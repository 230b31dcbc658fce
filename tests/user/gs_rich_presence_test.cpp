// Rich presence over two user slots: the modes and their properties as the
// presence service sees them, the change subscriptions, the script object,
// and the presence object's share of its user.
#include "engine/user/gs_rich_presence.h"

#include <initializer_list>

#include "engine/ssl/ssl_system.h"
#include "engine/user/sys_user_pc.h"
#include "engine/user/sys_user_presence.h"
#include "platform/plt_store_presence.h"
#include "tests/support/ps_parse.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

// "menu" shows nothing; "playing" the level and the score; "versus" the
// score and a property nobody declares.
constexpr char kPresence[] = "Modes = [\n"
                             "  { id = \"menu\"; str = \"In the menus\" },\n"
                             "  { id = \"playing\"; str = \"Playing\"; properties = [\"level\", \"score\"] },\n"
                             "  { id = \"versus\"; str = \"Versus\"; properties = [\"ghost\", \"score\"] }\n"
                             "]\n"
                             "Properties = [\n"
                             "  { id = \"level\"; state = \"TestPresenceLevel\" },\n"
                             "  { id = \"score\"; state = \"TestPresenceScore\" }\n"
                             "]\n";

// Runs the real script system, user layer and script user manager, with two slots, against the
// store's presence record. The presence object is left to Start, so that each test can choose its
// configuration, and results are read from what was published to the store.
class RichPresenceTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        sslGetSystem()->Init();
        // The last publishes and their count belong to the platform layer and not to the fixture,
        // so they are reset here and again in TearDown.
        pltPresenceReset();
        StartUserLayer();
        // The user layer has to be started before this: the manager takes its users from it and
        // would otherwise put a placeholder in slot 0.
        ASSERT_TRUE(sslUserMng::Create());
        // A second slot beside the local user.
        sslUserMng::Get()->AddUser(sysUSER::REF::Wrap(new TWO_USER, dsREF_OWNED));
        ASSERT_EQ(sslUserMng::Get()->GetUserCount(), 2);
        // Set before any presence object exists, so the first publish already finds both values.
        SetVar("TestPresenceLevel", "docks");
        SetVar("TestPresenceScore", "7");
    }
    void TearDown() override
    {
        // Taken down in reverse order of creation: the presence object works on the user manager's
        // slots, and the manager has its object in the script system.
        gsRICH_PRESENCE::Destroy();
        // Event variables are global to the process, so their values are cleared here or the next
        // test would start with them.
        for (const char* name : {"TestPresenceLevel", "TestPresenceScore"})
            dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, true));
        sslUserMng::Destroy();
        sslGetSystem()->Term();
        pltPresenceReset();
        USER_FIXTURE::TearDown();
    }
    // Gives slot 1 an ID of its own, the key under which Shown finds what that slot published.
    struct TWO_USER : sysUSER {
        dsSTRING GetId() const override { return dsSTRING("two"); }
    };
    // The extra text is appended to the common configuration, which is how a test adds a
    // DefaultMode. The check is non-fatal because a gtest ASSERT cannot be used in a function that
    // returns a value.
    static gsRICH_PRESENCE& Start(const std::string& extra = "")
    {
        const psSECTION file = tvxtest::ParseSection((kPresence + extra).c_str());
        EXPECT_TRUE(gsRICH_PRESENCE::CreateFrom(file));
        return *gsRICH_PRESENCE::Get();
    }
    // Processes the events at once, so that subscribers have reacted by the time it returns and a
    // test can compare publish counts on the next line.
    static void SetVar(const char* name, const char* value)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, true), dsDATA::FromString(dsSTRING(value)));
        dsEVENT_MGR::ProcessEvents();
    }
    // "MODE P=V ..." of the slot's last publish; "-" for none.
    static std::string Shown(int slot)
    {
        const pltPRESENCE* presence = pltPresenceGet(slot == 0 ? Id0() : "two");
        if (!presence)
            return "-";
        std::string text = presence->mode;
        for (const auto& [property, value] : presence->properties)
            text += " " + property + "=" + value;
        return text;
    }
    static std::string Id0() { return sslUserMng::Get()->GetUser(0)->GetId().CStr(); }
    static dsDATA Call(const char* name, std::initializer_list<dsDATA> values)
    {
        // Room for two arguments, the most a call in these tests passes; a longer list would
        // overrun the array.
        dsDATA arguments[2];
        int count = 0;
        for (const dsDATA& value : values)
            arguments[count++] = value;
        dsDATA result;
        const sslOBJ_REF object = sslGetSystem()->FindObject("sslUserPresence");
        EXPECT_FALSE(object.IsNull());
        EXPECT_EQ(object.CallFuncByName(dsSTRID(name), arguments, count, &result).code, 0) << name;
        return result;
    }
    static dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
};

TEST_F(RichPresenceTest, AModeShowsItsDeclaredPropertiesAndTheSameModeAgainSendsNothing)
{
    gsRICH_PRESENCE& presence = Start();
    presence.SetMode(0, dsSTRID("playing"));
    EXPECT_EQ(Shown(0), "playing level=docks score=7");
    EXPECT_EQ(pltPresenceGet(Id0())->text, "Playing");
    // Counts are compared relative to a reading, so the checks do not depend on how many publishes
    // came before.
    const int published = pltPresencePublishCount();
    presence.SetMode(0, dsSTRID("playing"));
    EXPECT_EQ(pltPresencePublishCount(), published);
    // An undeclared property is skipped; the others are still set and published.
    presence.SetMode(0, dsSTRID("versus"));
    EXPECT_EQ(Shown(0), "versus score=7");
    EXPECT_EQ(pltPresencePublishCount(), published + 1);
    // Unknown modes and slots are ignored.
    presence.SetMode(0, dsSTRID("nowhere"));
    presence.SetMode(2, dsSTRID("menu"));
    presence.SetMode(-1, dsSTRID("menu"));
    EXPECT_EQ(pltPresencePublishCount(), published + 1);
    // The unknown mode "nowhere" was dropped entirely and did not replace the mode the slot had.
    EXPECT_STREQ(presence.GetMode(0).GetStr(), "versus");
}

TEST_F(RichPresenceTest, TwoSlotsSharingAPropertySubscribeOnceUntilTheLastLeavesIt)
{
    gsRICH_PRESENCE& presence = Start();
    presence.SetMode(0, dsSTRID("playing"));
    presence.SetMode(1, dsSTRID("versus"));
    // Slot 0 shows the level and the score, slot 1 the score alone, yet the shared score counts
    // once: 2 and not 3. The undeclared "ghost" adds no subscription.
    EXPECT_EQ(presence.GetSubscriptionCount(), 2);   // level, score
    const int published = pltPresencePublishCount();
    // A change reaches only the slots whose mode shows it, one publish each.
    SetVar("TestPresenceLevel", "yard");
    EXPECT_EQ(Shown(0), "playing level=yard score=7");
    EXPECT_EQ(Shown(1), "versus score=7");
    EXPECT_EQ(pltPresencePublishCount(), published + 1);
    SetVar("TestPresenceScore", "9");
    // One publish for the level, which slot 0 alone shows, plus two for the score, which both
    // slots show.
    EXPECT_EQ(pltPresencePublishCount(), published + 3);
    EXPECT_EQ(Shown(1), "versus score=9");
    presence.SetMode(0, dsSTRID("menu"));
    EXPECT_EQ(presence.GetSubscriptionCount(), 1) << "the score stays for slot 1";
    presence.SetMode(1, dsSTRID("menu"));
    EXPECT_EQ(presence.GetSubscriptionCount(), 0);
    // Read after both slots have moved to "menu", since those changes of mode publish too. From
    // here on a new score must reach nobody.
    const int quiet = pltPresencePublishCount();
    SetVar("TestPresenceScore", "10");
    EXPECT_EQ(pltPresencePublishCount(), quiet);
}

TEST_F(RichPresenceTest, TheDefaultModeStartsEverySlotAndWithoutOneGetModeIsEmpty)
{
    Start("DefaultMode = \"menu\"\n");
    EXPECT_EQ(Shown(0), "menu");
    EXPECT_EQ(Shown(1), "menu");
    EXPECT_STREQ(Call("GetMode", {dsDATA(1)}).AsString().CStr(), "menu");
    gsRICH_PRESENCE::Destroy();
    // The mode is kept among the user's data and not in the presence object, so destroying that
    // object does not forget it. Both entries are removed so that the second half starts with
    // slots that have no mode.
    sslUserMng::Get()->RemoveData(0, dsSTRID("presence_mode"));
    sslUserMng::Get()->RemoveData(1, dsSTRID("presence_mode"));
    pltPresenceReset();
    Start("DefaultMode = \"\"\n");
    EXPECT_EQ(pltPresencePublishCount(), 0);
    // Slots 0 and 1 exist but have no mode, 5 and -1 do not exist; a script gets the same empty
    // text for all four.
    for (int slot : {0, 1, 5, -1})
        EXPECT_STREQ(Call("GetMode", {dsDATA(slot)}).AsString().CStr(), "") << slot;
}

TEST_F(RichPresenceTest, TheScriptObjectSetsModesAndNormalizesLevelNames)
{
    Start();
    Call("SetMode", {dsDATA(1), Text("playing")});
    EXPECT_EQ(Shown(1), "playing level=docks score=7");
    struct CASE {
        const char* name;
        const char* normal;
    };
    // The result is whatever follows the last backslash. A name without one is returned whole, and
    // a name that ends in one gives an empty text.
    const CASE cases[] = {
        {"levels\\campaign\\docks", "docks"}, {"docks", "docks"}, {"a\\b\\", ""}, {"", ""}, {"\\x", "x"},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(Call("NormalizeLevelName", {Text(c.name)}).AsString().CStr(), c.normal) << c.name;
}

TEST_F(RichPresenceTest, SigningInOrOutPublishesTheSlotAgain)
{
    gsRICH_PRESENCE& presence = Start();
    presence.SetMode(1, dsSTRID("playing"));
    // The slot already has its mode here, so the next publish can come from the sign-out event
    // alone, although the mode itself does not change.
    const int published = pltPresencePublishCount();
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("userID"), 1);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserSignedOut"), &params);
    EXPECT_EQ(pltPresencePublishCount(), published + 1);
    params.SetValue(dsSTRID("userID"), dsDATA(0));   // slot 0 has no presence object yet
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserSignedIn"), &params);
    EXPECT_EQ(pltPresencePublishCount(), published + 1);
}

TEST_F(RichPresenceTest, APresenceObjectHoldsOneShareOfItsUserForItsLife)
{
    sysUSER::REF user = sslUserMng::Get()->GetUser(1);
    // The user manager holds shares of its own, so the test compares with this count and not with
    // a fixed number.
    const int before = user.GetRefCount();
    {
        sysUSER_PRESENCE::REF presence = sysUSER_PRESENCE::Create(user);
        EXPECT_EQ(presence.GetRefCount(), 1);
        EXPECT_EQ(user.GetRefCount(), before + 1);
        const dsDATA value = sysDataFromUserPresence(presence);
        EXPECT_STREQ(value.GetType()->GetTypeName(), "refSYS_USER_PRESENCE");
        // The value holds a share of the presence object, not a further one of the user, so the
        // user's count stays at one above the start.
        EXPECT_EQ(user.GetRefCount(), before + 1);
    }
    // Leaving the block destroys the value first and then the presence reference. With its last
    // share gone, the presence object gives back its share of the user.
    EXPECT_EQ(user.GetRefCount(), before);
}

TEST_F(RichPresenceTest, WithoutAFileEveryModeIsIgnored)
{
    // An empty section is not an error: the object is created, but it knows no modes.
    ASSERT_TRUE(gsRICH_PRESENCE::CreateFrom(psSECTION()));
    gsRICH_PRESENCE::Get()->SetMode(0, dsSTRID("playing"));
    EXPECT_EQ(pltPresencePublishCount(), 0);
    // An ignored mode must not leave a presence entry among the user's data either.
    EXPECT_FALSE(sslUserMng::Get()->HasData(0, dsSTRID("presence_sys")));
}

}   // namespace
}   // namespace usertest
