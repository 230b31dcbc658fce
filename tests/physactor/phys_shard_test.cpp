// The shard entity on a fake frame clock: its class, the lifetime drawn
// from its body description with the bounds of the draw, hiding only with
// a root object, the ballistic path and its spin.
#include "engine/physactor/phys_shard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/actor/brand.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Each test gets a freshly set up fixture. Time passes only through explicit Update calls, so
// every expected time below is a count of 0.1 s frames.
class PhysShard : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(physRegisterShard());
        // Must stay equal to the divisor in Run; changing one alone shifts the age at which every
        // hide and end check samples.
        gsFRAME_STATE::SetFrameTime(0.1f);
    }

    // A started shard made from the record, on an instance with a root
    // object (or, withRoot false, one without).
    entPHYS_SHARD* Spawn(const physBODY_DESC* record, bool withRoot = true)
    {
        objINSTANCE* instance = nullptr;
        if (withRoot) {
            objTEMPLATE* tpl = m_scene->AllocTemplate();
            tpl->AdoptRoot(m3dOBJECT::Create());
            instance = m_scene->CreateInstance(tpl, nullptr);
        } else {
            instance = NewInstance("bare");
        }
        EXPECT_NE(instance, nullptr);
        // Hiding depends on the root object, so the helper first confirms that the instance really
        // is of the kind the test asked for.
        EXPECT_EQ(instance->GetRootObject() != nullptr, withRoot);
        auto* shard = new entPHYS_SHARD;
        shard->SetInstance(instance);
        // The record travels as a plain integer holding its address, so it must outlive this call;
        // a null record arrives as 0 and selects the defaults. A refused start deletes the shard
        // and gives the caller null.
        if (!iaMANAGER::Get().StartObject(shard, reinterpret_cast<intptr_t>(record))) {
            delete shard;
            return nullptr;
        }
        return shard;
    }
    // With spread 0 the draw is exact, so the hide time equals the lifetime given.
    static physBODY_DESC_EX Lifetime(float lifetime, float spread)
    {
        physBODY_DESC_EX record;
        record.lifetime = lifetime;
        record.lifetimeSpread = spread;
        return record;
    }
    // Updates until the age has grown by seconds (whole frames of 0.1).
    static void Run(entPHYS_SHARD* shard, float seconds)
    {
        // Rounded, not truncated: a quotient such as 14.8f / 0.1f need not come out as exactly
        // 148, and truncating could lose a frame.
        for (int i = 0; i < int(std::lround(seconds / 0.1f)); ++i)
            shard->Update();
    }
    static bool IsHidden(entPHYS_SHARD* shard) { return (shard->GetInstance()->GetFlags() & objINST_DISABLED) != 0; }
    // Only the queued mark is read; the tests still use the shard through its pointer after it is
    // set.
    static bool IsEnding(entPHYS_SHARD* shard) { return (shard->GetFlags() & iaFLAG_TERM_QUEUED) != 0; }
};

TEST_F(PhysShard, RegistersOnceAndUpdatesAtPriorityFortyUnlessGiven)
{
    BRAND_KIND* brand = iaGetActorBrand();
    const int32_t kinds = brand->GetKindCount();
    ASSERT_TRUE(physRegisterShard());
    // SetUp has already registered the class, so this second registration must succeed without
    // adding a kind.
    EXPECT_EQ(brand->GetKindCount(), kinds);
    EXPECT_TRUE(entPHYS_SHARD_DESC::s_classMask.Includes(entity::ClassMask()));
    std::unique_ptr<iaIACTOR> made(iaCreateActorByClass("phys_shard"));
    EXPECT_NE(dynamic_cast<entPHYS_SHARD*>(made.get()), nullptr);
    Derive("shard_plain", "phys_shard", "");
    Derive("shard_given", "phys_shard", "priority = 45\n");
    EXPECT_EQ(Desc("shard_plain")->GetPriority(), 40);
    EXPECT_EQ(Desc("shard_given")->GetPriority(), 45);
}

TEST_F(PhysShard, ALifetimeOfTwoHidesAfterTwoSecondsAndEndsAfterSeventeen)
{
    const physBODY_DESC_EX record = Lifetime(2.0f, 0.0f);
    entPHYS_SHARD* shard = Spawn(&record);
    ASSERT_NE(shard, nullptr);
    EXPECT_FLOAT_EQ(shard->GetHideTime(), 2.0f);
    EXPECT_FLOAT_EQ(shard->GetHideGate(), 1.8f);
    // The end comes 15 s after the hide time: 2 + 15 = 17.
    EXPECT_FLOAT_EQ(shard->GetLifetime(), 17.0f);
    // 19 frames give age 1.9, past the gate of 1.8 but short of 2, so passing the gate alone does
    // not hide. The later checks sit at 2.1, 16.9 and 17.1, a frame either side of each limit,
    // which keeps float summing errors from deciding them.
    Run(shard, 1.9f);
    EXPECT_FALSE(IsHidden(shard));
    Run(shard, 0.2f);
    EXPECT_TRUE(IsHidden(shard));
    Run(shard, 14.8f);
    EXPECT_FALSE(IsEnding(shard));
    Run(shard, 0.2f);
    EXPECT_TRUE(IsEnding(shard));
}

