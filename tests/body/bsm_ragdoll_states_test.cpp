// The ragdoll states: the timed ragdoll's restarts of the machine's timer.
#include "engine/body/bsm_ragdoll_states.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_pose_layer.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/col/cdt_result.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/anim/anm_skeleton_fixture.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

class BsmRagdollTimed : public ::testing::Test {
protected:
    void SetUp() override { Make("accCentre = 0.5"); }
    void TearDown() override { fsmReleaseEventMaps(); }
    void Make(const std::string& text)
    {
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "ragdoll_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
    }
    void MoveCentre(float x, float y, float z)
    {
        data.states.centre.m[3][0] = x;
        data.states.centre.m[3][1] = y;
        data.states.centre.m[3][2] = z;
    }
    // The restarts raised since the last call.
    size_t Restarts()
    {
        size_t count = 0;
        for (const std::string& event : machine.events)
            count += event == "timer__restart" ? 1 : 0;
        machine.events.clear();
        return count;
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmRAGDOLL_TIMED_DESC desc;
    bfsmRAGDOLL_TIMED_STATE state;
};

TEST_F(BsmRagdollTimed, TheCentreMovingByAccCentreRestartsTheTimer)
{
    EXPECT_FLOAT_EQ(desc.accCentre, 0.5f);
    state.Enter();
    state.Update(0.1f);
    EXPECT_EQ(Restarts(), 1u) << "the first update always raises";
    state.Update(0.1f);
    EXPECT_EQ(Restarts(), 0u);
    MoveCentre(0.0f, 0.49f, 0.0f);
    state.Update(0.1f);
    EXPECT_EQ(Restarts(), 0u);
    MoveCentre(0.0f, 0.0f, 0.5f);   // exactly accCentre along one axis counts
    state.Update(0.1f);
    EXPECT_EQ(Restarts(), 1u);
    // A later stay compares with the centre kept from before.
    state.Exit();
    state.Enter();
    state.Update(0.1f);
    EXPECT_EQ(Restarts(), 0u);
    // Hits restart it too.
    state.HandleEvent(bsmGetHitWoundingEventId(), nullptr);
    state.HandleEvent(bsmGetHitApplyEventId(), nullptr);
    EXPECT_EQ(Restarts(), 2u);
}

TEST_F(BsmRagdollTimed, WithAccCentreZeroEveryUpdateRestarts)
{
    desc.accCentre = 0.0f;
    state.Enter();
    for (int i = 0; i < 3; ++i)
        state.Update(0.1f);
    EXPECT_EQ(Restarts(), 3u);
}

}   // namespace

