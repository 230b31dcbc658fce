// The engine control's variables and platform queries, split screen and
// players, debug displays, network and login checks, and the streaming
// script functions.
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/levelsys/gs_streaming_api.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/user/cfg_user_vars.h"
#include "tests/levelsys/gs_engine_control_fixture.h"

namespace {

using ectest::gEvents;

// Drives the engine control through its script functions and checks the answers, the events fired
// and the cameras, players and configurations changed. The fixture builds on the engine control
// one: it adds a fixed screen, a link opener that records, and empty camera and player lists, and
// undoes them before the base tears the control down. Fired events arrive in gEvents and opened
// links in gOpenedLinks, both global, so they are cleared during set-up. A test subscribes to an
// event before the call that should fire it, since nothing is recorded for events without a
// subscription.
std::vector<std::string> gOpenedLinks;

// A fixed screen makes the camera layouts predictable: the full screen has aspect 720 / 1280 =
// 0.5625, and half its height 360 / 1280 = 0.28125. The split-screen test compares against these
// numbers.
gsENGINE_SCREEN Screen720()
{
    gsENGINE_SCREEN screen;
    screen.width = 1280;
    screen.height = 720;
    screen.pixelAspect = 1.0f;
    return screen;
}

// A net-type callback that counts its calls.
struct EC_COUNTED_CALL : dsFUNC_PTR_BASE {
    bool IsValid() const override { return !reset; }
    bool Call(dsDATA*, int, dsDATA*) override
    {
        ++calls;
        return true;
    }
    // Resetting marks the function invalid but keeps the object and its count, so a test can still
    // read how often it was called.
    void Reset() override { reset = true; }
    int calls = 0;
    bool reset = false;
};

class EngineControlServicesTest : public ectest::ENGINE_CONTROL_TEST {
protected:
    void SetUp() override
    {
        // The base comes first because it creates the configuration, the actor manager and the
        // control that the steps below rely on.
        ENGINE_CONTROL_TEST::SetUp();
        cfgResetUserConfigs();
        gsClearCameras();
        gsGetPlayerList().Clear();
        gsSetEngineScreenSource(&Screen720);
        // A recorder takes the place of a real opener, so no browser starts. The lambda captures
        // nothing, which is why the list it writes to is at namespace level.
        gsSetLinkOpener([](const char* link) { gOpenedLinks.push_back(link); });
        gOpenedLinks.clear();
    }
    void TearDown() override
    {
        // The hooks and lists go before the base tear-down, so neither the player list nor the
        // opener outlives what this fixture set up.
        gsSetLinkOpener(nullptr);
        gsSetEngineScreenSource(nullptr);
        gsGetPlayerList().Clear();
        gsClearCameras();
        cfgResetUserConfigs();
        ENGINE_CONTROL_TEST::TearDown();
        // The entities belong to the fixture, not to the player list. They are deleted last, once
        // the list is empty and the base has cleared the actor manager and its queues, so nothing
        // left there can refer to a deleted entity.
        for (entENTITY* entity : m_entities)
            delete entity;
    }
    // Makes an entity whose position comes from an instance in the fixture's scene and adds it to
    // the player list with a null script object. Names may repeat, and the order of the calls is
    // the order in the list, which the destroy test relies on. The caller must not delete the
    // result.
    entENTITY* MakePlayer(const char* name, float x, float y, float z)
    {
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        m3dMATR placed;
        placed.SetTranslation(x, y, z);
        instance->SetMatrix(placed);
        auto* entity = new entENTITY();
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        m_entities.push_back(entity);
        gsGetPlayerList().AddEntity(entity, sslOBJ_REF(), true);
        return entity;
    }

    // As a member, the scene lives until after TearDown, so the instances outlast the entities
    // that point to them.
    objSCENE m_scene;
    std::vector<entENTITY*> m_entities;
};

}   // namespace

