// Aim point tracking: the smoothing, the deviation's quadrants, the sway
// and the chain of offsets, the flight-time lead, the aim walk, the
// contour-shooting offset.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ai/ai_aim.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class AiAim : public actor_test::IaActorTest {
protected:
    aiUNIT m_unit;
};

TEST_F(AiAim, SmoothingStopsOneShortThenBlendsByTheFrameTime)
{
    aiAIM_BATTLE aim(&m_unit);
    const m3dV origin = {0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(aim.Smooth(origin, 0.1f).Length(), 0.0f, 1e-6f);   // the first sample is taken

    // 10 away: tracked moves to 1 short (z = 9), then 9 x 0.9 + 10 x 0.1.
    const m3dV out = aim.Smooth({0.0f, 0.0f, 10.0f}, 0.1f);
    EXPECT_NEAR(out.z, 9.1f, 1e-4f);
    EXPECT_NEAR(aim.GetTracked().z, 9.1f, 1e-4f);

    for (float dt : {1.0f, 2.5f}) {
        const m3dV point = {3.0f, 0.0f, -40.0f};
        const m3dV taken = aim.Smooth(point, dt);
        EXPECT_NEAR((taken - point).Length(), 0.0f, 1e-5f) << dt;
        EXPECT_NEAR((aim.GetTracked() - point).Length(), 0.0f, 1e-5f) << dt;
    }
    aim.ResetSmoothing();
    EXPECT_NEAR(aim.Smooth({7.0f, 0.0f, 0.0f}, 0.1f).x, 7.0f, 1e-6f);
}

TEST_F(AiAim, TheDeviationDrawsOnlyTheWeightedQuadrants)
{
    aiAIM_DEVIATION deviation;
    deviation.Configure(0.0f, 10.0f, 10.0f, 0.0f);
    ASSERT_TRUE(deviation.IsEnabled());
    m3dGlobalRand() = m3dRAND{12345};
    int lower = 0;
    for (int i = 0; i < 1000; ++i) {
        float c = 0.0f, s = 0.0f, magnitude = 0.0f;
        deviation.RandomDir(c, s, magnitude);
        ASSERT_LE(s, 1e-6f) << i;   // 180 to 360 degrees
        lower += c < 0.0f ? 1 : 0;
        ASSERT_LT(magnitude, 10.0f);
    }
    EXPECT_GT(lower, 400);   // both halves, about evenly
    EXPECT_LT(lower, 600);

    aiAIM_DEVIATION off;
    off.Configure(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(off.IsEnabled());
    const m3dV dir = {0.0f, 0.0f, 1.0f};
    EXPECT_NEAR((off.DeviateDirection(dir, {0.0f, 1.0f, 0.0f}) - dir).Length(), 0.0f, 1e-6f);

    // A fixed magnitude of 2 moves a vector by 2 sideways.
    aiAIM_DEVIATION fixed;
    fixed.flags = aiAIM_DEVIATION::FIXED_MAGNITUDE;
    fixed.Configure(2.0f, 2.0f, 2.0f, 2.0f);
    const m3dV v = {0.0f, 0.0f, 20.0f};
    EXPECT_NEAR((fixed.DeviateVector({0.0f, 1.0f, 0.0f}, v) - v).Length(), 2.0f, 1e-4f);
}

TEST_F(AiAim, TheOffsetsFollowTheirRecordsAndATimedOutSwayAddsNothing)
{
    aiAIM_BATTLE aim(&m_unit);
    aiAIM_STATE& record = m_unit.GetState().aim;
    struct CASE {
        const char* what;
        void (*set)(aiAIM_STATE&);
        float dy;
    };
    const CASE cases[] = {
        {"nothing", [](aiAIM_STATE&) {}, 0.0f},
        {"height", [](aiAIM_STATE& r) { r.heightOffset = 0.25f; }, 0.25f},
        {"crouched near",
         [](aiAIM_STATE& r) {
             r.flags |= aiAIM_STATE::CROUCHED;
             r.aimDist = 2.0f;
         },
         0.5f},
        {"aim height", [](aiAIM_STATE& r) { r.aimHeight = 1.5f; }, 1.5f},
        {"a sway run out",
         [](aiAIM_STATE& r) {
             r.sway.frequency = 2.0f;
             r.sway.timer = 0.0f;
             r.sway.a2 = 5.0f;
             r.sway.hitDir = {0.0f, 0.0f, 1.0f};
         },
         0.0f},
        {"a sway running",
         [](aiAIM_STATE& r) {
             r.sway.frequency = 2.0f;
             r.sway.timer = 0.6f;   // 0.5 after this frame
             r.sway.a2 = 1.0f;
             r.sway.hitDir = {0.0f, 0.0f, 1.0f};
         },
         0.5f},
    };
    for (const CASE& c : cases) {
        record = aiAIM_STATE();
        c.set(record);
        m3dV look = {0.0f, 0.0f, 10.0f}, point = look;
        aim.OnAimPoint(look, point, 0.1f);
        EXPECT_NEAR(look.y, c.dy, 1e-4f) << c.what;
        EXPECT_NEAR(point.y, c.dy, 1e-4f) << c.what;
    }
}

TEST_F(AiAim, TheBattleAimHandsItsPointsToTheUnit)
{
    aiAIM_BATTLE aim(&m_unit);
    aiAIM_STATE& record = m_unit.GetState().aim;
    record.flags = aiAIM_STATE::HOLD;
    record.mode = 2;
    record.remembered = {1.0f, 2.0f, 3.0f};
    m3dV point;
    ASSERT_TRUE(aim.ComputePoint(point));
    EXPECT_NEAR((point - record.remembered).Length(), 0.0f, 1e-6f);

    // Without an enemy the unit looks ahead: 5000 along its forward axis,
    // and that first point is kept.
    m_unit.GetState().forward = {1.0f, 0.0f, 0.0f};
    aim.Update(0.1f);
    EXPECT_EQ(record.flags & aiAIM_STATE::HOLD, 0u);
    EXPECT_NEAR(m_unit.GetLookPoint().x, 5000.0f, 1e-2f);
    EXPECT_NE(record.flags & aiAIM_STATE::LOOKED_AHEAD, 0u);
    EXPECT_NEAR(m_unit.GetFirstAimPoint().x, 5000.0f, 1e-2f);

    record.flags = aiAIM_STATE::HOLD;
    record.mode = 9;
    EXPECT_FALSE(aim.ComputePoint(point));
}

// The aim record follows the unit's enemy: held on its points while it is
// seen, on the point last seen while it is not, let go when it is gone;
// a new hold takes the enemy's point at once (no smoothing from the
// look-ahead point).
TEST_F(AiAim, TheAimHoldsTheEnemyItSeesAndLetsGoWhenItIsGone)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    {
        aiUNIT enemy;
        enemy.SetPosition({0.0f, 0.0f, 10.0f});
        m_unit.InitSubsystems();
        ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &enemy, true, nullptr));
        aiSTATE& state = m_unit.GetState();
        aiAIM_STATE& record = state.aim;
        const auto seeAt = [&](const m3dV& at) {
            state.enemyFlags |= aiENEMY_SIGHTING;
            state.enemy.distance = at.Length();
            state.enemy.aimPoints.valid = true;
            state.enemy.aimPoints.point[0] = at;
            state.enemy.aimPoints.point[2] = at + m3dV{0.0f, 1.0f, 0.0f};
        };
        aiAIM_BATTLE aim(&m_unit);
        aim.Update(0.1f);   // the look-ahead point first
        seeAt({0.0f, 0.0f, 10.0f});
        aim.Update(0.1f);
        EXPECT_NE(record.flags & aiAIM_STATE::HOLD, 0u);
        EXPECT_EQ(record.mode, 0);
        EXPECT_NEAR(record.aimDist, 10.0f, 1e-5f);
        EXPECT_NEAR((m_unit.GetAimPoint() - m3dV{0.0f, 1.0f, 10.0f}).Length(), 0.0f, 1e-5f);
        // Near by the first point is taken.
        seeAt({0.0f, 0.0f, 2.0f});
        aim.Update(1.0f);
        EXPECT_NEAR((m_unit.GetAimPoint() - m3dV{0.0f, 0.0f, 2.0f}).Length(), 0.0f, 1e-5f);

        // Out of sight: the point last seen, whatever the points do.
        state.enemyFlags &= ~aiENEMY_IN_SIGHT;
        state.enemy.aimPoints.point[2] = {50.0f, 0.0f, 0.0f};
        aim.Update(1.0f);
        EXPECT_EQ(record.mode, 2);
        EXPECT_NEAR((m_unit.GetAimPoint() - m3dV{0.0f, 1.0f, 2.0f}).Length(), 0.0f, 1e-5f);

        // Unknown, or idle: let go.
        for (const uint32_t flags : {0u, uint32_t(aiENEMY_SIGHTING | aiENEMY_IDLE)}) {
            state.enemyFlags = flags;
            aim.Update(0.1f);
            EXPECT_EQ(record.flags & aiAIM_STATE::HOLD, 0u) << flags;
            EXPECT_GT(m_unit.GetAimPoint().z, 4000.0f) << flags;
        }
        // Taken again: the enemy's point itself, not a blend from ahead.
        state.enemyFlags = 0;
        seeAt({0.0f, 0.0f, 10.0f});
        aim.Update(0.1f);
        EXPECT_NEAR((m_unit.GetAimPoint() - m3dV{0.0f, 1.0f, 10.0f}).Length(), 0.0f, 1e-5f);

        aiENEMY_CONTROLLER::ClearEnemy(m_unit);
        aim.Update(0.1f);
        EXPECT_EQ(record.flags & aiAIM_STATE::HOLD, 0u);
    }
    aiSetSystem(nullptr);
}

