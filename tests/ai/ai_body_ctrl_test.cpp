// The AI body controller on a character body: the body property of the
// body state machine and the use processor whose context holds its flags.
// Falling and out-of-control signals to the top behaviour, idling, the
// unit's switches, random hops by the body's move kind, events to the
// body's handler table.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/body/bsm_aim_mng.h"
#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/cdt_char.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_game_info_support.h"

namespace {

// A behaviour stack that records the top behaviour's signals.
class SIGNALS : public base_stack {
public:
    using base_stack::base_stack;
    void TopSignal() override { heard.push_back("TopSignal"); }
    void TopSignalF(float time) override
    {
        heard.push_back("TopSignalF");
        lastTime = time;
    }
    std::vector<std::string> heard;
    float lastTime = 0.0f;
};

// The controller, with the named events it sends recorded.
class CTRL : public aiBODY_CTRL {
public:
    using aiBODY_CTRL::aiBODY_CTRL;
    bool SendEventArg(dsSTRID event, void* record) override
    {
        sent.push_back(event.GetStr());
        if (record && std::string(event.GetStr()) == "move__set")
            stops.push_back(static_cast<const bfsmMOVE_REQUEST*>(record)->stop);
        return aiBODY_CTRL::SendEventArg(event, record);
    }
    std::vector<std::string> sent;
    std::vector<int> stops;
};

class AiBodyCtrl : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        useRegisterProcessor();
        m_unit = std::make_unique<aiUNIT>();
        m_body = dynamic_cast<propBODY_FSM*>(ai_test::GiveProperty(*m_unit, "body_fsm"));
        m_use = dynamic_cast<usePROCESSOR*>(ai_test::GiveProperty(*m_unit, "use_processor"));
        ASSERT_NE(m_body, nullptr);
        ASSERT_NE(m_use, nullptr);
        m_stack = new SIGNALS(m_unit.get());
        m_unit->GetSubsystems().best.Reset(m_stack);
        m_ctrl = std::make_unique<CTRL>(m_unit.get());
    }
    void TearDown() override
    {
        m_ctrl.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }
    void Flag(const char* name, bool on)
    {
        STRID_FLAGS& flags = m_use->GetContext().GetEffectiveFlags();
        const fsmNAME_ID id{dsSTRID(name)};
        if (on)
            flags.Set(id.index);
        else
            flags.Clear(id.index);
    }
    uint32_t Word() const { return m_unit->GetState().stateWord; }

    std::unique_ptr<aiUNIT> m_unit;
    propBODY_FSM* m_body = nullptr;
    usePROCESSOR* m_use = nullptr;
    SIGNALS* m_stack = nullptr;
    std::unique_ptr<CTRL> m_ctrl;
};