// The section and the key are joined with a dot, so "Sound" and "Volume" read "Sound.Volume". The
// type name selects the reader but does not convert here: asking for "bool" still gives the stored
// int 7. An absent int reads as 0, while "Int" or an empty type name gives the null value.
TEST_F(EngineControlServicesTest, GetVariableReadsByTypeNameCaseSensitively)
{
    apConfigGetGlobal()->Set("Sound.Volume", dsDATA(7), false);
    apConfigGetGlobal()->Set("Sound.Name", dsDATA::FromString(dsSTRING("loud")), false);
    apConfigGetGlobal()->Set("Sound.Gain", dsDATA::FromFloat(0.5f), false);
    struct CASE {
        const char* key;
        const char* type;
        const char* resultType;   // the value type's name, "" for the null value
        const char* text;
    };
    const CASE cases[] = {
        {"Volume", "bool", "int", "7"},
        {"Volume", "int", "int", "7"},
        {"Missing", "int", "int", "0"},
        {"Name", "string", "string", "loud"},
        {"Gain", "float", "float", nullptr},
        {"Volume", "Int", "", ""},
        {"Volume", "", "", ""},
    };
    for (const CASE& c : cases) {
        const dsDATA value = Call("GetVariable", {Str("Sound"), Str(c.key), Str(c.type)});
        // The null result is accepted in either form, as an empty value or as one of the null
        // type. The loop then moves on, because the checks below need a real type.
        if (*c.resultType == 0) {
            EXPECT_TRUE(value.IsEmpty() || value.GetType() == &dsGetNullType()) << c.key << " " << c.type;
            continue;
        }
        EXPECT_STREQ(value.GetType()->GetTypeName(), c.resultType) << c.key << " " << c.type;
        // A case without text is the float one, compared by value with a tolerance so that the
        // test does not depend on how a float is printed.
        if (c.text)
            EXPECT_STREQ(value.AsString().CStr(), c.text) << c.key << " " << c.type;
        else
            EXPECT_NEAR(value.AsFloat(), 0.5f, 1e-6f);
    }
}

// Here the type name does convert what is stored: int 1 given as "bool" is kept as a bool, and the
// text "3" given as "int" reads back as 3. "Int" with a capital matches no type, so "Game.Other"
// stays absent.
TEST_F(EngineControlServicesTest, SetVariableStoresByTypeAndNothingForAnUnknownType)
{
    Call("SetVariable", {Str("Game"), Str("Hard"), Str("bool"), Int(1)});
    Call("SetVariable", {Str("Game"), Str("Lives"), Str("int"), Str("3")});
    Call("SetVariable", {Str("Game"), Str("Other"), Str("Int"), Int(3)});
    EXPECT_STREQ(apConfigGetGlobal()->Get("Game.Hard").GetType()->GetTypeName(), "bool");
    EXPECT_EQ(apConfigGetGlobal()->Get("Game.Lives").AsInt(), 3);
    EXPECT_TRUE(apConfigGetGlobal()->Get("Game.Other").IsEmpty());
}

