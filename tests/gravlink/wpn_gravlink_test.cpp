// The gravity-link weapon: its description's keys and clamps, the energy
// refill with its delay and limit, recharge areas with their overflow into
// the reserve, the script setters, LevelStart, and the hold distance and
// hold point of the manipulator.
#include <gtest/gtest.h>

#include "engine/attack/wpn_clip.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// Steps a weapon by hand, with no entity or session around it, and reads its energy back through
// getters. Make has to run before a fixture test steps m_weapon: it parses the description, binds
// the clip to the reserve and ends with OnLevelStart. Run then calls StepEnergy in steps of this
// length, and a shot is played by lowering the clip's ammo directly. The description test needs
// only the loader, and the two hold tests call gvlHoldDistance and gvlHoldPoint as plain
// functions.
constexpr float kFrame = 1.0f / 30.0f;

class WpnGravlink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name ties this reserve to the clip, whose ammoType in Make is the same string.
        m_types.ReadParams(m_loader.ParseText(dsSTRING("t_nrg = {\nammoMax = 30 }\n"), "x", "", "mem"));
        m_storage = dsREF_PTR<wpnAMMO_STORAGE>(new wpnAMMO_STORAGE());
        m_storage->Init(&m_types);
    }
    // A weapon reading `keys` whose clip 0 holds `amount` of `capacity`;
    // its reserve ("t_nrg", at most 30) starts empty.
    void Make(const char* keys, float capacity, float amount)
    {
        // Description and clip are new on each call, but m_weapon and m_storage carry over when a
        // test calls Make again.
        m_desc = dsREF_PTR<wpnGRAVLINK_DESC>(new wpnGRAVLINK_DESC());
        m_desc->ReadParams(m_loader.ParseText(dsSTRING(keys), "x", "", "mem"), "test");
        m_weapon.SetDesc(m_desc.Get());
        dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
        clipDesc->capacity = capacity;
        clipDesc->ammoType = dsSTRID("t_nrg");
        m_clip = dsREF_PTR<wpnCLIP>(new wpnCLIP());
        m_clip->Bind(clipDesc.Get());
        // Set after Bind, so that the test's amount stands whatever Bind leaves in the clip.
        m_clip->ammo = amount;
        m_clip->SetReserveStorage(m_storage.Get());
        m_weapon.GetAttacks().SetAttack(0, wpnATTACK(m_clip));
        // Has to come last: it takes the refill limit from the description, and that limit also
        // depends on the clip's capacity (50 with a capacity of 100 gives 0.5).
        m_weapon.OnLevelStart();
    }
    void Run(float seconds)
    {
        // Adding 0.5 rounds to the nearest frame count, so a product just under a whole number
        // loses no step: 1 second gives int(30.5) = 30.
        for (int i = 0; i < int(seconds * 30.0f + 0.5f); ++i)
            m_weapon.StepEnergy(kFrame);
    }
    // -1 means that the clip has no reserve at all, as distinct from an empty one, which gives 0.
    float Reserve() const { return m_clip->GetReserve() ? m_clip->GetReserve()->amount : -1.0f; }

    psLOADER m_loader;
    wpnAMMO_STORAGE_PARAMS m_types;
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
    dsREF_PTR<wpnGRAVLINK_DESC> m_desc;
    dsREF_PTR<wpnCLIP> m_clip;
    // Declared last and so destroyed first, while the description and the clip it was given still
    // exist.
    wpnGRAVLINK m_weapon;
};

