/*
 * Checks the user manager as other code sees it: the user it starts with, reads outside the user
 * list, the configuration each user index resolves to, and the event that tells of a change. The
 * fixture starts the data runtime, then the loader, then the manager, so a test begins with
 * exactly one user. Most checks go through the manager's static functions, while the event test
 * passes its result through two file-level variables because its handler is a plain function.
 */
#include "engine/user/gs_user_mng.h"

#include <gtest/gtest.h>

#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_loader.h"
#include "engine/user/cfg_user_vars.h"
#include "tests/support/data_runtime.h"

namespace {

int gChanges = 0;
// -100 stands for "no user told". It differs from -1, which the manager itself returns for an
// absent secondary user.
int gChangedUser = -100;

// An event without "userID" puts -100 back, so a lost parameter fails the comparison instead of
// leaving an older index standing.
void RecordChange(const dsEVENT* event)
{
    ++gChanges;
    const dsDATA* user = event->FindParam(dsSTRID("userID"));
    gChangedUser = user ? user->AsInt() : -100;
}

class UserMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_user"));
        psLoaderCreate();
        ASSERT_TRUE(sslUserMng::Create());
    }
    void TearDown() override
    {
        // The manager goes before the configurations and the loader, which were there before it.
        // GoogleTest also runs this after a failed ASSERT in SetUp.
        sslUserMng::Destroy();
        cfgResetUserConfigs();
        apReleaseBuiltinConfig();
        psLoaderDestroy();
    }
};

TEST_F(UserMngTest, TheManagerStartsWithOnePlainUser)
{
    sslUserMng* users = sslUserMng::Get();
    ASSERT_NE(users, nullptr);
    // A second Create succeeds and keeps the existing instance, so the pointer taken above stays
    // valid.
    EXPECT_TRUE(sslUserMng::Create());
    EXPECT_EQ(sslUserMng::Get(), users);
    EXPECT_EQ(users->GetUserCount(), 1);
    EXPECT_EQ(cfgGetUserCount(), 1);
    EXPECT_EQ(users->GetPrimaryUserIdx(), 0);
    EXPECT_EQ(users->GetSecondaryUserIdx(), -1);
    const dsDATA entry = sslUserMng::GetUserData(0, sysUserRefKey());
    sysUSER::REF user;
    ASSERT_TRUE(sysDataToUser(entry, user));
    EXPECT_FALSE(user->IsSignedIn());
    EXPECT_STREQ(sysUserRefKey().GetStr(), "sysref");
}

TEST_F(UserMngTest, UserDataOutsideTheUsersIsEmpty)
{
    sslUserMng* users = sslUserMng::Get();
    // With one user, 1 is the first index past the end. The index is streamed so that a failure
    // names its round.
    for (const int index : {-1, 1, 1000}) {
        EXPECT_TRUE(sslUserMng::GetUserData(index, sysUserRefKey()).IsEmpty()) << index;
        EXPECT_FALSE(users->GetUserDataList(index).Get()) << index;
    }
    EXPECT_TRUE(sslUserMng::GetUserData(0, dsSTRID("nothing")).IsEmpty());
    const sysUSER::REF second = sysUSER::REF::Create();
    EXPECT_EQ(users->AddUser(second), 1);
    EXPECT_EQ(cfgGetUserCount(), 2);
    EXPECT_TRUE(cfgIsUserSignedIn(1));
    sysUSER::REF stored;
    ASSERT_TRUE(sysDataToUser(sslUserMng::GetUserData(1, sysUserRefKey()), stored));
    EXPECT_TRUE(stored.SharesWith(second));
    // Destroying the manager gives up its reference to the second user. The static getter must
    // still answer with empty data when no manager exists.
    sslUserMng::Destroy();
    EXPECT_TRUE(sslUserMng::GetUserData(0, sysUserRefKey()).IsEmpty());
    EXPECT_EQ(second.GetRefCount(), 2);   // this handle and `stored`
}

TEST_F(UserMngTest, EveryUserConfigurationReadsTheBuiltInControls)
{
    sslUserMng::Get()->AddUser(sysUSER::REF::Create());
    struct CASE {
        const char* key;
        const char* layout;
    };
    const CASE cases[] = {
        {"Controls.input.inp_device_keyboard.contexts.game.layout", "default"},
        {"Controls.input.inp_device_gamepad_ps3.contexts.fly_camera.layout", "default"},
        {"Controls.split_screen_primary_input.inp_device_keyboard.contexts.game.layout",
         "split_screen_primary_default"},
        {"Controls.split_screen_secondary_input.inp_device_keyboard.contexts.game.layout",
         "split_screen_secondary_default"},
        {"Controls.split_screen_secondary_input.inp_device_mouse.contexts.game.layout", "default"},
    };
    // Users 0 and 1 exist, 5 and -1 do not, yet each must get a usable configuration.
    for (const int user : {0, 1, 5, -1}) {
        const apCONFIG* config = sslUserMng::GetUserConfig(user);
        ASSERT_NE(config, nullptr) << user;
        for (const CASE& c : cases) {
            dsSTRING layout;
            EXPECT_TRUE(config->GetString(c.key, layout)) << user << " " << c.key;
            EXPECT_STREQ(layout.CStr(), c.layout) << user << " " << c.key;
        }
        dsSTRING none;
        EXPECT_FALSE(config->GetString("Controls.split_screen_primary_input.inp_device_gamepad_xenon", none));
    }
    // Users without a configuration of their own share the default one.
    EXPECT_EQ(sslUserMng::GetUserConfig(1), sslUserMng::GetUserConfig(-1));
    EXPECT_EQ(sslUserMng::GetUserConfig(5), cfgGetDefaultUserConfig());
    EXPECT_NE(sslUserMng::GetUserConfig(0), cfgGetDefaultUserConfig());
}

TEST_F(UserMngTest, AConfigurationChangeIsTold)
{
    const int32_t event = dsEVENT_MGR::RegisterEventByText("gsUserConfigChanged");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(event, RecordChange, 0));
    // The counter outlives a single test, so it is zeroed before the event is fired.
    gChanges = 0;
    sslUserMng::FireUserConfigChanged(3);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gChanges, 1);
    EXPECT_EQ(gChangedUser, 3);
    dsEVENT_MGR::Unsubscribe(event, RecordChange, 0);
}

}   // namespace
