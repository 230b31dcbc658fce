// Floor cover positions on hand-made edges: the search record's defaults
// and keys, steps with their room, transition and stop bits, the chain
// walk and its turn limits, the chain end points, room between occupants
// and the spacing step; and the floor edge score: the height window, the
// ordering of the usable range, the first of equal scores.
#include "engine/cover/ho_edge_hideout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr float kEps = 1e-4f;

void Place(hoEDGE& edge, const m3dV& start, m3dV dir, float length) { edge.PlaceStraight(start, dir, length); }

// The end side of a continues into the start side of b.
void Link(hoEDGE& a, hoEDGE& b)
{
    a.endFlags[a.EndAt(true)] |= hoEND_CONNECTED;
    a.neighbours[a.EndAt(true)].Push(&b);
    b.endFlags[b.EndAt(false)] |= hoEND_CONNECTED;
    b.neighbours[b.EndAt(false)].Push(&a);
}

// The direction turned by degrees about up (positive: towards -z of an
// edge along +x).
m3dV Turned(float degrees)
{
    const float r = degrees * 3.14159265f / 180.0f;
    return {std::cos(r), 0.0f, -std::sin(r)};
}

// A chain of edges owned by one record: each starts where the one before
// ends, turned by its angle (degrees) from +x.
class Chain : public ::testing::Test {
protected:
    hoEDGE* Add(float length, float turn = 0.0f)
    {
        auto* edge = new hoEDGE(0, 1, 0);
        m3dV start{0.0f, 0.0f, 0.0f};
        if (!m_record.edges.IsEmpty())
            m_record.edges[m_record.edges.Count() - 1]->PointAt(start,
                                                                m_record.edges[m_record.edges.Count() - 1]->length);
        Place(*edge, start, Turned(turn), length);
        edge->owner = &m_record;
        if (!m_record.edges.IsEmpty())
            Link(*m_record.edges[m_record.edges.Count() - 1], *edge);
        m_record.edges.Push(edge);
        return edge;
    }
    std::unique_ptr<hoEDGE_HIDEOUT> At(hoEDGE* edge, float distance)
    {
        auto hideout = std::make_unique<hoEDGE_HIDEOUT>(hoPARAMS{}, hoKIND_NORMAL);
        hideout->position.Set(edge, distance);
        hideout->UpdatePlacement();
        return hideout;
    }
    void TearDown() override { hoOCCUPANCY_LIST::Get().Clear(); }

    hoGEOM_REC m_record;
};

psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    parser.Parse(text.data(), text.data() + text.size(), section);
    return section;
}

TEST(SearchRecord, DefaultsAndKeysKeepWhatASectionDoesNotName)
{
    const hoEDGE_QUERY bare;
    EXPECT_FLOAT_EQ(bare.angleLimit, 120.0f);
    EXPECT_FLOAT_EQ(bare.jumpCone, 45.0f);
    hoPARAMS record;
    EXPECT_FLOAT_EQ(record.angleLimit, 90.0f);
    EXPECT_FLOAT_EQ(record.jumpCone, 45.0f);
    EXPECT_FLOAT_EQ(record.centerBodyOffset, 0.2f);
    EXPECT_FLOAT_EQ(record.rightBodyOffset, 0.4f);
    EXPECT_TRUE(record.meleeUseLeftPoint && record.meleeUseRightPoint && record.meleeUseCenterPoint);

    const psSECTION root = Parse("soldier {\ncdtRadius = 0.35\negdeOffsetRightHigh = 0.6\nmeleeUseLeftPoint = "
                                 "false\ncdtHeight = 0.9\n}\n");
    const psSECTION section = root.GetSectionDef("soldier");
    ASSERT_FALSE(section.IsNull());
    record.ReadParams(section);
    EXPECT_EQ(record.kindName, dsSTRID("soldier"));
    EXPECT_FLOAT_EQ(record.cornerRadiusLow, 0.35f);
    EXPECT_FLOAT_EQ(record.cornerRadius, 0.4f);   // no "cdtRadiusHigh"
    EXPECT_FLOAT_EQ(record.edgeOffsetRightHigh, 0.6f);
    EXPECT_FLOAT_EQ(record.edgeOffsetLeftHigh, 0.46f);
    EXPECT_FLOAT_EQ(record.coverHeight, 0.9f);
    EXPECT_FALSE(record.meleeUseLeftPoint);
    EXPECT_TRUE(record.meleeUseRightPoint);
}

