// Ragdolls made from templates of our asset format: bones become bodies and
// joints, the start settings, the bones' collision words, the template
// library's lookups and refusals, and a ragdoll falling onto a ground in a
// small Bullet world.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_listener.h"
#include "tests/physkit/phys_kit_ragdoll_world.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace {

// The fixture does not clear this log. A test that counts lines clears it and puts the hook in
// place itself.
std::vector<std::string> gRagdollLog;
void CaptureRagdollLog(const char* text)
{
    // Null text can't become a std::string, so it is skipped.
    if (text)
        gRagdollLog.emplace_back(text);
}

using phystest::BONE_ROW;
using phystest::kFiveBones;
using phystest::Template;

// Members are destroyed in reverse order, the library and the world before the system. Templates
// and ragdolls are locals of the tests, so they are gone before any of these, and a ragdoll
// declared after its template goes before it.
class PhysRagdoll : public ::testing::Test {
public:
    // Writes the asset to bytes and reads it back, so each template has been through the file
    // format. The result belongs to the caller and is in the library only if the test adds it.
    std::unique_ptr<physRAGDOLL_TEMPLATE> Load(const physASSET& asset, const std::string& name = "")
    {
        std::vector<uint8_t> bytes;
        physWriteAsset(asset, bytes);
        return m_library.LoadTemplate(name, bytes.data(), int32_t(bytes.size()));
    }
    // Makes a ragdoll without an owner. A null template is passed on as it is and gives no
    // ragdoll, which one of the tests relies on.
    std::unique_ptr<physRAGDOLL> Make(const physRAGDOLL_TEMPLATE* tpl)
    {
        return m_library.CreateInstance(nullptr, tpl, &m_world);
    }

    // First: Bullet allocates through the system's heap from then on.
    physSYSTEM m_system;
    physKIT_WORLD m_world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    physRAGDOLL_LIBRARY m_library;
};

TEST_F(PhysRagdoll, AOneBoneTemplateTunesNothingAndItsRootIsTheOnlyLeaf)
{
    auto tpl = Load(Template({{"PELVIS", -1, 0.0f, 1.0f, 0.0f, 0}}));
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(m_library.BoneCount(tpl.get()), 1);
    // The root has no parent, which is reported as -1.
    EXPECT_EQ(m_library.ParentIndex(tpl.get(), 0), -1);
    auto ragdoll = Make(tpl.get());
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(ragdoll->GetBoneCount(), 1);
    // A joint is stored under the bone that hangs from it, so index 0 has none.
    EXPECT_EQ(ragdoll->GetConstraint(0), nullptr);
    ASSERT_NE(ragdoll->GetKitBody(0), nullptr);
    // The other bones of a ragdoll have their restitution set to 0, as the five bone test shows;
    // the root keeps the value it came with.
    EXPECT_FLOAT_EQ(ragdoll->GetKitBody(0)->getRestitution(), 0.4f) << "the root keeps its own";
    EXPECT_EQ(ragdoll->GetLeafBones(), std::vector<int32_t>{0});
    EXPECT_FLOAT_EQ(ragdoll->GetTotalMass(), 2.0f);
}

TEST_F(PhysRagdoll, BonesBecomeKeyframedBodiesWithJointsOnLayerFour)
{
    auto tpl = Load(Template(kFiveBones));
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(m_library.ParentIndex(tpl.get(), 3), 1);
    // The same -1 as for a root, so a caller can't tell a bad index from a bone without a parent.
    EXPECT_EQ(m_library.ParentIndex(tpl.get(), 5), -1) << "out of range";
    auto ragdoll = Make(tpl.get());
    EXPECT_EQ(ragdoll->GetBoneCount(), 5);
    EXPECT_FLOAT_EQ(ragdoll->GetTotalMass(), 10.0f);
    EXPECT_EQ(ragdoll->GetLeafBones(), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(ragdoll->GetFlags() & physRAGDOLL_CONSTRUCTED, physRAGDOLL_CONSTRUCTED);
    // The low five bits hold the layer, the next five the bone plus one and the five after those
    // the parent plus one, with bit 16 set on top. For bone 3 under bone 1 that is 4 + 4 * 32 + 2
    // * 1024 = 0x884. For the root it is 4 + 1 * 32 = 0x24, since a parent of -1 plus one is 0.
    EXPECT_EQ(ragdoll->GetFilterInfo(3), 0x10884u) << "bone 3, parent 1, layer 4";
    EXPECT_EQ(ragdoll->GetFilterInfo(0), 0x10024u) << "the root's parent counts as 0";
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const btRigidBody* body = ragdoll->GetKitBody(i);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->isKinematicObject()) << "a new ragdoll is keyframed";
        // The root is left out because its restitution is not reset.
        if (i > 0) {
            EXPECT_FLOAT_EQ(body->getRestitution(), 0.0f);
        }
        // The link is what leads from a Bullet body back to the ragdoll and its bone, so the
        // body's user pointer must not be used for anything else.
        EXPECT_EQ(body->getUserPointer(), ragdoll->GetBoneLink(i));
        EXPECT_EQ(ragdoll->GetBoneLink(i)->kind, 1);
        EXPECT_EQ(ragdoll->GetBoneLink(i)->back, ragdoll.get());
    }
    EXPECT_NE(dynamic_cast<btConeTwistConstraint*>(ragdoll->GetConstraint(1)), nullptr);
    EXPECT_NE(dynamic_cast<btHingeConstraint*>(ragdoll->GetConstraint(4)), nullptr);
    EXPECT_EQ(ragdoll->FindBone("arm1r"), 3) << "the body name without its prefix, ignoring case";
    EXPECT_EQ(m_library.FindBone(ragdoll.get(), "HEAD"), 2);
    // The prefix is cut from the stored name and not from the name asked for, so the full body
    // name finds nothing.
    EXPECT_EQ(ragdoll->FindBone("ragdoll_HEAD"), -1);

    // The layer has five bits, so 31 is the highest that fits. 32 would spill into the bone's bits
    // and is ignored.
    ragdoll->SetCollisionLayer(32);
    EXPECT_EQ(ragdoll->GetFilterInfo(3), 0x10884u) << "layer 32 changes nothing";
    ragdoll->SetCollisionLayer(7);
    EXPECT_EQ(ragdoll->GetFilterInfo(3), 0x10887u);
    ragdoll->SetDamageMultiplier(3.0f);
    EXPECT_FLOAT_EQ(ragdoll->GetDamageMultiplier(4), 3.0f);
}

