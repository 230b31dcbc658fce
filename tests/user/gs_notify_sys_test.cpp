// The notification system: its converters on a source event, and relays
// from class files through the event manager.
#include "engine/user/gs_notify_sys.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/online/gs_player_list.h"
#include "tests/support/ps_parse.h"
#include "tests/user/stat_test_support.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

namespace fs = std::filesystem;

// "KEY:VALUE" for each output entry; string ids marked '#'.
std::string Describe(const dsPARAM_LIST_VIEW& list)
{
    std::string text;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const dsPARAM& param = list.Items()[i];
        const dsDATA& value = param.value;
        // An empty value has no type to ask for, so it counts as 0 and gets no mark.
        const int type = value.IsEmpty() ? 0 : value.GetType()->GetTypeId();
        // The mark tells apart values that print alike: a literal "done" in a class file comes out
        // as "title:#done", while a text copied from the source comes out as "from:level_done".
        text += std::string(text.empty() ? "" : " ") + param.name.GetStr() + ":" +
                (type == dsTYPE_ID_STRID ? "#" : "") + value.AsString().CStr();
    }
    return text;
}

// A source event with the parameters.
struct SOURCE {
    // The event points into this object's own list, so the list is moved in first and its address
    // taken afterwards. Run hands the event straight to a converter, which is why its index can
    // stay 0; Fire uses the list alone.
    explicit SOURCE(dsVECTOR_PARAM_LIST list) : params(std::move(list))
    {
        event.eventIndex = 0;
        event.cookie = 0;
        event.paramCount = params.Count();
        event.params = params.Items();
    }
    dsVECTOR_PARAM_LIST params;
    dsEVENT event{};
};

SOURCE Source(std::initializer_list<std::pair<const char*, dsDATA>> entries)
{
    dsVECTOR_PARAM_LIST list;
    for (const auto& [key, value] : entries)
        list.Add(dsSTRID(key), value);
    // Returned as a temporary, which C++17 builds directly in its final place, so the event's
    // pointer keeps matching the list beside it.
    return SOURCE(std::move(list));
}

using stattest::Text;

class NotifyTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        m_data = ProcessTempFolder("tvx_user_notify_data");
        // Class files left from an earlier test would be found by the next system, so the folder
        // starts empty.
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        psGetIncludePreprocessor().AddSearchDirectory(m_data.string().c_str(), true);
        gsGetPlayerList().Clear();
    }
    void TearDown() override
    {
        // Also runs after tests that destroyed the system themselves; a second call has to do
        // nothing.
        ntfNotifySysDestroy();
        Unwatch();
        gsGetPlayerList().Clear();
        // The loader lets go of the folder before the folder is deleted.
        psGetIncludePreprocessor().RemoveSearchDirectory(m_data.string().c_str());
        fs::remove_all(m_data);
        USER_FIXTURE::TearDown();
    }
    // Tests write their class files before ntfNotifySysCreate, so the files are there when the
    // system reads them.
    void Write(const char* name, const std::string& text) { std::ofstream(m_data / name) << text; }
    // The converter built from "params { BODY }", run on the source.
    static std::string Run(const char* body, const SOURCE& source)
    {
        const psSECTION root = tvxtest::ParseSection((std::string("params {\n") + body + "\n}\n").c_str());
        ntfONCE_ITERATOR once;
        const ntfBUILD_CONTEXT context{ntfGetNotifyBrand(), &once};
        // The context takes the registry of the running system, so a test calls ntfNotifySysCreate
        // before Run.
        const ntfCONVERTER_PTR converter = ntfBuildConverter(root.GetSectionDef("params"), context);
        dsVECTOR_PARAM_LIST output;
        // A converter that finds nothing adds no entry, so the description is then an empty
        // string.
        converter->Convert(source.event, output);
        return Describe(output);
    }
    void Watch(const char* name)
    {
        const int32_t event = dsEVENT_MGR::RegisterEventByText(name);
        dsEVENT_MGR::SubscribeFunction(event, &Record, 0);
        // The index is kept because Unwatch has to unsubscribe with the same event, function and
        // cookie.
        m_watched.push_back(event);
    }
    void Unwatch()
    {
        for (int32_t event : m_watched)
            dsEVENT_MGR::Unsubscribe(event, &Record, 0);
        m_watched.clear();
    }
    static std::vector<std::string> Fire(const char* name, const SOURCE& source)
    {
        // Each call reports its own events only. One ProcessEvents is enough for the source event
        // and for the relays it sets off, and the caller receives a copy of the lines.
        Lines().clear();
        dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(name), &source.params);
        dsEVENT_MGR::ProcessEvents();
        return Lines();
    }
    static std::vector<std::string>& Lines()
    {
        // Record is subscribed as a plain function and knows no fixture object, so its lines live
        // in a static shared by the tests; Fire empties it.
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(const dsEVENT* event)
    {
        // The event carries a bare array and a count, so the entries are put in a list for
        // Describe. A line then reads "TestUiEach {player:0}".
        dsVECTOR_PARAM_LIST list;
        for (int32_t i = 0; i < event->paramCount; ++i)
            list.Add(event->params[i].name, event->params[i].value);
        Lines().push_back(std::string(dsEVENT_MGR::GetEventName(event->eventIndex).GetStr()) + " {" + Describe(list) +
                          "}");
    }

    fs::path m_data;
    std::vector<int32_t> m_watched;
};

