// The ragdoll body parts: the commands they post on a ragdoll that records
// them in order, the motion transfer's velocities, the command pools, the
// animated part's proxies and their drive, and dead parts.
#include "engine/body/bsm_rag_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anm_attached_part.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_cmd_pool.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/physkit/phys_kit_ragdoll_world.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace rag_parts_test {

constexpr float kTol = 1e-4f;

// A ragdoll of three bones that logs what the commands call, one entry a
// call: "lin0", "ang0", "imp0", "mode2", "key0", "damp", "cons1", "joint",
// "bullet", "moving", "active1", "layer7", "vel0", "filter0", "pose0",
// "match", "blend0".
class LOG_RAGDOLL final : public physRAGDOLL_BASE {
public:
    explicit LOG_RAGDOLL(objINSTANCE* owner) : physRAGDOLL_BASE(owner) { m_totalMass = 80.0f; }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float value) override
    {
        Log("joint");
        jointFriction = value;
    }
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return bones; }
    void SetBoneLinearVelocity(int32_t bone, const m3dV& v) override
    {
        Log("lin" + std::to_string(bone));
        lastLinear = v;
    }
    void SetBoneAngularVelocity(int32_t bone, const m3dV&) override { Log("ang" + std::to_string(bone)); }
    void ImpulseAtBone(int32_t bone, const m3dV& impulse) override
    {
        Log("imp" + std::to_string(bone));
        lastImpulse = impulse;
    }
    void SetMode(int32_t m, int32_t) override
    {
        Log("mode" + std::to_string(m));
        mode = m;
    }
    int32_t GetMode() const override { return mode; }
    void SetAllBonesKeyframed(bool on) override { Log(on ? "key1" : "key0"); }
    void SetLinearDamping(float d) override
    {
        Log("damp");
        linearDamping = d;
    }
    void SetAngularDamping(float d) override { angularDamping = d; }
    void SetConstraintsEnabled(bool on) override { Log(on ? "cons1" : "cons0"); }
    void SetBulletQuality() override { Log("bullet"); }
    void SetMovingQuality() override { Log("moving"); }
    void SetActive(bool on) override { Log(on ? "active1" : "active0"); }
    void SetCollisionLayer(int32_t layer) override { Log("layer" + std::to_string(layer)); }
    void GetBoneTransform(int32_t bone, m3dMATR& out) override { out = current[size_t(bone)]; }
    void SetBoneVelocities(int32_t bone, const m3dV& linear, const m3dV& angular) override
    {
        Log("vel" + std::to_string(bone));
        linearOf.push_back(linear);
        angularOf.push_back(angular);
    }
    void UpdateBoneFilter(int32_t bone) override { Log("filter" + std::to_string(bone)); }
    void SetBoneTransform(int32_t bone, const m3dMATR&) override { Log("pose" + std::to_string(bone)); }
    void MatchAnimation() override { Log("match"); }
    void UpdateBlend(float dt, bool force) override
    {
        Log(force ? "blend1" : "blend0");
        blendStep = dt;
    }
    bool IsInWorld() const override { return inWorld; }

    void Log(const std::string& entry) { log += (log.empty() ? "" : " ") + entry; }

    int32_t bones = 3;
    int32_t mode = 0;
    float blendStep = 0.0f;
    bool inWorld = false;
    std::string log;
    m3dV lastLinear{0, 0, 0};
    m3dV lastImpulse{0, 0, 0};
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float jointFriction = 0.0f;
    std::vector<m3dMATR> current = std::vector<m3dMATR>(3);
    std::vector<m3dV> linearOf;
    std::vector<m3dV> angularOf;
};

m3dMATR At(float x, float y, float z, float turnZ = 0.0f)
{
    m3dMATR m;
    m.SetRotationZDeg(turnZ);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

class BsmRagParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        osSetThreadIndex(0);
        bfsmRegisterPartKinds();
        m_body = std::make_unique<bfsmBODY>(m_desc, nullptr);
        m_body->SetInstance(&m_instance);
        m_body->physicsValue = 7;
        m_ragdoll = std::make_unique<LOG_RAGDOLL>(&m_instance);
        physSetRagdoll(&m_instance, m_ragdoll.get());
        gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    }
    void TearDown() override
    {
        physSetRagdoll(&m_instance, nullptr);
        m_ragdoll.reset();
        m_body.reset();
        osSetThreadIndex(-1);
    }
    // The commands queued so far, run.
    void RunQueued()
    {
        m_system.RunPendingPass();
        m_system.PostStep(1.0f / 30.0f);
    }

    physSYSTEM_HK m_system;
    objINSTANCE m_instance;
    propBODY_FSM_DESC m_desc;
    std::unique_ptr<bfsmBODY> m_body;
    std::unique_ptr<LOG_RAGDOLL> m_ragdoll;
};

