// The avoidance of grenades and fires: the reaction words, the reaction
// the grenade avoidance chooses (the draw, the free escape points, a
// grenade straight above), its delay, its end and the grenade-notice bit,
// the grenade's removal; the bonfire avoidance's roll, its end without a
// roll, its failure without an escape point, the fire wait and the danger
// flag; the commands' refusals and the factory's classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_avoid_bonfire.h"
#include "engine/aibhv/ai_bhv_avoid_grenade.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

// A body that logs its events and the points of its rolls.
class AVOID_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    bool SendEventArg(dsSTRID event, void* record) override
    {
        events.push_back(event.GetStr());
        if (event == dsSTRID("move_floor__roll") && record)
            rolls.push_back(*static_cast<const m3dV*>(record));
        return true;
    }
    std::vector<std::string> events;
    std::vector<m3dV> rolls;
};

// The draw and the blocked escape rays the test avoidances answer.
float gAvoidDraw = 0.0f;
std::vector<bool> gAvoidBlocked;   // by candidate, in order; missing: free
int gAvoidRay = 0;

bool AvoidTestBlocked()
{
    const int ray = gAvoidRay++;
    return ray < int(gAvoidBlocked.size()) && gAvoidBlocked[size_t(ray)];
}

class TEST_GRENADE : public aiAVOID_GRENADE {
public:
    using aiAVOID_GRENADE::aiAVOID_GRENADE;
    float Draw() override { return gAvoidDraw; }
    bool EscapeRayBlocked(const m3dV&, const m3dV&) const override { return AvoidTestBlocked(); }
};

class TEST_BONFIRE : public aiAVOID_BONFIRE {
public:
    using aiAVOID_BONFIRE::aiAVOID_BONFIRE;
    bool EscapeRayBlocked(const m3dV&, const m3dV&) const override { return AvoidTestBlocked(); }
};

bhvBASE* AvoidTestFactory(int32_t kind, aiUNIT* unit)
{
    if (kind == bhvAV_GRENADE_KIND)
        return new TEST_GRENADE(unit);
    if (kind == bhvAV_BONFIRE_KIND)
        return new TEST_BONFIRE(unit);
    return nullptr;
}

bool Near(const m3dV& a, const m3dV& b) { return (a - b).Length() < 1e-4f; }

class AiBhvAvoid : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        Derive("guard", "ai_brain",
               "subsystems { perc = \"FULL\" }\n"
               "abilities { abilGrenadeAvoidance = 1 }\n"
               "perception { grAvoidRadius = [3]\n radAvoidBonfire = 3 }\n");
        aiSetSystem(&m_system);
        gAvoidDraw = 0.0f;
        gAvoidBlocked.clear();
        gAvoidRay = 0;
        bhvSetGameFactory(&AvoidTestFactory);
        m_unit = dynamic_cast<aiUNIT*>(StartEntity("guard", "guard"));
        ASSERT_NE(m_unit, nullptr);
        m_unit->InitSubsystems();
        m_body = new AVOID_BODY(m_unit);
        m_unit->SetBody(m_body);
        m_unit->SetPosition({0.0f, 0.0f, 0.0f});
        m_system.GetTargets().Acquire(m_unit);
        m_stack = dynamic_cast<bhvSTACK*>(m_unit->GetSubsystems().best.Get());
        ASSERT_NE(m_stack, nullptr);
        m_perception = bhvPerceptionOf(*m_unit);
        ASSERT_NE(m_perception, nullptr);
    }
    void TearDown() override
    {
        bhvSetGameFactory(nullptr);
        m_system.dangers.Clear();
        m_unit->GetSubsystems().Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }

    // A danger object whose instance stands at the point.
    entENTITY* Object(const char* name, const m3dV& at)
    {
        entENTITY* entity = StartEntity("entity", name);
        EXPECT_NE(entity, nullptr);
        if (entity)
            entity->GetInstance()->SetPosition(at);
        return entity;
    }
    // A grenade at the point, told to the unit.
    entENTITY* Grenade(const m3dV& at)
    {
        entENTITY* grenade = Object("grenade", at);
        m_system.dangers.AddGrenade(nullptr, grenade, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f});
        m_system.dangers.Update();
        EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_GRENADE);
        return grenade;
    }
    entENTITY* Fire(const m3dV& at)
    {
        entENTITY* fire = Object("fire", at);
        m_system.dangers.AddFire(fire, false);
        m_system.dangers.Update();
        EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_BONFIRE);
        return fire;
    }
    // The behaviour the last command pushed, of the class.
    template <class T>
    T* Pushed()
    {
        return m_stack->EntryCount() > 0 ? dynamic_cast<T*>(m_stack->Entry(m_stack->EntryCount() - 1)) : nullptr;
    }
    // Stack frames of dt until the behaviour of the name is no longer on
    // the stack: the count, or -1 after `limit`.
    int FramesUntilGone(const char* name, float dt, int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            m_stack->FrameStep(dt);
            if (!m_stack->TopMajor(name))
                return frame;
        }
        return -1;
    }
    bool BodyHeard(const char* event) const
    {
        for (const std::string& heard : m_body->events)
            if (heard == event)
                return true;
        return false;
    }

    aiSYSTEM m_system;
    aiUNIT* m_unit = nullptr;
    AVOID_BODY* m_body = nullptr;   // owned by the unit
    bhvSTACK* m_stack = nullptr;    // ditto
    aiPERCEPTION* m_perception = nullptr;
};

