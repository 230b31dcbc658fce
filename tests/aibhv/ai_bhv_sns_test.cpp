// The SNS wait: its end by time, the stuck wait held while a unit blocks
// the way, the yield wait growing while its way stays blocked, the yield
// only of "$" waits, the pending danger, the shoot check and its status
// text, and the kind and type words that make it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"
#include "tests/aibhv/ai_bhv_stay_support.h"

namespace {

using cover_test::HOOK_STACK;

// A body of the full controller's kind (not the minimal one), so the stay
// keeps its hold point.
class WAIT_BODY : public cover_test::LOG_BODY {
public:
    explicit WAIT_BODY(aiUNIT* unit) : LOG_BODY(unit) { DrivesABody(); }
};

class WAIT_UNIT : public aiUNIT {
public:
    WAIT_UNIT()
    {
        body = new WAIT_BODY(this);
        SetBody(body);
        weapon = new cover_test::TEST_WEAPON();
        body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(weapon));
    }
    WAIT_BODY* body;
    cover_test::TEST_WEAPON* weapon;
};

int32_t gSnsTestBlocker = -1;
int32_t SnsTestBlocker(const aiUNIT&) { return gSnsTestBlocker; }
bool gSnsTestPartner = false;
bool SnsTestPartner(const aiUNIT&) { return gSnsTestPartner; }

class AiBhvSns : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        aiSetSystem(&m_system);
        gSnsTestBlocker = -1;
        gSnsTestPartner = false;
        bhvSetWayServices({&SnsTestBlocker, &SnsTestPartner});
        m_unit = std::make_unique<WAIT_UNIT>();
        m_stack = new HOOK_STACK(m_unit.get());
        m_unit->GetSubsystems().best.Reset(m_stack);
        stay_test::PlaceInNavSystem(m_system, *m_unit, true);
    }
    void TearDown() override
    {
        m_system.GetUnitEntries().Clear();
        m_unit.reset();
        bhvSetWayServices({nullptr, nullptr});
        aiStandSpacing().Clear();
        aiSetSystem(nullptr);
        IaActorTest::TearDown();
    }
    // Pushes the wait as a major behaviour and starts it.
    bhvSNS* Push(bhvSNS_PARAMS& params, const char* name)
    {
        if (!m_stack->PushByParams(params, true, name))
            return nullptr;
        auto* wait = dynamic_cast<bhvSNS*>(m_stack->Entry(m_stack->EntryCount() - 1));
        m_stack->Settle();
        return wait;
    }
    // Frames of the stack until the wait ends; the count of frames, or -1
    // when it still runs after `limit`.
    int FramesUntilEnd(const char* name, float dt, int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            m_stack->FrameStep(dt);
            if (!m_stack->TopMajor(name))
                return frame;
        }
        return -1;
    }

    aiSYSTEM m_system;
    std::unique_ptr<WAIT_UNIT> m_unit;
    HOOK_STACK* m_stack = nullptr;   // owned by the unit
};

TEST_F(AiBhvSns, ATimeWithoutAnEndConditionEndsAfterTheTime)
{
    struct CASE {
        float time;
        int frames;   // of 0.25 s until the end; -1: never within 100
    };
    for (const CASE c : {CASE{1.0f, 5}, CASE{0.25f, 2}, CASE{0.0f, -1}}) {
        SCOPED_TRACE(c.time);
        bhvSNS_PARAMS params;
        params.time = c.time;
        bhvSNS* wait = Push(params, "wait");
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->EndCondition(), c.time > 0.0f ? &bhvSnsTimeOver : nullptr);
        EXPECT_EQ(FramesUntilEnd("wait", 0.25f, 100), c.frames);
        m_stack->ForcedClear();
    }
    // A time given with a condition of its own keeps that condition.
    bhvSNS_PARAMS engaged;
    engaged.time = 0.5f;
    engaged.endCondition = &bhvSnsEngaged;
    m_unit->GetState().combatWord &= ~aiCOMBAT_ENGAGED;
    Push(engaged, "engaged");
    EXPECT_EQ(FramesUntilEnd("engaged", 0.25f, 20), -1);
    m_unit->GetState().combatWord |= aiCOMBAT_ENGAGED;
    EXPECT_EQ(FramesUntilEnd("engaged", 0.25f, 20), 1);
}

