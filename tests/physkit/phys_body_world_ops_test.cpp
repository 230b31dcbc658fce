// Body operations that need a world, an instance or a body set: hits and
// operations on body sets held weakly, breakable bodies held and their
// contact limit switched, nodes following their bodies until they sleep,
// and chains of bodies joined by constraints.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/physkit/phys_crate_template.h"

namespace {

// Records the body set it was applied to; its deletion too.
class WORLD_OPS_SET_OP : public physCMD {
public:
    WORLD_OPS_SET_OP(physBODY_SET** applied, bool* deleted) : m_applied(applied), m_deleted(deleted) {}
    ~WORLD_OPS_SET_OP() override { *m_deleted = true; }
    void ApplyToSet(physBODY_SET* set) override { *m_applied = set; }

private:
    physBODY_SET** m_applied;
    bool* m_deleted;
};

class PhysBodyWorldOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        osSetThreadIndex(0);
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_TRUE(m_system.HasWorld());
        m_shape.reset(m_system.CreateSphereShape(0.5f));
    }
    void TearDown() override
    {
        for (objINSTANCE* instance : m_instances)
            physAttachBodySet(instance, nullptr);
        m_constraints.clear();
        m_bodies.clear();
        for (objTEMPLATE* tpl : m_templates)
            m3dOBJECT::DeleteTree(tpl->root);
        osSetThreadIndex(-1);
    }
    // An instance of a template "root" with the child "node", which has the
    // child "leaf" one unit above it.
    objINSTANCE* Instance()
    {
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        m3dOBJECT* root = new m3dOBJECT();
        root->SetName("root");
        m3dOBJECT* node = new m3dOBJECT();
        node->SetName("node");
        root->AddChild(node);
        m3dOBJECT* leaf = new m3dOBJECT();
        leaf->SetName("leaf");
        leaf->AllocLocalMatrix().SetTranslation(0.0f, 1.0f, 0.0f);
        node->AddChild(leaf);
        m3dOBJECT::Renumber(root, 0);
        tpl->root = root;
        m_templates.push_back(tpl);
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        m_instances.push_back(instance);
        return instance;
    }
    // The crate of the asset fixture (eight leaves and a lamp hanging from
    // the world) as a breakable object of its own instance.
    physDESTRUCTIBLE* Crate()
    {
        std::vector<uint8_t> bytes;
        physWriteAsset(phystest::CrateAsset(8), bytes);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        phystest::FillCrateTemplate(*tpl, 8, bytes);
        m_templates.push_back(tpl);
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        instance->SetTemplateName(("world_ops_crate" + std::to_string(m_templates.size()) + ".tpl").c_str());
        m_instances.push_back(instance);
        return m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    }
    // A dynamic sphere of 20 kg at `at` in the world, the test's own.
    physRIGID_OBJECT* Body(const m3dV& at, objINSTANCE* instance = nullptr)
    {
        physBODY_DESC desc;
        desc.mass = 20.0f;
        desc.transform.SetTranslation(at.x, at.y, at.z);
        physRIGID_OBJECT* body = m_system.CreateRigidBody(&desc, m_shape.get(), instance);
        m_system.AddToWorld(body);
        m_bodies.emplace_back(body);
        return body;
    }
    // Joins two bodies (null: the world) by a ball and socket at the
    // pivot; the handle is the test's.
    physCONSTRAINT* Join(physRIGID_OBJECT* a, physRIGID_OBJECT* b, const m3dV& pivot)
    {
        physCONSTRAINT_DESC desc;
        desc.kind = physCONSTRAINT_BALL;
        desc.pivot = pivot;
        physRIGID_OBJECT* const pair[2] = {a, b};
        m_constraints.emplace_back(m_system.CreateConstraint(&desc, pair, nullptr));
        return m_constraints.back().get();
    }
    // The frame's post-step work as far as the operations go.
    void PostStepWork()
    {
        m_system.RunPendingPass();
        m_system.PostStep(1.0f / 30.0f);
    }
    static m3dV Position(const m3dOBJECT* node)
    {
        const m3dMATR& w = node->GetWorld();
        return m3dV{w.m[3][0], w.m[3][1], w.m[3][2]};
    }
    static std::vector<physBODY*> Chain(physBODY* first)
    {
        std::vector<physBODY*> chain;
        for (physBODY* b = first; b && chain.size() < 10; b = b->GetNextInChain())
            chain.push_back(b);
        return chain;
    }

    physSYSTEM_HK m_system;
    objSCENE m_scene;
    std::unique_ptr<physSHAPE> m_shape;
    std::vector<objTEMPLATE*> m_templates;
    std::vector<objINSTANCE*> m_instances;
    std::vector<std::unique_ptr<physRIGID_OBJECT>> m_bodies;
    std::vector<std::unique_ptr<physCONSTRAINT>> m_constraints;
};

}   // namespace