TEST(AiBhvAvoidWords, EachExactWordSetsItsFlagAndNothingElseDoes)
{
    struct CASE {
        const char* text;
        bool fallDown, rollAway, rollAwayAndWait, wait;
    };
    const CASE cases[] = {
        {"", false, false, false, false},
        {nullptr, false, false, false, false},
        {"FallDown,RollAway", true, true, false, false},
        {"RollAway,,FallDown", true, true, false, false},   // the empty item skipped
        {",RollAwayAndWait,", false, false, true, false},
        {"Wait", false, false, false, true},
        {"rollaway", false, false, false, false},    // letter case counts
        {"RollAway ", false, false, false, false},   // so do spaces
        {"Roll", false, false, false, false},
        {"RollAwayAndWaitX,Wait", false, false, false, true},
        {"FallDown,RollAway,RollAwayAndWait,Wait", true, true, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        bhvAVOID_REACTIONS flags{false, false, false, false};
        bhvParseAvoidReactions(c.text, flags);
        EXPECT_EQ(flags.fallDown, c.fallDown);
        EXPECT_EQ(flags.rollAway, c.rollAway);
        EXPECT_EQ(flags.rollAwayAndWait, c.rollAwayAndWait);
        EXPECT_EQ(flags.wait, c.wait);
    }
    // Parsing never clears a flag.
    bhvAVOID_REACTIONS preset;
    bhvParseAvoidReactions("Wait", preset);
    EXPECT_TRUE(preset.fallDown);
    EXPECT_TRUE(preset.wait);
}

TEST(AiBhvAvoidEscape, TheFirstFreeCandidateAwayFromTheDangerLevelWithTheUnit)
{
    const m3dV up = {0.0f, 1.0f, 0.0f};
    const m3dV unit = {1.0f, 2.0f, 1.0f};
    // The danger 2 along +x and 1.5 above: the candidates lie 3 along -x
    // at the unit's height, then turned by +45, -45, +90, -90 degrees.
    const m3dV danger = {3.0f, 3.5f, 1.0f};
    const float h = 3.0f * 0.70710678f;
    struct CASE {
        int blocked;   // the first rays blocked
        bool found;
        m3dV point;
    };
    const CASE cases[] = {
        {0, true, {-2.0f, 2.0f, 1.0f}},
        {1, true, {1.0f - h, 2.0f, 1.0f + h}},   // +45 about +y turns -x towards +z
        {2, true, {1.0f - h, 2.0f, 1.0f - h}},
        {3, true, {1.0f, 2.0f, 4.0f}},
        {4, true, {1.0f, 2.0f, -2.0f}},
        {5, false, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.blocked);
        int rays = 0;
        std::vector<m3dV> froms;
        const auto blocked = [&](const m3dV& from, const m3dV&) {
            froms.push_back(from);
            return rays++ < c.blocked;
        };
        m3dV out = {9.0f, 9.0f, 9.0f};
        ASSERT_EQ(bhvFindEscapePoint(danger, unit, up, blocked, out), c.found);
        if (c.found) {
            EXPECT_TRUE(Near(out, c.point)) << out.x << " " << out.y << " " << out.z;
        }
        for (const m3dV& from : froms)
            EXPECT_TRUE(Near(from, {1.0f, 2.5f, 1.0f}));   // raised by half the up vector
    }
    // A danger on the unit's up axis gives no direction, and no ray is cast.
    int rays = 0;
    m3dV out;
    EXPECT_FALSE(bhvFindEscapePoint(
        {1.0f, 5.0f, 1.0f}, unit, up, [&](const m3dV&, const m3dV&) { return ++rays > 0 && false; }, out));
    EXPECT_EQ(rays, 0);
}

TEST_F(AiBhvAvoid, TheGrenadeReactionFollowsTheFlagsTheDrawAndTheFreePoints)
{
    struct CASE {
        const char* reactions;
        float draw;
        int blocked;   // the first escape rays blocked
        const char* reaction;
    };
    const CASE cases[] = {
        {"", 0.0f, 0, "FallDown"},   // the fall-down flag is preset
        {"RollAway", 0.0f, 0, "RollAway"},
        {"RollAway", 0.999f, 0, "RollAway"},                         // x = -1.0: never rolls and waits
        {"RollAwayAndWait", 0.999f, 0, "RollAwayAndWait"},           // x = 1.5: always
        {"RollAwayAndWait", 0.0f, 3, "RollAwayAndWait"},             // a turned point is free
        {"RollAway,RollAwayAndWait", 0.49f, 0, "RollAwayAndWait"},   // x = 0.5
        {"RollAway,RollAwayAndWait", 0.51f, 0, "RollAway"},
        {"RollAway", 0.0f, 5, "FallDown"},   // no point free
        {"FallDown,RollAway", 0.0f, 0, "RollAway"},
        {"rollaway", 0.0f, 0, "FallDown"},
    };
    entENTITY* grenade = Object("grenade", {2.0f, 0.0f, 0.0f});
    ASSERT_NE(grenade, nullptr);
    m_system.dangers.AddGrenade(nullptr, grenade, {}, {});
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.reactions) + " " + std::to_string(c.draw));
        m_stack->ForcedClear();
        m_perception->DangerGone(grenade);   // the grenade may be noticed again
        m_system.dangers.Update();
        ASSERT_EQ(m_perception->GetDanger().objectId, grenade->GetHandle());
        gAvoidDraw = c.draw;
        gAvoidBlocked.assign(size_t(c.blocked), true);
        gAvoidRay = 0;
        ASSERT_TRUE(m_unit->AvoidGrenade(c.reactions, 0.0f));
        const auto* avoid = Pushed<aiAVOID_GRENADE>();
        ASSERT_NE(avoid, nullptr);
        ASSERT_NE(avoid->Reaction(), nullptr);
        EXPECT_STREQ(avoid->Reaction()->Name(), c.reaction);
        EXPECT_STREQ(avoid->GetName(), "@Gren_Avoid@");
        EXPECT_EQ(avoid->GrenadeId(), grenade->GetHandle());
    }
}

