// The constraints of a breakable's asset: which are motorised and how,
// enabling them by name, hinge friction by name, the bodies'
// deactivation; moving all its bodies at once, and the breakable's network
// transform.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_asset_fixture.h"

namespace {

// Three boxes "a", "b", "c" in a row and their constraints, in order:
// 0 the limited hinge "door" (a-b) with a position motor, 1 the limited
// hinge "lid" (b-c) with a spring-damper, 2 the ragdoll joint "neck" (a-c)
// with only its third motor, 3 and 4 ball joints both named "pin" (a-b,
// b-c).
physASSET JointsAsset()
{
    physASSET asset;
    physASSET_SYSTEM& system = asset.systems.emplace_back();
    system.name = "joints";
    for (int32_t i = 0; i < 3; ++i) {
        physASSET_BODY& body = system.bodies.emplace_back();
        body.name = std::string(1, char('a' + i));
        body.transform.position[0] = float(i);
        body.shape = phystest::BoxShape(0.25f);
    }
    auto add = [&](const char* name, uint8_t kind, int32_t a, int32_t b) -> physASSET_CONSTRAINT& {
        physASSET_CONSTRAINT& c = system.constraints.emplace_back();
        c.name = name;
        c.kind = kind;
        c.bodyA = a;
        c.bodyB = b;
        c.pivotA[0] = 0.5f * float(b - a);
        c.axisA[0] = 0;
        c.axisA[2] = 1;
        return c;
    };
    add("door", physASSET_LIMITED_HINGE, 0, 1).motors[0].kind = physASSET_MOTOR_POSITION;
    physASSET_MOTOR& lid = add("lid", physASSET_LIMITED_HINGE, 1, 2).motors[0];
    lid.kind = physASSET_MOTOR_SPRING_DAMPER;
    lid.spring = 1;
    lid.damping = 2;
    lid.maxForce = 30;
    add("neck", physASSET_RAGDOLL_JOINT, 0, 2).motors[2].kind = physASSET_MOTOR_POSITION;
    add("pin", physASSET_BALL_AND_SOCKET, 0, 1);
    add("pin", physASSET_BALL_AND_SOCKET, 1, 2);
    return asset;
}

// Records the bodies it hears event 1031 (constraints changed) for.
class CONSTRAINT_EVENT_SYSTEM : public physSYSTEM_HK {
public:
    void OnObjectEvent(void* object, int event) override
    {
        if (event == 1031)
            changed.push_back(object);
    }
    std::vector<void*> changed;
};

class PhysDestructibleConstraints : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        std::vector<uint8_t> bytes;
        physWriteAsset(JointsAsset(), bytes);
        m_template = m_scene.AllocTemplate();
        m3dOBJECT* root = new m3dOBJECT();
        root->SetName("joints");
        for (const char* name : {"a", "b", "c"}) {
            m3dOBJECT* node = new m3dOBJECT();
            node->SetName(name);
            root->AddChild(node);
        }
        m3dOBJECT::Renumber(root, 0);
        m_template->root = root;
        m_template->blobList = new objTPL_BLOB_LIST;
        m_template->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
        m_instance = m_scene.CreateInstance(m_template, nullptr);
        m_instance->SetTemplateName("joints.tpl");
        m3dMATR at;
        at.SetTranslation(0.0f, 5.0f, 0.0f);
        m_instance->SetMatrix(at);
        m_joints = m_system.CreateBreakableFrom(m_instance, physBREAKABLE_DESC());
        ASSERT_NE(m_joints, nullptr);
        ASSERT_EQ(m_joints->CountConstraints(), 5);
    }
    void TearDown() override
    {
        for (objINSTANCE* instance : m_others)
            physAttachBodySet(instance, nullptr);
        physAttachBodySet(m_instance, nullptr);
        m3dOBJECT::DeleteTree(m_template->root);
    }
    physDESTRUCTIBLE* Another(bool sync, float x)
    {
        objINSTANCE* instance = m_scene.CreateInstance(m_template, nullptr);
        instance->SetTemplateName("joints.tpl");
        m3dMATR at;
        at.SetTranslation(x, 5.0f, 0.0f);
        instance->SetMatrix(at);
        m_others.push_back(instance);
        physBREAKABLE_DESC desc;
        desc.set.Set(physRB_MP_SYNC_UPDATE, sync);
        return m_system.CreateBreakableFrom(instance, desc);
    }
    static m3dMATR TransformOf(physBODY* body)
    {
        m3dMATR at;
        static_cast<physRIGID_OBJECT*>(body)->GetProxy()->GetTransform(at);
        return at;
    }
    int32_t InWorld() const { return m_system.GetKitWorld()->GetBulletWorld()->getNumConstraints(); }

    CONSTRAINT_EVENT_SYSTEM m_system;
    objSCENE m_scene;
    objTEMPLATE* m_template = nullptr;
    objINSTANCE* m_instance = nullptr;
    physDESTRUCTIBLE* m_joints = nullptr;
    std::vector<objINSTANCE*> m_others;
};

}   // namespace

