// Geometry storage of object nodes: what releasing a lender's streams does
// to its borrowers, growth fills, refused sizes and set numbers, holder
// fields and part blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"

namespace {

// A null parent leaves the node as a root that the test itself must release; a node with a parent
// goes when DeleteTree runs on its root.
m3dOBJECT* StChild(m3dOBJECT* parent, const char* name)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    if (parent)
        parent->AddChild(o);
    return o;
}

// n positions (i, 0, 0), normals and texture set 0 for them, one face.
m3dOBJECT* StMesh(m3dOBJECT* o, int32_t n)
{
    // The single face below takes corners 0, 1 and 2, so n has to be at least 3 for it to name
    // vertices that exist.
    o->CreateGeometry();
    o->ResizePositions(n);
    o->ResizeNormals(n);
    o->ResizeTexCoordSet(0, n);
    for (int32_t i = 0; i < n; ++i) {
        o->SetVertex(i, {float(i), 0, 0});
        o->SetNormal(i, {0, 1, 0});
    }
    o->ResizeFaces(1);
    for (int c = 0; c < 3; ++c)
        o->SetFaceVertexIndex(0, c, c);
    return o;
}

// A node of three vertices that views source's vertices from offset on.
m3dOBJECT* StView(m3dOBJECT* parent, m3dOBJECT* source, int32_t offset, const char* name)
{
    // The resize to 3 comes before the sharing, since ShareVertexRange is given a start but no
    // length. Vertex i of the view is then vertex offset + i of source. The check is an EXPECT
    // because the ASSERT macros return without a value and cannot stand in a function that returns
    // a pointer.
    m3dOBJECT* v = StChild(parent, name);
    v->CreateGeometry();
    v->ResizePositions(3);
    EXPECT_TRUE(v->ShareVertexRange(source, offset));
    return v;
}

