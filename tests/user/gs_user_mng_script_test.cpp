// The script user manager over the system user layer: its start-up, its
// script functions, its events and relays.
#include <initializer_list>

#include "engine/ssl/ssl_system.h"
#include "engine/user/sys_events.h"
#include "engine/user/sys_user_mng.h"
#include "engine/user/sys_user_options.h"
#include "engine/user/sys_user_pc.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

// Tests compare whole lists of these events, so one that is not named here would go unnoticed. The
// last one carries its index as "userIdx", the others as "userID".
const std::vector<const char*> kScriptEvents = {
    "gsUserAdded",  "gsUserSignedIn",          "gsUserSignedOut",      "gsUserOffline",
    "gsUserOnline", "gsUserStorageDeviceLost", "gsUserPrimaryChanged", "gsUserDeactivatedRawNotify",
};

// SetUp prepares the script system but starts neither user layer. Tests call Start themselves,
// because some first choose the store's user, build their own system users or do without any. Most
// checks go through Call, the way a script would reach the manager.
class ScriptUserMngTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        sslSystem* scripts = sslGetSystem();
        ASSERT_NE(scripts, nullptr);
        scripts->Init();
        // Registered before the manager is created, since its "Get" function hands out values of
        // this type.
        scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
        // Watching begins before Start, so that the events of the start-up are recorded as well.
        m_log.Watch(kScriptEvents);
    }
    void TearDown() override
    {
        // The manager goes before the script system, because its script object is registered
        // there.
        sslUserMng::Destroy();
        sslGetSystem()->Term();
        USER_FIXTURE::TearDown();
    }
    // The engine's start-up of both layers; the events it fired are taken.
    std::vector<std::string> Start()
    {
        // The system layer comes first: the script manager reads its users while it is created.
        // Taking the events at the end means that a test sees only its own afterwards.
        StartUserLayer();
        EXPECT_TRUE(sslUserMng::Create());
        return EVENT_LOG::Take();
    }
    // Looked up on every call and not kept, so it turns null once the manager is destroyed.
    static sslOBJ_REF Object() { return sslGetSystem()->FindObject("sslUserMng"); }
    // A script function of "sslUserMng" with the values; the result as the
    // function left it.
    static dsDATA Call(const char* name, std::initializer_list<dsDATA> values = {})
    {
        // Holds up to four values; "SetData" with an index, a key and a value is the longest call
        // here.
        dsDATA arguments[4];
        int count = 0;
        for (const dsDATA& value : values)
            arguments[count++] = value;
        dsDATA result;
        const sslRESULT status = Object().CallFuncByName(dsSTRID(name), arguments, count, &result);
        EXPECT_EQ(status.code, 0) << name;
        return result;
    }
    static dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
};

TEST_F(ScriptUserMngTest, AfterStartUpTheOneUserIsPrimaryAndAnnounced)
{
    // The store's user has to be set before Start, which reads the name, the ID and the online
    // state.
    pltStoreSetTestUser("Ada", 0x2Aull, pltPERSONA_ONLINE);
    // The order matters to listeners: a user is added before it is reported as signed in, and the
    // primary index is announced last.
    EXPECT_EQ(Start(), (std::vector<std::string>{"gsUserAdded userID=0", "gsUserSignedIn userID=0",
                                                 "gsUserPrimaryChanged userID=0"}));
    ASSERT_FALSE(Object().IsNull());
    EXPECT_EQ(Call("Count").AsInt(), 1);
    EXPECT_EQ(Call("PrimaryUserIdx").AsInt(), 0);
    // -1 stands for no secondary user.
    EXPECT_EQ(Call("SecondaryUserIdx").AsInt(), -1);
    // The start-up's own sys events were fired before the relays existed.
    EXPECT_TRUE(EVENT_LOG::Take().empty());
    EXPECT_EQ(sslUserMng::Get()->GetUserCount(), 1);
}

