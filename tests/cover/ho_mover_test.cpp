// The movement target on a hand-made straight edge: the approach steps of
// each move mode, the reach rule and its time limit, the turn factor, the
// corner lean, the spacing from another occupant, the cover flags of an
// active and of an inactive target, and the side sweeps of its accept-move
// flags against a collision world; and the hideout system's joint class
// from that edge to a turned one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_occupancy.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

constexpr float kNear = 1e-4f;

TEST(ApproachStep, WalkModeFixedSpeedAndDirectMode)
{
    struct CASE {
        float remaining, step;
        uint8_t mode;
        float speed;
        bool fixed;
        float requestLength, expected;
    };
    const CASE cases[] = {
        {2.0f, 0.02f, hoMOVE_WALK, 0.0f, false, 0.0f, 0.4f},     // 10 x 0.02 x 2, within [0.1, 0.8]
        {0.2f, 0.02f, hoMOVE_WALK, 0.0f, false, 0.0f, 0.1f},     // 0.04 raised to the lower bound 0.1
        {0.05f, 0.02f, hoMOVE_WALK, 0.0f, false, 0.0f, 0.05f},   // bounds 0.05 and 0.1: all of it at once
        {100.0f, 0.02f, hoMOVE_WALK, 0.0f, false, 0.0f, 0.8f},   // at most 40 x step
        {2.0f, 0.02f, hoMOVE_ALONG, 1.0f, true, 0.0f, 0.02f},    // fixed: speed x step
        {2.0f, 0.02f, hoMOVE_ALONG, 0.0f, true, 0.0f, 0.06f},    // no speed: at most 3.0 a second
        {2.0f, 0.02f, hoMOVE_DIRECT, 1.0f, false, 0.3f, 0.3f},   // the request's own move is longer
        {0.2f, 0.02f, hoMOVE_DIRECT, 1.0f, false, 0.5f, 0.2f},   // never past the place
        {0.0f, 0.02f, hoMOVE_WALK, 0.0f, false, 0.0f, 0.0f},   {2.0f, 0.0f, hoMOVE_WALK, 0.0f, false, 0.0f, 0.0f},
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(hoApproachStep(c.remaining, c.step, c.mode, c.speed, c.fixed, c.requestLength), c.expected, kNear)
            << "remaining " << c.remaining << " mode " << int(c.mode);
    EXPECT_EQ(hoTurnFactor(700.0f), 10.0f);
    EXPECT_EQ(hoTurnFactor(600.0f), 4.0f);
    EXPECT_EQ(hoTurnFactor(270.0f), 4.0f);
}

// One straight edge along +x from the origin, 6 long; the target at 3.
class Target : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_edge = new hoEDGE(0, 1, 0);
        m_edge->PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 6.0f);
        m_edge->owner = &m_record;
        m_record.edges.Push(m_edge);
    }
    void TearDown() override { hoOCCUPANCY_LIST::Get().Clear(); }

    std::unique_ptr<hoMOVER> At(float distance)
    {
        auto* hideout = new hoEDGE_HIDEOUT(hoPARAMS{}, hoKIND_NORMAL);
        hideout->position.Set(m_edge, distance);
        hideout->UpdatePlacement();
        return std::make_unique<hoMOVER>(hideout);
    }
    // The target's place, and out of the cover (the frame's z) by away.
    m3dV Place(const hoMOVER& mover, float away) const
    {
        m3dMATR frame;
        mover.GetFrame(frame);
        return hoMatrixRow(frame, 3) + hoMatrixRow(frame, 2) * away;
    }
    hoMOVE_REQUEST Walk(const m3dV& position, float step) const
    {
        hoMOVE_REQUEST request;
        request.position = position;
        request.step = step;
        request.moveMode = hoMOVE_WALK;
        return request;
    }

    hoGEOM_REC m_record;
    hoEDGE* m_edge = nullptr;
};

