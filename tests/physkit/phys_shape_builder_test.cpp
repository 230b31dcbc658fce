// The shape builder: which objects it accepts, the mesh parts it
// describes, the meshes and trees it builds of them, tree bytes from a
// cache, the dump of a part and the buffers it keeps for tree bytes.
#include "engine/physkit/phys_shape_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "tests/physkit/phys_mesh_fixture.h"

namespace {

// Runs one builder through its whole chain on two small grids that are filled anew for each test.
// Describe turns an object into a part list, the lists go into BuildMeshShape or BuildBodyShape,
// and the tree bytes that one body writes come back through AllocateCodeBuffer and
// MoppCodeFromData. A part points at the object and the material arrays it was described from, so
// these must outlive the list and the shapes checked against them. Code buffers stay counted in
// the builder until ReleasePageBuffers.
class ShapeBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two quads a side give 9 vertices and 8 triangles, three a side give 18 triangles. The
        // sizes differ so that tree code made for one grid cannot fit the other.
        phystest::FillGrid(m_grid, 2, phystest::PLAIN16);
        phystest::FillGrid(m_other, 3, phystest::QUANTISED);
    }
    std::vector<physMESH_PART> Describe(const m3dOBJECT& object, const physMESH_MATERIALS* materials = nullptr)
    {
        std::vector<physMESH_PART> list;
        // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot stand
        // in a function that returns the list. The 7 comes back as the part's flag.
        EXPECT_TRUE(m_builder.DescribeObject(object, list, 7, materials));
        return list;
    }

    physSHAPE_BUILDER m_builder;
    m3dOBJECT m_grid;
    m3dOBJECT m_other;
};

