// Edge processing: partitioning rebuilds parts with the padding and keeps
// every triangle, face compression round-trips through the block decoder and
// refuses what it cannot keep, damaged compressed parts fail cleanly.

#include "engine/geom/obj_edge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/geom/obj_geom_accum.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_face_block.h"

namespace {

using EdgeTri = std::array<float, 9>;

// Turns the partitioning switch on for a scope.
struct EDGE_SWITCH_SCOPE {
    bool previous;
    EDGE_SWITCH_SCOPE() : previous(objSetEdgePartitioning(true)) {}
    // Puts back the value the constructor was given, also when a failed ASSERT leaves the test
    // early. LeftAloneWhenOffOrNotItsToChange depends on finding the switch off at its start.
    ~EDGE_SWITCH_SCOPE() { objSetEdgePartitioning(previous); }
};

struct EDGE_OBJECT_DELETER {
    // Hands the object to m3dOBJECT::Destroy instead of delete, so these pointers can hold what
    // m3dOBJECT::Create returns and release it on an early return too.
    void operator()(m3dOBJECT* o) const { m3dOBJECT::Destroy(o); }
};
using EdgeObjectPtr = std::unique_ptr<m3dOBJECT, EDGE_OBJECT_DELETER>;

// An object of vertexCount vertices (position (i, 2i, -i), texture set 0
// (i, 0.5)), the faces, and one part per entry of partFaces, each over
// every vertex.
EdgeObjectPtr EdgeMakeObject(int32_t vertexCount, const std::vector<uint16_t>& faces,
                             const std::vector<int32_t>& partFaces)
{
    EdgeObjectPtr o(m3dOBJECT::Create());
    o->SetName("edge_test");
    o->CreateGeometry();
    o->ResizePositions(vertexCount);
    o->ResizeTexCoordSet(0, vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i) {
        // x is the vertex's own number, so a test can tell which source vertex it is looking at
        // after the vertices have been reordered or copied. The texture u repeats that number to
        // show whether attributes moved along with their position.
        o->SetVertex(i, m3dV{float(i), float(2 * i), float(-i)});
        o->SetTexCoord(0, i, m3dV2{float(i), 0.5f});
    }
    o->ResizeFaces(int32_t(faces.size() / 3));
    // Sizes are in bytes: an index has 2 and a face of three indices has 6.
    std::memcpy(o->GetStream(m3dSTREAM_FACES), faces.data(), faces.size() * 2);
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(int32_t(partFaces.size()));
    int32_t first = 0;
    for (size_t p = 0; p < partFaces.size(); ++p) {
        m3dGEOM_PART& part = *parts->items[p];
        // Parts take consecutive runs of faces, so {13, 13} gives first faces 0 and 13. The
        // entries of partFaces must not add up to more than the faces passed in.
        part.firstFace = uint16_t(first);
        part.faceCount = uint16_t(partFaces[p]);
        part.firstVertex = 0;
        part.vertexCount = uint16_t(vertexCount);
        part.index = int16_t(p);   // tells the parts apart after the rebuild
        first += partFaces[p];
    }
    return o;
}

// 13 triangles over the vertices 0..9: a strip and five skipping ones.
std::vector<uint16_t> EdgeThirteenTriangles(uint16_t base)
{
    // With base 0 the strip runs from (0, 1, 2) to (7, 8, 9) and the skipping triangles from (0,
    // 2, 4) to (4, 6, 8). That is 39 indices over 10 vertices; neither 13 faces nor 10 vertices is
    // a multiple of the padding sizes 8 and 4, so a padded part shows both kinds of padding.
    std::vector<uint16_t> f;
    for (uint16_t i = 0; i < 8; ++i)
        f.insert(f.end(), {uint16_t(base + i), uint16_t(base + i + 1), uint16_t(base + i + 2)});
    for (uint16_t i = 0; i < 5; ++i)
        f.insert(f.end(), {uint16_t(base + i), uint16_t(base + i + 2), uint16_t(base + i + 4)});
    return f;
}

// A grid of (n x n) quads, two triangles each, over (n + 1)^2 vertices.
std::vector<uint16_t> EdgeGrid(int32_t n)
{
    std::vector<uint16_t> f;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            // For n = 2 the first quad has a = 0, b = 1, c = 3, d = 4 and gives (0, 1, 3) and (1,
            // 4, 3). Indices are 16 bits wide, so n can be at most 255.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            f.insert(f.end(), {a, b, c, b, d, c});
        }
    return f;
}

// The triangles of faces [first, first + count) as corner positions, each
// turned to start at its least corner (winding kept), sorted.
std::vector<EdgeTri> EdgeTriangles(const m3dOBJECT& o, int32_t first, int32_t count)
{
    std::vector<EdgeTri> out;
    for (int32_t f = first; f < first + count; ++f) {
        std::array<m3dV, 3> c;
        for (int32_t k = 0; k < 3; ++k)
            o.GetVertex(o.GetFaceVertexIndex(f, k), c[size_t(k)]);
        // Finds the corner with the smallest x, which is enough because x differs between source
        // vertices. Turning keeps the cyclic order: x values 5, 2, 3 become 2, 3, 5, while the
        // reversed triangle 5, 3, 2 becomes 2, 5, 3 and still compares as different.
        size_t r = 0;
        for (size_t k = 1; k < 3; ++k)
            if (c[k].x < c[r].x)
                r = k;
        EdgeTri t;
        for (size_t k = 0; k < 3; ++k) {
            const m3dV& v = c[(r + k) % 3];
            t[3 * k] = v.x, t[3 * k + 1] = v.y, t[3 * k + 2] = v.z;
        }
        out.push_back(t);
    }
    // Sorting makes two lists comparable when the faces were put in another order.
    std::sort(out.begin(), out.end());
    return out;
}

