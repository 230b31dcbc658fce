// The major smart-object behaviour: the entry chosen within the squared
// distance 1000, the walk prepared (two points near the entry, through the
// nav system farther), the walk and the use pushed over it, the failures
// of either, the wait while the object is busy, and the unit command that
// places it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/aibhv/ai_bhv_major_smart.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

class AiBhvMajorSmart : public smart_test::SmartTest {
protected:
    void SetUp() override
    {
        SmartTest::SetUp();
        m_nav = m_system.GetNavManager();
        ASSERT_NE(m_nav, nullptr);
        m_nav->Reset();                              // no nav system: walks go straight
        m_bench = Place("bench", "bench", m3dV{});   // "sit" at (0, 0, 1), "lie" at (5, 0, 0)
        ASSERT_NE(m_bench, nullptr);
        m_smt = smtFromActor(m_bench);
        ASSERT_TRUE(m_smt);
    }
    void TearDown() override
    {
        m_owned.reset();
        m_smt = dsSHARED_PTR<smtOBJ>();
        SmartTest::TearDown();
    }
    // The request for the object, of the entry when one is named.
    bool Use(const char* entry = nullptr, bool waitWhileBusy = true)
    {
        bhvMAJOR_SMART_PARAMS params;
        params.smt = m_smt;
        if (entry) {
            params.entry.name = dsSTRID(entry);
            params.hasEntry = true;
        }
        params.waitWhileBusy = waitWhileBusy;
        return m_unit.stack->SetByParams(params, "use");
    }
    bool Has(const std::string& event) const
    {
        return std::find(m_unit.events.begin(), m_unit.events.end(), event) != m_unit.events.end();
    }
    // The stack, bottom first: "name:kind".
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < m_unit.stack->EntryCount(); ++i)
            out.push_back(std::string(m_unit.stack->Entry(i)->GetName()) + ":" +
                          bhvKindName(m_unit.stack->Entry(i)->kind));
        return out;
    }
    bhvMAJOR_SMART_BHV* Major() const
    {
        return m_unit.stack->EntryCount() > 0 ? dynamic_cast<bhvMAJOR_SMART_BHV*>(m_unit.stack->Entry(0)) : nullptr;
    }
    static std::vector<std::string> PointNames(const navPATH& path)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < path.Count(); ++i)
            names.push_back(path.At(i).node.GetName().CStr());
        return names;
    }
    const smtENTRY_ID m_sit{dsSTRID(), dsSTRID("sit")};

    navMANAGER* m_nav = nullptr;
    entENTITY* m_bench = nullptr;
    dsSHARED_PTR<smtOBJ> m_smt;
    std::unique_ptr<SMART_UNIT> m_owned = std::make_unique<SMART_UNIT>();
    SMART_UNIT& m_unit = *m_owned;
};

TEST_F(AiBhvMajorSmart, AnEntryIsChosenOnlyBelowThirtyOneAndAHalfMetres)
{
    struct CASE {
        float z;   // the unit on the bench's axis; "sit" is at z = 1
        bool chosen;
    } cases[] = {{32.0f, true}, {33.0f, false}};
    for (const CASE& c : cases) {
        m_unit.events.clear();
        m_unit.SetPosition(m3dV{0.0f, 0.0f, c.z});
        Use();
        m_unit.Frame();
        EXPECT_EQ(Has("OnBhvEndFailed use"), !c.chosen) << c.z;
        if (c.chosen) {
            ASSERT_NE(Major(), nullptr);
            EXPECT_STREQ(Major()->GetEntry().name.GetStr(), "sit");
            EXPECT_TRUE(m_smt->IsReservedFor(m_sit, &m_unit));
        }
    }
    EXPECT_FALSE(m_smt->IsReservedFor(m_sit, &m_unit));   // the one replaced let it go
}

TEST_F(AiBhvMajorSmart, NearTheEntryTheWalkIsTwoPointsWithoutAQuery)
{
    // A nav system without a node near the entry: only a walk that needs
    // no query can be made.
    m_nav->AddSystem("start");
    m_unit.SetPosition(m3dV{0.0f, 0.0f, 2.9f});   // 1.9 from "sit"
    ASSERT_TRUE(Use("sit"));
    ASSERT_NE(Major(), nullptr);
    const navPATH& path = Major()->GetPreparedPath();
    EXPECT_EQ(PointNames(path), (std::vector<std::string>{"path_to_smt_from", "path_to_smt_to"}));
    m3dV end;
    path.GetCenterAt(1, end);
    EXPECT_NEAR(end.z, 1.0f, 1e-5f);
    navNODE last;
    path.GetPoint(1, last);
    float reach = 0.0f;
    last.GetReachRadius(reach);
    EXPECT_NEAR(reach, 1.5f, 1e-5f);
    // Without a brain description the entry keeps the point's pass defaults.
    EXPECT_EQ(path.At(1).edgeMask, navDEFAULT_EDGE_MASK);

    // The walk to the entry takes the unit's walk-through mask: a brain
    // that may walk through manually placed objects is blocked by neither.
    struct PASS_CASE {
        bool allowManual;
        uint16_t mask;
    } passes[] = {{false, uint16_t(aiWALK_BLOCK_MANUAL)}, {true, 0}};
    for (const PASS_CASE& c : passes) {
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->modifiers.walkThruMask = c.mask;
        m_unit.SetDesc(desc.Get());
        ASSERT_TRUE(Use("sit"));
        ASSERT_NE(Major(), nullptr);
        const navPATH& walk = Major()->GetPreparedPath();
        ASSERT_EQ(walk.Count(), 2);
        EXPECT_EQ(walk.At(1).edgeMask, c.mask) << c.allowManual;
        EXPECT_EQ(walk.At(0).edgeMask, navDEFAULT_EDGE_MASK);
        m_unit.SetDesc(nullptr);
    }

    m_unit.SetPosition(m3dV{0.0f, 0.0f, 6.0f});   // farther: the query finds no node
    m_unit.events.clear();
    Use("sit");
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndFailed use"));
}