// Without a use processor the flags are those the body's machine keeps for
// its current state (the machine itself holds no context).
TEST_F(AiBodyCtrl, WithoutAUseProcessorReadsTheFlagsOfTheBodysCurrentState)
{
    ASSERT_NE(propGetBrand()->DeriveDesc("flag_body", "body_fsm",
                                         Section("descFsm { nameStateFactory = \"human\"\n states {\n"
                                                 "  UNDEF { type = \"base\"; properties = [\"ragdoll\"] }\n } }\n")),
              nullptr);
    aiUNIT unit;
    auto* body = dynamic_cast<propBODY_FSM*>(ai_test::GiveProperty(unit, "flag_body"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->Init());
    aiBODY_CTRL ctrl(&unit);
    ASSERT_EQ(ctrl.GetBodyFsm(), body);
    EXPECT_FALSE(ctrl.HasStateFlag(dsSTRID("ragdoll")));
    body->BodyUpdate(1.0f / 30.0f);
    EXPECT_TRUE(ctrl.HasStateFlag(dsSTRID("ragdoll")));
}

// A random hop: with the argument set and a draw above 0.5, a body running
// on the floor (move kind 1) hears "move__move_up", one stopping (3)
// "move__move_down"; the other kinds, a lower draw and a false argument
// (which draws nothing) send nothing.
TEST_F(AiBodyCtrl, ARandomHopFollowsTheBodysMoveKind)
{
    ASSERT_NE(propGetBrand()->DeriveDesc("hop_body", "body_fsm",
                                         Section("descFsm { nameStateFactory = \"human\"\n states {\n"
                                                 "  UNDEF { type = \"base\"; onEvent { hop__start = \"stand\" } }\n"
                                                 "  stand { type = \"floor\" }\n } }\n")),
              nullptr);
    aiUNIT unit;
    auto* body = dynamic_cast<propBODY_FSM*>(ai_test::GiveProperty(unit, "hop_body"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->Init());
    CTRL ctrl(&unit);
    ctrl.RandomHop(true);
    EXPECT_TRUE(ctrl.sent.empty()) << "no floor state yet";
    auto* machine = dynamic_cast<fsmMACHINE*>(body->GetRoot());
    ASSERT_NE(machine, nullptr);
    machine->HandleEventId(dsSTRID("hop__start"));
    auto* stand = dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->GetCurrent()));
    ASSERT_NE(stand, nullptr);

    const struct {
        int32_t mode;
        const char* sent;
    } cases[] = {
        {bfsmFLOOR_RUN, "move__move_up"}, {bfsmFLOOR_STOPPING, "move__move_down"},
        {bfsmFLOOR_STAY, nullptr},        {bfsmFLOOR_WALK, nullptr},
        {bfsmFLOOR_SPRINT, nullptr},
    };
    const m3dRAND kept = m3dGlobalRand();
    m3dGlobalRand() = m3dRAND{12345};
    for (const auto& c : cases) {
        stand->SetMoveMode(c.mode);
        int above = 0;
        for (int draw = 0; draw < 32; ++draw) {
            m3dRAND next = m3dGlobalRand();
            const bool hops = next.NextFloat() > 0.5f;
            above += hops ? 1 : 0;
            ctrl.sent.clear();
            ctrl.RandomHop(true);
            const std::vector<std::string> expected =
                hops && c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{};
            EXPECT_EQ(ctrl.sent, expected) << c.mode << " draw " << draw;
        }
        EXPECT_GT(above, 0) << c.mode;
        EXPECT_LT(above, 32) << c.mode;
    }
    stand->SetMoveMode(bfsmFLOOR_RUN);
    const uint32_t before = m3dGlobalRand().state;
    ctrl.sent.clear();
    for (int i = 0; i < 8; ++i)
        ctrl.RandomHop(false);
    EXPECT_TRUE(ctrl.sent.empty());
    EXPECT_EQ(m3dGlobalRand().state, before) << "a false argument draws nothing";
    m3dGlobalRand() = kept;
}

TEST_F(AiBodyCtrl, FindsTheBodyAndReadsItsFlags)
{
    EXPECT_EQ(m_ctrl->GetBodyFsm(), m_body);
    EXPECT_FALSE(m_ctrl->IsNull());
    EXPECT_FALSE(m_ctrl->HasStateFlag(dsSTRID("hideout")));
    Flag("hideout", true);
    EXPECT_TRUE(m_ctrl->HasStateFlag(dsSTRID("hideout")));
    EXPECT_EQ(m_ctrl->ShootingAnimState(), 0);
    Flag("disabled_anim_shooting", true);
    EXPECT_EQ(m_ctrl->ShootingAnimState(), 2);
    Flag("anim_shooting", true);
    EXPECT_EQ(m_ctrl->ShootingAnimState(), 1);

    // A flag kept as a record (its number taken once, before the flag was
    // ever set) reads the same flag as its name, and only that one.
    const aiBODY_FLAG kept(dsSTRID("kept_flag_read"));
    const aiBODY_FLAG other(dsSTRID("kept_flag_other"));
    EXPECT_FALSE(m_ctrl->HasStateFlag(kept));
    Flag("kept_flag_read", true);
    EXPECT_TRUE(m_ctrl->HasStateFlag(kept));
    EXPECT_FALSE(m_ctrl->HasStateFlag(other));
    Flag("kept_flag_read", false);
    EXPECT_FALSE(m_ctrl->HasStateFlag(kept));

    // The base controller: no body, neutral answers.
    aiBODY base(m_unit.get());
    EXPECT_TRUE(base.IsNull());
    EXPECT_FALSE(base.HasStateFlag(dsSTRID("hideout")));
    EXPECT_EQ(base.ShootingAnimState(), 1);
    EXPECT_FLOAT_EQ(base.BodyRadius(), 1.0f);
    EXPECT_FALSE(base.SendEvent(dsSTRID("alert")));
}