TEST_F(ScriptUserMngTest, TheUserFunctionsAskTheUserAndAnswerNeutrallyOutsideTheUsers)
{
    pltStoreSetTestUser("Ada", 0x2Aull, pltPERSONA_ONLINE);
    Start();
    struct CASE {
        const char* function;
        int userIdx;
        const char* expected;   // the result's text
    };
    // The first ten rows ask the existing user, the others use indices outside the list, which
    // must give false or an empty text and no script error. The identify string is the store ID in
    // upper-case hexadecimal without a prefix, so 0x2A reads "2A".
    const CASE cases[] = {
        {"IsActive", 0, "true"},
        {"IsSignedIn", 0, "true"},
        {"IsOnline", 0, "true"},
        {"IsMultiplayerAllowed", 0, "true"},
        {"IsViewScoreboardAllowed", 0, "true"},
        {"IsCommunicationsAllowed", 0, "true"},
        {"IsGuest", 0, "false"},
        {"GetName", 0, "Ada"},
        {"GetIdentifyString", 0, "2A"},
        {"GetUIString", 0, "Ada"},
        {"IsActive", 1, "false"},
        {"IsSignedIn", -1, "false"},
        {"IsOnline", 7, "false"},
        {"IsMultiplayerAllowed", 1, "false"},
        {"IsViewScoreboardAllowed", -1, "false"},
        {"IsCommunicationsAllowed", 1, "false"},
        {"IsGuest", 1, "false"},
        {"GetName", 1, ""},
        {"GetIdentifyString", -1, ""},
        {"GetUIString", 1000, ""},
    };
    for (const CASE& c : cases) {
        const dsDATA result = Call(c.function, {dsDATA(c.userIdx)});
        // Comparing as text lets functions with bool and string results share one table.
        EXPECT_STREQ(result.AsString().CStr(), c.expected) << c.function << " " << c.userIdx;
    }
}

TEST_F(ScriptUserMngTest, ThePrimaryIndexChangesOnceAndTheSecondaryQuietly)
{
    Start();
    // Index 5 has no user behind it and is accepted all the same: the setter does not check it
    // against the user count.
    Call("SetPrimaryUserIdx", {dsDATA(5)});
    EXPECT_EQ(Call("PrimaryUserIdx").AsInt(), 5);
    EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"gsUserPrimaryChanged userID=5"}));
    // Setting the value it already has fires nothing, so listeners hear of real changes only.
    Call("SetPrimaryUserIdx", {dsDATA(5)});
    EXPECT_TRUE(EVENT_LOG::Take().empty());
    Call("SetSecondaryUserIdx", {dsDATA(3)});
    EXPECT_EQ(Call("SecondaryUserIdx").AsInt(), 3);
    EXPECT_TRUE(EVENT_LOG::Take().empty());
    // The active user's options follow the primary index.
    EXPECT_EQ(sysUSER_OPTIONS::GetForActiveUser(), cfgGetDefaultUserConfig());
    // With the primary index at 5 the options were the default configuration, as no user is there.
    // Back at 0 they are that user's own.
    Call("SetPrimaryUserIdx", {dsDATA(0)});
    EXPECT_EQ(sysUSER_OPTIONS::GetForActiveUser(), cfgGetUserConfig(0));
}

