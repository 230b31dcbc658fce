// Points and matrices bound to instances and objects.
#include <gtest/gtest.h>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bound_source.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// An instance at (4, 5, 6) whose tree is a root and a child placed at
// (1, 2, 3), turned 90 degrees about y and three times as long along its z.
class BoundSourceTest : public ::testing::Test {
protected:
    // The instance stands at (4, 5, 6) and the child at (1, 2, 3), so a result shows which of the
    // two it was taken from.
    void SetUp() override
    {
        m_root = m3dOBJECT::Create();
        m_child = m3dOBJECT::Create();
        m3dOBJECT::LinkToParent(m_child, m_root);
        m_instance = m_scene.CreateInstance(nullptr, nullptr);
        m_instance->root = m_root;
        m_instance->BindObjectTree();
        m_instance->SetPosition({4, 5, 6});
        m3dMATR placed;
        placed.SetPosEulerScale(1, 2, 3, 0, 90, 0, 1, 1, 3);
        m_child->SetWorldPlacement(placed, false);
    }
    void TearDown() override
    {
        // The instance lets go of the root before the tree is deleted, because m_scene lives on
        // until the fixture is destroyed and its instance would otherwise point at freed nodes.
        m_instance->root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
    }

    objSCENE m_scene;
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_child = nullptr;
};

void ExpectNear(const m3dV& a, const m3dV& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}   // namespace

TEST_F(BoundSourceTest, APointBoundToAnObjectMovesItsOffsetAlongTheObjectsUnitAxes)
{
    // The offset lies along z alone, the axis with the scale of 3: stepping along the unscaled row
    // would give 6 units instead of 2.
    const m3dV offset = {0, 0, 2};
    objBOUND_POINT point(m_instance, m_child, &offset);
    EXPECT_EQ(point.GetKind(), objSOURCE_BOUND_POINT);
    m3dMATR world;
    m_child->CopyWorldMatrix(world);
    // Row 2 of the matrix is the object's z axis and still carries the scale, so it is normalised
    // first; row 3 is the position.
    m3dV z = {world.m[2][0], world.m[2][1], world.m[2][2]};
    z.NormalizeOrUp();
    m3dV got;
    point.GetPoint(got);
    // Two units along the unit z axis, whatever that axis's scale of 3.
    ExpectNear(got, {world.m[3][0] + 2 * z.x, world.m[3][1] + 2 * z.y, world.m[3][2] + 2 * z.z});
    EXPECT_TRUE(point.IsObject(m_child));
    EXPECT_FALSE(point.IsObject(nullptr));
    EXPECT_TRUE(point.IsInstance(m_instance));
}

TEST_F(BoundSourceTest, APointBoundToAnInstanceAloneIgnoresItsOffset)
{
    // No component is zero, so an offset added by mistake would give (11, 12, 13) instead of (4,
    // 5, 6).
    const m3dV offset = {7, 7, 7};
    objBOUND_POINT point(m_instance, nullptr, &offset);
    m3dV got;
    point.GetPoint(got);
    ExpectNear(got, {4, 5, 6});
    // Nothing bound: the offset itself.
    point.Bind(nullptr, nullptr, nullptr);
    // The rebinding passed a null offset, yet (7, 7, 7) is expected: null leaves the earlier
    // offset in place.
    point.GetPoint(got);
    ExpectNear(got, offset);
    // Binding an object alone takes the object's instance.
    point.Bind(nullptr, m_child, nullptr);
    EXPECT_TRUE(point.IsInstance(m_child->instance));
}

TEST_F(BoundSourceTest, BindingMarksTheChainUpToTheFirstMarkedNodeAndTheInstance)
{
    // The child must start unmarked, or the checks after the binding would prove nothing.
    EXPECT_EQ(m_child->flags & m3dOBJ_ANIMATED, 0u);
    objBOUND_MATRIX first(m_instance, m_child);
    EXPECT_NE(m_child->flags & m3dOBJ_ANIMATED, 0u);
    EXPECT_NE(m_root->flags & m3dOBJ_ANIMATED, 0u);
    EXPECT_NE(m_instance->GetFlags() & objINST_REFRESH_TREE, 0u);
    // The second binding meets a child that is already marked and stops there. That is enough only
    // because a marked node has marked ancestors, as the first binding has just arranged.
    const uint32_t childFlags = m_child->flags, rootFlags = m_root->flags;
    objBOUND_POINT second(m_instance, m_child, nullptr);
    EXPECT_EQ(m_child->flags, childFlags);
    EXPECT_EQ(m_root->flags, rootFlags);
}

TEST_F(BoundSourceTest, MatricesComeFromTheObjectTheInstanceOrTheIdentity)
{
    m3dMATR got, want;
    objBOUND_MATRIX object(m_instance, m_child);
    object.GetMatrix(got);
    m_child->CopyWorldMatrix(want);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(got.m[r][c], want.m[r][c]);
    objBOUND_MATRIX instance(m_instance, nullptr);
    instance.GetMatrix(got);
    EXPECT_FLOAT_EQ(got.m[3][0], 4.0f);
    EXPECT_FLOAT_EQ(got.m[3][2], 6.0f);
    objBOUND_MATRIX none(nullptr, nullptr);
    none.GetMatrix(got);
    // got still holds the instance's matrix here, so a 1 on the diagonal and a 0 for the height of
    // 5 show that an unbound source writes the identity rather than leaving its output alone.
    EXPECT_FLOAT_EQ(got.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(got.m[3][1], 0.0f);
    // A plain source holds what it was given.
    objMATRIX_SOURCE plain;
    EXPECT_EQ(plain.GetKind(), objSOURCE_PLAIN);
    EXPECT_EQ(plain.GetDuration(), 1.0f);
    EXPECT_TRUE(plain.IsRunning());
    plain.SetMatrix(want);
    plain.GetMatrix(got);
    EXPECT_FLOAT_EQ(got.m[3][0], want.m[3][0]);
}
