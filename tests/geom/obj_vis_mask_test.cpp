// Visibility masks over split volumes, the null-mask reassignment and the
// size subdivision of faces and objects.
#include "engine/geom/obj_vis_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/colgeom/cgm_pass_timer.h"
#include "engine/geom/obj_geom_accum.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/dbg_debug.h"

namespace {

using VmBoxVolume = objSPLIT_BOX_VOLUME;

// Loose triangles: each face a small triangle at its given origin.
struct VmMesh {
    std::vector<m3dV> positions;
    std::vector<int32_t> indices;

    void Add(m3dV o, float size = 1.0f)
    {
        const int32_t base = int32_t(positions.size());
        positions.push_back(o);
        positions.push_back({o.x + size, o.y, o.z});
        positions.push_back({o.x, o.y, o.z + size});
        for (int32_t c = 0; c < 3; ++c)
            indices.push_back(base + c);
    }
    int32_t Faces() const { return int32_t(indices.size() / 3); }
};

bool VmMaskBit(const dsBIT_ARRAY& m, int bit) { return bit < 32 * m.GetWordCount() && m.TestBit(bit); }

std::vector<std::string> gVmPrints;
// Keeps the subdivision reports (other passes print too).
void VmPrintSink(const char* text)
{
    if (std::string(text).rfind("[DBG] SUBD", 0) == 0)
        gVmPrints.push_back(text);
}

TEST(VisMask, OneVolumeHoldingEveryVertexGivesOneGroup)
{
    VmMesh mesh;
    for (int i = 0; i < 7; ++i)
        mesh.Add({float(i), 0, float(i % 3)});
    VmBoxVolume all({-100, -100, -100}, {100, 100, 100});
    const objSPLIT_VOLUME* volumes[] = {&all};
    dsVECTOR<dsBIT_ARRAY> masks;
    ASSERT_TRUE(ComputeVisibilityMasks(mesh.positions.data(), int32_t(mesh.positions.size()), mesh.indices.data(),
                                       mesh.Faces(), volumes, 1, true, masks));
    ASSERT_EQ(masks.Count(), 7);
    for (const dsBIT_ARRAY& m : masks) {
        EXPECT_EQ(m.Compare(masks[0]), 0);
        EXPECT_TRUE(VmMaskBit(m, 0));
    }
}

// A face is marked by the first corner found inside; one corner is enough.
TEST(VisMask, AnyCornerInsideSetsTheVolumeBit)
{
    VmMesh mesh;
    mesh.Add({0, 0, 0});      // inside volume 0 only
    mesh.Add({9.5f, 0, 0});   // corner 1 at x 10.5 inside volume 1
    mesh.Add({50, 0, 50});    // in none
    VmBoxVolume a({-1, -1, -1}, {2, 1, 2});
    VmBoxVolume b({10, -1, -1}, {20, 1, 1});
    const objSPLIT_VOLUME* volumes[] = {&a, &b};
    dsVECTOR<dsBIT_ARRAY> masks;
    ASSERT_TRUE(ComputeVisibilityMasks(mesh.positions.data(), int32_t(mesh.positions.size()), mesh.indices.data(),
                                       mesh.Faces(), volumes, 2, false, masks));
    EXPECT_TRUE(VmMaskBit(masks[0], 0));
    EXPECT_FALSE(VmMaskBit(masks[0], 1));
    EXPECT_FALSE(VmMaskBit(masks[1], 0));
    EXPECT_TRUE(VmMaskBit(masks[1], 1));
    EXPECT_FALSE(VmMaskBit(masks[2], 0) || VmMaskBit(masks[2], 1));   // no merge: stays null
}

// Volumes 0-2 hold nothing; volume 3 holds a row of faces near the null face
// and volume 4 a far one. The null face takes its nearest neighbour's mask.
TEST(VisMask, MergeGivesANullFaceItsNearestFacesMask)
{
    VmMesh mesh;
    for (int i = 0; i < 5; ++i)
        mesh.Add({float(2 * i), 0, 0});   // faces 0-4 in volume 3
    mesh.Add({200, 0, 200});              // face 5 in volume 4
    mesh.Add({11, 0, 0.5f});              // face 6 in no volume, beside face 4
    VmBoxVolume empty({1000, 1000, 1000}, {1001, 1001, 1001});
    VmBoxVolume near({-1, -1, -1}, {9.5f, 1, 1.5f});
    VmBoxVolume far({190, -1, 190}, {210, 1, 210});
    const objSPLIT_VOLUME* volumes[] = {&empty, &empty, &empty, &near, &far};
    cgmPASS_TIMER_REGISTRY registry;
    cgmPASS_TIMER timer("Null mask reassign", registry);
    dsVECTOR<dsBIT_ARRAY> masks;
    ASSERT_TRUE(ComputeVisibilityMasks(mesh.positions.data(), int32_t(mesh.positions.size()), mesh.indices.data(),
                                       mesh.Faces(), volumes, 5, true, masks, &timer));
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(masks[f].Compare(masks[0]), 0);
    EXPECT_TRUE(VmMaskBit(masks[6], 3));
    EXPECT_FALSE(VmMaskBit(masks[6], 4));
    EXPECT_EQ(masks[6].Compare(masks[4]), 0);
    EXPECT_EQ(timer.runs, 1);
}

// Several null faces: each takes the mask of the group nearest to it, and a
// face filled on the way does not serve as a candidate of a later one.
TEST(VisMask, ReassignPicksTheNearestGroupPerNullFace)
{
    VmMesh mesh;
    mesh.Add({0, 0, 0});     // 0: bit 0
    mesh.Add({100, 0, 0});   // 1: bit 1
    mesh.Add({0, 0, 100});   // 2: bit 2
    mesh.Add({3, 0, 1});     // 3: null, near face 0
    mesh.Add({97, 0, 2});    // 4: null, near face 1
    mesh.Add({1, 0, 96});    // 5: null, near face 2
    mesh.Add({50, 0, 0});    // 6: null, between 0 and 1, a bit nearer 1
    mesh.positions[size_t(3 * 6)].x = 52;
    dsVECTOR<dsBIT_ARRAY> masks;
    masks.Resize(7, dsBIT_ARRAY(3));
    masks[0].SetBit(0);
    masks[1].SetBit(1);
    masks[2].SetBit(2);
    ReassignNullMasks(mesh.positions.data(), masks, mesh.indices.data());
    const int expected[] = {0, 1, 2, 0, 1, 2, 1};
    for (int f = 0; f < 7; ++f) {
        SCOPED_TRACE(f);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(VmMaskBit(masks[f], b), b == expected[f]);
    }
}

TEST(VisMask, EmptyVolumeListGivesEmptyMasksAndReassignsNothing)
{
    VmMesh mesh;
    for (int i = 0; i < 4; ++i)
        mesh.Add({float(i), 0, 0});
    cgmPASS_TIMER_REGISTRY registry;
    cgmPASS_TIMER timer("Null mask reassign", registry);
    dsVECTOR<dsBIT_ARRAY> masks;
    ASSERT_TRUE(ComputeVisibilityMasks(mesh.positions.data(), int32_t(mesh.positions.size()), mesh.indices.data(),
                                       mesh.Faces(), nullptr, 0, true, masks, &timer));
    ASSERT_EQ(masks.Count(), 4);
    for (const dsBIT_ARRAY& m : masks)
        EXPECT_EQ(m.GetWordCount(), 0);
    EXPECT_EQ(timer.runs, 0);
}

TEST(VisMask, RefusesAnIndexOutsideThePositions)
{
    VmMesh mesh;
    mesh.Add({0, 0, 0});
    mesh.indices[2] = 3;
    VmBoxVolume all({-10, -10, -10}, {10, 10, 10});
    const objSPLIT_VOLUME* volumes[] = {&all};
    dsVECTOR<dsBIT_ARRAY> masks;
    EXPECT_FALSE(ComputeVisibilityMasks(mesh.positions.data(), int32_t(mesh.positions.size()), mesh.indices.data(), 1,
                                        volumes, 1, true, masks));
    EXPECT_EQ(masks.Count(), 0);
}

// --- subdivision ---------------------------------------------------------------

class VisSubdivTest : public ::testing::Test {
protected:
    ~VisSubdivTest() override
    {
        for (m3dOBJECT* o : m_objects)
            m3dOBJECT::Destroy(o);
        dbgSetPrintSink(nullptr);
    }

