// Attack dispatchers: the keys of the three kinds and what a derived
// description inherits (the damage list, never "isScaleEE"), their
// reports, the projectile's start and its launch from the position hash,
// the thrown object's speed, and the instant hit that needs a hit.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/fx/ee_base.h"
#include "engine/m3d/m3d_point_hash.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Builds dispatcher descriptions from text and checks what comes out: the keys read, the report,
// the creation matrix, the launch values and the effects of an instant hit. SetUp registers the
// instant, projectile and thrown kinds under "dsp_base"; a test then derives its own named
// entries, and a later one can take an earlier one as its parent. The fixture holds a reference
// only to the description found last, so a test that still uses an earlier pointer relies on the
// registry to keep that description alive.
class AtkDisp : public ::testing::Test {
protected:
    void SetUp() override
    {
        apClearState(APP_STARTING);
        dmgREGISTRY::Get().Clear();
        ASSERT_TRUE(eeRegisterClasses(&m_endEffects));
        BRAND* registry = dspCreateDispatcherRegistry();
        RegisterClass<dspINST>("dsp_inst", "dsp_base", registry);
        RegisterClass<dspPJL>("dsp_pjl", "dsp_base", registry);
        RegisterClass<dspPHYS>("dsp_phys", "dsp_base", registry);
    }
    void TearDown() override
    {
        // The description in m_held is let go only with the fixture, after the registry is gone.
        dspDestroyDispatcherRegistry();
        dmgREGISTRY::Get().Clear();
    }
    // A dispatcher class derived from data under `parent`, found by name.
    template <class KIND>
    KIND* Derive(const char* name, const char* parent, const char* text)
    {
        const psSECTION section = m_loader.ParseText(dsSTRING(text), "x", "", "mem");
        EXPECT_NE(dspGetDispatcherRegistry()->DeriveDesc(name, parent, section), nullptr);
        // Held by the fixture so that the raw pointer returned here outlives this call; the next
        // Derive replaces it.
        m_held = dspFindDispatcher(name);
        // The cast gives null both for a name that was not found and for another kind. EXPECT_NE
        // only records that, so callers check the pointer before they use it.
        auto* found = dynamic_cast<KIND*>(m_held.Get());
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    BRAND m_endEffects{"end_effects", true};
    psLOADER m_loader;
    dsREF_PTR<dspDESC> m_held;
};

TEST_F(AtkDisp, ScaleSetsEveryAxisBeforeTheAxesAreRead)
{
    const dspPJL* pjl = Derive<dspPJL>("t_pjl", "dsp_pjl", "scale = 2\nscaleY = 3\nspeedIni = 40\nnamePjl = \"bolt\"");
    ASSERT_NE(pjl, nullptr);
    // "scale" fills all three axes with 2 and "scaleY" then replaces one, giving 2, 3, 2. With the
    // order reversed, Y would end as 2 as well.
    EXPECT_EQ(pjl->scaleX, 2.0f);
    EXPECT_EQ(pjl->scaleY, 3.0f);
    EXPECT_EQ(pjl->scaleZ, 2.0f);
    EXPECT_STREQ(pjl->name.CStr(), "t_pjl");
    EXPECT_STREQ(pjl->namePjl.CStr(), "bolt");
    // A class derived from it keeps what it does not name.
    const dspPJL* child = Derive<dspPJL>("t_pjl_child", "t_pjl", "scaleZ = 5");
    ASSERT_NE(child, nullptr);
    // The child's text has no "scale", and a missing key must leave the inherited axes alone: X
    // stays 2 while Z becomes 5.
    EXPECT_EQ(child->scaleX, 2.0f);
    EXPECT_EQ(child->scaleZ, 5.0f);
    EXPECT_EQ(child->speedIni, 40.0f);
}

TEST_F(AtkDisp, ADerivedDescriptionKeepsTheDamageListButNeverTheEndEffectScale)
{
    const dspPJL* base = Derive<dspPJL>("t_dmg", "dsp_pjl",
                                        "isScaleEE = true\ndamage = [ {\ndispatcher = \"dmg_point\"\namount = 5 }"
                                        " {\ndispatcher = \"dmg_sphere\"\nradius = 2 } ]");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->damages.Count(), 2);
    EXPECT_TRUE(base->isScaleEE);
    const dspPJL* kept = Derive<dspPJL>("t_dmg_kept", "t_dmg", "speedIni = 3");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->damages.Count(), 2);
    // Parent and child point at the same damage entry, so a change made in place through one would
    // show in the other.
    EXPECT_EQ(kept->damages.Get(0), base->damages.Get(0));   // shared
    EXPECT_FALSE(kept->isScaleEE);
    const dspPJL* none = Derive<dspPJL>("t_dmg_none", "t_dmg", "damage = [ ]");
    ASSERT_NE(none, nullptr);
    // An empty list counts as a value: the key is present, so it replaces the two inherited
    // entries, where leaving the key out would keep them.
    EXPECT_EQ(none->damages.Count(), 0);
}