TEST_F(WpnGravlink, TheDescriptionReadsItsKeysAndClampsTwo)
{
    struct CASE {
        const char* keys;
        float speed;
        float angle;
    };
    // The speed is kept within 0 to 100 and the angle within 0 to 90, both ends included; the row
    // without keys shows the defaults, 10 and 90.
    const CASE cases[] = {
        {"", 10.0f, 90.0f},
        {"refillNrgSpeed = 150\nmanipulatorGrabAngle = 120\n", 100.0f, 90.0f},
        {"refillNrgSpeed = 100\nmanipulatorGrabAngle = 90\n", 100.0f, 90.0f},
        {"refillNrgSpeed = -5\nmanipulatorGrabAngle = -1\n", 0.0f, 0.0f},
        {"refillNrgSpeed = 25.5\nmanipulatorGrabAngle = 45\n", 25.5f, 45.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        wpnGRAVLINK_DESC desc;
        desc.ReadParams(m_loader.ParseText(dsSTRING(c.keys), "x", "", "mem"), "test");
        EXPECT_FLOAT_EQ(desc.refillNrgSpeed, c.speed);
        EXPECT_FLOAT_EQ(desc.manipulatorGrabAngle, c.angle);
    }
    wpnGRAVLINK_DESC desc;
    // The odd spelling of the ray keys is part of the data format and has to match exactly. The
    // key ending in _0g fills sfxRayWall, despite its name.
    desc.ReadParams(m_loader.ParseText(dsSTRING("refillNrgLimit = 40\nrefillNrgDelay = 2\ngrabRadius = 1.5\n"
                                                "pushObjSpeedCoef = 3\nsfxRayGravlinkManupulator = \"ray\"\n"
                                                "sfxRayGravlinkManupulator_0g = \"ray0g\"\nisPumpFriends = false\n"),
                                       "x", "", "mem"),
                    "test");
    EXPECT_FLOAT_EQ(desc.refillNrgLimit, 40.0f);
    EXPECT_FLOAT_EQ(desc.refillNrgDelay, 2.0f);
    EXPECT_FLOAT_EQ(desc.grabRadius, 1.5f);
    EXPECT_FLOAT_EQ(desc.pushObjSpeedCoef, 3.0f);
    EXPECT_STREQ(desc.sfxRay.CStr(), "ray");
    EXPECT_STREQ(desc.sfxRayWall.CStr(), "ray0g");
    EXPECT_FALSE(desc.isPumpFriends);
    // Not among the keys above, so this is its default.
    EXPECT_TRUE(desc.isCheckManipObstacles);
    // A copy keeps every field.
    const wpnGRAVLINK_DESC copy = desc;
    EXPECT_FLOAT_EQ(copy.pushObjSpeedCoef, 3.0f);
    EXPECT_STREQ(copy.sfxRayWall.CStr(), "ray0g");
}

TEST_F(WpnGravlink, RefillingRunsAtItsSpeedAndStopsAtTheLimit)
{
    Make("refillNrgLimit = 50\nrefillNrgSpeed = 10\n", 100.0f, 30.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetRefillLimit(), 0.5f);
    EXPECT_FLOAT_EQ(m_weapon.GetRefillSpeed(), 10.0f);
    Run(1.0f);
    EXPECT_NEAR(m_weapon.GetEnergy(), 40.0f, 0.01f);
    Run(1.0f);
    EXPECT_NEAR(m_weapon.GetEnergy(), 50.0f, 0.01f);
    Run(3.0f);
    // Another 30 would have come in without the limit. The comparison is tight because refilling
    // ends on the limit itself, whereas the sums on the way there need a tolerance.
    EXPECT_FLOAT_EQ(m_weapon.GetEnergy(), 50.0f);
}

TEST_F(WpnGravlink, SpendingPausesRefillingForTheDelay)
{
    struct CASE {
        float delay;
        float pausedFrames;
    };
    // The difficulty coefficient is 1 without the difficulty system.
    const CASE cases[] = {{2.0f, 60.0f}, {0.0f, 0.0f}};
    // The paused frames are the delay at 30 steps a second: 2 s x 30 = 60.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.delay);
        const std::string keys =
            "refillNrgLimit = 100\nrefillNrgSpeed = 30\nrefillNrgDelay = " + std::to_string(c.delay) + "\n";
        Make(keys.c_str(), 100.0f, 50.0f);
        // Nothing reports a shot to the weapon, which finds it by the clip holding less than at
        // the step before. This step gives it an amount to compare with, and may itself refill, so
        // `before` is read after it.
        m_weapon.StepEnergy(kFrame);
        const float before = m_weapon.GetEnergy();
        m_clip->ammo = before - 20.0f;   // a shot
        m_weapon.StepEnergy(kFrame);     // sees the spend: the delay starts, nothing added
        EXPECT_FLOAT_EQ(m_weapon.GetEnergy(), before - 20.0f);
        EXPECT_FLOAT_EQ(m_weapon.GetRefillDelay(), c.delay);
        for (int i = 0; i < int(c.pausedFrames); ++i)
            m_weapon.StepEnergy(kFrame);
        EXPECT_FLOAT_EQ(m_weapon.GetEnergy(), before - 20.0f);
        // Two steps leave a frame of slack for the end of the delay.
        m_weapon.StepEnergy(kFrame);
        m_weapon.StepEnergy(kFrame);
        EXPECT_GT(m_weapon.GetEnergy(), before - 20.0f);
    }
}

