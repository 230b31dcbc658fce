// The AI state record and the unit geometry operations: the words of a new
// record, the direction tracker's cone, the cached game information, the
// reaction of a disabled template, the condition key reader.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_game_info_support.h"

namespace {

class AiState : public actor_test::IaActorTest {};

TEST_F(AiState, ANewRecordHasOnlyTheCombatStartBit)
{
    aiUNIT unit;
    const aiSTATE& state = unit.GetState();
    EXPECT_EQ(state.unit, &unit);
    EXPECT_EQ(state.combatWord, 0x100u);
    for (uint32_t word :
         {state.flags, state.stateWord, state.aimWord, state.hideoutWord, state.pathWord, state.conditionFlags})
        EXPECT_EQ(word, 0u);
    EXPECT_EQ(state.marker, 0xCEEAAEEDu);
    EXPECT_TRUE(state.bodyMatrix.IsIdentity());

    aiAIM_RECORD aim;
    EXPECT_FLOAT_EQ(aim.distances[0], 888.888f);
    aim.Reset();
    EXPECT_FLOAT_EQ(aim.distances[1], 2000000.0f);
    EXPECT_FLOAT_EQ(aim.distances[2], 888.888f);
}

TEST_F(AiState, TheBodyFrameGivesTheSideAndTheEye)
{
    aiSTATE state;
    state.position = {1.0f, 0.0f, 0.0f};
    state.UpdateBodyFrame(aiUNIT());
    EXPECT_NEAR(state.side.x, -1.0f, 1e-5f);   // (0, 0, 1) x (0, 1, 0)
    EXPECT_NEAR(state.eye.y, 0.75f, 1e-6f);
    state.forward = state.up;   // degenerate: a fixed axis
    state.UpdateBodyFrame(aiUNIT());
    EXPECT_FLOAT_EQ(state.side.x, 1.0f);
}

// Holds on the AI system's shared records: one count per holder, copies
// count again, a list gives every hold back when the aim record resets; a
// hold lives 5 s and only while the registry keeps the record.
TEST_F(AiState, TrackerHoldsCountInTheSharedRegistry)
{
    aiTRACKER_REF none;
    aiUNIT target;
    EXPECT_FALSE(none.Acquire(&target));   // no AI system
    EXPECT_FALSE(none.IsAlive());

    aiSYSTEM system;
    aiSetSystem(&system);
    aiTARGET_REGISTRY& registry = system.GetTargets();
    const auto count = [&registry, &target] {
        const int32_t at = registry.Find(&target);
        return at < 0 ? 0 : registry.GetEntries()[at].count;
    };
    {
        aiTRACKER_REF a;
        ASSERT_TRUE(a.Acquire(&target));
        EXPECT_EQ(count(), 1);
        EXPECT_TRUE(a.IsAlive());
        aiTRACKER_REF b(a);
        EXPECT_EQ(count(), 2);
        EXPECT_EQ(b.GetRecord(), a.GetRecord());
        aiTRACKER_REF c;
        c = b;
        EXPECT_EQ(count(), 3);
        aiTRACKER_REF d(static_cast<aiTRACKER_REF&&>(c));   // moved: no new hold
        EXPECT_EQ(count(), 3);
        EXPECT_FALSE(c.IsHeld());
        a.Tick(4.9f);
        EXPECT_TRUE(a.IsAlive());
        a.Tick(0.2f);
        EXPECT_FALSE(a.IsAlive());
        EXPECT_TRUE(a.IsHeld());            // run out, still counted until released
        EXPECT_FALSE(a.Acquire(nullptr));   // the old hold is given back first
        EXPECT_EQ(count(), 2);
    }
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(registry.Find(&target), -1);

    aiAIM_RECORD aim;
    for (int i = 0; i < 3; ++i) {
        aim.trackers.Push(aiTRACKER_REF());
        aim.trackers[i].Acquire(&target);
    }
    EXPECT_EQ(count(), 3);
    aim.Reset();
    EXPECT_EQ(count(), 0);

    // The registry dropped the entry: the hold is dead, its release harmless.
    aiTRACKER_REF e;
    ASSERT_TRUE(e.Acquire(&target));
    registry.Remove(&target);
    EXPECT_FALSE(e.IsAlive());
    aiUNIT other;
    aiTRACKER_REF f;
    ASSERT_TRUE(f.Acquire(&other));
    e.Release();
    EXPECT_EQ(registry.GetEntries()[registry.Find(&other)].count, 1);
    f.Release();
    aiSetSystem(nullptr);
}

// The level end gives back only the registry's own holds: two holders of
// one entry outlive it, and the first to let go leaves the entry (and its
// record) to the other; the last one's release drops it.
TEST_F(AiState, TrackerHoldsOutliveTheLevelEndUntilTheLastRelease)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    aiTARGET_REGISTRY& registry = system.GetTargets();
    aiUNIT target;
    auto first = std::make_unique<aiTRACKER_REF>();
    auto second = std::make_unique<aiTRACKER_REF>();
    ASSERT_TRUE(first->Acquire(&target));
    ASSERT_TRUE(second->Acquire(&target));
    registry.AddAgent(registry.GetOrCreate(&target));
    system.LevelEnd();
    EXPECT_EQ(registry.AgentCount(), 0);
    ASSERT_GE(registry.Find(&target), 0);
    EXPECT_EQ(registry.GetEntries()[registry.Find(&target)].count, 2);

    first.reset();
    EXPECT_TRUE(second->IsAlive());
    ASSERT_EQ(registry.GetRecord(&target), second->GetRecord());
    EXPECT_EQ(second->GetRecord()->GetObject(), &target);
    second.reset();
    EXPECT_EQ(registry.Find(&target), -1);
    aiSetSystem(nullptr);
}

