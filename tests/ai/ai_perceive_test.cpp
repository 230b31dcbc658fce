// What a unit notices and chooses: the vision's cone, parameters and
// smoothing, the enemy trackers (side, lead, notices, lock, description,
// reticle), the selector's delays, candidate filters and scores, and the
// alerts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_aim.h"
#include "engine/ai/ai_approach.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_target_candidates.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Drives the AI's senses and choice of enemy by direct calls with hand-set state, without a
// running game loop. The first fixture sets a global AI system and one unit entered among its
// targets; the alert tests add a full alert subsystem to that, and the perception tests build
// their unit from class text in a scene with two hostile teams. State flows from the unit's
// aiSTATE and the target list into vision, tracker, selector and alerts, whose answers are checked
// at their limits. Time passes only where a test hands it in. Subsystems and target entries refer
// to units, so they are cleared before those units end.
class AiPerceive : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The system is set globally before the subsystems are made and stays set until they are
        // gone. The unit is then entered among the targets, so the list already holds one entry
        // when a test begins.
        aiSetSystem(&m_system);
        m_unit.InitSubsystems();
        m_system.GetTargets().Acquire(&m_unit);
    }
    void TearDown() override
    {
        // The subsystems go first, while the target entries still exist. The global pointer is
        // reset last of the AI parts, because m_system is a member of the fixture and ends with
        // it.
        m_unit.GetSubsystems().Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    // The cast is unchecked: it holds while the vision slot carries an aiVISION, so a test that
    // put another kind of object there could not use this accessor.
    aiVISION& Vision() { return *static_cast<aiVISION*>(m_unit.GetSubsystems().vision.Get()); }
    aiENEMY_TRK& Tracker() { return *m_unit.GetSubsystems().enemy; }

    aiSYSTEM m_system;
    aiUNIT m_unit;
};

TEST_F(AiPerceive, ViewParametersStayOrdered)
{
    aiSTATE& state = m_unit.GetState();
    struct CASE {
        const char* name;
        float value;
        float straight, side;   // the pair the name belongs to, after
    };
    state.angleSeeStraight = 30.0f;
    state.angleSeeSide = 60.0f;
    state.radSeeStraight = 30.0f;
    state.radSeeSide = 10.0f;
    // The rule is straight angle <= side angle and side radius <= straight radius. The value just
    // set wins and its partner follows: straight 90 lifts side from 60 to 90, then side 20 pulls
    // straight down to 20. Likewise side radius 40 lifts the straight one from 30, and straight
    // radius 5 lowers the side one.
    ASSERT_TRUE(Vision().SetParam("angleSeeStraight", 90.0f));
    EXPECT_EQ(state.angleSeeStraight, 90.0f);
    EXPECT_EQ(state.angleSeeSide, 90.0f);
    ASSERT_TRUE(Vision().SetParam("angleSeeSide", 20.0f));
    EXPECT_EQ(state.angleSeeStraight, 20.0f);
    ASSERT_TRUE(Vision().SetParam("radSeeSide", 40.0f));
    EXPECT_EQ(state.radSeeStraight, 40.0f);
    EXPECT_EQ(state.radSeeSide, 40.0f);
    ASSERT_TRUE(Vision().SetParam("radSeeStraight", 5.0f));
    EXPECT_EQ(state.radSeeSide, 5.0f);
    EXPECT_TRUE(Vision().SetParam("isEagleEye", 1.0f));
    EXPECT_NE(Vision().GetFlags() & aiVISION::EAGLE_EYE, 0u);
    // An unknown name and a null name are both answered with false.
    EXPECT_FALSE(Vision().SetParam("spreadAngle", 1.0f));
    EXPECT_FALSE(Vision().SetParam(nullptr, 1.0f));
}