TEST_F(ShapeBuilder, AcceptsCollidableObjectsAndLevelObjectsWhoseRoundedBoxesMeet)
{
    // Set by hand to give the rounding something to act on: the x range stays 0 to 2, while the
    // height 0.4 rounds to 0. A box starting at x = 2.6 rounds to 3 and is apart, one at 2.4
    // rounds to 2 and touches. On the other side, -0.5 rounds to -1 and misses 0, while -0.49
    // rounds to 0 and meets it.
    m_grid.GetDesc()->bounds = m3dBOX{{0, 0, 0}, {2, 0.4f, 2}};
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t hide;
        bool withBox;
        m3dBOX box;
        bool accepted;
    } cases[] = {
        {"collision switched off", 0, m3dHIDE_COLLISION_OFF, false, {}, false},
        {"no box", m3dOBJ_LEVEL_OBJECT, 0, false, {}, true},
        {"not a level object: any box", 0, 0, true, {{50, 50, 50}, {60, 60, 60}}, true},
        {"a level object, boxes apart", m3dOBJ_LEVEL_OBJECT, 0, true, {{2.6f, 0, 0}, {5, 1, 5}}, false},
        {"a level object, rounded boxes touch", m3dOBJ_LEVEL_OBJECT, 0, true, {{2.4f, 0, 0}, {5, 1, 5}}, true},
        {"a half rounds away from zero", m3dOBJ_LEVEL_OBJECT, 0, true, {{-5, -5, -5}, {-0.5f, 1, 1}}, false},
        {"a half below zero meets at -1", m3dOBJ_LEVEL_OBJECT, 0, true, {{-5, -5, -5}, {-0.49f, 1, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_grid.flags = c.flags;
        m_grid.hideFlags = c.hide;
        // Starts at 3 to show that a refusal adds the object's faces to the count instead of
        // setting it: 3 + 8 = 11. An accepted object leaves the 3 alone.
        int32_t rejected = 3;
        std::vector<physMESH_PART> list;
        EXPECT_EQ(m_builder.AddObject(m_grid, c.withBox ? &c.box : nullptr, &rejected, list, 0, nullptr), c.accepted);
        EXPECT_EQ(list.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(rejected, c.accepted ? 3 : 3 + m_grid.faceCount);
    }
}

TEST_F(ShapeBuilder, DescribesAnObjectsMeshWithItsSums)
{
    const std::vector<physMESH_PART> list = Describe(m_grid);
    ASSERT_EQ(list.size(), 1u);
    const physMESH_PART& part = list[0];
    EXPECT_EQ(part.flag, 7u);
    EXPECT_EQ(part.object, &m_grid);
    EXPECT_EQ(part.components, 3);
    EXPECT_EQ(part.vertexCount, 9);
    EXPECT_EQ(part.triangleCount, 8);
    // Grid vertices (x, 0, z) for x, z in 0..2: the sum is 18, the largest 2.
    EXPECT_NEAR(part.vertexSum, 18.0, 1e-9);
    EXPECT_FLOAT_EQ(part.largestCoordinate, 2.0f);
    // The index sum takes the first eight corner indices, not eight faces: all of faces 0 and 1,
    // then two corners of face 2.
    int64_t first8 = 0;
    for (int32_t i = 0; i < 8; ++i)
        first8 += m_grid.GetFaceVertexIndex(i / 3, i % 3);
    EXPECT_EQ(part.indexSum, first8);
    EXPECT_EQ(part.materialIndices, nullptr);

    // An object without geometry is refused, and the list gets no entry for it.
    std::vector<physMESH_PART> none;
    m3dOBJECT empty;
    EXPECT_FALSE(m_builder.DescribeObject(empty, none, 0, nullptr));
    EXPECT_TRUE(none.empty());
}

TEST_F(ShapeBuilder, ZeroObjectsGiveAMeshWithoutSubpartsAndNoTree)
{
    // An empty list still yields a mesh, not null, and asking it for subpart 0 gives a blank one.
    std::unique_ptr<physSHAPE> mesh = m_builder.BuildMeshShape({});
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetKind(), physSHAPE_MESH);
    EXPECT_EQ(mesh->CountParts(), 0);
    EXPECT_EQ(mesh->GetSubpart(0).vertexBase, nullptr);
    // Starts true so that the check below proves BuildMopp writes the flag even when it returns no
    // tree.
    bool used = true;
    EXPECT_EQ(m_builder.BuildMopp(mesh, nullptr, used), nullptr);
    EXPECT_FALSE(used);
}

TEST_F(ShapeBuilder, SubpartsCarryTheirStridesAndMaterials)
{
    // One byte per triangle, enough for the 18 triangles of the larger grid.
    const uint8_t indices[18] = {};
    const uint32_t materials[2] = {0x11223344u, 0x55667788u};
    const physMESH_MATERIALS whole{indices, materials, 2};
    const physMESH_MATERIALS noCount{indices, materials, 0};
    std::vector<physMESH_PART> list = Describe(m_grid, &whole);
    const std::vector<physMESH_PART> second = Describe(m_other, &noCount);
    list.push_back(second[0]);
    std::unique_ptr<physSHAPE> mesh = m_builder.BuildMeshShape(list);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->CountParts(), 2);
    // The part's id is its position in the list.
    EXPECT_EQ(mesh->GetPart(1).id, 1);

    const physMESH_SUBPART a = mesh->GetSubpart(0);
    EXPECT_EQ(a.user, &m_grid);
    EXPECT_EQ(a.vertexStride, 12);
    EXPECT_EQ(a.vertexCount, 9);
    EXPECT_EQ(a.indexBits, 16);
    // Three 16-bit indices make 6 bytes a triangle; three floats make 12 bytes a vertex.
    EXPECT_EQ(a.indexStride, 6);
    EXPECT_EQ(a.triangleCount, 8);
    // The subpart refers to the caller's arrays themselves, which therefore have to stay alive.
    EXPECT_EQ(a.materialIndexBase, indices);
    EXPECT_EQ(a.materialIndexBits, 8);
    EXPECT_EQ(a.materialIndexStride, 1);
    EXPECT_EQ(a.materialBase, materials);
    EXPECT_EQ(a.materialStride, 4);
    EXPECT_EQ(a.materialCount, 2);

    // Materials without a count are none; compact positions are read as floats.
    const physMESH_SUBPART b = mesh->GetSubpart(1);
    EXPECT_EQ(b.materialBase, nullptr);
    EXPECT_EQ(b.materialStride, 0);
    EXPECT_EQ(b.vertexStride, 12);
    EXPECT_EQ(b.triangleCount, 18);
}

TEST_F(ShapeBuilder, TheTreeIsBuiltOrReadFromCodeMadeForTheSameMesh)
{
    bool used = true;
    std::unique_ptr<physSHAPE> built = m_builder.BuildBodyShape(Describe(m_grid), nullptr, used);
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(used);
    EXPECT_EQ(built->GetKind(), physSHAPE_MESH_TREE);
    // The ray goes down inside one triangle, away from edges and diagonals, where a second
    // triangle could count as well.
    EXPECT_EQ(built->CountRayHits(m3dV{0.3f, 1, 0.2f}, m3dV{0.3f, -1, 0.2f}), 1);

    float info[4] = {};
    dsVECTOR<uint8_t> bytes;
    built->WriteAccelData(info, bytes);
    // The builder keeps ownership of this buffer, so the test never frees it; it is the one buffer
    // counted further down.
    uint8_t* buffer = m_builder.AllocateCodeBuffer(bytes.Count());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    std::copy(bytes.Data(), bytes.Data() + bytes.Count(), buffer);
    std::unique_ptr<physMOPP_CODE> code = m_builder.MoppCodeFromData(info, bytes.Count(), buffer);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->info[0], info[0]);

    // The same grid described again matches the code, so the tree is read and the flag turns true.
    std::unique_ptr<physSHAPE> read = m_builder.BuildBodyShape(Describe(m_grid), code.get(), used);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(used);
    EXPECT_EQ(read->CountRayHits(m3dV{1.3f, 1, 1.2f}, m3dV{1.3f, -1, 1.2f}), 1);

    // Code of another mesh: the tree is built.
    std::unique_ptr<physSHAPE> other = m_builder.BuildBodyShape(Describe(m_other), code.get(), used);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(used);

    // A size of zero gives no code, and the count stays at the one buffer allocated before.
    EXPECT_EQ(m_builder.MoppCodeFromData(info, 0, buffer), nullptr);
    EXPECT_EQ(m_builder.CountCodeBuffers(), 1);
    m_builder.ReleasePageBuffers();
    EXPECT_EQ(m_builder.CountCodeBuffers(), 0);
    EXPECT_EQ(m_builder.AllocateCodeBuffer(0), nullptr);
}