// Every triangle of every part, by the part's compound index (what the
// partitioning keeps of the source part).
std::vector<std::vector<EdgeTri>> EdgeTrianglesByPart(const m3dOBJECT& o, int32_t parts)
{
    std::vector<std::vector<EdgeTri>> out(static_cast<size_t>(parts));
    const m3dGEOM_PARTS* table = o.GetParts();
    for (int32_t p = 0; p < table->count; ++p) {
        const m3dGEOM_PART& part = *table->items[p];
        std::vector<EdgeTri> t = EdgeTriangles(o, part.firstFace, part.faceCount);
        // One source part may have been cut into several partitions, and they all carry its index,
        // so their triangles are gathered in one list. The index must be below the parts count the
        // caller passed.
        std::vector<EdgeTri>& into = out[size_t(part.index)];
        into.insert(into.end(), t.begin(), t.end());
        // Two sorted runs joined end to end are not sorted, so the list is sorted again after each
        // partition.
        std::sort(into.begin(), into.end());
    }
    return out;
}

std::vector<uint8_t> EdgeFaceBytes(const m3dOBJECT& o)
{
    // On a compressed object faceCount counts 6-byte units of block data instead of triangles, so
    // the same size formula covers both forms.
    const uint8_t* f = static_cast<const uint8_t*>(o.GetStream(m3dSTREAM_FACES));
    return std::vector<uint8_t>(f, f + size_t(o.faceCount) * 6);
}

std::vector<uint16_t> EdgeExpand(const m3dOBJECT& o)
{
    // PlainFaceSize gives the room including padding, for plain and compressed faces alike, and
    // the result is cut to the count ExpandFaces reports.
    std::vector<uint16_t> out(size_t(objEDGE::PlainFaceSize(&o)) * 3);
    const int32_t n = objEDGE::ExpandFaces(&o, out.data(), objEDGE::PlainFaceSize(&o));
    EXPECT_GE(n, 0);
    // A failed expansion returns a negative count, which would turn into a huge size_t without the
    // clamp. The result is then empty and the EXPECT above has recorded the failure.
    out.resize(size_t(std::max(n, 0)) * 3);
    return out;
}

TEST(ObjEdgePartition, NonFinalPartitionsArePaddedAndKeepEveryTriangle)
{
    EDGE_SWITCH_SCOPE on;
    std::vector<uint16_t> faces = EdgeThirteenTriangles(0);
    // Starts at vertex 10, so the two parts have no vertex in common and each partition has
    // exactly 10 vertices of its own.
    const std::vector<uint16_t> second = EdgeThirteenTriangles(10);
    faces.insert(faces.end(), second.begin(), second.end());
    EdgeObjectPtr o = EdgeMakeObject(20, faces, {13, 13});
    const auto before = EdgeTrianglesByPart(*o, 2);

    ASSERT_TRUE(objEDGE::PartitionObject(o.get()));
    const m3dGEOM_PARTS* parts = o->GetParts();
    ASSERT_EQ(parts->count, 2);
    const m3dGEOM_PART& a = *parts->items[0];
    const m3dGEOM_PART& b = *parts->items[1];
    EXPECT_EQ(a.faceCount, 13);
    // 10 vertices are padded up to 12, the next multiple of 4. The part's vertexCount includes
    // this padding, while its faceCount stays at 13.
    EXPECT_EQ(a.vertexCount, 12);
    ASSERT_NE(a.extra, nullptr);
    EXPECT_EQ(a.extra->w0, 10);   // the record keeps the partition's own counts
    EXPECT_EQ(a.extra->w1, 39);
    EXPECT_EQ(a.extra->x[0] & 0xF0, objEDGE_PART_PLAIN);
    // The 13 faces before it are padded to 16, a multiple of 8, so the second part starts there.
    // The totals follow: 16 + 13 = 29 faces and 12 + 10 = 22 vertices.
    EXPECT_EQ(b.firstFace, 16);
    EXPECT_EQ(b.firstVertex, 12);
    EXPECT_EQ(b.faceCount, 13);
    EXPECT_EQ(b.vertexCount, 10);   // the last part is not padded
    EXPECT_EQ(o->faceCount, 29);
    EXPECT_EQ(o->vertexCount, 22);

    // The padding triangles repeat the partition's last index; the padding
    // vertices copy the partition's last vertex.
    const int32_t last = o->GetFaceVertexIndex(12, 2);
    for (int32_t f = 13; f < 16; ++f)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(o->GetFaceVertexIndex(f, k), last);
    m3dV v9, v10, v11;
    o->GetVertex(9, v9), o->GetVertex(10, v10), o->GetVertex(11, v11);
    EXPECT_EQ(v10.x, v9.x);
    EXPECT_EQ(v11.y, v9.y);
    // Every triangle stays with its part, winding and attributes kept.
    EXPECT_EQ(EdgeTrianglesByPart(*o, 2), before);
    m3dV2 uv;
    ASSERT_TRUE(o->GetStreamElem(0, 3, uv));
    m3dV p;
    o->GetVertex(3, p);
    // u and x were both set to the source vertex number, so they agree only if texture coordinates
    // were moved together with positions.
    EXPECT_EQ(uv.u, p.x);

    // Partitioned once: a second call changes nothing.
    const std::vector<uint8_t> faceBytes = EdgeFaceBytes(*o);
    EXPECT_TRUE(objEDGE::PartitionObject(o.get()));
    EXPECT_EQ(EdgeFaceBytes(*o), faceBytes);
}