TEST_F(AiPerceive, TheConeEndsAtTheSideAngle)
{
    aiSTATE& state = m_unit.GetState();
    state.angleSeeStraight = 30.0f;
    state.angleSeeSide = 60.0f;
    state.radSeeStraight = 30.0f;
    state.radSeeSide = 10.0f;
    const m3dV eye = Vision().GetEyePosition();
    // Places a point at an angle from the +z axis, turned towards +x at the height of the eye;
    // 57.29578 is the number of degrees in a radian. The expected answers hold because the unit
    // looks along +z.
    const auto at = [&](float degrees, float distance) {
        const float r = degrees / 57.29578f;
        return eye + m3dV{std::sin(r), 0.0f, std::cos(r)} * distance;
    };
    struct CASE {
        float degrees, distance;
        bool seen;
    };
    // Up to 30 degrees the reach of 30 counts, between 30 and 60 the side reach of 10. So 45
    // degrees is seen at 9 and not at 11, 60 degrees still belongs to the cone, and 60.5 is
    // outside however near the point is.
    const CASE cases[] = {
        {0.0f, 20.0f, true}, {29.0f, 20.0f, true}, {45.0f, 9.0f, true},  {45.0f, 11.0f, false},
        {60.0f, 9.0f, true}, {60.5f, 1.0f, false}, {0.0f, 31.0f, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Vision().CanSee(eye, at(c.degrees, c.distance)), c.seen) << c.degrees << " at " << c.distance;
}

// The cone's quick tests on squares and cosines answer as the angle and
// length arithmetic they stand for, also right at and around every limit
// and for limits the quick tests cannot take (negative, past 180 degrees).
TEST_F(AiPerceive, TheSightConeAnswersAsTheAngleArithmetic)
{
    aiSTATE& state = m_unit.GetState();
    const m3dV eye = Vision().GetEyePosition();
    const m3dV dir = Vision().GetEyeDirection();
    // The rule in plain form, used as the yardstick. The straight reach is measured twice, from
    // the unit's position and from the eye, and both must hold.
    const auto reference = [&](const m3dV& point) {
        if ((point - m_unit.GetPosition()).Length() > state.radSeeStraight)
            return false;
        const m3dV d = point - eye;
        const float distance = d.Length();
        if (distance > state.radSeeStraight)
            return false;
        // A point at the eye has no direction; it counts as angle 0, which also avoids dividing by
        // a zero length.
        const float angle = distance < 1e-6f ? 0.0f : m3dV::AngleDeg(d * (1.0f / distance), dir);
        // The side angle is inclusive, the straight angle and the side reach are exclusive. With
        // both angles 0, a point dead ahead is not below the straight angle and so has to lie
        // nearer than the side reach.
        return angle <= state.angleSeeSide && (angle < state.angleSeeStraight || distance < state.radSeeSide);
    };
    struct LIMITS {
        float straight, side, reach, sideReach;
    } const limits[] = {{30.0f, 60.0f, 30.0f, 10.0f}, {0.0f, 0.0f, 5.0f, 5.0f},    {180.0f, 180.0f, 100.0f, 100.0f},
                        {-5.0f, 200.0f, 20.0f, 2.0f}, {45.0f, 90.0f, -1.0f, 3.0f}, {10.0f, 20.0f, 0.0f, 0.0f}};
    int checked = 0;
    for (const LIMITS& l : limits) {
        state.angleSeeStraight = l.straight;
        state.angleSeeSide = l.side;
        state.radSeeStraight = l.reach;
        state.radSeeSide = l.sideReach;
        // Made after the limits of this round are in the state, then asked about all 400 points of
        // the round (4 angles, 5 nudges, 4 distances, 5 scales).
        const aiSIGHT_CONE cone(Vision(), eye);
        for (float degrees : {0.0f, l.straight, l.side, 179.9f}) {
            // The nudges, in degrees, put the point just inside, on and just outside an angle
            // limit; the scales below do the same for a distance limit, where rounding would first
            // make the two forms disagree.
            for (float nudge : {-0.01f, -0.0001f, 0.0f, 0.0001f, 0.01f}) {
                for (float distance : {0.0f, 1.0f, l.sideReach, l.reach}) {
                    for (float scale : {0.999f, 0.99999f, 1.0f, 1.00001f, 1.001f}) {
                        const float r = (degrees + nudge) / 57.29578f;
                        const m3dV point =
                            eye + (dir * std::cos(r) + m3dV{1.0f, 0.0f, 0.0f} * std::sin(r)) * (distance * scale);
                        ASSERT_EQ(cone.Sees(point), reference(point))
                            << l.straight << "/" << l.side << " " << degrees + nudge << " deg at " << distance * scale;
                        ASSERT_EQ(Vision().CanSee(eye, point), reference(point));
                        ++checked;
                    }
                }
            }
        }
    }
    // 2400 comparisons in all; the count fails if a loop is ever cut short and the test would pass
    // on fewer points.
    EXPECT_EQ(checked, 6 * 4 * 5 * 4 * 5);
}

TEST_F(AiPerceive, SmoothingRisesByTheCurveAndDecaysByDistance)
{
    // The decay time grows with distance. 0.3125 is the mean of 0.125 and 0.5, while one straight
    // line from distance 2 to 20 would give about 0.292 at 10, so these three values do not lie on
    // a single ramp.
    EXPECT_FLOAT_EQ(Vision().DecayTime(10.0f), 0.3125f);
    EXPECT_FLOAT_EQ(Vision().DecayTime(2.0f), 0.125f);
    EXPECT_FLOAT_EQ(Vision().DecayTime(20.0f), 0.5f);
    EXPECT_FLOAT_EQ(aiSmoothVisibility(Vision(), 100.0f, 10.0f, 0.1f), 100.0f);
    aiVISION_IDLE idle(&m_unit);
    idle.Init();
    // Each call goes on from the result of the last, so the same input of 100 over 0.1 s gives 5,
    // then 10, then 15. The plain vision above reaches 100 in one call.
    for (float expected : {5.0f, 10.0f, 15.0f})
        EXPECT_NEAR(aiSmoothVisibility(idle, 100.0f, 10.0f, 0.1f), expected, 1e-4f);
    aiVISION_SNIPER sniper(&m_unit);
    sniper.Init();
    EXPECT_EQ(sniper.Threshold(), 5);
    float last = 0.0f;
    // The result is carried between calls here too; what is checked is the value after the third
    // step, 75, five times what the idle vision has by then.
    for (int i = 0; i < 3; ++i)
        last = aiSmoothVisibility(sniper, 100.0f, 10.0f, 0.1f);
    EXPECT_NEAR(last, 75.0f, 1e-4f);
}

TEST_F(AiPerceive, ANeutralEnemyNotGivenStaysUnseen)
{
    // With no teams there is no relation that could make the crate an enemy, so it is taken as
    // neutral.
    gsTEAMS::Get().Clear();
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, crate, true, nullptr));
    EXPECT_NE(m_unit.GetState().enemyFlags & aiENEMY_NEUTRAL, 0u);
    EXPECT_EQ(m_unit.GetState().visibility, 100);   // seen at once when set visible
    // The given flag was not set before SetEnemy, so a single update takes the visibility from 100
    // to 0 with no gradual decay.
    Vision().Update(0.1f);
    EXPECT_EQ(m_unit.GetState().visibility, 0);
}