TEST_F(AiBhvAvoid, AGrenadeStraightAboveTheUnitMakesItFallDown)
{
    Grenade({0.0f, 2.0f, 0.0f});
    ASSERT_TRUE(m_unit->AvoidGrenade("RollAway,RollAwayAndWait", 0.0f));
    const auto* avoid = Pushed<aiAVOID_GRENADE>();
    ASSERT_TRUE(avoid && avoid->Reaction());
    EXPECT_STREQ(avoid->Reaction()->Name(), "FallDown");
    EXPECT_EQ(gAvoidRay, 0);   // no direction: no ray
}

TEST_F(AiBhvAvoid, TheRollRunsAfterTheDelayAndTheEndSetsTheNoticeBitAgain)
{
    entENTITY* grenade = Grenade({2.0f, 0.0f, 0.0f});
    const int32_t id = grenade->GetHandle();
    m_unit->GetState().flags |= aiFLAG2_GRENADE_AVOIDANCE;
    ASSERT_TRUE(m_unit->AvoidGrenade("RollAway", 0.5f));
    // The danger is handled: the record cleared, the grenade not noticed
    // again; the notice bit is clear while the avoidance runs.
    EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_NONE);
    ASSERT_EQ(m_perception->GetDanger().ignored.Count(), 1);
    EXPECT_EQ(m_perception->GetDanger().ignored[0], id);
    m_system.dangers.Update();
    EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_NONE);
    EXPECT_FALSE(m_unit->GetState().flags & aiFLAG2_GRENADE_AVOIDANCE);
    const auto* avoid = Pushed<aiAVOID_GRENADE>();
    ASSERT_TRUE(avoid && avoid->Reaction());
    EXPECT_FLOAT_EQ(avoid->Delay(), 0.5f);

    // Frames of 0.25 s: the delay runs out in the second frame's tick, the
    // third frame's pose step rolls (away from the grenade, 3 from the
    // unit), 0.75 s later "impact_end" and the end.
    m_stack->FrameStep(0.25f);
    m_stack->FrameStep(0.25f);
    EXPECT_TRUE(m_body->rolls.empty());
    m_stack->FrameStep(0.25f);
    ASSERT_EQ(m_body->rolls.size(), 1u);
    EXPECT_TRUE(Near(m_body->rolls[0], {-3.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(BodyHeard("impact_end"));
    EXPECT_EQ(FramesUntilGone("@Gren_Avoid@", 0.25f, 10), 3);
    EXPECT_TRUE(BodyHeard("impact_end"));
    EXPECT_EQ(m_body->rolls.size(), 1u);   // started once
    EXPECT_TRUE(m_unit->GetState().flags & aiFLAG2_GRENADE_AVOIDANCE);
}

TEST_F(AiBhvAvoid, FallingDownAndSittingOutTakeFiveSeconds)
{
    struct CASE {
        const char* reactions;
        const char* event;
        bool rolls;
    };
    const CASE cases[] = {
        {"", "impact_fall_down_start", false},
        {"RollAwayAndWait", "impact_sit_down_left_start", true},
    };
    entENTITY* grenade = Object("grenade", {2.0f, 0.0f, 0.0f});
    ASSERT_NE(grenade, nullptr);
    m_system.dangers.AddGrenade(nullptr, grenade, {}, {});
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.reactions);
        m_perception->DangerGone(grenade);
        m_system.dangers.Update();
        m_body->events.clear();
        m_body->rolls.clear();
        // Cleared before: the end sets the bit whatever it was.
        m_unit->GetState().flags &= ~aiFLAG2_GRENADE_AVOIDANCE;
        ASSERT_TRUE(m_unit->AvoidGrenade(c.reactions, 0.0f));
        // The tenth frame's tick ends the reaction, the next late step the
        // behaviour.
        EXPECT_EQ(FramesUntilGone("@Gren_Avoid@", 0.5f, 20), 11);
        EXPECT_TRUE(BodyHeard(c.event));
        EXPECT_TRUE(BodyHeard("impact_end"));
        EXPECT_EQ(m_body->rolls.size(), c.rolls ? 1u : 0u);
        EXPECT_TRUE(m_unit->GetState().flags & aiFLAG2_GRENADE_AVOIDANCE);
    }
}

