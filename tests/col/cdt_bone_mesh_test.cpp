// The special collision mesh record: its constructed values, its filling
// from the template's collision meshes, and its queries placed by the
// instance's bone node.
#include "engine/col/cdt_bone_mesh.h"

#include <gtest/gtest.h>

#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "tests/col/cdt_bone_mesh_support.h"

namespace {

using cdttest::AddShape;
using cdttest::Node;

// root (0) > bone "spine" (1) > mesh "spine_cdt" (2), beside it mesh "other" (3).
class SpecialMesh : public testing::Test {
protected:
    // Nodes are built parent first, because each one is linked under its parent as it is made. The
    // fixture deletes none of them: once the root is adopted, the four pointers only refer into
    // the tree of m_tpl.
    void SetUp() override
    {
        m_root = Node(nullptr, "root", 0, false);
        m_bone = Node(m_root, "spine", 1, false);
        m_mesh = Node(m_bone, "spine_cdt", 2, true);
        m_other = Node(m_root, "other", 3, true);
        m_tpl.AdoptRoot(m_root);
    }

    objTEMPLATE m_tpl;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_bone = nullptr;
    m3dOBJECT* m_mesh = nullptr;
    m3dOBJECT* m_other = nullptr;
};

TEST_F(SpecialMesh, ANewRecordHoldsNullIdsMinusOneAndAnEmptyBox)
{
    const cdtSPECIAL_MESH record;
    EXPECT_EQ(record.meshName, dsSTRID());
    EXPECT_EQ(record.meshMaterial, dsSTRID());
    EXPECT_EQ(record.ragdollBone, -1);
    EXPECT_EQ(int32_t(record.boneNode), -1) << "widened with its sign, not 65535";
    EXPECT_EQ(record.meshIndex, -1);
    EXPECT_FALSE(record.isExactBone);
    // Zeroed memory would give min.x equal to max.x and fail here; only an inverted box passes.
    EXPECT_GT(record.meshBounds.min.x, record.meshBounds.max.x) << "an empty box, never unset memory";
}

TEST_F(SpecialMesh, InitTakesTheFirstCollisionMeshHoldingTheObject)
{
    // Node 2 is listed by entries 1 and 2 of the three, and the lower one wins, so meshIndex
    // becomes 1. Entry 0 holds node 3 alone, which shows that Init searches the lists instead of
    // taking the first entry.
    AddShape(m_tpl, m_other, {3});
    AddShape(m_tpl, m_mesh, {2});
    AddShape(m_tpl, m_other, {3, 2});
    cdtSPECIAL_MESH record;
    // The bone node is 1 and the ragdoll bone 4, so a swap of the two would show in the checks.
    ASSERT_TRUE(record.Init(m_tpl, *m_mesh, 1, 4, true, dsSTRID("chest"), "flesh"));
    EXPECT_EQ(record.meshIndex, 1);
    EXPECT_EQ(record.boneNode, 1);
    EXPECT_EQ(record.ragdollBone, 4);
    EXPECT_TRUE(record.isExactBone);
    EXPECT_EQ(record.meshName, dsSTRID("chest"));
    EXPECT_EQ(record.meshMaterial, dsSTRID("flesh"));
    // Init is given no instance, so this box has not yet been placed in the world.
    EXPECT_EQ(record.meshBounds.min.z, -2.0f);
    EXPECT_EQ(record.meshBounds.max.y, 3.0f);

    cdtSPECIAL_MESH unnamed;
    // The exact flag is passed as true together with ragdoll bone -1, and the missing bone
    // overrides it.
    ASSERT_TRUE(unnamed.Init(m_tpl, *m_mesh, 1, -1, true, dsSTRID(), ""));
    EXPECT_EQ(unnamed.meshMaterial, dsSTRID());
    EXPECT_FALSE(unnamed.isExactBone) << "no bone is never an exact one";
}

TEST_F(SpecialMesh, AnObjectInNoCollisionMeshLeavesTheRecordAsConstructed)
{
    AddShape(m_tpl, m_other, {3});
    cdtSPECIAL_MESH record;
    // Each argument differs from the constructed value of its field, so a field written before the
    // search had succeeded would show below.
    EXPECT_FALSE(record.Init(m_tpl, *m_mesh, 1, 4, true, dsSTRID("chest"), "flesh"));
    EXPECT_EQ(record.meshName, dsSTRID());
    EXPECT_EQ(record.meshMaterial, dsSTRID());
    EXPECT_EQ(record.ragdollBone, -1);
    EXPECT_EQ(record.boneNode, -1);
    EXPECT_EQ(record.meshIndex, -1);
    EXPECT_FALSE(record.isExactBone);
    objTEMPLATE empty;
    // A template without collision meshes fails in the same way as one whose meshes don't list the
    // node.
    EXPECT_FALSE(record.Init(empty, *m_mesh, 1, 4, true, dsSTRID("chest"), "flesh"));
}

TEST_F(SpecialMesh, QueriesArePlacedByTheBoneNode)
{
    AddShape(m_tpl, m_mesh, {2});
    cdtSPECIAL_MESH record;
    ASSERT_TRUE(record.Init(m_tpl, *m_mesh, 1, -1, false, dsSTRID("chest"), ""));

    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(&m_tpl, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition(m3dV{10, 0, 0});
    m3dOBJECT* bone = record.GetNode(*instance);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->nodeIndex, 1);
    // Row 3 of the matrix holds the translation, so [3][1] moves the node along y.
    bone->AllocLocalMatrix().m[3][1] = 2.0f;   // the bone two above the root
    // The matrix was written directly, so the test marks the tree dirty itself and updates it
    // before asking for positions.
    instance->SetDirty(objDIRTY_TREE);
    instance->Update(objDIRTY_MATRIX | objDIRTY_TREE);

    // The instance at (10, 0, 0) plus the bone's offset (0, 2, 0) gives (10, 2, 0).
    const m3dV pos = record.GetNodePos(*instance);
    EXPECT_NEAR(pos.x, 10.0f, 1e-5f);
    EXPECT_NEAR(pos.y, 2.0f, 1e-5f);
    // From the root at (10, 0, 0) to the bone at (10, 2, 0) is (0, 2, 0), which comes back with
    // length one as (0, 1, 0).
    const m3dV dir = record.GetParentToNodeDir(*instance);
    EXPECT_NEAR(dir.y, 1.0f, 1e-4f);
    EXPECT_NEAR(dir.x, 0.0f, 1e-4f);

    // The tester's plane y = 1 of the bone's space is y = 3 in the world.
    cdtRESULT hit;
    hit.Clear();
    ASSERT_TRUE(record.SegmentHit(*instance, m3dV{10.5f, 8, 0}, m3dV{10.5f, -8, 0}, hit));
    EXPECT_NEAR(hit.point.y, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 10.5f, 1e-4f);
    // The segment starts at y = 8 and meets the plane at y = 3, so the distance is 5, in world
    // units and not as a fraction of the length.
    EXPECT_NEAR(hit.dist, 5.0f, 1e-4f);
    // The index is that of the bone node. The only collision mesh has index 0, so the two can't be
    // confused.
    EXPECT_EQ(hit.index, 1);
    // This segment ends at y = 4, one above the plane.
    EXPECT_FALSE(record.SegmentHit(*instance, m3dV{10.5f, 8, 0}, m3dV{10.5f, 4, 0}, hit));

    cdtRESULT near;
    near.Clear();
    // The centre is 0.5 above the plane and the radius is 1, so they touch; dist is measured from
    // the centre. At y = 5 below, the gap of 2 exceeds the radius.
    ASSERT_TRUE(record.SphereHit(*instance, m3dV{10, 3.5f, 1}, 1.0f, near));
    EXPECT_NEAR(near.point.y, 3.0f, 1e-4f);
    EXPECT_NEAR(near.dist, 0.5f, 1e-4f);
    EXPECT_FALSE(record.SphereHit(*instance, m3dV{10, 5, 1}, 1.0f, near));

    cdtSWEEP_RESULT sweep;
    sweep.ClearSweep();
    ASSERT_TRUE(record.SweptSphereHit(*instance, m3dV{10, 8, 0}, 0.5f, m3dV{10, -8, 0}, sweep));
    // The centre stops one radius above the plane, at 3 + 0.5, after travelling 8 - 3.5 = 4.5.
    EXPECT_NEAR(sweep.centre.y, 3.5f, 1e-4f);
    EXPECT_NEAR(sweep.dist, 4.5f, 1e-4f);

    // A bone whose collision is switched off is never hit.
    bone->hideFlags |= m3dHIDE_COLLISION_OFF;
    // These are the same three queries that hit above, so the flag alone makes them miss.
    EXPECT_FALSE(record.SegmentHit(*instance, m3dV{10.5f, 8, 0}, m3dV{10.5f, -8, 0}, hit));
    EXPECT_FALSE(record.SphereHit(*instance, m3dV{10, 3.5f, 1}, 1.0f, near));
    EXPECT_FALSE(record.SweptSphereHit(*instance, m3dV{10, 8, 0}, 0.5f, m3dV{10, -8, 0}, sweep));
    bone->hideFlags &= ~m3dHIDE_COLLISION_OFF;
    scene.RemoveInstance(instance);
}

TEST_F(SpecialMesh, TheRootNodeAndAMissingNodeAnswerUp)
{
    AddShape(m_tpl, m_mesh, {2});
    cdtSPECIAL_MESH record;
    // Bone node 0 is the root. It has no parent to measure a direction from, so the answer falls
    // back to straight up.
    ASSERT_TRUE(record.Init(m_tpl, *m_mesh, 0, -1, false, dsSTRID(), ""));
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(&m_tpl, nullptr);
    ASSERT_NE(instance, nullptr);
    const m3dV rootDir = record.GetParentToNodeDir(*instance);
    EXPECT_EQ(rootDir.y, 1.0f);
    // Never initialised, this record keeps bone node -1. The instance is a real one, so the null
    // node and the miss come from the record alone.
    cdtSPECIAL_MESH missing;
    const m3dV none = missing.GetParentToNodeDir(*instance);
    EXPECT_EQ(none.y, 1.0f);
    EXPECT_EQ(missing.GetNode(*instance), nullptr);
    cdtRESULT hit;
    hit.Clear();
    EXPECT_FALSE(missing.SegmentHit(*instance, m3dV{0, 8, 0}, m3dV{0, -8, 0}, hit));
    scene.RemoveInstance(instance);
}

}   // namespace
