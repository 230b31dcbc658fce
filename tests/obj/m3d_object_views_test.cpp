// Geometry views of object nodes and the whole-geometry face and bone
// operations: vertex and face views, the chain of sources, face index
// widths, face group alignment, the bones of a vertex range.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Creates the geometry at once, since the resizes and views below need it. With a null parent the
// node is a root, and the test frees the whole tree through DeleteTree.
m3dOBJECT* VwChild(m3dOBJECT* parent, const char* name)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->CreateGeometry();
    if (parent)
        parent->AddChild(o);
    return o;
}

// n vertices at (i, 0, 0); faces (i, i + 1, i + 2) for i below faces.
m3dOBJECT* VwMesh(m3dOBJECT* o, int32_t n, int32_t faces)
{
    // Callers pass n of at least faces + 2, so that the last face's third corner is still a
    // vertex. x equals the vertex index, which makes an offset visible in a read.
    o->ResizePositions(n);
    for (int32_t i = 0; i < n; ++i)
        o->SetVertex(i, {float(i), 0, 0});
    o->ResizeFaces(faces);
    for (int32_t f = 0; f < faces; ++f)
        for (int c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, f + c);
    return o;
}

// Lists the corners face by face, so corner k of face f is at f * 3 + k. Going through the getter
// makes narrow and wide faces comparable.
std::vector<int32_t> VwCorners(const m3dOBJECT& o)
{
    std::vector<int32_t> out;
    for (int32_t f = 0; f < o.faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            out.push_back(o.GetFaceVertexIndex(f, c));
    return out;
}

TEST(ObjectViews, AVertexViewReadsTheSourceFromItsOffsetUntilTheSourceLetsGo)
{
    m3dOBJECT* root = VwChild(nullptr, "root");
    m3dOBJECT* source = VwMesh(VwChild(root, "source"), 16, 1);
    m3dOBJECT* view = VwChild(root, "view");
    // The view's own vertex count sets the length of the range: 4 vertices from offset 10 end at
    // 14, within the source's 16.
    view->ResizePositions(4);
    ASSERT_TRUE(view->ShareVertexRange(source, 10));
    EXPECT_EQ(view->GetGeometrySource(), source);
    EXPECT_TRUE(view->BorrowsFrom(source));
    EXPECT_FALSE(source->BorrowsFrom(view));
    m3dV p;
    ASSERT_TRUE(view->GetVertex(0, p));
    EXPECT_EQ(p.x, 10.0f);
    // A range past the source, or a source that borrows from the view.
    m3dOBJECT* late = VwChild(root, "late");
    late->ResizePositions(7);
    // 10 + 7 = 17 is one past the 16 vertices. The refusal leaves late with its own buffer.
    EXPECT_FALSE(late->ShareVertexRange(source, 10));
    EXPECT_NE(late->GetStream(m3dSTREAM_POSITIONS), source->GetStream(m3dSTREAM_POSITIONS));
    // view already borrows from source, so this would make the two borrow from each other.
    EXPECT_FALSE(source->ShareVertexRange(view, 0));

    // The view is emptied along with the source. If it kept its count, the next read would go into
    // freed memory.
    source->FreePositions();
    EXPECT_EQ(view->vertexCount, 0);
    EXPECT_FALSE(view->GetVertex(0, p));
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectViews, AFaceViewReadsTheSourceFacesAtTheirWidth)
{
    m3dOBJECT* root = VwChild(nullptr, "root");
    m3dOBJECT* source = VwMesh(VwChild(root, "source"), 20, 6);
    // Must come before the next line: 70000 does not fit a 16-bit index and would be cut.
    ASSERT_TRUE(source->WidenFaceIndices());
    source->SetFaceVertexIndex(5, 2, 70000);
    m3dOBJECT* view = VwChild(root, "view");
    view->ResizeFaces(2);
    ASSERT_TRUE(view->ShareFaceRange(source, 4));
    EXPECT_TRUE(view->borrowFlags & m3dBORROW_FACES);
    EXPECT_EQ(view->geom->faceOffset, 4);
    // The view itself was never widened; it takes the 12-byte faces of its source. Faces 4 and 5
    // are what it shows, the last corner being the 70000 set above.
    EXPECT_EQ(view->GetFaceSize(), 12);
    EXPECT_EQ(VwCorners(*view), (std::vector<int32_t>{4, 5, 6, 5, 6, 70000}));

    m3dOBJECT* tooLong = VwChild(root, "tooLong");
    tooLong->ResizeFaces(3);
    // 4 + 3 = 7 faces, but the source has 6. The count of 3 is kept after the refusal.
    EXPECT_FALSE(tooLong->ShareFaceRange(source, 4));
    EXPECT_EQ(tooLong->faceCount, 3);
    EXPECT_FALSE(tooLong->ShareFaceRange(source, -1));
    EXPECT_FALSE(source->ShareFaceRange(view, 0)) << "no chain of sources that comes back";

    EXPECT_FALSE(source->NarrowFaceIndices());   // 70000 has no 16-bit form
    EXPECT_EQ(source->GetFaceSize(), 12);
    source->FreeFaces();
    EXPECT_EQ(view->faceCount, 0);
    EXPECT_EQ(view->GetStream(m3dSTREAM_FACES), nullptr);
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectViews, WideningThenNarrowingRestoresTheFaces)
{
    m3dOBJECT node;
    node.CreateGeometry();
    VwMesh(&node, 70, 60);
    // The largest 16-bit index. It has to survive both conversions, so narrowing may not refuse it
    // or treat it as special.
    node.SetFaceVertexIndex(59, 2, 65535);
    const std::vector<int32_t> before = VwCorners(node);
    ASSERT_TRUE(node.WidenFaceIndices());
    EXPECT_TRUE(node.HasAnyFlag64(m3dFMT_FACES32));
    EXPECT_EQ(VwCorners(node), before);
    ASSERT_TRUE(node.NarrowFaceIndices());
    EXPECT_FALSE(node.HasAnyFlag64(m3dFMT_FACES32));
    EXPECT_EQ(VwCorners(node), before);

    // An index past 16 bits: refused, nothing changed.
    node.WidenFaceIndices();
    // The smallest index that no longer fits. The unchanged stream pointer below shows that
    // narrowing was refused before the buffer was replaced.
    node.SetFaceVertexIndex(3, 1, 65536);
    const void* wide = node.GetStream(m3dSTREAM_FACES);
    EXPECT_FALSE(node.NarrowFaceIndices());
    EXPECT_EQ(node.GetStream(m3dSTREAM_FACES), wide);
    EXPECT_EQ(node.GetFaceVertexIndex(3, 1), 65536);
}

TEST(ObjectViews, AligningFaceGroupsPutsEachGroupOnA16ByteBoundary)
{
    struct GROUP {
        uint16_t first, count, fillerVertex;
    };
    struct CASE {
        const char* what;
        int32_t faces;
        std::vector<GROUP> groups;
        std::vector<uint16_t> firsts;   // afterwards
        int32_t added;
    };
    // A face of 16-bit indices takes 6 bytes, so the first byte offset past 0 that is a multiple
    // of 16 is 48, or 8 faces. A group at face 1 therefore moves to 8 and adds 7 fillers; groups
    // at 0 and 3 end up at 0 and 8 and add 5.
    const CASE cases[] = {
        {"one group at face 1", 4, {{1, 3, 9}}, {8}, 7},
        {"groups at multiples of 8", 24, {{0, 8, 0}, {8, 8, 0}, {16, 8, 0}}, {0, 8, 16}, 0},
        {"two groups", 10, {{0, 3, 1}, {3, 7, 2}}, {0, 8}, 5},
    };
    for (const CASE& c : cases) {
        m3dOBJECT node;
        node.CreateGeometry();
        VwMesh(&node, c.faces + 2, c.faces);
        m3dGEOM_PARTS* parts = node.NewParts();
        parts->Resize(int32_t(c.groups.size()));
        for (size_t g = 0; g < c.groups.size(); ++g) {
            parts->items[g]->firstFace = c.groups[g].first;
            parts->items[g]->faceCount = c.groups[g].count;
            parts->items[g]->firstVertex = c.groups[g].fillerVertex;
        }
        // Taken before the call, because the groups' old first faces are needed to find their
        // corners again.
        const std::vector<int32_t> before = VwCorners(node);
        ASSERT_TRUE(node.AlignFaceGroups()) << c.what;
        EXPECT_EQ(node.faceCount, c.faces + c.added) << c.what;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            const m3dGEOM_PART& part = *parts->items[g];
            EXPECT_EQ(part.firstFace, c.firsts[g]) << c.what;
            EXPECT_EQ(part.firstFace * 6 % 16, 0) << c.what;
            // The group's faces moved unchanged; the fillers ahead of it are
            // degenerate at the group's first vertex.
            for (int32_t f = 0; f < part.faceCount; ++f)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(node.GetFaceVertexIndex(part.firstFace + f, k),
                              before[size_t(c.groups[g].first + f) * 3 + size_t(k)])
                        << c.what;
            // The fillers directly ahead of this group: its own shift less the shift it inherits
            // from the group before. In "two groups" the second gives (8 - 3) - 0 = 5, so faces 3
            // to 7.
            const int32_t gap =
                part.firstFace - c.groups[g].first - (g ? parts->items[g - 1]->firstFace - c.groups[g - 1].first : 0);
            for (int32_t f = part.firstFace - gap; f < part.firstFace; ++f)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(node.GetFaceVertexIndex(f, k), c.groups[g].fillerVertex) << c.what << " filler " << f;
        }
    }
    // Face 0 lies outside the only group: it moves with it, kept.
    m3dOBJECT node;
    node.CreateGeometry();
    VwMesh(&node, 6, 4);
    node.NewParts()->Resize(1);
    node.GetParts()->items[0]->firstFace = 1;
    node.GetParts()->items[0]->faceCount = 3;
    ASSERT_TRUE(node.AlignFaceGroups());
    EXPECT_EQ(node.GetFaceVertexIndex(0, 2), 2);
}

