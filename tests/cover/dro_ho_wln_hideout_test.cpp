// The wall hideout's moves on hand-made wall edges: a step's crossing,
// stop and status bits, the outer-corner rule, the chain walk and its
// clamp, and the placements on a neighbour or the twin.
#include "game/cover/dro_ho_wln_hideout.h"

#include <gtest/gtest.h>

#include <memory>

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

}   // namespace
