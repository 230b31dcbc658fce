// The cover user's way through its cover: carried from where its character
// stands to its place in front of the edge (approach and turn, then in
// cover and ready, said on the diagnostic output), following the edge
// point as it moves along, taking up the edge where its character is back
// from a roll, and what no longer holds it (inactive, left, a disabled
// hideout, a placement without an up axis).
#include "engine/cover/ho_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_crash.h"

namespace {

// Normalised axes go through the square-root estimate.
constexpr float kCarryEps = 1e-3f;

std::vector<std::string> gUserLines;

void KeepUserLine(const char* text) { gUserLines.emplace_back(text); }

m3dV Row(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// A placement at the feet, facing along forward (unit, across +y).
m3dMATR Standing(const m3dV& feet, const m3dV& forward)
{
    m3dMATR placement;
    placement.SetLookDir(feet, forward, m3dV{0.0f, 1.0f, 0.0f});
    return placement;
}

class CoverUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        gUserLines.clear();
        m_previousSink = osSetDebugOutputSink(&KeepUserLine);
        m_owner.SetName(dsSTRING("walker"));
        Enter(m_user);
    }
    void TearDown() override { osSetDebugOutputSink(m_previousSink); }

    // Entering a low edge 2 long along -x at z -1, 0.9 up, facing -z
    // (towards a character standing at negative z); its left end at x 1.
    static void Enter(hoUSER& user)
    {
        m3dMATR frame;
        frame.SetLookDir(m3dV{1.0f, 0.9f, -1.0f}, m3dV{0.0f, 0.0f, -1.0f}, m3dV{0.0f, 1.0f, 0.0f});
        user.SetFrame(frame);
        user.edgeLength = 2.0f;
        user.usableLeft = 0.5f;
        user.usableRight = 1.5f;
        user.high = false;
        user.objectName = dsSTRING("floor/cover_wall");
        user.standDistance = 0.3f;
        user.SetEdgePosition(1.0f);
        user.SetState(hoUSER_STATE_ENTERING);
        user.SetActive(true);
    }

    // Carries the placement frame by frame (dt 1/32) until the user is in
    // cover; the frames it took (past the limit: not in cover).
    int CarryIn(m3dMATR& placement, int limit = 200)
    {
        int frames = 0;
        while (m_user.GetState() != hoUSER_STATE_IN_COVER && frames < limit) {
            EXPECT_TRUE(m_user.Carry(placement, kStep));
            ++frames;
        }
        return frames;
    }

    static constexpr float kStep = 1.0f / 32.0f;
    iaIACTOR m_owner;
    hoUSER m_user{&m_owner};
    osDEBUG_OUTPUT_SINK m_previousSink = nullptr;
};

