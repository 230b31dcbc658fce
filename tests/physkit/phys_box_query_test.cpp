// The box query of mesh shapes and its table: room per object, repeats,
// wide triangle indices, the filter's objects.
#include "engine/physkit/phys_box_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_shape.h"
#include "tests/physkit/phys_mesh_fixture.h"

namespace {

struct TABLE {
    TABLE(int32_t maxObjects, int32_t capacity)
        : ids(size_t(maxObjects)), counts(size_t(maxObjects)), triangles(size_t(capacity))
    {
        table = physMESH_HIT_TABLE{0, ids.data(), counts.data(), 0, triangles.data(), maxObjects, capacity};
    }
    std::vector<uint16_t> ids, counts;
    std::vector<uint32_t> triangles;
    physMESH_HIT_TABLE table;
};

m3dOBOX AxisBox(const m3dV& corner, const m3dV& size)
{
    m3dOBOX box;
    box.corner = corner;
    box.axis[0] = m3dV{1, 0, 0};
    box.axis[1] = m3dV{0, 1, 0};
    box.axis[2] = m3dV{0, 0, 1};
    box.size[0] = size.x;
    box.size[1] = size.y;
    box.size[2] = size.z;
    return box;
}

class REFUSE_ONE : public cdtFILTER {
public:
    explicit REFUSE_ONE(const m3dOBJECT* refused) : refused(refused) {}
    bool AcceptObject(m3dOBJECT* object) override { return object != refused; }
    const m3dOBJECT* refused;
};

TEST(BoxQuery, TableKeepsWhatFitsPerObjectRepeatsAndWideIndices)
{
    TABLE t(4, 10);
    EXPECT_EQ(t.table.PerObjectCapacity(), 2);
    m3dOBJECT a, b;
    physMESH_HIT_COLLECTOR collector(nullptr, t.table);
    collector.ReportHit(&a, 9, 70000);
    collector.ReportHit(&a, 9, 70000);
    collector.ReportHit(&a, 9, 5);   // the object's block is full
    for (uint16_t id = 1; id <= 4; ++id)
        collector.ReportHit(&b, id, id);   // the fifth object finds no room
    ASSERT_EQ(t.table.objectCount, 4);
    EXPECT_EQ(t.ids[0], 9);
    EXPECT_EQ(t.counts[0], 2);
    EXPECT_EQ(t.table.GetTriangle(0, 0), 70000u);
    EXPECT_EQ(t.table.GetTriangle(0, 1), 70000u);
    EXPECT_EQ(t.ids[3], 3);
    EXPECT_EQ(t.table.GetTriangle(3, 0), 3u);
    EXPECT_EQ(t.table.GetTriangle(4, 0), 0u);
    // A refused object is not stored.
    TABLE r(4, 10);
    REFUSE_ONE filter(&a);
    physMESH_HIT_COLLECTOR refusing(&filter, r.table);
    refusing.ReportHit(&a, 1, 1);
    EXPECT_EQ(r.table.objectCount, 0);
    // A table without room stores nothing.
    TABLE none(0, 10);
    physMESH_HIT_COLLECTOR empty(nullptr, none.table);
    empty.ReportHit(&b, 1, 1);
    EXPECT_EQ(none.table.objectCount, 0);
}

TEST(BoxQuery, BoxOverAGridFindsTheTrianglesItTouches)
{
    m3dOBJECT grid;
    phystest::FillGrid(grid, 4, phystest::PLAIN16);
    bool used = false;
    const physSHAPE_PART part{&grid, 6};
    auto shape = physSHAPE::CreateMesh(&part, 1, nullptr, 0, used);
    ASSERT_NE(shape, nullptr);
    // A box over the inside of quad (1, 1) touches its two triangles only.
    TABLE t(1, 32);
    physCollectBoxMeshHits(*shape, AxisBox(m3dV{1.2f, -0.1f, 1.2f}, m3dV{0.6f, 0.2f, 0.6f}), t.table, nullptr);
    ASSERT_EQ(t.table.objectCount, 1);
    EXPECT_EQ(t.ids[0], 6);
    ASSERT_EQ(t.counts[0], 2);
    EXPECT_EQ(t.table.GetTriangle(0, 0) / 2, 5u);
    EXPECT_EQ(t.table.GetTriangle(0, 1) / 2, 5u);
    // Above the grid it touches nothing; with the capacity 10 over 4
    // objects a box over the whole grid keeps 2.
    TABLE above(1, 32);
    physCollectBoxMeshHits(*shape, AxisBox(m3dV{1.2f, 0.1f, 1.2f}, m3dV{0.6f, 0.2f, 0.6f}), above.table, nullptr);
    EXPECT_EQ(above.table.objectCount, 0);
    TABLE small(4, 10);
    physCollectBoxMeshHits(*shape, AxisBox(m3dV{-1, -1, -1}, m3dV{6, 2, 6}), small.table, nullptr);
    ASSERT_EQ(small.table.objectCount, 1);
    EXPECT_EQ(small.counts[0], 2);
}

TEST(BoxQuery, TriangleIndicesPast65535KeepTheirValue)
{
    m3dOBJECT grid;
    phystest::FillGrid(grid, 190, phystest::PLAIN32);   // 72,200 triangles
    bool used = false;
    const physSHAPE_PART part{&grid, 1};
    auto shape = physSHAPE::CreateMesh(&part, 1, nullptr, 0, used);
    ASSERT_NE(shape, nullptr);
    TABLE t(1, 8);
    // The inside of the last quad: triangles 72,198 and 72,199.
    physCollectBoxMeshHits(*shape, AxisBox(m3dV{189.2f, -0.1f, 189.2f}, m3dV{0.6f, 0.2f, 0.6f}), t.table, nullptr);
    ASSERT_EQ(t.table.objectCount, 1);
    ASSERT_EQ(t.counts[0], 2);
    EXPECT_EQ(t.table.GetTriangle(0, 0) + t.table.GetTriangle(0, 1), 72198u + 72199u);
}

}   // namespace
