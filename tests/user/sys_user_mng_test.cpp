/*
 * Drives the user layer from start-up to shut-down: how the one user gets its name and id, what
 * the manager, system interface and event broadcaster answer, and which events go out.
 * StartUserLayer brings up the shared objects behind sysGetEvents, sysGetUserManager and sysGetUI,
 * and the sysDestroy calls take them down again. The store's test user is set before start-up,
 * because the user takes its name and id from it then.
 */
#include "engine/user/sys_user_mng.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/user/sys_events.h"
#include "engine/user/sys_ui.h"
#include "engine/user/sys_user_id.h"
#include "engine/user/sys_user_pc.h"
#include "tests/support/text_shape.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

std::string Text(const dsSTRING& text) { return text.CStr(); }

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Login()
{
    // getpwuid returns null when the account has no entry; the name is then empty.
    const passwd* account = getpwuid(getuid());
    return account ? account->pw_name : "";
}

class SysUserTest : public USER_FIXTURE {};

TEST_F(SysUserTest, StartUpMakesTheOneActiveUserNamedAndIdentifiedByTheStore)
{
    struct CASE {
        bool store;
        const char* name;   // of the store user
        uint64_t id;
        int state;
        bool online;
        const char* idText;   // null: the kept id of "user.id"
    };
    // The store id becomes upper-case hex without leading zeros: 0x00ABCDEF0123 gives ABCDEF0123,
    // and 0 gives 0. An empty store name or a zero id still counts as a store user and does not
    // fall back to the login name or the kept id. The persona state decides whether the user is
    // online.
    const CASE cases[] = {
        {false, nullptr, 0, pltPERSONA_OFFLINE, false, nullptr},
        {true, "Ada", 0x00ABCDEF0123ull, pltPERSONA_ONLINE, true, "ABCDEF0123"},
        {true, "Bo", 0xFFFFFFFFFFFFFFFFull, pltPERSONA_OFFLINE, false, "FFFFFFFFFFFFFFFF"},
        {true, "", 0, pltPERSONA_ONLINE, true, "0"},
    };
    // Watched before start-up, since adding and activating the user fires during StartUserLayer.
    m_log.Watch({"sysUserAdded", "sysUserActivated", "sysUserDeactivated"});
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "no store");
        if (c.store)
            pltStoreSetTestUser(c.name, c.id, c.state);
        else
            pltStoreClearTestUser();
        StartUserLayer();
        const sysUSER_MNG* manager = sysGetUserManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->GetCount(), 1);
        const sysUSER::REF user = manager->GetUser(0);
        ASSERT_TRUE(user.Get());
        int index = -1;
        EXPECT_TRUE(user->GetIndex(index));
        EXPECT_EQ(index, 0);
        EXPECT_EQ(Text(user->GetName()), c.store ? c.name : Login());
        if (c.idText) {
            EXPECT_EQ(Text(user->GetId()), c.idText);
        } else {
            // Without a store the id is the generated one, with its third group in lower case, and
            // it is the same text the file holds.
            EXPECT_TRUE(tvxtest::MatchesShape(Text(user->GetId()), "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}"))
                << Text(user->GetId());
            EXPECT_EQ(ReadFile(SaveFolder() / sysUSER_ID_FILE_NAME), Text(user->GetId()) + "\n");
        }
        EXPECT_TRUE(user->IsActive() && user->IsSignedIn() && user->IsMultiplayerAllowed() &&
                    user->IsCommunicationsAllowed() && user->IsViewScoreboardAllowed());
        EXPECT_FALSE(user->IsGuest());
        EXPECT_EQ(user->IsOnline(), c.online);
        EXPECT_EQ(Text(user->GetIdentifyString()), Text(user->GetId()));
        EXPECT_EQ(Text(user->GetUIString()), Text(user->GetName()));
        EXPECT_TRUE(user->PlatformHookA());
        EXPECT_FALSE(user->HasSystemSettings());
        EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"sysUserAdded index=0", "sysUserActivated index=0"}));
        // Shut-down deactivates the user, which outlives the manager here.
        sysDestroyUI();
        sysDestroyUserManager();
        sysDestroyEvents();
        EXPECT_FALSE(user->IsActive() || user->IsSignedIn() || user->IsMultiplayerAllowed());
        EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"sysUserDeactivated index=0"}));
        EXPECT_EQ(sysGetUserManager(), nullptr);
    }
}

TEST_F(SysUserTest, WithoutAStoreIdTheKeptIdIsTheSameNextRun)
{
    std::filesystem::remove(SaveFolder() / sysUSER_ID_FILE_NAME);
    StartUserLayer();
    const std::string first = Text(sysGetUserManager()->GetUser(0)->GetId());
    // Destroying and creating only the manager stands for a new run: the new user must get its id
    // from the file made by the first.
    sysDestroyUserManager();
    ASSERT_TRUE(sysInitUserManager());
    EXPECT_EQ(Text(sysGetUserManager()->GetUser(0)->GetId()), first);
}