// Within the unit's frame the aim follows the enemy tracker: it aims at the
// points the tracker found this frame, not at the last frame's (the enemy
// walks and the tracker draws a new aim height each frame).
TEST_F(AiAim, TheAimTakesTheEnemyPointsOfTheSameFrame)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    {
        aiUNIT enemy;
        m_unit.InitSubsystems();
        m_unit.GetSubsystems().aim.Reset(new aiAIM_BATTLE(&m_unit));
        m_unit.GetSubsystems().vision.Reset();   // the enemy stays seen
        ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &enemy, true, nullptr));
        aiSTATE& state = m_unit.GetState();
        state.enemyFlags |= aiENEMY_GIVEN;   // a neutral enemy counts when given
        m3dGlobalRand() = m3dRAND{4242};
        for (int frame = 0; frame < 5; ++frame) {
            enemy.SetPosition({float(frame), 0.0f, 20.0f});
            state.visibility = 100;
            m_unit.GetSubsystems().FrameUpdate(0.1f);
            ASSERT_NE(state.aim.flags & aiAIM_STATE::HOLD, 0u) << frame;
            ASSERT_EQ(state.aim.mode, 0) << frame;
            EXPECT_NEAR((state.aim.enemyFar - state.enemy.aimPoints.point[2]).Length(), 0.0f, 1e-5f) << frame;
            EXPECT_NEAR(state.aim.enemyFar.x, float(frame), 1e-5f) << frame;
        }
        aiENEMY_CONTROLLER::ClearEnemy(m_unit);
    }
    aiSetSystem(nullptr);
}

