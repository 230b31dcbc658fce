// The texture animators: the flip-book's sets and blend, the pause and the
// clock an animator reads, the random frame, the scroll's wrap and speed
// changes, the texture clock's tick and the owner told when an animator goes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_tex_anim.h"

namespace {

float gTexAnimNow = 0.0f;
float TexAnimTestNow() { return gTexAnimNow; }

class TexAnim : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTexAnimNow = 0.0f;
        texANIMATOR::SetClock(0.0f);
        m_object->CreateGeometry();
    }
    void TearDown() override
    {
        m3dOBJECT::DeleteTree(m_object);
        texANIMATOR::SetClock(0.0f);
    }
    uint32_t Alpha() const { return m_object->geom->constantColor >> 24; }
    m3dV2 Set(int32_t index) const { return m_object->geom->texOffsets[index]; }

    m3dOBJECT* m_object = m3dOBJECT::Create();
};

struct TEX_ANIM_OWNER_LOG : texANIM_OWNER {
    void AnimatorGone(texANIMATOR* animator) override
    {
        gone = animator;
        ++calls;
    }
    texANIMATOR* gone = nullptr;
    int calls = 0;
};

TEST_F(TexAnim, TheFlipBookShowsTwoFramesAndTheWeightOfTheFirst)
{
    // 2 x 2 frames over 2 s, attached at 10 s on the test's clock.
    gTexAnimNow = 10.0f;
    auto* anim = new texFRAME_ANIM(2, 2, -1, 2.0f, 0.0f);
    anim->SetClockSource(&TexAnimTestNow);
    ASSERT_TRUE(anim->Attach(m_object));
    EXPECT_FLOAT_EQ(anim->startTime, 10.0f);
    struct CASE {
        float t;
        float u0, v0, u1, v1;
        uint32_t alpha;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 255u},    // on frame 0: all of set 0
        {1.25f, 0.0f, 0.5f, 0.5f, 0.5f, 127u},   // half way from frame 2 to 3
        {1.9f, 0.5f, 0.5f, 0.0f, 0.0f, 51u},     // frame 3 blends into frame 0
        {2.75f, 0.5f, 0.0f, 0.0f, 0.5f, 127u},   // cycled: frame 1 again
    };
    for (const CASE& c : cases) {
        gTexAnimNow = 10.0f + c.t;
        anim->Update();
        EXPECT_NEAR(Set(0).u, c.u0, 1e-6f) << c.t;
        EXPECT_NEAR(Set(0).v, c.v0, 1e-6f) << c.t;
        EXPECT_NEAR(Set(1).u, c.u1, 1e-6f) << c.t;
        EXPECT_NEAR(Set(1).v, c.v1, 1e-6f) << c.t;
        EXPECT_NEAR(double(Alpha()), double(c.alpha), 1.0) << c.t;
    }
    // The colour keeps its other channels; the texture clock did not count.
    EXPECT_EQ(m_object->geom->constantColor & 0x00FFFFFFu, 0x00FFFFFFu);

    // Paused, nothing moves.
    anim->controlFlags |= texANIM_PAUSED;
    gTexAnimNow = 10.5f;
    anim->Update();
    EXPECT_NEAR(Set(0).u, 0.5f, 1e-6f);
    EXPECT_NEAR(Set(0).v, 0.0f, 1e-6f);
}