TEST_F(BsmRagParts, TheKindsAreInTheRagdollTable)
{
    const bfsmKIND_TABLE<bfsmPART>& table = bfsmPartKinds().ragdoll;
    for (const char* name : {"rag_simple", "rag_rb_animated"}) {
        const auto* factory = table.Find(dsSTRID(name));
        ASSERT_NE(factory, nullptr) << name;
        const std::unique_ptr<bfsmPART> part = factory->Create(*m_body);
        EXPECT_NE(dynamic_cast<bfsmRAG_PART*>(part.get()), nullptr) << name;
    }
    bfsmRAG_SIMPLE simple(*m_body);
    EXPECT_TRUE(simple.IsSimple());
    EXPECT_EQ(simple.GetPoseSource(), &m_body->pose);
    EXPECT_EQ(simple.GetController().value, 7);
}

TEST_F(BsmRagParts, MotionCommandsSetWhatCountsAndAlwaysTheMode)
{
    struct CASE {
        m3dV linear, impulse, angular;
        int32_t mode;
        const char* log;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5, "mode5"},
        {{1e-7f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, "mode0"},   // 1e-14: not counted
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, "lin0 lin1 lin2 mode1"},
        {{0, 0, 0}, {0, 2, 0}, {0, 0, 3}, 2, "ang0 ang1 ang2 imp0 mode2"},
    };
    bfsmRAG_SIMPLE part(*m_body);
    for (const CASE& c : cases) {
        m_ragdoll->log.clear();
        bfsmRAG_REQUEST request;
        request.linearVelocity = c.linear;
        request.impulse = c.impulse;
        request.angularVelocity = c.angular;
        request.mode = c.mode;
        part.Update(request);
        EXPECT_EQ(m_ragdoll->log, "") << "queued for the physics pass";
        RunQueued();
        EXPECT_EQ(m_ragdoll->log, c.log);
    }
    EXPECT_NEAR(m_ragdoll->lastImpulse.y, 2.0f * 80.0f, kTol) << "the impulse times the ragdoll's mass";
    EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 0) << "run commands went back to their pool";
}

// While the character lives its keyframed ragdoll follows its pose: the
// mover asks each frame, and "rag_simple" matches a ragdoll in the world
// until the part activates it.
TEST_F(BsmRagParts, ASimplePartsRagdollFollowsThePoseUntilItIsActivated)
{
    physMEQ_LOCK direct;   // the commands apply at once
    bfsmRAG_SIMPLE part(*m_body);
    struct CASE {
        bool inWorld;
        int32_t bones;
        const char* log;
    } const cases[] = {{true, 3, "match"}, {false, 3, ""}, {true, 0, ""}};
    for (const CASE& c : cases) {
        m_ragdoll->log.clear();
        m_ragdoll->inWorld = c.inWorld;
        m_ragdoll->bones = c.bones;
        part.FollowPose();
        EXPECT_EQ(m_ragdoll->log, c.log) << c.inWorld << " " << c.bones;
    }
    m_ragdoll->bones = 3;
    part.Start(0, 0x4000);
    m_ragdoll->log.clear();
    part.FollowPose();
    EXPECT_EQ(m_ragdoll->log, "blend0") << "its own from the throw on: the bones follow it";
    EXPECT_NEAR(m_ragdoll->blendStep, 1.0f / 30.0f, kTol) << "by the frame time";
    EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 0);

    // A body's mover asks its current ragdoll part once a frame.
    propBODY_FSM_DESC desc;
    desc.parts.Set(dsSTRID("rag"), dsSTRID("main"), dsSTRID("rag_simple"));
    bfsmBODY body(desc, nullptr);
    body.SetInstance(&m_instance);
    ASSERT_NE(dynamic_cast<bfsmRAG_SIMPLE*>(body.GetMover().ragdoll.Get()), nullptr);
    m_ragdoll->log.clear();
    for (int frame = 0; frame < 3; ++frame)
        body.GetMover().Update(1.0f / 30.0f, body);
    EXPECT_EQ(m_ragdoll->log, "match match match");
}

