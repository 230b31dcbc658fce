// The scene's level data: preparation, the object table and draw list,
// removing level objects and unloading the level.
#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::LOAD_FILE;

// A node with one triangle from origin to origin + (size, size, 0), named
// and given its index.
m3dOBJECT* Triangle(const char* name, int16_t index, const m3dV& origin, float size)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    node->nodeIndex = index;
    node->CreateGeometry();
    EXPECT_TRUE(node->ResizePositions(3));
    node->SetVertex(0, origin);
    node->SetVertex(1, origin + m3dV{size, 0, 0});
    node->SetVertex(2, origin + m3dV{0, size, 0});
    EXPECT_TRUE(node->ResizeFaces(1));
    for (int32_t c = 0; c < 3; ++c)
        node->SetFaceVertexIndex(0, c, c);
    node->ComputeLocalBox(nullptr);
    return node;
}

// A level tree the test owns: a root without geometry, a wall and a hidden
// wall below it, a floor below the wall.
class SceneLevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m3dOBJECT::Create();
        m_root->SetName("level");
        m_wall = Triangle("wall", 1, m3dV{0, 0, 0}, 10);
        m_hidden = Triangle("hidden", 2, m3dV{100, 0, 0}, 1);
        m_hidden->hideFlags |= m3dHIDE_HIDDEN_BLOCK;
        m_floor = Triangle("floor", 3, m3dV{-50, -5, 0}, 2);
        m_root->AddChild(m_wall);
        m_root->AddChild(m_hidden);
        m_wall->AddChild(m_floor);
        m_scene.staticRoot = m_root;
    }
    void TearDown() override
    {
        m_scene.staticRoot = nullptr;
        m3dOBJECT::DeleteTree(m_root);
    }

    std::vector<m3dOBJECT*> DrawList() const { return {m_scene.drawList.begin(), m_scene.drawList.end()}; }

    objSCENE m_scene;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_wall = nullptr;
    m3dOBJECT* m_hidden = nullptr;
    m3dOBJECT* m_floor = nullptr;
};

TEST_F(SceneLevelTest, PrepareBuildsTheTableDrawListAndBounds)
{
    objTEMPLATE* tpl = m_scene.AllocTemplate();
    tpl->bounds = {{0, 0, 0}, {1, 1, 1}};
    objINSTANCE* counted = m_scene.CreateInstance(tpl, nullptr);
    counted->SetPosition(m3dV{0, 0, 300});
    counted->SetFlagsOn(objINST_IN_LEVEL_BOUNDS);
    objINSTANCE* other = m_scene.CreateInstance(tpl, nullptr);
    other->SetPosition(m3dV{0, 0, -900});

    EXPECT_TRUE(m_scene.PrepareLevel());
    ASSERT_EQ(m_scene.staticObjects.Count(), 4);
    EXPECT_EQ(m_scene.staticObjects[0], m_root);
    EXPECT_EQ(m_scene.staticObjects[3], m_floor);
    // Level objects, seen by both cameras (the hidden mark cleared) while
    // no visibility system says otherwise.
    m_floor->byte = objVIS_NO_CAMERA;
    // The floor's texture set goes into the interleaved buffer the draws
    // read, compact (16-bit, range 1 for coordinates in [0, 1]); the wall
    // without attribute sets gets none.
    ASSERT_TRUE(m_floor->ResizeTexCoordSet(0, 3));
    m_floor->SetTexCoord(0, 2, m3dV2{0.5f, 1.0f});
    EXPECT_TRUE(m_scene.PrepareLevel());
    ASSERT_NE(m_floor->GetDesc()->interleaved, nullptr);
    EXPECT_NE(m_floor->GetDesc()->layoutFlags & m3dLAYOUT_TEXCOORD0, 0u);
    EXPECT_NE(m_floor->GetDesc()->layoutFlags & m3dLAYOUT_TEXCOORD_PACKED0, 0u);
    EXPECT_EQ(m_floor->GetDesc()->texRange[0], 1);
    m3dV2 uv;
    EXPECT_TRUE(m_floor->GetFaceTexCoord(0, 2, 0, uv));
    EXPECT_NEAR(uv.u, 0.5f, 1.0f / 32767.0f);
    EXPECT_NEAR(uv.v, 1.0f, 1.0f / 32767.0f);
    EXPECT_EQ(m_wall->GetDesc()->interleaved, nullptr);
    for (m3dOBJECT* object : m_scene.staticObjects) {
        EXPECT_NE(object->flags & m3dOBJ_LEVEL_OBJECT, 0u) << object->GetName();
        EXPECT_EQ(object->byte, objVIS_CAMERA0 | objVIS_CAMERA1) << object->GetName();
    }
    // The root has no faces and the hidden marker keeps its wall out.
    EXPECT_EQ(DrawList(), (std::vector<m3dOBJECT*>{m_wall, m_floor}));
    ASSERT_EQ(m_scene.drawBounds.Count(), 2);
    EXPECT_NEAR(m_scene.drawBounds[1].min.x, -50.0f, 0.02f);

    const m3dBOX* bounds = m_scene.GetBounds();
    ASSERT_NE(bounds, nullptr);
    EXPECT_NEAR(bounds->min.x, -50.0f, 0.02f);
    EXPECT_NEAR(bounds->max.x, 101.0f, 0.02f);
    const m3dBOX* withInstances = m_scene.GetBoundsWithInstances();
    ASSERT_NE(withInstances, nullptr);
    EXPECT_FLOAT_EQ(withInstances->max.z, 300.0f);
    EXPECT_NEAR(withInstances->min.z, bounds->min.z, 1e-6f);
    EXPECT_NE(m_scene.GetInstanceGrids(), nullptr);
}

