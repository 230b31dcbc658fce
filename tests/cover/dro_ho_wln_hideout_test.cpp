// The wall hideout's moves on hand-made wall edges: a step's crossing,
// stop and status bits, the outer-corner rule, the chain walk and its
// clamp, and the placements on a neighbour or the twin; the game mover's
// cover flags, clearance step and arrival on wall and floor edges.
#include "game/cover/dro_ho_wln_hideout.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/fsm/fsm_names.h"
#include "game/cover/dro_ho_geom_db.h"

namespace {

// Edge m_a (length 4) continues forward (end 0) into m_b (length 3); m_t is its
// twin (length 4). All share one frame, so m_b matches m_a by frame.
class WallHideout : public ::testing::Test {
protected:
    void SetUp() override
    {
        m3dMATR frame;
        frame.SetIdentity();
        for (hoEDGE_WLN* edge : {&m_a, &m_b, &m_t}) {
            edge->SetLocalFrame(frame);
            edge->flags |= hoEDGE_VALID;
        }
        m_a.length = 4.0f;
        m_b.length = 3.0f;
        m_t.length = 4.0f;
        m_a.twin = &m_t;
        m_t.twin = &m_a;
        Link();
    }
    void Link(uint16_t flags = hoEND_CONNECTED)
    {
        m_a.neighbours[0].Clear();
        m_b.neighbours[1].Clear();
        m_a.neighbours[0].Push(&m_b);
        m_b.neighbours[1].Push(&m_a);
        m_a.endFlags[0] = flags;
        m_b.endFlags[1] = flags;
    }
    void Unlink()
    {
        m_a.neighbours[0].Clear();
        m_a.endFlags[0] = 0;
    }
    std::unique_ptr<hoEDGE_HIDEOUT_WLN> Hideout(float offset, uint16_t flags = 0)
    {
        hoEDGE_QUERY query;
        query.flags = flags;
        auto hideout = std::make_unique<hoEDGE_HIDEOUT_WLN>(query);
        hideout->position.Set(&m_a, offset);
        return hideout;
    }

