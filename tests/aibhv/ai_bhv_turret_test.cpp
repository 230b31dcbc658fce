// The turret behaviour and commands: the aiming-limit test of the turret,
// the instant use with and without a name, the angle check at setup and in
// use, the turret search, and the shoot request's turret mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/aibhv/ai_bhv_turret.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

class AiBhvTurret : public smart_test::SmartTest {
protected:
    void SetUp() override
    {
        SmartTest::SetUp();
        m_gun = Turret("gun", m3dV{});
        ASSERT_NE(m_gun, nullptr);
        m_unit.SetPosition(m3dV{0.0f, 0.0f, 2.0f});
    }
    bool Has(const std::string& event) const
    {
        return std::find(m_unit.events.begin(), m_unit.events.end(), event) != m_unit.events.end();
    }
    bhvTURRET* OpenTurret() const
    {
        for (int32_t i = m_unit.stack->EntryCount() - 1; i >= 0; --i)
            if (auto* turret = dynamic_cast<bhvTURRET*>(m_unit.stack->Entry(i)); turret && turret->IsOpen())
                return turret;
        return nullptr;
    }
    // An enemy for the unit and its aim point.
    void AimAt(const m3dV& point)
    {
        m_unit.enemy = m_gun;
        m_unit.SetAimPoints(point, point);
    }

    entENTITY* m_gun = nullptr;
    void TearDown() override
    {
        m_owned.reset();
        SmartTest::TearDown();
    }
    // Gone before the actor classes are (its behaviours hold their types).
    std::unique_ptr<SMART_UNIT> m_owned = std::make_unique<SMART_UNIT>();
    SMART_UNIT& m_unit = *m_owned;
};