TEST_F(PhysBodyWorldOps, OperationsOnABodySetHoldItWeakly)
{
    auto set = std::make_unique<physBODY_SET>();
    physBODY_SET* applied = nullptr;
    bool deleted = false;
    {
        physMEQ_LOCK lock;
        physCMD::SubmitToSet(set.get(), new WORLD_OPS_SET_OP(&applied, &deleted));
    }
    EXPECT_EQ(applied, set.get());
    EXPECT_TRUE(deleted);

    applied = nullptr;
    deleted = false;
    physCMD::SubmitToSet(set.get(), new WORLD_OPS_SET_OP(&applied, &deleted));
    EXPECT_EQ(applied, nullptr);
    PostStepWork();
    EXPECT_EQ(applied, set.get());
    EXPECT_TRUE(deleted);

    // The set goes before the pass: deleted unapplied.
    deleted = false;
    physCMD::SubmitToSet(set.get(), new WORLD_OPS_SET_OP(&applied, &deleted));
    applied = nullptr;
    set.reset();
    PostStepWork();
    EXPECT_EQ(applied, nullptr);
    EXPECT_TRUE(deleted);
}

TEST_F(PhysBodyWorldOps, AHitReachesItsBodySetOnlyWhileTheSetLives)
{
    objINSTANCE* instance = Instance();
    physRB_PARAMS params;
    params.preserveDirectImpulse = 1.0f;
    params.maxDirectLin = 100.0f;
    params.maxExplLin = 1.0f;
    params.minExplUp = 0.0f;
    auto* set = new physBODY_SET(instance, params);
    physAttachBodySet(instance, set);
    physRIGID_OBJECT* body = Body(m3dV{0.0f, 10.0f, 0.0f}, instance);
    const m3dV along{100.0f, 0.0f, 0.0f};
    auto speed = [&] {
        const btVector3& v = body->GetKitBody()->getLinearVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    };

    // Queued: nothing until the pass; a direct hit pushes along its
    // direction.
    physCmdHit(body->GetMirror(), set, false, true, along);
    EXPECT_NEAR(speed().x, 0.0f, 1e-6f);
    PostStepWork();
    EXPECT_GT(speed().x, 0.0f);

    // An explosion's hit takes no direction: held to the explosion limit.
    physCmdHit(body->GetMirror(), set, true, false, along);
    PostStepWork();
    EXPECT_NEAR(speed().Length(), 1.0f, 1e-3f);

    // The set goes (its body kept): the hit queued for it does nothing.
    body->GetKitBody()->setLinearVelocity(btVector3(0, 0, 0));
    physCmdHit(body->GetMirror(), set, false, true, along);
    physAttachBodySet(instance, nullptr);
    PostStepWork();
    EXPECT_NEAR(speed().Length(), 0.0f, 1e-6f);
}