TEST(ObjEdgePartition, LargePartsAreCutWithinTheLimits)
{
    EDGE_SWITCH_SCOPE on;
    const std::vector<uint16_t> faces = EdgeGrid(40);   // 3200 triangles, 1681 vertices
    EdgeObjectPtr o = EdgeMakeObject(41 * 41, faces, {3200});
    const auto before = EdgeTrianglesByPart(*o, 1);
    ASSERT_TRUE(objEDGE::PartitionObject(o.get()));
    const m3dGEOM_PARTS* parts = o->GetParts();
    // Several partitions are needed for the checks in the loop to say anything about cutting.
    ASSERT_GT(parts->count, 6);
    for (int32_t p = 0; p < parts->count; ++p) {
        const m3dGEOM_PART& part = *parts->items[p];
        // The limit is tested on w0, the count without padding, since the part's own vertexCount
        // may have been rounded up.
        EXPECT_LE(part.extra->w0, objEDGE_MAX_PARTITION_VERTICES);
        EXPECT_LE(part.faceCount, objEDGE_MAX_PARTITION_TRIANGLES);
        // Padding each partition before the last keeps the next one's start on a multiple of 8
        // faces and 4 vertices.
        EXPECT_EQ(part.firstFace % 8, 0);
        EXPECT_EQ(part.firstVertex % 4, 0);
    }
    EXPECT_EQ(EdgeTrianglesByPart(*o, 1), before);
    // The kit's partitions come numbered by first use, so they compress;
    // most triangles follow one they share an edge with, so a grid takes
    // little more than a byte a triangle (three entries of 16 bits and a
    // code would take about 2).
    EXPECT_TRUE(objEDGE::CompressFaces(o.get()));
    // After compression faceCount * 6 is the size in bytes of the face data. The bound is 4000
    // bytes, or 1.25 a triangle, against 19200 for 3200 plain triangles.
    EXPECT_LT(o->faceCount * 6, 3200 * 5 / 4);
}

TEST(ObjEdgePartition, SkinStreamsMoveWithTheirVertices)
{
    EDGE_SWITCH_SCOPE on;
    EdgeObjectPtr o = EdgeMakeObject(441, EdgeGrid(20), {800});
    o->flags |= m3dOBJ_SKIN;
    ASSERT_TRUE(o->ResizeSkinStreams(441));
    ASSERT_TRUE(o->ResizeNormals(441));
    for (int32_t v = 0; v < 441; ++v) {
        // Each stream gets a value computed from v, so mixed-up data shows: vertex 10 has bones 3
        // and 8 and normal y 10. The two bone slots use different ranges, 0 to 6 and 7 to 9, so
        // swapped slots show as well.
        o->SetBoneIndex(v, 0, v % 7);
        o->SetBoneIndex(v, 1, 7 + v % 3);
        o->SetBoneWeight(v, 0, 0.75f);
        o->SetBoneWeight(v, 1, 0.25f);
        o->SetNormal(v, m3dV{0, float(v), 1});
    }
    ASSERT_TRUE(objEDGE::PartitionObject(o.get()));
    ASSERT_GT(o->GetParts()->count, 1);
    EXPECT_EQ(o->GetParts()->items[0]->extra->x[1], 2);   // skinned partitioning
    // Runs over the rebuilt vertex count, so copies made for a second partition or for padding
    // must also carry the skin data and normal of their source.
    for (int32_t v = 0; v < o->vertexCount; ++v) {
        m3dV p, n;
        ASSERT_TRUE(o->GetVertex(v, p));
        ASSERT_TRUE(o->GetNormal(v, n));
        const int32_t source = int32_t(p.x);   // position (i, 2i, -i)
        EXPECT_EQ(n.y, float(source));
        EXPECT_EQ(o->GetBoneIndex(v, 0), source % 7);
        EXPECT_EQ(o->GetBoneIndex(v, 1), 7 + source % 3);
        EXPECT_EQ(o->GetBoneWeight(v, 1), 0.25f);
    }
}