// From the take-over on the ragdoll's root is the body's centre; the end
// of the take-over (a get-up) puts the ragdoll back as the character's
// start left it, keyframed at rest on the pose, and the part follows the
// pose each frame again.
TEST_F(BsmRagParts, TheEndOfATakeOverKeyframesTheRagdollOnThePoseAgain)
{
    physMEQ_LOCK direct;   // the commands apply at once
    propBODY_FSM_DESC desc;
    desc.parts.Set(dsSTRID("rag"), dsSTRID("main"), dsSTRID("rag_simple"));
    bfsmBODY body(desc, nullptr);
    body.SetInstance(&m_instance);
    auto* part = dynamic_cast<bfsmRAG_SIMPLE*>(body.GetMover().ragdoll.Get());
    ASSERT_NE(part, nullptr);
    m_ragdoll->inWorld = true;
    m_ragdoll->current[0] = At(3.0f, 0.4f, -2.0f);
    const m3dMATR kept = At(9.0f, 9.0f, 9.0f);
    m3dMATR centre = kept;
    EXPECT_FALSE(bfsmRagdollCentre(body, centre)) << "a living character's";
    part->EndTakeOver();
    EXPECT_EQ(m_ragdoll->log, "") << "nothing to end";

    part->Start(0, 0);
    EXPECT_TRUE(part->HasTakenOver());
    ASSERT_TRUE(bfsmRagdollCentre(body, centre));
    EXPECT_NEAR(centre.m[3][0], 3.0f, kTol);
    EXPECT_NEAR(centre.m[3][1], 0.4f, kTol);
    EXPECT_NEAR(centre.m[3][2], -2.0f, kTol);
    // A root physics cannot place, or a ragdoll without bones, leaves the
    // centre as it was.
    struct CASE {
        int32_t bones;
        float y;
    } const untouched[] = {{3, std::nanf("")}, {3, INFINITY}, {0, 0.4f}};
    for (const CASE& c : untouched) {
        m_ragdoll->bones = c.bones;
        m_ragdoll->current[0].m[3][1] = c.y;
        centre = kept;
        EXPECT_FALSE(bfsmRagdollCentre(body, centre)) << c.bones << " " << c.y;
        EXPECT_NEAR(centre.m[3][0], 9.0f, kTol);
    }
    m_ragdoll->bones = 3;

    m_ragdoll->log.clear();
    body.GetMover().Update(1.0f / 30.0f, body);
    EXPECT_EQ(m_ragdoll->log, "blend0") << "the taken-over character follows its ragdoll";
    m_ragdoll->log.clear();
    part->EndTakeOver();
    EXPECT_EQ(m_ragdoll->log, "mode1 key1 vel0 vel1 vel2 cons1 joint layer4 match");
    EXPECT_EQ(m_ragdoll->jointFriction, 2.0f) << "a new ragdoll's";
    EXPECT_FALSE(part->HasTakenOver());
    EXPECT_FALSE(bfsmRagdollCentre(body, centre));
    ASSERT_EQ(m_ragdoll->linearOf.size(), 3u);
    EXPECT_NEAR(m_ragdoll->linearOf[2].LengthSq() + m_ragdoll->angularOf[2].LengthSq(), 0.0f, kTol) << "at rest";
    m_ragdoll->log.clear();
    part->EndTakeOver();
    body.GetMover().Update(1.0f / 30.0f, body);
    EXPECT_EQ(m_ragdoll->log, "match") << "ended once; then it follows the pose";
    EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 0);
}

TEST_F(BsmRagParts, StartTransfersThePosesMotionAndStopEnablesCollision)
{
    bfsmRAG_SIMPLE part(*m_body);
    bfsmPOSE_RECORD& pose = m_body->pose;
    pose.previous = {At(0, 0, 0), At(1, 0, 0), At(0, 2, 0, 10.0f)};
    pose.hasPrevious = true;
    pose.transfer = true;
    m_ragdoll->current = {At(0, 0, 0), At(1.1f, 0, 0), At(0, 2, 0, 20.0f)};
    gsFRAME_STATE::SetFrameTime(0.0005f);   // the step is at least 0.001

    physMEQ_LOCK direct;   // the commands apply at once
    part.Start(0, 0x4000);
    // The bodies are matched to the character's pose before it is kept.
    EXPECT_EQ(m_ragdoll->log, "mode16384 match mode2 key0 damp cons0 joint moving layer7 vel0 vel1 vel2");
    EXPECT_EQ(part.GetController().activated, 1);
    EXPECT_NEAR(m_ragdoll->linearDamping, 0.5f, kTol);
    EXPECT_NEAR(m_ragdoll->angularDamping, 0.3f, kTol);
    ASSERT_EQ(m_ragdoll->linearOf.size(), 3u);
    EXPECT_NEAR(m_ragdoll->linearOf[1].x, 0.1f / 0.001f, 0.5f);
    EXPECT_NEAR(m_ragdoll->angularOf[1].LengthSq(), 0.0f, kTol) << "an unrotated bone";
    // Ten degrees about z in 0.001 s.
    const float radians = 10.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(std::fabs(m_ragdoll->angularOf[2].z), radians / 0.001f, 1.0f);
    EXPECT_NEAR(m_ragdoll->angularOf[2].x, 0.0f, kTol);

    // Stop: collision on, the transfer byte cleared, 0x4000 becomes 128.
    m_ragdoll->log.clear();
    m_ragdoll->mode = 0x4000;
    part.Stop();
    EXPECT_EQ(m_ragdoll->log, "cons1 joint bullet active1 filter0 filter1 filter2 mode128");
    EXPECT_FALSE(pose.transfer);

    // Without a previous pose no velocities are set.
    m_ragdoll->log.clear();
    pose.hasPrevious = false;
    part.Activate();
    EXPECT_EQ(m_ragdoll->log, "match mode2 key0 damp cons0 joint moving layer7");
}

