// The animated-object property: the start animation, the play rate and
// the phase factor in the frame's advance, yaw, and the entity's own
// transition table.
#include "engine/anim/prop_anim_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/anim/anm_layer_commands.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_track.h"
#include "tests/anim/prop_anim_test_support.h"

namespace {

using anim_test::Float;

// Each test derives an entity class whose property "a" is of type "anim", starts one entity of it
// and drives the property by calling Update() by hand. The fixture fixes the frame time at 0.1 s,
// so the time that layer 0 reaches follows directly from play rate and phase factor. The frame
// time is shared state, so it is saved before a test and put back afterwards. A class has to be
// derived before Start() can create an entity of it.
class PropAnim : public anim_test::PropAnimTest {
protected:
    void SetUp() override
    {
        PropAnimTest::SetUp();
        m_frameTime = gsFRAME_STATE::GetFrameTime();
        gsFRAME_STATE::SetFrameTime(0.1f);
    }
    void TearDown() override
    {
        gsFRAME_STATE::SetFrameTime(m_frameTime);
        PropAnimTest::TearDown();
    }
    // The keys are pasted inside the braces of property "a", so they may hold nested blocks such
    // as a transition graph. Empty keys leave everything but the type at its default.
    void DeriveAnim(const char* name, const std::string& keys)
    {
        Derive(name, "entity", "properties {\n a { type = \"anim\"\n" + keys + "\n }\n}\n");
    }
    // Gives null when the entity's manager is not a propANIM, which is why the tests assert the
    // result before using it.
    static propANIM* Anim(const ANIMATED& a) { return dynamic_cast<propANIM*>(a.prop); }

    float m_frameTime = 0.0f;
};

TEST_F(PropAnim, StartAnimationPlaysTheNamedOrTheFirstOneHere)
{
    DeriveAnim("still", "");
    DeriveAnim("looping", "isStartAnim = true\nisCycleAnim = true\nnameStartAnim = \"walk\"");
    // An empty name and an unknown one both fall back to the first sequence, "idle". Without
    // isStartAnim nothing plays at all, and without isCycleAnim the sequence runs once.
    DeriveAnim("first", "isStartAnim = true\nnameStartAnim = \"\"");
    DeriveAnim("unknown", "isStartAnim = true\nnameStartAnim = \"ghost\"");
    struct CASE {
        const char* cls;
        const char* playing;
        const char* playback;
    } cases[] = {
        {"still", "-", "-"}, {"looping", "walk", "cycle"}, {"first", "idle", "once"}, {"unknown", "idle", "once"}};
    for (const CASE& c : cases) {
        ANIMATED a = Start(c.cls, c.cls);
        ASSERT_NE(Anim(a), nullptr) << c.cls;
        EXPECT_EQ(a.Playing(), c.playing) << c.cls;
        EXPECT_EQ(a.Playback(), c.playback) << c.cls;
    }
}

TEST_F(PropAnim, PlayRateIsClampedAndScalesTheAdvance)
{
    DeriveAnim("door", "isStartAnim = true\nisCycleAnim = true");
    ANIMATED a = Start("door", "door");
    propANIM* p = Anim(a);
    ASSERT_NE(p, nullptr);
    struct CASE {
        float rate;
        float stored;
    } cases[] = {{0.0f, 0.000001f},
                 {3e6f, 2e6f},
                 {-1.0f, 0.000001f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.000001f},
                 {0.5f, 0.5f}};
    for (const CASE& c : cases) {
        p->SetPlayRate(c.rate);
        EXPECT_FLOAT_EQ(p->GetPlayRate(), c.stored) << c.rate;
    }
    // Called from script without an argument, the function falls back to rate 1, replacing the 0.5
    // left by the last case.
    EXPECT_TRUE(Call(a, "SetPlayRate", {}).IsOk());
    EXPECT_FLOAT_EQ(p->GetPlayRate(), 1.0f);

    EXPECT_TRUE(Call(a, "SetPlayRate", {Float(2.0f)}).IsOk());
    p->Update();
    // One frame of 0.1 s at rate 2 gives 0.2 s; the phase factor is still 1 here.
    EXPECT_NEAR(a.set->GetPartTime(0), 0.2f, 1e-5f);
    // Paused by distance, the object does not advance.
    a.entity->GetInstance()->SetFlags2On(objINST2_LOD_ANIM_PAUSED);
    // Without the pause flag this second update would bring the time to 0.4 s.
    p->Update();
    EXPECT_NEAR(a.set->GetPartTime(0), 0.2f, 1e-5f);
}

TEST_F(PropAnim, PhaseFactorAdvancesItsFrameAndThenRelaxes)
{
    DeriveAnim("door", "isStartAnim = true\nisCycleAnim = true");
    ANIMATED a = Start("door", "door");
    propANIM* p = Anim(a);
    ASSERT_NE(p, nullptr);
    // The update multiplies the frame by the factor first, 0.1 * 3 = 0.3 s, and only then relaxes
    // the factor.
    p->SetPhaseFactor(3.0f);
    p->Update();
    EXPECT_NEAR(a.set->GetPartTime(0), 0.3f, 1e-5f) << "the first frame uses the factor set";
    // Starts at 1 because the update above was the first of ten. Each one takes a tenth off the
    // distance to 1, so 3 becomes 1 + 2 * 0.9^10, about 1.697.
    for (int i = 1; i < 10; ++i)
        p->Update();
    EXPECT_NEAR(p->GetPhaseFactor(), 1.0f + 2.0f * std::pow(0.9f, 10.0f), 1e-4f);
    EXPECT_NEAR(p->GetPhaseFactor(), 1.697f, 1e-3f);

    // A factor of 0 holds the frame; the next ones relax towards 1.
    p->SetPhaseFactor(0.0f);
    const float before = a.set->GetPartTime(0);
    p->Update();
    EXPECT_NEAR(a.set->GetPartTime(0), before, 1e-6f);
    // The held frame has already relaxed the factor from 0 to 0.1. Each further update applies f *
    // 0.9 + 0.1, giving 0.19 and then 0.271.
    for (float expected : {0.1f, 0.19f, 0.271f}) {
        EXPECT_NEAR(p->GetPhaseFactor(), expected, 1e-5f);
        p->Update();
    }
}

TEST_F(PropAnim, YawReadsBackWhatWasSet)
{
    DeriveAnim("door", "");
    ANIMATED a = Start("door", "door");
    propANIM* p = Anim(a);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->GetAngleYaw(), 0.0f, 1e-4f);
    // The values near the half turn catch a lost sign: 179 and -179 are only two degrees apart as
    // directions but 358 apart as numbers.
    for (float yaw : {90.0f, -90.0f, 45.0f, 179.0f, -179.0f}) {
        EXPECT_TRUE(Call(a, "SetAngleYaw", {Float(yaw)}).IsOk());
        dsDATA result;
        EXPECT_TRUE(Call(a, "GetAngleYaw", {}, &result).IsOk());
        EXPECT_NEAR(result.AsFloat(), yaw, 1e-2f) << yaw;
    }
}