// The three loads fail in different ways: bytes that can't be read, a good asset that holds no
// ragdoll of the requested name, and no bytes at all. Every failure adds exactly one line.
TEST_F(PhysRagdoll, MissingAndUnreadableTemplatesGiveNoneWithOneLogLine)
{
    gRagdollLog.clear();
    // Only EXPECTs stand between here and the line that restores the hook. A failing ASSERT would
    // leave the test with the capture still in place.
    osOUTPUT_HOOK previous = osSetLogOutputHook(CaptureRagdollLog);
    const uint8_t junk[8] = {'T', 'V', 'P', 'A', 9, 9, 9, 9};
    EXPECT_EQ(m_library.LoadTemplate("Dummy", junk, int32_t(sizeof junk)), nullptr);
    EXPECT_EQ(gRagdollLog.size(), 1u);
    EXPECT_EQ(Load(Template(kFiveBones), "Nobody"), nullptr);
    EXPECT_EQ(gRagdollLog.size(), 2u);
    EXPECT_EQ(m_library.LoadTemplate("Dummy", nullptr, 0), nullptr);
    EXPECT_EQ(gRagdollLog.size(), 3u);
    osSetLogOutputHook(previous);

    EXPECT_EQ(m_library.Find("Dummy"), nullptr);
    // LoadTemplate alone keeps nothing in the library; Add does. The lookup then ignores case.
    m_library.Add(Load(Template(kFiveBones), "dummy"));
    ASSERT_NE(m_library.Find("DUMMY"), nullptr);
    EXPECT_EQ(Make(m_library.Find("Nobody")), nullptr);
}