TEST_F(WpnGravlink, ARechargeAreaGivesItsEnergyThenRunsDry)
{
    // A limit of 0 turns the weapon's own refilling off, so all energy gained here comes from the
    // area.
    Make("refillNrgLimit = 0\n", 100.0f, 0.0f);
    m_weapon.StartRechargeArea(20.0f, 50.0f);
    Run(1.0f);
    EXPECT_NEAR(m_weapon.GetEnergy(), 20.0f, 0.01f);
    EXPECT_NEAR(m_weapon.GetRechargeAreaEnergy(), 30.0f, 0.01f);
    // Two seconds at 20 would give 40, but only 30 are left, so the clip ends at 50. The area's
    // energy then reads -1, which stands for no area, and not 0.
    Run(2.0f);
    EXPECT_NEAR(m_weapon.GetEnergy(), 50.0f, 0.01f);
    EXPECT_FLOAT_EQ(m_weapon.GetRechargeAreaEnergy(), -1.0f);
    Run(1.0f);
    EXPECT_NEAR(m_weapon.GetEnergy(), 50.0f, 0.01f);
}

TEST_F(WpnGravlink, WhatTheClipCannotTakeGoesToTheReserveAndItsRefusalStaysInTheArea)
{
    Make("", 100.0f, 90.0f);
    // 60 in one step: 10 fill the clip, 30 the reserve, 20 go back.
    m_weapon.StartRechargeArea(100.0f, 60.0f);
    // The speed asks for 100 in this one-second step, and the area's 60 caps it. The 20 refused
    // stay available, so the area does not count as run dry.
    m_weapon.StepEnergy(1.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetEnergy(), 100.0f);
    EXPECT_FLOAT_EQ(Reserve(), 30.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetRechargeAreaEnergy(), 20.0f);
}

TEST_F(WpnGravlink, TheScriptSettersAndLevelStart)
{
    Make("refillNrgLimit = 25\nrefillNrgSpeed = 7\n", 100.0f, 10.0f);
    struct CASE {
        float limit;
        float stored;
    };
    // The setter takes a fraction and clamps it to 0 to 1, unlike the description's key, where 25
    // stands for 0.25.
    for (const CASE& c : {CASE{2.0f, 1.0f}, CASE{-1.0f, 0.0f}, CASE{0.3f, 0.3f}}) {
        m_weapon.SetGravlinkRefillLimit(c.limit);
        EXPECT_FLOAT_EQ(m_weapon.GetRefillLimit(), c.stored) << c.limit;
    }
    m_weapon.SetGravlinkRefillLimit(0.0f);
    Run(1.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetEnergy(), 10.0f);   // limit 0: no refilling
    m_weapon.SetGravlinkRefillLimitDefault();
    EXPECT_FLOAT_EQ(m_weapon.GetRefillLimit(), 0.25f);
    // The speed setter does not clamp: -3 is kept, while the description turns a negative speed
    // into 0.
    m_weapon.SetGravlinkRefillSpeed(-3.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetRefillSpeed(), -3.0f);
    m_weapon.SetGravlinkRefillSpeedDefault();
    EXPECT_FLOAT_EQ(m_weapon.GetRefillSpeed(), 7.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetRechargeAreaEnergy(), -1.0f);
    EXPECT_TRUE(m_weapon.IsCanDropOpject());

    m_weapon.StartRechargeArea(5.0f, 40.0f);
    m_weapon.SetGravlinkRefillLimit(1.0f);
    // Level start resets the area's speed to -1 and the limit to the description's, but leaves the
    // area's energy; StopRechargeArea is what clears that.
    m_weapon.OnLevelStart();
    EXPECT_FLOAT_EQ(m_weapon.GetRechargeAreaEnergy(), 40.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetAreaRechargeSpeed(), -1.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetRefillLimit(), 0.25f);
    m_weapon.StopRechargeArea();
    EXPECT_FLOAT_EQ(m_weapon.GetRechargeAreaEnergy(), -1.0f);
}

