#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/colgeom/cgm_wed.h"

namespace {

// A polygon mesh given as lists of vertex numbers.
class WED_MESH : public cgmWED_SYS {
public:
    WED_MESH(int32_t vertexCount, std::vector<std::vector<int32_t>> faces, float edgeCost = cgmWED_UNREACHED)
        : m_vertexCount(vertexCount), m_faces(std::move(faces)), m_edgeCost(edgeCost)
    {
    }
    ~WED_MESH() override { Clear(); }
    int32_t FaceCount() const override { return int32_t(m_faces.size()); }
    int32_t VertexCount() const override { return m_vertexCount; }
    int32_t FaceVertexCount(int32_t face) const override { return int32_t(m_faces[size_t(face)].size()); }
    int32_t FaceVertex(int32_t face, int32_t corner) const override { return m_faces[size_t(face)][size_t(corner)]; }
    float EdgeCost(const cgmWED_EDGE* edge) const override
    {
        return m_edgeCost == cgmWED_UNREACHED ? cgmWED_SYS::EdgeCost(edge) : m_edgeCost;
    }

private:
    int32_t m_vertexCount;
    std::vector<std::vector<int32_t>> m_faces;
    float m_edgeCost;
};

// A grid of cells x cells quads, two triangles each, wound alike.
WED_MESH* WedGrid(int32_t cells, float edgeCost = cgmWED_UNREACHED)
{
    std::vector<std::vector<int32_t>> faces;
    const int32_t row = cells + 1;
    for (int32_t j = 0; j < cells; ++j)
        for (int32_t i = 0; i < cells; ++i) {
            const int32_t a = j * row + i;
            faces.push_back({a, a + 1, a + row});
            faces.push_back({a + 1, a + row + 1, a + row});
        }
    return new WED_MESH(row * row, faces, edgeCost);
}

uint32_t WedFlagsOfAllEdges(const cgmWED_SYS& mesh)
{
    uint32_t flags = 0;
    for (int32_t e = 0; e < mesh.GetEdgeCount(); ++e)
        flags |= mesh.GetEdge(e)->flags;
    return flags;
}

// A closed consistently wound mesh (a tetrahedron): two faces per edge, no
// winding or sharing flag, nothing on a border.
TEST(CgmWed, ClosedConsistentMeshHasTwoFacesPerEdgeAndNoBorder)
{
    WED_MESH mesh(4, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}});
    ASSERT_EQ(mesh.Build(), 1);
    EXPECT_EQ(mesh.GetEdgeCount(), 6);
    EXPECT_EQ(mesh.Validate(), 1);
    for (int32_t e = 0; e < 6; ++e) {
        EXPECT_NE(mesh.GetEdge(e)->firstFace, nullptr);
        EXPECT_NE(mesh.GetEdge(e)->secondFace, nullptr);
    }
    mesh.MarkBorders(0);
    EXPECT_EQ(WedFlagsOfAllEdges(mesh), 0u);
    for (int32_t v = 0; v < 4; ++v)
        EXPECT_EQ(mesh.GetVertex(v)->flags, 0u);
    // A face's edges start with the closing edge.
    const cgmWED_EDGE* closing = mesh.GetFace(0)->edges[0];
    EXPECT_EQ(closing->from->index, 2);
    EXPECT_EQ(closing->to->index, 0);
    EXPECT_EQ(mesh.FindEdge(mesh.GetFace(0), 1, 0), mesh.GetFace(0)->edges[1]);
    EXPECT_EQ(mesh.FindEdge(mesh.GetFace(0), 1, 3), nullptr);
    int32_t from = -2, to = -2;
    mesh.FindCorners(mesh.GetFace(1), closing, from, to);
    EXPECT_EQ(from, -1);   // vertex 2 is not in face 1
    EXPECT_EQ(to, 0);
    cgmWED_FACE* around[8];
    EXPECT_EQ(cgmWED_SYS::CollectFaces(mesh.GetVertex(3), around, 8), 3);
    EXPECT_EQ(cgmWED_SYS::CollectFaces(mesh.GetVertex(3), around, 2), 2);
}