TEST_F(AtkDisp, EachKindReportsWhatItLaunches)
{
    struct CASE {
        const char* parent;
        const char* text;
        // Compared as a whole, so a flag too many fails just as a missing one does.
        uint8_t flags;
        float speed;
        float acceleration;
    };
    using I = atkDISPATCH_INFO;
    // HAS_SPEED follows the value: a projectile with speedIni 0 loses it, while HAS_ACCELERATION
    // is reported even when the acceleration is 0. The instant kind's 10000 and the thrown kind's
    // 9.8 appear without any key asking for them.
    const CASE cases[] = {
        {"dsp_base", "", I::HAS_ACCELERATION, 0.0f, 0.0f},
        {"dsp_inst", "", I::HAS_SPEED | I::HAS_ACCELERATION | I::INSTANT | I::DIRECT, 10000.0f, 0.0f},
        {"dsp_pjl", "speedIni = 30\naccel = 9", I::HAS_SPEED | I::HAS_ACCELERATION | I::PROJECTILE, 30.0f, 9.0f},
        {"dsp_pjl", "speedIni = 0", I::HAS_ACCELERATION | I::PROJECTILE, 0.0f, 0.0f},
        {"dsp_phys", "speedIni = 12", I::HAS_SPEED | I::HAS_ACCELERATION | I::THROWN, 12.0f, 9.8f},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.parent);
        // All rows register into the same registry, so each gets its own name, "t_info_0" to
        // "t_info_4".
        const std::string name = "t_info_" + std::to_string(n++);
        // Asking for the base type lets one loop take every kind, as the cast then succeeds for
        // each of them.
        dspDESC* desc = Derive<dspDESC>(name.c_str(), c.parent, c.text);
        ASSERT_NE(desc, nullptr);
        const atkDISPATCH_INFO& info = desc->GetDispatchInfo();
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.speed, c.speed);
        EXPECT_EQ(info.acceleration, c.acceleration);
    }
}

TEST_F(AtkDisp, TheProjectileStartsFlatAlongTheShotAndRollsOnlyWhenAsked)
{
    atkSHOT_CONTEXT shot;
    shot.origin = m3dV{1.0f, 2.0f, 3.0f};
    shot.direction = m3dV{0.0f, 0.6f, 0.8f};
    // With no roll the result has to be the plain heading matrix, so the elements can be compared
    // for exact equality.
    const dspPJL* still = Derive<dspPJL>("t_still", "dsp_pjl", "angleRotZDisp = 0");
    ASSERT_NE(still, nullptr);
    m3dMATR expected;
    expected.SetHeadingDir(shot.origin, shot.direction);
    const m3dMATR matrix = still->MakeCreationMatrix(shot);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(matrix.m[r][c], expected.m[r][c]);
    // Dropping the height from (0, 0.6, 0.8) leaves (0, 0, 0.8), which is brought back to length
    // 1; without that step this element would be 0.8.
    EXPECT_NEAR(matrix.m[2][2], 1.0f, 1e-5f);   // forward: the shot without its height
    // Straight up has no ground part: forward is the world's x.
    shot.direction = m3dV{0.0f, 1.0f, 0.0f};
    // Flattening (0, 1, 0) leaves a zero vector, which cannot be normalised, so a fixed forward
    // has to take its place.
    EXPECT_NEAR(still->MakeCreationMatrix(shot).m[2][0], 1.0f, 1e-5f);
    // A roll keeps the forward axis and turns the others.
    shot.direction = m3dV{0.0f, 0.0f, 1.0f};
    const dspPJL* rolled = Derive<dspPJL>("t_rolled", "dsp_pjl", "angleRotZDisp = 90");
    ASSERT_NE(rolled, nullptr);
    const m3dMATR turned = rolled->MakeCreationMatrix(shot);
    EXPECT_NEAR(turned.m[2][2], 1.0f, 1e-5f);
    // This asks only that the second axis stay a unit vector in the plane across forward. A turn
    // of 30 degrees would pass as well as one of 90, so the size of the roll is not pinned down
    // here.
    EXPECT_NEAR(turned.m[1][0] * turned.m[1][0] + turned.m[1][1] * turned.m[1][1], 1.0f, 1e-4f);
}

