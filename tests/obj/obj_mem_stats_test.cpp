// Object memory statistics and the data size of one node: what a node owns,
// what it borrows, and where a borrowed buffer is the source's.
#include <gtest/gtest.h>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_mem_stats.h"

namespace {

// A root with ten positions and four faces, and a child view of its
// vertices 3 to 6 with two faces of its own.
struct TREE {
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* view = m3dOBJECT::Create();

    TREE()
    {
        root->SetName("root");
        root->CreateGeometry();
        root->ResizePositions(10);
        root->ResizeFaces(4);
        view->CreateGeometry();
        view->ResizePositions(4);
        view->ResizeFaces(2);
        m3dOBJECT::LinkToParent(view, root);
        EXPECT_TRUE(view->ShareVertexRange(root, 3));
    }
    ~TREE() { m3dOBJECT::DeleteTree(root); }
};

}   // namespace

TEST(ObjMemStats, AViewInsideItsSourceCountsNoPositionsAndOnePastItsEndDoes)
{
    TREE t;
    const int32_t own = 96 + 1 + 72 + 8 + 2 * 6;   // no name, no text; holder, record, faces
    EXPECT_EQ(t.view->GetDataSize(), own);
    // The source shrinks below the view's range: the view's positions are
    // no longer covered by it.
    t.root->vertexCount = 5;
    EXPECT_EQ(t.view->GetDataSize(), own + 4 * 12);
}

TEST(ObjMemStats, BorrowedFacesCountUnlessTheyAreTheSourcesBufferItself)
{
    TREE t;
    const int32_t before = t.view->GetDataSize();
    m3dGEOM_DESC* d = t.view->GetDesc();
    void* own = d->faces;
    auto* sourceFaces = static_cast<uint8_t*>(t.root->GetStream(m3dSTREAM_FACES));
    // At the source's start: not counted.
    d->faces = sourceFaces;
    t.view->borrowFlags |= m3dBORROW_FACES;
    EXPECT_EQ(t.view->GetDataSize(), before - 2 * 6);
    // Inside but not at its start: counted.
    d->faces = sourceFaces + 6;
    EXPECT_EQ(t.view->GetDataSize(), before);
    d->faces = own;
    t.view->borrowFlags &= ~m3dBORROW_FACES;
}

TEST(ObjMemStats, TheWalkSplitsOwnedAndBorrowedAndTwoWalksDoubleEveryCounter)
{
    TREE t;
    objMEM_STATS once;
    EXPECT_TRUE(objMEM_STATS::AddTree(t.root, once));
    const int32_t* c = once.counters;
    EXPECT_EQ(c[objMEM_STATS::NODES], 2);
    EXPECT_EQ(c[objMEM_STATS::NODES_WITH_FACES], 2);
    EXPECT_EQ(c[objMEM_STATS::FACES], 6);
    EXPECT_EQ(c[objMEM_STATS::VERTICES], 14);
    EXPECT_EQ(c[objMEM_STATS::NAMES_OWNED], 4);
    EXPECT_EQ(c[objMEM_STATS::POSITIONS_OWNED], 10 * 12);
    EXPECT_EQ(c[objMEM_STATS::POSITIONS_BORROWED], 4 * 12);
    EXPECT_EQ(c[objMEM_STATS::FACES_OWNED], 6 * 6);
    EXPECT_EQ(c[objMEM_STATS::ALL_OWNED], c[objMEM_STATS::BOOKKEEPING_OWNED] + c[objMEM_STATS::STREAMS_OWNED]);

    objMEM_STATS twice;
    objMEM_STATS::AddTree(t.root, twice);
    objMEM_STATS::AddTree(t.root, twice);
    for (int32_t i = 0; i < 26; ++i)
        EXPECT_EQ(twice.counters[i], 2 * once.counters[i]) << i;
    const int32_t* d = twice.counters;
    EXPECT_EQ(d[objMEM_STATS::STREAMS_OWNED], d[15] + d[17] + d[19] + d[21] + d[23] + d[25]);
    EXPECT_EQ(d[objMEM_STATS::ALL_BORROWED], d[objMEM_STATS::BOOKKEEPING_BORROWED] + d[objMEM_STATS::STREAMS_BORROWED]);

    objMEM_STATS sum;
    objMEM_STATS::Add(sum, once);
    objMEM_STATS::Add(sum, once);
    for (int32_t i = 0; i < objMEM_STATS::COUNT; ++i)
        EXPECT_EQ(sum.counters[i], 2 * once.counters[i]) << i;
}