// Opposite windings set the winding flag; a third face on an edge sets the
// sharing flag, goes to the extra list and is its own neighbour there.
TEST(CgmWed, WindingAndSharedEdgeFlags)
{
    WED_MESH opposite(4, {{0, 1, 2}, {0, 1, 3}});
    ASSERT_EQ(opposite.Build(), 1);
    const cgmWED_EDGE* shared = cgmWED_SYS::EdgeTo(opposite.GetVertex(0), opposite.GetVertex(1));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->flags, cgmWED_WINDING);

    WED_MESH three(5, {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});
    ASSERT_EQ(three.Build(), 1);
    const cgmWED_EDGE* edge = cgmWED_SYS::EdgeTo(three.GetVertex(0), three.GetVertex(1));
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->flags, cgmWED_MANY_FACES);
    ASSERT_EQ(edge->extraFaces.size(), 1u);
    EXPECT_EQ(edge->extraFaces[0], three.GetFace(2));
    EXPECT_EQ(cgmWED_SYS::Neighbour(three.GetFace(2), edge), three.GetFace(2));
    EXPECT_EQ(cgmWED_SYS::Neighbour(three.GetFace(0), edge), three.GetFace(1));
    EXPECT_EQ(cgmWED_SYS::Neighbour(three.GetFace(1), edge), three.GetFace(0));
    cgmWED_FACE* around[8];
    EXPECT_EQ(cgmWED_SYS::CollectFaces(three.GetVertex(0), around, 8), 3);
}

// Borders: a lone triangle marks its 3 edges, 3 vertices and the face; in
// selection mode the edges between selected and other sides are marked.
TEST(CgmWed, BorderMarks)
{
    WED_MESH lone(3, {{0, 1, 2}});
    ASSERT_EQ(lone.Build(), 1);
    EXPECT_EQ(lone.GetEdgeCount(), 3);
    lone.MarkBorders(0);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lone.GetEdge(i)->flags, cgmWED_BORDER);
        EXPECT_EQ(lone.GetVertex(i)->flags, cgmWED_BORDER);
        EXPECT_EQ(lone.GetEdge(i)->secondFace, nullptr);
    }
    EXPECT_EQ(lone.GetFace(0)->flags, cgmWED_BORDER);

    // A square of two triangles, the first selected: all three of its edges
    // (two open, one toward the unselected face) are marked, the other
    // face's two open edges are not.
    WED_MESH square(4, {{0, 1, 2}, {2, 1, 3}});
    ASSERT_EQ(square.Build(), 1);
    square.GetFace(0)->flags |= cgmWED_SELECTED;
    square.MarkBorders(1);
    int32_t marked = 0;
    for (int32_t e = 0; e < square.GetEdgeCount(); ++e)
        marked += (square.GetEdge(e)->flags & cgmWED_BORDER) ? 1 : 0;
    EXPECT_EQ(marked, 3);
    EXPECT_TRUE(square.GetFace(1)->flags & cgmWED_BORDER);
    EXPECT_FALSE(square.GetVertex(3)->flags & cgmWED_BORDER);
    // BorderStep refuses the unmarked edge 1-3 at a marked end, allows a marked one.
    EXPECT_EQ(cgmWED_SYS::BorderStep(square.GetVertex(1), cgmWED_SYS::EdgeTo(square.GetVertex(1), square.GetVertex(3))),
              0);
    EXPECT_EQ(cgmWED_SYS::BorderStep(square.GetVertex(1), cgmWED_SYS::EdgeTo(square.GetVertex(1), square.GetVertex(2))),
              1);
}