TEST_F(ScriptUserMngTest, DataEntriesAreSetFoundAndRemovedButTheUserStays)
{
    Start();
    struct CASE {
        const char* function;
        int userIdx;
        const char* key;
        bool expected;
    };
    // The rows run in order on one user and build on each other. Removing a key that was never set
    // succeeds for a known user and fails for an unknown one. The "sysref" entry can be neither
    // replaced nor removed, because it ties the slot to its system user.
    const CASE cases[] = {
        {"RemoveData", 0, "never_set", true}, {"RemoveData", 1, "never_set", false}, {"HasData", 0, "never_set", false},
        {"SetData", 0, "score", true},        {"HasData", 0, "score", true},         {"SetData", 0, "score", true},
        {"HasData", 0, "score", true},        {"SetData", -1, "score", false},       {"HasData", 1, "score", false},
        {"SetData", 0, "sysref", false},      {"RemoveData", 0, "sysref", false},    {"HasData", 0, "sysref", true},
        {"RemoveData", 0, "score", true},     {"HasData", 0, "score", false},
    };
    int value = 0;
    for (const CASE& c : cases) {
        const bool set = std::string(c.function) == "SetData";
        // The counter gives each "SetData" a new number, so the second set of "score" stores 2
        // over 1 and must still answer true.
        const dsDATA result = set ? Call(c.function, {dsDATA(c.userIdx), Text(c.key), dsDATA(++value)})
                                  : Call(c.function, {dsDATA(c.userIdx), Text(c.key)});
        EXPECT_EQ(result.AsBool(), c.expected) << c.function << " " << c.userIdx << " " << c.key;
    }
    // "sysref" still holds the user.
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(0, sysUserRefKey());
    EXPECT_TRUE(user.Get() && user.Get() == sysGetUserManager()->GetUser(0).Get());

    // A second set replaces the value in place.
    Call("SetData", {dsDATA(0), Text("first"), dsDATA(1)});
    Call("SetData", {dsDATA(0), Text("second"), dsDATA(2)});
    Call("SetData", {dsDATA(0), Text("first"), dsDATA(3)});
    const dsVECTOR_PARAM_LIST::REF list = sslUserMng::Get()->GetUserDataList(0);
    // Three entries: "sysref", which is there from the start, then "first" and "second". "score"
    // was removed by the table above.
    ASSERT_EQ(list->Count(), 3);
    // "first" keeps its place at index 1 and holds 3, the later value; a set that removed and
    // appended would have moved it behind "second".
    EXPECT_STREQ(list->Items()[1].name.GetStr(), "first");
    EXPECT_EQ(list->Items()[1].value.AsInt(), 3);
}

TEST_F(ScriptUserMngTest, GetGivesTheUsersOwnListOrANewOneThatReachesNoUser)
{
    Start();
    const dsDATA own = Call("Get", {dsDATA(0)});
    dsVECTOR_PARAM_LIST::REF list;
    // The type is checked fatally before the cast, since GetConstData returns an untyped pointer
    // and the cast relies on a list reference being there.
    ASSERT_EQ(own.GetType(), &dsGetRefParamListType());
    list = *static_cast<const dsVECTOR_PARAM_LIST::REF*>(own.GetConstData());
    EXPECT_TRUE(list.SharesWith(sslUserMng::Get()->GetUserDataList(0)));
    // A write through the returned list lands in the user's data, because the reference shares the
    // list and does not copy it.
    list->SetValue(dsSTRID("through_get"), dsDATA(1));
    EXPECT_TRUE(Call("HasData", {dsDATA(0), Text("through_get")}).AsBool());

    // No user has index 7. A script still gets a usable list and need not test for null, but what
    // it writes there belongs to nobody.
    const dsDATA none = Call("Get", {dsDATA(7)});
    ASSERT_EQ(none.GetType(), &dsGetRefParamListType());
    const dsVECTOR_PARAM_LIST::REF fresh = *static_cast<const dsVECTOR_PARAM_LIST::REF*>(none.GetConstData());
    ASSERT_TRUE(fresh.Get());
    EXPECT_EQ(fresh->Count(), 0);
    fresh->SetValue(dsSTRID("lost"), dsDATA(1));
    for (const int userIdx : {0, 7})
        EXPECT_FALSE(Call("HasData", {dsDATA(userIdx), Text("lost")}).AsBool()) << userIdx;
    EXPECT_EQ(Call("Get", {dsDATA(7)}).GetType(), &dsGetRefParamListType());
    // Asking for an unknown index must not create a user for it.
    EXPECT_EQ(sslUserMng::Get()->GetUserCount(), 1);
}