TEST_F(TexAnim, OneShotFixedFrameAndBadPeriods)
{
    auto* anim = new texFRAME_ANIM(1, 4, -1, 1.0f, 0.5f);
    anim->SetClockSource(&TexAnimTestNow);
    anim->controlFlags |= texANIM_ONE_SHOT;
    ASSERT_TRUE(anim->Attach(m_object));
    // The time offset holds frame 0; past the period the last frame stays.
    for (float t : {0.0f, 0.4f})
        EXPECT_EQ(anim->FrameAt(t), 0) << t;
    gTexAnimNow = 9.0f;
    anim->Update();
    EXPECT_EQ(anim->currentFrame, 3);
    EXPECT_NEAR(Set(0).u, 0.75f, 1e-6f);
    EXPECT_EQ(Alpha(), 255u);

    // A fixed frame shows on both sets with no blend; beyond the sheet it
    // wraps into it.
    anim->fixedFrame = 5;
    anim->Update();
    EXPECT_NEAR(Set(0).u, 0.25f, 1e-6f);
    EXPECT_NEAR(Set(1).u, 0.25f, 1e-6f);
    EXPECT_EQ(Alpha(), 0u);

    // A period of 0 or below never advances and writes nothing.
    for (float period : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        anim->fixedFrame = -1;
        anim->period = period;
        m_object->geom->texOffsets[0] = {0.125f, 0.125f};
        anim->Update();
        EXPECT_EQ(anim->FrameAt(3.0f), 0) << period;
        EXPECT_FLOAT_EQ(Set(0).u, 0.125f) << period;
    }
}

TEST_F(TexAnim, SetupTakesTheRecordAndTheTextureClock)
{
    texFRAME_ANIM anim;
    texSetupFrameAnim(anim, texFRAME_RECORD{0x4, 0, 3, 1.5f, 0.25f, 0});
    const texFRAME_RECORD r = anim.GetRecord();
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.columns, 3);
    EXPECT_EQ(r.frameCount, 3);
    EXPECT_FLOAT_EQ(r.cycleTime, 1.5f);
    EXPECT_FLOAT_EQ(r.startTime, 0.25f);
    EXPECT_EQ(r.flags & texANIM_ONE_SHOT, texANIM_ONE_SHOT);

    // On the texture clock by default: the tick moves it.
    texANIMATOR::SetClock(100.0f);
    auto* frames = new texFRAME_ANIM(1, 4, -1, 4.0f, 0.0f);
    ASSERT_TRUE(frames->Attach(m_object));
    EXPECT_FLOAT_EQ(frames->startTime, 100.0f);
    const int32_t live = texLiveAnimations();
    EXPECT_GE(live, 2);
    EXPECT_EQ(texTickAnimations(2.5f), live);
    EXPECT_FLOAT_EQ(texANIMATOR::GetClock(), 102.5f);
    EXPECT_EQ(frames->currentFrame, 2);
    // The clock starts again after a day, and from no number.
    texANIMATOR::SetClock(86399.0f);
    texTickAnimations(2.0f);
    EXPECT_FLOAT_EQ(texANIMATOR::GetClock(), 0.0f);
    texTickAnimations(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(texANIMATOR::GetClock(), 0.0f);
    m3dOBJECT::DeleteTree(m_object);
    m_object = m3dOBJECT::Create();
    EXPECT_EQ(texLiveAnimations(), live - 1);
}

TEST_F(TexAnim, TheRandomFrameDrawsFromTheSharedGeneratorOnceAPeriod)
{
    const uint32_t saved = m3dSharedRand().state;
    m3dSharedRand().state = 77u;
    m3dRAND expected{77u};
    auto* anim = new texRANDOM_FRAME_ANIM();
    EXPECT_EQ(anim->controlFlags, texANIM_RANDOM);
    EXPECT_EQ(anim->fixedFrame, -1);
    EXPECT_EQ(anim->currentFrame, 0);
    texSetupFrameAnim(*anim, texFRAME_RECORD{0, 2, 4, 1.0f, 0.0f, 8});
    anim->SetClockSource(&TexAnimTestNow);
    ASSERT_TRUE(anim->Attach(m_object));
    struct CASE {
        float now;
        bool draws;
    } cases[] = {{0.0f, true}, {0.5f, false}, {0.99f, false}, {1.0f, true}, {1.5f, false}, {0.2f, true}};
    int32_t frame = 0;
    for (const CASE& c : cases) {
        gTexAnimNow = c.now;
        if (c.draws)
            frame = expected.NextIntRange(0, 7);
        anim->Update();
        EXPECT_EQ(anim->currentFrame, frame) << c.now;
        EXPECT_NEAR(Set(0).u, float(frame % 4) / 4.0f, 1e-6f) << c.now;
        EXPECT_NEAR(Set(0).v, float(frame / 4) / 2.0f, 1e-6f) << c.now;
    }
    EXPECT_EQ(m3dSharedRand().state, expected.state);
    anim->fixedFrame = 6;
    anim->Update();
    EXPECT_NEAR(Set(0).u, 0.5f, 1e-6f);
    EXPECT_NEAR(Set(0).v, 0.5f, 1e-6f);
    m3dSharedRand().state = saved;
}

