// The game's registration list and its fixed order.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ssl/ssl_system.h"
#include "engine/world/ws_navaid_mng.h"
#include "game/app/dro_registration.h"
#include "game/cinematics/dro_vavozu_actor.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/player/dro_grenade_indicator.h"
#include "game/player/dro_kill_stats.h"
#include "game/player/dro_player_registration.h"

namespace {

// The list runs at start-up after the actor registries were made, as it
// does here.
TEST(droRegistration, TheGamesListRunsInItsFixedOrder)
{
    ASSERT_TRUE(iaRegisterActorClasses());
    // What the shared gameplay module registers before the game's list.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterWeapon());
    // The engine's human body states, which the game's quick-time states
    // follow in that registry.
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    ASSERT_TRUE(droRegisterVavozuActor());
    // The navigation aid manager the game publishes to scripts.
    ASSERT_TRUE(entRegisterEntityClasses());
    ASSERT_TRUE(wsNavAidInit(nullptr, nullptr));
    int count = 0;
    const wsREGISTRATION* list = droGetRegistrations(count);
    ASSERT_EQ(count, 35);
    EXPECT_EQ(std::string(list[0].name), "droRegisterAiBrains");
    EXPECT_EQ(std::string(list[11].name), "droRegisterNavAidManager");
    EXPECT_EQ(std::string(list[24].name), "droRegisterPhysicsCategories");
    EXPECT_EQ(std::string(list[32].name), "droRegisterProjectiles");
    EXPECT_EQ(std::string(list[33].name), "droRegisterCinematics");
    EXPECT_EQ(std::string(list[34].name), "droRegisterPathWalker");
    EXPECT_TRUE(wsRunRegistrations(list, count));
    // The cinematics system runs in the actor manager.
    ASSERT_NE(gsGetVavozuSys(), nullptr);
    EXPECT_FALSE(sslGetSystem()->FindObject(droNAVAID_MNG_OBJECT).IsNull());
    iaMANAGER::Get().RemoveAll();
    EXPECT_EQ(gsGetVavozuSys(), nullptr);
    EXPECT_EQ(wsGetNavAidMng(), nullptr);
    // The player's game information is the game's class under the engine's.
    ASSERT_NE(propGetBrand(), nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("plr_game_info"), nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("game_info"), nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("dro_path_walker"), nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("gravlink"), nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("prop_grap_mng"), nullptr);
    // The game's managers go as the application lets them go, so that no
    // later test meets this one's gravity or grenade indicator.
    droReleaseCoverSystem();
    droReleaseGrenadeIndicator();
    droReleaseKillStatMgr();
    droReleaseGravity();
    droReleaseGravityDomains();
    iaReleaseActorClasses();
}

}   // namespace