TEST_F(BsmRagParts, TheBaseCommandsAndIsActive)
{
    physMEQ_LOCK direct;
    bfsmRAG_SIMPLE part(*m_body);
    const std::vector<m3dMATR> pose(2, At(0, 0, 0));
    part.SetPose(&pose);
    part.SetPose(nullptr);
    part.Reset();
    part.Barrier();
    EXPECT_EQ(m_ragdoll->log, "pose0 pose1 match");
    EXPECT_TRUE(part.IsActive());
    m_ragdoll->bones = 0;
    EXPECT_FALSE(part.IsActive()) << "a ragdoll without bones is not valid";
    physSetRagdoll(&m_instance, nullptr);
    EXPECT_TRUE(part.IsActive()) << "no ragdoll";
    part.Reset();   // nothing to post to
}

TEST_F(BsmRagParts, ACommandWhosePartIsGoneDoesNothing)
{
    auto part = std::make_unique<bfsmRAG_SIMPLE>(*m_body);
    bfsmRAG_REQUEST request;
    request.mode = 3;
    part->Update(request);
    part->Reset();
    part.reset();
    RunQueued();
    EXPECT_EQ(m_ragdoll->log, "");
    EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 0);
}

TEST_F(BsmRagParts, ThePoolsKeepBlocksOfAHundred)
{
    bfsmCMD_POOL pool(64);
    std::vector<void*> objects;
    for (int i = 0; i < 100; ++i)
        objects.push_back(pool.Allocate(64));
    EXPECT_EQ(pool.GetBlockCount(), 1);
    objects.push_back(pool.Allocate(48));
    EXPECT_EQ(pool.GetBlockCount(), 2) << "the 101st takes a second block";
    EXPECT_EQ(pool.GetLiveCount(), 101);
    EXPECT_FALSE(pool.HasFreedOther());
    bfsmCMD_POOL::Free(objects[0]);
    EXPECT_TRUE(pool.HasFreedOther());
    for (size_t i = 1; i < objects.size(); ++i)
        bfsmCMD_POOL::Free(objects[i]);
    EXPECT_EQ(pool.GetLiveCount(), 0);
    // The next objects reuse the blocks.
    for (int i = 0; i < 150; ++i)
        bfsmCMD_POOL::Free(pool.Allocate(64));
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // A request larger than the pool's objects comes from the heap.
    void* large = pool.Allocate(1000);
    EXPECT_EQ(pool.GetLiveCount(), 0);
    bfsmCMD_POOL::Free(large);

    // Queued motion commands fill the real pool the same way.
    bfsmRAG_SIMPLE part(*m_body);
    const int32_t blocks = bfsmMotionCmdPool().GetBlockCount();
    for (int i = 0; i < 101; ++i)
        part.Update(bfsmRAG_REQUEST());
    EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 101);
    EXPECT_GE(bfsmMotionCmdPool().GetBlockCount(), std::max(blocks, 2));
    RunQueued();
    EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 0);
}

TEST_F(BsmRagParts, TheAnimatedPartsProxiesAndTheirDrive)
{
    // No proxy radii: from the collision radius 0.3.
    m_desc.bodyParams.cdt.radCdt = 0.3f;
    bfsmRAG_RB_ANIMATED part(*m_body);
    ASSERT_EQ(part.GetProxyCount(), 2);
    EXPECT_EQ(part.GetProxy(0)->kind, 3);
    EXPECT_NEAR(part.GetProxy(0)->radius, 0.55f, kTol);
    EXPECT_NEAR(part.GetProxy(0)->mass, 100.0f, kTol);
    EXPECT_EQ(part.GetProxy(1)->kind, 1);
    EXPECT_NEAR(part.GetProxy(1)->radius, 0.2f, kTol);
    EXPECT_EQ(part.GetProxy(1)->ownerValue, 7);
    // Configured radii win.
    m_desc.bodyParams.proxyRadiusOuter = 0.9f;
    m_desc.bodyParams.proxyRadiusInner = 0.4f;
    bfsmRAG_RB_ANIMATED configured(*m_body);
    EXPECT_NEAR(configured.GetProxy(0)->radius, 0.9f, kTol);
    EXPECT_NEAR(configured.GetProxy(1)->radius, 0.4f, kTol);
    // Without a ragdoll there are none.
    physSetRagdoll(&m_instance, nullptr);
    bfsmRAG_RB_ANIMATED bare(*m_body);
    EXPECT_EQ(bare.GetProxyCount(), 0);
    physSetRagdoll(&m_instance, m_ragdoll.get());

    // Start, then the first update places; later ones push and drive.
    part.Start(0, 0);
    EXPECT_EQ(part.GetState(), bfsmRAG_JUST_STARTED);
    bfsmRAG_REQUEST request;
    request.ownerVelocity = m3dV{1.0f, 0.0f, 0.0f};
    part.Update(request);
    EXPECT_EQ(part.GetState(), bfsmRAG_RUNNING);
    EXPECT_NEAR(part.GetPushVelocity().x, 0.0f, kTol) << "the placing update pushes nothing";
    float expected = 0.0f;
    for (int frame = 0; frame < 3; ++frame) {
        part.Update(request);
        expected = expected * 0.95f + 1.0f;
        EXPECT_NEAR(part.GetPushVelocity().x, expected, kTol) << frame;
    }
    RunQueued();
    m_body->pose.hasPrevious = false;
    part.Stop();
    EXPECT_EQ(part.GetState(), 0);
    EXPECT_TRUE(m_body->pose.hasPrevious);
    RunQueued();
    part.Shutdown();
    EXPECT_EQ(part.GetProxyCount(), 0);
}

