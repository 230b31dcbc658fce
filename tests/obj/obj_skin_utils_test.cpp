#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_skin_utils.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_flat_template.h"

namespace {

using SU_TEMPLATE = objtest::FLAT_TEMPLATE;

// A skin of n vertices with plain (16-bit) indices and float weights.
void SuSkin(m3dOBJECT& node, int32_t n, uint32_t kind = m3dOBJ_SKIN)
{
    node.flags |= kind;
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(n));
    ASSERT_TRUE(node.ResizeSkinStreams(n));
}

// A rigid object whose parts went into the compound of index `compound`:
// n vertices with positions, normals and set 0, `faces` faces, one part
// with one layer.
void SuCompoundSource(m3dOBJECT& node, int32_t n, int32_t faces, int16_t compound)
{
    node.flags |= m3dOBJ_PARTS_IN_COMPOUNDS;
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(n));
    ASSERT_TRUE(node.ResizeNormals(n));
    ASSERT_TRUE(node.ResizeTexCoordSet(0, n));
    ASSERT_TRUE(node.ResizeFaces(faces));
    node.SetFormatFlags(m3dFMT_SECOND_PARTS);
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(1);
    m3dGEOM_PART* part = parts->items[0];
    part->layers.AddNew(0, nullptr, 0, nullptr, 0);
    part->firstVertex = 0;
    part->vertexCount = uint16_t(n);
    part->firstFace = 0;
    part->faceCount = uint16_t(faces);
    part->index = compound;
}

bool SuHasGeometry(const m3dOBJECT& node)
{
    return node.vertexCount > 0 && node.GetStream(m3dSTREAM_POSITIONS) && node.GetStream(m3dSTREAM_FACES);
}

