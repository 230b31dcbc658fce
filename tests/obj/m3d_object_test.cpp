/*
 * Tests the m3dOBJECT scene node: its sibling ring and parent links, tree iterators, keep-shared
 * clones, geometry streams, boxes and the per-thread scratch points. Most tests build small trees
 * through the NodeTest fixture, which owns the nodes, and compare the names seen in a walk with an
 * expected list. The clone tests start from Mesh, which fills a fixed set of buffers, and tell a
 * borrowed buffer from an owned one by comparing pointers and borrowFlags. Boxes and areas are
 * checked against the one triangle Mesh builds, with legs 2 and 4.
 */
#include "engine/obj/m3d_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/obj/m3d_geom_part.h"

namespace {

// Nodes made here are deleted with the fixture, children before parents'
// sources do not matter: borrowed buffers are never freed by a borrower.
class NodeTest : public ::testing::Test {
protected:
    ~NodeTest() override
    {
        // Newest first, so a clone adopted after its source is deleted while the source's buffers
        // still exist.
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            delete *it;
    }
    m3dOBJECT* Node(const char* name)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        m_nodes.push_back(node);
        return node;
    }
    // Takes over a node that Clone made, so the fixture deletes it. A null result may be passed
    // too, because deleting null does nothing; the tests can therefore adopt first and assert
    // afterwards.
    m3dOBJECT* Adopt(m3dOBJECT* node)
    {
        m_nodes.push_back(node);
        return node;
    }
    static std::vector<std::string> Children(const m3dOBJECT* parent)
    {
        std::vector<std::string> names;
        // The limit of 100 names turns a ring that never closes into a failed comparison instead
        // of an endless loop.
        for (m3dOBJECT* c = parent->firstChild; c && names.size() < 100; c = parent->NextChild(c))
            names.emplace_back(c->GetName());
        return names;
    }
    // Names the nodes the iterator reaches after start. The first Next() comes before the first
    // read, so start itself is not in the list.
    static std::vector<std::string> Walk(m3dOBJECT* start, const char* skip = nullptr)
    {
        std::vector<std::string> names;
        m3dOBJECT_ITER it(start);
        for (it.Next(); it.Current() && names.size() < 100; it.Next()) {
            names.emplace_back(it.Current()->GetName());
            // Set after the name is recorded: the skipped node is still listed, and the next
            // Next() passes over its children. Skipping "a" in the tree below gives a, d, e.
            if (skip && names.back() == skip)
                it.skipChildren = true;
        }
        return names;
    }

    std::vector<m3dOBJECT*> m_nodes;
};

TEST_F(NodeTest, LinkingAppendsToTheRingAndUnlinkingMovesTheFirstChild)
{
    m3dOBJECT* root = Node("root");
    m3dOBJECT* a = Node("a");
    m3dOBJECT* b = Node("b");
    m3dOBJECT* c = Node("c");
    EXPECT_EQ(a->nextSibling, a);   // a new node's ring is closed on itself
    EXPECT_EQ(a->prevSibling, a);
    for (m3dOBJECT* child : {a, b, c})
        m3dOBJECT::LinkToParent(child, root);
    EXPECT_EQ(root->firstChild, a);
    EXPECT_EQ(Children(root), (std::vector<std::string>{"a", "b", "c"}));
    // The ring closes through the first child: its prevSibling is the last child, and the last
    // child's nextSibling is the first.
    EXPECT_EQ(a->prevSibling, c);
    EXPECT_EQ(c->nextSibling, a);

    // Removing the first child is the case where the parent's pointer has to move on. The removed
    // node must come out with its ring closed on itself again, ready to be linked elsewhere.
    a->Unlink();
    EXPECT_EQ(root->firstChild, b);
    EXPECT_EQ(Children(root), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->nextSibling, a);
    EXPECT_EQ(a->nodeId, -1);

    m3dOBJECT* only = Node("only");
    m3dOBJECT::LinkToParent(only, a);
    // The last remaining child has no sibling to take its place, so firstChild must become null
    // and not stay on the removed node.
    only->Unlink();
    EXPECT_EQ(a->firstChild, nullptr);

    // Relinking moves a node; a parent inside the node's own subtree is refused.
    m3dOBJECT::LinkToParent(c, b);
    // No Unlink was called for c: linking it to b took it out of root's ring first.
    EXPECT_EQ(Children(root), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Children(b), (std::vector<std::string>{"c"}));
    // c is a child of b by now, so this link would close a cycle that no walk could leave. The
    // call changes nothing and b stays under root.
    m3dOBJECT::LinkToParent(b, c);
    EXPECT_EQ(b->parent, root);
    m3dOBJECT::LinkToParent(b, b);
    EXPECT_EQ(b->parent, root);
}