TEST_F(ShapeBuilder, ATreeShapeIsNoInputOfBuildMopp)
{
    bool used = false;
    std::unique_ptr<physSHAPE> tree = m_builder.BuildBodyShape(Describe(m_grid), nullptr, used);
    ASSERT_NE(tree, nullptr);
    // BuildMopp takes the caller's pointer by reference, so the test checks that a refused shape
    // is still there afterwards.
    const physSHAPE* before = tree.get();
    EXPECT_EQ(m_builder.BuildMopp(tree, nullptr, used), nullptr);
    EXPECT_EQ(tree.get(), before);
    std::unique_ptr<physSHAPE> none;
    EXPECT_EQ(m_builder.BuildMopp(none, nullptr, used), nullptr);
}

TEST_F(ShapeBuilder, DumpsAPartWithoutAddresses)
{
    const uint8_t indices[8] = {};
    const uint8_t materials[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    const physMESH_MATERIALS some{indices, materials, 2};
    std::vector<physMESH_PART> list = Describe(m_grid, &some);
    dsVECTOR<uint8_t> out;
    m_builder.DumpMeshPart(out, list[0]);
    // The 9 vertices, the 8 triangles and the material count 2 come first, then two of the
    // material bytes, 9 and 8. No pointer value appears, so the dump is the same from run to run.
    const std::vector<uint8_t> want = {9, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 9, 8};
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Count()), want);
}

}   // namespace
