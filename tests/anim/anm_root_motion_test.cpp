// Root motion queries: the template's root part, the root's speed in the
// sequence the first layer plays and its world delta, each scaled.
#include "engine/anim/anm_root_motion.h"

#include <gtest/gtest.h>

#include "engine/anim/anm_layer_commands.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_sample.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

using anim_test::SKELETON_FIXTURE;

// The clip's root moves 2 along x a frame.
void MoveRoot(SKELETON_FIXTURE& f)
{
    // MoveRoot needs a built template, because the spline goes straight into the root track of the
    // template's own clip.
    objTRACK& root = f.tpl->anim->rootMotion;
    root.posSpline = m3dSplCreate(2, 2);
    const float k0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A raw key is the frame followed by x, y and z, so 120 units over 60 frames give the 2 a
    // frame.
    const float k1[4] = {60.0f, 120.0f, 0.0f, 0.0f};
    root.posSpline->SetKeyRaw(0, k0);
    root.posSpline->SetKeyRaw(1, k1);
    // The flags name the tracks that count; there is no rotation spline, so only the position bit
    // is set.
    root.flags = objTRACK_POS;
}

}   // namespace

TEST(AnmRootMotion, TheRootPartIsTheRootsOrTheRootObjects)
{
    {
        SKELETON_FIXTURE f;
        EXPECT_EQ(animSetRootPart(*f.tpl, false), 1);
        EXPECT_EQ(f.tpl->GetRootPart(), 0) << "no \"ROOT\": the root object's";
        EXPECT_EQ(animSetRootPart(*f.tpl, false), 0) << "the table has one";
    }
    {
        // The part named "ROOT" has index 2 and wins over the root object's part 0.
        SKELETON_FIXTURE f({{"top", -1}, {"hips", 0}, {"ROOT", 1}});
        EXPECT_EQ(animSetRootPart(*f.tpl, true), 1);
        EXPECT_EQ(f.tpl->GetRootPart(), 2);
    }
    {
        SKELETON_FIXTURE f;
        // Without a node index there is nothing to fall back on, and -1 keeps this failure apart
        // from the 0 of a table that needs no change.
        f.tpl->root->nodeId = -1;
        EXPECT_EQ(animSetRootPart(*f.tpl, false), -1) << "no bone index";
        EXPECT_EQ(f.tpl->GetRootPart(), -1);
        objTEMPLATE bare;
        EXPECT_EQ(animSetRootPart(bare, false), 0) << "no part table";
    }
}

TEST(AnmRootMotion, SpeedAndWorldDeltaScaleWithTheInstance)
{
    // Each scale gets a fresh fixture, so the shortened duration at the end of one pass does not
    // reach the next.
    for (const float scale : {1.0f, 2.0f}) {
        SKELETON_FIXTURE f;
        MoveRoot(f);
        objBODY_SET& set = f.Build("{ Name = base; Type = MainMultiStitch }");
        f.instance->SetScale(scale, scale, scale, false);
        set.GetRange(f.Key("a"))->flags |= m3dRANGE_ROOT_MOTION;
        set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_CYCLE, 0.0f));
        m3dV speed{};
        ASSERT_TRUE(animGetRootSpeed(set, speed)) << scale;
        EXPECT_NEAR(speed.x, 60.0f * scale, 1e-3f) << "2 a frame, 30 frames a second";
        f.Frame(0.1f);   // 3 frames: the root moved 6
        m3dXFORM delta;
        ASSERT_TRUE(animGetWorldRootDelta(*f.instance, delta));
        // At scale 2 the 6 units become 12: the delta is in world units, not clip units.
        EXPECT_NEAR(delta.pos.x, 6.0f * scale, 1e-3f);
        // The rotation bit is set although the root track holds a position only.
        EXPECT_EQ(delta.flags, m3dXFORM_POS | m3dXFORM_ROT);

        // The range is edited while it plays, and the speed query sees the new duration at once.
        set.GetRange(f.Key("a"))->duration = 0.005f;
        EXPECT_FALSE(animGetRootSpeed(set, speed)) << "a sequence of 0.005 s has no speed";
    }
    SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build("{ Name = base; Type = MainMultiStitch }");
    m3dV speed{};
    EXPECT_FALSE(animGetRootSpeed(set, speed)) << "nothing plays";
    m3dXFORM delta;
    EXPECT_FALSE(animGetWorldRootDelta(*f.instance, delta));
    // MoveRoot was not called for this fixture, so a sequence now plays but its root has no motion
    // to report.
    set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_CYCLE, 0.0f));
    EXPECT_FALSE(animGetRootSpeed(set, speed)) << "no root track";
}