TEST(ObjectViews, AligningRefusesGroupsItCannotPlace)
{
    struct CASE {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> groups;   // first, count
        int32_t faces;
    };
    // In order: the second group starts before the first; faces 1 to 4 run into a group at 3; 1 +
    // 9 goes past 8 faces; and 65535 would move up to 65536, which the 16-bit first face cannot
    // hold.
    const CASE cases[] = {
        {"out of face order", {{4, 2}, {1, 2}}, 8},
        {"overlapping", {{1, 4}, {3, 2}}, 8},
        {"past the faces", {{1, 9}}, 8},
        {"a first face past 65535", {{65535, 1}}, 65536},
    };
    for (const CASE& c : cases) {
        m3dOBJECT node;
        node.CreateGeometry();
        node.ResizePositions(3);
        node.ResizeFaces(c.faces);
        m3dGEOM_PARTS* parts = node.NewParts();
        parts->Resize(int32_t(c.groups.size()));
        for (size_t g = 0; g < c.groups.size(); ++g) {
            parts->items[g]->firstFace = c.groups[g].first;
            parts->items[g]->faceCount = c.groups[g].second;
        }
        // Count, pointer and first face are compared afterwards: a refused call must leave the
        // node as it was.
        const void* faces = node.GetStream(m3dSTREAM_FACES);
        EXPECT_FALSE(node.AlignFaceGroups()) << c.what;
        EXPECT_EQ(node.faceCount, c.faces) << c.what;
        EXPECT_EQ(node.GetStream(m3dSTREAM_FACES), faces) << c.what;
        EXPECT_EQ(parts->items[0]->firstFace, c.groups[0].first) << c.what;
    }
    m3dOBJECT bare;
    EXPECT_TRUE(bare.AlignFaceGroups());   // no groups: nothing to do
}

