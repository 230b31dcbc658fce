// The link map of borrowers: which nodes it lists, when it rebuilds, and
// what it drops. The map is one for the process, so each test builds its
// own trees and reads rebuild counts as differences.
#include "engine/obj/obj_link_map.h"

#include <gtest/gtest.h>

#include "engine/obj/m3d_object.h"

namespace {

m3dOBJECT* LmChild(m3dOBJECT* parent, const char* name)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->CreateGeometry();
    if (parent)
        parent->AddChild(o);
    return o;
}

m3dOBJECT* LmBorrower(m3dOBJECT* parent, m3dOBJECT* source, const char* name)
{
    m3dOBJECT* o = LmChild(parent, name);
    o->SetGeometrySource(source);
    return o;
}

struct LM_TREE {
    m3dOBJECT* root;
    ~LM_TREE() { m3dOBJECT::DeleteTree(root); }
};

TEST(ObjLinkMap, ANodeThatLendsNothingGetsNoBorrowersWithoutARefresh)
{
    objLINK_MAP& map = objLINK_MAP::Get();
    LM_TREE first{LmChild(nullptr, "first")};
    m3dOBJECT* lender = LmChild(first.root, "lender");
    LmBorrower(first.root, lender, "borrower");
    dsVECTOR<m3dOBJECT*> out;
    map.GetBorrowers(lender, out, false);
    ASSERT_EQ(out.Count(), 1);

    LM_TREE second{LmChild(nullptr, "second")};
    m3dOBJECT* plain = LmChild(second.root, "plain");
    const int32_t rebuilds = map.GetRebuildCount();
    out.Push(plain);
    map.GetBorrowers(plain, out, true);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(map.GetRebuildCount(), rebuilds);
    EXPECT_TRUE(map.Contains(first.root)) << "the first tree's records stay";
    EXPECT_FALSE(map.Contains(plain));
}

TEST(ObjLinkMap, ChainsOfBorrowersComeDepthFirstInTheRecursiveForm)
{
    // A lends to B, B to C; D borrows from A too.
    LM_TREE tree{LmChild(nullptr, "root")};
    m3dOBJECT* a = LmChild(tree.root, "a");
    m3dOBJECT* b = LmBorrower(tree.root, a, "b");
    m3dOBJECT* c = LmBorrower(b, b, "c");
    m3dOBJECT* d = LmBorrower(tree.root, a, "d");
    dsVECTOR<m3dOBJECT*> out;
    objLINK_MAP::Get().GetBorrowers(a, out, false);
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1], d);
    objLINK_MAP::Get().GetBorrowers(a, out, true);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1], d);
    EXPECT_EQ(out[2], c);
    objLINK_MAP::Get().GetBorrowers(b, out, false);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0], c);
}

TEST(ObjLinkMap, ATreeWithoutLinksIsNotRebuiltAgainUntilSomethingChanges)
{
    objLINK_MAP& map = objLINK_MAP::Get();
    LM_TREE tree{LmChild(nullptr, "root")};
    m3dOBJECT* lender = LmChild(tree.root, "lender");
    lender->flags |= m3dOBJ_LENDS;   // its borrower lives in another tree
    dsVECTOR<m3dOBJECT*> out;
    int32_t rebuilds = map.GetRebuildCount();
    map.GetBorrowers(lender, out, true);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(map.GetRebuildCount(), rebuilds + 1);
    map.GetBorrowers(lender, out, true);
    EXPECT_EQ(map.GetRebuildCount(), rebuilds + 1);
    // A node added to the tree is entered at the next refresh.
    m3dOBJECT* added = LmChild(lender, "added");
    map.Refresh(lender);
    EXPECT_TRUE(map.Contains(added));

    // A borrower linked anywhere into the tree is found.
    m3dOBJECT* side = LmChild(tree.root, "side");
    m3dOBJECT* loose = LmBorrower(nullptr, lender, "loose");
    side->AddChild(loose);
    map.GetBorrowers(lender, out, false);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0], loose);
}

TEST(ObjLinkMap, RefreshingAnotherTreeOrDestroyingANodeDropsTheRecords)
{
    objLINK_MAP& map = objLINK_MAP::Get();
    LM_TREE first{LmChild(nullptr, "first")};
    m3dOBJECT* lender = LmChild(first.root, "lender");
    m3dOBJECT* borrower = LmBorrower(first.root, lender, "borrower");
    map.Refresh(lender);
    dsVECTOR<m3dOBJECT*> out;
    EXPECT_EQ(map.Collect(lender, out), 1);

    LM_TREE second{LmChild(nullptr, "second")};
    map.Refresh(LmChild(second.root, "other"));
    EXPECT_FALSE(map.Contains(lender));
    out.Clear();
    EXPECT_EQ(map.Collect(lender, out), 0);

    map.Refresh(lender);
    EXPECT_TRUE(map.Contains(borrower));
    borrower->Unlink();
    m3dOBJECT::Destroy(borrower);
    EXPECT_FALSE(map.Contains(lender)) << "a destroyed node leaves no stale record";
    map.GetBorrowers(lender, out, true);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(ObjLinkMap, ASourceCycleIsFollowedOnce)
{
    LM_TREE tree{LmChild(nullptr, "root")};
    m3dOBJECT* a = LmChild(tree.root, "a");
    m3dOBJECT* b = LmBorrower(tree.root, a, "b");
    a->SetGeometrySource(b);   // damaged data: a lends to b and borrows from it
    dsVECTOR<m3dOBJECT*> out;
    objLINK_MAP::Get().GetBorrowers(a, out, true);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0], b);
    EXPECT_TRUE(a->BorrowsFrom(b));
    EXPECT_TRUE(a->BorrowsFrom(a));   // round the cycle
    a->SetGeometrySource(nullptr);
}

}   // namespace
