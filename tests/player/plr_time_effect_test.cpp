// Time effects: the global time scale along an effect's curve on a clock
// set by hand, back to 1 after its last key; the game time an effect spans;
// the first of two names, names in their own case, an unknown name, a
// restart, and the one actor "timeEffect".
#include "engine/player/plr_time_effect.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

uint32_t gNow = 0;
uint32_t HandClock() { return gNow; }

// (0, 0.2), (1, 0.2), (1.5, 1): 0.2 for a second, up to 1 over the next
// half; "late" holds 0.5 until its first key at 0.5 s; "Slow" differs from
// "slow" by case (a key twice the parser refuses); "bare" has no curve.
constexpr const char* kEffects = "slow { spline = [0 0.2 1 0.2 1.5 1] }\n"
                                 "late { spline = [0.5 0.5 1 1] }\n"
                                 "Slow { spline = [0 3 1 3] }\n"
                                 "bare { }\n";

class PlrTimeEffect : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gNow = 1000;
        plrSetTimeEffectClock(&HandClock);
        gsFRAME_STATE::SetTimeScale(1.0f);
        ASSERT_TRUE(plrRegisterTimeEffect());
        Derive("te_test", plrTIME_EFFECT_CLASS, kEffects);
        m_effect = dynamic_cast<wsTIME_EFFECT*>(iaCreateActorByClass("te_test"));
        ASSERT_NE(m_effect, nullptr);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_effect, 0));
    }
    void TearDown() override
    {
        plrReleaseTimeEffect();
        plrSetTimeEffectClock(nullptr);
        gsFRAME_STATE::SetTimeScale(1.0f);
        EntityTest::TearDown();
    }

    // The scale after an update at `seconds` since 1000 ms.
    float ScaleAt(float seconds)
    {
        gNow = 1000 + uint32_t(seconds * 1000.0f + 0.5f);
        m_effect->Update();
        return gsFRAME_STATE::GetTimeScale();
    }

    wsTIME_EFFECT* m_effect = nullptr;
};

TEST_F(PlrTimeEffect, TheScaleFollowsTheCurveInRealTimeAndEndsAtOne)
{
    m_effect->StartEffect("slow");
    EXPECT_FLOAT_EQ(ScaleAt(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(ScaleAt(0.99f), 0.2f);
    EXPECT_NEAR(ScaleAt(1.25f), 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(ScaleAt(1.5f), 1.0f);
    EXPECT_GE(m_effect->GetCurrentEffect(), 0);
    EXPECT_FLOAT_EQ(ScaleAt(1.6f), 1.0f);
    EXPECT_EQ(m_effect->GetCurrentEffect(), -1);
    EXPECT_NEAR(m_effect->GetIngameEffectTime("slow"), 0.5f, 1e-6f);
}

TEST_F(PlrTimeEffect, AFirstKeyLateHoldsItsValueAndARestartBeginsAtZero)
{
    m_effect->StartEffect("late");
    EXPECT_FLOAT_EQ(ScaleAt(0.2f), 0.5f);
    // Started again at 0.2 s: "slow" runs from its own time 0.
    m_effect->StartEffect("slow");
    EXPECT_FLOAT_EQ(ScaleAt(1.1f), 0.2f);
    EXPECT_NEAR(ScaleAt(1.45f), 0.6f, 1e-5f);
}

TEST_F(PlrTimeEffect, NamesInTheirOwnCaseAndWhatMatchesNothing)
{
    EXPECT_NEAR(m_effect->GetIngameEffectTime("Slow"), 3.0f, 1e-6f);
    EXPECT_EQ(m_effect->GetIngameEffectTime("SLOW"), 0.0f);
    EXPECT_EQ(m_effect->GetIngameEffectTime("bare"), 0.0f);
    m_effect->StartEffect("Slow");
    EXPECT_FLOAT_EQ(ScaleAt(0.5f), 3.0f);
    // An unknown name: idle at once, the scale as last written.
    m_effect->StartEffect("fast");
    EXPECT_EQ(m_effect->GetCurrentEffect(), -1);
    EXPECT_FLOAT_EQ(ScaleAt(0.6f), 3.0f);
    // No curve: the effect ends at once.
    m_effect->StartEffect("bare");
    EXPECT_EQ(m_effect->GetCurrentEffect(), -1);
    EXPECT_FLOAT_EQ(gsFRAME_STATE::GetTimeScale(), 1.0f);
}

TEST_F(PlrTimeEffect, TheClocksWrapStillCountsForward)
{
    gNow = 0xFFFFFF00u;
    m_effect->StartEffect("slow");
    gNow = 0xFFFFFF00u + 1250u;   // wrapped past 0
    m_effect->Update();
    EXPECT_NEAR(gsFRAME_STATE::GetTimeScale(), 0.6f, 1e-5f);
}

TEST_F(PlrTimeEffect, OneActorNamedTimeEffectRunsAtPriority70)
{
    wsTIME_EFFECT* actor = plrGetTimeEffect();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(std::string(actor->GetName().CStr()), "timeEffect");
    EXPECT_EQ(actor->GetUpdatePriority(), 70);
    ASSERT_TRUE(plrRegisterTimeEffect());
    EXPECT_EQ(plrGetTimeEffect(), actor);
}

}   // namespace