TEST_F(AiPerceive, TheSideGoesByTheLargestProjection)
{
    const m3dV o = {0.0f, 0.0f, 0.0f}, f = {0.0f, 0.0f, 1.0f}, u = {0.0f, 1.0f, 0.0f}, r = {1.0f, 0.0f, 0.0f};
    struct CASE {
        m3dV point;
        const char* side;
    };
    // Two rows are ties and fix the order of preference: {0, 3, 3} projects equally on forward and
    // up and is "front", {3, 3, 0} projects equally on up and right and is "up".
    const CASE cases[] = {
        {{0.0f, 0.0f, 5.0f}, "front"}, {{0.0f, 3.0f, 3.0f}, "front"}, {{0.0f, 0.0f, -5.0f}, "back"},
        {{0.0f, 4.0f, 1.0f}, "up"},    {{0.0f, -4.0f, 1.0f}, "down"}, {{3.0f, 3.0f, 0.0f}, "up"},
        {{4.0f, 0.0f, 1.0f}, "right"}, {{-4.0f, 1.0f, 1.0f}, "left"},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(aiEnemySide(o, f, u, r, c.point).GetStr(), c.side) << c.side;
}

TEST_F(AiPerceive, LeadPointMeetsTheTargetOrAnswersFalse)
{
    aiUNIT target;
    m_unit.SetPosition({0.0f, 0.0f, 0.0f});
    target.SetPosition({0.0f, 0.0f, 20.0f});
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &target, false, nullptr));
    const m3dV aim = {0.0f, 1.0f, 20.0f};
    m3dV point = aim;
    EXPECT_TRUE(Tracker().LeadPoint(10.0f, point));   // a still target
    EXPECT_EQ(point.z, aim.z);
    // The target crosses at 12 while the shot flies at 10: with 20 between them, 400 + 144 t^2 =
    // 100 t^2 has no solution. The answer is false and the caller's point is left as it was.
    target.GetState().velocity = {12.0f, 0.0f, 0.0f};
    point = aim;
    EXPECT_FALSE(Tracker().LeadPoint(10.0f, point));   // crossing faster than the shot
    EXPECT_EQ(point.x, aim.x);
    target.GetState().velocity = {3.0f, 0.0f, 0.0f};
    point = aim;
    // The shot needs about 0.2 s for the 20 units, in which the target moves about 0.6 along x;
    // the test asks just for the right direction.
    ASSERT_TRUE(Tracker().LeadPoint(100.0f, point));
    EXPECT_GT(point.x, 0.0f);
    // With the switch off the point comes back unchanged, yet the answer is true although the
    // target still moves: false is kept for a target that cannot be met.
    m_system.leadSwitch = false;
    point = aim;
    EXPECT_TRUE(Tracker().LeadPoint(10.0f, point));
    EXPECT_EQ(point.x, aim.x);
    // The target is a local and ends with this body, before TearDown runs, so the subsystems that
    // track it are cleared while it still exists.
    m_unit.GetSubsystems().Clear();
}

TEST_F(AiPerceive, NoticesLastFiveSecondsAndAreNotRepeated)
{
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    Tracker().Notice(crate);
    Tracker().Tick(2.0f);
    // The crate already has an entry, so none is added, and its time reads the full 5 s although 2
    // s have ticked since the first notice.
    Tracker().Notice(crate);
    ASSERT_EQ(m_unit.GetState().notices.Count(), 1);
    EXPECT_FLOAT_EQ(m_unit.GetState().notices[0].time, 5.0f);
    Tracker().Notice(nullptr);
    Tracker().Tick(5.0f);
    // Expired notices are looked for after the 5 s have ticked: the count is read once
    // UpdateNotices has run.
    Tracker().UpdateNotices();
    EXPECT_EQ(m_unit.GetState().notices.Count(), 0);
}

TEST_F(AiPerceive, ALockHoldsUnlessTheTargetDies)
{
    aiUNIT target;
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &target, false, nullptr));
    EXPECT_TRUE(Tracker().IsGiven());
    Tracker().Lock(3.0f);
    EXPECT_FALSE(Tracker().CanBeReplaced());
    Tracker().Tick(2.9f);
    EXPECT_FALSE(Tracker().CanBeReplaced());
    // 0.1 s of the lock is left here, so it is the death and not the clock that frees the tracker.
    target.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_TRUE(Tracker().CanBeReplaced());
    // Alive again, the target no longer lifts the lock; now the clock does, as 2.9 + 0.2 = 3.1 s
    // is past the 3 s.
    target.GetState().conditionFlags = 0;
    Tracker().Tick(0.2f);
    EXPECT_TRUE(Tracker().CanBeReplaced());
    m_unit.GetSubsystems().Clear();
}

TEST_F(AiPerceive, ATrackerOutlivesItsTargetsEntry)
{
    auto target = std::make_unique<aiUNIT>();
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, target.get(), false, nullptr));
    // The entry goes first and the unit after it, so from here the tracker has neither to lean on.
    // It must report itself finished, become expired on its next update and be left frozen by the
    // controller, without reaching for the target.
    m_system.GetTargets().Clear();   // the level's end, or the target's removal
    target.reset();
    EXPECT_TRUE(Tracker().IsFinished());
    Tracker().Update(0.1f);
    EXPECT_TRUE(Tracker().IsExpired());
    aiENEMY_CONTROLLER::Update(m_unit);
    EXPECT_TRUE(Tracker().IsFrozen());
}

TEST_F(AiPerceive, TheGivenTrackerDescribesItsNameMarkAndLock)
{
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    // Set before SetEnemy, as the description takes its "[given]" mark from this flag.
    m_unit.GetState().enemyFlags |= aiENEMY_GIVEN;
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, crate, false, nullptr));
    Tracker().Lock(1.5f);
    dsSTRING text;
    Tracker().Describe(text);
    EXPECT_STREQ(text.CStr(), "crate [given] (Locked: 1.5000 s)");
    aiENEMY_CONTROLLER::ClearEnemy(m_unit);
    // Emptied so that the second comparison sees nothing of the first text. A tracker can still be
    // asked after ClearEnemy and then describes itself as having no enemy.
    text = dsSTRING();
    Tracker().Describe(text);
    EXPECT_STREQ(text.CStr(), "none (system is zero)");
}

TEST_F(AiPerceive, TheReticleMissJumpsAboveThirtyDegreesElseMovesSlowly)
{
    // A second argument above 30 jumps straight to 15. Otherwise the first value moves towards the
    // third by 1.5 in 0.1 s: 0 towards 12 gives 1.5, 10 towards 0 gives 8.5. The last row wants 40
    // and has 100 s to get there, but stops at 15.
    EXPECT_EQ(aiReticleMissStep(0.0f, 31.0f, 0.0f, 0.1f, 1.0f), 15.0f);
    EXPECT_NEAR(aiReticleMissStep(0.0f, 10.0f, 12.0f, 0.1f, 1.0f), 1.5f, 1e-5f);
    EXPECT_NEAR(aiReticleMissStep(10.0f, 10.0f, 0.0f, 0.1f, 1.0f), 8.5f, 1e-5f);
    EXPECT_EQ(aiReticleMissStep(0.0f, 10.0f, 40.0f, 100.0f, 1.0f), 15.0f);
}