TEST_F(NodeTest, IteratorVisitsDescendantsInPreOrderAndSkipsOneSubtree)
{
    //        r
    //     a     d
    //    b c     e
    m3dOBJECT* r = Node("r");
    m3dOBJECT* a = Node("a");
    m3dOBJECT* d = Node("d");
    m3dOBJECT::LinkToParent(a, r);
    m3dOBJECT::LinkToParent(d, r);
    m3dOBJECT::LinkToParent(Node("b"), a);
    m3dOBJECT::LinkToParent(Node("c"), a);
    m3dOBJECT::LinkToParent(Node("e"), d);

    EXPECT_EQ(Walk(r), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(Walk(r, "a"), (std::vector<std::string>{"a", "d", "e"}));
    EXPECT_EQ(Walk(r, "c"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));   // a leaf: nothing to skip
    EXPECT_EQ(Walk(a), (std::vector<std::string>{"b", "c"}));                       // stays inside the start's subtree
    EXPECT_EQ(Walk(d->firstChild), std::vector<std::string>{});                     // a leaf ends at the first step

    // CollectTree includes the node it starts from, unlike the Walk helper above, hence the
    // leading "r".
    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(r, all);
    std::string order;
    for (m3dOBJECT* o : all)
        order += o->GetName();
    EXPECT_EQ(order, "rabcde");
}

// Walk visits in pre-order, children first to last, and stops when the
// visit answers false, with more nodes waiting at once than it keeps in
// place (a wide node), and with the waiting nodes running over into the
// heap and back (wide nodes below each other).
TEST_F(NodeTest, WalkVisitsInPreOrderPastTheNodesItKeepsInPlace)
{
    auto walked = [](m3dOBJECT* root, const std::string& stopAt = "") {
        std::vector<std::string> names;
        // The name is stored before the answer is given, so the node that stops the walk is the
        // last one in the list.
        m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
            names.emplace_back(o->GetName());
            return names.back() != stopAt;
        });
        return names;
    };
    // The widths lie on both sides of kWalkInlineNodes, so the waiting nodes fit in place in some
    // rounds and not in others. Width 2 expects root, c0, c0.0, c0.1, c1, c1.0, c1.1, in general 1
    // + 3 * width names.
    for (int32_t width : {2, m3dOBJECT::kWalkInlineNodes - 1, m3dOBJECT::kWalkInlineNodes + 1, 80}) {
        SCOPED_TRACE(width);
        // root - width children "c<i>"; the first and the last child each
        // have width children "c<i>.<j>" of their own.
        m3dOBJECT* root = Node("root");
        std::vector<std::string> expected = {"root"};
        for (int32_t i = 0; i < width; ++i) {
            const std::string name = "c" + std::to_string(i);
            m3dOBJECT* child = Node(name.c_str());
            m3dOBJECT::LinkToParent(child, root);
            expected.push_back(name);
            // Children in the middle stay leaves. Wide nodes at both ends make the walk go deep
            // once with many siblings still waiting and once with none left.
            if (i != 0 && i != width - 1)
                continue;
            for (int32_t j = 0; j < width; ++j) {
                const std::string below = name + "." + std::to_string(j);
                m3dOBJECT::LinkToParent(Node(below.c_str()), child);
                expected.push_back(below);
            }
        }
        EXPECT_EQ(walked(root), expected);
        // Stops at the last child of c0. Visited by then are root, c0 and the width children of
        // c0, so width + 2 names: 4 for width 2.
        const std::string stop = "c0." + std::to_string(width - 1);
        const auto stopped = walked(root, stop);
        ASSERT_FALSE(stopped.empty());
        EXPECT_EQ(stopped.back(), stop);
        EXPECT_EQ(stopped.size(), size_t(width + 2));
    }
}