TEST_F(Chain, StepsReportRoomTransitionsAndStops)
{
    hoEDGE* a = Add(4.0f);
    a->usableStart = 0.5f;
    a->usableEnd = 3.5f;
    struct CASE {
        bool linked;
        float at, step;
        uint32_t set, clear;
        float distance;   // on a, or (after a crossing) on the next edge
        bool crosses;
    };
    const CASE cases[] = {
        {false, 2.0f, 1.0f, hoSTEP_ROOM, hoSTEP_STOPPED | hoSTEP_TRANSITION, 3.0f, false},
        {false, 2.0f, -1.4f, hoSTEP_ROOM, hoSTEP_STOPPED, 0.6f, false},
        {false, 3.0f, 1.0f, hoSTEP_STOPPED | hoSTEP_ROOM, hoSTEP_TRANSITION, 3.5f, false},
        {false, 0.5f, -0.2f, hoSTEP_STOPPED, hoSTEP_ROOM, 0.5f, false},
        {true, 3.65f, 0.3f, hoSTEP_TRANSITION | hoSTEP_ROOM, hoSTEP_STOPPED, 3.95f, false},
        {true, 2.0f, 0.3f, hoSTEP_ROOM, hoSTEP_TRANSITION | hoSTEP_STOPPED, 2.3f, false},
        {true, 3.9f, 0.3f, hoSTEP_TRANSITION, hoSTEP_STOPPED, 0.2f, true},
    };
    hoEDGE* b = nullptr;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << " step " << c.step << " linked " << c.linked);
        if (c.linked && !b) {
            b = Add(2.0f);
            a->usableEnd = 4.0f;
        }
        auto hideout = At(a, c.at);
        hoEDGE_REF out;
        const uint32_t status = hideout->Step(c.step, out);
        EXPECT_EQ(status & c.set, c.set);
        EXPECT_EQ(status & c.clear, 0u);
        EXPECT_EQ(out.GetEdge(), c.crosses ? b : a);
        EXPECT_NEAR(out.GetDistance(), c.distance, kEps);
    }
}

TEST_F(Chain, MoveAlongFollowsTurnsWithinTheLimitsOnly)
{
    struct CASE {
        float turn;
        bool follows;
    };
    const CASE cases[] = {{0.0f, true}, {25.0f, true}, {35.0f, false}, {-65.0f, true}, {-75.0f, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "turn " << c.turn);
        m_record.DeleteEdges();
        hoEDGE* a = Add(2.0f);
        hoEDGE* b = Add(2.0f, c.turn);
        auto hideout = At(a, 1.0f);
        hoEDGE_REF out;
        const float covered = hideout->MoveAlong(2.0f, out);
        if (c.follows) {
            EXPECT_NEAR(covered, 2.0f, kEps);
            EXPECT_EQ(out.GetEdge(), b);
            EXPECT_NEAR(out.GetDistance(), 1.0f, kEps);
        } else {
            EXPECT_NEAR(covered, 1.0f, kEps);
            EXPECT_EQ(out.GetEdge(), a);
            EXPECT_NEAR(out.GetDistance(), 2.0f, kEps);
        }
        // Back the other way, from b to a, the turn is mirrored.
        hoEDGE_REF back;
        auto other = At(b, 1.0f);
        EXPECT_NEAR(other->MoveAlong(-2.0f, back), c.follows ? -2.0f : -1.0f, kEps);
    }
}