TEST_F(PhysRagdoll, PreloadedNamesLoadTheirTemplatesFromTheirFiles)
{
    // The result of mkdir is not looked at, so a folder left by an earlier run is used again and
    // the file in it is overwritten.
    const std::string folder = ::testing::TempDir() + "ragdoll_files";
    ::mkdir(folder.c_str(), 0700);
    std::vector<uint8_t> bytes;
    physWriteAsset(Template(kFiveBones), bytes);
    std::FILE* file = std::fopen((folder + "/Dummy.hkx").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    gRagdollLog.clear();
    osOUTPUT_HOOK previous = osSetLogOutputHook(CaptureRagdollLog);
    // The library's list holds bare names, and LoadFiles adds the folder and ".hkx". The third
    // name would lead back to the real file and is refused all the same, because it is a path.
    // With "Missing", "sub/Dummy" and the empty name that makes four lines, while "Dummy" loads
    // silently.
    m_library.loaded = {"Dummy", "Missing", "../ragdoll_files/Dummy", "sub/Dummy", ""};
    m_library.LoadFiles(folder);
    osSetLogOutputHook(previous);
    ASSERT_NE(m_library.Find("Dummy"), nullptr);
    EXPECT_EQ(m_library.BoneCount(m_library.Find("Dummy")), 5);
    EXPECT_EQ(m_library.Find("Missing"), nullptr);
    EXPECT_EQ(gRagdollLog.size(), 4u) << "one line for the missing file and one per name that is a path";
    // The address is compared across a second pass over the same list. A template read again would
    // replace the one that ragdolls may already point to.
    const physRAGDOLL_TEMPLATE* held = m_library.Find("Dummy");
    m_library.LoadFiles(folder);
    EXPECT_EQ(m_library.Find("Dummy"), held) << "a held template is not read again";
}

TEST_F(PhysRagdoll, ABonesRecordPushesItInTheWorldOnly)
{
    auto tpl = Load(Template(kFiveBones));
    auto ragdoll = Make(tpl.get());
    // Forces do not move a keyframed bone, so the bones are made dynamic first.
    ragdoll->SetAllBonesKeyframed(false);
    // The force is put in the bone's own record, not on the Bullet body, and the world's step
    // applies it. 1000 on a mass of 2 is an acceleration of 500 for the head alone. The bound of 1
    // is loose because the joints make it drag the other bones along.
    ragdoll->GetBoneLink(2)->Forces().Push(m3dV{0.0f, 1000.0f, 0.0f});
    ragdoll->AddToWorld();
    for (int i = 0; i < 10; ++i)
        m_world.StepDeltaTime(1.0f / 60.0f);
    EXPECT_GT(ragdoll->GetKitBody(2)->getLinearVelocity().y(), 1.0f) << "the head's constant force lifts it";

    ragdoll->RemoveFromWorld(false);
    // The speed is set to zero so that any step still reaching the bone would show in it.
    ragdoll->GetKitBody(2)->setLinearVelocity(btVector3(0, 0, 0));
    for (int i = 0; i < 10; ++i)
        m_world.StepDeltaTime(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(float(ragdoll->GetKitBody(2)->getLinearVelocity().y()), 0.0f) << "out of the world: no step";
}

TEST_F(PhysRagdoll, ARagdollFallsOntoTheGroundAndStaysJoined)
{
    // A plane through the origin facing up. A mass of 0 makes the body static in Bullet.
    btStaticPlaneShape ground(btVector3(0, 1, 0), 0.0f);
    btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &ground));
    m_world.GetBulletWorld()->addRigidBody(&floor);
    auto tpl = Load(Template(kFiveBones));
    auto ragdoll = Make(tpl.get());
    ragdoll->AddToWorld();
    EXPECT_TRUE(ragdoll->IsInWorld());
    // Entering a second time while already in the world must do no harm; the steps below would
    // suffer from bodies or joints added twice.
    ragdoll->AddToWorld();
    ragdoll->SetAllBonesKeyframed(false);
    EXPECT_TRUE(ragdoll->IsActive());
    // 240 steps of 1/60 are four seconds, enough to fall and come to rest.
    for (int i = 0; i < 240; ++i)
        m_world.StepDeltaTime(1.0f / 60.0f);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const btRigidBody* body = ragdoll->GetKitBody(i);
        EXPECT_GT(body->getWorldTransform().getOrigin().y(), 0.1f) << "above the ground";
        EXPECT_LT(body->getWorldTransform().getOrigin().y(), 1.0f) << "it fell";
    }
    // Every joint still holds its two pivots together.
    for (int32_t i = 1; i < 5; ++i) {
        // The loop starts at 1 because the root has no joint.
        SCOPED_TRACE(i);
        const btTypedConstraint* joint = ragdoll->GetConstraint(i);
        // Each frame holds the joint's pivot in the space of its own body. Taken to the world by
        // that body's transform, the two pivots should be the same point, and the gap between them
        // is how far the solver let the joint drift.
        btTransform frameA, frameB;
        // Bullet's common constraint class has no access to the frames, so the joint is cast to
        // the two kinds a ragdoll uses. A third kind would fail the assertion below.
        if (auto* cone = dynamic_cast<const btConeTwistConstraint*>(joint)) {
            frameA = cone->getAFrame();
            frameB = cone->getBFrame();
        } else {
            auto* hinge = dynamic_cast<const btHingeConstraint*>(joint);
            ASSERT_NE(hinge, nullptr);
            frameA = hinge->getAFrame();
            frameB = hinge->getBFrame();
        }
        const btVector3 a = joint->getRigidBodyA().getWorldTransform() * frameA.getOrigin();
        const btVector3 b = joint->getRigidBodyB().getWorldTransform() * frameB.getOrigin();
        EXPECT_LT((a - b).length(), 0.05f);
    }
    ragdoll->RemoveFromWorld(true);
    EXPECT_FALSE(ragdoll->IsInWorld());
    // The floor and its shape are locals while the world belongs to the fixture, so the body has
    // to be taken out before they go.
    m_world.GetBulletWorld()->removeRigidBody(&floor);
}

TEST_F(PhysRagdoll, ARagdollDeletedInTheWorldLeavesIt)
{
    auto tpl = Load(Template(kFiveBones));
    auto ragdoll = Make(tpl.get());
    ragdoll->AddToWorld();
    // Five bones and the four joints between them. The ragdoll is then deleted without
    // RemoveFromWorld, so its destructor must take out both kinds, or the world would step freed
    // bodies.
    EXPECT_EQ(m_world.GetBulletWorld()->getNumCollisionObjects(), 5);
    EXPECT_EQ(m_world.GetBulletWorld()->getNumConstraints(), 4);
    ragdoll.reset();
    EXPECT_EQ(m_world.GetBulletWorld()->getNumCollisionObjects(), 0);
    EXPECT_EQ(m_world.GetBulletWorld()->getNumConstraints(), 0);
}

// Reads the speed from the Bullet body itself, so the tests check what the physics sees and not a
// value the ragdoll may keep. The casts allow for a Bullet built with doubles.
m3dV Linear(const physRAGDOLL& r, int32_t bone)
{
    const btVector3& v = r.GetKitBody(bone)->getLinearVelocity();
    return m3dV{float(v.x()), float(v.y()), float(v.z())};
}

