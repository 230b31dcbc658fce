// Roam, chase and flank: roam's waits of random length without smart nodes
// or hideouts and its path to a smart node, chase's search path, roam and
// 20-second wait with its timer and stop flag, and flank's optimisation
// flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_chase.h"
#include "engine/aibhv/ai_bhv_flank.h"
#include "engine/aibhv/ai_bhv_roam.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// What the test's wander services were asked.
struct WANDER_LOG {
    // With navNO_NODE a roam finds no node to walk to and falls back to waits; a test sets a real
    // node to get a path.
    uint16_t smartNode = navNO_NODE;
    bool searchRoute = false;
    // Filled together with pathMajor, one entry per pushed path, so the same index in both
    // describes the same push.
    std::vector<float> pathValues;
    std::vector<bool> pathMajor;
    float pathWait = 1.0f;   // the wait that stands in for the pushed path
};
// The wander services are plain functions without a context argument, so they share this global.
// SetUp resets it, or one test's node or route would leak into the next.
WANDER_LOG gWander;

uint16_t WanderTestSmartNode(aiUNIT&) { return gWander.smartNode; }
bool WanderTestRouteTo(aiUNIT&, uint16_t node, dsVECTOR<uint16_t>& route)
{
    route.Push(node);
    return true;
}
// The route gets node 3 even when the answer is false, so a chase must go by the returned value
// and not by whether the route is empty. Node 3 is also what the offer test expects to see.
bool WanderTestSearchRoute(aiUNIT&, dsVECTOR<uint16_t>& route)
{
    route.Push(uint16_t{3});
    return gWander.searchRoute;
}
// The path class is not on this stack: a wait of its own length stands in.
bool WanderTestPushPath(bhvSTACK& stack, const dsVECTOR<uint16_t>& route, float value, bool major)
{
    EXPECT_FALSE(route.IsEmpty());
    gWander.pathValues.push_back(value);
    gWander.pathMajor.push_back(major);
    bhvSNS_PARAMS walk;
    walk.time = gWander.pathWait;
    return stack.PushByParams(walk, major, "walk");
}

class AiBhvWander : public actor_test::IaActorTest {
protected:
    // The system and the services are in place before the unit and its stack exist, so behaviours
    // find them from the first step.
    void SetUp() override
    {
        IaActorTest::SetUp();
        aiSetSystem(&m_system);
        gWander = WANDER_LOG();
        bhvSetWanderServices({&WanderTestSmartNode, &WanderTestRouteTo, &WanderTestSearchRoute, &WanderTestPushPath});
        bhvSetChaseStop(false);
        m_unit = std::make_unique<COVER_UNIT>();
        // Created raw because the unit's best takes ownership in the next line; the fixture must
        // not delete it.
        m_stack = new HOOK_STACK(m_unit.get());
        m_unit->GetSubsystems().best.Reset(m_stack);
    }
    void TearDown() override
    {
        // The unit goes first and takes its stack and behaviours along, while the services and the
        // system they may use are still set.
        m_unit.reset();
        bhvSetWanderServices({nullptr, nullptr, nullptr, nullptr});
        bhvSetChaseStop(false);
        aiSetSystem(nullptr);
        IaActorTest::TearDown();
    }
    // The top's wait, when it is one.
    bhvSNS* TopWait() const { return dynamic_cast<bhvSNS*>(m_stack->Top()); }

    aiSYSTEM m_system;
    std::unique_ptr<COVER_UNIT> m_unit;
    HOOK_STACK* m_stack = nullptr;   // owned by the unit
};

