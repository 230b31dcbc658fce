#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "engine/geom/obj_weld.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

struct WE_VERTEX {
    m3dV position;
    m3dV2 uv = {0, 0};
    uint32_t colour = 0xFF808080u;
    m3dV normal = {0, 1, 0};
};

// A mesh of the given vertices (positions, texture set 0, 4-byte set 0 and
// normals) and faces, with one part per {first face, face count} entry.
void WeMesh(m3dOBJECT& node, const std::vector<WE_VERTEX>& vertices, const std::vector<int32_t>& faces,
            const std::vector<std::array<int32_t, 2>>& parts, bool faces32 = false)
{
    const int32_t count = int32_t(vertices.size());
    node.CreateGeometry();
    if (faces32)
        node.SetFormatFlags(m3dFMT_FACES32);
    ASSERT_TRUE(node.ResizePositions(count));
    ASSERT_TRUE(node.ResizeTexCoordSet(0, count));
    ASSERT_TRUE(node.ResizeIntSet(0, count));
    ASSERT_TRUE(node.ResizeNormals(count));
    for (int32_t v = 0; v < count; ++v) {
        node.SetVertex(v, vertices[size_t(v)].position);
        node.SetTexCoord(0, v, vertices[size_t(v)].uv);
        node.SetIntSetValue(0, v, vertices[size_t(v)].colour);
        node.SetNormal(v, vertices[size_t(v)].normal);
    }
    const int32_t faceCount = int32_t(faces.size() / 3);
    ASSERT_TRUE(node.ResizeFaces(faceCount));
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(f, c, faces[size_t(f) * 3 + size_t(c)]);
    if (parts.empty())
        return;
    m3dGEOM_PARTS* table = node.NewParts();
    table->Resize(int32_t(parts.size()));
    for (size_t p = 0; p < parts.size(); ++p) {
        table->items[p]->firstFace = uint16_t(parts[p][0]);
        table->items[p]->faceCount = uint16_t(parts[p][1]);
    }
    node.UpdatePartVertexRanges();
}