TEST_F(BsmRagParts, OnlyInstancesWithAFlexiblePieceArePushed)
{
    objINSTANCE other;
    EXPECT_FALSE(bfsmIsPushable(nullptr));
    EXPECT_FALSE(bfsmIsPushable(&other)) << "no body set";
    auto* set = new physBODY_SET(&other, physRB_PARAMS());
    physAttachBodySet(&other, set);
    auto* plain = new physBODY(&other);
    set->Add(plain);
    EXPECT_FALSE(bfsmIsPushable(&other));
    auto* piece = new physBODY(&other);
    piece->SetFlagBits(physBODY_HIT_LATER);
    set->Add(piece);
    EXPECT_TRUE(bfsmIsPushable(&other));
    physAttachBodySet(&other, nullptr);
    EXPECT_NEAR(bfsmRagPushRadius(), 1.2f, kTol);
}

// A ragdoll that has no bones, or has let its character go, takes no
// command: Update makes none for it, and those queued before do nothing.
TEST_F(BsmRagParts, ARagdollNotReadyForCommandsTakesNone)
{
    bfsmRAG_SIMPLE part(*m_body);
    const std::vector<m3dMATR> pose(2, At(0, 0, 0));
    struct CASE {
        const char* what;
        bool queueFirst;   // the commands are posted while it is ready
        void (*spoil)(LOG_RAGDOLL&);
    } cases[] = {
        {"no bones when posted", false, [](LOG_RAGDOLL& r) { r.bones = 0; }},
        {"no bones when run", true, [](LOG_RAGDOLL& r) { r.bones = 0; }},
        {"its character let go when run", true, [](LOG_RAGDOLL& r) { r.ForgetInstance(); }},
    };
    for (const CASE& c : cases) {
        m_ragdoll = std::make_unique<LOG_RAGDOLL>(&m_instance);
        physSetRagdoll(&m_instance, m_ragdoll.get());
        if (!c.queueFirst)
            c.spoil(*m_ragdoll);
        bfsmRAG_REQUEST request;
        request.linearVelocity = m3dV{1.0f, 0.0f, 0.0f};
        request.mode = 3;
        part.Update(request);
        EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), c.queueFirst ? 1 : 0) << c.what;
        part.SetPose(&pose);
        part.Reset();
        part.EnableCollision();
        if (c.queueFirst)
            c.spoil(*m_ragdoll);
        RunQueued();
        EXPECT_EQ(m_ragdoll->log, "") << c.what;
        EXPECT_EQ(bfsmMotionCmdPool().GetLiveCount(), 0) << c.what;
    }
}

// The part the character's animation set hosts: it counts the notices of
// a ragdoll taking the bones over.
class TAKE_OVER_PART final : public animATTACHED_PART {
public:
    void Notify(objINSTANCE*) override {}
    void Update(objINSTANCE*) override {}
    void PlayRequests(objBODY_SET&, std::vector<int32_t>&) override {}
    void AfterEvaluation(objBODY_SET&, std::vector<int32_t>&) override {}
    void SetListenerDistanceSq(float) override {}
    void PauseOn(objBODY_SET&) override {}
    void Resume() override {}
    void OnDetach() override {}
    void OnRagdollTakeOver() override { ++takeOvers; }
    int takeOvers = 0;
};

