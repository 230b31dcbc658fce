// The body-set operations on a small world: the first body's spins about
// an axis or its own axes, a part's spin towards a node, the hiding timer's
// when-watched flag, the move of a one-body set, and operations whose set
// died before they applied.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

class PhysCmdBodySet : public ::testing::Test {
protected:
    void SetUp() override
    {
        osSetThreadIndex(0);
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        m_tpl = m_scene.AllocTemplate();
        m3dOBJECT* root = new m3dOBJECT();
        root->SetName("root");
        for (const char* name : {"part_a", "part_b"}) {
            m3dOBJECT* node = new m3dOBJECT();
            node->SetName(name);
            root->AddChild(node);
        }
        m3dOBJECT::Renumber(root, 0);
        m_tpl->root = root;
        m_instance = m_scene.CreateInstance(m_tpl, nullptr);
        m_shape.reset(m_system.CreateSphereShape(0.5f));
    }
    void TearDown() override
    {
        physAttachBodySet(m_instance, nullptr);
        m_system.GetOperations().ClearAll();
        m3dOBJECT::DeleteTree(m_tpl->root);
        osSetThreadIndex(-1);
    }
    physBODY_SET* Make()
    {
        auto* set = new physBODY_SET(m_instance, physRB_PARAMS{});
        physAttachBodySet(m_instance, set);
        return set;
    }
    // A dynamic sphere in the world placed by the matrix, owned by the set
    // and answering to the instance's node of that name.
    physRIGID_OBJECT* Body(physBODY_SET* set, const m3dMATR& placed, const char* node)
    {
        physBODY_DESC desc;
        desc.mass = 20.0f;
        desc.transform = placed;
        physRIGID_OBJECT* body = m_system.CreateRigidBody(&desc, m_shape.get(), m_instance);
        m_system.AddToWorld(body);
        body->GetLink().SetNode(0, m_instance->FindObject(node));
        set->Add(body);
        return body;
    }
    physRIGID_OBJECT* Body(physBODY_SET* set, const char* node)
    {
        m3dMATR placed;
        placed.SetIdentity();
        return Body(set, placed, node);
    }
    static m3dV Angular(physRIGID_OBJECT* b)
    {
        const btVector3& v = b->GetKitBody()->getAngularVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    }
    static m3dV Position(physRIGID_OBJECT* b)
    {
        const btVector3& p = b->GetKitBody()->getWorldTransform().getOrigin();
        return m3dV{float(p.x()), float(p.y()), float(p.z())};
    }
    static void ExpectNear(const m3dV& got, const m3dV& want, float tolerance)
    {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    physSYSTEM_HK m_system;
    objSCENE m_scene;
    objTEMPLATE* m_tpl = nullptr;
    objINSTANCE* m_instance = nullptr;
    std::unique_ptr<physSHAPE> m_shape;
};

TEST_F(PhysCmdBodySet, TheFirstBodySpinsAboutItsOwnAxisAndKeepsTheRest)
{
    physBODY_SET* set = Make();
    // Turned 90 degrees about z: its own y axis is the world's -x.
    m3dMATR turned;
    turned.SetRotationAround(m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 1.0f}, 90.0f);
    physRIGID_OBJECT* first = Body(set, turned, "part_a");
    physRIGID_OBJECT* second = Body(set, "part_b");
    physMEQ_LOCK lock;
    first->SetAngularVelocity(m3dV{0.0f, 0.0f, 2.0f});
    m3dMATR placed;
    first->GetTransform(placed);
    const m3dV ownY{placed.m[1][0], placed.m[1][1], placed.m[1][2]};
    ASSERT_NEAR(ownY.y, 0.0f, 1e-5f);   // not the world's y

    // Letters that name no axis change nothing.
    for (const char* text : {"w", "", "Y"}) {
        physCmdFirstAngLocal(set, text, 3.0f);
        ExpectNear(Angular(first), m3dV{0.0f, 0.0f, 2.0f}, 1e-6f);
    }
    physCmdFirstAngLocal(set, "y", 3.0f);
    // Normalised through the reciprocal-square-root estimate.
    ExpectNear(Angular(first), ownY * 3.0f + m3dV{0.0f, 0.0f, 2.0f}, 1e-3f);
    ExpectNear(Angular(second), m3dV{0.0f, 0.0f, 0.0f}, 1e-6f);

    // A world axis: the part along it replaced, the rest kept.
    physCmdFirstAngAxis(set, m3dV{0.0f, 0.0f, 5.0f}, -1.0f);
    ExpectNear(Angular(first), ownY * 3.0f + m3dV{0.0f, 0.0f, -1.0f}, 1e-3f);
    physCmdFirstAngAxis(set, m3dV{0.0f, 0.0f, 0.0f}, 9.0f);   // no axis
    ExpectNear(Angular(first), ownY * 3.0f + m3dV{0.0f, 0.0f, -1.0f}, 1e-3f);
}

TEST_F(PhysCmdBodySet, APartSpinsTowardsANodeOrAboutUp)
{
    physBODY_SET* set = Make();
    physRIGID_OBJECT* part = Body(set, "part_b");
    physMEQ_LOCK lock;
    physCmdPartAngTowards(set, "part_b", "no_such_node", 4.0f);
    ExpectNear(Angular(part), m3dV{0.0f, 4.0f, 0.0f}, 1e-3f);
    // The node's third row: the identity's z axis.
    physCmdPartAngTowards(set, "part_b", "part_a", 2.0f);
    ExpectNear(Angular(part), m3dV{0.0f, 0.0f, 2.0f}, 1e-3f);
    // A path that names no body does nothing.
    physCmdPartAngTowards(set, "no_such_node", "part_a", 7.0f);
    ExpectNear(Angular(part), m3dV{0.0f, 0.0f, 2.0f}, 1e-3f);
}