TEST_F(PhysDestructibleConstraints, SpringDampersAndRagdollJointsWithAMotorAreMotorised)
{
    const struct {
        const char* what;
        bool motorised;
        int32_t motor;   // the motor looked at
        uint8_t kind;    // its kind after motorising
    } cases[] = {
        {"a limited hinge's position motor is dropped", false, 0, physASSET_MOTOR_NONE},
        {"a limited hinge's spring-damper is copied", true, 0, physASSET_MOTOR_SPRING_DAMPER},
        {"a ragdoll joint with only its third motor", true, 2, physASSET_MOTOR_NONE},
        {"a ball joint never", false, 0, physASSET_MOTOR_NONE},
    };
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(cases[k].what);
        EXPECT_EQ(m_joints->IsMotorized(k), cases[k].motorised);
        ASSERT_NE(m_joints->GetMotor(k, cases[k].motor), nullptr);
        EXPECT_EQ(m_joints->GetMotor(k, cases[k].motor)->kind, cases[k].kind);
    }
    const physASSET_MOTOR* lid = m_joints->GetMotor(1, 0);
    EXPECT_EQ(lid->spring, physMOTOR_SPRING);
    EXPECT_EQ(lid->damping, physMOTOR_DAMPING);
    EXPECT_EQ(lid->maxForce, 30.0f);   // the rest is the asset's
    EXPECT_EQ(m_joints->GetMotor(5, 0), nullptr);
    EXPECT_EQ(m_joints->GetMotor(1, 3), nullptr);

    EXPECT_EQ(physCloneSpringMotor(physASSET_MOTOR{physASSET_MOTOR_VELOCITY, 1, 2, 3, 4}, 100, 5), physASSET_MOTOR());
}

TEST_F(PhysDestructibleConstraints, TheDriveTurnsARagdollJointBackToItsPose)
{
    // The neck alone joins a and c; c spun about z is turned back toward
    // the pose it was made in and its spin against a dies out (with no
    // drive it would keep turning).
    for (const char* name : {"door", "lid", "pin", "pin"})
        m_joints->EnableConstraintByName(name, false);
    std::vector<btRigidBody*> bodies;
    for (int32_t k = 0; k < m_joints->Count(); ++k) {
        btRigidBody* body = static_cast<physRIGID_OBJECT*>(m_joints->At(k))->GetKitBody();
        body->setGravity(btVector3(0, 0, 0));
        body->activate(true);
        bodies.push_back(body);
    }
    btRigidBody* c = bodies[0];   // the bodies were listed last to first
    btRigidBody* a = bodies[2];
    auto relative = [&] {
        const float angle = (a->getOrientation().inverse() * c->getOrientation()).getAngle();
        return angle > SIMD_PI ? SIMD_2_PI - angle : angle;
    };
    c->setAngularVelocity(btVector3(0, 0, 3));
    for (int i = 0; i < 5; ++i)
        m_system.Step(physNOMINAL_SUBSTEP);
    const float turned = relative();
    ASSERT_GT(turned, 0.05f);
    for (int i = 0; i < 150; ++i)
        m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_LT(relative(), turned * 0.5f);
    EXPECT_LT((c->getAngularVelocity() - a->getAngularVelocity()).length(), 0.5f);
}

TEST_F(PhysDestructibleConstraints, EnablingByNameActsOnTheFirstConstraintNotInThatState)
{
    const int32_t all = InWorld();
    m_joints->EnableConstraintByName("pin", false);
    EXPECT_FALSE(m_joints->IsConstraintEnabled(3));
    EXPECT_TRUE(m_joints->IsConstraintEnabled(4));
    EXPECT_EQ(InWorld(), all - 1);
    m_joints->EnableConstraintByName("pin", false);   // the first is off already: the second
    EXPECT_FALSE(m_joints->IsConstraintEnabled(4));
    EXPECT_EQ(InWorld(), all - 2);
    m_joints->EnableConstraintByName("pin", true);
    EXPECT_TRUE(m_joints->IsConstraintEnabled(3));
    EXPECT_FALSE(m_joints->IsConstraintEnabled(4));
    // Enabling an enabled name also enables its disabled second constraint.
    m_joints->EnableConstraintByName("pin", true);
    EXPECT_TRUE(m_joints->IsConstraintEnabled(4));
    EXPECT_EQ(InWorld(), all);
    // Names match exactly.
    m_joints->EnableConstraintByName("Pin", false);
    m_joints->EnableConstraintByName("", false);
    EXPECT_EQ(InWorld(), all);
}

