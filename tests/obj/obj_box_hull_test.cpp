// Box hulls: the split and fit of one object, the quantised boxes, the set's
// lookups and distance queries, and the cache file with hostile contents.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_box_hull.h"

namespace {

struct HullTri {
    m3dV a, b, c;
};

// A node owning one face per triangle (three vertices each).
struct HullMesh {
    // The node is a member, so pointers to it in an object array hold only while this mesh lives.
    m3dOBJECT node;

    explicit HullMesh(const std::vector<HullTri>& tris, int16_t index = 0)
    {
        // Tests that pass several nodes give each one the index of its slot in the array handed to
        // Build, since ObjectDistance is given a node and no index.
        node.nodeIndex = index;
        node.CreateGeometry();
        const int32_t n = int32_t(tris.size());
        // No vertex is shared: face f owns vertices 3f to 3f + 2, so face 2 uses 6, 7 and 8. An
        // empty list leaves a node that has geometry but no faces.
        node.ResizePositions(n * 3);
        node.ResizeFaces(n);
        for (int32_t f = 0; f < n; ++f) {
            node.SetVertex(f * 3, tris[size_t(f)].a);
            node.SetVertex(f * 3 + 1, tris[size_t(f)].b);
            node.SetVertex(f * 3 + 2, tris[size_t(f)].c);
            for (int c = 0; c < 3; ++c)
                node.SetFaceVertexIndex(f, c, f * 3 + c);
        }
    }
};

// A right triangle of legs s in the xy plane with its corner at p.
HullTri HullTriAt(const m3dV& p, float s) { return {p, p + m3dV{s, 0, 0}, p + m3dV{0, s, 0}}; }

// count triangles of legs 2 along x, 10 apart.
std::vector<HullTri> HullRow(int count)
{
    std::vector<HullTri> tris;
    for (int i = 0; i < count; ++i)
        tris.push_back(HullTriAt({float(i) * 10.0f, 0, 0}, 2.0f));
    return tris;
}

int HullBoxesOf(const std::vector<HullTri>& tris)
{
    HullMesh mesh(tris);
    dsVECTOR<m3dOBOX> boxes;
    objBuildObjectHull(&mesh.node, boxes);
    return boxes.Count();
}

const m3dBOX kHullLevel = {{-100, -100, -100}, {200, 100, 100}};

// Copies the table into a standard vector, which gtest can compare with a literal and print on
// failure.
std::vector<int32_t> HullStarts(const objBOX_HULL_SET& set)
{
    return std::vector<int32_t>(set.GetStartTable().begin(), set.GetStartTable().end());
}

// Counts are compared first, so the byte comparison reads the same length from both arrays; with
// no boxes it is skipped and the data pointers are not used.
bool HullSameBoxes(const objBOX_HULL_SET& a, const objBOX_HULL_SET& b)
{
    return a.GetBoxCount() == b.GetBoxCount() &&
           (a.GetBoxCount() == 0 ||
            std::memcmp(a.GetBoxes().Data(), b.GetBoxes().Data(), sizeof(m3dQOBOX) * size_t(a.GetBoxCount())) == 0);
}

}   // namespace

