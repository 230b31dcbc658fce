/*
 * Checks that the vertex streams of a mesh node can be quantised, interleaved and expanded again
 * while the node's getters go on returning the values that were put in, to within the step of the
 * packed form. The tests build nodes through the fixture, call the packing methods, then look at
 * both the format flags and the decoded values. Order counts: streams to be compressed are
 * compressed before interleaving, and normals go into positions only once those are quantised.
 * Views and clones read another node's buffers, so their tests check that they follow when those
 * buffers are replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/video/vid_fvf_descr.h"

namespace {

// Nodes made here are deleted with the fixture, views before their bases.
class StreamPackTest : public ::testing::Test {
protected:
    ~StreamPackTest() override
    {
        // Creation order is the only record of who depends on whom, so a test must make a base
        // before its views and clones for this backward walk to delete them first.
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            delete *it;
    }
    // A node of n vertices: positions (i, 2i - 3, 0.5 i), unit normals,
    // texture set 0 (0.1 i, -0.2 i), wide set 1 and 4-byte set 2.
    m3dOBJECT* Mesh(int32_t n)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        // Stored at once, so the node is already owned by the fixture whatever the steps below do.
        m_nodes.push_back(node);
        node->CreateGeometry();
        node->ResizePositions(n);
        node->ResizeNormals(n);
        node->ResizeTexCoordSet(0, n);
        node->ResizeVec4Set(1, n);
        node->ResizeIntSet(2, n);
        for (int32_t i = 0; i < n; ++i) {
            node->SetVertex(i, {float(i), float(2 * i - 3), 0.5f * float(i)});
            // x cycles through -1, 0 and 1, so neighbouring vertices have different normals and a
            // read from the wrong vertex shows up.
            m3dV normal = {float(i % 3) - 1.0f, 1.0f, 0.5f};
            normal.Normalize();
            node->SetNormal(i, normal);
            node->SetTexCoord(0, i, {0.1f * float(i), -0.2f * float(i)});
            const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
            node->SetVec4(1, i, tangent);
            // The low digits carry the vertex index, so a view or an interleaved read that is off
            // by one vertex returns a visibly different value.
            node->SetIntSetValue(2, i, 0xA0000000u + uint32_t(i));
        }
        return node;
    }
    // A node with geometry but no vertices. Tests size only the streams they need, which keeps the
    // other streams out of the format and the vertex layout.
    m3dOBJECT* Empty()
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        m_nodes.push_back(node);
        node->CreateGeometry();
        return node;
    }
    // Sizes the positions along with texture set 0, so that both hold one element per coordinate
    // pair; the positions themselves are left unset.
    static void SetTexCoords(m3dOBJECT* node, const std::vector<m3dV2>& uv)
    {
        node->ResizePositions(int32_t(uv.size()));
        node->ResizeTexCoordSet(0, int32_t(uv.size()));
        for (size_t i = 0; i < uv.size(); ++i)
            node->SetTexCoord(0, int32_t(i), uv[i]);
    }

    // Owns its nodes. A node obtained by other means than Mesh or Empty, such as a clone, has to
    // be pushed here by the test.
    std::vector<m3dOBJECT*> m_nodes;
};

TEST_F(StreamPackTest, TextureRangeComesFromTheDataOrTheObjectsBlock)
{
    struct CASE {
        const char* what;
        std::vector<m3dV2> uv;
        const char* properties;
        // What packing adds to the coordinates: a decoded value is expected to be the original
        // plus the shift, not the original.
        float shiftS, shiftT;
        // One range serves both axes, so it has to cover the larger magnitude of s and t after the
        // shift.
        int range;
    };
    // In the first case t runs from -5.5 to 2, a span of 7.5; adding 2 gives -3.5 to 4, which
    // range 4 just covers. The third case has the same extremes, but its block names no shift, so
    // t stays put and tileS 8 is the range. In the last the block decides alone: s becomes 3 - 2 =
    // 1, which a range of 1 would hold, yet tileT makes it 3.
    const CASE cases[] = {
        {"span of t above 3 shifts t", {{0.2f, -5.5f}, {0.9f, 2.0f}, {0.5f, 0.0f}}, "", 0, 2, 4},
        {"every coordinate 0", {{0, 0}, {0, 0}}, "", 0, 0, 1},
        {"block with only tileS", {{0.2f, -5.5f}, {0.9f, 2.0f}}, "__export_uv_compr_params\ntileS\n8\n\n", 0, 0, 8},
        {"block shifts and tiles", {{3.0f, 1.0f}}, "__export_uv_compr_params\nshiftS\n-2\ntileT\n3\n\n", -2, 0, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dOBJECT* node = Empty();
        node->properties = dsSTRING(c.properties);
        SetTexCoords(node, c.uv);
        ASSERT_TRUE(node->CompressTexCoords(0));
        EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0));
        EXPECT_EQ(node->GetDesc()->texRange[0], c.range);
        EXPECT_EQ(node->GetStreamElementSize(m3dSTREAM_TEXCOORD0), 4);
        // One step of a signed 16-bit value scaled to the range: for range 4 it is 4 / 32767,
        // about 0.00012.
        const float step = float(c.range) / 32767.0f;
        for (size_t i = 0; i < c.uv.size(); ++i) {
            m3dV2 got;
            ASSERT_TRUE(node->GetStreamElem(0, int32_t(i), got));
            EXPECT_NEAR(got.u, c.uv[i].u + c.shiftS, step);
            EXPECT_NEAR(got.v, c.uv[i].v + c.shiftT, step);
        }
        // A second call must report that it did nothing; quantising packed data again would shift
        // it twice.
        EXPECT_FALSE(node->CompressTexCoords(0)) << "already compact";
    }
}

TEST_F(StreamPackTest, ExpandingTexCoordsKeepsTheShiftedValuesAndClearsTheRange)
{
    m3dOBJECT* node = Empty();
    SetTexCoords(node, {{0.25f, -5.5f}, {0.75f, 2.0f}});
    node->CompressTexCoords(0);
    ASSERT_TRUE(node->ExpandTexCoords(0));
    EXPECT_FALSE(node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0));
    // A range of 0 marks a set that is stored as plain floats, while a packed set of zeros still
    // has range 1.
    EXPECT_EQ(node->GetDesc()->texRange[0], 0);
    m3dV2 got;
    ASSERT_TRUE(node->GetStreamElem(0, 0, got));
    EXPECT_NEAR(got.u, 0.25f, 1e-3f);
    // Packing moved t by 2, and expanding does not take that back: -5.5 comes out as -3.5. s spans
    // only 0.5 and was not shifted.
    EXPECT_NEAR(got.v, -3.5f, 1e-3f);
}

TEST_F(StreamPackTest, WeightBytesAddUpTo255)
{
    m3dOBJECT* node = Empty();
    // Weights are packed only on a node that carries the skin flag; the unflagged node at the end
    // of this test is refused.
    node->flags |= m3dOBJ_SKIN;
    node->ResizePositions(3);
    node->ResizeSkinStreams(3);
    // Rounding each weight by itself can miss the total. For the third vertex 0.3 * 255 = 76.5 and
    // 0.1 * 255 = 25.5, so rounding halves up would give 77 + 77 + 77 + 26 = 257.
    const float weights[3][4] = {{0.5f, 0.25f, 0.25f, 0.0f}, {1.0f, 0, 0, 0}, {0.3f, 0.3f, 0.3f, 0.1f}};
    std::memcpy(node->GetStream(m3dSTREAM_WEIGHTS), weights, sizeof weights);
    ASSERT_TRUE(node->CompressWeights());
    EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_BYTE_WEIGHTS));
    const uint8_t* bytes = static_cast<const uint8_t*>(node->GetStream(m3dSTREAM_WEIGHTS));
    // 0.5 * 255 = 127.5 becomes 127 here, because the two weights of 63.75 become 64 each and 127
    // + 64 + 64 = 255.
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[1], 64);
    EXPECT_EQ(bytes[2], 64);
    EXPECT_EQ(bytes[3], 0);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(bytes[4 * v] + bytes[4 * v + 1] + bytes[4 * v + 2] + bytes[4 * v + 3], 255) << v;

    m3dOBJECT* rigid = Empty();   // not skinned: nothing happens
    rigid->ResizePositions(1);
    rigid->ResizeSkinStreams(1);
    EXPECT_FALSE(rigid->CompressWeights());
}

TEST_F(StreamPackTest, CompressStreamsTakesTheSkinToBytes)
{
    m3dOBJECT* node = Mesh(2);
    node->flags |= m3dOBJ_SKIN;
    node->ResizeSkinStreams(2);
    // The two vertices name the same bones in different slots, and vertex 1 repeats bone 10, so
    // the byte form must give back the index of each slot, not just the set of bones.
    const int32_t bones[2][4] = {{10, 11, 12, 40}, {40, 41, 10, 10}};
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t s = 0; s < 4; ++s) {
            node->SetBoneIndex(v, s, bones[v][s]);
            node->SetBoneWeight(v, s, 0.25f);
        }
    node->CompressStreams();
    EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_BYTE_WEIGHTS));
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t s = 0; s < 4; ++s)
            EXPECT_EQ(node->GetBoneIndex(v, s), bones[v][s]);
    // The bytes must add up to 255, so four equal weights cannot all be 64. One step is 1 / 255,
    // about 0.004, and the tolerance allows for just over one.
    EXPECT_NEAR(node->GetBoneWeight(1, 1), 0.25f, 0.005f);
}

TEST_F(StreamPackTest, ExpandedPositionsAreTheQuantisedOnesInAUnitFrame)
{
    m3dOBJECT* node = Mesh(5);
    // Keeps the decoded positions, as the expanded floats are compared with these and not with the
    // exact input.
    std::vector<m3dV> quantised(5);
    ASSERT_TRUE(node->CompressPositions(nullptr));
    EXPECT_EQ(node->GetStreamElementSize(m3dSTREAM_POSITIONS), 8);
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(node->GetVertex(i, quantised[size_t(i)]));
        const m3dV exact = {float(i), float(2 * i - 3), 0.5f * float(i)};
        EXPECT_NEAR(quantised[size_t(i)].x, exact.x, 1e-3f);
        EXPECT_NEAR(quantised[size_t(i)].y, exact.y, 1e-3f);
        EXPECT_NEAR(quantised[size_t(i)].z, exact.z, 1e-3f);
    }
    ASSERT_TRUE(node->ExpandPositions());
    // Once positions are floats the box must have centre 0 and extent 1, so that applying it to
    // them changes nothing.
    const m3dQBOX& frame = node->GetDesc()->quant;
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(frame.centre[a], 0);
        EXPECT_EQ(frame.extent[a], 1);
    }
    EXPECT_FALSE(node->HasAnyFlag64(m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4));
    for (int32_t i = 0; i < 5; ++i) {
        m3dV v;
        ASSERT_TRUE(node->GetVertex(i, v));
        // Exact equality is right here: expanding stores the values that decoding gave, so no
        // second rounding error may appear.
        EXPECT_EQ(v.x, quantised[size_t(i)].x);
        EXPECT_EQ(v.y, quantised[size_t(i)].y);
        EXPECT_EQ(v.z, quantised[size_t(i)].z);
    }
}

// 16-bit positions stored as 3 shorts a vertex, as a file may hold them:
// the vertex formats refuse that layout, so the geometry widens it to 4
// shorts, the fourth 32767, and then gets a format.
TEST_F(StreamPackTest, ThreeShortPositionsWidenToFourAndGetAVertexFormat)
{
    const int16_t stored[4][3] = {{-32767, 0, 5}, {100, -200, 32767}, {7, 8, 9}, {-1, -2, -3}};
    // An ASSERT inside this lambda leaves only the lambda, so the test itself would run on after
    // such a failure.
    auto threeShorts = [&](m3dOBJECT* node) {
        // The format comes before the resize, because the element size follows from it: 3 shorts
        // make 6 bytes, and the 24 bytes of `stored` then fill 4 vertices exactly.
        node->SetFormatFlags(m3dFMT_QUANT_POSITIONS);
        node->geom->desc->quant.Encode({-2.0f, 0.0f, 1.0f}, {6.0f, 4.0f, 3.0f});
        ASSERT_TRUE(node->ResizePositions(4));
        ASSERT_EQ(node->GetStreamElementSize(m3dSTREAM_POSITIONS), 6);
        std::memcpy(node->GetStream(m3dSTREAM_POSITIONS), stored, sizeof stored);
    };
    m3dOBJECT* node = Empty();
    threeShorts(node);
    std::vector<m3dV> before(4);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(node->GetVertex(i, before[size_t(i)]));
    vidFVF_TABLE table;
    EXPECT_EQ(table.GetFormat(node->GetDesc()->elements), nullptr) << "3 shorts have no declaration type";

    ASSERT_TRUE(node->WidenPositions());
    EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_QUANT_POSITIONS4));
    EXPECT_EQ(node->GetStreamElementSize(m3dSTREAM_POSITIONS), 8);
    const int16_t* widened = static_cast<const int16_t*>(node->GetStream(m3dSTREAM_POSITIONS));
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(widened[i * 4 + c], stored[i][c]);
        EXPECT_EQ(widened[i * 4 + 3], 32767);
        m3dV v;
        ASSERT_TRUE(node->GetVertex(i, v));
        // Widening copies the shorts and keeps the box, so the decoded positions must match bit
        // for bit.
        EXPECT_EQ(v.x, before[size_t(i)].x);
        EXPECT_EQ(v.y, before[size_t(i)].y);
        EXPECT_EQ(v.z, before[size_t(i)].z);
    }
    const vidFVF_DESCR* format = table.GetFormat(node->GetDesc()->elements);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->vertexSize, 8);
    EXPECT_FALSE(node->WidenPositions()) << "already four shorts";

    // Float positions are left alone.
    m3dOBJECT* floats = Mesh(2);
    // False means that nothing was changed; the element size stays at 3 floats, 12 bytes.
    EXPECT_FALSE(floats->WidenPositions());
    EXPECT_EQ(floats->GetStreamElementSize(m3dSTREAM_POSITIONS), 12);

    // A view of vertices 1.. has its base widen and follows it.
    m3dOBJECT* base = Empty();
    threeShorts(base);
    m3dOBJECT* view = Empty();
    view->ResizePositions(3);
    m3dOBJECT::LinkToParent(view, base);
    ASSERT_TRUE(view->ShareVertexRange(base, 1));
    ASSERT_TRUE(view->WidenPositions());
    EXPECT_TRUE(base->HasAnyFlag64(m3dFMT_QUANT_POSITIONS4));
    // The view starts at base vertex 1, so its pointer lies one widened vertex, 8 bytes, into the
    // base's new buffer. With the old 6-byte step it would point into the middle of vertex 0.
    EXPECT_EQ(view->GetStream(m3dSTREAM_POSITIONS), static_cast<char*>(base->GetStream(m3dSTREAM_POSITIONS)) + 8);
    for (int32_t i = 0; i < 3; ++i) {
        m3dV v;
        ASSERT_TRUE(view->GetVertex(i, v));
        EXPECT_EQ(v.x, before[size_t(i) + 1].x);
        EXPECT_EQ(v.z, before[size_t(i) + 1].z);
    }
    // Takes the view out of the base's tree again, since the fixture deletes the two nodes
    // separately.
    view->Unlink();
}

TEST_F(StreamPackTest, InterleavedVertexHoldsTheSetsInLayoutOrder)
{
    m3dOBJECT* node = Mesh(4);
    // Set 3 leaves a gap after set 0, so the layout must pack the sets that exist and not reserve
    // room for 1 and 2.
    node->ResizeTexCoordSet(3, 4);
    node->SetTexCoord(3, 2, {0.5f, 0.25f});
    node->CompressStreams();
    ASSERT_TRUE(node->InterleaveStreams());
    const m3dGEOM_DESC* d = node->GetDesc();
    // normal 4, wide set 1 4, 4-byte set 2 4, texture sets 0 and 3 4 each.
    EXPECT_EQ(d->interleavedStride, 20);
    EXPECT_EQ(uint32_t(d->layoutFlags), 0x1000u | 0x2000u | (0x10000u << 1) | (0x200000u << 1));
    // The texture bits sit in the upper half and move up by the set number: set 0 gives 0x10 and
    // 0x200, set 3 gives 0x80 and 0x1000.
    EXPECT_EQ(uint32_t(d->layoutFlags >> 32), 0x1u | 0x10u | 0x200u | (0x10u << 3) | (0x200u << 3));
    EXPECT_EQ(node->GetLayoutOffset(m3dLAYOUT_INT_SET0 << 2), 8);
    EXPECT_EQ(node->GetLayoutOffset(m3dLAYOUT_TEXCOORD0 << 3), 16);
    // -1 is the answer for an element that the layout lacks; 0 would be a valid offset, that of
    // the first element.
    EXPECT_EQ(node->GetLayoutOffset(m3dLAYOUT_TEXCOORD0 << 4), -1);
    EXPECT_EQ(node->GetStream(m3dSTREAM_NORMALS), nullptr);
    EXPECT_EQ(node->GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    EXPECT_NE(node->GetStream(m3dSTREAM_POSITIONS), nullptr) << "positions stay separate";
    for (int32_t i = 0; i < 4; ++i) {
        m3dV2 uv;
        ASSERT_TRUE(node->GetStreamElem(0, i, uv));
        EXPECT_NEAR(uv.u, 0.1f * float(i), 1e-3f);
        // t spans only 0.6 in this mesh, so packing applied no shift and the original values can
        // be compared directly.
        EXPECT_NEAR(uv.v, -0.2f * float(i), 1e-3f);
        EXPECT_EQ(node->GetIntSetValue(2, i), 0xA0000000u + uint32_t(i));
        float tangent[4];
        ASSERT_TRUE(node->GetVec4(1, i, tangent));
        EXPECT_NEAR(tangent[0], 1.0f, 0.01f);
        EXPECT_NEAR(tangent[3], -1.0f, 0.01f);
        m3dV n;
        ASSERT_TRUE(node->GetNormal(i, n));
        // The normal was (k, 1, 0.5) with k = i % 3 - 1, so its length is the root of k * k + 1.25
        // and y is 1 over that: 0.667 for i = 0 and 0.894 for i = 1.
        EXPECT_NEAR(n.y, 1.0f / std::sqrt(float((i % 3) - 1) * float((i % 3) - 1) + 1.25f), 0.01f);
    }
    m3dV2 uv;
    ASSERT_TRUE(node->GetStreamElem(3, 2, uv));
    EXPECT_NEAR(uv.u, 0.5f, 1e-3f);
    EXPECT_FALSE(node->InterleaveStreams()) << "already interleaved";
}

TEST_F(StreamPackTest, PackingNormalsIntoPositionsShrinksTheInterleavedStride)
{
    for (bool compactNormals : {false, true}) {
        SCOPED_TRACE(compactNormals ? "4-byte normals" : "float normals");
        m3dOBJECT* node = Mesh(6);
        std::vector<m3dV> normals(6);
        for (int32_t i = 0; i < 6; ++i)
            node->GetNormal(i, normals[size_t(i)]);
        if (compactNormals)
            node->CompressNormals();
        // Needed before the normals can be packed: float positions refuse them, as
        // PlainPositionsTakeNoNormal shows.
        node->CompressPositions(nullptr);
        node->InterleaveStreams();
        const int32_t stride = node->GetDesc()->interleavedStride;
        std::vector<m3dV2> uv(6);
        for (int32_t i = 0; i < 6; ++i)
            node->GetStreamElem(0, i, uv[size_t(i)]);

        ASSERT_TRUE(node->PackNormalsIntoPositions());
        const m3dGEOM_DESC* d = node->GetDesc();
        // The stride falls by just the size of the normal element, 4 bytes packed or 3 floats of 4
        // bytes.
        EXPECT_EQ(d->interleavedStride, stride - (compactNormals ? 4 : 12));
        EXPECT_FALSE(d->layoutFlags & (m3dLAYOUT_NORMAL | m3dLAYOUT_NORMAL_PACKED));
        EXPECT_TRUE(d->layoutFlags & m3dLAYOUT_NORMAL_IN_POSITION);
        EXPECT_TRUE(d->elements & m3dLAYOUT_NORMAL_IN_POSITION);
        EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_NORMAL_IN_POSITION));
        EXPECT_EQ(node->GetStream(m3dSTREAM_NORMALS), nullptr);
        for (int32_t i = 0; i < 6; ++i) {
            m3dV n, p;
            ASSERT_TRUE(node->GetNormal(i, n));
            // The packed normal is coarser than the source; a dot product of 0.998 allows about
            // 3.6 degrees between them.
            EXPECT_GT(m3dV::Dot(n, normals[size_t(i)]), 0.998f) << i;
            ASSERT_TRUE(node->GetVertex(i, p));
            EXPECT_NEAR(p.y, float(2 * i - 3), 1e-3f);
            m3dV2 after;
            ASSERT_TRUE(node->GetStreamElem(0, i, after));
            // Dropping the normals moves the elements behind them but does not encode them again,
            // so the coordinates must be equal and not just near.
            EXPECT_EQ(after.u, uv[size_t(i)].u);
            EXPECT_EQ(after.v, uv[size_t(i)].v);
        }
        EXPECT_FALSE(node->PackNormalsIntoPositions()) << "already packed";
    }
}

TEST_F(StreamPackTest, PlainPositionsTakeNoNormal)
{
    m3dOBJECT* node = Mesh(2);
    EXPECT_FALSE(node->PackNormalsIntoPositions());
    // A refusal must leave the normal stream in place, or the node would have no normals at all.
    EXPECT_NE(node->GetStream(m3dSTREAM_NORMALS), nullptr);
}

// Expanding positions that hold the normals would lose them: they go back
// into a normal stream first.
TEST_F(StreamPackTest, ExpandingPositionsBringsPackedNormalsBack)
{
    m3dOBJECT* node = Mesh(3);
    m3dV before;
    node->GetNormal(2, before);
    node->CompressPositions(nullptr);
    node->PackNormalsIntoPositions();
    ASSERT_TRUE(node->ExpandPositions());
    EXPECT_FALSE(node->HasAnyFlag64(m3dFMT_NORMAL_IN_POSITION));
    ASSERT_NE(node->GetStream(m3dSTREAM_NORMALS), nullptr);
    m3dV after;
    ASSERT_TRUE(node->GetNormal(2, after));
    EXPECT_GT(m3dV::Dot(before, after), 0.998f);
}

TEST_F(StreamPackTest, HolderBitsKeepStreamsPlain)
{
    struct CASE {
        // Written to the geometry's first word before compressing; its set bits keep
        // CompressStreams away from certain streams.
        uint32_t hold;
        bool texCompact, normalsCompact, wideCompact;
    };
    const CASE cases[] = {
        {0x0, true, true, true},
        {m3dHOLD_ALL, false, false, false},
        {m3dHOLD_NORMALS, false, false, false},   // 0x8 lies inside the set and wide masks too
        {0x400, true, true, false},               // a wide-set bit outside the texture mask
        {0x10000, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.hold);
        m3dOBJECT* node = Mesh(3);
        node->geom->words[0] = c.hold;
        node->CompressStreams();
        EXPECT_EQ(node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0), c.texCompact);
        EXPECT_EQ(node->HasAnyFlag64(m3dFMT_PACKED_NORMALS), c.normalsCompact);
        // The wide set of Mesh is set 1, hence the flag of set 0 shifted by one.
        EXPECT_EQ(node->HasAnyFlag64(m3dFMT_PACKED_VEC4_SET0 << 1), c.wideCompact);
    }
}

TEST_F(StreamPackTest, ExpandStreamsUndoesCompressStreams)
{
    m3dOBJECT* node = Mesh(4);
    node->CompressPositions(nullptr);
    node->CompressStreams();
    node->ExpandStreams();
    // Apart from the face width no format bit may remain, so this call has to undo the position
    // quantising as well as the work of CompressStreams.
    EXPECT_EQ(node->GetFormat() & ~uint64_t(m3dFMT_FACES32), 0u);
    for (int32_t i = 0; i < 4; ++i) {
        m3dV2 uv;
        ASSERT_TRUE(node->GetStreamElem(0, i, uv));
        EXPECT_NEAR(uv.u, 0.1f * float(i), 1e-3f);
        m3dV p;
        ASSERT_TRUE(node->GetVertex(i, p));
        EXPECT_NEAR(p.x, float(i), 1e-3f);
    }
}

TEST_F(StreamPackTest, OneBoxForATree)
{
    m3dOBJECT* a = Mesh(3);   // x 0..2
    m3dOBJECT* b = Empty();
    b->ResizePositions(1);
    b->SetVertex(0, {-40.0f, 0.0f, 0.0f});
    m3dOBJECT::LinkToParent(b, a);
    m3dOBJECT::CompressPositionsTree(a, nullptr);
    ASSERT_TRUE(a->HasAnyFlag64(m3dFMT_QUANT_POSITIONS));
    ASSERT_TRUE(b->HasAnyFlag64(m3dFMT_QUANT_POSITIONS));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(a->GetDesc()->quant.centre[axis], b->GetDesc()->quant.centre[axis]);
        EXPECT_EQ(a->GetDesc()->quant.extent[axis], b->GetDesc()->quant.extent[axis]);
    }
    m3dV v;
    b->GetVertex(0, v);
    // The shared box must reach from b's x of -40 to a's x of 2, so one step is at least 42 /
    // 65534, about 0.0006, well inside the tolerance.
    EXPECT_NEAR(v.x, -40.0f, 1e-2f);
    b->Unlink();
}

// A view of vertices 4.. of a base: its streams follow the base through
// compression and interleaving.
TEST_F(StreamPackTest, ViewFollowsItsBase)
{
    m3dOBJECT* base = Mesh(10);
    m3dOBJECT* view = Empty();
    view->ResizePositions(3);
    m3dOBJECT::LinkToParent(view, base);
    ASSERT_TRUE(view->ShareVertexRange(base, 4));
    EXPECT_TRUE(base->flags & m3dOBJ_LENDS);
    m3dV p;
    ASSERT_TRUE(view->GetVertex(0, p));
    EXPECT_EQ(p.x, 4.0f);

    base->CompressPositions(nullptr);   // the view is pointed at the new buffer
    EXPECT_TRUE(view->HasAnyFlag64(m3dFMT_QUANT_POSITIONS));
    ASSERT_TRUE(view->GetVertex(2, p));
    // View vertex 2 is base vertex 4 + 2 = 6, whose x is 6.
    EXPECT_NEAR(p.x, 6.0f, 1e-3f);

    view->CompressStreams();   // compresses the base's sets first
    EXPECT_TRUE(base->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0));
    EXPECT_EQ(view->GetDesc()->texRange[0], base->GetDesc()->texRange[0]);

    // Called on the view, but the buffer is built in the base and the view only borrows it, with
    // its start moved on by 4 vertices.
    ASSERT_TRUE(view->InterleaveStreams());
    ASSERT_NE(base->GetDesc()->interleaved, nullptr);
    EXPECT_TRUE(view->borrowFlags & m3dBORROW_INTERLEAVED);
    EXPECT_EQ(view->GetDesc()->interleavedStride, base->GetDesc()->interleavedStride);
    for (int32_t i = 0; i < 3; ++i) {
        m3dV2 uv;
        ASSERT_TRUE(view->GetStreamElem(0, i, uv));
        EXPECT_NEAR(uv.u, 0.1f * float(4 + i), 1e-3f);
        EXPECT_EQ(view->GetIntSetValue(2, i), 0xA0000000u + uint32_t(4 + i));
    }

    base->PackNormalsIntoPositions();   // the buffer is stored again, smaller
    EXPECT_EQ(view->GetDesc()->interleavedStride, base->GetDesc()->interleavedStride);
    // View vertex 1 is base vertex 5. A view left with the old buffer or stride would read
    // something else here.
    EXPECT_EQ(view->GetIntSetValue(2, 1), 0xA0000005u);
    m3dV n, expected;
    base->GetNormal(5, expected);
    ASSERT_TRUE(view->GetNormal(1, n));
    EXPECT_EQ(n.x, expected.x);
    view->Unlink();
}

TEST_F(StreamPackTest, ViewMustLieInsideItsBaseWithoutACycle)
{
    m3dOBJECT* base = Mesh(10);
    m3dOBJECT* view = Empty();
    view->ResizePositions(3);
    // The range must fit: 8 + 3 = 11 passes the base's 10 vertices, while the start at 7 further
    // down gives 7 + 3 = 10 and just fits.
    EXPECT_FALSE(view->ShareVertexRange(base, 8));
    EXPECT_FALSE(view->ShareVertexRange(base, -1));
    EXPECT_FALSE(view->ShareVertexRange(view, 0));
    // Refused calls must not leave a half-made link to a source behind.
    EXPECT_EQ(view->GetGeometrySource(), nullptr);
    ASSERT_TRUE(view->ShareVertexRange(base, 7));
    m3dOBJECT* whole = Empty();
    whole->ResizePositions(10);
    ASSERT_TRUE(whole->ShareVertexRange(base, 0));
    EXPECT_FALSE(base->ShareVertexRange(whole, 0)) << "the base would view its own view";
    EXPECT_EQ(base->GetGeometrySource(), nullptr);
}

// The view's own faces keep their width when the base's are 32-bit.
TEST_F(StreamPackTest, ViewKeepsTheFormOfItsOwnFaces)
{
    m3dOBJECT* base = Mesh(6);
    base->SetFormatFlags(m3dFMT_FACES32);
    m3dOBJECT* view = Empty();
    view->ResizePositions(3);
    view->ResizeFaces(1);
    for (int32_t c = 0; c < 3; ++c)
        view->SetFaceVertexIndex(0, c, 2 - c);
    ASSERT_TRUE(view->ShareVertexRange(base, 3));
    EXPECT_FALSE(view->HasAnyFlag64(m3dFMT_FACES32));
    EXPECT_EQ(view->GetFaceVertexIndex(0, 0), 2);
    EXPECT_EQ(view->GetFaceVertexIndex(0, 2), 0);
    m3dV corners[3], normal;
    ASSERT_TRUE(view->GetFaceVerts(0, corners, normal, false));
    // Corner 0 holds index 2, which counts from the view's start: base vertex 3 + 2 = 5, so x is
    // 5. The index comes from the view and the position from the base.
    EXPECT_EQ(corners[0].x, 5.0f);
}

TEST_F(StreamPackTest, ClonesSeeTheirSourcesCompactStreams)
{
    m3dOBJECT* base = Mesh(4);
    m3dOBJECT* clone = base->Clone(true);
    // Pushed after its source, so the fixture deletes the clone first.
    m_nodes.push_back(clone);
    clone->CompressStreams();
    clone->InterleaveStreams();
    // The calls went to the clone, yet the source must change too, because both read the same
    // streams.
    EXPECT_TRUE(base->HasAnyFlag64(m3dFMT_PACKED_NORMALS));
    EXPECT_NE(base->GetDesc()->interleaved, nullptr);
    m3dV2 uv;
    ASSERT_TRUE(clone->GetStreamElem(0, 3, uv));
    EXPECT_NEAR(uv.u, 0.3f, 1e-3f);
}

}   // namespace
