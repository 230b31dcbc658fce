// Tree walks, searches and subtree setters of object nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"

namespace {

// A null parent makes a root, which the test must release with DeleteTree; any other node is
// released with its tree. Children are added in call order, and the walk tests rely on that order.
// A null name leaves the node unnamed.
m3dOBJECT* WkNode(m3dOBJECT* parent, const char* name, int16_t index = 0)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->nodeIndex = index;
    if (parent)
        parent->AddChild(o);
    return o;
}

// One face is enough for HasFaces to count the node; the face's contents are never filled in, so
// use this only where the face count matters.
m3dOBJECT* WkWithFaces(m3dOBJECT* o)
{
    o->CreateGeometry();
    o->ResizePositions(3);
    o->ResizeFaces(1);
    return o;
}

// root(0): a(1) with a1(2), unnamed(3), b(4)
struct WK_TREE {
    // Members initialise in declaration order, so each parent has to stand above its children. The
    // indexes 0 to 4 follow the pre-order walk.
    m3dOBJECT* root = WkNode(nullptr, "root", 0);
    m3dOBJECT* a = WkNode(root, "a", 1);
    m3dOBJECT* a1 = WkNode(a, "a1", 2);
    m3dOBJECT* unnamed = WkNode(root, nullptr, 3);
    m3dOBJECT* b = WkNode(root, "b", 4);
    ~WK_TREE() { m3dOBJECT::DeleteTree(root); }
};

// A null slot prints as "-", while an unnamed node adds only its trailing space. That is why a
// table ending in the unnamed node reads "root a a1" plus two spaces.
std::string WkNames(m3dOBJECT* const* nodes, int32_t n)
{
    std::string out;
    for (int32_t i = 0; i < n; ++i)
        out += std::string(nodes[i] ? nodes[i]->GetName() : "-") + " ";
    return out;
}

TEST(ObjectWalk, SearchesTakeTheFirstMatchInPreOrder)
{
    WK_TREE t;
    EXPECT_EQ(m3dOBJECT::FindByName(t.root, ""), nullptr) << "even with an unnamed node";
    EXPECT_EQ(m3dOBJECT::FindByName(t.root, nullptr), nullptr);
    EXPECT_EQ(m3dOBJECT::FindByName(t.root, "a1"), t.a1);
    EXPECT_EQ(m3dOBJECT::FindByName(nullptr, "a1"), nullptr);
    // Prefix: the first n bytes; n = 0 matches any node, the root first.
    EXPECT_EQ(m3dOBJECT::FindByPrefix(t.root, "a1x", 2), t.a1);
    // The search starts at the node passed in, so with n = 0 that node itself is the answer
    // although "x" does not match its name.
    EXPECT_EQ(m3dOBJECT::FindByPrefix(t.a1, "x", 0), t.a1);
    EXPECT_EQ(m3dOBJECT::FindByPrefix(t.unnamed, "x", 0), t.unnamed);
    EXPECT_EQ(m3dOBJECT::FindByPrefix(t.root, "", 0), nullptr);
    EXPECT_EQ(m3dOBJECT::FindByPrefix(t.root, "b", 1), t.b);
    t.b->nodeId = 7;
    t.a1->nodeId = 7;
    EXPECT_EQ(m3dOBJECT::FindById(t.root, 7), t.a1);   // reached before b
    // A node that was never given an id matches -1, and the root is visited first.
    EXPECT_EQ(m3dOBJECT::FindById(t.root, -1), t.root);
    EXPECT_EQ(m3dOBJECT::FindByIndex(t.root, 3), t.unnamed);
}