TEST(BoxHullBuild, FacesDecideTheBoxCount)
{
    const HullTri flatLine = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const HullTri point = {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}};
    // Two triangles with the same centre: the split sends both to one side.
    const HullTri sameCentreA = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    // The shared centre is that of the bounding boxes, (5, 5, 0) for both. The averages of the
    // corners differ, being about (3.3, 3.3, 0) and (6.7, 6.7, 0).
    const HullTri sameCentreB = {{10, 10, 0}, {0, 10, 0}, {10, 0, 0}};
    // Many triangles inside a box of surface area below 6.
    std::vector<HullTri> small;
    for (int i = 0; i < 8; ++i)
        small.push_back(HullTriAt({float(i) * 0.1f, 0, 0}, 0.2f));
    // The small row spans 0.9 by 0.2 and is flat, a surface area of 0.36. Ten times larger it is 9
    // by 2 with an area of 36, which passes the limit of 6, and the eight triangles end in a box
    // each.
    std::vector<HullTri> smallScaled;
    for (const HullTri& t : small)
        smallScaled.push_back({t.a * 10.0f, t.b * 10.0f, t.c * 10.0f});

    struct {
        const char* what;
        std::vector<HullTri> tris;
        int boxes;
    } cases[] = {
        {"one triangle", {HullTriAt({1, 2, 3}, 4)}, 1},
        {"only degenerate triangles", {flatLine, point}, 0},
        {"degenerate ones left out", {flatLine, HullTriAt({0, 0, 0}, 1), point}, 1},
        {"split with every face on one side undone", {sameCentreA, sameCentreB}, 1},
        {"two triangles apart", {HullTriAt({0, 0, 0}, 2), HullTriAt({50, 0, 0}, 2)}, 2},
        {"surface area below 6 never split", small, 1},
        {"the same ten times larger is split", smallScaled, 8},
        {"four levels at most", HullRow(40), objBOX_HULL_MAX_BOXES},
        {"no faces", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HullBoxesOf(c.tris), c.boxes) << c.what;
}

TEST(BoxHullBuild, NodesWithoutUsableGeometryGiveNothing)
{
    dsVECTOR<m3dOBOX> boxes;
    objBuildObjectHull(nullptr, boxes);
    m3dOBJECT bare;
    objBuildObjectHull(&bare, boxes);
    HullMesh hidden({HullTriAt({0, 0, 0}, 5)});
    // The triangle itself is sound, so the hide flags alone are what keeps this node from giving a
    // box.
    hidden.node.hideFlags = 0x8;
    objBuildObjectHull(&hidden.node, boxes);
    EXPECT_EQ(boxes.Count(), 0);
    // A face whose index points past the vertices is left out.
    HullMesh broken({HullTriAt({0, 0, 0}, 5), HullTriAt({20, 0, 0}, 5)});
    // The mesh has six vertices, 0 to 5, so 999 spoils face 1 only; face 0 must still give its
    // box.
    broken.node.SetFaceVertexIndex(1, 2, 999);
    objBuildObjectHull(&broken.node, boxes);
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(BoxHullBuild, BoxesHoldTheTriangles)
{
    // The extra triangle is slanted to give a box off the main axes. It reaches no further than x
    // = 3, so the last probe, at x = 61, is nearest to the row triangle with its corner at (60, 0,
    // 0).
    std::vector<HullTri> tris = HullRow(12);
    tris.push_back({{0, 0, 0}, {0, 30, 5}, {3, 0, 40}});
    HullMesh mesh(tris);
    m3dOBJECT* objects[] = {&mesh.node};
    objBOX_HULL_SET set;
    set.Build(kHullLevel, 1, objects);
    objBOX_HULL_QUERY query;
    ASSERT_TRUE(set.Lookup(0, query));
    // With a single box the split would go untested. The loop below also tries each triangle's
    // centre, because corners lying in different boxes would pass even if the middle were
    // uncovered.
    ASSERT_GT(query.count, 1);
    // Truncation shrinks the quantised boxes by at most a few hundredths.
    for (const HullTri& t : tris)
        for (const m3dV& v : {t.a, t.b, t.c, (t.a + t.b + t.c) * (1.0f / 3.0f)})
            EXPECT_LT(query.MinDistance(v), 0.1f) << v.x << " " << v.y << " " << v.z;
    // Above the row, far from the slanted triangle.
    EXPECT_NEAR(query.MinDistance({61, 1, 25}), 25.0f, 0.05f);
}

TEST(BoxHullQuantised, EncodeClampsAndRoundTrips)
{
    // The sides are 20, 50 and 200 long, and a corner is stored in 65535 steps per side, hence a
    // different tolerance for x and z. Sizes use a fixed range of 0 to 2,000 instead, a step of
    // about 0.03.
    const m3dBOX bounds = {{-10, 0, 100}, {10, 50, 300}};
    m3dOBOX box;
    box.Set({1.5f, 20, 150}, m3dV{1, 1, 0} * (1.0f / m3dSqrt(2.0f)), m3dV{-1, 1, 0} * (1.0f / m3dSqrt(2.0f)), {0, 0, 1},
            {3, 4, 5});
    m3dQOBOX q;
    q.Encode(box, bounds);
    const m3dOBOX back = q.Decode(bounds);
    EXPECT_NEAR(back.corner.x, 1.5f, 20.0f / 65535.0f);
    EXPECT_NEAR(back.corner.z, 150.0f, 200.0f / 65535.0f);
    // Direction and length are both checked, since a longer axis pointing slightly astray could
    // also give a dot product of 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.size[i], box.size[i], 2000.0f / 65535.0f);
        EXPECT_NEAR(m3dV::Dot(back.axis[i], box.axis[i]), 1.0f, 1e-4f);
        EXPECT_NEAR(back.axis[i].Length(), 1.0f, 1e-4f);
    }

    // Outside the bounds: the nearest bound; sizes above 2,000: 2,000.
    box.corner = {-50, 60, 300};
    box.size[0] = 2500.0f;
    box.size[1] = -1.0f;
    box.axis[0] = {0, 0, 0};   // too short: the up axis
    q.Encode(box, bounds);
    // In x, -50 is below the minimum of -10 and becomes 0. In y, 60 is above 50, and in z, 300 is
    // exactly the maximum, so both become 65535.
    EXPECT_EQ(q.corner[0], 0);
    EXPECT_EQ(q.corner[1], 65535);
    EXPECT_EQ(q.corner[2], 65535);
    EXPECT_EQ(q.size[0], 65535);
    EXPECT_EQ(q.size[1], 0);
    EXPECT_FLOAT_EQ(q.Decode(bounds).size[0], 2000.0f);
    // Axis components from -1 to 1 map onto 0 to 65535. The up axis is (0, 1, 0): its 0 falls on
    // 32767.5 and is truncated to 32767, its 1 gives 65535.
    EXPECT_EQ(q.axis0[0], 32767);
    EXPECT_EQ(q.axis0[1], 65535);
}