TEST(ObjSkinInfluences, TheFourStrongestAreKeptAndNormalised)
{
    struct INFLUENCE_CASE {
        const char* what;
        std::vector<m3dBONE_INFLUENCE> given;
        int32_t bones[4];
        float weights[4];
    };
    const float s = 0.95f;
    const INFLUENCE_CASE cases[] = {
        {"fifth dropped, equal weights keep their order",
         {{3, 0.1f}, {5, 0.4f}, {7, 0.4f}, {9, 0.05f}, {2, 0.05f}},
         {5, 7, 3, 9},
         {0.4f / s, 0.4f / s, 0.1f / s, 0.05f / s}},
        {"all zero", {{3, 0.0f}, {5, 0.0f}}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"none given", {}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"a weaker later pair takes a free slot", {{8, 0.25f}, {6, 0.75f}}, {6, 8, 0, 0}, {0.75f, 0.25f, 0, 0}},
        {"a tiny weight names bone 0", {{4, 1.0f}, {6, 1e-7f}}, {4, 0, 0, 0}, {1.0f, 1e-7f, 0, 0}},
        {"a negative weight is never kept", {{4, -0.5f}, {6, 0.5f}}, {6, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const INFLUENCE_CASE& c : cases) {
        m3dOBJECT node;
        SuSkin(node, 3);
        ASSERT_TRUE(node.SetVertexInfluences(1, c.given.data(), int32_t(c.given.size()))) << c.what;
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(node.GetBoneIndex(1, k), c.bones[k]) << c.what << " slot " << k;
            EXPECT_NEAR(node.GetBoneWeight(1, k), c.weights[k], 1e-6f) << c.what << " slot " << k;
        }
        // The other vertices stay as they were.
        EXPECT_EQ(node.GetBoneWeight(0, 0), 0.0f) << c.what;
        EXPECT_EQ(node.GetBoneWeight(2, 0), 0.0f) << c.what;
    }
}

TEST(ObjSkinInfluences, ByteFormsAndRefusals)
{
    const m3dBONE_INFLUENCE two[] = {{12, 0.5f}, {10, 0.5f}};

    // Byte weights: weight x 255 truncated.
    m3dOBJECT bytes;
    SuSkin(bytes, 2);
    bytes.SetFormatFlags(m3dFMT_BYTE_WEIGHTS);
    ASSERT_TRUE(bytes.ResizeSkinStreams(2));
    ASSERT_TRUE(bytes.SetVertexInfluences(0, two, 2));
    EXPECT_EQ(static_cast<const uint8_t*>(bytes.GetStream(m3dSTREAM_WEIGHTS))[0], 127);
    EXPECT_EQ(static_cast<const uint8_t*>(bytes.GetStream(m3dSTREAM_WEIGHTS))[2], 0);

    // Byte indices relative to base 10: the unused slots name the base (bone
    // 0 cannot be held), a bone beyond base + 255 refuses the vertex.
    m3dOBJECT compact;
    SuSkin(compact, 2);
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t k = 0; k < 4; ++k)
            compact.SetBoneIndex(v, k, 11);
    compact.SetBoneRange(10, 4);
    ASSERT_TRUE(compact.CompressBoneIndices());
    ASSERT_EQ(compact.GetBoneBase(), 11);
    compact.SetBoneRange(10, 4);
    ASSERT_TRUE(compact.SetVertexInfluences(0, two, 2));
    EXPECT_EQ(compact.GetBoneIndex(0, 0), 12);
    EXPECT_EQ(compact.GetBoneIndex(0, 1), 10);
    EXPECT_EQ(compact.GetBoneIndex(0, 2), 10);
    const m3dBONE_INFLUENCE far[] = {{300, 1.0f}};
    const m3dBONE_INFLUENCE below[] = {{9, 1.0f}};
    EXPECT_FALSE(compact.SetVertexInfluences(1, far, 1));
    EXPECT_FALSE(compact.SetVertexInfluences(1, below, 1));
    EXPECT_EQ(compact.GetBoneIndex(1, 0), 10);   // vertex 1 untouched: its byte 0, now over base 10

    // A compound skin has indices only.
    m3dOBJECT compound;
    SuSkin(compound, 2, m3dOBJ_SKIN_ALT);
    ASSERT_EQ(compound.GetStream(m3dSTREAM_WEIGHTS), nullptr);
    EXPECT_TRUE(compound.SetVertexInfluences(1, two, 2));
    EXPECT_EQ(compound.GetBoneIndex(1, 0), 12);

    // No skin streams, or a vertex out of range: nothing.
    m3dOBJECT rigid;
    rigid.CreateGeometry();
    rigid.ResizePositions(2);
    EXPECT_FALSE(rigid.SetVertexInfluences(0, two, 2));
    EXPECT_FALSE(bytes.SetVertexInfluences(2, two, 2));
    EXPECT_FALSE(bytes.SetVertexInfluences(-1, two, 2));
}

TEST(ObjSkinSort, ObjectsForBoneRenumbering)
{
    // Indices 4, 1, 7, 0 with bone count 2, only 7 a bone: 0, 1, 7, 4.
    SU_TEMPLATE t(8);
    t.objects[7]->flags |= m3dOBJ_BONE;
    dsVECTOR<m3dOBJECT*> list;
    for (int i : {4, 1, 7, 0})
        list.Push(t.objects[size_t(i)]);
    objSortObjectsForBones(list, 2);
    std::vector<int> order;
    for (const m3dOBJECT* o : list)
        order.push_back(o->nodeIndex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 7, 4}));
}