// Bone 3 is renamed from case to case, because the push is handed out by bone name. The ragdoll
// never enters the world and no step runs, so the joints pass nothing on and any speed comes from
// the bone's own impulse.
TEST_F(PhysRagdoll, ExplosionsPushTheRootAndTheNamedLimbsUpwardsAway)
{
    struct CASE {
        const char* what;
        const char* limb;   // the name of bone 3
        m3dV point;
        bool limbMoves;
    };
    const CASE cases[] = {
        {"without the four limb names only the root moves", "ARM1R", m3dV{0.0f, 2.0f, 5.0f}, false},
        {"a named limb takes a tenth", "ARM2R", m3dV{0.0f, 2.0f, 5.0f}, true},
        {"a point exactly below the root pushes it straight up", "ARM1R", m3dV{0.0f, 1.0f, 0.0f}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BONE_ROW> bones = kFiveBones;
        bones[3].name = c.limb;
        auto tpl = Load(Template(bones));
        auto ragdoll = Make(tpl.get());
        ragdoll->SetAllBonesKeyframed(false);
        ragdoll->ExplodeFrom(c.point, 10.0f);
        // An explosion only queues its impulses. The speed stays 0 until PostStepSync applies them
        // and empties the queue.
        EXPECT_EQ(ragdoll->CountQueuedImpulses(0), 1) << "queued until the step";
        EXPECT_FLOAT_EQ(Linear(*ragdoll, 0).y, 0.0f);
        ragdoll->PostStepSync();
        EXPECT_EQ(ragdoll->CountQueuedImpulses(0), 0);
        const m3dV root = Linear(*ragdoll, 0);
        EXPECT_GT(root.y, 0.0f) << "tilted upwards";
        // A point with z = 0 lies straight below the root, so the direction has no sideways part.
        // The others lie at z = 5, so the push away from them has to point towards negative z.
        if (c.point.z == 0.0f) {
            EXPECT_NEAR(root.x, 0.0f, 1e-6f);
            EXPECT_NEAR(root.z, 0.0f, 1e-6f);
        } else {
            EXPECT_LT(root.z, 0.0f) << "away from the point";
        }
        // Every bone but the root and the renamed one stays at rest.
        for (int32_t i : {1, 2, 4})
            EXPECT_FLOAT_EQ(Linear(*ragdoll, i).LengthSq(), 0.0f) << i;
        EXPECT_EQ(Linear(*ragdoll, 3).LengthSq() > 0.0f, c.limbMoves);
    }
}

TEST_F(PhysRagdoll, QueuedImpulsesTurnWithTheirBoneAndBadBonesQueueNothing)
{
    auto tpl = Load(Template(kFiveBones));
    auto ragdoll = Make(tpl.get());
    ragdoll->SetAllBonesKeyframed(false);
    // One below the first bone and one past the last. The check on the root at the end shows that
    // neither was turned into bone 0.
    for (int32_t bone : {-1, 5})
        ragdoll->ImpulseAtBone(bone, m3dV{1.0f, 0.0f, 0.0f});
    ragdoll->ApplyBoneForce(5, m3dV{1.0f, 0.0f, 0.0f}, 1.0f);
    ragdoll->ImpulseAtBone(2, m3dV{2.0f, 0.0f, 0.0f});
    // A quarter turn about y before the step: x becomes -z.
    btRigidBody* head = ragdoll->GetKitBody(2);
    // Only the rotation is replaced; the head stays where it is. Turning it between queueing and
    // applying shows that the impulse is kept in the bone's own space and taken to the world when
    // it is applied.
    btTransform t = head->getWorldTransform();
    t.setRotation(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
    head->setWorldTransform(t);
    ragdoll->PostStepSync();
    const m3dV v = Linear(*ragdoll, 2);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, -1.0f, 1e-5f) << "impulse 2 on mass 2, turned with the body";
    EXPECT_FLOAT_EQ(Linear(*ragdoll, 0).LengthSq(), 0.0f);
}

// The clamp walks from each chain start up to the root. What a bone has above its limit is added
// to its parent, which is then cut to its own limit.
TEST_F(PhysRagdoll, ChainClampsPassAFastHandsExcessUpToTheRoot)
{
    auto tpl = Load(Template({{"ROOT", -1, 0.0f, 2.0f, 0.0f, 0},
                              {"ARM1R", 0, 0.5f, 2.0f, 0.0f, physASSET_RAGDOLL_JOINT},
                              {"HANDR", 1, 1.0f, 2.0f, 0.0f, physASSET_RAGDOLL_JOINT}}));
    auto ragdoll = Make(tpl.get());
    ragdoll->SetAllBonesKeyframed(false);
    physRAGDOLL_DESC desc;
    desc.maxLinearSpeed = {1.0f, 5.0f, 2.0f};
    // Far above any turning in this test, so only the linear limits act.
    desc.maxAngularSpeed = {100.0f, 100.0f, 100.0f};
    desc.chainStarts = {2};
    ragdoll->SetDescription(desc);
    // The hand has 10 and may keep 2, so 8 go to the arm. The arm keeps 5 and passes 3 to the
    // root, which keeps 1.
    ragdoll->SetBoneVelocities(2, m3dV{10.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    ragdoll->ClampChainVelocities(1.0f);
    EXPECT_NEAR(Linear(*ragdoll, 2).x, 2.0f, 1e-4f) << "the hand at its limit";
    EXPECT_NEAR(Linear(*ragdoll, 1).x, 5.0f, 1e-4f) << "8 carried up, cut to 5";
    EXPECT_NEAR(Linear(*ragdoll, 0).x, 1.0f, 1e-4f) << "the root keeps its own limit";

    // The factor of 2 raises the hand's limit to 4, and 3 fits under it. The arm still has its 5
    // from the first round, within 10, so nothing is carried and the root stays at the 0 it is
    // given here.
    ragdoll->SetBoneVelocities(2, m3dV{3.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    ragdoll->SetBoneVelocities(0, m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    ragdoll->ClampChainVelocities(2.0f);
    EXPECT_NEAR(Linear(*ragdoll, 2).x, 3.0f, 1e-4f) << "within twice its limit";
    EXPECT_NEAR(Linear(*ragdoll, 0).x, 0.0f, 1e-4f) << "no excess carried";
}

TEST_F(PhysRagdoll, JointLimitsByNameChangeOnlyConeTwistJoints)
{
    auto tpl = Load(Template(kFiveBones));
    auto ragdoll = Make(tpl.get());
    auto* hinge = dynamic_cast<btHingeConstraint*>(ragdoll->GetConstraint(4));
    ASSERT_NE(hinge, nullptr);
    // Bone 4 hangs on a hinge. Its limits are noted first, because the call must leave them
    // exactly as they were and gives no result to check.
    const float lo = float(hinge->getLowerLimit());
    const float hi = float(hinge->getUpperLimit());
    ragdoll->SetJointLimitsByName("LEG1R", -80.0f, 80.0f);
    EXPECT_FLOAT_EQ(float(hinge->getLowerLimit()), lo);
    EXPECT_FLOAT_EQ(float(hinge->getUpperLimit()), hi);

    auto* cone = dynamic_cast<btConeTwistConstraint*>(ragdoll->GetConstraint(2));
    ASSERT_NE(cone, nullptr);
    const float swing = float(cone->getSwingSpan1());
    // The twist span is half the width of the range: from -20 to 40 is 60 degrees, half is 30, or
    // 0.5236 radians. The swing is not part of the call and must stay.
    ragdoll->SetJointLimitsByName("head", -20.0f, 40.0f);
    EXPECT_NEAR(float(cone->getTwistSpan()), 0.5235988f, 1e-5f) << "half of 60 degrees";
    EXPECT_FLOAT_EQ(float(cone->getSwingSpan1()), swing);
    // An unknown name is accepted and does nothing.
    ragdoll->SetJointLimitsByName("NOBODY", -20.0f, 40.0f);
}

TEST_F(PhysRagdoll, AChainPinnedBeforeEnteringTheWorldIsPinnedOnEntryAndReleasedWithAll)
{
    auto tpl = Load(Template(kFiveBones));
    auto ragdoll = Make(tpl.get());
    // Outside the world a pin is only remembered. The repeated bone and the bone past the end must
    // neither pin twice nor spoil the entry.
    ragdoll->PinChain(1);
    ragdoll->PinChain(1);
    ragdoll->PinChain(9);
    EXPECT_EQ(ragdoll->GetFlags() & physRAGDOLL_CHAIN_PINNED, 0) << "waits outside the world";
    // Keyframed bones are kinematic as well, so without this the check on pinned bones below could
    // not tell them from the rest.
    ragdoll->SetAllBonesKeyframed(false);
    ragdoll->AddToWorld();
    EXPECT_EQ(ragdoll->GetFlags() & physRAGDOLL_CHAIN_PINNED, physRAGDOLL_CHAIN_PINNED);
    // The first leaf whose chain holds bone 1 is the head (2): bones 2 and 1.
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The chain runs from the head up to bone 1 and stops there, so the root stays free. So
        // does bone 3, although it hangs from pinned bone 1.
        const bool pinned = i == 1 || i == 2;
        EXPECT_EQ((ragdoll->GetBoneLink(i)->flags & physLINK_EXCLUDED) != 0, pinned);
        EXPECT_EQ(ragdoll->GetKitBody(i)->isKinematicObject(), pinned);
        if (i > 0) {
            // The joints of the pinned bones themselves are switched off. Bone 3's joint to bone 1
            // stays on, so the arm still hangs from the pinned part.
            EXPECT_EQ(ragdoll->IsJointEnabled(i), !pinned);
        }
    }
    ragdoll->ReleaseAll();
    EXPECT_EQ(ragdoll->GetFlags() & physRAGDOLL_CHAIN_PINNED, 0);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ragdoll->GetBoneLink(i)->flags & physLINK_EXCLUDED, 0);
        EXPECT_FALSE(ragdoll->GetKitBody(i)->isKinematicObject());
        if (i > 0) {
            EXPECT_TRUE(ragdoll->IsJointEnabled(i));
        }
    }
    // Pinning and releasing switch bones between kinematic and dynamic while they are in the
    // world. The count shows that this leaves no body in it twice and none left out.
    EXPECT_EQ(m_world.GetBulletWorld()->getNumCollisionObjects(), 5) << "each bone once in the world";
}

// Thin boxes joined in a tree, and a thin head whose joint is missing.
physASSET ThinBoxBones()
{
    physASSET asset = Template(kFiveBones);
    // The root is a cube, and the others are much longer along one axis, so that their inertias
    // start out far from round. Bone 3 lies along x and has three different sizes, so the order of
    // the axes matters too.
    const float half[5][3] = {
        {0.2f, 0.2f, 0.2f}, {0.05f, 0.4f, 0.05f}, {0.05f, 0.4f, 0.05f}, {0.4f, 0.05f, 0.1f}, {0.05f, 0.4f, 0.05f}};
    for (size_t i = 0; i < 5; ++i) {
        // Body i is taken to be the body of bone i, which holds for the assets Template makes
        // here.
        physASSET_SHAPE& shape = asset.systems[0].bodies[i].shape;
        shape.kind = physASSET_SHAPE_BOX;
        for (int k = 0; k < 3; ++k)
            shape.halfExtents[k] = half[i][k];
    }
    // The head keeps its body and its place among the bones but loses its joint, which puts it
    // outside the constraint tree.
    asset.ragdolls[0].bones[2].constraint = -1;
    return asset;
}

float Component(const m3dV& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
float Largest(const m3dV& v) { return std::fmax(v.x, std::fmax(v.y, v.z)); }
// Compared exactly, with no tolerance, because it is used where an inertia must not have been
// touched at all.
bool Same(const m3dV& a, const m3dV& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Rounding raises each axis to at least the largest one divided by the factor and leaves the
// largest alone. Only bones held by joints take part, and the mass does not change.
TEST_F(PhysRagdoll, TheConstraintTreesInertiasBecomeRounderAndTheRestKeepTheirs)
{
    auto tpl = Load(ThinBoxBones());
    ASSERT_NE(tpl, nullptr);
    auto ragdoll = Make(tpl.get());
    ASSERT_NE(ragdoll, nullptr);
    ASSERT_EQ(ragdoll->GetConstraint(2), nullptr) << "the head has no joint";
    std::vector<m3dV> before;
    for (int32_t i = 0; i < 5; ++i)
        before.push_back(ragdoll->GetBoneInertia(i));
    // Makes sure that there is something to round. A solid box with half sizes 0.05, 0.4 and 0.05
    // has inertias in the ratio 0.1625 to 0.005, about 32 to 1 and far beyond 1.5.
    ASSERT_LT(before[1].y, Largest(before[1]) / 1.5f) << "a thin bone turns easily about its long axis";

    // A factor below 1 would lift the small axes above the largest, and NaN compares false with
    // everything. Both must leave the inertias as they are.
    for (float nothing : {0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        ragdoll->RoundTreeInertias(nothing);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(Same(ragdoll->GetBoneInertia(i), before[size_t(i)])) << "factor " << nothing << ", bone " << i;
    }

    ragdoll->RoundTreeInertias(physRAGDOLL_INERTIA_FACTOR);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const m3dV after = ragdoll->GetBoneInertia(i);
        if (i == 2) {
            EXPECT_TRUE(Same(after, before[2])) << "outside the tree";
            continue;
        }
        EXPECT_FLOAT_EQ(Largest(after), Largest(before[size_t(i)]));
        for (int k = 0; k < 3; ++k) {
            // No axis may shrink. The bound below it is lowered by a millionth to allow for float
            // rounding.
            EXPECT_GE(Component(after, k), Component(before[size_t(i)], k));
            EXPECT_GE(Component(after, k), Largest(after) / 1.5f * (1.0f - 1e-6f));
        }
        EXPECT_FLOAT_EQ(ragdoll->GetBoneMass(i), 2.0f);
    }
    // Keyframed bones take the rounded inertia when they turn dynamic.
    ragdoll->SetAllBonesKeyframed(false);
    // Bullet keeps the inverse of the inertia, so it is compared with one over the rounded value.
    // The tolerance is relative because the inverses of small inertias are large.
    const btVector3 inverse = ragdoll->GetKitBody(1)->getInvInertiaDiagLocal();
    const m3dV rounded = ragdoll->GetBoneInertia(1);
    EXPECT_NEAR(inverse.x(), 1.0f / rounded.x, 1e-3f * inverse.x());
    EXPECT_NEAR(inverse.y(), 1.0f / rounded.y, 1e-3f * inverse.y());

    auto lone = Load(Template({{"PELVIS", -1, 0.0f, 1.0f, 0.0f, 0}}));
    ASSERT_NE(lone, nullptr);
    auto one = Make(lone.get());
    const m3dV alone = one->GetBoneInertia(0);
    one->RoundTreeInertias(physRAGDOLL_INERTIA_FACTOR);
    EXPECT_TRUE(Same(one->GetBoneInertia(0), alone)) << "a bone without joints is no tree";
}

// Records the ragdolls the system hears entering the world, and which of
// their waiting bones were pinned by then.
class HEARING_SYSTEM : public physSYSTEM_HK {
public:
    void OnRagdollAdded(physRAGDOLL* ragdoll) override
    {
        // Notes the state at the moment of the call, since the ragdoll may have changed by the
        // time the test looks. The call is not passed on to the base class.
        added.push_back(ragdoll);
        pinnedWhenHeard = (ragdoll->GetFlags() & physRAGDOLL_CHAIN_PINNED) != 0;
        inWorldWhenHeard = ragdoll->IsInWorld();
    }
    std::vector<physRAGDOLL*> added;
    // This flag and the next start at the opposite of what the test expects, so a call that was
    // never made can't pass for a correct one.
    bool pinnedWhenHeard = true;
    bool inWorldWhenHeard = false;
};

// The order on entry is: the ragdoll joins the world, the system is told, and then the waiting
// pins are applied. A listener therefore sees the ragdoll in the world but not yet pinned.
TEST(PhysRagdollSystem, TheSystemHearsARagdollEnterTheWorldBeforeItsWaitingBonesArePinned)
{
    HEARING_SYSTEM system;
    const float bounds[6] = {-100, -100, -100, 100, 100, 100};
    system.InitKit();
    system.CreateWorld(bounds);
    std::vector<uint8_t> bytes;
    physWriteAsset(ThinBoxBones(), bytes);
    system.GetRagdollLibrary()->Add(system.GetRagdollLibrary()->LoadTemplate("", bytes.data(), int32_t(bytes.size())));
    std::unique_ptr<physRAGDOLL> ragdoll(system.CreateRagdoll("dummy", nullptr));
    ASSERT_NE(ragdoll, nullptr);
    // The test itself does not round anything. CreateRagdoll must have done it, as this bone's
    // thin box would otherwise miss the bound by far.
    const m3dV spine = ragdoll->GetBoneInertia(1);
    EXPECT_GE(std::fmin(spine.x, std::fmin(spine.y, spine.z)), Largest(spine) / 1.5f * (1.0f - 1e-6f))
        << "the system's ragdolls have their tree's inertias rounded";

    ragdoll->PinChain(3);
    EXPECT_TRUE(system.added.empty()) << "not in the world yet";
    ragdoll->AddToWorld();
    EXPECT_EQ(system.added, std::vector<physRAGDOLL*>{ragdoll.get()});
    EXPECT_TRUE(system.inWorldWhenHeard);
    EXPECT_FALSE(system.pinnedWhenHeard);
    EXPECT_NE(ragdoll->GetFlags() & physRAGDOLL_CHAIN_PINNED, 0) << "pinned after the system heard it";
    // Entering again while in the world is no new entry, so the system must not hear of it.
    ragdoll->AddToWorld();
    EXPECT_EQ(system.added.size(), 1u) << "once per entry";
    // Deleted while in the world, so this has to come before DestroyWorld.
    ragdoll.reset();
    system.DestroyWorld();
}

TEST(PhysRagdollSystem, TheSystemMakesRagdollsOfItsLibrarysTemplatesOnly)
{
    physSYSTEM_HK system;
    // Asked before CreateWorld, when there is neither a world to put bodies in nor a library to
    // look in.
    EXPECT_EQ(system.CreateRagdoll("Dummy", nullptr), nullptr) << "no world";
    const float bounds[6] = {-100, -100, -100, 100, 100, 100};
    system.InitKit();
    system.CreateWorld(bounds);
    ASSERT_NE(system.GetRagdollLibrary(), nullptr);
    std::vector<uint8_t> bytes;
    physWriteAsset(Template(kFiveBones), bytes);
    system.GetRagdollLibrary()->Add(system.GetRagdollLibrary()->LoadTemplate("", bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(system.CreateRagdoll("Nobody", nullptr), nullptr) << "a missing template";
    // Declared before the ragdoll that points at it, so it also outlives it if an ASSERT ends the
    // test early.
    objINSTANCE owner;
    std::unique_ptr<physRAGDOLL> ragdoll(system.CreateRagdoll("dummy", &owner));
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(ragdoll->GetOwner(), &owner);
    EXPECT_EQ(ragdoll->GetInstance(), &owner) << "the bones animate the owner";
    EXPECT_EQ(ragdoll->GetBoneCount(), 5);
    ragdoll->AddToWorld();
    EXPECT_TRUE(ragdoll->IsInWorld());
    // The list holds ragdolls that are in the world. It is empty again after RemoveFromWorld
    // below.
    EXPECT_EQ(system.GetRagdolls(), std::vector<physRAGDOLL*>{ragdoll.get()});

    // The system's post-step pass applies the queued bone impulses.
    ragdoll->SetAllBonesKeyframed(false);
    // Only the pass after the step runs here and no step, so gravity adds nothing and the speed is
    // just 4 / 2 = 2.
    ragdoll->ImpulseAtBone(0, m3dV{0.0f, 4.0f, 0.0f});
    system.PostStepSync(1.0f / 30.0f);
    EXPECT_EQ(ragdoll->CountQueuedImpulses(0), 0);
    EXPECT_NEAR(ragdoll->GetKitBody(0)->getLinearVelocity().y(), 2.0f, 1e-4f) << "impulse 4 on mass 2";

    ragdoll->RemoveFromWorld(false);
    EXPECT_TRUE(system.GetRagdolls().empty());
    // Put back in so that it is deleted while listed. The list holds plain pointers, so the
    // destructor has to take its own out.
    ragdoll->AddToWorld();
    ragdoll.reset();
    EXPECT_TRUE(system.GetRagdolls().empty()) << "a ragdoll that goes unlists itself";
    system.DestroyWorld();
}

// A ragdoll its owner let go of names nothing of the owner any more: the
// owner may be freed while the ragdoll still waits for its release in the
// world, and its bones' collision events must not lead back to it.
TEST(PhysRagdollSystem, AForgottenInstanceIsNamedByNoBoneOfItsRagdoll)
{
    physSYSTEM_HK system;
    ASSERT_TRUE(phystest::StartWorldWithFiveBones(system, ""));
    // Held by pointer so that the test can free it while the ragdoll lives on.
    auto owner = std::make_unique<objINSTANCE>();
    std::unique_ptr<physRAGDOLL> ragdoll(system.CreateRagdoll("dummy", owner.get()));
    ASSERT_NE(ragdoll, nullptr);
    ragdoll->AddToWorld();
    // Both directions must be cut: the owner's pointer to the ragdoll, and whatever the ragdoll
    // and its bones hold of the owner. The ragdoll itself stays in the world.
    ragdoll->ForgetInstance();
    EXPECT_EQ(physGetRagdoll(owner.get()), nullptr);
    EXPECT_EQ(ragdoll->GetOwner(), nullptr);
    EXPECT_EQ(ragdoll->GetInstance(), nullptr);
    for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone) {
        EXPECT_EQ(ragdoll->GetBonePart(bone), nullptr) << bone;
        m3dMATR matrix;
        // False says that there is no matrix to be had, so the one passed in must not be read.
        EXPECT_FALSE(ragdoll->GetBoneObjectMatrix(bone, matrix)) << bone;
    }
    // The owner goes first; the ragdoll still steps and then goes.
    owner.reset();
    // Dynamic bones are moved by the step, so the step and the pass after it run through the bones
    // with the owner already freed. Any pointer left behind would be followed here.
    ragdoll->SetAllBonesKeyframed(false);
    system.Step(1.0f / 30.0f);
    system.PostStep(1.0f / 30.0f);
    ragdoll.reset();
    system.DestroyWorld();
}

TEST(PhysRagdollSystem, TheOwnerPointsAtItsRagdollUntilItIsReleasedOrGone)
{
    physSYSTEM_HK system;
    ASSERT_TRUE(phystest::StartWorldWithFiveBones(system, ""));
    objINSTANCE owner;
    objINSTANCE bystander;
    EXPECT_EQ(system.CreateRagdoll("Nobody", &owner), nullptr);
    EXPECT_EQ(physGetRagdoll(&owner), nullptr) << "no ragdoll made, none pointed at";

    std::unique_ptr<physRAGDOLL> first(system.CreateRagdoll("dummy", &owner));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(physGetRagdoll(&owner), first.get());
    EXPECT_EQ(physGetRagdoll(&bystander), nullptr);

    // Releasing unlinks the owner only; the ragdoll stays whole and in the world.
    first->AddToWorld();
    system.ReleaseRagdoll(first.get());
    EXPECT_EQ(physGetRagdoll(&owner), nullptr);
    EXPECT_TRUE(first->IsInWorld());
    EXPECT_EQ(first->GetBoneCount(), 5);
    // A second release finds nothing to unlink, and null is accepted too.
    system.ReleaseRagdoll(first.get());
    system.ReleaseRagdoll(nullptr);

    // A ragdoll released after its owner took another leaves the new one.
    std::unique_ptr<physRAGDOLL> second(system.CreateRagdoll("dummy", &owner));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(physGetRagdoll(&owner), second.get());
    // Releasing clears the owner's pointer only if it still points at the ragdoll being released.
    // The same holds for the deletion of the first ragdoll below.
    system.ReleaseRagdoll(first.get());
    EXPECT_EQ(physGetRagdoll(&owner), second.get());
    first.reset();
    EXPECT_EQ(physGetRagdoll(&owner), second.get()) << "an earlier ragdoll that dies leaves the owner's current one";

    // A ragdoll that dies unreleased leaves no pointer behind, nor pending
    // collision events that name its bones.
    physBODY_LINK ground(&bystander);
    auto* bone = static_cast<physBODY_LINK*>(second->GetKitBody(1)->getUserPointer());
    // Makes one collision seen from both sides: an event filed under the bone with the ground as
    // the other, and one filed under the ground with the bone as the other. They are kept in one
    // list per link, hence two lists.
    for (physBODY_LINK* link : {bone, &ground}) {
        physCOLLISION_EVENT* event = system.GetCollisionEvents().Take();
        event->link = link;
        event->other = link == bone ? &ground : bone;
        system.GetCollisionEvents().Add(event);
    }
    ASSERT_EQ(system.GetCollisionEvents().CountLists(), 2);
    // Dropping the list of the bone is not enough. The ground outlives the ragdoll, and its event
    // still names the bone, so that one has to go as well.
    second.reset();
    EXPECT_EQ(physGetRagdoll(&owner), nullptr);
    EXPECT_EQ(system.GetCollisionEvents().CountLists(), 0);
    EXPECT_EQ(system.GetCollisionEvents().Find(&ground), nullptr);
    EXPECT_TRUE(system.GetRagdolls().empty());
    system.DestroyWorld();
}

}   // namespace