    hoEDGE_WLN m_a{0, 1, 0};
    hoEDGE_WLN m_b{2, 3, 0};
    hoEDGE_WLN m_t{1, 0, 0};
};

TEST_F(WallHideout, StepCrossesWithTheOvershootOrStopsAtTheMargin)
{
    struct CASE {
        bool linked;
        float from, step;
        const hoEDGE* edge;
        float offset;
        uint32_t status;
    };
    const CASE cases[] = {
        {true, 3.5f, 1.0f, &m_b, 0.5f, hoSTEP_ROOM | hoSTEP_ON},                                // crosses
        {true, 1.0f, 1.0f, &m_a, 2.0f, hoSTEP_ROOM | hoSTEP_ON},                                // stays
        {false, 1.0f, 1.0f, &m_a, 2.0f, hoSTEP_ROOM | hoSTEP_ON},                               // room enough
        {false, 3.5f, 1.0f, &m_a, 3.51f, hoSTEP_ROOM | hoSTEP_NEAR_END | hoSTEP_STOPPED | 1},   // right margin
        {false, 3.6f, 1.0f, &m_a, 3.51f, hoSTEP_NEAR_END | hoSTEP_STOPPED | 1},                 // past the margin
        {false, 0.3f, -1.0f, &m_a, 0.48f, hoSTEP_NEAR_END | hoSTEP_STOPPED | 1},                // left margin
        {false, 2.0f, -1.0f, &m_a, 1.0f, hoSTEP_ROOM | hoSTEP_ON},                              // backward, room
    };
    for (const CASE& c : cases) {
        if (c.linked)
            Link();
        else
            Unlink();
        auto hideout = Hideout(c.from);
        hoEDGE_REF out;
        EXPECT_EQ(hideout->Step(c.step, out), c.status) << c.from << " " << c.step;
        EXPECT_EQ(out.GetEdge(), c.edge) << c.from << " " << c.step;
        EXPECT_NEAR(out.GetDistance(), c.offset, 1e-5f) << c.from << " " << c.step;
        EXPECT_FLOAT_EQ(hideout->position.GetDistance(), c.from);   // the hideout itself stays
    }
}

TEST_F(WallHideout, OnlyThePlayerSlidesRoundAnOuterCorner)
{
    Link(hoEND_OUTER);
    hoEDGE_REF out;
    EXPECT_EQ(Hideout(3.5f)->Step(1.0f, out) & hoSTEP_STOPPED, hoSTEP_STOPPED);
    EXPECT_EQ(out.GetEdge(), &m_a);
    EXPECT_EQ(Hideout(3.5f, hoQF_PLAYER)->Step(1.0f, out), hoSTEP_ROOM | hoSTEP_ON);
    EXPECT_EQ(out.GetEdge(), &m_b);
    EXPECT_NEAR(out.GetDistance(), 0.5f, 1e-5f);
}

TEST_F(WallHideout, MoveAlongFollowsTheChainAndStopsClampedAtItsLastEnd)
{
    struct CASE {
        float from, distance, covered;
        const hoEDGE* edge;
        float offset;
    };
    const CASE cases[] = {
        {1.0f, 2.0f, 2.0f, &m_a, 3.0f},      // within the edge
        {1.0f, 4.0f, 4.0f, &m_b, 1.0f},      // onto the next edge
        {1.0f, 10.0f, 6.0f, &m_b, 2.51f},    // past the chain: its end, clamped
        {1.0f, -5.0f, -1.0f, &m_a, 0.48f},   // backward past the start
    };
    for (const CASE& c : cases) {
        auto hideout = Hideout(c.from);
        hoEDGE_REF out;
        EXPECT_NEAR(hideout->MoveAlong(c.distance, out), c.covered, 1e-5f) << c.distance;
        EXPECT_EQ(out.GetEdge(), c.edge) << c.distance;
        EXPECT_NEAR(out.GetDistance(), c.offset, 1e-5f) << c.distance;
    }
}

TEST_F(WallHideout, PlacementsOnTheTwinANeighbourOrTheEdge)
{
    auto source = Hideout(1.0f);
    auto moved = Hideout(0.0f);
    EXPECT_TRUE(moved->MoveToNeighbour(4, source.get()));   // the twin at the mirrored offset
    EXPECT_EQ(moved->position.GetEdge(), &m_t);
    EXPECT_FLOAT_EQ(moved->position.GetDistance(), 3.0f);

    struct CASE {
        int32_t kind;
        bool ok;
        float offset;
    };
    const CASE cases[] = {{0, true, 2.51f}, {1, true, 0.48f}, {2, true, 2.51f}, {3, true, 0.48f},
                          {4, true, 2.0f},  {5, false, 0.0f}, {-1, false, 0.0f}};
    for (const CASE& c : cases) {
        auto hideout = Hideout(0.0f);
        EXPECT_EQ(hideout->SetOnEdge(c.kind, source.get(), &m_b), c.ok) << c.kind;
        if (c.ok) {
            EXPECT_EQ(hideout->position.GetEdge(), &m_b);
            EXPECT_NEAR(hideout->position.GetDistance(), c.offset, 1e-5f) << c.kind;
        }
    }
    EXPECT_FALSE(moved->SetOnEdge(0, nullptr, &m_b));
    // Kind 2 needs an outer corner at end 1: a has none.
    EXPECT_FALSE(moved->MoveToNeighbour(2, source.get()));
}

// A mover on m_a (length 4, no neighbours), owned by a wall or a floor
// record.
class GameMover : public WallHideout {
protected:
    std::unique_ptr<droHO_MOVER> Mover(bool wall, float offset, bool low = false)
    {
        Unlink();
        m_a.owner = wall ? static_cast<hoGEOM_REC*>(&m_wall) : &m_floor;
        m_a.flags = uint16_t((m_a.flags & ~hoEDGE_LOW) | (low ? hoEDGE_LOW : 0));
        auto hideout = Hideout(offset);
        hideout->UpdatePlacement();
        return std::make_unique<droHO_MOVER>(hideout.release());
    }
    static int32_t Id(const char* name) { return fsmNameIndex(dsSTRID(name)); }
    static bool Has(const STRID_FLAGS& set, const char* name) { return set.Test(uint32_t(Id(name))); }