TEST_F(NodeTest, FlagsGoUpUntilAnAncestorHasOneOfTheBits)
{
    m3dOBJECT* r = Node("r");
    m3dOBJECT* a = Node("a");
    m3dOBJECT* b = Node("b");
    m3dOBJECT* c = Node("c");
    m3dOBJECT::LinkToParent(a, r);
    m3dOBJECT::LinkToParent(b, a);
    m3dOBJECT::LinkToParent(c, a);
    r->flags = 0x4;   // another of the bits: the walk stops below it
    // b and a have neither bit and get both. r already has 0x4, which ends the climb, so it does
    // not receive 0x2 although nodes below it now carry it.
    m3dOBJECT::SetFlagsUp(0x2 | 0x4, b);
    EXPECT_EQ(b->flags, 0x6u);
    EXPECT_EQ(a->flags, 0x6u);
    EXPECT_EQ(r->flags, 0x4u);
    // c gets the bit before the climb looks at its parent; a has 0x2 from the call above, so
    // nothing further up is touched.
    m3dOBJECT::SetFlagsUp(0x2, c);   // stops at a at once
    EXPECT_EQ(c->flags, 0x2u);
}

// A node with three vertices, one face, texture set 2, skin streams, a
// 4-byte set, a parts table and both extra blocks.
m3dOBJECT* Mesh(m3dOBJECT* node)
{
    // Has to come first: without geometry the stream resizes are refused, as the "bare" node in a
    // later test shows.
    node->CreateGeometry();
    node->ResizePositions(3);
    // A right triangle with legs 2 and 4, so its area is 4. Other tests rely on these corners:
    // vertex 1 has x = 2 and vertex 2 has y = 4.
    const m3dV corners[3] = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    for (int i = 0; i < 3; ++i)
        node->SetVertex(i, corners[i]);
    node->ResizeFaces(1);
    for (int i = 0; i < 3; ++i)
        node->SetFaceVertexIndex(0, i, i);
    node->ResizeTexCoordSet(2, 3);
    node->ResizeSkinStreams(3);
    node->ResizeIntSet(1, 3);
    node->NewParts()->Resize(1);
    node->CreateRawBuffer(2, 16, 0x5);
    node->ResizeInterleaved(8, 0x1000);
    return node;
}

TEST_F(NodeTest, KeepSharedCloneBorrowsEveryBufferUntilMadeUnique)
{
    m3dOBJECT* source = Mesh(Node("mesh"));
    m3dOBJECT* clone = Adopt(source->Clone(true));
    ASSERT_NE(clone, nullptr);
    // One bit or group of bits for each buffer Mesh fills. The shifts by 2 and by 1 are the
    // numbers of the texture set and the 4-byte set that Mesh resizes, so a change there has to be
    // repeated here.
    const uint64_t expected = 0x10 | 0x20 | 0xF | 0x40 | 0x80 | (0x800 << 2) | (0x100 << 1) | 0x200000 | 0x400000;
    EXPECT_EQ(clone->borrowFlags, expected);
    EXPECT_EQ(clone->geom->source, source);
    // Lending is marked on the source alone; the clone knows its side through borrowFlags and
    // geom->source.
    EXPECT_NE(source->flags & m3dOBJ_LENDS, 0u);
    EXPECT_EQ(clone->flags & m3dOBJ_LENDS, 0u);
    EXPECT_EQ(clone->GetStream(m3dSTREAM_POSITIONS), source->GetStream(m3dSTREAM_POSITIONS));
    // Compares pointers, not text: the name is shared like the streams.
    EXPECT_EQ(clone->name, source->name);

    // Copies what is borrowed, then the bits and the link to the source are both gone. A bit left
    // behind would keep the clone from freeing its own copy.
    ASSERT_TRUE(clone->MakeUnique());
    EXPECT_EQ(clone->borrowFlags, 0u);
    EXPECT_EQ(clone->geom->source, nullptr);
    // Lists just the sets Mesh filled. An empty set is null in both nodes and would fail this
    // comparison.
    for (int32_t kind :
         {int32_t(m3dSTREAM_POSITIONS), int32_t(m3dSTREAM_FACES), m3dSTREAM_TEXCOORD0 + 2, int32_t(m3dSTREAM_WEIGHTS),
          int32_t(m3dSTREAM_INDICES), m3dSTREAM_INT_SET0 + 1, int32_t(m3dSTREAM_RAW), int32_t(m3dSTREAM_INTERLEAVED)})
        EXPECT_NE(clone->GetStream(kind), source->GetStream(kind)) << kind;
    EXPECT_NE(clone->GetParts(), source->GetParts());
    EXPECT_NE(clone->name, source->name);
    EXPECT_STREQ(clone->GetName(), "mesh");

    // Writing the clone leaves the source alone.
    clone->SetVertex(1, {9, 9, 9});
    m3dV v;
    ASSERT_TRUE(source->GetVertex(1, v));
    EXPECT_EQ(v.x, 2.0f);
    // The source can go first: the clone owns everything now.
    source->Unlink();
    // The source was the first node made, so it is the first entry. It must leave the list before
    // the delete, or the fixture would delete it a second time.
    m_nodes.erase(m_nodes.begin());
    delete source;
    ASSERT_TRUE(clone->GetVertex(1, v));
    EXPECT_EQ(v.x, 9.0f);
}