TEST_F(NotifyTest, ConvertersRebuildTheSourceParameters)
{
    ASSERT_TRUE(ntfNotifySysCreate());
    const SOURCE source = Source({{"id", Text("level_done")}, {"count", dsDATA(2)}, {"kind", Text("gold")}});
    struct CASE {
        const char* body;
        const char* output;
    };
    // A float literal produces nothing, and "%player" gives 0 when no iteration is running.
    // "fromSrcEvent" wants exactly one name that the source has. A switch value of 2 picks the
    // entry "_2" and the text "gold" the entry "gold"; the entries inside go to the output
    // directly, without the name "pick". With 7 and no match, "default" is used if there is one.
    const CASE cases[] = {
        {"", ""},
        {"title = \"done\"", "title:#done"},
        {"scale = 1.5", ""},
        {"n = 4; on = true", "n:4 on:TRUE"},
        {"who = \"%player\"", "who:0"},
        {"from { convert = \"fromSrcEvent\"; params = [\"id\"] }", "from:level_done"},
        {"from { convert = \"fromSrcEvent\"; params = [\"missing\"] }", ""},
        {"from { convert = \"fromSrcEvent\"; params = [\"id\", \"count\"] }", ""},
        {"from { convert = \"nothing\" }", ""},
        {"pick { switch = 2; select { _2 { a = 1 }; _3 { a = 9 } } }", "a:1"},
        {"pick { switch = 7; select { _2 { a = 1 } } }", ""},
        {"pick { switch = 7; select { _2 { a = 1 } }; default { a = 5 } }", "a:5"},
        {"pick { switch { convert = \"fromSrcEvent\"; params = [\"kind\"] }; select { gold { medal = \"g\" } } }",
         "medal:#g"},
        {"pick { switch { convert = \"fromSrcEvent\"; params = [\"count\"] }; select { _2 { two = 2 } } }", "two:2"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Run(c.body, source), c.output) << c.body;
}

TEST_F(NotifyTest, HintTextsFillTheirFieldsAndAMissingKeyIsSentItself)
{
    // A field is a parameter name between two bars.
    Write("hint_converter.cls", "root {\n"
                                "  level_done = \"|who| finished |level| at |rank|\"\n"
                                "  \"7\" = \"seven\"\n"
                                "  plain = \"no fields\"\n"
                                "  odd = \"one |bar\"\n"
                                "}\n");
    ASSERT_TRUE(ntfNotifySysCreate());
    // The parameter names the source entry whose value is the key into the table.
    const char* hint = "hint { convert = \"hintConverter\"; params = [\"id\"] }";
    struct CASE {
        const char* name;
        SOURCE source;
        const char* output;
    };
    // With who "Ada" and level 3, the first text becomes "Ada finished 3 at rank": the field
    // without a source value leaves its own name and loses its bars. A bar without a partner is
    // dropped. The int 7 finds the entry "7". Where the table has no entry the key is sent as a
    // string id, and where the source has no "id" the parameter name itself is sent.
    const CASE cases[] = {
        {"both fields, one missing", Source({{"id", Text("level_done")}, {"who", Text("Ada")}, {"level", dsDATA(3)}}),
         "hint:Ada finished 3 at rank"},
        {"an int key", Source({{"id", dsDATA(7)}}), "hint:seven"},
        {"no fields", Source({{"id", Text("plain")}}), "hint:no fields"},
        {"a lone bar", Source({{"id", Text("odd")}}), "hint:one bar"},
        {"a key the table lacks", Source({{"id", Text("unknown")}}), "hint:#unknown"},
        {"no key in the source", Source({}), "hint:#id"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Run(hint, c.source), c.output) << c.name;
    // Without a parameter name nothing is sent, even though the source carries an id that the
    // table knows.
    EXPECT_EQ(Run("hint { convert = \"hintConverter\" }", Source({{"id", Text("plain")}})), "");
}

TEST_F(NotifyTest, SubscriptionsRelayOncePerIterationAndDebugOnesStaySilent)
{
    // "bare" and "log" listen to the same event, so one firing shows that the plain one relays and
    // the debug one does not.
    Write("notify_sys.cls", "root {\n"
                            "  trophy { subscribe = \"TestTrophy\"; event = \"TestUiTrophy\";\n"
                            "           params { id { convert = \"fromSrcEvent\"; params = [\"id\"] } } }\n"
                            "  bare { subscribe = \"TestBare\"; event = \"TestUiBare\" }\n"
                            "  each { subscribe = \"TestEach\"; event = \"TestUiEach\"; iterate = \"player_id\";\n"
                            "         params { player = \"%p\" } }\n"
                            "  log { subscribe = \"TestBare\"; event = \"TestUiLog\"; debug = true }\n"
                            "}\n");
    ASSERT_TRUE(ntfNotifySysCreate());
    for (const char* name : {"TestUiTrophy", "TestUiBare", "TestUiEach", "TestUiLog"})
        Watch(name);
    // "extra" is missing from the result: a relay carries what its params build, not the whole
    // source event.
    EXPECT_EQ(Fire("TestTrophy", Source({{"id", Text("level_done")}, {"extra", dsDATA(1)}})),
              (std::vector<std::string>{"TestUiTrophy {id:level_done}"}));
    EXPECT_EQ(Fire("TestBare", Source({{"id", Text("x")}})), (std::vector<std::string>{"TestUiBare {}"}));
    EXPECT_TRUE(Fire("TestEach", Source({})).empty()) << "no players, nothing fired";
    // Empty object references are enough, since the relayed value is the player's position in the
    // list, 0 and then 1.
    gsGetPlayerList().AddPlayer(sslOBJ_REF());
    gsGetPlayerList().AddPlayer(sslOBJ_REF());
    EXPECT_EQ(Fire("TestEach", Source({})),
              (std::vector<std::string>{"TestUiEach {player:0}", "TestUiEach {player:1}"}));
    // A used-up iterator would give nothing or fewer lines on the second firing.
    EXPECT_EQ(Fire("TestEach", Source({})).size(), 2u) << "the iterator starts again";
    ntfNotifySysDestroy();
    // The watcher is still subscribed here, so silence means the relay itself is gone.
    EXPECT_TRUE(Fire("TestTrophy", Source({{"id", Text("level_done")}})).empty()) << "unsubscribed";
}

TEST_F(NotifyTest, ADebugSubscriptionFiresOnlyWhileTheTrophyLogIsShown)
{
    Write("notify_sys.cls", "root { log { subscribe = \"TestDebug\"; event = \"TestUiLog\"; debug = true } }\n");
    ASSERT_TRUE(ntfNotifySysCreate());
    Watch("TestUiLog");
    EXPECT_TRUE(Fire("TestDebug", Source({})).empty());
    ntfNotifySysDestroy();
    // The variable is set while no system exists, so it is in place when the next one is created
    // from the same class file.
    apConfigGetGlobal()->Set("Debug.DbgShowTrophyLog", dsDATA(1), false);
    ASSERT_TRUE(ntfNotifySysCreate());
    EXPECT_EQ(Fire("TestDebug", Source({})).size(), 1u);
}

TEST_F(NotifyTest, WithoutClassFilesTheSystemExistsAndRelaysNothing)
{
    // The fixture's folder is empty here, so neither the relays nor the hint texts have a source.
    // Creation still succeeds and the registry is there under its fixed name.
    ASSERT_TRUE(ntfNotifySysCreate());
    EXPECT_NE(ntfGetNotifySys(), nullptr);
    EXPECT_NE(ntfGetNotifyBrand(), nullptr);
    EXPECT_STREQ(ntfGetNotifyBrand()->GetName().CStr(), "classes/drovanet");
    ntfNotifySysDestroy();
    EXPECT_EQ(ntfGetNotifySys(), nullptr);
}

TEST_F(NotifyTest, ARegistryDeletedThroughTheBrandListIsForgotten)
{
    ASSERT_TRUE(ntfNotifySysCreate());
    // The brand list and the notification system hold the same object, so either side can be the
    // one that deletes it.
    BRAND* listed = BRAND_LIST::Instance()->FindBrand("classes/drovanet");
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed, ntfGetNotifyBrand());
    delete listed;
    // The pointer must be cleared as the registry is destroyed, since nothing else tells the
    // system about the deletion.
    EXPECT_EQ(ntfGetNotifyBrand(), nullptr);
    // Deleting the remembered registry again here would free it twice.
    ntfNotifySysDestroy();
    EXPECT_EQ(ntfGetNotifySys(), nullptr);
    // A new system makes a new registry.
    ASSERT_TRUE(ntfNotifySysCreate());
    // The name is free again after the deletion, and the list finds the new registry under it.
    EXPECT_EQ(BRAND_LIST::Instance()->FindBrand("classes/drovanet"), ntfGetNotifyBrand());
}

}   // namespace
}   // namespace usertest