TEST(ObjEdgePartition, ACompoundSkinPartitionsAndItsBonesDrawTheirOwnTriangles)
{
    EDGE_SWITCH_SCOPE on;
    // A root, two bone objects (nodes 1 and 2, one part each that went into
    // compound 3) and the compound: two 14 x 14 grids side by side, the
    // first bound to bone 1 and the second to bone 2 (every vertex of a
    // compound comes from one bone object, so no triangle has two bones).
    EdgeObjectPtr root(m3dOBJECT::Create());
    root->SetName("root");
    EdgeObjectPtr bones[2] = {EdgeMakeObject(3, {0, 1, 2}, {1}), EdgeMakeObject(3, {0, 1, 2}, {1})};
    for (int32_t b = 0; b < 2; ++b) {
        bones[b]->nodeIndex = int16_t(b + 1);
        bones[b]->flags |= m3dOBJ_BONE;
        // This index matches the compound's nodeIndex of 3 set below, which is what ties a bone
        // object's part to the compound.
        bones[b]->GetParts()->items[0]->index = 3;
        root->AddChild(bones[b].get());
    }
    constexpr int32_t kGridVertices = 15 * 15;
    std::vector<uint16_t> faces = EdgeGrid(14);
    // The size is read once because the loop appends to the same vector. The second grid repeats
    // the first with indices raised by 225.
    const size_t half = faces.size();
    for (size_t i = 0; i < half; ++i)
        faces.push_back(uint16_t(faces[i] + kGridVertices));
    EdgeObjectPtr compound = EdgeMakeObject(2 * kGridVertices, faces, {int32_t(faces.size() / 3)});
    compound->nodeIndex = 3;
    compound->flags |= m3dOBJ_SKIN_ALT;
    ASSERT_TRUE(compound->ResizeSkinStreams(2 * kGridVertices));
    // All four slots name the same bone, so whichever slot is read, a vertex belongs to one bone
    // only.
    for (int32_t v = 0; v < 2 * kGridVertices; ++v)
        for (int32_t slot = 0; slot < 4; ++slot)
            compound->SetBoneIndex(v, slot, v < kGridVertices ? 1 : 2);
    root->AddChild(compound.get());
    // The bones used are 1 and 2, hence base 1 and span 2.
    ASSERT_EQ(compound->GetBoneBase(), 1);
    ASSERT_EQ(compound->GetBoneSpan(), 2);
    // The triangles of each bone before: by the bone of their first vertex.
    const std::vector<EdgeTri> before = EdgeTriangles(*compound, 0, compound->faceCount);
    std::vector<EdgeTri> byBone[2];
    for (int32_t f = 0; f < compound->faceCount; ++f) {
        // Looking at corner 0 is enough, because each grid is bound to a single bone and no
        // triangle crosses between grids.
        const int32_t bone = compound->GetBoneIndex(compound->GetFaceVertexIndex(f, 0), 0);
        const std::vector<EdgeTri> t = EdgeTriangles(*compound, f, 1);
        byBone[bone - 1].push_back(t[0]);
    }
    // Triangles were added one at a time in face order, while the lists they are compared with
    // later come out of EdgeTriangles sorted.
    for (std::vector<EdgeTri>& t : byBone)
        std::sort(t.begin(), t.end());

    ASSERT_TRUE(objEDGE::PartitionObject(compound.get()));
    const m3dGEOM_PARTS* parts = compound->GetParts();
    ASSERT_GT(parts->count, 1);
    std::vector<EdgeTri> after;
    for (int32_t p = 0; p < parts->count; ++p) {
        ASSERT_NE(parts->items[p]->extra, nullptr);
        EXPECT_EQ(parts->items[p]->extra->x[1], 3) << p;   // compound partitioning
        const std::vector<EdgeTri> t = EdgeTriangles(*compound, parts->items[p]->firstFace, parts->items[p]->faceCount);
        after.insert(after.end(), t.begin(), t.end());
    }
    std::sort(after.begin(), after.end());
    // The partitions are collected into one list first, because a single partition holds only some
    // of the source triangles.
    EXPECT_EQ(after, before);   // the same triangles
    for (int32_t v = 0; v < compound->vertexCount; ++v) {
        m3dV p;
        ASSERT_TRUE(compound->GetVertex(v, p));
        const int32_t source = int32_t(p.x);
        EXPECT_EQ(compound->GetBoneIndex(v, 0), source < kGridVertices ? 1 : 2) << v;
    }
    // Each bone object draws its own triangles from the compound's vertices.
    for (int32_t b = 0; b < 2; ++b) {
        m3dOBJECT& bone = *bones[b];
        EXPECT_EQ(bone.GetGeometrySource(), compound.get());
        EXPECT_EQ(bone.vertexCount, compound->vertexCount);
        // The same pointer, not just equal contents: the bone object keeps no positions of its own
        // and draws from the compound's buffer with its own face list.
        EXPECT_EQ(bone.GetStream(m3dSTREAM_POSITIONS), compound->GetStream(m3dSTREAM_POSITIONS));
        EXPECT_EQ(EdgeTriangles(bone, 0, bone.faceCount), byBone[b]) << b;
        EXPECT_EQ(bone.GetParts()->items[0]->faceCount, bone.faceCount);
    }
    // The compound now carries the flag with which PartitionObject refuses an object, since
    // rebuilding its vertices again would pull them from under the bone objects.
    EXPECT_TRUE(compound->flags & m3dOBJ_LENDS);
    // Each object has an owning pointer of its own besides its link under root. Unlinking first
    // takes the tree apart, so the pointers then destroy single objects.
    for (EdgeObjectPtr& b : bones)
        b->Unlink();
    compound->Unlink();
}

