// The game's flying-grenade notice: a grenade is listed where it flies,
// reaching every unit in range when no projectile's shooter threw it; an
// object without an instance is not listed.
#include "game/ai/dro_kv_ai.h"

#include <gtest/gtest.h>

#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class DroKvAi : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        m_system.dangers.Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    aiSYSTEM m_system;
};

TEST_F(DroKvAi, AFlyingGrenadeIsListedWhereItFliesWithoutAThrowerUnlessItHasNoInstance)
{
    entENTITY* grenade = StartEntity("entity", "grenade");
    ASSERT_NE(grenade, nullptr);
    grenade->GetInstance()->SetPosition(m3dV{2.0f, 0.0f, 3.0f});
    droNoticeFlyingGrenade(m_system.dangers, grenade);
    ASSERT_EQ(m_system.dangers.GetGrenades().Count(), 1);
    const aiGRENADE_DANGER& listed = m_system.dangers.GetGrenades()[0];
    EXPECT_EQ(listed.thrower.Get(), nullptr);
    EXPECT_NEAR(listed.launchPoint.x, 2.0f, 1e-4f);
    EXPECT_NEAR(listed.launchPoint.z, 3.0f, 1e-4f);
    EXPECT_NEAR(listed.throwerPoint.z, 3.0f, 1e-4f);

    // An actor without an instance has no place to fly from.
    iaIACTOR bare;
    droNoticeFlyingGrenade(m_system.dangers, &bare);
    droNoticeFlyingGrenade(m_system.dangers, nullptr);
    EXPECT_EQ(m_system.dangers.GetGrenades().Count(), 1);
}

}   // namespace
