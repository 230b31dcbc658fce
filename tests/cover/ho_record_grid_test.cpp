// The grid index over the static records: the near answer equals a scan of
// every record (table order kept) for points on cell borders, beside huge
// records and with huge or non-finite margins; a changed table makes the
// grid stale, and the database's near search rebuilds it.
#include "engine/cover/ho_record_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"

namespace {

hoGEOM_REC* Record(int16_t index, const m3dV& start, float length)
{
    auto* record = new hoGEOM_REC;
    record->objectIndex = index;
    auto* edge = new hoEDGE(0, 1, 0);
    edge->PlaceStraight(start, {1.0f, 0.0f, 0.0f}, length);
    edge->owner = record;
    record->edges.Push(edge);
    return record;
}

std::vector<int32_t> Scan(const hoRECORD_TABLE& table, const m3dV& point, float margin)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < table.Count(); ++i)
        if (hoRecordNear(*table.At(i), point, margin))
            out.push_back(i);
    return out;
}

TEST(RecordGrid, AnswersAsAScanOfEveryRecordInTableOrder)
{
    hoRECORD_TABLE table;
    int16_t index = 0;
    for (int32_t i = 0; i < 12; ++i)
        table.Insert(Record(index++, {float(i) * 3.9f - 20.0f, float(i % 3) * 4.0f, float(i % 4) * 4.0f}, 1.0f));
    table.Insert(Record(index++, {-500.0f, 0.0f, 0.0f}, 1000.0f));   // spans far more cells than most
    table.Insert(new hoGEOM_REC);                                    // no edges: never near
    hoRECORD_GRID grid;
    grid.Build(table);
    ASSERT_TRUE(grid.IsCurrent(table));
    const float inf = std::numeric_limits<float>::infinity();
    const float margins[] = {0.0f, 0.5f, 2.0f, 7.9f, 1e6f, inf, std::nanf("")};
    std::vector<int32_t> got;
    for (float margin : margins)
        for (int32_t i = -8; i <= 8; ++i) {
            const m3dV point{float(i) * 4.0f, float(i % 2) * 4.0f, 4.0f};   // on cell borders
            SCOPED_TRACE(testing::Message() << "margin " << margin << " point " << i);
            grid.Near(point, margin, got);
            EXPECT_EQ(got, Scan(table, point, std::isnan(margin) ? 0.0f : margin));
        }
    grid.Near({inf, 0.0f, 0.0f}, 1.0f, got);
    EXPECT_TRUE(got.empty());
    table.Insert(Record(index++, {0.0f, 0.0f, 0.0f}, 1.0f));
    EXPECT_FALSE(grid.IsCurrent(table));
}

TEST(RecordGrid, TheDatabaseSeesRecordsAddedAfterItsFirstSearch)
{
    hoGEOM_DB db;
    db.RecordTable(hoKIND_NORMAL).Insert(Record(0, {0.0f, 0.0f, 0.0f}, 1.0f));
    dsVECTOR<hoGEOM_REC*> near;
    db.RecordsNear({0.5f, 0.0f, 40.0f}, 2.0f, hoKIND_NORMAL, near);
    EXPECT_TRUE(near.IsEmpty());
    hoGEOM_REC* later = Record(1, {0.0f, 0.0f, 40.0f}, 1.0f);
    db.RecordTable(hoKIND_NORMAL).Insert(later);
    db.RecordsNear({0.5f, 0.0f, 40.0f}, 2.0f, hoKIND_NORMAL, near);
    ASSERT_EQ(near.Count(), 1);
    EXPECT_EQ(near[0], later);
    db.Clear();
    near.Clear();
    db.RecordsNear({0.5f, 0.0f, 40.0f}, 2.0f, hoKIND_NORMAL, near);
    EXPECT_TRUE(near.IsEmpty());
}

}   // namespace
