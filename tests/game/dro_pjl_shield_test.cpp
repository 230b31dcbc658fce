// The game's tracer and swarm rocket pass their launcher's shield: a
// shooter without a shield flies as the parent does, another character's
// shield is not passed, a destroyed shield is forgotten, and a failed
// launch stays failed.
#include "game/fx/dro_pjl_shield.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dsp_desc.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/player/ws_shields.h"
#include "game/fx/dro_pjl_swarm_rocket.h"
#include "game/fx/dro_pjl_tracer.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PJL_SHIELD_QUIET_DSP final : public dspDESC {};

class DroPjlShield : public entity_test::EntityTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(pjlRegister());
        ASSERT_TRUE(droRegisterProjectiles());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.05f);
        RegisterClass<PJL_SHIELD_QUIET_DSP>("t_quiet", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(wsCreateShieldsManager());
        m_shields = wsGetShieldsManager();
        ASSERT_NE(m_shields, nullptr);
        m_shooter = StartEntity("entity", "shooter");
        m_other = StartEntity("entity", "other");
        m_shield = StartEntity("entity", "shield");
        m_otherShield = StartEntity("entity", "other_shield");
    }
    void TearDown() override
    {
        wsReleaseShieldsManager();
        dspDestroyDispatcherRegistry();
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }
    // A started projectile of the class under test fired by `shooter`;
    // null when its start is refused (`withLaunch` false: no launch record).
    pjlBASE* Launch(entENTITY* shooter, bool withLaunch = true)
    {
        auto* projectile = dynamic_cast<pjlBASE*>(Make(GetParam(), "shot"));
        if (!projectile)
            return nullptr;
        pjlLAUNCH launch;
        launch.velocity = m3dV{20.0f, 0.0f, 0.0f};
        launch.dispatcherName = dsSTRING("t_quiet");
        launch.shooter = shooter;
        if (!iaMANAGER::Get().StartObject(projectile, withLaunch ? reinterpret_cast<intptr_t>(&launch) : 0)) {
            delete projectile;
            return nullptr;
        }
        return projectile;
    }
    static int Ignores(pjlBASE& projectile, const entENTITY* entity)
    {
        physPOINT_MOVER* mover = projectile.GetMover();
        auto* filter = mover ? dynamic_cast<physPOINT_FILTER*>(mover->GetFilter()) : nullptr;
        int count = 0;
        if (filter)
            for (const dsWEAK_REF<entENTITY>& entry : filter->ignored)
                count += entry.Get() == entity ? 1 : 0;
        return count;
    }

    phystest::TEST_WORLD m_world;
    wsSHIELDS_MANAGER* m_shields = nullptr;
    entENTITY* m_shooter = nullptr;
    entENTITY* m_other = nullptr;
    entENTITY* m_shield = nullptr;
    entENTITY* m_otherShield = nullptr;
};

TEST_P(DroPjlShield, TheClassIsTheParentsWithItsDescription)
{
    BRAND_ENTRY* entry = brand->FindDesc(GetParam());
    ASSERT_NE(entry, nullptr);
    const std::string parent = std::string(GetParam()) == droPJL_TRACER_CLASS ? "ws_pjl_tracer" : "ws_pjl_swarm_rocket";
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_EQ(std::string(entry->parent->name.CStr()), parent);
    EXPECT_TRUE(droRegisterProjectiles()) << "once";
}

TEST_P(DroPjlShield, WithoutAShieldItFliesAsTheParent)
{
    pjlBASE* shot = Launch(m_shooter);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(Ignores(*shot, m_shooter), 1) << "the parent's own exception";
    EXPECT_EQ(Ignores(*shot, m_shield), 0);
    EXPECT_EQ(Ignores(*shot, m_otherShield), 0);
}

TEST_P(DroPjlShield, OnlyTheShootersOwnShieldIsPassedOnce)
{
    m_shields->RegisterShield(m_otherShield, m_other);
    m_shields->RegisterShield(m_shield, m_shooter);
    pjlBASE* shot = Launch(m_shooter);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(Ignores(*shot, m_shield), 1);
    EXPECT_EQ(Ignores(*shot, m_otherShield), 0) << "another character's";
    EXPECT_FALSE(droIgnoreLauncherShield(*shot, nullptr));
    pjlLAUNCH again;
    again.shooter = m_shooter;
    EXPECT_TRUE(droIgnoreLauncherShield(*shot, &again));
    EXPECT_EQ(Ignores(*shot, m_shield), 1) << "not twice";

    // A shot without a shooter passes no shield, not even one whose user
    // is gone.
    m_shields->RegisterShield(m_otherShield, m_otherShield);
    iaMANAGER::Get().RemoveObject(m_other, nullptr);
    pjlBASE* stray = Launch(nullptr);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(Ignores(*stray, m_otherShield), 0);
}

TEST_P(DroPjlShield, ADestroyedShieldIsNotPassedAndForgotten)
{
    m_shields->RegisterShield(m_shield, m_shooter);
    iaMANAGER::Get().RemoveObject(m_shield, nullptr);
    iaMANAGER::Get().Purge();
    pjlBASE* shot = Launch(m_shooter);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(m_shields->Count(), 0);
}

TEST_P(DroPjlShield, ALaunchTheParentRefusesStaysRefused)
{
    // The swarm rocket refuses a start without a launch record; the tracer
    // starts as a plain point, with nothing to ignore.
    m_shields->RegisterShield(m_shield, m_shooter);
    pjlBASE* shot = Launch(m_shooter, false);
    if (std::string(GetParam()) == droPJL_SWARM_ROCKET_CLASS) {
        EXPECT_EQ(shot, nullptr);
    } else {
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(Ignores(*shot, m_shield), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, DroPjlShield, ::testing::Values(droPJL_TRACER_CLASS, droPJL_SWARM_ROCKET_CLASS));

}   // namespace
