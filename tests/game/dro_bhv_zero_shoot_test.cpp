// The zero-gravity shoot behaviour on a game unit's stack: its duration
// (endless below 1e-6), the no-shoot time taken from the motion state at
// start and by "ForbidShootIn0SNS", the burst limit with the AI system's
// reference, and its place in the factory table.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_kv_ai.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

// A weapon user that also keeps the numbered requests it is handed.
class HOLD_WEAPON : public cover_test::TEST_WEAPON {
public:
    // Requests are kept in the order they come and are not passed on to the base weapon, so a test
    // can check how many there were and which number each carried.
    void Request(int32_t request) override { requests.push_back(request); }
    std::vector<int32_t> requests;
};

// Builds one unit with a logging body, a recording weapon and a behaviour stack, then drives the
// stack by hand, frame by frame. The weapon and stack pointers are kept only to look at objects
// already handed to the body and the unit; TearDown here deletes the AI system alone.
class DroBhvZeroShoot : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterKvBrain());
        ASSERT_TRUE(droRegisterGameBehaviours());
        m_system = new KV_AI();
        aiSetSystem(m_system);
        // The test class derives from the brain class, so the registrations above come first.
        Derive("t_zero_shooter", droKV_BRAIN_CLASS, "");
        m_unit = dynamic_cast<droAI_UNIT*>(StartEntity("t_zero_shooter", "t_zero_shooter"));
        ASSERT_NE(m_unit, nullptr);
        m_unit->InitSubsystems();
        m_body = new cover_test::LOG_BODY(m_unit);
        m_unit->SetBody(m_body);
        m_weapon = new HOLD_WEAPON();
        m_body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(m_weapon));
        m_stack = new bhvSTACK(m_unit);
        m_unit->GetSubsystems().best.Reset(m_stack);
        // The unit sees its enemy: the side-out switch lets it shoot.
        m_unit->GetState().hideoutWord |= aiHO_SIDE_OUT;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the delete, so the base teardown cannot reach a
        // dead system through it.
        aiSetSystem(nullptr);
        delete m_system;
        EntityTest::TearDown();
    }
    droBHV_ZERO_SHOOT* Push(float time)
    {
        droZERO_SHOOT_PARAMS params;
        params.time = time;
        // A refused push gives null, which the tests turn into a fatal failure. An accepted one is
        // settled first and then looked up by its kind.
        if (!m_stack->PushByParams(params, true, droTOTAL_0G_NAME))
            return nullptr;
        m_stack->Settle();
        return dynamic_cast<droBHV_ZERO_SHOOT*>(m_stack->FindByKind(droBHV_ZERO_SHOOT_KIND));
    }
    // Frames until the behaviour is gone from the stack; -1 when it runs
    // after `limit`.
    int FramesUntilEnd(float dt, int limit)
    {
        // The stack is checked after the step, so the result counts the ending step too: gone
        // after the fifth step gives 5.
        for (int frame = 1; frame <= limit; ++frame) {
            m_stack->FrameStep(dt);
            if (!m_stack->TopMajor(droTOTAL_0G_NAME))
                return frame;
        }
        return -1;
    }

    aiSYSTEM* m_system = nullptr;
    droAI_UNIT* m_unit = nullptr;
    cover_test::LOG_BODY* m_body = nullptr;
    HOLD_WEAPON* m_weapon = nullptr;
    bhvSTACK* m_stack = nullptr;
};

