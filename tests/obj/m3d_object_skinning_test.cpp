// CPU skinning from supplied bone matrices and from skin bindings, and the
// batch of world positions. (Skinning from an instance's bones is tested
// with the world-space accessors in m3d_object_streams_test.cpp.)
#include <gtest/gtest.h>

#include "engine/obj/m3d_object.h"

namespace {

void SkExpectNear(const m3dV& a, const m3dV& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A skinned node with vertices at (1, 1, 1) and normals (0, 0, 1).
void SkMesh(m3dOBJECT& o, int32_t n)
{
    o.CreateGeometry();
    o.ResizePositions(n);
    o.ResizeNormals(n);
    for (int32_t i = 0; i < n; ++i) {
        o.SetVertex(i, {1, 1, 1});
        o.SetNormal(i, {0, 0, 1});
    }
    o.ResizeFaces(1);
    for (int c = 0; c < 3; ++c)
        o.SetFaceVertexIndex(0, c, c % n);
    o.flags |= m3dOBJ_SKIN;
    o.ResizeSkinStreams(n);
}

void SkBind(m3dOBJECT& o, int32_t vertex, std::initializer_list<std::pair<int32_t, float>> slots)
{
    int32_t s = 0;
    for (const auto& [bone, weight] : slots) {
        o.SetBoneIndex(vertex, s, bone);
        o.SetBoneWeight(vertex, s++, weight);
    }
}

// The 3x4 form of a translation, with a quarter turn about Z when turned.
m3dSKIN_MATRIX SkMove(float x, float y, float z, bool turned = false)
{
    m3dSKIN_MATRIX m = {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}};
    if (turned) {   // (x, y) -> (-y, x)
        m.m[0][0] = 0;
        m.m[0][1] = -1;
        m.m[1][0] = 1;
        m.m[1][1] = 0;
    }
    return m;
}

TEST(ObjectSkinning, SuppliedMatricesBlendByWeight)
{
    m3dOBJECT skin;
    SkMesh(skin, 4);
    SkBind(skin, 0, {{0, 0.5f}, {1, 0.5f}});
    SkBind(skin, 1, {{0, 0.0f}, {1, 1.0f}});
    SkBind(skin, 2, {{0, 1.0f}, {1, 0.0f}, {1, 0.3f}});
    SkBind(skin, 3, {{2, 1.0f}});
    const m3dSKIN_MATRIX bones[3] = {SkMove(2, 0, 0), SkMove(0, 2, 0), SkMove(0, 0, 0, true)};
    m3dV p[4];
    skin.SkinPositions(p, 4, 0, nullptr, bones, 3);
    SkExpectNear(p[0], {2, 2, 1});    // moved by (1, 1, 0)
    SkExpectNear(p[1], {0, 0, 0});    // a first weight of 0
    SkExpectNear(p[2], {3, 1, 1});    // the first bone alone
    SkExpectNear(p[3], {-1, 1, 1});   // turned

    // Normals take the rotation alone.
    m3dV n[4];
    skin.SkinNormals(n, 4, 0, nullptr, bones, 3);
    SkExpectNear(n[0], {0, 0, 1});
    SkExpectNear(n[3], {0, 0, 1});

    // A list picks the vertices from the base; out holds them in list order.
    const int32_t list[2] = {2, 0};
    skin.SkinPositions(p, 2, 1, list, bones, 3);
    SkExpectNear(p[0], {-1, 1, 1});   // vertex 3
    SkExpectNear(p[1], {0, 0, 0});    // vertex 1
}

TEST(ObjectSkinning, BoneIndexPastTheMatricesSkipsTheSlot)
{
    m3dOBJECT skin;
    SkMesh(skin, 3);
    SkBind(skin, 0, {{5, 0.5f}, {0, 0.5f}});
    const m3dSKIN_MATRIX bones[1] = {SkMove(2, 0, 0)};
    m3dV p;
    skin.SkinPositions(&p, 1, 0, nullptr, bones, 1);
    SkExpectNear(p, {1.5f, 0.5f, 0.5f});

    // The fourth component of a wide set is carried through.
    ASSERT_TRUE(skin.ResizeVec4Set(0, 3));
    const float v[4] = {1, 0, 0, -1};
    ASSERT_TRUE(skin.SetVec4(0, 0, v));
    float out[1][4];
    skin.SkinVec4Set(out, 0, 1, 0, nullptr, bones, 1);
    EXPECT_NEAR(out[0][0], 0.5f, 1e-6f);
    EXPECT_EQ(out[0][3], -1.0f);
}

TEST(ObjectSkinning, BindingUsesWorldOrBindTimesWorld)
{
    // root(0) with bones b1(1) and b2(2), each moved in the world.
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* b1 = m3dOBJECT::Create();
    m3dOBJECT* b2 = m3dOBJECT::Create();
    root->AddChild(b1);
    root->AddChild(b2);
    m3dOBJECT::Renumber(root, 0);
    b1->AllocWorldMatrix().m[3][0] = 2;
    b2->AllocWorldMatrix().m[3][1] = 2;

    m3dOBJECT skin;
    SkMesh(skin, 3);
    SkBind(skin, 0, {{1, 0.5f}, {2, 0.5f}});
    SkBind(skin, 1, {{3, 1.0f}});   // past the bone count: skipped

    m3dMATR bind[3];
    for (m3dMATR& m : bind)
        m.SetTranslation(0, 0, -1);
    m3dSKIN_BINDING binding;
    binding.root = root;
    binding.boneCount = 3;
    binding.bindMatrices = bind;

    binding.flags = m3dSKIN_BIND_WORLD;
    m3dV p[2];
    skin.SkinPositionsBound(binding, p, 2, 0, nullptr);
    SkExpectNear(p[0], {2, 2, 1});
    SkExpectNear(p[1], {0, 0, 0});

    binding.flags = 0;
    skin.SkinPositionsBound(binding, p, 1, 0, nullptr);
    SkExpectNear(p[0], {2, 2, 0});

    m3dV n;
    skin.SkinNormalsBound(binding, &n, 1, 0, nullptr);
    SkExpectNear(n, {0, 0, 1});

    // No bones: nothing to blend, never the instance's bones.
    binding.boneCount = 0;
    skin.SkinPositionsBound(binding, p, 1, 0, nullptr);
    SkExpectNear(p[0], {0, 0, 0});
    m3dOBJECT::DeleteTree(root);
}

TEST(ObjectSkinning, WorldPositionsWithoutAnInstanceUseTheOwnMatrix)
{
    m3dOBJECT skin;
    SkMesh(skin, 3);
    skin.SetVertex(2, {0, 1, 0});
    skin.AllocWorldMatrix().SetTranslation(0, 0, 4);
    m3dV p[2];
    const int32_t list[2] = {1, 0};
    skin.GetPositionsWorld(p, 2, 1, list);
    SkExpectNear(p[0], {0, 1, 4});
    SkExpectNear(p[1], {1, 1, 5});
}

}   // namespace