TEST_F(AiBhvSns, AStuckWaitDoesNotEndWhileAUnitStillBlocksTheWay)
{
    m_unit->GetState().stateWord |= aiSTATE_STUCK_WAIT;
    bhvSNS_PARAMS params;
    params.time = 0.5f;
    params.endCondition = &bhvSnsNoBlockerAndTimeOver;
    gSnsTestBlocker = 7;
    ASSERT_NE(Push(params, bhvSNS_STUCK_NAME), nullptr);
    EXPECT_EQ(FramesUntilEnd(bhvSNS_STUCK_NAME, 0.25f, 40), -1);   // 10 s, long after the time
    gSnsTestBlocker = -1;
    EXPECT_EQ(FramesUntilEnd(bhvSNS_STUCK_NAME, 0.25f, 1), 1);
    EXPECT_EQ(m_unit->GetState().stateWord & aiSTATE_STUCK_WAIT, 0u);   // the end clears the mark

    // Without the time run out the blocker's leaving is not enough.
    params.time = 1.0f;
    Push(params, bhvSNS_STUCK_NAME);
    EXPECT_EQ(FramesUntilEnd(bhvSNS_STUCK_NAME, 0.25f, 10), 5);
}

TEST_F(AiBhvSns, AYieldWaitWhoseWayStaysBlockedGrowsByOneSecondSteps)
{
    WAIT_UNIT other;
    other.SetPosition({2.0f, 0.0f, 1.0f});   // 1.0 from the way
    aiUNIT_ENTRY own(m_unit.get(), 0);
    aiUNIT_ENTRY blocker(&other, 0);
    m_system.GetUnitEntries().Push(&own);
    m_system.GetUnitEntries().Push(&blocker);
    m_unit->SetPosition({4.0f, 0.0f, 0.0f});

    bhvSNS_PARAMS params;
    params.time = 1.0f;
    params.endCondition = &bhvSnsWayClear;
    params.checkPoint = {0.0f, 0.0f, 0.0f};
    bhvSNS* wait = Push(params, "yield");
    ASSERT_NE(wait, nullptr);
    int grown = 0;
    for (int frame = 0; frame < 40; ++frame) {   // 10 s
        const float before = wait->Time();
        m_stack->FrameStep(0.25f);
        ASSERT_TRUE(m_stack->TopMajor("yield"));
        if (wait->Time() > before)
            ++grown;
    }
    EXPECT_EQ(grown, 9);   // once at 1 s, then every second
    EXPECT_LE(wait->Time(), 1.0f);

    // The way cleared (1.6 away): the wait ends when its time is out again.
    other.SetPosition({2.0f, 0.0f, 1.6f});
    EXPECT_GT(FramesUntilEnd("yield", 0.25f, 8), 0);
}

TEST_F(AiBhvSns, OnlyAWaitNamedWithADollarGivesWay)
{
    struct CASE {
        const char* name;
        bool request;   // the unit's yield-request bit
        bool yields;
    };
    const m3dV direction = {1.0f, 0.0f, 0.0f};
    for (const CASE c : {CASE{"$AUTO_SNS", true, true}, CASE{"wait", true, false}, CASE{"$AUTO_SNS", false, false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.request ? " with request" : " without"));
        aiSTATE& state = m_unit->GetState();
        state.aimWord = c.request ? aiAIMWORD_YIELD_REQUEST : 0u;
        m_unit->SetPosition({5.0f, 0.0f, 0.0f});
        bhvSNS_PARAMS params;
        params.time = 3.0f;
        bhvSNS* wait = Push(params, c.name);
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(bhvAskToYield(*m_unit, direction), c.yields);
        EXPECT_EQ(m_stack->EntryCount(), c.yields ? 2 : 1);
        EXPECT_EQ((state.aimWord & aiAIMWORD_YIELDING) != 0, c.yields);
        EXPECT_NEAR(wait->Time(), c.yields ? 5.0f : 3.0f, 1e-5f);
        if (c.yields) {
            auto* yield = dynamic_cast<bhvSNS*>(m_stack->Entry(1));
            ASSERT_NE(yield, nullptr);
            EXPECT_STREQ(yield->GetName(), bhvSNS_YIELD_NAME);
            EXPECT_FALSE(yield->IsMajor());
            EXPECT_NEAR(yield->Time(), 5.0f, 1e-5f);        // the class's yield time
            EXPECT_NEAR(yield->stayPoint.x, 3.5f, 1e-5f);   // 1.5 against the direction
            EXPECT_TRUE(yield->fixedPoint);
            EXPECT_TRUE(wait->steppedBack);
            // A yielding unit is not asked again.
            EXPECT_FALSE(bhvAskToYield(*m_unit, direction));
        }
        m_stack->ForcedClear();
        EXPECT_EQ(state.aimWord & aiAIMWORD_YIELDING, 0u);   // the end clears the mark
    }
}