// The body's radius comes from the installed reader; the default block's
// 0.5 without one, when it has no answer, or for a radius that is not one.
TEST_F(AiBodyCtrl, TheBodyRadiusIsTheReadersOrTheDefaultBlocks)
{
    static float gAnswer = 0.0f;
    static bool gHas = false;
    EXPECT_FLOAT_EQ(m_ctrl->BodyRadius(), 0.5f);   // no reader
    aiSetBodyRadiusReader([](const propFSM&, float& radius) {
        radius = gAnswer;
        return gHas;
    });
    struct CASE {
        bool has;
        float answer;
        float radius;
    } cases[] = {
        {false, 0.9f, 0.5f}, {true, 0.35f, 0.35f}, {true, 0.0f, 0.0f}, {true, -0.2f, 0.5f}, {true, NAN, 0.5f},
    };
    for (const CASE& c : cases) {
        gHas = c.has;
        gAnswer = c.answer;
        EXPECT_FLOAT_EQ(m_ctrl->BodyRadius(), c.radius) << c.has << " " << c.answer;
    }
    aiSetBodyRadiusReader(nullptr);
    EXPECT_FLOAT_EQ(m_ctrl->BodyRadius(), 0.5f);
}

// The unit's collision-result handler hears the body's collision moves
// once attached (however often), and nothing after the controller goes.
TEST_F(AiBodyCtrl, TheBodysMovesReachTheUnitOnceAttached)
{
    cdtRESULT hit;
    struct CASE {
        const cdtRESULT* bodies;
        const cdtRESULT* sphere;
        bool tries;
    };
    cdtMOVE_PROCESSED move;
    move.position = {1.0f, 2.0f, 3.0f};
    move.displacement = {0.0f, 0.0f, 0.5f};
    m_body->Notify(cdtMoveProcessedId(), &move);   // not attached yet
    EXPECT_FLOAT_EQ(m_unit->GetState().movePosition.x, 0.0f);

    m_ctrl->AttachToBody();
    m_ctrl->AttachToBody();
    for (const CASE& c : {CASE{&hit, nullptr, true}, CASE{nullptr, nullptr, false}, CASE{nullptr, &hit, true}}) {
        move.bodiesHit = c.bodies;
        move.sphereHit = c.sphere;
        m_body->Notify(cdtMoveProcessedId(), &move);
        EXPECT_EQ((Word() & aiSTATE_TRIES_TO_MOVE) != 0, c.tries);
    }
    EXPECT_FLOAT_EQ(m_unit->GetState().movePosition.y, 2.0f);
    EXPECT_FLOAT_EQ(m_unit->GetState().moveDisplacement.z, 0.5f);
    m_body->Notify(cdtMoveProcessedId(), nullptr);   // no record: nothing
    EXPECT_NE(Word() & aiSTATE_TRIES_TO_MOVE, 0u);

    m_ctrl.reset();
    move.bodiesHit = move.sphereHit = nullptr;
    m_body->Notify(cdtMoveProcessedId(), &move);
    EXPECT_NE(Word() & aiSTATE_TRIES_TO_MOVE, 0u);
    EXPECT_FALSE(m_body->HasHandler(cdtMoveProcessedId()));
}

// The body's frame is its owner's instance; the unit's state record takes
// it through its controller.
TEST_F(AiBodyCtrl, TheBodyFrameIsTheBodysInstance)
{
    m3dMATR frame;
    EXPECT_FALSE(m_ctrl->GetBodyFrame(frame));   // no instance yet
    m_ctrl->BodyMatrix(frame);
    EXPECT_TRUE(frame.IsIdentity());
    EXPECT_FALSE(aiBODY(m_unit.get()).GetBodyFrame(frame));

    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    m_unit->SetInstance(instance);
    instance->SetPosition({4.0f, 0.0f, -2.0f});
    ASSERT_TRUE(m_ctrl->GetBodyFrame(frame));
    EXPECT_FLOAT_EQ(frame.m[3][0], 4.0f);
    EXPECT_FLOAT_EQ(frame.m[3][2], -2.0f);
    m_ctrl->BodyMatrix(frame);
    EXPECT_FLOAT_EQ(frame.m[3][2], -2.0f);

    aiUNIT& unit = *m_unit;
    unit.CreateBody();   // the unit's own full controller on the same body
    ASSERT_NE(unit.GetBody(), nullptr);
    ASSERT_FALSE(unit.GetBody()->IsNull());
    unit.GetState().UpdateBodyFrame(unit);
    EXPECT_FLOAT_EQ(unit.GetState().position.x, 4.0f);
    EXPECT_FLOAT_EQ(unit.GetState().bodyMatrix.m[3][2], -2.0f);
    m_unit->SetInstance(nullptr);
    objSetScene(nullptr);
}