TEST_F(SysUserTest, TheStartUpCallsMakeEachObjectOnceAndNeedTheConfiguration)
{
    StartUserLayer();
    sysEVENTS* events = sysGetEvents();
    sysUSER_MNG* manager = sysGetUserManager();
    sysUI* ui = sysGetUI();
    ASSERT_TRUE(events && manager && ui);
    // A second start-up call keeps the existing objects and adds no second user.
    StartUserLayer();
    EXPECT_EQ(sysGetEvents(), events);
    EXPECT_EQ(sysGetUserManager(), manager);
    EXPECT_EQ(sysGetUI(), ui);
    EXPECT_EQ(manager->GetCount(), 1);
    // The manager goes first, so that the next call really has to create one. With the
    // configuration gone that creation fails; the configuration is made again at the end for
    // whatever runs after.
    sysDestroyUserManager();
    apConfigDestroyGlobal();
    EXPECT_FALSE(sysInitUserManager());
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg", true));
}

TEST_F(SysUserTest, IndicesOutsideTheUsersAnswerNothingAndChangeNothing)
{
    StartUserLayer();
    auto* manager = static_cast<sysUSER_MNG_PC*>(sysGetUserManager());
    m_log.Watch({"sysUserActivated", "sysUserDeactivated"});
    for (const int index : {-1, 1, 1000}) {
        EXPECT_TRUE(manager->GetUser(index).IsEmpty()) << index;
        manager->Activate(index);
        manager->Deactivate(index);
    }
    EXPECT_TRUE(EVENT_LOG::Take().empty());
    // A query that returns false leaves the output as it was, here 7.
    int wanted = 7;
    EXPECT_FALSE(manager->GetDefaultUserIndex(wanted));
    EXPECT_EQ(wanted, 7);
    // A second user takes the next index; activation fires each time.
    EXPECT_EQ(manager->AddUser(new sysUSER_PC(dsSTRING("second"))), 1);
    // User 1 is already active on the second call, yet the event goes out again, so listeners must
    // accept repeats.
    manager->Activate(1);
    manager->Activate(1);
    EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"sysUserActivated index=1", "sysUserActivated index=1"}));
}

TEST_F(SysUserTest, APlainUserAndTheSystemInterfaceCanDoNothing)
{
    // A default-made sysUSER answers no to each permission, gives empty texts and leaves the
    // output index alone; PlatformHookA is the exception and returns true.
    const sysUSER::REF plain = sysUSER::REF::Create();
    EXPECT_FALSE(plain->IsActive() || plain->IsSignedIn() || plain->IsOnline() || plain->IsMultiplayerAllowed() ||
                 plain->IsCommunicationsAllowed() || plain->IsViewScoreboardAllowed() || plain->IsGuest() ||
                 plain->HasSystemSettings());
    int index = 3;
    EXPECT_FALSE(plain->GetIndex(index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(plain->GetName().IsEmpty() && plain->GetId().IsEmpty() && plain->GetIdentifyString().IsEmpty() &&
                plain->GetUIString().IsEmpty());
    EXPECT_TRUE(plain->PlatformHookA());
    const dsVECTOR_PARAM_LIST::REF settings = plain->GetSystemSettings();
    ASSERT_TRUE(settings.Get());
    EXPECT_EQ(settings->Count(), 0);
    // Two plain users hand out one shared empty list, not a new one each.
    EXPECT_TRUE(settings.SharesWith(sysUSER::REF::Create()->GetSystemSettings()));

    StartUserLayer();
    sysUI* ui = sysGetUI();
    // None of these feature names, the empty one included, is offered or can be started.
    for (const char* feature : {"", "signin", "store", "keyboard"}) {
        EXPECT_FALSE(ui->HasSystemUI(dsSTRID(feature))) << feature;
        EXPECT_FALSE(ui->StartSystemUI(dsSTRID(feature), dsVECTOR_PARAM_LIST::REF::Create(), true)) << feature;
    }
    EXPECT_FALSE(ui->PlatformHookA() || ui->PlatformHookB());
}

// A handler that notes what the broadcaster hands it.
class NOTING_HANDLER final : public sysEVENT_HANDLER {
public:
    // Keeps the index only and ignores the parameters, which are null in the broadcasts below.
    void HandleEvent(int32_t eventIndex, const dsPARAM_LIST_VIEW*) override { seen.push_back(eventIndex); }
    std::vector<int32_t> seen;
};

TEST_F(SysUserTest, TheBroadcasterHandsEachEventToEveryHandlerInOrder)
{
    StartUserLayer();
    NOTING_HANDLER first, second;
    sysGetEvents()->AddHandler(&first);
    sysGetEvents()->AddHandler(&second);
    sysGetEvents()->AddHandler(nullptr);
    sysGetEvents()->Broadcast(4, nullptr);
    // first is removed between the broadcasts, so it sees 4 but not 5.
    sysGetEvents()->RemoveHandler(&first);
    sysGetEvents()->Broadcast(5, nullptr);
    EXPECT_EQ(first.seen, (std::vector<int32_t>{4}));
    EXPECT_EQ(second.seen, (std::vector<int32_t>{4, 5}));
    // Registering a name that is already known returns its existing index, so this checks that
    // each kind is tied to its own name.
    for (int kind = 0; kind < sysEVENT_COUNT; ++kind)
        EXPECT_EQ(sysEventIndex(sysEVENT_KIND(kind)),
                  dsEVENT_MGR::RegisterEventByText(sysEventName(sysEVENT_KIND(kind))));
    EXPECT_STREQ(sysEventName(sysEVENT_USER_STORAGE_DEVICE_LOST), "sysUserStorageDeviceLost");
}

}   // namespace
}   // namespace usertest
