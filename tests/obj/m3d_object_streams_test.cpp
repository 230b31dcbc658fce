// Typed vertex and face reads and writes of object nodes: compact forms,
// the interleaved buffer against separate streams, world space with and
// without skinning, the interleaved layout and its byte-order swap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// A tolerance of 0 asks for equal values. EXPECT is used so that a failure in x still reports y
// and z.
void SmExpectNear(const m3dV& a, const m3dV& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Vertices at the points, one face over the first three.
void SmMesh(m3dOBJECT& o, std::initializer_list<m3dV> points)
{
    // Needs at least three points, because the face names vertices 0 to 2. Positions are sized
    // before the first SetVertex, which writes into that buffer.
    o.CreateGeometry();
    o.ResizePositions(int32_t(points.size()));
    int32_t i = 0;
    for (const m3dV& p : points)
        o.SetVertex(i++, p);
    o.ResizeFaces(1);
    for (int c = 0; c < 3; ++c)
        o.SetFaceVertexIndex(0, c, c);
}

// Corners 0 and 1 coincide, so one edge has no length and the cross product is zero. Normalising
// that would divide by zero; the reads give (0, 1, 0) instead and still succeed.
TEST(ObjectStreams, ADegenerateFaceHasTheUpNormal)
{
    m3dOBJECT node;
    SmMesh(node, {{1, 2, 3}, {1, 2, 3}, {4, 0, 0}});
    m3dV n;
    ASSERT_TRUE(node.GetFaceNormalLocal(0, n));
    SmExpectNear(n, {0, 1, 0}, 0.0f);
    ASSERT_TRUE(node.GetFaceNormal(0, n));
    SmExpectNear(n, {0, 1, 0}, 0.0f);
    // The mesh has one face, so face 1 fails and does not get the up normal.
    EXPECT_FALSE(node.GetFaceNormal(1, n));
    m3dPOLY triangle;
    ASSERT_TRUE(node.GetFaceTriangle(0, triangle));
    EXPECT_EQ(triangle.count, 3);
    EXPECT_EQ(triangle.points[2].x, 4.0f);
    float lanes[3][4];
    // The rows follow the order of the indices: row 0 is vertex 2 with x = 4, row 1 is vertex 0
    // with z = 3. The fourth lane is filled with 0.
    ASSERT_TRUE(node.GetTriangleByIndices(2, 0, 1, lanes));
    EXPECT_EQ(lanes[0][0], 4.0f);
    EXPECT_EQ(lanes[1][2], 3.0f);
    EXPECT_EQ(lanes[2][3], 0.0f);
    // Vertex 3 is one past the end; a single bad index refuses the whole triangle.
    EXPECT_FALSE(node.GetTriangleByIndices(0, 1, 3, lanes));
}

TEST(ObjectStreams, CompactPositionsAndTextureCoordinatesScaleByTheirFrames)
{
    m3dOBJECT node;
    node.CreateGeometry();
    // The formats must be set before the streams are sized, since they decide the element size: a
    // position becomes four shorts, 8 bytes. The shift binds tighter than the bar, so the last
    // flag belongs to texture set 1.
    node.SetFormatFlags(m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4 | m3dFMT_PACKED_TEXCOORD0 << 1);
    m3dGEOM_DESC* d = node.GetDesc();
    // A stored short s reads as centre + s / 32767 * extent, so with this frame 32767 gives 5 and
    // -32767 gives -5.
    for (int k = 0; k < 3; ++k) {
        d->quant.centre[k] = 0;
        d->quant.extent[k] = 5;
    }
    d->texRange[1] = 4;
    ASSERT_TRUE(node.ResizePositions(2));
    ASSERT_TRUE(node.ResizeTexCoordSet(1, 2));
    EXPECT_EQ(node.GetStreamElementSize(m3dSTREAM_POSITIONS), 8);
    int16_t* q = static_cast<int16_t*>(node.GetStream(m3dSTREAM_POSITIONS));
    q[0] = 32767;
    q[1] = -32767;
    q[2] = 0;
    m3dV p;
    ASSERT_TRUE(node.GetVertex(0, p));
    SmExpectNear(p, {5, -5, 0}, 1e-5f);
    m3dV offset, scale;
    node.GetQuantBox(offset, scale);
    SmExpectNear(offset, {0, 0, 0}, 0.0f);
    SmExpectNear(scale, {5, 5, 5}, 0.0f);

    // Beyond the box a written position keeps to its faces; the fourth
    // component is 32767.
    ASSERT_TRUE(node.SetVertex(1, {100, -100, 2.5f}));
    // Each position takes four shorts, so vertex 1 starts at q[4]. The pointer is still good
    // because the stream has not been resized since.
    EXPECT_EQ(q[4], 32767);
    EXPECT_EQ(q[5], -32767);
    EXPECT_EQ(q[7], 32767);
    ASSERT_TRUE(node.GetVertex(1, p));
    // The allowance is one step of the scale: 2.5 would need the short 16383.5, which cannot be
    // stored.
    SmExpectNear(p, {5, -5, 2.5f}, 5.0f / 32767.0f);

    ASSERT_TRUE(node.SetTexCoord(1, 0, {-8, 2}));   // -2 x the set's range
    const int16_t* uv = static_cast<const int16_t*>(node.GetStream(m3dSTREAM_TEXCOORD0 + 1));
    // With a range of 4, -8 becomes -2 and is held to -1, hence -32767; 2 becomes 0.5, and 16383.5
    // is cut to 16383.
    EXPECT_EQ(uv[0], -32767);
    EXPECT_EQ(uv[1], 16383);
    m3dV2 back;
    ASSERT_TRUE(node.GetStreamElem(1, 0, back));
    EXPECT_NEAR(back.u, -4.0f, 1e-5f);
    EXPECT_NEAR(back.v, 2.0f, 4.0f / 32767.0f);
}

// The same values are read from a node with separate streams and from an interleaved copy, in full
// and packed forms. The comparison is exact, because interleaving moves stored elements and must
// not round them a second time.
TEST(ObjectStreams, InterleavedAttributesReadAsTheSeparateStreams)
{
    m3dOBJECT node;
    SmMesh(node, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    node.SetFormatFlags(m3dFMT_PACKED_TEXCOORD0 << 2 | m3dFMT_PACKED_VEC4_SET0);
    // The range has to cover the largest value stored in set 2, which is 6 at vertex 3; beyond 8
    // it would be clamped.
    node.GetDesc()->texRange[2] = 8;
    node.ResizeNormals(4);
    node.ResizeTexCoordSet(0, 4);
    node.ResizeTexCoordSet(2, 4);
    node.ResizeIntSet(1, 4);
    node.ResizeVec4Set(0, 4);
    for (int32_t i = 0; i < 4; ++i) {
        node.SetNormal(i, {0.6f, 0.8f * float(i & 1), 0});
        node.SetTexCoord(0, i, {0.25f * float(i), -1.0f});
        node.SetTexCoord(2, i, {float(i), -2.0f * float(i)});
        // The top bit is set so that a read which lost or extended the sign of the upper bits
        // would be noticed.
        node.SetIntSetValue(1, i, 0xA0000000u + uint32_t(i));
        const float wide[4] = {0.5f, -0.5f, 0.25f * float(i), 1.0f};
        node.SetVec4(0, i, wide);
    }
    // Clone(false) gives the copy streams of its own, so interleaving them leaves those of node in
    // place for comparison.
    m3dOBJECT* copy = node.Clone(false);
    ASSERT_TRUE(copy->InterleaveStreams());
    // The separate streams must be gone, or the reads below could be served from them and would
    // not test the buffer.
    ASSERT_EQ(copy->GetStream(m3dSTREAM_NORMALS), nullptr);
    ASSERT_EQ(copy->GetStream(m3dSTREAM_INT_SET0 + 1), nullptr);
    // normal 12, wide set 0 packed 4, integer set 1 at 16.
    EXPECT_EQ(copy->GetLayoutOffset(m3dLAYOUT_INT_SET0 << 1), 16);
    for (int32_t i = 0; i < 4; ++i) {
        m3dV a, b;
        ASSERT_TRUE(node.GetNormal(i, a));
        ASSERT_TRUE(copy->GetNormal(i, b));
        SmExpectNear(a, b, 0.0f, "normal");
        for (int32_t set : {0, 2}) {
            m3dV2 s, t;
            ASSERT_TRUE(node.GetStreamElem(set, i, s));
            ASSERT_TRUE(copy->GetStreamElem(set, i, t));
            EXPECT_EQ(s.u, t.u);
            EXPECT_EQ(s.v, t.v);
        }
        EXPECT_EQ(copy->GetIntSetValue(1, i), node.GetIntSetValue(1, i));
        float x[4], y[4];
        ASSERT_TRUE(node.GetVec4(0, i, x));
        ASSERT_TRUE(copy->GetVec4(0, i, y));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(x[k], y[k]);
        uint32_t value = 0;
        // Corner 1 of face 0 is vertex 1, whose value in set 1 is 0xA0000001.
        ASSERT_TRUE(copy->GetFaceIntSetValue(0, 1, 1, value));
        EXPECT_EQ(value, 0xA0000001u);
    }
    // Neither a stream nor a buffer: 0; sets out of range: 0.
    EXPECT_EQ(node.GetIntSetValue(0, 1), 0u);
    EXPECT_EQ(copy->GetIntSetValue(3, 1), 0u);
    m3dPOLY2 uvs;
    ASSERT_TRUE(copy->GetFaceTexCoords(0, 0, uvs));
    EXPECT_EQ(uvs.count, 3);
    EXPECT_EQ(uvs.points[2].u, 0.5f);
    // An element address exists for a separate stream and not for an attribute inside the
    // interleaved buffer. A packed pair takes 4 bytes, so element 3 lies at byte 12, and element 4
    // is past the end.
    EXPECT_EQ(copy->GetElementAddress(m3dSTREAM_NORMALS, 0), nullptr);
    EXPECT_EQ(static_cast<char*>(node.GetElementAddress(m3dSTREAM_TEXCOORD0 + 2, 3)),
              static_cast<char*>(node.GetStream(m3dSTREAM_TEXCOORD0 + 2)) + 12);
    EXPECT_EQ(node.GetElementAddress(m3dSTREAM_TEXCOORD0 + 2, 4), nullptr);
    m3dOBJECT::Destroy(copy);
}

// Expected values come from the matrix's own functions, so the test pins down which transform is
// applied and not which way the matrix turns.
TEST(ObjectStreams, WorldSpaceReadsFollowTheWorldMatrixUnlessTheVerticesAreInWorldSpace)
{
    m3dOBJECT node;
    SmMesh(node, {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}});
    node.ResizeNormals(3);
    node.SetNormal(0, {1, 0, 0});
    node.ResizeVec4Set(1, 3);
    const float wide[4] = {0, 0, 1, -1};
    node.SetVec4(1, 0, wide);
    m3dMATR& world = node.AllocWorldMatrix();
    world.SetRotationZDeg(90);
    world.m[3][0] = 10;

    m3dV local, inWorld, expected;
    ASSERT_TRUE(node.GetVertex(0, local));
    ASSERT_TRUE(node.GetVertexWorld(0, inWorld));
    world.TransformPointTo(local, expected);
    SmExpectNear(inWorld, expected, 1e-5f);
    ASSERT_TRUE(node.GetNormalWorld(0, inWorld));
    // A normal is a direction: it takes the rotation but not the shift of 10, which
    // TransformPointTo would add.
    world.RotateVectorTo({1, 0, 0}, expected);
    SmExpectNear(inWorld, expected, 1e-5f);
    float turned[4];
    ASSERT_TRUE(node.GetVec4World(1, 0, turned));
    // The fourth component is not part of the direction and has to come through the rotation
    // unchanged, sign included.
    EXPECT_EQ(turned[3], -1.0f);
    ASSERT_TRUE(node.GetFaceCornerWorld(0, 2, inWorld));
    world.TransformPointTo({1, 0, 0}, expected);
    SmExpectNear(inWorld, expected, 1e-5f);

    // The matrix stays allocated; the flag alone makes the world reads hand back the stored
    // vertices.
    node.flags |= m3dOBJ_NO_MATRIX;
    ASSERT_TRUE(node.GetVertexWorld(0, inWorld));
    SmExpectNear(inWorld, local, 0.0f);
    m3dV corners[3], n;
    ASSERT_TRUE(node.GetFaceVerts(0, corners, n, true));
    SmExpectNear(corners[0], local, 0.0f);
    EXPECT_FALSE(node.GetVertexWorld(3, inWorld));
}

TEST(ObjectStreams, FacesToSplineKeepsWorldTrianglesWeightedByArea)
{
    // Faces of area 0.5 and 1 under a world matrix moving x by 10; the
    // last key closes the set with zeros.
    m3dOBJECT node;
    SmMesh(node, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {0, 1, 0}});
    node.ResizeFaces(2);
    const int32_t second[3] = {1, 3, 4};
    for (int c = 0; c < 3; ++c)
        node.SetFaceVertexIndex(1, c, second[c]);
    node.AllocWorldMatrix().m[3][0] = 10;

    // One key per face plus a closing one, each holding three corners of x, y and z. The time of a
    // key is the share of the total area lying before its face: 0.5 / 1.5 = 1/3 for the second, 1
    // for the closing key. The world matrix turns x = 1, 3 and 0 into 11, 13 and 10.
    m3dSPL* set = node.FacesToSpline();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetKeyCount(), 3);
    ASSERT_EQ(set->GetValueCount(), 9);
    float v[9];
    set->GetKeyValue(1, v);
    const float expected[9] = {11, 0, 0, 13, 0, 0, 10, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-5f) << i;
    set->GetKeyValue(2, v);
    for (float x : v)
        EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(set->GetKeyTime(1), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(set->GetKeyTime(2), 1.0f, 1e-6f);
    // The set belongs to the caller.
    delete set;

    m3dOBJECT empty;
    // A node without geometry still yields a set, holding just the closing key, so callers need
    // not expect null.
    set = empty.FacesToSpline();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetKeyCount(), 1);
    delete set;
}