TEST(ObjectViews, BonesOfAVertexRangeAreASortedSet)
{
    m3dOBJECT node;
    node.CreateGeometry();
    node.ResizePositions(2);
    // Set before the skin streams are sized, so that each bone index takes one byte and the two
    // vertices take 8 in all.
    node.SetFormatFlags(m3dFMT_BYTE_BONES);
    node.flags |= m3dOBJ_SKIN_ALT;   // one bone a vertex: the first slot counts
    node.ResizeSkinStreams(2);
    // The stored indices are relative to the range's start: 0, 1 and 2 stand for bones 10, 11 and
    // 12.
    node.SetBoneRange(10, 3);
    uint8_t* bytes = static_cast<uint8_t*>(node.GetStream(m3dSTREAM_INDICES));
    const uint8_t packed[8] = {0, 2, 2, 0, 2, 1, 1, 1};
    std::copy(packed, packed + 8, bytes);
    dsVECTOR<int32_t> bones;
    // Negative arguments take in both vertices. The first slots are 0 and 2, giving 10 and 12; the
    // 1s in the later slots of vertex 1 are ignored.
    node.CollectBoneIndices(bones, -1, -1);
    ASSERT_EQ(bones.Count(), 2);
    EXPECT_EQ(bones[0], 10);
    EXPECT_EQ(bones[1], 12);
    node.flags &= ~m3dOBJ_SKIN_ALT;
    node.CollectBoneIndices(bones, 0, 1);   // all four slots: 0, 2, 2, 0
    ASSERT_EQ(bones.Count(), 2);
    EXPECT_EQ(bones[0], 10);
    EXPECT_EQ(bones[1], 12);
    // The count is cut at the last vertex, and 1 + INT32_MAX would overflow if simply added.
    // Vertex 1 holds 2, 1, 1, 1, which comes out as 11, 12. The vector is refilled by each call,
    // not appended to.
    node.CollectBoneIndices(bones, 1, INT32_MAX);
    ASSERT_EQ(bones.Count(), 2);
    EXPECT_EQ(bones[0], 11);
    EXPECT_EQ(bones[1], 12);
}

}   // namespace