TEST_F(AiBhvWander, ARoamWithoutNodesOrHideoutsAlternatesWaitsOfRandomLength)
{
    struct CASE {
        float minSns, maxSns;
    };
    // 5 is also the default minimum, so the second range shows that the parameters are really
    // used: a roam that kept its defaults would exceed 2 seconds.
    for (const CASE c : {CASE{5.0f, 10.0f}, CASE{1.0f, 2.0f}}) {
        SCOPED_TRACE(c.minSns);
        bhvROAM_PARAMS params;
        params.minSns = c.minSns;
        params.maxSns = c.maxSns;
        ASSERT_TRUE(m_stack->SetByParams(params, "roam"));
        m_stack->Settle();
        auto* roam = dynamic_cast<bhvROAM*>(m_stack->Entry(0));
        ASSERT_NE(roam, nullptr);
        std::vector<float> times;
        const bhvBASE* last = nullptr;
        for (int frame = 0; frame < 1200; ++frame) {   // 120 s
            bhvSNS* wait = TopWait();
            ASSERT_NE(wait, nullptr) << frame;
            // A wait stays on top for many frames. Comparing with the last one records each wait
            // once, in the first frame it is seen.
            if (wait != last) {
                times.push_back(wait->Time());
                EXPECT_TRUE(wait->IsMajor());
                EXPECT_STREQ(wait->GetName(), bhvNO_SCRIPT);
            }
            last = wait;
            m_stack->FrameStep(0.1f);
        }
        EXPECT_TRUE(roam->IsOpen());
        EXPECT_EQ(roam->SubKind(), bhvSNS_KIND);
        // The bounds follow from the run of 1200 steps of 0.1 s. Waits of 5 to 10 s fit at least
        // 12 times and at most 24 times, plus one just begun; waits of 1 to 2 s give 60 to 121.
        EXPECT_GE(times.size(), size_t(120.0f / c.maxSns));
        EXPECT_LE(times.size(), size_t(120.0f / c.minSns) + 1);
        for (float t : times) {
            // Read after the frame's tick when the wait began in a late step.
            EXPECT_GE(t, c.minSns - 0.1f - 1e-4f);
            EXPECT_LE(t, c.maxSns);
        }
        EXPECT_NE(times.front(), times.back());   // drawn, not fixed
        // Empties the stack so that the second range starts with a roam of its own.
        m_stack->ForcedClear();
    }
}

TEST_F(AiBhvWander, TheRoamDescriptorNamesItsFourTimes)
{
    // timerMinHO is left out on purpose: a missing key must keep the value the parameters already
    // had, here 10.
    const psSECTION section = psLOADER::Get()->ParseText(
        dsSTRING("timerMinSNS = 1.5\ntimerMaxSNS = 2.5\ntimerMaxHO = 30\n"), "root", "", "mem");
    bhvROAM_PARAMS params;
    params.ReadFromDesc(section, m_unit.get());
    EXPECT_FLOAT_EQ(params.minSns, 1.5f);
    EXPECT_FLOAT_EQ(params.maxSns, 2.5f);
    EXPECT_FLOAT_EQ(params.minHo, 10.0f);   // missing: kept
    EXPECT_FLOAT_EQ(params.maxHo, 30.0f);
    // An empty section changes nothing, so the defaults of 5 and 15 remain.
    bhvROAM_PARAMS none;
    none.ReadFromDesc(psSECTION(), m_unit.get());
    EXPECT_FLOAT_EQ(none.minSns, 5.0f);
    EXPECT_FLOAT_EQ(none.maxHo, 15.0f);
}

TEST_F(AiBhvWander, ARoamWithASmartNodeWalksThereThenWaits)
{
    gWander.smartNode = 5;
    bhvROAM_PARAMS params;
    ASSERT_TRUE(m_stack->SetByParams(params, "roam"));
    m_stack->Settle();
    auto* roam = dynamic_cast<bhvROAM*>(m_stack->Entry(0));
    ASSERT_NE(roam, nullptr);
    std::vector<int32_t> kinds;
    for (int frame = 0; frame < 400; ++frame) {   // 40 s
        // Only changes are kept, so a kind that lasts many frames counts once and the list reads
        // as the order of steps.
        if (kinds.empty() || kinds.back() != roam->SubKind())
            kinds.push_back(roam->SubKind());
        m_stack->FrameStep(0.1f);
    }
    // The path, then (the node is no hideout) a wait, then the path again.
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], bhvPATH_KIND);
    EXPECT_EQ(kinds[1], bhvSNS_KIND);
    EXPECT_EQ(kinds[2], bhvPATH_KIND);
    EXPECT_EQ(kinds[3], bhvSNS_KIND);
    EXPECT_NEAR(gWander.pathValues.front(), bhvWANDER_PATH_VALUE, 1e-7f);
    EXPECT_TRUE(gWander.pathMajor.front());
}