TEST_F(PhysDestructibleConstraints, BothBodiesOfAConstraintSwitchedByNameHearItChanged)
{
    // "pin" 0 joins a and b (the bodies were listed last to first); the
    // events are operations on the breakable, heard at the pass.
    m_joints->EnableConstraintByName("pin", false);
    m_system.GetOperations().PostStepPass();
    const std::vector<void*> pair = {m_joints->At(2), m_joints->At(1)};
    EXPECT_EQ(m_system.changed, pair);
    // Nothing for a name no constraint has, nor for a breakable gone
    // before the pass.
    m_system.changed.clear();
    m_joints->EnableConstraintByName("no such name", false);
    physDESTRUCTIBLE* other = Another(false, 20.0f);
    ASSERT_NE(other, nullptr);
    other->EnableConstraintByName("door", false);
    physAttachBodySet(m_others.back(), nullptr);
    m_system.GetOperations().PostStepPass();
    EXPECT_TRUE(m_system.changed.empty());
}

TEST_F(PhysDestructibleConstraints, TheConstraintOperationsSwitchByName)
{
    osSetThreadIndex(0);
    auto applied = [&] { m_system.GetOperations().PostStepPass(); };
    const int32_t all = InWorld();
    physCmdConstraintOff(m_joints, "pin");
    physCmdConstraintOff(m_joints, "door");
    applied();
    EXPECT_FALSE(m_joints->IsConstraintEnabled(0));
    EXPECT_FALSE(m_joints->IsConstraintEnabled(3));
    EXPECT_TRUE(m_joints->IsConstraintEnabled(4));
    EXPECT_EQ(InWorld(), all - 2);
    physCmdConstraintOn(m_joints, "pin");
    physCmdConstraintOn(m_joints, "door");
    applied();
    EXPECT_TRUE(m_joints->IsConstraintEnabled(0));
    EXPECT_TRUE(m_joints->IsConstraintEnabled(3));
    // No name, a name no constraint has, and a set that is no breakable.
    physCmdConstraintOff(m_joints, "");
    physCmdConstraintOff(m_joints, nullptr);
    physCmdConstraintOff(m_joints, "Door");
    physBODY_SET plain;
    physCmdConstraintOff(&plain, "door");
    physCmdConstraintOff(nullptr, "door");
    applied();
    EXPECT_EQ(InWorld(), all);
    // An operation whose set went meanwhile is dropped.
    physCmdConstraintOff(m_joints, "door");
    physAttachBodySet(m_instance, nullptr);
    m_joints = nullptr;
    applied();
    osSetThreadIndex(-1);
}

TEST_F(PhysDestructibleConstraints, HingeFrictionByNameAnswersTheConstraintsType)
{
    const struct {
        const char* name;
        int32_t type;
        int32_t k;   // the constraint whose friction is set; -1 none
    } cases[] = {
        {"door", physCONSTRAINT_TYPE_LIMITEDHINGE, 0},
        {"neck", physCONSTRAINT_TYPE_RAGDOLL, -1},
        {"pin", physCONSTRAINT_TYPE_BALLANDSOCKET, -1},
        {"no such name", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_joints->SetHingeFriction(c.name, 4.0f), c.type);
        for (int32_t k = 0; k < m_joints->CountConstraints(); ++k)
            EXPECT_EQ(m_joints->GetHingeFriction(k), k == 0 ? 4.0f : 0.0f) << k;
    }
}

TEST_F(PhysDestructibleConstraints, DeactivationNeverKeepsEveryBodyAwake)
{
    m_joints->SetDeactivation(3);
    for (int i = 0; i < 150; ++i)
        m_system.Step(physNOMINAL_SUBSTEP);
    for (int32_t k = 0; k < m_joints->Count(); ++k) {
        const btRigidBody* body = static_cast<physRIGID_OBJECT*>(m_joints->At(k))->GetKitBody();
        EXPECT_TRUE(body->isActive()) << k;
        EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION) << k;
    }
    m_joints->SetDeactivation(0);
    for (int32_t k = 0; k < m_joints->Count(); ++k)
        EXPECT_NE(static_cast<physRIGID_OBJECT*>(m_joints->At(k))->GetKitBody()->getActivationState(),
                  DISABLE_DEACTIVATION)
            << k;
}