TEST_F(Chain, PointOnEdgeWalksWithinTheLengthAndTurnLimits)
{
    struct CASE {
        float length, turn;
        bool reachesNeighbour;
    };
    const CASE cases[] = {{1.2f, 10.0f, true}, {1.4f, 10.0f, false}, {1.2f, 25.0f, false}, {1.3f, -15.0f, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " turn " << c.turn);
        m_record.DeleteEdges();
        hoEDGE* a = Add(3.0f);
        a->usableEnd = 2.6f;
        hoEDGE* b = Add(c.length, c.turn);
        b->usableEnd = c.length - 0.1f;
        const hoEDGE_REF point = hoPointOnEdge(a, 2.8f, true, true, 1.5f, 20.0f);
        EXPECT_EQ(point.GetEdge(), c.reachesNeighbour ? b : a);
        EXPECT_NEAR(point.GetDistance(), c.reachesNeighbour ? b->usableEnd : a->usableEnd, kEps);
    }
    // Without the usable range: the edge's length, or 0 from the start.
    m_record.DeleteEdges();
    hoEDGE* a = Add(3.0f);
    EXPECT_NEAR(hoPointOnEdge(a, 1.0f, true, false, 1.5f, 20.0f).GetDistance(), 3.0f, kEps);
    EXPECT_NEAR(hoPointOnEdge(a, 1.0f, false, false, 1.5f, 20.0f).GetDistance(), 0.0f, kEps);
}

TEST_F(Chain, AClosedRingStopsBeforeItsStart)
{
    hoEDGE* edges[4];
    for (int32_t i = 0; i < 4; ++i)
        edges[i] = Add(1.0f, -90.0f * float(i));
    Link(*edges[3], *edges[0]);
    const hoEDGE_REF end = hoPointOnEdge(edges[0], 0.5f, true, false, hoNO_DISTANCE, hoNO_DISTANCE);
    EXPECT_EQ(end.GetEdge(), edges[3]);
    const hoEDGE_REF start = hoPointOnEdge(edges[0], 0.5f, false, false, hoNO_DISTANCE, hoNO_DISTANCE);
    EXPECT_EQ(start.GetEdge(), edges[1]);
    float left = 0.0f;
    float right = 0.0f;
    At(edges[0], 0.5f)->DistancesToEnds(left, right, false);
    EXPECT_TRUE(std::isfinite(left) && std::isfinite(right));
}

TEST_F(Chain, BodyPointStandsOutAndUpByTheBodySizes)
{
    hoEDGE* a = Add(2.0f);
    auto low = At(a, 1.0f);
    const m3dV body = low->BodyPoint();
    EXPECT_NEAR(body.x, 1.0f, kEps);
    EXPECT_NEAR(body.y, 0.7f, kEps);   // "cdtHeight"
    EXPECT_NEAR(body.z, 0.3f, kEps);   // "cdtRadius" out of the cover
    a->flags &= uint16_t(~hoEDGE_LOW);
    low->UpdatePlacement();
    EXPECT_NEAR(low->BodyPoint().z, 0.4f, kEps);   // "cdtRadiusHigh"
}

