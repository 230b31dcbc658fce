// Subtree operations on object nodes: clones with a skip mask, world boxes
// of nodes and trees, height ranges and scratch triangles, clearing a
// node's contents, node filters.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"

namespace {

// There is no fixture in these tests: a node made without a parent has to be deleted by the test,
// directly or through DeleteTree. The index is what the skip masks of CloneTree are matched
// against.
m3dOBJECT* Node(const char* name, int16_t index, m3dOBJECT* parent = nullptr)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->nodeIndex = index;
    if (parent)
        parent->AddChild(o);
    return o;
}

// Gives the node the vertices and one face over the first three.
void Vertices(m3dOBJECT* o, std::initializer_list<m3dV> points)
{
    // A failed ASSERT leaves this helper but not the test that called it. At least three points
    // are needed, because the face below uses vertices 0 to 2.
    ASSERT_TRUE(o->CreateGeometry());
    ASSERT_TRUE(o->ResizePositions(int32_t(points.size())));
    int32_t i = 0;
    for (const m3dV& p : points)
        o->SetVertex(i++, p);
    ASSERT_TRUE(o->ResizeFaces(1));
    // The corners run backwards, 2, 1, 0, so a test can tell face order from vertex order.
    for (int c = 0; c < 3; ++c)
        o->SetFaceVertexIndex(0, c, 2 - c);
}

std::vector<std::string> ChildNames(const m3dOBJECT* o)
{
    std::vector<std::string> names;
    for (m3dOBJECT* c = o->firstChild; c; c = o->NextChild(c))
        names.push_back(c->GetName());
    return names;
}

void ExpectBox(const m3dBOX& box, const m3dV& min, const m3dV& max)
{
    EXPECT_NEAR(box.min.x, min.x, 1e-5f);
    EXPECT_NEAR(box.min.y, min.y, 1e-5f);
    EXPECT_NEAR(box.min.z, min.z, 1e-5f);
    EXPECT_NEAR(box.max.x, max.x, 1e-5f);
    EXPECT_NEAR(box.max.y, max.y, 1e-5f);
    EXPECT_NEAR(box.max.z, max.z, 1e-5f);
}

TEST(ObjectTree, CloneTreeSkipsMaskedChildrenAndSharesBuffers)
{
    // root(0): a(1) with a1(40), b(2), c(33)
    m3dOBJECT* root = Node("root", 0);
    m3dOBJECT* a = Node("a", 1, root);
    // Indices 40 and 33 lie past 31, so their bits are in the second mask word: 33 is word 1, bit
    // 1. Index 1 is word 0, bit 1.
    Node("a1", 40, a);
    m3dOBJECT* b = Node("b", 2, root);
    Node("c", 33, root);
    Vertices(b, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});

    // Skipping a drops its subtree with it: a1 has no bit of its own here, yet the copy counts
    // just root, b and c.
    const uint32_t skipA[2] = {1u << 1, 0};
    m3dOBJECT* copy = root->CloneTree(nullptr, skipA);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(m3dOBJECT::CountNodes(copy), 3);
    m3dOBJECT* bCopy = copy->firstChild;
    EXPECT_NE(bCopy->borrowFlags & m3dOBJECT::GetStreamBorrowBit(m3dSTREAM_POSITIONS), 0u);
    EXPECT_EQ(bCopy->GetStream(m3dSTREAM_POSITIONS), b->GetStream(m3dSTREAM_POSITIONS));

    // A bit in the second word skips c (33); no mask copies everything,
    // linked as the parent's last child.
    const uint32_t skipC[2] = {0, 1u << 1};
    m3dOBJECT* noC = root->CloneTree(nullptr, skipC);
    EXPECT_EQ(ChildNames(noC), (std::vector<std::string>{"a", "b"}));
    // root, a, a1 and b remain.
    EXPECT_EQ(m3dOBJECT::CountNodes(noC), 4);
    m3dOBJECT* holder = Node("holder", 7);
    Node("first", 8, holder);
    m3dOBJECT* whole = a->CloneTree(holder, nullptr);
    EXPECT_EQ(ChildNames(holder), (std::vector<std::string>{"first", "a"}));
    EXPECT_EQ(whole->parent, holder);
    EXPECT_EQ(ChildNames(whole), (std::vector<std::string>{"a1"}));

    // This also deletes whole, which was linked under holder. The clones go before root because
    // they borrow its subtree's buffers.
    m3dOBJECT::DeleteTree(holder);
    m3dOBJECT::DeleteTree(noC);
    m3dOBJECT::DeleteTree(copy);
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectTree, CloneClearFlagsDropsTheMaskedHideBits)
{
    m3dOBJECT* o = Node("o", 0);
    // With all bits set, the copy shows exactly which ones are cleared: 0xFFFFFFFF without
    // 0x041100DF is 0xFBEEFF20. The source keeps its value.
    o->hideFlags = 0xFFFFFFFFu;
    m3dOBJECT* copy = o->CloneClearFlags(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hideFlags, ~0x041100DFu);
    EXPECT_EQ(o->hideFlags, 0xFFFFFFFFu);
    delete copy;
    delete o;
}