TEST(ObjSkinSort, LongListsGoThroughTheHeapSort)
{
    // 150 objects in a scrambled order: the low indices first and ascending,
    // then every bone, then the rest.
    const int32_t n = 150;
    const int32_t boneCount = 40;
    std::vector<m3dOBJECT> objects(n);
    dsVECTOR<m3dOBJECT*> list;
    for (int32_t i = 0; i < n; ++i) {
        m3dOBJECT& o = objects[size_t((i * 97) % n)];
        o.nodeIndex = int16_t(i);
        if (i % 3 == 0)
            o.flags |= m3dOBJ_BONE;
        list.Push(&o);
    }
    objSortObjectsForBones(list, boneCount);
    ASSERT_EQ(list.Count(), n);
    std::vector<m3dOBJECT*> seen(list.begin(), list.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    for (int32_t i = 0; i < boneCount; ++i)
        EXPECT_EQ(list[i]->nodeIndex, i);
    int32_t k = boneCount;
    while (k < n && (list[k]->flags & m3dOBJ_BONE))
        ++k;
    int32_t bonesAbove = 0;
    for (int32_t i = boneCount; i < n; ++i)
        bonesAbove += i % 3 == 0;
    EXPECT_EQ(k - boneCount, bonesAbove);
    for (; k < n; ++k)
        EXPECT_FALSE(list[k]->flags & m3dOBJ_BONE) << k;
}

TEST(ObjSkinSort, TheSecondSortLeavesOrderedListsAlone)
{
    // Pairs of {key, tag}: an ordered list with equal keys keeps its tags'
    // order; a list out of order is heap sorted (short and long alike).
    using ITEM = std::pair<int, int>;
    auto byKey = [](const ITEM& a, const ITEM& b) { return a.first < b.first; };
    std::vector<ITEM> ordered = {{1, 9}, {1, 3}, {2, 5}, {2, 1}, {4, 0}};
    const std::vector<ITEM> before = ordered;
    objSortUnlessOrdered(ordered.data(), ordered.size(), byKey);
    EXPECT_EQ(ordered, before);

    for (int n : {5, 130}) {
        std::vector<ITEM> items;
        for (int i = 0; i < n; ++i)
            items.push_back({(i * 37 + 11) % n, i});
        objSortUnlessOrdered(items.data(), items.size(), byKey);
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), byKey)) << n;
    }

    // Pointer lists by address.
    m3dOBJECT block[4];
    dsVECTOR<m3dOBJECT*> list;
    for (int i : {2, 0, 3, 1})
        list.Push(&block[i]);
    objSortByAddress(list);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(list[i], &block[i]);
}

TEST(ObjSkinSort, RemovingObjects)
{
    // Addresses A < B < C < D in one array; Z below all of them.
    m3dOBJECT block[5];
    m3dOBJECT *z = &block[0], *a = &block[1], *b = &block[2], *c = &block[3], *d = &block[4];
    struct REMOVE_CASE {
        const char* what;
        std::vector<m3dOBJECT*> list, removed, kept;
        int32_t dropped;
    };
    const REMOVE_CASE cases[] = {
        {"one of two found", {c, a, b}, {b, d}, {a, c}, 1},
        {"nothing found, duplicates kept once", {c, a, c, b, a}, {z}, {a, b, c}, 0},
        {"all removed", {a, b}, {b, a, a}, {}, 2},
        {"a removed duplicate counts once", {b, a, b}, {b}, {a}, 1},
        {"empty list", {}, {a}, {}, 0},
        {"nothing to remove", {b, a}, {}, {a, b}, 0},
    };
    for (const REMOVE_CASE& rc : cases) {
        dsVECTOR<m3dOBJECT*> list, removed;
        for (m3dOBJECT* o : rc.list)
            list.Push(o);
        for (m3dOBJECT* o : rc.removed)
            removed.Push(o);
        EXPECT_EQ(objRemoveObjects(list, removed), rc.dropped) << rc.what;
        EXPECT_EQ(std::vector<m3dOBJECT*>(list.begin(), list.end()), rc.kept) << rc.what;
        EXPECT_EQ(std::vector<m3dOBJECT*>(removed.begin(), removed.end()), rc.removed) << rc.what;
    }
}