TEST_F(AiBodyCtrl, FallingForAFrameSignalsTheLossThenItsLength)
{
    Flag("falling", true);
    m_ctrl->Update(0.1f);
    EXPECT_NE(Word() & aiSTATE_BODY_FALLING, 0u);
    ASSERT_EQ(m_stack->heard, std::vector<std::string>({"TopSignal"}));
    Flag("falling", false);
    m_ctrl->Update(0.1f);
    EXPECT_EQ(Word() & aiSTATE_BODY_FALLING, 0u);
    ASSERT_EQ(m_stack->heard, std::vector<std::string>({"TopSignal", "TopSignalF"}));
    EXPECT_NEAR(m_stack->lastTime, 0.1f, 1e-6f);
    m_ctrl->Update(0.1f);   // nothing more
    EXPECT_EQ(m_stack->heard.size(), 2u);
    EXPECT_FLOAT_EQ(m_ctrl->GetOutOfControlTime(), -1.0f);
}

TEST_F(AiBodyCtrl, OutOfControlCountsOnlyPastHalfASecond)
{
    Flag("uncontrolled", true);
    for (int frame = 0; frame < 4; ++frame)
        m_ctrl->Update(0.1f);   // 0.4 s
    EXPECT_NE(Word() & aiSTATE_UNCONTROLLED, 0u);
    EXPECT_TRUE(m_stack->heard.empty());
    m_ctrl->Update(0.1f);
    m_ctrl->Update(0.1f);   // 0.6 s
    ASSERT_EQ(m_stack->heard, std::vector<std::string>({"TopSignal"}));
    Flag("uncontrolled", false);
    m_ctrl->Update(0.1f);
    ASSERT_EQ(m_stack->heard.size(), 2u);
    EXPECT_NEAR(m_stack->lastTime, 0.6f, 1e-5f);   // raised to the uncontrolled time

    // A cancelled movement holds the timer back.
    m_unit->GetState().stateWord |= aiSTATE_CANCEL_MOVEMENT;
    Flag("falling", true);
    m_ctrl->Update(0.1f);
    EXPECT_EQ(m_stack->heard.size(), 2u);
    Flag("falling", false);
    m_ctrl->Update(0.1f);
    EXPECT_EQ(Word() & aiSTATE_CANCEL_MOVEMENT, 0u);
    EXPECT_EQ(m_stack->heard.size(), 2u);

    // A short loss reports two seconds on the next good frame.
    m_ctrl->ShortLoss();
    m_ctrl->Update(0.1f);
    ASSERT_EQ(m_stack->heard.size(), 3u);
    EXPECT_NEAR(m_stack->lastTime, 2.0f, 1e-5f);
}

TEST_F(AiBodyCtrl, IdlingStartsAndStopsOutsideTheBusyStates)
{
    struct CASE {
        std::vector<const char*> flags;
        std::vector<std::string> sent;
    };
    const CASE cases[] = {
        {{"start_idling"}, {"start_idling"}},
        {{"start_idling", "idling"}, {}},
        {{"stop_idling", "idling"}, {"stop_idling"}},
        {{"stop_idling"}, {}},
        {{"start_idling", "hideout"}, {}},
        {{"stop_idling", "idling", "dead"}, {}},
    };
    for (const CASE& c : cases) {
        m_use->GetContext().GetEffectiveFlags().ClearAll();
        for (const char* name : c.flags)
            Flag(name, true);
        m_ctrl->sent.clear();
        m_ctrl->Update(0.1f);
        EXPECT_EQ(m_ctrl->sent, c.sent) << c.flags.size() << " " << c.flags[0];
    }
}

TEST_F(AiBodyCtrl, SwitchesSetTheUnitsBits)
{
    struct CASE {
        const char* name;
        float value;
        uint32_t before, after;
    };
    const CASE cases[] = {
        {"isForceAim", 0.7f, aiSTATE_FORCE_NO_AIM, aiSTATE_FORCE_AIM},
        {"isForceAim", 0.3f, aiSTATE_FORCE_AIM | aiSTATE_FORCE_NO_AIM, aiSTATE_FORCE_NO_AIM},
        {"isForceNoAim", 0.7f, aiSTATE_FORCE_AIM, aiSTATE_FORCE_NO_AIM},
        {"isForceNoAim", 0.5f, aiSTATE_FORCE_NO_AIM, 0},
        {"isSendNoAimEvent", 0.9f, aiSTATE_NO_AIM_SENT, aiSTATE_SEND_NO_AIM},
        {"isSendNoAimEvent", 0.1f, aiSTATE_SEND_NO_AIM | aiSTATE_NO_AIM_SENT, aiSTATE_NO_AIM_SENT},
    };
    for (const CASE& c : cases) {
        m_unit->GetState().stateWord = c.before;
        EXPECT_TRUE(m_ctrl->SetSwitch(dsSTRID(c.name), c.value)) << c.name;
        EXPECT_EQ(Word(), c.after) << c.name << " " << c.value;
    }
    // Other names go to the weapon user (the null one knows none).
    EXPECT_FALSE(m_ctrl->SetSwitch(dsSTRID("isSomethingElse"), 1.0f));
}

