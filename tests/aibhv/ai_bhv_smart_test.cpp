// The smart-object behaviour: the setup without an object or users, the
// run from the attach through use to the body leaving, the attach limit,
// the object going away, the animation exit event, the death smart object
// and the body attached without a behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

class AiBhvSmart : public smart_test::SmartTest {
protected:
    void SetUp() override
    {
        SmartTest::SetUp();
        m_bench = Place("bench", "bench", m3dV{});
        ASSERT_NE(m_bench, nullptr);
        m_smt = smtFromActor(m_bench);
        ASSERT_TRUE(m_smt);
        m_unit.SetPosition(m3dV{0.0f, 0.0f, 1.0f});
    }
    void TearDown() override
    {
        m_owned.reset();
        m_smt = dsSHARED_PTR<smtOBJ>();
        SmartTest::TearDown();
    }
    bool Use(const dsSHARED_PTR<smtOBJ>& smt, const char* entry = "sit")
    {
        bhvSMART_PARAMS params;
        params.smt = smt;
        params.entry.name = dsSTRID(entry);
        return m_unit.stack->SetByParams(params, "use");
    }
    bool Has(const std::string& event) const
    {
        return std::find(m_unit.events.begin(), m_unit.events.end(), event) != m_unit.events.end();
    }
    bhvSMART* Smart() const { return dynamic_cast<bhvSMART*>(m_unit.Top()); }

    entENTITY* m_bench = nullptr;
    dsSHARED_PTR<smtOBJ> m_smt;
    // Gone before the actor classes are (its behaviours hold their types).
    std::unique_ptr<SMART_UNIT> m_owned = std::make_unique<SMART_UNIT>();
    SMART_UNIT& m_unit = *m_owned;
};

TEST_F(AiBhvSmart, TheSetupFailsWithoutAnObjectAndSucceedsAtOnceWithoutUsers)
{
    Use(dsSHARED_PTR<smtOBJ>());
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndFailed use"));

    Derive("player_bench", "entity",
           "properties { smt { type = \"prop_smt\" ; isAllowUserAi = 0 ; smt { action_list { enter = [ { name = "
           "\"sit\" } ] } } } }\n");
    const dsSHARED_PTR<smtOBJ> players = smtFromActor(Place("player_bench", "pb", m3dV{}));
    ASSERT_TRUE(players);
    m_unit.events.clear();
    Use(players);
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndSuccess use"));
    EXPECT_EQ(m_unit.body->Count("smart_obj"), 0);   // never attached
}

TEST_F(AiBhvSmart, TheUnitUsesTheObjectUntilTheBodyLeavesIt)
{
    ASSERT_TRUE(Use(m_smt));
    EXPECT_TRUE(m_smt->IsReservedFor(smtENTRY_ID{dsSTRID(), dsSTRID("sit")}, &m_unit));
    m_unit.Frame();
    bhvSMART* smart = Smart();
    ASSERT_NE(smart, nullptr);
    EXPECT_EQ(smart->State(), bhvSMART::ATTACHING);
    EXPECT_EQ(m_smt->GetUser(), &m_unit);
    EXPECT_EQ(m_unit.body->Count("smart_obj"), 1);
    EXPECT_NEAR(m_smt->GetActiveTime(), 2.0f, 1e-5f);

    m_unit.body->flags.insert("smart_obj");
    m_unit.Frame();
    EXPECT_EQ(smart->State(), bhvSMART::IN_USE);
    EXPECT_GE(m_unit.body->Count("move__stand"), 1);   // told to stand while attaching
    m_unit.Frame();
    EXPECT_FALSE(Has("OnBhvEnd use"));

    // The body leaves by itself: a success, the object free again.
    m_unit.body->flags.erase("smart_obj");
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndSuccess use"));
    EXPECT_EQ(m_smt->GetUser(), nullptr);
    EXPECT_FALSE(m_smt->IsOccupied(smtENTRY_ID{dsSTRID(), dsSTRID("lie")}, nullptr));
}

TEST_F(AiBhvSmart, ABodyThatNeverEntersFailsAfterTenSeconds)
{
    ASSERT_TRUE(Use(m_smt));
    for (int i = 0; i < 19; ++i)
        m_unit.Frame(0.5f);
    ASSERT_NE(Smart(), nullptr);
    EXPECT_GT(Smart()->AttachTimeLeft(), 0.0f);
    EXPECT_FALSE(Has("OnBhvEnd use"));
    for (int i = 0; i < 3; ++i)
        m_unit.Frame(0.5f);
    EXPECT_TRUE(Has("OnBhvEndFailed use"));
    EXPECT_EQ(m_smt->GetUser(), nullptr);   // released
}

TEST_F(AiBhvSmart, AnOccupiedEntryOrAVanishedObjectEndsIt)
{
    // Another user on the object: the approach fails.
    SMART_UNIT other;
    ASSERT_TRUE(m_smt->AttachNow(&other, smtENTRY_ID{dsSTRID(), dsSTRID("lie")}));
    Use(m_smt);
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndFailed use"));
    m_smt->Detach(&other);

    // Gone while in use: a success.
    m_unit.events.clear();
    ASSERT_TRUE(Use(m_smt));
    m_unit.Frame();
    m_unit.body->flags.insert("smart_obj");
    m_unit.Frame();
    ASSERT_EQ(Smart()->State(), bhvSMART::IN_USE);
    iaMANAGER::Get().RemoveObject(m_bench, nullptr);
    iaMANAGER::Get().Purge();
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndSuccess use"));
}