TEST_F(CoverUser, ItIsCarriedInFrontOfTheEdgeAndTurnedToFaceItThenIsInCover)
{
    // A metre out and to the side, facing along the edge.
    m3dMATR placement = Standing({-0.5f, 0.0f, -2.0f}, {1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(m_user.IsHeld());
    ASSERT_TRUE(m_user.Carry(placement, kStep));
    // The first step moves towards the place and turns by at most the
    // turn speed: not there yet.
    EXPECT_EQ(m_user.GetState(), hoUSER_STATE_ENTERING);
    EXPECT_FALSE(m_user.IsReady());
    EXPECT_GT(m_user.remainingDistance, 0.5f);
    EXPECT_NEAR(m3dAbs(m_user.remainingAngle), 90.0f - hoUSER::CARRY_TURN_SPEED * kStep, kCarryEps);

    const int frames = CarryIn(placement) + 1;
    EXPECT_LT(frames, 40);
    EXPECT_EQ(m_user.GetState(), hoUSER_STATE_IN_COVER);
    EXPECT_TRUE(m_user.IsReady());
    EXPECT_TRUE(m_user.IsValidCover());
    // Its feet stay at their height; it stands 0.3 out from the edge point
    // (x 0 at distance 1) and faces the cover.
    EXPECT_NEAR(Row(placement, 3).x, 0.0f, kCarryEps);
    EXPECT_NEAR(Row(placement, 3).y, 0.0f, kCarryEps);
    EXPECT_NEAR(Row(placement, 3).z, -1.3f, kCarryEps);
    EXPECT_NEAR(Row(placement, 2).z, 1.0f, kCarryEps);
    EXPECT_NEAR(Row(placement, 1).y, 1.0f, kCarryEps);
    EXPECT_LT(m_user.remainingDistance, hoUSER::CARRY_REACH);
    ASSERT_EQ(gUserLines.size(), 1u);
    EXPECT_EQ(gUserLines[0], "cover: walker takes cover at floor/cover_wall (low, facing left)\n");
}

TEST_F(CoverUser, InCoverItFollowsTheEdgePointWithinTheUsableRange)
{
    m3dMATR placement = Standing({0.0f, 0.0f, -1.3f}, {0.0f, 0.0f, 1.0f});
    ASSERT_EQ(CarryIn(placement), 1);
    // Dragged to the usable end on the left (distance 0.5, x 0.5); asked
    // past it, it stops at the end.
    m_user.SetEdgePosition(0.2f);
    EXPECT_NEAR(m_user.GetEdgePosition(), 0.5f, kCarryEps);
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_TRUE(m_user.Carry(placement, kStep));
    EXPECT_NEAR(Row(placement, 3).x, 0.5f, kCarryEps);
    EXPECT_NEAR(Row(placement, 3).z, -1.3f, kCarryEps);
    // Moving along says nothing more.
    EXPECT_EQ(gUserLines.size(), 1u);
}

TEST_F(CoverUser, BackFromARollItTakesUpTheEdgeWhereTheCharacterStands)
{
    // Entering, it keeps its entry point wherever the character is.
    m_user.Rejoin({-2.0f, 0.0f, -1.3f});
    EXPECT_NEAR(m_user.GetEdgePosition(), 1.0f, kCarryEps);
    m3dMATR placement = Standing({0.0f, 0.0f, -1.3f}, {0.0f, 0.0f, 1.0f});
    ASSERT_EQ(CarryIn(placement), 1);
    // In cover, the edge point across from the character (the edge runs
    // along -x from x 1), however far out or high it is, within the usable
    // range (0.5 to 1.5).
    const struct {
        m3dV position;
        float edgePosition;
    } cases[] = {
        {{0.2f, 0.0f, -1.3f}, 0.8f},
        {{0.2f, 1.0f, -3.0f}, 0.8f},
        {{-2.0f, 0.0f, -1.3f}, 1.5f},
        {{1.4f, 0.0f, -1.3f}, 0.5f},
    };
    for (const auto& c : cases) {
        m_user.Rejoin(c.position);
        EXPECT_NEAR(m_user.GetEdgePosition(), c.edgePosition, kCarryEps) << c.position.x << ", " << c.position.z;
    }
    // Rolled past the usable end, it is carried back to it.
    placement = Standing({-1.5f, 0.0f, -1.3f}, {1.0f, 0.0f, 0.0f});
    m_user.Rejoin(Row(placement, 3));
    for (int frame = 0; frame < 40; ++frame)
        ASSERT_TRUE(m_user.Carry(placement, kStep));
    EXPECT_NEAR(Row(placement, 3).x, -0.5f, kCarryEps);
    EXPECT_NEAR(Row(placement, 3).z, -1.3f, kCarryEps);
    EXPECT_NEAR(Row(placement, 2).z, 1.0f, kCarryEps);
    // Out of cover nothing moves it.
    m_user.Leave();
    m_user.Rejoin({0.2f, 0.0f, -1.3f});
    EXPECT_NEAR(m_user.GetEdgePosition(), 1.5f, kCarryEps);
}

TEST_F(CoverUser, NothingHoldsAUserThatLeftIsInactiveOrOnADisabledHideout)
{
    const m3dMATR start = Standing({0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 1.0f});
    struct CASE {
        const char* what;
        void (*change)(hoUSER&);
    };
    const CASE cases[] = {
        {"inactive", [](hoUSER& user) { user.SetActive(false); }},
        {"disabled", [](hoUSER& user) { user.hideoutEnabled = false; }},
        {"no state", [](hoUSER& user) { user.SetState(hoUSER_STATE_NONE); }},
        {"leaving", [](hoUSER& user) { user.SetState(hoUSER_STATE_LEAVING); }},
    };
    for (const CASE& c : cases) {
        hoUSER user(&m_owner);
        Enter(user);
        c.change(user);
        m3dMATR placement = start;
        EXPECT_FALSE(user.IsHeld()) << c.what;
        EXPECT_FALSE(user.Carry(placement, kStep)) << c.what;
        EXPECT_NEAR(Row(placement, 3).z, -2.0f, kCarryEps) << c.what;
    }
    // A placement without an up axis cannot be carried.
    m3dMATR flat = start;
    flat.m[1][0] = flat.m[1][1] = flat.m[1][2] = 0.0f;
    EXPECT_FALSE(m_user.Carry(flat, kStep));
    EXPECT_EQ(m_user.GetState(), hoUSER_STATE_ENTERING);
}

TEST_F(CoverUser, LeavingEndsItsHoldAndSaysSoOnce)
{
    m3dMATR placement = Standing({0.0f, 0.0f, -1.3f}, {0.0f, 0.0f, 1.0f});
    ASSERT_EQ(CarryIn(placement), 1);
    m_user.Leave();
    EXPECT_EQ(m_user.GetState(), hoUSER_STATE_NONE);
    EXPECT_FALSE(m_user.IsActive());
    EXPECT_FALSE(m_user.IsReady());
    EXPECT_FALSE(m_user.IsHeld());
    EXPECT_FALSE(m_user.Carry(placement, kStep));
    m_user.Leave();
    ASSERT_EQ(gUserLines.size(), 2u);
    EXPECT_EQ(gUserLines[1], "cover: walker leaves cover at floor/cover_wall\n");
}

}   // namespace
