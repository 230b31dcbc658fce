// Nav-system point records: their names, the random seeding, gathering
// around a place, the choice of the best points and the removal of near
// ones, over a navigation manager of the test's own.
#include "engine/ai/ai_ns_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/nav/nav_test_support.h"

namespace {

// Drives nav-system point records over waypoints that each test builds, and checks which points
// remain, in what order and at what place. System makes waypoints and a nav system holding them,
// and Record starts a record on that system's index. Points then enter through AddPoint,
// SeedRandom or GatherAround, and leave through the removal calls or a gather at a new place. The
// waypoint ids pile up in m_ids across System calls, so the indices a test uses depend on the
// order in which it made its systems.
class AiNsRecord : public nav_test::NavTest {
protected:
    // A nav system of the waypoints at the centres; its index.
    int16_t System(const char* name, const std::vector<m3dV>& centres)
    {
        navSYSTEM* system = m_manager.AddSystem(name);
        EXPECT_NE(system, nullptr);
        for (const m3dV& c : centres) {
            // The running size of m_ids goes into the name, so names stay distinct within a
            // system: "three" made after a one-waypoint system gets three_1 to three_3.
            const int32_t id = Waypoint((std::string(name) + "_" + std::to_string(m_ids.size())).c_str(), c);
            m_ids.push_back(id);
            system->AddNode(uint16_t(id));
        }
        return system->id;
    }
    // The index need not belong to a nav system; tests pass -1 and 40 as well.
    aiNS_RECORD Record(int16_t index)
    {
        aiNS_RECORD record;
        record.Init(index);
        return record;
    }
    // Sets no position: a point made here has no place of its own until a refresh or the test
    // gives it one.
    static aiNS_POINT Point(int32_t kind, uint16_t id)
    {
        aiNS_POINT point;
        point.kind = kind;
        point.waypointId = id;
        return point;
    }
    // Keeps the stored order, so comparing with a list checks count and order at once.
    static std::vector<int32_t> Kinds(const aiNS_RECORD& record)
    {
        std::vector<int32_t> kinds;
        for (const aiNS_POINT& p : record.GetPoints())
            kinds.push_back(p.kind);
        return kinds;
    }

    std::vector<int32_t> m_ids;
};

TEST_F(AiNsRecord, ARecordIsNamedAfterItsNavSystemOrNull)
{
    const int16_t yard = System("yard", {{0, 0, 0}});
    struct CASE {
        int16_t index;
        const char* name;
    };
    const CASE cases[] = {{yard, "yard"}, {int16_t(yard + 1), "NULL"}, {-1, "NULL"}, {64, "NULL"}};
    for (const CASE& c : cases) {
        const aiNS_RECORD record = Record(c.index);
        EXPECT_EQ(record.GetName(), dsSTRING(c.name)) << c.index;
        EXPECT_EQ(record.GetPointCount(), 0);
        EXPECT_EQ(record.countdown, 30);
        EXPECT_FLOAT_EQ(record.firstPosition.x, 888.888f);
        EXPECT_EQ(record.refresh, 1);
    }
    // The same index gave "yard" above; with no host set the name can't be looked up.
    navSetAiHost(nullptr);
    EXPECT_EQ(Record(yard).GetName(), dsSTRING("NULL")) << "no navigation world";
}

TEST_F(AiNsRecord, SeedingAddsOnlyToAnEmptyRecordOfTwoOrMoreWaypoints)
{
    const int16_t one = System("one", {{0, 0, 0}});
    const int16_t three = System("three", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});

    aiNS_RECORD single = Record(one);
    single.SeedRandom();
    EXPECT_EQ(single.GetPointCount(), 0);

    aiNS_RECORD filled = Record(three);
    filled.AddPoint(Point(4, uint16_t(m_ids[0])));
    filled.SeedRandom();
    EXPECT_EQ(Kinds(filled), (std::vector<int32_t>{4}));

    aiNS_RECORD seeded = Record(three);
    seeded.SeedRandom();
    ASSERT_EQ(seeded.GetPointCount(), 3) << "three draws, every waypoint usable";
    // Membership is all that is checked, since the draw is random; "one" took m_ids[0], so the ids
    // of "three" start at 1.
    for (const aiNS_POINT& p : seeded.GetPoints()) {
        EXPECT_EQ(p.kind, 0);
        EXPECT_TRUE(p.waypointId == m_ids[1] || p.waypointId == m_ids[2] || p.waypointId == m_ids[3]);
        EXPECT_TRUE(nav_test::SameV(p.position, {0, 0, 0})) << "placed at the first refresh";
    }

    aiNS_RECORD missing = Record(40);
    missing.SeedRandom();
    EXPECT_EQ(missing.GetPointCount(), 0);
}

