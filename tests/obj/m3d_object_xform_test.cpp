// Node transforms: the matrix slots, the world matrix rule and the subtree
// passes (frozen, animated, static, up the chain), placement edits, bounds,
// the bakes, and the hide-flag setters with a filter.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/obj/m3d_object.h"

namespace {

m3dV XtPos(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
m3dV XtRow(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

void XtExpectV(const m3dV& got, const m3dV& want, const char* what = "")
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

m3dMATR XtAt(float x, float y, float z)
{
    m3dMATR m;
    m.SetTranslation(x, y, z);
    return m;
}

// root -> a -> b, a second child c of root; every node one unit along x
// from its parent.
class XformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = new m3dOBJECT();
        for (m3dOBJECT** n : {&m_a, &m_b, &m_c})
            *n = new m3dOBJECT();
        m_root->AddChild(m_a);
        m_a->AddChild(m_b);
        m_root->AddChild(m_c);
        for (m3dOBJECT* n : {m_a, m_b, m_c})
            n->AllocLocalMatrix() = XtAt(1.0f, 0.0f, 0.0f);
        m_root->AllocLocalMatrix() = XtAt(0.0f, 5.0f, 0.0f);
    }
    void TearDown() override { m3dOBJECT::DeleteTree(m_root); }

    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_a = nullptr;
    m3dOBJECT* m_b = nullptr;
    m3dOBJECT* m_c = nullptr;
};

TEST_F(XformTest, MatrixSlots)
{
    m3dOBJECT node;
    EXPECT_EQ(node.worldMatrix, nullptr);
    EXPECT_TRUE(node.GetWorld().IsIdentity());
    EXPECT_TRUE(node.AllocPrevWorldMatrix().IsIdentity());
    node.SavePrevWorldMatrix(XtAt(1.0f, 2.0f, 3.0f));
    XtExpectV(XtPos(*node.prevWorldMatrix), {1.0f, 2.0f, 3.0f});
    m3dMATR copy = XtAt(9.0f, 9.0f, 9.0f);
    node.CopyWorldMatrix(copy);
    EXPECT_TRUE(copy.IsIdentity());
    EXPECT_NE(node.worldMatrix, nullptr);
    node.FreeWorldMatrix();
    node.FreePrevWorldMatrix();
    node.FreeLocalMatrix();
    EXPECT_EQ(node.worldMatrix, nullptr);
    EXPECT_EQ(node.prevWorldMatrix, nullptr);
    EXPECT_EQ(node.localMatrix, nullptr);
}

TEST_F(XformTest, SubtreePassFollowsTheRule)
{
    m_root->UpdateSubtree();
    XtExpectV(XtPos(m_root->GetWorld()), {0.0f, 5.0f, 0.0f});
    XtExpectV(XtPos(m_b->GetWorld()), {2.0f, 5.0f, 0.0f});
    XtExpectV(XtPos(m_c->GetWorld()), {1.0f, 5.0f, 0.0f});

    // The parent-matrix kind takes exactly the parent's world matrix.
    m3dMATR w;
    w.SetRotationYDeg(30.0f);
    w.m[3][0] = 4.0f, w.m[3][1] = -2.0f, w.m[3][2] = 7.0f;
    m_a->AllocLocalMatrix() = w;
    m_b->flags |= m3dOBJ_PARENT_MATRIX;
    m_b->AllocLocalMatrix() = XtAt(100.0f, 100.0f, 100.0f);
    m_root->UpdateSubtree();
    EXPECT_EQ(std::memcmp(&m_b->GetWorld(), &m_a->GetWorld(), sizeof(m3dMATR)), 0);

    // A skinned node keeps its world matrix.
    m_c->flags |= m3dOBJ_SKIN;
    m_c->AllocWorldMatrix() = XtAt(-1.0f, -1.0f, -1.0f);
    m_root->UpdateSubtree();
    XtExpectV(XtPos(m_c->GetWorld()), {-1.0f, -1.0f, -1.0f});
}

TEST_F(XformTest, FrozenNodesKeepTheirSubtree)
{
    m_root->UpdateSubtree();
    const m3dMATR aBefore = m_a->GetWorld(), bBefore = m_b->GetWorld();
    m_a->hideFlags |= m3dHIDE_FROZEN;
    m_root->AllocLocalMatrix() = XtAt(0.0f, 50.0f, 0.0f);
    m_root->UpdateSubtree();
    EXPECT_EQ(std::memcmp(&m_a->GetWorld(), &aBefore, sizeof(m3dMATR)), 0);
    EXPECT_EQ(std::memcmp(&m_b->GetWorld(), &bBefore, sizeof(m3dMATR)), 0);
    XtExpectV(XtPos(m_c->GetWorld()), {1.0f, 50.0f, 0.0f});
}

TEST_F(XformTest, AnimatedStaticAndChainPasses)
{
    m_root->UpdateSubtree();
    m_root->AllocLocalMatrix() = XtAt(0.0f, 10.0f, 0.0f);
    // Animated: through animated nodes only (b is animated but under a,
    // which is not).
    m_root->flags |= m3dOBJ_ANIMATED;
    m_c->flags |= m3dOBJ_ANIMATED;
    m_b->flags |= m3dOBJ_ANIMATED;
    m_root->UpdateAnimatedSubtree();
    XtExpectV(XtPos(m_c->GetWorld()), {1.0f, 10.0f, 0.0f});
    XtExpectV(XtPos(m_a->GetWorld()), {1.0f, 5.0f, 0.0f});
    XtExpectV(XtPos(m_b->GetWorld()), {2.0f, 5.0f, 0.0f});
    // Static: every node that is not animated.
    m_root->UpdateStaticSubtree();
    XtExpectV(XtPos(m_a->GetWorld()), {1.0f, 10.0f, 0.0f});
    XtExpectV(XtPos(m_b->GetWorld()), {2.0f, 5.0f, 0.0f});
    // Up the chain: the ancestors first, then the node.
    m_root->AllocLocalMatrix() = XtAt(0.0f, 20.0f, 0.0f);
    m_b->UpdateTree();
    XtExpectV(XtPos(m_b->GetWorld()), {2.0f, 20.0f, 0.0f});
    XtExpectV(XtPos(m_c->GetWorld()), {1.0f, 10.0f, 0.0f});
    // From the stop node: the root is not recomputed.
    m_root->AllocLocalMatrix() = XtAt(0.0f, 30.0f, 0.0f);
    m_b->UpdateTree(m_a);
    XtExpectV(XtPos(m_b->GetWorld()), {2.0f, 20.0f, 0.0f});
}

TEST_F(XformTest, PlacementEdits)
{
    m_root->UpdateSubtree();
    // A turn about the node's own world position keeps the position.
    m_a->RotateAroundAxis(90.0f, {0.0f, 1.0f, 0.0f});
    m_root->UpdateSubtree();
    XtExpectV(XtPos(m_a->GetWorld()), {1.0f, 5.0f, 0.0f});
    XtExpectV(XtRow(m_a->GetWorld(), 0), {0.0f, 0.0f, -1.0f}, "x axis turned");
    EXPECT_TRUE(m_a->flags64[0] & 0x800000);

    // A world placement under a parent, the first child kept in place.
    m_root->UpdateSubtree();
    const m3dV bBefore = XtPos(m_b->GetWorld());
    m3dMATR target;
    target.SetRotationZDeg(45.0f);
    target.m[3][0] = 3.0f, target.m[3][1] = 4.0f, target.m[3][2] = 5.0f;
    m_a->SetWorldPlacement(target, true);
    m_root->UpdateSubtree();
    XtExpectV(XtPos(m_a->GetWorld()), {3.0f, 4.0f, 5.0f});
    XtExpectV(XtRow(m_a->GetWorld(), 0), XtRow(target, 0));
    XtExpectV(XtPos(m_b->GetWorld()), bBefore, "first child kept");

    // Orient with a forward axis alone.
    const m3dV forward = {1.0f, 0.0f, 0.0f};
    m_c->Orient({0.0f, 0.0f, 9.0f}, nullptr, nullptr, &forward, false);
    m_root->UpdateSubtree();
    XtExpectV(XtPos(m_c->GetWorld()), {0.0f, 0.0f, 9.0f});
    XtExpectV(XtRow(m_c->GetWorld(), 2), forward);

    // A world turn keeps the local position; without a parent nothing.
    const m3dV local = XtPos(m_c->GetLocal());
    m_c->RotateWorld(90.0f, {0.0f, 0.0f, 1.0f});
    XtExpectV(XtPos(m_c->GetLocal()), local);
    m_root->UpdateSubtree();
    XtExpectV(XtRow(m_c->GetWorld(), 2), {0.0f, 1.0f, 0.0f}, "forward turned about z");
    const m3dMATR rootLocal = m_root->GetLocal();
    m_root->RotateWorld(90.0f, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(std::memcmp(&m_root->GetLocal(), &rootLocal, sizeof(m3dMATR)), 0);
}

TEST_F(XformTest, TurnTowardAReference)
{
    m_root->UpdateSubtree();
    // Parallel: no axis.
    EXPECT_EQ(m_root->TurnToward(m_root, {0.0f, 1.0f, 0.0f}), 0);
    // c lies along x from the root; the root's y axis turns toward it.
    EXPECT_EQ(m_root->TurnToward(m_c, {0.0f, 1.0f, 0.0f}), 1);
    m_root->UpdateSubtree();
    XtExpectV(XtRow(m_root->GetWorld(), 1), {1.0f, 0.0f, 0.0f}, "toward c");
}

TEST_F(XformTest, BoundsWithoutGeometryOrMatrix)
{
    m3dOBJECT bare;
    m3dV centre{7.0f, 7.0f, 7.0f};
    bare.GetCenter(centre);
    XtExpectV(centre, {0.0f, 0.0f, 0.0f});
    m3dBOX box{{1, 1, 1}, {2, 2, 2}};
    bare.GetLocalBox(box);
    XtExpectV(box.min, {0.0f, 0.0f, 0.0f});
    XtExpectV(box.max, {0.0f, 0.0f, 0.0f});
    bare.AllocWorldMatrix() = XtAt(1.0f, 2.0f, 3.0f);
    bare.GetCenter(centre);
    XtExpectV(centre, {1.0f, 2.0f, 3.0f});
    m3dOBOX obox;
    bare.GetOBox(obox);
    XtExpectV(obox.corner, {0.0f, 0.0f, 0.0f}, "no instance: the identity");
}

TEST_F(XformTest, FreezeLocalMatrixMovesItIntoTheChildren)
{
    m_root->UpdateSubtree();
    const m3dV b = XtPos(m_b->GetWorld()), c = XtPos(m_c->GetWorld());
    m_root->FreezeLocalMatrix();
    EXPECT_TRUE(m_root->GetLocal().IsIdentity());
    m_root->UpdateSubtree();
    XtExpectV(XtPos(m_b->GetWorld()), b);
    XtExpectV(XtPos(m_c->GetWorld()), c);
}

struct XT_REJECT : objNODE_FILTER {
    const m3dOBJECT* rejected;
    explicit XT_REJECT(const m3dOBJECT* r) : rejected(r) {}
    bool Accept(const m3dOBJECT* node) const override { return node != rejected; }
};

TEST_F(XformTest, HideFlagSettersWithAFilter)
{
    const XT_REJECT notRoot(m_root);
    EXPECT_EQ(m3dOBJECT::SetFlagsOn(m_root, 0x8, &notRoot), m_a);
    EXPECT_EQ(m_root->hideFlags & 0x8, 0u);
    for (m3dOBJECT* n : {m_a, m_b, m_c}) {
        EXPECT_EQ(n->hideFlags & 0x8, 0x8u);
        EXPECT_EQ(n->flags & 0x8, 0u) << "the kind word stays";
    }
    const XT_REJECT notA(m_a);
    m3dOBJECT::SetFlagsOff(m_root, 0x8, &notA);
    EXPECT_EQ(m_a->hideFlags & 0x8, 0x8u);
    EXPECT_EQ(m_b->hideFlags & 0x8, 0u) << "below a rejected node";
    m3dOBJECT::SetFlagsOn(m_root, 0x10);
    EXPECT_EQ(m_root->hideFlags & 0x10, 0x10u);
    EXPECT_EQ(m3dOBJECT::SetFlagsOn(nullptr, 0x10), nullptr);
}

}   // namespace