TEST_F(AiBhvMajorSmart, AnObjectIsReachableWhenTheWalkToOneOfItsEntriesCanBeMade)
{
    // Without a nav system every walk goes straight.
    m_unit.SetPosition(m3dV{0.0f, 0.0f, 40.0f});
    EXPECT_TRUE(bhvMajorSmartCanReach(m_unit, *m_smt));
    // A nav system without nodes: only entries within 2 m are reached.
    m_nav->AddSystem("start");
    struct CASE {
        m3dV at;
        bool reached;
    } cases[] = {
        {{0.0f, 0.0f, 2.9f}, true},    // "sit" 1.9 m away
        {{4.5f, 0.0f, 0.0f}, true},    // "lie" 0.5 m away, the second entry
        {{0.0f, 0.0f, 6.0f}, false},   // both beyond 2 m
    };
    for (const CASE& c : cases) {
        m_unit.SetPosition(c.at);
        EXPECT_EQ(bhvMajorSmartCanReach(m_unit, *m_smt), c.reached) << c.at.x << " " << c.at.z;
    }
}

TEST_F(AiBhvMajorSmart, TheWalkThenTheUseRunOverItAndItsEndFollowsTheUse)
{
    m_unit.SetPosition(m3dV{0.0f, 0.0f, 6.0f});
    ASSERT_TRUE(Use());
    m_unit.Frame();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"use:MAJOR_SMART", "@via_MAJOR_SMART@:PATH"}));
    EXPECT_EQ(Major()->State(), bhvMAJOR_SMART_BHV::WALKING);
    m_unit.Frame();
    EXPECT_NEAR(m_smt->GetActiveTime(), 2.0f, 1e-5f);   // kept active under the walk

    // The walk arrives: the use goes on top.
    m_unit.SetPosition(m3dV{0.0f, 0.0f, 1.2f});
    m_unit.stack->Top()->Finish();
    m_unit.Frame();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"use:MAJOR_SMART", "@via_MAJOR_SMART@:SMART"}));
    EXPECT_EQ(Major()->State(), bhvMAJOR_SMART_BHV::USING);
    m_unit.Frame();   // the use attaches
    EXPECT_EQ(m_smt->GetUser(), &m_unit);
    m_unit.body->flags.insert("smart_obj");
    m_unit.Frame();
    m_unit.Frame();
    EXPECT_FALSE(Has("OnBhvEnd use"));

    // The body leaves the object: the use ends well, and so does this.
    m_unit.body->flags.erase("smart_obj");
    m_unit.Frame();
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndSuccess use"));
    EXPECT_TRUE(Entries().empty() || Entries()[0] != "use:MAJOR_SMART");
    EXPECT_FALSE(m_smt->IsReservedFor(m_sit, &m_unit));
    EXPECT_EQ(m_smt->GetUser(), nullptr);
}

TEST_F(AiBhvMajorSmart, AFailedWalkOrUseFailsItAndAWalkEndingShortIsTriedOnce)
{
    struct CASE {
        const char* what;
        int shortWalks;   // walks that end away from the entry
        bool failWalk;
        bool failUse;
    } cases[] = {
        {"the walk fails", 0, true, false},
        {"two walks end short", 2, false, false},
        {"the use fails", 1, false, true},
    };
    for (const CASE& c : cases) {
        m_unit.events.clear();
        m_unit.SetPosition(m3dV{0.0f, 0.0f, 6.0f});
        ASSERT_TRUE(Use("sit")) << c.what;
        m_unit.Frame();
        for (int i = 0; i < c.shortWalks; ++i) {
            ASSERT_TRUE(m_unit.stack->Top()->IsKind(bhvPATH_KIND)) << c.what;
            m_unit.stack->Top()->Finish();
            m_unit.Frame();
        }
        if (c.failWalk)
            m_unit.stack->Top()->Fail();
        if (c.failUse) {
            m_unit.SetPosition(m3dV{0.0f, 0.0f, 1.0f});
            m_unit.stack->Top()->Finish();   // arrives this time
            m_unit.Frame();
            ASSERT_TRUE(m_unit.stack->Top()->IsKind(bhvSMART_KIND)) << c.what;
            m_unit.stack->Top()->Fail();
        }
        m_unit.Frame();
        EXPECT_TRUE(Has("OnBhvEndFailed use")) << c.what;
        EXPECT_FALSE(m_smt->IsReservedFor(m_sit, &m_unit)) << c.what;
    }
}