TEST_F(AiBhvAvoid, TheGrenadesRemovalStopsTheReactionAndBelowTheTopItEnds)
{
    entENTITY* grenade = Grenade({2.0f, 0.0f, 0.0f});
    ASSERT_TRUE(m_unit->AvoidGrenade("", 0.0f));
    m_stack->FrameStep(0.1f);
    EXPECT_TRUE(BodyHeard("impact_fall_down_start"));
    m_system.dangers.RemoveGrenade(grenade);   // tells the unit
    EXPECT_TRUE(BodyHeard("impact_end"));
    EXPECT_EQ(FramesUntilGone("@Gren_Avoid@", 0.1f, 3), 1);

    // Under a background behaviour it is no longer the top: it finishes at
    // once, its reaction never started.
    Grenade({2.0f, 0.0f, 0.0f});
    ASSERT_TRUE(m_unit->AvoidGrenade("", 0.0f));
    const aiAVOID_GRENADE* avoid = Pushed<aiAVOID_GRENADE>();
    ASSERT_NE(avoid, nullptr);
    const int32_t id = avoid->id;
    m_stack->Settle();
    m_body->events.clear();
    bhvSNS_PARAMS over;
    over.time = 10.0f;
    ASSERT_TRUE(m_stack->PushByParams(over, false, "over"));
    m_stack->FrameStep(0.1f);
    const bhvBASE* still = m_stack->FindById(id);
    EXPECT_TRUE(!still || !still->IsOpen());
    EXPECT_FALSE(BodyHeard("impact_fall_down_start"));
}