TEST_F(Target, WalksTowardsItsPlaceAndReportsTheTimeToArrive)
{
    auto mover = At(3.0f);
    m3dV position = Place(*mover, 2.0f);
    hoMOVE_RESULT result;
    mover->Update(Walk(position, 0.02f), result);
    EXPECT_NEAR(result.displacement.Length(), 0.4f, kNear);
    EXPECT_NEAR(mover->RemainingDistance(), 2.0f, kNear);
    EXPECT_NEAR(mover->TimeToArrive(), 2.0f / (0.4f / 0.02f), kNear);
    position = position + result.displacement;
    EXPECT_NEAR((Place(*mover, 0.0f) - position).Length(), 1.6f, kNear);
    EXPECT_FALSE(mover->IsReached());
    // Displacement the request carries is kept in walk mode.
    hoMOVE_REQUEST request = Walk(position, 0.02f);
    request.displacement = {0.0f, 0.5f, 0.0f};
    mover->Update(request, result);
    EXPECT_NEAR(result.displacement.y, 0.5f, kNear);
}

TEST_F(Target, TheReachRuleWaitsForTheFirstSecond)
{
    auto mover = At(3.0f);
    const m3dV near = Place(*mover, 0.04f);   // within 0.05, not below 0.01
    hoMOVE_RESULT result;
    for (int32_t frame = 0; frame < 45; ++frame) {   // 0.9 s
        mover->Update(Walk(near, 0.02f), result);
        EXPECT_FALSE(mover->IsReached()) << "frame " << frame;
    }
    for (int32_t frame = 0; frame < 10; ++frame)   // past 1.0 s
        mover->Update(Walk(near, 0.02f), result);
    EXPECT_TRUE(mover->IsReached());
    mover->Update(Walk(near, 0.02f), result);
    EXPECT_TRUE(mover->IsArrived());

    auto close = At(3.0f);
    close->Update(Walk(Place(*close, 0.005f), 0.02f), result);   // below 0.01: at once
    EXPECT_TRUE(close->IsReached());
    auto on = At(3.0f);
    on->Update(Walk(Place(*on, 0.0005f), 0.02f), result);
    EXPECT_TRUE(on->IsReached());
    EXPECT_EQ(on->TimeToArrive(), 0.0f);
}

