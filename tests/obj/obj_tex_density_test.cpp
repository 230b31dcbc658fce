/*
 * Builds small meshes in memory and checks how an object manages its numbered vertex sets and
 * measures texture density. Node gives each part one layer that names sets, and the tests add the
 * streams they need, call an operation and read back both the stream and the layers, since the two
 * have to stay in step. Square adds a surface whose density can be worked out by hand. The fixture
 * owns the nodes made through these helpers, so a test must not delete them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// One layer naming texture sets a0, a1, 4-byte sets b0, b1 and wide sets
// c0, c1 (-1: none).
struct SETS {
    // Short braced lists fill these from the front: {2, 3, 2} sets a0, a1 and b0 and leaves the
    // rest at -1.
    int a0 = -1, a1 = -1, b0 = -1, b1 = -1, c0 = -1, c1 = -1;
};

class ChannelSetTest : public ::testing::Test {
protected:
    // Deletes the nodes newest first; they are separate roots, so none is freed through another.
    ~ChannelSetTest() override
    {
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            delete *it;
    }
    // A node of n vertices whose parts hold one layer each.
    m3dOBJECT* Node(int32_t n, const std::vector<SETS>& parts)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        // Registered before anything else is done to it, so the destructor frees the node however
        // the test ends.
        m_nodes.push_back(node);
        node->CreateGeometry();
        node->ResizePositions(n);
        m3dGEOM_PARTS* table = node->NewParts();
        table->Resize(int32_t(parts.size()));
        for (size_t p = 0; p < parts.size(); ++p) {
            vidMTL_LAYERS& layers = table->items[p]->layers;
            // The new layer is the part's first, so it is the one at index 0 that takes the set
            // numbers.
            layers.AddNew(0, nullptr, -1, nullptr, -1);
            vidMTL_LAYER& l = layers[0];
            l.setA0 = parts[p].a0;
            l.setA1 = parts[p].a1;
            l.setB0 = parts[p].b0;
            l.setB1 = parts[p].b1;
            l.setC0 = parts[p].c0;
            l.setC1 = parts[p].c1;
        }
        return node;
    }
    // Two triangles of a unit square in the xy plane, normal +z, tangent +x,
    // texture set k = scale * (x, y); parts {face 0}, {face 1}.
    m3dOBJECT* Square(int32_t k, float scale)
    {
        // The layers of both parts name no set, so the densities measured on a square follow from
        // the streams it has and not from its layers.
        m3dOBJECT* node = Node(4, {{}, {}});
        const m3dV corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        node->ResizeNormals(4);
        node->ResizeTexCoordSet(k, 4);
        node->ResizeVec4Set(k, 4);
        for (int32_t i = 0; i < 4; ++i) {
            node->SetVertex(i, corners[i]);
            node->SetNormal(i, {0, 0, 1});
            node->SetTexCoord(k, i, {scale * corners[i].x, scale * corners[i].y});
            // With normal +z and a fourth component of 1 the bitangent is +y, so u is measured
            // along x and v along y.
            const float tangent[4] = {1, 0, 0, 1};
            node->SetVec4(k, i, tangent);
        }
        node->ResizeFaces(2);
        // Corners 0 and 2 belong to both triangles, which lets a test see whether a shared vertex
        // is handled twice.
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                node->SetFaceVertexIndex(f, c, faces[f][c]);
        m3dGEOM_PARTS* parts = node->GetParts();
        // Part 0 covers both triangles. Part 1 starts past the last one and has no faces, so work
        // done on it must change nothing.
        parts->items[0]->firstFace = 0;
        parts->items[0]->faceCount = 2;
        parts->items[1]->firstFace = 2;
        parts->items[1]->faceCount = 0;
        return node;
    }

    std::vector<m3dOBJECT*> m_nodes;
};

TEST_F(ChannelSetTest, PartOfFaceIsTheLastPartStartingAtOrBeforeIt)
{
    m3dOBJECT* node = Node(1, {{}, {}, {}});
    const uint16_t starts[3] = {0, 10, 25};
    for (int p = 0; p < 3; ++p)
        node->GetParts()->items[p]->firstFace = starts[p];
    // Face 24 lies at or after starts 0 and 10 but before 25, which gives part 1. Face 40 still
    // falls to the last part, as only the starts count, and -1 comes before every start.
    const int32_t cases[][2] = {{0, 0}, {9, 0}, {10, 1}, {24, 1}, {25, 2}, {40, 2}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(node->PartOfFace(c[0]), c[1]) << c[0];
    node->flags |= m3dOBJ_PARTS_PER_FACE;
    // With one part per face the face number is the answer, without a check against the three
    // parts in the table.
    EXPECT_EQ(node->PartOfFace(40), 40);
    // An empty part table gives -1 for any face.
    EXPECT_EQ(Node(1, {})->PartOfFace(3), -1);
}

TEST_F(ChannelSetTest, SetUseOverTheLayersOfAllParts)
{
    // The first part names texture sets 0 and 1, byte set 2 and wide set 3; the second names
    // texture set 1 twice and byte set 0 twice.
    m3dOBJECT* node = Node(2, {{0, 1, 2, -1, 3, -1}, {1, 1, 0, 0, -1, -1}});
    EXPECT_TRUE(node->UsesTexSet(0));
    EXPECT_TRUE(node->UsesTexSet(1));
    EXPECT_FALSE(node->UsesTexSet(2));
    EXPECT_TRUE(node->UsesWideSet(3));
    EXPECT_FALSE(node->UsesWideSet(0));
    EXPECT_TRUE(node->UsesByteSet(2));
    EXPECT_FALSE(node->UsesByteSet(1));
    EXPECT_TRUE(node->SharesTexSet(1)) << "the second part names set 1 twice";
    EXPECT_FALSE(node->SharesTexSet(0)) << "once in one part only";
    EXPECT_TRUE(node->SharesByteSet(0));
    EXPECT_FALSE(node->SharesByteSet(2));
    // The argument is a set to pass over: 0 and 1 are in use and 2 is excluded, which leaves 3.
    // With -1 nothing is excluded and 2 is free.
    EXPECT_EQ(node->FreeTexSet(2), 3);
    EXPECT_EQ(node->FreeTexSet(-1), 2);
    EXPECT_EQ(node->FreeByteSet(-1), 1);
    // These layers use texture sets 0 to 4 and byte sets 0 to 2, which is all there are, so no
    // free one is found.
    EXPECT_EQ(Node(1, {{0, 1, 0, 1}, {2, 3, 2}, {4}})->FreeTexSet(-1), -1);
    EXPECT_EQ(Node(1, {{0, 1, 0, 1}, {2, 3, 2}, {4}})->FreeByteSet(-1), -1);
}

TEST_F(ChannelSetTest, FindLayerAndPartOrder)
{
    m3dOBJECT* node = Node(1, {{0}, {1}, {2}});
    m3dGEOM_PARTS* parts = node->GetParts();
    parts->items[1]->layers[0].kind = 2;
    parts->items[2]->layers.AddNew(0, nullptr, -1, nullptr, -1);   // two layers
    EXPECT_EQ(node->FindLayer(2), &parts->items[1]->layers[0]);
    EXPECT_EQ(node->FindLayer(0), &parts->items[0]->layers[0]);
    EXPECT_EQ(node->FindLayer(1), nullptr);
    EXPECT_LT(node->CompareParts(0, 2), 0) << "fewer layers first";
    dsVECTOR<int32_t> order;
    // Pushed in reverse so that the sort has to move something.
    for (int32_t i : {2, 1, 0})
        order.Push(i);
    node->SortPartsByMaterial(order);
    for (int32_t i = 0; i + 1 < order.Count(); ++i)
        EXPECT_LE(node->CompareParts(order[i], order[i + 1]), 0);
    // Part 2 is the only one with two layers, so it must end up last.
    EXPECT_EQ(order[2], 2);
}

TEST_F(ChannelSetTest, MovingATexSetTakesItsStreamRangeFlagAndLayers)
{
    m3dOBJECT* node = Node(3, {{1, 0}, {1}});
    node->ResizeTexCoordSet(1, 3);
    // The target already has a stream of its own, which the move has to replace.
    node->ResizeTexCoordSet(3, 3);
    node->SetTexCoord(1, 2, {0.5f, -2.5f});
    node->CompressTexCoords(1);
    const uint16_t range = node->GetDesc()->texRange[1];
    ASSERT_TRUE(node->MoveTexSet(1, 3));
    EXPECT_EQ(node->GetStream(m3dSTREAM_TEXCOORD0 + 1), nullptr);
    // The packed flag of set k is the flag of set 0 shifted left by k, so it must move from bit
    // offset 1 to 3.
    EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << 3));
    EXPECT_FALSE(node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << 1));
    // The range has to travel with the packed values, because they can be turned back into
    // coordinates only with it.
    EXPECT_EQ(node->GetDesc()->texRange[3], range);
    m3dV2 uv;
    ASSERT_TRUE(node->GetStreamElem(3, 2, uv));
    EXPECT_NEAR(uv.u, 0.5f, 1e-3f);
    EXPECT_EQ(node->GetParts()->items[0]->layers[0].setA0, 3);
    // This entry named set 0, not the moved set, and so stays unchanged.
    EXPECT_EQ(node->GetParts()->items[0]->layers[0].setA1, 0);
    EXPECT_EQ(node->GetParts()->items[1]->layers[0].setA0, 3);
    // Moving a set onto itself or to a number past the last set, 4, is refused.
    EXPECT_FALSE(node->MoveTexSet(3, 3));
    EXPECT_FALSE(node->MoveTexSet(3, 5));
}

TEST_F(ChannelSetTest, MovingWideAndByteSets)
{
    // Byte set 2 and wide set 0 are each named twice in the one layer, so a move has to update
    // both names.
    m3dOBJECT* node = Node(2, {{-1, -1, 2, 2, 0, 0}});
    node->ResizeVec4Set(0, 2);
    node->ResizeIntSet(2, 2);
    node->SetIntSetValue(2, 1, 77);
    node->CompressWideSet(0);
    ASSERT_TRUE(node->MoveWideSet(0, 4));
    EXPECT_TRUE(node->HasAnyFlag64(m3dFMT_PACKED_VEC4_SET0 << 4));
    EXPECT_EQ(node->GetParts()->items[0]->layers[0].setC1, 4);
    ASSERT_TRUE(node->MoveByteSet(2, 0));
    EXPECT_EQ(node->GetIntSetValue(0, 1), 77u);
    EXPECT_EQ(node->GetParts()->items[0]->layers[0].setB0, 0);
    EXPECT_EQ(node->GetParts()->items[0]->layers[0].setB1, 0);

    node->InterleaveStreams();   // a set in the buffer stays where it is
    EXPECT_FALSE(node->MoveByteSet(0, 1));
}

TEST_F(ChannelSetTest, ByteSetMadePrivate)
{
    m3dOBJECT* once = Node(2, {{-1, -1, 1}});
    // Set 1 is named only once and so is private already: its own number comes back.
    EXPECT_EQ(once->MakeByteSetPrivate(1), 1);
    ASSERT_NE(once->GetStream(m3dSTREAM_INT_SET0 + 1), nullptr) << "made when missing";
    // A stream made for a missing set starts with all bits set at each vertex.
    EXPECT_EQ(once->GetIntSetValue(1, 0), 0xFFFFFFFFu);

    // Set 0 is named twice and set 2 is taken, so set 1 is the only place for the copy.
    m3dOBJECT* twice = Node(2, {{-1, -1, 0, 0}, {-1, -1, 2}});
    twice->ResizeIntSet(0, 2);
    twice->SetIntSetValue(0, 1, 5);
    EXPECT_EQ(twice->MakeByteSetPrivate(0), 1) << "the free set takes a copy";
    EXPECT_EQ(twice->GetIntSetValue(1, 1), 5u);

    m3dOBJECT* full = Node(2, {{-1, -1, 0, 0}, {-1, -1, 1, 2}});
    // The set is shared but 0, 1 and 2 are all in use, so there is no room for a copy and the same
    // number is returned.
    EXPECT_EQ(full->MakeByteSetPrivate(0), 0);
    EXPECT_EQ(full->MakeByteSetPrivate(3), -1);
}

TEST_F(ChannelSetTest, ScalingATexSet)
{
    m3dOBJECT* node = Node(2, {{0}});
    node->ResizeTexCoordSet(0, 2);
    node->SetTexCoord(0, 1, {1.0f, 3.0f});
    // The result is the number of the set that holds the scaled coordinates, or -1 on failure;
    // here the set is not shared and is scaled in place.
    EXPECT_EQ(node->ScaleTexSet(0, 1.0000005f, 1.0f), 0);
    m3dV2 uv;
    node->GetStreamElem(0, 1, uv);
    EXPECT_EQ(uv.u, 1.0f) << "within 1e-6 of 1: nothing multiplied";
    EXPECT_EQ(node->ScaleTexSet(0, 2.0f, 0.5f), 0);
    node->GetStreamElem(0, 1, uv);
    EXPECT_EQ(uv.u, 2.0f);
    EXPECT_EQ(uv.v, 1.5f);
    EXPECT_EQ(node->ScaleTexSet(2, 2.0f, 2.0f), -1) << "no set 2";
}

TEST_F(ChannelSetTest, ScalingASharedTexSetScalesAFreeCopy)
{
    // The layer names set 0 twice, so scaling it in place would change both uses. The result goes
    // to set 1 and set 0 keeps its values.
    m3dOBJECT* node = Node(2, {{0, 0}});
    node->ResizeTexCoordSet(0, 2);
    node->SetTexCoord(0, 1, {1.0f, 3.0f});
    EXPECT_EQ(node->ScaleTexSet(0, 2.0f, 2.0f), 1);
    m3dV2 original, scaled;
    node->GetStreamElem(0, 1, original);
    node->GetStreamElem(1, 1, scaled);
    EXPECT_EQ(original.u, 1.0f);
    EXPECT_EQ(scaled.u, 2.0f);
    EXPECT_EQ(scaled.v, 6.0f);
}

// A compact set holds values in [-R, R]: scaling past R widens R instead of
// cutting the coordinates.
TEST_F(ChannelSetTest, ScalingACompactSetWidensItsRange)
{
    m3dOBJECT* node = Node(2, {{0}});
    node->ResizeTexCoordSet(0, 2);
    node->SetTexCoord(0, 1, {0.75f, -0.5f});
    node->CompressTexCoords(0);
    // The largest magnitude is 0.75, for which a range of 1 is enough. Scaled by 4 it becomes 3,
    // so the range must grow to at least 3.
    ASSERT_EQ(node->GetDesc()->texRange[0], 1);
    node->ScaleTexSet(0, 4.0f, 4.0f);
    EXPECT_GE(node->GetDesc()->texRange[0], 3);
    m3dV2 uv;
    node->GetStreamElem(0, 1, uv);
    EXPECT_NEAR(uv.u, 3.0f, 1e-3f);
    EXPECT_NEAR(uv.v, -2.0f, 1e-3f);
}

TEST_F(ChannelSetTest, PartScalesEachOfItsVerticesOnce)
{
    m3dOBJECT* node = Square(0, 1.0f);
    node->GetParts()->items[0]->ScaleTexSet(*node, 0, 2.0f, 3.0f);
    m3dV2 uv;
    node->GetStreamElem(0, 2, uv);   // in both faces
    // Vertex 2 starts at (1, 1). Scaling once per face would give (4, 9) instead of (2, 3).
    EXPECT_EQ(uv.u, 2.0f);
    EXPECT_EQ(uv.v, 3.0f);
    node->GetParts()->items[1]->ScaleTexSet(*node, 0, 5.0f, 5.0f);   // no faces
    node->GetStreamElem(0, 2, uv);
    EXPECT_EQ(uv.u, 2.0f);
}

TEST_F(ChannelSetTest, DensityIsTextureUnitsPerWorldUnit)
{
    m3dOBJECT* node = Square(1, 2.0f);
    m3dGEOM_PART* part = node->GetParts()->items[0];
    part->ComputeDensity(*node);
    // Moving one unit along an edge changes the coordinates by 2 in both directions, so minimum
    // and maximum agree.
    EXPECT_NEAR(part->rangeMin[1], 2.0f, 1e-5f);
    EXPECT_NEAR(part->rangeMax[1], 2.0f, 1e-5f);
    for (int k : {0, 2, 3, 4}) {
        EXPECT_EQ(part->rangeMin[k], 0.0f) << "the object lacks set " << k;
        EXPECT_EQ(part->rangeMax[k], 0.0f);
    }
    float s = 0, t = 0;
    ASSERT_TRUE(part->EstimateDensity(*node, 1, s, t));
    EXPECT_NEAR(s, 2.0f, 1e-4f);
    EXPECT_NEAR(t, 2.0f, 1e-4f);
    // A set the object lacks is reported as a failure, while ComputeDensity records it as 0.
    EXPECT_FALSE(part->EstimateDensity(*node, 0, s, t));

    node->AllocWorldMatrix().Scale(4.0f, 4.0f, 4.0f, 2);   // larger in the world
    part->ComputeDensity(*node);
    // Edges are now 4 units long in the world for the same 2 texture units: 2 / 4 = 0.5.
    EXPECT_NEAR(part->rangeMin[1], 0.5f, 1e-5f);
}

TEST_F(ChannelSetTest, DensityStretchedAlongTheBitangent)
{
    m3dOBJECT* node = Square(0, 1.0f);
    for (int32_t i = 0; i < 4; ++i) {
        m3dV2 uv;
        node->GetStreamElem(0, i, uv);
        node->SetTexCoord(0, i, {uv.u, 3.0f * uv.v});
    }
    m3dGEOM_PART* part = node->GetParts()->items[0];
    part->ComputeDensity(*node);
    // u still changes by 1 per unit along the tangent while v changes by 3 along the bitangent;
    // the minimum and maximum take one direction each.
    EXPECT_NEAR(part->rangeMin[0], 1.0f, 1e-5f);
    EXPECT_NEAR(part->rangeMax[0], 3.0f, 1e-5f);
}

// A face whose texture coordinates coincide is skipped, so the mean of the
// others stays as it is.
TEST_F(ChannelSetTest, FacesWithoutTextureExtentAreSkipped)
{
    m3dOBJECT* node = Square(0, 2.0f);
    // The resizes must keep the data of the square's four vertices; only vertices 4 to 6 are
    // filled in below.
    node->ResizePositions(7);
    node->ResizeNormals(7);
    node->ResizeTexCoordSet(0, 7);
    node->ResizeVec4Set(0, 7);
    const m3dV far[3] = {{5, 0, 0}, {9, 0, 0}, {5, 4, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        node->SetVertex(4 + i, far[i]);
        node->SetNormal(4 + i, {0, 0, 1});
        node->SetTexCoord(0, 4 + i, {0.5f, 0.5f});
        const float tangent[4] = {1, 0, 0, 1};
        node->SetVec4(0, 4 + i, tangent);
    }
    node->ResizeFaces(3);
    for (int32_t c = 0; c < 3; ++c)
        node->SetFaceVertexIndex(2, c, 4 + c);
    m3dGEOM_PART* part = node->GetParts()->items[0];
    // Without this the part would end after the square and the new face would not be looked at.
    part->faceCount = 3;
    part->ComputeDensity(*node);
    // Counted as zero, the third face would pull a plain mean down to 4 / 3.
    EXPECT_NEAR(part->rangeMin[0], 2.0f, 1e-5f);
}

TEST_F(ChannelSetTest, DensityThroughCompactAndInterleavedStreams)
{
    m3dOBJECT* node = Square(2, 2.0f);
    node->CompressPositions(nullptr);
    node->CompressStreams();
    node->InterleaveStreams();
    node->PackNormalsIntoPositions();
    m3dOBJECT::ComputeDensityTree(node);
    // The wider tolerance allows for the rounding of the compact values.
    EXPECT_NEAR(node->GetParts()->items[0]->rangeMin[2], 2.0f, 0.02f);
    EXPECT_NEAR(node->GetParts()->items[0]->rangeMax[2], 2.0f, 0.02f);

    m3dOBJECT* second = Square(0, 2.0f);
    second->SetFormatFlags(m3dFMT_SECOND_PARTS);
    m3dOBJECT::ComputeDensityTree(second);
    // An object with the second-parts flag is passed over, so the part keeps the 1 it was created
    // with.
    EXPECT_EQ(second->GetParts()->items[0]->rangeMin[0], 1.0f) << "left as it was";
}

TEST_F(ChannelSetTest, FillStridedAddresses)
{
    const uint8_t bytes[32] = {};
    dsVECTOR<const uint8_t*> out;
    // An entry already in the list must be replaced, not kept in front: the count below is 3 and
    // not 4.
    out.Push(nullptr);
    objFillStrided(out, 3, bytes + 2, 12);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out[0], bytes + 2);
    // Entry i is the base plus i times the stride: 2 + 2 * 12 = 26.
    EXPECT_EQ(out[2], bytes + 26);
    m3dGEOM_PART part;
    // Row 1 is the maximum, and column 4 is the last set. A row that does not exist is ignored, so
    // rangeMin[0] keeps its starting value of 1.
    part.SetDensity(1, 4, 7.0f);
    part.SetDensity(2, 0, 9.0f);   // no third row
    EXPECT_EQ(part.rangeMax[4], 7.0f);
    EXPECT_EQ(part.rangeMin[0], 1.0f);
}

}   // namespace