// In the corner zone of a linked start side (usable from s > 0) the frame
// turns about its y axis towards the previous edge, by d atan(2h) / h
// degrees (h = s / r / 2, d = s + h - t), round a pivot 0.5 out of the
// cover; the placement is that frame lifted along y by the radius. Past
// the zone, and with the side not linked, the frame is the edge's.
TEST_F(Chain, ACornerHideoutsFrameTurnsTowardsTheNeighbourAndIsLiftedByItsRadius)
{
    hoEDGE* a = Add(2.0f);
    hoEDGE* b = Add(2.0f, -90.0f);
    b->usableStart = 0.2f;
    struct CASE {
        bool low;
        float at;
        bool linked;
    };
    const CASE cases[] = {
        {true, 0.2f, true}, {true, 0.4f, true}, {false, 0.2f, true}, {true, 1.0f, true}, {true, 0.2f, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "low " << c.low << " at " << c.at << " linked " << c.linked);
        b->flags = c.low ? uint16_t(b->flags | hoEDGE_LOW) : uint16_t(b->flags & ~hoEDGE_LOW);
        const int32_t start = b->EndAt(false);
        b->endFlags[start] =
            c.linked ? uint16_t(b->endFlags[start] | hoEND_CONNECTED) : uint16_t(b->endFlags[start] & ~hoEND_CONNECTED);
        auto hideout = At(b, c.at);
        m3dMATR frame, corner;
        hideout->Frame(frame);
        hideout->GetCornerFrame(corner, true);
        const float r = c.low ? 0.3f : 0.4f;
        const float h = 0.2f / r * 0.5f;
        const float d = c.linked ? std::max(0.0f, 0.2f + h - c.at) : 0.0f;
        const float turn = d > 0.0f ? d * std::atan(2.0f * h) / h * 57.295776f : 0.0f;
        const m3dV x = hoMatrixRow(frame, 0), y = hoMatrixRow(frame, 1), z = hoMatrixRow(frame, 2);
        const m3dV cornerX = hoMatrixRow(corner, 0);
        EXPECT_NEAR(m3dV::AngleDeg(cornerX, x), turn, 0.05f);
        EXPECT_NEAR(m3dV::AngleDeg(hoMatrixRow(corner, 1), y), 0.0f, 0.05f);
        if (turn > 1.0f) {
            // Towards the previous edge: nearer a's direction than b's.
            const m3dV previous = x;
            m3dMATR onA;
            At(a, 1.0f)->Frame(onA);
            EXPECT_LT(m3dV::AngleDeg(cornerX, hoMatrixRow(onA, 0)), m3dV::AngleDeg(previous, hoMatrixRow(onA, 0)));
        }
        // Moved d along x and round the pivot, then lifted by the radius.
        const m3dV at = hoMatrixRow(frame, 3) + x * d + z * 0.5f - hoMatrixRow(corner, 2) * 0.5f;
        EXPECT_NEAR((hoMatrixRow(corner, 3) - at).Length(), 0.0f, kEps);
        EXPECT_NEAR((hoMatrixRow(hideout->placement, 3) - (at + y * (c.low ? 0.3f : 0.4f))).Length(), 0.0f, kEps);
        EXPECT_NEAR(m3dV::AngleDeg(hoMatrixRow(hideout->placement, 0), cornerX), 0.0f, 0.05f);
    }
    // Without an edge the placement is the identity.
    hoEDGE_HIDEOUT none(hoPARAMS{}, hoKIND_NORMAL);
    none.placement.m[3][0] = 5.0f;
    none.UpdatePlacement();
    EXPECT_EQ(none.placement.m[3][0], 0.0f);
}

