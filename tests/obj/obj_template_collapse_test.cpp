// The exporter's wrapper chain folded into a template's own nodes.
#include <gtest/gtest.h>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_load_files.h"

namespace {

// Makes a node and hangs it under `parent`, or leaves it as a root when that is null. The index is
// stored as given, so a test can start with gaps or an odd order and watch the renumbering.
m3dOBJECT* ClNode(m3dOBJECT* parent, const char* name, int16_t index)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->nodeIndex = index;
    if (parent)
        parent->AddChild(o);
    return o;
}

// root(0) / SecondObj(1) / ThirdObj(2), and ThirdObj itself.
m3dOBJECT* ClChain(m3dOBJECT*& third, const char* rootName = "root")
{
    // Returned unowned: the caller hands the root to a template through AdoptRoot, and nodes may
    // still be added below it after that.
    m3dOBJECT* root = ClNode(nullptr, rootName, 0);
    third = ClNode(ClNode(root, "SecondObj", 1), "ThirdObj", 2);
    return root;
}

// A node without a local matrix counts as unmoved, so it yields 0; the translation is in row 3 of
// the matrix.
float LocalX(const m3dOBJECT* o) { return o->localMatrix ? o->localMatrix->m[3][0] : 0.0f; }

TEST(TemplateCollapseTest, IdentityChainLeavesTheOnlyChildAsRoot)
{
    objTEMPLATE tpl;
    m3dOBJECT* third = nullptr;
    tpl.AdoptRoot(ClChain(third));
    m3dOBJECT* box = ClNode(third, "Box", 3);
    box->nodeId = 4;   // animated: an identity chain still lets it go up
    ClNode(box, "Lid", 5);
    tpl.CollapseExportRoot(0);
    ASSERT_EQ(tpl.root, box);
    EXPECT_EQ(box->parent, nullptr);
    EXPECT_EQ(box->nodeId, 4);
    // With nothing to fold in, the child must not be given a matrix it did not have.
    EXPECT_EQ(box->localMatrix, nullptr);
    // The remaining nodes are numbered again from the argument of the call, here 0, so indices 3
    // and 5 become 0 and 1.
    EXPECT_EQ(box->nodeIndex, 0);
    EXPECT_EQ(box->firstChild->nodeIndex, 1);
    EXPECT_EQ(m3dOBJECT::CountNodes(tpl.root), 2);
}