// Every face as its three corner positions in corner order, turned to
// start at its least corner (the face order may rotate a face, which keeps
// its winding), sorted: the triangles a welding must keep (whatever the
// face order).
std::vector<std::array<float, 9>> WeTriangles(const m3dOBJECT& node, int32_t first, int32_t count)
{
    std::vector<std::array<float, 9>> out;
    for (int32_t f = first; f < first + count; ++f) {
        std::array<float, 9> t{};
        for (int32_t c = 0; c < 3; ++c) {
            m3dV p = {-1, -1, -1};
            node.GetVertex(node.GetFaceVertexIndex(f, c), p);
            t[size_t(c) * 3] = p.x;
            t[size_t(c) * 3 + 1] = p.y;
            t[size_t(c) * 3 + 2] = p.z;
        }
        std::array<float, 9> least = t;
        for (size_t r = 1; r < 3; ++r) {
            std::array<float, 9> turned{};
            std::rotate_copy(t.begin(), t.begin() + ptrdiff_t(r) * 3, t.end(), turned.begin());
            least = std::min(least, turned);
        }
        out.push_back(least);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the indices of faces first .. first + count - 1 name their
// vertices in order of first use starting at base (each new one the next).
bool WeNumberedByFirstUse(const m3dOBJECT& node, int32_t first, int32_t count, int32_t base)
{
    int32_t next = base;
    for (int32_t f = first; f < first + count; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = node.GetFaceVertexIndex(f, c);
            if (v == next)
                ++next;
            else if (v < base || v > next)
                return false;
        }
    return true;
}

// Two triangles over a unit square sharing the edge (1, 0, 0)-(0, 0, 1),
// each corner with a vertex of its own: corners 1 and 2 of face 0 lie on
// corners 1 and 0 of face 1.
std::vector<WE_VERTEX> WeSquareCorners()
{
    const m3dV a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 0, 1}, d = {1, 0, 1};
    std::vector<WE_VERTEX> out(6);
    const m3dV positions[6] = {a, b, c, c, b, d};
    for (int32_t i = 0; i < 6; ++i) {
        out[size_t(i)].position = positions[i];
        out[size_t(i)].uv = {positions[i].x, positions[i].z};
    }
    return out;
}

TEST(ObjWeld, TwoFacesSharingAnEdgeShareBothEdgeVertices)
{
    m3dOBJECT node;
    WeMesh(node, WeSquareCorners(), {0, 1, 2, 3, 4, 5}, {{0, 2}});
    const auto before = WeTriangles(node, 0, 2);

    ASSERT_TRUE(objWeldObject(&node));
    EXPECT_EQ(node.vertexCount, 4);
    ASSERT_EQ(node.faceCount, 2);
    std::set<int32_t> face0, face1;
    for (int32_t c = 0; c < 3; ++c) {
        face0.insert(node.GetFaceVertexIndex(0, c));
        face1.insert(node.GetFaceVertexIndex(1, c));
    }
    std::vector<int32_t> shared;
    std::set_intersection(face0.begin(), face0.end(), face1.begin(), face1.end(), std::back_inserter(shared));
    EXPECT_EQ(shared.size(), 2u);
    EXPECT_EQ(WeTriangles(node, 0, 2), before);
    EXPECT_TRUE(WeNumberedByFirstUse(node, 0, 2, 0));
    const m3dGEOM_PART& part = *node.GetParts()->items[0];
    EXPECT_EQ(part.firstVertex, 0);
    EXPECT_EQ(part.vertexCount, 4);
    // The attributes travelled with the vertices.
    for (int32_t v = 0; v < node.vertexCount; ++v) {
        m3dV p;
        m3dV2 uv;
        ASSERT_TRUE(node.GetVertex(v, p));
        ASSERT_TRUE(node.GetStreamElem(0, v, uv));
        EXPECT_FLOAT_EQ(uv.u, p.x);
        EXPECT_FLOAT_EQ(uv.v, p.z);
    }
}

// The two edge corners of the second face changed by one attribute: within
// the limits they are still shared (4 vertices), beyond them not (6), and
// the counter of that attribute says why.
TEST(ObjWeld, CoincidentCornersShareOnlyWhenEveryAttributeAgrees)
{
    struct CASE {
        const char* name;
        std::function<void(WE_VERTEX&)> change;
        int32_t vertices;
        int32_t objWELD_REJECTS::*counter;
    };
    const CASE cases[] = {
        {"texture coordinates 0.002 apart", [](WE_VERTEX& v) { v.uv.u += 0.002f; }, 6, &objWELD_REJECTS::texCoord},
        {"texture coordinates 0.0005 apart", [](WE_VERTEX& v) { v.uv.v += 0.0005f; }, 4, nullptr},
        {"colours 3 apart", [](WE_VERTEX& v) { v.colour += 0x300; }, 6, &objWELD_REJECTS::colour},
        {"colours 2 apart", [](WE_VERTEX& v) { v.colour -= 0x20000; }, 4, nullptr},
        {"normals 0.005 apart", [](WE_VERTEX& v) { v.normal.x += 0.005f; }, 6, &objWELD_REJECTS::normal},
        {"normals 0.003 apart", [](WE_VERTEX& v) { v.normal.z += 0.003f; }, 4, nullptr},
        {"positions 0.0008 apart", [](WE_VERTEX& v) { v.position.y += 0.0008f; }, 4, nullptr},
        {"positions 0.002 apart", [](WE_VERTEX& v) { v.position.y += 0.002f; }, 6, nullptr},
    };
    // The same answers with the attributes in streams of their own and in
    // one interleaved vertex (the comparison reads either directly).
    for (const bool interleaved : {false, true})
        for (const CASE& test : cases) {
            SCOPED_TRACE(test.name);
            SCOPED_TRACE(interleaved ? "interleaved" : "own streams");
            std::vector<WE_VERTEX> vertices = WeSquareCorners();
            test.change(vertices[3]);
            test.change(vertices[4]);
            m3dOBJECT node;
            WeMesh(node, vertices, {0, 1, 2, 3, 4, 5}, {{0, 2}});
            if (interleaved) {
                ASSERT_TRUE(node.InterleaveStreams());
                ASSERT_EQ(node.GetStream(m3dSTREAM_TEXCOORD0), nullptr);
            }
            ASSERT_TRUE(objWeldObject(&node));
            EXPECT_EQ(node.vertexCount, test.vertices);
            EXPECT_EQ(node.GetParts()->items[0]->vertexCount, test.vertices);
            if (test.counter) {
                EXPECT_EQ(objGetWeldRejects().*test.counter, 2);
            }
            // The attributes travelled with the vertices.
            for (int32_t f = 0; f < 2; ++f)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v = node.GetFaceVertexIndex(f, c);
                    m3dV p;
                    m3dV2 uv;
                    ASSERT_TRUE(node.GetVertex(v, p));
                    ASSERT_TRUE(node.GetStreamElem(0, v, uv));
                    EXPECT_NEAR(uv.u, p.x, 0.01f);
                    EXPECT_NEAR(uv.v, p.z, 0.01f);
                    EXPECT_EQ(node.GetIntSetValue(0, v) & 0xFF0000FFu, 0xFF000080u);
                }
        }
}