TEST_F(AtkDisp, TheLaunchComesFromThePositionHashOfTheDirection)
{
    const dspPJL* pjl =
        Derive<dspPJL>("t_launch", "dsp_pjl", "speedIni = 20\nspeedRnd = 10\naccel = 9\naccelRnd = 2\nfrictCDT = 0.5");
    ASSERT_NE(pjl, nullptr);
    // A unit vector, as 0.36 + 0.64 = 1, so the expected x velocity is simply 0.6 times the speed.
    const m3dV direction{0.6f, 0.0f, 0.8f};
    m3dV velocity;
    m3dV acceleration;
    dspGetLaunchVelocity(direction, *pjl, velocity, acceleration);
    // The same direction is hashed with two different seeds, so the speed and the acceleration
    // vary independently. With k1 = 0.5 the speed would be 20 + 10 * 0.5 = 25 and velocity.x 15.
    const float k1 = m3dPointHashFloat(direction, 1, 0.0f, 1.0f);
    const float k2 = m3dPointHashFloat(direction, 2, 0.0f, 1.0f);
    EXPECT_GE(k1, 0.0f);
    EXPECT_LT(k1, 1.0f);
    EXPECT_FLOAT_EQ(velocity.x, 0.6f * (20.0f + 10.0f * k1));
    // The acceleration pulls down, hence the minus sign, and its random part is added before the
    // sign is applied.
    EXPECT_FLOAT_EQ(acceleration.y, -(9.0f + 2.0f * k2));
    EXPECT_EQ(acceleration.x, 0.0f);
    m3dV again;
    m3dV againAcceleration;
    // A second call must give the same launch: the spread comes from the direction and the
    // description, not from a random generator that moves on with each call.
    dspGetLaunchVelocity(direction, *pjl, again, againAcceleration);
    EXPECT_EQ(again.x, velocity.x);
    EXPECT_EQ(againAcceleration.y, acceleration.y);

    // The record: the shot's sources and flags, the time to an aim point.
    atkSHOT_CONTEXT shot;
    shot.direction = direction;
    shot.attackIndex = -1;
    shot.userValue = 77;
    shot.flags = atkSHOT_CONTEXT::FLAG_TIMED_LAUNCH | atkSHOT_CONTEXT::FLAG_LAUNCH_MARK;
    shot.aimResult.SetPoint(m3dV{6.0f, 0.0f, 8.0f});
    shot.aimResult.SetDistance(10.0f);
    const pjlLAUNCH launch = pjl->FillLaunchParams(shot);
    // The index -1 is carried as its low 16 bits, which read 65535 when unsigned.
    EXPECT_EQ(launch.attackIndex, 65535u);
    EXPECT_EQ(launch.userValue, 77u);
    EXPECT_EQ(launch.friction, 0.5f);
    EXPECT_EQ(launch.flags, 0x8000u | 0x40000u);
    // The time uses speedIni alone, without the random part: a distance of 10 at speed 20 gives
    // 0.5.
    EXPECT_FLOAT_EQ(launch.timeToTarget, 10.0f / 20.0f);
    EXPECT_STREQ(launch.dispatcherName.CStr(), "t_launch");
    shot.flags = 0;
    // The aim point and its distance are still set; with the flags gone the time is not worked out
    // and -1 marks it as absent.
    EXPECT_EQ(pjl->FillLaunchParams(shot).timeToTarget, -1.0f);
}

TEST_F(AtkDisp, AThrowWithASpeedOverrideFliesAtThatSpeed)
{
    const dspPHYS* phys = Derive<dspPHYS>("t_throw", "dsp_phys", "speedIni = 30\nspeedRnd = 0\nisAlignY = true");
    ASSERT_NE(phys, nullptr);
    EXPECT_TRUE(phys->isAlignY);
    atkSHOT_CONTEXT shot;
    // The direction has length 2 on purpose: a result of 7 rather than 14 shows that it is
    // normalised before the speed is applied.
    shot.direction = m3dV{0.0f, 0.0f, 2.0f};
    shot.speedOverride = 7.0f;
    EXPECT_NEAR(phys->FillLaunchParams(shot).linearVelocity.z, 7.0f, 1e-5f);
    // An override of 0 means none, so speedIni applies; speedRnd is 0 in the text, which makes 30
    // the exact answer.
    shot.speedOverride = 0.0f;
    EXPECT_NEAR(phys->FillLaunchParams(shot).linearVelocity.z, 30.0f, 1e-5f);
}

TEST_F(AtkDisp, AnInstantHitNeedsAHitAndQueuesDamageAndItsEndEffect)
{
    // Dispatch is not handed a queue; the end effect lands in the one that exists while the shot
    // is made.
    dspEFFECT_QUEUE queue;
    dspINST* inst = Derive<dspINST>("t_gun", "dsp_inst",
                                    "damage = [ {\ndispatcher = \"dmg_point\"\namount = 5 } ]"
                                    "\nend_effect = {\ndefault = { type = \"ee_base\" } }");
    ASSERT_NE(inst, nullptr);
    atkSHOT_CONTEXT shot;
    shot.direction = m3dV{1.0f, 0.0f, 0.0f};
    shot.aimResult.SetPointOnly(m3dV{5.0f, 0.0f, 0.0f});   // an aim point, no hit
    inst->Dispatch(shot);
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 0);
    EXPECT_EQ(queue.Count(), 0);
    shot.aimResult.SetPoint(m3dV{5.0f, 0.0f, 0.0f});   // a point-only result is a hit
    // The shot and the point are the same as before; only the hit mark differs, so that alone
    // decides whether anything is queued.
    inst->Dispatch(shot);
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 1);
    EXPECT_EQ(queue.Count(), 1);
}

}   // namespace
