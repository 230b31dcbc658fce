// The collision shape of one object outside any template: made by the
// physics kit while it exists, described by the object's node and counts,
// and answering segments over the object's own mesh.
#include <gtest/gtest.h>

#include <memory>

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/physkit/phys_system.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

TEST(ObjObjectShape, AMeshGetsAShapeOfItsOwnWhileTheKitExists)
{
    m3dOBJECT cube;
    cube.nodeIndex = 3;
    phystest::FillCube(cube, m3dV{0, 0, 0});
    {
        physSYSTEM physics;
        std::unique_ptr<cdtTPL_SHAPE> shape(cube.CreateCollisionShape());
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->desc, nullptr);
        EXPECT_EQ(shape->desc->kind, cdtSHAPE_DESC::KIND_OBJECT_MESH);
        EXPECT_EQ(shape->GetNodeIndex(), 3);
        EXPECT_EQ(shape->desc->faceCount, 12);
        EXPECT_EQ(shape->desc->vertexCount, 8);
        EXPECT_EQ(shape->desc->body, shape->body);
        EXPECT_EQ(shape->source, &cube);
        EXPECT_FALSE(shape->fromCache);
        // The body answers over the cube: a segment down through its top.
        cdtRESULT result;
        result.Clear();
        ASSERT_TRUE(shape->body->RayCast(shape->source, m3dV{0.5f, 3, 0.5f}, m3dV{0.5f, -3, 0.5f}, nullptr, &result));
        EXPECT_NEAR(result.point.y, 1.0f, 1e-4f);

        // An object without faces gets none.
        m3dOBJECT empty;
        EXPECT_EQ(empty.CreateCollisionShape(), nullptr);
    }
    // Without the physics kit nothing is made.
    EXPECT_EQ(objGetShapeKit(), nullptr);
    EXPECT_EQ(cube.CreateCollisionShape(), nullptr);
}

}   // namespace
