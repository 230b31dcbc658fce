// Two characters' whole body machines in zero gravity: each floats, is
// sent a jump to a hideout point 6 ahead, pushes off, flies there frame
// after frame through the jump states of its description and takes the
// hideout. The first runs the synchronisation: its jump goes out as a
// record, which the second, a follower, applies to make the same jump.
// The first is the player: its cover controller sees the hideout its body
// holds, none while it flies, and its flight as its one hideout move.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_jump.h"
#include "game/cover/dro_wln_states_ho.h"
#include "game/cover/dro_wln_states_wln.h"
#include "game/cover/dro_wln_sync.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/cover/wln_state_support.h"

namespace {

const char kWlnScene[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { scene__start = "float" } }
    float { type = "wln"; onEvent { wln_ho__prepare_jump = "hold" }; links = [ { type = "inst"; state = "jump" } ] }
    jump { type = "wln_jump"; links = [ { type = "wait"; state = "fly" } ] }
    fly { type = "wln_jump"; links = [ { type = "wait"; state = "land" } ] }
    land { type = "wln_jump"; links = [ { type = "wait"; state = "hold" } ] }
    hold { type = "wln_ho" }
   }
  }
 }
}
)";

class WlnScene : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        bfsmEnterStateRegistries();
        ASSERT_EQ(bfsmRegisterWlnStates(bfsmHumanStateRegistry()), 7);
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
};

struct CHARACTER {
    propBODY_FSM* body = nullptr;
    fsmMACHINE* machine = nullptr;
    entENTITY* entity = nullptr;
    std::string Current() const { return machine->GetStateName(machine->GetCurrent()).GetStr(); }
};

TEST_F(WlnScene, TwoCharactersJumpToAHideoutOneByItsRequestTheOtherByTheRecord)
{
    Derive("scene_floater", "entity", kWlnScene);
    CHARACTER chars[2];
    ctrlCONTEXT context;
    const char* names[] = {"floater_1", "floater_2"};
    for (int32_t i = 0; i < 2; ++i) {
        chars[i].entity = StartEntity("scene_floater", names[i]);
        ASSERT_NE(chars[i].entity, nullptr);
        chars[i].body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(chars[i].entity->GetContainer()));
        ASSERT_NE(chars[i].body, nullptr);
        chars[i].machine = dynamic_cast<fsmMACHINE*>(chars[i].body->GetRoot());
        ASSERT_NE(chars[i].machine, nullptr);
        chars[i].machine->SetContext(&context);
        chars[i].machine->HandleEventId(dsSTRID("scene__start"));
        chars[i].body->Update();
        ASSERT_EQ(chars[i].Current(), "float");
    }
    gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    plrHoControllerInstance controller;
    controller.SetActor(chars[0].entity);
    EXPECT_EQ(plrGetCurrentTarget(&controller), nullptr);
    EXPECT_EQ(plrActiveHideoutMoves(&controller), 0);

    // The first one's jump: from where it floats to a point 6 ahead.
    const dsSHARED_PTR<hoMOVER> target = wln_test::Point({0.0f, 0.0f, 6.0f});
    // Edges that outlive the characters' bodies, which hold the target.
    static hoEDGE edge, otherEdge;
    target->GetHideout()->position.Set(&edge, 0.5f);
    m3dHANDLE_LIST request;
    request.targets.Push(target);
    request.isFromBody = true;
    auto* jump =
        dynamic_cast<bfsmWLN_JUMP_STATE*>(chars[0].machine->GetState(chars[0].machine->FindState(dsSTRID("jump"))));
    ASSERT_NE(jump, nullptr);
    // The record the jump raises where the synchronisation runs.
    std::unique_ptr<fsmSYNC_RECORD> record = jump->CreateChangeRecord();
    auto* sent = dynamic_cast<bfsmWLN_JUMP_SYNC*>(record.get());
    ASSERT_NE(sent, nullptr);
    sent->targets = request.targets;
    sent->isFromBody = true;

    // As the player's controller sends it: the machine goes to the jump,
    // which takes the request.
    chars[0].machine->HandleEventId(dsSTRID("wln_ho__prepare_jump"));
    chars[0].machine->HandleEvent(dsSTRID("wln_ho__jump"), &request);
    ASSERT_EQ(chars[0].Current(), "jump");
    EXPECT_EQ(jump->Jump().startKind, dsSTRID("jump_start_fast"));

    // The follower: the record reaches its jump state (entered as the
    // machine's change would enter it).
    chars[1].machine->HandleEventId(dsSTRID("wln_ho__prepare_jump"));
    ASSERT_EQ(chars[1].Current(), "jump");
    chars[1].machine->GetState(chars[1].machine->GetCurrent())->HandleEvent(fsmGetChangeApplyEventId(), sent);

    int32_t flightFrames = 0;
    for (CHARACTER& c : chars) {
        int32_t frames = 0;
        bool flew = false;
        for (; frames < 120 && c.Current() != "hold"; ++frames) {
            gsFRAME_STATE::SetGameTime(float(frames) / 30.0f);
            if (&c == &chars[0] && c.Current() == "fly") {
                EXPECT_EQ(plrGetCurrentTarget(&controller), nullptr);
                // Its flight is its one hideout move, aimed at the target's
                // edge, until it arrives.
                const int32_t moves = plrActiveHideoutMoves(&controller);
                EXPECT_EQ(plrActiveHideoutMoves(&controller, &edge), moves);
                EXPECT_EQ(plrActiveHideoutMoves(&controller, &otherEdge), 0);
                flightFrames += moves;
            }
            c.body->Update();
            flew = flew || c.Current() == "fly";
        }
        EXPECT_TRUE(flew);
        if (&c == &chars[0]) {
            EXPECT_GT(flightFrames, 15);
        }
        ASSERT_EQ(c.Current(), "hold");
        // 6 at 8 a second (the speed factor 1 at first): about 23 frames.
        EXPECT_GT(frames, 15);
        EXPECT_LT(frames, 40);
        m3dV position;
        c.entity->GetInstance()->GetPos(position);
        EXPECT_NEAR(position.z, 6.0f, 1e-3f);
        auto* hold = dynamic_cast<bfsmWLN_HO_STATE*>(c.machine->GetState(c.machine->GetCurrent()));
        ASSERT_NE(hold, nullptr);
        EXPECT_EQ(hold->HeldPoint(), target);
        if (&c == &chars[0]) {
            EXPECT_EQ(plrGetCurrentTarget(&controller), target.Get());
            EXPECT_EQ(plrActiveHideoutMoves(&controller), 0);
            EXPECT_NEAR(plrGetCurrentTakenAt(&controller), float(frames - 1) / 30.0f, 0.1f);
        }
    }
}

}   // namespace
