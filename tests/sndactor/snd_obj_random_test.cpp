// The random sound entity: every pause within [mean - spread, mean +
// spread) of scaled game time, the event raised at the step a zero pause
// ends, the rest while locked, and the restart on unlocking.
#include "engine/sndactor/snd_obj_random.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class SndObjRandom : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(sndObjRandomRegister());
        // The frame time is global state, so the old value is kept for TearDown. At 0.1 a pause of
        // 5 lasts about 50 steps.
        m_frameTime = gsFRAME_STATE::GetFrameTime();
        gsFRAME_STATE::SetFrameTime(0.1f);
    }
    void TearDown() override
    {
        gsFRAME_STATE::SetFrameTime(m_frameTime);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    // The keys belong to a class, so each call derives a new one under a fresh name: t_drip1, then
    // t_drip2. The result is null if the start fails or gives another type, which callers must
    // check.
    entSND_OBJ_RANDOM* Drip(const std::string& keys)
    {
        const std::string cls = "t_drip" + std::to_string(++m_classes);
        Derive(cls.c_str(), "snd_obj_random", keys);
        return dynamic_cast<entSND_OBJ_RANDOM*>(StartEntity(cls.c_str(), "drip"));
    }
    // The 100 milliseconds passed here match the frame time of 0.1 set in SetUp; change both
    // together.
    static void Step(entSND_OBJ_RANDOM* drip) { drip->OnFrameTime(100); }

    float m_frameTime = 0.0f;
    int m_classes = 0;
};

TEST_F(SndObjRandom, EveryPauseLiesWithinTheMeanAndItsSpread)
{
    struct CASE {
        const char* keys;
        float low, high;
    } cases[] = {{"timeRnd = 5; timeRndDisp = 2", 3.0f, 7.0f}, {"timeRnd = 1; timeRndDisp = 0", 1.0f, 1.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        entSND_OBJ_RANDOM* drip = Drip(c.keys);
        ASSERT_NE(drip, nullptr);
        EXPECT_EQ(drip->GetState(), entSND_OBJ_RANDOM::STATE_IDLE);
        int pauses = 0;
        // Forty pauses of at most 7.0 take about 2800 steps, so the limit of 10000 is reached only
        // by an entity that is stuck.
        for (int step = 0; step < 10000 && pauses < 40; ++step) {
            const int32_t before = drip->GetState();
            Step(drip);
            // Only the step that enters the waiting state counts, because the timer then still
            // holds the whole pause; later steps would show what is left of it.
            if (drip->GetState() == entSND_OBJ_RANDOM::STATE_WAITING && before != entSND_OBJ_RANDOM::STATE_WAITING) {
                ++pauses;
                EXPECT_GE(drip->GetTimer(), c.low);
                EXPECT_LE(drip->GetTimer(), c.high);
                // The upper bound is excluded only when there is a spread. With spread 0 both
                // bounds are 1.0 and the timer must equal them.
                if (c.high > c.low) {
                    EXPECT_LT(drip->GetTimer(), c.high);
                }
            }
        }
        EXPECT_EQ(pauses, 40);
        // The loop stops as the fortieth pause begins, so only the 39 before it must have ended in
        // an event.
        EXPECT_GE(drip->CountFired(), 39);
    }
}

TEST_F(SndObjRandom, AZeroPauseFiresAtTheNextStepAndANegativeOneAStepLater)
{
    struct CASE {
        const char* keys;
        // Counted from 1: the first step begins the pause, and a zero pause ends at the second.
        int firstFireStep;
    } cases[] = {{"timeRnd = 0; timeRndDisp = 0", 2}, {"timeRnd = -1; timeRndDisp = 0", 3}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        entSND_OBJ_RANDOM* drip = Drip(c.keys);
        ASSERT_NE(drip, nullptr);
        int step = 0;
        while (drip->CountFired() == 0 && step < 10) {
            Step(drip);
            ++step;
        }
        EXPECT_EQ(step, c.firstFireStep);
        EXPECT_EQ(drip->GetState(), entSND_OBJ_RANDOM::STATE_PLAYING);
        // Nothing bound to "RANDOM" plays: a new pause at once.
        Step(drip);
        EXPECT_EQ(drip->GetState(), entSND_OBJ_RANDOM::STATE_WAITING);
    }
}

TEST_F(SndObjRandom, LockedItRestsAndUnlockingStartsAtOnceWhenAsked)
{
    struct CASE {
        const char* keys;
        bool fireAfterUnlock;
    } cases[] = {{"timeRnd = 5; timeRndDisp = 0; startImmediately = true", true},
                 {"timeRnd = 5; timeRndDisp = 0; startImmediately = false", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        entSND_OBJ_RANDOM* drip = Drip(c.keys);
        ASSERT_NE(drip, nullptr);
        // Even with startImmediately = true the first step begins a pause: the key takes effect on
        // unlocking, not on the first start.
        Step(drip);
        EXPECT_EQ(drip->GetState(), entSND_OBJ_RANDOM::STATE_WAITING);
        drip->LockLocal();
        // A hundred steps make 10 seconds, twice the pause of 5, so an entity that ignored the
        // lock would have fired.
        for (int i = 0; i < 100; ++i)
            Step(drip);
        EXPECT_EQ(drip->GetState(), entSND_OBJ_RANDOM::STATE_IDLE);
        EXPECT_EQ(drip->CountFired(), 0);
        drip->UnlockLocal();
        // One step is far shorter than the pause, so an event here can come only from
        // startImmediately; without it the same step begins a new pause.
        Step(drip);
        EXPECT_EQ(drip->CountFired(), c.fireAfterUnlock ? 1 : 0);
        EXPECT_EQ(drip->GetState(),
                  c.fireAfterUnlock ? entSND_OBJ_RANDOM::STATE_PLAYING : entSND_OBJ_RANDOM::STATE_WAITING);
    }
}

}   // namespace