TEST(BoxHullSet, LookupAndDistances)
{
    HullMesh first({HullTriAt({0, 0, 0}, 4)}, 0);
    HullMesh degenerate({{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}, 2);
    HullMesh last(HullRow(3), 3);
    m3dOBJECT* objects[] = {&first.node, nullptr, &degenerate.node, &last.node};
    objBOX_HULL_SET set;
    set.Build(kHullLevel, 4, objects);
    EXPECT_TRUE(set.IsNewBuild());
    // Object i owns the boxes from entry i up to entry i + 1. The null slot and the degenerate
    // mesh add none, so 1 repeats; the last object owns boxes 1 to 3, and the final entry is the
    // total.
    EXPECT_EQ(HullStarts(set), (std::vector<int32_t>{0, 1, 1, 1, 4}));
    EXPECT_EQ(set.GetObjectCount(), 4);
    // The level is 300 wide in x, from -100 to 200, and the set's bounds extend it by that width
    // on both sides: -100 - 300 = -400 and 200 + 300 = 500.
    EXPECT_FLOAT_EQ(set.GetBounds().min.x, -400.0f);
    EXPECT_FLOAT_EQ(set.GetBounds().max.x, 500.0f);

    objBOX_HULL_QUERY query;
    ASSERT_TRUE(set.Lookup(3, query));
    EXPECT_EQ(query.count, 3);
    // The query points into the set's own array instead of holding a copy, so it is usable only
    // while the set keeps that array.
    EXPECT_EQ(query.boxes, set.GetBoxes().Data() + 1);
    // A known object without boxes is still found, with a count of 0 and a null pointer; only an
    // index outside the table makes Lookup return false.
    EXPECT_TRUE(set.Lookup(2, query));
    EXPECT_EQ(query.count, 0);
    EXPECT_EQ(query.boxes, nullptr);
    // The table has five entries for four objects. Index 4 must be refused although entry 4
    // exists, because its range would end at an entry 5 that does not.
    for (int32_t index : {4, 5, -1}) {
        EXPECT_FALSE(set.Lookup(index, query)) << index;
        EXPECT_EQ(query.count, 0);
        EXPECT_EQ(query.boxes, nullptr);
        EXPECT_FLOAT_EQ(query.MinDistance({0, 0, 0}), 2000000.0f);
    }
    EXPECT_FLOAT_EQ(objBOX_HULL_QUERY().MinDistance({1, 2, 3}), 2000000.0f);

    // The flat triangle at the origin, seen from 7 above its plane.
    EXPECT_NEAR(set.ObjectDistance(&first.node, {1, 1, 7}), 7.0f, 0.05f);
    // The point (21, 1, 0) lies on the long side of the triangle with its corner at (20, 0, 0), so
    // a probe 3 below it is 3 away. The tolerance leaves room for quantisation.
    EXPECT_NEAR(set.ObjectDistance(&last.node, {21, 1, -3}), 3.0f, 0.05f);
    EXPECT_FLOAT_EQ(set.ObjectDistance(nullptr, {0, 0, 0}), 2000000.0f);

    // A set that holds boxes is not built again.
    HullMesh other(HullRow(5));
    m3dOBJECT* others[] = {&other.node};
    // This call does nothing: the count stays 4 instead of becoming 1. Whoever wants a set for
    // other objects has to call Clear first, as done next.
    set.Build(kHullLevel, 1, others);
    EXPECT_EQ(set.GetObjectCount(), 4);
    set.Clear();
    EXPECT_EQ(set.GetObjectCount(), 0);
    EXPECT_EQ(set.GetBoxCount(), 0);
    set.Build(kHullLevel, 1, others);
    EXPECT_EQ(set.GetBoxCount(), 5);
}

TEST(BoxHullSet, DistanceFromCameraSkipsBoxesOutOfView)
{
    // The long side of this triangle passes through (0, 0, -20), which makes the distance from the
    // origin exactly 20.
    HullMesh ahead({HullTriAt({-1, -1, -20}, 2)}, 0);
    m3dOBJECT* objects[] = {&ahead.node};
    objBOX_HULL_SET set;
    set.Build(kHullLevel, 1, objects);
    objBOX_HULL_QUERY query;
    ASSERT_TRUE(set.Lookup(0, query));

    m3dCAMERA camera;   // at the origin looking along -z
    camera.BuildFrustum();
    EXPECT_NEAR(query.MinDistanceFromCamera(camera), 20.0f, 0.05f);
    camera.SetDirection({0, 0, 1});
    // The frustum is built again after the turn so that the view test uses the new direction.
    camera.BuildFrustum();
    EXPECT_FLOAT_EQ(query.MinDistanceFromCamera(camera), 2000000.0f);
    // The camera has only turned, not moved, so the distance that ignores the view is still 20.
    EXPECT_NEAR(query.MinDistance(camera.GetPosition()), 20.0f, 0.05f);
}

namespace {

// A set of three objects (one of them without boxes) saved in the given
// byte order.
struct HullCacheFixture {
    objBOX_HULL_SET set;
    std::vector<uint8_t> bytes;

    // Pass 0 or fioFLAG_SWAP, and load the bytes with the same value. The meshes and the file are
    // locals of this constructor, while the set and the copied bytes are used long after it, so
    // neither may depend on them.
    explicit HullCacheFixture(uint32_t swap)
    {
        HullMesh a(HullRow(4), 0), b({}, 1), c({HullTriAt({0, 0, 50}, 7)}, 2);
        m3dOBJECT* objects[] = {&a.node, &b.node, &c.node};
        set.Build(kHullLevel, 3, objects);
        fioFILE_MEM file;
        file.OpenWrite(0, fioFLAG_WRITE | swap);
        EXPECT_TRUE(set.Save(file));
        bytes.assign(file.GetBuffer(), file.GetBuffer() + file.GetSize());
    }
};

// The bytes are taken by value, so the file works on a private copy and the caller's saved image
// can be reused for the next case.
bool HullLoad(objBOX_HULL_SET& set, std::vector<uint8_t> bytes, uint32_t swap = 0)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    return set.Load(file);
}

// Writes in the machine's own byte order, which suits only images saved without the swap flag.
void HullPut32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

}   // namespace