// The default edge cost settles only the seeds; a unit cost gives hop
// counts, predecessors toward the seed and a subset bounds the pass.
TEST(CgmWed, DistancePasses)
{
    std::unique_ptr<WED_MESH> blocked(WedGrid(3));
    ASSERT_EQ(blocked->Build(), 1);
    cgmQUERY all;
    const int32_t seed = 0;
    EXPECT_EQ(blocked->VertexDistances(0, nullptr, 1, &seed, nullptr, all), 16);
    for (int32_t v = 0; v < 16; ++v) {
        EXPECT_EQ(blocked->GetVertex(v)->visitMark == blocked->GetPass(), v == 0) << v;
        EXPECT_EQ(blocked->GetVertex(v)->distance, v == 0 ? 0.0f : cgmWED_UNREACHED) << v;
    }
    EXPECT_EQ(blocked->FaceDistances(0, nullptr, 1, &seed, nullptr, all), 18);
    EXPECT_EQ(blocked->GetFace(1)->distance, cgmWED_UNREACHED);

    std::unique_ptr<WED_MESH> unit(WedGrid(3, 1.0f));
    ASSERT_EQ(unit->Build(), 1);
    EXPECT_EQ(unit->VertexDistances(0, nullptr, 1, &seed, nullptr, all), 16);
    // Grid edges: right, up and the diagonal from (i + 1, j) to (i, j + 1).
    EXPECT_EQ(unit->GetVertex(3)->distance, 3.0f);    // (3, 0)
    EXPECT_EQ(unit->GetVertex(12)->distance, 3.0f);   // (0, 3)
    EXPECT_EQ(unit->GetVertex(15)->distance, 6.0f);   // (3, 3): no diagonal toward it
    EXPECT_EQ(unit->GetVertex(0)->predecessor, nullptr);
    EXPECT_EQ(unit->GetVertex(1)->predecessor, unit->GetVertex(0));

    const int32_t subset[3] = {0, 1, 2};
    const float start = 5.0f;
    EXPECT_EQ(unit->VertexDistances(3, subset, 1, &seed, &start, all), 3);
    EXPECT_EQ(unit->GetVertex(2)->distance, 7.0f);
    EXPECT_NE(unit->GetVertex(3)->passMark, unit->GetPass());

    // A query that stops at the second vertex settled.
    struct STOP : cgmQUERY {
        int32_t seen = 0;
        int32_t VisitVertex(cgmWED_EDGE*, cgmWED_VERTEX*) override { return ++seen < 3 ? 1 : 0; }
    } stop;
    EXPECT_EQ(unit->VertexDistances(0, nullptr, 1, &seed, nullptr, stop), 0);
    const int32_t outside = 99;
    EXPECT_EQ(unit->VertexDistances(0, nullptr, 1, &outside, nullptr, all), 0);
}

// Face growth is breadth-first with depths, refused edges are not crossed,
// repeated seeds are taken once, and a refusing visit stops the pass.
TEST(CgmWed, GrowFacesAndComponents)
{
    // A strip of four triangles: 0-1-2-3 in a row of neighbours.
    WED_MESH strip(6, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}});
    ASSERT_EQ(strip.Build(), 1);
    cgmQUERY all;
    const int32_t seeds[3] = {0, 0, 7};
    EXPECT_EQ(strip.GrowFaces(3, seeds, all), 4);
    EXPECT_EQ(strip.GetFace(3)->distance, 3.0f);
    EXPECT_EQ(strip.GetFace(3)->predecessor, strip.GetFace(2));

    struct NO_CROSS : cgmQUERY {
        const cgmWED_EDGE* refused = nullptr;
        int32_t CrossFaceEdge(cgmWED_FACE*, cgmWED_EDGE* edge) override { return edge == refused ? 0 : 1; }
    } wall;
    wall.refused = cgmWED_SYS::EdgeTo(strip.GetVertex(2), strip.GetVertex(3));
    EXPECT_EQ(strip.GrowFaces(1, seeds, wall), 2);
    EXPECT_EQ(strip.FaceComponents(wall), 2);
    EXPECT_EQ(strip.GetFace(1)->component, 0);
    EXPECT_EQ(strip.GetFace(2)->component, 1);
    EXPECT_EQ(strip.FaceComponents(all), 1);

    struct STOP : cgmQUERY {
        int32_t VisitFace(cgmWED_EDGE* edge, cgmWED_FACE*) override { return edge ? 0 : 1; }
    } stop;
    EXPECT_EQ(strip.GrowFaces(1, seeds, stop), 0);

    // Two separate triangles and a vertex no face uses: three vertex
    // components; refusing every edge leaves each vertex alone.
    WED_MESH apart(7, {{0, 1, 2}, {3, 4, 5}});
    ASSERT_EQ(apart.Build(), 1);
    EXPECT_EQ(apart.VertexComponents(all), 3);
    EXPECT_EQ(apart.GetVertex(5)->component, 1);
    EXPECT_EQ(apart.GetVertex(6)->component, 2);
    EXPECT_EQ(apart.FaceComponents(all), 2);
    struct ALONE : cgmQUERY {
        int32_t CrossVertexEdge(cgmWED_VERTEX*, cgmWED_EDGE*) override { return 0; }
    } alone;
    EXPECT_EQ(apart.VertexComponents(alone), 7);
}