// The section is the part of the name before the dot: "Sound.Volume" gives "Sound", and "Volume"
// has no dot and gives an empty section. A global change carries user -1. Call processes the
// events after the function returns, so both changes are recorded by the time they are counted.
TEST_F(EngineControlServicesTest, SettingAVariableFiresTheChangeWithItsUserAndSection)
{
    Subscribe({"gsCfgVarChanged"});
    Call("SetUserVar", {Int(0), Str("Sound.Volume"), Int(5)});
    Call("SetGlobalVar", {Str("Volume"), Int(5)});
    ASSERT_EQ(gEvents.entries.size(), 2u);
    struct CASE {
        int userID;
        const char* section;
        const char* fullName;
    };
    const CASE cases[] = {{0, "Sound", "Sound.Volume"}, {-1, "", "Volume"}};
    for (size_t i = 0; i < 2; ++i) {
        const ectest::EVENT_LOG::ENTRY& entry = gEvents.entries[i];
        ASSERT_EQ(entry.params.size(), 4u);
        EXPECT_EQ(entry.params[0].first, "userID");
        EXPECT_EQ(entry.params[0].second.AsInt(), cases[i].userID);
        EXPECT_EQ(entry.params[1].first, "section");
        EXPECT_STREQ(entry.params[1].second.AsString().CStr(), cases[i].section);
        EXPECT_EQ(entry.params[2].first, "fullName");
        EXPECT_STREQ(entry.params[2].second.AsString().CStr(), cases[i].fullName);
        EXPECT_EQ(entry.params[3].first, "value");
        EXPECT_EQ(entry.params[3].second.AsInt(), 5);
    }
    // Each configuration keeps its own value; -1 is the global one and an
    // index outside the user list the fallback one.
    EXPECT_EQ(Call("GetUserVar", {Int(0), Str("Sound.Volume")}).AsInt(), 5);
    // User 0's value was never written to the global configuration, so the same name is empty
    // there.
    EXPECT_TRUE(Call("GetGlobalVar", {Str("Sound.Volume")}).IsEmpty());
    EXPECT_EQ(Call("GetUserVar", {Int(-1), Str("Volume")}).AsInt(), 5);
    // Index 9 is outside the user list and writes to the fallback configuration. Index 3 is
    // outside it too and reads the same 2, while user 0 keeps its own 5.
    Call("SetUserVar", {Int(9), Str("Sound.Volume"), Int(2)});
    EXPECT_EQ(Call("GetUserVar", {Int(3), Str("Sound.Volume")}).AsInt(), 2);
    EXPECT_EQ(Call("GetUserVar", {Int(0), Str("Sound.Volume")}).AsInt(), 5);
}

TEST_F(EngineControlServicesTest, PlatformAndLanguageQueries)
{
    EXPECT_STREQ(Call("GetPlatformName").AsString().CStr(), "pc");
    EXPECT_STREQ(Call("GetGameRegion").AsString().CStr(), "other");
    EXPECT_TRUE(Call("IsReadyToCheckSignIn").AsBool());
    EXPECT_FALSE(Call("IsUserSignedIn", {Int(-1)}).AsBool());
    EXPECT_TRUE(Call("IsUserSignedIn", {Int(0)}).AsBool());
    EXPECT_FALSE(Call("IsUserSignedIn", {Int(1)}).AsBool());
    EXPECT_EQ(dsDataToRefVector(Call("GetActualMapList")).Get()->GetCount(), 0);
    // FindSubstring returns a position, so 0 means that the text begins with "Ver. "; what follows
    // is left open.
    EXPECT_EQ(Call("GetBuildInfo").AsString().FindSubstring("Ver. "), 0);

    // The built-in configuration's language, or the default stored.
    EXPECT_STREQ(Call("GetLocaleName", {Bool(true)}).AsString().CStr(), "en");
    dsSTRING stored;
    EXPECT_TRUE(apConfigGetGlobal()->GetString("Language", "LangShort", stored));
    EXPECT_STREQ(stored.CStr(), "en");
    EXPECT_STREQ(Call("GetLocaleName", {Bool(false)}).AsString().CStr(), "english");

    struct CASE {
        const char* language;
        const char* region;
    };
    // The match is exact: "pl" has no region of its own and "DE" is not "de", so both fall back to
    // "en_us".
    const CASE cases[] = {{"en", "en_us"}, {"fr", "fr_fr"}, {"es", "es_es"}, {"it", "it_it"},
                          {"de", "de_de"}, {"pl", "en_us"}, {"DE", "en_us"}};
    for (const CASE& c : cases) {
        apConfigGetGlobal()->SetString("Language.LangShort", c.language, false);
        EXPECT_STREQ(Call("GetRegionLocaleShort").AsString().CStr(), c.region) << c.language;
    }
    apConfigGetGlobal()->Set("Level.File", dsDATA::FromString(dsSTRING("levels/menu.scn")), false);
    EXPECT_STREQ(Call("GetDefaultLevelName").AsString().CStr(), "levels/menu.scn");
}