TEST_F(PhysBodyWorldOps, BreakableBodiesAreHeldUntilTheyAreLeavesAndTheirLimitSwitches)
{
    physDESTRUCTIBLE* crate = Crate();
    ASSERT_NE(crate, nullptr);
    physBODY* whole = nullptr;
    physBODY* lamp = nullptr;
    for (int32_t k = 0; k < crate->Count(); ++k)
        (crate->FindBreakable(crate->At(k)) ? whole : lamp) = crate->At(k);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(lamp, nullptr);
    physBREAKABLE_BODY* breakable = whole->GetBreakable();
    ASSERT_EQ(breakable, crate->FindBreakable(whole));
    EXPECT_TRUE(whole->IsBreakableHeld());
    EXPECT_EQ(lamp->GetBreakable(), nullptr);
    EXPECT_FALSE(lamp->IsBreakableHeld());

    // The switch by operation and by freezing; the lamp has none.
    whole->SetImpulseLimit(1);
    lamp->SetImpulseLimit(1);
    PostStepWork();
    EXPECT_TRUE(breakable->IsImpulseLimitOff());
    whole->SetImpulseLimit(0);
    PostStepWork();
    EXPECT_FALSE(breakable->IsImpulseLimitOff());
    {
        physMEQ_LOCK lock;
        whole->Freeze(true);
        EXPECT_TRUE(breakable->IsImpulseLimitOff());
        whole->Freeze(false);
        EXPECT_FALSE(breakable->IsImpulseLimitOff());
    }

    // Broken into its leaves, no piece can break again.
    crate->RequestBreak(whole, m3dV{1.75f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    m_system.Step(physNOMINAL_SUBSTEP);
    ASSERT_EQ(crate->CountPieces(), 8);
    for (int32_t k = 0; k < crate->Count(); ++k) {
        physBODY* piece = crate->At(k);
        if (!piece->GetBreakable())
            continue;
        EXPECT_FALSE(piece->IsBreakableHeld());
        // A fixed leaf is held all the same.
        physMEQ_LOCK lock;
        piece->MakeFixedForFreeze();
        EXPECT_TRUE(piece->IsBreakableHeld());
    }
}

TEST_F(PhysBodyWorldOps, NodesFollowTheBodyOnceMoreAsItFallsAsleepThenNotUntilItWakes)
{
    objINSTANCE* instance = Instance();
    instance->SetScale(2.0f, 2.0f, 2.0f, false);
    m3dOBJECT* node = instance->FindObject("node");
    m3dOBJECT* leaf = instance->FindObject("leaf");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(leaf, nullptr);
    physRIGID_OBJECT* body = Body(m3dV{3.0f, 5.0f, 0.0f}, instance);
    body->GetLink().SetNode(1, node);
    physMEQ_LOCK lock;
    btRigidBody* kit = body->GetKitBody();
    auto moveTo = [&](float x) {
        btTransform t = kit->getWorldTransform();
        t.setOrigin(btVector3(x, 5.0f, 0.0f));
        kit->setWorldTransform(t);
    };

    // The first time, whatever the body's state: the node at the body, its
    // axes scaled by the instance, the leaf one scaled unit above it.
    kit->setActivationState(ISLAND_SLEEPING);
    EXPECT_EQ(body->SyncNodes(), 1);
    EXPECT_NEAR(Position(node).x, 3.0f, 1e-5f);
    EXPECT_NEAR(node->GetWorld().m[0][0], 2.0f, 1e-5f);
    EXPECT_NEAR(Position(leaf).y, 7.0f, 1e-5f);
    // Asleep since: nothing moves.
    moveTo(4.0f);
    EXPECT_EQ(body->SyncNodes(), 0);
    EXPECT_NEAR(Position(node).x, 3.0f, 1e-5f);

    // Awake it follows; falling asleep, once more, then not.
    kit->activate(true);
    EXPECT_EQ(body->SyncNodes(), 1);
    EXPECT_NEAR(Position(node).x, 4.0f, 1e-5f);
    kit->setActivationState(ISLAND_SLEEPING);
    moveTo(5.0f);
    EXPECT_EQ(body->SyncNodes(), 1);
    EXPECT_NEAR(Position(node).x, 5.0f, 1e-5f);
    moveTo(6.0f);
    EXPECT_EQ(body->SyncNodes(), 0);
    EXPECT_NEAR(Position(node).x, 5.0f, 1e-5f);

    // A node marked to keep its place is left where it is, with its subtree.
    leaf->flags64[0] |= m3dOBJ_INDEPENDENT;
    const float leafY = Position(leaf).y;
    kit->activate(true);
    moveTo(7.0f);
    body->SyncNodes();
    EXPECT_NEAR(Position(node).x, 7.0f, 1e-5f);
    EXPECT_NEAR(Position(leaf).y, leafY, 1e-6f);
    EXPECT_NEAR(Position(leaf).x, 5.0f, 1e-5f);
}

TEST_F(PhysBodyWorldOps, ChainsFollowTheEnabledConstraintsAndPlaceEveryBody)
{
    objINSTANCE* instance = Instance();
    m3dOBJECT* node = instance->FindObject("node");
    physRIGID_OBJECT* a = Body(m3dV{0.0f, 5.0f, 0.0f});
    physRIGID_OBJECT* b = Body(m3dV{1.0f, 5.0f, 0.0f});
    physRIGID_OBJECT* c = Body(m3dV{2.0f, 5.0f, 0.0f});
    physRIGID_OBJECT* apart = Body(m3dV{9.0f, 5.0f, 0.0f});
    physMEQ_LOCK lock;
    ASSERT_NE(Join(a, b, m3dV{0.5f, 5.0f, 0.0f}), nullptr);
    physCONSTRAINT* bc = Join(c, b, m3dV{1.5f, 5.0f, 0.0f});
    ASSERT_NE(bc, nullptr);
    ASSERT_NE(Join(apart, nullptr, m3dV{9.0f, 6.0f, 0.0f}), nullptr);   // to the world

    physBODY::CollectChain(a);
    EXPECT_EQ(Chain(a), (std::vector<physBODY*>{a, b, c}));
    physBODY::CollectChain(apart);
    EXPECT_EQ(Chain(apart), (std::vector<physBODY*>{apart}));

    // Every body of the chain placed at its transform times the matrix.
    c->GetLink().SetNode(0, node);
    m3dMATR up;
    up.SetTranslation(0.0f, 10.0f, 0.0f);
    physBODY::PlaceChain(a, up);
    EXPECT_NEAR(Position(node).x, 2.0f, 1e-5f);
    EXPECT_NEAR(Position(node).y, 15.0f, 1e-5f);

    // A disabled constraint ends the chain; a body that goes leaves it.
    b->SetConstraintsActive(false);
    physBODY::CollectChain(a);
    EXPECT_EQ(Chain(a), (std::vector<physBODY*>{a}));
    c->SetConstraintsActive(true);
    physBODY::CollectChain(c);
    EXPECT_EQ(Chain(c), (std::vector<physBODY*>{c, b}));
    for (std::unique_ptr<physRIGID_OBJECT>& body : m_bodies)
        if (body.get() == b)
            body.reset();
    EXPECT_EQ(Chain(c), (std::vector<physBODY*>{c}));
}

TEST_F(PhysBodyWorldOps, TheStepMarksBodiesThatWakeOrFallAsleepAndTellsTheirSets)
{
    objINSTANCE* instance = Instance();
    auto* set = new physBODY_SET(instance, physRB_PARAMS{});
    physAttachBodySet(instance, set);
    physRIGID_OBJECT* owned = Body(m3dV{0.0f, 10.0f, 0.0f}, instance);
    physRIGID_OBJECT* alone = Body(m3dV{5.0f, 10.0f, 0.0f});
    const uint32_t asleep = 0x200;
    const uint32_t motionAgain = 0x4000;
    set->SetRuntimeFlags(asleep);

    // New bodies start awake: marked, the set told its bodies changed.
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_TRUE(owned->GetFlags() & physBODY_AWAKE);
    EXPECT_TRUE(alone->GetFlags() & physBODY_AWAKE);
    EXPECT_EQ(set->GetRuntimeFlags(), uint32_t(physSET_BODIES_CHANGED));

    // Falling asleep clears the mark and tells the set, once.
    set->SetRuntimeFlags(0);
    owned->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    alone->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_FALSE(owned->GetFlags() & physBODY_AWAKE);
    EXPECT_FALSE(alone->GetFlags() & physBODY_AWAKE);
    EXPECT_EQ(set->GetRuntimeFlags(), asleep | motionAgain);
    set->SetRuntimeFlags(0);
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_EQ(set->GetRuntimeFlags(), 0u);

    // Woken again.
    owned->GetKitBody()->activate(true);
    set->SetRuntimeFlags(asleep | motionAgain);
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_TRUE(owned->GetFlags() & physBODY_AWAKE);
    EXPECT_EQ(set->GetRuntimeFlags(), physSET_BODIES_CHANGED | motionAgain);
}