TEST_F(SceneLevelTest, ALevelWithoutGeometryHasNoBoundsAndNoGrid)
{
    m_scene.staticRoot = nullptr;
    EXPECT_FALSE(m_scene.PrepareLevel());
    EXPECT_EQ(m_scene.GetBounds(), nullptr);
    EXPECT_EQ(m_scene.staticObjects.Count(), 0);
    EXPECT_EQ(m_scene.GetInstanceGrids(), nullptr);
}

TEST_F(SceneLevelTest, RemovedObjectsLeaveTheTableAndTheDrawList)
{
    m_scene.PrepareLevel();
    // The wall goes, its floor moves up to the root.
    ASSERT_TRUE(m_scene.RemoveLevelObject(m_wall, true));
    EXPECT_EQ(m_floor->parent, m_root);
    EXPECT_EQ(m_scene.staticObjects[1], nullptr);
    EXPECT_EQ(DrawList(), (std::vector<m3dOBJECT*>{m_floor}));
    // The scene does not own this tree: the object is only taken out.
    EXPECT_EQ(m_wall->parent, nullptr);
    m3dOBJECT::DeleteTree(m_wall);

    // Refused: null, the root, an object of no level tree.
    m3dOBJECT stray;
    EXPECT_FALSE(m_scene.RemoveLevelObject(nullptr, false));
    EXPECT_FALSE(m_scene.RemoveLevelObject(m_root, false));
    EXPECT_FALSE(m_scene.RemoveLevelObject(&stray, false));
}

// A loaded level (the scene owns its tree): ground, rock below it, moss
// below the rock.
TEST(SceneLevel, RemovingWithoutKeepingChildrenDeletesTheSubtree)
{
    objSCENE scene;
    {
        LOAD_FILE file(objtest::SmallSceneFile());
        ASSERT_EQ(scene.Load(), 1);
    }
    scene.PrepareLevel();
    ASSERT_EQ(scene.staticObjects.Count(), 3);
    m3dOBJECT* rock = scene.staticObjects[1];
    ASSERT_TRUE(scene.RemoveLevelObject(rock, false));
    EXPECT_EQ(scene.staticObjects[1], nullptr);
    EXPECT_EQ(scene.staticObjects[2], nullptr);
    EXPECT_FALSE(scene.staticRoot->HasChildren());
}

TEST(SceneLevel, UnloadKeepsTheTemplatesOfNoLevel)
{
    objSCENE scene;
    {
        LOAD_FILE file(objtest::SmallSceneFile());
        ASSERT_EQ(scene.Load(), 1);
    }
    objTEMPLATE* own = scene.AllocTemplate();
    own->SetName("kept");
    ASSERT_NE(scene.FindTemplate("crate"), nullptr);
    scene.voxelGrids.Push(new objCELL_INDEX);
    scene.PrepareLevel();

    scene.UnloadLevel();
    EXPECT_EQ(scene.FindTemplate("crate"), nullptr);
    EXPECT_EQ(scene.FindTemplate("kept"), own);
    EXPECT_NE(scene.GetDefaultTemplate(), nullptr);
    EXPECT_EQ(scene.staticRoot, nullptr);
    EXPECT_EQ(scene.staticObjects.Count(), 0);
    EXPECT_EQ(scene.drawList.Count(), 0);
    EXPECT_EQ(scene.voxelGrids.Count(), 0);
    EXPECT_EQ(scene.paramPool.Count(), 0);
    EXPECT_EQ(scene.GetBounds(), nullptr);

    // The scene takes the next level.
    {
        LOAD_FILE file(objtest::SmallSceneFile());
        ASSERT_EQ(scene.Load(), 1);
    }
    EXPECT_NE(scene.FindTemplate("crate"), nullptr);
    EXPECT_NE(scene.staticRoot, nullptr);
}

}   // namespace