    hoGEOM_REC_WLN m_wall;
    hoGEOM_REC m_floor;
};

TEST_F(GameMover, WallsNeverGetLowNorDisableShootHighFloorsWithoutLookDo)
{
    struct CASE {
        bool wall, lowEdge, canLook;
        bool low, disableShoot;
    };
    const CASE cases[] = {
        {true, false, false, false, false}, {true, true, false, false, false}, {false, false, false, false, true},
        {false, false, true, false, false}, {false, true, false, true, false},
    };
    for (const CASE& c : cases) {
        auto mover = Mover(c.wall, 2.0f, c.lowEdge);
        STRID_FLAGS set;
        set.ClearAll();
        set.Set(uint32_t(Id("disable_shoot")));
        if (c.canLook)
            set.Set(uint32_t(Id("ua_ho_pos_can_look")));
        STRID_FLAGS position;
        position.ClearAll();
        mover->UpdatePositionFlags(position);
        EXPECT_EQ(Has(position, "ua_ho_pos_low"), c.low) << c.wall << c.lowEdge << c.canLook;
        mover->UpdateActionFlags(set);
        EXPECT_EQ(Has(set, "disable_shoot"), c.disableShoot) << c.wall << c.lowEdge << c.canLook;
    }
}

TEST_F(GameMover, KeepClearMovesOffTheEndsUnlessAWallMoverIsHeld)
{
    struct CASE {
        bool wall, held;
        float from;
        bool answer;
        float to;
        bool left, right;
    };
    const CASE cases[] = {
        {true, true, 0.2f, true, 0.2f, false, false},      // held: the bit, nothing moves
        {true, false, 0.2f, true, 0.5f, true, false},      // at most 3 x 0.1 towards the middle
        {true, false, 0.9f, true, 1.0f, true, false},      // up to the margin 1.0
        {true, false, 3.5f, true, 3.2f, false, true},      // the right end
        {true, false, 2.0f, false, 2.0f, false, false},    // clear
        {false, false, 0.9f, false, 0.9f, false, false},   // floors keep apart from other occupants only
    };
    for (const CASE& c : cases) {
        auto mover = Mover(c.wall, c.from);
        if (c.held)
            mover->flags |= hoMOVER_HELD;
        EXPECT_EQ(mover->KeepClear(0.1f), c.answer) << c.wall << " " << c.from;
        EXPECT_NEAR(mover->GetHideout()->position.GetDistance(), c.to, 1e-5f) << c.wall << " " << c.from;
        if (!c.held) {
            EXPECT_EQ(mover->blocked[0] != 0, c.left) << c.from;
            EXPECT_EQ(mover->blocked[1] != 0, c.right) << c.from;
        }
        // Only a floor mover records that the step moved it.
        EXPECT_EQ((mover->flags & hoMOVER_CLEARED) != 0, !c.wall && c.answer) << c.from;
        STRID_FLAGS set;
        set.ClearAll();
        mover->UpdatePositionFlags(set);
        EXPECT_EQ(Has(set, "ua_ho_pos_accept_move_left"), !(!c.held && c.left)) << c.from;
        EXPECT_EQ(Has(set, "ua_ho_pos_accept_move_right"), !(!c.held && c.right)) << c.from;
    }
}

TEST_F(GameMover, AWallMoverArrivesInItsFirstFrameAFloorMoverAfterASecond)
{
    auto wall = Mover(true, 2.0f);
    EXPECT_FALSE(wall->CanLeave());
    EXPECT_TRUE(wall->IsAtTarget({100, 100, 100}));
    EXPECT_FALSE(wall->HasArrived(0.25f, 0.016f));
    EXPECT_TRUE(wall->HasArrived(0.2f, 0.016f));
    m3dV out;
    wall->ProjectMotion(out, {1, 2, 3}, {0, 2, 0});   // walls take motion as it is
    EXPECT_EQ(out.y, 2.0f);
    wall.reset();
    auto floor = Mover(false, 2.0f);   // m_a now belongs to a floor record
    EXPECT_FALSE(floor->HasArrived(0.04f, 0.5f));
    EXPECT_FALSE(floor->HasArrived(0.04f, 1.0f));   // exactly 1 s: not past it
    floor->carriedTime = 1.1f;
    EXPECT_FALSE(floor->IsReady());
    EXPECT_TRUE(floor->HasArrived(0.04f, 1.2f));
    floor->carriedTime = 1.2f;
    EXPECT_TRUE(floor->IsReady());
    floor->flags |= hoMOVER_HELD;
    EXPECT_FALSE(floor->IsReady());
    floor->ProjectMotion(out, {1, 2, 3}, {0, 2, 0});   // floors in the plane
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
}

}   // namespace