TEST_F(PropAnim, RootedAnimationMovesTheInstanceByTheRootsMove)
{
    DeriveAnim("rooted", "isStartAnim = true\nisCycleAnim = true\nnameStartAnim = \"walk\"\nisRootedAnim = true");
    DeriveAnim("unrooted", "isStartAnim = true\nisCycleAnim = true\nnameStartAnim = \"walk\"");
    for (const char* cls : {"rooted", "unrooted"}) {
        // The root motion is put on the template after the start but before the first update, so
        // the whole move falls into that one update. m_sets.back() is the fixture that this
        // Start() added.
        ANIMATED a = Start(cls, cls);
        // The root moves one unit along x a frame, without turning.
        objTRACK& root = m_sets.back()->tpl->anim->rootMotion;
        root.posSpline = m3dSplCreate(2, 2);
        root.posSpline->SetKey(0, 0.0f, m3dV{0, 0, 0});
        root.posSpline->SetKey(1, 30.0f, m3dV{30, 0, 0});
        root.rotSpline = m3dSplCreate(7, 2);
        // The first number is the key's frame and the other four are the rotation, here the
        // identity at both keys, so the root never turns.
        const float identity[5] = {0.0f, 1, 0, 0, 0}, later[5] = {30.0f, 1, 0, 0, 0};
        root.rotSpline->SetKeyRaw(0, identity);
        root.rotSpline->SetKeyRaw(1, later);
        root.flags = objTRACK_POS | objTRACK_ROT;
        gsFRAME_STATE::SetFrameTime(0.5f);
        Anim(a)->Update();
        m3dMATR world;
        a.entity->GetInstance()->GetMatrix(world);
        // Half a second of the 1 s span is frame 15 of 30, where the root stands at x = 15. Only
        // the rooted class passes that on to its instance; row 3 of the matrix holds the position.
        EXPECT_NEAR(world.m[3][0], std::string(cls) == "rooted" ? 15.0f : 0.0f, 1e-3f) << cls;
    }
}

TEST_F(PropAnim, TransitionsNamingMissingSequencesStillAnimate)
{
    DeriveAnim("door", "isStartAnim = true\nnameStartAnim = \"open\"\n"
                       "animTranGraph {\n d {\n"
                       "  transitions = [ { from = \"idle\"; to = \"walk\"; tran = \"interrupt\" },"
                       " { from = \"ghost\"; to = \"open\" } ]\n } }");
    ANIMATED a = Start("door", "door");
    propANIM* p = Anim(a);
    ASSERT_NE(p, nullptr);
    // The graph "d" still yields its table although one of its transitions starts from "ghost",
    // which the template lacks.
    EXPECT_EQ(p->GetTransitionSet().tables.Count(), 1);
    EXPECT_EQ(a.Playing(), "open");
    p->Update();
    EXPECT_NEAR(a.set->GetPartTime(0), 0.1f, 1e-5f);
}

}   // namespace