TEST_F(Chain, RoomCountsTheNearestOccupantsAndTheChainEnds)
{
    hoEDGE* a = Add(6.0f);
    auto me = At(a, 3.0f);
    int other = 0;
    hoOCCUPANCY_LIST& list = hoOCCUPANCY_LIST::Get();
    EXPECT_TRUE(me->HasRoom(1.0f, 0.5f, 0.2f, me.get()));   // nobody near
    list.Add(&other, hoEDGE_REF(a, 3.6f), nullptr, 0.0f);
    list.Add(me.get(), me->position, nullptr, 0.0f);   // its own entry is skipped
    float left = 0.0f;
    float right = 0.0f;
    list.NearestOccupants(me->position, 1.0f, me.get(), left, right);
    EXPECT_NEAR(right, 0.6f, kEps);
    EXPECT_FLOAT_EQ(left, hoNO_DISTANCE);
    EXPECT_FALSE(me->HasRoom(1.0f, 0.5f, 0.7f, me.get()));   // needs more than the 0.6 to the right
    EXPECT_TRUE(me->HasRoom(2.0f, 0.5f, 0.2f, me.get()));    // 3 to the left end + 0.1 right
    EXPECT_FALSE(me->HasRoom(3.2f, 0.5f, 0.2f, me.get()));
    list.RemoveTarget(&other);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(Chain, KeepApartPushesByAtMostThreeStepsACall)
{
    hoEDGE* a = Add(6.0f);
    auto one = At(a, 3.0f);
    auto two = At(a, 3.2f);
    hoOCCUPANCY_LIST& list = hoOCCUPANCY_LIST::Get();
    const float dt = 0.02f;
    for (int32_t frame = 0; frame < 40; ++frame) {
        list.Add(one.get(), one->position, nullptr, 0.0f);
        list.Add(two.get(), two->position, nullptr, 0.0f);
        const float before[2] = {one->position.GetDistance(), two->position.GetDistance()};
        bool blocked[2];
        hoKeepApart(*one, one.get(), 0.45f, dt, blocked);
        hoKeepApart(*two, two.get(), 0.45f, dt, blocked);
        EXPECT_LE(std::fabs(one->position.GetDistance() - before[0]), 3.0f * dt + kEps);
        EXPECT_LE(std::fabs(two->position.GetDistance() - before[1]), 3.0f * dt + kEps);
    }
    EXPECT_LT(one->position.GetDistance(), 3.0f);
    EXPECT_GT(two->position.GetDistance(), 3.2f);
    EXPECT_GE(two->position.GetDistance() - one->position.GetDistance(), 0.45f - kEps);
    bool blocked[2];
    EXPECT_FALSE(hoKeepApart(*one, one.get(), 0.45f, dt, blocked));   // apart: nothing moves
}

// The floor score: one record, candidates by hand.
class FloorScore : public Chain {
protected:
    hoEDGE_REF Best(const m3dV& at)
    {
        hoEDGE_QUERY query;
        query.position = query.wantedPosition = at;
        query.direction = {0.0f, 0.0f, -1.0f};   // facing the cover (z = +z out of it)
        hoEDGE_SCORER_FLOOR scorer;
        scorer.candidates.Push(&m_record);
        hoEDGE_REF out;
        hoPickBestEdge(scorer, out, query, at);
        return out;
    }
};

TEST_F(FloorScore, TheHeightWindowAndTheUsableRange)
{
    hoEDGE* a = Add(2.0f);
    struct CASE {
        float y;
        bool found;
    };
    const CASE cases[] = {{-0.6f, false}, {-0.5f, true}, {0.0f, true}, {2.0f, true}, {2.01f, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.y);
        const hoEDGE_REF found = Best({1.0f, c.y, 0.8f});
        EXPECT_EQ(found.GetEdge(), c.found ? a : nullptr);
        if (c.found) {
            EXPECT_NEAR(found.GetDistance(), 1.0f, kEps);
        }
    }
    EXPECT_EQ(Best({1.0f, 0.0f, -0.8f}).GetEdge(), nullptr);   // behind the cover line
    EXPECT_EQ(Best({1.0f, 0.0f, 1.2f}).GetEdge(), nullptr);    // more than 1 away
    a->usableStart = 1.5f;
    a->usableEnd = 1.4f;
    EXPECT_EQ(Best({1.0f, 0.0f, 0.8f}).GetEdge(), nullptr);   // start above end
}

TEST_F(FloorScore, EqualScoresKeepTheFirstEdge)
{
    hoEDGE* a = Add(2.0f);
    auto* twin = new hoEDGE(*a);
    twin->owner = &m_record;
    twin->neighbours[0].Clear();
    twin->neighbours[1].Clear();
    m_record.edges.Push(twin);
    EXPECT_EQ(Best({1.0f, 0.0f, 0.5f}).GetEdge(), a);
    std::swap(m_record.edges[0], m_record.edges[1]);
    EXPECT_EQ(Best({1.0f, 0.0f, 0.5f}).GetEdge(), twin);
}

// Kind 7 searches only the record of the current edge (no geometry
// database needed); the floor kinds need the database and find nothing
// here; a record without an object index is never a candidate.
TEST_F(FloorScore, TheChangeKindSearchesOnlyTheCurrentRecord)
{
    hoEDGE* a = Add(2.0f);
    m_record.objectIndex = 0;
    hoEDGE_QUERY query;
    query.position = query.wantedPosition = {1.0f, 0.0f, 0.8f};
    query.direction = {0.0f, 0.0f, -1.0f};
    query.queryType = 7;
    EXPECT_EQ(hoFindEdgeOfKind(query).GetEdge(), nullptr);   // no current edge
    query.current.Set(a, 0.5f);
    const hoEDGE_REF found = hoFindEdgeOfKind(query);
    EXPECT_EQ(found.GetEdge(), a);
    EXPECT_NEAR(found.GetDistance(), 1.0f, kEps);
    query.queryType = 1;
    EXPECT_EQ(hoFindEdgeOfKind(query).GetEdge(), nullptr);
    query.queryType = 7;
    m_record.objectIndex = -1;
    EXPECT_EQ(hoFindEdgeOfKind(query).GetEdge(), nullptr);
}

}   // namespace
