// The player's game information: the marker goes 1.6 out along the
// player's own gravity up (a player on a wall gets it out from the wall; a
// zero gravity leaves it at the feet and answers false), and both target
// filters pass over an object a gravity link holds until it is released.
#include "game/player/plr_game_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/col/cdt_filter.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// The tests build players and enemies from classes derived at run time, each with an "info"
// property of the class under test and a gravity body whose direction the test picks. The gravity,
// fireable and game information classes must be registered before Owner derives an entity, since
// the property text names its class by string.
class PlrGameInfo : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(plrRegisterGameInfo());
    }
    // RemoveAll is followed by a NextFrame before the base fixture is torn down, so the entities
    // are dealt with while what it set up still stands.
    void TearDown() override
    {
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    // A started entity with a game information of that class and keys,
    // and a gravity property pulling along `gravity`.
    entENTITY* Owner(const char* type, const std::string& keys, const m3dV& gravity, propGRAVITY** out = nullptr)
    {
        // The counter gives each call its own class and entity name (t_plr_info1, then
        // t_plr_info2), so a test may call Owner several times without deriving one class twice.
        const std::string cls = "t_plr_info" + std::to_string(++m_classes);
        Derive(cls.c_str(), "entity",
               "properties {\n info { type = \"" + std::string(type) + "\"\n" + keys + "\n }\n}\n");
        entENTITY* owner = StartEntity(cls.c_str(), cls.c_str());
        // EXPECT and a return by hand, because a failing ASSERT returns without a value and cannot
        // stand in a function that returns a pointer. On this path `out` is not written, so the
        // caller sets its pointer to null first.
        EXPECT_NE(owner, nullptr);
        if (!owner)
            return nullptr;
        propGRAVITY* property = gravity_test::AddGravity(owner, {0.0f});
        EXPECT_NE(property, nullptr);
        // SetGravity replaces the zero magnitude the body was added with, so the direction and
        // strength come from the test's vector alone.
        if (property)
            property->GetBody0()->SetGravity(gravity);
        if (out)
            *out = property;
        return owner;
    }

    int m_classes = 0;
};