TEST_F(AiBodyCtrl, TheMoveTargetsStopByteHoldsAnyValue)
{
    // No value may reach the byte's conversion unheld, and none above 0
    // drops to "no stop".
    const struct {
        float value;
        int stop;
    } kCases[] = {{0.0f, 0},     {0.4f, 1},         {1.0f, 1},  {3.7f, 4},
                  {255.0f, 255}, {2000000.0f, 255}, {-2.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : kCases)
        m_ctrl->SetMoveTarget({1.0f, 0.0f, 1.0f}, c.value);
    ASSERT_EQ(m_ctrl->stops.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(m_ctrl->stops[i], kCases[i].stop) << kCases[i].value;
}

TEST_F(AiBodyCtrl, EventIdsReachTheBodysHandlers)
{
    // The body property handles "aiming__set" itself; "bfsm__get_cur_aiming"
    // answers false without a built body, but the controller reaches it.
    m_ctrl->SetAimTarget({1.0f, 2.0f, 3.0f});
    m3dV aim = {9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(m_ctrl->GetAimPoint(&aim));
    EXPECT_FALSE(m_ctrl->GetAimPoint(nullptr));
    EXPECT_FALSE(m_ctrl->SendEventIdArg(dsSTRID("no_group__no_event"), nullptr));
    EXPECT_TRUE(m_ctrl->ResetToPlacement({0.0f, 0.0f, 0.0f}));
}

TEST_F(AiBodyCtrl, LooksReachTheBodysAimManager)
{
    ASSERT_NE(propGetBrand()->DeriveDesc("look_body", "body_fsm",
                                         Section("descFsm { nameStateFactory = \"human\"\n states {\n"
                                                 "  UNDEF { type = \"aim_mng\" }\n } }\n")),
              nullptr);
    aiUNIT unit;
    auto* body = dynamic_cast<propBODY_FSM*>(ai_test::GiveProperty(unit, "look_body"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->Init());
    aiBODY_CTRL ctrl(&unit);
    ASSERT_EQ(ctrl.GetBodyFsm(), body);
    body->BodyUpdate(1.0f / 30.0f);
    const fsmSTATE* active = body->GetActiveState();
    const auto* machine = dynamic_cast<const fsmMACHINE*>(active);
    const auto* aim = dynamic_cast<const bfsmAIM_MNG*>(machine ? machine->GetCurrentState() : active);
    ASSERT_NE(aim, nullptr);
    bool idlingOff = true;
    EXPECT_FALSE(ctrl.LookAt({1.0f, 2.0f, 3.0f}, dsSTRID("ELBOW"), true, &idlingOff));
    EXPECT_FALSE(idlingOff) << "a channel the body does not know";
    EXPECT_EQ(aim->GetLookChannel(), bfsmLOOK_NONE);
    EXPECT_TRUE(ctrl.LookAt({1.0f, 2.0f, 3.0f}, dsSTRID("HEAD"), false, &idlingOff));
    EXPECT_FALSE(idlingOff) << "not asked to stop idling";
    EXPECT_TRUE(ctrl.LookAt({1.0f, 2.0f, 3.0f}, dsSTRID("TORSO"), true, &idlingOff));
    EXPECT_TRUE(idlingOff);
    EXPECT_EQ(aim->GetLookChannel(), bfsmLOOK_TORSO);
    EXPECT_FLOAT_EQ(aim->GetLookTarget().y, 2.0f);
    EXPECT_TRUE(ctrl.EndLookAt());
    EXPECT_EQ(aim->GetLookChannel(), bfsmLOOK_NONE);
    // The neutral controller has no body to look with.
    aiBODY none(&unit);
    EXPECT_FALSE(none.LookAt({1.0f, 2.0f, 3.0f}, dsSTRID("HEAD"), true, &idlingOff));
    EXPECT_FALSE(idlingOff);
    EXPECT_FALSE(none.EndLookAt());
}

}   // namespace