TEST(ObjSkinSizes, VertexDataSize)
{
    struct SIZE_CASE {
        const char* what;
        uint64_t format;
        std::vector<int> texSets, wideSets, byteSets;
        int32_t stride;   // interleaved buffer, 0 none
        int32_t want;
    };
    const SIZE_CASE cases[] = {
        {"flag 0x4 (compact positions and normals), one plain set", m3dFMT_PACKED_NORMALS, {0}, {}, {}, 0, 240},
        {"plain positions only", 0, {}, {}, {}, 0, 240},
        {"compact and plain sets", m3dFMT_PACKED_TEXCOORD0 << 1, {1, 4}, {}, {}, 0, 240 + 40 + 80},
        {"wide and byte sets", m3dFMT_PACKED_VEC4_SET0 << 2, {}, {0, 2}, {1}, 0, 240 + 160 + 40 + 40},
        {"interleaved buffer", 0, {}, {}, {}, 20, 240 + 200},
    };
    for (const SIZE_CASE& c : cases) {
        m3dOBJECT node;
        node.CreateGeometry();
        node.SetFormatFlags(c.format);
        ASSERT_TRUE(node.ResizePositions(10));
        for (int k : c.texSets)
            node.ResizeTexCoordSet(k, 10);
        for (int k : c.wideSets)
            node.ResizeVec4Set(k, 10);
        for (int k : c.byteSets)
            node.ResizeIntSet(k, 10);
        if (c.stride)
            node.ResizeInterleaved(c.stride, m3dLAYOUT_NORMAL);
        // Skin streams and faces do not count.
        node.ResizeSkinStreams(10);
        node.ResizeFaces(4);
        EXPECT_EQ(node.GetVertexDataSize(), c.want) << c.what;
    }
    m3dOBJECT empty;
    EXPECT_EQ(empty.GetVertexDataSize(), 0);
}

TEST(ObjSkinSizes, TheDataSizeCountsWhatTheNodeWouldTakeOnItsOwn)
{
    m3dOBJECT bare;
    EXPECT_EQ(bare.GetDataSize(), 96 + 1);
    bare.SetName("abc");
    bare.properties = dsSTRING("domain\n");
    EXPECT_EQ(bare.GetDataSize(), 3 + 97 + 7 + 1);

    m3dOBJECT node;
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(10));
    ASSERT_TRUE(node.ResizeFaces(4));
    // 72 holder, 8 record, 6 per face, 12 per position.
    EXPECT_EQ(node.GetDataSize(), 96 + 1 + 72 + 8 + 4 * 6 + 10 * 12);
    const int32_t withBoth = node.GetDataSize();
    node.FreePositions();
    EXPECT_EQ(withBoth - node.GetDataSize(), 120);
    // A keep-shared clone borrows the record: the holder alone.
    node.ResizePositions(10);
    m3dOBJECT* clone = node.Clone(true);
    EXPECT_EQ(clone->GetDataSize(), 96 + 1 + 72);
    m3dOBJECT::Destroy(clone);
}