TEST_F(EngineControlServicesTest, GotoWebLinkOpensOnlyWebLinksAndClosingStillExits)
{
    Subscribe({"ExitGame"});
    struct CASE {
        const char* link;
        bool opened;
    };
    const CASE cases[] = {
        {"https://example.org/news", true},      {"HTTP://example.org", true},
        {"file:///etc/passwd", false},           {"calc.exe", false},
        {"https://example.org/\n--help", false}, {"", false},
    };
    for (const CASE& c : cases) {
        // Clearing for each case makes the size tell about this link alone: 1 when it was opened,
        // 0 when it was refused.
        gOpenedLinks.clear();
        Call("GotoWebLink", {Str(c.link), Bool(false)});
        EXPECT_EQ(gOpenedLinks.size(), c.opened ? 1u : 0u) << c.link;
        if (c.opened && !gOpenedLinks.empty()) {
            EXPECT_EQ(gOpenedLinks[0], c.link);
        }
    }
    EXPECT_EQ(gEvents.Count("ExitGame"), 0);
    // The link is not a web link, but the second argument asks to close the game, and that request
    // is honoured whatever becomes of the link.
    Call("GotoWebLink", {Str("mailto:x@y.z"), Bool(true)});
    EXPECT_EQ(gEvents.Count("ExitGame"), 1);
}

TEST_F(EngineControlServicesTest, SplitScreenMakesOneCameraAndLaysBothOut)
{
    Subscribe({"OnSplitScreen"});
    gsAddCamera();
    Call("SetSplitScreen", {Bool(true)});
    // Repeating the same state must change nothing: there are still two cameras, one added by the
    // test and one by the split, and a single event.
    Call("SetSplitScreen", {Bool(true)});
    EXPECT_EQ(gsGetCameraCount(), 2);
    EXPECT_EQ(gEvents.Count("OnSplitScreen"), 1);
    EXPECT_TRUE(Call("IsSplitScreen").AsBool());
    for (int i = 0; i < 2; ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        ASSERT_NE(camera, nullptr);
        // The aspect is height over width, and each half is 1280 by 360, so it is 360 / 1280 =
        // 0.28125.
        EXPECT_NEAR(camera->GetAspect(), 0.28125f, 1e-6f);
        EXPECT_FLOAT_EQ(camera->GetViewport()[2], 1280.0f);
        EXPECT_FLOAT_EQ(camera->GetViewport()[3], 360.0f);
    }
    // The shared screen gives camera 0 the single layout and keeps camera 1.
    Call("SetSmtSharedScreen", {Bool(true)});
    EXPECT_EQ(gsGetCameraCount(), 2);
    EXPECT_NEAR(gsGetCamera(0)->GetAspect(), 0.5625f, 1e-6f);
    EXPECT_FLOAT_EQ(gsGetCamera(0)->GetViewport()[3], 720.0f);
    EXPECT_NEAR(gsGetCamera(1)->GetAspect(), 0.28125f, 1e-6f);
    EXPECT_EQ(gEvents.Count("OnSplitScreen"), 1);

    // Leaving split screen removes the second camera and fires the event again, which makes two in
    // all: one for on and one for off.
    Call("SetSplitScreen", {Bool(false)});
    EXPECT_EQ(gsGetCameraCount(), 1);
    EXPECT_EQ(gEvents.Count("OnSplitScreen"), 2);
}