// Bones 1 and 2 of an instance moved by (2, 0, 0) and (0, 2, 0); the skin
// (node 3) at the origin.
struct SM_SKIN_FIXTURE {
    objINSTANCE instance;
    // Points into the tree that the instance has adopted; the fixture does not release it.
    m3dOBJECT* skin = nullptr;

    SM_SKIN_FIXTURE()
    {
        m3dOBJECT* root = m3dOBJECT::Create();
        m3dOBJECT* right = m3dOBJECT::Create();
        m3dOBJECT* up = m3dOBJECT::Create();
        skin = m3dOBJECT::Create();
        // The order of this list gives the bone numbers: Renumber, which must follow it, counts
        // root as 0, right as 1, up as 2 and skin as 3.
        for (m3dOBJECT* o : {right, up, skin})
            root->AddChild(o);
        m3dOBJECT::Renumber(root, 0);
        right->AllocWorldMatrix().m[3][0] = 2;
        up->AllocWorldMatrix().m[3][1] = 2;
        SmMesh(*skin, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
        skin->flags |= m3dOBJ_SKIN;
        skin->ResizeSkinStreams(3);
        instance.AdoptTree(root);
        instance.BindObjectTree();
        instance.BuildObjectTable(false);
    }
    // Fills the slots of a vertex from 0 up and leaves later slots as they were, so binding again
    // with fewer slots would keep old entries.
    void Bind(int32_t vertex, std::initializer_list<std::pair<int32_t, float>> slots)
    {
        int32_t s = 0;
        for (const auto& [bone, weight] : slots) {
            skin->SetBoneIndex(vertex, s, bone);
            skin->SetBoneWeight(vertex, s++, weight);
        }
    }
};

TEST(ObjectStreams, SkinnedVerticesBlendTheInstanceBonesUpToTheFirstSmallWeight)
{
    SM_SKIN_FIXTURE f;
    f.Bind(0, {{1, 0.5f}, {2, 0.5f}});
    f.Bind(1, {{1, 0.0f}, {2, 1.0f}});              // the first weight ends it at once
    f.Bind(2, {{1, 1.0f}, {2, 0.0f}, {2, 0.3f}});   // the zero weight ends it
    m3dV p;
    ASSERT_TRUE(f.skin->GetVertexWorld(0, p));
    // Bone 1 takes (1, 1, 1) to (3, 1, 1) and bone 2 to (1, 3, 1); half of each adds up to (2, 2,
    // 1).
    SmExpectNear(p, {2, 2, 1}, 1e-6f);
    ASSERT_TRUE(f.skin->GetVertexWorld(1, p));
    // Nothing was added before the end, so the result is the origin and not the unskinned vertex.
    SmExpectNear(p, {0, 0, 0}, 0.0f);
    ASSERT_TRUE(f.skin->GetVertexWorld(2, p));
    SmExpectNear(p, {3, 1, 1}, 1e-6f);
    // A bone the instance does not have is passed over.
    f.Bind(0, {{40, 0.5f}, {2, 0.5f}});
    ASSERT_TRUE(f.skin->GetVertexWorld(0, p));
    // The missing bone adds nothing and the other weights are not scaled up: 0.5 * (1, 3, 1) =
    // (0.5, 1.5, 0.5).
    SmExpectNear(p, {0.5f, 1.5f, 0.5f}, 1e-6f);

    // Normals turn only (the bones do not turn here), unnormalised.
    f.skin->ResizeNormals(3);
    f.skin->SetNormal(0, {0, 0, 1});
    m3dV n;
    ASSERT_TRUE(f.skin->GetNormalWorld(0, n));
    // Vertex 0 is still bound to the missing bone 40, so only the half weight of bone 2 counts.
    SmExpectNear(n, {0, 0, 0.5f}, 1e-6f);

    // Without an instance the skin takes its own world matrix.
    f.skin->instance = nullptr;
    f.skin->AllocWorldMatrix().m[3][2] = 4;
    ASSERT_TRUE(f.skin->GetVertexWorld(1, p));
    // Weights play no part on this path: vertex 1, which blended to the origin above, is now just
    // shifted by 4 in z.
    SmExpectNear(p, {1, 1, 5}, 0.0f);
}

TEST(ObjectStreams, BoneIndicesWidenThePlainRange)
{
    m3dOBJECT node;
    SmMesh(node, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    node.ResizeSkinStreams(3);
    // All three writes go to the same slot, yet the range remembers each: it runs from 3 to 9, so
    // the span is 9 - 3 + 1 = 7 although the slot holds 9 alone.
    for (int32_t index : {7, 3, 9})
        ASSERT_TRUE(node.SetBoneIndex(0, 0, index));
    EXPECT_EQ(node.GetBoneBase(), 3);
    EXPECT_EQ(node.GetBoneSpan(), 7);
    ASSERT_TRUE(node.SetBoneWeight(1, 2, 0.5f));
    EXPECT_FLOAT_EQ(node.GetBoneWeight(1, 2), 0.5f);
}

TEST(ObjectStreams, LayoutOffsetsCountThePresentElementsBeforeOne)
{
    m3dOBJECT node;
    SmMesh(node, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    const uint64_t layout = m3dLAYOUT_TEXCOORD0 | m3dLAYOUT_TEXCOORD_WIDE0 | (m3dLAYOUT_TEXCOORD0 << 1) |
                            m3dLAYOUT_WEIGHTS3 | m3dLAYOUT_BONE_INDICES;
    // Four floats, two floats and three weights make 16 + 8 + 12 = 36 bytes, which leaves 3 of the
    // 39 for the bone indices.
    ASSERT_TRUE(node.ResizeInterleaved(39, layout));
    EXPECT_EQ(node.GetLayoutOffset(m3dLAYOUT_TEXCOORD0), 0);
    EXPECT_EQ(node.GetLayoutOffset(m3dLAYOUT_TEXCOORD0 << 1), 16);   // set 0 has four components
    EXPECT_EQ(node.GetLayoutOffset(m3dLAYOUT_WEIGHTS3), 24);
    EXPECT_EQ(node.GetLayoutOffset(m3dLAYOUT_BONE_INDICES), 36);   // three floats
    EXPECT_EQ(node.GetLayoutOffset(m3dLAYOUT_NORMAL), -1);
    // Packing shrinks the weights from 12 bytes to 3, so the stride falls to 24 + 3 + 3 = 30.
    ASSERT_TRUE(node.ResizeInterleaved(30, layout | m3dLAYOUT_WEIGHTS_PACKED));
    EXPECT_EQ(node.GetLayoutOffset(m3dLAYOUT_BONE_INDICES), 27);   // three bytes
}

TEST(ObjectStreams, SwappingTheByteOrderTurnsEachValueByItsWidth)
{
    m3dOBJECT node;
    SmMesh(node, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // normal 12 (floats), wide set 0 packed 4 (bytes), integer set 0 4,
    // texture set 0 packed 4 (two shorts).
    const uint64_t layout = m3dLAYOUT_NORMAL | m3dLAYOUT_VEC4_SET0 | m3dLAYOUT_VEC4_PACKED0 | m3dLAYOUT_INT_SET0 |
                            m3dLAYOUT_TEXCOORD0 | m3dLAYOUT_TEXCOORD_PACKED0;
    ASSERT_TRUE(node.ResizeInterleaved(26, layout));   // two spare bytes a vertex
    uint8_t* buffer = static_cast<uint8_t*>(node.GetStream(m3dSTREAM_INTERLEAVED));
    // Each byte holds its own offset within the vertex, so after the swap the buffer tells where
    // every byte came from.
    for (int32_t i = 0; i < 3 * 26; ++i)
        buffer[i] = uint8_t(i % 26);
    ASSERT_TRUE(node.SwapLayoutBytes());
    // Floats and integers reverse in fours (0 to 3 become 3, 2, 1, 0) and shorts in pairs (20, 21
    // become 21, 20). The single bytes 12 to 15 and the spare bytes 24 and 25 stay.
    const uint8_t expected[26] = {3,  2,  1,  0,  7,  6,  5,  4,  11, 10, 9,  8,  12,
                                  13, 14, 15, 19, 18, 17, 16, 21, 20, 23, 22, 24, 25};
    for (int32_t v = 0; v < 3; ++v)
        for (int32_t i = 0; i < 26; ++i)
            ASSERT_EQ(buffer[v * 26 + i], expected[i]) << "vertex " << v << " byte " << i;
    ASSERT_TRUE(node.SwapLayoutBytes());
    EXPECT_EQ(buffer[0], 0);

    ASSERT_TRUE(node.ResizeInterleaved(20, layout));   // the layout needs 24 bytes
    // ResizeInterleaved accepts a stride shorter than its layout, so the swap has to check:
    // working through 24 bytes in steps of 20 would run into the next vertex and past the end of
    // the last.
    EXPECT_FALSE(node.SwapLayoutBytes());
}

}   // namespace