TEST_F(NodeTest, SetNameTakesItsOwnOrABorrowedNameAgain)
{
    m3dOBJECT* node = Node("barrel");
    node->SetName(node->GetName());   // the old text is freed only after the copy
    EXPECT_STREQ(node->GetName(), "barrel");

    m3dOBJECT* clone = Adopt(node->Clone(true));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->name, node->name);   // borrowed
    // Here the argument points into text the source owns. The clone must end up with its own copy
    // and leave the source's text in place.
    clone->SetName(clone->GetName());
    EXPECT_NE(clone->name, node->name);
    EXPECT_STREQ(clone->GetName(), "barrel");
    EXPECT_STREQ(node->GetName(), "barrel");
}

TEST_F(NodeTest, WritingABorrowedStreamCopiesItFirst)
{
    m3dOBJECT* source = Mesh(Node("mesh"));
    m3dOBJECT* clone = Adopt(source->Clone(true));
    clone->SetVertex(0, {5, 5, 5});
    // The write ends the loan of the positions and of the desc together.
    EXPECT_EQ(clone->borrowFlags & (m3dBORROW_POSITIONS | m3dBORROW_DESC), 0u);
    EXPECT_NE(clone->borrowFlags & m3dBORROW_FACES, 0u);   // the other buffers stay borrowed
    m3dV v;
    source->GetVertex(0, v);
    EXPECT_EQ(v.x, 0.0f);
    // Freeing a borrowed stream drops the clone's pointer only.
    clone->FreeFaces();
    EXPECT_EQ(clone->faceCount, 0);
    EXPECT_NE(source->GetStream(m3dSTREAM_FACES), nullptr);
    // Growing a borrowed set reallocates a copy, never the source's buffer.
    clone->ResizeTexCoordSet(2, 6);
    EXPECT_NE(clone->GetStream(m3dSTREAM_TEXCOORD0 + 2), source->GetStream(m3dSTREAM_TEXCOORD0 + 2));
}

TEST_F(NodeTest, CloneWithoutKeepSharedOwnsItsCopyAndDropsInstanceAndSlot)
{
    m3dOBJECT* source = Mesh(Node("mesh"));
    // A value other than -1, so that the -1 in the copy shows the slot was dropped and not merely
    // never set.
    source->nodeId = 4;
    source->AllocWorldMatrix().SetTranslation(1, 2, 3);
    source->params.Create();
    m3dOBJECT* copy = Adopt(source->Clone(false));
    EXPECT_EQ(copy->borrowFlags, 0u);
    EXPECT_EQ(copy->nodeId, -1);
    EXPECT_TRUE(copy->params.IsNull());
    EXPECT_NE(copy->worldMatrix, source->worldMatrix);
    // The translation sits in row 3 of the matrix, so m[3][1] is the y of (1, 2, 3): the copy has
    // its own matrix with equal values.
    EXPECT_EQ(copy->GetWorld().m[3][1], 2.0f);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->nextSibling, copy);
}