TEST_F(AiPerceive, TheReselectDelayGrowsWithTheTargets)
{
    std::vector<std::unique_ptr<aiUNIT>> others;
    // Nineteen here and the fixture's own unit make the 20 entries asserted below.
    for (int i = 0; i < 19; ++i) {
        others.push_back(std::make_unique<aiUNIT>());
        m_system.GetTargets().Acquire(others.back().get());
    }
    ASSERT_EQ(m_system.GetTargets().GetEntries().Count(), 20);
    aiENEMY_SELECTOR_FULL selector(&m_unit);
    // The delay is checked as a range over many restarts, so it may differ from one restart to the
    // next as long as it stays within 2 to 4 s.
    for (int i = 0; i < 50; ++i) {
        selector.RestartReselect();
        EXPECT_GE(selector.GetReselectDelay(), 2.0f);
        EXPECT_LE(selector.GetReselectDelay(), 4.0f);
    }
    // The entries point to units owned by the local vector, which is destroyed before TearDown, so
    // they are dropped here.
    m_system.GetTargets().Clear();
}

TEST_F(AiPerceive, ARangedUnitKeepsItsOnlyCandidatePastTheLimit)
{
    entENTITY* a = StartEntity("entity", "a");
    entENTITY* b = StartEntity("entity", "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    aiTARGET* ra = m_system.GetTargets().Acquire(a);
    aiTARGET* rb = m_system.GetTargets().Acquire(b);
    aiUNIT other;
    // Both targets get the same load of attackers, so the results below differ by the length of
    // the list and the melee switch alone.
    for (int i = 0; i < 889; ++i) {
        ra->AddAttacker(&other);
        rb->AddAttacker(&other);
    }
    aiTARGET_CANDIDATES list;
    list.Push(aiTARGET_CANDIDATE{888.888f, 888.888f, true, false, ra});
    aiFilterCandidatesByAttackerRoom(list, m_unit);
    EXPECT_EQ(list.Count(), 1);
    // The first candidate is still in the list, so there are two now. The exception for a single
    // candidate no longer applies and both are removed, which leaves the ranged unit with none.
    list.Push(aiTARGET_CANDIDATE{888.888f, 888.888f, true, false, rb});
    aiFilterCandidatesByAttackerRoom(list, m_unit);
    EXPECT_EQ(list.Count(), 0);
    // A melee unit refuses the single one too.
    list.Push(aiTARGET_CANDIDATE{888.888f, 888.888f, true, false, ra});
    m_unit.GetState().switchFlags |= aiSWITCH_MELEE;
    aiFilterCandidatesByAttackerRoom(list, m_unit);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(AiPerceive, CandidatesScoreByDistanceAndTheLowestIsPicked)
{
    entENTITY* near = StartEntity("entity", "near");
    entENTITY* far = StartEntity("entity", "far");
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    aiTARGET* rn = m_system.GetTargets().Acquire(near);
    aiTARGET* rf = m_system.GetTargets().Acquire(far);
    aiTARGET_CANDIDATES list;
    list.Push(aiTARGET_CANDIDATE{888.888f, 888.888f, true, false, rf});
    list.Push(aiTARGET_CANDIDATE{888.888f, 888.888f, true, false, rn});
    // The unit stands one unit away from both targets, so both score 1.0 whatever their names
    // suggest, and the order of pushing decides: the one named "far" was first.
    m_unit.SetPosition(rn->GetOrigin() + m3dV{1.0f, 0.0f, 0.0f});
    aiScoreTargetCandidates(list, m_unit);
    aiSortTargetCandidates(list);
    // Both stand at the scene's origin: equal scores keep the earlier.
    EXPECT_EQ(list[0].target, rf);
    EXPECT_NEAR(list[0].score, 1.0f, 1e-4f);
    EXPECT_EQ(aiPickBestTargetCandidate(list), far);
    // The list is not sorted again: the pick itself passes over an entry at the limit and takes
    // the next one below it.
    list[0].score = 888888.9f;
    EXPECT_EQ(aiPickBestTargetCandidate(list), near);
    // From 888,888.9 up nothing is picked.
    list[1].score = 900000.0f;
    EXPECT_EQ(aiPickBestTargetCandidate(list), nullptr);
}

// A character record that answers as a target of another kind: AI-unit
// records carry no hideout bits, so this is how a unit in cover is scored.
class NON_PLAYER_RECORD : public aiTARGET_CHARACTER {
public:
    using aiTARGET_CHARACTER::aiTARGET_CHARACTER;
    // Changes the kind alone; the state bits are still those of the character record, so cover can
    // be tested for this kind as well.
    bool IsPlayerTarget() const override { return false; }
};

// The distance is weighed by a coefficient of its own for each kind of
// target and exposure (all different here): a ranged unit counts a target
// in cover as open only while it aims from there, and neither leaving the
// cover nor a wall jump is cover; a melee unit ignores cover and takes a
// near player first.
TEST_F(AiPerceive, TheScoreWeighsTheDistanceByTheTargetsKindAndCover)
{
    dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
    aiENEMY_CHOICE_DESC& coef = desc->enemyChoice;
    coef.coefFER_dist_PlrOpened = 2.0f;
    coef.coefFER_dist_PlrCovered = 3.0f;
    coef.coefFER_dist_AiOpened = 5.0f;
    coef.coefFER_dist_AiCovered = 7.0f;
    coef.coefFEM_dist_Plr = 11.0f;
    coef.coefFEM_dist_AI = 13.0f;
    coef.distEnemyPlayerOnly = 5.0f;
    m_unit.SetClassDesc(desc.Get());
    entENTITY* body = StartEntity("entity", "body");
    ASSERT_NE(body, nullptr);
    // Aiming from cover is the cover bit together with the zoom bit. The floor and weightless bits
    // used below stand alone and still count as cover.
    constexpr uint32_t kCover = aiTGT_HIDEOUT, kAiming = aiTGT_HIDEOUT | aiTGT_MINIZOOM;
    struct CASE {
        const char* what;
        bool melee, player;
        uint32_t bits;
        float distance, score;
    };
    // The score is distance times coefficient. At distance 4 a player gives 4 * 2 = 8 in the open
    // and 4 * 3 = 12 in cover, another target 20 and 28. For a melee unit a player at 4 is under
    // the player-only distance of 5 and scores 0, the best there is here; at 8 it gives 8 * 11 =
    // 88, and another target 4 * 13 = 52.
    const CASE cases[] = {
        {"player in the open", false, true, 0, 4.0f, 8.0f},
        {"player in cover", false, true, kCover, 4.0f, 12.0f},
        {"player aiming from cover", false, true, kAiming, 4.0f, 8.0f},
        {"player in floor cover to aim from", false, true, aiTGT_MZ_FLOOR_HO, 4.0f, 12.0f},
        {"player in weightless cover to aim from", false, true, aiTGT_MZ_WLN_HO, 4.0f, 12.0f},
        {"player leaving cover", false, true, kCover | aiTGT_LEAVE_HO, 4.0f, 8.0f},
        {"player jumping from a wall", false, true, kCover | aiTGT_WLN_JUMP, 4.0f, 8.0f},
        {"other in the open", false, false, 0, 4.0f, 20.0f},
        {"other in cover", false, false, kCover, 4.0f, 28.0f},
        {"other aiming from cover", false, false, kAiming, 4.0f, 20.0f},
        {"melee: player nearer than the player-only distance", true, true, kCover, 4.0f, 0.0f},
        {"melee: player in cover farther", true, true, kCover, 8.0f, 88.0f},
        {"melee: other in cover", true, false, kCover, 4.0f, 52.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<aiTARGET_CHARACTER> record(c.player ? new aiTARGET_CHARACTER(body)
                                                            : new NON_PLAYER_RECORD(body));
        record->SetStateBits(c.bits);
        ASSERT_EQ(record->IsPlayerTarget(), c.player);
        // The unit is shared by all cases, so the switch is cleared as well as set; otherwise the
        // order of the rows would matter.
        if (c.melee)
            m_unit.GetState().switchFlags |= aiSWITCH_MELEE;
        else
            m_unit.GetState().switchFlags &= ~aiSWITCH_MELEE;
        aiTARGET_CANDIDATE entry;
        entry.target = record.get();
        // The distance is measured to the origin carried by the entry, so each case can choose it
        // without moving the body.
        entry.hasOrigin = true;
        entry.origin = m_unit.GetPosition() + m3dV{0.0f, 0.0f, c.distance};
        aiScoreTargetCandidate(entry, m_unit);
        EXPECT_NEAR(entry.distance, c.distance, 1e-5f);
        EXPECT_NEAR(entry.score, c.score, 1e-4f);
    }
}

TEST(AiCandidates, SortingIsAscendingAndStableUpToAHundred)
{
    // Lengths on both sides of the switch from insertion to the heap, in
    // order, reversed and with many ties; the distance field tags each
    // entry's first place. Up to 100 entries ties keep their order; above,
    // the scores ascend.
    for (int32_t count : {0, 1, 2, 3, 40, 100, 101, 130, 257}) {
        for (int32_t pattern = 0; pattern < 3; ++pattern) {
            aiTARGET_CANDIDATES list;
            std::vector<aiTARGET_CANDIDATE> expected;
            for (int32_t i = 0; i < count; ++i) {
                aiTARGET_CANDIDATE entry;
                entry.distance = float(i);
                // Pattern 0 is in order already, pattern 1 is reversed. Pattern 2 repeats the
                // scores 0, 2, 4, 1, 3, so 130 entries share five scores and ties are everywhere.
                entry.score = pattern == 0 ? float(i) : pattern == 1 ? float(count - i) : float((i * 7) % 5);
                list.Push(entry);
                expected.push_back(entry);
            }
            std::stable_sort(
                expected.begin(), expected.end(),
                [](const aiTARGET_CANDIDATE& a, const aiTARGET_CANDIDATE& b) { return a.score < b.score; });
            aiSortTargetCandidates(list);
            ASSERT_EQ(list.Count(), count);
            std::vector<float> tags;
            for (int32_t i = 0; i < count; ++i) {
                SCOPED_TRACE(testing::Message() << "length " << count << ", pattern " << pattern << ", place " << i);
                EXPECT_EQ(list[i].score, expected[size_t(i)].score);
                // Past 100 entries equal scores may change places, so the tags are no longer
                // compared one by one, just the scores.
                if (count <= 100) {
                    EXPECT_EQ(list[i].distance, expected[size_t(i)].distance);
                }
                tags.push_back(list[i].distance);
            }
            // Every entry is still there once.
            std::sort(tags.begin(), tags.end());
            for (int32_t i = 0; i < count; ++i)
                EXPECT_EQ(tags[size_t(i)], float(i));
        }
    }
}

// --- alerts --------------------------------------------------------------------------------

class AiAlerts : public AiPerceive {
protected:
    void SetUp() override
    {
        AiPerceive::SetUp();
        // Done after the base set-up, which fills all the subsystems; the full alert subsystem
        // then takes the place of the one made there.
        m_unit.GetSubsystems().isa.Reset(new aiISA_FULL(&m_unit));
    }
    aiISA& Isa() { return *m_unit.GetSubsystems().isa; }
    // A delay above zero means an alert is waiting. After its event the delay is -1, so a plain
    // test for non-zero would not do.
    bool Pending() const { return m_unit.pendingAlert.delay > 0.000001f; }
};

TEST_F(AiAlerts, TheSightThresholdIsStrict)
{
    aiUNIT target;
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(m_unit, &target, false, nullptr));
    struct CASE {
        float threshold;
        int32_t visibility;
        bool known;
        bool alerts;
    };
    // At threshold 50 visibility alone decides: 50 is not enough even for a known enemy, 51 is.
    // Thresholds -1 and 150 lie outside 0 to 100; there visibility is ignored and the known flag
    // decides, so a known enemy alerts at visibility 0.
    const CASE cases[] = {
        {50.0f, 50, true, false}, {50.0f, 51, false, true},    {-1.0f, 100, false, false},
        {-1.0f, 0, true, true},   {150.0f, 100, false, false}, {150.0f, 0, true, true},
    };
    for (const CASE& c : cases) {
        // An alert lasts, so each row starts with a new alert subsystem and an empty pending
        // alert; otherwise the first row that alerts would decide the later ones.
        m_unit.GetSubsystems().isa.Reset(new aiISA_FULL(&m_unit));
        m_unit.pendingAlert = aiPENDING_ALERT();
        ASSERT_TRUE(Isa().SetParam("viewPercAlert", c.threshold));
        m_unit.GetState().visibility = c.visibility;
        m_unit.GetState().enemyFlags = c.known ? uint32_t(aiENEMY_KNOWN) : 0u;
        Isa().Update(0.1f);
        EXPECT_EQ(Isa().IsAlerted(), c.alerts) << c.threshold << " " << c.visibility;
        EXPECT_EQ(m_unit.pendingAlert.kind == dsSTRING("SEE"), c.alerts);
    }
    m_unit.GetSubsystems().Clear();
}

TEST_F(AiAlerts, NoisesAndLandingsAlertWithinTheirRadii)
{
    m_unit.GetState().radHearWalk = 5.0f;
    m_unit.GetState().radHearShot = 20.0f;
    struct CASE {
        const char* what;
        int32_t loudness;
        float distance;
        bool alerts;
    };
    // The radius is exclusive for noises: a walk is heard at 4.9 and not at 5.0. Running has no
    // radius set here, class 3 is not heard even at distance 0, and a NAN position raises no
    // alert.
    const CASE noises[] = {
        {"walk inside", 0, 4.9f, true},         {"walk on the rim", 0, 5.0f, false}, {"shot far", 2, 19.0f, true},
        {"run without radius", 1, 1.0f, false}, {"class 3", 3, 0.0f, false},         {"not finite", 0, NAN, false},
    };
    for (const CASE& c : noises) {
        m_unit.GetSubsystems().isa.Reset(new aiISA_FULL(&m_unit));
        aiNOISE noise;
        noise.loudness = c.loudness;
        noise.position = {c.distance, 0.0f, 0.0f};
        Isa().OnNoise(noise);
        EXPECT_EQ(Isa().IsAlerted(), c.alerts) << c.what;
    }
    // Landings have a limit of their own, 4, and unlike the noise radii it is inclusive.
    for (const CASE& c : {CASE{"landing at 4", 0, 4.0f, true}, CASE{"landing at 4.01", 0, 4.01f, false}}) {
        m_unit.GetSubsystems().isa.Reset(new aiISA_FULL(&m_unit));
        Isa().OnPhysObject({0.0f, 0.0f, c.distance});
        EXPECT_EQ(Isa().IsAlerted(), c.alerts) << c.what;
    }
}

TEST_F(AiAlerts, OnlyTheFirstAlertCountsAndTheEventComesAfterTheDelay)
{
    Isa().OnPhysObject({1.0f, 0.0f, 0.0f});
    // The unit is alerted already, so this second alert neither replaces the waiting kind nor
    // starts another.
    Isa().OnScript();
    EXPECT_TRUE(Isa().IsAlerted());
    EXPECT_EQ(m_unit.pendingAlert.kind, dsSTRING("PHYS_OBJ"));
    EXPECT_TRUE(Pending());
    // The delay lies above 0.3 s and ends by 0.6 s: still waiting after the first step, delivered
    // in the second.
    m_unit.UpdatePendingAlert(0.3f);
    EXPECT_TRUE(Pending());
    m_unit.UpdatePendingAlert(0.3f);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(m_unit.pendingAlert.delay, -1.0f);
    // The alert put the unit in battle: its alerts are suppressed.
    EXPECT_TRUE(Isa().IsSuppressed());
    // The answer says that the kind is known, not that something happened, so it is true in battle
    // as well. Parameters are likewise accepted while the alerts are suppressed.
    EXPECT_TRUE(m_unit.OnAlert("SCRIPT"));
    EXPECT_TRUE(Isa().SetParam("viewPercAlert", 10.0f));
}

TEST_F(AiAlerts, UnknownKindsAndParametersDoNothing)
{
    EXPECT_FALSE(m_unit.OnAlert("GRAVLINK"));
    EXPECT_TRUE(m_unit.OnAlert("HEAR"));
    EXPECT_FALSE(Isa().SetParam("enableAlert_GRAVLINK", 1.0f));
    // Turns off one kind and leaves the others, as the script kind shows; "enableAllAlerts" then
    // empties the whole mask.
    EXPECT_TRUE(Isa().SetParam("enableAlert_HEAR", 0.0f));
    EXPECT_FALSE(Isa().IsEnabled(aiALERT_HEAR));
    EXPECT_TRUE(Isa().IsEnabled(aiALERT_SCRIPT));
    EXPECT_TRUE(Isa().SetParam("enableAllAlerts", 0.0f));
    EXPECT_EQ(Isa().GetEnabledKinds(), 0u);
    dsSTRING text;
    Isa().Describe(text);
    EXPECT_STREQ(text.CStr(), "ISA: Enabled. Alerted = false.");
}

TEST_F(AiAlerts, BattleSensesInBattleChangeOnlyTheSelectorAndTheSet)
{
    m_unit.SetSenses("battle");
    // The addresses are kept to tell an object left in place from one rebuilt with the same
    // settings.
    const void* vision = m_unit.GetSubsystems().vision.Get();
    const void* isa = m_unit.GetSubsystems().isa.Get();
    EXPECT_TRUE(m_unit.GetSubsystems().isa->IsSuppressed());
    // The battle set aims at the enemy: the battle aim.
    EXPECT_NE(dynamic_cast<const aiAIM_BATTLE*>(m_unit.GetSubsystems().aim.Get()), nullptr);
    // A selector of the base class is put in the slot by hand; setting the battle senses again has
    // to leave one there that is not null, while vision and alerts stay the same objects.
    m_unit.GetSubsystems().selectEn.Reset(new aiENEMY_SELECTOR(&m_unit));
    m_unit.SetSenses("battle");
    EXPECT_EQ(m_unit.GetSubsystems().vision.Get(), vision);
    EXPECT_EQ(m_unit.GetSubsystems().isa.Get(), isa);
    const auto* selector = dynamic_cast<const aiENEMY_SELECTOR*>(m_unit.GetSubsystems().selectEn.Get());
    ASSERT_NE(selector, nullptr);
    EXPECT_FALSE(selector->IsNull());
    m_unit.SetSenses("idle");
    EXPECT_FALSE(m_unit.GetSubsystems().isa->IsSuppressed());
    EXPECT_EQ(m_unit.GetSubsystems().vision->GetKind(), aiKIND_IDLE);
    // An unknown id changes nothing: the unit keeps the idle senses set just before.
    m_unit.SetSenses("no such senses id");
    EXPECT_EQ(m_unit.GetSubsystems().vision->GetKind(), aiKIND_IDLE);
}

// --- perception ----------------------------------------------------------------------------

class AiPerception : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The classes and the info property are registered first, since the class texts derived
        // here and in Perception name them.
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        gsTEAMS::Get().Clear();
        for (const char* team : {"RED", "BLUE"})
            gsTEAMS::Get().AddTeam(dsSTRID(team));
        gsTEAMS::Get().SetRelation(dsSTRID("RED"), dsSTRID("BLUE"), gsTEAM_ENEMY);
        Derive("raider", "entity", "properties {\n info { type = \"game_info\"; teamID = \"RED\" }\n}\n");
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        // The unit belongs to the scene and is still null if a test stopped before making it. Its
        // subsystems go first, then the target entries, and the scene that owns the entities last.
        if (m_unit)
            m_unit->GetSubsystems().Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        gsTEAMS::Get().Clear();
        EntityTest::TearDown();
    }
    // A unit of a class with the AI keys, of the team BLUE, its perception full.
    aiPERCEPTION& Perception(const std::string& keys, const std::string& kinds = "")
    {
        // The second argument lands inside the subsystems block and the first at class level, so a
        // test can add a subsystem or a parameter without repeating the rest.
        Derive("perceiver", "ai_brain",
               "subsystems { perc = \"FULL\"\n" + kinds + " }\n" + keys +
                   "\nproperties {\n info { type = \"game_info\" }\n}\n");
        m_unit = dynamic_cast<aiUNIT*>(StartEntity("perceiver", "unit"));
        EXPECT_NE(m_unit, nullptr);
        EXPECT_NE(propGetGameInfo(m_unit), nullptr);
        // The class text names no team, so the team is given to the instance, before its
        // subsystems are made.
        if (propGetGameInfo(m_unit))
            propGetGameInfo(m_unit)->SetTeam(dsSTRID("BLUE"));
        m_unit->InitSubsystems();
        m_system.GetTargets().Acquire(m_unit);
        return *dynamic_cast<aiPERCEPTION*>(m_unit->GetSubsystems().perc.Get());
    }
    entENTITY* Raider(const char* name)
    {
        entENTITY* raider = StartEntity("raider", name);
        EXPECT_NE(raider, nullptr);
        m_system.GetTargets().Acquire(raider);
        return raider;
    }

    aiSYSTEM m_system;
    aiUNIT* m_unit = nullptr;
};