    // A row of count unit triangles along x, spacing apart, faces untagged.
    static void Row(objGEOM_ACCUM& a, int32_t count, float spacing)
    {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t base = a.positions.Count();
            const float x = float(i) * spacing;
            a.positions.Push({x, 0, 0});
            a.positions.Push({x + 1, 0, 0});
            a.positions.Push({x, 0, 1});
            for (int32_t c = 0; c < 3; ++c)
                a.indices.Push(base + c);
            a.faceTags.Push(-1);
        }
    }

    // A scene object of the row with one part over everything.
    m3dOBJECT* RowObject(int32_t count, float spacing)
    {
        objGEOM_ACCUM a;
        Row(a, count, spacing);
        m3dOBJECT* o = m3dOBJECT::Create();
        o->CreateGeometry();
        o->ResizePositions(a.positions.Count());
        for (int32_t v = 0; v < a.positions.Count(); ++v)
            o->SetVertex(v, a.positions[v]);
        o->ResizeFaces(count);
        for (int32_t f = 0; f < count; ++f)
            for (int32_t c = 0; c < 3; ++c)
                o->SetFaceVertexIndex(f, c, a.indices[3 * f + c]);
        m3dGEOM_PARTS* table = o->NewParts();
        table->Resize(1);
        m3dGEOM_PART& p = *table->items[0];
        p.vertexCount = uint16_t(a.positions.Count());
        p.faceCount = uint16_t(count);
        p.layers.AddNew(vidMTL_BASE, nullptr, 0, nullptr, 0);
        return o;
    }