TEST_F(PhysDestructibleConstraints, TheMainBodysPlaceCrossesTheNetworkWithinItsPrecision)
{
    physDESTRUCTIBLE* copy = Another(true, 20.0f);
    physDESTRUCTIBLE* silent = Another(false, 40.0f);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(silent, nullptr);
    ASSERT_NE(m_joints->GetMainBody(), nullptr);
    m3dMATR placed;
    placed.SetEulerDeg(30.0f, -50.0f, 100.0f);
    placed.m[3][0] = 3.3f;
    placed.m[3][1] = 5.7f;
    placed.m[3][2] = -2.1f;
    static_cast<physRIGID_OBJECT*>(m_joints->GetMainBody())->GetProxy()->SetTransform(placed);
    const m3dMATR silentBefore = TransformOf(silent->GetMainBody());
    m_system.PostStepSync(0.0f);   // the mirrors the writer reads

    ds::BIT_STREAM writer(64);
    silent->WriteSync(writer);
    EXPECT_EQ(writer.GetBitPos(), 0u);   // no sync: nothing written
    m_joints->WriteSync(writer);
    EXPECT_EQ(writer.GetBitPos(), 48u + 96u);
    m_joints->WriteSync(writer);   // the second is read by the one that does not sync
    writer.Write(0x5A, 8);         // the record behind them

    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    copy->ReadSync(reader);
    silent->ReadSync(reader);   // reads the record and changes nothing
    uint32_t marker = 0;
    ASSERT_TRUE(reader.Read(marker, 8));
    EXPECT_EQ(marker, 0x5Au);
    // The transform is a body operation: the pass applies what waits.
    m_system.GetOperations().PostStepPass();

    const m3dMATR got = TransformOf(copy->GetMainBody());
    const float step = 2000.0f / 65536.0f;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.m[3][i], placed.m[3][i], step) << i;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got.m[i][j], placed.m[i][j], 1e-4f) << i << j;
    }
    const m3dMATR silentAfter = TransformOf(silent->GetMainBody());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(silentAfter.m[i][j], silentBefore.m[i][j]);
}

TEST_F(PhysDestructibleConstraints, TransformingTheSystemsMovesEveryBodyAsOnePiece)
{
    // A turn of 90 degrees about y with a scale of 2 and a move; the
    // bodies take the turn and the move, not the scale, and keep their
    // velocities; a body asleep wakes. Two calls before the pass add up.
    m3dMATR turn;
    turn.SetEulerDeg(0.0f, 90.0f, 0.0f);
    turn.m[3][0] = 10.0f;
    turn.m[3][1] = 0.0f;
    turn.m[3][2] = -3.0f;
    m3dMATR scaled = turn;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            scaled.m[i][j] *= 2.0f;
    std::vector<m3dMATR> expected;
    for (int32_t k = 0; k < m_joints->Count(); ++k) {
        m3dMATR at = TransformOf(m_joints->At(k));
        m3dMATR::Mul(at, turn, at);
        m3dMATR::Mul(at, turn, at);
        expected.push_back(at);
    }
    btRigidBody* moving = static_cast<physRIGID_OBJECT*>(m_joints->At(0))->GetKitBody();
    moving->setLinearVelocity(btVector3(1, 2, 3));
    btRigidBody* asleep = static_cast<physRIGID_OBJECT*>(m_joints->At(1))->GetKitBody();
    asleep->forceActivationState(ISLAND_SLEEPING);

    m_joints->TransformSystems(scaled);
    m_joints->TransformSystems(scaled);
    m_system.GetOperations().PostStepPass();

    for (int32_t k = 0; k < m_joints->Count(); ++k) {
        SCOPED_TRACE(k);
        const m3dMATR got = TransformOf(m_joints->At(k));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(got.m[i][j], expected[size_t(k)].m[i][j], 1e-4f) << i << j;
        EXPECT_TRUE(static_cast<physRIGID_OBJECT*>(m_joints->At(k))->GetKitBody()->isActive());
    }
    EXPECT_EQ(moving->getLinearVelocity(), btVector3(1, 2, 3));
}