TEST_F(AiBhvSmart, TheAnimationExitEventFinishesTheBehaviour)
{
    EXPECT_FALSE(bhvSmartAnimExitEvent(m_unit, "stand_up"));   // no smart behaviour
    ASSERT_TRUE(Use(m_smt));
    m_unit.Frame();
    m_unit.body->accept = false;
    EXPECT_FALSE(bhvSmartAnimExitEvent(m_unit, "stand_up"));
    EXPECT_FALSE(Has("OnBhvEnd use"));
    m_unit.body->accept = true;
    EXPECT_FALSE(bhvSmartAnimExitEvent(m_unit, ""));
    EXPECT_TRUE(bhvSmartAnimExitEvent(m_unit, "stand_up"));
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndSuccess use"));
}

TEST_F(AiBhvSmart, TheBodyAttachesDirectlyToANamedEntry)
{
    EXPECT_FALSE(m_unit.AttachBodyToSmtObj("nothing", ""));
    EXPECT_FALSE(m_unit.AttachBodyToSmtObj("bench", "stand"));
    EXPECT_TRUE(m_unit.AttachBodyToSmtObj("bench", "lie"));
    EXPECT_EQ(m_smt->GetUser(), &m_unit);
    EXPECT_EQ(m_smt->GetUserEntry().name, dsSTRID("lie"));
    EXPECT_EQ(m_unit.stack->EntryCount(), 0);   // no behaviour
    m_smt->Detach(&m_unit);
    EXPECT_TRUE(m_unit.AttachBodyToSmtObj("bench", ""));   // the first entry
    EXPECT_EQ(m_smt->GetUserEntry().name, dsSTRID("sit"));
}

// The body is put on the entry at once: the jump is no motion, so the unit
// keeps no speed from before it and the next frame measures none over it.
TEST_F(AiBhvSmart, AttachingToAnEntryIsATeleport)
{
    m_unit.GetState().velocity = m3dV{2.0f, 0.0f, 0.0f};
    ASSERT_TRUE(m_unit.AttachBodyToSmtObj("bench", "lie"));
    EXPECT_EQ(m_unit.body->Count("fsm__reset"), 1);
    EXPECT_EQ(m_unit.GetSpeed(), 0.0f);
}

TEST_F(AiBhvSmart, ADyingUnitTakesTheNearestDeathSmartObjectWithinItsDistance)
{
    Derive("dying", "ai_brain", "bhvModifiers { isSmtDeathEnabled = 1\n smtDeathMaxDist = 3 }\n");
    auto* unit = dynamic_cast<aiUNIT*>(Place("dying", "dying", m3dV{}));
    ASSERT_NE(unit, nullptr);
    auto* body = new smart_test::SMART_BODY(unit);
    unit->SetBody(body);
    unit->GetSubsystems().best = dsSHARED_PTR<base_stack>(new bhvSTACK(unit));
    unit->ApplyAbilities();
    entENTITY* far = Place("bench", "far", m3dV{20.0f, 0.0f, 0.0f});
    ASSERT_NE(far, nullptr);

    // Nothing registered, then only one out of reach.
    unit->SetPosition(m3dV{0.0f, 0.0f, 5.0f});
    EXPECT_FALSE(unit->UseDeathSmartObject());
    m_system.RegisterDeathSmtObject(far);
    EXPECT_FALSE(unit->UseDeathSmartObject());

    // "sit" of the bench is 4 m away: still too far; at 2.5 m it is taken.
    m_system.RegisterDeathSmtObject(m_bench);
    EXPECT_FALSE(unit->UseDeathSmartObject());
    unit->SetPosition(m3dV{0.0f, 0.0f, 3.5f});
    ASSERT_TRUE(unit->UseDeathSmartObject());
    auto* stack = static_cast<bhvSTACK*>(unit->GetSubsystems().best.Get());
    ASSERT_EQ(stack->EntryCount(), 1);
    EXPECT_STREQ(stack->Entry(0)->GetName(), "AnimDeathSmt");
    EXPECT_TRUE(stack->Entry(0)->IsKind(bhvSMART_KIND));
    EXPECT_NE(unit->GetState().conditionFlags & aiFLAG_NO_DEATH_BEHAVIOUR, 0u);
    EXPECT_EQ(body->Count("fsm__reset"), 1);
    unit->GetSubsystems().Clear();
}

TEST_F(AiBhvSmart, TheFactoryRowsAndDescriptorTypes)
{
    EXPECT_STREQ(bhvBuiltInClassName(bhvSMART_KIND), "bhvSMART");
    EXPECT_STREQ(bhvBuiltInClassName(bhvMAJOR_SMART), "bhvMAJOR_SMART");
    bhvSMART smart(&m_unit);
    EXPECT_STREQ(smart.Tag(), "SMART");
    EXPECT_STREQ(smart.DescTypeName(), "d_smart");
}

}   // namespace

namespace {

TEST_F(AiBhvSmart, TheScriptFunctionsJoinTheUnitClass)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand->FindDesc("ai_brain");
    ASSERT_NE(entry, nullptr);
    brand->ParseDescTree(entry);
    auto* brain = dynamic_cast<aiBRAIN_DESC*>(entry->prototype.Get());
    ASSERT_NE(brain, nullptr);
    ASSERT_TRUE(brain->RegisterScriptMethods());
    for (const char* member : {"SMART_AnimExitEvent", "AttachBodyToSmtObj", "FindBestTurret", "UseSmartIdleInstant"})
        EXPECT_GE(brain->GetClass().FindMember(dsSTRID(member)), 0) << member;
}

}   // namespace
