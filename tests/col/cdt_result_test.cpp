// Collision results: the checking getters and the validity of indices
// against the instance or the static scene they name.

#include <gtest/gtest.h>

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

class CdtResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        m_tree = new m3dOBJECT();
        m_tree->SetName("crate");
        m_tree->faceCount = 4;
        m3dOBJECT* lid = new m3dOBJECT();
        lid->SetName("lid");
        lid->faceCount = 2;
        m_tree->AddChild(lid);
        m3dOBJECT::Renumber(m_tree, 0);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = m_tree;
        m_instance = m_scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(m_instance, nullptr);
        ASSERT_EQ(m_instance->GetObjectCount(), 2);

        m_static.faceCount = 3;
        m_scene.staticObjects.Push(&m_static);
    }
    void TearDown() override
    {
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
        m3dOBJECT::DeleteTree(m_tree);
    }

    objSCENE m_scene;
    m3dOBJECT* m_tree = nullptr;
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT m_static;
};

TEST_F(CdtResultTest, ZeroedResultAnswersNothing)
{
    cdtRESULT result;
    result.index = 5;
    result.Clear();
    EXPECT_FALSE(result.IsHit());
    EXPECT_EQ(result.GetInstance(), nullptr);
    EXPECT_EQ(result.GetBoneIndex(), -1);
    EXPECT_EQ(result.GetPrimitiveIndex(), -1);
    EXPECT_EQ(result.GetObject(), nullptr);
    EXPECT_FALSE(result.IsValid());
}

TEST_F(CdtResultTest, IndicesMustFitWhatTheyName)
{
    const m3dV p{1.0f, 2.0f, 3.0f};
    // clang-format off
    const struct { const char* what; bool onInstance; int32_t index; int32_t face; uint32_t flags; bool valid; } cases[] = {
        {"mesh face, last face",        true,  1, 1, cdtHIT | cdtKIND_FACE,      true},
        {"mesh face = face count",      true,  1, 2, cdtHIT | cdtKIND_FACE,      false},
        {"mesh face, no such object",   true,  2, 0, cdtHIT | cdtKIND_FACE,      false},
        {"box face 7",                  true,  0, 7, cdtHIT | cdtKIND_BOX_FACE,  true},
        {"box face 8",                  true,  0, 8, cdtHIT | cdtKIND_BOX_FACE,  false},
        {"primitive 99",                true, 99, 0, cdtHIT | cdtKIND_PRIMITIVE, true},
        {"primitive 100",               true, 100, 0, cdtHIT | cdtKIND_PRIMITIVE, false},
        {"bone -1",                     true, -1, 0, cdtHIT | cdtKIND_PRIM_LOCAL, false},
        {"object point",                true,  1, 0, cdtHIT | cdtKIND_OBJECT,    true},
        {"object point past the table", true,  2, 0, cdtHIT | cdtKIND_OBJECT,    false},
        {"static object face",          false, 0, 2, cdtHIT | cdtKIND_FACE,      true},
        {"static object face count",    false, 0, 3, cdtHIT | cdtKIND_FACE,      false},
        {"static object missing",       false, 1, 0, cdtHIT | cdtKIND_FACE,      false},
        {"no hit flag",                 true,  1, 0, cdtKIND_FACE,               false},
    };
    // clang-format on
    for (const auto& c : cases) {
        cdtRESULT result;
        result.Set(c.onInstance ? m_instance : nullptr, c.index, 2.5f, p, c.face, c.flags);
        EXPECT_EQ(result.IsValid(), c.valid) << c.what;
        if (!c.valid) {
            EXPECT_EQ(result.GetObject(), nullptr) << c.what;
            continue;
        }
        m3dOBJECT* expected = c.onInstance ? m_instance->GetObject(c.index) : &m_static;
        if (c.flags & cdtKIND_PRIMITIVE)
            expected = nullptr;   // a primitive names no sub-object
        EXPECT_EQ(result.GetObject(), expected) << c.what;
    }
}

TEST_F(CdtResultTest, SetPointReplacesTheHit)
{
    cdtRESULT result;
    result.Set(m_instance, 1, 4.0f, {1.0f, 1.0f, 1.0f}, 0, cdtHIT | cdtKIND_FACE);
    result.SetDistance(9.0f);
    EXPECT_EQ(result.marks, cdtMARK_DISTANCE);
    result.SetPoint({5.0f, 6.0f, 7.0f});
    EXPECT_EQ(result.flags, 0x8002u);
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_EQ(result.marks, 0u);
    EXPECT_EQ(result.GetDist(), 0.0f);
    EXPECT_EQ(result.GetPoint()->y, 6.0f);
    EXPECT_TRUE(result.HasOnlyKinds(cdtKIND_OBJECT));
    EXPECT_FALSE(result.HasOnlyKinds(cdtKIND_FACE));
}

}   // namespace