TEST_F(EngineControlServicesTest, DestroyPlayerTakesTheFirstOfASharedNameAndKeepsItsPlace)
{
    entENTITY* first = MakePlayer("hero", 10.0f, 0.0f, 5.0f);
    entENTITY* second = MakePlayer("hero", 1.0f, 2.0f, 3.0f);
    MakePlayer("other", 4.0f, 4.0f, 4.0f);
    // Names are compared with case, so "Hero" finds nobody and the first player's flag stays
    // clear.
    Call("DestroyPlayer", {Str("Hero")});
    EXPECT_EQ(first->GetFlags() & iaFLAG_TERM_QUEUED, 0u);
    Call("DestroyPlayer", {Str("hero")});
    EXPECT_NE(first->GetFlags() & iaFLAG_TERM_QUEUED, 0u);
    EXPECT_EQ(second->GetFlags() & iaFLAG_TERM_QUEUED, 0u);
    // Row 3 of the matrix holds the translation. It must be the first hero's 10, 0, 5 and not the
    // second's 1, 2, 3, which shows that the place was taken from the entity being destroyed.
    const m3dMATR& placed = m_control->GetCreationMatrix();
    EXPECT_FLOAT_EQ(placed.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(placed.m[3][1], 0.0f);
    EXPECT_FLOAT_EQ(placed.m[3][2], 5.0f);
}

TEST_F(EngineControlServicesTest, TheCameraPanelUpdatesEachFrameOnlyWhileItShows)
{
    Subscribe({"asShowHUDDebugInfo", "asUpdateHUDDebugInfo"});
    // The fractions are chosen to tell truncation from rounding: 1.9 becomes 1, -1.9 becomes -1
    // and 0.5 becomes 0. Rounding would give 2 and -2, and rounding down would give -2 for y.
    gsGetCamera(gsAddCamera())->SetPosition(1.9f, -1.9f, 0.5f);
    Call("ShowSoundsDbgInfo", {Bool(true)});
    // The update message is sent by hand in place of a running frame. With just the sound panel
    // on, it adds no update event to the show event.
    iaSendMessage(m_control, iaMSG_UPDATE, 0, nullptr);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gEvents.Names(), std::vector<std::string>{"asShowHUDDebugInfo"});
    EXPECT_TRUE(gEvents.entries[0].Find("show")->AsBool());

    gEvents.entries.clear();
    Call("ShowCameraPosition", {Bool(true)});
    iaSendMessage(m_control, iaMSG_UPDATE, 0, nullptr);
    dsEVENT_MGR::ProcessEvents();
    ASSERT_EQ(gEvents.Names(), (std::vector<std::string>{"asShowHUDDebugInfo", "asUpdateHUDDebugInfo"}));
    const ectest::EVENT_LOG::ENTRY& update = gEvents.entries[1];
    EXPECT_TRUE(update.Find("showCamPos")->AsBool());
    EXPECT_EQ(update.Find("x")->AsInt(), 1);
    EXPECT_EQ(update.Find("y")->AsInt(), -1);
    EXPECT_EQ(update.Find("z")->AsInt(), 0);
    EXPECT_FALSE(update.Find("showDbgInfo")->AsBool());
    EXPECT_STREQ(update.Find("info")->AsString().CStr(), "");
}

TEST_F(EngineControlServicesTest, TheMPPanelJoinsTheTextAndTheManagedHost)
{
    Subscribe({"asUpdateHUDDebugInfo"});
    // The text is set while the panel is still hidden and must be kept until it shows.
    Call("UpdateMPDbgInfo", {Str("ping 40")});
    Call("ShowMPDbgInfo", {Bool(true)});
    iaSendMessage(m_control, iaMSG_UPDATE, 0, nullptr);
    Call("OnManagedHostChanged", {Str("B")});
    iaSendMessage(m_control, iaMSG_UPDATE, 0, nullptr);
    dsEVENT_MGR::ProcessEvents();
    ASSERT_EQ(gEvents.entries.size(), 2u);
    EXPECT_STREQ(gEvents.entries[0].Find("info")->AsString().CStr(), "ping 40");
    // The host line is added after a line break and leaves the earlier text as it was. The camera
    // panel is off, so the coordinates are sent as 0.
    EXPECT_STREQ(gEvents.entries[1].Find("info")->AsString().CStr(), "ping 40\nNew managed host is B");
    EXPECT_FALSE(gEvents.entries[1].Find("showCamPos")->AsBool());
    EXPECT_EQ(gEvents.entries[1].Find("x")->AsInt(), 0);
    EXPECT_TRUE(Call("IsShowMPDbgInfo").AsBool());
}