    static int32_t TotalFaces(const dsVECTOR<m3dOBJECT*>& objects, int32_t from = 0)
    {
        int32_t n = 0;
        for (int32_t i = from; i < objects.Count(); ++i)
            n += objects[i]->faceCount;
        return n;
    }

    static float LargestExtent(const m3dOBJECT& o)
    {
        m3dBOX box;
        box.Reset();
        for (int32_t v = 0; v < o.vertexCount; ++v) {
            m3dV p;
            o.GetVertex(v, p);
            box.AddPoint(p);
        }
        return std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    }

    void Own(const dsVECTOR<m3dOBJECT*>& objects)
    {
        for (m3dOBJECT* o : objects)
            m_objects.push_back(o);
    }

    std::vector<m3dOBJECT*> m_objects;
};

// A limit of 0 or less takes every face at once: one group, so one object
// for a mesh the partitioner keeps whole.
TEST_F(VisSubdivTest, LimitZeroOrLessTakesEveryFaceInOnePass)
{
    for (const float limit : {0.0f, -5.0f}) {
        SCOPED_TRACE(limit);
        objGEOM_ACCUM a;
        Row(a, 20, 10.0f);
        dsVECTOR<int32_t> faces;
        for (int32_t f = 0; f < 20; ++f)
            faces.Push(f);
        dsVECTOR<m3dOBJECT*> out;
        ASSERT_TRUE(SubdivideFaces(faces, a, out, limit));
        Own(out);
        EXPECT_EQ(faces.Count(), 0);
        ASSERT_EQ(out.Count(), 1);
        EXPECT_EQ(out[0]->faceCount, 20);
    }
}

// Faces 10 apart with limit 25: groups of three faces (box 21 wide), each
// within the limit, every face in exactly one group.
TEST_F(VisSubdivTest, GroupsStayWithinTheLimit)
{
    objGEOM_ACCUM a;
    Row(a, 10, 10.0f);
    dsVECTOR<int32_t> faces;
    for (int32_t f = 9; f >= 0; --f)   // out of order: sorted first
        faces.Push(f);
    dsVECTOR<m3dOBJECT*> out;
    ASSERT_TRUE(SubdivideFaces(faces, a, out, 25.0f));
    Own(out);
    ASSERT_EQ(out.Count(), 4);
    EXPECT_EQ(TotalFaces(out), 10);
    for (m3dOBJECT* o : out)
        EXPECT_LE(LargestExtent(*o), 25.0f);
}

// A face larger than the limit on its own is never dropped.
TEST_F(VisSubdivTest, OversizedFacesAreTakenTogetherAtTheEnd)
{
    objGEOM_ACCUM a;
    Row(a, 3, 100.0f);
    dsVECTOR<int32_t> faces;
    for (int32_t f = 0; f < 3; ++f)
        faces.Push(f);
    dsVECTOR<m3dOBJECT*> out;
    ASSERT_TRUE(SubdivideFaces(faces, a, out, 0.5f));
    Own(out);
    EXPECT_EQ(TotalFaces(out), 3);
}

