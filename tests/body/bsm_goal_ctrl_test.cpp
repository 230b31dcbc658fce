// The goal controller states: their bands with hysteresis, the bounds
// keys, client mode, the turn off the goal, the directional aim and the
// fixed aim direction.
#include "engine/body/bsm_goal_ctrl.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

using POS_GOAL_RIG = bsm_test::STATE_RIG<bfsmPOS_GOAL_CTRL_STATE, bfsmGOAL_CTRL_DESC>;
using DIR_AIM_RIG = bsm_test::STATE_RIG<bfsmPOS_DIR_AIM_CTRL_STATE, bfsmGOAL_CTRL_DESC>;
using AIM_GOAL_RIG = bsm_test::STATE_RIG<bfsmAIM_GOAL_CTRL_STATE, bfsmGOAL_CTRL_DESC>;
using POS_AIM_RIG = bsm_test::STATE_RIG<bfsmPOS_AIM_CTRL_STATE, bfsmPOS_AIM_CTRL_DESC>;

// The rigs are locals of the test bodies, so they are gone by the time TearDown releases the event
// maps, and names registered by one test do not reach the next.
class BsmGoalCtrl : public ::testing::Test {
protected:
    void TearDown() override { fsmReleaseEventMaps(); }
};

// A point 10 away at `degrees` from the forward axis (0, 0, 1) about up.
m3dV At(float degrees)
{
    // Zero degrees gives (0, 0, 10) and 90 gives (10, 0, 0), so positive angles lean towards +x.
    // The controller measures with the opposite sign, which is why the band cases go through
    // Measured.
    const float r = degrees * 3.14159265f / 180.0f;
    return m3dV{std::sin(r), 0.0f, std::cos(r)} * 10.0f;
}

// The angle pos_goal_ctrl measures for a move target at `degrees`.
float Measured(float degrees) { return -degrees; }

// The cases share one state and are not re-entered, so their order is part of the test. A measured
// 35 after 41 stays in band 1, but straight after 29 it would still be held by band 0.
TEST_F(BsmGoalCtrl, ABandHoldsWithinItsEpsOnceCurrent)
{
    POS_GOAL_RIG rig(R"(dirMap = [ { event = "ahead"; bounds = 30 } { event = "side"; bounds = [30, 180] } ])", {});
    ASSERT_EQ(rig.desc.dirMap.Count(), 2);
    struct CASE {
        float target;   // degrees of the move target
        // The last case gives -1 because the margin belongs to the current band alone. Band 1 is
        // current and reaches down to 20, while band 0 is not current and so ends at -30, not at
        // -40.
        int band;
    } const cases[] = {
        {Measured(0.0f), 0},  {Measured(29.0f), 0}, {Measured(-29.0f), 0},
        {Measured(39.0f), 0},   // held up to 40 with the default eps of 10
        {Measured(41.0f), 1}, {Measured(35.0f), 1}, {Measured(-35.0f), -1},
    };
    rig.state.Enter();
    for (const CASE& c : cases) {
        rig.data.states.moveTarget = At(c.target);
        rig.state.Update(0.1f);
        EXPECT_EQ(rig.state.GetBand(), c.band) << c.target;
    }
    // No band matching raises nothing; a current band raises its event.
    rig.machine.events.clear();
    // The loop ended on the case without a band, so this poll has nothing to raise.
    EXPECT_FALSE(rig.state.Poll());
    EXPECT_TRUE(rig.machine.events.empty());
    rig.data.states.moveTarget = At(0.0f);
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.state.Poll());
    ASSERT_EQ(rig.machine.events.size(), 1u);
    EXPECT_EQ(rig.machine.events[0], "ahead");
}

TEST_F(BsmGoalCtrl, BoundsKeys)
{
    // A single number b means -b to b, and a pair is put in ascending order. A missing or "-inf"
    // end becomes 2000000 in size. Where `kept` is false the two numbers are placeholders that no
    // check reads.
    struct CASE {
        const char* entry;
        bool kept;
        float low, high;
    } const cases[] = {
        {R"(event = "e"; bounds = 30)", true, -30.0f, 30.0f},
        {R"(event = "e"; bounds = [50, -20])", true, -20.0f, 50.0f},
        {R"(event = "e"; bounds = ["-inf", 10])", true, -2000000.0f, 10.0f},
        {R"(event = "e")", true, -2000000.0f, 2000000.0f},
        {R"(event = "e"; bounds = [1, 2, 3])", false, 0.0f, 0.0f},
        {R"(event = "e"; bounds = ["wide"])", false, 0.0f, 0.0f},
        {R"(bounds = 30)", false, 0.0f, 0.0f},   // no event
    };
    for (const CASE& c : cases) {
        bfsmGOAL_CTRL_DESC desc;
        desc.Load(bsm_test::ParseSection(std::string("dirMap = [ { ") + c.entry + " } ]"), "bounds");
        // A malformed entry is dropped from the list, not kept with default bounds. The assertion
        // also guards the indexing of entry 0 below.
        ASSERT_EQ(desc.dirMap.Count(), c.kept ? 1 : 0) << c.entry;
        if (c.kept) {
            EXPECT_FLOAT_EQ(desc.dirMap[0].low, c.low) << c.entry;
            EXPECT_FLOAT_EQ(desc.dirMap[0].high, c.high) << c.entry;
            EXPECT_FLOAT_EQ(desc.dirMap[0].eps, 10.0f);
        }
    }
}