TEST_F(AiBhvTurret, TheTurretReachesPointsWithinItsYawRange)
{
    propTURRET_AIM* aim = propFindTurretAim(m_gun->GetContainer());
    ASSERT_NE(aim, nullptr);
    // Facing +z with the range -60 to 60 degrees; x is positive yaw.
    const struct CASE {
        m3dV point;
        bool reached;
    } cases[] = {
        {{0.0f, 0.0f, 10.0f}, true},  {{10.0f, 2.0f, 10.0f}, true},  {{-8.0f, 0.0f, 10.0f}, true},
        {{10.0f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, -10.0f}, false}, {{0.0f, 10.0f, 0.0f}, false},   // straight up
    };
    for (const CASE& c : cases)
        EXPECT_EQ(aim->CanAim(c.point), c.reached) << c.point.x << " " << c.point.y << " " << c.point.z;
    // Turned by 90 degrees, the range turns with it.
    m3dMATR turned;
    turned.SetRotationYDeg(90.0f);
    m_gun->GetInstance()->SetMatrix(turned);
    EXPECT_TRUE(aim->CanAim(m3dV{10.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(aim->CanAim(m3dV{0.0f, 0.0f, 10.0f}));
}

TEST_F(AiBhvTurret, TheInstantUseMovesTheUnitAndReportsTheWalkOnlyWithAName)
{
    Place("bench", "bench", m3dV{});
    EXPECT_FALSE(m_unit.UseTurretInstant("", "man", true, false));
    EXPECT_FALSE(m_unit.UseTurretInstant("bench", "man", true, false));   // no turret property
    EXPECT_EQ(m_unit.stack->EntryCount(), 0);

    ASSERT_TRUE(m_unit.UseTurretInstant("gun", "", true, false));
    EXPECT_TRUE(m_unit.events.empty());
    ASSERT_EQ(m_unit.stack->EntryCount(), 1);
    EXPECT_STREQ(m_unit.stack->Entry(0)->GetName(), "@via_UseTurret@");
    EXPECT_NEAR(m_unit.GetPosition().z, 1.0f, 1e-4f);   // at "sit", the nearer entry

    ASSERT_TRUE(m_unit.UseTurretInstant("gun", "man", true, true));
    EXPECT_STREQ(m_unit.stack->Entry(m_unit.stack->EntryCount() - 1)->GetName(), "man_TUR");
    EXPECT_TRUE(Has("OnBhvEnd man"));
    EXPECT_TRUE(Has("OnBhvEndSuccess man"));
}

TEST_F(AiBhvTurret, TheAngleCheckRefusesATurretThatCannotAimUnlessItIsOff)
{
    AimAt(m3dV{0.0f, 0.0f, -20.0f});   // behind the turret
    m_unit.UseTurretInstant("gun", "", true, false);
    m_unit.Frame();
    EXPECT_EQ(OpenTurret(), nullptr);

    m_unit.UseTurretInstant("gun", "", false, false);
    m_unit.Frame();
    bhvTURRET* turret = OpenTurret();
    ASSERT_NE(turret, nullptr);
    EXPECT_TRUE(turret->CanAim());
    EXPECT_NE(turret->TurretFlags() & bhvTURRET_NO_ANGLES, 0u);

    // Checked in use, a target out of reach sends "detach"; the body leaves
    // and the done test ends the behaviour.
    AimAt(m3dV{0.0f, 0.0f, 20.0f});
    m_unit.UseTurretInstant("gun", "", true, false);
    m_unit.body->flags = {"smart_obj", "turret"};
    m_unit.Frame();
    turret = OpenTurret();
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->State(), bhvSMART::IN_USE);
    EXPECT_NE(turret->TurretFlags() & bhvTURRET_IN_STATE, 0u);
    m_unit.body->events.clear();
    m_unit.Frame();
    EXPECT_EQ(m_unit.body->Count("detach"), 0);
    AimAt(m3dV{0.0f, 0.0f, -20.0f});
    m_unit.Frame();
    EXPECT_EQ(m_unit.body->Count("detach"), 1);
    m_unit.body->flags.clear();
    m_unit.Frame();
    EXPECT_EQ(OpenTurret(), nullptr);
}

TEST_F(AiBhvTurret, TheSearchNeedsAPositiveRadiusButNotWithinIt)
{
    iaMANAGER::Get().Flush();   // the walk sees the started actors
    EXPECT_TRUE(m_unit.FindBestTurret(0.0f, false).IsEmpty());
    EXPECT_TRUE(m_unit.FindBestTurret(-1.0f, false).IsEmpty());
    EXPECT_STREQ(m_unit.FindBestTurret(5.0f, false).CStr(), "gun");

    // A turret in use is skipped; the next is 50 m away.
    Turret("far_gun", m3dV{0.0f, 0.0f, 52.0f});
    iaMANAGER::Get().Flush();
    SMART_UNIT gunner;
    ASSERT_TRUE(smtFromActor(m_gun)->AttachNow(&gunner, smtENTRY_ID{dsSTRID(), dsSTRID("sit")}));
    EXPECT_STREQ(m_unit.FindBestTurret(5.0f, false).CStr(), "far_gun");

    // With the angle check a turret that cannot reach the target is skipped.
    AimAt(m3dV{0.0f, 0.0f, 0.0f});   // behind the far turret
    EXPECT_TRUE(m_unit.FindBestTurret(5.0f, true).IsEmpty());
    EXPECT_STREQ(m_unit.FindBestTurret(5.0f, false).CStr(), "far_gun");
}

TEST_F(AiBhvTurret, ItShootsInTurretModeAndNamesItsTypes)
{
    bhvTURRET turret(&m_unit);
    aiSHOOT_REQUEST request;
    turret.FillShootRequest(request);
    EXPECT_EQ(request.turretMode, 2);
    EXPECT_EQ(request.coverMode, 0);
    EXPECT_STREQ(turret.Tag(), "TURRET");
    EXPECT_STREQ(turret.DescTypeName(), "d_turret");
    EXPECT_STREQ(bhvBuiltInClassName(bhvTURRET_KIND), "bhvTURRET");
}

}   // namespace