TEST_F(PlrGameInfo, TheMarkerFollowsThePlayersOwnGravity)
{
    // The expected offset is 1.6 times the unit vector against gravity: (-9.8, 0, 0) gives up (1,
    // 0, 0) and so (1.6, 0, 0). The strength does not count, as the ceiling case shows: a pull of
    // only 4 along +y still gives a full -1.6.
    const struct {
        const char* name;
        m3dV gravity;
        m3dV expected;   // from the feet at (2, 3, 4)
        bool answer;
    } cases[] = {
        {"on the floor", {0, -9.8f, 0}, {0, 1.6f, 0}, true},
        {"on a wall to its -x", {-9.8f, 0, 0}, {1.6f, 0, 0}, true},
        {"on the ceiling", {0, 4.0f, 0}, {0, -1.6f, 0}, true},
        {"weightless", {0, 0, 0}, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entENTITY* player = Owner(plrGAME_INFO_CLASS, "", c.gravity);
        ASSERT_NE(player, nullptr);
        // Three different coordinates, none of them zero, so a point measured from the origin or
        // with swapped axes cannot pass.
        player->GetInstance()->SetPosition(m3dV{2, 3, 4});
        propGAME_INFO* info = propFindGameInfoProperty(player);
        ASSERT_NE(dynamic_cast<plrGAME_INFO*>(info), nullptr);
        m3dV point;
        m3dV direction;
        // The point is checked whatever the answer, since the weightless case must still fill it
        // with the feet (2, 3, 4). The direction is checked only after true, and then must have
        // unit length.
        EXPECT_EQ(info->GetTargetPoint(point, direction), c.answer);
        EXPECT_NEAR(point.x, 2.0f + c.expected.x, 1e-4f);
        EXPECT_NEAR(point.y, 3.0f + c.expected.y, 1e-4f);
        EXPECT_NEAR(point.z, 4.0f + c.expected.z, 1e-4f);
        if (c.answer) {
            EXPECT_NEAR(direction.Length(), 1.0f, 1e-4f);
        }
    }
}

TEST_F(PlrGameInfo, TheKindSearchFindsTheGamesClassAndTheEnginesKeepsItsPlacement)
{
    // Gravity pulls along -x here, so the player's class would put the marker at x 1.6. The plain
    // class must leave x at 0 and go 0.2 up the y axis, which shows that it does not follow the
    // body's gravity.
    entENTITY* plain = Owner("game_info", "", {-9.8f, 0, 0});
    ASSERT_NE(plain, nullptr);
    plain->GetInstance()->SetPosition(m3dV{0, 0, 0});
    propGAME_INFO* info = propFindGameInfoProperty(plain);
    ASSERT_NE(info, nullptr);
    // The search returns both classes through the common base, so the cast is what tells them
    // apart: null here, not null for the player in the test above.
    EXPECT_EQ(dynamic_cast<plrGAME_INFO*>(info), nullptr);
    m3dV point;
    m3dV direction;
    EXPECT_TRUE(info->GetTargetPoint(point, direction));
    EXPECT_NEAR(point.y, 0.2f, 1e-5f);
    EXPECT_NEAR(point.x, 0.0f, 1e-5f);
}

TEST_F(PlrGameInfo, BothFiltersPassOverAnEnemyTheGravityLinkHolds)
{
    entENTITY* player = Owner(plrGAME_INFO_CLASS, "", {0, -9.8f, 0});
    propGRAVITY* enemyGravity = nullptr;
    entENTITY* enemy = Owner("game_info", "isCursorColorizeTarget = true", {0, -9.8f, 0}, &enemyGravity);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(enemyGravity, nullptr);
    enemy->GetInstance()->SetGroups(0x4);
    propGAME_INFO* info = propFindGameInfoProperty(player);
    ASSERT_NE(info, nullptr);
    // The create calls hand over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<cdtFILTER> colorize(info->CreateColorizeFilter(nullptr));
    std::unique_ptr<cdtFILTER> shield(info->CreateShieldFilter(nullptr));
    ASSERT_NE(colorize, nullptr);
    ASSERT_NE(shield, nullptr);
    objINSTANCE* target = enemy->GetInstance();
    // Both filters must accept the enemy before the link exists, otherwise the refusals below
    // would prove nothing.
    EXPECT_TRUE(colorize->AcceptInstance(target));
    EXPECT_TRUE(shield->AcceptInstance(target));

    gravBODY* body = enemyGravity->GetBody0();
    // The player becomes the master of the link on the enemy's body. The filters were made before
    // this and are not made again, so they have to look the link up in each test and not when they
    // are created.
    enemyGravity->ConnectManipulator(player, body);
    ASSERT_EQ(enemyGravity->GetConnectedMaster(), player);
    EXPECT_FALSE(colorize->AcceptInstance(target));
    EXPECT_FALSE(shield->AcceptInstance(target));
    // The engine's own filters know nothing of the link.
    propGAME_INFO* engineInfo = propFindGameInfoProperty(enemy);
    std::unique_ptr<cdtFILTER> plainShield(engineInfo->CreateShieldFilter(nullptr));
    EXPECT_TRUE(plainShield->AcceptInstance(target));

    enemyGravity->DisconnectManipulatorLink(body);
    EXPECT_TRUE(colorize->AcceptInstance(target));
    EXPECT_TRUE(shield->AcceptInstance(target));
    // A field the caller changes reaches the wrapped test.
    shield->ignoredInstance = target;
    // The link is gone and this same filter accepted the target a moment ago, so the refusal can
    // come only from the ignored instance.
    EXPECT_FALSE(shield->AcceptInstance(target));
}

}   // namespace