TEST_F(BsmRagParts, TheTransferEndsByTellingTheCharactersAnimation)
{
    auto* set = new animPART_HOST_SET(&m_instance);
    anmAttachBodySet(&m_instance, set);
    TAKE_OVER_PART heard;
    ASSERT_TRUE(set->SetAttachedPart(&heard));
    bfsmRAG_SIMPLE part(*m_body);
    m_body->pose.previous = {At(0, 0, 0), At(1, 0, 0), At(0, 2, 0)};
    m_body->pose.hasPrevious = true;
    m_body->pose.transfer = true;
    part.Activate();
    EXPECT_EQ(heard.takeOvers, 0) << "queued for the physics pass";
    RunQueued();
    EXPECT_EQ(heard.takeOvers, 1) << "after the velocities";
    m_body->pose.hasPrevious = false;   // no motion to hand over: still told
    part.Activate();
    RunQueued();
    EXPECT_EQ(heard.takeOvers, 2);
    m_ragdoll->bones = 0;   // a transfer that does not run tells nothing
    part.Activate();
    RunQueued();
    EXPECT_EQ(heard.takeOvers, 2);
    set->SetAttachedPart(nullptr);
    anmAttachBodySet(&m_instance, nullptr);
}

// A collision part whose last move hit something or not.
class HELD_CDT final : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool WasMoveHit() const override { return held; }
    bool held = false;
};

TEST_F(BsmRagParts, ACharacterHeldByItsContactsPushesNothingButStillDrivesItsProxies)
{
    EXPECT_FALSE(bfsmRagPushBlocked(*m_body)) << "no collision part";
    auto owned = std::make_unique<HELD_CDT>(*m_body);
    HELD_CDT* cdt = owned.get();
    m_body->GetPartSet().RegisterPart(dsSTRID("main"), std::move(owned));
    bfsmRAG_RB_ANIMATED part(*m_body);
    ASSERT_EQ(part.GetProxyCount(), 2);
    bfsmRAG_REQUEST request;
    request.ownerVelocity = m3dV{1.0f, 0.0f, 0.0f};
    struct CASE {
        bool held;
        float push;   // the push velocity after the frame
    } frames[] = {{false, 1.0f}, {true, 1.0f}, {true, 1.0f}, {false, 1.95f}};
    for (const CASE& frame : frames) {
        cdt->held = frame.held;
        EXPECT_EQ(bfsmRagPushBlocked(*m_body), frame.held);
        const int32_t before = bfsmDriveCmdPool().GetLiveCount();
        part.Update(request);
        EXPECT_NEAR(part.GetPushVelocity().x, frame.push, kTol) << frame.held;
        EXPECT_EQ(bfsmDriveCmdPool().GetLiveCount(), before + 2) << "every proxy driven";
    }
    RunQueued();
    EXPECT_EQ(bfsmDriveCmdPool().GetLiveCount(), 0);
    part.Shutdown();
    RunQueued();
}

TEST(BsmRagDrive, AProxyFarFromItsTargetMovesAtOnce)
{
    struct CASE {
        float distance;
        bool moves;
    } cases[] = {{1.1f, true}, {0.9f, false}, {1.0f, false}, {0.0f, false}, {5.0f, true}};
    for (const CASE& c : cases)
        EXPECT_EQ(bfsmProxyMovesAtOnce({0, 0, 0}, {0, c.distance, 0}), c.moves) << c.distance;
}

// A character's parts named as the bones of kFiveBones, where the template
// puts the bodies, under a root part "Body".
m3dOBJECT* FiveBoneTree()
{
    m3dOBJECT* body = nullptr;
    std::vector<m3dOBJECT*> made;
    for (const phystest::BONE_ROW& bone : phystest::kFiveBones) {
        m3dOBJECT* part = m3dOBJECT::Create();
        part->SetName(bone.name);
        m3dMATR& local = part->AllocLocalMatrix();
        local.SetIdentity();
        m3dV at{bone.x, bone.y, bone.z};
        if (bone.parent >= 0) {
            const phystest::BONE_ROW& p = phystest::kFiveBones[size_t(bone.parent)];
            at = at - m3dV{p.x, p.y, p.z};
        }
        local.m[3][0] = at.x;
        local.m[3][1] = at.y;
        local.m[3][2] = at.z;
        if (bone.parent >= 0) {
            made[size_t(bone.parent)]->AddChild(part);
        } else {
            body = m3dOBJECT::Create();
            body->SetName("Body");
            body->AllocLocalMatrix().SetIdentity();
            body->AddChild(part);
        }
        made.push_back(part);
    }
    m3dOBJECT::Renumber(body, 0);
    return body;
}