TEST(ObjWeld, SkinnedCornersShareOnlyWithEqualBonesAndCloseWeights)
{
    struct CASE {
        int32_t bone;
        float weight;
        int32_t vertices;
    };
    for (const CASE& test : {CASE{7, 0.5f, 4}, CASE{7, 0.505f, 4}, CASE{7, 0.52f, 6}, CASE{8, 0.5f, 6}}) {
        SCOPED_TRACE(testing::Message() << "bone " << test.bone << " weight " << test.weight);
        m3dOBJECT node;
        WeMesh(node, WeSquareCorners(), {0, 1, 2, 3, 4, 5}, {{0, 2}});
        node.flags |= m3dOBJ_SKIN;
        ASSERT_TRUE(node.ResizeSkinStreams(6));
        for (int32_t v = 0; v < 6; ++v) {
            const bool changed = v == 3 || v == 4;
            ASSERT_TRUE(node.SetBoneIndex(v, 0, changed ? test.bone : 7));
            ASSERT_TRUE(node.SetBoneWeight(v, 0, changed ? test.weight : 0.5f));
            ASSERT_TRUE(node.SetBoneIndex(v, 1, 2));
            ASSERT_TRUE(node.SetBoneWeight(v, 1, 0.5f));
        }
        ASSERT_TRUE(objWeldObject(&node));
        EXPECT_EQ(node.vertexCount, test.vertices);
        for (int32_t v = 0; v < node.vertexCount; ++v)
            EXPECT_EQ(node.GetBoneIndex(v, 1), 2);
    }
}

// Five triangles apart from each other: nothing to share, every face stays,
// the vertices numbered by first use in the new face order.
TEST(ObjWeld, PartOfDistinctVerticesKeepsItsFacesNumberedByFirstUse)
{
    std::vector<WE_VERTEX> vertices;
    std::vector<int32_t> faces;
    for (int32_t t = 0; t < 5; ++t)
        for (int32_t c = 0; c < 3; ++c) {
            WE_VERTEX v;
            v.position = {float(t) * 10.0f + float(c), float(c == 2), 0};
            vertices.push_back(v);
            // Corners listed out of order so that the input is not already
            // numbered by first use.
            faces.push_back(int32_t(vertices.size()) - 1);
        }
    std::reverse(faces.begin(), faces.end());
    m3dOBJECT node;
    WeMesh(node, vertices, faces, {{0, 5}});
    const auto before = WeTriangles(node, 0, 5);

    ASSERT_TRUE(objWeldObject(&node));
    EXPECT_EQ(node.faceCount, 5);
    EXPECT_EQ(node.vertexCount, 15);
    EXPECT_EQ(WeTriangles(node, 0, 5), before);
    EXPECT_TRUE(WeNumberedByFirstUse(node, 0, 5, 0));
}