TEST_F(NodeTest, CloneHookCanRefuseAKeepSharedClone)
{
    // Counts its calls, so the test can tell a hook that was not asked from one that agreed.
    struct HOOK : m3dCLONE_HOOK {
        bool answer = false;
        int calls = 0;
        bool OnClone(m3dOBJECT*) override
        {
            ++calls;
            return answer;
        }
    } hook;
    m3dOBJECT* source = Mesh(Node("mesh"));
    source->geom->cloneHook = &hook;
    // A refusal gives null, so there is nothing to adopt here.
    EXPECT_EQ(source->Clone(true), nullptr);
    hook.answer = true;
    m3dOBJECT* clone = Adopt(source->Clone(true));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->geom->cloneHook, nullptr);   // the hook stays with the source
    EXPECT_EQ(hook.calls, 2);
    Adopt(source->Clone(false));   // not asked without keep-shared
    EXPECT_EQ(hook.calls, 2);
}

TEST_F(NodeTest, FaceIndicesAreWideOnlyWithTheFormatFlag)
{
    m3dOBJECT* node = Node("faces");
    node->CreateGeometry();
    node->ResizeFaces(2);
    node->SetFaceVertexIndex(1, 2, 70000);
    // 70000 - 65536 = 4464 is what is stored. The setter reports no failure, so callers with
    // larger indices need the wide format.
    EXPECT_EQ(node->GetFaceVertexIndex(1, 2), 70000 & 0xFFFF);   // cut to 16 bits
    EXPECT_EQ(node->GetStreamElementSize(m3dSTREAM_FACES), 6);

    m3dOBJECT* wide = Node("wide");
    // The format is chosen before the faces are sized, so the stream is laid out with 4-byte
    // indices from the start: 3 * 4 = 12 bytes a face instead of 3 * 2 = 6.
    wide->SetFormatFlags(m3dFMT_FACES32);
    wide->ResizeFaces(2);
    EXPECT_EQ(wide->GetStreamElementSize(m3dSTREAM_FACES), 12);
    wide->SetFaceVertexIndex(1, 2, 70000);
    EXPECT_EQ(wide->GetFaceVertexIndex(1, 2), 70000);
    // Face 2 of two faces and corner 3 of three are each one past the end; reads there answer -1.
    EXPECT_EQ(wide->GetFaceVertexIndex(2, 0), -1);
    EXPECT_EQ(wide->GetFaceVertexIndex(0, 3), -1);
}