TEST_F(EngineControlServicesTest, CheckNetTypeCallsBackOnceAndALaterReportOnlyKeepsTheError)
{
    // The reference owns the callback and stays in scope to the end of the test, which keeps the
    // plain pointer below valid for reading the count.
    auto callback = dsFUNC_PTR_BASE::REF::Wrap(new EC_COUNTED_CALL, dsREF_OWNED);
    auto* counted = static_cast<EC_COUNTED_CALL*>(callback.Get());
    Call("CheckNetType", {Str("online"), dsMakeFuncPtrData(callback)});
    EXPECT_EQ(counted->calls, 1);
    EXPECT_STREQ(Call("GetNetTypeError").AsString().CStr(), "");

    // The report comes as an event with one parameter. It replaces the error text, but the
    // callback was already called during the check and must not be called again, so the count
    // stays at 1.
    const int32_t verified = dsEVENT_MGR::RegisterEventByText("sysNetTypeVerified");
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("errorId"), dsDATA::FromString(dsSTRING("UI_TIP_MP_LOGIN_BAD_EMAIL")));
    dsEVENT_MGR::FireEvent(verified, &params);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_STREQ(Call("GetNetTypeError").AsString().CStr(), "UI_TIP_MP_LOGIN_BAD_EMAIL");
    EXPECT_EQ(counted->calls, 1);
}

TEST_F(EngineControlServicesTest, LoginAndEmailChecksRefuseWhatNoServiceTakes)
{
    struct CASE {
        std::string text;
        bool login;
        bool email;
    };
    // A login may hold up to 254 characters: 254 pass and 255 do not. It may contain a space but
    // not a tab. An email must also be a valid login and have one "@" with text before it, no
    // spaces, and a domain with a dot that is neither first, last nor doubled. "@example.org" is
    // 12 characters, so 240 + 12 = 252 passes both checks and 250 + 12 = 262 fails both.
    const CASE cases[] = {
        {"", false, false},
        {"player_one", true, false},
        {"a@b.co", true, true},
        {"first.last@mail.example.org", true, true},
        {"tab\there@b.co", false, false},
        {std::string(254, 'a'), true, false},
        {std::string(255, 'a'), false, false},
        {std::string(240, 'a') + "@example.org", true, true},
        {std::string(250, 'a') + "@example.org", false, false},
        {"@b.co", true, false},
        {"a@b", true, false},
        {"a@.co", true, false},
        {"a@b.", true, false},
        {"a@@b.co", true, false},
        {"a@b..co", true, false},
        {"a b@c.co", true, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Call("GameSpyVerifyLoginFC", {Str(c.text.c_str())}).AsBool(), c.login) << c.text;
        EXPECT_EQ(Call("GameSpyVerifyLogin", {Str(c.text.c_str())}).AsBool(), c.login) << c.text;
        EXPECT_EQ(Call("GameSpyVerifyEmail", {Str(c.text.c_str())}).AsBool(), c.email) << c.text;
    }
}

TEST_F(EngineControlServicesTest, TheStreamingFunctionsAreSilent)
{
    ASSERT_TRUE(gsRegisterStreamingApi());
    const sslOBJ_REF global = sslGetSystem()->GetGlobalObject();
    Subscribe({"OnLevelLoaded"});
    for (const char* name : {"StrmPreloadTexturesTpl", "StrmEnableHardCutMode", "StrmDisableHardCutMode"}) {
        for (int count : {0, 1}) {
            // The native is called directly, both without arguments and with a template name that
            // does not exist. Neither call may store a result.
            dsDATA argument = Str("no_such_template");
            dsDATA result;
            const int index = global.GetClass().FindMember(dsSTRID(name));
            ASSERT_GE(index, 0) << name;
            const sslMEMBER* member = global.GetClass()->GetMember(index);
            member->cbFunc->staticCallback(count, count ? &argument : nullptr, global, &result, sslOBJ_REF());
            EXPECT_TRUE(result.IsEmpty()) << name;
        }
    }
    EXPECT_TRUE(gEvents.entries.empty());
}