// The unit that asks is the yield partner: its yield wait then ends only
// once the way from where the unit stood is clear; asked by no known unit
// the wait ends with its time. The partner is forgotten when the wait ends.
TEST_F(AiBhvSns, AYieldAskedByAPartnerWaitsForTheWayToClear)
{
    bhvSetWayServices({&SnsTestBlocker, nullptr});   // the partner of the state record
    const m3dV direction = {1.0f, 0.0f, 0.0f};
    for (const int32_t asker : {7, -1}) {
        SCOPED_TRACE(asker);
        aiSTATE& state = m_unit->GetState();
        state.aimWord = aiAIMWORD_YIELD_REQUEST;
        m_unit->SetPosition({5.0f, 0.0f, 0.0f});
        bhvSNS_PARAMS params;
        params.time = 3.0f;
        ASSERT_NE(Push(params, "$AUTO_SNS"), nullptr);
        ASSERT_TRUE(bhvAskToYield(*m_unit, direction, asker));
        EXPECT_EQ(state.yieldPartnerId, asker);
        auto* yield = dynamic_cast<bhvSNS*>(m_stack->Entry(1));
        ASSERT_NE(yield, nullptr);
        if (asker >= 0) {
            EXPECT_EQ(yield->EndCondition(), &bhvSnsWayClear);
            EXPECT_NEAR(yield->CheckPoint().x, 5.0f, 1e-6f);
        } else {
            EXPECT_NE(yield->EndCondition(), &bhvSnsWayClear);
        }
        m_stack->ForcedClear();
        EXPECT_EQ(state.yieldPartnerId, -1);
    }
}

TEST_F(AiBhvSns, APendingDangerEndsOnlyADollarWaitAndStaysPending)
{
    for (const char* name : {"$AUTO_SNS", "wait"}) {
        SCOPED_TRACE(name);
        bhvSNS_PARAMS params;
        bhvSNS* wait = Push(params, name);
        ASSERT_NE(wait, nullptr);
        m_stack->SetDanger(3, -1.0f);
        m_stack->PostPendingDanger();
        m_stack->FrameStep(0.1f);
        const bool dollar = name[0] == '$';
        EXPECT_EQ(m_stack->TopMajor(name) == nullptr, dollar);
        EXPECT_EQ(m_stack->DangerState(), dollar ? 4 : 0);
        m_stack->ForcedClear();
        m_stack->SetDangerState(0);
    }
}

TEST_F(AiBhvSns, TheShootCheckEndsTheWaitOnceTheEnemyIsInReach)
{
    bhvSNS_PARAMS params;
    params.shoot = true;
    params.shootTime = 1.0f;
    params.reachDistance = 3.0f;
    bhvSNS* wait = Push(params, "shoot");
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->Shoots());
    EXPECT_STREQ(wait->StatusText(), " 1.0 ");
    m_unit->GetState().enemy.distance = 5.0f;
    EXPECT_EQ(FramesUntilEnd("shoot", 0.25f, 8), -1);   // out of reach
    EXPECT_STREQ(wait->StatusText(), " RRR ");
    EXPECT_FALSE(wait->TopQuery(0));
    m_unit->weapon->mayStart = false;
    m_unit->GetState().enemy.distance = 2.0f;
    EXPECT_EQ(FramesUntilEnd("shoot", 0.25f, 4), -1);   // no shot may start
    m_unit->weapon->mayStart = true;
    EXPECT_EQ(FramesUntilEnd("shoot", 0.25f, 4), 1);

    // Without the shoot flag the status is empty and nothing ends it.
    bhvSNS_PARAMS plain;
    plain.shootTime = 1.0f;   // ignored without the flag
    bhvSNS* quiet = Push(plain, "quiet");
    EXPECT_STREQ(quiet->StatusText(), "");
    EXPECT_NEAR(quiet->ShootTime(), 2.0f, 1e-6f);
    EXPECT_EQ(FramesUntilEnd("quiet", 0.25f, 12), -1);
    // Its reach (2.0) is the top query's: the enemy at 2.0 ends it there.
    EXPECT_TRUE(quiet->TopQuery(0));
    EXPECT_FALSE(quiet->IsOpen());
}