namespace {

// A get-up state under a stub machine; the test gives it its body (or body
// data and animation set) and enters it.
struct GET_UP {
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmACTION_DESC desc;
    bfsmRAGDOLL_2_ANIM_STATE state;
    GET_UP()
    {
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
    }
};

TEST(BsmRagdoll2Anim, TheGetUpTemplateFollowsHowTheRagdollLies)
{
    struct CASE {
        float a;
        const char* name;
    } const cases[] = {
        {0.0f, "RAGDOLL_UP_2"},       {44.9f, "RAGDOLL_UP_2"},     {-44.9f, "RAGDOLL_UP_2"},
        {45.0f, "RAGDOLL_UP_RIGHT"},  {-45.0f, "RAGDOLL_UP_LEFT"}, {135.0f, "RAGDOLL_UP_RIGHT"},
        {-135.0f, "RAGDOLL_UP_LEFT"}, {135.1f, "RAGDOLL_UP"},      {-180.0f, "RAGDOLL_UP"},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(bfsmGetUpTemplate(c.a), c.name) << c.a;
}

TEST(BsmRagdoll2Anim, WithoutGroundBelowTheRootItIsDoneAtOnce)
{
    bfsmBODY_DATA data;
    objBODY_SET set;
    set.AddSequence("RAGDOLL_UP_2", 0.0f, 1.0f);
    GET_UP getUp;
    bfsmRAGDOLL_2_ANIM_STATE& state = getUp.state;
    state.SetBodyData(&data);
    state.SetAnimationSet(&set);
    state.Enter();
    EXPECT_TRUE(state.IsDone());
    EXPECT_TRUE(state.IsFinished());
    EXPECT_FALSE(state.HasPlacement());
    EXPECT_FALSE(state.GetSequence().IsValid());
    fsmReleaseEventMaps();
}

TEST(BsmRagdoll2Anim, ItCanBeLeftOnlyOnceTheRagdollPoseNoLongerBlends)
{
    anim_test::SKELETON_FIXTURE skeleton;
    objBODY_SET& set =
        skeleton.Build("{ Name = base; Type = MainMultiStitch }, { Name = RagdollPose; Type = PoseController }");
    const int32_t layer = set.FindPartIndexByLayer(dsSTRID("RagdollPose"));
    ASSERT_GE(layer, 0);
    bfsmBODY_DATA data;
    GET_UP getUp;
    bfsmRAGDOLL_2_ANIM_STATE& state = getUp.state;
    state.SetBodyData(&data);
    state.SetAnimationSet(&set);
    state.Enter();
    ASSERT_TRUE(state.IsDone()) << "no ground";
    EXPECT_TRUE(state.IsFinished()) << "the pose layer idle";
    set.Apply(animCMD_CAPTURE_POSE(layer));
    EXPECT_FALSE(state.IsFinished()) << "the captured pose blends";
    for (int frame = 0; frame < 120 && !state.IsFinished(); ++frame) {
        uint32_t out = 0;
        set.Update(1.0f / 30.0f, 1.0f, 0, out);
    }
    EXPECT_TRUE(state.IsFinished()) << "faded out";
    state.Exit();
    fsmReleaseEventMaps();
}

// The ground y = 0 of the collision front, for the get-up's probe.
class PLANE_WORLD final : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        if (std::fabs(dir.y) < 1e-6f)
            return false;
        const float along = -from.y / dir.y;
        if (along < 0.0f || along > length)
            return false;
        result.Set(nullptr, 0, along, from + dir * along, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }
};

// Over ground the get-up places the character below the ragdoll's root,
// keeps the root where it lay (its local matrix now relative to the
// placement) and captures the pose with it: the get-up blends from there.
TEST(BsmRagdoll2Anim, OverGroundThePoseIsCapturedWithTheRootWhereItLay)
{
    objSCENE scene;
    objSetScene(&scene);
    PLANE_WORLD world;
    objSetPhysWorld(&world);
    anim_test::SKELETON_FIXTURE skeleton;
    objBODY_SET& set =
        skeleton.Build("{ Name = base; Type = MainMultiStitch }, { Name = RagdollPose; Type = PoseController }");
    set.AddSequence("RAGDOLL_UP", 0.0f, 1.0f);
    const auto* pose =
        dynamic_cast<const animPOSE_LAYER*>(set.GetPart(set.FindPartIndexByLayer(dsSTRID("RagdollPose"))));
    ASSERT_NE(pose, nullptr);
    m3dOBJECT* root = skeleton.instance->GetRootObject();
    ASSERT_NE(root, nullptr);
    // On its back: the root turned 180 degrees about x, 0.3 above the ground.
    m3dMATR lying;
    lying.SetRotationXDeg(180.0f);
    lying.m[3][0] = 1.0f;
    lying.m[3][1] = 0.3f;
    lying.m[3][2] = 2.0f;
    root->AllocLocalMatrix() = lying;

    propBODY_FSM_DESC bodyDesc;
    bfsmBODY body(bodyDesc, nullptr);
    body.SetInstance(skeleton.instance);
    body.state.states.centre = lying;   // the ragdoll's root, as the body update keeps it
    GET_UP getUp;
    bfsmRAGDOLL_2_ANIM_STATE& state = getUp.state;
    state.SetBody(&body);
    state.Enter();
    EXPECT_TRUE(state.HasPlacement());
    EXPECT_EQ(state.GetSequence(), set.FindKeyByName("RAGDOLL_UP")) << "on its back";
    EXPECT_FALSE(state.IsDone());
    EXPECT_TRUE(pose->IsActive()) << "the pose captured";
    EXPECT_FALSE(state.IsFinished()) << "the get-up plays";
    m3dMATR placed;
    skeleton.instance->GetMatrix(placed);
    EXPECT_NEAR(placed.m[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(placed.m[3][1], 0.0f, 1e-5f);
    EXPECT_NEAR(placed.m[3][2], 2.0f, 1e-5f);
    // The root's local matrix: 0.3 up the placement's up axis, upside down.
    const m3dMATR& local = root->GetLocal();
    EXPECT_NEAR(local.m[3][0], 0.0f, 1e-5f);
    EXPECT_NEAR(local.m[3][1], 0.3f, 1e-5f);
    EXPECT_NEAR(local.m[3][2], 0.0f, 1e-5f);
    EXPECT_NEAR(local.m[1][1], -1.0f, 1e-5f);
    const m3dMATR& world0 = root->GetWorld();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(world0.m[r][k], lying.m[r][k], 1e-5f) << r << k;
    state.Exit();
    objSetPhysWorld(nullptr);
    objSetScene(nullptr);
    fsmReleaseEventMaps();
}

// The get-up is chosen by how the body's centre lies (the ragdoll's root
// as physics places it), whatever the axes of the instance's root bone.
TEST(BsmRagdoll2Anim, TheGetUpFollowsTheBodysCentreNotTheRootBonesAxes)
{
    objSCENE scene;
    objSetScene(&scene);
    PLANE_WORLD world;
    objSetPhysWorld(&world);
    anim_test::SKELETON_FIXTURE skeleton;
    objBODY_SET& set = skeleton.Build("{ Name = base; Type = MainMultiStitch }");
    for (const char* name : {"RAGDOLL_UP_2", "RAGDOLL_UP", "RAGDOLL_UP_RIGHT", "RAGDOLL_UP_LEFT"})
        set.AddSequence(name, 0.0f, 1.0f);
    m3dOBJECT* root = skeleton.instance->GetRootObject();
    ASSERT_NE(root, nullptr);
    // The root bone on its back, 0.3 above the ground, in every case.
    m3dMATR bone;
    bone.SetRotationXDeg(180.0f);
    bone.m[3][1] = 0.3f;
    struct CASE {
        float degrees;   // the centre turned about x
        const char* name;
    } const cases[] = {{0.0f, "RAGDOLL_UP_2"}, {180.0f, "RAGDOLL_UP"}, {90.0f, nullptr}, {-90.0f, nullptr}};
    const char* sides[2] = {};
    for (const CASE& c : cases) {
        m3dMATR identity;
        identity.SetIdentity();
        skeleton.instance->SetMatrix(identity);   // the last get-up placed it
        root->AllocLocalMatrix() = bone;
        propBODY_FSM_DESC bodyDesc;
        bfsmBODY body(bodyDesc, nullptr);
        body.SetInstance(skeleton.instance);
        body.state.states.centre.SetRotationXDeg(c.degrees);
        GET_UP getUp;
        bfsmRAGDOLL_2_ANIM_STATE& state = getUp.state;
        state.SetBody(&body);
        state.Enter();
        ASSERT_TRUE(state.HasPlacement()) << c.degrees;
        const char* played = nullptr;
        for (const char* name : {"RAGDOLL_UP_2", "RAGDOLL_UP", "RAGDOLL_UP_RIGHT", "RAGDOLL_UP_LEFT"})
            if (state.GetSequence() == set.FindKeyByName(name))
                played = name;
        ASSERT_NE(played, nullptr) << c.degrees;
        if (c.name)
            EXPECT_STREQ(played, c.name) << c.degrees;
        else
            sides[c.degrees > 0.0f ? 0 : 1] = played;
        state.Exit();
    }
    // On either side: one side template each, not the same one.
    ASSERT_NE(sides[0], nullptr);
    ASSERT_NE(sides[1], nullptr);
    EXPECT_STRNE(sides[0], sides[1]);
    for (const char* side : sides)
        EXPECT_TRUE(std::string(side) == "RAGDOLL_UP_RIGHT" || std::string(side) == "RAGDOLL_UP_LEFT") << side;
    objSetPhysWorld(nullptr);
    objSetScene(nullptr);
    fsmReleaseEventMaps();
}

// A ragdoll part that keeps what it was asked.
class RAGDOLL_STATES_RAG final : public bfsmRAG_PART {
public:
    using bfsmRAG_PART::bfsmRAG_PART;
    void Start(int32_t, int32_t value) override { started.push_back(value); }
    void SetTouch(bool on) override { touch.push_back(on); }
    std::vector<int32_t> started;
    std::vector<bool> touch;
};

TEST(BsmRagdoll, TheRagdollEventsReachTheBodysRagdollPart)
{
    propBODY_FSM_DESC bodyDesc;
    bfsmBODY body(bodyDesc, nullptr);
    body.state.states.ragdollValue = 128;
    body.GetPartSet().RegisterPart(bfsmPART_RAGDOLL, dsSTRID("rag"), std::make_unique<RAGDOLL_STATES_RAG>(body));
    body.GetMover().SelectFirstParts();
    auto* part = dynamic_cast<RAGDOLL_STATES_RAG*>(body.GetMover().ragdoll.Get());
    ASSERT_NE(part, nullptr);
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmRAGDOLL_DESC desc;
    bfsmRAGDOLL_STATE state;
    state.SetDescription(&desc);
    state.SetParent(&machine);
    state.SetContext(&context);
    state.SetBody(&body);
    state.Enter();
    state.HandleEvent(bsmGetRagdollStartThrowEventId(), nullptr);
    state.HandleEvent(bsmGetRagdollStopByTouchEventId(), nullptr);
    EXPECT_EQ(part->started, std::vector<int32_t>{128});
    EXPECT_EQ(part->touch, std::vector<bool>{false});
    state.Exit();
    fsmReleaseEventMaps();
}

// A ragdoll of one bone whose root the test slides; it keeps the state,
// the keyframing and the matches the parts' commands leave.
class SLIDING_RAGDOLL final : public physRAGDOLL_BASE {
public:
    explicit SLIDING_RAGDOLL(objINSTANCE* owner) : physRAGDOLL_BASE(owner) { root.SetIdentity(); }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return 1; }
    void GetBoneTransform(int32_t, m3dMATR& out) override { out = root; }
    void SetMode(int32_t m, int32_t) override { mode = m; }
    int32_t GetMode() const override { return mode; }
    void SetAllBonesKeyframed(bool on) override { keyframed = on; }
    void MatchAnimation() override { ++matches; }
    bool IsInWorld() const override { return true; }

    m3dMATR root;
    int32_t mode = 1;
    bool keyframed = true;
    int32_t matches = 0;
};

// A dead character's ragdoll slides 0.3 a frame from where the character
// fell: the body's centre goes with it, so the timed ragdoll keeps the
// timer running while it moves by accCentre; the get-up then gives the
// character back to its animation: the ragdoll keyframed on the pose again,
// the centre the instance's.
TEST(BsmRagdollScene, ASlidingRagdollKeepsTheTimerRunningUntilTheGetUpEndsItsTakeOver)
{
    osSetThreadIndex(0);
    bfsmRegisterPartKinds();
    physSYSTEM_HK system;
    physMEQ_LOCK direct;    // the ragdoll commands apply at once
    objINSTANCE instance;   // at the origin, where the character fell
    SLIDING_RAGDOLL ragdoll(&instance);
    physSetRagdoll(&instance, &ragdoll);
    propBODY_FSM_DESC bodyDesc;
    bodyDesc.parts.Set(dsSTRID("rag"), dsSTRID("main"), dsSTRID("rag_simple"));
    {
        bfsmBODY body(bodyDesc, nullptr);
        body.SetInstance(&instance);
        body.state.states.ragdollValue = 128;
        propBODY_FSM prop;
        prop.SetBody(&body);
        bsm_test::MACHINE_STUB machine;
        ctrlCONTEXT context;
        const auto setUp = [&](bfsmBODY_STATE& state, fsmSTATE_DESC& desc) {
            state.SetDescription(&desc);
            state.SetParent(&machine);
            state.SetContext(&context);
            state.SetBody(&body);
        };
        bfsmRAGDOLL_DESC thrownDesc;
        bfsmRAGDOLL_STATE thrown;
        setUp(thrown, thrownDesc);
        thrown.Enter();
        thrown.HandleEvent(bsmGetRagdollStartThrowEventId(), nullptr);
        thrown.Exit();
        ASSERT_EQ(ragdoll.mode, 2) << "the ragdoll has the character";
        EXPECT_FALSE(ragdoll.keyframed);

        bfsmRAGDOLL_TIMED_DESC timedDesc;
        timedDesc.accCentre = 0.5f;
        bfsmRAGDOLL_TIMED_STATE lying;
        setUp(lying, timedDesc);
        lying.Enter();
        const float dt = 1.0f / 30.0f;
        const auto frame = [&](float x) {
            ragdoll.root.m[3][0] = x;
            prop.BodyUpdate(dt);
            machine.events.clear();
            lying.Update(dt);
            return machine.events == std::vector<std::string>{"timer__restart"};
        };
        // Slides 0.3 a frame: a restart each time it has gone 0.5 since the
        // last (the first update always restarts).
        const bool slides[] = {frame(0.3f), frame(0.6f), frame(0.9f), frame(1.2f), frame(1.5f), frame(1.8f)};
        const bool restartsWhileSliding[] = {true, false, true, false, true, false};
        for (size_t i = 0; i < std::size(slides); ++i)
            EXPECT_EQ(slides[i], restartsWhileSliding[i]) << "frame " << i;
        EXPECT_NEAR(body.state.states.centre.m[3][0], 1.8f, 1e-5f) << "the centre is the ragdoll's root";
        for (int still = 0; still < 3; ++still)
            EXPECT_FALSE(frame(1.8f)) << "at rest, frame " << still;
        lying.Exit();

        // The get-up (no ground here: it plays nothing) ends the take-over.
        bfsmACTION_DESC getUpDesc;
        bfsmRAGDOLL_2_ANIM_STATE getUp;
        setUp(getUp, getUpDesc);
        const int32_t matchesBefore = ragdoll.matches;
        getUp.Enter();
        EXPECT_TRUE(getUp.IsDone());
        EXPECT_EQ(ragdoll.mode, 1) << "following the pose, as at the start";
        EXPECT_TRUE(ragdoll.keyframed);
        EXPECT_EQ(ragdoll.matches, matchesBefore + 1) << "its bodies on the pose";
        const auto* part = dynamic_cast<const bfsmRAG_PART*>(body.GetMover().ragdoll.Get());
        ASSERT_NE(part, nullptr);
        EXPECT_FALSE(part->HasTakenOver());
        prop.BodyUpdate(dt);
        EXPECT_NEAR(body.state.states.centre.m[3][0], 0.0f, 1e-5f) << "the instance's centre again";
        EXPECT_EQ(ragdoll.matches, matchesBefore + 2) << "the ragdoll follows the pose each frame";
        getUp.Exit();
    }
    physSetRagdoll(&instance, nullptr);
    osSetThreadIndex(-1);
    fsmReleaseEventMaps();
}

}   // namespace