TEST_F(AiBhvWander, AChaseWithoutASearchPathRoamsThenWaitsTwentySeconds)
{
    bhvCHASE_PARAMS params;
    ASSERT_TRUE(m_stack->SetByParams(params, "chase"));
    m_stack->Settle();
    auto* chase = dynamic_cast<bhvCHASE*>(m_stack->Entry(0));
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->SubKind(), bhvROAM_KIND);
    // The timer is set along with the sub-behaviour, so a roam, which has no end of its own here,
    // cannot hold the chase forever.
    EXPECT_NEAR(chase->Timer(), bhvWANDER_SUB_TIMER, 1e-6f);
    auto* roam = dynamic_cast<bhvROAM*>(m_stack->Entry(1));
    ASSERT_NE(roam, nullptr);
    EXPECT_FALSE(roam->IsMajor());
    m_stack->FrameStep(0.1f);

    // The roam and its wait ended from outside: chase's 20-second wait
    // follows.
    ASSERT_TRUE(m_stack->CancelByNameAndAbove(bhvNO_SCRIPT));
    m_stack->FrameStep(0.1f);
    bhvSNS* wait = TopWait();
    ASSERT_NE(wait, nullptr);
    // The wait lies directly on the chase, which shows that the roam itself was removed and not
    // just the wait above it.
    EXPECT_EQ(m_stack->Below(wait), chase);
    EXPECT_FALSE(wait->IsMajor());
    // One step has already run, so up to two steps of 0.1 s are allowed for.
    EXPECT_NEAR(wait->Time(), bhvCHASE_WAIT, 0.2f);
    EXPECT_EQ(chase->SubKind(), bhvSNS_KIND);
    // The timer is a second longer than the wait, so the wait runs out by itself before the timer
    // would end it.
    EXPECT_NEAR(chase->Timer(), 21.0f, 0.2f);
    int frames = 0;
    // The cap of 300 frames, 30 s, keeps the loop finite if the wait never ends.
    while (TopWait() == wait && frames < 300) {
        m_stack->FrameStep(0.1f);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.1f, 20.0f, 0.25f);
    // Then the search again: no route, so the roam.
    EXPECT_EQ(chase->SubKind(), bhvROAM_KIND);
    EXPECT_TRUE(chase->IsOpen());
}

TEST_F(AiBhvWander, AChaseSearchPathEndsByItsTimerAndAWaitFollows)
{
    gWander.searchRoute = true;
    // Longer than bhvWANDER_SUB_TIMER, so only the chase's timer can end this path.
    gWander.pathWait = 100.0f;   // a path that outlives the chase's timer
    bhvCHASE_PARAMS params;
    ASSERT_TRUE(m_stack->SetByParams(params, "chase"));
    m_stack->Settle();
    auto* chase = dynamic_cast<bhvCHASE*>(m_stack->Entry(0));
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->SubKind(), bhvWANDER_SEARCH_PATH);
    ASSERT_EQ(gWander.pathMajor.size(), 1u);
    EXPECT_FALSE(gWander.pathMajor[0]);
    EXPECT_NEAR(gWander.pathValues[0], bhvWANDER_PATH_VALUE, 1e-7f);
    // While its search path runs the chase offers the route's waypoints to
    // the unit's group.
    dsVECTOR<int16_t> offered;
    bhvChaserOffer(*m_unit, offered);
    // The one waypoint is node 3, pushed by WanderTestSearchRoute, so the offer comes from the
    // route the chase is following.
    ASSERT_EQ(offered.Count(), 1);
    EXPECT_EQ(offered[0], 3);
    int frames = 0;
    while (chase->SubKind() == bhvWANDER_SEARCH_PATH && frames < 1000) {
        m_stack->FrameStep(0.1f);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.1f, bhvWANDER_SUB_TIMER, 0.25f);
    EXPECT_EQ(m_stack->TopMajor("walk"), nullptr);   // the path was ended
    EXPECT_EQ(chase->SubKind(), bhvSNS_KIND);
    ASSERT_NE(TopWait(), nullptr);
    EXPECT_NEAR(TopWait()->Time(), bhvCHASE_WAIT, 0.2f);
    // Waiting, it offers nothing.
    bhvChaserOffer(*m_unit, offered);
    // The list still held node 3 from the first call. Finding it empty proves that bhvChaserOffer
    // clears its output and does not merely add nothing.
    EXPECT_TRUE(offered.IsEmpty());
}