TEST(ObjEdgePartition, LeftAloneWhenOffOrNotItsToChange)
{
    const std::vector<uint16_t> faces = EdgeThirteenTriangles(0);
    {
        EdgeObjectPtr o = EdgeMakeObject(10, faces, {13});
        // Has to come before the scope object below turns the switch on. True here means there was
        // nothing to do; the null extra shows that no partition was made.
        EXPECT_TRUE(objEDGE::PartitionObject(o.get()));   // switch off
        EXPECT_EQ(o->GetParts()->items[0]->extra, nullptr);
    }
    EDGE_SWITCH_SCOPE on;
    {
        EdgeObjectPtr o = EdgeMakeObject(10, faces, {13});
        o->flags |= m3dOBJ_HIDDEN_STATS;   // geometry processing disabled
        EXPECT_TRUE(objEDGE::PartitionObject(o.get()));
        EXPECT_EQ(o->GetParts()->items[0]->extra, nullptr);
    }
    {
        EdgeObjectPtr o = EdgeMakeObject(10, faces, {13});
        o->flags |= m3dOBJ_LENDS;   // another object draws from its buffers
        // Unlike the two cases above this one reports failure, so a caller can tell a refusal from
        // an object that needs no partitioning.
        EXPECT_FALSE(objEDGE::PartitionObject(o.get()));
        EXPECT_EQ(o->GetParts()->items[0]->extra, nullptr);
        EXPECT_EQ(o->vertexCount, 10);
    }
}