// The release has to reach direct borrowers, a borrower of a borrower and a keep-shared clone
// alike, and must pass by a node that took its own copy.
TEST(ObjectStorage, FreeingALendersPositionsEmptiesEveryBorrowerThatStillBorrowsThem)
{
    //   root: source, view (of source), chained (of view), clone (keep-shared
    //   clone of source), own (a view that made its positions its own)
    m3dOBJECT* root = StChild(nullptr, "root");
    m3dOBJECT* source = StMesh(StChild(root, "source"), 10);
    m3dOBJECT* view = StView(root, source, 2, "view");
    m3dOBJECT* chained = StView(root, view, 0, "chained");
    m3dOBJECT* clone = source->Clone(true);
    // Clone hands back a detached node; once it is a child of root, the DeleteTree at the end
    // covers it too.
    root->AddChild(clone);
    m3dOBJECT* own = StView(root, source, 5, "own");
    // The copy has to be made while source still holds its positions; after the release there
    // would be nothing left to copy.
    ASSERT_TRUE(own->UnsharePositions());

    source->FreePositions();
    for (m3dOBJECT* gone : {source, view, chained, clone}) {
        EXPECT_EQ(gone->GetStream(m3dSTREAM_POSITIONS), nullptr) << gone->GetName();
        EXPECT_EQ(gone->vertexCount, 0) << gone->GetName();
        EXPECT_EQ(gone->borrowFlags & m3dBORROW_POSITIONS, 0u) << gone->GetName();
    }
    m3dV p;
    // The view "own" starts at vertex 5 of source, so its vertex 2 is vertex 7 there, and StMesh
    // put that one at x = 7.
    ASSERT_TRUE(own->GetVertex(2, p));
    EXPECT_EQ(p.x, 7.0f);
    // What the borrowers did not borrow from the freed stream stays.
    EXPECT_NE(view->GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    // The clone's faces are still those of source: freeing one stream cuts that stream alone, not
    // the whole loan.
    EXPECT_NE(clone->GetStream(m3dSTREAM_FACES), nullptr);
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectStorage, UnsharingWhatANodeOwnsChangesNothing)
{
    m3dOBJECT* node = StMesh(StChild(nullptr, "n"), 4);
    // The address is kept for comparison: unsharing a stream the node already owns must not move
    // it to a new buffer, or pointers held elsewhere would go stale.
    void* before = node->GetStream(m3dSTREAM_POSITIONS);
    const uint64_t bits = node->borrowFlags;
    EXPECT_TRUE(node->UnsharePositions());
    EXPECT_TRUE(node->UnshareNormals());
    EXPECT_TRUE(node->UnshareFaces());
    EXPECT_EQ(node->GetStream(m3dSTREAM_POSITIONS), before);
    EXPECT_EQ(node->borrowFlags, bits);
    EXPECT_EQ(node->vertexCount, 4);
    m3dOBJECT::Destroy(node);
}

// Two kinds of borrower are covered: the clone, which points at the very record of source, and the
// view, which has a record of its own holding borrowed stream addresses. Both must end up with
// neither.
TEST(ObjectStorage, DestroyingALendersGeometryLeavesItsBorrowersWithoutItsAddresses)
{
    m3dOBJECT* root = StChild(nullptr, "root");
    m3dOBJECT* source = StMesh(StChild(root, "source"), 6);
    // The part table exists before the clone is made, so that the clone borrows it as well and its
    // parts bit has something to lose.
    source->NewParts()->Resize(1);
    m3dOBJECT* clone = source->Clone(true);   // shares the record itself
    root->AddChild(clone);
    m3dOBJECT* view = StView(root, source, 1, "view");
    // After DestroyGeometry this pointer is used for comparison and is not followed.
    const m3dGEOM_DESC* record = source->GetDesc();
    ASSERT_EQ(clone->GetDesc(), record);

    source->DestroyGeometry();
    EXPECT_NE(clone->GetDesc(), record);
    EXPECT_EQ(clone->borrowFlags & (m3dBORROW_DESC | m3dBORROW_POSITIONS | m3dBORROW_PARTS), 0u);
    EXPECT_EQ(clone->GetParts(), nullptr);
    EXPECT_EQ(clone->GetStream(m3dSTREAM_FACES), nullptr);
    EXPECT_EQ(clone->GetGeometrySource(), nullptr);
    EXPECT_EQ(view->GetStream(m3dSTREAM_NORMALS), nullptr);
    EXPECT_EQ(view->GetGeometrySource(), nullptr);
    m3dV p;
    // With the positions gone the read has to report failure and not reach into the released
    // buffer.
    EXPECT_FALSE(view->GetVertex(0, p));
    m3dOBJECT::DeleteTree(root);   // AddressSanitizer: nothing freed twice or read after
}

// A lender that changes a buffer does not pass the new address on: the borrower loses the stream
// and would have to share it again.
TEST(ObjectStorage, ResizingOrReplacingWhatANodeLendsClearsItInTheBorrowers)
{
    m3dOBJECT* root = StChild(nullptr, "root");
    m3dOBJECT* source = StMesh(StChild(root, "source"), 6);
    source->NewParts()->Resize(2);
    m3dOBJECT* clone = source->Clone(true);
    root->AddChild(clone);
    m3dOBJECT* view = StView(root, source, 0, "view");

    // The buffer moves: nobody keeps its old address.
    ASSERT_TRUE(source->ResizeTexCoordSet(0, 600));
    // Only texture set 0 was resized, from 6 to 600 elements. The view therefore loses that one
    // and keeps its positions, which are checked below.
    EXPECT_EQ(view->GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    EXPECT_EQ(clone->GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    EXPECT_NE(view->GetStream(m3dSTREAM_POSITIONS), nullptr);

    // This is the second table of source; the clone still points at the first one, with its two
    // parts.
    source->NewParts();   // the old table is released
    EXPECT_EQ(clone->GetParts(), nullptr);
    EXPECT_EQ(clone->borrowFlags & m3dBORROW_PARTS, 0u);
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectStorage, GrowthFillsNewElementsByStream)
{
    m3dOBJECT node;
    node.CreateGeometry();
    // The face format is chosen before any face stream exists, because it settles the element size
    // that the byte checks below rely on.
    node.SetFormatFlags(m3dFMT_FACES32);
    struct CASE {
        const char* what;
        int32_t kind;
        // The value expected in each new byte. With 0xFF a new 32-bit integer reads 0xFFFFFFFF,
        // while the other streams in the table start at zero.
        uint8_t fill;
    };
    const CASE cases[] = {
        {"positions", m3dSTREAM_POSITIONS, 0},           {"texture set 3", m3dSTREAM_TEXCOORD0 + 3, 0},
        {"integer set 2", m3dSTREAM_INT_SET0 + 2, 0xFF}, {"bone weights", m3dSTREAM_WEIGHTS, 0},
        {"bone indices", m3dSTREAM_INDICES, 0},          {"32-bit faces", m3dSTREAM_FACES, 0},
    };
    // Positions are sized ahead of the loop, which therefore skips creating them and checks the
    // result of this call instead.
    ASSERT_TRUE(node.ResizePositions(2));
    for (const CASE& c : cases) {
        // Created from nothing: filled over its whole length.
        if (c.kind != m3dSTREAM_POSITIONS) {
            ASSERT_TRUE(node.ResizeStream(c.kind, 2)) << c.what;
        }
        const int32_t size = node.GetStreamElementSize(c.kind);
        const uint8_t* bytes = static_cast<const uint8_t*>(node.GetStream(c.kind));
        for (int32_t i = 0; i < 2 * size; ++i)
            ASSERT_EQ(bytes[i], c.kind == m3dSTREAM_POSITIONS ? 0 : c.fill) << c.what;
        // Grown: the old elements kept, only the new ones filled.
        std::memset(static_cast<uint8_t*>(node.GetStream(c.kind)), 0x5A, size_t(2 * size));
        // The marker 0x5A differs from both fill values, so a kept byte cannot be mistaken for a
        // filled one, nor the reverse.
        ASSERT_TRUE(node.ResizeStream(c.kind, 5)) << c.what;
        // Growth may move the buffer, so the address is fetched again. For positions of 12 bytes,
        // bytes 0 to 23 must still be 0x5A and bytes 24 to 59 must be 0.
        bytes = static_cast<const uint8_t*>(node.GetStream(c.kind));
        for (int32_t i = 0; i < 5 * size; ++i)
            ASSERT_EQ(bytes[i], i < 2 * size ? 0x5A : c.fill) << c.what << " byte " << i;
        if (c.kind == m3dSTREAM_POSITIONS) {
            // Back to two vertices, so that the later cases, and the vertex count check after the
            // loop, start from 2 and not 5.
            ASSERT_TRUE(node.ResizePositions(2));
        }
    }
    // Growing the face stream through the general ResizeStream has to update the face count, just
    // as ResizeFaces would.
    EXPECT_EQ(node.faceCount, 5);
    EXPECT_TRUE(node.ResizeSkinStreams(4));
    EXPECT_EQ(node.vertexCount, 2);   // the skin streams leave the vertex count alone
}

TEST(ObjectStorage, StreamKindsWithoutAStreamReadNullAndIgnoreStores)
{
    m3dOBJECT node;
    StMesh(&node, 3);
    int dummy = 0;
    // The list takes in a negative number, gaps between valid kinds and numbers beyond them. The
    // store uses a real address, so one that landed in a slot of that kind would show up as a
    // non-null read.
    for (int32_t kind : {-1, 12, 13, 14, 20, 34, 38, 1000}) {
        EXPECT_EQ(node.GetStream(kind), nullptr) << kind;
        node.SetStream(kind, &dummy);
        EXPECT_EQ(node.GetStream(kind), nullptr) << kind;
        EXPECT_FALSE(node.ResizeStream(kind, 3)) << kind;
    }
}

// Each refusal must come before anything is released or counted. The first size shows how close
// the limit lies: 178956971 positions of 12 bytes take 2147483652 bytes, 5 more than INT32_MAX,
// which would turn negative in 32 bits.
TEST(ObjectStorage, RefusedSizesAndSetNumbersChangeNothing)
{
    m3dOBJECT node;
    StMesh(&node, 3);
    // Integer set 0, wide set 4 and the normals from StMesh are the streams that a wrong set
    // number would hit further down, so they must exist for the last three checks to prove
    // anything.
    node.ResizeIntSet(0, 3);
    node.ResizeVec4Set(4, 3);
    void* positions = node.GetStream(m3dSTREAM_POSITIONS);

    // Byte sizes past INT32_MAX (counts come from files).
    EXPECT_FALSE(node.ResizePositions(INT32_MAX / 12 + 1));
    EXPECT_FALSE(node.ResizeFaces(INT32_MAX));
    // 134217728 vertices at 16 bytes make exactly 2^31, one byte too many.
    EXPECT_FALSE(node.ResizeSkinStreams(INT32_MAX / 16 + 1));
    EXPECT_FALSE(node.CreateRawBuffer(INT32_MAX / 200, 255, 0));
    // From here the sizes are small, but the count is negative, the stride is zero or the stride
    // is 256.
    EXPECT_FALSE(node.ResizePositions(-1));
    EXPECT_FALSE(node.CreateRawBuffer(3, 0, 0));
    EXPECT_FALSE(node.ResizeInterleaved(256, 0x1000));
    EXPECT_EQ(node.GetStream(m3dSTREAM_POSITIONS), positions);
    EXPECT_EQ(node.vertexCount, 3);
    EXPECT_EQ(node.faceCount, 1);
    // A refused creation leaves no stream at all, not an empty or half-made one.
    EXPECT_EQ(node.GetStream(m3dSTREAM_WEIGHTS), nullptr);
    EXPECT_EQ(node.GetStream(m3dSTREAM_RAW), nullptr);

    // Set numbers: texture and wide sets 0..4, integer sets 0..2.
    EXPECT_FALSE(node.ResizeTexCoordSet(5, 3));
    EXPECT_FALSE(node.ResizeTexCoordSet(-1, 3));
    EXPECT_FALSE(node.ResizeVec4Set(5, 3));
    EXPECT_FALSE(node.ResizeVec4Set(-1, 3));
    EXPECT_FALSE(node.ResizeIntSet(3, 3));
    EXPECT_FALSE(node.ResizeIntSet(-1, 3));
    EXPECT_FALSE(node.UnshareVec4Set(5));
    EXPECT_FALSE(node.UnshareIntSet(-1));
    node.FreeVec4Set(5);    // would be integer set 0
    node.FreeVec4Set(-1);   // would be the normals
    node.FreeIntSet(-1);    // would be wide set 4
    node.FreeIntSet(3);
    node.FreeTexCoordSet(5);
    EXPECT_NE(node.GetStream(m3dSTREAM_INT_SET0), nullptr);
    EXPECT_NE(node.GetStream(m3dSTREAM_NORMALS), nullptr);
    EXPECT_NE(node.GetStream(m3dSTREAM_VEC4_SET0 + 4), nullptr);
}

TEST(ObjectStorage, RawAndInterleavedBuffersKeepTheirShapeUntilReleased)
{
    m3dOBJECT node;
    StMesh(&node, 3);
    ASSERT_TRUE(node.CreateRawBuffer(4, 20, 0x77));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node.GetStream(m3dSTREAM_RAW)) % 16, 0u);
    EXPECT_EQ(node.GetStreamCount(m3dSTREAM_RAW), 4);
    ASSERT_TRUE(node.ResizeInterleaved(12, m3dLAYOUT_NORMAL));
    // A null store clears count, stride and flags (the buffer is the
    // caller's then).
    void* raw = node.GetStream(m3dSTREAM_RAW);
    // SetStream drops the address without freeing it, so the pointer had to be read first and is
    // given to dsFree here.
    node.SetStream(m3dSTREAM_RAW, nullptr);
    dsFree(raw);
    const m3dGEOM_DESC* d = node.GetDesc();
    EXPECT_EQ(d->rawCount, 0);
    EXPECT_EQ(d->rawStride, 0);
    EXPECT_EQ(d->rawFlags, 0u);
    // Here the test frees nothing itself. The record outlives its buffers, so d can still be read
    // to see the stride and flags cleared.
    node.FreeInterleaved();
    EXPECT_EQ(d->interleavedStride, 0);
    EXPECT_EQ(d->layoutFlags, 0u);
}

TEST(ObjectStorage, HolderFieldsAndPartBlocks)
{
    // The middle node "bare" has no geometry, so whatever works on the subtree must go through it
    // to reach "leaf".
    m3dOBJECT* root = StMesh(StChild(nullptr, "root"), 3);
    m3dOBJECT* bare = StChild(root, "bare");
    m3dOBJECT* leaf = StMesh(StChild(bare, "leaf"), 3);
    // Opacity is passed on a scale of 0 to 255 and held as a fraction: 51 / 255 = 0.2.
    m3dOBJECT::SetOpacityTree(root, 51);
    EXPECT_FLOAT_EQ(root->geom->opacity, 0.2f);
    EXPECT_FLOAT_EQ(leaf->geom->opacity, 0.2f);
    EXPECT_EQ(bare->geom, nullptr);

    EXPECT_TRUE(root->SetTexCoordOffset({0.25f, -1.0f}, 1));
    EXPECT_EQ(root->geom->texOffsets[1].u, 0.25f);
    // There are offsets for sets 0 and 1, so 2 is refused; a node without geometry refuses even
    // set 0.
    EXPECT_FALSE(root->SetTexCoordOffset({1, 1}, 2));
    EXPECT_FALSE(bare->SetTexCoordOffset({1, 1}, 0));
    // A clone copies the holder's values.
    m3dOBJECT* clone = root->Clone(false);
    EXPECT_EQ(clone->geom->texOffsets[1].v, -1.0f);

    // Subtree forms pass over nodes without geometry.
    EXPECT_TRUE(m3dOBJECT::ResizeVec4SetTree(root, 2));
    EXPECT_NE(leaf->GetStream(m3dSTREAM_VEC4_SET0 + 2), nullptr);
    EXPECT_FALSE(m3dOBJECT::ResizeVec4SetTree(root, 5));
    EXPECT_TRUE(m3dOBJECT::UnshareFacesTree(root));

    m3dGEOM_PARTS* parts = root->NewParts();
    parts->Resize(2);
    m3dGEOM_PART_EXTRA& block = parts->items[0]->Extra();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&block) % 16, 0u);
    EXPECT_EQ(block.v1, 0u);
    block.v1 = 42;
    // Assign copies the block and not its address: the second part sees 42 but in memory of its
    // own, so the two parts can be released separately.
    parts->items[1]->Assign(*parts->items[0]);
    EXPECT_EQ(parts->items[1]->extra->v1, 42u);
    EXPECT_NE(parts->items[1]->extra, parts->items[0]->extra);

    // FreeName frees an own name, lets a borrowed one go.
    clone->FreeName();
    // GetName turns a missing name into an empty string, whereas the name field itself becomes
    // null, as the next clone shows.
    EXPECT_STREQ(clone->GetName(), "");
    m3dOBJECT* shared = root->Clone(true);
    shared->FreeName();
    EXPECT_EQ(shared->name, nullptr);
    EXPECT_STREQ(root->GetName(), "root");
    // Neither clone was added to the tree, so DeleteTree would miss them. They go before root,
    // from which the shared one borrows.
    m3dOBJECT::Destroy(shared);
    m3dOBJECT::Destroy(clone);
    m3dOBJECT::DeleteTree(root);
}

}   // namespace