TEST_F(AiPerception, TheDefaultThresholdNeverSwitches)
{
    aiPERCEPTION& perception = Perception("");
    entENTITY* raider = Raider("raider");
    // Without "injDmgToChangeEnemy" in the class no amount is enough: the damage still adds up, to
    // 2,000,000 here, but the unit's enemy is not switched.
    perception.Hit(raider, 1000000.0f);
    perception.Hit(raider, 1000000.0f);
    EXPECT_FALSE(m_unit->GetSubsystems().enemy->IsGiven());
    EXPECT_FLOAT_EQ(perception.GetDamageOf(raider), 2000000.0f);
}

TEST_F(AiPerception, TheFirstAttackerInTheMapWinsAndTheMapClears)
{
    aiPERCEPTION& perception = Perception("injDmgToChangeEnemy = 10\ninjTimeLockEnemy = 1\ninjTimeDisable = 2\n");
    entENTITY* first = Raider("first");
    entENTITY* second = Raider("second");
    // One hit of 6 stays under the threshold of 10, so both attackers are merely counted. The
    // second attacker's next hit brings its own sum to 12, which makes it the enemy.
    perception.Hit(first, 6.0f);
    perception.Hit(second, 6.0f);
    EXPECT_EQ(perception.CountAttackers(), 2);
    // Both past the threshold now; the first met wins.
    perception.Hit(second, 6.0f);
    ASSERT_TRUE(m_unit->GetSubsystems().enemy->IsGiven());
    EXPECT_EQ(m_unit->GetEnemy(), second);
    EXPECT_EQ(perception.CountAttackers(), 0);
    // Disabled for "injTimeDisable": nothing accumulates.
    perception.Hit(first, 50.0f);
    EXPECT_EQ(perception.CountAttackers(), 0);
    EXPECT_EQ(m_unit->GetEnemy(), second);
    // 2.1 s outlast both the lock of 1 s and the disabled time of 2 s, so the next hit of 50
    // counts again and passes the threshold by itself.
    perception.Tick(2.1f);
    perception.Hit(first, 50.0f);
    EXPECT_EQ(m_unit->GetEnemy(), first);
}

