/*
 * Checks how a template's merge sources are joined into new merged skins and how MergeObject joins
 * two meshes. The template tests build small trees with SmNode, give the nodes triangles at
 * different x so that a vertex's origin can be seen, hand the tree over with AdoptRoot and call
 * MergeSkinSources. After a merge the sources remain as emptied skeleton nodes, and the merged
 * vertices are bound to their node indices. Since merging renumbers the tree, expected bone
 * indices are read from the nodes after the call. Chains that do not fit produce a report and no
 * merged skin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_template.h"

namespace {

// This text marks an object as a merge source; the second one adds lod_system_root, which makes
// the objects below it further levels of that source.
constexpr const char* kSmSource = "compound_skin_old_skmrg\n\n";
constexpr const char* kSmLodSource = "compound_skin_old_skmrg\n\nlod_system_root\n\n";

// A node with a name, a node index and a property text, the last child of
// parent when one is given.
m3dOBJECT* SmNode(m3dOBJECT* parent, const char* name, int32_t index, const char* properties = "")
{
    // The nodes are not deleted by the tests: a linked one belongs to its parent's tree, and the
    // root is handed to the template with AdoptRoot.
    m3dOBJECT* o = new m3dOBJECT();
    o->SetName(name);
    o->nodeIndex = int16_t(index);
    o->properties = dsSTRING(properties);
    if (parent)
        m3dOBJECT::LinkToParent(o, parent);
    return o;
}

// One triangle of vertices (x, 0, 0), (x + 1, 0, 0), (x, 1, 0) in one part;
// partTag tells the parts apart.
void SmTriangle(m3dOBJECT* o, float x, float partTag = 1.0f)
{
    o->CreateGeometry();
    ASSERT_TRUE(o->ResizePositions(3));
    o->SetVertex(0, {x, 0, 0});
    o->SetVertex(1, {x + 1, 0, 0});
    o->SetVertex(2, {x, 1, 0});
    ASSERT_TRUE(o->ResizeFaces(1));
    for (int32_t c = 0; c < 3; ++c)
        o->SetFaceVertexIndex(0, c, c);
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(1);
    parts->items[0]->faceCount = 1;
    parts->items[0]->vertexCount = 3;
    // The tag is an ordinary range value used as a mark; finding it in the merged object shows
    // that the part came along with its data.
    parts->items[0]->rangeMax[0] = partTag;
}

// The triangle as a skin whose vertices all follow bone with full weight.
void SmSkinTriangle(m3dOBJECT* o, float x, int32_t bone)
{
    SmTriangle(o, x);
    o->flags |= m3dOBJ_SKIN;
    ASSERT_TRUE(o->ResizeSkinStreams(3));
    for (int32_t v = 0; v < 3; ++v)
        for (int32_t s = 0; s < 4; ++s) {
            o->SetBoneIndex(v, s, bone);
            o->SetBoneWeight(v, s, s == 0 ? 1.0f : 0.0f);
        }
}

std::vector<m3dOBJECT*> SmAll(m3dOBJECT* root)
{
    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(root, all);
    return std::vector<m3dOBJECT*>(all.begin(), all.end());
}

int32_t SmCountMerged(m3dOBJECT* root)
{
    int32_t n = 0;
    // rfind from position 0 can match at the start alone, so names that merely contain the prefix
    // further on are not counted.
    for (m3dOBJECT* o : SmAll(root))
        n += std::string(o->GetName()).rfind("merged:", 0) == 0 ? 1 : 0;
    return n;
}

// The node indices of the tree are 0 .. count - 1, each once.
void SmExpectDenseIndices(m3dOBJECT* root)
{
    std::vector<int32_t> indices;
    for (m3dOBJECT* o : SmAll(root))
        indices.push_back(o->nodeIndex);
    // Once sorted, the indices must equal their positions, so gaps and duplicates both fail: 0, 2,
    // 2 breaks at position 1.
    std::sort(indices.begin(), indices.end());
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], int32_t(i));
}

// Every vertex of the skin names bone in all four slots with weights (1, 0, 0, 0).
void SmExpectBoundTo(const m3dOBJECT* o, int32_t first, int32_t count, int32_t bone)
{
    for (int32_t v = first; v < first + count; ++v)
        for (int32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(o->GetBoneIndex(v, s), bone) << "vertex " << v << " slot " << s;
            EXPECT_FLOAT_EQ(o->GetBoneWeight(v, s), s == 0 ? 1.0f : 0.0f) << "vertex " << v << " slot " << s;
        }
}

// The return value 1 does not prove that something was merged. A carries index 2 and X index 1,
// against their order in the tree, so a renumbering would show.
TEST(ObjSkinMerge, OneSourceReturnsOneAndRenumbersNothing)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = SmNode(nullptr, "root", 0);
    m3dOBJECT* a = SmNode(root, "A", 2, kSmSource);
    m3dOBJECT* x = SmNode(root, "X", 1);
    SmTriangle(a, 0);
    SmTriangle(x, 5);
    tpl.AdoptRoot(root);

    objSKIN_MERGE_REPORT report;
    EXPECT_EQ(tpl.MergeSkinSources(&report), 1);
    EXPECT_EQ(root->nodeIndex, 0);
    EXPECT_EQ(x->nodeIndex, 1);
    EXPECT_EQ(a->nodeIndex, 2);
    EXPECT_EQ(m3dOBJECT::CountNodes(root), 3);
    EXPECT_EQ(SmCountMerged(root), 0);
    EXPECT_EQ(a->vertexCount, 3);
    EXPECT_FALSE(a->flags & m3dOBJ_SKIN);
    EXPECT_TRUE(a->flags & m3dOBJ_BONE);   // the rigid source's mark stays
    EXPECT_FALSE(x->flags & m3dOBJ_BONE);
    EXPECT_EQ(tpl.matrixTable, nullptr);
    EXPECT_EQ(report.location.Length(), 0);
}

// root(0) with matrix table {root}; S(1) a skin of bone J; J(2) a bone;
// A(3) and B(4) rigid skin sources. The bones J, A, B move ahead of S.
TEST(ObjSkinMerge, TwoSourcesMergeIntoOneAndEveryIndexFollows)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = SmNode(nullptr, "root", 0);
    m3dOBJECT* s = SmNode(root, "S", 1);
    m3dOBJECT* j = SmNode(root, "J", 2);
    m3dOBJECT* a = SmNode(root, "A", 3, kSmSource);
    m3dOBJECT* b = SmNode(root, "B", 4, kSmSource);
    // Index 2 is J at this point. It has to be rewritten when J moves, otherwise S would follow
    // another object.
    SmSkinTriangle(s, 0, 2);
    j->flags |= m3dOBJ_BONE;
    SmTriangle(a, 0, 2.0f);
    SmTriangle(b, 10, 3.0f);
    a->params.SetValue("from_a", dsMakeIntData(1));
    b->params.SetValue("from_b", dsMakeIntData(2));
    tpl.AdoptRoot(root);
    // The table has one entry, the root's. The 5 is a mark by which the matrix can be found again
    // under the root's new index.
    tpl.ReplaceMatrixTable(1, 0)->GetMatrix(0)->m[3][0] = 5.0f;
    // The record names S by its index 1, so it must change when S moves to 4.
    tpl.lodList.Push({1, 0, 1});

    objSKIN_MERGE_REPORT report;
    ASSERT_EQ(tpl.MergeSkinSources(&report), 1);

    m3dOBJECT* merged = m3dOBJECT::FindByName(root, "merged:A,B");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(SmCountMerged(root), 1);
    EXPECT_EQ(merged->parent, root);
    EXPECT_FALSE(merged->HasChildren());
    // The tree now has six nodes, and the merged skin takes the last index.
    EXPECT_EQ(merged->nodeIndex, 5);
    EXPECT_TRUE(merged->flags & m3dOBJ_SKIN);
    EXPECT_FALSE(merged->flags & m3dOBJ_BONE);
    EXPECT_TRUE(merged->GetLocal().IsIdentity());

    // The geometry of both, bound to the sources' new indices.
    ASSERT_EQ(merged->vertexCount, 6);
    ASSERT_EQ(merged->faceCount, 2);
    // A's three vertices come first, so B's face indices are raised by 3: 0, 1, 2 become 3, 4, 5.
    EXPECT_EQ(merged->GetFaceVertexIndex(1, 0), 3);
    EXPECT_EQ(merged->GetFaceVertexIndex(1, 2), 5);
    m3dV p;
    ASSERT_TRUE(merged->GetVertex(3, p));
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    ASSERT_EQ(merged->GetParts()->count, 2);
    EXPECT_EQ(merged->GetParts()->items[1]->firstFace, 1);
    EXPECT_EQ(merged->GetParts()->items[1]->firstVertex, 3);
    EXPECT_FLOAT_EQ(merged->GetParts()->items[1]->rangeMax[0], 3.0f);
    SmExpectBoundTo(merged, 0, 3, a->nodeIndex);
    SmExpectBoundTo(merged, 3, 3, b->nodeIndex);

    // Both sections stay reachable from the merged skin.
    EXPECT_TRUE(merged->params.HasKey("from_a"));
    EXPECT_TRUE(merged->params.HasKey("from_b"));

    // The sources are bare named skeleton nodes.
    for (m3dOBJECT* source : {a, b}) {
        EXPECT_EQ(source->vertexCount, 0);
        EXPECT_EQ(source->GetDesc(), nullptr);
        EXPECT_TRUE(source->properties == "compound_skin_old_skmrgd");
        EXPECT_TRUE(source->flags & m3dOBJ_BONE);
        // The parameter sections were moved to the merged skin, not copied: the sources no longer
        // hold them.
        EXPECT_TRUE(source->params.IsNull());
    }
    EXPECT_STREQ(a->GetName(), "A");
    EXPECT_STREQ(b->GetName(), "B");

    // Renumbered together: bones ahead of the bone count, S after it, and
    // S's bone, the LOD record and the root's matrix moved with them.
    SmExpectDenseIndices(root);
    ASSERT_NE(tpl.matrixTable, nullptr);
    EXPECT_EQ(tpl.matrixTable->GetMatrixCount(), 4);
    // The order among the four bones is left open; what counts is that they lie in 0 to 3, the
    // range the matrix table covers.
    for (m3dOBJECT* bone : {root, j, a, b})
        EXPECT_LT(bone->nodeIndex, 4) << bone->GetName();
    EXPECT_EQ(s->nodeIndex, 4);
    SmExpectBoundTo(s, 0, 3, j->nodeIndex);
    EXPECT_EQ(s->GetBoneBase(), j->nodeIndex);
    EXPECT_EQ(tpl.lodList[0].objIndex, s->nodeIndex);
    EXPECT_FLOAT_EQ(tpl.matrixTable->GetMatrix(root->nodeIndex)->m[3][0], 5.0f);
}

// The template's root as the first source has no parent: the merged skin
// goes under the root (a merged skin left unlinked would be lost).
TEST(ObjSkinMerge, ARootSourceKeepsTheMergedSkinInTheTree)
{
    objTEMPLATE tpl;
    m3dOBJECT* a = SmNode(nullptr, "A", 0, kSmSource);
    m3dOBJECT* b = SmNode(a, "B", 1, kSmSource);
    SmTriangle(a, 0);
    SmTriangle(b, 4);
    tpl.AdoptRoot(a);

    // The report is optional; a caller that wants only the result passes null.
    ASSERT_EQ(tpl.MergeSkinSources(nullptr), 1);
    m3dOBJECT* merged = m3dOBJECT::FindByName(a, "merged:A,B");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->parent, a);
    EXPECT_EQ(merged->vertexCount, 6);
    EXPECT_EQ(b->vertexCount, 0);
    SmExpectDenseIndices(a);
}

// Level n joins A's level n with B's. B has a single level and is used again for each of A's, so
// all three results bind their second half to the same node.
TEST(ObjSkinMerge, ChainsOfThreeAndOneRepeatTheShortOne)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = SmNode(nullptr, "root", 0);
    m3dOBJECT* a = SmNode(root, "A", 1, kSmLodSource);
    m3dOBJECT* a1 = SmNode(a, "A1", 2, "lod\n\n");
    m3dOBJECT* a2 = SmNode(a1, "A2", 3, "lod\n\n");
    m3dOBJECT* b = SmNode(root, "B", 4, kSmLodSource);
    SmTriangle(a, 0);
    SmTriangle(a1, 1);
    SmTriangle(a2, 2);
    SmTriangle(b, 10);
    tpl.AdoptRoot(root);

    ASSERT_EQ(tpl.MergeSkinSources(nullptr), 1);
    m3dOBJECT* level0 = m3dOBJECT::FindByName(root, "merged:A,B");
    m3dOBJECT* level1 = m3dOBJECT::FindByName(root, "merged:A1,B");
    m3dOBJECT* level2 = m3dOBJECT::FindByName(root, "merged:A2,B");
    ASSERT_TRUE(level0 && level1 && level2);
    EXPECT_EQ(SmCountMerged(root), 3);
    EXPECT_EQ(level0->parent, root);
    // The merged levels do not copy the nesting of A, A1 and A2: both lower levels hang directly
    // under level 0.
    EXPECT_EQ(level1->parent, level0);
    EXPECT_EQ(level2->parent, level0);
    // Five nodes existed, so the merged skins take 5, 6 and 7 in the order of their levels.
    EXPECT_EQ(level0->nodeIndex, 5);
    EXPECT_EQ(level1->nodeIndex, 6);
    EXPECT_EQ(level2->nodeIndex, 7);
    for (m3dOBJECT* level : {level0, level1, level2}) {
        ASSERT_EQ(level->vertexCount, 6) << level->GetName();
        EXPECT_TRUE(level->GetLocal().IsIdentity());
        SmExpectBoundTo(level, 3, 3, b->nodeIndex);
        m3dV p;
        ASSERT_TRUE(level->GetVertex(3, p));
        EXPECT_FLOAT_EQ(p.x, 10.0f);
    }
    SmExpectBoundTo(level1, 0, 3, a1->nodeIndex);
    SmExpectBoundTo(level2, 0, 3, a2->nodeIndex);
    // The chain's objects stay as named skeleton nodes.
    EXPECT_EQ(a1->parent, a);
    EXPECT_EQ(a2->parent, a1);
    EXPECT_EQ(a2->vertexCount, 0);
    EXPECT_STREQ(a2->GetName(), "A2");
    SmExpectDenseIndices(root);
    EXPECT_EQ(tpl.matrixTable->GetMatrixCount(), 4);   // the rigid sources' subtrees: A, A1, A2, B
    // No matrix table existed here and the root is no bone, so it comes after the four bones and
    // ahead of the merged skins.
    EXPECT_EQ(root->nodeIndex, 4);

    // The bone order pass takes the result as it is: the merged skins
    // still name their skeleton nodes afterwards.
    tpl.OrderBones(true);
    // The nodes may have been numbered anew, so the bindings are compared with the indices the
    // nodes have now.
    SmExpectDenseIndices(root);
    SmExpectBoundTo(level0, 0, 3, a->nodeIndex);
    SmExpectBoundTo(level2, 3, 3, b->nodeIndex);
}

// Chains that do not fit: the location and message, 0, nothing merged, the
// renumbering kept.
TEST(ObjSkinMerge, ChainsThatDoNotFitAreReported)
{
    struct SM_CASE {
        const char* what;
        bool skinned;           // the sources are skins of the root
        const char* childOfA;   // property text of A's level-1 object
        const char* childOfB;   // of B's (null: B has no level 1)
        const char* location;
        const char* message;
    };
    // Two rules are broken in turn: the property texts of levels to be merged must agree, and a
    // skinned source must not have a rigid level. The expected strings name the level objects
    // together with their sources.
    const SM_CASE cases[] = {
        {"level-1 texts differ", false, "lod\nkey\n1\n\n", "lod\nkey\n2\n\n", "A1 (A), B1 (B)",
         "Lod objects A1 (A), B1 (B) have different affixes: lod\nkey\n1\n\n and lod\nkey\n2\n\n"},
        {"a skinned source with a rigid descendant", true, "lod\n\n", nullptr, "A , A1",
         "Lod object A1 in A have no skinning"},
    };
    for (const SM_CASE& c : cases) {
        // Without a report the merge must fail in the same way; the second round shows that null
        // is accepted on the error path too.
        for (bool withReport : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (withReport ? "" : ", no report"));
            objTEMPLATE tpl;
            m3dOBJECT* root = SmNode(nullptr, "root", 0);
            m3dOBJECT* a = SmNode(root, "A", 1, kSmLodSource);
            m3dOBJECT* a1 = SmNode(a, "A1", 2, c.childOfA);
            m3dOBJECT* b = SmNode(root, "B", 3, kSmLodSource);
            if (c.childOfB)
                SmTriangle(SmNode(b, "B1", 4, c.childOfB), 3);
            if (c.skinned) {
                // Bone 0 is the root's index when the tree is built. A1 gets a plain triangle in
                // either case, and that is what the second case stumbles over.
                SmSkinTriangle(a, 0, 0);
                SmSkinTriangle(b, 2, 0);
            } else {
                SmTriangle(a, 0);
                SmTriangle(b, 2);
            }
            SmTriangle(a1, 1);
            tpl.AdoptRoot(root);

            objSKIN_MERGE_REPORT report;
            // 0 stands for failure, whereas a lone source with nothing to merge returns 1.
            EXPECT_EQ(tpl.MergeSkinSources(withReport ? &report : nullptr), 0);
            if (withReport) {
                EXPECT_STREQ(report.location.CStr(), c.location);
                EXPECT_STREQ(report.message.CStr(), c.message);
            }
            EXPECT_EQ(SmCountMerged(root), 0);
            // In both cases the trouble lies in level 1, so A1 is the node to look at: it must be
            // neither emptied nor turned into a skin.
            EXPECT_EQ(a1->vertexCount, 3);
            EXPECT_FALSE(a1->flags & m3dOBJ_SKIN);
            SmExpectDenseIndices(root);
        }
    }
}

TEST(ObjSkinMerge, MakeSelfSkinBindsEveryVertexToTheNode)
{
    m3dOBJECT node;
    node.nodeIndex = 7;
    SmTriangle(&node, 0);
    node.MakeSelfSkin();
    EXPECT_TRUE(node.flags & m3dOBJ_SKIN);
    EXPECT_TRUE(node.HasSkinData());
    SmExpectBoundTo(&node, 0, 3, 7);
    EXPECT_EQ(node.GetBoneBase(), 7);
    // Base and span describe the range of bones named; with 7 as the only one the range is a
    // single index.
    EXPECT_EQ(node.GetBoneSpan(), 1);

    m3dOBJECT empty;
    // Without geometry there are no vertices to bind: the flag is set, and no geometry is created
    // for it.
    empty.MakeSelfSkin();
    EXPECT_TRUE(empty.flags & m3dOBJ_SKIN);
    EXPECT_EQ(empty.GetDesc(), nullptr);
}

TEST(ObjSkinMerge, MergeObjectPlacesARigidSourceAndJoinsTheStreams)
{
    m3dOBJECT target, source;
    SmTriangle(&target, 0);
    // Int set 0 exists in the target alone and texture set 1 in the source alone, so filling is
    // tested both ways: missing int values become 0xFFFFFFFF, missing texture coordinates 0.
    ASSERT_TRUE(target.ResizeIntSet(0, 3));
    target.SetIntSetValue(0, 0, 0x11223344u);
    target.AllocWorldMatrix().m[3][0] = 1.0f;
    SmTriangle(&source, 0, 4.0f);
    source.SetName("src");
    source.properties = dsSTRING("block\n\n");
    ASSERT_TRUE(source.ResizeTexCoordSet(1, 3));
    source.SetTexCoord(1, 2, {0.25f, 0.5f});
    ASSERT_TRUE(source.ResizeTexCoordSet(3, 3));   // named by no layer: dropped after the merge
    vidMTL_LAYER layer;
    layer.kind = vidMTL_BASE;
    layer.setA0 = 1;
    source.GetParts()->items[0]->layers.Add(layer);
    // Both nodes are shifted, so neither the source's own x 0 nor its world x 10 would be right
    // for vertex 3. In the target's space it lies at 10 - 1 = 9.
    source.AllocWorldMatrix().m[3][0] = 10.0f;

    ASSERT_TRUE(target.MergeObject(&source));
    ASSERT_EQ(target.vertexCount, 6);
    ASSERT_EQ(target.faceCount, 2);
    m3dV p;
    ASSERT_TRUE(target.GetVertex(3, p));
    EXPECT_FLOAT_EQ(p.x, 9.0f);   // source world 10, target world 1
    ASSERT_TRUE(target.GetVertex(4, p));
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_EQ(target.GetFaceVertexIndex(1, 1), 4);
    // A set either node has covers every vertex.
    m3dV2 uv;
    // Vertex 5 is the source's vertex 2, moved up by the target's three.
    ASSERT_TRUE(target.GetStreamElem(1, 5, uv));
    EXPECT_FLOAT_EQ(uv.v, 0.5f);
    ASSERT_TRUE(target.GetStreamElem(1, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 0.0f);
    EXPECT_EQ(target.GetStream(m3dSTREAM_TEXCOORD0 + 3), nullptr);
    EXPECT_EQ(target.GetIntSetValue(0, 0), 0x11223344u);
    EXPECT_EQ(target.GetIntSetValue(0, 4), 0xFFFFFFFFu);
    ASSERT_EQ(target.GetParts()->count, 2);
    EXPECT_FLOAT_EQ(target.GetParts()->items[1]->rangeMax[0], 4.0f);
    // The target had no name or properties of its own and takes the source's.
    EXPECT_STREQ(target.GetName(), "src");
    EXPECT_TRUE(target.properties == "block\n\n");
    EXPECT_FALSE(target.flags & m3dOBJ_SKIN);
    // The largest x is 10, at vertex 4; the expected value shows that the box reaches 0.01 beyond
    // the vertices.
    EXPECT_NEAR(target.GetDesc()->bounds.max.x, 10.01f, 1e-4f);   // the box holds the new vertices
}

TEST(ObjSkinMerge, MergeObjectRefusesWhatItCannotHoldAndChangesNothing)
{
    m3dOBJECT big;
    big.CreateGeometry();
    ASSERT_TRUE(big.ResizePositions(65534));   // 65,537 with the target's three
    m3dOBJECT badFaces;
    SmTriangle(&badFaces, 0);
    // The triangle has vertices 0 to 2, so index 5 names none of them.
    badFaces.SetFaceVertexIndex(0, 2, 5);
    m3dOBJECT singular;
    SmTriangle(&singular, 0);
    // With the x scale at 0 the determinant is 0, and world positions cannot be turned back into
    // this node's space.
    singular.AllocWorldMatrix().m[0][0] = 0.0f;   // no inverse
    m3dOBJECT plain;
    SmTriangle(&plain, 0);
    m3dOBJECT fixed;
    SmTriangle(&fixed, 0);
    fixed.SetFormatFlags(m3dFMT_NOT_EDITABLE);
    m3dOBJECT lender;
    SmTriangle(&lender, 0);
    // The clone borrows the buffers until it is destroyed after the loop, so they are still shared
    // when the last case runs.
    m3dOBJECT* borrower = lender.Clone(true);

    struct SM_REFUSAL {
        const char* what;
        m3dOBJECT* target;
        m3dOBJECT* source;
    };
    // One target serves the first four cases, which works because a refusal leaves it as it was.
    m3dOBJECT target;
    SmTriangle(&target, 0);
    const SM_REFUSAL cases[] = {
        {"no source", &target, nullptr},
        {"itself", &target, &target},
        {"a face beyond the vertices", &target, &badFaces},
        {"more than 65,535 vertices", &target, &big},
        {"a target world matrix without inverse", &singular, &plain},
        {"a non-editable target", &fixed, &plain},
        {"a target whose buffers a clone borrows", &lender, &plain},
    };
    for (const SM_REFUSAL& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts are taken anew for each case, since the targets differ; equality afterwards
        // shows that no stream was extended before the refusal.
        const int32_t vertices = c.target->vertexCount, faces = c.target->faceCount;
        EXPECT_FALSE(c.target->MergeObject(c.source));
        EXPECT_EQ(c.target->vertexCount, vertices);
        EXPECT_EQ(c.target->faceCount, faces);
        EXPECT_EQ(c.target->GetParts()->count, 1);
    }
    m3dOBJECT::Destroy(borrower);
}

// Merged data is held in plain, separate streams: the target is unpacked for the merge and stays
// unpacked afterwards.
TEST(ObjSkinMerge, MergeObjectWritesIntoCompactAndInterleavedTargets)
{
    m3dOBJECT target, source;
    SmTriangle(&target, 0);
    ASSERT_TRUE(target.ResizeNormals(3));
    for (int32_t v = 0; v < 3; ++v)
        target.SetNormal(v, {0, 0, 1});
    ASSERT_TRUE(target.CompressPositions(nullptr));
    ASSERT_TRUE(target.CompressNormals());
    // Interleaving comes after the compression, so the merge has to undo both for the vertices
    // already there.
    ASSERT_TRUE(target.InterleaveStreams());
    SmTriangle(&source, 5);

    ASSERT_TRUE(target.MergeObject(&source));
    EXPECT_EQ(target.GetDesc()->interleaved, nullptr);
    EXPECT_FALSE(target.HasAnyFlag64(m3dFMT_QUANT_POSITIONS | m3dFMT_PACKED_NORMALS));
    ASSERT_EQ(target.vertexCount, 6);
    m3dV p, n;
    ASSERT_TRUE(target.GetVertex(1, p));
    // The old vertices went through the compact form and are compared with a tolerance; the new
    // ones come straight from the source and keep full precision.
    EXPECT_NEAR(p.x, 1.0f, 1e-3f);
    ASSERT_TRUE(target.GetVertex(4, p));
    EXPECT_FLOAT_EQ(p.x, 6.0f);
    ASSERT_TRUE(target.GetNormal(2, n));
    EXPECT_NEAR(n.z, 1.0f, 0.02f);
    ASSERT_TRUE(target.GetNormal(5, n));
    EXPECT_FLOAT_EQ(n.z, 0.0f);   // the source has none: new normals are 0
}

}   // namespace