TEST_F(AiNsRecord, GatheringTwiceAtOnePlaceAddsOnceAndFindingNothingKeepsThePoints)
{
    const int16_t yard = System("yard", {{0, 0, 0}, {3, 0, 0}, {50, 0, 0}});
    aiNS_RECORD record = Record(yard);
    record.AddPoint(Point(0, uint16_t(m_ids[2])));
    // The waypoints at x = 0 and 3 lie 1 and 2 away and are added as kind 4; the one at 50 is out
    // of range.
    record.GatherAround({1, 0, 0});
    ASSERT_EQ(Kinds(record), (std::vector<int32_t>{0, 4, 4}));
    EXPECT_EQ(record.GetPoints()[1].waypointId, m_ids[0]) << "nearest first";
    EXPECT_EQ(record.GetPoints()[2].waypointId, m_ids[1]);

    record.RefreshKind(4);
    // The count alone would not tell a kept point from one replaced by its equal, so the refreshed
    // place is compared as well.
    const m3dV refreshed = record.GetPoints()[2].position;
    record.GatherAround({1, 0, 0});
    EXPECT_EQ(record.GetPointCount(), 3);
    EXPECT_TRUE(nav_test::SameV(record.GetPoints()[2].position, refreshed)) << "nothing replaced";

    record.GatherAround({500, 0, 500});
    EXPECT_EQ(Kinds(record), (std::vector<int32_t>{0, 4, 4})) << "the query found nothing";

    // Elsewhere: the kind-4 points are replaced, the others stay.
    record.GatherAround({50, 0, 1});
    // The waypoint at x = 50 is now held twice, once as kind 0 and once as kind 4: a gather
    // replaces by kind, not by waypoint.
    ASSERT_EQ(Kinds(record), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(record.GetPoints()[1].waypointId, m_ids[2]);
}

TEST_F(AiNsRecord, TheBestPointsAreThoseOfTheHighestKind)
{
    const int16_t yard = System("yard", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    struct CASE {
        std::vector<int32_t> kinds;
        std::vector<int32_t> chosen;   // indices into the points
    };
    const CASE cases[] = {
        {{0, 4, 0, 4}, {1, 3}},
        {{0, 5, 6}, {1, 2}},   // 6 lets 5 in too
        {{0, 0, 0}, {0, 1, 2}},
        {{3, 2, 1}, {0}},
    };
    for (const CASE& c : cases) {
        aiNS_RECORD record = Record(yard);
        // Waypoints repeat after three points: in the first case points 1 and 3 are m_ids[1] and
        // m_ids[0], so the position expected is that of m_ids[0].
        for (size_t i = 0; i < c.kinds.size(); ++i)
            record.AddPoint(Point(c.kinds[i], uint16_t(m_ids[i % 3])));
        dsVECTOR<uint16_t> ids;
        m3dV position = {-1, -1, -1};
        ASSERT_TRUE(record.SelectBest(ids, position));
        std::vector<int32_t> got;
        for (uint16_t id : ids)
            got.push_back(id);
        std::vector<int32_t> want;
        for (int32_t index : c.chosen)
            want.push_back(m_ids[size_t(index) % 3]);
        EXPECT_EQ(got, want);
        m3dV last;
        Node(m_ids[size_t(c.chosen.back()) % 3]).GetCenter(last);
        EXPECT_TRUE(nav_test::SameV(position, last)) << "the last chosen point's refreshed place";
    }
    aiNS_RECORD empty = Record(yard);
    dsVECTOR<uint16_t> ids;
    m3dV position;
    EXPECT_FALSE(empty.SelectBest(ids, position));
}

TEST_F(AiNsRecord, RemovingNearPointsLooksOnlyAtTheHorizontalDistance)
{
    // The first waypoint is 0.9 away across and 10 up, so it goes only if height is ignored; the
    // second, at 1.1, stays.
    const int16_t yard = System("yard", {{0.9f, 10.0f, 0.0f}, {1.1f, 0.0f, 0.0f}});
    aiNS_RECORD record = Record(yard);
    record.AddPoint(Point(0, uint16_t(m_ids[0])));
    record.AddPoint(Point(4, uint16_t(m_ids[1])));
    aiNS_POINT stored = Point(4, 0x7FFF);   // no such waypoint: its stored place counts
    // About 0.71 from the origin across, so this one goes too.
    stored.position = {0.5f, 0.0f, 0.5f};
    record.AddPoint(stored);
    record.RemoveNear({0, 0, 0});
    ASSERT_EQ(record.GetPointCount(), 1);
    EXPECT_EQ(record.GetPoints()[0].waypointId, m_ids[1]);
}

TEST_F(AiNsRecord, RemovalByKindAndIdKeepsTheOrder)
{
    // Removal needs no nav system. The ids are 10, 14, 15, 14, 10, so removing id 15 takes out
    // just the kind-5 point.
    aiNS_RECORD record = Record(-1);
    for (int32_t kind : {0, 4, 5, 4, 0})
        record.AddPoint(Point(kind, uint16_t(10 + kind)));
    EXPECT_TRUE(record.HasPositivePoint());
    record.RemoveKind(4);
    EXPECT_EQ(Kinds(record), (std::vector<int32_t>{0, 5, 0}));
    dsVECTOR<uint16_t> ids;
    ids.Push(15);
    record.RemoveIds(ids);
    EXPECT_EQ(Kinds(record), (std::vector<int32_t>{0, 0}));
    // Kind 0 does not count as positive.
    EXPECT_FALSE(record.HasPositivePoint());
}

TEST_F(AiNsRecord, TheTableMakesOneRecordPerNavSystem)
{
    const int16_t yard = System("yard", {{0, 0, 0}});
    aiNS_RECORD_TABLE table;
    EXPECT_EQ(table.Find(yard), nullptr);
    // Find left the table empty; Get makes the record, and the 7 read back in place of the initial
    // 30 shows that a later Get returns the same one.
    table.Get(yard).countdown = 7;
    table.Get(3);
    EXPECT_EQ(table.Get(yard).countdown, 7);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Find(3)->GetName(), dsSTRING("NULL"));
}

}   // namespace