TEST_F(AiBhvSns, OutsideANavigationSystemTheWaitHoldsWhereItStandsAndDoesNotShoot)
{
    stay_test::PlaceInNavSystem(m_system, *m_unit, false);
    m_unit->SetPosition({1.0f, 0.0f, 2.0f});
    bhvSNS_PARAMS params;
    params.shoot = true;
    params.standPoint = {9.0f, 0.0f, 9.0f};
    params.useStandPoint = true;
    bhvSNS* wait = Push(params, "wait");
    ASSERT_NE(wait, nullptr);
    EXPECT_FALSE(wait->Shoots());
    EXPECT_TRUE(wait->holdPoint);
    EXPECT_TRUE(wait->stayPointValid);
    EXPECT_NEAR(wait->stayPoint.x, 1.0f, 1e-6f);
    EXPECT_NEAR(wait->stayPoint.z, 2.0f, 1e-6f);
}

TEST_F(AiBhvSns, AStandPointThatCrowdsAnotherUnitsIsMovedOnceInTheFirstFrame)
{
    WAIT_UNIT other;   // radius 1.0 (the base body's)
    struct CASE {
        float standX;
        float stayX;   // after the first frame
        bool fixed;
    };
    // 1.5 away: brought to radius + 0.05 from the other's point; nearer than
    // radius + 0.1: the point stays, no longer fixed; beyond 2.1: untouched.
    for (const CASE c : {CASE{1.5f, 1.05f, true}, CASE{0.5f, 0.5f, false}, CASE{3.0f, 3.0f, true}}) {
        SCOPED_TRACE(c.standX);
        aiStandSpacing().Clear();
        aiStandSpacing().Register(other, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        m_unit->SetPosition({c.standX, 0.0f, 0.0f});
        bhvSNS_PARAMS params;
        params.standPoint = {c.standX, 2.0f, 0.0f};   // brought down to the unit's level
        params.useStandPoint = true;
        bhvSNS* wait = Push(params, "stand");
        ASSERT_NE(wait, nullptr);
        EXPECT_TRUE(wait->registered);
        EXPECT_EQ(aiStandSpacing().Count(), 2);
        m_stack->FrameStep(0.1f);
        EXPECT_FALSE(wait->registered);
        EXPECT_NEAR(wait->stayPoint.x, c.stayX, 1e-5f);
        EXPECT_NEAR(wait->stayPoint.y, 2.0f, 1e-5f);   // moved only across the up axis
        EXPECT_EQ(wait->fixedPoint, c.fixed);
        m_stack->ForcedClear();
        EXPECT_EQ(aiStandSpacing().Count(), 1);   // the end takes its entry out
    }
}

TEST_F(AiBhvSns, KindTwelveAndTheTypeWordsSnsAndShootMakeTheWait)
{
    bhvBASE* made = m_stack->CreateByKind(bhvSNS_KIND);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<bhvSNS*>(made), nullptr);
    EXPECT_STREQ(made->DescTypeName(), "d_sns");
    EXPECT_STREQ(made->Tag(), "SNS");
    EXPECT_EQ(made->HookNoticeBonfire(), dsSTRID("On_SNS_NoticeBonfire"));
    EXPECT_STREQ(bhvBuiltInClassName(bhvSNS_KIND), "bhvSNS");
    EXPECT_EQ(bhvKindOfType("SHOOT"), bhvSNS_KIND);
    EXPECT_EQ(bhvKindOfType("SNS"), bhvSNS_KIND);
    delete made;
    aiSYSTEM::CountLiveBehaviours(-1);

    // The stay's gate is shut, the wait's open (on the shooting side).
    m_unit->GetState().hideoutWord |= aiHO_SIDE_OUT;
    bhvSTAY stay(m_unit.get());
    stay.flags |= bhvSHOOT_ALLOWED;
    EXPECT_FALSE(stay.ShotGate());
    bhvSNS wait(m_unit.get());
    wait.ApplyParams(wait.GetDefaultParams());
    EXPECT_TRUE(wait.ShotGate());
}