TEST(ObjectWalk, CountingCollectingAndIndexTables)
{
    WK_TREE t;
    WkWithFaces(t.a);
    WkWithFaces(t.b);
    EXPECT_EQ(m3dOBJECT::CountIf(t.root, nullptr), 5);
    EXPECT_EQ(m3dOBJECT::CountIf(t.root, m3dOBJECT::HasFaces), 2);
    EXPECT_EQ(m3dOBJECT::CountIf(nullptr, nullptr), 0);

    // Capacity 2 over three matches (a, a1, b): two stored, false, count 2.
    m3dOBJECT* two[2] = {};
    int32_t count = 0;
    // The root drops out for want of a parent and the unnamed node for its null name, which leaves
    // a, a1 and b.
    auto namedChild = [](const m3dOBJECT* o) { return o->parent && o->name; };
    EXPECT_FALSE(m3dOBJECT::CollectIf(t.root, namedChild, two, 2, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(WkNames(two, 2), "a a1 ");
    m3dOBJECT* out[4] = {};
    count = 0;
    EXPECT_TRUE(m3dOBJECT::CollectIf(t.root, namedChild, out, 4, count));
    EXPECT_EQ(WkNames(out, count), "a a1 b ");
    // A null root succeeds and leaves count at the 3 of the previous call, so callers zero it
    // before a new collection.
    EXPECT_TRUE(m3dOBJECT::CollectIf(nullptr, namedChild, out, 4, count));
    EXPECT_EQ(count, 3);

    m3dOBJECT* roots[2] = {t.a, t.b};
    m3dOBJECT* all[3] = {};
    EXPECT_EQ(m3dOBJECT::CollectAll(roots, 2, all, 3), 3);
    EXPECT_EQ(WkNames(all, 3), "a a1 b ");
    // A full array just ends the collection: the result is the number stored, with no separate
    // sign that b was left out.
    EXPECT_EQ(m3dOBJECT::CollectAll(roots, 2, all, 2), 2);

    // FillIndexTable stops at the first index outside the table; what it
    // stored before stays.
    m3dOBJECT* table[4] = {};
    // Indexes 0 to 3 fit; b, with index 4, ends the walk.
    EXPECT_EQ(m3dOBJECT::FillIndexTable(t.root, table, 4), 4);
    EXPECT_EQ(WkNames(table, 4), "root a a1  ");
    m3dOBJECT* small[3] = {};
    t.a1->nodeIndex = 9;
    // The walk stores root and a, then stops at a1 with index 9. Slot 2 is never written and
    // prints as "-".
    EXPECT_EQ(m3dOBJECT::FillIndexTable(t.root, small, 3), 2);
    EXPECT_EQ(WkNames(small, 3), "root a - ");

    dsVECTOR<m3dOBJECT*> byIndex;
    // A leftover entry shows that the table is rebuilt: b does not stay in slot 0.
    byIndex.Push(t.b);
    t.unnamed->nodeIndex = -1;   // left out
    m3dOBJECT::BuildIndexTable(t.root, byIndex);
    // The highest index, 9, sets the size to 10; indexes no node uses hold null.
    ASSERT_EQ(byIndex.Count(), 10);
    EXPECT_EQ(byIndex[0], t.root);
    EXPECT_EQ(byIndex[4], t.b);
    EXPECT_EQ(byIndex[9], t.a1);
    EXPECT_EQ(byIndex[3], nullptr);
    m3dOBJECT::BuildIndexTable(nullptr, byIndex);
    EXPECT_TRUE(byIndex.IsEmpty());
}

TEST(ObjectWalk, RenumberAndRelations)
{
    m3dOBJECT* root = WkNode(nullptr, "root", 9);
    m3dOBJECT* first = WkNode(root, "first", 9);
    m3dOBJECT* second = WkNode(root, "second", 9);
    // Numbering runs in pre-order from the given start and replaces the duplicate 9s.
    EXPECT_EQ(m3dOBJECT::Renumber(root, 0), 3);
    EXPECT_EQ(root->nodeIndex, 0);
    EXPECT_EQ(first->nodeIndex, 1);
    EXPECT_EQ(second->nodeIndex, 2);

    EXPECT_FALSE(m3dOBJECT::IsDescendantOf(first, first, false));
    EXPECT_TRUE(m3dOBJECT::IsDescendantOf(first, first, true));
    EXPECT_TRUE(root->ContainsNode(second));
    EXPECT_TRUE(root->ContainsNode(root));
    EXPECT_FALSE(first->ContainsNode(second));

    root->properties = dsSTRING("cdt_on_stairs\nkey 1\n\nother\n");
    first->properties = dsSTRING("own_block\n");
    // The leaf's chain is first, then root. A block on first does not end the search, so root's
    // lines are still found.
    m3dOBJECT* leaf = WkNode(first, "leaf");
    EXPECT_TRUE(m3dOBJECT::AnyAncestorHasProperty(leaf, "cdt_on_stairs", false));
    // The last argument chooses between a whole-line match (false) and a partial one (true);
    // "cdt_on" is only part of "cdt_on_stairs".
    EXPECT_FALSE(m3dOBJECT::AnyAncestorHasProperty(leaf, "cdt_on", false));
    EXPECT_TRUE(m3dOBJECT::AnyAncestorHasProperty(leaf, "cdt_on", true));
    EXPECT_TRUE(m3dOBJECT::AnyAncestorHasProperty(leaf, "own_block", false));
    EXPECT_FALSE(m3dOBJECT::AnyAncestorHasProperty(first, "own_block", false)) << "the node itself is not asked";
    EXPECT_FALSE(m3dOBJECT::AnyAncestorHasProperty(nullptr, "other", false));
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectWalk, SetColorModes)
{
    struct CASE {
        int32_t mode;
        uint32_t value;
        uint32_t expected;
    };
    // From a start of 0xFFFFFFFF, mode 0 stores the whole value, mode 1 takes only its top byte,
    // mode 2 only its low 24 bits, and the other modes tried here give 0.
    const CASE cases[] = {
        {0, 0x12345678u, 0x12345678u}, {1, 0x80000000u, 0x80FFFFFFu}, {2, 0x00000000u, 0xFF000000u},
        {3, 0x12345678u, 0u},          {-1, 0x12345678u, 0u},
    };
    for (const CASE& c : cases) {
        m3dOBJECT node;
        node.CreateGeometry();
        ASSERT_EQ(node.geom->constantColor, 0xFFFFFFFFu);
        node.SetColor(c.value, c.mode);
        EXPECT_EQ(node.geom->constantColor, c.expected) << "mode " << c.mode;
    }
    m3dOBJECT bare;
    bare.SetColor(0, 0);   // without geometry nothing happens
    EXPECT_EQ(bare.geom, nullptr);
}

TEST(ObjectWalk, SubtreeSetters)
{
    WK_TREE t;
    WkWithFaces(t.root);
    WkWithFaces(t.a1);
    WkWithFaces(t.b);
    t.b->flags = 0x4;
    m3dOBJECT::SetColorTree(t.root, 0x11223344u, 0, 0x4);
    EXPECT_EQ(t.root->geom->constantColor, 0x11223344u);
    EXPECT_EQ(t.a1->geom->constantColor, 0x11223344u) << "below a node without faces";
    EXPECT_EQ(t.b->geom->constantColor, 0xFFFFFFFFu) << "skipped by its kind flags";

    // Setting the tag word also clears stateFlags, so the 0x100 set here must be gone afterwards.
    t.b->stateFlags = 0x100;
    m3dOBJECT::SetTagWordTree(t.root, 5);
    EXPECT_EQ(t.b->GetTagWord(), 5u);
    EXPECT_EQ(t.b->stateFlags, 0);
    EXPECT_EQ(t.a->GetTagWord(), 0u);   // no geometry
    t.root->geom->tagWord = 1;
    t.b->geom->tagWord = 0;
    // Children are asked before their parent and zero words are passed over, so the root's 1
    // counts only once a1 and b hold 0.
    EXPECT_EQ(m3dOBJECT::FirstTagWord(t.root), 5u) << "a1 below a comes before the root";
    t.a1->geom->tagWord = 0;
    EXPECT_EQ(m3dOBJECT::FirstTagWord(t.root), 1u);
    EXPECT_EQ(m3dOBJECT::FirstTagWord(nullptr), 0u);

    m3dOBJECT::SetGeomFlagsTree(t.root, 2);
    EXPECT_EQ(t.a1->geom->modeByte, 2);
    m3dOBJECT::SetStateFlagsTree(t.root, 0x88);
    // Only a and a1 lose the bit: 0x88 without 0x08 leaves 0x80, while the root above keeps 0x88.
    m3dOBJECT::ClearStateFlagsTree(t.a, 0x08);
    EXPECT_EQ(t.root->stateFlags, 0x88);
    EXPECT_EQ(t.a1->stateFlags, 0x80);
    m3dOBJECT::SetFlags64Tree(t.root, 0x3, 0x30);
    // Each mask works on its own word: 0x3 without 0x1 is 0x2, and 0x30 without 0x10 is 0x20.
    m3dOBJECT::ClearFlags64Tree(t.b, 0x1, 0x10);
    EXPECT_EQ(t.a1->flags64[0], 0x3u);
    EXPECT_EQ(t.b->flags64[0], 0x2u);
    EXPECT_EQ(t.b->flags64[1], 0x20u);

    // MarkMatrixChanged drops the parent-matrix kind, keeps the unrelated 0x2 and sets 0x800000 in
    // the first flags64 word.
    t.a->flags = m3dOBJ_PARENT_MATRIX | 0x2;
    t.a->MarkMatrixChanged();
    EXPECT_EQ(t.a->flags, 0x2u);
    EXPECT_EQ(t.a->flags64[0] & 0x800000u, 0x800000u);
}

TEST(ObjectWalk, HidingATreeKeepsTheSubtreesThatKeepTheirVisibility)
{
    WK_TREE t;
    // In flags64[0], 0x10000000 shields a node and everything below it from ShowTree, except at
    // the root of the call. Hiding clears 0x100 and sets 0x40040 in hideFlags.
    t.root->flags64[0] = 0x10000000 | 0x100;   // the root changes all the same
    t.a->flags64[0] = 0x10000000 | 0x100;
    t.a1->flags64[0] = 0x100;
    t.b->flags64[0] = 0x100;
    m3dOBJECT::ShowTree(t.root, false);
    EXPECT_EQ(t.root->flags64[0], 0x10000000u);
    EXPECT_EQ(t.root->hideFlags, 0x40040u);
    EXPECT_EQ(t.a->flags64[0], 0x10000100u);
    EXPECT_EQ(t.a->hideFlags, 0u);
    EXPECT_EQ(t.a1->flags64[0], 0x100u) << "below a kept node";
    EXPECT_EQ(t.b->flags64[0], 0u);
    EXPECT_EQ(t.b->hideFlags, 0x40040u);
    EXPECT_EQ(t.unnamed->hideFlags, 0x40040u);

    // Showing again removes only 0x40040, so a hide bit set for another reason survives.
    t.b->hideFlags |= 0x1;
    m3dOBJECT::ShowTree(t.root, true);
    EXPECT_EQ(t.b->flags64[0], 0x100u);
    EXPECT_EQ(t.b->hideFlags, 0x1u);
    m3dOBJECT::ShowTree(nullptr, true);
}

}   // namespace
