// The dead behaviour: the death event with and without a record and under
// the shooting word's bit, the corpse once at "ragdoll" or at Finish, the
// fade timers, the copy of the record, and the factory row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/aibhv/ai_bhv_dead.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;

// Runs a bhvDEAD_BHV without a stack: each test itself calls ApplyParams, Activate, Update, Tick
// or Finish on it. The unit's LOG_BODY serves both directions, since its event log shows whether a
// death event went out and its flag list lets a test raise "ragdoll".
class AiBhvDead : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        Fresh();
    }
    void Fresh()
    {
        // The behaviour was built on the unit's raw pointer, so it goes before the unit is
        // replaced. On the first call both are null and this does nothing.
        m_dead.reset();
        m_unit = std::make_unique<COVER_UNIT>();
        m_unit->SetUp();
        m_dead = std::make_unique<bhvDEAD_BHV>(m_unit.get());
        m_dead->kind = bhvDEAD;
    }
    void TearDown() override
    {
        m_dead.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }
    int DeathEvents() const
    {
        const auto& events = m_unit->body->events;
        return int(std::count(events.begin(), events.end(), std::string("hit__death")));
    }
    bool Finished() const { return (m_unit->GetState().conditionFlags & aiFLAG_FINISHED) != 0; }
    // Writes the record into the behaviour's own default parameters and applies those; null stands
    // for a death without a record.
    void Start(const aiDEATH_RECORD* record)
    {
        auto& params = static_cast<bhvDEAD_PARAMS&>(m_dead->GetDefaultParams());
        params.death = record;
        m_dead->ApplyParams(params);
        m_dead->Activate();
    }
    std::unique_ptr<COVER_UNIT> m_unit;
    std::unique_ptr<bhvDEAD_BHV> m_dead;
};

TEST_F(AiBhvDead, TheDeathEventNeedsARecordAndTheShootingWordBitClear)
{
    const aiDEATH_RECORD record{dsSTRING("rifle"), {}, {}};
    const struct CASE {
        bool withRecord;
        uint32_t shootingWord;
        int events;
    } cases[] = {{true, 0, 1}, {false, 0, 0}, {true, aiFLAG_NO_DEATH_EVENT, 0}};
    for (const CASE& c : cases) {
        // A new unit for each row, or the event logged by the first row would still be counted in
        // the second, which expects 0.
        Fresh();
        m_unit->GetState().conditionFlags |= c.shootingWord;
        Start(c.withRecord ? &record : nullptr);
        EXPECT_EQ(DeathEvents(), c.events) << c.withRecord << " " << c.shootingWord;
        // The bit holds back the event, not the record: the third row expects 0 events and still a
        // kept record.
        EXPECT_EQ(m_dead->DeathRecord() != nullptr, c.withRecord);
    }
}

// The sender lambda captures nothing, so it passes the name out through this global.
std::string gSentName;

TEST_F(AiBhvDead, TheInstalledSenderGetsTheBehavioursOwnCopyOfTheRecord)
{
    gSentName.clear();
    bhvSetDeathEventSender([](aiUNIT&, const aiDEATH_RECORD& record) {
        gSentName = record.name.CStr();
        return true;
    });
    {
        const aiDEATH_RECORD record{dsSTRING("knife"), {}, {}};
        auto& params = static_cast<bhvDEAD_PARAMS&>(m_dead->GetDefaultParams());
        params.death = &record;
        m_dead->ApplyParams(params);
    }   // the caller's record is gone before the event goes out
    m_dead->Activate();
    // Reset before the checks, because a failing ASSERT returns from the test and would leave the
    // sender installed for later ones.
    bhvSetDeathEventSender(nullptr);
    EXPECT_EQ(gSentName, "knife");
    EXPECT_EQ(DeathEvents(), 0);   // the default sender was replaced
    ASSERT_NE(m_dead->DeathRecord(), nullptr);
    EXPECT_STREQ(m_dead->DeathRecord()->name.CStr(), "knife");
}

TEST_F(AiBhvDead, TheCorpseStartsOnceAtRagdollEvenWithoutARecord)
{
    Start(nullptr);
    m_dead->Update();
    EXPECT_FALSE(m_dead->CorpseStarted());
    EXPECT_FALSE(Finished());
    EXPECT_EQ(m_unit->GetState().aimWord & aiAIMWORD_DEAD, 0u);
    m_unit->body->flags.push_back("ragdoll");
    m_dead->Update();
    EXPECT_TRUE(m_dead->CorpseStarted());
    EXPECT_TRUE(Finished());
    EXPECT_NE(m_unit->GetState().aimWord & aiAIMWORD_DEAD, 0u);
    // The flag is still raised, so this step meets the ragdoll condition a second time.
    m_dead->Update();
    EXPECT_TRUE(m_dead->CorpseStarted());
}

TEST_F(AiBhvDead, FinishingBeforeTheRagdollStartsTheCorpseAtOnce)
{
    Start(nullptr);
    m_dead->Finish();
    EXPECT_TRUE(m_dead->CorpseStarted());
    EXPECT_TRUE(Finished());
}

TEST_F(AiBhvDead, TheFadeTimersAreDrawnInTheirRangesAndStopAtZero)
{
    Start(nullptr);
    // The timers are drawn, so only their ranges can be checked, with a little room for rounding.
    EXPECT_GE(m_dead->BeforeFadeTimer(), 5.0f - 1e-4f);
    EXPECT_LE(m_dead->BeforeFadeTimer(), 10.0f + 1e-4f);
    EXPECT_GE(m_dead->FadeDuration(), 3.0f - 1e-4f);
    EXPECT_LE(m_dead->FadeDuration(), 4.0f + 1e-4f);
    const float before = m_dead->BeforeFadeTimer();
    m_dead->Tick(1.0f);
    EXPECT_NEAR(m_dead->BeforeFadeTimer(), before - 1.0f, 1e-4f);
    // More than the longest wait and fade together, 10 + 4 = 14. A wait drawn as 7 stands at 6
    // here and must read exactly 0, not -94.
    m_dead->Tick(100.0f);
    EXPECT_EQ(m_dead->BeforeFadeTimer(), 0.0f);
    EXPECT_EQ(m_dead->FadeTimer(), 0.0f);
}

TEST_F(AiBhvDead, KindOneMakesTheDeadBehaviour)
{
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvDEAD, m_unit.get()));
    ASSERT_NE(dynamic_cast<bhvDEAD_BHV*>(made.get()), nullptr);
    EXPECT_STREQ(made->DescTypeName(), "d_dead");
    EXPECT_STREQ(made->Tag(), "undef");
    EXPECT_STREQ(bhvBuiltInClassName(bhvDEAD), "bhvDEAD");
}

}   // namespace
