#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// A mesh of the given positions and faces, texture sets as listed (each
// vertex's set s coordinates are its x and y plus s).
void NmMesh(m3dOBJECT& node, const std::vector<m3dV>& positions, const std::vector<int32_t>& faces,
            const std::vector<int32_t>& texSets = {})
{
    const int32_t n = int32_t(positions.size());
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(n));
    for (int32_t v = 0; v < n; ++v)
        node.SetVertex(v, positions[size_t(v)]);
    for (const int32_t set : texSets) {
        ASSERT_TRUE(node.ResizeTexCoordSet(set, n));
        for (int32_t v = 0; v < n; ++v)
            node.SetTexCoord(set, v, {positions[size_t(v)].x + float(set), positions[size_t(v)].y});
    }
    ASSERT_TRUE(node.ResizeFaces(int32_t(faces.size() / 3)));
    for (size_t i = 0; i < faces.size(); ++i)
        node.SetFaceVertexIndex(int32_t(i / 3), int32_t(i % 3), faces[i]);
}

m3dV NmNormal(const m3dOBJECT& node, int32_t v)
{
    m3dV n = {-9, -9, -9};
    EXPECT_TRUE(node.GetNormal(v, n));
    return n;
}

// Two triangles sharing the hinge (0, 0, 0)-(1, 0, 0): the first faces +y,
// the second is turned down about the hinge by `fold` degrees.
std::vector<m3dV> NmHinge(float fold)
{
    const float r = fold * 3.14159265f / 180.0f;
    return {{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}, {0.5f, std::sin(r), -std::cos(r)}};
}
const std::vector<int32_t> kNmHingeFaces = {0, 2, 1, 1, 3, 0};

// The smoothing angle comes from the "shading_discontinuity" block, 45
// degrees without the block or its key: a fold of 50 degrees stays hard
// (the hinge vertex takes the second face's flat normal, its last corner)
// unless the angle is wider.
TEST(M3dObjectNormals, SmoothingAngleFromThePropertyText)
{
    struct CASE {
        const char* name;
        const char* properties;
        float hingeTilt;   // degrees between the hinge vertex's normal and +y
    };
    const CASE cases[] = {
        {"no block", "", 50.0f},
        {"block without angle", "shading_discontinuity\nweight\n2\n", 50.0f},
        {"angle 60", "other\nangle\n10\n\nshading_discontinuity\nangle\n60\n", 25.0f},
        {"angle 30", "shading_discontinuity\nangle\n30\n", 50.0f},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.name);
        m3dOBJECT node;
        NmMesh(node, NmHinge(50.0f), kNmHingeFaces);
        node.properties = test.properties;
        ASSERT_TRUE(node.BuildTangentSpace());
        const m3dV up = {0, 1, 0};
        EXPECT_NEAR(m3dV::AngleDeg(NmNormal(node, 0), up), test.hingeTilt, 0.05f);
        EXPECT_NEAR(m3dV::AngleDeg(NmNormal(node, 2), up), 0.0f, 0.05f);
    }
}

// Stored normals are kept and the tangents made perpendicular to them;
// texture sets 0 and 2 give wide sets 0 and 2 (not 1), and the layers
// reading set 2 or set 0 get that tangent set.
TEST(M3dObjectNormals, TangentFramesForEachTextureSetAgainstStoredNormals)
{
    m3dOBJECT node;
    NmMesh(node, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}, {0, 2});
    ASSERT_TRUE(node.ResizeNormals(4));
    const m3dV tilted = {0, 0.6f, 0.8f};
    for (int32_t v = 0; v < 4; ++v)
        node.SetNormal(v, tilted);
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(1);
    parts->items[0]->faceCount = 2;
    vidMTL_LAYER reads2, reads0, reads1;
    reads2.kind = vidMTL_BASE;
    reads2.setA0 = 2;
    reads0.kind = vidMTL_LM;
    reads0.setA1 = 0;
    reads1.kind = vidMTL_LM;
    reads1.setA0 = 1;
    parts->items[0]->layers.Add(reads2);
    parts->items[0]->layers.Add(reads0);
    parts->items[0]->layers.Add(reads1);

    ASSERT_TRUE(node.BuildTangentSpace());
    for (int32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(NmNormal(node, v).y, tilted.y);
        EXPECT_EQ(NmNormal(node, v).z, tilted.z);
        for (const int32_t set : {0, 2}) {
            float frame[4];
            ASSERT_TRUE(node.GetVec4(set, v, frame));
            const m3dV t = {frame[0], frame[1], frame[2]};
            EXPECT_NEAR(m3dV::Dot(t, tilted), 0.0f, 1e-5f);
            EXPECT_NEAR(t.x, 1.0f, 1e-5f);   // u runs along x
            EXPECT_EQ(frame[3], 1.0f);
        }
        float frame[4];
        EXPECT_FALSE(node.GetVec4(1, v, frame));
    }
    const vidMTL_LAYERS& layers = node.GetParts()->items[0]->layers;
    EXPECT_EQ(layers[0].setC0, 2);
    EXPECT_EQ(layers[1].setC0, 0);
    EXPECT_EQ(layers[2].setC0, -1);
}