TEST_F(AiState, TheTrackerReportsATurnOnlyPastSixtyDegrees)
{
    struct CASE {
        float degrees;   // of the second point from the first, seen from the unit
        bool turned;
    };
    for (const CASE& c : {CASE{0.0f, false}, CASE{50.0f, false}, CASE{70.0f, true}, CASE{180.0f, true}}) {
        aiUNIT unit;
        aiDIR_TRACKER tracker;
        tracker.Update({0.0f, 0.0f, 10.0f}, 1.0f, unit);   // first direction: nothing to compare with
        EXPECT_EQ(unit.GetState().stateWord & aiSTATE_TURNED, 0u);
        const float a = c.degrees * 0.017453292f;
        tracker.Update({10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a) + (c.degrees == 0.0f ? 1.0f : 0.0f)}, -1.0f,
                       unit);
        EXPECT_EQ((unit.GetState().stateWord & aiSTATE_TURNED) != 0, c.turned) << c.degrees;
        EXPECT_FLOAT_EQ(tracker.factor, 0.5f);   // a negative factor counts as 0.5
    }
    // A point at the unit has no direction: no turn, from it or to it.
    aiUNIT unit;
    aiDIR_TRACKER tracker;
    tracker.Update({0.0f, 0.0f, 10.0f}, 1.0f, unit);
    tracker.Update({0.0f, 0.0f, 0.0f}, 1.0f, unit);
    EXPECT_EQ(unit.GetState().stateWord & aiSTATE_TURNED, 0u);
    tracker.Update({0.0f, 0.0f, -10.0f}, 1.0f, unit);
    EXPECT_EQ(unit.GetState().stateWord & aiSTATE_TURNED, 0u);
    EXPECT_FALSE(tracker.Turned({0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(tracker.Turned({0.0f, 0.0f, 1.0f}));
}

TEST_F(AiState, TheGameInformationIsFoundOnceAndKept)
{
    aiUNIT unit;
    EXPECT_EQ(unit.GetCachedProp(), nullptr);   // none yet: asked again next time
    propGAME_INFO* first = ai_test::GiveTeam(unit, "OPP");
    EXPECT_EQ(unit.GetCachedProp(), first);
    ai_test::GiveTeam(unit, "ALLY");
    EXPECT_EQ(unit.GetCachedProp(), first);
    EXPECT_EQ(unit.GetCachedProp()->GetTeam(), dsSTRID("OPP"));
}

TEST_F(AiState, GeometryAlongAndAcrossTheUnitsUp)
{
    aiUNIT unit;
    unit.GetState().position = {1.0f, 2.0f, 3.0f};
    EXPECT_FLOAT_EQ(aiDistanceSqTo(unit, {1.0f, 2.0f, 5.0f}), 4.0f);
    EXPECT_NEAR(aiDistanceTo(unit, {4.0f, 6.0f, 3.0f}), 5.0f, 1e-5f);
    float vertical = 0.0f, horizontal = 0.0f;
    aiVertHorzDistance({0.0f, 0.0f, 0.0f}, unit, {3.0f, 2.0f, 4.0f}, vertical, horizontal);
    EXPECT_NEAR(vertical, 2.0f, 1e-5f);
    EXPECT_NEAR(horizontal, 5.0f, 1e-5f);

    aiPROBE probe;
    probe.unit = &unit;
    EXPECT_NEAR(aiProbePoint(probe).y, 3.35f, 1e-5f);
    unit.GetState().position = {0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(aiProbePoint(probe).y, 3.35f, 1e-5f);   // kept until a reset
    probe.Reset(2.0f);
    EXPECT_NEAR(aiProbePoint(probe).y, 1.35f, 1e-5f);
    EXPECT_FLOAT_EQ(probe.tracker.baseFactor, 2.0f);
}

TEST_F(AiState, ADisabledReactionIsDoneWithoutDrawing)
{
    aiUNIT unit;
    aiREACTION_TEMPLATE reaction;
    reaction.ranges[0] = {2, 1.0f, 2.0f};
    reaction.enabled = false;
    aiREACTION out;
    out.first = -5.0f;
    const uint32_t before = m3dGlobalRand().state;
    aiMakeReaction(reaction, out, unit);
    EXPECT_EQ(m3dGlobalRand().state, before);
    EXPECT_TRUE(out.done[0] && out.done[1]);
    EXPECT_FALSE(out.enabled);
    EXPECT_FLOAT_EQ(out.first, -5.0f);

    reaction.enabled = true;
    aiMakeReaction(reaction, out, unit);
    EXPECT_NE(m3dGlobalRand().state, before);
    EXPECT_FALSE(out.done[0] || out.done[1]);
    EXPECT_TRUE(out.fresh);
    EXPECT_GE(out.first, 1.0f);
    EXPECT_LE(out.first, 2.0f);
}

TEST_F(AiState, AConditionKeyCompilesOnlyWhenItHasText)
{
    const psSECTION section =
        psLOADER::Get()->ParseText(dsSTRING("empty = \"\"\nside = \"front | up\"\nbad = \"(a\"\n"), "root", "", "mem");
    aiCONDITION condition;
    condition.SetSingle(dsSTRID("back"));
    EXPECT_FALSE(aiReadCondition(section, "missing", condition));
    EXPECT_FALSE(aiReadCondition(section, "empty", condition));
    EXPECT_STREQ(condition.ToText().CStr(), "back");
    EXPECT_TRUE(aiReadCondition(section, "side", condition));
    EXPECT_STREQ(condition.ToText().CStr(), "front up OR");
    EXPECT_TRUE(aiReadCondition(section, "bad", condition));
    EXPECT_TRUE(condition.HasFailed());
}

}   // namespace