TEST_F(BsmGoalCtrl, InClientModeTheBandDoesNotChange)
{
    POS_GOAL_RIG rig(R"(dirMap = [ { event = "ahead"; bounds = 30 } ])", {});
    rig.state.Enter();
    rig.data.states.moveTarget = At(0.0f);
    // The target already lies straight ahead, so the band would become 0 here if client mode did
    // not freeze it at -1.
    rig.state.HandleEvent(fsmGetClientStartEventId(), nullptr);
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.state.GetBand(), -1);
    rig.state.HandleEvent(fsmGetClientStopEventId(), nullptr);
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.state.GetBand(), 0);
    rig.state.HandleEvent(fsmGetClientStartEventId(), nullptr);
    // 90 degrees is well past the 40 that the held band reaches, so only client mode can keep band
    // 0 current.
    rig.data.states.moveTarget = At(90.0f);
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.state.GetBand(), 0);
}

TEST_F(BsmGoalCtrl, ACurrentBandTurnsTheAimOffTheGoal)
{
    // An entry without bounds matches any angle, so the band becomes current whatever the target.
    AIM_GOAL_RIG rig(R"(dirMap = [ { event = "e"; angleTurnTo = 90 } ])", {});
    rig.state.Enter();
    rig.data.states.aimTarget = At(0.0f);
    rig.state.Update(0.1f);
    ASSERT_EQ(rig.state.GetBand(), 0);
    // The aim is read after a second update, one that starts with the band already current.
    // Unturned it would be (0, 0, 1); a quarter turn puts it on the x axis, and the sign is left
    // unchecked.
    rig.state.Update(0.1f);
    const m3dV aim = rig.data.states.aimDirection;
    EXPECT_NEAR(std::fabs(aim.x), 1.0f, 1e-3f);
    EXPECT_NEAR(aim.z, 0.0f, 1e-3f);
}

TEST_F(BsmGoalCtrl, TheDirectionalAimFacesAlongBacksOrStrafes)
{
    struct CASE {
        float target;
        int quantum;   // 0, 90, -90 or 180
    } const cases[] = {{0.0f, 0}, {30.0f, 0}, {150.0f, 180}, {-150.0f, 180}, {90.0f, -90}, {-90.0f, 90}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.target);
        // The bands are two degrees wide, so a target at 30 can match "front" only if the angle is
        // first rounded to a quarter turn. Both 150 and -150 must round to +180, as -180 lies in
        // none of the bands.
        DIR_AIM_RIG rig(R"(dirMap = [ { event = "front"; bounds = 1 } { event = "back"; bounds = [179, 181] }
                                      { event = "left"; bounds = [89, 91] } { event = "right"; bounds = [-91, -89] } ])",
                        {});
        rig.state.Enter();
        rig.data.states.moveTarget = At(c.target);
        rig.state.Update(0.1f);
        const char* expected = c.quantum == 0     ? "front"
                               : c.quantum == 180 ? "back"
                               : c.quantum == 90  ? "left"
                                                  : "right";
        ASSERT_GE(rig.state.GetBand(), 0);
        EXPECT_EQ(rig.desc.dirMap[rig.state.GetBand()].event, dsSTRID(expected));
        // The aim is the move, its opposite or across it, always level.
        const m3dV move = At(c.target) * 0.1f;
        // Both vectors have length 1, so the product is the cosine between them. At 30 degrees it
        // must be 1: the aim follows the move itself, since the rounded axis would give about
        // 0.87.
        const float along = m3dV::Dot(rig.data.states.aimDirection, move);
        EXPECT_NEAR(along, c.quantum == 0 ? 1.0f : c.quantum == 180 ? -1.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(rig.data.states.aimDirection.y, 0.0f, 1e-5f);
    }
}

TEST_F(BsmGoalCtrl, TheFixedAimKeepsItsDirectionAgainstBadOnes)
{
    POS_AIM_RIG rig("", {});
    rig.state.Enter();
    m3dV fixed{1.0f, 0.0f, 0.0f};
    rig.state.HandleEvent(bsmGetAimingSetFixedEventId(), &fixed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A zero vector has no direction and the others are not finite. The handler must drop them and
    // keep the earlier (1, 0, 0).
    for (m3dV bad : {m3dV{0.0f, 0.0f, 0.0f}, m3dV{nan, 0.0f, 0.0f}, m3dV{0.0f, inf, 0.0f}}) {
        rig.state.HandleEvent(bsmGetAimingSetFixedEventId(), &bad);
        EXPECT_FLOAT_EQ(rig.state.GetFixed().x, 1.0f);
    }
    rig.state.Update(0.1f);
    EXPECT_NEAR(rig.data.states.aimDirection.x, 1.0f, 1e-5f);
    // Facing away: no "aiming__dir"; facing it: raised.
    EXPECT_FALSE(rig.state.Poll());
    // This forward is about 3 degrees off the fixed direction, so the match allows some deviation.
    rig.data.move.forward = m3dV{1.0f, 0.0f, 0.05f};
    EXPECT_TRUE(rig.state.Poll());
    ASSERT_EQ(rig.machine.events.size(), 1u);
    EXPECT_EQ(rig.machine.events[0], "aiming__dir");
    // Without a fixed direction it aims at the aim target from the centre.
    rig.state.Enter();
    // The Enter above has dropped the fixed direction; otherwise the aim would stay on +x and not
    // turn to -z. The forward set earlier is now about 93 degrees off the aim, so the last poll
    // raises nothing.
    rig.data.states.aimTarget = m3dV{0.0f, 0.0f, -4.0f};
    rig.state.Update(0.1f);
    EXPECT_NEAR(rig.data.states.aimDirection.z, -1.0f, 1e-5f);
    EXPECT_FALSE(rig.state.Poll());
}

}   // namespace
