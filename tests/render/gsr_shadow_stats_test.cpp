// The shadow-map statistics table: per-record lines, the column sums, and
// the triangle count that leaves borrowed geometry out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/obj/m3d_object.h"
#include "engine/render/gsr_shadow_cache.h"
#include "engine/render/gsr_shadow_stats.h"

namespace {

// Sets only the two counts; a test that needs `geom` calls CreateGeometry itself.
m3dOBJECT* StatCaster(int32_t faces, int32_t vertices)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->faceCount = faces;
    object->vertexCount = vertices;
    return object;
}

// The destructor also runs when a failed ASSERT returns early from a test, so the records still
// reach gsSmDestroyRecords.
struct STAT_RECORDS {
    dsVECTOR<gsSM_STATIC_LIGHT*> list;
    ~STAT_RECORDS() { gsSmDestroyRecords(list); }
    // The list holds pointers, so the returned reference stays good when later records make the
    // list grow. The name must fit the record's array, terminator included, because strcpy checks
    // no length.
    gsSM_STATIC_LIGHT& Add(const char* name)
    {
        auto* record = new gsSM_STATIC_LIGHT();
        std::strcpy(record->name, name);
        list.Push(record);
        return *record;
    }
};

}   // namespace

TEST(ShadowStats, LinesPerRecordAndTotals)
{
    STAT_RECORDS records;
    gsSM_STATIC_LIGHT& sun = records.Add("sun");
    sun.opaque.objects.Push(StatCaster(100, 60));
    sun.opaque.objects.Push(StatCaster(20, 12));
    sun.transhole.objects.Push(StatCaster(7, 9));
    gsSM_STATIC_LIGHT& lamp = records.Add("lamp");
    lamp.transhole.objects.Push(StatCaster(3, 4));

    const dsVECTOR<dsSTRING> lines = gsSmStatisticsLines(records.list);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_STREQ(lines[0].CStr(), "light_name, tris_total, vert_tatal, obj_total, tris_opaque, tris_transhole, "
                                  "vert_opaque, vert_transhole, obj_opaque, obj_transhole");
    // Totals come first, then opaque and transhole pairs: triangles 100 + 20 = 120 and 7 make 127,
    // vertices 60 + 12 = 72 and 9 make 81.
    EXPECT_STREQ(lines[1].CStr(), "sun, 127, 81, 3, 120, 7, 72, 9, 2, 1");
    EXPECT_STREQ(lines[2].CStr(), "lamp, 3, 4, 1, 0, 3, 0, 4, 0, 1");
    // Each column is summed over the records, for example transhole triangles 7 + 3 = 10 and
    // vertices 9 + 4 = 13.
    EXPECT_STREQ(lines[3].CStr(), "TOTAL, 130, 85, 4, 120, 10, 72, 13, 2, 2");
}

TEST(ShadowStats, NoRecordsGiveHeaderAndZeroTotal)
{
    STAT_RECORDS records;
    const dsVECTOR<dsSTRING> lines = gsSmStatisticsLines(records.list);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_STREQ(lines[1].CStr(), "TOTAL, 0, 0, 0, 0, 0, 0, 0, 0, 0");
}

TEST(ShadowStats, TriangleCountLeavesBorrowedGeometryOut)
{
    STAT_RECORDS records;
    gsSM_STATIC_LIGHT& sun = records.Add("sun");
    m3dOBJECT* owner = StatCaster(50, 30);
    m3dOBJECT* borrower = StatCaster(50, 30);
    ASSERT_TRUE(owner->CreateGeometry());
    ASSERT_TRUE(borrower->CreateGeometry());
    // A set `source` is what marks the geometry as borrowed. Counting both casters would give 100
    // triangles and 60 vertices.
    borrower->geom->source = owner;
    sun.opaque.objects.Push(owner);
    sun.opaque.objects.Push(borrower);

    const gsSM_STAT_COUNTS counts = gsSmCountStaticTriangles(records.list);
    EXPECT_EQ(counts.trisOpaque, 50);
    EXPECT_EQ(counts.vertOpaque, 30);
    // The borrower still counts as an object, though its triangles and vertices do not.
    EXPECT_EQ(counts.objOpaque, 2);
    // The link is cut before the destructor of `records` hands the list to gsSmDestroyRecords, so
    // no borrower still points at the owner during teardown.
    borrower->geom->source = nullptr;
}