TEST_F(AiPerception, FriendsAndBrokenAmountsAreNotCounted)
{
    aiPERCEPTION& perception = Perception("injDmgToChangeEnemy = 10\n");
    entENTITY* raider = Raider("raider");
    // A NAN or infinite amount would spoil the running sum for good, so such hits are dropped
    // before an attacker is entered; so is a hit without an attacker.
    perception.Hit(raider, NAN);
    perception.Hit(raider, INFINITY);
    perception.Hit(nullptr, 5.0f);
    EXPECT_EQ(perception.CountAttackers(), 0);
    // The amount is fine now and well past the threshold, but the raider is no longer an enemy,
    // and damage from a neutral is not accumulated.
    gsTEAMS::Get().SetRelation(dsSTRID("RED"), dsSTRID("BLUE"), gsTEAM_NEUTRAL);
    perception.Hit(raider, 50.0f);
    EXPECT_EQ(perception.CountAttackers(), 0);
}

TEST_F(AiPerception, AFlyingObjectOnTheLeftSendsTheUnitRight)
{
    aiPERCEPTION& perception = Perception("distFlyObjCollision = 2\nreactFlyObj_Coll_Right = [\"dodge_right\"]\n"
                                          "reactFlyObj_Coll_Left = [\"dodge_left\"]\n");
    m_unit->SetPosition({0.0f, 0.0f, 0.0f});
    const aiSTATE& state = m_unit->GetState();
    // For up = +y and forward = +z this cross product is +x. An object at minus this vector is 1
    // away, inside the collision distance of 2; the key names the side the unit moves to, not the
    // side the object comes from.
    const m3dV right = m3dV::Cross(state.up, state.forward);
    perception.FlyingObject(right * -1.0f);
    ASSERT_NE(m_unit->GetBody(), nullptr);
    EXPECT_STREQ(m_unit->GetBody()->GetLastReaction().GetStr(), "dodge_right");
    perception.FlyingObject(right);
    EXPECT_STREQ(m_unit->GetBody()->GetLastReaction().GetStr(), "dodge_left");
}