// Face normals from stored positions, unit and unnormalised; vertex sums
// and normals, a vertex no face uses keeping zero; EnsureNormals makes the
// stream only when there is none.
TEST(M3dObjectNormals, FaceAndVertexNormals)
{
    m3dOBJECT node;
    NmMesh(node, {{0, 0, 0}, {2, 0, 0}, {0, 0, -2}, {0, 2, 0}, {7, 7, 7}}, {0, 1, 2, 0, 1, 3});
    m3dV face[2], vectors[2];
    ASSERT_TRUE(node.GetFaceNormals(face, true));
    ASSERT_TRUE(node.GetFaceNormalVectors(vectors, true));
    EXPECT_NEAR(face[0].y, 1.0f, m3dRSQRT_ERROR * 4);
    EXPECT_NEAR(face[1].z, 1.0f, m3dRSQRT_ERROR * 4);
    EXPECT_EQ(vectors[0].y, 4.0f);
    EXPECT_EQ(vectors[1].z, 4.0f);

    std::vector<m3dV> sums(5), normals(5);
    node.SumVertexNormals(sums.data());
    EXPECT_NEAR(sums[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(sums[0].z, 1.0f, 1e-5f);
    node.GetVertexNormals(normals.data());
    EXPECT_NEAR(normals[0].y, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(normals[4].x, 0.0f);
    EXPECT_EQ(normals[4].y, 0.0f);
    EXPECT_EQ(normals[4].z, 0.0f);

    m3dV probe;
    EXPECT_FALSE(node.GetNormal(0, probe));
    node.EnsureNormals();
    EXPECT_NEAR(NmNormal(node, 0).z, std::sqrt(0.5f), 1e-5f);
    node.SetNormal(0, {0, 3, 0});
    node.EnsureNormalSums();   // the stream exists: unchanged
    EXPECT_EQ(NmNormal(node, 0).y, 3.0f);

    EXPECT_FALSE(m3dOBJECT().GetFaceNormals(face, true));
}

// FlipWinding swaps the last two corners; twice restores the faces. The
// tree forms reach every node with geometry.
TEST(M3dObjectNormals, FlipWindingAndTreeForms)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* child = m3dOBJECT::Create();
    m3dOBJECT* bare = m3dOBJECT::Create();
    root->AddChild(bare);
    bare->AddChild(child);
    NmMesh(*root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    NmMesh(*child, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 2, 1, 1, 2, 3}, {0});
    m3dOBJECT::FlipWindingTree(root);
    EXPECT_EQ(root->GetFaceVertexIndex(0, 1), 2);
    EXPECT_EQ(child->GetFaceVertexIndex(1, 2), 2);
    child->FlipWinding();
    EXPECT_EQ(child->GetFaceVertexIndex(1, 1), 2);
    EXPECT_EQ(child->GetFaceVertexIndex(1, 2), 3);

    m3dOBJECT::EnsureNormalsTree(root, [](const m3dOBJECT* node, int32_t) { return node->vertexCount == 3; });
    m3dV probe;
    EXPECT_TRUE(root->GetNormal(0, probe));
    EXPECT_FALSE(child->GetNormal(0, probe));
    ASSERT_TRUE(m3dOBJECT::BuildTangentSpaceTree(root));
    EXPECT_NEAR(NmNormal(*child, 3).y, 1.0f, 1e-5f);
    float frame[4];
    EXPECT_TRUE(child->GetVec4(0, 0, frame));
    m3dOBJECT::DeleteTree(root);
}

// RenormalizeNormals scales by the raw estimate (within its error) and
// leaves a zero normal alone rather than making it not a number.
TEST(M3dObjectNormals, RenormalizeWithTheRawEstimate)
{
    m3dOBJECT node;
    NmMesh(node, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ASSERT_TRUE(node.ResizeNormals(3));
    node.SetNormal(0, {0, 3, 4});
    node.SetNormal(1, {0, 0, 0});
    node.SetNormal(2, {0.0f, 0.0f, 1.02f});
    node.RenormalizeNormals();
    EXPECT_NEAR(NmNormal(node, 0).Length(), 1.0f, 2 * m3dRSQRT_ESTIMATE_ERROR);
    EXPECT_NEAR(NmNormal(node, 0).y, 0.6f, 2 * m3dRSQRT_ESTIMATE_ERROR);
    EXPECT_EQ(NmNormal(node, 1).LengthSq(), 0.0f);
    EXPECT_NEAR(NmNormal(node, 2).z, 1.0f, 2 * m3dRSQRT_ESTIMATE_ERROR);
}

}   // namespace