TEST_F(AiBhvAvoid, TheCommandsRefuseWithoutTheirDanger)
{
    // Nothing listed for the unit's danger.
    EXPECT_FALSE(m_unit->AvoidGrenade("RollAway", 0.0f));
    EXPECT_FALSE(m_unit->AvoidBonfire("RollAway", 0.0f));
    // A fire is no grenade, a grenade no fire.
    Fire({2.0f, 0.0f, 0.0f});
    EXPECT_FALSE(m_unit->AvoidGrenade("RollAway", 0.0f));
    EXPECT_EQ(m_stack->EntryCount(), 0);
    m_system.dangers.Clear();
    m_perception->MarkDangerHandled();
    Grenade({2.0f, 0.0f, 0.0f});
    EXPECT_FALSE(m_unit->AvoidBonfire("RollAway", 0.0f));
    EXPECT_EQ(m_stack->EntryCount(), 0);
    // Without the AI system.
    aiSetSystem(nullptr);
    EXPECT_FALSE(m_unit->AvoidGrenade("RollAway", 0.0f));
    aiSetSystem(&m_system);
    // A dead unit is refused.
    m_unit->GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FALSE(m_unit->AvoidGrenade("RollAway", 0.0f));
    m_unit->GetState().conditionFlags &= ~aiFLAG_DEAD;
    EXPECT_EQ(m_stack->EntryCount(), 0);
    // A timed bomb: true, and nothing happens.
    EXPECT_TRUE(m_unit->AvoidTimedBomb("RollAway", 0.0f));
    EXPECT_EQ(m_stack->EntryCount(), 0);
    EXPECT_TRUE(m_unit->AvoidGrenade("RollAway", 0.0f));
}

TEST_F(AiBhvAvoid, TheBonfireAvoidanceRollsOrEndsAtOnceOrFails)
{
    struct CASE {
        const char* reactions;
        int blocked;
        bool rolls;
        int frames;   // of 0.05 s until it is gone (a frame after its end)
        bool failed;
    };
    const CASE cases[] = {
        {"", 0, false, 3, false},                                             // 0.1 s without moving
        {"FallDown", 0, false, 3, false}, {"RollAway", 0, true, 16, false},   // the pose step, then 0.75 s
        {"RollAway", 1, true, 16, false},                                     // a turned point
        {"RollAway", 5, false, 1, true},                                      // no escape point
    };
    entENTITY* fire = Object("fire", {0.0f, 0.0f, 2.0f});
    ASSERT_NE(fire, nullptr);
    m_system.dangers.AddFire(fire, false);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.reactions) + " " + std::to_string(c.blocked));
        m_stack->ForcedClear();
        m_stack->SetDangerState(0);
        m_perception->DangerGone(fire);
        m_system.dangers.Update();
        ASSERT_EQ(m_perception->GetDanger().kind, aiDANGER_BONFIRE);
        m_body->events.clear();
        m_body->rolls.clear();
        gAvoidBlocked.assign(size_t(c.blocked), true);
        gAvoidRay = 0;
        ASSERT_TRUE(m_unit->AvoidBonfire(c.reactions, 3.0f));
        EXPECT_EQ(m_stack->DangerState(), bhvDANGER_TAKEN);
        m_perception->Update(0.05f);   // a danger taken up outlasts its delay
        EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_BONFIRE);
        if (c.failed) {
            // Ended at its push: the stack keeps it among the finished.
            EXPECT_EQ(m_stack->EntryCount(), 0);
            EXPECT_EQ(m_stack->FinishedCount(), 1);
            m_stack->FrameStep(0.05f);
            EXPECT_EQ(m_stack->DangerState(), 0);
            continue;
        }
        const auto* avoid = Pushed<aiAVOID_BONFIRE>();
        ASSERT_NE(avoid, nullptr);
        EXPECT_STREQ(avoid->GetName(), "@Bonfire_Avoid@");
        EXPECT_EQ(avoid->DangerId(), fire->GetHandle());
        EXPECT_EQ(FramesUntilGone("@Bonfire_Avoid@", 0.05f, 200), c.frames);
        ASSERT_EQ(m_body->rolls.size(), c.rolls ? 1u : 0u);
        if (c.rolls && c.blocked == 0) {
            EXPECT_TRUE(Near(m_body->rolls[0], {0.0f, 0.0f, -3.0f}));
        }
        // Its end lets the danger go: the record times out.
        EXPECT_EQ(m_stack->DangerState(), 0);
        m_perception->Update(0.05f);
        EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_NONE);
    }
}