// Accepts nodes by the first character of their name, so a test picks its nodes through the names
// it gives them.
class NAMED : public objNODE_FILTER {
public:
    explicit NAMED(char first) : m_first(first) {}
    bool Accept(const m3dOBJECT* node) const override { return node->GetName()[0] == m_first; }

private:
    char m_first;
};

TEST(ObjectTree, BoxesOfNodesAndTrees)
{
    // Only the grandchild has geometry; it sits at (5, 0, 0).
    m3dOBJECT* root = Node("root", 0);
    m3dOBJECT* child = Node("child", 1, root);
    m3dOBJECT* grand = Node("grand", 2, child);
    Vertices(grand, {{0, 0, 0}, {1, 2, 0}, {0, 0, 3}});
    grand->AllocWorldMatrix().SetTranslation(5.0f, 0.0f, 0.0f);

    m3dBOX box;
    // The points span (0, 0, 0) to (1, 2, 3) and the world matrix adds 5 to x. Unlike
    // ComputeLocalBox, this box has no padding.
    ASSERT_TRUE(m3dOBJECT::GetTreeBox(root, box, nullptr, nullptr, nullptr));
    ExpectBox(box, {5, 0, 0}, {6, 2, 3});

    // A node without vertices answers false and leaves the box.
    m3dBOX kept{{-1, -1, -1}, {1, 1, 1}};
    EXPECT_FALSE(child->GetBox(kept, nullptr, nullptr));
    ExpectBox(kept, {-1, -1, -1}, {1, 1, 1});
    // Filtered out, or bounds not from vertices: false as well.
    const NAMED onlyX('x');
    EXPECT_FALSE(grand->GetBox(kept, nullptr, &onlyX));
    EXPECT_FALSE(m3dOBJECT::GetTreeBox(root, kept, nullptr, nullptr, &onlyX));
    // The same node gave a box a moment ago, so the false comes from this flag alone. It is
    // cleared again because the checks below need the box back.
    grand->flags |= m3dOBJ_SKIN_ALT;
    EXPECT_FALSE(grand->GetBox(kept, nullptr, nullptr));
    grand->flags &= ~m3dOBJ_SKIN_ALT;
    ExpectBox(kept, {-1, -1, -1}, {1, 1, 1});

    // The given matrix applies after the world matrix (mode 2); a flat box
    // keeps the least size.
    m3dMATR up;
    up.SetTranslation(0.0f, 10.0f, 0.0f);
    // World first, then up: x keeps the 5 from the world matrix, and y goes from 0..2 to 10..12.
    ASSERT_TRUE(grand->GetBox(box, &up, nullptr));
    ExpectBox(box, {5, 10, 0}, {6, 12, 3});

    // A slotted node without vertices adds its pivot.
    child->nodeId = 4;
    child->AllocWorldMatrix().SetTranslation(-2.0f, 0.0f, 0.0f);
    ASSERT_TRUE(m3dOBJECT::GetTreeBox(root, box, nullptr, nullptr, nullptr));
    EXPECT_NEAR(box.min.x, -2.01f, 1e-5f);
    EXPECT_NEAR(box.max.x, 6.0f, 1e-5f);

    // Nothing in the tree: the pivot of the node.
    m3dOBJECT* lone = Node("lone", 9);
    lone->AllocWorldMatrix().SetTranslation(3.0f, 3.0f, 3.0f);
    // lone has neither vertices nor a slot, so the tree gives no box. The call below falls back to
    // the pivot, padded by 0.01 around 3.
    EXPECT_FALSE(m3dOBJECT::GetTreeBox(lone, box, nullptr, nullptr, nullptr));
    ASSERT_TRUE(m3dOBJECT::GetTreeBoxOrPivot(lone, box, nullptr, nullptr, nullptr));
    ExpectBox(box, {2.99f, 2.99f, 2.99f}, {3.01f, 3.01f, 3.01f});

    delete lone;
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectTree, TransformedVerticesHeightsAndScratchTriangles)
{
    m3dOBJECT* o = Node("o", 0);
    Vertices(o, {{0, 1, 0}, {1, 4, 0}, {0, -2, 1}, {7, 7, 7}});
    o->AllocWorldMatrix().SetTranslation(0.0f, 10.0f, 0.0f);

    float lo = 0.0f, hi = 0.0f;
    // The world matrix adds 10 to y: 1, 4, -2, 7 become 11, 14, 8, 17. The fourth vertex belongs
    // to no face but still sets the upper end.
    ASSERT_TRUE(o->GetHeightRange(lo, hi));
    EXPECT_FLOAT_EQ(lo, 8.0f);
    EXPECT_FLOAT_EQ(hi, 17.0f);

    // The face indexes vertices 2, 1, 0 of the scratch points.
    m3dPOLY tri;
    ASSERT_TRUE(o->GetScratchTriangle(0, tri));
    EXPECT_EQ(tri.count, 3);
    // Corner 0 is vertex 2 with -2 + 10 = 8, and corner 2 is vertex 0 with 1 + 10 = 11.
    EXPECT_FLOAT_EQ(tri.points[0].y, 8.0f);
    EXPECT_FLOAT_EQ(tri.points[2].y, 11.0f);
    // Takes no node: it reads the points that the calls above left in the scratch buffer, so
    // another node's transform in between would change the answer.
    EXPECT_FLOAT_EQ(m3dOBJECT::GetScratchPoint(3).x, 7.0f);
    EXPECT_FALSE(o->GetScratchTriangle(1, tri));

    // A range into caller memory: cut at the vertex count; a node whose
    // vertices are in world space is not moved without a matrix.
    m3dV out[4] = {};
    // Starts at vertex 2 and asks for 5, but just 2 and 3 exist, so two points are written. A
    // start of 4, equal to the vertex count, gives 0.
    EXPECT_EQ(o->GetVerticesTransformed(nullptr, 0, out, 2, 5, 0), 2);
    EXPECT_FLOAT_EQ(out[0].y, 8.0f);
    EXPECT_EQ(o->GetVerticesTransformed(nullptr, 0, out, 4, -1, 0), 0);
    o->flags |= m3dOBJ_NO_MATRIX;
    // A start of -1 begins at vertex 0. Its y stays 1 and not 11, since the flag turns the world
    // matrix off.
    EXPECT_EQ(o->GetVerticesTransformed(nullptr, 0, out, -1, 1, 0), 1);
    EXPECT_FLOAT_EQ(out[0].y, 1.0f);
    m3dMATR twice;
    twice.SetScaling(2.0f, 2.0f, 2.0f);
    // The given matrix still applies: vertex 1 has y = 4, doubled to 8. With the world matrix it
    // would not be 8.
    EXPECT_EQ(o->GetVerticesTransformed(&twice, 0, out, 1, 1, 0), 1);
    EXPECT_FLOAT_EQ(out[0].y, 8.0f);

    m3dOBJECT* empty = Node("empty", 1);
    EXPECT_FALSE(empty->GetHeightRange(lo, hi));
    EXPECT_EQ(empty->GetVerticesTransformed(nullptr, 0, out, -1, -1, 0), 0);
    delete empty;
    delete o;
}