TEST_F(PhysShard, WithoutALifetimeTheDefaultsApply)
{
    // A record of the base size carries no extended fields: its lifetime
    // is not read whatever the object holds.
    physBODY_DESC_EX base = Lifetime(2.0f, 0.0f);
    base.size = physBODY_DESC::physBASE_SIZE;
    // The velocity belongs to the base part, so unlike the lifetime it must still arrive when the
    // size is cut down.
    base.initialVelocity = m3dV{1, 2, 3};
    for (const physBODY_DESC* record :
         {static_cast<const physBODY_DESC*>(&base), static_cast<const physBODY_DESC*>(nullptr)}) {
        entPHYS_SHARD* shard = Spawn(record);
        ASSERT_NE(shard, nullptr);
        EXPECT_FLOAT_EQ(shard->GetHideTime(), 1.5f);
        EXPECT_FLOAT_EQ(shard->GetHideGate(), 0.5f);
        // The default is 15 in all, not the hide time plus 15, which would be 16.5.
        EXPECT_FLOAT_EQ(shard->GetLifetime(), 15.0f);
        EXPECT_FLOAT_EQ(shard->GetRecord().lifetime, -1.0f);
        if (record) {
            EXPECT_FLOAT_EQ(shard->GetVelocity().y, 2.0f);
        }
    }
}

TEST_F(PhysShard, TheDrawnLifetimesLowerBoundStaysWithinZeroAndAThousand)
{
    struct CASE {
        float lifetime;
        float spread;
        float lo;
        float hi;
    };
    // A spread larger than the lifetime would reach below 0; a lifetime
    // above 1000 draws from 1000 up.
    const CASE cases[] = {{2.0f, 5.0f, 0.0f, 7.0f}, {1500.0f, 0.0f, 1000.0f, 1500.0f}, {3.0f, -1.0f, 3.0f, 3.0f}};
    for (const CASE& c : cases) {
        const physBODY_DESC_EX record = Lifetime(c.lifetime, c.spread);
        float least = 1e9f, most = -1e9f;
        // Sixty spawns, because a single draw could satisfy the bounds by luck.
        for (int i = 0; i < 60; ++i) {
            entPHYS_SHARD* shard = Spawn(&record);
            ASSERT_NE(shard, nullptr);
            least = std::min(least, shard->GetHideTime());
            most = std::max(most, shard->GetHideTime());
            // The sum uses the drawn hide time, not the lifetime in the record, so it holds for
            // every draw.
            EXPECT_FLOAT_EQ(shard->GetLifetime(), shard->GetHideTime() + 15.0f);
        }
        EXPECT_GE(least, c.lo) << c.lifetime;
        EXPECT_LE(most, c.hi) << c.lifetime;
        // The draws spread over the range (sixty of them).
        EXPECT_LE(least, c.lo + (c.hi - c.lo) * 0.25f) << c.lifetime;
        // For 2 with spread 5 the range is 0 to 7, so the least draw must be at most 1.75 and the
        // greatest at least 5.25. Where both bounds are equal, as for the negative spread, the
        // checks pin the value to exactly 3.
        EXPECT_GE(most, c.hi - (c.hi - c.lo) * 0.25f) << c.lifetime;
    }
}

TEST_F(PhysShard, WithoutARootObjectItIsNeverHiddenAndKeepsMoving)
{
    physBODY_DESC_EX record;
    record.initialVelocity = m3dV{1, 0, 0};
    entPHYS_SHARD* shard = Spawn(&record, false);
    ASSERT_NE(shard, nullptr);
    // 149 frames reach age 14.9, far beyond the default hide time of 1.5 and just under the
    // default end of 15; the two frames after the position check cross it.
    Run(shard, 14.9f);
    EXPECT_FALSE(IsHidden(shard));
    EXPECT_FALSE(IsEnding(shard));
    m3dV position;
    shard->GetInstance()->GetPos(position);
    EXPECT_NEAR(position.x, 14.9f, 1e-3f);
    Run(shard, 0.2f);
    EXPECT_TRUE(IsEnding(shard));
}

TEST_F(PhysShard, ItFliesBallisticallyAndSpinsOnlyAboutAxesWithASpeed)
{
    struct CASE {
        m3dV spin;
        // Compared with row 0 of the instance matrix; row 3 holds the position. A spin of 90 is in
        // degrees per second, so one second makes a quarter turn, and the sign picks the
        // direction.
        m3dV xAxis;   // after one second
    };
    const CASE cases[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 90, 0}, {0, 0, -1}},
        {{0, -90, 0}, {0, 0, 1}},
    };
    for (const CASE& c : cases) {
        physBODY_DESC_EX record;
        record.initialVelocity = m3dV{1, 0, 0};
        record.angularSpeed = c.spin;
        entPHYS_SHARD* shard = Spawn(&record);
        ASSERT_NE(shard, nullptr);
        Run(shard, 1.0f);
        m3dMATR matrix;
        shard->GetInstance()->GetMatrix(matrix);
        // Ten frames of 0.1 s: x by 1, y by -(10 x 0.1) x 0.1 x (1 + ... + 10).
        EXPECT_NEAR(matrix.m[3][0], 1.0f, 1e-4f);
        // The fall speed grows before each move, so frame n drops n x 0.1 and ten frames drop 5.5.
        // Moving first would give 4.5, and the exact formula 5, so this pins the order of the two
        // steps.
        EXPECT_NEAR(matrix.m[3][1], -5.5f, 1e-4f);
        EXPECT_NEAR(matrix.m[0][0], c.xAxis.x, 1e-4f) << c.spin.y;
        EXPECT_NEAR(matrix.m[0][1], c.xAxis.y, 1e-4f) << c.spin.y;
        EXPECT_NEAR(matrix.m[0][2], c.xAxis.z, 1e-4f) << c.spin.y;
    }
}

}   // namespace