TEST(ObjSkinCentre, TheObjectMovesToTheMeanOfItsBones)
{
    // Object 5's bone range 1 .. 4: 1 and 2 are bones with world matrices, 3
    // is not a bone, 4 is a bone without a world matrix.
    SU_TEMPLATE t(6);
    t.objects[1]->flags |= m3dOBJ_BONE;
    t.objects[1]->AllocWorldMatrix().SetTranslation(2, 0, 0);
    t.objects[2]->flags |= m3dOBJ_BONE;
    t.objects[2]->AllocWorldMatrix().SetTranslation(4, 6, -3);
    t.objects[3]->AllocWorldMatrix().SetTranslation(100, 100, 100);
    t.objects[4]->flags |= m3dOBJ_BONE;
    m3dOBJECT* skin = t.objects[5];
    SuSkin(*skin, 1);
    skin->SetBoneRange(1, 4);
    m3dMATR& before = skin->AllocWorldMatrix();
    before.SetIdentity();
    before.m[0][0] = 2.0f;   // the rest of the matrix stays
    t.tpl.CenterOnBones(skin);
    const m3dMATR& w = *skin->worldMatrix;
    EXPECT_FLOAT_EQ(w.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(w.m[3][1], 3.0f);
    EXPECT_FLOAT_EQ(w.m[3][2], -1.5f);
    EXPECT_FLOAT_EQ(w.m[0][0], 2.0f);
    EXPECT_EQ(t.objects[4]->worldMatrix, nullptr);

    // No bone in the range: nothing changes, not even a matrix made.
    m3dOBJECT* lone = t.objects[3];
    SuSkin(*lone, 1);
    lone->SetBoneRange(3, 1);
    m3dOBJECT* plain = t.objects[0];
    plain->CreateGeometry();
    plain->SetBoneRange(3, 1);
    t.tpl.CenterOnBones(plain);
    EXPECT_EQ(plain->worldMatrix, nullptr);
    t.tpl.CenterOnBones(lone);
    EXPECT_FLOAT_EQ(lone->worldMatrix->m[3][0], 100.0f);
}

TEST(ObjSkinStrip, HasCompoundSkin)
{
    SU_TEMPLATE t(3);
    EXPECT_FALSE(t.tpl.HasCompoundSkin());
    t.tpl.flags |= objTPL_SKIN_COMPOUNDS_BUILT;
    EXPECT_TRUE(t.tpl.HasCompoundSkin());   // the flag alone
    t.tpl.flags = 0;
    t.objects[2]->flags |= m3dOBJ_SKIN_ALT;
    EXPECT_TRUE(t.tpl.HasCompoundSkin());
    objTEMPLATE empty;
    EXPECT_FALSE(empty.HasCompoundSkin());
}

// Objects 1 and 2 are compound sources (into compound 3), 3 a compound skin.
struct SU_STRIP_FIXTURE {
    SU_TEMPLATE t{4};
    SU_STRIP_FIXTURE()
    {
        SuCompoundSource(*t.objects[1], 8, 4, 3);
        SuCompoundSource(*t.objects[2], 6, 2, 3);
        SuSkin(*t.objects[3], 14, m3dOBJ_SKIN_ALT);
        objResetCompoundBytesReleased();
    }
};

TEST(ObjSkinStrip, SourcesLoseTheirGeometryAndPartsTheirRanges)
{
    SU_STRIP_FIXTURE f;
    m3dOBJECT* a = f.t.objects[1];
    f.t.objects[2]->properties = dsSTRING("compound_skin_dont_delete_originals\n");
    const int32_t sizeBefore = f.t.tpl.GetCompoundSourceSize();
    EXPECT_EQ(sizeBefore, a->GetDataSize() + f.t.objects[2]->GetDataSize());
    f.t.tpl.StripCompoundSources();

    EXPECT_EQ(a->vertexCount, 0);
    EXPECT_EQ(a->faceCount, 0);
    EXPECT_EQ(a->GetFormat(), 0u);
    for (int32_t kind : {m3dSTREAM_POSITIONS, m3dSTREAM_NORMALS, m3dSTREAM_TEXCOORD0, m3dSTREAM_FACES})
        EXPECT_EQ(a->GetStream(kind), nullptr) << kind;
    const m3dGEOM_PART* part = a->GetParts()->items[0];
    EXPECT_EQ(part->index, 3);
    EXPECT_EQ(part->layers.Count(), 1);
    EXPECT_EQ(part->firstVertex + part->vertexCount + part->firstFace + part->faceCount, 0);

    // The object with the property and the compound keep theirs.
    EXPECT_TRUE(SuHasGeometry(*f.t.objects[2]));
    EXPECT_EQ(f.t.objects[3]->vertexCount, 14);
    EXPECT_EQ(objGetCompoundBytesReleased(), uint32_t(sizeBefore - f.t.tpl.GetCompoundSourceSize()));
    // Object 1's positions, normals, set 0 and faces.
    EXPECT_EQ(objGetCompoundBytesReleased(), uint32_t(8 * (12 + 12 + 8) + 4 * 6));

    // The counter adds up over runs.
    const uint32_t first = objGetCompoundBytesReleased();
    f.t.objects[2]->properties = dsSTRING();
    f.t.tpl.StripCompoundSources();
    EXPECT_FALSE(SuHasGeometry(*f.t.objects[2]));
    EXPECT_GT(objGetCompoundBytesReleased(), first);
}

TEST(ObjSkinStrip, WhatMustStayKeepsItsGeometry)
{
    {
        // The template's affixes keep every source.
        SU_STRIP_FIXTURE f;
        f.t.tpl.SetAffixes(dsSTRING("lod compound_skin_dont_delete_originals"));
        f.t.tpl.StripCompoundSources();
        EXPECT_TRUE(SuHasGeometry(*f.t.objects[1]));
        EXPECT_TRUE(SuHasGeometry(*f.t.objects[2]));
        EXPECT_EQ(objGetCompoundBytesReleased(), 0u);
    }
    {
        // The exact collision data uses object 2 (asked with its template
        // matrix): it keeps its geometry.
        SU_STRIP_FIXTURE f;
        f.t.objects[2]->AllocLocalMatrix().SetTranslation(0, 5, 0);
        objSetExactCollisionTest([](const objTEMPLATE&, const m3dOBJECT* object, const m3dMATR* matrix) {
            return !object || (object->nodeIndex == 2 && matrix && matrix->m[3][1] == 5.0f);
        });
        f.t.tpl.StripCompoundSources();
        objSetExactCollisionTest(nullptr);
        EXPECT_FALSE(SuHasGeometry(*f.t.objects[1]));
        EXPECT_TRUE(SuHasGeometry(*f.t.objects[2]));
    }
    {
        // Without collision data the same test is never asked per object.
        SU_STRIP_FIXTURE f;
        objSetExactCollisionTest(
            [](const objTEMPLATE&, const m3dOBJECT* object, const m3dMATR*) { return object != nullptr; });
        f.t.tpl.StripCompoundSources();
        objSetExactCollisionTest(nullptr);
        EXPECT_FALSE(SuHasGeometry(*f.t.objects[2]));
    }
}

TEST(ObjSkinStrip, ViewsAndLenders)
{
    // Object 1 a view into the compound's vertices (as the builder leaves a
    // single-part source): its borrowed buffers are let go, not freed, and
    // its source is cleared; the compound keeps its data.
    SU_STRIP_FIXTURE f;
    m3dOBJECT* view = f.t.objects[1];
    m3dOBJECT* compound = f.t.objects[3];
    compound->ResizeNormals(14);
    compound->ResizeTexCoordSet(0, 14);
    compound->SetTexCoord(0, 9, {0.25f, 0.5f});
    ASSERT_TRUE(view->ShareVertexRange(compound, 6));
    f.t.tpl.StripCompoundSources();
    EXPECT_EQ(view->GetGeometrySource(), nullptr);
    EXPECT_EQ(view->GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    m3dV2 uv;
    ASSERT_TRUE(compound->GetStreamElem(0, 9, uv));
    EXPECT_EQ(uv.u, 0.25f);

    // A source whose vertices another object still views keeps them.
    SU_STRIP_FIXTURE g;
    m3dOBJECT* lender = g.t.objects[1];
    m3dOBJECT* viewer = g.t.objects[0];
    viewer->CreateGeometry();
    viewer->ResizePositions(2);
    ASSERT_TRUE(viewer->ShareVertexRange(lender, 2));
    g.t.tpl.StripCompoundSources();
    EXPECT_TRUE(SuHasGeometry(*lender));
    EXPECT_FALSE(SuHasGeometry(*g.t.objects[2]));
    m3dV p;
    EXPECT_TRUE(viewer->GetVertex(1, p));
}

}   // namespace