// A weapon host whose current strike fires projectiles of a set speed.
class PROJECTILE_HOST : public aiWEAPON_HOST {
public:
    aiPROJECTILE_DATA ProjectileData(const aiWEAPON_SLOT&) const override { return data; }
    aiPROJECTILE_DATA data;
};

// The lead: the aim point goes ahead of a crossing target by the target's
// speed times the shot's flight time, across the up axis only, and not at
// all where the shot is not slow enough to need it.
TEST_F(AiAim, ASlowShotLeadsACrossingTargetByItsFlightTime)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    {
        aiUNIT target;
        target.SetPosition({0.0f, 0.0f, 20.0f});
        m_unit.InitSubsystems();
        ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &target, false, nullptr));
        PROJECTILE_HOST host;
        aiWEAPON_USER& weapons = m_unit.GetWeaponUser();
        weapons.SetHost(&host);
        iaIACTOR gun;
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        strike->name = dsSTRID("rocket");
        const int32_t slot = weapons.AddSlot(0, strike, &gun);
        uint32_t strikeFlags = 0;
        ASSERT_TRUE(weapons.StartStrike(aiSTRIKE_REQUEST{slot, {}}, strikeFlags));
        aiAIM_BATTLE aim(&m_unit);
        aiAIM_STATE& record = m_unit.GetState().aim;

        struct CASE {
            const char* what;
            float distance;   // of the target along z
            m3dV velocity;    // the target's
            float speed;      // the shot's; 0: no projectile data
            float lead;       // the expected lead along x
        };
        // Crossing at 3 per second 20 away, a shot of 30 meets it after
        // t = 20 / sqrt(30^2 - 3^2): the lead is 3 t.
        const float t20 = 20.0f / std::sqrt(900.0f - 9.0f);
        const float t60 = 60.0f / std::sqrt(2500.0f - 9.0f);
        const CASE cases[] = {
            {"crossing", 20.0f, {3.0f, 0.0f, 0.0f}, 30.0f, 3.0f * t20},
            {"crossing, 60 away", 60.0f, {3.0f, 0.0f, 0.0f}, 50.0f, 3.0f * t60},
            {"rising: nothing across the up axis", 20.0f, {0.0f, 3.0f, 0.0f}, 30.0f, 0.0f},
            {"closer than 5", 4.0f, {3.0f, 0.0f, 0.0f}, 30.0f, 0.0f},
            {"beyond 65 and 1.2 s of flight", 70.0f, {3.0f, 0.0f, 0.0f}, 50.0f, 0.0f},
            {"no projectile", 20.0f, {3.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
            {"faster than the shot", 20.0f, {40.0f, 0.0f, 0.0f}, 30.0f, 0.0f},
        };
        for (const CASE& c : cases) {
            record = aiAIM_STATE();
            record.flags = aiAIM_STATE::HOLD;
            target.GetState().velocity = c.velocity;
            host.data = aiPROJECTILE_DATA{c.speed > 0.0f, c.speed, 0.0f};
            const m3dV point = {0.0f, 0.0f, c.distance};
            m3dV look = point, shot = point;
            aim.OnAimPoint(look, shot, 0.1f);
            EXPECT_NEAR(shot.x, c.lead, 1e-4f) << c.what;
            EXPECT_NEAR(look.x, c.lead, 1e-4f) << c.what;
            EXPECT_NEAR(shot.y, 0.0f, 1e-4f) << c.what;
            EXPECT_NEAR(aim.GetLeadAim().x, c.lead, 1e-4f) << c.what;
        }
        // Without a held enemy the unit does not lead.
        record = aiAIM_STATE();
        target.GetState().velocity = {3.0f, 0.0f, 0.0f};
        host.data = aiPROJECTILE_DATA{true, 30.0f, 0.0f};
        m3dV look = {0.0f, 0.0f, 20.0f}, shot = look;
        aim.OnAimPoint(look, shot, 0.1f);
        EXPECT_NEAR(shot.x, 0.0f, 1e-6f);
        weapons.SetHost(nullptr);
        aiENEMY_CONTROLLER::ClearEnemy(m_unit);
        m_unit.GetSubsystems().Clear();
    }
    system.GetTargets().Clear();
    aiSetSystem(nullptr);
}

