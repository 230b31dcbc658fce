// One object as a geometry source, and the source iterators.
#include "engine/obj/obj_cell_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_query_buffers.h"
#include "engine/geom/cgm_grid.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_source_iterator.h"

namespace {

// faces triangles inside the unit cube at the origin (its corners as the
// vertices), the local box made from them.
void CubeFaces(m3dOBJECT& node, int32_t faces)
{
    // The bits of the vertex number give its corner: vertex 5 is binary 101, so it lies at (1, 0,
    // 1).
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(8));
    for (int32_t v = 0; v < 8; ++v)
        node.SetVertex(v, m3dV{float(v & 1), float((v >> 1) & 1), float((v >> 2) & 1)});
    ASSERT_TRUE(node.ResizeFaces(faces));
    // Face f takes corners f, f + 1 and f + 2, wrapped at 8: face 6 has 6, 7 and 0. From face 8 on
    // the triangles repeat, so any face count can be asked for without more vertices.
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(f, c, (f + c) % 8);
    // This comes last because the box is made from the vertices, and the source tests below are
    // answered from it.
    node.ComputeLocalBox(nullptr);
}

// Far from the cube: (50, 0.5, 0.5) looking away along +x.
const m3dV kFar{50.0f, 0.5f, 0.5f};
// Added to kFar it leads further from the cube, so a ray or segment along it can pass only where
// the box isn't consulted.
const m3dV kAway{1.0f, 0.0f, 0.0f};

TEST(ObjCellSource, FewFacesPassTheRayAndSegmentTestsWithoutGeometry)
{
    struct CASE {
        int32_t faces;
        bool skinned;
        bool ray, segment, box, sphere;
    };
    // With 7 faces the ray and segment tests pass unseen while the box and sphere tests still look
    // at the box; 8 faces is the first count where all four look. A skinned object passes all four
    // whatever its face count, which the 12 faces show.
    const CASE cases[] = {
        {7, false, true, true, false, false},
        {8, false, false, false, false, false},
        {12, true, true, true, true, true},
    };
    // The box surrounds kFar and lies some 48 units from the cube, so a true answer can't come
    // from an overlap.
    m3dBOX farBox;
    farBox.min = m3dV{49, 0, 0};
    farBox.max = m3dV{51, 1, 1};
    for (const CASE& c : cases) {
        m3dOBJECT node;
        CubeFaces(node, c.faces);
        if (c.skinned)
            node.flags |= m3dOBJ_SKIN;
        // The source is made once the skin flag is set, so it sees the node in its final state.
        objOBJECT_CELL_SOURCE source(&node);
        EXPECT_EQ(source.RayPrefilter(&node, kFar, kAway, 100.0f), c.ray) << c.faces;
        EXPECT_EQ(source.SegmentTest(&node, kFar, kFar + kAway * 10.0f, 0.5f), c.segment) << c.faces;
        EXPECT_EQ(source.BoxTest(&node, farBox), c.box) << c.faces;
        EXPECT_EQ(source.SphereTest(&node, kFar, 1.0f), c.sphere) << c.faces;
    }
}

TEST(ObjCellSource, TestsMeetTheBoxOfAnObjectWithManyFaces)
{
    m3dOBJECT node;
    CubeFaces(node, 12);
    objOBJECT_CELL_SOURCE source(&node);
    // A ray toward the cube within its length, and one that stops short.
    const m3dV toward{-1.0f, 0.0f, 0.0f};
    // The near side of the cube is about 49 units from kFar: a length of 100 reaches it, while 10
    // ends at x = 40.
    EXPECT_TRUE(source.RayPrefilter(&node, kFar, toward, 100.0f));
    EXPECT_FALSE(source.RayPrefilter(&node, kFar, toward, 10.0f));
    // A ray from inside meets it at 0.
    EXPECT_TRUE(source.RayPrefilter(&node, m3dV{0.5f, 0.5f, 0.5f}, kAway, 0.1f));
    // A segment of no length is a point test: inside, then outside.
    EXPECT_TRUE(source.SegmentTest(&node, m3dV{0.5f, 0.5f, 0.5f}, m3dV{0.5f, 0.5f, 0.5f}, 0.0f));
    // The corner (1, 1, 1) is about 3.46 away, less than the radius of 5, and the answer is still
    // false: a segment of no length ignores its radius.
    EXPECT_FALSE(source.SegmentTest(&node, m3dV{3, 3, 3}, m3dV{3, 3, 3}, 5.0f));
    // The radius of a longer segment counts.
    EXPECT_TRUE(source.SegmentTest(&node, m3dV{-1, 3, 0.5f}, m3dV{2, 3, 0.5f}, 2.5f));
    // The segment runs at y = 3, which is 2 above the top of the cube, so a radius of 2.5 reaches
    // it and 1.5 doesn't.
    EXPECT_FALSE(source.SegmentTest(&node, m3dV{-1, 3, 0.5f}, m3dV{2, 3, 0.5f}, 1.5f));
    m3dBOX near;
    // The box overlaps the cube only in its last tenth at the corner (1, 1, 1).
    near.min = m3dV{0.9f, 0.9f, 0.9f};
    near.max = m3dV{2, 2, 2};
    EXPECT_TRUE(source.BoxTest(&node, near));
    EXPECT_TRUE(source.SphereTest(&node, m3dV{2, 0.5f, 0.5f}, 1.5f));
    // The first sphere is 1 from the side x = 1 and reaches it with 1.5. This one is about 1.73
    // from the corner (1, 1, 1), so 1.2 falls short, although 1.2 would span the gap of 1 along
    // each single axis.
    EXPECT_FALSE(source.SphereTest(&node, m3dV{2, 2, 2}, 1.2f));
}