// The pass counter: the first pass is 1; past the largest int32 every mark
// is cleared and the numbering starts again at 1.
TEST(CgmWed, PassCounterWrapsByAnExplicitTest)
{
    WED_MESH square(4, {{0, 1, 2}, {2, 1, 3}});
    ASSERT_EQ(square.Build(), 1);
    square.NewPass();
    EXPECT_EQ(square.GetPass(), 1);
    square.SetPassCounter(INT32_MAX - 1);
    cgmQUERY all;
    const int32_t seed = 0;
    EXPECT_EQ(square.GrowFaces(1, &seed, all), 2);
    EXPECT_EQ(square.GetPass(), INT32_MAX);
    const cgmWED_EDGE* shared = cgmWED_SYS::EdgeTo(square.GetVertex(1), square.GetVertex(2));
    EXPECT_EQ(square.GetFace(1)->visitMark, INT32_MAX);
    EXPECT_EQ(shared->visitMark, INT32_MAX);
    square.NewPass();
    EXPECT_EQ(square.GetPass(), 1);
    EXPECT_EQ(square.GetFace(1)->visitMark, 0);
    EXPECT_EQ(shared->visitMark, 0);
    EXPECT_EQ(square.GrowFaces(1, &seed, all), 2);
}

// AddEdge: refused on a full slice or a vertex out of range; accepted
// edges survive the edge array moving (every link rewritten).
TEST(CgmWed, AddEdgeIsBoundByTheVertexSlices)
{
    WED_MESH lone(4, {{0, 1, 2}});
    ASSERT_EQ(lone.Build(), 1);
    EXPECT_EQ(lone.AddEdge(0, 1), 0);   // each corner's 2 entries are taken
    EXPECT_EQ(lone.AddEdge(0, 3), 0);   // vertex 3 has no corner, so no room
    EXPECT_EQ(lone.AddEdge(0, 9), 0);
    EXPECT_EQ(lone.GetEdgeCount(), 3);

    std::unique_ptr<WED_MESH> grid(WedGrid(20));
    ASSERT_EQ(grid->Build(), 1);
    const int32_t before = grid->GetEdgeCount();
    int32_t added = 0;
    for (int32_t j = 1; j < 20; ++j)
        for (int32_t i = 1; i + 2 < 20; i += 2)
            added += grid->AddEdge(j * 21 + i, j * 21 + i + 2);
    EXPECT_EQ(added, 19 * 9);
    EXPECT_EQ(grid->GetEdgeCount(), before + added);
    EXPECT_EQ(grid->Validate(), 1);
    for (int32_t f = 0; f < grid->GetFaceRecordCount(); ++f)
        for (int32_t k = 0; k < 3; ++k) {
            const cgmWED_EDGE* e = grid->GetFace(f)->edges[k];
            ASSERT_EQ(grid->GetEdge(e->index), e);
            EXPECT_TRUE(e->firstFace == grid->GetFace(f) || e->secondFace == grid->GetFace(f));
        }
    const cgmWED_EDGE* extra = grid->GetEdge(before);
    EXPECT_EQ(extra->firstFace, nullptr);
    EXPECT_EQ(extra->from, grid->GetVertex(22));

    // A reservation below the records held keeps them all.
    EXPECT_EQ(grid->Reserve(0, 0, 0), 1);
    EXPECT_EQ(grid->GetEdgeCount(), before + added);
    EXPECT_EQ(grid->Validate(), 1);
    const cgmWED_EDGE* closing = grid->GetFace(799)->edges[0];
    EXPECT_TRUE(closing->firstFace == grid->GetFace(799) || closing->secondFace == grid->GetFace(799));
}

// A corner outside the vertices or a face without corners fails the build
// and leaves the mesh empty.
TEST(CgmWed, BadFacesFailTheBuild)
{
    WED_MESH outside(3, {{0, 1, 2}, {0, 2, 3}});
    EXPECT_EQ(outside.Build(), 0);
    EXPECT_EQ(outside.GetEdgeCount(), 0);
    EXPECT_EQ(outside.GetFaceRecordCount(), 0);
    WED_MESH empty(3, {{0, 1, 2}, {}});
    EXPECT_EQ(empty.Build(), 0);
    EXPECT_STREQ(empty.Name(), "unnamed");
}

}   // namespace