TEST(ObjEdgeCompress, ObjectsLeftAsTheyAre)
{
    EDGE_SWITCH_SCOPE on;
    struct Case {
        const char* what;
        std::vector<uint16_t> faces;
        const char* properties;
        // Value 2 fills in a record by hand over the untouched faces. That way a degenerate or
        // unordered list reaches CompressFaces without the partitioner having rebuilt it first.
        int record;   // 0 none, 1 from the partitioning, 2 one over the faces as given
        bool expect;
    };
    std::vector<uint16_t> degenerate = EdgeThirteenTriangles(0);
    degenerate.insert(degenerate.end(), {5, 5, 7});
    // Vertices not numbered by first use: 1 comes before 0.
    const std::vector<uint16_t> unordered = {1, 0, 2, 0, 3, 2};
    const Case cases[] = {
        {"no face compression asked", EdgeThirteenTriangles(0), "export_no_face_compression\n", 1, true},
        {"no partition record", EdgeThirteenTriangles(0), "", 0, true},
        {"a triangle (5, 5, 7)", degenerate, "", 2, false},
        {"vertices out of first-use order", unordered, "", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdgeObjectPtr o = EdgeMakeObject(10, c.faces, {int32_t(c.faces.size() / 3)});
        if (c.record == 1)
            ASSERT_TRUE(objEDGE::PartitionObject(o.get()));
        else if (c.record == 2)
            o->GetParts()->items[0]->Extra().w1 = uint16_t(c.faces.size());
        // Set only after partitioning, so the property can influence CompressFaces alone.
        o->properties = dsSTRING(c.properties);
        // Taken after any partitioning has reordered the faces, since the comparison is about what
        // CompressFaces does to them.
        const std::vector<uint8_t> faces = EdgeFaceBytes(*o);
        const int32_t faceCount = o->faceCount;
        // The first two cases return true although nothing is compressed: not being asked to and
        // having no record are not errors. The last two return false, because the faces cannot be
        // kept. Either way the object must stay unchanged.
        EXPECT_EQ(objEDGE::CompressFaces(o.get()), c.expect);
        EXPECT_FALSE(o->HasAnyFlag64(m3dFMT_SECOND_PARTS));
        EXPECT_EQ(o->faceCount, faceCount);
        EXPECT_EQ(EdgeFaceBytes(*o), faces);
        EXPECT_EQ(o->GetParts()->items[0]->faceCount, c.faces.size() / 3);
    }
}

TEST(ObjEdgeCompress, CompressThenDecompressGivesTheSameTriangles)
{
    EDGE_SWITCH_SCOPE on;
    std::vector<uint16_t> faces = EdgeGrid(20);   // 800 triangles over 441 vertices
    // The second part reuses vertices 0 to 9 of the grid, so the two source parts overlap in the
    // vertices they use.
    const std::vector<uint16_t> strip = EdgeThirteenTriangles(0);
    faces.insert(faces.end(), strip.begin(), strip.end());
    EdgeObjectPtr o = EdgeMakeObject(441, faces, {800, 13});
    ASSERT_TRUE(objEDGE::PartitionObject(o.get()));
    const int32_t plainFaceCount = o->faceCount;
    // Each part's own triangles (padding left out) and its place.
    auto partTriangles = [](const m3dOBJECT& obj, const std::vector<uint16_t>& flat) {
        std::vector<std::vector<uint16_t>> out;
        for (int32_t p = 0; p < obj.GetParts()->count; ++p) {
            const m3dGEOM_PART& part = *obj.GetParts()->items[p];
            // Cuts a flat index list by the part table obj has at that moment, so the list only
            // matches while the table describes plain faces. A part's faceCount leaves its padding
            // out of the cut.
            out.emplace_back(flat.begin() + part.firstFace * 3, flat.begin() + (part.firstFace + part.faceCount) * 3);
        }
        return out;
    };
    auto places = [](const m3dOBJECT& obj) {
        std::vector<std::array<uint16_t, 4>> out;
        for (int32_t p = 0; p < obj.GetParts()->count; ++p) {
            const m3dGEOM_PART& part = *obj.GetParts()->items[p];
            out.push_back({part.firstFace, part.faceCount, part.firstVertex, part.vertexCount});
        }
        return out;
    };
    const std::vector<uint16_t> plain = EdgeExpand(*o);
    const auto plainParts = partTriangles(*o, plain);
    const auto plainPlaces = places(*o);

    ASSERT_TRUE(objEDGE::CompressFaces(o.get()));
    EXPECT_TRUE(o->HasAnyFlag64(m3dFMT_SECOND_PARTS));
    // Both counts are in 6-byte units, so this compares the sizes in bytes.
    EXPECT_LT(o->faceCount * 2, plainFaceCount);   // under half the bytes
    const m3dGEOM_PART& first = *o->GetParts()->items[0];
    EXPECT_EQ(first.extra->x[0] & 0xF0, objEDGE_PART_COMPRESSED);
    EXPECT_GE(first.extra->v1, uint32_t(first.extra->w3) + 2048);
    EXPECT_EQ(first.faceCount % 8, 0);
    EXPECT_TRUE(objEDGE::CompressFaces(o.get()));   // already compressed: nothing to do

    // Expanded straight from the blocks: the same triangles in the same
    // places, the padding degenerate.
    const std::vector<uint16_t> expanded = EdgeExpand(*o);
    // Only the sizes can be compared yet: the part table still describes the compressed blocks.
    // The cut into parts waits until DecompressFaces has restored the plain places.
    ASSERT_EQ(expanded.size(), plain.size());
    ASSERT_TRUE(objEDGE::DecompressFaces(o.get()));
    EXPECT_FALSE(o->HasAnyFlag64(m3dFMT_SECOND_PARTS));
    EXPECT_EQ(o->faceCount, plainFaceCount);
    EXPECT_EQ(places(*o), plainPlaces);
    EXPECT_EQ(partTriangles(*o, expanded), plainParts);
    EXPECT_EQ(partTriangles(*o, EdgeExpand(*o)), plainParts);
    for (int32_t p = 0; p < o->GetParts()->count; ++p) {
        const m3dGEOM_PART& part = *o->GetParts()->items[p];
        EXPECT_EQ(part.extra->x[0] & 0xF0, objEDGE_PART_PLAIN);
        // A part's padding reaches up to the first face of the next part, or to the end of the
        // faces for the last part.
        const int32_t end = p + 1 < o->GetParts()->count ? o->GetParts()->items[p + 1]->firstFace : o->faceCount;
        for (int32_t f = part.firstFace + part.faceCount; f < end; ++f)
            for (int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(o->GetFaceVertexIndex(f, k), part.firstVertex);
    }
}

TEST(ObjEdgeCompress, DamagedBlocksAndShortBuffersFail)
{
    EDGE_SWITCH_SCOPE on;
    EdgeObjectPtr o = EdgeMakeObject(441, EdgeGrid(20), {800});
    ASSERT_TRUE(objEDGE::PartitionObject(o.get()));
    ASSERT_TRUE(objEDGE::CompressFaces(o.get()));
    const int32_t capacity = objEDGE::PlainFaceSize(o.get());
    EXPECT_GE(capacity, 800);
    EXPECT_EQ(capacity % 8, 0);
    std::vector<uint16_t> out(size_t(capacity) * 3);
    // n is the number of triangles really written, which the next check uses to find the smallest
    // buffer that is accepted.
    const int32_t n = objEDGE::ExpandFaces(o.get(), out.data(), capacity);
    ASSERT_GT(n, 0);
    // One triangle less room than it needs: refused, nothing written past.
    EXPECT_EQ(objEDGE::ExpandFaces(o.get(), out.data(), n - 1), -1);

    struct Damage {
        const char* what;
        void (*apply)(m3dOBJECT& o);
        bool decodes;   // the part still decodes
    };
    // Each entry damages the first part in one way. Byte 4 of the block is the high byte of its
    // 16-bit flag byte count, so 0x7F there claims at least 32512 flag bytes. An index count of
    // 60000 claims 20000 triangles, where the whole object had 800.
    const Damage damages[] = {
        {"flag byte count past the block",
         [](m3dOBJECT& o) { static_cast<uint8_t*>(o.GetStream(m3dSTREAM_FACES))[4] = 0x7F; }, false},
        {"index count past the block", [](m3dOBJECT& o) { o.GetParts()->items[0]->extra->w1 = 60000; }, false},
        {"bias beyond the part's vertices", [](m3dOBJECT& o) { o.GetParts()->items[0]->extra->w2 = 0xFFF0; }, false},
        // The stored scratch size is not trusted: the block's own header
        // gives the working room.
        {"scratch size too small for the block", [](m3dOBJECT& o) { o.GetParts()->items[0]->extra->w3 = 1; }, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // A fresh clone for each entry keeps one kind of damage from affecting the next.
        EdgeObjectPtr copy(o->Clone(false));
        d.apply(*copy);
        // Taken after the damage was applied, so the last check shows whether a failed
        // DecompressFaces left the buffer as it found it.
        const std::vector<uint8_t> faces = EdgeFaceBytes(*copy);
        EXPECT_EQ(objEDGE::ExpandFaces(copy.get(), out.data(), capacity) >= 0, d.decodes);
        EXPECT_EQ(objEDGE::DecompressFaces(copy.get()), d.decodes);
        if (d.decodes)
            continue;
        EXPECT_TRUE(copy->HasAnyFlag64(m3dFMT_SECOND_PARTS));
        EXPECT_EQ(EdgeFaceBytes(*copy), faces);
    }
}

TEST(ObjEdgeBlock, RandomMeshesRoundTripThroughTheDecoder)
{
    // A fixed seed gives the same meshes on each run, so the round number from the trace is enough
    // to find a failing mesh again.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const uint32_t triangles = 1 + rng() % 600;
        // Every fourth round draws from the full range of 16-bit indices; the other even rounds
        // use 3 to 402 vertices. Odd rounds ignore this value and count up their own.
        const uint32_t vertices = round % 4 == 0 ? 65536 : 3 + rng() % 400;
        std::vector<uint16_t> idx;
        if (round % 2 == 0) {
            for (uint32_t i = 0; i < triangles * 3; ++i)
                idx.push_back(uint16_t(rng() % vertices));
        } else {
            // Mostly new vertices and shared edges, as the partitioner gives.
            uint32_t next = 0;
            for (uint32_t t = 0; t < triangles; ++t) {
                if (t > 0 && rng() % 3 != 0) {
                    const uint16_t* p = &idx[idx.size() - 3];
                    // Both corners are copied out before the insert, which may reallocate idx and
                    // leave p dangling. They can be the same corner, so degenerate triangles are
                    // tried too.
                    const uint16_t a = p[rng() % 3], b = p[rng() % 3];
                    idx.insert(idx.end(), {a, b, uint16_t(rng() % 2 ? next++ : rng() % (next + 1))});
                } else {
                    for (int k = 0; k < 3; ++k)
                        idx.push_back(uint16_t(rng() % 4 ? next++ : rng() % (next + 1)));
                }
            }
        }
        // The encoder must append and not overwrite, so a marker byte goes in front. Positions
        // within the block are therefore one higher from here on.
        std::vector<uint8_t> block = {0xEE};   // appended behind what is there
        const uint32_t scratch = objEDGE::EncodeFaceBlock(idx.data(), uint32_t(idx.size()), block);
        ASSERT_GT(scratch, 0u);
        ASSERT_EQ(block[0], 0xEE);
        const size_t blockBytes = block.size() - 1;
        // Skips the marker, the 8 header bytes and the flag bytes, whose count is stored high byte
        // first. With 3 flag bytes the codes start at block[12], and the first code is in the top
        // two bits.
        const size_t codes = 1 + 8 + size_t(block[5] << 8 | block[6]);
        EXPECT_EQ(block[codes] >> 6, 3);   // the first triangle has code 3
        // The block is decoded in place, so one buffer has to hold both the encoded bytes and the
        // scratch size. Rounding up covers an odd byte count: 101 bytes need 51 entries.
        std::vector<uint16_t> work((std::max<size_t>(scratch, blockBytes) + 1) / 2);
        std::memcpy(work.data(), block.data() + 1, blockBytes);
        uint16_t* end = objDecodeFaceBlock(uint32_t(idx.size()), work.data(), scratch, blockBytes, 65536);
        // The decoder returns the end of what it wrote, which has to be exactly one past the last
        // index.
        ASSERT_EQ(end, work.data() + idx.size());
        EXPECT_TRUE(std::equal(idx.begin(), idx.end(), work.begin()));
    }
    std::vector<uint8_t> none;
    const uint16_t two[2] = {0, 1};
    // Two indices do not make a triangle. The encoder reports that with a scratch size of 0, and
    // the output must stay empty.
    EXPECT_EQ(objEDGE::EncodeFaceBlock(two, 2, none), 0u);
    EXPECT_TRUE(none.empty());
}

TEST(ObjEdgeScene, AttributesAndSkinInfluences)
{
    EdgeObjectPtr o = EdgeMakeObject(3, {0, 1, 2}, {1});
    o->flags |= m3dOBJ_SKIN;
    o->ResizeNormals(3);
    o->ResizeIntSet(1, 3);
    // The colour is packed with alpha in the top byte: 0x80 is alpha 128, then 0x10 red 16, 0x20
    // green 32 and 0x30 blue 48. Only vertex 2 is set, and it is the one read back below.
    o->SetIntSetValue(1, 2, 0x80102030u);
    ASSERT_TRUE(o->ResizeSkinStreams(3));
    // The bone numbers have gaps and come unsorted, so a scene that kept the raw numbers would not
    // match. Slots with weight 0 still name a bone, to show that the weight decides whether an
    // influence counts.
    const int32_t bones[3][4] = {{7, 3, 3, 3}, {3, 12, 7, 7}, {12, 12, 12, 12}};
    const float weights[3][4] = {{0.75f, 0.25f, 0, 0}, {0.5f, 0.5f, 0.0f, 0}, {1, 0, 0, 0}};
    for (int32_t v = 0; v < 3; ++v)
        for (int32_t s = 0; s < 4; ++s) {
            o->SetBoneIndex(v, s, bones[v][s]);
            o->SetBoneWeight(v, s, weights[v][s]);
        }

    objEDGE_SCENE scene;
    ASSERT_TRUE(objEDGE::BuildScene(*o, scene));
    EXPECT_EQ(scene.triangleCount, 1u);
    EXPECT_EQ(scene.vertexCount, 3u);
    // position 3, normal 3, texture set 0 2, colour set 1 4
    EXPECT_EQ(scene.floatsPerVertex, 12u);
    ASSERT_EQ(scene.attributeCount, 4);
    EXPECT_EQ(scene.attributeIds[3], objEDGE_ATTR_COLOR0 + 1);
    // FindAttribute gives an offset in floats: three for the position and three for the normal
    // come before the texture coordinates. An attribute the object lacks gives -1.
    EXPECT_EQ(scene.FindAttribute(objEDGE_ATTR_TEXCOORD0), 6);
    EXPECT_EQ(scene.FindAttribute(objEDGE_ATTR_TANGENT0), -1);
    ASSERT_EQ(scene.outputAttributes.size(), 3u);
    EXPECT_EQ(scene.outputAttributes[2].bytes, 16);
    // Vertex 2 starts at float 24, and its colour follows 8 floats of position, normal and texture
    // coordinates. The channels keep their 0 to 255 values and are not scaled to 1.
    const float* colour = &scene.vertices[2 * 12 + 8];
    EXPECT_EQ(colour[0], 16.0f);    // red
    EXPECT_EQ(colour[1], 32.0f);    // green
    EXPECT_EQ(colour[2], 48.0f);    // blue
    EXPECT_EQ(colour[3], 128.0f);   // alpha
    // Bones by their place in the sorted list {3, 7, 12}; weight 0 gives -1.
    const std::vector<int32_t> want = {1, 0, -1, -1, 0, 2, -1, -1, 2, -1, -1, -1};
    EXPECT_EQ(scene.skinIndices, want);
    EXPECT_EQ(scene.skinWeights[0], 0.75f);
}

TEST(ObjEdgeSubdivide, OneObjectPerPartitionOfTheMesh)
{
    objGEOM_ACCUM mesh;
    const std::vector<uint16_t> grid = EdgeGrid(24);   // 1152 triangles
    for (int32_t i = 0; i < 25 * 25; ++i) {
        mesh.positions.Push(m3dV{float(i), float(2 * i), float(-i)});
        // Set 1 is filled while set 0 stays empty, so the check on stream 1 below also shows that
        // sets keep their number.
        mesh.uvSets[1].Push(m3dV2{float(i), 1});
    }
    for (uint16_t v : grid)
        mesh.indices.Push(v);
    for (size_t f = 0; f < grid.size() / 3; ++f)
        mesh.faceTags.Push(-1);

    dsVECTOR<m3dOBJECT*> out;
    ASSERT_TRUE(objEDGE::SubdivideMesh(mesh, out));
    ASSERT_GT(out.Count(), 2);
    std::vector<EdgeTri> all;
    for (m3dOBJECT* o : out) {
        EXPECT_LE(o->vertexCount, objEDGE_MAX_PARTITION_VERTICES);
        EXPECT_LE(o->faceCount, objEDGE_MAX_PARTITION_TRIANGLES);
        const m3dGEOM_PART& part = *o->GetParts()->items[0];
        EXPECT_EQ(part.faceCount, o->faceCount);
        EXPECT_EQ(part.extra->w1, o->faceCount * 3);
        m3dV p;
        m3dV2 uv;
        o->GetVertex(o->vertexCount - 1, p);
        ASSERT_TRUE(o->GetStreamElem(1, o->vertexCount - 1, uv));
        // The last vertex is a good probe, because it matches only if positions and texture
        // coordinates were gathered in the same order up to the end.
        EXPECT_EQ(uv.u, p.x);
        // The triangles must be read before CompressFaces, which replaces the face indices with
        // block data that EdgeTriangles cannot read.
        const std::vector<EdgeTri> t = EdgeTriangles(*o, 0, o->faceCount);
        all.insert(all.end(), t.begin(), t.end());
        // Numbered by first use: each compresses.
        EXPECT_TRUE(objEDGE::CompressFaces(o));
        // The objects in out belong to the caller, so each is destroyed here once it has been
        // checked.
        m3dOBJECT::Destroy(o);
    }
    std::sort(all.begin(), all.end());
    // An uncut object with the same positions and faces serves as the reference. Equal sorted
    // lists mean that no triangle was lost, doubled or turned over by the cutting.
    EdgeObjectPtr whole = EdgeMakeObject(25 * 25, grid, {int32_t(grid.size() / 3)});
    EXPECT_EQ(all, EdgeTriangles(*whole, 0, whole->faceCount));
}

}   // namespace
