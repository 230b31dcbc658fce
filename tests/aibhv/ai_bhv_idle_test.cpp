// The idle behaviours: the idle event once per behaviour across suspension,
// the descriptor's "evIdle", and the smart idle point: the nearest (the
// first on ties), none from 2,000,000 squared away, giving up for an enemy.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/aibhv/ai_bhv_idle.h"
#include "engine/ps/ps_loader.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

class AiBhvIdle : public smart_test::SmartTest {
protected:
    bool Has(const std::string& event) const
    {
        return std::find(m_unit.events.begin(), m_unit.events.end(), event) != m_unit.events.end();
    }
    void TearDown() override
    {
        m_owned.reset();
        SmartTest::TearDown();
    }
    // Gone before the actor classes are (its behaviours hold their types).
    std::unique_ptr<SMART_UNIT> m_owned = std::make_unique<SMART_UNIT>();
    SMART_UNIT& m_unit = *m_owned;
};

TEST_F(AiBhvIdle, TheIdleEventPlaysOnceEvenWhenSuspendedAndResumed)
{
    bhvIDLE_PARAMS params;
    params.idleEvent = dsSTRING("idle_smoke");
    ASSERT_TRUE(m_unit.stack->SetByParams(params, "idle"));
    m_unit.Frame();
    m_unit.Frame();
    EXPECT_EQ(m_unit.body->Count("idle_smoke"), 1);
    auto* idle = dynamic_cast<bhvIDLE*>(m_unit.Top());
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->flags & (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT), 0u);

    // Another behaviour over it, then gone: the idle resumes without a replay.
    bhvSMART_PARAMS over;
    over.smt = smtFromActor(Place("bench", "bench", m3dV{}));
    over.entry.name = dsSTRID("sit");
    ASSERT_TRUE(m_unit.stack->PushByParams(over, true, "over"));
    m_unit.Frame();
    EXPECT_NE(m_unit.Top(), idle);
    m_unit.stack->CancelByKind(bhvSMART_KIND);
    m_unit.Frame();
    m_unit.Frame();
    EXPECT_EQ(m_unit.Top(), idle);
    EXPECT_EQ(m_unit.body->Count("idle_smoke"), 1);
}

TEST_F(AiBhvIdle, TheDescriptorNamesTheIdleEvent)
{
    psLOADER loader;
    const struct CASE {
        const char* text;
        const char* event;
    } cases[] = {{"evIdle = \"idle_yawn\"\n", "idle_yawn"}, {"type = \"IDLE\"\n", ""}};
    for (const CASE& c : cases) {
        bhvIDLE_PARAMS params;
        params.ReadFromDesc(loader.ParseText(dsSTRING(c.text), "x", "", "mem"), &m_unit);
        EXPECT_STREQ(params.idleEvent.CStr(), c.event) << c.text;
        SMART_UNIT unit;
        unit.stack->SetByParams(params, "idle");
        unit.Frame();
        // No event without "evIdle": the body hears nothing but the aim.
        EXPECT_EQ(unit.body->Count(c.event), *c.event ? 1 : 0) << c.text;
    }
    bhvIDLE idle(&m_unit);
    EXPECT_STREQ(idle.DescTypeName(), "d_idle");
    EXPECT_STREQ(bhvBuiltInClassName(bhvIDLE_KIND), "bhvIDLE");
    EXPECT_STREQ(bhvBuiltInClassName(bhvIDLE_SMART_KIND), "bhvIDLE_SMART");
}

TEST_F(AiBhvIdle, TheSmartIdleTakesTheNearestPointTheFirstOnTies)
{
    Place("bench", "bench", m3dV{});
    EXPECT_FALSE(m_unit.UseSmartIdleInstant("nothing", ""));
    // "sit" at (0, 0, 1) and "lie" at (5, 0, 0) are equally far.
    m_unit.SetPosition(m3dV{2.5f, 0.0f, 0.5f});
    ASSERT_TRUE(m_unit.UseSmartIdleInstant("bench", ""));
    auto* idle = dynamic_cast<bhvIDLE_SMART*>(m_unit.stack->Entry(0));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetEntry().name, dsSTRID("sit"));
    EXPECT_STREQ(idle->GetName(), bhvNO_SCRIPT);
    EXPECT_STREQ(idle->DescTypeName(), "d_idle_smart");

    // A stack running a behaviour takes the command: the idle is set anew
    // under the name.
    m_unit.Frame();
    ASSERT_TRUE(m_unit.UseSmartIdleInstant("bench", "again"));
    idle = dynamic_cast<bhvIDLE_SMART*>(m_unit.stack->Entry(m_unit.stack->EntryCount() - 1));
    ASSERT_NE(idle, nullptr);
    EXPECT_STREQ(idle->GetName(), "again");
    m_unit.Frame();

    // An enemy is something better: the idle gives up with success.
    m_unit.enemy = &m_unit;   // any actor will do
    m_unit.Frame();
    EXPECT_FALSE(idle->IsOpen());
    EXPECT_FALSE(idle->flags & bhvFAILED);
}

TEST_F(AiBhvIdle, APointFromTwoMillionSquaredAwayIsNeverTaken)
{
    // "sit" of each bench lies 1 m off its x axis.
    Place("bench", "far", m3dV{1414.3f, 0.0f, -1.0f});
    EXPECT_FALSE(m_unit.UseSmartIdleInstant("far", "idle"));
    EXPECT_EQ(m_unit.stack->EntryCount(), 0);
    Place("bench", "near", m3dV{1413.0f, 0.0f, -1.0f});
    ASSERT_TRUE(m_unit.UseSmartIdleInstant("near", "idle"));
    EXPECT_STREQ(m_unit.stack->Entry(0)->GetName(), "idle");
}

}   // namespace