TEST(ObjCellSource, GroupsItemsAndBoxes)
{
    m3dOBJECT node;
    CubeFaces(node, 12);
    objOBJECT_CELL_SOURCE source(&node);
    EXPECT_EQ(source.GroupCount(), 1);
    // The source has one group, yet it answers any group number with its object.
    EXPECT_EQ(source.GroupObject(5), &node);
    EXPECT_EQ(source.ItemCount(0), 12);
    m3dBOX box;
    ASSERT_TRUE(source.ItemBox(0, box));
    // Face 0 has corners 0, 1 and 2: (0,0,0), (1,0,0), (0,1,0).
    EXPECT_FLOAT_EQ(box.max.x, 1.0f);
    EXPECT_FLOAT_EQ(box.max.y, 1.0f);
    EXPECT_FLOAT_EQ(box.max.z, 0.0f);
    EXPECT_FALSE(source.ItemBox(12, box));
    source.GetBounds(box);
    // The bounds are wider than the cube: its largest x is 1 and the bounds end at 1.01.
    EXPECT_NEAR(box.max.x, 1.01f, 1e-5f);

    // The face reads in world space (no matrix: as stored).
    m3dV corners[3], normal;
    ASSERT_TRUE(source.FaceTriangleNormal(&node, 0, corners, normal));
    EXPECT_FLOAT_EQ(corners[1].x, 1.0f);
    // Only the size of z is compared, so the test doesn't depend on which way the normal points.
    EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-5f);
    ASSERT_TRUE(source.FaceTriangle(&node, 0, corners));
    EXPECT_FLOAT_EQ(corners[2].y, 1.0f);
    EXPECT_TRUE(source.FaceNormal(&node, 0, normal));
    EXPECT_FALSE(source.FaceTriangle(&node, 12, corners));
    EXPECT_FALSE(source.FaceTriangle(nullptr, 0, corners));
    EXPECT_FALSE(source.ObjectTest(&node));
    // Bit 0x200 of the object's flags is enough to turn ObjectTest from false to true.
    node.flags |= 0x200;
    EXPECT_TRUE(source.ObjectTest(&node));

    m3dOBJECT empty;
    // An object without geometry counts no items and refuses face 0 instead of reading it.
    objOBJECT_CELL_SOURCE none(&empty);
    EXPECT_FALSE(none.ItemBox(0, box));
    EXPECT_EQ(none.ItemCount(0), 0);
}