// The aim walk: from the target plus its start offset onto the target at
// the speed curve's rate, then (without repeat) the end: the remembered
// point's offset, and finished when the final timer runs out.
TEST_F(AiAim, TheAimWalksFromItsStartPointToTheTargetOverItsTime)
{
    aiAIM_BATTLE aim(&m_unit);
    aiAIM_STATE& record = m_unit.GetState().aim;
    aiAIM_STATE::WALK& walk = record.walk;
    const m3dV target = {0.0f, 0.0f, 20.0f};
    record.remembered = target + m3dV{0.0f, 0.5f, 0.0f};
    walk.enabled = true;
    walk.restart = true;
    walk.startOffset = {4.0f, 0.0f, 0.0f};
    ASSERT_TRUE(m3dSplineFromText("0;2|10;2", walk.speed.spline));   // 2 per second: 2 s to walk 4
    walk.finalTimer = 0.25f;
    const float dt = 0.125f;
    float t = 0.0f;
    m3dV look, shot;
    while (walk.state == aiAIM_STATE::WALK::APPROACH && t < 5.0f) {
        look = shot = target;
        aim.OnAimPoint(look, shot, dt);
        t += dt;
        if (walk.state == aiAIM_STATE::WALK::APPROACH) {
            ASSERT_NEAR(shot.x, 4.0f - 2.0f * t, 1e-4f) << t;
            ASSERT_NEAR((look - shot).Length(), 0.0f, 1e-6f) << t;
        }
    }
    EXPECT_NEAR(t, 2.0f, 1e-4f);
    EXPECT_NEAR((shot - target).Length(), 0.0f, 1e-4f);
    EXPECT_EQ(walk.state, aiAIM_STATE::WALK::END);
    EXPECT_NEAR((walk.finalOffset - m3dV{0.0f, 0.5f, 0.0f}).Length(), 0.0f, 1e-5f);
    // The end holds the remembered point until the final timer runs out.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_FALSE(walk.finished) << frame;
        look = shot = target;
        aim.OnAimPoint(look, shot, dt);
        EXPECT_NEAR((shot - record.remembered).Length(), 0.0f, 1e-5f) << frame;
    }
    EXPECT_TRUE(walk.finished);
    look = shot = target;
    aim.OnAimPoint(look, shot, dt);
    EXPECT_NEAR((shot - target).Length(), 0.0f, 1e-6f);
}