// A 6 x 6 grid of squares with its faces in a scattered order: the faces are
// reordered for the vertex cache, and the numbering follows the new order.
TEST(ObjWeld, ScatteredGridIsWeldedAndNumberedByFirstUseInTheNewOrder)
{
    std::vector<WE_VERTEX> vertices;
    std::vector<int32_t> faces;
    std::vector<std::array<m3dV, 3>> triangles;
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 6; ++j) {
            const float x = float(i), z = float(j);
            triangles.push_back({m3dV{x, 0, z}, m3dV{x + 1, 0, z}, m3dV{x, 0, z + 1}});
            triangles.push_back({m3dV{x, 0, z + 1}, m3dV{x + 1, 0, z}, m3dV{x + 1, 0, z + 1}});
        }
    // Every 7th triangle in turn (7 and 72 share no factor).
    for (size_t k = 0; k < triangles.size(); ++k)
        for (const m3dV& corner : triangles[(k * 7) % triangles.size()]) {
            WE_VERTEX v;
            v.position = corner;
            faces.push_back(int32_t(vertices.size()));
            vertices.push_back(v);
        }
    m3dOBJECT node;
    WeMesh(node, vertices, faces, {{0, 72}});
    const auto before = WeTriangles(node, 0, 72);

    ASSERT_TRUE(objWeldObject(&node));
    EXPECT_EQ(node.vertexCount, 49);
    EXPECT_EQ(WeTriangles(node, 0, 72), before);
    EXPECT_TRUE(WeNumberedByFirstUse(node, 0, 72, 0));
}

// Parts never share: the same square twice at the same place in two parts
// gives each part its own run of 4 vertices, the second after the first.
// Faces no part holds are welded on their own after the parts.
TEST(ObjWeld, EveryPartOwnsARunOfVertices)
{
    std::vector<WE_VERTEX> vertices = WeSquareCorners();
    const std::vector<WE_VERTEX> square = WeSquareCorners();
    vertices.insert(vertices.end(), square.begin(), square.end());
    vertices.insert(vertices.end(), square.begin(), square.end());
    std::vector<int32_t> faces;
    for (int32_t i = 0; i < 18; ++i)
        faces.push_back(i);
    // Part 0 holds faces 2-3, part 1 faces 0-1; faces 4-5 belong to none.
    m3dOBJECT node;
    WeMesh(node, vertices, faces, {{2, 2}, {0, 2}});
    const auto before = WeTriangles(node, 0, 6);

    ASSERT_TRUE(objWeldObject(&node));
    EXPECT_EQ(node.vertexCount, 12);
    EXPECT_EQ(WeTriangles(node, 0, 6), before);
    const m3dGEOM_PARTS& parts = *node.GetParts();
    EXPECT_EQ(parts.items[0]->firstVertex, 0);
    EXPECT_EQ(parts.items[0]->vertexCount, 4);
    EXPECT_EQ(parts.items[1]->firstVertex, 4);
    EXPECT_EQ(parts.items[1]->vertexCount, 4);
    EXPECT_TRUE(WeNumberedByFirstUse(node, 2, 2, 0));
    EXPECT_TRUE(WeNumberedByFirstUse(node, 0, 2, 4));
    EXPECT_TRUE(WeNumberedByFirstUse(node, 4, 2, 8));
}

TEST(ObjWeld, OverlappingPartsAreRefusedUnchanged)
{
    m3dOBJECT node;
    WeMesh(node, WeSquareCorners(), {0, 1, 2, 3, 4, 5}, {{0, 2}, {1, 1}});
    EXPECT_FALSE(objWeldObject(&node));
    EXPECT_EQ(node.vertexCount, 6);
    EXPECT_EQ(node.GetFaceVertexIndex(1, 2), 5);
}