TEST(BoxHullCache, SavedSetLoadsBackTheSame)
{
    for (uint32_t swap : {0u, uint32_t(fioFLAG_SWAP)}) {
        HullCacheFixture saved(swap);
        // A build marks the set as new and a successful save takes the mark away.
        EXPECT_FALSE(saved.set.IsNewBuild());
        // 24 bytes of bounds, 4 + 4 x 4 of start table, 4 + 5 x 24 of boxes.
        EXPECT_EQ(saved.bytes.size(), size_t(24 + 20 + 4 + 5 * 24));
        objBOX_HULL_SET loaded;
        ASSERT_TRUE(HullLoad(loaded, saved.bytes, swap));
        EXPECT_FALSE(loaded.IsNewBuild());
        EXPECT_EQ(HullStarts(loaded), HullStarts(saved.set));
        EXPECT_EQ(HullStarts(loaded), (std::vector<int32_t>{0, 4, 4, 5}));
        EXPECT_TRUE(HullSameBoxes(loaded, saved.set));
        EXPECT_EQ(std::memcmp(&loaded.GetBounds(), &saved.set.GetBounds(), sizeof(m3dBOX)), 0);
        // Loading reserves exactly what the file holds, four table entries and five boxes, with no
        // spare room.
        EXPECT_EQ(loaded.GetStartTable().Capacity(), 4);
        EXPECT_EQ(loaded.GetBoxes().Capacity(), 5);
        objBOX_HULL_QUERY a, b;
        for (int32_t i = 0; i < 3; ++i) {
            saved.set.Lookup(i, a);
            loaded.Lookup(i, b);
            // Exact equality is fair here, because both sets decode the same stored boxes within
            // the same bounds.
            for (const m3dV& p : {m3dV{0, 0, 0}, m3dV{33, -4, 2}, m3dV{3, 3, 60}})
                EXPECT_EQ(a.MinDistance(p), b.MinDistance(p));
        }
    }
    // An empty set (never built) loads back empty.
    objBOX_HULL_SET empty, loaded;
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE);
    ASSERT_TRUE(empty.Save(file));
    EXPECT_TRUE(HullLoad(loaded, std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize())));
    EXPECT_EQ(loaded.GetObjectCount(), 0);
}