TEST_F(AiPerception, ParametersAndTheDamageReport)
{
    aiPERCEPTION& perception = Perception("minEnemyDamaged = 100\n");
    struct CASE {
        const char* name;
        float value;
        bool known;
    };
    for (const CASE& c : {CASE{"radHearShot", 30.0f, true}, CASE{"isYieldWay", 1.0f, true},
                          CASE{"timeStabilizeReticle", 0.0f, true}, CASE{"spreadScale", 1.0f, false}})
        EXPECT_EQ(perception.SetParam(c.name, c.value), c.known) << c.name;
    // A time of 0 is accepted but stored as a tiny positive value, so the field does not become
    // zero.
    EXPECT_FLOAT_EQ(m_unit->GetState().timeStabilizeReticle, 0.000001f);
    EXPECT_EQ(m_unit->GetState().radHearShot, 30.0f);
    entENTITY* raider = Raider("raider");
    const dsSTRID key("ENEMY_DAMEGED_ACCUM");
    EXPECT_FALSE(perception.DamageDealt(raider, 10.0f, false));
    EXPECT_FLOAT_EQ(perception.GetValue(key), 10.0f);
    perception.Update(0.0f);   // below the minimum: kept
    EXPECT_FLOAT_EQ(perception.GetValue(key), 10.0f);
    // The sum is 11, still far below the minimum of 100, so it is the kill that makes the next
    // update report and empty it.
    EXPECT_TRUE(perception.DamageDealt(raider, 1.0f, true));
    perception.Update(0.0f);   // a kill is always reported
    EXPECT_FLOAT_EQ(perception.GetValue(key), 0.0f);
    // Damage to a non-enemy resets and blocks for 0.2 s.
    perception.DamageDealt(raider, 5.0f, false);
    // The unit itself serves as the non-enemy. The 5 just gathered are lost and the raider's next
    // 5 are refused; after 0.3 s counting starts again from zero.
    EXPECT_FALSE(perception.DamageDealt(m_unit, 5.0f, false));
    EXPECT_FALSE(perception.DamageDealt(raider, 5.0f, false));
    EXPECT_FLOAT_EQ(perception.GetValue(key), 0.0f);
    perception.Tick(0.3f);
    perception.DamageDealt(raider, 5.0f, false);
    EXPECT_FLOAT_EQ(perception.GetValue(key), 5.0f);
}

