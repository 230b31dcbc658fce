/*
 * Builds small scenes of box-shaped objects under one static root, runs objGroupVertexCompression
 * over them and checks which objects end up with the same quantisation frame. The fixture owns the
 * scene, the root and the nodes, and Add links a box into the tree before the call under test.
 * Expected frames are encoded from a box written out in the test and compared byte for byte, while
 * decoded positions are compared within a tolerance taken from the frame. The last test needs no
 * scene: it hands objPickCompressionGroup its lists directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geom/obj_compress_groups.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"

namespace {

// A scene whose static tree is an empty root with box-shaped children: each
// child has the eight corners of its box as vertices.
class ObjCompressGroups : public testing::Test {
protected:
    void SetUp() override { m_scene.staticRoot = &m_root; }
    // Members are destroyed in reverse order of declaration, so m_root goes before m_scene.
    // Clearing the pointer here keeps the scene from holding a root that no longer exists.
    void TearDown() override { m_scene.staticRoot = nullptr; }

    m3dOBJECT& Add(const m3dV& lo, const m3dV& hi, const char* properties = nullptr)
    {
        // Each node is allocated on its own, so the references Add has returned stay valid when
        // m_nodes grows.
        m_nodes.push_back(std::make_unique<m3dOBJECT>());
        m3dOBJECT& node = *m_nodes.back();
        node.CreateGeometry();
        EXPECT_TRUE(node.ResizePositions(8));
        // The low three bits of i choose high or low for x, y and z: i = 5 (binary 101) gives
        // (hi.x, lo.y, hi.z), and i = 7 is the high corner. ExpectCorners relies on the same
        // numbering.
        for (int32_t i = 0; i < 8; ++i)
            node.SetVertex(i, m3dV{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
        if (properties)
            node.properties = dsSTRING(properties);
        m3dOBJECT::LinkToParent(&node, &m_root);
        return node;
    }

    static bool Compressed(const m3dOBJECT& node) { return node.HasAnyFlag64(m3dFMT_QUANT_POSITIONS); }
    static const m3dQBOX& Frame(const m3dOBJECT& node) { return node.GetDesc()->quant; }
    static bool SameFrame(const m3dQBOX& a, const m3dQBOX& b)
    {
        return std::memcmp(a.centre, b.centre, sizeof a.centre) == 0 &&
               std::memcmp(a.extent, b.extent, sizeof a.extent) == 0;
    }
    static m3dQBOX FrameOf(const m3dV& lo, const m3dV& hi)
    {
        m3dQBOX frame;
        frame.Encode(lo, hi);
        return frame;
    }
    // Every vertex decodes to within one step of the frame of where it was.
    static void ExpectCorners(const m3dOBJECT& node, const m3dV& lo, const m3dV& hi)
    {
        const m3dQBOX& frame = Frame(node);
        for (int32_t i = 0; i < 8; ++i) {
            m3dV v;
            ASSERT_TRUE(node.GetVertex(i, v));
            const m3dV want = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
            // The tolerance follows the frame's own extent on each axis, so a wide shared frame is
            // allowed more error than a narrow one. The added 1e-4 covers float rounding.
            EXPECT_NEAR(v.x, want.x, float(frame.extent[0]) / 32767.0f + 1e-4f);
            EXPECT_NEAR(v.y, want.y, float(frame.extent[1]) / 32767.0f + 1e-4f);
            EXPECT_NEAR(v.z, want.z, float(frame.extent[2]) / 32767.0f + 1e-4f);
        }
    }

    objSCENE m_scene;
    m3dOBJECT m_root;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

// Step 0.001: groups span at most 65.5 units.
TEST_F(ObjCompressGroups, SmallNeighboursShareTheFrameOfTheirJointBox)
{
    m3dOBJECT& a = Add({0, 0, 0}, {1, 1, 1});
    m3dOBJECT& b = Add({3, 0, 0}, {4, 1, 1});
    // Joined with the boxes near the origin, this one would span 501 units, far over the 65.5 the
    // step allows. The joint box of the first two is only 4 wide.
    m3dOBJECT& far = Add({500, 0, 0}, {501, 1, 1});

    objGroupVertexCompression(&m_scene, 0.001f);
    ASSERT_TRUE(Compressed(a) && Compressed(b) && Compressed(far));
    EXPECT_TRUE(SameFrame(Frame(a), Frame(b)));
    EXPECT_TRUE(SameFrame(Frame(a), FrameOf({0, 0, 0}, {4, 1, 1})));
    EXPECT_FALSE(SameFrame(Frame(a), Frame(far)));
    ExpectCorners(a, {0, 0, 0}, {1, 1, 1});
    ExpectCorners(b, {3, 0, 0}, {4, 1, 1});
    ExpectCorners(far, {500, 0, 0}, {501, 1, 1});
}

TEST_F(ObjCompressGroups, ObjectLargerThanTheRangeGetsAFrameOfItsOwn)
{
    // 100 units is more than the 65.5 a group can span. The two small boxes lie inside this one's
    // x range, so the test also shows that overlap alone does not put objects together.
    m3dOBJECT& large = Add({0, 0, 0}, {100, 2, 2});
    m3dOBJECT& small = Add({10, 0, 0}, {11, 1, 1});
    m3dOBJECT& beside = Add({12, 0, 0}, {13, 1, 1});

    objGroupVertexCompression(&m_scene, 0.001f);
    ASSERT_TRUE(Compressed(large));
    EXPECT_TRUE(SameFrame(Frame(large), FrameOf({0, 0, 0}, {100, 2, 2})));
    EXPECT_TRUE(SameFrame(Frame(small), Frame(beside)));
    EXPECT_FALSE(SameFrame(Frame(large), Frame(small)));
    ExpectCorners(large, {0, 0, 0}, {100, 2, 2});
}

// A group's box is widened to multiples of the step before its frame is
// made.
TEST_F(ObjCompressGroups, GroupBoxIsSnappedToTheStep)
{
    m3dOBJECT& a = Add({0.3f, 0.2f, 0.1f}, {1.6f, 1.2f, 1.1f});
    m3dOBJECT& b = Add({2.2f, 0.4f, 0.1f}, {3.1f, 1.1f, 1.9f});

    objGroupVertexCompression(&m_scene, 0.5f);
    EXPECT_TRUE(SameFrame(Frame(a), Frame(b)));
    // The joint box is (0.3, 0.2, 0.1) to (3.1, 1.2, 1.9). With step 0.5 the low corner goes down
    // to 0 on each axis and the high corner goes up to 3.5, 1.5 and 2.
    EXPECT_TRUE(SameFrame(Frame(a), FrameOf({0, 0, 0}, {3.5f, 1.5f, 2})));
    ExpectCorners(b, {2.2f, 0.4f, 0.1f}, {3.1f, 1.1f, 1.9f});
}

TEST_F(ObjCompressGroups, PropertyBlocksKeepObjectsOutOfTheGroups)
{
    // The five boxes together span only 9 units, so without the property blocks they would fit one
    // group. The first block prevents compression altogether; the next two still allow it, but
    // with a frame of the object's own.
    m3dOBJECT& kept = Add({0, 0, 0}, {1, 1, 1}, "export_no_vertex_compression\n\n");
    m3dOBJECT& domain = Add({2, 0, 0}, {3, 1, 1}, "domain\ntype\nfog\n\n");
    m3dOBJECT& hidden = Add({4, 0, 0}, {5, 1, 1}, "visibility_hidden\n\n");
    m3dOBJECT& grouped = Add({6, 0, 0}, {7, 1, 1});
    m3dOBJECT& other = Add({8, 0, 0}, {9, 1, 1});

    objGroupVertexCompression(&m_scene, 0.001f);
    EXPECT_FALSE(Compressed(kept));
    m3dV v;
    ASSERT_TRUE(kept.GetVertex(7, v));
    // Vertex 7 is the high corner. Exact equality is right here because uncompressed positions
    // have gone through no rounding.
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_TRUE(SameFrame(Frame(domain), FrameOf({2, 0, 0}, {3, 1, 1})));
    EXPECT_TRUE(SameFrame(Frame(hidden), FrameOf({4, 0, 0}, {5, 1, 1})));
    EXPECT_TRUE(SameFrame(Frame(grouped), Frame(other)));
    EXPECT_TRUE(SameFrame(Frame(grouped), FrameOf({6, 0, 0}, {9, 1, 1})));
}

TEST_F(ObjCompressGroups, SceneAlreadyCompressedIsLeftAsItIs)
{
    m3dOBJECT& a = Add({0, 0, 0}, {1, 1, 1});
    m3dOBJECT& b = Add({3, 0, 0}, {4, 1, 1});
    // Much wider than the object, so this frame differs from any that grouping these two boxes
    // would give, and a second encoding would show.
    const m3dBOX wide = {{-40, -40, -40}, {40, 40, 40}};
    ASSERT_TRUE(a.CompressPositions(&wide));
    ASSERT_TRUE(b.CompressPositions(nullptr));
    const m3dQBOX frameA = Frame(a), frameB = Frame(b);
    // A copy taken before the call: eight vertices of 8 bytes each.
    std::vector<uint8_t> bytesA(static_cast<const uint8_t*>(a.GetStream(m3dSTREAM_POSITIONS)),
                                static_cast<const uint8_t*>(a.GetStream(m3dSTREAM_POSITIONS)) + 8 * 8);

    objGroupVertexCompression(&m_scene, 0.001f);
    EXPECT_TRUE(SameFrame(Frame(a), frameA));
    EXPECT_TRUE(SameFrame(Frame(b), frameB));
    EXPECT_EQ(std::memcmp(a.GetStream(m3dSTREAM_POSITIONS), bytesA.data(), bytesA.size()), 0);
}

// Objects spread over many cells at a fine step: each cell's objects form
// their groups, and a step that spans nothing gives every object its own
// frame (no walk over cells of no size).
TEST_F(ObjCompressGroups, FineAndUnusableStepsStillCompressEveryObject)
{
    std::vector<m3dOBJECT*> nodes;
    // The boxes stand 997 units apart in x and are about 0.01 wide. A step of 0.000001 spans about
    // 0.065 units, so a box fits the range but two neighbours do not.
    for (int32_t i = 0; i < 20; ++i)
        nodes.push_back(&Add({float(i) * 997.0f, 0, float(i % 3) * 400.0f},
                             {float(i) * 997.0f + 0.01f, 0.01f, float(i % 3) * 400.0f + 0.01f}));
    objGroupVertexCompression(&m_scene, 0.000001f);
    for (m3dOBJECT* node : nodes)
        EXPECT_TRUE(Compressed(*node));

    // Nodes from the earlier calls stay in the scene, already compressed, so only the two boxes
    // added in each pass are new. At a usable step they would fit one group, being 3 units across
    // together.
    for (const float step : {0.0f, -1.0f}) {
        SCOPED_TRACE(step);
        m3dOBJECT& a = Add({0, 0, 0}, {1, 1, 1});
        m3dOBJECT& b = Add({2, 0, 0}, {3, 1, 1});
        objGroupVertexCompression(&m_scene, step);
        EXPECT_TRUE(SameFrame(Frame(a), FrameOf({0, 0, 0}, {1, 1, 1})));
        EXPECT_TRUE(SameFrame(Frame(b), FrameOf({2, 0, 0}, {3, 1, 1})));
    }
}

// A view of part of another object's positions compresses that object's
// whole buffer: the frame must hold all of it, not only the viewed part.
TEST_F(ObjCompressGroups, ViewIsGroupedByTheBoxOfTheBufferItShares)
{
    // Not linked into the scene: the grouping can reach this buffer only through the view.
    m3dOBJECT base;
    base.CreateGeometry();
    ASSERT_TRUE(base.ResizePositions(16));
    for (int32_t i = 0; i < 16; ++i)
        base.SetVertex(i, m3dV{float(i), 0, 1});
    m3dOBJECT& view = Add({0, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(view.ShareVertexRange(&base, 8));
    Add({3, 0, 0}, {4, 1, 1});

    objGroupVertexCompression(&m_scene, 0.001f);
    ASSERT_TRUE(base.HasAnyFlag64(m3dFMT_QUANT_POSITIONS));
    const float stepX = float(Frame(base).extent[0]) / 32767.0f;
    // All sixteen vertices are checked, not just the viewed ones. A frame made from the view alone
    // would be too small for the rest, and their x would come back wrong.
    for (int32_t i = 0; i < 16; ++i) {
        m3dV v;
        ASSERT_TRUE(base.GetVertex(i, v));
        EXPECT_NEAR(v.x, float(i), stepX + 1e-4f);
    }
}

TEST(ObjPickCompressionGroup, TakesTheCandidatesThatFitAndKeepsTheRestInOrder)
{
    m3dOBJECT o[4];
    dsVECTOR<m3dOBJECT*> objects;
    dsVECTOR<m3dBOX> boxes;
    const m3dBOX list[4] = {
        {{0, 0, 0}, {4, 1, 1}}, {{8, 0, 0}, {12, 1, 1}}, {{5, 0, 0}, {10, 1, 1}}, {{0, 0, 0}, {1, 11, 1}}};
    for (int32_t i = 0; i < 4; ++i) {
        objects.Push(&o[i]);
        boxes.Push(list[i]);
    }
    dsVECTOR<int32_t> candidates;
    for (int32_t i = 0; i < 4; ++i)
        candidates.Push(i);
    m3dBOX groupBox;
    groupBox.Reset();
    dsVECTOR<m3dOBJECT*> group;

    // With a limit of 10, candidate 0 starts the box at 0 to 4 in x. Candidate 1 would stretch it
    // to 12 and is passed over, candidate 2 makes it exactly 10 and is taken, and candidate 3 is
    // 11 high and stays. The limit itself therefore still fits, and a refusal does not end the
    // search.
    objPickCompressionGroup(groupBox, candidates, group, objects, boxes, 10.0f);
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group[0], &o[0]);
    EXPECT_EQ(group[1], &o[2]);
    EXPECT_EQ(groupBox.min.x, 0.0f);
    EXPECT_EQ(groupBox.max.x, 10.0f);
    ASSERT_EQ(candidates.Count(), 2);
    EXPECT_EQ(candidates[0], 1);
    EXPECT_EQ(candidates[1], 3);
}

}   // namespace