// A face whose corners coincide has a key and a box like any other.
TEST_F(VisSubdivTest, DegenerateFacesAreKept)
{
    objGEOM_ACCUM a;
    Row(a, 4, 10.0f);
    a.positions[4] = a.positions[3];
    a.positions[5] = a.positions[3];
    dsVECTOR<int32_t> faces;
    for (int32_t f = 0; f < 4; ++f)
        faces.Push(f);
    dsVECTOR<m3dOBJECT*> out;
    ASSERT_TRUE(SubdivideFaces(faces, a, out, 15.0f));
    Own(out);
    EXPECT_EQ(TotalFaces(out), 4);
}

// Cutting the first part of an object with two would drop the second
// part's faces: such an object is left whole.
TEST_F(VisSubdivTest, ObjectsWithFacesOutsideTheFirstPartStayWhole)
{
    m3dOBJECT* o = RowObject(10, 10.0f);
    m_objects.push_back(o);
    m3dGEOM_PART& first = *o->GetParts()->items[0];
    first.faceCount = 6;
    first.vertexCount = 18;
    o->GetParts()->Resize(2);
    m3dGEOM_PART& second = *o->GetParts()->items[1];
    second.firstVertex = 18;
    second.vertexCount = 12;
    second.firstFace = 6;
    second.faceCount = 4;
    second.layers.AddNew(vidMTL_BASE, nullptr, 0, nullptr, 0);
    dsVECTOR<m3dOBJECT*> objects;
    objects.Push(o);
    EXPECT_EQ(SubdivideObjects(objects, 0, 25.0f), 0);
    ASSERT_EQ(objects.Count(), 1);
    EXPECT_EQ(objects[0], o);
}

TEST_F(VisSubdivTest, RefusesAFaceTheAccumulatorDoesNotHold)
{
    objGEOM_ACCUM a;
    Row(a, 2, 1.0f);
    dsVECTOR<int32_t> faces;
    faces.Push(0);
    faces.Push(2);
    dsVECTOR<m3dOBJECT*> out;
    EXPECT_FALSE(SubdivideFaces(faces, a, out, 0.0f));
    EXPECT_EQ(out.Count(), 0);
}

TEST_F(VisSubdivTest, AllSmallObjectsStayAndNothingIsReported)
{
    gVmPrints.clear();
    dbgSetPrintSink(VmPrintSink);
    dsVECTOR<m3dOBJECT*> objects;
    for (int i = 0; i < 3; ++i)
        objects.Push(RowObject(4, 2.0f));   // 7 wide
    const std::vector<m3dOBJECT*> before(objects.begin(), objects.end());
    Own(objects);
    EXPECT_EQ(SubdivideObjects(objects, 0, 7.0f), 0);
    EXPECT_EQ(std::vector<m3dOBJECT*>(objects.begin(), objects.end()), before);
    EXPECT_TRUE(gVmPrints.empty());
}

// Objects before first are never looked at; a large one from first on is
// replaced by its pieces (its slot taken by the last object) and reported.
TEST_F(VisSubdivTest, LargeObjectsAreReplacedByTheirPieces)
{
    gVmPrints.clear();
    dbgSetPrintSink(VmPrintSink);
    m3dOBJECT* skipped = RowObject(10, 10.0f);
    m3dOBJECT* large = RowObject(10, 10.0f);
    m3dOBJECT* small = RowObject(2, 1.0f);
    m_objects.push_back(skipped);
    m_objects.push_back(small);
    dsVECTOR<m3dOBJECT*> objects;
    objects.Push(skipped);
    objects.Push(large);
    objects.Push(small);
    EXPECT_EQ(SubdivideObjects(objects, 1, 25.0f), 1);
    ASSERT_EQ(objects.Count(), 6);
    EXPECT_EQ(objects[0], skipped);
    EXPECT_EQ(objects[1], small);
    for (int32_t i = 3; i < objects.Count(); ++i)
        m_objects.push_back(objects[i]);
    m_objects.push_back(objects[2]);
    EXPECT_EQ(TotalFaces(objects, 2), 10);
    for (int32_t i = 2; i < objects.Count(); ++i)
        EXPECT_LE(LargestExtent(*objects[i]), 25.0f);
    ASSERT_EQ(gVmPrints.size(), 1u);
    EXPECT_EQ(gVmPrints[0], "[DBG] SUBD 1 -> 4\n");
}

}   // namespace