TEST_F(DroBhvZeroShoot, TheFactoryMakesItUnderItsKindWithTheSimpleDescriptor)
{
    EXPECT_STREQ(bhvBuiltInClassName(droBHV_ZERO_SHOOT_KIND), "droBHV_ZERO_SHOOT");
    droBHV_ZERO_SHOOT* shoot = Push(0.0f);
    ASSERT_NE(shoot, nullptr);
    EXPECT_STREQ(shoot->Tag(), "ZERO_SHOOT");
    EXPECT_STREQ(shoot->DescTypeName(), "d_simple");
    EXPECT_EQ(shoot->flags & (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT), bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
    EXPECT_EQ(std::string(m_unit->GetBHV().CStr()), droTOTAL_0G_NAME);
}

TEST_F(DroBhvZeroShoot, ARequestTimeAboveAMillionthIsItsDuration)
{
    struct CASE {
        float time;
        bool endless;
        int earliest, latest;   // frames of 0.1 s until it ends; -1: not within 100
    };
    // 0.0000005 lies below the 1e-6 limit and so acts like 0. A time of 0.5 s may end on step 5 or
    // 6, because rounded steps of 0.1 s can add up to slightly less than the whole time.
    for (const CASE c : {CASE{0.0000005f, true, -1, -1}, CASE{0.0f, true, -1, -1}, CASE{0.5f, false, 5, 6},
                         CASE{1.0f, false, 10, 11}}) {
        SCOPED_TRACE(c.time);
        droBHV_ZERO_SHOOT* shoot = Push(c.time);
        ASSERT_NE(shoot, nullptr);
        EXPECT_EQ(shoot->IsEndless(), c.endless);
        // 100 steps of 0.1 s make 10 s, ten times the longest timed case, so -1 is taken as
        // endless.
        const int frames = FramesUntilEnd(0.1f, 100);
        if (c.endless) {
            EXPECT_EQ(frames, -1);
        } else {
            EXPECT_GE(frames, c.earliest);
            EXPECT_LE(frames, c.latest);
        }
        // Without this an endless behaviour would still be on the stack when the next case pushes
        // its own.
        m_stack->ForcedClear();
    }
}

TEST_F(DroBhvZeroShoot, ForbiddingShotsOnARunningOneHoldsFireForTheTime)
{
    m_unit->GetMotion().noShootTime0G = 0.3f;   // taken over at the start
    droBHV_ZERO_SHOOT* shoot = Push(0.0f);
    ASSERT_NE(shoot, nullptr);
    EXPECT_NEAR(shoot->NoShootTime(), 0.3f, 1e-6f);
    // The time is moved, not copied: a second start would find 0 here and would not wait again.
    EXPECT_FLOAT_EQ(m_unit->GetMotion().noShootTime0G, 0.0f);
    // Five frames make 0.5 s, which leaves about 0.2 s for shooting after the 0.3 s wait.
    for (int i = 0; i < 5; ++i)
        m_stack->FrameStep(0.1f);
    EXPECT_GT(m_weapon->taken, 0) << "shoots once the time is over";

    m_unit->ForbidShootIn0SNS(2.0f);
    // With the behaviour running, the time goes straight to it and the motion state stays at 0.
    EXPECT_NEAR(shoot->NoShootTime(), 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m_unit->GetMotion().noShootTime0G, 0.0f);
    const int before = m_weapon->taken;
    // 19 frames reach 1.9 s, just inside the 2 s; the three frames further down reach 2.2 s and
    // let a shot out.
    for (int i = 0; i < 19; ++i)
        m_stack->FrameStep(0.1f);
    EXPECT_EQ(m_weapon->taken, before) << "no shot within the 2 s";
    EXPECT_NE(shoot->flags & bhvSHOOT_GATE_SHUT, 0u);
    for (int i = 0; i < 3; ++i)
        m_stack->FrameStep(0.1f);
    EXPECT_GT(m_weapon->taken, before);
    // A negative time is ignored.
    m_unit->ForbidShootIn0SNS(-1.0f);
    EXPECT_LT(shoot->NoShootTime(), 1e-6f);
}

TEST_F(DroBhvZeroShoot, TheBurstLimitWeighsTheCounterByTheReference)
{
    struct CASE {
        int32_t counter;
        float reference;
        bool holds;
    };
    // The rule is not a plain comparison of the two numbers: 10 against 29 holds fire although the
    // counter is lower, while 20 against 19.9 does not although it is higher.
    for (const CASE c : {CASE{15, 25.0f, false}, CASE{25, 25.0f, true}, CASE{9, 1000.0f, false}, CASE{10, 29.0f, true},
                         CASE{19, 28.0f, false}, CASE{20, 19.9f, false}}) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(droBurstHoldsFire(c.counter, c.reference), c.holds);
    }

    m_system->burstReference = 25.0f;
    droBHV_ZERO_SHOOT* shoot = Push(0.0f);
    ASSERT_NE(shoot, nullptr);
    // Same pair as the first row, 15 against 25: the frame fires once and the counter goes to 16.
    m_unit->GetState().burstCounter = 15;
    m_stack->FrameStep(0.1f);
    EXPECT_EQ(m_weapon->taken, 1);
    EXPECT_EQ(m_unit->GetState().burstCounter, 16) << "each shot taken counts";
    EXPECT_TRUE(m_weapon->requests.empty());
    // Same pair as the second row, 25 against 25: the frame takes no shot, sends one hold-fire
    // request and sets the counter back to 0.
    m_unit->GetState().burstCounter = 25;
    m_stack->FrameStep(0.1f);
    EXPECT_EQ(m_weapon->taken, 1) << "fire held";
    ASSERT_EQ(m_weapon->requests.size(), 1u);
    EXPECT_EQ(m_weapon->requests[0], droHOLD_FIRE_REQUEST);
    EXPECT_EQ(m_unit->GetState().burstCounter, 0) << "the burst ends";
}

}   // namespace
