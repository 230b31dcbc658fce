// A jump's flight as the wall movement's move: the transfer motion it
// starts, the roll of a flight that would arrive upside down, a flight that
// keeps its axes, and the motion dropped on arrival at the goal frame.
#include "game/cover/dro_ho_wln_movement.h"

#include <gtest/gtest.h>

#include "engine/cover/ho_edge.h"
#include "tests/cover/wln_state_support.h"

namespace {

using wln_test::Point;

// Builds a frame at the origin from an up and a forward axis; the tests read these back as rows 1
// and 2, and the position as row 3.
m3dMATR Placement(const m3dV& up, const m3dV& forward)
{
    m3dMATR matrix;
    matrix.SetAxes({0.0f, 0.0f, 0.0f}, nullptr, &up, &forward);
    return matrix;
}

// The target 8 ahead faces +z: the character arrives facing -z, up +y.
struct FLIGHT_CASE {
    const char* name;
    m3dV up;
    float roll;   // degrees scheduled
};

// Both cases fly the same path and differ only in the starting up axis, so any difference in roll
// comes from that.
TEST(WlnMovement, AFlightRollsOverAt300DegreesASecondOnlyWhenItWouldArriveUpsideDown)
{
    const FLIGHT_CASE cases[] = {
        {"upside down", {0.0f, -1.0f, 0.0f}, 45.0f},
        {"upright", {0.0f, 1.0f, 0.0f}, 0.0f},
    };
    for (const FLIGHT_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const m3dMATR start = Placement(c.up, {0.0f, 0.0f, -1.0f});
        bfsmWLN_FLIGHT flight(start, Point({0.0f, 0.0f, -8.0f}), {});
        // Must stop the test on failure: Motion() is null when nothing moves, and the next line
        // dereferences it.
        ASSERT_TRUE(flight.Movement().IsMoving());
        EXPECT_NEAR(flight.Movement().Motion()->GetRemainingRoll(), c.roll, 1e-3f);

        m3dMATR placement = start;
        // Total degrees after each 0.1 s frame: 300 x 0.1 = 30, then only the 15 left of 45, then
        // nothing more.
        const float expected[] = {30.0f, 45.0f, 45.0f};
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(flight.Hold(placement, 0.1f));
            // Measured from the starting up axis, so this is the accumulated roll, not one frame's
            // share; the angle carries no sign, so the direction of the roll is not checked.
            const float rolled = m3dV::AngleDeg(hoMatrixRow(placement, 1), c.up);
            EXPECT_NEAR(rolled, c.roll > 0.0f ? expected[frame] : 0.0f, 0.05f) << frame;
            // The path stays the flight's own: 0.8 further each frame.
            EXPECT_NEAR(placement.m[3][2], -0.8f * float(frame + 1), 1e-4f);
            EXPECT_NEAR(hoMatrixRow(placement, 2).Length(), 1.0f, 1e-4f);
        }
        EXPECT_NEAR(flight.Movement().Motion()->GetRemainingRoll(), 0.0f, 1e-4f);
    }
}

TEST(WlnMovement, OnArrivalTheFlightTakesTheGoalFrameAndDropsItsMotion)
{
    const m3dMATR start = Placement({0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    bfsmWLN_FLIGHT flight(start, Point({0.0f, 0.0f, -2.0f}), {});
    m3dMATR placement = start;
    ASSERT_TRUE(flight.Hold(placement, 0.1f));
    EXPECT_TRUE(flight.Movement().IsMoving());
    // At the first test's pace of 0.8 per 0.1 s, the 0.3 s flown would cover 2.4, past the goal 2
    // away; the position must end at exactly -2.
    ASSERT_TRUE(flight.Hold(placement, 0.2f));
    EXPECT_TRUE(flight.HasReached());
    EXPECT_FALSE(flight.Movement().IsMoving());
    EXPECT_EQ(flight.Movement().Motion(), nullptr);
    EXPECT_NEAR(placement.m[3][2], -2.0f, 1e-5f);
    // One earlier frame cannot have turned the up axis from -y to +y at 300 degrees a second, so
    // this orientation comes from the goal frame.
    EXPECT_NEAR(m3dV::AngleDeg(hoMatrixRow(placement, 1), {0.0f, 1.0f, 0.0f}), 0.0f, 0.05f);
    EXPECT_NEAR(m3dV::AngleDeg(hoMatrixRow(placement, 2), {0.0f, 0.0f, -1.0f}), 0.0f, 0.05f);
}

TEST(WlnMovement, AFlightToAPointWithoutAValidHideoutStartsNoMove)
{
    const dsSHARED_PTR<hoMOVER> target = Point({0.0f, 0.0f, -8.0f});
    // Has to happen before the flight is built, because the constructor already starts the move.
    static_cast<wln_test::FAKE_HIDEOUT*>(target->GetHideout())->valid = false;
    bfsmWLN_FLIGHT flight(Placement({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}), target, {});
    EXPECT_FALSE(flight.Movement().IsMoving());
    m3dMATR placement;
    placement.SetIdentity();
    EXPECT_FALSE(flight.Hold(placement, 0.1f));
}

TEST(WlnMovement, WithoutAMoveAStepLeavesThePlacementAlone)
{
    hoWLN_MOVEMENT movement;
    m3dMATR placement = Placement({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    const m3dMATR before = placement;
    EXPECT_FALSE(movement.Step(placement, 0.1f));
    // Compared exactly, without tolerance, since an idle step must not write the axes or the
    // position; the fourth column is left out.
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(placement.m[row][c], before.m[row][c]);
}

}   // namespace