TEST_F(TexAnim, TheScrollWrapsWhatItWritesAndKeepsItsPlaceOnASpeedChange)
{
    gTexAnimNow = 4.0f;
    auto* scroll = new texUV_SCROLL(0.75f, -0.5f, 0.5f, 0.0f);
    scroll->SetClockSource(&TexAnimTestNow);
    ASSERT_TRUE(scroll->Attach(m_object));
    gTexAnimNow = 6.0f;
    scroll->Update();
    EXPECT_FLOAT_EQ(scroll->PositionAt(0, gTexAnimNow), 2.0f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(1, gTexAnimNow), -1.0f);
    EXPECT_NEAR(Set(0).u, 0.0f, 1e-6f);
    EXPECT_NEAR(Set(0).v, 0.0f, 1e-6f);
    gTexAnimNow = 6.5f;
    scroll->Update();
    EXPECT_NEAR(Set(0).u, 0.375f, 1e-6f);
    EXPECT_NEAR(Set(0).v, 0.75f, 1e-6f);   // -1.25 wraps to 0.75
    scroll->ChangeSpeed(1, 2.0f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(0, gTexAnimNow), 2.375f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(1, gTexAnimNow), -1.25f);
    gTexAnimNow = 7.0f;
    EXPECT_FLOAT_EQ(scroll->PositionAt(1, gTexAnimNow), -0.25f);
    scroll->FixOffset(0, 0.125f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(0, 100.0f), 0.125f);
    EXPECT_NEAR(scroll->GetSpeed().u, 0.0f, 1e-6f);
}

TEST_F(TexAnim, AnOwnerIsToldWhenItsAnimatorGoes)
{
    TEX_ANIM_OWNER_LOG owner;
    auto* held = new texUV_SCROLL(1.0f, 0.0f, 0.0f, 0.0f);
    auto* loose = new texFRAME_ANIM(1, 2, -1, 1.0f, 0.0f);
    ASSERT_TRUE(held->Attach(m_object));
    ASSERT_TRUE(loose->Attach(m_object));
    held->SetOwner(&owner);
    // Each sees the animators of its own holder only.
    EXPECT_EQ(texCountAnimations(m_object), 1);
    EXPECT_EQ(texFirstAnimation(m_object), loose);
    EXPECT_EQ(texCountAnimations(m_object, &owner), 1);
    EXPECT_EQ(texFirstAnimation(m_object, &owner), held);
    // The object deletes its animators with itself.
    m3dOBJECT::DeleteTree(m_object);
    m_object = m3dOBJECT::Create();
    m_object->CreateGeometry();
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(owner.gone, held);
    EXPECT_EQ(texCountAnimations(nullptr), 0);
    EXPECT_EQ(texFirstAnimation(m_object), nullptr);
}

TEST_F(TexAnim, TheTickAndTheObjectRunItsAnimatorsInHookOrder)
{
    // A flip-book made first and a scroll: the scroll comes first in hook
    // order, so the flip-book has the last word on set 0 either way.
    auto* frames = new texFRAME_ANIM(1, 4, -1, 4.0f, 0.0f);
    auto* scroll = new texUV_SCROLL(0.1f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(frames->Attach(m_object));
    ASSERT_TRUE(scroll->Attach(m_object));
    ASSERT_EQ((*m_object->GetHooks())[0], scroll);
    texTickAnimations(1.5f);
    EXPECT_NEAR(Set(0).u, 0.25f, 1e-6f);
    m_object->geom->texOffsets[0] = {0.0f, 0.0f};
    m_object->UpdateModifiers(texANIMATOR::kMask);
    EXPECT_NEAR(Set(0).u, 0.25f, 1e-6f);
}

}   // namespace