// The tree is welded in pre-order and stops at the first object that cannot
// be expanded; the objects before it keep their new buffers.
TEST(ObjWeld, TreeStopsAtTheFirstFailure)
{
    m3dOBJECT root, first, failing, last;
    for (m3dOBJECT* node : {&root, &first, &failing, &last})
        WeMesh(*node, WeSquareCorners(), {0, 1, 2, 3, 4, 5}, {{0, 2}});
    m3dOBJECT::LinkToParent(&first, &root);
    m3dOBJECT::LinkToParent(&failing, &root);
    m3dOBJECT::LinkToParent(&last, &root);
    // Another node borrows its buffers: they may not be rewritten.
    failing.flags |= m3dOBJ_LENDS;

    EXPECT_FALSE(objWeldTree(&root, 0.0f));
    EXPECT_EQ(root.vertexCount, 4);
    EXPECT_EQ(first.vertexCount, 4);
    EXPECT_EQ(failing.vertexCount, 6);
    EXPECT_EQ(last.vertexCount, 6);

    failing.flags &= ~m3dOBJ_LENDS;
    EXPECT_TRUE(objWeldTree(&root, 0.0f));
    EXPECT_EQ(failing.vertexCount, 4);
    EXPECT_EQ(last.vertexCount, 4);
}

// An indexed mesh welds as if every corner had a vertex of its own: two
// corners of one vertex share it unless an attribute of it is not a number
// (then it is counted as a reject), a vertex no face uses does not chain
// the weld groups of its neighbours (c and c' lie 0.0016 apart, the unused
// vertex between them), and a corner naming no vertex is refused; with
// 16-bit and 32-bit faces.
TEST(ObjWeld, IndexedMeshWeldsLikeOneVertexPerCorner)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto at = [](float x, float z) {
        WE_VERTEX v;
        v.position = {x, 0, z};
        return v;
    };
    struct CASE {
        const char* name;
        std::vector<WE_VERTEX> vertices;
        std::vector<int32_t> faces;
        bool welded;
        int32_t vertexCount;   // after the weld
        int32_t texCoordRejects;
    };
    std::vector<WE_VERTEX> notNumber = {at(0, 0), at(1, 0), at(0, 1), at(1, 1)};
    notNumber[2].uv.u = nan;
    const CASE cases[] = {
        {"shared vertices", {at(0, 0), at(1, 0), at(0, 1), at(1, 1)}, {0, 1, 2, 2, 1, 3}, true, 4, 0},
        {"texture coordinate not a number", notNumber, {0, 1, 2, 2, 1, 3}, true, 5, 1},
        {"unused vertex between c and c'",
         {at(0, 0), at(1, 0), at(0, 1), at(0.0016f, 1), at(0.0008f, 1), at(1, 1)},
         {0, 1, 2, 3, 1, 5},
         true,
         5,
         0},
        {"corner naming no vertex", {at(0, 0), at(1, 0), at(0, 1), at(1, 1)}, {0, 1, 2, 2, 1, 4}, false, 4, 0},
    };
    for (const CASE& test : cases)
        for (const bool faces32 : {false, true}) {
            SCOPED_TRACE(test.name);
            SCOPED_TRACE(faces32 ? "32-bit faces" : "16-bit faces");
            m3dOBJECT node;
            WeMesh(node, test.vertices, test.faces, {{0, 2}}, faces32);
            ASSERT_EQ(node.HasAnyFlag64(m3dFMT_FACES32), faces32);
            const auto before = WeTriangles(node, 0, 2);
            EXPECT_EQ(objWeldObject(&node), test.welded);
            EXPECT_EQ(WeTriangles(node, 0, 2), before);
            EXPECT_EQ(node.vertexCount, test.vertexCount);
            EXPECT_EQ(objGetWeldRejects().texCoord, test.texCoordRejects);
            if (test.welded) {
                EXPECT_TRUE(WeNumberedByFirstUse(node, 0, 2, 0));
            } else {
                EXPECT_EQ(node.GetFaceVertexIndex(1, 2), 4);
            }
        }
}

}   // namespace