TEST(BoxHullCache, SaveReportsWriteErrors)
{
    HullMesh mesh(HullRow(2));
    m3dOBJECT* objects[] = {&mesh.node};
    objBOX_HULL_SET set;
    set.Build(kHullLevel, 1, objects);
    // A fixed buffer too small for the set.
    std::vector<uint8_t> room(40);
    // Two boxes need 24 + 12 + 4 + 48 = 88 bytes. The bounds, the table and the box count fill the
    // 40 bytes exactly, so it is the boxes that fail to fit.
    fioFILE_MEM file;
    file.OpenBuffer(room.data(), int32_t(room.size()), fioFLAG_WRITE);
    EXPECT_FALSE(set.Save(file));
    // The mark stays after a failed save, so the set still counts as not yet stored.
    EXPECT_TRUE(set.IsNewBuild());
}

TEST(BoxHullCache, HostileFilesAreRefusedAndLeaveTheSetEmpty)
{
    const HullCacheFixture saved(0);
    const std::vector<uint8_t>& good = saved.bytes;
    // The bounds take bytes 0 to 23, the start count 24 to 27, the four entries 28 to 43 and the
    // box count 44 to 47; the boxes follow, up to byte 167.
    const size_t n = 24, starts = 28, m = 44;   // offsets of the counts and the table
    // Each image made this way differs from a valid one in a single 32-bit value, so a refusal can
    // be traced to that value.
    auto with = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        HullPut32(b, at, value);
        return b;
    };
    // The good table is 0, 4, 4, 5. Putting 4 in its last entry leaves the fifth box unowned, and
    // 6 in its second exceeds the 4 after it. The box count 0x40000000 times 24 bytes wraps to 0
    // in 32 bits, so a size check has to hold without relying on that product.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"negative start count", with(n, -1)},
        {"huge start count", with(n, 0x7FFFFFFF)},
        {"start count past the boxes", with(n, 60)},
        {"negative box count", with(m, -4)},
        {"huge box count", with(m, 0x40000000)},
        {"box count below the table's end", with(m, 4)},
        {"table ends below the box count", with(starts + 12, 4)},
        {"table not ascending", with(starts + 4, 6)},
        {"table starts below zero", with(starts, -1)},
        {"no table but boxes",
         [&] {
             // The image has a table count of 0, a box count of 1 and 24 bytes for that box. Its
             // length is consistent, so the refusal must come from a box that no object owns.
             std::vector<uint8_t> b(good.begin(), good.begin() + 24);
             for (int32_t v : {0, 1})
                 b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
             b.insert(b.end(), 24, 0);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        objBOX_HULL_SET set;
        // The set is filled first, so the zero counts below show that a refused load empties it
        // and does not merely leave it untouched.
        ASSERT_TRUE(HullLoad(set, good));
        EXPECT_FALSE(HullLoad(set, c.bytes)) << c.what;
        EXPECT_EQ(set.GetObjectCount(), 0) << c.what;
        EXPECT_EQ(set.GetBoxCount(), 0) << c.what;
    }
    // Every truncation fails.
    for (size_t length = 0; length < good.size(); ++length) {
        // Lengths run from 0 to 167, cutting the image inside every field; the full 168 bytes are
        // left out because they load.
        objBOX_HULL_SET set;
        EXPECT_FALSE(HullLoad(set, std::vector<uint8_t>(good.begin(), good.begin() + long(length)))) << length;
        EXPECT_EQ(set.GetBoxCount(), 0);
    }
    // A read error raised before the set refuses it too.
    objBOX_HULL_SET set;
    std::vector<uint8_t> bytes = good;
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    // The data is complete and valid, so the error flag alone has to cause the refusal.
    file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
    EXPECT_FALSE(set.Load(file));
}

TEST(BoxHullCache, RefusedLoadLetsTheCallerRebuild)
{
    HullCacheFixture saved(0);
    objBOX_HULL_SET set;
    ASSERT_TRUE(HullLoad(set, saved.bytes));
    std::vector<uint8_t> bad = saved.bytes;
    // One byte less leaves the last box incomplete, although both counts and the table are still
    // sound.
    bad.resize(bad.size() - 1);
    ASSERT_FALSE(HullLoad(set, bad));
    HullMesh mesh(HullRow(3));
    m3dOBJECT* objects[] = {&mesh.node};
    // Build skips a set that holds boxes, so this works only because the refused load emptied it;
    // otherwise the table would still read 0, 4, 4, 5.
    set.Build(kHullLevel, 1, objects);
    EXPECT_EQ(HullStarts(set), (std::vector<int32_t>{0, 3}));
}

TEST(BoxHullSet, ProcessWideSetIsOne)
{
    EXPECT_NE(objGetBoxHullSet(), nullptr);
    // Repeated calls return the same pointer, so all callers share one set, and a Build or Clear
    // by one is seen by the others.
    EXPECT_EQ(objGetBoxHullSet(), objGetBoxHullSet());
}