// Face 0 lies in the plane z = 0 over (0,0) .. (1,1): a box through it,
// one holding it and one beside it.
TEST(ObjCellSource, TheItemTestKeepsFacesThatMeetTheShape)
{
    m3dOBJECT node;
    CubeFaces(node, 12);
    objOBJECT_CELL_SOURCE source(&node);
    // The first box cuts the plane well inside the triangle, as x + y is at most 0.4 there. The
    // third is over the triangle but stays above the plane, and the last one crosses the plane but
    // lies beside the triangle.
    const struct {
        m3dBOX shape;
        bool kept;
    } cases[] = {
        {{{0.1f, 0.1f, -0.5f}, {0.2f, 0.2f, 0.5f}}, true},
        {{{-1, -1, -1}, {2, 2, 2}}, true},
        {{{0.1f, 0.1f, 0.5f}, {0.2f, 0.2f, 0.9f}}, false},
        {{{3, 3, -1}, {4, 4, 1}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(source.ItemTest(0, c.shape), c.kept) << c.shape.min.x << " " << c.shape.min.z;
    EXPECT_FALSE(source.ItemTest(12, cases[1].shape));   // no such face
}

TEST(ObjSourceIterator, TheDefaultIteratorGivesGroupZeroAndEveryFace)
{
    m3dOBJECT node;
    CubeFaces(node, 12);
    objOBJECT_CELL_SOURCE source(&node);
    objSOURCE_ITERATOR* it = source.GetIterator();
    // The second argument of Begin is only kept, for the user of the iterator to read back.
    ASSERT_TRUE(it->Begin(&source, 7));
    EXPECT_EQ(it->argument, 7u);
    std::vector<int32_t> groups, items;
    // Each NextGroup opens a group whose items NextItem then gives; -1 ends the inner and the
    // outer walk alike.
    for (int32_t g = it->NextGroup(); g != -1; g = it->NextGroup()) {
        groups.push_back(g);
        for (int32_t i = it->NextItem(); i != -1; i = it->NextItem())
            items.push_back(i);
    }
    EXPECT_EQ(groups, std::vector<int32_t>{0});
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items.front(), 0);
    EXPECT_EQ(items.back(), 11);

    // The plain iterator gives one item of one group.
    objSOURCE_ITERATOR single;
    // The source has 12 faces, but the plain iterator doesn't ask it and gives just item 0.
    single.Begin(&source, 0);
    EXPECT_EQ(single.NextGroup(), 0);
    EXPECT_EQ(single.NextItem(), 0);
    EXPECT_EQ(single.NextItem(), -1);
    EXPECT_EQ(single.NextGroup(), -1);
}

// A source of several objects, for the filtered iterator.
class OBJECTS_SOURCE : public objCELL_INDEX {
public:
    int32_t GroupCount() const override { return int32_t(objects.size()); }
    m3dOBJECT* GroupObject(int32_t group) const override { return objects[size_t(group)]; }
    // This reads through the stored pointer, so an iterator must skip a null object before it
    // counts the items.
    int32_t ItemCount(int32_t group) const override { return objects[size_t(group)]->faceCount; }
    std::vector<m3dOBJECT*> objects;
};

// Refuses the objects whose node index is 3.
class REFUSE_THREE : public cdtFILTER {
public:
    bool AcceptObject(m3dOBJECT* object) override { return object->nodeIndex != 3; }
};

TEST(ObjSourceIterator, TheFilteredIteratorSkipsFacelessAndRefusedObjects)
{
    // "faceless" never gets geometry, so together with the null entry and the refused object there
    // are three different reasons to skip a group.
    m3dOBJECT a, faceless, refused, b;
    CubeFaces(a, 2);
    CubeFaces(refused, 2);
    CubeFaces(b, 3);
    a.nodeIndex = 10;
    faceless.nodeIndex = 11;
    refused.nodeIndex = 3;
    b.nodeIndex = 12;
    OBJECTS_SOURCE source;
    source.objects = {&a, nullptr, &faceless, &refused, &b};
    REFUSE_THREE filter;
    objFILTERED_SOURCE_ITERATOR it(filter);
    it.Begin(&source, 0);
    std::vector<int32_t> reported, counts;
    for (int32_t g = it.NextGroup(); g != -1; g = it.NextGroup()) {
        reported.push_back(g);
        int32_t n = 0;
        while (it.NextItem() != -1)
            ++n;
        counts.push_back(n);
    }
    // The iterator reports node indices and not positions in the source: the objects at 0 and 4
    // come out as 10 and 12.
    EXPECT_EQ(reported, (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(it.NextGroup(), -1);
}

// The candidates iterator answers, as groups, the ids a cell walk finds:
// a 2 x 1 x 1 grid whose cells list 3 and 1, 1 and 0.
TEST(ObjSourceIterator, TheCandidatesIteratorGivesTheIdsOfTheWalk)
{
    m3dOBJECT node;
    CubeFaces(node, 2);
    objOBJECT_CELL_SOURCE source(&node);
    // The source is itself a cell index, so the grid is set up directly on it.
    source.dims[0] = 2;
    source.dims[1] = source.dims[2] = 1;
    source.bounds = {{0, 0, 0}, {2, 1, 1}};
    source.cellSize = {1, 1, 1};
    ASSERT_TRUE(source.Resize(2, 4, 4, 0, 0));
    // Cell 0 owns ids 0 and 1 of the list, which are 3 and 1; cell 1 owns ids 2 and 3, which are 1
    // and 0.
    const int32_t ranges[3] = {0, 2, 4};
    const uint16_t ids[4] = {3, 1, 1, 0};
    for (int i = 0; i < 3; ++i)
        source.ranges[i] = ranges[i];
    for (int i = 0; i < 4; ++i)
        source.ids[i] = ids[i];

    const m3dGRID grid = source.GetGrid();
    // The box reaches past the grid on all sides, so both cells are visited.
    cgmGRID_BOX_VISITOR cells(grid, {{-1, -1, -1}, {3, 3, 3}});
    objCANDIDATE_SOURCE_ITERATOR it(cells);
    ASSERT_TRUE(it.Begin(&source, 0));
    std::vector<int32_t> groups;
    for (int32_t g = it.NextGroup(); g != -1; g = it.NextGroup()) {
        groups.push_back(g);
        // Each candidate starts over with both faces of the node, as the one object answers for
        // every group.
        EXPECT_EQ(it.NextItem(), 0);
        EXPECT_EQ(it.NextItem(), 1);
        EXPECT_EQ(it.NextItem(), -1);
    }
    // The candidates keep the order in which they were found, unsorted, and the 1 listed by both
    // cells appears once.
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 1, 0}));
    cdtFreeThreadCandidates();
}

}   // namespace
