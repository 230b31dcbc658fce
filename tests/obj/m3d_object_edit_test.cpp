/*
 * Exercises edits made to a mesh node in place, such as appending faces, renumbering and unwelding
 * vertices and tidying streams, along with queries on its faces and open edges and the hooks
 * attached to it. The helper meshes write the vertex number into the position, the texture
 * coordinate and the colour, so after an edit each vertex tells where it came from. A test builds
 * such a mesh, edits it and reads back faces, streams and parts; where an edit is refused, it
 * checks that the node stayed as it was. The hook tests count destroyed hooks to show who owns one
 * at each point.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// A mesh of the given faces (three vertex indices each) over vertexCount
// vertices at (v, 10 v, 0), texture coordinates (v, 0) in set 0 and the
// colour 0xFF000000 | v in 4-byte set 0. One part over every face whose
// base layer names texture set 0 and 4-byte set 0, unless parts is 0.
void EdMesh(m3dOBJECT& node, int32_t vertexCount, const std::vector<int32_t>& faces, int32_t parts = 1)
{
    // A failed ASSERT leaves just this helper, not the test that called it, and the test then goes
    // on with a half-built mesh.
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(vertexCount));
    ASSERT_TRUE(node.ResizeTexCoordSet(0, vertexCount));
    ASSERT_TRUE(node.ResizeIntSet(0, vertexCount));
    for (int32_t v = 0; v < vertexCount; ++v) {
        // These points all lie on one line, so the triangles have no area. Tests that need real
        // triangles set their own positions afterwards.
        node.SetVertex(v, m3dV{float(v), 10.0f * float(v), 0});
        node.SetTexCoord(0, v, m3dV2{float(v), 0});
        node.SetIntSetValue(0, v, 0xFF000000u | uint32_t(v));
    }
    const int32_t faceCount = int32_t(faces.size() / 3);
    ASSERT_TRUE(node.ResizeFaces(faceCount));
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(f, c, faces[size_t(f) * 3 + size_t(c)]);
    if (parts == 0)
        return;
    m3dGEOM_PARTS* table = node.NewParts();
    table->Resize(1);
    // The count is stored in 16 bits, so a part made here can cover at most 65,535 faces.
    table->items[0]->faceCount = uint16_t(faceCount);
    vidMTL_LAYER layer;
    layer.kind = vidMTL_BASE;
    // Naming the sets matters: appending faces and DropUnusedStreams throw out sets that no layer
    // names.
    layer.setA0 = 0;
    layer.setB0 = 0;
    table->items[0]->layers.Add(layer);
    // Has to come last, since it works from the faces and the parts together.
    node.UpdatePartVertexRanges();
}

std::vector<int32_t> EdFaces(const m3dOBJECT& node)
{
    std::vector<int32_t> out;
    for (int32_t f = 0; f < node.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            out.push_back(node.GetFaceVertexIndex(f, c));
    return out;
}

// The x of every vertex (EdMesh puts the old vertex number there).
std::vector<float> EdXs(const m3dOBJECT& node)
{
    std::vector<float> out;
    for (int32_t v = 0; v < node.vertexCount; ++v) {
        // Starts at -1, which is no vertex number, so a failed read stands out in the list.
        m3dV p = {-1, -1, -1};
        node.GetVertex(v, p);
        out.push_back(p.x);
    }
    return out;
}

// --- appending faces -----------------------------------------------------------------

TEST(M3dObjectEdit, AppendFacesGivesEveryFaceThreeVerticesOfItsOwn)
{
    // Two faces over four shared vertices.
    m3dOBJECT source;
    EdMesh(source, 4, {0, 1, 2, 2, 1, 3});
    source.SetName("src");
    source.properties = dsSTRING("block\n\n");
    // The source is placed at x = 100 and the target at 40, so an appended vertex has to move by
    // 100 - 40 = 60 in the target's own space: source vertex 2 becomes x = 62.
    source.AllocWorldMatrix().m[3][0] = 100.0f;
    m3dOBJECT target;
    EdMesh(target, 3, {0, 1, 2});
    target.AllocWorldMatrix().m[3][0] = 40.0f;

    // Two faces bring 2 * 3 = 6 new vertices although the source has just four; vertices 1 and 2,
    // which both faces share, are stored twice. The last argument asks for one part over all
    // faces.
    ASSERT_TRUE(target.AppendFaces(&source, 0, 2, true));
    EXPECT_EQ(target.vertexCount, 3 + 6);
    EXPECT_EQ(target.faceCount, 3);
    EXPECT_EQ(EdFaces(target), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Source corners 0,1,2 and 2,1,3 placed by source world 100, target 40.
    EXPECT_EQ(EdXs(target), (std::vector<float>{0, 1, 2, 60, 61, 62, 62, 61, 63}));
    m3dV2 uv;
    // Vertex 8 is the last corner of the second face, which names source vertex 3.
    ASSERT_TRUE(target.GetStreamElem(0, 8, uv));
    EXPECT_FLOAT_EQ(uv.u, 3.0f);
    // Vertex 6 is the first corner of the second face and comes from source vertex 2.
    EXPECT_EQ(target.GetIntSetValue(0, 6), 0xFF000002u);
    // One part covers everything; the name stays, the text is taken over.
    ASSERT_EQ(target.GetParts()->count, 1);
    EXPECT_EQ(target.GetParts()->items[0]->faceCount, 3);
    EXPECT_EQ(target.GetParts()->items[0]->vertexCount, 9);
    EXPECT_STREQ(target.GetName(), "src");
    EXPECT_TRUE(target.properties == "block\n\n");
}

TEST(M3dObjectEdit, AppendFacesPerFacePartsTakeTheSourceMaterialsAndJoin)
{
    m3dOBJECT source;
    EdMesh(source, 6, {0, 1, 2, 3, 4, 5});
    // Two parts: face 0 names texture set 0, face 1 names set 2.
    m3dGEOM_PARTS* parts = source.GetParts();
    // Growing the table keeps part 0 with its layer, so the layers of face 0 stay equal to the
    // target's.
    parts->Resize(2);
    parts->items[0]->faceCount = 1;
    parts->items[1]->firstFace = 1;
    parts->items[1]->faceCount = 1;
    vidMTL_LAYER layer;
    layer.kind = vidMTL_BASE;
    layer.setA0 = 2;
    parts->items[1]->layers.Add(layer);
    ASSERT_TRUE(source.ResizeTexCoordSet(2, 6));
    ASSERT_TRUE(source.ResizeTexCoordSet(3, 6));   // named by no layer

    m3dOBJECT target;
    EdMesh(target, 3, {0, 1, 2});
    // With false the appended faces bring the source's layers along, and neighbours with equal
    // layers are then joined: 1 + 1 faces in the first part, the face with set 2 in the second.
    ASSERT_TRUE(target.AppendFaces(&source, 0, 2, false));
    // Appended face 0 has the target's material: it joins the old part.
    ASSERT_EQ(target.GetParts()->count, 2);
    EXPECT_EQ(target.GetParts()->items[0]->firstFace, 0);
    EXPECT_EQ(target.GetParts()->items[0]->faceCount, 2);
    EXPECT_EQ(target.GetParts()->items[1]->firstFace, 2);
    EXPECT_EQ(target.GetParts()->items[1]->faceCount, 1);
    EXPECT_TRUE(target.GetParts()->items[1]->layers.IsSetAUsed(2));
    // Sets no layer names are dropped; named ones stay.
    EXPECT_NE(target.GetStream(m3dSTREAM_TEXCOORD0 + 2), nullptr);
    EXPECT_EQ(target.GetStream(m3dSTREAM_TEXCOORD0 + 3), nullptr);
}

TEST(M3dObjectEdit, AppendFacesRefusesWhatItCannotDoAndChangesNothing)
{
    m3dOBJECT source;
    EdMesh(source, 3, {0, 1, 2});
    m3dOBJECT badFaces;
    EdMesh(badFaces, 3, {0, 1, 2});
    // Index 7 lies outside the mesh's 3 vertices.
    badFaces.SetFaceVertexIndex(0, 2, 7);

    // prepare brings the target into the state to be refused; null leaves it as built.
    struct ED_REFUSAL {
        const char* what;
        m3dOBJECT* source;
        int32_t first, count;
        void (*prepare)(m3dOBJECT& target);
    };
    // Each entry breaks one condition. The second asks for two faces of a source with one, and the
    // zero on the matrix diagonal flattens the y axis, so nothing can be brought back into the
    // target's space.
    const ED_REFUSAL cases[] = {
        {"no source", nullptr, 0, 1, nullptr},
        {"faces beyond the source's", &source, 0, 2, nullptr},
        {"a negative first face", &source, -1, 1, nullptr},
        {"a source face naming no vertex", &badFaces, 0, 1, nullptr},
        {"a target world matrix without inverse", &source, 0, 1,
         [](m3dOBJECT& t) { t.AllocWorldMatrix().m[1][1] = 0.0f; }},
        {"non-editable geometry", &source, 0, 1, [](m3dOBJECT& t) { t.SetFormatFlags(m3dFMT_NOT_EDITABLE); }},
        {"a target others borrow from", &source, 0, 1, [](m3dOBJECT& t) { t.flags |= m3dOBJ_LENDS; }},
    };
    for (const ED_REFUSAL& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh target for each case, because prepare changes it.
        m3dOBJECT target;
        EdMesh(target, 3, {0, 1, 2});
        if (c.prepare)
            c.prepare(target);
        EXPECT_FALSE(target.AppendFaces(c.source, c.first, c.count, true));
        EXPECT_EQ(target.vertexCount, 3);
        EXPECT_EQ(target.faceCount, 1);
        EXPECT_EQ(target.GetParts()->count, 1);
        // The positions are compared as well as the counts, since a refusal must come before the
        // first write.
        EXPECT_EQ(EdXs(target), (std::vector<float>{0, 1, 2}));
    }
    m3dOBJECT self;
    EdMesh(self, 3, {0, 1, 2});
    // A node cannot be its own source, as the append resizes the arrays it would be reading.
    EXPECT_FALSE(self.AppendFaces(&self, 0, 1, true));
}

TEST(M3dObjectEdit, AppendFacesWritesIntoInterleavedAndCompactTargets)
{
    m3dOBJECT source;
    EdMesh(source, 3, {0, 1, 2});
    m3dOBJECT target;
    EdMesh(target, 3, {0, 1, 2});
    ASSERT_TRUE(target.CompressPositions(nullptr));
    ASSERT_TRUE(target.InterleaveStreams());

    // The append has to turn the target back into separate streams with plain float positions,
    // which the two checks below confirm.
    ASSERT_TRUE(target.AppendFaces(&source, 0, 1, true));
    EXPECT_EQ(target.GetDesc()->interleaved, nullptr);
    EXPECT_FALSE(target.HasAnyFlag64(m3dFMT_QUANT_POSITIONS));
    const std::vector<float> xs = EdXs(target);
    ASSERT_EQ(xs.size(), 6u);
    // Old and appended vertices both run 0, 1, 2. The tolerance allows for what the old positions
    // lost when compressed.
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], float(i % 3), 1e-3f) << i;
    // Vertex 1 is one of the target's own, so its data has come out of the interleaved buffer
    // intact.
    m3dV2 uv;
    ASSERT_TRUE(target.GetStreamElem(0, 1, uv));
    EXPECT_FLOAT_EQ(uv.u, 1.0f);
    EXPECT_EQ(target.GetIntSetValue(0, 2), 0xFF000002u);
}

TEST(M3dObjectEdit, AppendFacesOfASkinCopiesVerticesAsStoredWithTheirBones)
{
    m3dOBJECT source;
    EdMesh(source, 4, {0, 1, 2, 3, 2, 1});
    source.flags |= m3dOBJ_SKIN;
    ASSERT_TRUE(source.ResizeSkinStreams(4));
    for (int32_t v = 0; v < 4; ++v) {
        // Bone v + 3 differs from the vertex number, so the two cannot be confused.
        source.SetBoneIndex(v, 0, v + 3);
        source.SetBoneWeight(v, 0, 1.0f);
    }
    source.AllocWorldMatrix().m[3][0] = 100.0f;   // a skin's vertices are used as stored
    m3dOBJECT target;

    // Face 1 names vertices 3, 2, 1 and the target starts empty, so it takes over the skin flag
    // and gets a first part. The x values stay 3, 2, 1 and not 103, 102, 101.
    ASSERT_TRUE(target.AppendFaces(&source, 1, 1, true));
    EXPECT_TRUE(target.IsSkinned());
    EXPECT_EQ(EdXs(target), (std::vector<float>{3, 2, 1}));
    // New vertex 0 was source vertex 3, so its bone is 3 + 3 = 6; new vertex 2 was vertex 1 with
    // bone 4.
    EXPECT_EQ(target.GetBoneIndex(0, 0), 6);
    EXPECT_EQ(target.GetBoneIndex(2, 0), 4);
    EXPECT_FLOAT_EQ(target.GetBoneWeight(1, 0), 1.0f);
    ASSERT_NE(target.GetParts(), nullptr);
    EXPECT_EQ(target.GetParts()->items[0]->faceCount, 1);
}

TEST(M3dObjectEdit, AppendFacesIntoThirtyTwoBitFaces)
{
    m3dOBJECT source;
    EdMesh(source, 3, {2, 1, 0});
    m3dOBJECT target;
    target.CreateGeometry();
    // The format is chosen before EdMesh sizes the faces, so that they are stored in 32 bits.
    target.SetFormatFlags(m3dFMT_FACES32);
    EdMesh(target, 3, {0, 1, 2});
    ASSERT_TRUE(target.AppendFaces(&source, 0, 1, true));
    ASSERT_TRUE(target.MergeObject(&source));
    // The two ways of adding differ. AppendFaces copies the corners 2, 1, 0 as new vertices and
    // numbers them 3, 4, 5. MergeObject copies the vertices as stored and shifts the indices by
    // the 6 already there, so 2, 1, 0 become 8, 7, 6.
    EXPECT_EQ(EdFaces(target), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 8, 7, 6}));
    EXPECT_EQ(EdXs(target), (std::vector<float>{0, 1, 2, 2, 1, 0, 0, 1, 2}));
}

TEST(M3dObjectEdit, AppendFacesKeepsNormalsPackedIntoThePositions)
{
    m3dOBJECT source;
    EdMesh(source, 3, {0, 1, 2});
    m3dOBJECT target;
    EdMesh(target, 3, {0, 1, 2});
    ASSERT_TRUE(target.ResizeNormals(3));
    for (int32_t v = 0; v < 3; ++v)
        target.SetNormal(v, {1, 0, 0});
    ASSERT_TRUE(target.CompressPositions(nullptr));
    ASSERT_TRUE(target.PackNormalsIntoPositions());
    ASSERT_TRUE(target.HasAnyFlag64(m3dFMT_NORMAL_IN_POSITION));

    ASSERT_TRUE(target.AppendFaces(&source, 0, 1, true));
    // The append writes plain positions, so the normals packed into them have to be moved out to a
    // stream first or they would be lost.
    EXPECT_FALSE(target.HasAnyFlag64(m3dFMT_NORMAL_IN_POSITION | m3dFMT_QUANT_POSITIONS));
    m3dV n;
    ASSERT_TRUE(target.GetNormal(1, n));
    // Packing rounds the normal, hence the wide tolerance.
    EXPECT_NEAR(n.x, 1.0f, 0.02f);
    ASSERT_TRUE(target.GetNormal(4, n));
    // Vertex 4 comes from the source, which has no normals, so its x is 0 and not the target's 1.
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    ASSERT_EQ(target.vertexCount, 6);
}

// --- vertex order --------------------------------------------------------------------

TEST(M3dObjectEdit, CompactVerticesNumbersByFirstUseAndDropsTheRest)
{
    m3dOBJECT node;
    // Read in face order, 5 becomes 0, 2 becomes 1 and 7 becomes 2. Repeated corners reuse their
    // number, and the five vertices no face names are dropped.
    EdMesh(node, 8, {5, 2, 2, 7, 5, 2});
    ASSERT_TRUE(node.CompactVertices(nullptr));
    EXPECT_EQ(EdFaces(node), (std::vector<int32_t>{0, 1, 1, 2, 0, 1}));
    EXPECT_EQ(EdXs(node), (std::vector<float>{5, 2, 7}));
    EXPECT_EQ(node.GetIntSetValue(0, 2), 0xFF000007u);
    m3dV2 uv;
    ASSERT_TRUE(node.GetStreamElem(0, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 5.0f);
}

TEST(M3dObjectEdit, CompactVerticesMovesTheStreamsWhenOnlyTheOrderChanges)
{
    // Every vertex is used, in another order than stored: the faces and the
    // streams change together, so each corner keeps its position.
    m3dOBJECT node;
    EdMesh(node, 3, {2, 0, 1});
    // The vertex count stays 3, so the count alone cannot tell whether the streams need moving.
    ASSERT_TRUE(node.CompactVertices(nullptr));
    EXPECT_EQ(EdFaces(node), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(EdXs(node), (std::vector<float>{2, 0, 1}));
}

TEST(M3dObjectEdit, CompactVerticesFollowsItsSwitchAndSkips)
{
    m3dOBJECT node;
    EdMesh(node, 8, {5, 2, 7});
    objCLEAN_PARAMS off;
    off.compact = 0;
    // Switched off by its parameter, the call succeeds and does nothing. A node with the hidden
    // flag or without faces gives false instead.
    EXPECT_TRUE(node.CompactVertices(&off));
    EXPECT_EQ(node.vertexCount, 8);

    m3dOBJECT hidden;
    EdMesh(hidden, 8, {5, 2, 7});
    hidden.flags |= m3dOBJ_HIDDEN_STATS;
    EXPECT_FALSE(hidden.CompactVertices(nullptr));
    EXPECT_EQ(hidden.vertexCount, 8);

    m3dOBJECT noFaces;
    EdMesh(noFaces, 4, {});
    EXPECT_FALSE(noFaces.CompactVertices(nullptr));
}

TEST(M3dObjectEdit, RemapVerticesGathersEveryStreamAndChecksTheList)
{
    m3dOBJECT node;
    EdMesh(node, 4, {0, 1, 2});
    ASSERT_TRUE(node.ResizeNormals(4));
    node.SetNormal(3, m3dV{0, 0, 1});
    ASSERT_TRUE(node.InterleaveStreams());   // the buffer is gathered too
    // The list gives the old vertex for each new one. An old vertex may appear twice, and those
    // left out disappear: 3, 3, 0 turns four vertices into three.
    const int32_t list[] = {3, 3, 0};
    ASSERT_TRUE(node.RemapVertices(list, 3));
    EXPECT_EQ(node.vertexCount, 3);
    EXPECT_EQ(EdXs(node), (std::vector<float>{3, 3, 0}));
    m3dV n;
    // The normal set on old vertex 3 must reach both of its copies, 0 and 1.
    ASSERT_TRUE(node.GetNormal(1, n));
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    m3dV2 uv;
    ASSERT_TRUE(node.GetStreamElem(0, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 3.0f);

    // Index 3 was valid before, but the node now has vertices 0 to 2. One bad entry refuses the
    // whole list with nothing moved.
    const int32_t bad[] = {0, 3};
    EXPECT_FALSE(node.RemapVertices(bad, 2));
    EXPECT_EQ(EdXs(node), (std::vector<float>{3, 3, 0}));
}

// The raw stream is gathered like the others when it holds one element
// per vertex, and its count follows; a raw stream of another count makes
// the geometry not editable, and the remap is refused. An empty list
// empties every stream.
TEST(M3dObjectEdit, RemapVerticesGathersTheRawStream)
{
    m3dOBJECT node;
    EdMesh(node, 4, {0, 1, 2});
    ASSERT_TRUE(node.CreateRawBuffer(4, 4, 0));
    auto* raw = static_cast<uint32_t*>(node.GetStream(m3dSTREAM_RAW));
    for (uint32_t v = 0; v < 4; ++v)
        raw[v] = 10 + v;
    const int32_t list[] = {3, 1, 1};
    ASSERT_TRUE(node.RemapVertices(list, 3));
    EXPECT_EQ(EdXs(node), (std::vector<float>{3, 1, 1}));
    ASSERT_EQ(node.GetStreamCount(m3dSTREAM_RAW), 3);
    // The pointer is fetched again, since the remap may have replaced the buffer.
    raw = static_cast<uint32_t*>(node.GetStream(m3dSTREAM_RAW));
    // Old elements 3, 1, 1 hold 10 + 3 = 13 and twice 10 + 1 = 11.
    EXPECT_EQ((std::vector<uint32_t>{raw[0], raw[1], raw[2]}), (std::vector<uint32_t>{13, 11, 11}));

    m3dOBJECT shortRaw;
    EdMesh(shortRaw, 4, {0, 1, 2});
    // Two elements for four vertices cannot follow the vertex list.
    ASSERT_TRUE(shortRaw.CreateRawBuffer(2, 4, 0));
    const int32_t past[] = {0, 3};
    EXPECT_FALSE(shortRaw.RemapVertices(past, 2));
    EXPECT_EQ(shortRaw.vertexCount, 4);
    EXPECT_EQ(shortRaw.GetStreamCount(m3dSTREAM_RAW), 2);

    // A null list is accepted here because the count is 0.
    EXPECT_TRUE(node.RemapVertices(nullptr, 0));
    EXPECT_EQ(node.vertexCount, 0);
    EXPECT_EQ(node.GetStream(m3dSTREAM_POSITIONS), nullptr);
    EXPECT_EQ(node.GetStream(m3dSTREAM_RAW), nullptr);
}

TEST(M3dObjectEdit, IsUnweldedAndUnweldVertices)
{
    struct ED_WELD {
        const char* what;
        int32_t vertices;
        std::vector<int32_t> faces;
        bool unwelded;
    };
    // Unwelded means that corner i names vertex i and no vertices are left over. Swapping two
    // corners or adding a spare vertex is enough to break that.
    const ED_WELD cases[] = {
        {"in order", 6, {0, 1, 2, 3, 4, 5}, true},
        {"corners swapped", 6, {0, 1, 2, 3, 5, 4}, false},
        {"shared vertices", 4, {0, 1, 2, 2, 1, 3}, false},
        {"a spare vertex", 7, {0, 1, 2, 3, 4, 5}, false},
    };
    for (const ED_WELD& c : cases) {
        SCOPED_TRACE(c.what);
        m3dOBJECT node;
        EdMesh(node, c.vertices, c.faces);
        EXPECT_EQ(node.IsUnwelded(), c.unwelded);
        // Also succeeds on a mesh that is already unwelded. Afterwards there is one vertex per
        // corner, so the spare seventh is gone.
        ASSERT_TRUE(node.UnweldVertices(true));
        EXPECT_TRUE(node.IsUnwelded());
        // Each corner keeps the vertex it named.
        std::vector<float> want;
        for (int32_t v : c.faces)
            want.push_back(float(v));
        EXPECT_EQ(EdXs(node), want);
    }
}

TEST(M3dObjectEdit, UnweldVerticesRefusesMoreVerticesThanSixteenBitFacesName)
{
    // 21,846 faces need 65,538 vertices of their own.
    std::vector<int32_t> faces(size_t(21846) * 3);
    // The faces all reuse vertices 0 to 2, so the mesh itself is small and valid; just the
    // unwelded form would exceed the 65,536 numbers of a 16-bit index.
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = int32_t(i % 3);
    m3dOBJECT node;
    EdMesh(node, 3, faces);
    EXPECT_FALSE(node.UnweldVertices(false));
    EXPECT_EQ(node.vertexCount, 3);
    // The last face still names vertex 2, so the faces were not renumbered before the refusal.
    EXPECT_EQ(node.GetFaceVertexIndex(21845, 2), 2);
}

TEST(M3dObjectEdit, BatchVertexRangesStartAtAMultipleOfFour)
{
    m3dOBJECT node;
    EdMesh(node, 10, {6, 7, 8, 9, 8, 7});
    node.UpdateBatchVertexRanges();
    // The faces use vertices 6 to 9. The start is rounded down from 6 to 4, and the count grows to
    // match so that the end stays put: 10 - 4 = 6.
    EXPECT_EQ(node.GetParts()->items[0]->firstVertex, 4);
    EXPECT_EQ(node.GetParts()->items[0]->vertexCount, 6);
}

// --- stream tidying ----------------------------------------------------------------------

TEST(M3dObjectEdit, StreamTidyingReachesSetsInTheInterleavedBuffer)
{
    m3dOBJECT node;
    EdMesh(node, 3, {0, 1, 2});
    ASSERT_TRUE(node.ResizeTexCoordSet(4, 3));   // named by no layer
    ASSERT_TRUE(node.ResizeIntSet(1, 3));
    ASSERT_TRUE(node.ResizeIntSet(2, 3));
    // A recognisable value in set 2, to be found again after the set gets a new number.
    node.SetIntSetValue(2, 1, 0xAABBCCDDu);
    // The layer names 4-byte set 2 instead of 0.
    node.GetParts()->items[0]->layers[0].setB0 = 2;
    ASSERT_TRUE(node.InterleaveStreams());

    // Texture set 4 and the 4-byte sets 0 and 1 go, as the layer names none of them. The shifts
    // below pick the layout bit of set 4 and of set 0.
    ASSERT_TRUE(node.DropUnusedStreams());
    EXPECT_FALSE(node.GetDesc()->layoutFlags & (m3dLAYOUT_TEXCOORD0 << 4));
    EXPECT_FALSE(node.GetDesc()->layoutFlags & (m3dLAYOUT_INT_SET0 << 0));
    EXPECT_NE(node.GetDesc()->interleaved, nullptr);   // still one buffer
    ASSERT_TRUE(node.PackStreams());
    // Packing moves 4-byte set 2 down to the free number 0. The layer must be renumbered with it,
    // or it would name a set that no longer exists.
    EXPECT_EQ(node.GetParts()->items[0]->layers[0].setB0, 0);
    EXPECT_EQ(node.GetIntSetValue(0, 1), 0xAABBCCDDu);
    EXPECT_NE(node.GetDesc()->interleaved, nullptr);
    m3dV2 uv;
    ASSERT_TRUE(node.GetStreamElem(0, 2, uv));
    EXPECT_FLOAT_EQ(uv.u, 2.0f);
}

// --- point-on-face queries ----------------------------------------------------------

TEST(M3dObjectEdit, PointOnFaceQueries)
{
    m3dOBJECT node;
    EdMesh(node, 3, {0, 1, 2});
    node.SetVertex(0, {0, 0, 0});
    node.SetVertex(1, {2, 0, 0});
    node.SetVertex(2, {0, 4, 0});
    // Moves the node by 5 in z, so a query that forgot the world matrix would be off by 5.
    node.AllocWorldMatrix().m[3][2] = 5.0f;
    float a = 0, b = 0;
    // In the node's space the point is (1, 1, 0) = 0.5 * (2, 0, 0) + 0.25 * (0, 4, 0). So a is the
    // weight of corner 1 and b that of corner 2, with the rest on corner 0.
    ASSERT_TRUE(node.FaceBarycentric(0, m3dV{1, 1, 5}, a, b));
    EXPECT_NEAR(a, 0.5f, 1e-5f);
    EXPECT_NEAR(b, 0.25f, 1e-5f);
    m3dV p;
    ASSERT_TRUE(node.FacePosition(0, a, b, p));
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    EXPECT_NEAR(p.z, 5.0f, 1e-5f);
    m3dV2 uv;
    ASSERT_TRUE(node.FaceTexCoord(0, 0, 0.5f, 0.5f, uv));
    // The texture coordinates are still those of EdMesh: 0.5 * 1 + 0.5 * 2 = 1.5.
    EXPECT_FLOAT_EQ(uv.u, 1.5f);
    // The texture set is missing here and the face in the next call; both queries return false.
    EXPECT_FALSE(node.FaceTexCoord(0, 3, 0.5f, 0.5f, uv));
    EXPECT_FALSE(node.FacePosition(1, 0, 0, p));
}

TEST(M3dObjectEdit, FaceColourInterpolatesEachByteAndClamps)
{
    m3dOBJECT node;
    EdMesh(node, 3, {0, 1, 2});
    // ARGB: alpha 10, red 250, green 250, blue 0 at corner 0; 255s at corner 1.
    node.SetIntSetValue(0, 0, 0x0AFAFA00u);
    node.SetIntSetValue(0, 1, 0xFFFFFFFFu);
    node.SetIntSetValue(0, 2, 0x0AFAFA00u);
    float rgba[4];
    // The result is in the order red, green, blue, alpha, unlike the stored ARGB. With weight 0.2
    // on corner 1: red 250 + 0.2 * 5 = 251, blue 0.2 * 255 = 51, alpha 10 + 0.2 * 245 = 59.
    ASSERT_TRUE(node.FaceColour(0, 0, 0.2f, 0.0f, rgba));
    EXPECT_FLOAT_EQ(rgba[0], 251.0f);
    EXPECT_NEAR(rgba[2], 51.0f, 1e-4f);
    EXPECT_NEAR(rgba[3], 59.0f, 1e-4f);
    // Weights beyond 1 would carry 250 .. 255 past 255.
    ASSERT_TRUE(node.FaceColour(0, 0, 3.0f, 0.0f, rgba));
    // Red would be 250 + 3 * 5 = 265 and is held at 255. With weight -3 below, blue would be -765
    // and is held at 0.
    EXPECT_FLOAT_EQ(rgba[0], 255.0f);
    EXPECT_FLOAT_EQ(rgba[1], 255.0f);
    ASSERT_TRUE(node.FaceColour(0, 0, -3.0f, 0.0f, rgba));
    EXPECT_FLOAT_EQ(rgba[2], 0.0f);
    EXPECT_FALSE(node.FaceColour(0, 1, 0.2f, 0.0f, rgba)) << "no 4-byte set 1";
}

// --- open edges -------------------------------------------------------------------------

TEST(M3dObjectEdit, EdgeTableCountsSharedEdgesAndFindsTheNearestOpenOne)
{
    // Two triangles sharing edge 1-2 of a unit square in x/y.
    m3dOBJECT node;
    EdMesh(node, 4, {0, 1, 2, 2, 1, 3});
    node.SetVertex(0, {0, 0, 0});
    node.SetVertex(1, {1, 0, 0});
    node.SetVertex(2, {0, 1, 0});
    node.SetVertex(3, {1, 1, 0});
    m3dEDGE_TABLE table;
    node.BuildEdgeTable(table);
    ASSERT_EQ(table.entries.Count(), 5);
    // Edges stand in the order first met: 0-1, then 1-2. The second triangle runs along 2-1, which
    // counts as the same edge, so two triangles give 6 - 1 = 5 entries. An edge used once is open.
    EXPECT_EQ(table.entries[1].first, 1);
    EXPECT_EQ(table.entries[1].second, 2);
    EXPECT_EQ(table.entries[1].uses, 2);

    float d = 0;
    // The centre lies on the shared diagonal; the open sides are 0.5 away.
    ASSERT_TRUE(node.NearestOpenEdge(table, m3dV{0.5f, 0.5f, 0}, 10.0f, false, d));
    EXPECT_NEAR(d, 0.5f, 1e-5f);
    // In the ground plane only x and z count.
    ASSERT_TRUE(node.NearestOpenEdge(m3dV{0.5f, 7.0f, 3.0f}, 10.0f, true, d));
    // Seen from above, the square in x/y shrinks to the line z = 0 with x from 0 to 1, so the
    // distance is the point's z of 3 and its y of 7 plays no part.
    EXPECT_NEAR(d, 3.0f, 1e-5f);
    // Nothing within the limit: not found, the limit reported.
    EXPECT_FALSE(node.NearestOpenEdge(m3dV{0.5f, 0.5f, 0}, 0.25f, false, d));
    // The nearest open edge is 0.5 away, beyond the limit of 0.25.
    EXPECT_FLOAT_EQ(d, 0.25f);
}

TEST(M3dObjectEdit, EdgeTableGrowsPastTwoThousandEdges)
{
    // 1,000 separate triangles: 3,000 open edges.
    m3dOBJECT node;
    std::vector<int32_t> faces;
    for (int32_t v = 0; v < 3000; ++v)
        faces.push_back(v);
    EdMesh(node, 3000, faces);
    m3dEDGE_TABLE table;
    node.BuildEdgeTable(table);
    EXPECT_EQ(table.entries.Count(), 3000);
    // The last triangle's edges are found too (vertices x = 2997 .. 2999).
    float d = 0;
    // The point is exactly vertex 2999. Other triangles end far more than 0.5 away, so finding
    // something proves that the last one's edges are in the table.
    ASSERT_TRUE(node.NearestOpenEdge(table, m3dV{2999.0f, 29990.0f, 0}, 0.5f, false, d));
    EXPECT_NEAR(d, 0.0f, 1e-3f);
}

// --- hooks --------------------------------------------------------------------------------

struct ED_HOOK : m3dOBJECT_HOOK {
    ED_HOOK(int32_t id, int32_t group, int* deaths) : m3dOBJECT_HOOK(id), group(group), deaths(deaths) {}
    // Counts into a variable of the test, which has to outlive the hook.
    ~ED_HOOK() override { ++*deaths; }
    int32_t GetGroup() const override { return group; }
    bool Update() override
    {
        // Counted before the answer is given, so a failing run is counted too.
        ++updates;
        return answer;
    }
    int32_t group;
    int* deaths;
    int updates = 0;
    // What Update returns; false ends the run over the node's hooks.
    bool answer = true;
};

std::vector<int32_t> EdHookIds(const m3dOBJECT& node)
{
    std::vector<int32_t> ids;
    // A node without hooks has no list at all, which gives no ids here.
    if (const dsVECTOR<m3dOBJECT_HOOK*>* hooks = node.GetHooks())
        for (const m3dOBJECT_HOOK* h : *hooks)
            ids.push_back(h->GetId());
    return ids;
}

TEST(M3dObjectEdit, HooksKeepTheirOrderAndGoWithTheNode)
{
    int deaths = 0;
    auto* node = new m3dOBJECT();
    EdMesh(*node, 3, {0, 1, 2});
    auto* low = new ED_HOOK(1, 7, &deaths);
    auto* other = new ED_HOOK(50, 8, &deaths);
    auto* high = new ED_HOOK(9, 7, &deaths);
    auto* mid = new ED_HOOK(5, 7, &deaths);
    // The list grows from 1 to 1, 50, then 9, 1, 50 and 9, 5, 1, 50. Attach returns 1 when the
    // hook is added and 0 when it already was. Id 50 is the highest but belongs to another group,
    // so it is not sorted ahead of the others.
    EXPECT_EQ(low->Attach(node), 1);
    EXPECT_EQ(other->Attach(node), 1);
    EXPECT_EQ(high->Attach(node), 1);
    EXPECT_EQ(mid->Attach(node), 1);
    EXPECT_EQ(low->Attach(node), 0) << "already attached";
    // Same group by id, higher first; the other group keeps its place.
    EXPECT_EQ(EdHookIds(*node), (std::vector<int32_t>{9, 5, 1, 50}));
    EXPECT_EQ(mid->GetObject(), node);

    m3dOBJECT* clone = node->Clone(true);
    // A clone starts without hooks, since a hook belongs to a single node.
    EXPECT_EQ(clone->GetHooks(), nullptr);
    m3dOBJECT::Destroy(clone);

    // Detaching hands the hook back to the caller, who then has to delete it; the count rises with
    // that delete.
    mid->Detach();
    EXPECT_EQ(mid->GetObject(), nullptr);
    EXPECT_EQ(EdHookIds(*node), (std::vector<int32_t>{9, 1, 50}));
    delete mid;
    EXPECT_EQ(deaths, 1);

    // A hook deleted while attached leaves the list.
    delete low;
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(EdHookIds(*node), (std::vector<int32_t>{9, 50}));

    // Destroys the two hooks still attached, 9 and 50, raising the count from 2 to 4, and the list
    // goes with them.
    node->RemoveHooks();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(node->GetHooks(), nullptr);

    // The node's destruction destroys what is still attached.
    auto* last = new ED_HOOK(3, 1, &deaths);
    last->Attach(node);
    m3dOBJECT::Destroy(node);
    EXPECT_EQ(deaths, 5);
}

TEST(M3dObjectEdit, UpdateModifiersRunsTheHooksOfTheMaskInOrderUntilOneFails)
{
    // Declared before the node, so it still exists when the node destroys its hooks at the end and
    // they count themselves.
    int deaths = 0;
    m3dOBJECT node;
    EdMesh(node, 3, {0, 1, 2});
    EXPECT_TRUE(node.UpdateModifiers(0xFFFFFFFF));   // no hooks: nothing to fail
    // One group with falling ids, so the hooks run in the order created here: 9, 5, 3, 1.
    auto* first = new ED_HOOK(9, 1, &deaths);
    auto* other = new ED_HOOK(5, 1, &deaths);
    auto* off = new ED_HOOK(3, 1, &deaths);
    auto* last = new ED_HOOK(1, 1, &deaths);
    for (ED_HOOK* h : {first, other, off, last}) {
        h->SetMask(0x1);
        h->Attach(&node);
    }
    other->SetMask(0x2);
    off->SetDisabled(true);
    // A hook runs when it shares a bit with the given mask and is not disabled. Skipped hooks do
    // not stop the run, so the last one is still reached.
    EXPECT_TRUE(node.UpdateModifiers(0x1));
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(other->updates, 0);   // no bit in common
    EXPECT_EQ(off->updates, 0);     // disabled
    EXPECT_EQ(last->updates, 1);

    first->answer = false;
    // Mask 0x3 takes in the hook with mask 0x2 as well, which would now run second. That its count
    // stays 0 is due to the failure before it.
    EXPECT_FALSE(node.UpdateModifiers(0x3));
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(other->updates, 0) << "the run stops at the failing hook";
}

}   // namespace
