// Edge highlighting: the walk that shapes a strip round its joints, the
// strip's points and their shares of its length, and the hideout system's
// highlight entries (priorities, time-out, stale clears, exit records).
#include "game/cover/dro_ho_highlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_hideout.h"

namespace {

bool NearPoint(const m3dV& a, const m3dV& b) { return (a - b).Length() < 1e-4f; }

// Edge m_a (length 4, along x from x = 4 at distance 0 to x = 0) runs
// forward into m_b (length 3, on to x = -3), whose frame is turned about z
// by the test's angle.
class HighlightWalk : public ::testing::Test {
protected:
    void Build(float turn)
    {
        m3dMATR frame;
        frame.SetIdentity();
        m_a.SetLocalFrame(frame);
        m_a.length = 4.0f;
        const float r = turn * 3.14159265f / 180.0f;
        m3dMATR turned;
        turned.SetIdentity();
        turned.m[0][0] = std::cos(r);
        turned.m[0][1] = std::sin(r);
        turned.m[1][0] = -std::sin(r);
        turned.m[1][1] = std::cos(r);
        // End 1 of m_b (its distance 0) meets end 0 of m_a at the origin.
        turned.m[3][0] = -3.0f * std::cos(r);
        turned.m[3][1] = -3.0f * std::sin(r);
        m_b.SetLocalFrame(turned);
        m_b.length = 3.0f;
        m_a.neighbours[0].Clear();
        m_a.neighbours[0].Push(&m_b);
        m_a.endFlags[0] = hoEND_CONNECTED;
        m_b.neighbours[1].Clear();
        m_b.neighbours[1].Push(&m_a);
        m_b.endFlags[1] = hoEND_CONNECTED;
        m_a.owner = &m_record;
        m_b.owner = &m_record;
    }

    hoGEOM_REC_WLN m_record;
    hoEDGE_WLN m_a{0, 1, 0};
    hoEDGE_WLN m_b{2, 3, 0};
};

TEST_F(HighlightWalk, TheStripBendsRoundAJointOnlyWithinEightyDegreesForward)
{
    struct CASE {
        float turn;
        bool marked;
        int32_t points;
    };
    const CASE cases[] = {{0.0f, false, 3}, {70.0f, false, 3}, {85.0f, false, 2}, {85.0f, true, 3}};
    for (const CASE& c : cases) {
        Build(c.turn);
        m_record.flags = c.marked ? hoREC_MARKED : 0;
        dsVECTOR<m3dV> polyline;
        droHighlightWalk(hoEDGE_REF(&m_a, 3.5f), 2.0f, polyline);
        ASSERT_EQ(polyline.Count(), c.points) << c.turn;
        EXPECT_TRUE(NearPoint(polyline[0], {1.5f, 0, 0}));   // backward 1 from x = 0.5
        EXPECT_TRUE(NearPoint(polyline[1], {0, 0, 0}));      // the joint
        if (c.points == 3) {
            const float r = c.turn * 3.14159265f / 180.0f;
            EXPECT_TRUE(NearPoint(polyline[2], {-0.5f * std::cos(r), -0.5f * std::sin(r), 0})) << c.turn;
        }
    }
    // Backward from m_b across the joint: the limit there is 75 degrees.
    for (const float turn : {70.0f, 78.0f}) {
        Build(turn);
        m_record.flags = 0;
        dsVECTOR<m3dV> polyline;
        droHighlightWalk(hoEDGE_REF(&m_b, 0.5f), 2.0f, polyline);
        EXPECT_EQ(polyline.Count(), turn < 75.0f ? 3 : 2) << turn;
    }
}

TEST(HighlightStrip, PointsEveryUnitWithTheirShareOfTheLength)
{
    struct CASE {
        std::vector<m3dV> polyline;
        std::vector<float> along;
    };
    const CASE cases[] = {
        {{}, {}},
        {{{1, 1, 1}}, {0.0f}},
        {{{0, 0, 0}, {2.5f, 0, 0}}, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
        {{{0, 0, 0}, {0.4f, 0, 0}}, {0.0f, 0.5f, 1.0f}},   // a lone short segment: split once
        {{{0, 0, 0}, {0.4f, 0, 0}, {1.4f, 0, 0}}, {0.0f, 0.4f / 1.4f, 0.9f / 1.4f, 1.0f}},
        {{{1, 1, 1}, {1, 1, 1}}, {0.0f, 0.0f, 1.0f}},   // no length: only the last is 1
    };
    for (const CASE& c : cases) {
        dsVECTOR<m3dV> polyline;
        for (const m3dV& p : c.polyline)
            polyline.Push(p);
        sfx_streamer_highlight strip;
        strip.SetPoints(&polyline);
        const dsVECTOR<droSTRIP_POINT> points = strip.Points();
        ASSERT_EQ(points.Count(), int32_t(c.along.size())) << c.polyline.size();
        for (int32_t i = 0; i < points.Count(); ++i)
            EXPECT_NEAR(points[i].along, c.along[i], 1e-5f) << c.polyline.size() << " " << i;
        strip.SetPoints(nullptr);
        EXPECT_EQ(strip.Points().Count(), 0);
    }
    sfx_streamer_highlight strip;
    EXPECT_TRUE(strip.IsDrawnInView(0));
    strip.viewMask = 1u << 1;
    EXPECT_FALSE(strip.IsDrawnInView(0));
    EXPECT_TRUE(strip.IsDrawnInView(1));
    EXPECT_FALSE(strip.IsDrawnInView(8));
}

TEST(HighlightStrip, WithTwoPlayersEachStripIsDrawnInItsOwnViewOnly)
{
    sfx_streamer_highlight first;
    sfx_streamer_highlight second;
    first.viewMask = 1u << 0;
    second.viewMask = 1u << 1;
    // The streamer's own hidden bits do not keep a highlight from its view.
    first.hiddenInViews = 0xFFFF;
    for (int32_t view : {0, 1}) {
        first.Render(view);
        second.Render(view);
    }
    EXPECT_EQ(first.drawnViews, 1u << 0);
    EXPECT_EQ(second.drawnViews, 1u << 1);
    EXPECT_EQ(first.hiddenInViews & 0x3, 0);
    // A plain streamer hides where its mask says.
    sfx_static_streamer plain(nullptr, dsSTRID("plain"));
    plain.hiddenInViews = 1u << 1;
    plain.Render(0);
    plain.Render(1);
    EXPECT_EQ(plain.drawnViews, 1u << 0);
}

class HighlightEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        m3dMATR frame;
        frame.SetIdentity();
        m_edge.SetLocalFrame(frame);
        m_edge.length = 4.0f;
        m_edge.owner = &m_record;
        m_hideout.position.Set(&m_edge, 2.0f);
        m_viewer = std::make_unique<entENTITY>();
    }