TEST_F(AiPerception, ApproachWatchesAreReadAndKeptNear)
{
    Perception("APPROACH {\n always { radius = -1 }\n plain { radius = 3 }\n"
               " players { notice = [\"player1\", \"player2\"]; isActOnce = true }\n"
               " bad { notice = [\"martians\"] }\n}\n",
               "approach = \"FULL\"");
    auto* approach = dynamic_cast<aiAPPROACH*>(m_unit->GetSubsystems().approach.Get());
    ASSERT_NE(approach, nullptr);
    EXPECT_FALSE(approach->Select("missing"));
    ASSERT_TRUE(approach->Select("plain"));
    // The whole mask is compared, so a part of it would not pass. Naming both players, as the next
    // watch does, gives the same mask as leaving "notice" out.
    EXPECT_EQ(approach->GetFlags() & aiAPPROACH::ALLY, uint32_t(aiAPPROACH::ALLY));   // no "notice": all
    EXPECT_EQ(approach->GetRadius(), 3.0f);
    ASSERT_TRUE(approach->Select("players"));
    EXPECT_EQ(approach->GetFlags() & aiAPPROACH::ALLY, uint32_t(aiAPPROACH::ALLY));
    EXPECT_NE(approach->GetFlags() & aiAPPROACH::ACT_ONCE, 0u);
    // One unknown word in "notice" makes the selection fail, and the watch chosen before stays in
    // force.
    EXPECT_FALSE(approach->Select("bad"));
    EXPECT_STREQ(approach->GetName().CStr(), "players");
    m_unit->SetApproach("always");
    // A radius of -1 counts as near on each update, with no one else placed in the scene.
    for (int i = 0; i < 3; ++i) {
        approach->Update(0.1f);
        EXPECT_NE(approach->GetFlags() & aiAPPROACH::NEAR, 0u);
    }
    m_unit->EndApproach();
    EXPECT_EQ(approach->GetFlags() & aiAPPROACH::ENABLED, 0u);
}

}   // namespace