TEST_F(AiBhvAvoid, TheFireWaitLastsAsLongAsTheDangerUnlessTheFireHurtTheUnit)
{
    entENTITY* fire = Fire({0.0f, 0.0f, 2.0f});
    ASSERT_TRUE(m_unit->AvoidBonfire("Wait,RollAway", 0.0f));
    auto* wait = Pushed<bhvSNS>();
    ASSERT_NE(wait, nullptr);
    EXPECT_STREQ(wait->GetName(), "@Fire_Wait@");
    EXPECT_EQ(m_stack->DangerState(), bhvDANGER_TAKEN);
    EXPECT_EQ(FramesUntilGone("@Fire_Wait@", 0.5f, 20), -1);
    m_perception->Update(0.5f);   // a danger taken up outlasts its delay
    EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_BONFIRE);
    // The fire goes out: the danger is over, and so is the wait.
    m_system.dangers.RemoveFire(fire);
    EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_NONE);
    EXPECT_EQ(m_stack->DangerState(), 0);
    EXPECT_EQ(FramesUntilGone("@Fire_Wait@", 0.5f, 20), 1);

    // A fire that hurts the unit sets its danger flag: "Wait" rolls.
    m_stack->ForcedClear();
    fire = Fire({0.0f, 0.0f, 2.0f});
    m_perception->Hit(fire, 5.0f);
    EXPECT_TRUE(m_perception->GetDanger().resetMark);
    EXPECT_EQ(m_perception->GetDanger().objectId, fire->GetHandle());
    ASSERT_TRUE(m_unit->AvoidBonfire("Wait", 0.0f));
    EXPECT_EQ(Pushed<bhvSNS>(), nullptr);
    ASSERT_NE(Pushed<aiAVOID_BONFIRE>(), nullptr);
    EXPECT_EQ(FramesUntilGone("@Bonfire_Avoid@", 0.05f, 200), 16);
    EXPECT_EQ(m_body->rolls.size(), 1u);
}

TEST_F(AiBhvAvoid, ABonfireAvoidanceThatNeverPosesEndsAfterEightSeconds)
{
    Fire({0.0f, 0.0f, 2.0f});
    m_unit->GetState().stateWord |= aiSTATE_BODY_FALLING;   // no pose step
    ASSERT_TRUE(m_unit->AvoidBonfire("RollAway", 0.0f));
    EXPECT_EQ(FramesUntilGone("@Bonfire_Avoid@", 0.5f, 40), 17);
    EXPECT_TRUE(m_body->rolls.empty());
}

TEST_F(AiBhvAvoid, TheFiresRemovalEndsTheBonfireAvoidance)
{
    entENTITY* fire = Fire({0.0f, 0.0f, 2.0f});
    ASSERT_TRUE(m_unit->AvoidBonfire("RollAway", 0.0f));
    m_stack->Settle();
    m_system.dangers.RemoveFire(fire);
    EXPECT_EQ(FramesUntilGone("@Bonfire_Avoid@", 0.05f, 3), 1);
}