// With repeat the walk holds on the target while the unit is ready and
// holds its enemy, circling within the figure's amplitude; it waits while
// not ready, and ends when the enemy is let go, blending from the figure
// to the remembered point.
TEST_F(AiAim, ARepeatedWalkHoldsOnTheTargetUntilTheUnitLetsGo)
{
    aiAIM_BATTLE aim(&m_unit);
    aiAIM_STATE& record = m_unit.GetState().aim;
    aiAIM_STATE::WALK& walk = record.walk;
    const m3dV target = {0.0f, 0.0f, 20.0f};
    record.flags = aiAIM_STATE::HOLD | aiAIM_STATE::WALK_READY;
    record.remembered = target;
    record.aimDist = 20.0f;
    walk.enabled = walk.repeat = walk.restart = true;
    walk.startOffset = {0.5f, 0.0f, 0.0f};
    ASSERT_TRUE(m3dSplineFromText("0;10|10;10", walk.speed.spline));
    walk.amplitude = 0.25f;
    walk.phase[1] = 1.0f;
    walk.threshold = 100.0f;
    walk.blendTime = 0.5f;
    m3dV look = target, shot = target;
    aim.OnAimPoint(look, shot, 0.1f);   // 1 per frame: arrives
    ASSERT_EQ(walk.state, aiAIM_STATE::WALK::HOLD);
    for (int frame = 0; frame < 20; ++frame) {
        look = shot = target;
        aim.OnAimPoint(look, shot, 0.1f);
        ASSERT_EQ(walk.state, aiAIM_STATE::WALK::HOLD) << frame;
        ASSERT_LE((shot - target).Length(), 0.25f * std::sqrt(2.0f) + 1e-5f) << frame;
        ASSERT_NEAR((shot - target).z, 0.0f, 1e-5f) << frame;   // across the line of fire
    }
    record.flags &= ~aiAIM_STATE::WALK_READY;
    aim.OnAimPoint(look, shot, 0.1f);
    EXPECT_EQ(walk.state, aiAIM_STATE::WALK::WAIT);
    record.flags &= ~aiAIM_STATE::HOLD;
    look = shot = target;
    aim.OnAimPoint(look, shot, 0.1f);
    ASSERT_EQ(walk.state, aiAIM_STATE::WALK::END);
    const m3dV figure = walk.lissajous;
    EXPECT_GT(figure.Length(), 1e-3f);
    // Half way through the blend: half the figure and half the final offset.
    look = shot = target;
    aim.OnAimPoint(look, shot, 0.25f);
    EXPECT_NEAR((shot - (target + figure * 0.5f + walk.finalOffset * 0.5f)).Length(), 0.0f, 1e-5f);
}

TEST_F(AiAim, TheContourOffsetNeedsAnEnemy)
{
    m_unit.GetState().aim.contour[0] = 1.0f;
    const m3dV none = aiContourShootingOffset(m_unit);
    EXPECT_NEAR(none.Length(), 0.0f, 1e-6f);
}

TEST_F(AiAim, TheContourOffsetPassesBesideTheTargetByItsQuartersDistance)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    m_unit.InitSubsystems();
    aiUNIT target;
    target.SetPosition({0.0f, 0.0f, 10.0f});
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &target, false, nullptr));
    aiSTATE& state = m_unit.GetState();
    state.position = {0.0f, 0.0f, 0.0f};
    state.up = {0.0f, 1.0f, 0.0f};
    m_unit.SetAimPoints({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f});
    m3dGlobalRand() = m3dRAND{777};
    // One quarter alone: every offset has its full distance, square to the
    // line of fire, and falls in that one quarter (the signs never change).
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (float& d : state.aim.contour)
            d = 0.0f;
        state.aim.contour[quarter] = 2.0f;
        int sideSign = 0, upSign = 0;
        for (int i = 0; i < 200; ++i) {
            const m3dV offset = aiContourShootingOffset(m_unit);
            ASSERT_NEAR(offset.Length(), 2.0f, 1e-4f) << quarter;
            ASSERT_NEAR(offset.z, 0.0f, 1e-4f) << quarter;
            const int s = offset.x > 1e-4f ? 1 : (offset.x < -1e-4f ? -1 : 0);
            const int u = offset.y > 1e-4f ? 1 : (offset.y < -1e-4f ? -1 : 0);
            if (s && sideSign) {
                ASSERT_EQ(s, sideSign) << quarter;
            }
            if (u && upSign) {
                ASSERT_EQ(u, upSign) << quarter;
            }
            sideSign = s ? s : sideSign;
            upSign = u ? u : upSign;
        }
    }
    // All four near zero: no offset.
    for (float& d : state.aim.contour)
        d = 0.0f;
    EXPECT_NEAR(aiContourShootingOffset(m_unit).Length(), 0.0f, 1e-6f);
    m_unit.GetSubsystems().Clear();
    system.GetTargets().Clear();
    aiSetSystem(nullptr);
}

}   // namespace