TEST(TemplateCollapseTest, TranslatedChainMovesIntoTheStaticChild)
{
    objTEMPLATE tpl;
    m3dOBJECT* third = nullptr;
    tpl.AdoptRoot(ClChain(third));
    third->AllocLocalMatrix().SetTranslation(1, 0, 0);
    tpl.root->AllocLocalMatrix().SetTranslation(0, 2, 0);
    m3dOBJECT* box = ClNode(third, "Box", 3);
    box->AllocLocalMatrix().SetTranslation(0, 0, 3);
    tpl.CollapseExportRoot(0);
    ASSERT_EQ(tpl.root, box);
    ASSERT_NE(box->localMatrix, nullptr);
    // The chain's matrices are folded into the child's own: (1, 0, 0) from ThirdObj, (0, 2, 0)
    // from root and (0, 0, 3) of its own make (1, 2, 3). Pure translations add up in whatever
    // order they are multiplied.
    EXPECT_FLOAT_EQ(box->localMatrix->m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(box->localMatrix->m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(box->localMatrix->m[3][2], 3.0f);
}

TEST(TemplateCollapseTest, SeveralChildrenOrAnAnimatedOneStayUnderRoot)
{
    struct CASE {
        const char* name;
        bool twoChildren;
    };
    for (const CASE c : {CASE{"two children", true}, CASE{"one animated child", false}}) {
        SCOPED_TRACE(c.name);
        objTEMPLATE tpl;
        m3dOBJECT* third = nullptr;
        m3dOBJECT* root = ClChain(third);
        tpl.AdoptRoot(root);
        third->AllocLocalMatrix().SetTranslation(1, 0, 0);
        m3dOBJECT* a = ClNode(third, "A", 3);
        // 0 already counts as animated. That alone keeps a single child under root when the chain
        // has moved, since the chain's matrix is not folded into an animated node.
        a->nodeId = 0;
        m3dOBJECT* b = c.twoChildren ? ClNode(third, "B", 4) : nullptr;
        tpl.CollapseExportRoot(0);
        ASSERT_EQ(tpl.root, root);
        EXPECT_EQ(a->parent, root);
        EXPECT_EQ(root->firstChild, a);
        if (b) {
            EXPECT_EQ(b->parent, root);
        }
        // The chain's translation ends up in root, which stays, while the child keeps its own
        // local matrix. Putting it in both would move the child twice.
        EXPECT_FLOAT_EQ(LocalX(root), 1.0f);
        EXPECT_EQ(LocalX(a), 0.0f);
        // SecondObj and ThirdObj are gone in both cases, which leaves root with its one or two
        // children.
        EXPECT_EQ(m3dOBJECT::CountNodes(root), b ? 3 : 2);
        EXPECT_EQ(root->nodeIndex, 0);
        EXPECT_EQ(a->nodeIndex, 1);
        if (b) {
            EXPECT_EQ(b->nodeIndex, 2);
        }
    }
}

TEST(TemplateCollapseTest, OtherTreesAreLeftAlone)
{
    struct CASE {
        const char* name;
        const char* rootName;
        bool renameSecond;
    };
    // The names are compared with case, and one wrong name anywhere in the chain is enough to
    // leave the whole tree alone.
    const CASE cases[] = {{"capital root", "Root", false}, {"second renamed", "root", true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        objTEMPLATE tpl;
        m3dOBJECT* third = nullptr;
        m3dOBJECT* root = ClChain(third, c.rootName);
        if (c.renameSecond)
            root->firstChild->SetName("secondobj");
        ClNode(third, "Box", 7);
        tpl.AdoptRoot(root);
        tpl.CollapseExportRoot(0);
        EXPECT_EQ(tpl.root, root);
        EXPECT_EQ(m3dOBJECT::CountNodes(root), 4);
        // A tree that does not match is not renumbered either, so the index 7 survives.
        EXPECT_EQ(third->firstChild->nodeIndex, 7);
    }
}

TEST(TemplateCollapseTest, EmptyThirdObjLeavesNoRoot)
{
    objTEMPLATE tpl;
    m3dOBJECT* third = nullptr;
    tpl.AdoptRoot(ClChain(third));
    tpl.CollapseExportRoot(0);
    // With no child to take root's place the chain still goes, so callers must expect a template
    // with a null root.
    EXPECT_EQ(tpl.root, nullptr);
}

TEST(TemplateCollapseTest, ReservedIndicesComeFirst)
{
    objTEMPLATE tpl;
    m3dOBJECT* third = nullptr;
    tpl.AdoptRoot(ClChain(third));
    m3dOBJECT* box = ClNode(third, "Box", 3);
    // Late is added first but has the higher index. New numbers follow the old indices and not the
    // child order: 3, 5 and 9 become 2, 3 and 4, as 0 and 1 are reserved.
    m3dOBJECT* late = ClNode(box, "Late", 9);
    m3dOBJECT* early = ClNode(box, "Early", 5);
    tpl.CollapseExportRoot(2);
    ASSERT_EQ(tpl.root, box);
    EXPECT_EQ(box->nodeIndex, 2);
    EXPECT_EQ(early->nodeIndex, 3);
    EXPECT_EQ(late->nodeIndex, 4);
}

TEST(TemplateCollapseTest, TheLoaderCollapsesUnlessAskedToKeepTheChain)
{
    objTEMPLATE source;
    source.name = "wrapped";
    m3dOBJECT* third = nullptr;
    source.AdoptRoot(ClChain(third));
    ClNode(third, "Box", 3);
    const objtest::BYTES bytes = objtest::SavedBytes([&] { return source.Save(false); });
    // The load flags are global, so they are read here and put back at the end for the tests that
    // follow.
    const uint32_t flags = objGetLoadFlags();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "collapsed");
        // Changes just the one bit and leaves the other load flags as they were.
        objSetLoadFlags(keep ? flags | objLOAD_KEEP_EXPORT_ROOTS : flags & ~objLOAD_KEEP_EXPORT_ROOTS);
        objTEMPLATE copy;
        ASSERT_EQ(objtest::LoadTemplate(bytes, copy), 1);
        ASSERT_NE(copy.root, nullptr);
        EXPECT_STREQ(copy.root->GetName(), keep ? "root" : "Box");
        // Four nodes come back when the chain is kept, so saving wrote it in full and the collapse
        // belongs to loading.
        EXPECT_EQ(m3dOBJECT::CountNodes(copy.root), keep ? 4 : 1);
    }
    objSetLoadFlags(flags);
}

}   // namespace