TEST_F(AiBhvAvoid, ANoticedDangerReachesTheTopsHookWithItsDistance)
{
    auto* stack = new cover_test::HOOK_STACK(m_unit);
    m_unit->GetSubsystems().best.Reset(stack);
    bhvSNS_PARAMS wait;
    wait.time = 100.0f;
    ASSERT_TRUE(stack->PushByParams(wait, true, "wait"));
    stack->Settle();
    struct CASE {
        bool grenade;
        bool answer;
        const char* hook;
        int state;   // the pending-danger state after the hook
    };
    const CASE cases[] = {
        {true, true, "On_SNS_NoticeGrenade 2", 0},
        {true, false, "On_SNS_NoticeGrenade 2", 3},   // refused by the script
        {false, true, "On_SNS_NoticeBonfire 2", 0},
    };
    int index = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(index);
        entENTITY* danger = Object(("danger" + std::to_string(index++)).c_str(), {2.0f, 0.0f, 0.0f});
        ASSERT_NE(danger, nullptr);
        stack->answers.clear();
        stack->answers[std::string(c.hook).substr(0, std::string(c.hook).find(' '))] = c.answer;
        stack->calls.clear();
        if (c.grenade)
            m_system.dangers.AddGrenade(nullptr, danger, {}, {});
        else
            m_system.dangers.AddFire(danger, false);
        m_system.dangers.Update();
        EXPECT_EQ(stack->DangerState(), 2);   // pending
        // The unit's frame: the perception's step keeps the pending danger
        // (a fire's has no delay) for the stack's step, which tells the hook.
        m_perception->Update(0.05f);
        EXPECT_NE(m_perception->GetDanger().kind, aiDANGER_NONE);
        stack->FrameStep(0.05f);
        ASSERT_FALSE(stack->calls.empty());
        EXPECT_EQ(stack->calls[0], c.hook);
        EXPECT_EQ(stack->DangerState(), c.state);
        // Not taken up: a fire's danger times out at the next step.
        if (!c.grenade) {
            m_perception->Update(0.05f);
            EXPECT_EQ(m_perception->GetDanger().kind, aiDANGER_NONE);
        }
        m_system.dangers.Clear();
        m_perception->DangerGone(danger);
        stack->SetDangerState(0);
    }
}

TEST_F(AiBhvAvoid, KindsEightAndNineMakeTheAvoidancesOfTypeDAvoid)
{
    bhvSetGameFactory(nullptr);
    EXPECT_STREQ(bhvBuiltInClassName(bhvAV_GRENADE_KIND), "aiAVOID_GRENADE");
    EXPECT_STREQ(bhvBuiltInClassName(bhvAV_BONFIRE_KIND), "aiAVOID_BONFIRE");
    EXPECT_EQ(bhvBuiltInClassName(bhvAV_TIMEDBOMB), nullptr);
    for (int32_t kind : {bhvAV_GRENADE_KIND, bhvAV_BONFIRE_KIND}) {
        bhvBASE* made = m_stack->CreateByKind(kind);
        ASSERT_NE(made, nullptr) << kind;
        EXPECT_STREQ(made->DescTypeName(), "d_avoid");
        EXPECT_STREQ(made->Tag(), "undef");
        EXPECT_EQ(made->GetDefaultParams().kind, kind);
        delete made;
        aiSYSTEM::CountLiveBehaviours(-1);
    }
    // Default parameters: falling down preset, the other flags clear.
    const bhvAV_GRENADE_PARAMS grenade;
    EXPECT_TRUE(grenade.reactions.fallDown);
    EXPECT_FALSE(grenade.reactions.rollAway || grenade.reactions.rollAwayAndWait || grenade.reactions.wait);
    EXPECT_FLOAT_EQ(grenade.delay, 0.0f);
    EXPECT_EQ(bhvAV_BONFIRE_PARAMS().dangerId, -1);
}

}   // namespace