// The script run time refuses a call whose typed arguments are missing;
// nothing is called.
TEST_F(ScriptUserMngTest, ACallWithoutItsTypedArgumentsChangesNothing)
{
    Start();
    // The second member is the number of arguments passed. "HasData", "RemoveData" and "SetData"
    // get the index but not the key, so one argument is still too few.
    const struct {
        const char* function;
        int given;
    } cases[] = {{"IsActive", 0}, {"SetPrimaryUserIdx", 0}, {"HasData", 1}, {"RemoveData", 1}, {"SetData", 1}};
    for (const auto& c : cases) {
        // Both slots are always filled, but the call is told to use only the first few. An
        // implementation that ignored the count would find "sysref" and answer.
        dsDATA arguments[2] = {dsDATA(0), Text("sysref")};
        dsDATA result;
        EXPECT_NE(Object().CallFuncByName(dsSTRID(c.function), arguments, c.given, &result).code, 0) << c.function;
        EXPECT_TRUE(result.IsEmpty()) << c.function;
    }
    EXPECT_EQ(sslUserMng::Get()->GetPrimaryUserIdx(), 0);
    // The one entry is "sysref": neither the refused "RemoveData" nor the refused "SetData"
    // touched the list.
    EXPECT_EQ(sslUserMng::Get()->GetUserDataList(0)->Count(), 1);
    EXPECT_TRUE(EVENT_LOG::Take().empty());
}

TEST_F(ScriptUserMngTest, TheSysEventsAreRelayedForKnownUsers)
{
    Start();
    struct CASE {
        sysEVENT_KIND kind;
        int sysIndex;
        std::vector<std::string> fired;
    };
    // Index 3 is unknown to the script manager, and its events are dropped. The lost storage
    // device is the exception: it is relayed with userID -1, so scripts hear of it even without a
    // matching user. Activation, and the adding of a user already known, fire nothing.
    const CASE cases[] = {
        {sysEVENT_USER_ACTIVATED, 0, {}},
        {sysEVENT_USER_DEACTIVATED, 0, {"gsUserDeactivatedRawNotify userIdx=0"}},
        {sysEVENT_USER_DEACTIVATED, 3, {}},
        {sysEVENT_USER_SIGNED_IN, 0, {"gsUserSignedIn userID=0"}},
        {sysEVENT_USER_SIGNED_OUT, 0, {"gsUserSignedOut userID=0"}},
        {sysEVENT_USER_BECOME_OFFLINE, 0, {"gsUserOffline userID=0"}},
        {sysEVENT_USER_BECOME_ONLINE, 0, {"gsUserOnline userID=0"}},
        {sysEVENT_USER_SIGNED_IN, 3, {}},
        {sysEVENT_USER_STORAGE_DEVICE_LOST, 0, {"gsUserStorageDeviceLost userID=0"}},
        {sysEVENT_USER_STORAGE_DEVICE_LOST, 3, {"gsUserStorageDeviceLost userID=-1"}},
        {sysEVENT_USER_ADDED, 0, {}},
    };
    for (const CASE& c : cases) {
        sysFireUserEvent(c.kind, c.sysIndex);
        EXPECT_EQ(EVENT_LOG::Take(), c.fired) << sysEventName(c.kind) << " " << c.sysIndex;
    }
    // A user the system layer adds later joins, signed in when active; the
    // primary index stays.
    auto* system = static_cast<sysUSER_MNG_PC*>(sysGetUserManager());
    auto* second = new sysUSER_PC(dsSTRING("second"));
    // Made active before it is added, so that joining reports the sign-in right after the
    // addition.
    second->SetActive(true);
    EXPECT_EQ(system->AddUser(second), 1);
    EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"gsUserAdded userID=1", "gsUserSignedIn userID=1"}));
    EXPECT_EQ(sslUserMng::Get()->GetUserCount(), 2);
    // The new user is signed in, but a primary user is chosen when the manager is created and not
    // again when somebody joins.
    EXPECT_EQ(sslUserMng::Get()->GetPrimaryUserIdx(), 0);
    EXPECT_EQ(sslUserMng::Get()->FindUser(second), 1);
    // Once the manager is gone, nothing is relayed.
    sslUserMng::Destroy();
    EXPECT_TRUE(Object().IsNull());
    sysFireUserEvent(sysEVENT_USER_SIGNED_IN, 0);
    EXPECT_TRUE(EVENT_LOG::Take().empty());
}