    hoGEOM_REC_WLN m_record;
    hoEDGE_WLN m_edge{0, 1, 0};
    hoEDGE_HIDEOUT_WLN m_hideout{hoEDGE_QUERY()};
    std::unique_ptr<entENTITY> m_viewer;
    dro_hideout_sys m_sys;
};

TEST_F(HighlightEntries, ALowerPriorityWaitsUntilTheShowingOneTimesOut)
{
    m_sys.HighlightEdge(m_hideout, m_viewer.get(), 5, 1, false);
    droHIGHLIGHT_ENTRY& entry = m_sys.HighlightEntry(m_viewer.get());
    EXPECT_FLOAT_EQ(entry.timer, 0.5f);
    EXPECT_EQ(entry.priority, 5);
    EXPECT_EQ(entry.value, 1);
    m_sys.HighlightEdge(m_hideout, m_viewer.get(), 3, 2, false);   // ignored
    EXPECT_EQ(entry.priority, 5);
    EXPECT_EQ(entry.value, 1);
    m_sys.HighlightEdge(m_hideout, m_viewer.get(), 3, 2, true);   // an action highlight shows at once
    EXPECT_FLOAT_EQ(entry.actionTimer, 1.0f);
    EXPECT_EQ(entry.value, 1);
    entry.timer = 0.0f;   // timed out
    m_sys.HighlightEdge(m_hideout, m_viewer.get(), 3, 2, false);
    EXPECT_EQ(entry.priority, 3);
    EXPECT_EQ(entry.value, 2);
    EXPECT_EQ(m_sys.HighlightEntries().Count(), 1);
}

TEST_F(HighlightEntries, AStaleClearChangesNothingNorDoExitEdgesOrNegativePriorities)
{
    m_sys.HighlightEdge(m_hideout, m_viewer.get(), 1, 7, false);
    droHIGHLIGHT_ENTRY& entry = m_sys.HighlightEntry(m_viewer.get());
    m_sys.ClearEdgeHighlight(m_viewer.get(), 6, false);
    EXPECT_EQ(entry.value, 7);
    EXPECT_FLOAT_EQ(entry.timer, 0.5f);
    m_sys.ClearEdgeHighlight(m_viewer.get(), 7, false);
    EXPECT_EQ(entry.value, 0);
    EXPECT_FLOAT_EQ(entry.timer, 0.0f);

    auto other = std::make_unique<entENTITY>();
    m_sys.HighlightEdge(m_hideout, other.get(), -1, 3, false);
    m_record.flags = hoREC_EXIT;
    m_sys.HighlightEdge(m_hideout, other.get(), 4, 3, false);
    EXPECT_EQ(m_sys.HighlightEntries().Count(), 1);   // no entry for the other viewer
    // A viewer gone loses its entry at the next lookup.
    m_viewer.reset();
    m_sys.HighlightEntry(other.get());
    EXPECT_EQ(m_sys.HighlightEntries().Count(), 1);
    EXPECT_EQ(m_sys.HighlightEntries()[0].viewer.Get(), other.get());
}

}   // namespace