TEST_F(Target, AnInactiveTargetPassesTheRequestAndPublishesNothing)
{
    auto mover = At(3.0f);
    hoMOVE_REQUEST request = Walk(Place(*mover, 1.0f), 0.02f);
    request.displacement = {0.1f, 0.2f, 0.3f};
    mover->GetHideout()->position.Reset();   // the edge disappeared
    hoMOVE_RESULT result;
    mover->Update(request, result);
    EXPECT_FALSE(mover->IsActive());
    EXPECT_NEAR((result.displacement - request.displacement).Length(), 0.0f, kNear);
    STRID_FLAGS flags;
    flags.ClearAll();
    mover->UpdatePositionFlags(flags);
    for (uint32_t w : flags.words)
        EXPECT_EQ(w, 0u);

    auto far = At(3.0f);   // with a proximity a character more than 2 away is not carried
    far->proximity = 1.0f;
    far->Update(Walk(Place(*far, 3.0f), 0.02f), result);
    EXPECT_FALSE(far->IsActive());

    // A position whose distance is no finite number passes through too,
    // never turning the motion into no number.
    for (const float away : {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        auto lost = At(3.0f);
        hoMOVE_REQUEST wild = Walk(Place(*lost, 1.0f) + m3dV{away, 0.0f, 0.0f}, 0.02f);
        wild.displacement = {0.1f, 0.2f, 0.3f};
        lost->Update(wild, result);
        EXPECT_FALSE(lost->IsActive()) << away;
        EXPECT_FALSE(lost->IsReached()) << away;
        EXPECT_NEAR((result.displacement - wild.displacement).Length(), 0.0f, kNear) << away;
    }
}

TEST_F(Target, TheFlagsTellTheRoomOnEachSideAndTheLowCover)
{
    auto mover = At(0.0f);   // at the start end: no room to the left
    hoMOVE_RESULT result;
    mover->Update(Walk(Place(*mover, 0.0f), 0.02f), result);
    STRID_FLAGS flags;
    flags.ClearAll();
    mover->UpdatePositionFlags(flags);
    const hoMOVER_FLAG_IDS& ids = hoMoverFlagIds();
    EXPECT_TRUE(flags.Test(uint32_t(ids.left)));
    EXPECT_FALSE(flags.Test(uint32_t(ids.right)));
    EXPECT_TRUE(flags.Test(uint32_t(ids.low)));
    EXPECT_TRUE(flags.Test(uint32_t(ids.acceptLeft)));
    EXPECT_TRUE(flags.Test(uint32_t(ids.isReached)));
    EXPECT_FALSE(flags.Test(uint32_t(ids.minizoomCorner)));
}

TEST_F(Target, TheCornerLeanMovesAtMostATenthAnUpdate)
{
    m_edge->flags &= ~hoEDGE_LOW;                    // high cover
    m_edge->endFlags[m_edge->EndAt(true)] |= 0x01;   // the right end lets the character look round
    auto mover = At(5.2f);
    mover->SetFacing(true);
    mover->SetCornerMode(true, 0);
    const float target = 6.0f - hoPARAMS{}.edgeOffsetRightHigh;
    const m3dV position = Place(*mover, 0.0f);
    hoMOVE_RESULT result;
    for (int32_t frame = 0; frame < 20; ++frame) {
        const float before = mover->GetHideout()->position.GetDistance();
        mover->Update(Walk(position, 0.02f), result);
        EXPECT_LE(result.displacement.Length(), 0.1f + kNear);
        EXPECT_LE(mover->GetHideout()->position.GetDistance() - before, 0.1f + kNear);
    }
    EXPECT_EQ(mover->CornerState(), hoLEAN_RIGHT);
    EXPECT_NEAR(mover->GetHideout()->position.GetDistance(), target, kNear);
    STRID_FLAGS flags;
    flags.ClearAll();
    mover->UpdatePositionFlags(flags);
    EXPECT_TRUE(flags.Test(uint32_t(hoMoverFlagIds().minizoomCorner)));
}

// The character's sphere (radius 0.25) stands at the body point, 0.7 up and
// 0.3 out of the edge; a box beside it along the edge blocks the faced side
// when the sweep reaches it: 0.15 along, or to 0.6 past the usable end when
// the character may look round that end.
TEST_F(Target, TheFacedSideIsSweptForTheAcceptMoveFlags)
{
    struct CASE {
        const char* what;
        float at;
        bool right;       // facing
        bool lookRound;   // the right end lets the character look round
        float boxStart;   // the box's near side along the edge (beyond the character on its side)
        bool context, flagged, blocked;
    };
    const CASE cases[] = {
        {"0.15 reaches 3.4", 3.0f, true, false, 3.3f, true, false, true},
        {"short of the box", 3.0f, true, false, 3.5f, true, false, false},
        {"0.3 from the end sweeps 0.15 + 0.9", 5.7f, true, true, 6.9f, true, false, true},
        {"past that reach", 5.7f, true, true, 7.1f, true, false, false},
        {"without looking round only 0.15", 5.7f, true, false, 6.9f, true, false, false},
        {"facing left", 3.0f, false, false, 2.7f, true, false, true},
        {"no context: no sweep", 3.0f, true, false, 3.3f, false, false, false},
        {"a flagged record blocks", 3.0f, true, false, 9.0f, true, true, true},
        {"a flagged record without a sweep", 3.0f, true, false, 9.0f, false, true, false},
    };
    const hoMOVER_FLAG_IDS& ids = hoMoverFlagIds();
    for (const CASE& c : cases) {
        cover_test::COLLISION_WORLD world;
        const float x0 = c.right ? c.boxStart : c.boxStart - 0.5f;
        const float x1 = c.right ? c.boxStart + 0.5f : c.boxStart;
        world.Add(cover_test::BoxQuads({x0, 0.0f, 0.0f}, {x1, 2.0f, 1.0f}), "");
        m_edge->endFlags[m_edge->EndAt(true)] = c.lookRound ? 0x01 : 0x00;
        auto mover = At(c.at);
        mover->SetFacing(c.right);
        mover->sideSweeps[c.right ? 1 : 0].flagged = c.flagged;
        const hoFLAG_CONTEXT context;
        STRID_FLAGS flags;
        flags.ClearAll();
        mover->UpdatePositionFlags(flags, c.context ? &context : nullptr);
        const int32_t blocked = c.right ? ids.rightBlocked : ids.leftBlocked;
        const int32_t accept = c.right ? ids.acceptRight : ids.acceptLeft;
        EXPECT_EQ(flags.Test(uint32_t(blocked)), c.blocked) << c.what;
        EXPECT_EQ(flags.Test(uint32_t(accept)), !c.blocked) << c.what;
        // The side behind the character is not swept.
        EXPECT_FALSE(flags.Test(uint32_t(c.right ? ids.leftBlocked : ids.rightBlocked))) << c.what;
        EXPECT_TRUE(flags.Test(uint32_t(c.right ? ids.acceptLeft : ids.acceptRight))) << c.what;
    }

    // A place beyond the usable end (a range a script narrowed) sweeps no
    // further than 0.15 and never back over the box behind it.
    cover_test::COLLISION_WORLD world;
    world.Add(cover_test::BoxQuads({4.6f, 0.0f, 0.0f}, {5.1f, 2.0f, 1.0f}), "");
    m_edge->endFlags[m_edge->EndAt(true)] = 0x01;
    m_edge->usableEnd = 4.0f;
    auto mover = At(5.7f);
    mover->SetFacing(true);
    ASSERT_NE(mover->ProbeSide({0.05f, 0.0f, 0.0f}) & hoSTEP_ON, 0u);
    const hoFLAG_CONTEXT context;
    STRID_FLAGS flags;
    flags.ClearAll();
    mover->UpdatePositionFlags(flags, &context);
    EXPECT_TRUE(mover->sideSweeps[1].ran);
    EXPECT_FALSE(flags.Test(uint32_t(ids.rightBlocked)));
}

// The facing a body asks for: the first choice by the ends that let the
// character look round, and at high cover the turn away from a side that
// does not.
TEST_F(Target, AutoFacingChoosesASideAndTurnsOnlyAtHighCover)
{
    struct CASE {
        const char* what;
        bool lookLeft, lookRight;   // the ends' look-round flags
        bool high, allowTurn;
        int32_t preset;   // 0 none, 1 left, 2 right
        bool right;       // facing right after
    };
    const CASE cases[] = {
        {"neither end: left", false, false, false, false, 0, false},
        {"only the right end: right", false, true, false, false, 0, true},
        {"both ends: left", true, true, false, false, 0, false},
        {"low cover keeps the side", false, true, false, true, 1, false},
        {"high cover turns right", false, true, true, true, 1, true},
        {"high cover turns left", true, false, true, true, 2, false},
        {"without leave to turn", true, false, true, false, 2, true},
        {"nothing to look round: no turn", false, false, true, true, 2, true},
    };
    for (const CASE& c : cases) {
        m_edge->length = 1.5f;   // both ends within reach of the one-unit probes
        m_edge->usableEnd = 1.5f;
        m_edge->flags = uint16_t(c.high ? m_edge->flags & ~hoEDGE_LOW : m_edge->flags | hoEDGE_LOW);
        m_edge->endFlags[m_edge->EndAt(false)] = c.lookLeft ? 0x01 : 0x00;
        m_edge->endFlags[m_edge->EndAt(true)] = c.lookRight ? 0x01 : 0x00;
        auto mover = At(0.75f);
        if (c.preset)
            mover->SetFacing(c.preset == 2);
        mover->AutoFace(c.allowTurn);
        EXPECT_EQ(mover->FacesRight(), c.right) << c.what;
        EXPECT_EQ(mover->NoSideToLookRound(), !c.lookLeft && !c.lookRight) << c.what;
    }
}

TEST_F(Target, EndProximityTellsTheNearerEndWithinOneOnLowOrFlyUpCover)
{
    struct CASE {
        float at;
        uint16_t flags;
        int32_t expected;
    };
    const CASE cases[] = {
        {0.5f, hoEDGE_LOW, 1},    {5.5f, hoEDGE_LOW, 3}, {3.0f, hoEDGE_LOW, 2},
        {0.5f, hoEDGE_FLY_UP, 1}, {0.5f, 0, 0},   // high cover without fly-up
    };
    for (const CASE& c : cases) {
        m_edge->flags = uint16_t(hoEDGE_VALID | c.flags);
        EXPECT_EQ(At(c.at)->EndProximity(), c.expected) << c.at << " " << c.flags;
    }
    // Equal distances count for the right end: a chain under 2 long.
    m_edge->flags = uint16_t(hoEDGE_VALID | hoEDGE_LOW);
    m_edge->length = 1.5f;
    m_edge->usableEnd = 1.5f;
    EXPECT_EQ(At(0.75f)->EndProximity(), 3);
    EXPECT_EQ(At(0.7f)->EndProximity(), 1);
    auto gone = At(0.75f);
    gone->GetHideout()->position.Reset();
    EXPECT_EQ(gone->EndProximity(), 0);
}

TEST_F(Target, TwoTargetsOnOneEdgeKeepApart)
{
    auto one = At(3.0f);
    auto two = At(3.3f);
    hoMOVE_RESULT result;
    for (int32_t frame = 0; frame < 60; ++frame) {
        one->Update(Walk(Place(*one, 0.0f), 0.02f), result);
        two->Update(Walk(Place(*two, 0.0f), 0.02f), result);
    }
    EXPECT_GE(two->GetHideout()->position.GetDistance() - one->GetHideout()->position.GetDistance(), 1.05f - kNear);
    two.reset();   // leaves the occupancy list
    EXPECT_EQ(hoOCCUPANCY_LIST::Get().Count(), 1);
}

// The joint class of a move from the hideout's edge onto another goes by
// the turn between the two about the hideout's up axis: 6 within 70
// degrees either way, 8 beyond a positive (right-handed) turn, 7 beyond a
// negative one.
TEST_F(Target, TheJointClassGoesByTheTurnAboutTheUpAxis)
{
    struct CASE {
        float turn;
        int32_t joint;
    };
    const CASE cases[] = {
        {0.0f, 6},   {45.0f, 6}, {-45.0f, 6}, {69.0f, 6},  {-69.0f, 6},  {71.0f, 8},
        {-71.0f, 7}, {90.0f, 8}, {-90.0f, 7}, {170.0f, 8}, {-170.0f, 7},
    };
    hideout_sys sys;
    const hoEDGE_QUERY query;
    hoEDGE_HIDEOUT hideout(query, hoKIND_NORMAL);
    hideout.position.Set(m_edge, 3.0f);
    for (const CASE& c : cases) {
        const float r = c.turn * 3.14159265f / 180.0f;
        hoEDGE other(2, 3, 1);
        other.PlaceStraight({6.0f, 0.0f, 0.0f}, {std::cos(r), 0.0f, -std::sin(r)}, 2.0f);
        EXPECT_EQ(sys.Classify(hideout, other, query), c.joint) << "turn " << c.turn;
    }
    // A hideout off every edge has no joint to turn.
    const hoEDGE_HIDEOUT nowhere(query, hoKIND_NORMAL);
    EXPECT_EQ(sys.Classify(nowhere, *m_edge, query), 6);
}

}   // namespace