TEST_F(AiBhvSns, TheWaitsThePathPushesAreTakenAsSnsWaits)
{
    // The way services of the build: the blocker from the state record.
    bhvSetWayServices({nullptr, nullptr});
    struct CASE {
        const char* name;
        int32_t end;
        bhvSNS_END_TEST condition;
    };
    for (const CASE c :
         {CASE{"time", bhvWAIT_END_TIME, &bhvSnsTimeOver},
          CASE{"no blocker", bhvWAIT_END_NO_BLOCKER, &bhvSnsNoBlockerAndTimeOver},
          CASE{"penalty", bhvWAIT_END_PENALTY, &bhvSnsPenaltyClear}, CASE{"combat", bhvWAIT_END_COMBAT, &bhvSnsEngaged},
          CASE{"way clear", bhvWAIT_END_WAY_CLEAR, &bhvSnsWayClear}}) {
        SCOPED_TRACE(c.name);
        bhvWAIT_PARAMS params;
        params.order.end = c.end;
        params.order.time = 1.0f;
        params.order.useStandPoint = true;
        params.order.standPoint = {3.0f, 0.0f, 4.0f};
        params.order.checkPoint = {1.0f, 0.0f, 2.0f};
        ASSERT_TRUE(m_stack->PushByParams(params, true, "pushed"));
        auto* wait = dynamic_cast<bhvSNS*>(m_stack->Entry(m_stack->EntryCount() - 1));
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->EndCondition(), c.condition);
        EXPECT_NEAR(wait->Time(), 1.0f, 1e-6f);
        EXPECT_NEAR(wait->stayPoint.x, 3.0f, 1e-6f);
        EXPECT_NEAR(wait->CheckPoint().z, 2.0f, 1e-6f);
        m_stack->ForcedClear();
    }
    // The stuck wait reads the blocker the way-blocking detection keeps.
    bhvWAIT_PARAMS stuck;
    stuck.order.end = bhvWAIT_END_NO_BLOCKER;
    stuck.order.time = 0.5f;
    m_unit->GetState().blockerId = 7;
    ASSERT_TRUE(m_stack->PushByParams(stuck, true, bhvSNS_STUCK_NAME));
    m_stack->Settle();
    EXPECT_EQ(FramesUntilEnd(bhvSNS_STUCK_NAME, 0.25f, 12), -1);
    m_unit->GetState().blockerId = -1;
    EXPECT_EQ(FramesUntilEnd(bhvSNS_STUCK_NAME, 0.25f, 1), 1);
    // Nobody crowds the stand point: the penalty wait ends at once.
    EXPECT_FLOAT_EQ(bhvSnsPenaltyAt(*m_unit, {3.0f, 0.0f, 4.0f}, true), 0.0f);

    // A descriptor may give the wait its time.
    const psSECTION section = psLOADER::Get()->ParseText(dsSTRING("time = 1.5\n"), "root", "", "mem");
    bhvSNS_PARAMS named;
    named.ReadFromDesc(section, m_unit.get());
    EXPECT_FLOAT_EQ(named.time, 1.5f);
}

// A perception that logs the dangers it is told of.
class DANGER_LOG : public aiPERCEPTION_NULL {
public:
    using aiPERCEPTION_NULL::aiPERCEPTION_NULL;
    void NoticeGrenade(const iaIACTOR* object) override { told.push_back("grenade " + Name(object)); }
    void NoticeBonfire(const iaIACTOR* object) override { told.push_back("fire " + Name(object)); }
    void NoticeTimedBomb(const iaIACTOR* object) override { told.push_back("bomb " + Name(object)); }
    static std::string Name(const iaIACTOR* object)
    {
        const auto* entity = dynamic_cast<const entENTITY*>(object);
        return entity ? entity->GetName().CStr() : "?";
    }
    std::vector<std::string> told;
};

class AiBhvSnsDangers : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        m_system.dangers.Clear();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    aiSYSTEM m_system;
};

TEST_F(AiBhvSnsDangers, ComingOnTopTheUnitIsToldAgainOfEveryListedDanger)
{
    entENTITY* grenade = StartEntity("entity", "grenade");
    entENTITY* fire = StartEntity("entity", "fire");
    entENTITY* bomb = StartEntity("entity", "bomb");
    ASSERT_TRUE(grenade && fire && bomb);
    m_system.dangers.AddGrenade(nullptr, grenade, {}, {});
    m_system.dangers.AddFire(fire, false);
    m_system.dangers.AddBomb(bomb, 5.0f);

    WAIT_UNIT unit;
    auto* perception = new DANGER_LOG(&unit);
    unit.GetSubsystems().perc.Reset(perception);
    auto* stack = new HOOK_STACK(&unit);
    unit.GetSubsystems().best.Reset(stack);
    bhvSNS_PARAMS params;
    ASSERT_TRUE(stack->PushByParams(params, true, "wait"));
    stack->Settle();
    EXPECT_EQ(perception->told, (std::vector<std::string>{"grenade grenade", "fire fire", "bomb bomb"}));
    // A gone object is not told.
    perception->told.clear();
    bhvSNS* wait = dynamic_cast<bhvSNS*>(stack->Top());
    ASSERT_NE(wait, nullptr);
    m_system.dangers.RemoveFire(fire);
    wait->OnTop();
    EXPECT_EQ(perception->told, (std::vector<std::string>{"grenade grenade", "bomb bomb"}));
}

}   // namespace
