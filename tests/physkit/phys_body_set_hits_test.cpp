// The body set's explosions, hit responses and attachments on a small
// world: the velocities, spins, impulses and limits they give the bodies
// (applied at once under the physics lock).
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

class PhysBodySetHits : public ::testing::Test {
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
        m3dOBJECT* origin = new m3dOBJECT();
        origin->SetName("origin");
        origin->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, 0.0f);
        root->AddChild(origin);
        m3dOBJECT::Renumber(root, 0);
        m_tpl->root = root;
        m_instance = m_scene.CreateInstance(m_tpl, nullptr);
        m_shape.reset(m_system.CreateSphereShape(0.5f));
    }
    void TearDown() override
    {
        physAttachBodySet(m_instance, nullptr);
        m3dOBJECT::DeleteTree(m_tpl->root);
        osSetThreadIndex(-1);
    }
    physBODY_SET* Make(const physRB_PARAMS& params)
    {
        auto* set = new physBODY_SET(m_instance, params);
        physAttachBodySet(m_instance, set);
        return set;
    }
    // A dynamic sphere of 20 kg in the world at `at`, owned by the set.
    physRIGID_OBJECT* Body(physBODY_SET* set, const m3dV& at)
    {
        physBODY_DESC desc;
        desc.mass = 20.0f;
        desc.transform.SetTranslation(at.x, at.y, at.z);
        physRIGID_OBJECT* body = m_system.CreateRigidBody(&desc, m_shape.get(), m_instance);
        m_system.AddToWorld(body);
        set->Add(body);
        return body;
    }
    static m3dV Linear(physRIGID_OBJECT* b)
    {
        const btVector3& v = b->GetKitBody()->getLinearVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    }
    static m3dV Angular(physRIGID_OBJECT* b)
    {
        const btVector3& v = b->GetKitBody()->getAngularVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    }

    physSYSTEM_HK m_system;
    objSCENE m_scene;
    objTEMPLATE* m_tpl = nullptr;
    objINSTANCE* m_instance = nullptr;
    std::unique_ptr<physSHAPE> m_shape;
};

TEST_F(PhysBodySetHits, AnExplosionFromTheCentreSendsEachBodyAwayFromTheOrigin)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* right = Body(set, m3dV{3.0f, 0.0f, 0.0f});
    physRIGID_OBJECT* up = Body(set, m3dV{0.0f, 0.0f, -4.0f});
    physMEQ_LOCK lock;
    EXPECT_FALSE(set->Explode(true, 10.0f, 0.0f, 0.0f, "no_such_node"));
    EXPECT_NEAR(Linear(right).x, 0.0f, 1e-6f);

    ASSERT_TRUE(set->Explode(true, 10.0f, 0.0f, 0.0f, "origin"));
    // Normalised through the reciprocal-square-root estimate.
    EXPECT_NEAR(Linear(right).x, 10.0f, 1e-3f);
    EXPECT_NEAR(Linear(right).y, 0.0f, 1e-4f);
    EXPECT_NEAR(Linear(up).z, -10.0f, 1e-3f);
    EXPECT_NEAR(Angular(right).Length(), 0.0f, 1e-6f);

    // With a spread and a spin: speeds in [a, a + b), spins of length c.
    ASSERT_TRUE(set->Explode(true, 10.0f, 5.0f, 2.0f, "origin"));
    for (physRIGID_OBJECT* b : {right, up}) {
        EXPECT_GE(Linear(b).Length(), 10.0f - 1e-3f);
        EXPECT_LT(Linear(b).Length(), 15.0f + 1e-3f);
        EXPECT_NEAR(Angular(b).Length(), 2.0f, 1e-3f);
    }

    // Not from the centre: along the origin's second axis turned about its
    // third, so in the x-y plane.
    ASSERT_TRUE(set->Explode(false, 6.0f, 0.0f, 0.0f, "origin"));
    for (physRIGID_OBJECT* b : {right, up}) {
        EXPECT_NEAR(Linear(b).Length(), 6.0f, 1e-3f);
        EXPECT_NEAR(Linear(b).z, 0.0f, 1e-4f);
    }
}

TEST_F(PhysBodySetHits, AHitGivesTheDescriptionsSpinImpulseAndLimits)
{
    physRB_PARAMS params;
    params.angularAddLin = m3dV{0.0f, 0.0f, 2.0f};
    params.angularAddExpl = m3dV{0.0f, 0.0f, 7.0f};
    params.preserveDirectImpulse = 0.5f;
    params.maxDirectLin = 3.0f;
    params.maxDirectAng = 100.0f;
    params.maxExplLin = 1.0f;
    params.maxExplAng = 5.0f;
    params.minExplUp = 0.0f;
    physBODY_SET* set = Make(params);
    physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 10.0f, 0.0f});
    physMEQ_LOCK lock;

    // A direct hit: spin 2 about z, an impulse of 50 (2.5 m/s on 20 kg)
    // within the limit of 3.
    const m3dV hit{100.0f, 0.0f, 0.0f};
    set->ApplyHit(body, false, false, &hit);
    EXPECT_NEAR(Angular(body).z, 2.0f, 1e-4f);
    EXPECT_NEAR(Linear(body).x, 2.5f, 1e-4f);
    // A second one passes the limit and is held to it.
    set->ApplyHit(body, false, true, &hit);
    EXPECT_NEAR(Linear(body).Length(), 3.0f, 1e-3f);
    EXPECT_NEAR(Angular(body).z, 2.0f, 1e-4f);   // no spin asked

    // An explosion: spin 7, held to the explosion's limits.
    set->ApplyHit(body, true, false, nullptr);
    EXPECT_NEAR(Angular(body).Length(), 5.0f, 1e-3f);
    EXPECT_NEAR(Linear(body).Length(), 1.0f, 1e-3f);

    // An animation-driven body is left alone.
    body->MakeAnimDriven();
    const m3dV before = Linear(body);
    set->ApplyHit(body, false, false, &hit);
    EXPECT_NEAR(Linear(body).x, before.x, 1e-6f);
}

TEST_F(PhysBodySetHits, AttachedBodiesLoseGravityAndFollowTheirNode)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 2.0f, 0.0f});
    m3dOBJECT* origin = m_instance->FindObject("origin");
    ASSERT_NE(origin, nullptr);
    {
        physMEQ_LOCK lock;
        set->Attach(body, origin);
        set->Attach(nullptr, origin);
        EXPECT_EQ(set->CountAttachments(), 1);
        EXPECT_NEAR(float(body->GetKitBody()->getGravity().length()), 0.0f, 1e-6f);
    }
    // Each update damps it and drives it towards the node (at the origin):
    // it moves down although it has no gravity.
    for (int i = 0; i < 10; ++i) {
        set->Update(1.0f / 30.0f);
        m_system.RunPendingPass();
        m_system.Step(1.0f / 30.0f);
        m_system.PostStep(1.0f / 30.0f);
    }
    // Bullet keeps dampings within [0, 1].
    EXPECT_NEAR(float(body->GetKitBody()->getLinearDamping()), 1.0f, 1e-6f);
    EXPECT_LT(float(body->GetKitBody()->getWorldTransform().getOrigin().y()), 2.0f);
    {
        physMEQ_LOCK lock;
        set->DetachAll();
        EXPECT_EQ(set->CountAttachments(), 0);
        EXPECT_GT(float(body->GetKitBody()->getGravity().length()), 1.0f);
    }
}

}   // namespace