TEST_F(ScriptUserMngTest, ThePrimaryUserIsTheFirstSignedInOne)
{
    struct CASE {
        std::vector<bool> active;
        int primary;
    };
    // The first active user wins: {false, true} gives 1 and {true, true} gives 0. When nobody is
    // active the choice falls back to 0.
    const CASE cases[] = {
        {{false}, 0}, {{false, true}, 1}, {{true, true}, 0}, {{false, false}, 0}, {{false, false, true}, 2},
    };
    for (const CASE& c : cases) {
        // Each case installs its own system layer in place of Start, to control how many users
        // there are and which are active before the script manager looks at them.
        auto* system = new sysUSER_MNG_PC;
        sysSetUserManager(system);
        for (size_t i = 0; i < c.active.size(); ++i) {
            system->AddUser(new sysUSER_PC(dsSTRING("u")));
            if (c.active[i])
                system->Activate(int(i));
        }
        // Drops what building the system layer fired, so that the list below holds the events of
        // Create alone.
        EVENT_LOG::Take();
        ASSERT_TRUE(sslUserMng::Create());
        EXPECT_EQ(sslUserMng::Get()->GetPrimaryUserIdx(), c.primary) << c.active.size();
        EXPECT_EQ(sslUserMng::Get()->GetUserCount(), int(c.active.size()));
        const std::vector<std::string> fired = EVENT_LOG::Take();
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(fired.empty());
        EXPECT_EQ(fired.back(), "gsUserPrimaryChanged userID=" + std::to_string(c.primary));
        // The script manager refers to the system users, so it is destroyed before the layer that
        // supplied them, and both are gone before the next case builds its own.
        sslUserMng::Destroy();
        sysDestroyUserManager();
    }
}

TEST_F(ScriptUserMngTest, WithoutSystemUsersAPlaceholderIsThePrimaryUser)
{
    // Create is called without StartUserLayer, so there is no system user to take over. It still
    // succeeds and fills slot 0.
    EXPECT_TRUE(sslUserMng::Create());
    // The placeholder is added and made primary but never reported as signed in, which matches
    // "IsSignedIn" and the empty name below.
    EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"gsUserAdded userID=0", "gsUserPrimaryChanged userID=0"}));
    EXPECT_EQ(Call("Count").AsInt(), 1);
    EXPECT_EQ(Call("PrimaryUserIdx").AsInt(), 0);
    EXPECT_FALSE(Call("IsSignedIn", {dsDATA(0)}).AsBool());
    EXPECT_STREQ(Call("GetName", {dsDATA(0)}).AsString().CStr(), "");
    // The data objects: the user under "sysref", nothing for other keys,
    // values or indices.
    EXPECT_TRUE(sslUserMng::GetUserDataObject<sysUSER>(0, sysUserRefKey()).Get());
    // An entry that exists but holds a plain number, to show that a lookup by type does not treat
    // it as an object.
    sslUserMng::Get()->SetData(0, dsSTRID("number"), dsDATA(4));
    // In turn: a value of the wrong type, a missing key, an index past the end and a negative one.
    // The first element spells out std::pair so that the type of the bare braces after it can be
    // deduced.
    for (const auto& [userIdx, key] : {std::pair{0, "number"}, {0, "missing"}, {1, "sysref"}, {-1, "sysref"}})
        EXPECT_TRUE(sslUserMng::GetUserDataObject<sysUSER>(userIdx, dsSTRID(key)).IsEmpty()) << userIdx << key;
}

}   // namespace
}   // namespace usertest