TEST_F(WpnGravlink, AClipWithoutCapacityHasNoRefillLimit)
{
    // A capacity of 0 has to give a limit of 0, not an infinity or NaN, and stepping must then add
    // nothing.
    Make("refillNrgLimit = 5\n", 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetRefillLimit(), 0.0f);
    Run(1.0f);
    EXPECT_FLOAT_EQ(m_weapon.GetEnergy(), 0.0f);
}

TEST(WpnGravlinkHold, TheHoldDistanceKeepsBetweenTheMinimumAndTheDefault)
{
    droPHYS_CATEGORY category;
    category.manipulatorDefaultDist = 8.0f;
    category.manipulatorMinDist = 3.0f;
    struct CASE {
        float distance;
        bool ai;
        float defaultAi;
        float minAi;
        float coefficient;
        float held;
    };
    // In the last row 12 is 8 x 1.5. That the AI default is also 12 is no clash: used and scaled,
    // it would give 18.
    const CASE cases[] = {
        {20.0f, false, -1.0f, -1.0f, 1.0f, 8.0f},   // beyond the default
        {2.0f, false, -1.0f, -1.0f, 1.0f, 3.0f},    // below the minimum
        {5.0f, false, -1.0f, -1.0f, 1.0f, 5.0f},
        {20.0f, true, 0.0f, -1.0f, 1.0f, 8.0f},   // an AI value of 0 keeps the default
        {20.0f, true, 12.0f, -1.0f, 1.0f, 12.0f},
        {1.0f, true, 12.0f, 2.0f, 1.0f, 2.0f},
        {20.0f, false, 12.0f, 2.0f, 1.5f, 12.0f},   // not an AI: the plain values, scaled
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.ai ? " ai" : ""));
        // The category is shared by all rows, so both AI values are written on every pass and none
        // lingers from the row before.
        category.manipulatorDefaultDistAI = c.defaultAi;
        category.manipulatorMinDistAI = c.minAi;
        EXPECT_FLOAT_EQ(gvlHoldDistance(c.distance, category, c.ai, c.coefficient), c.held);
    }
}

TEST(WpnGravlinkHold, TheHoldPointLiesOnTheAimLine)
{
    const m3dV origin{0.0f, 2.0f, 0.0f};
    const m3dV direction{0.0f, 0.0f, 1.0f};
    struct CASE {
        m3dV focus;
        float holdDist;
        float z;
    };
    // The point is looked for at holdDist from the focus, going forward from the focus's foot on
    // the line: 1 + sqrt(25 - 9) = 5 in the second row. Where the line is out of reach, the
    // absolute value keeps the root real: sqrt(|1 - 9|) = 2.828.
    const CASE cases[] = {
        {{0.0f, 2.0f, 0.0f}, 8.0f, 8.0f},         // the focus on the line
        {{3.0f, 2.0f, 1.0f}, 5.0f, 5.0f},         // 3 off the line: 4 beyond its foot at z 1
        {{3.0f, 2.0f, 0.0f}, 1.0f, 2.8284271f},   // farther off than the distance: |1 - 9|
    };
    for (const CASE& c : cases) {
        const m3dV point = gvlHoldPoint(c.focus, origin, direction, c.holdDist);
        // x and y stay those of the origin even when the focus is 3 to the side: the point never
        // leaves the aim line.
        EXPECT_NEAR(point.x, 0.0f, 1e-5f);
        EXPECT_NEAR(point.y, 2.0f, 1e-5f);
        EXPECT_NEAR(point.z, c.z, 1e-4f);
    }
}

}   // namespace