// A five-bone character whose "rag_simple" part drives its kit ragdoll,
// run frame by frame as the game runs it: the body's movement update, the
// physics step, the commands after it.
class TAKE_OVER_RIG {
public:
    TAKE_OVER_RIG()
    {
        osSetThreadIndex(0);
        started = phystest::StartWorldWithFiveBones(system, "Dummy");
        instance.AdoptTree(FiveBoneTree());
        instance.BuildObjectTable(false);
        ragdoll = started ? system.CreateRagdoll("Dummy", &instance) : nullptr;
        if (ragdoll)
            ragdoll->AddToWorld();
        desc.parts.Set(dsSTRID("rag"), dsSTRID("main"), dsSTRID("rag_simple"));
        bfsmRegisterPartKinds();
        body = std::make_unique<bfsmBODY>(desc, nullptr);
        body->SetInstance(&instance);
        part = dynamic_cast<bfsmRAG_PART*>(body->GetPart(bfsmPART_RAGDOLL, 0));
    }
    ~TAKE_OVER_RIG()
    {
        gsFRAME_STATE::SetFrameTime(m_frameTime);
        body.reset();
        if (ragdoll) {
            system.ReleaseRagdoll(ragdoll);
            delete ragdoll;   // released ragdolls are their caller's to delete
        }
        osSetThreadIndex(-1);
    }
    TAKE_OVER_RIG(const TAKE_OVER_RIG&) = delete;
    TAKE_OVER_RIG& operator=(const TAKE_OVER_RIG&) = delete;

    bool Ready() const { return ragdoll && ragdoll->GetBonePart(0) && part; }
    void Frame()
    {
        gsFRAME_STATE::SetFrameTime(kDt);
        body->GetMover().Update(kDt, *body);
        system.Step(kDt);
        system.PostStep(kDt);
    }
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Frame();
    }
    m3dMATR Pelvis()
    {
        instance.SetDirty(objDIRTY_TREE);
        instance.Update(objDIRTY_TREE);
        return ragdoll->GetBonePart(0)->GetWorld();
    }
    m3dMATR RootBody() const
    {
        m3dMATR root;
        root.SetIdentity();
        ragdoll->GetBoneTransform(0, root);
        return root;
    }
    m3dMATR Placement()
    {
        m3dMATR placement;
        instance.GetMatrix(placement);
        return placement;
    }

    static constexpr float kDt = 1.0f / 30.0f;
    physSYSTEM_HK system;
    bool started = false;
    objINSTANCE instance;
    physRAGDOLL* ragdoll = nullptr;
    propBODY_FSM_DESC desc;
    std::unique_ptr<bfsmBODY> body;
    bfsmRAG_PART* part = nullptr;

private:
    float m_frameTime = gsFRAME_STATE::GetFrameTime();
};

// Once "rag_simple" has taken its character over, the character's bones go
// where the ragdoll's bodies go, frame by frame, and the instance itself
// stays where the character fell; before, they keep the animated pose.
TEST(BsmRagPhysics, ATakenOverCharactersPelvisFallsWithItsRagdoll)
{
    TAKE_OVER_RIG rig;
    ASSERT_TRUE(rig.Ready());
    rig.Frames(3);
    EXPECT_NEAR(rig.Pelvis().m[3][1], 2.0f, 1e-3f) << "a living character keeps its pose";

    rig.part->Start(0, 0x4000);
    rig.Frames(10);
    const m3dMATR root = rig.RootBody();
    ASSERT_LT(root.m[3][1], 2.0f - 0.3f) << "the ragdoll falls";
    // The pose is taken after the frame's step, so the bones are where
    // the bodies are at the end of the last frame.
    const m3dMATR bone = rig.Pelvis();
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(bone.m[3][k], root.m[3][k], 1e-3f) << k;
    EXPECT_NEAR(rig.Placement().m[3][1], 0.0f, 1e-4f) << "the instance stays";
}

// The take-over begins the ragdoll's blend: its weight rises frame by frame
// with the frame time until it is done, the joints stiffen over it, and
// through it the instance stays where the character fell while the pelvis
// goes with the root body.
TEST(BsmRagPhysics, ATakeOverBlendsInOverItsFramesAndKeepsTheInstance)
{
    TAKE_OVER_RIG rig;
    ASSERT_TRUE(rig.Ready());
    rig.Frames(2);
    EXPECT_FLOAT_EQ(rig.ragdoll->GetBlendWeight(), 1.0f) << "no blend before the take-over";
    rig.part->Start(0, 0x4000);
    float weight = 0.0f;
    float stiffness = 0.0f;
    int32_t blending = 0;   // the frames whose weight stayed below 1
    for (int32_t frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        rig.Frame();
        const float now = rig.ragdoll->GetBlendWeight();
        if (weight < 1.0f)
            EXPECT_GT(now, weight) << "the weight rises";
        else
            EXPECT_FLOAT_EQ(now, 1.0f) << "and stays once done";
        blending += now < 1.0f ? 1 : 0;
        weight = now;
        EXPECT_GE(rig.ragdoll->GetLimitStiffness(1), stiffness) << "the joints stiffen";
        stiffness = rig.ragdoll->GetLimitStiffness(1);
        const m3dMATR root = rig.RootBody();
        const m3dMATR bone = rig.Pelvis();
        const m3dMATR placement = rig.Placement();
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(bone.m[3][k], root.m[3][k], 1e-3f) << "the pelvis on the root body, axis " << k;
            EXPECT_NEAR(placement.m[3][k], 0.0f, 1e-4f) << "the instance stays, axis " << k;
        }
    }
    // 0.18 s of 1/30 s frames: the weight is 1 from the sixth frame on
    // (within a frame: the elapsed time adds up in single floats).
    EXPECT_GE(blending, 4);
    EXPECT_LE(blending, 6);
    EXPECT_NEAR(rig.ragdoll->GetBlendElapsed(), 10 * TAKE_OVER_RIG::kDt, 1e-4f) << "the time advances";
    EXPECT_GT(stiffness, 0.05f) << "stiffer than at the start";
}

}   // namespace rag_parts_test