TEST_F(NodeTest, GrowingStreamsFillsZeroOrAllBitsForTheFourByteSets)
{
    m3dOBJECT* node = Node("n");
    node->CreateGeometry();
    node->ResizeIntSet(0, 2);
    // Resized twice so that both the first allocation and the grown part are checked for the fill
    // value.
    node->ResizeIntSet(0, 4);
    const int32_t* ints = static_cast<const int32_t*>(node->GetStream(m3dSTREAM_INT_SET0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ints[i], -1);
    node->ResizeTexCoordSet(1, 3);
    const float* uv = static_cast<const float*>(node->GetStream(m3dSTREAM_TEXCOORD0 + 1));
    // Three vertices with two floats each.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uv[i], 0.0f);
    // Size 0 counts as success and frees the set: its stream is null afterwards.
    EXPECT_TRUE(node->ResizeTexCoordSet(1, 0));
    EXPECT_EQ(node->GetStream(m3dSTREAM_TEXCOORD0 + 1), nullptr);
    EXPECT_EQ(node->GetStream(12), nullptr);   // kinds without a stream
    EXPECT_FALSE(node->ResizeIntSet(3, 1));
    EXPECT_FALSE(Node("bare")->ResizePositions(3));   // no geometry
}

TEST_F(NodeTest, LocalBoxAndSurfaceArea)
{
    m3dOBJECT* node = Mesh(Node("mesh"));
    EXPECT_FLOAT_EQ(node->GetSurfaceArea(), 4.0f);   // half of 2 x 4
    // Without an output box the result goes into the node's desc. The box is padded by 0.01 on
    // each side, so 0 becomes -0.01 and 4 becomes 4.01.
    node->ComputeLocalBox(nullptr);
    const m3dBOX& box = node->GetDesc()->bounds;
    EXPECT_FLOAT_EQ(box.min.x, -0.01f);
    EXPECT_FLOAT_EQ(box.max.y, 4.01f);

    struct CASE {
        uint32_t flags;
        bool computed;
    };
    // The flags are overwritten whole in each round, so a round shows the effect of its one bit:
    // 0x8 and 0x400 suppress the box, 0x4 does not.
    for (CASE c : {CASE{0, true}, CASE{0x8, false}, CASE{0x400, false}, CASE{0x4, true}}) {
        node->flags = c.flags;
        // 7 serves as a marker. A computed box would have min.x = -0.01, so a 7 afterwards means
        // the call left the box alone.
        m3dBOX mine = {{7, 7, 7}, {8, 8, 8}};
        node->ComputeLocalBox(&mine);
        EXPECT_EQ(mine.min.x == 7.0f, !c.computed) << c.flags;
    }
    m3dBOX untouched = {{7, 7, 7}, {8, 8, 8}};
    Node("empty")->ComputeLocalBox(&untouched);
    EXPECT_EQ(untouched.min.x, 7.0f);

    // The box starts at 1 and ends at 2.99 to 3.01, which shows it is replaced by the padded pivot
    // and not extended to include it.
    m3dBOX pivot = {{1, 1, 1}, {1, 1, 1}};
    node->AllocWorldMatrix().SetTranslation(3, 0, 0);
    EXPECT_TRUE(m3dOBJECT::GetPivotBox(node, pivot, nullptr, nullptr));
    EXPECT_FLOAT_EQ(pivot.min.x, 2.99f);
    EXPECT_FLOAT_EQ(pivot.max.x, 3.01f);
    EXPECT_FALSE(m3dOBJECT::GetPivotBox(nullptr, pivot, nullptr, nullptr));
}

TEST_F(NodeTest, CloneTreeBorrowsAndDeleteTreeFreesOnlyWhatItOwns)
{
    m3dOBJECT* root = Mesh(Node("root"));
    m3dOBJECT::LinkToParent(Mesh(Node("a")), root);
    m3dOBJECT::LinkToParent(Node("b"), root);
    m3dOBJECT* copy = m3dOBJECT::CloneTree(root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Children(copy), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(copy->firstChild->GetStream(m3dSTREAM_POSITIONS), root->firstChild->GetStream(m3dSTREAM_POSITIONS));
    // The copy was never given to the fixture, so it is deleted here, while the source it borrows
    // from is still alive.
    m3dOBJECT::DeleteTree(copy);   // frees nothing of the source (ASan checks)
    m3dV v;
    EXPECT_TRUE(root->firstChild->GetVertex(2, v));
    EXPECT_EQ(v.y, 4.0f);
}

TEST(ObjScratchPoints, EachThreadHasItsOwnBuffers)
{
    m3dV* mine = objScratchPoints::Reserve(100);
    mine[99] = {1, 2, 3};
    m3dV* other = nullptr;
    int32_t otherCapacity = -1;
    std::thread t([&] {
        other = objScratchPoints::Reserve(10);
        otherCapacity = objScratchPoints::Capacity();
        objScratchPoints::ReserveVector(5)[5] = {4, 5, 6};
    });
    // The join comes before other and otherCapacity are read, since the thread writes both through
    // references.
    t.join();
    // The thread is over, so its pointer serves for comparison and is not read through.
    EXPECT_NE(other, mine);
    EXPECT_EQ(otherCapacity, 10);
    EXPECT_EQ(objScratchPoints::Reserve(50), mine);   // never shrinks
    EXPECT_EQ(mine[99].z, 3.0f);
    // Comes after the last read through mine, which is invalid from here on.
    objScratchPoints::Release();
    EXPECT_EQ(objScratchPoints::Capacity(), 0);
}

}   // namespace
