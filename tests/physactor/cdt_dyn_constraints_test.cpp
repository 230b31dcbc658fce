// The dynamic-constraint list of character collision: announcements and
// their keep time, the inflated instance box, the push out of an oriented
// box, and the animation side's hook.
#include "engine/physactor/cdt_dyn_constraints.h"

#include <gtest/gtest.h>

#include "engine/anim/anm_dyn_constraint_hook.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class CdtDynConstraints : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        cdtInstallDynConstraints();
        gsFRAME_STATE::SetGameTime(100.0f);
    }
    void TearDown() override
    {
        // Entries of deleted entities go at the next prune.
        cdtDynConstraintsPrune();
        animSetDynConstraintHook(nullptr);
        EntityTest::TearDown();
    }

    // An entity whose instance sits at the point.
    entENTITY* At(const char* name, const m3dV& p)
    {
        entENTITY* entity = Make("entity", name);
        m3dMATR at;
        at.SetTranslation(p.x, p.y, p.z);
        entity->GetInstance()->SetMatrix(at);
        return entity;
    }
};

TEST_F(CdtDynConstraints, AnEntryLivesOneSecondAfterItsLastAnnouncement)
{
    entENTITY* lift = At("lift", {10.0f, 0.0f, 0.0f});
    const m3dBOX box = lift->GetInstance()->GetBox();
    const m3dV inside = box.max + m3dV{1.9f, 1.9f, 1.9f};
    const m3dV edge = box.min - m3dV{2.0f, 2.0f, 2.0f};
    const m3dV outside = box.max + m3dV{2.1f, 0.0f, 0.0f};
    EXPECT_FALSE(cdtIsInDynConstraint(inside));

    // The hook the animation side calls is this list's.
    ASSERT_NE(animGetDynConstraintHook(), nullptr);
    for (int frame = 0; frame < 90; ++frame) {
        gsFRAME_STATE::SetGameTime(100.0f + frame * (1.0f / 30.0f));
        animGetDynConstraintHook()->Announce(lift);
        EXPECT_TRUE(cdtIsInDynConstraint(inside)) << frame;
    }
    const float last = gsFRAME_STATE::GetGameTime();
    EXPECT_TRUE(cdtIsInDynConstraint(edge));
    EXPECT_FALSE(cdtIsInDynConstraint(outside));

    gsFRAME_STATE::SetGameTime(last + 1.0f);
    EXPECT_TRUE(cdtIsInDynConstraint(inside));
    gsFRAME_STATE::SetGameTime(last + 1.01f);
    EXPECT_FALSE(cdtIsInDynConstraint(inside));
    // Pruned for good: going back in time does not bring it back.
    gsFRAME_STATE::SetGameTime(last);
    EXPECT_FALSE(cdtIsInDynConstraint(inside));

    // A deleted entity's entry goes at once; null does nothing.
    cdtDynConstraintAnnounce(lift);
    EXPECT_TRUE(cdtIsInDynConstraint(inside));
    delete lift;
    EXPECT_FALSE(cdtIsInDynConstraint(inside));
    cdtDynConstraintAnnounce(nullptr);
}

TEST_F(CdtDynConstraints, AVehiclePushesOutOfItsOrientedBoxAlongItsFirstAxis)
{
    entENTITY* vehicle = At("truck", {0.0f, 0.0f, 0.0f});
    m3dOBJECT body;
    ASSERT_TRUE(body.CreateGeometry());
    body.GetDesc()->bounds = m3dBOX{{-2.0f, -1.0f, -1.0f}, {2.0f, 1.0f, 1.0f}};
    body.instance = vehicle->GetInstance();
    body.AllocWorldMatrix().SetTranslation(0.0f, 0.0f, 0.0f);
    const m3dV down{0.0f, -1.0f, 0.0f};
    const float dt = 0.1f;

    struct CASE {
        const char* what;
        m3dV point;
        bool inside;
        m3dV push;
    };
    // clang-format off
    const CASE cases[] = {
        {"right of the centre",                {1.0f, 0.5f, 0.0f},  true,  {0.3f, 0.0f, 0.0f}},
        {"left of the centre: turned",         {-1.0f, 0.5f, 0.0f}, true,  {-0.3f, 0.0f, 0.0f}},
        {"above, in the grown part",           {1.0f, 1.8f, 0.0f},  true,  {0.3f, 0.0f, 0.0f}},
        {"in the instance box, beside the oriented box (not grown along its third axis)",
                                               {0.5f, 0.0f, 1.5f},  false, {0.0f, 0.0f, 0.0f}},
    };
    // clang-format on
    cdtDynConstraintAdd(vehicle, &body);
    for (const CASE& c : cases) {
        EXPECT_TRUE(cdtIsInDynConstraint(c.point)) << c.what;
        m3dV push{9.0f, 9.0f, 9.0f};
        EXPECT_EQ(cdtDynConstraintPush(push, c.point, down, dt), c.inside) << c.what;
        EXPECT_NEAR(push.x, c.push.x, 1e-5f) << c.what;
        EXPECT_NEAR(push.y, c.push.y, 1e-5f) << c.what;
        EXPECT_NEAR(push.z, c.push.z, 1e-5f) << c.what;
    }

    // A hidden object pushes nothing, nor does an announcement without one.
    body.hideFlags = 0x1;
    m3dV push;
    EXPECT_FALSE(cdtDynConstraintPush(push, {1.0f, 0.5f, 0.0f}, down, dt));
    body.hideFlags = 0;
    cdtDynConstraintAnnounce(vehicle);
    EXPECT_FALSE(cdtDynConstraintPush(push, {1.0f, 0.5f, 0.0f}, down, dt));
    EXPECT_TRUE(cdtIsInDynConstraint({1.0f, 0.5f, 0.0f}));
    body.instance = nullptr;
    delete vehicle;
}

}   // namespace
