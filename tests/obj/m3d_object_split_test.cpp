/*
 * Exercises the cutting of m3dOBJECT meshes by space, by volumes and by batch, along with face
 * removal, face extraction and tree collapse. The tests build a node from loose triangles that
 * share no vertices, fill an objSPLIT_PARAMS where one is needed, run one operation and then
 * inspect the node and its direct children. Since vertex counts must stay at three per face and a
 * face's first corner records where it was placed, results can be traced back to source faces. A
 * successful split empties the source node and hangs the pieces under it, so the root owns
 * everything the tests look at.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_split_params.h"

namespace {

// Frees a root together with its descendants, so a failed ASSERT that leaves a test early still
// releases the pieces made by a split. Raw child pointers taken from the tree are valid only while
// this owner lives.
struct SPLIT_TREE_DELETER {
    void operator()(m3dOBJECT* root) const { m3dOBJECT::DeleteTree(root); }
};
using SPLIT_TREE = std::unique_ptr<m3dOBJECT, SPLIT_TREE_DELETER>;

// A node named "obj" with one face per entry of corners (three vertices of
// its own each) and the given parts over consecutive faces (one part over
// everything when empty).
SPLIT_TREE SplitMakeNode(const std::vector<std::array<m3dV, 3>>& corners, const std::vector<int32_t>& parts = {})
{
    SPLIT_TREE node(m3dOBJECT::Create());
    node->SetName("obj");
    const int32_t faces = int32_t(corners.size());
    node->CreateGeometry();
    node->ResizePositions(faces * 3);
    node->ResizeFaces(faces);
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            // Face f owns vertices 3f to 3f + 2, so face 2 uses 6, 7 and 8. With nothing shared,
            // dropping a face must drop exactly three vertices.
            node->SetFaceVertexIndex(f, c, 3 * f + c);
            node->SetVertex(3 * f + c, corners[size_t(f)][size_t(c)]);
        }
    // The sizes must add up to the number of corner entries, because nothing here checks it. Sizes
    // {2, 1, 2} give parts starting at faces 0, 2 and 3; the casts to uint16_t below limit a test
    // mesh to 65535 faces.
    const std::vector<int32_t> sizes = parts.empty() ? std::vector<int32_t>{faces} : parts;
    m3dGEOM_PARTS* table = node->NewParts();
    table->Resize(int32_t(sizes.size()));
    int32_t first = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        table->items[i]->firstFace = uint16_t(first);
        table->items[i]->faceCount = uint16_t(sizes[i]);
        first += sizes[i];
    }
    // Comes last, when the face indices and the part table are both filled in.
    node->UpdatePartVertexRanges();
    return node;
}

// A small triangle whose centre lies close to (x, y, z).
std::array<m3dV, 3> SplitSmallFace(float x, float y, float z)
{
    // The first corner is exactly (x, y, z), which lets tests recognise a face by it. The centre
    // lies a third of 0.1, about 0.033, further along x and z.
    return {m3dV{x, y, z}, m3dV{x + 0.1f, y, z}, m3dV{x, y, z + 0.1f}};
}

// Walks the direct children in sibling order and does not descend, so deeper levels need another
// call. The pointers are borrowed from the tree.
std::vector<m3dOBJECT*> SplitChildren(const m3dOBJECT& node)
{
    std::vector<m3dOBJECT*> out;
    for (m3dOBJECT* c = node.firstChild; c; c = node.NextChild(c))
        out.push_back(c);
    return out;
}

// The grid covers 0 to size in x and z, with a single cell in y from -10 to 10. The face limit is
// far above any mesh here, so a cut comes from the grid alone unless a test lowers it.
objSPLIT_PARAMS SplitSpaceParams(float size, int32_t cellsX, int32_t cellsZ)
{
    objSPLIT_PARAMS params;
    params.maxCellFaces = 1000000;
    params.grid.cells[0] = cellsX;
    params.grid.cells[1] = 1;
    params.grid.cells[2] = cellsZ;
    params.grid.min = {0, -10, 0};
    params.grid.max = {size, 10, size};
    // Must follow the cell counts and bounds it depends on: size 400 with 4 cells along x makes
    // cells 100 wide.
    params.grid.UpdateCellSize();
    return params;
}

// Matches on the exact, case-sensitive name. It serves both as the skip test given to Split and as
// the choice of nodes for CollapseTree to dissolve.
class SPLIT_BY_NAME : public objOBJECT_TEST {
public:
    explicit SPLIT_BY_NAME(std::string n) : name(std::move(n)) {}
    bool Test(m3dOBJECT* object) const override { return name == object->GetName(); }
    std::string name;
};

TEST(M3dSplitBySpace, CutsOnlyObjectsLargeForTheirFaceCount)
{
    struct CASE {
        float length;
        bool cut;
    };
    for (const CASE& c : {CASE{40, false}, CASE{250, true}}) {
        SCOPED_TRACE(c.length);
        std::vector<std::array<m3dV, 3>> faces;
        // Both cases have 1201 faces, so the stretch along x is the sole difference: 40 units
        // leaves the object whole, 250 gets it cut.
        for (int32_t f = 0; f < 1201; ++f)
            faces.push_back(SplitSmallFace(c.length * float(f) / 1201.0f, 0, 1));
        SPLIT_TREE node = SplitMakeNode(faces);
        const objSPLIT_PARAMS params = SplitSpaceParams(400, 4, 1);
        ASSERT_TRUE(node->Split(params, nullptr));
        // Leaving the object whole still counts as success, so Split's return value cannot tell a
        // caller whether children were made.
        if (!c.cut) {
            EXPECT_EQ(node->faceCount, 1201);
            EXPECT_EQ(node->firstChild, nullptr);
            continue;
        }
        // Cells 100 wide: three of them hold faces.
        const std::vector<m3dOBJECT*> children = SplitChildren(*node);
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(node->faceCount, 0);
        EXPECT_EQ(node->GetDesc(), nullptr);
        EXPECT_EQ(std::string(children[0]->GetName()), "obj_$s1");
        EXPECT_EQ(std::string(children[2]->GetName()), "obj_$s3");
        EXPECT_EQ(children[0]->faceCount + children[1]->faceCount + children[2]->faceCount, 1201);
        EXPECT_EQ(children[0]->vertexCount, children[0]->faceCount * 3);
        EXPECT_TRUE(children[0]->GetLocal().IsIdentity());
        m3dV v;
        ASSERT_TRUE(children[1]->GetVertex(0, v));
        // The bound is 99 rather than 100 because faces are sorted by centre: one centred just
        // past 100 can have its first corner slightly below it.
        EXPECT_GE(v.x, 99.0f);
    }
}

TEST(M3dSplitBySpace, NarrowsTheGridWhileEveryFaceIsInOneCell)
{
    // Faces along x in 0 .. 400 of a 1000 x 1000 grid of one cell: the grid
    // narrows (z, x, z) until cells of 250 along x separate them.
    std::vector<std::array<m3dV, 3>> faces;
    for (int32_t f = 0; f < 1300; ++f)
        faces.push_back(SplitSmallFace(400.0f * float(f) / 1300.0f, 0, 1));
    SPLIT_TREE node = SplitMakeNode(faces);
    objSPLIT_PARAMS params = SplitSpaceParams(1000, 1, 1);
    ASSERT_TRUE(node->Split(params, nullptr));
    const std::vector<m3dOBJECT*> children = SplitChildren(*node);
    ASSERT_EQ(children.size(), 2u);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t v = 0; v < children[size_t(i)]->vertexCount; v += 3) {
            m3dV p;
            ASSERT_TRUE(children[size_t(i)]->GetVertex(v, p));
            // Stepping by three visits one corner per face. No face straddles the border: face 812
            // starts at 249.85 with its centre at 249.88, and face 813 starts at 250.15, so corner
            // and centre agree on the side.
            EXPECT_EQ(p.x >= 250.0f, i == 1) << p.x;
        }
    // The caller's grid is left as it was.
    EXPECT_EQ(params.grid.cells[0], 1);
    EXPECT_EQ(params.grid.max.x, 1000.0f);
}

TEST(M3dSplitBySpace, FacesWithOneCentreEndInOneChild)
{
    // Large identical faces: their centres never separate, so the narrowing
    // stops and they stay together even above maxCellFaces.
    std::vector<std::array<m3dV, 3>> faces(1300, {m3dV{0, 0, 0}, m3dV{300, 0, 0}, m3dV{0, 0, 300}});
    // Each face has its centre at (100, 0, 100), inside the first 500 by 500 cell. However far the
    // grid narrows, that point stays in one cell, so without a stop the narrowing would never end.
    SPLIT_TREE node = SplitMakeNode(faces);
    objSPLIT_PARAMS params = SplitSpaceParams(1000, 2, 2);
    params.maxCellFaces = 100;
    ASSERT_TRUE(node->Split(params, nullptr));
    const std::vector<m3dOBJECT*> children = SplitChildren(*node);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->faceCount, 1300);
    // The child holds 1300 faces against a limit of 100, yet it is not cut again.
    EXPECT_EQ(children[0]->firstChild, nullptr);
}

// The mesh has 1300 faces stretched over 1300 units, more than enough to be cut, so only the flag
// or the skip test keeps it whole. Both calls return true.
TEST(M3dSplit, DisabledOrSkippedLeavesTheObject)
{
    std::vector<std::array<m3dV, 3>> faces;
    for (int32_t f = 0; f < 1300; ++f)
        faces.push_back(SplitSmallFace(float(f), 0, 1));
    SPLIT_TREE node = SplitMakeNode(faces);
    objSPLIT_PARAMS params = SplitSpaceParams(2000, 4, 1);
    params.disabled = 1;
    EXPECT_TRUE(node->Split(params, nullptr));
    // Cleared so that the next call gets as far as the skip test.
    params.disabled = 0;
    const SPLIT_BY_NAME skip("obj");
    EXPECT_TRUE(node->Split(params, &skip));
    EXPECT_EQ(node->faceCount, 1300);
    EXPECT_EQ(node->firstChild, nullptr);
}

// Faces in three volumes (boxes along x) in the given group sizes.
SPLIT_TREE SplitVolumeNode(const std::vector<int32_t>& groups)
{
    // Group g sits at x = 10g + 1, that is 1, 11 and 21, inside boxes that start at 0, 10 and 20.
    // A test that supplies fewer boxes leaves the later groups in no volume.
    std::vector<std::array<m3dV, 3>> faces;
    for (size_t g = 0; g < groups.size(); ++g)
        for (int32_t f = 0; f < groups[g]; ++f)
            faces.push_back(SplitSmallFace(float(g) * 10.0f + 1.0f, 0, 1));
    return SplitMakeNode(faces);
}

TEST(M3dSplitByVolumes, GroupsJoinUpToTheLimit)
{
    const objSPLIT_BOX_VOLUME boxes[3] = {
        {{0, -1, 0}, {5, 1, 5}}, {{10, -1, 0}, {15, 1, 5}}, {{20, -1, 0}, {25, 1, 5}}};
    const objSPLIT_VOLUME* const volumes[3] = {&boxes[0], &boxes[1], &boxes[2]};
    struct CASE {
        std::vector<int32_t> groups;
        bool merge;
        std::vector<int32_t> children;
    };
    // The limit of 100 is not a hard cap. In the first case 40 and 30 join to 70, which stays
    // apart from the 500; in the second 10 and 10 make 20, which is small enough to be joined to
    // the 500 anyway, giving 520. Without merging each volume keeps its own child.
    const CASE cases[] = {
        {{40, 30, 500}, true, {70, 500}},
        {{10, 10, 500}, true, {520}},
        {{40, 30, 500}, false, {40, 30, 500}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.groups) + (c.merge ? " merged" : ""));
        SPLIT_TREE node = SplitVolumeNode(c.groups);
        objSPLIT_PARAMS params;
        params.splitByVolumes = 1;
        params.mergeGroups = c.merge ? 1 : 0;
        params.groupFaceLimit = 100;
        params.volumeCount = 3;
        params.volumes = volumes;
        ASSERT_TRUE(node->Split(params, nullptr));
        const std::vector<m3dOBJECT*> children = SplitChildren(*node);
        ASSERT_EQ(children.size(), c.children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->faceCount, c.children[i]);
            // Volume pieces are numbered from 1 in child order, with the suffix "_s" where the
            // space split uses "_$s".
            EXPECT_EQ(std::string(children[i]->GetName()), "obj_s" + std::to_string(i + 1));
        }
        EXPECT_EQ(node->faceCount, 0);
    }
}

// With mergeGroups the faces in no volume take their nearest neighbour's
// volumes: the 500 faces beside volume 1 join its 30 (one set of 530, then
// one child with the 40 of volume 0), where without the visibility masks'
// reassignment they would stay a group of their own (children 70 and 500).
TEST(M3dSplitByVolumes, FacesInNoVolumeJoinTheirNearestGroupWhenMerging)
{
    // The third group, at x = 21, is outside both boxes. It is 10 units from the group at 11 and
    // 20 from the one at 1, so it takes volume 1.
    const objSPLIT_BOX_VOLUME boxes[2] = {{{0, -1, 0}, {5, 1, 5}}, {{10, -1, 0}, {15, 1, 5}}};
    const objSPLIT_VOLUME* const volumes[2] = {&boxes[0], &boxes[1]};
    SPLIT_TREE node = SplitVolumeNode({40, 30, 500});
    objSPLIT_PARAMS params;
    params.splitByVolumes = 1;
    params.mergeGroups = 1;
    params.groupFaceLimit = 100;
    params.volumeCount = 2;
    params.volumes = volumes;
    ASSERT_TRUE(node->Split(params, nullptr));
    const std::vector<m3dOBJECT*> children = SplitChildren(*node);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->faceCount, 570);
}

TEST(M3dSplitByVolumes, FailedExtractionStopsWithFalse)
{
    const objSPLIT_BOX_VOLUME box({0, -1, 0}, {5, 1, 5});
    const objSPLIT_VOLUME* const volumes[1] = {&box};
    SPLIT_TREE node = SplitVolumeNode({3, 4});
    // Compaction refuses such a node, so every extraction fails.
    node->flags |= m3dOBJ_HIDDEN_STATS;
    objSPLIT_PARAMS params;
    params.volumeCount = 1;
    params.volumes = volumes;
    // A failure must cost no geometry: the node keeps all 3 + 4 faces and gains no child.
    EXPECT_FALSE(node->SplitByVolumes(params));
    EXPECT_EQ(node->firstChild, nullptr);
    EXPECT_EQ(node->faceCount, 7);
}

TEST(M3dSplitByVolumes, ChildrenAreCutByBatchWhenAsked)
{
    const objSPLIT_BOX_VOLUME box({0, -1, 0}, {5, 1, 5});
    const objSPLIT_VOLUME* const volumes[1] = {&box};
    // All five faces lie in the one box, so the volume step yields a single child; the parts of 2
    // and 3 faces then divide that child one level further down.
    std::vector<std::array<m3dV, 3>> faces(5, SplitSmallFace(1, 0, 1));
    SPLIT_TREE node = SplitMakeNode(faces, {2, 3});
    objSPLIT_PARAMS params;
    params.splitByBatch = 1;
    params.volumeCount = 1;
    params.volumes = volumes;
    ASSERT_TRUE(node->SplitByVolumes(params));
    const std::vector<m3dOBJECT*> children = SplitChildren(*node);
    ASSERT_EQ(children.size(), 1u);
    const std::vector<m3dOBJECT*> batches = SplitChildren(*children[0]);
    ASSERT_EQ(batches.size(), 2u);
    // Batch suffixes count from 0, unlike the volume suffixes, and are appended to the name the
    // child already has.
    EXPECT_EQ(std::string(batches[0]->GetName()), "obj_s1_$p0");
    EXPECT_EQ(std::string(batches[1]->GetName()), "obj_s1_$p1");
    EXPECT_EQ(batches[1]->faceCount, 3);
}

TEST(M3dRemoveFaces, ShiftsBatchesAndDropsEmptiedOnes)
{
    struct CASE {
        std::vector<uint8_t> marks;
        std::vector<std::pair<int32_t, int32_t>> parts;   // first face, face count
        std::vector<float> firstY;                        // y of each kept face's first corner
    };
    // A nonzero mark removes the face. In the second case the parts of 2, 1 and 2 faces lose faces
    // 0, 2 and 4: the middle part empties and is dropped, and the last one now starts at face 1
    // with one face.
    const CASE cases[] = {
        {{0, 0, 1, 0, 0}, {{0, 2}, {2, 2}}, {0, 1, 3, 4}},
        {{1, 0, 1, 0, 1}, {{0, 1}, {1, 1}}, {1, 3}},
        {{0, 0, 0, 0, 0}, {{0, 2}, {2, 1}, {3, 2}}, {0, 1, 2, 3, 4}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.marks));
        std::vector<std::array<m3dV, 3>> faces;
        for (int32_t f = 0; f < 5; ++f)
            faces.push_back(SplitSmallFace(0, float(f), 0));
        SPLIT_TREE node = SplitMakeNode(faces, {2, 1, 2});
        ASSERT_TRUE(node->RemoveFaces(c.marks.data(), true));
        ASSERT_EQ(node->faceCount, int32_t(c.firstY.size()));
        EXPECT_EQ(node->vertexCount, 3 * node->faceCount);
        const m3dGEOM_PARTS* parts = node->GetParts();
        ASSERT_NE(parts, nullptr);
        ASSERT_EQ(parts->count, c.parts.size());
        for (size_t p = 0; p < c.parts.size(); ++p) {
            EXPECT_EQ(parts->items[p]->firstFace, c.parts[p].first);
            EXPECT_EQ(parts->items[p]->faceCount, c.parts[p].second);
        }
        for (size_t f = 0; f < c.firstY.size(); ++f) {
            m3dV corners[3];
            m3dV normal;
            ASSERT_TRUE(node->GetFaceVerts(int32_t(f), corners, normal, false));
            // Each face was built with its own index as y, so this shows which source faces
            // survived and that they kept their order.
            EXPECT_EQ(corners[0].y, c.firstY[f]);
        }
    }
}

TEST(M3dRemoveFaces, RemovingEveryFaceReleasesTheGeometry)
{
    std::vector<std::array<m3dV, 3>> faces(3, SplitSmallFace(0, 0, 0));
    SPLIT_TREE node = SplitMakeNode(faces);
    const uint8_t all[3] = {1, 1, 1};
    ASSERT_TRUE(node->RemoveFaces(all, true));
    EXPECT_EQ(node->faceCount, 0);
    EXPECT_EQ(node->vertexCount, 0);
    // The node itself survives with no geometry description, so code that removes faces has to
    // allow for a null GetDesc afterwards.
    EXPECT_EQ(node->GetDesc(), nullptr);
}

TEST(M3dExtractFaces, CopiesTheMarkedFacesAndLeavesTheSource)
{
    std::vector<std::array<m3dV, 3>> faces;
    for (int32_t f = 0; f < 4; ++f)
        faces.push_back(SplitSmallFace(0, float(f), 0));
    SPLIT_TREE node = SplitMakeNode(faces, {1, 3});
    node->AllocWorldMatrix().SetTranslation(5, 6, 7);
    uint8_t marks[4] = {1, 0, 0, 1};
    // The caller owns the returned node, which is not linked under the source. Faces 0 and 3 come
    // from different parts, so the copy has two parts of one face each and 2 x 3 vertices.
    std::unique_ptr<m3dOBJECT, SPLIT_TREE_DELETER> part(node->ExtractFaces(marks, true));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->faceCount, 2);
    EXPECT_EQ(part->vertexCount, 6);
    // The source's world translation turns up as the copy's local one, which keeps the detached
    // piece in the same place.
    EXPECT_EQ(part->GetLocal().m[3][0], 5.0f);
    EXPECT_EQ(part->GetParts()->count, 2);
    EXPECT_EQ(node->faceCount, 4);
    // The marks go in through a writable array but must come back unchanged, so that the same
    // array can still describe the source's faces.
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 0);
}

TEST(M3dCollapseTree, ChildrenMoveToTheParentWithCombinedMatrices)
{
    SPLIT_TREE root(m3dOBJECT::Create());
    auto add = [](m3dOBJECT* parent, const char* name, float x, float y) {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->AllocLocalMatrix().SetTranslation(x, y, 0);
        m3dOBJECT::LinkToParent(o, parent);
        return o;
    };
    m3dOBJECT* a = add(root.get(), "gone", 1, 0);
    m3dOBJECT* b = add(a, "b", 0, 2);
    m3dOBJECT* inner = add(a, "gone", 0, 0);
    add(inner, "c", 0, 0);
    add(root.get(), "d", 3, 0);
    root->SetName("gone");
    // The root matches the name too but is kept, since its children need somewhere to go. Nested
    // matches dissolve as well, which brings c up two levels.
    root->CollapseTree(SPLIT_BY_NAME("gone"));
    std::vector<std::string> names;
    for (m3dOBJECT* c : SplitChildren(*root))
        names.push_back(c->GetName());
    // Promoted nodes land after the children that were already there, so d comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b", "c"}));
    EXPECT_EQ(std::string(root->GetName()), "gone");
    // The offset (1, 0) of the dissolved parent is combined with b's own (0, 2) to give (1, 2), so
    // b does not move in the world. The pointer b still works because the node is relinked, not
    // copied.
    EXPECT_EQ(b->GetLocal().m[3][0], 1.0f);
    EXPECT_EQ(b->GetLocal().m[3][1], 2.0f);
    EXPECT_EQ(m3dOBJECT::CountNodes(root.get()), 4);
}

}   // namespace
