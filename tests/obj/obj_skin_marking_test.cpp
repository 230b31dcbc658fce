/*
 * Checks which objects a template marks as bones, how membership in a compound is answered, and
 * how skin influences are appended from one object to another. SmSkin gives a vertex the same bone
 * in all four slots, so the names a test passes in can be traced in the result. Several skins are
 * compressed before the call under test, because the indices must then be read together with their
 * base.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_flat_template.h"

namespace {

using SM_TEMPLATE = objtest::FLAT_TEMPLATE;

// Vertex v of the skin names bones[v] in every slot (weights 1, 0, 0, 0).
void SmSkin(m3dOBJECT& node, const std::vector<int32_t>& bones, uint32_t kind = m3dOBJ_SKIN)
{
    node.flags |= kind;
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(int32_t(bones.size())));
    ASSERT_TRUE(node.ResizeSkinStreams(int32_t(bones.size())));
    for (int32_t v = 0; v < int32_t(bones.size()); ++v)
        for (int32_t s = 0; s < 4; ++s) {
            node.SetBoneIndex(v, s, bones[size_t(v)]);
            node.SetBoneWeight(v, s, s == 0 ? 1.0f : 0.0f);
        }
}

std::vector<bool> SmMarks(const SM_TEMPLATE& t)
{
    std::vector<bool> out;
    for (const m3dOBJECT* o : t.objects)
        out.push_back((o->flags & m3dOBJ_BONE) != 0);
    return out;
}

TEST(ObjSkinMarking, ExactlyTheNamedObjectsCarryTheBoneMark)
{
    // Objects 0..6: 5 a skin naming 1 and 3 (compressed, base 1), 6 a
    // compound skin naming 4; 2 was marked before and is named by nobody.
    SM_TEMPLATE t(7);
    SmSkin(*t.objects[5], {1, 3, 3});
    // Counted from base 1, the names 1 and 3 are stored as 0 and 2; reading them without the base
    // would mark the wrong objects.
    ASSERT_TRUE(t.objects[5]->CompressBoneIndices());
    SmSkin(*t.objects[6], {4, 4}, m3dOBJ_SKIN_ALT);
    t.objects[2]->flags |= m3dOBJ_BONE | m3dOBJ_SKIN_ALT;   // flag only: no skin data
    t.tpl.MarkSkinBones();
    EXPECT_EQ(SmMarks(t), (std::vector<bool>{false, true, false, true, true, false, false}));

    // A bone index naming no object marks nothing.
    t.objects[5]->ExpandBoneIndices();
    t.objects[5]->SetBoneIndex(0, 0, 40);
    t.tpl.MarkSkinBones();
    // Those slots have weight 0, so marking goes by the bone index alone and does not look at the
    // weight.
    EXPECT_TRUE(t.objects[1]->flags & m3dOBJ_BONE);   // still named by slots 1..3
}

TEST(ObjSkinMarking, ATemplateWithoutSkinsHasNoBones)
{
    SM_TEMPLATE t(4);
    for (m3dOBJECT* o : t.objects)
        o->flags |= m3dOBJ_BONE;
    t.tpl.MarkSkinBones();
    EXPECT_EQ(SmMarks(t), std::vector<bool>(4, false));
}

// Asking for -1 tests whether the first part is in some compound; asking for a number tests
// whether at least one part carries that number.
TEST(ObjSkinMarking, CompoundMembershipNeedsTheMarkGeometryAndParts)
{
    struct MEMBER_CASE {
        bool bone;
        std::vector<int16_t> partCompounds;   // empty: no parts table
        int32_t asked;
        bool want;
    };
    const MEMBER_CASE cases[] = {
        {false, {3, 3}, 3, false},    // not a bone
        {false, {3, 3}, -1, false},   //
        {true, {}, -1, false},        // no parts
        {true, {-1, 3}, -1, false},   // -1: the first part decides
        {true, {4, -1}, -1, true},    //
        {true, {-1, 3}, 3, true},     // any part
        {true, {-1, 3}, 5, false},    //
    };
    for (const MEMBER_CASE& c : cases) {
        m3dOBJECT node;
        node.flags = c.bone ? m3dOBJ_BONE : 0;
        node.CreateGeometry();
        if (!c.partCompounds.empty()) {
            m3dGEOM_PARTS* parts = node.NewParts();
            parts->Resize(int32_t(c.partCompounds.size()));
            for (size_t i = 0; i < c.partCompounds.size(); ++i)
                parts->items[i]->index = c.partCompounds[i];
        }
        EXPECT_EQ(node.HasPartInCompound(c.asked), c.want) << c.bone << " " << c.asked;
    }
    // Here even the geometry is missing, so the bone mark alone must not be enough.
    m3dOBJECT bare;
    bare.flags = m3dOBJ_BONE;
    EXPECT_FALSE(bare.HasPartInCompound(-1));
}

TEST(ObjSkinMarking, AppendingCopiesTheChosenVerticesInfluences)
{
    m3dOBJECT source, target;
    SmSkin(source, {20, 21, 22});
    // Vertex 2 gets a second influence, so a copy that took slot 0 alone would be noticed.
    source.SetBoneIndex(2, 1, 25);
    source.SetBoneWeight(2, 0, 0.75f);
    source.SetBoneWeight(2, 1, 0.25f);
    ASSERT_TRUE(source.CompressBoneIndices());
    SmSkin(target, {5, 6});
    ASSERT_TRUE(target.CompressBoneIndices());

    // The list is out of order: the source's vertex 2 must become vertex 2 of the target and its
    // vertex 0 vertex 3.
    const int32_t picked[] = {2, 0};
    ASSERT_TRUE(target.AppendSkinVertices(&source, 2, picked));
    EXPECT_FALSE(target.HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_FALSE(source.HasAnyFlag64(m3dFMT_BYTE_BONES));
    // The streams hold four vertices; the count is the caller's.
    target.vertexCount = 4;
    const int32_t wantBone[4][2] = {{5, 5}, {6, 6}, {22, 25}, {20, 20}};
    const float wantWeight[4][2] = {{1, 0}, {1, 0}, {0.75f, 0.25f}, {1, 0}};
    for (int32_t v = 0; v < 4; ++v)
        for (int32_t s = 0; s < 2; ++s) {
            EXPECT_EQ(target.GetBoneIndex(v, s), wantBone[v][s]) << v << " " << s;
            EXPECT_EQ(target.GetBoneWeight(v, s), wantWeight[v][s]) << v << " " << s;
        }
    EXPECT_EQ(target.GetBoneBase(), 5);
    // The span counts both ends: 25 - 5 + 1 = 21.
    EXPECT_EQ(target.GetBoneSpan(), 21);   // 5 .. 25

    // The source has vertices 0 to 2, so one bad entry makes the whole call fail.
    const int32_t outside[] = {0, 3};
    EXPECT_FALSE(target.AppendSkinVertices(&source, 2, outside));
}

// With a count of 0 the list is not needed and may be null, yet the call still succeeds and leaves
// full-width indices.
TEST(ObjSkinMarking, AppendingNothingOnlyWidensTheIndices)
{
    m3dOBJECT node, source;
    SmSkin(node, {9, 12});
    ASSERT_TRUE(node.CompressBoneIndices());
    SmSkin(source, {1});
    ASSERT_TRUE(node.AppendSkinVertices(&source, 0, nullptr));
    EXPECT_FALSE(node.HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_EQ(node.vertexCount, 2);
    EXPECT_EQ(node.GetBoneIndex(0, 0), 9);
    EXPECT_EQ(node.GetBoneIndex(1, 3), 12);
    EXPECT_EQ(node.GetBoneWeight(1, 0), 1.0f);
}

}   // namespace