TEST_F(PhysCmdBodySet, TheHidingTimerSetsTheWhenWatchedFlagEitherWay)
{
    physBODY_SET* set = Make();
    physRIGID_OBJECT* a = Body(set, "part_a");
    physRIGID_OBJECT* b = Body(set, "part_b");
    physMEQ_LOCK lock;
    physCmdPartHideTimer(set, "part_a", 2.0f, true);
    EXPECT_TRUE(set->GetRuntimeFlags() & physSET_HIDE_WHEN_WATCHED);
    EXPECT_FLOAT_EQ(a->GetReleaseTimer(), 2.0f);
    EXPECT_TRUE(a->GetFlags() & physBODY_SWITCH_OUT);
    physCmdPartHideTimer(set, "part_b", 3.0f, false);
    EXPECT_FALSE(set->GetRuntimeFlags() & physSET_HIDE_WHEN_WATCHED);
    EXPECT_FLOAT_EQ(b->GetReleaseTimer(), 3.0f);
}

TEST_F(PhysCmdBodySet, OnlyASetOfOneBodyMoves)
{
    m3dMATR there;
    there.SetTranslation(5.0f, 0.0f, 0.0f);
    m3dMATR offset;
    offset.SetTranslation(1.0f, 0.0f, 0.0f);
    {
        physBODY_SET* set = Make();
        physRIGID_OBJECT* a = Body(set, offset, "part_a");
        physRIGID_OBJECT* b = Body(set, "part_b");
        physMEQ_LOCK lock;
        physCmdSetMove(set, there);
        ExpectNear(Position(a), m3dV{1.0f, 0.0f, 0.0f}, 1e-6f);
        ExpectNear(Position(b), m3dV{0.0f, 0.0f, 0.0f}, 1e-6f);
        EXPECT_FALSE(set->GetRuntimeFlags() & physSET_BODIES_CHANGED);
    }
    // One body: moved by the change that takes its node (at the origin)
    // to the matrix, at rest.
    physBODY_SET* set = Make();
    physRIGID_OBJECT* only = Body(set, offset, "part_a");
    physMEQ_LOCK lock;
    only->SetLinearVelocity(m3dV{0.0f, 3.0f, 0.0f});
    physCmdSetMove(set, there);
    ExpectNear(Position(only), m3dV{6.0f, 0.0f, 0.0f}, 1e-5f);
    const btVector3& v = only->GetKitBody()->getLinearVelocity();
    EXPECT_NEAR(v.y(), 0.0f, 1e-6f);
    EXPECT_TRUE(set->GetRuntimeFlags() & physSET_BODIES_CHANGED);
    EXPECT_TRUE(only->GetFlags() & 0x10u);
}

TEST_F(PhysCmdBodySet, AnOperationWhoseSetDiedIsDropped)
{
    physBODY_SET* set = Make();
    Body(set, "part_a");
    // Outside the lock the operations wait for the pass.
    physCmdFirstLinVel(set, m3dV{1.0f, 0.0f, 0.0f});
    physCmdSetAnimated(set);
    physCmdPartRelease(set, "part_a");
    physAttachBodySet(m_instance, nullptr);   // deleted with its bodies
    physBODY_SET* next = Make();
    physRIGID_OBJECT* fresh = Body(next, "part_a");
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(next->GetState(), 0);
    EXPECT_EQ(next->Count(), 1);
    EXPECT_FALSE(fresh->GetFlags() & physBODY_RELEASED);
    const btVector3& v = fresh->GetKitBody()->getLinearVelocity();
    EXPECT_EQ(v.x(), 0.0f);
    // A null set submits nothing.
    physCmdAllFreeze(nullptr, true);
}

}   // namespace

TEST_F(PhysCmdBodySet, TheMainPartsMatrixAndTheCentre)
{
    m3dMATR at;
    at.SetTranslation(0.0f, 5.0f, 0.0f);
    m_instance->SetMatrix(at);
    m3dOBJECT* partB = m_instance->FindObject("part_b");
    partB->AllocLocalMatrix().SetTranslation(2.0f, 0.0f, 0.0f);
    partB->MarkMatrixChanged();

    physBODY_SET* set = Make();
    m3dMATR out;
    // No main body: the instance's matrix.
    ASSERT_TRUE(set->GetMainPartMatrix(out));
    ExpectNear(m3dV{out.m[3][0], out.m[3][1], out.m[3][2]}, m3dV{0.0f, 5.0f, 0.0f}, 1e-5f);
    physRB_PARAMS params;
    params.mainBodyName = "part_b";
    set->SetParams(params);
    Body(set, "part_a");
    Body(set, "part_b");
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_CHOOSE_MAIN_BODY);
    set->ChooseMainBody();
    ASSERT_EQ(set->GetMainBody(), set->At(1));
    ASSERT_TRUE(set->GetMainPartMatrix(out));
    ExpectNear(m3dV{out.m[3][0], out.m[3][1], out.m[3][2]}, m3dV{2.0f, 5.0f, 0.0f}, 1e-5f);

    m3dV centre;
    ASSERT_TRUE(set->GetCenter(centre));
    m3dV expected;
    m_instance->GetOBox().GetCenter(expected);
    ExpectNear(centre, expected, 1e-5f);

    // A set without an instance leaves both untouched.
    physBODY_SET alone;
    m3dV untouched{7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(alone.GetCenter(untouched));
    EXPECT_FALSE(alone.GetMainPartMatrix(out));
    ExpectNear(untouched, m3dV{7.0f, 7.0f, 7.0f}, 0.0f);
}