namespace rag_parts_test {

// With the kit-based physics system: a "rag_simple" body's motion command
// waits for the physics pass and then moves the ragdoll's bones.
TEST(BsmRagPhysics, ASimpleBodysMotionReachesTheBonesAfterOneStep)
{
    osSetThreadIndex(0);
    {
        physSYSTEM_HK system;
        ASSERT_TRUE(phystest::StartWorldWithFiveBones(system, "Dummy"));
        objINSTANCE instance;
        physRAGDOLL* ragdoll = system.CreateRagdoll("Dummy", &instance);
        ASSERT_NE(ragdoll, nullptr);
        ragdoll->AddToWorld();
        ragdoll->SetAllBonesKeyframed(false);
        ragdoll->SetActive(true);

        propBODY_FSM_DESC desc;
        desc.parts.Set(dsSTRID("rag"), dsSTRID("main"), dsSTRID("rag_simple"));
        bfsmRegisterPartKinds();
        bfsmBODY body(desc, nullptr);
        body.SetInstance(&instance);
        auto* part = dynamic_cast<bfsmRAG_PART*>(body.GetPart(bfsmPART_RAGDOLL, 0));
        ASSERT_NE(part, nullptr);
        bfsmRAG_REQUEST request;
        request.linearVelocity = m3dV{3.0f, 0.0f, 0.0f};
        part->Update(request);
        m3dV before;
        ragdoll->GetBoneLinearVelocity(0, before);
        EXPECT_NEAR(before.x, 0.0f, 1e-3f) << "queued until the physics pass";
        system.Step(1.0f / 30.0f);
        system.PostStep(1.0f / 30.0f);
        for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone) {
            m3dV v;
            ragdoll->GetBoneLinearVelocity(bone, v);
            EXPECT_NEAR(v.x, 3.0f, 0.3f) << bone;
        }
        system.ReleaseRagdoll(ragdoll);
        delete ragdoll;   // released ragdolls are their caller's to delete
    }
    osSetThreadIndex(-1);
}

// A ragdoll standing keyframed in the world (as the instance constructor
// puts it there) stays where it is until "rag_simple" starts: then its
// bones are dynamic and fall.
TEST(BsmRagPhysics, AKeyframedRagdollFallsOnceTheSimplePartStarts)
{
    osSetThreadIndex(0);
    {
        physSYSTEM_HK system;
        ASSERT_TRUE(phystest::StartWorldWithFiveBones(system, "Dummy"));
        objINSTANCE instance;
        physRAGDOLL* ragdoll = system.CreateRagdoll("Dummy", &instance);
        ASSERT_NE(ragdoll, nullptr);
        ragdoll->AddToWorld();
        const auto rootHeight = [&] {
            m3dMATR root;
            root.SetIdentity();
            ragdoll->GetBoneTransform(0, root);
            return root.m[3][1];
        };
        const auto steps = [&](int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                system.Step(1.0f / 30.0f);
                system.PostStep(1.0f / 30.0f);
            }
        };
        const float start = rootHeight();
        steps(10);
        EXPECT_NEAR(rootHeight(), start, 1e-4f) << "keyframed, it stands";

        propBODY_FSM_DESC desc;
        desc.parts.Set(dsSTRID("rag"), dsSTRID("main"), dsSTRID("rag_simple"));
        bfsmRegisterPartKinds();
        bfsmBODY body(desc, nullptr);
        body.SetInstance(&instance);
        auto* part = dynamic_cast<bfsmRAG_PART*>(body.GetPart(bfsmPART_RAGDOLL, 0));
        ASSERT_NE(part, nullptr);
        part->Start(0, 0x4000);
        steps(10);
        // A third of a second of falling, slowed by the part's damping of
        // 0.5: about half a metre; a tenth of that would still be falling.
        EXPECT_LT(rootHeight(), start - 0.3f);
        for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone) {
            m3dV v;
            ragdoll->GetBoneLinearVelocity(bone, v);
            EXPECT_LT(v.y, -1.0f) << bone;
        }
        system.ReleaseRagdoll(ragdoll);
        delete ragdoll;   // released ragdolls are their caller's to delete
    }
    osSetThreadIndex(-1);
}

}   // namespace rag_parts_test