TEST_F(AiBhvWander, TheStopFlagEndsAChaseOnlyWhenNoSearchOrRoamOfItsOwnRuns)
{
    bhvCHASE_PARAMS params;
    ASSERT_TRUE(m_stack->SetByParams(params, "chase"));
    m_stack->Settle();
    auto* chase = dynamic_cast<bhvCHASE*>(m_stack->Entry(0));
    ASSERT_NE(chase, nullptr);
    // Raised while the chase's roam runs: the flag must wait, and takes effect once the roam is
    // cancelled below.
    bhvSetChaseStop(true);
    for (int frame = 0; frame < 5; ++frame)
        m_stack->FrameStep(0.1f);
    EXPECT_TRUE(chase->IsOpen());   // its roam runs
    ASSERT_TRUE(m_stack->CancelByNameAndAbove(bhvNO_SCRIPT));
    m_stack->FrameStep(0.1f);
    EXPECT_EQ(m_stack->TopMajor("chase"), nullptr);
    // The stack left empty holds its stay.
    ASSERT_EQ(m_stack->EntryCount(), 1);
    EXPECT_EQ(m_stack->Top()->kind, bhvSTAY_KIND);
}

TEST_F(AiBhvWander, AFlankTurnsTheOptimisationOffAndGivesTheClassesBackAtItsEnd)
{
    // The flag is set beforehand in both cases, but comes back only where the class allows it. The
    // end therefore reads the class description and does not restore the earlier state.
    for (const bool optimizable : {true, false}) {
        SCOPED_TRACE(optimizable);
        COVER_UNIT unit;
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->abilities.abilOptimizable = optimizable;
        unit.SetClassDesc(desc.Get());
        aiSTATE& state = unit.GetState();
        state.flags = aiFLAG2_OPTIMIZABLE;
        // Two bits are set to show that the flank removes only aiAIMWORD_SIMPLE and leaves
        // aiAIMWORD_KEEP_POS alone.
        state.aimWord = aiAIMWORD_SIMPLE | aiAIMWORD_KEEP_POS;
        bhvFLANK flank(&unit);
        flank.ApplyParams(flank.GetDefaultParams());
        EXPECT_EQ(state.flags & aiFLAG2_OPTIMIZABLE, 0u);
        EXPECT_EQ(state.aimWord, aiAIMWORD_KEEP_POS);
        EXPECT_EQ(flank.flags & (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT), bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
        flank.Finish();
        EXPECT_EQ((state.flags & aiFLAG2_OPTIMIZABLE) != 0, optimizable);
        EXPECT_FALSE(flank.IsOpen());
    }
}

TEST_F(AiBhvWander, TheKindsMakeTheirClasses)
{
    struct CASE {
        int32_t kind;
        const char* className;
        const char* descType;
    };
    for (const CASE c : {CASE{bhvROAM_KIND, "bhvROAM", "d_roam"}, CASE{bhvCHASE_KIND, "bhvCHASE", "d_chase"},
                         CASE{bhvFLANK_KIND, "bhvFLANK", "d_flank"}, CASE{bhvSTAY_KIND, "bhvSTAY", "d_stay"}}) {
        SCOPED_TRACE(c.className);
        bhvBASE* made = m_stack->CreateByKind(c.kind);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(bhvBuiltInClassName(c.kind), c.className);
        EXPECT_STREQ(made->DescTypeName(), c.descType);
        EXPECT_STREQ(made->Tag(), "undef");
        EXPECT_EQ(made->kind, c.kind);
        // The behaviour never joined the stack, so the test deletes it and takes it off the live
        // count itself.
        delete made;
        aiSYSTEM::CountLiveBehaviours(-1);
    }
    // A type name is found only for kinds that may be made by name; others give -1, which callers
    // must check before creating anything.
    EXPECT_EQ(bhvKindOfType("FLANK"), bhvFLANK_KIND);
    EXPECT_EQ(bhvKindOfType("CHASE"), -1);   // made by kind only
    EXPECT_EQ(bhvKindOfType("SNIPE"), -1);
}

}   // namespace