// The hook below captures nothing, so it hands the node to the test through this global.
m3dOBJECT* gReleased = nullptr;

TEST(ObjectTree, ClearContentsLeavesBorrowedBuffersWithTheirOwner)
{
    m3dOBJECT* source = Node("source", 0);
    Vertices(source, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    m3dOBJECT* view = source->Clone(true);
    ASSERT_NE(view, nullptr);
    // One flag that has to survive and two that have to go; the check below compares the whole
    // flags value.
    view->flags |= m3dOBJ_SKIN | m3dOBJ_SKIN_ALT | m3dOBJ_ANIMATED;
    view->params.Create();
    view->properties = dsSTRING("lod|n=1");

    m3dOBJECT::SetContentsReleasedHook([](m3dOBJECT* node) { gReleased = node; });
    view->ClearContents();
    // Taken out again at once, so that clearing source further down, or a later test, does not
    // call it.
    m3dOBJECT::SetContentsReleasedHook(nullptr);
    EXPECT_EQ(gReleased, view);
    EXPECT_EQ(view->geom, nullptr);
    EXPECT_EQ(view->vertexCount, 0);
    EXPECT_EQ(view->faceCount, 0);
    EXPECT_EQ(view->flags, m3dOBJ_ANIMATED);
    EXPECT_TRUE(view->params.IsNull());
    EXPECT_TRUE(view->properties.IsEmpty());
    m3dV v;
    ASSERT_TRUE(source->GetVertex(2, v));
    EXPECT_EQ(v.z, 9.0f);

    // By now view has let go of its borrowed buffers, so the owner can free them without leaving a
    // pointer behind.
    source->ClearContents();
    EXPECT_EQ(source->GetStream(m3dSTREAM_POSITIONS), nullptr);
    delete view;
    delete source;
}

TEST(ObjectTree, PairSetsHoldTheAcceptedNodesByAddress)
{
    m3dOBJECT* a = Node("b_root", 0);
    Node("b_1", 1, a);
    Node("x", 2, a);
    // Hangs below b_1, the first child, so the search has to go deeper than one level.
    m3dOBJECT* deep = Node("b_2", 3, a->firstChild);
    m3dOBJECT* b = Node("x_root", 0);
    Node("b_3", 1, b);

    objNODE_PAIR_SETS sets;
    // From a, x is rejected and three nodes remain. From b, the root is rejected but its child b_3
    // is still found: a refused node does not end the descent.
    sets.Build(a, b, NAMED('b'));
    ASSERT_EQ(sets.first.Count(), 3);
    ASSERT_EQ(sets.second.Count(), 1);
    // Strictly ascending, so the set is sorted and holds no node twice. The order follows
    // addresses, which differ from run to run, so the nodes are looked for by a loop and not at
    // fixed places.
    for (int32_t i = 1; i < sets.first.Count(); ++i)
        EXPECT_LT(sets.first[i - 1], sets.first[i]);
    bool hasRoot = false, hasDeep = false;
    for (m3dOBJECT* o : sets.first) {
        hasRoot = hasRoot || o == a;
        hasDeep = hasDeep || o == deep;
    }
    EXPECT_TRUE(hasRoot && hasDeep);
    EXPECT_STREQ(sets.second[0]->GetName(), "b_3");

    m3dOBJECT::DeleteTree(a);
    m3dOBJECT::DeleteTree(b);
}

}   // namespace