TEST_F(AiBhvMajorSmart, ABusyObjectIsWaitedForTenSecondsOrNotAtAll)
{
    SMART_UNIT other;
    m_unit.SetPosition(m3dV{0.0f, 0.0f, 1.0f});   // at "sit"
    ASSERT_TRUE(m_smt->AttachNow(&other, smtENTRY_ID{dsSTRID(), dsSTRID("lie")}));

    // Not waiting: it gives up at once.
    Use("sit", false);
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndFailed use"));

    // Waiting: 10 s at most.
    m_unit.events.clear();
    ASSERT_TRUE(Use("sit"));
    m_unit.Frame(0.5f);
    ASSERT_NE(Major(), nullptr);
    EXPECT_EQ(Major()->State(), bhvMAJOR_SMART_BHV::AT_ENTRY);
    EXPECT_GT(Major()->WaitLeft(), 9.0f);
    for (int i = 0; i < 18; ++i)
        m_unit.Frame(0.5f);
    EXPECT_FALSE(Has("OnBhvEnd use"));
    EXPECT_EQ(Major()->State(), bhvMAJOR_SMART_BHV::AT_ENTRY);
    for (int i = 0; i < 3; ++i)
        m_unit.Frame(0.5f);
    EXPECT_TRUE(Has("OnBhvEndFailed use"));

    // The other user leaving in time lets the use start.
    m_unit.events.clear();
    ASSERT_TRUE(Use("sit"));
    m_unit.Frame(0.5f);
    m_unit.Frame(0.5f);
    m_smt->Detach(&other);
    m_unit.Frame(0.5f);
    m_unit.Frame(0.5f);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"use:MAJOR_SMART", "@via_MAJOR_SMART@:SMART"}));
    EXPECT_LT(Major()->WaitLeft(), 0.0f);   // disarmed
}

TEST_F(AiBhvMajorSmart, NoObjectFailsAndAnObjectWithoutUsersSucceedsAtOnce)
{
    bhvMAJOR_SMART_PARAMS none;
    none.smtName = dsSTRING("sofa");   // no such object
    m_unit.stack->SetByParams(none, "use");
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndFailed use"));

    Derive("player_bench", "entity",
           "properties { smt { type = \"prop_smt\" ; isAllowUserAi = 0 ; smt { action_list { enter = [ { name = "
           "\"sit\" } ] } } } }\n");
    ASSERT_NE(Place("player_bench", "pb", m3dV{}), nullptr);
    m_unit.events.clear();
    bhvMAJOR_SMART_PARAMS byName;
    byName.smtName = dsSTRING("pb");
    m_unit.stack->SetByParams(byName, "use");
    m_unit.Frame();
    EXPECT_TRUE(Has("OnBhvEndSuccess use"));
    EXPECT_EQ(m_unit.body->Count("smart_obj"), 0);
}

TEST_F(AiBhvMajorSmart, UseSmartObjectWalksToTheEntryAndUsesIt)
{
    m_unit.SetPosition(m3dV{4.0f, 0.0f, 3.0f});
    ASSERT_TRUE(m_unit.UseSmartObject("bench:lie", "rest", "", false, "WALK"));
    m_unit.Frame();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rest:MAJOR_SMART", "@via_MAJOR_SMART@:PATH"}));
    const auto* walk = dynamic_cast<const bhvPATH*>(m_unit.stack->Top());
    ASSERT_NE(walk, nullptr);
    m_unit.SetPosition(m3dV{5.0f, 0.0f, 0.5f});
    m_unit.stack->Top()->Finish();
    m_unit.Frame();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rest:MAJOR_SMART", "@via_MAJOR_SMART@:SMART"}));
    m_unit.Frame();
    EXPECT_EQ(m_smt->GetUser(), &m_unit);
    EXPECT_EQ(m_smt->GetUserEntry().name, dsSTRID("lie"));
}

TEST_F(AiBhvMajorSmart, TheFactoryRowAndDescriptorType)
{
    EXPECT_STREQ(bhvBuiltInClassName(bhvMAJOR_SMART), "bhvMAJOR_SMART");
    bhvMAJOR_SMART_BHV major(&m_unit);
    EXPECT_STREQ(major.Tag(), "undef");
    EXPECT_STREQ(major.DescTypeName(), "d_major_smart");
}

}   // namespace
